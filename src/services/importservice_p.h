// The import service's private state and the small steps of a scan that the
// tests reach directly.
#pragma once

#include "services/importservice.h"

#include <QDateTime>
#include <QHash>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>

namespace pk::services {

class ImportServicePrivate
{
public:
    pk::catalog::Catalog *catalog = nullptr;
    TaskManager *tasks = nullptr;
    PreviewCache *previews = nullptr;
    // Every scan, comparison and import worker runs here, two at a time.
    QThreadPool pool;
    // Set by shutdown and the destructor, never cleared. Shared so that a
    // worker's view of it can never dangle.
    std::shared_ptr<std::atomic_bool> closing = std::make_shared<std::atomic_bool>(false);
    // One sequence for scan ids and comparison request ids; never 0.
    std::atomic<quint64> nextId{1};
    // Scans started and not yet delivered, with their cancel flags. Touched
    // on the main thread only.
    QHash<quint64, std::shared_ptr<std::atomic_bool>> scans;

    bool isClosing() const { return closing->load(); }
};

namespace detail {

// Reads the capture time from a file's metadata (invalid when it has none).
// The scan's reader is readMetadata; it may throw from the raw front end.
using CaptureTimeReader = std::function<QDateTime(const QString &path)>;

// The reader a scan uses: readMetadata's capture time.
QDateTime readCaptureTime(const QString &path);

// The same date and time of day marked as UTC, not converted; invalid stays
// invalid.
QDateTime asUtcWallClock(const QDateTime &time);

// The form in which paths are compared: as they are on a case-sensitive
// platform, lower-cased elsewhere.
QString pathKey(const QString &path);

// folder and name joined by one "/", never two: "/" and "2024" give
// "/2024". An empty name gives the folder, an empty folder the name.
QString joinPath(const QString &folder, const QString &name);

// Fills size, modification time, capture time and (with findDuplicates) the
// fingerprint of a listed candidate. Only regular files are opened; whatever
// the reader or the fingerprint throws is swallowed, and a capture time
// still missing then comes from the modification time.
void prepareCandidate(ImportCandidate &candidate, bool findDuplicates,
                      const CaptureTimeReader &reader);

} // namespace detail

} // namespace pk::services
