// The options and the result of one decode, shared by every decoder and by
// every consumer of decoded images.
#pragma once

#include "develop/types.h"
#include "image/cancelflag.h"
#include "image/imagebuffer.h"

#include <QSize>
#include <QString>

#include <functional>
#include <memory>

namespace pk::imageio {

// How a read shares memory with the reads running beside it: before it takes
// the working memory of a large decode (the whole file read into memory, the
// decoded pixels) it asks for those bytes, and it gives them back once it
// has returned. A read asks at most once, so reads that share one budget
// never wait for one another while holding part of it. A read expected to
// hold at most 64 MiB does not ask, as it is not checked against the memory
// available either. Empty functions: nothing is asked.
struct MemoryGate
{
    // Waits until bytes may be taken; false when the read is to stop
    // instead, and then nothing is held.
    std::function<bool(quint64 bytes)> acquire;
    // Gives back bytes that acquire granted.
    std::function<void(quint64 bytes)> release;
};

// How one decode is to be done. A plain value passed by reference.
struct DecodeOptions
{
    // The smallest size, in the delivered orientation, that the decoded image
    // must still cover; invalid or empty means full size.
    QSize targetSize;
    // For a decode whose bound follows from the photo's own size (an export
    // whose output is planned from the full photo): given the full size, in
    // the delivered orientation, the size the decode must still cover, used
    // in place of targetSize. Raw decoding asks it once the file's size is
    // known, before anything is unpacked, and only for sensors whose half
    // size halves them (mosaic and one-colour sensors), so a reduced decode's
    // fullSize is then the size it was given. Other decoders, and other
    // sensors, decode at full size.
    std::function<QSize(const QSize &)> targetSizeFor;
    // Turn the pixels upright: the EXIF orientation of ordinary files, the
    // flip of raw files.
    bool applyOrientation = true;
    // Shared cancel flag (null = never cancelled), read without locking at the
    // check points of each decoder.
    pk::image::CancelFlag cancel = nullptr;
    // For a decode that is only ever shrunk: given the size the full decode
    // would have (upright when asked) and its facts, the size its image is
    // to be area-averaged to, exactly as ImageBuffer::scaled would shrink
    // it. The decoder then shrinks it band by band and never holds the
    // full-size working image. A size not smaller in both directions, or no
    // function, keeps the full decode; decoders that cannot do it
    // (one-colour raw files, images other than 8-bit RGB or grey) ignore it.
    std::function<QSize(const QSize &, const pk::develop::SourceFacts &)> shrinkTo;
    // With shrinkTo, for a reader that decodes file after file on one
    // thread while other threads finish them: a picture read by Qt's reader
    // is only read, and its shrink is left to finishShrink (see
    // DecodedImage::pendingShrink), so the reading thread can go on to the
    // next file. Raw files are shrunk as they are converted, as before.
    bool deferShrink = false;
    // The memory the decode shares with other reads (see MemoryGate): asked
    // for before the file is read whole (ordinary files) or unpacked (raw
    // files), given back when decode returns. A decode the gate stops ends
    // as cancelled.
    MemoryGate memory;
};

// The stored picture of a decode whose shrink was deferred, and what the
// shrink needs (decode.cpp).
struct PendingShrink;

// The result of one decode. On success error is empty and image holds the
// pixels in the linear working space (upright when asked); on failure error
// holds a translated message and image is empty.
//
// The four fields after image are the decode facts the pipeline reads; they
// are kept as plain fields so that decoders fill them directly, and facts()
// hands them to the pipeline as the shared SourceFacts value, so the pipeline
// never needs this header.
struct DecodedImage
{
    pk::image::ImageBuffer image;
    // True when the file went through raw decoding (also when that failed).
    bool raw = false;
    // As-shot white balance; only raw decoding changes it.
    double asShotTemperature = 5500.0;
    double asShotTint = 0.0;
    // Decoded width divided by the full-resolution width.
    double scale = 1.0;
    // Full-resolution size in the orientation of image; invalid when unknown.
    QSize fullSize;
    // The size of the full decode when shrinkTo shrank it (image is then
    // that decode area-averaged; scale stays that decode's); invalid when
    // image is the decode itself.
    QSize shrunkFrom;
    // Set when the decoder left the shrink to the caller
    // (DecodeOptions::deferShrink): image is null until finishShrink makes
    // it, while shrunkFrom and the facts are already the decode's. It holds
    // the full-size stored picture; a copy kept by the reading thread lets
    // that thread be the one that frees it, so its next read reuses the
    // memory.
    std::shared_ptr<const PendingShrink> pendingShrink;
    QString error;

    // raw, asShotTemperature, asShotTint and scale as one value.
    pk::develop::SourceFacts facts() const
    {
        return pk::develop::SourceFacts{raw, asShotTemperature, asShotTint, scale};
    }
};

} // namespace pk::imageio
