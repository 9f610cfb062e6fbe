// Putting many rows into a view a slice at a time, so that the GUI thread
// answers between slices: a big catalog has a hundred thousand keywords,
// whose insertion in one go keeps the window from answering for longer
// than a pause should last.
#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

#include <algorithm>

namespace pk::ui {

// One slice of a long fill, begun when made. A slice takes at most kRows
// rows, in insertions of at most kStepRows, and ends early once kMs have
// passed; the caller puts the rest in on a later turn of the event loop
// (a zero-interval timer), where a newer fill can drop them.
class FillSlice
{
public:
    static constexpr qsizetype kRows = 20000;
    static constexpr qsizetype kStepRows = 2000;
    static constexpr qint64 kMs = 20;

    FillSlice() { m_clock.start(); }

    // How many of the left rows (more than none) the next insertion takes;
    // 0 once the slice is spent.
    qsizetype nextStep(qsizetype left)
    {
        if (m_budget <= 0 || m_clock.elapsed() >= kMs)
            return 0;
        const qsizetype step = std::min({kStepRows, m_budget, left});
        m_budget -= step;
        return step;
    }

private:
    QElapsedTimer m_clock;
    qsizetype m_budget = kRows;
};

} // namespace pk::ui
