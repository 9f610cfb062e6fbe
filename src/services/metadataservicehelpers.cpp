// The metadata service's stateless helpers: one file read into a photo
// record, develop settings stored in a record, the metadata a write puts
// into a file, and a photo's keywords in and out of files. Import, export
// and the editor hand-off call them on their own threads too.
#include "services/errorout_p.h"
#include "services/metadataservice.h"

#include "catalog/catalog.h"
#include "catalog/keywordrecord.h"
#include "catalog/photorecord.h"
#include "develop/settings/developsettings.h"
#include "imageio/extensions.h"
#include "imageio/filemetadata.h"
#include "imageio/imageiotext.h"
#include "imageio/imagemetadata.h"
#include "imageio/readmetadata.h"
#include "imageio/sidecar.h"
#include "platform/fileaccess.h"
#include "platform/pathkind.h"
#include "services/filehelpers.h"
#include "services/keywordorder_p.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>
#include <cmath>

#include <unistd.h>

namespace pk::services {

using pk::catalog::Catalog;
using pk::catalog::KeywordRecord;
using pk::catalog::PhotoId;
using pk::catalog::PhotoIds;
using pk::catalog::PhotoRecord;
using pk::develop::DevelopSettings;
using pk::imageio::ImageMetadata;

namespace {

const QChar kPathSeparator = QLatin1Char('|');

// The metadata fields of a file into a record: what a read overwrites,
// beside the file facts and the develop settings.
void applyMetadata(const ImageMetadata &m, PhotoRecord *record)
{
    const QSize shown = m.displaySize();
    if (!shown.isEmpty()) {
        record->width = shown.width();
        record->height = shown.height();
    }
    record->orientation = std::clamp(m.orientation, 1, 8);
    // The camera's wall clock, kept as it reads: marked UTC, never converted.
    record->captureTime = m.captureTime.isValid()
                              ? QDateTime(m.captureTime.date(), m.captureTime.time(), Qt::UTC)
                              : QDateTime();
    record->cameraMake = m.make;
    record->cameraModel = m.model;
    record->lens = m.lens;
    record->focalLength = m.focalLength;
    record->aperture = m.fNumber;
    record->exposureTime = m.exposureTime;
    record->iso = std::isfinite(m.iso) ? int(std::floor(std::clamp(m.iso, 0.0, 1e9) + 0.5)) : 0;
    record->flash = m.flashFired;
    record->hasGps = m.hasGps;
    record->gpsLat = m.latitude;
    record->gpsLon = m.longitude;
    record->gpsAlt = m.altitude;
    record->title = m.title;
    record->caption = m.description;
    record->copyright = m.rights;
    record->creator = m.creator;
    record->label = m.label;
    // A negative rating is how files say "rejected"; a pick stays a pick.
    if (m.rating < 0) {
        record->rating = 0;
        record->flag = catalog::Flag::Rejected;
    } else {
        record->rating = std::min(m.rating, 5);
        if (record->flag == catalog::Flag::Rejected)
            record->flag = catalog::Flag::Unflagged;
    }
}

// The keyword and its ancestors, from the top level down; empty when the
// keyword is gone.
QList<KeywordRecord> keywordChain(Catalog *catalog, const KeywordRecord &keyword)
{
    QList<KeywordRecord> chain{keyword};
    qint64 parent = keyword.parentId;
    for (int level = 0; parent != 0 && level < kMaxKeywordDepth; ++level) {
        const KeywordRecord above = catalog->keyword(parent);
        if (above.id == 0)
            break;
        chain.prepend(above);
        parent = above.parentId;
    }
    return chain;
}

} // namespace

bool MetadataService::supportsEmbeddedXmp(const QString &fileType)
{
    static const QStringList kEmbedded{QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                       QStringLiteral("tif"), QStringLiteral("tiff"),
                                       QStringLiteral("png")};
    return kEmbedded.contains(fileType.toLower());
}

bool MetadataService::readFile(const QString &path, PhotoRecord *record, QStringList *keywords,
                               QJsonObject *developSettings, QString *error, bool useSidecar)
{
    const QFileInfo info(path);
    if (!record || !info.isFile()) {
        // A file in a folder that may not be searched may well be there.
        if (record && pk::platform::pathKind(path) == pk::platform::PathKind::Denied)
            setError(error, pk::imageio::cannotOpenMessage(path, pk::platform::deniedReason()));
        else
            setError(error, tr("The file does not exist."));
        return false;
    }
    const QString suffix = info.suffix().toLower();
    // The file's own XMP gives only the develop settings here: its other
    // fields come through readMetadata, which reads the packet in one go.
    QJsonObject develop;
    const bool ownXmp = supportsEmbeddedXmp(suffix) || suffix == QLatin1StringView("dng");
    ImageMetadata metadata = pk::imageio::readMetadata(path, ownXmp ? &develop : nullptr);
    if (metadata.displaySize().isEmpty()) {
        // A file that may not be opened gives no metadata either; it is
        // named unreadable with the system's reason, never damaged.
        const pk::platform::RegularFile opened = pk::platform::openRegularFile(path);
        if (opened.descriptor < 0) {
            setError(error, pk::imageio::cannotOpenMessage(path, opened.error));
            return false;
        }
        QFile file;
        if (!file.open(opened.descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            ::close(opened.descriptor);
            setError(error, pk::imageio::cannotOpenMessage(path, file.errorString()));
            return false;
        }
        QImageReader reader(&file, QByteArray());
        reader.setDecideFormatFromContent(true);
        const QSize size = reader.size();
        if (size.isEmpty()) {
            setError(error, tr("The file is damaged or not an image."));
            return false;
        }
        metadata.width = size.width();
        metadata.height = size.height();
    }

    if (useSidecar) {
        const QString sidecar = existingSidecar(path);
        ImageMetadata merged = metadata;
        QJsonObject sidecarDevelop;
        if (!sidecar.isEmpty()
            && pk::imageio::readSidecar(sidecar, &merged, &sidecarDevelop, nullptr)) {
            metadata = merged;
            if (!sidecarDevelop.isEmpty())
                develop = sidecarDevelop;
        }
    }

    record->fileName = info.fileName();
    record->fileSize = info.size();
    record->fileModified = info.lastModified().toUTC();
    if (record->fingerprint.isEmpty())
        record->fingerprint = fingerprintHex(path);
    if (record->fingerprint.isEmpty()) {
        setError(error, tr("The file could not be read."));
        return false;
    }
    record->fileType = suffix;
    record->isRaw = pk::imageio::isRawFile(path);
    applyMetadata(metadata, record);
    if (keywords)
        *keywords = metadata.keywords;
    if (developSettings)
        *developSettings = develop;
    return true;
}

void MetadataService::setDevelopJson(PhotoRecord *record, const QJsonObject &settings)
{
    if (!record)
        return;
    const DevelopSettings defaults = DevelopSettings::defaults(record->isRaw);
    const DevelopSettings read =
        settings.isEmpty() ? defaults : DevelopSettings::fromJson(settings, nullptr, true);
    if (read == defaults) {
        record->developSettings.clear();
        record->settingsDigest.clear();
        record->hasAdjustments = false;
        return;
    }
    record->developSettings = QJsonDocument(read.toJson()).toJson(QJsonDocument::Compact);
    record->settingsDigest = QString::fromLatin1(read.hash());
    record->hasAdjustments = true;
}

ImageMetadata MetadataService::metadataForPhoto(const PhotoRecord &record,
                                                const QStringList &keywords)
{
    ImageMetadata m;
    // The record holds the displayed size, a file its stored size.
    const bool turned = record.orientation >= 5 && record.orientation <= 8;
    m.width = turned ? record.height : record.width;
    m.height = turned ? record.width : record.height;
    m.orientation = record.orientation;
    // Same digits, still marked UTC: capture times are never converted. The
    // writers put these digits into files without a zone (a local date-time
    // with the same digits), unless the file itself gives an offset for them.
    if (record.captureTime.isValid())
        m.captureTime = QDateTime(record.captureTime.date(), record.captureTime.time(), Qt::UTC);
    m.make = record.cameraMake;
    m.model = record.cameraModel;
    m.lens = record.lens;
    m.focalLength = record.focalLength;
    m.fNumber = record.aperture;
    m.exposureTime = record.exposureTime;
    m.iso = record.iso;
    m.flashFired = record.flash;
    m.hasGps = record.hasGps;
    m.latitude = record.gpsLat;
    m.longitude = record.gpsLon;
    m.altitude = record.gpsAlt;
    m.title = record.title;
    m.description = record.caption;
    m.rights = record.copyright;
    m.creator = record.creator;
    m.keywords = keywords;
    m.label = record.label;
    // Files know only a rating; an unrated rejected photo is written as -1.
    m.rating = record.flag == catalog::Flag::Rejected && record.rating == 0 ? -1 : record.rating;
    return m;
}

QStringList MetadataService::keywordsForFile(Catalog *catalog, PhotoId photo, bool forExport)
{
    QStringList texts;
    if (!catalog)
        return texts;
    for (const KeywordRecord &keyword : catalog->keywordsForPhoto(photo, false)) {
        if (!forExport) {
            texts.append(catalog->keywordPath(keyword.id));
            continue;
        }
        QStringList names;
        for (const KeywordRecord &level : keywordChain(catalog, keyword)) {
            if (!level.includeOnExport)
                continue;
            names.append(level.name);
            texts.append(level.synonyms);
        }
        if (!names.isEmpty())
            texts.append(names.join(kPathSeparator));
    }
    texts.removeAll(QString());
    std::sort(texts.begin(), texts.end());
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    std::sort(texts.begin(), texts.end(), lessIgnoringCase);
    return texts;
}

bool MetadataService::assignKeywords(Catalog *catalog, const PhotoIds &photos,
                                     const QStringList &keywordPaths, bool replace)
{
    if (!catalog)
        return false;
    bool ok = true;
    QList<qint64> ids;
    QSet<qint64> wanted;
    for (const QString &text : keywordPaths) {
        const QString path = text.trimmed();
        if (path.isEmpty())
            continue;
        const qint64 id = catalog->ensureKeywordPath(path);
        if (id == 0) {
            ok = false;
            continue;
        }
        if (!wanted.contains(id)) {
            wanted.insert(id);
            ids.append(id);
        }
    }
    if (replace) {
        // Grouped by keyword, so that each keyword leaves all its photos in
        // one catalog call.
        QList<qint64> stale;
        QHash<qint64, PhotoIds> losing;
        QSet<PhotoId> seen;
        for (const PhotoId photo : photos) {
            if (seen.contains(photo))
                continue;
            seen.insert(photo);
            for (const KeywordRecord &keyword : catalog->keywordsForPhoto(photo, false)) {
                if (wanted.contains(keyword.id))
                    continue;
                PhotoIds &list = losing[keyword.id];
                if (list.isEmpty())
                    stale.append(keyword.id);
                list.append(photo);
            }
        }
        for (const qint64 keyword : std::as_const(stale)) {
            if (!catalog->unassignKeyword(losing.value(keyword), keyword))
                ok = false;
        }
    }
    if (!ids.isEmpty() && !photos.isEmpty() && !catalog->assignKeywords(photos, ids))
        ok = false;
    return ok;
}

} // namespace pk::services
