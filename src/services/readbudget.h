// The memory budget that the reads of pictures to show share: the preview
// cache's thumbnails and previews and the import dialog's thumbnails. Each
// read is checked alone against the memory available; the reads that run at
// once have to fit together as well, so huge files read side by side wait
// for one another rather than adding up.
#pragma once

#include "image/cancelflag.h"
#include "imageio/decodedimage.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <memory>

namespace pk::services {

class MemoryBudget;

// The budget the reads share, made when first asked for: half the memory
// available then, at least 512 MiB. Thread-safe, as is the budget.
std::shared_ptr<MemoryBudget> readBudget();

// For tests: the reads that start from now on reserve from budget; null
// brings back the one made from the memory available. A read that has
// started keeps the budget it started with.
void setReadBudget(std::shared_ptr<MemoryBudget> budget);

// A gate over the shared budget for one read (see pk::imageio::MemoryGate),
// which gives up waiting once cancel is set, seen within 20 ms. The gate
// keeps the budget it was made with.
pk::imageio::MemoryGate readGate(pk::image::CancelFlag cancel);

// pk::imageio::loadThumbnail through readGate(cancel): its decode of the
// whole file waits while the reads in flight hold the budget. Null also
// when cancel is set while it waits. Any thread.
QImage loadSharedThumbnail(const QString &path, const QSize &bound, pk::image::CancelFlag cancel);

} // namespace pk::services
