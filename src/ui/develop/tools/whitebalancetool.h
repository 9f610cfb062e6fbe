// The white-balance selector: a loupe under the pointer, and a click that
// sets the custom white balance that makes the clicked spot neutral.
#pragma once

#include "developtool.h"

#include <QColor>
#include <QPointF>

namespace pk::ui {

// The measurement runs on the session's pool; its completion applies mode
// custom with the measured temperature (clamped to 2000..50000 K) and tint
// (clamped to -150..150) as one step, then emits picked and closeRequested.
// While a pick is measured (busy) further clicks are ignored; busy is also
// cleared when the session loads another photo and on deactivation, since
// the session drops completions of work started before it moved on.
class WhiteBalanceTool : public DevelopTool
{
    Q_OBJECT
public:
    static constexpr int kCells = 7;
    static constexpr int kCellSize = 10;
    static constexpr int kLoupeSize = kCells * kCellSize;

    explicit WhiteBalanceTool(DevelopSession *session, QObject *parent = nullptr);

    QString id() const override;
    QString title() const override;
    QString hint() const override;
    void deactivate() override;

    void paint(QPainter &painter, ImageView &view) override;
    bool mousePress(QMouseEvent *event, ImageView &view) override;
    bool mouseRelease(QMouseEvent *event, ImageView &view) override;
    bool hover(const QPointF &position, ImageView &view) override;
    bool keyPress(QKeyEvent *event, ImageView &view) override;
    bool cursorAt(const QPointF &position, ImageView &view, QCursor &cursor) override;

    // Measures at a widget position and applies the result when done;
    // nothing outside the picture, without photo or render service, or
    // while busy.
    void pickAt(const QPointF &widgetPos);

    bool isBusy() const { return m_busy; }
    QPointF hoverPos() const { return m_hoverPos; }
    QColor hoverColor() const { return m_hoverColor; }
    // The loupe's top-left corner for the pointer at pos in a view of that
    // size: below right, flipped left or up near the view's edges.
    static QPointF loupeOrigin(const QPointF &pos, const QSize &viewSize);
    // The loupe's readout for a colour: "R 100.0  G 0.0  B 0.0 %".
    static QString readout(const QColor &color);

Q_SIGNALS:
    void picked();

private:
    QPointF m_hoverPos{-1.0, -1.0};
    QColor m_hoverColor;
    bool m_busy = false;
};

} // namespace pk::ui
