// The black cover of lights out, with holes over the widgets the user is
// looking at.
#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

namespace pk::ui {

// Covers its parent exactly, black at the stored opacity, except over the
// hole widgets that are visible. Mouse events pass through to the widgets
// underneath; it takes no focus. Hidden at opacity 0. It watches the parent
// and the holes to follow size changes and to stay above later children.
class LightsOutOverlay : public QWidget
{
public:
    explicit LightsOutOverlay(QWidget *parent);

    void setHoles(const QList<QWidget *> &holes);
    // Bounded to 0 to 1.
    void setOpacity(double opacity);
    double opacity() const { return m_opacity; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    double m_opacity = 0;
    QList<QPointer<QWidget>> m_holes;
};

} // namespace pk::ui
