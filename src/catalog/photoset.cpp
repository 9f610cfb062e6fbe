// Gathering the photos a text rule over keywords matches before the library
// statement runs. Inside the statement, the keyword match lists tens of
// thousands of photos on a large catalog, and SQLite then looks each of them
// up in the photos table and sorts them, which costs several times as much
// as reading the capture-time index from end to end. Gathered first (the
// text indexes and the keyword index answer without reading any photo row),
// the photos become a set that the statement tests while it reads that
// index, or, when they are few, a list of ids that it looks up.
#include "catalog/photoset_p.h"

#include "catalog/catalog_p.h"
#include "catalog/querysql.h"
#include "catalog/rulesql.h"

#include <QDateTime>
#include <QSqlDriver>
#include <QTime>

#include <sqlite3.h>

#include <algorithm>
#include <bit>

namespace pk::catalog {

namespace {

constexpr const char *kPhotoInName = "pk_photo_in";

// At most this many gathered photos are listed by id in the statement.
constexpr qsizetype kListedPhotosMax = 1000;
// Looking a listed photo up costs about as much as reading this many
// entries of an index from end to end.
constexpr qint64 kLookupCostInEntries = 32;

thread_local const PhotoIdSets *activeSets = nullptr;

void photoInFunction(sqlite3_context *context, int, sqlite3_value **arguments)
{
    const sqlite3_int64 place = sqlite3_value_int64(arguments[0]);
    const PhotoIdSets *sets = activeSets;
    if (sets == nullptr || place < 0 || place >= sets->size() || !sets->at(qsizetype(place))) {
        sqlite3_result_error(context, "pk_photo_in: no such photo set", -1);
        return;
    }
    sqlite3_result_int(context, sets->at(qsizetype(place))->contains(sqlite3_value_int64(arguments[1])) ? 1 : 0);
}

sqlite3 *connectionHandle(const CatalogPrivate *d)
{
    if (d == nullptr || !d->db.isOpen() || d->db.driver() == nullptr)
        return nullptr;
    const QVariant handle = d->db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

// The Qt driver binds a null text, byte array or date as NULL.
bool isNullValue(const QVariant &value)
{
    if (value.isNull())
        return true;
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString().isNull();
    case QMetaType::QByteArray:
        return value.toByteArray().isNull();
    case QMetaType::QDateTime:
        return value.toDateTime().isNull();
    case QMetaType::QDate:
        return value.toDate().isNull();
    case QMetaType::QTime:
        return value.toTime().isNull();
    default:
        return false;
    }
}

int bindText(sqlite3_stmt *statement, int place, const QString &text)
{
    return sqlite3_bind_text16(statement, place, text.utf16(), int(text.size() * sizeof(char16_t)),
                               SQLITE_TRANSIENT);
}

// One value by position, with the Qt driver's mapping of types.
int bindOne(sqlite3_stmt *statement, int place, const QVariant &value)
{
    if (isNullValue(value))
        return sqlite3_bind_null(statement, place);
    switch (value.typeId()) {
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return sqlite3_bind_blob(statement, place, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    }
    case QMetaType::Bool:
    case QMetaType::Int:
        return sqlite3_bind_int(statement, place, value.toInt());
    case QMetaType::Double:
        return sqlite3_bind_double(statement, place, value.toDouble());
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return sqlite3_bind_int64(statement, place, value.toLongLong());
    case QMetaType::QDateTime:
        return bindText(statement, place, value.toDateTime().toString(Qt::ISODateWithMs));
    case QMetaType::QTime:
        return bindText(statement, place, value.toTime().toString(QStringLiteral("hh:mm:ss.zzz")));
    default:
        return bindText(statement, place, value.toString());
    }
}

} // namespace

void PhotoIdSet::insert(qint64 id)
{
    if (id >= 0 && id < kBitmapEnd) {
        const auto word = std::size_t(id >> 6);
        if (word >= m_bits.size())
            m_bits.resize(std::max(word + 1, m_bits.size() * 2), 0);
        const quint64 bit = quint64(1) << (id & 63);
        if ((m_bits[word] & bit) == 0) {
            m_bits[word] |= bit;
            ++m_size;
        }
        return;
    }
    if (!m_others.contains(id)) {
        m_others.insert(id);
        ++m_size;
    }
}

PhotoIds PhotoIdSet::ids() const
{
    PhotoIds ids;
    ids.reserve(m_size);
    for (std::size_t word = 0; word < m_bits.size(); ++word) {
        for (quint64 bits = m_bits[word]; bits != 0; bits &= bits - 1)
            ids.append(qint64(word * 64) + std::countr_zero(bits));
    }
    for (qint64 id : m_others)
        ids.append(id);
    std::sort(ids.begin(), ids.end());
    return ids;
}

ActivePhotoSets::ActivePhotoSets(const PhotoIdSets *sets)
    : m_previous(activeSets)
{
    activeSets = sets;
}

ActivePhotoSets::~ActivePhotoSets()
{
    activeSets = m_previous;
}

bool registerPhotoSetFunction(const CatalogPrivate *d)
{
    sqlite3 *db = connectionHandle(d);
    if (db == nullptr)
        return false;
    // Preparing a statement that calls the function tells whether this
    // connection has it; registering it again would make SQLite prepare
    // every other statement of the connection anew.
    sqlite3_stmt *probe = nullptr;
    const int known = sqlite3_prepare_v2(db, "SELECT pk_photo_in(0, 0)", -1, &probe, nullptr);
    sqlite3_finalize(probe);
    if (known == SQLITE_OK)
        return true;
    // Direct only: no trigger or view stored in a file can call it.
    return sqlite3_create_function_v2(db, kPhotoInName, 2, SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr,
                                      &photoInFunction, nullptr, nullptr, nullptr)
        == SQLITE_OK;
}

bool forEachIdRow(const CatalogPrivate *d, const QString &sql, const QVariantList &values,
                  const std::function<void(qint64)> &row)
{
    sqlite3 *db = connectionHandle(d);
    if (db == nullptr) {
        d->lastError = QStringLiteral("The catalog's connection is not open.");
        return false;
    }
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt *statement = nullptr;
    int result = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &statement, nullptr);
    for (qsizetype i = 0; result == SQLITE_OK && i < values.size(); ++i)
        result = bindOne(statement, int(i + 1), values[i]);
    if (result == SQLITE_OK) {
        while ((result = sqlite3_step(statement)) == SQLITE_ROW)
            row(sqlite3_column_int64(statement, 0));
    }
    if (result != SQLITE_DONE) {
        // The code tells a damaged file from other failures.
        d->noteSqlError(QSqlError(QStringLiteral("Unable to execute statement"),
                                  QString::fromUtf8(sqlite3_errmsg(db)), QSqlError::StatementError,
                                  QString::number(result)));
        sqlite3_finalize(statement);
        return false;
    }
    sqlite3_finalize(statement);
    return true;
}

