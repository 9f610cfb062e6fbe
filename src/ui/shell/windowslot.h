// One place in the main window's shell that shows at most one of the widgets
// placed in it: each module puts its own widget there and the switch shows
// the current module's.
#pragma once

#include "ui/widgets/fieldtabbing.h"

#include <QList>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

namespace pk::ui {

// GUI thread only. The slot becomes the parent of every widget placed in it;
// a placed widget stays hidden until showOnly names it.
class WindowSlot : public QWidget
{
public:
    explicit WindowSlot(QWidget *parent)
        : QWidget(parent)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // Each area of the window is a panel of its own for Tab from a text
        // field (a side column, the top bar, the toolbar).
        setTextFieldScope(this);
    }
    // A null widget or one placed before is ignored.
    void place(QWidget *widget)
    {
        if (!widget || m_widgets.contains(widget))
            return;
        widget->setParent(this);
        layout()->addWidget(widget);
        widget->hide();
        m_widgets.append(widget);
    }
    // Shows that widget (or none) and hides every other.
    void showOnly(QWidget *widget)
    {
        for (const QPointer<QWidget> &w : m_widgets) {
            if (w && w != widget)
                w->hide();
        }
        if (widget)
            widget->show();
        m_shown = widget;
    }
    QWidget *shown() const { return m_shown; }

protected:
    bool focusNextPrevChild(bool next) override
    {
        if (tabFromTextField(next))
            return true;
        return QWidget::focusNextPrevChild(next);
    }

private:
    QList<QPointer<QWidget>> m_widgets;
    QPointer<QWidget> m_shown;
};

} // namespace pk::ui
