// Shared pieces of the Library tests: a real workspace over a catalog file
// with photos the test describes, its photo list model, a module context
// whose functions record what they are given, and the application settings
// in INI form under the temporary XDG_CONFIG_HOME.
#pragma once

#include "librarygenerator.h"
#include "modalhelper.h"
#include "workspacetestaccess.h"

#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "services/photolistmodel.h"
#include "services/selectionmodel.h"
#include "services/workspace.h"
#include "ui/library/librarycore.h"
#include "ui/library/libraryprompts.h"
#include "ui/shell/imodule.h"
#include "ui/shell/mainwindow.h"

#include <QApplication>
#include <QCoreApplication>
#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QFile>
#include <QHash>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <limits>
#include <memory>
#include <optional>

namespace pk::test {

// Makes the default QSettings an INI file under XDG_CONFIG_HOME, empties it.
inline void useTestSettings()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Pelkamor"));
    QCoreApplication::setApplicationName(QStringLiteral("Orlenta"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, qEnvironmentVariable("XDG_CONFIG_HOME"));
    QSettings().clear();
}

// The window's runCommand as a test context stands in for it: it records the
// names it gets and stops the test run at a name the window does not handle,
// since the real window would do nothing for it.
inline std::function<void(const QString &)> windowCommands(QStringList *log)
{
    return [log](const QString &command) {
        if (!pk::ui::MainWindow::commandNames().contains(command))
            qFatal("The window has no command \"%s\"", qPrintable(command));
        if (log)
            *log << command;
    };
}

// One photo row of a test catalog.
struct TestPhoto
{
    QString fileName;
    QString label;
    int rating = 0;
    int flag = 0;
    int minute = 0; // capture time: 2024-05-01 10:00 UTC plus this many minutes
};

// A catalog file in its own temporary folder, opened as a workspace, with a
// photo list model over All Photographs.
class LibraryWorkspace
{
public:
    // With a catalog id, the catalog file is made first and its id
    // rewritten before the workspace opens it.
    explicit LibraryWorkspace(const QList<TestPhoto> &photos = {}, const QString &catalogId = QString())
    {
        QString error;
        const QString path = dir.filePath(QStringLiteral("Library.pkcat"));
        if (catalogId.isNull()) {
            workspace = pk::services::Workspace::create(path, &error);
        } else {
            if (!pk::catalog::Catalog::create(path, &error))
                qFatal("catalog: %s", qPrintable(error));
            {
                CatalogFiller filler(path);
                filler.exec(QStringLiteral("UPDATE meta SET value = ? WHERE key = 'catalog_id'"), {catalogId});
                if (!filler.ok())
                    qFatal("catalog id: %s", qPrintable(filler.error()));
            }
            workspace = pk::services::Workspace::open(path, &error);
        }
        if (!workspace)
            qFatal("workspace: %s", qPrintable(error));
        folderId = catalog()->ensureFolder(dir.filePath(QStringLiteral("shoot")));
        QList<pk::catalog::PhotoRecord> records;
        for (const TestPhoto &photo : photos) {
            pk::catalog::PhotoRecord record;
            record.folderId = folderId;
            record.fileName = photo.fileName;
            record.fileType = QStringLiteral("JPG");
            record.label = photo.label;
            record.rating = photo.rating;
            record.flag = pk::catalog::flagFromValue(photo.flag);
            record.captureTime
                = QDateTime(QDate(2024, 5, 1), QTime(10, 0), QTimeZone::utc()).addSecs(60 * photo.minute);
            records << record;
        }
        if (!records.isEmpty())
            ids = catalog()->addPhotos(records);
        list = std::make_unique<pk::services::PhotoListModel>(catalog(), workspace->previewCache());
        list->setQuery(pk::catalog::Query());
    }
    ~LibraryWorkspace()
    {
        list.reset();
        if (workspace)
            workspace->close(false);
    }

    pk::catalog::Catalog *catalog() const { return workspace->catalog(); }

    // The folder the photos are recorded in.
    QString folderPath() const { return dir.filePath(QStringLiteral("shoot")); }

