// Planning an export: one target path per photo and settings, from the
// destination, the file-name template and the format, with the conflict
// rule, the guard that keeps originals from being written over, and the
// paths that running exports have reserved.
#include "services/exportservice_p.h"

#include "catalog/catalog.h"
#include "imageio/sidecar.h"
#include "services/filehelpers.h"
#include "services/metadataservice.h"
#include "services/namingtemplate.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>

namespace pk::services {

using pk::catalog::Catalog;
using pk::catalog::PhotoIds;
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
        return m_catalog && m_catalog->findByPath(path) != 0;
    }

private:
    Catalog *m_catalog;
    const QSet<QString> &m_reserved;
    const QSet<QString> &m_taken;
    QString m_source;
    QString m_sourceSidecar;
    QString m_companion;
};

} // namespace

QList<ExportService::Plan> ExportServicePrivate::plan(Catalog *connection, const PhotoIds &ids,
                                                      const QList<ExportSettings> &settings,
                                                      bool applyConflict, QStringList *reservedPaths)
{
    QList<ExportService::Plan> plans;
    if (!connection)
        return plans;
    const QList<PhotoRecord> records = connection->photos(ids);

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

    plans.reserve(records.size());
    for (int i = 0; i < records.size(); ++i) {
        const PhotoRecord &record = records.at(i);
        ExportService::Plan p;
        p.record = record;
        p.keywords = connection->exportKeywords(record.id);
        if (anyHierarchy)
            p.hierarchyKeywords = MetadataService::keywordsForFile(connection, record.id, true);
        const QString sourceSuffix = QFileInfo(record.fileName).suffix();
        occupancy.setSource(record);
        const bool hasSidecar = applyConflict && !existingSidecar(record.filePath()).isEmpty();

        for (int s = 0; s < settings.size(); ++s) {
            const ExportSettings &config = settings.at(s);
            const QString folder = targetFolder(record, config);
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
        plans.append(p);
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
