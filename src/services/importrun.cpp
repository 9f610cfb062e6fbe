// The import run: preparing candidates in parallel, leaving out duplicates,
// naming and copying files into the destination with their companion JPEG
// and sidecar, the second copy, one catalog batch per chunk, keywords and
// collection, and in move mode deleting the sources once their photos are
// safely committed.
#include "services/importservice_p.h"

#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "develop/settings/developsettings.h"
#include "platform/fileaccess.h"
#include "services/filehelpers.h"
#include "services/metadataservice.h"
#include "services/namingtemplate.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QHash>
#include <QSet>
#include <QtConcurrent/QtConcurrentMap>

#include <exception>

namespace pk::services {

namespace {

constexpr int kCopyChunk = 16;
constexpr int kAddChunk = 128;
constexpr QFileDevice::Permissions kOwnerWritable = QFileDevice::WriteOwner | QFileDevice::WriteUser;

// The result of preparing one candidate.
struct Prepared
{
    pk::catalog::PhotoRecord record;
    // Keyword paths found in the file's metadata.
    QStringList keywords;
    // Empty when the file can be imported.
    QString error;
};

// What the catalog says about one prepared candidate, looked up for the
// whole chunk at once before the chunk is handled.
struct CatalogFacts
{
    // Add mode: the folder the photo stays in.
    QString folder;
    // A master photo with the record's fingerprint exists.
    bool knownContent = false;
    // Add mode: the photo already catalogued at the file's own path, or 0.
    pk::catalog::PhotoId atPath = 0;
};

// One photo a chunk will add, with what belongs to it.
struct Accepted
{
    pk::catalog::PhotoRecord record;
    // The keyword paths the file itself carries; the options' keywords are
    // given to every photo of the chunk apart from these.
    QStringList keywords;
    QString sourcePath;
    // In move mode: the photo, companion and sidecar to delete once the
    // photo is committed, and the folder their copies were put in.
    QStringList sourcesToDelete;
    QString copiedInto;
};

// One candidate of a chunk on its way through the import. Candidates are
// decided in order (duplicates, free names), their files are then copied
// side by side with the other candidates' copies, and they are finished in
// order again, so the report and the catalog see them as one at a time.
struct Step
{
    enum Kind { Failed, Duplicate, Pending };

    qsizetype index = 0;
    Kind kind = Pending;
    QString failure;
    // Add mode: the folder the photo stays in, and the photo already
    // catalogued there.
    QString folder;
    pk::catalog::PhotoId atPath = 0;
    // Copy and move modes: the photo, companion and sidecar, each as
    // (source, target), and the targets the record will point at.
    QList<QPair<QString, QString>> files;
    QString photoTarget;
    QString companionTarget;
    QString sidecar;
    // Filled by the copy.
    bool copied = false;
    QString copyError;
    // The copy ran alongside others, which may have filled the disk.
    bool ranAlongside = false;
};

// Copies a step's files in order; on a failure the files copied so far are
// removed again and the error kept.
void copyStepFiles(Step &step, Files::Flush flush)
{
    QStringList done;
    for (const auto &[from, to] : std::as_const(step.files)) {
        QString error;
        if (!Files::copyVerified(from, to, &error, flush)) {
            for (const QString &file : std::as_const(done))
                QFile::remove(file);
            step.copied = false;
            step.copyError = error;
            return;
        }
        done.append(to);
    }
    step.copied = true;
    step.copyError.clear();
}

Prepared preparePhoto(const ImportCandidate &candidate, const ImportOptions &options)
{
    Prepared result;
    try {
        result.record.fingerprint = candidate.fingerprint;
        QJsonObject develop;
        QString error;
        if (!MetadataService::readFile(candidate.path, &result.record, &result.keywords, &develop, &error,
                                       options.useSidecars)) {
            result.error = error.isEmpty() ? ImportService::tr("The file could not be read.") : error;
            return result;
        }
        if (develop.isEmpty() && !options.developPreset.isEmpty()) {
            const auto base = pk::develop::DevelopSettings::defaults(result.record.isRaw);
            develop = pk::develop::DevelopSettings::applyJson(base, options.developPreset, nullptr, true)
                          .toJson();
        }
        if (!develop.isEmpty())
            MetadataService::setDevelopJson(&result.record, develop);
        if (!options.copyright.isEmpty())
            result.record.copyright = options.copyright;
        if (!options.creator.isEmpty())
            result.record.creator = options.creator;
        if (!result.record.captureTime.isValid())
            result.record.captureTime = detail::asUtcWallClock(QFileInfo(candidate.path).lastModified());
        if (!candidate.pairedJpeg.isEmpty())
            result.record.sidecarJpeg = QFileInfo(candidate.pairedJpeg).fileName();
    } catch (...) {
        result.error = ImportService::tr("The file could not be read.");
    }
    return result;
}

// Deletes a file, making it writable for a second try.
bool removeSource(const QString &path)
{
    if (QFile::remove(path))
        return true;
    QFile::setPermissions(path, QFile::permissions(path) | kOwnerWritable);
    return QFile::remove(path);
}

// The state that lives for one whole import.
class ImportRun
{
public:
    ImportRun(pk::catalog::Catalog &catalog, const ImportOptions &options, ImportReport &report)
        : m_catalog(catalog)
        , m_options(options)
        , m_report(report)
        , m_template(NamingTemplate::parse(options.renameTemplate.isEmpty() ? QStringLiteral("{filename}")
                                                                            : options.renameTemplate))
        , m_copying(options.mode == 1 || options.mode == 2)
    {
    }