    // Writes a small JPEG for every photo at its recorded place, and an XMP
    // sidecar beside it when withSidecars is set. Returns the files written.
    QStringList writePhotoFiles(bool withSidecars)
    {
        QDir().mkpath(folderPath());
        QStringList written;
        for (const pk::catalog::PhotoRecord &record : catalog()->photos(ids)) {
            const QString path = folderPath() + QLatin1Char('/') + record.fileName;
            QImage image(16, 12, QImage::Format_RGB32);
            image.fill(QColor(40, 90, 160));
            if (!image.save(path, "JPEG"))
                qFatal("could not write %s", qPrintable(path));
            written << path;
            if (withSidecars) {
                const QString sidecar = folderPath() + QLatin1Char('/') + QFileInfo(path).completeBaseName()
                    + QStringLiteral(".xmp");
                QFile file(sidecar);
                if (!file.open(QIODevice::WriteOnly))
                    qFatal("could not write %s", qPrintable(sidecar));
                file.write("<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
                           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                           "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"/></x:xmpmeta>\n"
                           "<?xpacket end=\"w\"?>\n");
                written << sidecar;
            }
        }
        return written;
    }

    // Closes the workspace, makes the catalog file read-only and opens it
    // again as a workspace, as a catalog on a locked share would be; the
    // photo list model is made again over it. Writes then fail with the
    // catalog's own error.
    void reopenReadOnlyFile()
    {
        const QString path = workspace->catalogPath();
        list.reset();
        workspace->close(false);
        workspace.reset();
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        QString error;
        workspace = pk::services::Workspace::open(path, &error);
        if (!workspace)
            qFatal("workspace: %s", qPrintable(error));
        // With rights that write any file (tests run as root in containers)
        // the mode alone does not stop SQLite; open the file read-only then.
        if (!catalog()->isReadOnly()) {
            workspace->close(false);
            workspace.reset();
            std::unique_ptr<pk::catalog::Catalog> readOnly = pk::catalog::Catalog::openReadOnly(path, &error);
            if (!readOnly)
                qFatal("read-only catalog: %s", qPrintable(error));
            workspace = pk::services::WorkspaceTestAccess::adopt(std::move(readOnly));
        }
        list = std::make_unique<pk::services::PhotoListModel>(catalog(), workspace->previewCache());
        list->setQuery(pk::catalog::Query());
    }
    pk::services::SelectionModel *selection() const { return workspace->selectionModel(); }

    // A context for this workspace whose functions append to the logs.
    pk::ui::ModuleContext context(QStringList *toasts = nullptr, QStringList *commands = nullptr)
    {
        pk::ui::ModuleContext c;
        c.workspace = workspace.get();
        c.photoList = list.get();
        c.showToast = [toasts](const QString &text) {
            if (toasts)
                *toasts << text;
        };
        c.switchModule = [commands](const QString &id) {
            if (commands)
                *commands << QStringLiteral("switch:") + id;
        };
        c.runCommand = windowCommands(commands);
        return c;
    }

