// The composition root of one open catalog: it owns the catalog, creates
// every service over it, shuts them down in a fixed order, and keeps the
// catalog-level policies (recent catalogs, the start-up catalog, backups).
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace pk::catalog {
class Catalog;
}

namespace pk::services {

class DevelopController;
class ExportService;
class ExternalEditor;
class FileOperations;
class ImportService;
class MetadataService;
class PresetStore;
class PreviewCache;
class RenderService;
class SelectionModel;
class TaskManager;
class WorkspacePrivate;

// One open catalog and its services.
//
// Made only by create, createTemporary, open and openStartupCatalog, and
// handed out as a
// unique pointer. Lives on the thread that made it; every call comes from
// there; no locking. The catalog is owned through a unique pointer (no
// QObject child) and destroyed last. The services are children created in
// this order, and deleted by the destructor in the reverse order: task
// manager, selection model, preset store, render service, preview cache,
// develop controller, metadata service, file operations, import service,
// external editor. The accessors never
// return null while the workspace exists.
//
// A preview of the preview cache or a render of the render service that
// fails for a photo whose file is gone marks that photo missing through
// FileOperations::markMissingIfGone; one that reads the file of a photo
// marked missing clears the mark through FileOperations::clearMissingIfFound.
//
// close (called by the destructor when the owner has not) cancels every task
// and render job, shuts the services down, each waiting for its running
// jobs without a time limit, and then makes the backup that the catalog's
// policy asks for. After it the services refuse new work, but the catalog
// still reads and stores settings.
//
// Application settings: "catalogs/recent" (at most 12 catalog files, most
// recent first). Catalog settings: "backup/policy" ("never", "daily",
// "weekly" (the default), "every_time"), "backup/folder", "backup/last" (UTC,
// ISO text) and "metadata/autoWriteXmp" (default false).
//
// Failures: the static operations return null (or an empty text) and write
// the translated message to the error text when it is not null. A failed
// backup returns an empty text, leaves "backup/last" as it was and signals
// nothing; the reason is the catalog's lastError. Setters of catalog
// settings report nothing: a refused write leaves the catalog's lastError.
class Workspace : public QObject
{
    Q_OBJECT

public:
    enum BackupPolicy : int { Never = 0, Daily = 1, Weekly = 2, EveryTime = 3 };

    ~Workspace() override;

    // A new catalog at catalogFilePath(path), with every missing folder made.
    // Null with *error set on failure; a folder that refuses new files is
    // named there with the system's reason.
    static std::unique_ptr<Workspace> create(const QString &path, QString *error = nullptr);
    // A throw-away catalog at catalogFilePath(path), for a caller that
    // deletes the file when it is done: like create, but it never goes on
    // the recent list, is never backed up, and its writes do not wait for
    // the disk.
    static std::unique_ptr<Workspace> createTemporary(const QString &path, QString *error = nullptr);
    // An existing catalog file, migrated when older. Null with *error set on
    // failure; one behind a folder that may not be searched is named so, not
    // missing.
    static std::unique_ptr<Workspace> open(const QString &path, QString *error = nullptr);
    // The most recent catalog that still exists; without one, the default
    // catalog, made when it does not exist yet.
    static std::unique_ptr<Workspace> openStartupCatalog(QString *error = nullptr);
    // "<Pictures, else home>/Orlenta/Orlenta.pkcat".
    static QString defaultCatalogPath();
    // The cleaned path with ".pkcat" appended when it does not end with it
    // (letter case ignored): the file that create makes.
    static QString catalogFilePath(const QString &path);

    // The stored recent list, in order, without files that no longer exist
    // (the stored list keeps them).
    static QStringList recentCatalogs();
    static void addRecentCatalog(const QString &path);
    static void removeRecentCatalog(const QString &path);

    pk::catalog::Catalog *catalog() const;
    TaskManager *taskManager() const;
    SelectionModel *selectionModel() const;
    PresetStore *presetStore() const;
    RenderService *renderService() const;
    PreviewCache *previewCache() const;
    DevelopController *developController() const;
    MetadataService *metadataService() const;
    FileOperations *fileOperations() const;
    ImportService *importService() const;
    ExportService *exportService() const;
    ExternalEditor *externalEditor() const;

    QString catalogPath() const;
    // The catalog file's name without its last extension.
    QString catalogName() const;
    bool checkIntegrity(QString *details = nullptr);
    bool optimiseCatalog();
    // True when the catalog had not been closed cleanly and passed the
    // integrity check on opening.
    bool recoveredFromCrash() const;

    bool autoWriteXmp() const;
    // Stores the setting, then switches the metadata service's automatic
    // writing, whether or not storing succeeded.
    void setAutoWriteXmp(bool on);

    // "backup/folder" when set, else "<catalog folder>/Backups".
    QString backupFolder() const;
    void setBackupFolder(const QString &folder);
    int backupPolicy() const;
    // 0 "never", 1 "daily", 3 "every_time", anything else "weekly".
    void setBackupPolicy(int policy);
    // Invalid when "backup/last" is missing or unreadable.
    QDateTime lastBackup() const;
    // Whether the policy asks for a backup now; false for a read-only catalog.
    bool isBackupDue() const;
    // A backup at once, whatever the policy: its path, empty on failure.
    QString backupNow();

    // Stops the services and, with policyBackup, makes the backup the policy
    // asks for (never for a read-only catalog, a catalog without photos, or
    // while a batch of changes is open). The backup's path, else an empty
    // text; later calls do nothing and return an empty text.
    QString close(bool policyBackup = true);

    // Whether policy asks for a backup at now when the last one was at last
    // (invalid: never): daily after 86,400 s, weekly after 604,800 s.
    static bool backupPolicyDue(int policy, const QDateTime &last, const QDateTime &now);

Q_SIGNALS:
    // After every successful backup of backupNow or close.
    void backupFinished(const QString &path);

private:
    explicit Workspace(std::unique_ptr<pk::catalog::Catalog> catalog);
    // Tests build workspaces over catalogs opened in other ways (read-only).
    friend struct WorkspaceTestAccess;

    std::unique_ptr<WorkspacePrivate> d;
};

} // namespace pk::services