    // The catalog facts of a prepared chunk, in a few batched statements
    // instead of two statements a candidate.
    QList<CatalogFacts> lookUp(const QList<ImportCandidate> &slice, const QList<Prepared> &prepared) const;
    // Decides about one prepared candidate in its turn: a failure, a
    // duplicate, or a step still to copy and finish. In copy and move modes
    // its file names are chosen and reserved here.
    Step decide(qsizetype index, const ImportCandidate &candidate, Prepared &prepared, const CatalogFacts &facts);
    // Copies the files of the decided steps, several at once.
    void copyAll(QList<Step> &steps) const;
    // Finishes one decided and copied step in its turn; accepted photos join
    // chunk.
    void finish(const ImportCandidate &candidate, Prepared &prepared, Step &step, QList<Accepted> &chunk);
    // Writes a chunk's accepted photos and, in move mode, deletes their
    // sources once committed.
    void writeChunk(const QList<Accepted> &chunk,
                    const std::function<void(const pk::catalog::PhotoIds &)> &imported);

private:
    void fail(const QString &path, const QString &message) { m_report.failures.append({path, message}); }
    // Names the candidate's files in folder and reserves the names; the
    // step then knows what to copy where.
    void name(const ImportCandidate &candidate, const QString &folder, Prepared &prepared, Step &step);
    // After the step's copy: the second copy when asked, the record pointed
    // at the copy, and in move mode the sources to delete. False when the
    // copy failed (the failure is reported).
    bool settleCopy(const ImportCandidate &candidate, const QString &folder, Prepared &prepared, Step &step,
                    QStringList *sourcesToDelete);
    bool taken(const QString &path) const;
    // Move mode: copies are flushed to the disk before their sources go.
    Files::Flush flush() const { return m_options.mode == 2 ? Files::Flush::ToDisk : Files::Flush::No; }
    // Move mode: flushes the folder entries of the chunk's copies to the
    // disk (each folder once, with the folders above it up to the one that
    // holds the destination, as the import may have made them). The copies'
    // folders whose entries could not all be flushed, with the reason.
    QHash<QString, QString> flushFolders(const QList<Accepted> &chunk, const pk::catalog::PhotoIds &ids) const;

