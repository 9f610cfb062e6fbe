// One rounded control split into side-by-side segments (text, icon or both),
// at most one of them current: the module picker, view-mode switches and
// small exclusive choices in panels and dialogs.
#pragma once

#include <QList>
#include <QString>
#include <QWidget>

namespace pk::ui {

// Paints itself from theme roles looked up at paint time. Segments are only
// ever appended. currentChanged and segmentClicked come from user actions
// (mouse press, keys) only, never from addSegment or setCurrentIndex; when
// both fire, currentChanged comes first. GUI thread only.
class SegmentedControl : public QWidget
{
    Q_OBJECT
public:
    struct Segment
    {
        QString text;
        QString icon;
        QString tooltip;
        bool enabled = true;
    };

    explicit SegmentedControl(QWidget *parent = nullptr);

    // Appends an enabled segment and returns its index; the first segment
    // added while none is current becomes current (without a signal).
    int addSegment(const QString &text, const QString &icon = QString(),
                   const QString &tooltip = QString());
    // Mirrors a state changed elsewhere; an index out of range means none. No signal.
    void setCurrentIndex(int index);

    // Enables or disables one segment: a disabled segment is drawn dim, gets
    // no hover fill and cannot be chosen by the user. No signal.
    void setSegmentEnabled(int index, bool enabled);

    int currentIndex() const { return m_current; }
    int count() const { return int(m_segments.size()); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The natural width of segment i (theme font) and its rectangle in the
    // control (null outside the range); public for owners that place things
    // over a segment.
    int segmentWidth(int index) const;
    QRect segmentRect(int index) const;
    int segmentAt(const QPoint &position) const;

Q_SIGNALS:
    void currentChanged(int index);
    void segmentClicked(int index);

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void activateSegment(int index);

    QList<Segment> m_segments;
    int m_current = -1;
    int m_hover = -1;
};

} // namespace pk::ui
