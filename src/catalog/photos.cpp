// Photo rows: the one mapping between PhotoRecord and the photos columns,
// reading records, adding and rewriting whole rows, and the column writes
// (undoable metadata setters, orientation, capture-time shifts, plain marks).
#include "catalog/catalog_p.h"
#include "catalog/organise_p.h"

#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <iterator>
#include <type_traits>

namespace pk::catalog {

QString PhotoRecord::filePath() const
{
    if (folderPath.isEmpty())
        return fileName;
    // A root folder adds no separator of its own: "/" with "a.jpg" gives "/a.jpg", not "//a.jpg".
    if (folderPath.endsWith(QLatin1Char('/')))
        return folderPath + fileName;
    return folderPath + QLatin1Char('/') + fileName;
}

QString photoCountTitle(qint64 count)
{
    if (count == 1)
        return Catalog::tr("1 Photo");
    return Catalog::tr("%1 Photos").arg(count);
}

namespace {

// One column of the photos table: its name, the value stored for a record
// (defaultImportTime stands in for a record without an import time) and how
// a read value goes back into a record.
struct PhotoColumn
{
    // Pasted into SQL text as it stands, so it must be a bare column name from this table, never a
    // caller's text.
    const char *name;
    // Plain function pointers, which a lambda without captures converts to, let the whole table be
    // constexpr. The second argument matters to the import_time entry alone.
    QVariant (*toValue)(const PhotoRecord &record, qint64 defaultImportTime);
    void (*fromValue)(PhotoRecord &record, const QVariant &stored);
};

// Stored as the member's type says: flags as 0 or 1, texts never null,
// times as milliseconds since the epoch, numbers as they are.
template <auto Member>
QVariant storePlain(const PhotoRecord &record, qint64)
{
    using T = std::remove_cvref_t<decltype(record.*Member)>;
    // The branches are picked at compile time because a conversion meant for one member type need
    // not compile for another.
    if constexpr (std::is_same_v<T, bool>)
        return QVariant(record.*Member ? 1 : 0);
    else if constexpr (std::is_same_v<T, QString>)
        return emptyIfNull(record.*Member);
    else if constexpr (std::is_same_v<T, QDateTime>)
        return fromDateTime(record.*Member);
    else
        return QVariant(record.*Member);
}

// The way back from storePlain, chosen by the member's type. A NULL number reads as 0, a NULL flag
// as false and a NULL text as an empty one. The last branch is for the QDateTime members, so a
// member of a new type needs a branch of its own before it.
template <auto Member>
void loadPlain(PhotoRecord &record, const QVariant &stored)
{
    using T = std::remove_cvref_t<decltype(record.*Member)>;
    if constexpr (std::is_same_v<T, bool>)
        record.*Member = stored.toInt() != 0;
    else if constexpr (std::is_same_v<T, int>)
        record.*Member = stored.toInt();
    else if constexpr (std::is_same_v<T, qint64>)
        record.*Member = stored.toLongLong();
    else if constexpr (std::is_same_v<T, double>)
        record.*Member = stored.toDouble();
    else if constexpr (std::is_same_v<T, QString>)
        record.*Member = stored.toString();
    else if constexpr (std::is_same_v<T, Flag>)
        record.*Member = flagFromColumn(stored.toInt());
    else
        record.*Member = toDateTime(stored);
}

// The member pointer is a template argument, so the compiler makes a store and load pair for that
// one member and the table needs no switch over columns.
template <auto Member>
constexpr PhotoColumn plain(const char *name)
{
    return {name, &storePlain<Member>, &loadPlain<Member>};
}

// A column whose stored value is not the member as it is.
template <auto Member>
constexpr PhotoColumn stored(const char *name, QVariant (*toValue)(const PhotoRecord &, qint64))
{
    // Only the way in differs; reading back is plain. A record written and read again therefore
    // holds the converted value: fileType "JPG" comes back as "jpg".
    return {name, toValue, &loadPlain<Member>};
}

// Every column but id, in the order of photoColumns and of a read row.
constexpr PhotoColumn kPhotoColumns[] = {
    plain<&PhotoRecord::folderId>("folder_id"),
    plain<&PhotoRecord::fileName>("file_name"),
    plain<&PhotoRecord::fileSize>("file_size"),
    plain<&PhotoRecord::fileModified>("file_modified"),
    plain<&PhotoRecord::fingerprint>("fingerprint"),
    stored<&PhotoRecord::fileType>("file_type", [](const PhotoRecord &r, qint64) -> QVariant {
        return emptyIfNull(r.fileType.toLower());
    }),
    plain<&PhotoRecord::isRaw>("is_raw"),
    plain<&PhotoRecord::sidecarJpeg>("sidecar_jpeg"),
    plain<&PhotoRecord::width>("width"),
    plain<&PhotoRecord::height>("height"),
    stored<&PhotoRecord::orientation>("orientation", [](const PhotoRecord &r, qint64) -> QVariant {
        // Keeps the column within the eight EXIF orientations: 0 is stored as 1, and 12 as 8.
        return std::clamp(r.orientation, 1, 8);
    }),
    // The camera's wall clock, whatever zone the value carries.
    stored<&PhotoRecord::captureTime>("capture_time", [](const PhotoRecord &r, qint64) -> QVariant {
        return fromWallClock(r.captureTime);
    }),
    stored<&PhotoRecord::importTime>("import_time", [](const PhotoRecord &r, qint64 now) -> QVariant {
        return r.importTime.isValid() ? QVariant(r.importTime.toMSecsSinceEpoch()) : QVariant(now);
    }),
    plain<&PhotoRecord::editTime>("edit_time"),
    plain<&PhotoRecord::cameraMake>("camera_make"),
    plain<&PhotoRecord::cameraModel>("camera_model"),
    plain<&PhotoRecord::lens>("lens"),
    plain<&PhotoRecord::focalLength>("focal_length"),
    plain<&PhotoRecord::aperture>("aperture"),
    plain<&PhotoRecord::exposureTime>("exposure_time"),
    plain<&PhotoRecord::iso>("iso"),
    plain<&PhotoRecord::flash>("flash"),
    plain<&PhotoRecord::hasGps>("has_gps"),
    plain<&PhotoRecord::gpsLat>("gps_lat"),
    plain<&PhotoRecord::gpsLon>("gps_lon"),
    plain<&PhotoRecord::gpsAlt>("gps_alt"),
    stored<&PhotoRecord::rating>("rating", [](const PhotoRecord &r, qint64) -> QVariant {
        // The same range as Catalog::setRating, so a whole-row write cannot bring in a rating the
        // setter would not: 7 is stored as 5, -1 as 0.
        return std::clamp(r.rating, 0, 5);
    }),
    stored<&PhotoRecord::flag>("flag", [](const PhotoRecord &r, qint64) -> QVariant {
        // Not clamped to the three flags: a row that held 7 is rewritten with 7, as flagFromColumn
        // kept it on reading.
        return flagValue(r.flag);
    }),
    plain<&PhotoRecord::label>("label"),
    plain<&PhotoRecord::title>("title"),
    plain<&PhotoRecord::caption>("caption"),
    plain<&PhotoRecord::copyright>("copyright"),
    plain<&PhotoRecord::creator>("creator"),
    plain<&PhotoRecord::settingsDigest>("settings_digest"),
    plain<&PhotoRecord::hasAdjustments>("has_adjustments"),
    plain<&PhotoRecord::masterId>("master_id"),
    plain<&PhotoRecord::copyName>("copy_name"),
    plain<&PhotoRecord::stackId>("stack_id"),
    plain<&PhotoRecord::stackPosition>("stack_position"),
    plain<&PhotoRecord::missing>("missing"),
    plain<&PhotoRecord::metadataDirty>("metadata_dirty"),
    plain<&PhotoRecord::importSession>("import_session"),
};

} // namespace

// The names in table order. The order is a contract: photoValues gives its values in it and
// readPhotoRecord reads columns in it, so SQL built from this list needs no further mapping.
const QStringList &photoColumns()
{
    static const QStringList columns = [] {
        QStringList names;
        for (const PhotoColumn &column : kPhotoColumns)
            names.append(QLatin1String(column.name));
        return names;
    }();
    return columns;
}

// Value i belongs to name i of photoColumns. The id is not among them, so an UPDATE has to append
// it for its WHERE clause.
QVariantList photoValues(const PhotoRecord &record, qint64 defaultImportTime)
{
    QVariantList values;
    values.reserve(std::size(kPhotoColumns));
    for (const PhotoColumn &column : kPhotoColumns)
        values.append(column.toValue(record, defaultImportTime));
    return values;
}

// The row must have the layout selectPhotos asks for: id at 0, the table's 42 columns at 1 to 42,
// the folder path at 43 and the develop settings at 44. A new entry in kPhotoColumns shifts the
// last two here and in the SELECT alike.
PhotoRecord readPhotoRecord(const QSqlQuery &query)
{
    PhotoRecord record;
    record.id = query.value(0).toLongLong();
    int index = 1;
    for (const PhotoColumn &column : kPhotoColumns)
        column.fromValue(record, query.value(index++));
    record.folderPath = query.value(index++).toString();
    // NULL when the photo has no photo_develop row, because of the LEFT JOIN; developSettings then
    // stays empty.
    const QVariant settings = query.value(index);
    if (!settings.isNull())
        record.developSettings = settings.toByteArray();
    return record;
}

// The condition is SQL text placed after WHERE and may use the aliases p, f and d; values belong
// in binds. The inner join on folders leaves out a photo whose folder row does not exist, while
// the left join keeps one without develop settings.
QList<PhotoRecord> CatalogPrivate::selectPhotos(const QString &condition,
                                                const QVariantList &binds) const
{
    static const QString prefix =
        QStringLiteral("SELECT p.id, p.") + photoColumns().join(QLatin1String(", p."))
        + QStringLiteral(", f.path, d.settings FROM photos p JOIN folders f ON f.id = p.folder_id "
                         "LEFT JOIN photo_develop d ON d.photo_id = p.id WHERE ");
    QList<PhotoRecord> records;
    QSqlQuery query = newQuery();
    // A statement that cannot run gives an empty list, the same as a condition that matches
    // nothing.
    if (!runQuery(query, prefix + condition, binds))
        return records;
    while (nextRow(query))
        records.append(readPhotoRecord(query));
    return records;
}

PhotoRecord Catalog::photo(PhotoId id) const
{
    const QList<PhotoRecord> records = d->selectPhotos(QStringLiteral("p.id = ?"), {id});
    // A record with id 0 stands for "no such photo"; updatePhoto tests for it.
    return records.isEmpty() ? PhotoRecord() : records.first();
}

// Reads the distinct ids in chunks into a hash, then walks ids again, since IN promises no order.
// The result follows the caller's order, repeats duplicates and drops unknown ids: {7, 3, 7, 9}
// without a photo 9 gives the records of 7, 3 and 7.
QList<PhotoRecord> Catalog::photos(const PhotoIds &ids) const
{
    const QList<qint64> unique = uniqueIds(ids);
    QHash<qint64, PhotoRecord> byId;
    byId.reserve(unique.size());
    forEachIdChunk(unique, [&](const QString &chunk) {
        QList<PhotoRecord> records = d->selectPhotos(QStringLiteral("p.id IN (%1)").arg(chunk), {});
        for (PhotoRecord &record : records) {
            // Copied out first, so that the key does not depend on a record that is being moved
            // from.
            const qint64 id = record.id;
            byId.insert(id, std::move(record));
        }
        return true;
    });
    QList<PhotoRecord> result;
    result.reserve(ids.size());
    for (qint64 id : ids) {
        const auto found = byId.constFind(id);
        if (found != byId.cend())
            result.append(found.value());
    }
    return result;
}

PhotoIds Catalog::presentPhotos(const PhotoIds &ids) const
{
    return existingPhotos(d.get(), uniqueIds(ids));
}

// An id without a photos row has no entry in the hash, which is different from an entry holding
// Unflagged.
QHash<PhotoId, Flag> Catalog::photoFlags(const PhotoIds &ids) const
{
    // The ids go in as bound values, a chunk at a time well under SQLite's
    // limit on host parameters: binding costs grow with the square of the
    // parameters of one statement, so a hundred at a time reads 20,000 ids
    // several times faster than five hundred at a time.
    constexpr qsizetype kChunk = 100;
    const QList<qint64> unique = uniqueIds(ids);
    QHash<PhotoId, Flag> flags;
    flags.reserve(unique.size());
    // mid() cuts the last chunk short: 250 ids are read as 100, 100 and 50.
    for (qsizetype start = 0; start < unique.size(); start += kChunk) {
        const QList<qint64> chunk = unique.mid(start, kChunk);
        QString marks;
        marks.reserve(chunk.size() * 2);
        QVariantList values;
        values.reserve(chunk.size());
        for (qint64 id : chunk) {
            // The list is empty just for the first id of a chunk, so three ids give "?,?,?" with
            // no comma at either end.
            if (!values.isEmpty())
                marks += QLatin1Char(',');
            marks += QLatin1Char('?');
            values.append(id);
        }
        QSqlQuery query = d->newQuery();
        // A failed statement ends the loop; the flags of the chunks before it are still returned.
        if (!d->runQuery(query, QStringLiteral("SELECT id, flag FROM photos WHERE id IN (%1)").arg(marks), values))
            break;
        while (d->nextRow(query))
            flags.insert(query.value(0).toLongLong(), flagFromColumn(query.value(1).toInt()));
    }
    return flags;
}

// Counts rows, so photos marked missing and rows that point to a master are included.
int Catalog::photoCount() const
{
    return d->queryValue(QStringLiteral("SELECT COUNT(*) FROM photos"), {}, 0).toInt();
}

// Reads the current values of the columns for all ids, lets change edit a copy row by row, and
// hands the rows that really differ to recordUpdate with their values before and after. Indices in
// change follow the order of columns. The ids must be distinct, because a repeated one would be
// recorded twice. Column names go into the SQL as text and must come from code.
bool CatalogPrivate::updatePhotoColumns(Write &w, const PhotoIds &ids, const QStringList &columns,
                                        const RowChangeFunction &change, PhotoIds *changed)
{
    if (ids.isEmpty())
        return true;
    const int width = static_cast<int>(columns.size());
    QHash<qint64, QVariantList> current;
    current.reserve(ids.size());
    const QString select =
        QStringLiteral("SELECT id, %1 FROM photos WHERE id IN (").arg(columns.join(QLatin1Char(',')));
    bool ok = true;
    forEachIdChunk(ids, [&](const QString &chunk) {
        QSqlQuery query = newQuery();
        if (!runQuery(query, select + chunk + QLatin1Char(')')))
            return false;
        while (nextRow(query)) {
            QVariantList values;
            values.reserve(width);
            // Column 0 of the result is the id, so the requested columns start at 1 here and at 0
            // in the list change sees.
            for (int i = 1; i <= width; ++i)
                values.append(normaliseValue(query.value(i)));
            current.insert(query.value(0).toLongLong(), std::move(values));
        }
        // The row loop also ends when a step fails, so the error is checked here; otherwise a
        // half-read chunk would pass for ids without rows.
        return !query.lastError().isValid();
    }, &ok);
    if (!ok)
        return false;

    QList<QVariantList> keys;
    QList<QVariantList> before;
    QList<QVariantList> after;
    for (qint64 id : ids) {
        // An id without a row is skipped and is no failure.
        const auto found = current.constFind(id);
        if (found == current.cend())
            continue;
        // next starts as a copy, so a change that returns early leaves the row as it was and the
        // comparison below drops it.
        QVariantList next = found.value();
        change(id, found.value(), next);
        bool same = next.size() == found.value().size();
        for (qsizetype i = 0; same && i < next.size(); ++i)
            same = variantsEqual(next[i], found.value()[i]);
        // Unchanged rows stay out of the recorded update and out of changed, so callers announce
        // nothing for them.
        if (same)
            continue;
        keys.append(QVariantList{id});
        before.append(found.value());
        after.append(std::move(next));
        if (changed)
            changed->append(id);
    }
    // Nothing to change counts as success, and no update is recorded.
    if (keys.isEmpty())
        return true;
    return recordUpdate(w, QStringLiteral("photos"), columns, keys, before, after);
}

// Works inside the caller's write, so the mark is committed together with the change that caused
// it. Rows already marked compare equal and are left out.
bool CatalogPrivate::markMetadataDirty(Write &w, const PhotoIds &ids)
{
    return updatePhotoColumns(w, ids, {QStringLiteral("metadata_dirty")},
                              [](PhotoId, const QVariantList &, QVariantList &next) {
                                  next[0] = 1;
                              });
}

// The shared body of the metadata setters: one write that sets the column and marks the photo's
// metadata dirty. Returns false when the write cannot start, a statement fails or the commit
// fails.
bool CatalogPrivate::setPhotoColumn(const PhotoIds &ids, const QString &column,
                                    const QVariant &value, const QString &undoText)
{
    Write w(this, undoText);
    if (!w.active)
        return false;
    PhotoIds changedIds;
    const bool ok = updatePhotoColumns(
        w, uniqueIds(ids), {column, QStringLiteral("metadata_dirty")},
        [&value](PhotoId, const QVariantList &current, QVariantList &next) {
            // A row that already holds the value must not become dirty: setting a caption to what
            // it was leaves metadata_dirty alone.
            if (variantsEqual(current[0], value))
                return;
            next[0] = value;
            next[1] = 1;
        },
        &changedIds);
    if (!ok)
        return false;
    // Holds the ids whose rows differed, not all the ids asked for.
    w.changed = changedIds;
    w.what = Change::Metadata;
    return w.commit();
}

bool Catalog::setCaption(const PhotoIds &ids, const QString &text)
{
    // An empty text clears the caption. emptyIfNull keeps NULL out of the column, as storePlain
    // does for whole rows.
    return d->setPhotoColumn(ids, QStringLiteral("caption"), emptyIfNull(text), tr("Set Caption"));
}

bool Catalog::setTitle(const PhotoIds &ids, const QString &text)
{
    return d->setPhotoColumn(ids, QStringLiteral("title"), emptyIfNull(text), tr("Set Title"));
}

bool Catalog::setCopyright(const PhotoIds &ids, const QString &text)
{
    return d->setPhotoColumn(ids, QStringLiteral("copyright"), emptyIfNull(text),
                             tr("Set Copyright"));
}

bool Catalog::setCreator(const PhotoIds &ids, const QString &text)
{
    return d->setPhotoColumn(ids, QStringLiteral("creator"), emptyIfNull(text), tr("Set Creator"));
}

bool Catalog::setCaptureTime(const PhotoIds &ids, const QDateTime &time)
{
    // The same conversion as the capture_time entry of kPhotoColumns, so both ways of writing
    // store a time alike. All the photos get this one time; shiftCaptureTime keeps the distances
    // between them.
    return d->setPhotoColumn(ids, QStringLiteral("capture_time"), fromWallClock(time),
                             tr("Set Capture Time"));
}

bool Catalog::setRating(const PhotoIds &ids, int rating)
{
    return d->setPhotoColumn(ids, QStringLiteral("rating"), std::clamp(rating, 0, 5),
                             tr("Set Rating"));
}

bool Catalog::setFlag(const PhotoIds &ids, int flag)
{
    // Follows the reading of flagFromValue: an integer other than 1 and -1 shows as no flag, so
    // the undo text speaks of removing it.
    const QString text = flag == 1    ? tr("Flag as Pick")
                         : flag == -1 ? tr("Set as Rejected")
                                      : tr("Remove Flag");
    return d->setPhotoColumn(ids, QStringLiteral("flag"), flag, text);
}

bool Catalog::setLabel(const PhotoIds &ids, const QString &label)
{
    // Trimmed so that " red " is stored as "red", which colorLabelFromText recognises. Case and
    // other texts are kept as given.
    return d->setPhotoColumn(ids, QStringLiteral("label"), emptyIfNull(label.trimmed()),
                             tr("Set Colour Label"));
}

namespace {

// (mirrored, clockwise quarter turns) of an EXIF orientation; other values
// behave as 1.
std::pair<bool, int> decomposeOrientation(int orientation)
{
    // The mirroring is left to right and comes before the turns. Orientation 5, for example, is a
    // mirror followed by three clockwise quarter turns, and 4, a top-to-bottom flip, is a mirror
    // followed by two.
    switch (orientation) {
    case 2: return {true, 0};
    case 3: return {false, 2};
    case 4: return {true, 2};
    case 5: return {true, 3};
    case 6: return {false, 1};
    case 7: return {true, 1};
    case 8: return {false, 3};
    default: return {false, 0};
    }
}

int turnOrientation(int orientation, Turn turn)
{
    auto [mirrored, quarters] = decomposeOrientation(orientation);
    switch (turn) {
    // Three turns clockwise equal one to the left, and adding keeps the count from going negative.
    case Turn::RotateLeft: quarters += 3; break;
    case Turn::RotateRight: quarters += 1; break;
    case Turn::FlipHorizontal:
        mirrored = !mirrored;
        // A mirror after q turns equals a mirror first and then q turns the other way, hence 4 -
        // q. Orientation 6 is (false, 1), becomes (true, 3) and so 5.
        quarters = 4 - quarters;
        break;
    case Turn::FlipVertical:
        mirrored = !mirrored;
        // A vertical flip is a horizontal one plus a half turn, so 2 - q turns, written as 6 - q
        // to stay positive. Orientation 6 becomes (true, 5), which the mask below brings to (true,
        // 1), orientation 7.
        quarters = 6 - quarters;
        break;
    }
    // The inverse of decomposeOrientation, indexed by clockwise quarter turns; the two must be
    // kept in step.
    static constexpr int plain[4] = {1, 6, 3, 8};
    static constexpr int mirror[4] = {2, 7, 4, 5};
    const int r = quarters & 3;
    return mirrored ? mirror[r] : plain[r];
}

// Applies orient to the stored orientation of each photo, in one undoable write. It maps an old
// EXIF value to a new one and must not depend on the order of the photos.
bool changeOrientation(CatalogPrivate *d, const PhotoIds &ids, const QString &undoText,
                       const std::function<int(int)> &orient)
{
    Write w(d, undoText);
    if (!w.active)
        return false;
    PhotoIds changedIds;
    const bool ok = d->updatePhotoColumns(
        w, uniqueIds(ids),
        {QStringLiteral("orientation"), QStringLiteral("width"), QStringLiteral("height"),
         QStringLiteral("metadata_dirty")},
        [&orient](PhotoId, const QVariantList &current, QVariantList &next) {
            const int o = current[0].toInt();
            const int n = orient(o);
            if (n == o)
                return;
            next[0] = n;
            // Width and height are the displayed size, so they swap when the quarter turns change
            // by an odd number. From 1 to 6 is 0 ^ 1 = 1 and swaps; from 6 to 8 is 1 ^ 3 = 2,
            // whose low bit is 0, and keeps them.
            if ((decomposeOrientation(o).second ^ decomposeOrientation(n).second) & 1) {
                // Both sides are read from current, since next[1] is already overwritten when
                // next[2] is set.
                next[1] = current[2];
                next[2] = current[1];
            }
            next[3] = 1;
        },
        &changedIds);
    if (!ok)
        return false;
    w.changed = changedIds;
    w.what = Change::Metadata;
    return w.commit();
}

// Sets a 0 or 1 column directly with UPDATE statements instead of recordUpdate, so no before and
// after values are recorded. The column name is pasted into the SQL and must come from code.
bool setPlainFlag(CatalogPrivate *d, const PhotoIds &ids, const char *column, bool value,
                  ChangeFlags flags)
{
    const QList<qint64> unique = uniqueIds(ids);
    if (unique.isEmpty())
        return true;
    Write w(d, QString());
    if (!w.active)
        return false;
    const QString name = QLatin1String(column);
    const int number = value ? 1 : 0;
    PhotoIds changedIds;
    bool ok = true;
    forEachIdChunk(unique, [&](const QString &chunk) {
        // Must run before the UPDATE: afterwards no row of the chunk would differ from the new
        // value, and the list of changed ids would be empty.
        changedIds.append(d->queryIds(QStringLiteral("SELECT id FROM photos WHERE %1 != %2 AND id IN (%3)")
                                          .arg(name)
                                          .arg(number)
                                          .arg(chunk)));
        return d->exec(QStringLiteral("UPDATE photos SET %1 = %2 WHERE id IN (%3)")
                           .arg(name)
                           .arg(number)
                           .arg(chunk));
    }, &ok);
    if (!ok)
        return false;
    w.changed = changedIds;
    w.what = flags;
    return w.commit();
}

} // namespace

bool Catalog::rotatePhotos(const PhotoIds &ids, Turn turn)
{
    QString text;
    switch (turn) {
    case Turn::RotateLeft: text = tr("Rotate Left"); break;
    case Turn::RotateRight: text = tr("Rotate Right"); break;
    case Turn::FlipHorizontal: text = tr("Flip Horizontal"); break;
    case Turn::FlipVertical: text = tr("Flip Vertical"); break;
    }
    // The turn is relative to each photo's own orientation, so a mixed selection stays mixed:
    // rotating right takes 1 to 6 and 6 to 3.
    return changeOrientation(d.get(), ids, text, [turn](int o) { return turnOrientation(o, turn); });
}

bool Catalog::shiftCaptureTime(const PhotoIds &ids, qint64 seconds)
{
    Write w(d.get(), tr("Shift Capture Time"));
    if (!w.active)
        return false;
    // A shift of zero touches no row; the result tells whether the empty write could be committed.
    if (seconds == 0)
        return w.commit();
    PhotoIds changedIds;
    const bool ok = d->updatePhotoColumns(
        w, uniqueIds(ids), {QStringLiteral("capture_time"), QStringLiteral("metadata_dirty")},
        [seconds](PhotoId, const QVariantList &current, QVariantList &next) {
            // A photo without a capture time has nothing to shift and must not gain a time near
            // the epoch.
            if (current[0].isNull())
                return;
            qint64 shift = 0;
            qint64 moved = 0;
            // A shift that leaves the 64-bit range is not a time any camera
            // wrote; such a row is left as it is.
            if (__builtin_mul_overflow(seconds, qint64(1000), &shift)
                || __builtin_add_overflow(current[0].toLongLong(), shift, &moved))
                return;
            // The column counts milliseconds: a shift of 3600 seconds adds 3,600,000, and a
            // negative one moves the time back.
            next[0] = moved;
            next[1] = 1;
        },
        &changedIds);
    if (!ok)
        return false;
    w.changed = changedIds;
    w.what = Change::Metadata;
    return w.commit();
}

// Unlike markMetadataDirty, this opens its own write and can also clear the mark.
bool Catalog::setMetadataDirty(const PhotoIds &ids, bool dirty)
{
    return setPlainFlag(d.get(), ids, "metadata_dirty", dirty, Change::Metadata);
}

bool Catalog::setMissing(const PhotoIds &ids, bool missing)
{
    return setPlainFlag(d.get(), ids, "missing", missing, Change::File);
}

// Returns the new ids in the order of records, or an empty list on any failure, which leaves
// before the commit. The id a record carries is ignored; the database assigns one.
PhotoIds Catalog::addPhotos(const QList<PhotoRecord> &records)
{
    if (records.isEmpty())
        return {};
    Write w(d.get(), QString());
    if (!w.active)
        return {};
    const QStringList &columns = photoColumns();
    QSqlQuery insert = d->newQuery();
    if (!insert.prepare(QStringLiteral("INSERT INTO photos(%1) VALUES(%2)")
                            .arg(columns.join(QLatin1Char(',')),
                                 placeholders(static_cast<int>(columns.size()))))) {
        d->setSqlError(insert);
        return {};
    }
    // Prepared at the first record that has develop settings, then reused, so a batch without
    // settings never needs it.
    QSqlQuery develop = d->newQuery();
    bool developPrepared = false;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    PhotoIds added;
    added.reserve(records.size());
    for (const PhotoRecord &record : records) {
        if (record.fileName.isEmpty()) {
            d->lastError = tr("A photo without a file name cannot be added.");
            return {};
        }
        const QVariantList values = photoValues(record, now);
        // Binds by position, which holds because the column list of the INSERT and photoValues
        // come from the same table.
        for (qsizetype i = 0; i < values.size(); ++i)
            insert.bindValue(static_cast<int>(i), values[i]);
        if (!d->execQuery(insert))
            return {};
        // Read before the develop insert below, because SQLite keeps one last row id per
        // connection and that insert may replace it.
        const qint64 id = insert.lastInsertId().toLongLong();
        added.append(id);
        // No photo_develop row is written for empty settings; selectPhotos reads its absence back
        // as empty.
        if (record.developSettings.isEmpty())
            continue;
        if (!developPrepared) {
            if (!develop.prepare(
                    QStringLiteral("INSERT INTO photo_develop(photo_id, settings) VALUES(?, ?)"))) {
                d->setSqlError(develop);
                return {};
            }
            developPrepared = true;
        }
        develop.bindValue(0, id);
        develop.bindValue(1, record.developSettings);
        if (!d->execQuery(develop))
            return {};
    }
    w.added = added;
    // New rows change the photo counts of their folders.
    w.foldersChanged = true;
    if (!w.commit())
        return {};
    return added;
}

PhotoId Catalog::addPhoto(const PhotoRecord &record)
{
    const PhotoIds ids = addPhotos({record});
    return ids.isEmpty() ? 0 : ids.first();
}

// Rewrites the whole row, so the record should start from one that was read: members left at their
// defaults overwrite what is stored. An invalid import time is the exception and keeps the stored
// one. folderPath is not written.
bool Catalog::updatePhoto(const PhotoRecord &record)
{
    const PhotoRecord stored = photo(record.id);
    if (stored.id == 0) {
        d->lastError = tr("The photo is not in the catalog.");
        return false;
    }
    Write w(d.get(), QString());
    if (!w.active)
        return false;
    QStringList sets;
    for (const QString &column : photoColumns())
        sets.append(column + QLatin1String(" = ?"));
    PhotoRecord written = record;
    if (!written.importTime.isValid())
        written.importTime = stored.importTime;
    // Both import times missing: the time of this rewrite stands in, so the
    // row keeps a time as every other row does.
    QVariantList values = photoValues(written, QDateTime::currentMSecsSinceEpoch());
    // Last, to match the final placeholder, the one in WHERE.
    values.append(record.id);
    if (!d->exec(QStringLiteral("UPDATE photos SET %1 WHERE id = ?").arg(sets.join(QLatin1Char(','))),
                 values))
        return false;
    // Deleting first covers all cases alike: settings replaced, added where none were, or cleared
    // by an empty value.
    if (!d->exec(QStringLiteral("DELETE FROM photo_develop WHERE photo_id = ?"), {record.id}))
        return false;
    if (!record.developSettings.isEmpty()
        && !d->exec(QStringLiteral("INSERT INTO photo_develop(photo_id, settings) VALUES(?, ?)"),
                    {record.id, record.developSettings}))
        return false;
    w.changed = {record.id};
    w.what = ChangeFlags(59);
    // Compares with the row read before the update, so folders are announced when the photo moved
    // to another one.
    w.foldersChanged = record.folderId != stored.folderId;
    return w.commit();
}

// Stores new file facts on a master and on all rows that point to it, whichever of them id names,
// and clears their missing mark, since they share the file.
bool Catalog::updateFileInfo(PhotoId id, qint64 fileSize, const QDateTime &modified,
                             const QString &fingerprint)
{
    // A photo 12 with master_id 5 gives 5, and photo 5 itself, with master_id 0, also gives 5.
    // Without a row the default 0 comes back.
    const qint64 master =
        d->queryValue(QStringLiteral("SELECT CASE WHEN master_id != 0 THEN master_id ELSE id END "
                                     "FROM photos WHERE id = ?"),
                      {id}, 0)
            .toLongLong();
    if (master == 0) {
        d->lastError = tr("The photo is not in the catalog.");
        return false;
    }
    Write w(d.get(), QString());
    if (!w.active)
        return false;
    if (!d->exec(QStringLiteral("UPDATE photos SET file_size = ?, file_modified = ?, fingerprint = ?, "
                                "missing = 0 WHERE id = ? OR master_id = ?"),
                 {fileSize, fromDateTime(modified), emptyIfNull(fingerprint), master, master}))
        return false;
    // Lists the master and its copies, whether or not their stored values differed from the new
    // ones.
    w.changed = d->queryIds(QStringLiteral("SELECT id FROM photos WHERE id = ? OR master_id = ?"),
                            {master, master});
    w.what = Change::File;
    return w.commit();
}

} // namespace pk::catalog
