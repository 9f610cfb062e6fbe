// Decode internals shared by the ordinary and raw decoders and their tests:
// the reduced-size JPEG path, the pixel cap and Qt's allocation limit.
#pragma once

#include <QByteArrayView>
#include <QImage>
#include <QSize>
#include <QString>

namespace pk::imageio {

struct DecodeOptions;
struct DecodedImage;
struct MemoryGate;

namespace detail {

// The non-raw path of decode; may throw (decode catches).
DecodedImage decodeImageFile(const QString &path, const DecodeOptions &options);

// The bytes decoded by Qt's reader at the smallest size that still covers
// bound (JPEG: the image fitted into bound, by DCT scaling at 1/8, 1/4 or 1/2), turned by orientation. An
// invalid or empty bound means 1 x 1 for JPEG (the 1/8 decode) and 256 x 256
// otherwise. Null when the bytes cannot be read or claim more pixels than
// may be decoded. The bytes are not copied and only read during the call.
QImage decodeScaled(const char *data, qint64 size, const QSize &bound, int orientation, bool isJpeg);

// The reduced-size JPEG rule: the largest DCT reduction (8, 4, 2) of the
// stored size that still covers the stored size fitted into bound (aspect
// kept), or the stored size when none does or either size is empty.
QSize reducedJpegSize(const QSize &stored, const QSize &bound);

// Raises Qt's image reader allocation limit to 8192 MB once per process
// (a limit of 0, no limit, is left alone).
void raiseAllocationLimit();

// True when width x height exceeds the most pixels any decode accepts
// (400 megapixels); such files are refused before allocating.
bool exceedsPixelCap(qint64 width, qint64 height);

// True when a decode needing `bytes` of working memory would not fit in
// `available` bytes.
bool exceedsMemory(qint64 bytes, quint64 available);

// exceedsMemory against the memory available now (src/platform's figure).
// Decodes of up to 64 MiB are not checked.
bool exceedsAvailableMemory(qint64 bytes);

// The bytes one read holds in its memory gate, given back when the hold
// ends. Declared before what the read allocates, so that those are freed
// before the bytes go back.
class GateHold
{
public:
    explicit GateHold(const MemoryGate &gate);
    ~GateHold();
    GateHold(const GateHold &) = delete;
    GateHold &operator=(const GateHold &) = delete;

    // Whether take would ask the gate for anything at all: false for an
    // empty gate, so a read need not work out its bytes for nothing.
    bool asks() const;
    // Asks the gate for bytes, at most once a hold, unless they are at most
    // 64 MiB (not asked, as exceedsAvailableMemory does not check them):
    // true when the read may go on, false when the gate says stop.
    bool take(qint64 bytes);

private:
    const MemoryGate &m_gate;
    quint64 m_held = 0;
};

// For tests: exceedsAvailableMemory compares against bytes in place of the
// platform's figure from now on, on every thread; 0 brings the platform's
// figure back.
void overrideAvailableMemory(quint64 bytes);

// Working memory of decoding an image of `size` with Qt's reader: the decoded
// image and one converted copy.
qint64 imageDecodeBytes(const QSize &size);

// True when the JPEG's segments and scans run to its end-of-image marker;
// false for a file cut short (Qt's reader would fill the rest with grey).
bool jpegComplete(const char *data, qint64 size);

// Whether a decoded image is converted to the working space and shrunk one
// row at a time rather than in bands: an 8-bit colour image (Qt's RGB32)
// with no profile of its own, which is decoded as sRGB value by value, in
// an orientation that keeps stored rows as rows (not 5 to 8). Grey images
// only without a colour space, which Qt's conversion to RGB could
// otherwise take into account.
bool convertsRowByRow(const QImage &image, const QByteArray &icc, int orientation);

// An embedded JPEG (EXIF thumbnail, raw preview) decoded after its size was
// read: null when that size is unreadable, past the pixel cap or more than
// the memory available. Decoded reduced (1/2, 1/4, 1/8) when that still
// covers the JPEG fitted into a valid, non-empty bound. `stored`, when
// given, receives the size the JPEG declares (invalid when unreadable or
// refused by the cap).
QImage decodeEmbeddedJpeg(QByteArrayView bytes, const QSize &bound, QSize *stored = nullptr);

} // namespace detail

} // namespace pk::imageio
