// Shared pieces of the crop tool tests: mouse events at exact (fractional)
// positions on the develop view, crops as they are stored in the settings,
// and the tool opened on the fixture's JPEG.
#pragma once

#include "developtoolsfixture.h"

#include "develop/settings/developsettings.h"
#include "ui/develop/tools/croptool.h"

#include <QApplication>
#include <QMouseEvent>

#include <functional>

namespace pk::test {

// Sends one mouse event at an exact position to the view: the left button
// goes down with the press and stays down until the release.
inline void sendCropMouse(QWidget *view, QEvent::Type type, const QPointF &pos,
                          Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, pos, view->mapToGlobal(pos), button, buttons, modifiers);
    QApplication::sendEvent(view, &event);
}

// A drag from `from` to `to` that stops once half way.
inline void dragCrop(QWidget *view, const QPointF &from, const QPointF &to,
                     Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    sendCropMouse(view, QEvent::MouseButtonPress, from, modifiers);
    sendCropMouse(view, QEvent::MouseMove, (from + to) / 2.0, modifiers);
    sendCropMouse(view, QEvent::MouseMove, to, modifiers);
    sendCropMouse(view, QEvent::MouseButtonRelease, to, modifiers);
}

// An enabled crop with these edges (fractions of the picture) and aspect
// ratio (width / height, 0 for free).
inline pk::develop::Crop storedCrop(double left, double top, double right, double bottom, double aspect = 0.0)
{
    pk::develop::Crop c;
    c.enabled = true;
    c.left = left;
    c.top = top;
    c.right = right;
    c.bottom = bottom;
    c.aspectRatio = aspect;
    return c;
}

// Opens the JPEG, applies `prepare` (when given) as one edit, activates the
// tool on the after view and waits for the settled, uncropped rendering.
inline bool openWithCropTool(ToolsFixture &f, pk::ui::CropTool &tool,
                             const std::function<void(pk::develop::DevelopSettings &)> &prepare = {})
{
    if (!f.open(f.jpeg()))
        return false;
    if (prepare && !f.editAndWait(prepare))
        return false;
    tool.activate(f.after());
    return QTest::qWaitFor([&f] { return f.session->isSettled() && f.after()->hasImage(); }, kWaitMs);
}

} // namespace pk::test
