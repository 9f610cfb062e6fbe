// The running order of a slideshow: its photos, their order (as given or
// shuffled), the current position, wrap-around and the two timing values.
#pragma once

#include "catalog/catalogtypes.h"

#include <QObject>

#include <memory>

namespace pk::services {

class SlideshowPlaylistPrivate;

// Where a slideshow stands. GUI thread only, no locking; knows nothing of
// images or timers. The position is -1 until start or next sets it. A shuffle
// with a non-zero seed gives the same order for the same photos every time
// (MT19937 with an unbiased bounded draw, identical on every platform).
// currentChanged follows every step that makes another photo current;
// finished follows next past the end without loop and removing the last
// photo. setPhotos and setShuffle never signal.
class SlideshowPlaylist : public QObject
{
    Q_OBJECT

public:
    using PhotoId = pk::catalog::PhotoId;
    using PhotoIds = pk::catalog::PhotoIds;

    explicit SlideshowPlaylist(QObject *parent = nullptr);
    ~SlideshowPlaylist() override;

    // Stepping past either end wraps around instead of stopping.
    bool loop = false;
    // Seconds a slide stays, and of the cross-fade between slides.
    double slideDuration = 4.0;
    double fadeDuration = 0.6;

    // Replaces the photos and rewinds to "not started".
    void setPhotos(const PhotoIds &ids);
    // seed 0 draws a new random seed for every shuffle. During a show the
    // current photo stays current and moves to the front of the new order.
    void setShuffle(bool shuffle, quint32 seed);

    PhotoId start(PhotoId id);
    PhotoId next();
    PhotoId previous();
    PhotoId peekNext() const;
    // The photo a step back would show, without moving: the one before the
    // position; at the first photo or before the start, the last photo when
    // looping, else none (0).
    PhotoId peekPrevious() const;
    PhotoId currentId() const;
    // The index of the current photo in order(), -1 before the show starts.
    int position() const;
    // The play order: the photos as given, or shuffled.
    PhotoIds order() const;
    void remove(PhotoId id);

Q_SIGNALS:
    void currentChanged(pk::catalog::PhotoId id, int position);
    void finished();

private:
    void rebuildOrder();

    std::unique_ptr<SlideshowPlaylistPrivate> d;
};

} // namespace pk::services
