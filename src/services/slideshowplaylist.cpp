// The slideshow's running order. The shuffle is written out by hand (the
// standard library's distributions and std::shuffle differ between
// implementations) so that a seed names one order everywhere.
#include "services/slideshowplaylist.h"

#include <QRandomGenerator64>

#include <algorithm>
#include <random>

namespace pk::services {

// Keeps a source list as given and a play order derived from it, and walks that order with one
// index. Replacing the photos or changing the shuffle rebuilds the order from the source, so
// turning the shuffle off brings back the given sequence, apart from a current photo being moved
// to the front. Stepping and removal store the new index before they signal, so a slot that reads
// the playlist sees the new state. An index of -1 means that no photo is current.
class SlideshowPlaylistPrivate
{
public:
    SlideshowPlaylist::PhotoIds source;
    SlideshowPlaylist::PhotoIds order;
    int position = -1;
    bool shuffle = false;
    quint32 seed = 0;

    bool positionValid() const { return position >= 0 && position < order.size(); }
};

namespace {

// A uniform draw from 0 to n - 1 (n >= 1) by the multiply-and-shift method:
// the 64-bit product's high half is the result, and the low half rejects the
// few outputs that would favour some results.
quint32 boundedDraw(std::mt19937 &generator, quint32 n)
{
    // The product falls into n equal bands of 2^32, and its high half names the band. With n = 6
    // and a draw of 3000000000 the product is 18000000000 and the high half is 4.
    quint64 product = quint64(quint32(generator())) * n;
    quint32 low = quint32(product);
    // The threshold is always below n, so a low half of n or more needs no rejection and the
    // division is skipped. For n = 6 the threshold is 4: low halves 0 to 3 are drawn again.
    if (low < n) {
        const quint32 threshold = quint32(0u - n) % n; // (2^32 - n) mod n
        while (low < threshold) {
            product = quint64(quint32(generator())) * n;
            low = quint32(product);
        }
    }
    return quint32(product >> 32);
}

// Forward Fisher-Yates: for i = 1 .. n - 1 swap i with a draw from 0 .. i.
void shuffleInPlace(SlideshowPlaylist::PhotoIds &ids, quint32 seed)
{
    // The result hangs on the exact sequence of draws; one draw more or less would give existing
    // seeds another order.
    std::mt19937 generator(seed);
    for (qsizetype i = 1; i < ids.size(); ++i) {
        const qsizetype j = boundedDraw(generator, quint32(i + 1));
        if (j != i)
            ids.swapItemsAt(i, j);
    }
}

} // namespace

SlideshowPlaylist::SlideshowPlaylist(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<SlideshowPlaylistPrivate>())
{
}

SlideshowPlaylist::~SlideshowPlaylist() = default;

void SlideshowPlaylist::rebuildOrder()
{
    d->order = d->source;
    if (!d->shuffle || d->order.size() < 2)
        return;
    // The random seed serves this rebuild alone; d->seed stays 0, so the next rebuild draws a new
    // one.
    const quint32 seed =
        d->seed != 0 ? d->seed : quint32(QRandomGenerator64::global()->generate64() & 0xffffffffu);
    shuffleInPlace(d->order, seed);
}

void SlideshowPlaylist::setPhotos(const PhotoIds &ids)
{
    d->source = ids;
    d->position = -1;
    rebuildOrder();
}

void SlideshowPlaylist::setShuffle(bool shuffle, quint32 seed)
{
    d->shuffle = shuffle;
    d->seed = seed;
    if (!d->positionValid()) {
        rebuildOrder();
        return;
    }
    // Remembered by id, because the rebuild moves photos to other indexes.
    const PhotoId current = d->order.at(d->position);
    rebuildOrder();
    const qsizetype k = d->order.indexOf(current);
    // For the new order 5 3 8 2 with 8 current, k is 2 and the swaps give 8 5 3 2; the others keep
    // their relative order.
    if (k >= 1) {
        // Bring the current photo to the front; the ones before it move back.
        for (qsizetype i = k; i > 0; --i)
            d->order.swapItemsAt(i, i - 1);
    }
    d->position = 0;
}

SlideshowPlaylist::PhotoId SlideshowPlaylist::start(PhotoId id)
{
    if (d->order.isEmpty())
        return 0;
    // An id of 0, or one that is not in the order, starts at the first photo.
    const qsizetype index = id != 0 ? d->order.indexOf(id) : -1;
    d->position = index >= 0 ? int(index) : 0;
    const PhotoId current = d->order.at(d->position);
    Q_EMIT currentChanged(current, d->position);
    return current;
}

SlideshowPlaylist::PhotoId SlideshowPlaylist::next()
{
    const int count = int(d->order.size());
    // Before the start the index is -1, so the first step lands on 0. At the end without loop the
    // index stays put, and another call emits finished again.
    if (count == 0 || (!loop && d->position + 1 >= count)) {
        Q_EMIT finished();
        return 0;
    }
    d->position = (d->position + 1) % count;
    const PhotoId current = d->order.at(d->position);
    Q_EMIT currentChanged(current, d->position);
    return current;
}

SlideshowPlaylist::PhotoId SlideshowPlaylist::previous()
{
    const int count = int(d->order.size());
    if (count == 0 || (!loop && d->position <= 0))
        return 0;
    d->position = (count + d->position - 1) % count;
    const PhotoId current = d->order.at(d->position);
    Q_EMIT currentChanged(current, d->position);
    return current;
}

SlideshowPlaylist::PhotoId SlideshowPlaylist::peekNext() const
{
    const int count = int(d->order.size());
    if (count == 0 || (!loop && d->position + 1 >= count))
        return 0;
    return d->order.at((d->position + 1) % count);
}

SlideshowPlaylist::PhotoId SlideshowPlaylist::peekPrevious() const
{
    const int count = int(d->order.size());
    if (count == 0)
        return 0;
    if (d->position <= 0)
        return loop ? d->order.last() : 0;
    return d->order.at(std::min(d->position, count) - 1);
}

SlideshowPlaylist::PhotoId SlideshowPlaylist::currentId() const
{
    return d->positionValid() ? d->order.at(d->position) : 0;
}

int SlideshowPlaylist::position() const
{
    return d->position;
}

SlideshowPlaylist::PhotoIds SlideshowPlaylist::order() const
{
    return d->order;
}

void SlideshowPlaylist::remove(PhotoId id)
{
    d->source.removeAll(id);
    const qsizetype k = d->order.indexOf(id);
    if (k < 0)
        return;
    d->order.removeAt(k);
    // A photo ahead of the current one has gone: the index follows the current photo down, and
    // since the same photo stays current nothing is signalled.
    if (k < d->position) {
        --d->position;
        return;
    }
    if (k > d->position)
        return;
    const int count = int(d->order.size());
    if (count == 0) {
        d->position = -1;
        Q_EMIT finished();
        return;
    }
    // The follower has already slid into the removed photo's index. Only removing the last one
    // leaves the index past the end: with 4 photos left and index 4, it becomes 0 with loop and 3
    // without.
    if (d->position >= count)
        d->position = loop ? 0 : count - 1;
    Q_EMIT currentChanged(d->order.at(d->position), d->position);
}

} // namespace pk::services
