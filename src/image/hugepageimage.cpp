#include "image/hugepageimage.h"

#include "image/blockpool.h"
#include "platform/hugepages.h"

#include <new>

namespace pk::image {

namespace {

struct HugePageBlock
{
    void *data = nullptr;
    bool *released = nullptr; // set while the constructor may still fail
};

void releaseHugePageBlock(void *info)
{
    auto *block = static_cast<HugePageBlock *>(info);
    ::operator delete(block->data, std::align_val_t(pk::platform::kHugePageSize));
    if (block->released)
        *block->released = true;
    delete block;
}

} // namespace

QImage newHugePageImage(int width, int height, QImage::Format format)
{
    const int bitsPerPixel = QImage::toPixelFormat(format).bitsPerPixel();
    if (width <= 0 || height <= 0 || bitsPerPixel <= 0)
        return QImage();
    // Rows padded to 32 bits, as QImage pads its own.
    const qsizetype bytesPerLine = (qsizetype(width) * bitsPerPixel + 31) / 32 * 4;
    const std::size_t page = pk::platform::kHugePageSize;
    const std::size_t bytes = (std::size_t(bytesPerLine) * std::size_t(height) + page - 1) / page * page;
    auto *block = new (std::nothrow) HugePageBlock;
    if (!block)
        return QImage();
    try {
        block->data = BlockPool::freshBlock(bytes);
    } catch (const std::bad_alloc &) {
        delete block;
        return QImage();
    }
    bool released = false;
    block->released = &released;
    QImage image(static_cast<uchar *>(block->data), width, height, bytesPerLine, format, releaseHugePageBlock,
                 block);
    if (image.isNull()) {
        // Qt refused the block; free it unless its hook already did.
        if (!released)
            releaseHugePageBlock(block);
        return QImage();
    }
    block->released = nullptr;
    return image;
}

} // namespace pk::image
