// Copy and paste of settings groups, the previous photo's settings and
// synchronising chosen groups from one photo to others.
#include "services/developcontroller.h"
#include "services/developcontroller_p.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonDocument>

namespace pk::services {

using pk::catalog::PhotoId;

void DevelopController::copySettings(PhotoId photo, int groups)
{
    // Replaces the earlier copy, and includes live values when the photo is being edited. paste
    // works from this object, so it does not depend on the clipboard's content.
    d->copiedSettings = d->current(photo).toSparseJson(groups);
    // Programs without a GUI application have no clipboard to write.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        if (QClipboard *clipboard = QGuiApplication::clipboard())
            clipboard->setText(QString::fromUtf8(
                                   QJsonDocument(d->copiedSettings).toJson(QJsonDocument::Compact)),
                               QClipboard::Clipboard);
    }
}

bool DevelopController::hasCopiedSettings() const
{
    return !d->copiedSettings.isEmpty();
}

int DevelopController::paste(const QList<qint64> &ids)
{
    if (d->copiedSettings.isEmpty())
        return 0;
    // Not strict, so the values that can be applied are stored even if others raise messages.
    return applyPartial(ids, d->copiedSettings, tr("Paste Settings"), nullptr, false);
}

bool DevelopController::hasPreviousSettings() const
{
    return d->lastApplied.has_value() || d->previousApplied.has_value();
}

int DevelopController::pastePrevious(const QList<qint64> &ids)
{
    std::optional<std::pair<qint64, pk::develop::DevelopSettings>> candidate;
    // Skips the last changed photo when it is itself a target, since its own settings would change
    // nothing. After edits to photos 3 and then 5, pasting on 8 gives the settings of 5, and
    // pasting on 5 gives those of 3.
    if (d->lastApplied && !ids.contains(d->lastApplied->first))
        candidate = d->lastApplied;
    else if (d->previousApplied)
        candidate = d->previousApplied;
    if (!candidate)
        return 0;
    return setSettings(ids, candidate->second, tr("Previous Settings"));
}

int DevelopController::synchronize(PhotoId source, const QList<qint64> &targets, int groups)
{
    // Read before applyPartial, which commits an open edit. The source is then taken out of the
    // targets, as it already holds these values.
    const QJsonObject json = d->current(source).toSparseJson(groups);
    QList<qint64> others = targets;
    others.removeAll(source);
    return applyPartial(others, json, tr("Synchronize Settings"), nullptr, false);
}

} // namespace pk::services
