// What the mask tool tests share: the tool active on the fixture's canvas
// with the JPEG open, masks to seed the settings with, and mouse gestures
// sent as QTest events to the after view.
#pragma once

#include "developtoolsfixture.h"

#include "catalog/catalog.h"
#include "catalog/undostack.h"
#include "ui/develop/tools/masktool.h"

#include <QCursor>
#include <QMouseEvent>

#include <memory>

Q_DECLARE_METATYPE(pk::develop::Mask)

namespace pk::test {

using pk::develop::BrushDab;
using pk::develop::DevelopSettings;
using pk::develop::Mask;
using pk::develop::MaskCombine;
using pk::develop::MaskComponent;
using pk::develop::MaskShape;
using pk::ui::MaskTool;

inline MaskComponent linearComponent(QPointF p0, QPointF p1)
{
    MaskComponent c;
    c.shape = MaskShape::Linear;
    c.p0 = p0;
    c.p1 = p1;
    return c;
}

inline MaskComponent radialComponent(QPointF centre, double rx, double ry)
{
    MaskComponent c;
    c.shape = MaskShape::Radial;
    c.center = centre;
    c.radiusX = rx;
    c.radiusY = ry;
    return c;
}

inline MaskComponent brushComponent(QPointF at, int dabs = 1)
{
    MaskComponent c;
    c.shape = MaskShape::Brush;
    BrushDab dab;
    dab.x = at.x();
    dab.y = at.y();
    c.dabs = QList<BrushDab>(dabs, dab);
    return c;
}

inline Mask maskOf(const QString &name, const QList<MaskComponent> &components)
{
    Mask mask;
    mask.id = QStringLiteral("id-") + name;
    mask.name = name;
    mask.components = components;
    return mask;
}

// A linear mask whose pin lies at the middle of its gradient.
inline Mask linearMask(const QString &name, QPointF p0 = {0.3, 0.3}, QPointF p1 = {0.3, 0.6})
{
    return maskOf(name, {linearComponent(p0, p1)});
}

class MaskFixture
{
public:
    // Opens the JPEG and activates a mask tool on the after view.
    bool open()
    {
        if (!f.open(f.jpeg()))
            return false;
        tool = std::make_unique<MaskTool>(f.session.get());
        tool->activate(f.after());
        return true;
    }

    const DevelopSettings &settings() const { return f.session->settings(); }
    const QList<Mask> &masks() const { return f.session->settings().masks; }
    QList<pk::catalog::HistoryStep> history() const { return f.controller()->history(f.jpeg()); }
    pk::catalog::UndoStack *undo() const { return f.space->catalog()->undoStack(); }
    QString lastStep() const
    {
        const auto steps = history();
        return steps.isEmpty() ? QString() : steps.last().stepName;
    }
    // Replaces the masks as one step of its own.
    bool seed(const QList<Mask> &list)
    {
        return f.session->applyEdit([list](DevelopSettings &s) { s.masks = list; }, QStringLiteral("Seed"));
    }

    // Widget positions of source points and back, through the session's geometry.
    QPointF widgetOf(QPointF source) const
    {
        return f.after()->imageToWidget(f.session->geometry().sourceToOutput(source));
    }
    QPoint at(QPointF source) const { return widgetOf(source).toPoint(); }
    QPointF sourceOf(QPointF widget) const
    {
        return f.session->geometry().outputToSource(f.after()->widgetToImage(widget));
    }

    void press(QPoint p, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mousePress(f.after(), Qt::LeftButton, modifiers, p);
    }
    void move(QPoint p, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseEvent(QTest::MouseMove, f.after(), Qt::NoButton, modifiers, p);
    }
    void release(QPoint p, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseRelease(f.after(), Qt::LeftButton, modifiers, p);
    }
    // A press, steps moves in a straight line and the release at the end.
    void drag(QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = {}, int steps = 5)
    {
        press(from, modifiers);
        for (int i = 1; i <= steps; ++i)
            move(from + (to - from) * i / steps, modifiers);
        release(to, modifiers);
    }
    // The cursor the tool shows at a widget point; Qt::BlankCursor when it sets none.
    Qt::CursorShape cursorAt(QPointF p) const
    {
        QCursor cursor(Qt::BlankCursor);
        if (!tool->cursorAt(p, *f.after(), cursor))
            return Qt::BlankCursor;
        return cursor.shape();
    }

    ToolsFixture f;
    std::unique_ptr<MaskTool> tool;
};

} // namespace pk::test
