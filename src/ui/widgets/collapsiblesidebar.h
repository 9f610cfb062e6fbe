// The frame around one panel of the main window (a side column, the top bar,
// the filmstrip): a 10-pixel strip along one edge that hides or shows it.
#pragma once

#include <QPointer>
#include <QWidget>

class QBoxLayout;

namespace pk::ui {

class CollapsibleSidebarStrip;

// Starts expanded. Collapsed, the content is hidden and the sidebar is only
// its strip wide (Left, Right) or high (Top, Bottom). collapsedChanged comes
// from setCollapsed with a new value and from the strip (click, Return,
// Enter, Space). Owns its content. GUI thread only.
class CollapsibleSidebar : public QWidget
{
    Q_OBJECT
public:
    enum Side { Left, Right, Top, Bottom };

    explicit CollapsibleSidebar(Side side, QWidget *parent = nullptr);

    Side side() const { return m_side; }
    QWidget *content() const { return m_content; }
    // Replaces (and deletes) the old content; a content set while collapsed
    // stays hidden until the sidebar is expanded.
    void setContent(QWidget *content);

    bool isCollapsed() const { return m_collapsed; }
    void setCollapsed(bool collapsed);

    // The edge strip, for owners that style or test it.
    QWidget *strip() const;

Q_SIGNALS:
    void collapsedChanged(bool collapsed);

private:
    friend class CollapsibleSidebarStrip;
    void applyCollapsed();
    void toggleFromStrip();

    Side m_side;
    bool m_collapsed = false;
    QBoxLayout *m_layout = nullptr;
    CollapsibleSidebarStrip *m_strip = nullptr;
    QPointer<QWidget> m_content;
};

} // namespace pk::ui
