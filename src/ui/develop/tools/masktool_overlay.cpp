// The mask tool's coverage overlay and its drawing on the after view.
#include "masktool.h"

#include <QPainter>

namespace pk::ui {

void MaskTool::refreshOverlay()
{
}

void MaskTool::paint(QPainter &, ImageView &)
{
}

} // namespace pk::ui
