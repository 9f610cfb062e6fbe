// Scanning files and folders for photos to import, in five phases: listing,
// folding JPEGs into the raw files they accompany, preparing the candidates
// in parallel chunks, checking them against the catalog, and ordering them.
// Duplicate paths and raw-and-JPEG pairs are found through hashes, so every
// file costs a constant number of look-ups.
#include "services/importservice_p.h"

#include "catalog/catalog.h"
#include "imageio/extensions.h"
#include "imageio/readmetadata.h"
#include "platform/pathcase.h"
#include "services/filehelpers.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QSet>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>

namespace pk::services {

namespace {

// Metadata reading and fingerprinting run this many files at a time; the
// scan reports progress and looks at its cancel flag between chunks.
constexpr int kChunkSize = 128;
// Candidates checked against the catalog a group at a time.
constexpr qsizetype kCheckGroup = 1024;

ImportCandidate listed(const QString &path, const QString &sourceRoot)
{
    ImportCandidate c;
    c.path = path;
    c.sourceRoot = sourceRoot;
    c.isRaw = pk::imageio::isRawFile(path);
    return c;
}

// Phase 1: every supported file under the given paths, once. Folders are
// walked without following symbolic links (no loops) and without hidden or
// special entries: a FIFO, socket or device named like a photo is never
// listed, so it is never opened.
QList<ImportCandidate> listFiles(const QStringList &paths, bool recursive, CancelFlag cancel)
{
    QList<ImportCandidate> list;
    QSet<QString> seen;
    auto add = [&](const QString &path, const QString &root) {
        const QString key = detail::pathKey(path);
        if (seen.contains(key))
            return;
        seen.insert(key);
        list.append(listed(path, root));
    };
    for (const QString &given : paths) {
        if (pk::image::isCancelled(cancel))
            break;
        if (given.isEmpty())
            continue;
        const QFileInfo info(given);
        if (info.isDir()) {
            const QString root = cleanPath(given);
            QDirIterator it(root, QDir::Files,
                            recursive ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
            while (!pk::image::isCancelled(cancel) && it.hasNext()) {
                const QString entry = it.next();
                if (!pk::imageio::isSupportedFile(entry))
                    continue;
                add(cleanPath(entry), root);
            }
        } else if (info.isFile()) {
            if (!pk::imageio::isSupportedFile(given))
                continue;
            const QString path = cleanPath(given);
            add(path, cleanPath(QFileInfo(path).absolutePath()));
        }
    }
    return list;
}

// The folder and complete base name of a cleaned path, as pairs are keyed.
QString pairKey(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > slash ? path.left(dot) : path;
    return detail::pathKey(stem);
}

bool isJpegName(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix();
    return suffix.compare(QLatin1String("jpg"), Qt::CaseInsensitive) == 0
        || suffix.compare(QLatin1String("jpeg"), Qt::CaseInsensitive) == 0;
}

// Phase 2: a JPEG beside a raw file of the same name becomes that raw
// file's companion. The last raw file listed under a name takes the JPEG;
// only the first JPEG listed under that name is taken, any other stays a
// candidate of its own.
void pairRawAndJpeg(QList<ImportCandidate> &list)
{
    QHash<QString, qsizetype> raws;
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list[i].isRaw)
            raws.insert(pairKey(list[i].path), i);
    }
    if (raws.isEmpty())
        return;
    bool paired = false;
    for (ImportCandidate &c : list) {
        if (c.isRaw || !isJpegName(c.path))
            continue;
        const auto found = raws.constFind(pairKey(c.path));
        if (found == raws.cend())
            continue;
        ImportCandidate &raw = list[found.value()];
        if (!raw.pairedJpeg.isEmpty())
            continue;
        raw.pairedJpeg = c.path;
        c.path.clear();
        paired = true;
    }
    if (paired)
        list.removeIf([](const ImportCandidate &c) { return c.path.isEmpty(); });
}

// Phase 3: sizes, times and fingerprints, a chunk at a time on the global
// pool; the calling thread waits for each chunk.
void prepareAll(QList<ImportCandidate> &list, bool findDuplicates, CancelFlag cancel,
                const ImportService::ScanProgress &progress)
{
    const int total = int(list.size());
    const detail::CaptureTimeReader reader = &detail::readCaptureTime;
    auto prepare = [findDuplicates, &reader](ImportCandidate &c) {
        detail::prepareCandidate(c, findDuplicates, reader);
    };
    for (int start = 0; start < total; start += kChunkSize) {
        if (pk::image::isCancelled(cancel))
            return;
        const int end = std::min(total, start + kChunkSize);
        QtConcurrent::blockingMap(QThreadPool::globalInstance(), list.begin() + start,
                                  list.begin() + end, prepare);
        if (progress)
            progress(end, total);
    }
}

// Phase 4: what the catalog already holds, by path and by fingerprint. A
// few batched statements a group of candidates instead of two statements a
// file: preparing a statement cost more than running it.
void checkCatalog(QList<ImportCandidate> &list, pk::catalog::Catalog &catalog, CancelFlag cancel)
{
    for (qsizetype start = 0; start < list.size(); start += kCheckGroup) {
        if (pk::image::isCancelled(cancel))
            return;
        const qsizetype end = std::min(list.size(), start + kCheckGroup);
        QStringList paths;
        for (qsizetype i = start; i < end; ++i)
            paths.append(list.at(i).path);
        const pk::catalog::PhotoIds atPath = catalog.findByPaths(paths);
        QStringList fingerprints;
        for (qsizetype i = start; i < end; ++i) {
            ImportCandidate &c = list[i];
            c.inCatalog = atPath.value(i - start, 0) != 0;
            fingerprints.append(c.inCatalog ? QString() : c.fingerprint);
        }
        const pk::catalog::PhotoIds sameContent = catalog.findByFingerprints(fingerprints);
        for (qsizetype i = start; i < end; ++i)
            list[i].duplicateOf = sameContent.value(i - start, 0);
    }
}

} // namespace

