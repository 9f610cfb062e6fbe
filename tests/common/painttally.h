// Counts the paint events a widget receives, for tests that check a change
// repaints only what it must.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>

namespace pk::test {

// Counts the paint events one widget receives. flush() delivers what is
// pending first (an update() posts its request), so a count read after it
// holds every paint the calls before asked for.
class PaintTally : public QObject
{
public:
    explicit PaintTally(QWidget *widget) { widget->installEventFilter(this); }

    static void flush()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    int count() const { return m_count; }
    void reset()
    {
        flush();
        m_count = 0;
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++m_count;
        return false;
    }

private:
    int m_count = 0;
};

} // namespace pk::test
