// The updater's namespace. The feed checks, downloads and installer come
// with their own code; until then the layer holds nothing but this header.
#pragma once

namespace pk::update {
} // namespace pk::update
