// Pictures on huge pages of their own, with one freed block kept per thread:
// a decoder reads photo after photo of one size on the same thread, and a
// block kept there saves the kernel clearing a fresh one every time.
#include "image/hugepageimage.h"

#include "image/blockpool.h"
#include "image/faultin.h"
#include "platform/hugepages.h"

#include <new>

namespace pk::image {

namespace {

void freeHugePageBlock(void *data) noexcept
{
    ::operator delete(data, std::align_val_t(pk::platform::kHugePageSize));
}

// The last block freed on this thread, for the next picture of exactly its
// size made here. It goes when a block of another size takes its place and
// when the thread ends (idle pool threads end after a while), so it never
// adds more than one picture per thread to what was live before.
struct SpareBlock
{
    void *data = nullptr;
    std::size_t bytes = 0;

    ~SpareBlock()
    {
        if (data)
            freeHugePageBlock(data);
    }
    void *take(std::size_t wanted) noexcept
    {
        if (!data)
            return nullptr;
        void *block = data;
        data = nullptr;
        if (bytes == wanted)
            return block;
        freeHugePageBlock(block);
        return nullptr;
    }
    void keep(void *block, std::size_t size) noexcept
    {
        if (data)
            freeHugePageBlock(data);
        data = block;
        bytes = size;
    }
};

thread_local SpareBlock t_spare;

struct HugePageBlock
{
    void *data = nullptr;
    std::size_t bytes = 0;
    bool *released = nullptr; // set while the constructor may still fail
};

void releaseHugePageBlock(void *info)
{
    auto *block = static_cast<HugePageBlock *>(info);
    t_spare.keep(block->data, block->bytes);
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
    block->bytes = bytes;
    block->data = t_spare.take(bytes);
    const bool fresh = !block->data;
    if (fresh) {
        try {
            block->data = BlockPool::freshBlock(bytes);
        } catch (const std::bad_alloc &) {
            delete block;
            return QImage();
        }
    }
    if (fresh)
        faultInTogether(block->data, bytes);
    bool released = false;
    block->released = &released;
    QImage image(static_cast<uchar *>(block->data), width, height, bytesPerLine, format, releaseHugePageBlock,
                 block);
    if (image.isNull()) {
        // Qt refused the block; give it back unless its hook already did.
        if (!released)
            releaseHugePageBlock(block);
        return QImage();
    }
    block->released = nullptr;
    return image;
}

} // namespace pk::image
