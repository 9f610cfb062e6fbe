/*
 * Turns plain Left and Right key presses over the image view into calls of a replaceable
 * navigation function, returning false for whatever it leaves to others.
 */
#include "navkeysoverlay.h"

#include "ui/widgets/imageview.h"

#include <QKeyEvent>

#include <utility>

namespace pk::ui {

NavKeysOverlay::NavKeysOverlay(std::function<void(bool)> navigate)
    : m_navigate(std::move(navigate))
{
}

void NavKeysOverlay::setNavigate(std::function<void(bool)> navigate)
{
    m_navigate = std::move(navigate);
}

bool NavKeysOverlay::keyPress(QKeyEvent *event, ImageView &view)
{
    // Keypad arrows arrive with KeypadModifier set, so it is masked out before the test.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers != Qt::NoModifier)
        return false;
    if (event->key() != Qt::Key_Left && event->key() != Qt::Key_Right)
        return false;
    if (view.isLargerThanView() || !m_navigate)
        return false;
    m_navigate(event->key() == Qt::Key_Right);
    return true;
}

} // namespace pk::ui
