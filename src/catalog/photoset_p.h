// Photo ids gathered before a library statement runs, and the SQL function
// pk_photo_in(set, id) through which the statement tests them. Included only
// by catalog code.
#pragma once

#include "catalog/catalogtypes.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

namespace pk::catalog {

class CatalogPrivate;

// A set of photo ids: a bitmap over the ids a catalog hands out (from 1 up),
// and a hash for any id beyond it. A value; not shared between threads while
// it is filled.
class PhotoIdSet
{
public:
    void insert(qint64 id);
    bool contains(qint64 id) const
    {
        if (id >= 0 && id < kBitmapEnd) {
            const auto word = std::size_t(id >> 6);
            return word < m_bits.size() && ((m_bits[word] >> (id & 63)) & 1) != 0;
        }
        return m_others.contains(id);
    }
    qsizetype size() const { return m_size; }
    // Every id, ascending.
    PhotoIds ids() const;

private:
    // Ids below this live in the bitmap (16 MB at most).
    static constexpr qint64 kBitmapEnd = qint64(1) << 27;
    std::vector<quint64> m_bits;
    QSet<qint64> m_others;
    qsizetype m_size = 0;
};

// The sets one statement tests, by their place in the list (the first
// argument of pk_photo_in).
using PhotoIdSets = QList<std::shared_ptr<const PhotoIdSet>>;

// Makes sets the ones pk_photo_in reads on this thread for as long as it
// lives, then restores the ones before. A statement that names a set outside
// the active list fails with an error rather than testing another set.
class ActivePhotoSets
{
public:
    explicit ActivePhotoSets(const PhotoIdSets *sets);
    ~ActivePhotoSets();
    ActivePhotoSets(const ActivePhotoSets &) = delete;
    ActivePhotoSets &operator=(const ActivePhotoSets &) = delete;

private:
    const PhotoIdSets *m_previous = nullptr;
};

// Makes pk_photo_in known to the catalog's connection (once a connection).
// False when the connection offers no SQLite handle or SQLite refuses; the
// caller then keeps its statements free of the function.
bool registerPhotoSetFunction(const CatalogPrivate *d);

// Runs one statement on the catalog's connection through SQLite directly and
// hands the first column of every row, as an integer, to row. Values are
// bound by position as the Qt driver binds them. False, with the error noted
// as for any failed statement (CatalogPrivate::noteSqlError), when the
// statement cannot be prepared or fails while stepping.
bool forEachIdRow(const CatalogPrivate *d, const QString &sql, const QVariantList &values,
                  const std::function<void(qint64)> &row);

} // namespace pk::catalog
