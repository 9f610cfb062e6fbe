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
#include <memory>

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

// Answers Library prompts by id and records every prompt asked; an id
// without an answer gets an empty map (declined).
struct PromptLog
{
    QStringList ids;
    QList<QVariantMap> requests;
    QHash<QString, QVariantMap> answers;

    pk::ui::LibraryCore::PromptHandler handler()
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
