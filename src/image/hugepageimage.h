// QImages for pictures that are filled whole right after they are made, such
// as a decoder's full-size read: their pixels lie on huge pages.
#pragma once

#include <QImage>

namespace pk::image {

// An image of that size and format whose pixels are left unset, on a block
// of whole huge pages of its own. When the last copy of the image goes, the
// block is kept as the spare of the thread that let it go (replacing the
// spare before it), and a later image of exactly its size made on that
// thread reuses it; a thread's spare is freed when the thread ends. On this
// platform first touching fresh 4 KiB pages costs about a millisecond a
// megabyte, far more than a decoder spends filling them, and QImage's own
// allocation lies on such pages. A fresh block is faulted in by the pool's
// free threads before it is handed out (faultInTogether), so the decoder
// that fills it on one thread does not fault it page by page. The block
// never comes from the block pool: its exact-size reuse is for the
// pipeline's planes, and one more size among them would make every
// allocation miss. A null image when the size is invalid or the memory
// cannot be had.
QImage newHugePageImage(int width, int height, QImage::Format format);

} // namespace pk::image
