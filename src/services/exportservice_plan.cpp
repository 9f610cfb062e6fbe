// Planning an export: one target path per photo and settings, from the
// destination, the file-name template and the format, with the conflict
// rule, the guard that keeps originals from being written over, and the
// paths that running exports have reserved.
#include "services/exportservice_p.h"

#include "catalog/catalog.h"
#include "catalog/keywordrecord.h"
#include "imageio/sidecar.h"
#include "services/filehelpers.h"
#include "services/keywordorder_p.h"
#include "services/metadataservice.h"
#include "services/namingtemplate.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>

#include <algorithm>

namespace pk::services {

using pk::catalog::Catalog;
using pk::catalog::PhotoIds;
using pk::catalog::KeywordRecord;
using pk::catalog::PhotoRecord;

QString joinExportPath(const QString &folder, const QString &name)
{
    if (folder.isEmpty())
        return name;
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

QString exportSidecarPath(const QString &path)
{
    const QFileInfo info(path);
    return joinExportPath(info.path(), info.completeBaseName() + QStringLiteral(".xmp"));
}

QString ExportServicePrivate::targetFolder(const PhotoRecord &record, const ExportSettings &settings)
{
    QString folder = settings.destination == ExportSettings::SameAsOriginal ? record.folderPath
                                                                            : cleanPath(settings.folder);
    const QStringList parts =
        QDir::fromNativeSeparators(settings.subfolder).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &part : parts)
        folder = joinExportPath(folder, NamingTemplate::sanitizeFileName(part));
    return folder;
}

namespace {

// What makes a path unusable for one photo's target: taken by this export or
// a running one, present on disk, or a file that must never be written over.
class Occupancy
{
public:
    Occupancy(Catalog *catalog, const QSet<QString> &reserved, const QSet<QString> &taken)
        : m_catalog(catalog), m_reserved(reserved), m_taken(taken)
    {
    }

    // The photo whose targets are being planned.
    void setSource(const PhotoRecord &record)
    {
        m_source = record.filePath();
        m_sourceSidecar = pk::imageio::sidecarPath(m_source);
        m_companion = record.sidecarJpeg.isEmpty() ? QString()
                                                   : joinExportPath(record.folderPath, record.sidecarJpeg);
    }

    bool taken(const QString &path) const
    {
        const QString key = path.toLower();
        return m_taken.contains(key) || m_reserved.contains(key);
    }
    static bool exists(const QString &path)
    {
        const QFileInfo info(path);
        return info.exists() || info.isSymLink();
    }
    // The photo's own file, its sidecar, its companion JPEG, or any file
    // the catalog holds as a photo.
    bool guarded(const QString &path) const
    {
        if (path == m_source || path == m_sourceSidecar || (!m_companion.isEmpty() && path == m_companion))
            return true;
        return m_catalog && folderMayHoldPhotos(path) && m_catalog->findByPath(path) != 0;
    }

private:
    // False only when no photo of the catalog can have this path because
    // its folder is not in the catalog: asked once per folder, so an export
    // into a folder of its own needs no query per target. The shortcut is
    // taken only for a clean absolute folder, whose text the catalog's path
    // lookup keeps unchanged; any other path asks the catalog directly.
    bool folderMayHoldPhotos(const QString &path) const
    {
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0)
            return true;
        const QString name = path.mid(slash + 1);
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
            || name.back().isSpace())
            return true;
        const QString folder = path.left(slash);
        const auto known = m_folderKnown.constFind(folder);
        if (known != m_folderKnown.cend())
            return known.value();
        const bool clean = folder.startsWith(QLatin1Char('/')) && !folder.front().isSpace()
                           && QDir::cleanPath(folder) == folder;
        const bool mayHold = !clean || m_catalog->findFolder(folder) != 0;
        m_folderKnown.insert(folder, mayHold);
        return mayHold;
    }

    Catalog *m_catalog;
    mutable QHash<QString, bool> m_folderKnown;
    const QSet<QString> &m_reserved;
    const QSet<QString> &m_taken;
    QString m_source;
    QString m_sourceSidecar;
    QString m_companion;
};

} // namespace

QStringList hierarchyKeywords(const QList<KeywordRecord> &assigned, const QHash<qint64, KeywordRecord> &ancestors)
{
    // The same texts as MetadataService::keywordsForFile for export, from
    // keywords read in bulk: per assigned keyword, the names of its included
    // levels joined from the top down, and their synonyms.
    QStringList texts;
    for (const KeywordRecord &keyword : assigned) {
        QList<const KeywordRecord *> chain{&keyword};
        qint64 parent = keyword.parentId;
        for (int level = 0; parent != 0 && level < kMaxKeywordDepth; ++level) {
            const auto above = ancestors.constFind(parent);
            if (above == ancestors.cend())
                break;
            chain.prepend(&above.value());
            parent = above->parentId;
        }
        QStringList names;
        for (const KeywordRecord *level : std::as_const(chain)) {
            if (!level->includeOnExport)
                continue;
            names.append(level->name);
            texts.append(level->synonyms);
        }
        if (!names.isEmpty())
            texts.append(names.join(QLatin1Char('|')));
    }
    texts.removeAll(QString());
    std::sort(texts.begin(), texts.end());
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    std::sort(texts.begin(), texts.end(), lessIgnoringCase);
    return texts;
}