    QTemporaryDir dir;
    std::unique_ptr<pk::services::Workspace> workspace;
    std::unique_ptr<pk::services::PhotoListModel> list;
    qint64 folderId = 0;
    pk::catalog::PhotoIds ids;
};

// Answers a Library question by its member's name with a request map of
// what it shows, giving back an answer map.
using PromptAnswerer = std::function<QVariantMap(const QString &id, const QVariantMap &request)>;

inline QVariantList boolList(const QList<bool> &states)
{
    QVariantList list;
    for (bool state : states)
        list.append(state);
    return list;
}

// Replaces every question of the controller by answer, which sees each as
// (its member's name, a map of what it shows) and answers with a map:
// "accepted" (a yes/no or a list defaults to no, a text or a form to yes),
// "text", "path", "checked", "choice" ("remove" or "delete"), "value",
// "mode", "time" and "hours", "name", "includeSelected", "setAsTarget",
// "rules" (JSON text), "synonyms" and "includeOnExport".
inline void answerPrompts(pk::ui::LibraryCore &core, const PromptAnswerer &answer)
{
    using namespace pk::ui;
    const auto yesNo = [answer](const QString &id) -> AskYesNo {
        return [answer, id](QWidget *, const QString &title, const QString &text) {
            return answer(id, {{QStringLiteral("title"), title}, {QStringLiteral("text"), text}})
                .value(QStringLiteral("accepted"), false)
                .toBool();
        };
    };
    const auto text = [answer](const QString &id) -> AskText {
        return [answer, id](QWidget *, const QString &title, const QString &label,
                            const QString &start) -> std::optional<QString> {
            const QVariantMap a = answer(id, {{QStringLiteral("title"), title},
                                              {QStringLiteral("label"), label},
                                              {QStringLiteral("text"), start}});
            if (!a.value(QStringLiteral("accepted"), true).toBool())
                return std::nullopt;
            return a.value(QStringLiteral("text"), start).toString();
        };
    };
    const auto path = [answer](const QString &id) -> AskPath {
        return [answer, id](QWidget *, const QString &title, const QString &start, const QString &) {
            return answer(id, {{QStringLiteral("title"), title}, {QStringLiteral("start"), start}})
                .value(QStringLiteral("path"))
                .toString();
        };
    };
    const auto checklist = [answer](const QString &id) -> AskForm<Checklist> {
        return [answer, id](QWidget *, const Checklist &start) -> std::optional<Checklist> {
            const QVariantMap a = answer(id, {{QStringLiteral("title"), start.title},
                                              {QStringLiteral("text"), start.text},
                                              {QStringLiteral("items"), start.items},
                                              {QStringLiteral("checked"), boolList(start.checked)}});
            if (!a.value(QStringLiteral("accepted"), false).toBool())
                return std::nullopt;
            // One state per item; an answer that lists fewer leaves the rest unticked.
            const QVariantList states = a.value(QStringLiteral("checked")).toList();
            Checklist chosen = start;
            chosen.checked.clear();
            for (qsizetype i = 0; i < start.items.size(); ++i)
                chosen.checked.append(i < states.size() && states[i].toBool());
            return chosen;
        };
    };
    const auto keyword = [answer](const QString &id) -> AskForm<KeywordFields> {
        return [answer, id](QWidget *, const KeywordFields &start) -> std::optional<KeywordFields> {
            const QVariantMap a = answer(id, {{QStringLiteral("name"), start.name}});
            if (!a.value(QStringLiteral("accepted"), true).toBool())
                return std::nullopt;
            KeywordFields fields = start;
            fields.name = a.value(QStringLiteral("name"), start.name).toString().trimmed();
            if (a.contains(QStringLiteral("synonyms")))
                fields.synonyms = a.value(QStringLiteral("synonyms")).toStringList();
            fields.includeOnExport = a.value(QStringLiteral("includeOnExport"), start.includeOnExport).toBool();
            return fields;
        };
    };

    LibraryPrompts &p = core.prompts();
    p.removePhotos = [answer](const MessageBoxSpec &spec) {
        const QString choice = answer(QStringLiteral("removePhotos"),
                                      {{QStringLiteral("title"), spec.title},
                                       {QStringLiteral("text"), spec.text},
                                       {QStringLiteral("informativeText"), spec.informativeText}})
                                   .value(QStringLiteral("choice"))
                                   .toString();
        if (choice == QLatin1String("remove"))
            return 0;
        return choice == QLatin1String("delete") ? 1 : 2;
    };
    p.movePhotos = yesNo(QStringLiteral("movePhotos"));
    p.synchronizeFolder = yesNo(QStringLiteral("synchronizeFolder"));
    p.locatePhoto = path(QStringLiteral("locatePhoto"));
    p.readMetadata = yesNo(QStringLiteral("readMetadata"));
    p.captureTime = [answer](QWidget *, const CaptureTimeForm &start) -> std::optional<CaptureTimeForm> {
        const QVariantMap a = answer(
            QStringLiteral("captureTime"),
            {{QStringLiteral("time"), start.reference.isValid() ? start.reference.toString(Qt::ISODate) : QString()},
             {QStringLiteral("count"), start.count}});
        if (!a.value(QStringLiteral("accepted"), false).toBool())
            return std::nullopt;
        CaptureTimeForm form = start;
        form.mode = a.value(QStringLiteral("mode"), 0).toInt();
        form.time = QDateTime::fromString(a.value(QStringLiteral("time")).toString(), Qt::ISODate);
        bool ok = false;
        form.hours = a.value(QStringLiteral("hours"), 0.0).toDouble(&ok);
        if (!ok)
            form.hours = std::numeric_limits<double>::quiet_NaN();
        return form;
    };
    p.syncMetadata = checklist(QStringLiteral("syncMetadata"));
    p.resetSettings = yesNo(QStringLiteral("resetSettings"));
    p.copySettings = checklist(QStringLiteral("copySettings"));
    p.syncSettings = checklist(QStringLiteral("syncSettings"));
    p.autoStackGap = [answer](QWidget *, const QString &title, const QString &label, int value, int minimum,
                              int maximum) -> std::optional<int> {
        const QVariantMap a = answer(QStringLiteral("autoStackGap"),
                                     {{QStringLiteral("title"), title},
                                      {QStringLiteral("text"), label},
                                      {QStringLiteral("value"), value},
                                      {QStringLiteral("minimum"), minimum},
                                      {QStringLiteral("maximum"), maximum}});
        if (!a.value(QStringLiteral("accepted"), false).toBool())
            return std::nullopt;
        bool ok = false;
        const int chosen = a.value(QStringLiteral("value")).toInt(&ok);
        if (!ok)
            return std::nullopt;
        return chosen;
    };
    p.createFolder = text(QStringLiteral("createFolder"));
    p.renameFolder = text(QStringLiteral("renameFolder"));
    p.findMissingFolder = path(QStringLiteral("findMissingFolder"));
    p.removeFolder = yesNo(QStringLiteral("removeFolder"));
    p.showInExplorer = [answer](const QString &folderPath) {
        answer(QStringLiteral("showInExplorer"), {{QStringLiteral("path"), folderPath}});
    };
    p.createCollection = [answer](QWidget *, const NewCollectionForm &start) -> std::optional<NewCollectionForm> {
        const QVariantMap a
            = answer(QStringLiteral("createCollection"), {{QStringLiteral("selected"), start.selectedCount}});
        if (!a.value(QStringLiteral("accepted"), true).toBool())
            return std::nullopt;
        NewCollectionForm form = start;
        form.fields.name = a.value(QStringLiteral("name")).toString().trimmed();
        form.fields.includeSelected = a.value(QStringLiteral("includeSelected"), true).toBool();
        form.fields.setAsTarget = a.value(QStringLiteral("setAsTarget"), false).toBool();
        return form;
    };
    p.createCollectionSet = text(QStringLiteral("createCollectionSet"));
    p.createSmartCollection = [answer](QWidget *,
                                       const SmartCollectionForm &start) -> std::optional<SmartCollectionForm> {
        const QVariantMap a = answer(QStringLiteral("createSmartCollection"), QVariantMap());
        if (!a.value(QStringLiteral("accepted"), true).toBool())
            return std::nullopt;
        SmartCollectionForm form = start;
        form.name = a.value(QStringLiteral("name")).toString();
        form.rules = pk::catalog::parseRuleGroup(a.value(QStringLiteral("rules")).toString().toUtf8());
        form.rulesEdited = true;
        return form;
    };
    // Only the rules are answered; an answer without them changes nothing.
    p.editSmartCollection = [answer](QWidget *,
                                     const SmartCollectionForm &start) -> std::optional<SmartCollectionForm> {
        const QVariantMap a = answer(QStringLiteral("editSmartCollection"), {{QStringLiteral("name"), start.name}});
        if (!a.value(QStringLiteral("accepted"), true).toBool() || !a.contains(QStringLiteral("rules")))
            return std::nullopt;
        SmartCollectionForm form = start;
        form.rules = pk::catalog::parseRuleGroup(a.value(QStringLiteral("rules")).toString().toUtf8());
        form.rulesEdited = true;
        return form;
    };
    p.renameCollection = text(QStringLiteral("renameCollection"));
    p.deleteCollection = yesNo(QStringLiteral("deleteCollection"));
    p.createKeyword = keyword(QStringLiteral("createKeyword"));
    p.editKeyword = keyword(QStringLiteral("editKeyword"));
    p.deleteKeyword = yesNo(QStringLiteral("deleteKeyword"));
    p.filterPresetName = text(QStringLiteral("filterPresetName"));
    p.deleteFilterPreset = yesNo(QStringLiteral("deleteFilterPreset"));
}

// Answers Library prompts by id and records every prompt asked; an id
// without an answer gets an empty map (declined).
struct PromptLog
{
    QStringList ids;
    QList<QVariantMap> requests;
    QHash<QString, QVariantMap> answers;

    PromptAnswerer handler()
    {
        return [this](const QString &id, const QVariantMap &request) {
            ids << id;
            requests << request;
            return answers.value(id);
        };
    }
};

// Five photos a minute apart, with labels, ratings and flags to select by.
inline QList<TestPhoto> fivePhotos()
{
    return {
        {QStringLiteral("a.jpg"), QStringLiteral("red"), 1, 1, 0},    {QStringLiteral("b.jpg"), QString(), 2, 0, 1},
        {QStringLiteral("c.jpg"), QStringLiteral("green"), 3, -1, 2}, {QStringLiteral("d.jpg"), QString(), 4, 1, 3},
        {QStringLiteral("e.jpg"), QStringLiteral("red"), 5, 0, 4},
    };
}

} // namespace pk::test
