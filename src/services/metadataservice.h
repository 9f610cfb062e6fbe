// Keeps the catalog and the photos' metadata files in step: reads files into
// the catalog, writes the catalog's metadata into image files or XMP
// sidecars, and writes changed photos by itself a few seconds after a change.
#pragma once

#include "catalog/catalogtypes.h"
#include "services/taskmanager.h"

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace pk::catalog {
class Catalog;
struct PhotoRecord;
} // namespace pk::catalog

namespace pk::imageio {
struct ImageMetadata;
} // namespace pk::imageio

namespace pk::services {

// One problem of a file or metadata operation: the photo concerned (0 when
// the problem concerns no single photo), the file concerned (may be empty)
// and a translated message.
struct PhotoFailure
{
    pk::catalog::PhotoId photo = 0;
    QString path;
    QString message;
};

// The outcome of one read or write run; a plain value.
struct MetadataReport
{
    quint64 taskId = 0;
    // Read: the photos updated from their files. Write: the photos done,
    // virtual copies included (they share their master's file, so nothing
    // is written for them).
    pk::catalog::PhotoIds photos;
    // One entry per failed photo, in run order; path is the file name
    // without its folder. A catalog connection that could not be opened is
    // one entry with no photo and no path.
    QList<PhotoFailure> failures;
    // The run stopped early: its task was cancelled or the service shut down.
    bool cancelled = false;
};

class MetadataServicePrivate;

// Reads photos' metadata files into the catalog and writes the catalog's
// metadata out. JPEG, TIFF and PNG photos carry it inside the file (pixels
// untouched); every other photo (camera raw, DNG, WebP) gets an XMP sidecar
// "<folder>/<complete base name>.xmp".
//
// Threads: every instance operation and signal is on the thread that owns
// the catalog (the main thread). Runs execute one at a time, in the order
// started, on the service's own single-thread pool; each worker reads
// through its own catalog connection and never writes to the catalog. Its
// results are stored by an apply step on the main thread, which then
// finishes the task and emits readFinished or writeFinished once.
//
// Failures: a start that is refused returns code 2 and a message; a failing
// photo never stops a run and is listed in the report. A read run ends as
// succeeded, a write run as failed only when nothing was written and
// something failed; both fail when the worker's catalog connection could not
// be opened.
//
// Automatic writing (off until setAutoWrite): photos whose metadata, develop
// settings or keywords change are written 3 s after the last such change, in
// one run. Changes made by the service's own apply steps schedule nothing.
//
// After shutdown (or during destruction) starts are refused with "The
// catalog is being closed.", queued runs are dropped (their tasks end as
// cancelled) and a run that ends afterwards changes nothing and signals
// nothing.
class MetadataService : public QObject
{
    Q_OBJECT

public:
    MetadataService(pk::catalog::Catalog *catalog, TaskManager *taskManager,
                    QObject *parent = nullptr);
    ~MetadataService() override;

    // Starts a read run of the photos' files into the catalog, as one undo
    // step "Read Metadata from Files".
    OpResult readFromFiles(const pk::catalog::PhotoIds &ids);
    // Starts a write run of the photos' metadata into their files.
    OpResult saveToFiles(const pk::catalog::PhotoIds &ids);
    // Switching off also forgets the photos scheduled for writing.
    void setAutoWrite(bool on);
    // Refuses further starts, drops queued runs and waits, without a time
    // limit, for the running one.
    void shutdown();

    // Fills record from the file at path: file facts, pixel size, camera
    // data, descriptive fields, rating and rejected state (see the .cpp);
    // the fingerprint only when record's is empty. keywords receives the
    // file's keyword paths, developSettings the file's develop settings (the
    // sidecar's replace the file's own when useSidecar is set and a sidecar
    // holds some); either may be null. False with a message in *error (when
    // not null). Reentrant.
    static bool readFile(const QString &path, pk::catalog::PhotoRecord *record,
                         QStringList *keywords, QJsonObject *developSettings, QString *error,
                         bool useSidecar);
    // Stores the settings (read leniently, out-of-range numbers clamped) in
    // the record; settings equal to the defaults of the record's kind clear
    // them. An empty object means the defaults.
    static void setDevelopJson(pk::catalog::PhotoRecord *record, const QJsonObject &settings);
    // The metadata a write puts into the photo's file. Reentrant.
    static pk::imageio::ImageMetadata metadataForPhoto(const pk::catalog::PhotoRecord &record,
                                                       const QStringList &keywords);
    // The photo's directly assigned keywords for a file, without duplicates
    // and sorted ignoring case: their full paths, or with forExport the
    // levels marked for export joined with "|" plus those levels' synonyms
    // as entries of their own. Runs on the thread that owns catalog.
    static QStringList keywordsForFile(pk::catalog::Catalog *catalog, pk::catalog::PhotoId photo,
                                       bool forExport);
    // Finds or creates each keyword path ("|" between levels, blank texts
    // skipped) and assigns them to every photo; with replace the photos lose
    // every other directly assigned keyword. False when a catalog call
    // failed, with the reason as the catalog's last error. Runs on the
    // thread that owns catalog.
    static bool assignKeywords(pk::catalog::Catalog *catalog, const pk::catalog::PhotoIds &photos,
                               const QStringList &keywordPaths, bool replace);
    // True for the file types whose metadata goes inside the file: jpg,
    // jpeg, tif, tiff and png, any case.
    static bool supportsEmbeddedXmp(const QString &fileType);

Q_SIGNALS:
    void readFinished(const pk::services::MetadataReport &report);
    void writeFinished(const pk::services::MetadataReport &report);

private:
    friend class MetadataServicePrivate;
    std::unique_ptr<MetadataServicePrivate> d;
};

} // namespace pk::services

Q_DECLARE_METATYPE(pk::services::MetadataReport)