namespace detail {

QDateTime readCaptureTime(const QString &path)
{
    return pk::imageio::readMetadata(path).captureTime;
}

QDateTime asUtcWallClock(const QDateTime &time)
{
    if (!time.isValid())
        return {};
    return QDateTime(time.date(), time.time(), Qt::UTC);
}

QString pathKey(const QString &path)
{
    if constexpr (pk::platform::kPathCaseSensitivity == Qt::CaseSensitive)
        return path;
    else
        return path.toLower();
}

void prepareCandidate(ImportCandidate &candidate, bool findDuplicates, const CaptureTimeReader &reader)
{
    const QFileInfo info(candidate.path);
    candidate.fileSize = info.size();
    candidate.modified = info.lastModified();
    // Only regular files are read: a name can be replaced by a FIFO or a
    // device between listing and preparing, and reading one would block.
    if (info.isFile()) {
        try {
            const QDateTime taken = reader ? reader(candidate.path) : QDateTime();
            if (taken.isValid())
                candidate.captureTime = asUtcWallClock(taken);
        } catch (...) {
            // The modification time stands in below.
        }
        // Apart from the metadata, so that a file whose metadata cannot be
        // read is still recognised as a duplicate.
        if (findDuplicates) {
            try {
                candidate.fingerprint = fingerprintHex(candidate.path);
            } catch (...) {
                candidate.fingerprint.clear();
            }
        }
    }
    if (!candidate.captureTime.isValid())
        candidate.captureTime = asUtcWallClock(candidate.modified);
}

} // namespace detail

QList<ImportCandidate> ImportService::scanNow(const QStringList &paths, const ScanOptions &options,
                                              pk::catalog::Catalog *catalog, CancelFlag cancel,
                                              const ScanProgress &progress)
{
    QList<ImportCandidate> list = listFiles(paths, options.recursive, cancel);
    if (options.pairRawJpeg && !pk::image::isCancelled(cancel))
        pairRawAndJpeg(list);
    prepareAll(list, options.findDuplicates, cancel, progress);
    if (catalog && options.findDuplicates)
        checkCatalog(list, *catalog, cancel);
    std::stable_sort(list.begin(), list.end(), [](const ImportCandidate &a, const ImportCandidate &b) {
        if (a.captureTime != b.captureTime)
            return a.captureTime < b.captureTime;
        return a.path < b.path;
    });
    return list;
}

} // namespace pk::services
