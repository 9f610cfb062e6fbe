// Driving the Print module's layout panel the way a person does: clicks on
// check boxes and segments, typed slider values, chosen combo entries; and
// reading the toasts the module shows over its preview.
#pragma once

#include "ui/print/printmodule.h"
#include "ui/widgets/segmentedcontrol.h"
#include "ui/widgets/sliderrow.h"
#include "ui/widgets/toastoverlay.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

namespace pk::test {

template<typename T>
T *panelControl(pk::ui::PrintModule &module, const QString &name)
{
    return module.rightPanel()->findChild<T *>(QStringLiteral("print.") + name);
}

// A click on the box's indicator.
inline void clickCheck(QCheckBox *box)
{
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

inline void clickSegment(pk::ui::SegmentedControl *control, int index)
{
    QTest::mouseClick(control, Qt::LeftButton, {}, control->segmentRect(index).center());
}

// Return opens the row's editor; the text is typed over the shown value and
// committed with Return.
inline void typeInto(pk::ui::SliderRow *row, const QString &text)
{
    QTest::keyClick(row, Qt::Key_Return);
    QLineEdit *editor = nullptr;
    const QList<QLineEdit *> editors = row->findChildren<QLineEdit *>();
    for (QLineEdit *candidate : editors) {
        if (!candidate->isHidden())
            editor = candidate;
    }
    if (!editor)
        return;
    editor->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
}

// Chooses an entry with the arrow keys from the current one, as a person
// would; every step is a user choice (activated and currentIndexChanged).
inline void chooseEntry(QComboBox *combo, int index)
{
    // A fixed number of steps: a handler may put the combo back on another entry.
    const int steps = index - combo->currentIndex();
    for (int i = 0; i < steps; ++i)
        QTest::keyClick(combo, Qt::Key_Down);
    for (int i = 0; i < -steps; ++i)
        QTest::keyClick(combo, Qt::Key_Up);
}

inline QString previewToast(pk::ui::PrintModule &module)
{
    auto *toast = module.preview()->findChild<pk::ui::ToastOverlay *>();
    return toast ? toast->text() : QString();
}

} // namespace pk::test
