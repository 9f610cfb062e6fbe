// Photo JSON: the one place that turns a catalog photo record into what the
// tools answer, so that search results and get_photo describe a photo alike.
#include "headless/session/photojson.h"

#include "catalog/catalog.h"
#include "catalog/collectionrecord.h"
#include "catalog/photorecord.h"
#include "services/metadataservice.h"

#include <QJsonArray>
#include <QString>

#include <cmath>

namespace pk::headless {

namespace {

// From this exposure time up the shutter reads as seconds, below it as a
// fraction of a second.
constexpr double kFractionBelow = 0.3;

// Half away from zero to two decimals: 23.456 gives 23.46, 2.8 stays 2.8.
double twoDecimals(double value)
{
    return std::round(value * 100.0) / 100.0;
}

// Any value other than Picked and Rejected falls through to "unflagged", so the key always holds
// one of three words.
QString flagWord(catalog::Flag flag)
{
    if (flag == catalog::Flag::Picked)
        return QStringLiteral("pick");
    if (flag == catalog::Flag::Rejected)
        return QStringLiteral("rejected");
    return QStringLiteral("unflagged");
}

QJsonValue captureTimeJson(const QDateTime &time)
{
    // The camera's wall clock is stored marked as UTC; it is written as it
    // was read, with no zone.
    if (!time.isValid())
        return QJsonValue(QJsonValue::Null);
    // toUTC() leaves a time already marked UTC unchanged, so its digits come out as stored. The
    // quotes around T keep it a literal letter in the pattern: 14:30:05 on 1 May 2024 gives
    // "2024-05-01T14:30:05".
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
}

// Keeps the order of the ids it is given; an empty list gives an empty array, not null.
QJsonArray idsArray(const catalog::PhotoIds &ids)
{
    QJsonArray array;
    for (const catalog::PhotoId id : ids)
        array.append(QJsonValue(id));
    return array;
}

// The texts and the flash entry are always present, even when empty. A number of zero or less
// counts as unknown and its key is left out.
QJsonObject cameraJson(const catalog::PhotoRecord &record)
{
    QJsonObject camera{{QStringLiteral("make"), record.cameraMake},
                       {QStringLiteral("model"), record.cameraModel},
                       {QStringLiteral("lens"), record.lens},
                       {QStringLiteral("flash"), record.flash}};
    if (record.focalLength > 0)
        camera.insert(QStringLiteral("focal_length"), twoDecimals(record.focalLength));
    if (record.aperture > 0)
        camera.insert(QStringLiteral("aperture"), twoDecimals(record.aperture));
    // This check also upholds the precondition of shutterText, which divides by the time.
    if (record.exposureTime > 0) {
        // Written unrounded: two decimals would turn 0.004 s into 0.
        camera.insert(QStringLiteral("exposure_time"), record.exposureTime);
        camera.insert(QStringLiteral("shutter"), shutterText(record.exposureTime));
    }
    if (record.iso > 0)
        camera.insert(QStringLiteral("iso"), record.iso);
    return camera;
}

} // namespace

QString shutterText(double seconds)
{
    // Three significant digits without trailing zeros: 0.5 gives "0.5 s", and a third of a second
    // gives "0.333 s".
    if (seconds >= kFractionBelow)
        return QStringLiteral("%1 s").arg(QString::number(seconds, 'g', 3));
    // The denominator is rounded to the nearest whole number: 0.004 gives 1/250, and 0.29 (1 /
    // 0.29 = 3.45) gives 1/3.
    return QStringLiteral("1/%1 s").arg(std::llround(1.0 / seconds));
}

// Builds the short form from the record alone and returns it early unless `detail` is set; the
// detailed form goes on filling the same object, so the shared keys cannot differ. The catalog is
// queried only for the detailed form, which keeps long result lists free of queries for each
// photo.
QJsonObject photoJson(catalog::Catalog &catalog, const catalog::PhotoRecord &record, bool detail)
{
    QString path = record.fileName;
    // Without a folder the path is the bare file name. A folder that already ends in a slash, such
    // as "/", gets no second one.
    if (!record.folderPath.isEmpty()) {
        path = record.folderPath.endsWith(QLatin1Char('/'))
                   ? QString(record.folderPath + record.fileName)
                   : QString(record.folderPath + QLatin1Char('/') + record.fileName);
    }

    QJsonObject json{{QStringLiteral("id"), QJsonValue(record.id)},
                     {QStringLiteral("path"), path},
                     {QStringLiteral("file_name"), record.fileName},
                     {QStringLiteral("file_type"), record.fileType},
                     {QStringLiteral("is_raw"), record.isRaw},
                     {QStringLiteral("width"), record.width},
                     {QStringLiteral("height"), record.height},
                     {QStringLiteral("capture_time"), captureTimeJson(record.captureTime)},
                     {QStringLiteral("rating"), record.rating},
                     {QStringLiteral("flag"), flagWord(record.flag)},
                     {QStringLiteral("label"), record.label},
                     {QStringLiteral("has_adjustments"), record.hasAdjustments},
                     {QStringLiteral("missing"), record.missing}};
    // A master id of 0 marks a photo that is not a virtual copy; the detailed part below relies on
    // the same rule.
    if (record.masterId != 0)
        json.insert(QStringLiteral("virtual_copy_of"), QJsonValue(record.masterId));
    if (record.stackId != 0) {
        json.insert(QStringLiteral("stack"), QJsonObject{{QStringLiteral("id"), QJsonValue(record.stackId)},
                                                         {QStringLiteral("position"), record.stackPosition}});
    }
    if (!detail)
        return json;

    json.insert(QStringLiteral("file_size"), QJsonValue(record.fileSize));
    json.insert(QStringLiteral("folder"), record.folderPath);
    json.insert(QStringLiteral("title"), record.title);
    json.insert(QStringLiteral("caption"), record.caption);
    json.insert(QStringLiteral("copyright"), record.copyright);
    json.insert(QStringLiteral("creator"), record.creator);
    json.insert(QStringLiteral("camera"), cameraJson(record));
    // The flag decides, not the numbers, because latitude 0 and longitude 0 are a real position.
    if (record.hasGps) {
        json.insert(QStringLiteral("gps"), QJsonObject{{QStringLiteral("latitude"), record.gpsLat},
                                                       {QStringLiteral("longitude"), record.gpsLon},
                                                       {QStringLiteral("altitude"), record.gpsAlt}});
    }
    // The list the metadata service writes into files, so that what a tool
    // shows is what write_metadata puts out.
    json.insert(QStringLiteral("keywords"),
                QJsonArray::fromStringList(services::MetadataService::keywordsForFile(&catalog, record.id, false)));

    // One look-up for the ids, then one for each name. Names are not merged, so two collections of
    // the same name both appear.
    QStringList collections;
    for (const catalog::CollectionId id : catalog.collectionsForPhoto(record.id))
        collections.append(catalog.collection(id).name);
    json.insert(QStringLiteral("collections"), QJsonArray::fromStringList(collections));

    // A copy gives its own name and points to its master through "virtual_copy_of"; only a master
    // lists its copies, and only when it has some.
    if (record.masterId != 0) {
        json.insert(QStringLiteral("copy_name"), record.copyName);
    } else {
        const catalog::PhotoIds copies = catalog.virtualCopiesOf(record.id);
        if (!copies.isEmpty())
            json.insert(QStringLiteral("virtual_copies"), idsArray(copies));
    }
    if (record.stackId != 0) {
        // value() returns a copy, so the object made for the short form is taken out, extended and
        // inserted again under the same key. Without the second insert the members would be lost;
        // id and position are kept.
        QJsonObject stack = json.value(QStringLiteral("stack")).toObject();
        stack.insert(QStringLiteral("members"), idsArray(catalog.stackMembers(record.stackId)));
        json.insert(QStringLiteral("stack"), stack);
    }
    json.insert(QStringLiteral("metadata_unsaved"), record.metadataDirty);
    // Unlike the capture time, an invalid time here leaves out the key, and Qt's ISO format keeps
    // the zone mark: a time marked UTC ends in Z.
    if (record.editTime.isValid())
        json.insert(QStringLiteral("edit_time"), record.editTime.toString(Qt::ISODate));
    if (record.importTime.isValid())
        json.insert(QStringLiteral("import_time"), record.importTime.toString(Qt::ISODate));
    return json;
}

} // namespace pk::headless
