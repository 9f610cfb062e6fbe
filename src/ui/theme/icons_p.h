// Internals of the icons shared with their tests.
#pragma once

namespace pk::ui::Icons::detail {

// How many rendered pixmaps the cache holds now.
int cachedPixmapCount();

} // namespace pk::ui::Icons::detail
