// The render_image tool result: the picture as an image item, then its
// description as a text item.
#pragma once

#include "headless/mcp/toolresult.h"
#include "headless/session/renderedimage.h"

#include <QJsonObject>

namespace pk::headless {

// The picture encoded in memory (PNG when "format" is "png", else JPEG at
// the whole-number "quality", 85 when absent) as {"type": "image", "data":
// Base64, "mimeType"}, followed by the indented info JSON with "bytes", the
// encoded size. A render that failed, or a picture that cannot be encoded,
// gives its message as an error.
ToolResult renderedImageResult(const RenderedImage &rendered, const QJsonObject &arguments);

} // namespace pk::headless