QList<ExportService::Plan> ExportServicePrivate::plan(Catalog *connection, const PhotoIds &ids,
                                                      const QList<ExportSettings> &settings,
                                                      bool applyConflict, QStringList *reservedPaths)
{
    QList<ExportService::Plan> plans;
    if (!connection)
        return plans;
    QList<PhotoRecord> records = connection->photos(ids);

    QList<NamingTemplate> templates;
    bool anyHierarchy = false;
    for (const ExportSettings &s : settings) {
        templates.append(NamingTemplate::parse(s.nameTemplate));
        anyHierarchy = anyHierarchy || s.keywordsAsHierarchy;
    }

    // The reserved set is read and extended under one lock, so that two
    // exports planning at once never choose the same free name.
    QMutexLocker lock(applyConflict ? &reservedMutex : nullptr);
    QSet<QString> taken;
    Occupancy occupancy(connection, reserved, taken);

    // The export keywords of all photos in a few queries, not one per photo.
    PhotoIds recordIds;
    recordIds.reserve(records.size());
    for (const PhotoRecord &record : records)
        recordIds.append(record.id);
    const QHash<pk::catalog::PhotoId, QStringList> keywords = connection->exportKeywords(recordIds);
    // The hierarchy paths likewise: the assigned keywords and everything
    // above them, read once for all photos.
    QHash<qint64, KeywordRecord> ancestors;
    const QHash<pk::catalog::PhotoId, QList<KeywordRecord>> assigned =
        anyHierarchy ? connection->keywordsForPhotos(recordIds, &ancestors)
                     : QHash<pk::catalog::PhotoId, QList<KeywordRecord>>();

    // Only a copy in the original format looks at the source's sidecar.
    bool anyOriginal = false;
    for (const ExportSettings &s : settings)
        anyOriginal = anyOriginal || s.format == ExportSettings::Original;

    // Target folders per settings and source folder: a fixed destination
    // gives one folder for every photo, the photo's own folder one per
    // source folder.
    QList<QHash<QString, QString>> folders(settings.size());

    plans.reserve(records.size());
    for (int i = 0; i < records.size(); ++i) {
        ExportService::Plan p;
        p.record = std::move(records[i]);
        const PhotoRecord &record = p.record;
        p.keywords = keywords.value(record.id);
        if (anyHierarchy)
            p.hierarchyKeywords = hierarchyKeywords(assigned.value(record.id), ancestors);
        const QString sourceSuffix = QFileInfo(record.fileName).suffix();
        occupancy.setSource(record);
        const bool hasSidecar = applyConflict && anyOriginal && !existingSidecar(record.filePath()).isEmpty();

        for (int s = 0; s < settings.size(); ++s) {
            const ExportSettings &config = settings.at(s);
            const QString folderKey =
                config.destination == ExportSettings::SameAsOriginal ? record.folderPath : QString();
            auto cached = folders[s].constFind(folderKey);
            if (cached == folders[s].cend())
                cached = folders[s].insert(folderKey, targetFolder(record, config));
            const QString folder = cached.value();
            const QString name = templates.at(s).render(NamingTemplate::valuesFor(record, config.customText),
                                                        i, config.sequenceStart);
            QString extension = config.fileExtension(sourceSuffix);
            if (!extension.isEmpty())
                extension.prepend(QLatin1Char('.'));
            ExportService::Target target;
            target.presetIndex = s;
            target.path = joinExportPath(folder, name + extension);
            if (!applyConflict) {
                p.targets.append(target);
                continue;
            }

            // A copy in the original format brings its sidecar along: the
            // image's name is only free when the sidecar's is too.
            const bool withSidecar = hasSidecar && config.format == ExportSettings::Original;
            const auto isTaken = [&](const QString &path) {
                return occupancy.taken(path) || (withSidecar && occupancy.taken(exportSidecarPath(path)));
            };
            const auto isGuarded = [&](const QString &path) {
                return occupancy.guarded(path)
                       || (withSidecar && occupancy.guarded(exportSidecarPath(path)));
            };
            const auto onDisk = [&](const QString &path) {
                return Occupancy::exists(path) || (withSidecar && Occupancy::exists(exportSidecarPath(path)));
            };

            bool unique = false;
            if (isTaken(target.path)) {
                unique = true;
            } else if (isGuarded(target.path)) {
                if (config.conflict == ExportSettings::ConflictSkip)
                    target.skip = true;
                else
                    unique = true;
            } else if (onDisk(target.path)) {
                if (config.conflict == ExportSettings::ConflictSkip)
                    target.skip = true;
                else if (config.conflict != ExportSettings::ConflictOverwrite)
                    unique = true;
            }
            if (unique) {
                for (qint64 n = 2;; ++n) {
                    const QString candidate =
                        joinExportPath(folder, name + QLatin1Char('-') + QString::number(n) + extension);
                    if (!isTaken(candidate) && !isGuarded(candidate) && !onDisk(candidate)) {
                        target.path = candidate;
                        break;
                    }
                }
            }
            if (!target.skip) {
                QStringList keys{target.path.toLower()};
                if (withSidecar)
                    keys.append(exportSidecarPath(target.path).toLower());
                for (const QString &key : std::as_const(keys)) {
                    taken.insert(key);
                    if (reservedPaths && !reserved.contains(key)) {
                        reserved.insert(key);
                        reservedPaths->append(key);
                    }
                }
            }
            p.targets.append(target);
        }
        plans.append(std::move(p));
    }
    return plans;
}

void ExportServicePrivate::releaseReserved(const QStringList &paths)
{
    QMutexLocker lock(&reservedMutex);
    for (const QString &key : paths)
        reserved.remove(key);
}

} // namespace pk::services
