// Photo navigation with the Left and Right keys on the Develop canvas.
#pragma once

#include "ui/widgets/imageviewoverlay.h"

#include <functional>

namespace pk::ui {

// Takes Left and Right (no modifier, or only the keypad one) while the whole
// picture fits the view, and calls the navigation function with true for
// Right; every other key, and the arrows while they are needed for panning,
// are left to the view. Overlays added later (the tools) see keys first.
class NavKeysOverlay : public ImageViewOverlay
{
public:
    explicit NavKeysOverlay(std::function<void(bool forward)> navigate = {});
    void setNavigate(std::function<void(bool forward)> navigate);
    bool keyPress(QKeyEvent *event, ImageView &view) override;

private:
    std::function<void(bool)> m_navigate;
};

} // namespace pk::ui
