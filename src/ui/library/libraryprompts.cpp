// The Library's questions to the user. Each asks the installed prompt
// handler first and reads its answer; without one it runs the modal dialog
// over the context's window.
#include "librarycore_p.h"

#include "ui/library/capturetimedialog.h"
#include "ui/library/checklistdialog.h"

#include "develop/settings/settingsgroups.h"
#include "ui/dialogs/pathprompt.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimeZone>

#include <cmath>

namespace pk::ui {

namespace {

// Develop-settings groups a settings copy leaves unticked at first.
constexpr int kUntickedGroups = 0x0400 | 0x0800 | 0x4000 | 0x8000;

QVariantList boolList(const QList<bool> &states)
{
    QVariantList list;
    list.reserve(states.size());
    for (bool state : states)
        list.append(state);
    return list;
}

} // namespace

void LibraryCore::setPromptHandler(const PromptHandler &handler)
{
    d->promptHandler = handler;
}

LibraryCore::PromptHandler LibraryCore::promptHandler() const
{
    return d->promptHandler;
}

bool LibraryCore::confirm(const QString &promptId, const QString &title, const QString &text,
                          const QString &acceptLabel)
{
    if (d->promptHandler) {
        const QVariantMap answer
            = d->promptHandler(promptId, {{QStringLiteral("title"), title}, {QStringLiteral("text"), text}});
        return answer.value(QStringLiteral("accepted"), false).toBool();
    }
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, d->window);
    QPushButton *accept = box.addButton(acceptLabel, QMessageBox::AcceptRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(accept);
    box.exec();
    return box.clickedButton() == accept;
}

bool LibraryCore::promptText(const QString &promptId, const QString &title, const QString &label, QString &text)
{
    if (d->promptHandler) {
        const QVariantMap answer = d->promptHandler(
            promptId,
            {{QStringLiteral("title"), title}, {QStringLiteral("label"), label}, {QStringLiteral("text"), text}});
        if (!answer.value(QStringLiteral("accepted"), true).toBool())
            return false;
        text = answer.value(QStringLiteral("text"), text).toString();
        return true;
    }
    bool ok = false;
    const QString entered = QInputDialog::getText(d->window, title, label, QLineEdit::Normal, text, &ok);
    if (!ok)
        return false;
    text = entered;
    return true;
}

QString LibraryCore::promptFile(const QString &promptId, const QString &title, const QString &startFolder)
{
    if (d->promptHandler) {
        const QVariantMap answer
            = d->promptHandler(promptId, {{QStringLiteral("title"), title}, {QStringLiteral("start"), startFolder}});
        return answer.value(QStringLiteral("path")).toString();
    }
    return askForPath(PathKind::OpenFile, d->window, title, startFolder);
}

QString LibraryCore::promptFolder(const QString &promptId, const QString &title, const QString &startFolder)
{
    if (d->promptHandler) {
        const QVariantMap answer
            = d->promptHandler(promptId, {{QStringLiteral("title"), title}, {QStringLiteral("start"), startFolder}});
        return answer.value(QStringLiteral("path")).toString();
    }
    return askForPath(PathKind::Folder, d->window, title, startFolder);
}

bool LibraryCore::checklist(const QString &promptId, const QString &title, const QString &text,
                            const QStringList &items, QList<bool> &checked, const QString &acceptLabel)
{
    if (!d->promptHandler) {
        ChecklistDialog dialog(title, text, items, checked, acceptLabel, d->window);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        checked = dialog.checkedItems();
        return true;
    }
    const QVariantMap answer = d->promptHandler(promptId,
                                                {{QStringLiteral("title"), title},
                                                 {QStringLiteral("text"), text},
                                                 {QStringLiteral("items"), items},
                                                 {QStringLiteral("checked"), boolList(checked)}});
    if (!answer.value(QStringLiteral("accepted"), false).toBool())
        return false;
    // One state per item; an answer that lists fewer leaves the rest unticked.
    const QVariantList states = answer.value(QStringLiteral("checked")).toList();
    checked.clear();
    for (qsizetype i = 0; i < items.size(); ++i)
        checked.append(i < states.size() && states[i].toBool());
    return true;
}

bool LibraryCore::promptSettingsGroups(const QString &promptId, const QString &title, const QString &text,
                                       const QString &acceptLabel, int &groups)
{
    const QList<pk::develop::SettingsGroup> all = pk::develop::allSettingsGroups();
    QStringList items;
    QList<bool> states;
    for (pk::develop::SettingsGroup group : all) {
        items << pk::develop::settingsGroupName(group);
        states << !(int(group) & kUntickedGroups);
    }
    if (!checklist(promptId, title, text, items, states, acceptLabel))
        return false;
    int chosen = 0;
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (states[i])
            chosen |= int(all[i]);
    }
    groups = chosen;
    return groups != 0;
}

} // namespace pk::ui

namespace pk::ui {

// The capture-time question. The answer's time is the camera's wall clock:
// whatever zone the text names, its date and time are kept and marked UTC,
// as the catalog stores capture times.
CaptureTimeAnswer LibraryCorePrivate::promptCaptureTime(const QDateTime &reference, int count) const
{
    CaptureTimeAnswer result;
    if (!promptHandler) {
        CaptureTimeDialog dialog(reference, count, window);
        if (dialog.exec() != QDialog::Accepted)
            return result;
        const CaptureTimeChange change = dialog.result();
        result.accepted = true;
        result.mode = change.mode;
        if (change.time.isValid())
            result.time = QDateTime(change.time.date(), change.time.time(), QTimeZone::utc());
        result.hours = change.hours;
        return result;
    }
    const QVariantMap answer
        = promptHandler(QStringLiteral("captureTime"),
                        {{QStringLiteral("time"), reference.isValid() ? reference.toString(Qt::ISODate) : QString()},
                         {QStringLiteral("count"), count}});
    result.accepted = answer.value(QStringLiteral("accepted"), false).toBool();
    result.mode = answer.value(QStringLiteral("mode"), 0).toInt();
    const QDateTime time = QDateTime::fromString(answer.value(QStringLiteral("time")).toString(), Qt::ISODate);
    if (time.isValid())
        result.time = QDateTime(time.date(), time.time(), QTimeZone::utc());
    bool ok = false;
    const double hours = answer.value(QStringLiteral("hours"), 0.0).toDouble(&ok);
    // Rounding to whole seconds needs a finite number that fits them.
    if (ok && std::isfinite(hours) && std::abs(hours * 3600.0) < 9007199254740992.0)
        result.hours = hours;
    else if (result.mode == 1 || result.mode == 2)
        result.accepted = false;
    return result;
}

} // namespace pk::ui