    pk::catalog::Catalog &m_catalog;
    const ImportOptions &m_options;
    ImportReport &m_report;
    NamingTemplate m_template;
    bool m_copying;
    QSet<QString> m_reserved;
    QSet<QString> m_fingerprints;
    QHash<QString, qint64> m_folders;
    int m_sequence = 0;
};

bool ImportRun::taken(const QString &path) const
{
    if (m_reserved.contains(path.toLower()))
        return true;
    const QFileInfo info(path);
    if (info.exists() || info.isSymLink())
        return true;
    // The recorded place of a photo (a missing one too) is never reused.
    return m_catalog.findByPath(path) != 0;
}

void ImportRun::name(const ImportCandidate &candidate, const QString &folder, Prepared &prepared, Step &step)
{
    const QFileInfo source(candidate.path);
    step.sidecar = m_options.useSidecars ? existingSidecar(candidate.path) : QString();

    QString base = source.completeBaseName();
    if (!m_options.renameTemplate.isEmpty()) {
        NamingValues values = NamingTemplate::valuesFor(prepared.record, m_options.customText);
        values.fileName = source.completeBaseName();
        values.folderName = source.absoluteDir().dirName();
        base = m_template.render(values, m_sequence, m_options.sequenceStart);
    }
    ++m_sequence;

    QString photoTarget, companionTarget, sidecarTarget;
    for (int i = 1;; ++i) {
        const QString name = i == 1 ? base : base + QLatin1Char('-') + QString::number(i);
        photoTarget = detail::joinPath(folder, name + QLatin1Char('.') + source.suffix());
        companionTarget = candidate.pairedJpeg.isEmpty()
                              ? QString()
                              : detail::joinPath(folder, name + QLatin1Char('.')
                                                             + QFileInfo(candidate.pairedJpeg).suffix());
        sidecarTarget =
            step.sidecar.isEmpty() ? QString() : detail::joinPath(folder, name + QStringLiteral(".xmp"));
        if (!taken(photoTarget) && (companionTarget.isEmpty() || !taken(companionTarget))
            && (sidecarTarget.isEmpty() || !taken(sidecarTarget)))
            break;
    }
    for (const QString &target : {photoTarget, companionTarget, sidecarTarget}) {
        if (!target.isEmpty())
            m_reserved.insert(target.toLower());
    }

    step.files = {{candidate.path, photoTarget}};
    if (!companionTarget.isEmpty())
        step.files.append({candidate.pairedJpeg, companionTarget});
    if (!sidecarTarget.isEmpty())
        step.files.append({step.sidecar, sidecarTarget});
    step.photoTarget = photoTarget;
    step.companionTarget = companionTarget;
}

void ImportRun::copyAll(QList<Step> &steps) const
{
    QList<Step *> copies;
    for (Step &step : steps) {
        if (step.kind == Step::Pending && !step.files.isEmpty())
            copies.append(&step);
    }
    const Files::Flush mode = flush();
    if (copies.size() == 1) {
        copyStepFiles(*copies.first(), mode);
        return;
    }
    for (Step *step : std::as_const(copies))
        step->ranAlongside = true;
    QtConcurrent::blockingMap(QThreadPool::globalInstance(), copies,
                              [mode](Step *step) { copyStepFiles(*step, mode); });
}

QHash<QString, QString> ImportRun::flushFolders(const QList<Accepted> &chunk, const pk::catalog::PhotoIds &ids) const
{
    const QString top = QFileInfo(cleanPath(m_options.destinationRoot)).absolutePath();
    // Each folder's flush: an empty text when it went to the disk.
    QHash<QString, QString> outcome;
    QHash<QString, QString> failed;
    for (qsizetype i = 0; i < chunk.size(); ++i) {
        const QString &copiedInto = chunk.at(i).copiedInto;
        if (ids.at(i) == 0 || copiedInto.isEmpty() || failed.contains(copiedInto))
            continue;
        // The copy's folder, then each folder above it up to the one that
        // holds the destination.
        for (QString folder = copiedInto;;) {
            auto done = outcome.constFind(folder);
            if (done == outcome.cend()) {
                QString reason;
                pk::platform::syncFolder(folder, &reason);
                done = outcome.insert(folder, reason);
            }
            if (!done.value().isEmpty()) {
                failed.insert(copiedInto, done.value());
                break;
            }
            const QString parent = QFileInfo(folder).absolutePath();
            if (folder == top || parent == folder || !folder.startsWith(top))
                break;
            folder = parent;
        }
    }
    return failed;
}

bool ImportRun::settleCopy(const ImportCandidate &candidate, const QString &folder, Prepared &prepared,
                           Step &step, QStringList *sourcesToDelete)
{
    // A copy that failed beside others may have found the disk filled by
    // copies that were removed again or that the one-at-a-time order would
    // not yet have made; it is tried once more on its own, in its turn. A
    // second try is as safe as the first: only a verified copy counts.
    if (!step.copied && step.ranAlongside)
        copyStepFiles(step, flush());
    if (!step.copied) {
        fail(candidate.path, step.copyError);
        return false;
    }
    QStringList copied;
    for (const auto &file : std::as_const(step.files))
        copied.append(file.second);

    if (!m_options.backupFolder.isEmpty()) {
        const QString root = cleanPath(m_options.destinationRoot);
        QString relative = QDir(root).relativeFilePath(folder);
        if (relative == QLatin1String("."))
            relative.clear();
        const QString second = detail::joinPath(cleanPath(m_options.backupFolder), relative);
        for (const QString &file : std::as_const(copied)) {
            const QString target = detail::joinPath(second, QFileInfo(file).fileName());
            const QFileInfo existing(target);
            if (existing.exists() || existing.isSymLink())
                continue;
            QString error;
            if (!Files::copyVerified(file, target, &error))
                fail(candidate.path, ImportService::tr("Imported, but the second copy failed: %1").arg(error));
        }
    }

    prepared.record.fileName = QFileInfo(step.photoTarget).fileName();
    prepared.record.sidecarJpeg =
        step.companionTarget.isEmpty() ? QString() : QFileInfo(step.companionTarget).fileName();
    prepared.record.fileModified = QFileInfo(step.photoTarget).lastModified().toUTC();

    if (m_options.mode == 2) {
        sourcesToDelete->append(candidate.path);
        if (!candidate.pairedJpeg.isEmpty())
            sourcesToDelete->append(candidate.pairedJpeg);
        if (!step.sidecar.isEmpty())
            sourcesToDelete->append(step.sidecar);
    }
    return true;
}

QList<CatalogFacts> ImportRun::lookUp(const QList<ImportCandidate> &slice, const QList<Prepared> &prepared) const
{
    QList<CatalogFacts> facts(slice.size());
    QStringList fingerprints;
    for (qsizetype i = 0; i < slice.size(); ++i) {
        const bool readable = prepared.at(i).error.isEmpty();
        fingerprints.append(readable && m_options.skipDuplicates ? prepared.at(i).record.fingerprint : QString());
    }
    // A statement that fails finds nothing, as the single look-ups did.
    const pk::catalog::PhotoIds sameContent = m_catalog.findByFingerprints(fingerprints);
    QStringList paths;
    for (qsizetype i = 0; i < slice.size(); ++i) {
        facts[i].knownContent = sameContent.value(i, 0) != 0;
        // A known duplicate never reaches the path check.
        if (!m_copying && prepared.at(i).error.isEmpty() && !facts.at(i).knownContent) {
            facts[i].folder = cleanPath(QFileInfo(slice.at(i).path).absolutePath());
            paths.append(detail::joinPath(facts.at(i).folder, prepared.at(i).record.fileName));
        } else {
            paths.append(QString());
        }
    }
    if (!m_copying) {
        const pk::catalog::PhotoIds atPath = m_catalog.findByPaths(paths);
        for (qsizetype i = 0; i < slice.size(); ++i)
            facts[i].atPath = atPath.value(i, 0);
    }
    return facts;
}

Step ImportRun::decide(qsizetype index, const ImportCandidate &candidate, Prepared &prepared,
                       const CatalogFacts &facts)
{
    Step step;
    step.index = index;
    if (!prepared.error.isEmpty()) {
        step.kind = Step::Failed;
        step.failure = prepared.error;
        return step;
    }
    if (m_options.skipDuplicates && (m_fingerprints.contains(prepared.record.fingerprint) || facts.knownContent)) {
        step.kind = Step::Duplicate;
        return step;
    }
    step.folder = facts.folder;
    step.atPath = facts.atPath;
    if (m_copying) {
        step.folder = ImportService::destinationFolder(candidate, m_options);
        name(candidate, step.folder, prepared, step);
    }
    return step;
}

void ImportRun::finish(const ImportCandidate &candidate, Prepared &prepared, Step &step, QList<Accepted> &chunk)
{
    if (step.kind == Step::Failed) {
        fail(candidate.path, step.failure);
        return;
    }
    if (step.kind == Step::Duplicate) {
        m_report.duplicates.append(candidate.path);
        return;
    }

    Accepted accepted;
    const QString &folder = step.folder;
    pk::catalog::PhotoId atPath = step.atPath;
    if (m_copying) {
        if (!settleCopy(candidate, folder, prepared, step, &accepted.sourcesToDelete))
            return;
        if (!accepted.sourcesToDelete.isEmpty())
            accepted.copiedInto = folder;
        // The name was only just chosen, so it is looked up now.
        atPath = m_catalog.findByPath(detail::joinPath(folder, prepared.record.fileName));
    }

    if (atPath != 0) {
        m_report.duplicates.append(candidate.path);
        return;
    }

    auto cached = m_folders.constFind(folder);
    if (cached == m_folders.cend())
        cached = m_folders.insert(folder, m_catalog.ensureFolder(folder));
    if (cached.value() == 0) {
        fail(candidate.path, m_catalog.lastError());
        return;
    }

    const QString fingerprint = prepared.record.fingerprint;
    prepared.record.importSession = m_report.sessionId;
    prepared.record.folderId = cached.value();
    if (!fingerprint.isEmpty())
        m_fingerprints.insert(fingerprint);
    accepted.record = prepared.record;
    accepted.keywords = prepared.keywords;
    accepted.sourcePath = candidate.path;
    chunk.append(accepted);
}

void ImportRun::writeChunk(const QList<Accepted> &chunk,
                           const std::function<void(const pk::catalog::PhotoIds &)> &imported)
{
    if (chunk.isEmpty())
        return;
    const bool batch = !m_catalog.isBatchOpen() && m_catalog.beginBatch(ImportService::tr("Import"));

    QList<pk::catalog::PhotoRecord> records;
    records.reserve(chunk.size());
    for (const Accepted &a : chunk)
        records.append(a.record);
    pk::catalog::PhotoIds ids = m_catalog.addPhotos(records);
    if (ids.size() != records.size()) {
        ids.clear();
        for (const Accepted &a : chunk) {
            const pk::catalog::PhotoId id = m_catalog.addPhoto(a.record);
            if (id == 0)
                fail(a.sourcePath, m_catalog.lastError());
            ids.append(id);
        }
    }

    pk::catalog::PhotoIds added;
    pk::catalog::PhotoIds asRead;
    QHash<QString, pk::catalog::PhotoIds> byKeyword;
    QStringList keywordOrder;
    for (qsizetype i = 0; i < chunk.size(); ++i) {
        if (ids.at(i) == 0)
            continue;
        added.append(ids.at(i));
        bool carriesKeywords = false;
        for (const QString &keyword : chunk.at(i).keywords) {
            if (keyword.trimmed().isEmpty())
                continue;
            carriesKeywords = true;
            auto &photos = byKeyword[keyword];
            if (photos.isEmpty())
                keywordOrder.append(keyword);
            if (photos.isEmpty() || photos.constLast() != ids.at(i))
                photos.append(ids.at(i));
        }
        if (carriesKeywords && !chunk.at(i).record.metadataDirty)
            asRead.append(ids.at(i));
    }
    for (const QString &keyword : std::as_const(keywordOrder)) {
        if (!MetadataService::assignKeywords(&m_catalog, byKeyword.value(keyword), {keyword}, false))
            fail(QString(), m_catalog.lastError());
    }
    // Assigning keywords marks the photos' metadata as unsaved, but the
    // file's own keywords are what its file already says, as after a read
    // from the files. The options' keywords come after this: they are a
    // change the file does not hold yet.
    if (!asRead.isEmpty() && !m_catalog.setMetadataDirty(asRead, false))
        fail(QString(), m_catalog.lastError());
    if (!m_options.keywords.isEmpty() && !added.isEmpty()
        && !MetadataService::assignKeywords(&m_catalog, added, m_options.keywords, false))
        fail(QString(), m_catalog.lastError());
    if (m_options.collection != 0 && !added.isEmpty()
        && !m_catalog.addToCollection(m_options.collection, added))
        fail(QString(), m_catalog.lastError());

    if (batch && !m_catalog.endBatch()) {
        const QString error = m_catalog.lastError();
        for (const Accepted &a : chunk)
            fail(a.sourcePath, error);
        return;
    }

    m_report.photos.append(added);

    if (m_options.mode == 2) {
        // Only the sources of photos that are now in the catalog go; the
        // copies were verified over their whole content, and their data and
        // folder entries are on the disk by now, so a power cut cannot take
        // both the copy and the original.
        const QHash<QString, QString> unflushed = flushFolders(chunk, ids);
        for (qsizetype i = 0; i < chunk.size(); ++i) {
            if (ids.at(i) == 0)
                continue;
            const auto reason = unflushed.constFind(chunk.at(i).copiedInto);
            if (reason != unflushed.cend()) {
                fail(chunk.at(i).sourcePath,
                     ImportService::tr("Imported, but the original was kept: the copy could not be flushed to "
                                       "the disk (%1).")
                         .arg(reason.value()));
                continue;
            }
            for (const QString &source : chunk.at(i).sourcesToDelete) {
                if (!removeSource(source))
                    fail(source, ImportService::tr("Imported, but the original could not be removed from its old place."));
            }
        }
    }

    if (!added.isEmpty() && imported)
        imported(added);
}

} // namespace

namespace detail {

QString joinPath(const QString &folder, const QString &name)
{
    if (name.isEmpty())
        return folder;
    if (folder.isEmpty())
        return name;
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

} // namespace detail

QString ImportService::destinationFolder(const ImportCandidate &candidate, const ImportOptions &options)
{
    const QString root = cleanPath(options.destinationRoot);
    QStringList parts;
    switch (options.subfolder) {
    case 1: {
        const QDateTime date = candidate.captureTime.isValid() ? candidate.captureTime
                                                               : detail::asUtcWallClock(candidate.modified);
        const QStringList formats = options.dateFormat.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        for (const QString &format : formats)
            parts.append(NamingTemplate::sanitizeFileName(date.toString(format)));
        break;
    }
    case 2: {
        const QStringList custom =
            QDir::fromNativeSeparators(options.customSubfolder).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        for (const QString &part : custom)
            parts.append(NamingTemplate::sanitizeFileName(part));
        break;
    }
    case 3: {
        const QString own = cleanPath(QFileInfo(candidate.path).absolutePath());
        const QString sourceRoot = candidate.sourceRoot;
        // Only a folder at or below the root: "/cardsX" does not lie in "/cards".
        const bool below = own.startsWith(sourceRoot, Qt::CaseInsensitive)
                           && (own.size() == sourceRoot.size() || sourceRoot.endsWith(QLatin1Char('/'))
                               || own.at(sourceRoot.size()) == QLatin1Char('/'));
        if (!sourceRoot.isEmpty() && below) {
            QString rest = own.mid(sourceRoot.size());
            while (rest.startsWith(QLatin1Char('/')))
                rest.remove(0, 1);
            if (!rest.isEmpty())
                parts.append(rest);
        }
        break;
    }
    default:
        break;
    }
    parts.removeAll(QString());
    return detail::joinPath(root, parts.join(QLatin1Char('/')));
}

ImportReport ImportService::importNow(pk::catalog::Catalog &catalog, const QList<ImportCandidate> &candidates,
                                      const ImportOptions &options, CancelFlag cancel,
                                      const ProgressCallback &progress,
                                      const std::function<void(const pk::catalog::PhotoIds &)> &imported)
{
    ImportReport report;
    QElapsedTimer timer;
    timer.start();
    const bool copying = options.mode == 1 || options.mode == 2;
    if (copying && options.destinationRoot.trimmed().isEmpty()) {
        for (const ImportCandidate &candidate : candidates)
            report.failures.append({candidate.path, ImportService::tr("No destination folder was chosen.")});
        return report;
    }
    if (candidates.isEmpty())
        return report;

    report.sessionId = catalog.beginImportSession();
    ImportRun run(catalog, options, report);
    const int total = int(candidates.size());
    const int chunkSize = copying ? kCopyChunk : kAddChunk;
    // The next chunk is read while this one is decided, copied and written.
    // Not in move mode: deleting this chunk's sources may take a sidecar
    // that a later candidate would otherwise still read.
    const bool readAhead = options.mode != 2;
    const auto prepareSlice = [&](int start) {
        return QtConcurrent::mapped(
            QThreadPool::globalInstance(), candidates.mid(start, chunkSize),
            [&options](const ImportCandidate &candidate) { return preparePhoto(candidate, options); });
    };
    QFuture<Prepared> next;
    int done = 0;
    for (int start = 0; start < total; start += chunkSize) {
        if (pk::image::isCancelled(cancel)) {
            report.cancelled = true;
            break;
        }
        if (!next.isValid())
            next = prepareSlice(start);
        QList<Prepared> prepared = next.results();
        next = QFuture<Prepared>();
        const bool more = start + chunkSize < total;
        if (readAhead && more)
            next = prepareSlice(start + chunkSize);
        const QList<ImportCandidate> slice = candidates.mid(start, chunkSize);

        const QList<CatalogFacts> facts = run.lookUp(slice, prepared);
        QList<Accepted> chunk;
        // Decided steps wait here until their copies run together. A
        // candidate with the same content as a waiting one is decided only
        // after that one is finished, as the duplicate depends on it.
        QList<Step> steps;
        QSet<QString> waitingContent;
        const auto finishSteps = [&] {
            run.copyAll(steps);
            for (Step &step : steps)
                run.finish(slice.at(step.index), prepared[step.index], step, chunk);
            steps.clear();
            waitingContent.clear();
        };
        for (qsizetype i = 0; i < slice.size(); ++i) {
            if (progress)
                progress(done, total, QFileInfo(slice.at(i).path).fileName());
            if (pk::image::isCancelled(cancel)) {
                report.cancelled = true;
                break;
            }
            const QString fingerprint = prepared.at(i).record.fingerprint;
            if (!fingerprint.isEmpty() && waitingContent.contains(fingerprint))
                finishSteps();
            steps.append(run.decide(i, slice.at(i), prepared[i], facts.at(i)));
            if (steps.constLast().kind == Step::Pending && !fingerprint.isEmpty())
                waitingContent.insert(fingerprint);
            ++done;
        }
        finishSteps();
        run.writeChunk(chunk, imported);
        if (report.cancelled)
            break;
    }
    if (next.isValid()) {
        next.cancel();
        next.waitForFinished();
    }
    if (progress)
        progress(total, total, QString());
    report.elapsedMs = timer.elapsed();
    return report;
}

} // namespace pk::services