SqlClause QueryBuilder::gatheredTextMatch(const TextMatchParts &parts)
{
    auto set = std::make_shared<PhotoIdSet>();
    const auto add = [&set](qint64 id) { set->insert(id); };
    if (!parts.columns.sql.isEmpty()
        && !forEachIdRow(d, QLatin1String("SELECT p.id FROM photos p WHERE ") + parts.columns.sql,
                         parts.columns.values, add))
        return fail(d->lastError);
    if (!parts.keywordPhotos.sql.isEmpty() && !forEachIdRow(d, parts.keywordPhotos.sql, parts.keywordPhotos.values, add))
        return fail(d->lastError);
    if (set->size() == 0)
        return {QStringLiteral("0"), {}};

    if (set->size() <= kListedPhotosMax) {
        const QVariant span = d->queryValue(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM photos"), {});
        if (!span.isValid())
            return fail(d->lastError);
        if (set->size() * kLookupCostInEntries <= span.toLongLong()) {
            SqlClause listed{QStringLiteral("p.id IN (%1)").arg(placeholders(int(set->size()))), {}};
            const PhotoIds ids = set->ids();
            listed.values.reserve(ids.size());
            for (qint64 id : ids)
                listed.values.append(id);
            return listed;
        }
    }
    photoSets->append(set);
    return {QStringLiteral("pk_photo_in(?, p.id)"), {qint64(photoSets->size() - 1)}};
}

} // namespace pk::catalog
