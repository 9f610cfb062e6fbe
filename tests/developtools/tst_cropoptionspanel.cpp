// The crop tool's options panel: its controls, the aspect presets and the
// custom ratio prompt, the lock, the angle slider, the constraint and the
// buttons, and that showing the tool's state never calls back into it.
#include "cropfixture.h"
#include "developtoolsfixture.h"

#include "ui/develop/tools/croptool.h"
#include "ui/widgets/sliderrow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using namespace pk::test;
using pk::develop::Crop;
using pk::develop::DevelopSettings;
using pk::ui::CropTool;
using pk::ui::SliderRow;

// Drives the panel through its own widgets and checks the traffic in both directions: a control's
// signal changes the tool's working crop and is counted through cropChanged, while changes made by
// method, key or mouse over the view have to show up in the controls. Tests that edit first open a
// photo with openWithCropTool(), then act, then read the tool, the session's override or the
// stored settings. The working crop stays apart from the stored one until it is applied, by Done,
// a key or deactivate(). Controls are found by object name or tooltip, so those strings must stay
// as they are. The declaration below lets a Crop travel in a test data column.
Q_DECLARE_METATYPE(pk::develop::Crop)

namespace {

// Searches all descendants of the panel for a widget with both this object name and this type, and
// gives null when either does not fit. The panel is asked for anew on each call, so no pointer is
// kept across a panel that has been deleted.
template<typename T>
T *control(CropTool &tool, const char *name)
{
    return tool.optionsPanel()->findChild<T *>(QLatin1String(name));
}

// The turn and flip buttons are reached by their tooltip. The comparison is exact, including the
// degree sign, and null comes back when no button matches.
QToolButton *buttonWithTip(CropTool &tool, const QString &tip)
{
    for (QToolButton *button : tool.optionsPanel()->findChildren<QToolButton *>()) {
        if (button->toolTip() == tip)
            return button;
    }
    return nullptr;
}

// The user's choice of an aspect preset (the combo box's popup is not opened).
void choosePreset(CropTool &tool, int index)
{
    QComboBox *combo = control<QComboBox>(tool, "develop.cropAspect");
    combo->setCurrentIndex(index);
    // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the user.
    // It is emitted by hand, after the index is set, so the tool finds the combo box in the state
    // a real choice leaves it in.
    Q_EMIT combo->activated(index);
}

} // namespace

// Qt Test runs each slot as a test of its own. A slot with a partner ending in _data runs once for
// each row of that table, with a new fixture and a new tool every time, so no row sees the crop
// another one left.
class TstCropOptionsPanel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // No photo is opened here: the panel has to come up complete with nothing but a session behind
    // it.
    void controlsAndTexts()
    {
        ToolsFixture f;
        CropTool tool(f.session.get());
        QWidget *panel = tool.optionsPanel();
        QVERIFY(panel);
        // A second call gives the same widget, so callers may ask for the panel as often as they
        // like without losing its state.
        QCOMPARE(tool.optionsPanel(), panel);
        QCOMPARE(panel->objectName(), QStringLiteral("develop.cropOptions"));
        // Without a parent the panel belongs to nobody's layout yet. Whoever shows it gives it a
        // parent, as the keyboard test below does with the canvas.
        QVERIFY(!panel->parent());
        QCOMPARE(panel->layout()->contentsMargins(), QMargins(8, 4, 8, 8));
        QCOMPARE(panel->layout()->spacing(), 4);

        QComboBox *aspect = control<QComboBox>(tool, "develop.cropAspect");
        QVERIFY(aspect);
        // The position in this list is the preset's number elsewhere: presets_data() uses 0 for
        // Original, 1 for As Shot, 2 for 1 : 1 and 7 for 16 : 9. Moving an entry means changing
        // those rows too.
        const QStringList presets{QStringLiteral("Original"),          QStringLiteral("As Shot"),
                                  QStringLiteral("1 : 1"),             QStringLiteral("4 : 5  /  8 : 10"),
                                  QStringLiteral("5 : 7"),             QStringLiteral("2 : 3  /  4 : 6"),
                                  QStringLiteral("3 : 4"),             QStringLiteral("16 : 9"),
                                  QStringLiteral("16 : 10"),           QStringLiteral("Custom\u2026")};
        QCOMPARE(aspect->count(), presets.size());
        for (int i = 0; i < presets.size(); ++i) {
            QCOMPARE(aspect->itemText(i), presets[i]);
            // The items carry no user data, so the index that activated() passes on is what
            // identifies the choice.
            QVERIFY(!aspect->itemData(i).isValid());
        }
        QComboBox *guide = control<QComboBox>(tool, "develop.cropGuide");
        QVERIFY(guide);
        // The order has to match CropTool::Guide: buttonsAndSync() chooses index 3 and expects
        // Guide::Grid.
        QCOMPARE(guide->count(), 5);
        QCOMPARE(guide->itemText(2), QStringLiteral("Golden Ratio"));
        QCOMPARE(guide->itemText(4), QStringLiteral("None"));

        QToolButton *lock = control<QToolButton>(tool, "develop.cropLock");
        QVERIFY(lock && lock->isCheckable());
        QCOMPARE(lock->toolTip(), QStringLiteral("Lock the aspect ratio"));
        QToolButton *level = control<QToolButton>(tool, "develop.cropLevel");
        QVERIFY(level && level->isCheckable());
        QCOMPARE(level->toolTip(), QStringLiteral("Level: draw a line along the horizon or a vertical"));
        SliderRow *angle = control<SliderRow>(tool, "develop.cropAngle");
        QVERIFY(angle);
        QCOMPARE(angle->label(), QStringLiteral("Angle"));
        QCOMPARE(angle->minimum(), -45.0);
        QCOMPARE(angle->maximum(), 45.0);
        // The row shows two decimals while the tool keeps the full angle, so the two may differ
        // slightly: an angle of -3.14159 is shown as -3.14.
        QCOMPARE(angle->decimals(), 2);
        QCOMPARE(angle->step(), 0.1);
        QVERIFY(angle->showPlusSign());
        QCheckBox *constrain = control<QCheckBox>(tool, "develop.cropConstrain");
        QVERIFY(constrain);
        QCOMPARE(constrain->text(), QStringLiteral("Constrain to Image"));
        // The constraint starts switched on. A test that needs a rectangle reaching beyond the
        // picture has to switch it off first.
        QVERIFY(constrain->isChecked());
        QCOMPARE(control<QPushButton>(tool, "develop.cropReset")->text(), QStringLiteral("Reset"));
        QCOMPARE(control<QPushButton>(tool, "develop.cropDone")->text(), QStringLiteral("Done"));

        for (const QString &tip : {QStringLiteral("Rotate 90\u00b0 left"), QStringLiteral("Rotate 90\u00b0 right"),
                                   QStringLiteral("Flip horizontal"), QStringLiteral("Flip vertical")}) {
            QToolButton *button = buttonWithTip(tool, tip);
            QVERIFY2(button, qPrintable(tip));
            QVERIFY(button->autoRaise());
            // Qt::TabFocus leaves out focus by click, so pressing one of these buttons does not
            // take the keyboard away from the view, which passes the crop keys on to the tool.
            QCOMPARE(button->focusPolicy(), Qt::TabFocus);
            QCOMPARE(button->iconSize(), QSize(16, 16));
            QVERIFY(!button->icon().isNull());
        }
        QStringList labels;
        // This covers every QLabel below the panel, so a further label would have to be dim and 84
        // pixels wide and would still break the comparison of the texts. They are sorted first to
        // keep the order of the children out of the test.
        for (QLabel *label : panel->findChildren<QLabel *>()) {
            QVERIFY(label->property("dim").toBool());
            QCOMPARE(label->width(), 84);
            labels << label->text();
        }
        labels.sort();
        QCOMPARE(labels, QStringList({QStringLiteral("Aspect"), QStringLiteral("Overlay")}));

        // A panel that was destroyed is made again.
        delete panel;
        // Qt deletes a child along with its parent widget, so the tool cannot count on its panel
        // living as long as itself. It has to notice the loss instead of handing out the old
        // pointer.
        QWidget *again = tool.optionsPanel();
        QVERIFY(again);
        QCOMPARE(again->objectName(), QStringLiteral("develop.cropOptions"));
    }

    void presets_data()
    {
        QTest::addColumn<Crop>("stored");
        QTest::addColumn<int>("preset");
        QTest::addColumn<double>("aspect");
        // 600 x 1600 pixels of the 3000 x 2000 frame: portrait.
        const Crop portrait = storedCrop(0.4, 0.1, 0.6, 0.9);
        // 1800 x 1200: landscape.
        const Crop landscape = storedCrop(0.2, 0.2, 0.8, 0.8);
        // A preset follows the way the crop lies. On 600 x 1600 pixels, 16 : 9 becomes 9 / 16 =
        // 0.5625; on 1800 x 1200 it stays 16 / 9, about 1.78.
        QTest::newRow("16 : 9 on a portrait crop") << portrait << 7 << 9.0 / 16.0;
        QTest::newRow("16 : 9 on a landscape crop") << landscape << 7 << 16.0 / 9.0;
        QTest::newRow("1 : 1 on a portrait crop") << portrait << 2 << 1.0;
        QTest::newRow("1 : 1 on a landscape crop") << landscape << 2 << 1.0;
        QTest::newRow("4 : 5 on a portrait crop") << portrait << 3 << 0.8;
        QTest::newRow("3 : 4 on a landscape crop") << landscape << 6 << 4.0 / 3.0;
        // Original goes by the frame and not by the crop: 3000 / 2000 = 1.5, although the crop
        // itself is taller than wide.
        QTest::newRow("Original on a portrait crop keeps the picture's aspect") << portrait << 0 << 1.5;
        Crop turned;
        turned.orientation = 90;
        // The quarter turn makes the frame 2000 x 3000, so the picture's own aspect is now 2 / 3.
        QTest::newRow("Original on a photo turned a quarter") << turned << 0 << 2.0 / 3.0;
        // The aspect comes from the stored sides in pixels, 600 / 1600 = 0.375, and not from the
        // fractions 0.2 and 0.8, which would give 0.25.
        QTest::newRow("As Shot measures the stored crop") << portrait << 1 << 600.0 / 1600.0;
        // Disabled, with other sides.
        Crop disabled;
        // The side of a crop that is not enabled must not count: the expected 1.5 is that of the
        // full 3000 x 2000 frame.
        disabled.left = 0.3;
        QTest::newRow("As Shot without a stored crop") << disabled << 1 << 1.5;
    }
    // One choice has to do several things in a single change: reshape the rectangle around its
    // centre, enable the crop and lock the aspect. rectAspect() is measured on the rectangle and
    // aspect() is the locked value, so both are compared.
    void presets()
    {
        QFETCH(Crop, stored);
        QFETCH(int, preset);
        QFETCH(double, aspect);
        ToolsFixture f;
        CropTool tool(f.session.get());
        QVERIFY(openWithCropTool(f, tool, [stored](DevelopSettings &s) { s.crop = stored; }));
        const QPointF centre = tool.rect().center();
        QSignalSpy changed(&tool, &CropTool::cropChanged);
        choosePreset(tool, preset);
        // Updating the lock button and the combo box must not be taken for further input, which
        // would show up here as a second change.
        QCOMPARE(changed.count(), 1);
        QVERIFY2(std::abs(tool.rectAspect() - aspect) < 1e-9, qPrintable(QString::number(tool.rectAspect())));
        QVERIFY(std::abs(tool.aspect() - aspect) < 1e-9);
        QVERIFY(tool.isAspectLocked());
        QVERIFY(tool.isCropEnabled());
        QCOMPARE(tool.aspectPreset(), preset);
        QVERIFY(std::abs(tool.rect().center().x() - centre.x()) < 1e-9);
        QVERIFY(std::abs(tool.rect().center().y() - centre.y()) < 1e-9);
        QVERIFY(control<QToolButton>(tool, "develop.cropLock")->isChecked());
        QCOMPARE(control<QComboBox>(tool, "develop.cropAspect")->currentIndex(), preset);

        // Unlocking leaves the rectangle.
        const QRectF locked = tool.rect();
        control<QToolButton>(tool, "develop.cropLock")->click();
        QVERIFY(!tool.isAspectLocked());
        QCOMPARE(tool.rect(), locked);
        QVERIFY(!control<QToolButton>(tool, "develop.cropLock")->isChecked());
        // An aspectRatio of 0 stands for no lock in the crop that would be stored; the rectangle's
        // real aspect is unaffected.
        QCOMPARE(tool.currentCrop().aspectRatio, 0.0);
        // Locking again takes the rectangle's aspect.
        control<QToolButton>(tool, "develop.cropLock")->click();
        QVERIFY(tool.isAspectLocked());
        QVERIFY(std::abs(tool.aspect() - aspect) < 1e-9);
        tool.deactivate();
        // deactivate() applies the working crop, so the lock taken again just before has to arrive
        // in the stored settings as a ratio instead of 0.
        QVERIFY(std::abs(f.controller()->settings(f.jpeg()).crop.aspectRatio - aspect) < 1e-9);
    }

    // The ratio column is width divided by height. A 0 in it marks the rows where the text is
    // refused or the prompt is cancelled, and the test branches on that.
    void theCustomRatio_data()
    {
        QTest::addColumn<bool>("answered");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("ratio");
        // The first rows show the accepted separators: a colon, an x in either case and a slash,
        // with or without spaces around them.
        QTest::newRow("3:2") << true << QStringLiteral("3:2") << 1.5;
        QTest::newRow("3 x 2") << true << QStringLiteral("3 x 2") << 1.5;
        QTest::newRow("2.39/1") << true << QStringLiteral("2.39/1") << 2.39;
        QTest::newRow("16X9") << true << QStringLiteral("16X9") << 16.0 / 9.0;
        QTest::newRow("the initial 3 : 2") << true << QStringLiteral("3 : 2") << 1.5;
        // The quotient has limits: 1 / 100 = 0.01 is still taken, while 1 / 1000 = 0.001 and 101 /
        // 1 = 101 in the rows below are not.
        QTest::newRow("1:100 at the limit") << true << QStringLiteral("1:100") << 0.01;
        QTest::newRow("3:2:1 refused") << true << QStringLiteral("3:2:1") << 0.0;
        QTest::newRow("3 refused") << true << QStringLiteral("3") << 0.0;
        QTest::newRow("0:2 refused") << true << QStringLiteral("0:2") << 0.0;
        // Qt's number parsing accepts inf and nan as text, so a successful conversion alone is not
        // enough to take a value.
        QTest::newRow("inf:1 refused") << true << QStringLiteral("inf:1") << 0.0;
        QTest::newRow("nan:1 refused") << true << QStringLiteral("nan:1") << 0.0;
        // The decimal sign is the point, as in 2.39/1. A comma makes the text invalid and is not
        // skipped as a group separator, which would read 239.
        QTest::newRow("2,39:1 refused") << true << QStringLiteral("2,39:1") << 0.0;
        QTest::newRow("-3:2 refused") << true << QStringLiteral("-3:2") << 0.0;
        QTest::newRow("101:1 refused") << true << QStringLiteral("101:1") << 0.0;
        QTest::newRow("1:1000 refused") << true << QStringLiteral("1:1000") << 0.0;
        QTest::newRow("empty refused") << true << QString() << 0.0;
        QTest::newRow("cancelled") << false << QStringLiteral("3:2") << 0.0;
    }
    // The prompt is replaced by a function that records the question and answers from the row, so
    // no dialog waits for a user. All rows share the question and the combo box state; what
    // happens to the crop depends on the answer.
    void theCustomRatio()
    {
        QFETCH(bool, answered);
        QFETCH(QString, text);
        QFETCH(double, ratio);
        ToolsFixture f;
        CropTool tool(f.session.get());
        QVERIFY(openWithCropTool(f, tool, [](DevelopSettings &s) { s.crop = storedCrop(0.2, 0.2, 0.8, 0.8); }));
        QStringList asked;
        QWidget *askedParent = nullptr;
        // An empty optional means cancelled, which differs from an empty text: that is an answer,
        // and is refused. The two return statements have different types, so the lambda needs its
        // return type spelled out.
        tool.setTextPrompt([&](QWidget *parent, const QString &title, const QString &label, const QString &initial)
                               -> std::optional<QString> {
            askedParent = parent;
            asked << title << label << initial;
            if (!answered)
                return std::nullopt;
            return text;
        });
        const QRectF before = tool.rect();
        QSignalSpy changed(&tool, &CropTool::cropChanged);
        choosePreset(tool, CropTool::kCustomPreset);
        QCOMPARE(asked, QStringList({QStringLiteral("Custom Aspect Ratio"),
                                     QStringLiteral("Width : height (for example 3 : 2 or 2.39 : 1)"),
                                     QStringLiteral("3 : 2")}));
        // The parent handed to the prompt is the panel's window. For a panel without a parent,
        // window() is the panel itself.
        QCOMPARE(askedParent, tool.optionsPanel()->window());
        // The combo box stays on the custom entry even after a refused or cancelled answer, while
        // the lock and the rectangle remain as they were.
        QCOMPARE(tool.aspectPreset(), CropTool::kCustomPreset);
        QCOMPARE(control<QComboBox>(tool, "develop.cropAspect")->currentIndex(), CropTool::kCustomPreset);
        if (ratio > 0.0) {
            QCOMPARE(changed.count(), 1);
            QVERIFY(tool.isAspectLocked());
            QVERIFY2(std::abs(tool.rectAspect() - ratio) < 1e-9, qPrintable(QString::number(tool.rectAspect())));
        } else {
            QCOMPARE(changed.count(), 0);
            QVERIFY(!tool.isAspectLocked());
            QCOMPARE(tool.rect(), before);
        }
        tool.deactivate();
    }

    void theAngleSliderSetsTheAngle()
    {
        ToolsFixture f;
        CropTool tool(f.session.get());
        QVERIFY(openWithCropTool(f, tool));
        SliderRow *slider = control<SliderRow>(tool, "develop.cropAngle");
        QSignalSpy changed(&tool, &CropTool::cropChanged);
        // Typed into the slider's value editor.
        QTest::keyClick(slider, Qt::Key_Return);
        QLineEdit *editor = slider->valueEditor();
        QVERIFY(editor);
        editor->clear();
        QTest::keyClicks(editor, QStringLiteral("12.5"));
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(tool.workingCrop().angle, 12.5);
        QCOMPARE(changed.count(), 1);
        // The override is the crop the session renders with while the tool is open. It follows the
        // working crop at once, before anything is stored.
        QCOMPARE(f.session->cropOverride()->angle, 12.5);
        // The automatic crop of the new angle.
        QCOMPARE(tool.rect(), tool.workingPlan().autoCropRect());
    }

    // The panel placed beside the view in one active window, as the Develop
    // module places it; the keys go where the focus is. An angle already
    // pending (as after a drag on the row) tells a crop applied from one
    // cancelled once the editor is gone.
    void theKeyboardGoesBackToTheToolOnceTheAngleIsEntered_data()
    {
        // The columns follow the order of events: how the editor is opened, the angle set
        // beforehand, the text typed, the key that ends the editing and the key meant for the
        // tool. With 2.0 pending and 7.5 typed, Escape and then Return must store 2.0, while
        // Escape twice must leave the stored 0.0.
        QTest::addColumn<QString>("open");
        QTest::addColumn<double>("pending");
        QTest::addColumn<double>("typed");
        QTest::addColumn<int>("closeKey");
        QTest::addColumn<int>("nextKey");
        QTest::newRow("typed into the row, Return, Return applies")
            << QStringLiteral("type") << 0.0 << 7.5 << int(Qt::Key_Return) << int(Qt::Key_Return);
        QTest::newRow("typed into the row, Enter, Return applies")
            << QStringLiteral("type") << 0.0 << 7.5 << int(Qt::Key_Enter) << int(Qt::Key_Return);
        QTest::newRow("opened with Return, Return, Return applies")
            << QStringLiteral("Return") << 0.0 << -3.25 << int(Qt::Key_Return) << int(Qt::Key_Return);
        QTest::newRow("opened with a click, Return, Return applies")
            << QStringLiteral("click") << 0.0 << 12.0 << int(Qt::Key_Return) << int(Qt::Key_Return);
        // Typing the value the row already has changes nothing, yet the keyboard has to go back to
        // the view all the same. The way back must not hang on a change of value.
        QTest::newRow("the same value again, Return, Return applies")
            << QStringLiteral("Return") << 0.0 << 0.0 << int(Qt::Key_Return) << int(Qt::Key_Return);
        QTest::newRow("typed into the row, Return, Escape cancels")
            << QStringLiteral("type") << 2.0 << 7.5 << int(Qt::Key_Return) << int(Qt::Key_Escape);
        QTest::newRow("typed into the row, Escape, Escape cancels")
            << QStringLiteral("type") << 2.0 << 7.5 << int(Qt::Key_Escape) << int(Qt::Key_Escape);
        QTest::newRow("typed into the row, Escape, Return applies")
            << QStringLiteral("type") << 2.0 << 7.5 << int(Qt::Key_Escape) << int(Qt::Key_Return);
        QTest::newRow("opened with a click, Escape, Escape cancels")
            << QStringLiteral("click") << 2.0 << 12.0 << int(Qt::Key_Escape) << int(Qt::Key_Escape);
        QTest::newRow("opened with Return, Escape, Return applies")
            << QStringLiteral("Return") << -1.5 << 4.0 << int(Qt::Key_Escape) << int(Qt::Key_Return);
        QTest::newRow("opened with Return, Escape, Enter applies")
            << QStringLiteral("Return") << -1.5 << 4.0 << int(Qt::Key_Escape) << int(Qt::Key_Enter);
    }
    // Once the editor is open, the closing key and the next one go to QApplication::focusWidget()
    // and not to a widget picked by the test. They land wherever the focus really is, which is the
    // point being checked.
    void theKeyboardGoesBackToTheToolOnceTheAngleIsEntered()
    {
        QFETCH(QString, open);
        QFETCH(double, pending);
        QFETCH(double, typed);
        QFETCH(int, closeKey);
        QFETCH(int, nextKey);
        ToolsFixture f;
        CropTool tool(f.session.get());
        QVERIFY(openWithCropTool(f, tool));
        QWidget *panel = tool.optionsPanel();
        // With the canvas as parent, the panel shares a window with the view, so the focus can
        // pass between them. setParent() hides a widget, so show() has to follow.
        panel->setParent(f.canvas.get());
        panel->setGeometry(0, 0, 320, panel->sizeHint().height());
        panel->show();
        f.canvas->activateWindow();
        // hasFocus() is true only within the active window, so every focus check below depends on
        // the activation having gone through.
        QVERIFY(QTest::qWaitForWindowActive(f.canvas.get()));
        SliderRow *slider = control<SliderRow>(tool, "develop.cropAngle");
        QSignalSpy closed(&tool, &CropTool::closeRequested);
        tool.setAngle(pending);
        QCOMPARE(slider->value(), pending);

        if (open == QLatin1String("click")) {
            QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, slider->valueRect().center());
        } else {
            slider->setFocus(Qt::OtherFocusReason);
            QTRY_VERIFY(slider->hasFocus());
            // For the type rows the digit itself opens the editor. Whatever it leaves there is
            // removed by clear() below, so the typed column alone decides the value.
            QTest::keyClick(slider, open == QLatin1String("type") ? Qt::Key_7 : Qt::Key_Return);
        }
        QLineEdit *editor = slider->valueEditor();
        QVERIFY(editor);
        QTRY_VERIFY(editor->hasFocus());
        editor->clear();
        QTest::keyClicks(editor, QString::number(typed, 'f', 2));
        // Return and Enter enter the typed angle, Escape drops it; either
        // way the tool has the keys from here on.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(closeKey));
        QVERIFY(!slider->valueEditor());
        // If the focus stayed on the row, the next Return would open the editor again instead of
        // applying the crop.
        QVERIFY(f.after()->hasFocus());
        QVERIFY(!slider->hasFocus());
        const double entered = closeKey == Qt::Key_Escape ? pending : typed;
        QCOMPARE(tool.workingCrop().angle, entered);
        QCOMPARE(slider->value(), entered);
        QCOMPARE(closed.count(), 0);
        // Entering an angle changes the working crop and nothing else. The stored angle is still 0
        // and no request to close has been made.
        QCOMPARE(f.controller()->settings(f.jpeg()).crop.angle, 0.0);

        // The next Return or Enter applies the crop, Escape cancels it; the
        // tool asks to close and the row opens no editor.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(nextKey));
        QCOMPARE(closed.count(), 1);
        QVERIFY(!slider->valueEditor());
        const bool applied = nextKey != Qt::Key_Escape;
        QCOMPARE(f.controller()->settings(f.jpeg()).crop.angle, applied ? entered : 0.0);
        // Cancelling puts the stored crop back into the tool, so the pending angle is gone as well
        // as the typed one.
        QCOMPARE(tool.workingCrop().angle, applied ? entered : 0.0);
        tool.deactivate();
    }

    // The slider has to follow an angle that was set elsewhere without emitting valueChanged. It
    // rounds to two decimals, so a call back into the tool would replace -3.14159 with -3.14.
    void aRotateDragAndALevelLineMoveTheSliderOnly()
    {
        ToolsFixture f;
        CropTool tool(f.session.get());
        QVERIFY(openWithCropTool(f, tool, [](DevelopSettings &s) { s.crop = storedCrop(0.3, 0.3, 0.7, 0.7); }));
        SliderRow *slider = control<SliderRow>(tool, "develop.cropAngle");
        QSignalSpy changed(&tool, &CropTool::cropChanged);
        QSignalSpy slid(slider, &SliderRow::valueChanged);

        // A level line at an angle whose value has more than two decimals.
        tool.setLevelMode(true);
        QVERIFY(control<QToolButton>(tool, "develop.cropLevel")->isChecked());
        const QPointF from(200, 300);
        // The line goes 300 pixels across and about 16.5 down, which is a fall of 3.14159 degrees.
        // Levelling it takes the angle from 0 to -3.14159.
        const QPointF to = from + QPointF(300, 300 * std::tan(3.14159 * M_PI / 180.0));
        sendCropMouse(f.after(), QEvent::MouseButtonPress, from);
        sendCropMouse(f.after(), QEvent::MouseMove, to);
        sendCropMouse(f.after(), QEvent::MouseButtonRelease, to);
        const double levelled = tool.workingCrop().angle;
        QVERIFY(std::abs(levelled + 3.14159) < 1e-6);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(slider->value(), -3.14);
        QVERIFY(!control<QToolButton>(tool, "develop.cropLevel")->isChecked());

        // A rotate drag: one change a move, the slider following each.
        const QPointF centre = f.after()->imageRectToWidget(tool.rect()).center();
        // The press must land outside the crop, where the tool takes it for a rotation. Straight
        // to the right of the centre is the 0 from which the turn is measured.
        const QPointF start = centre + QPointF(350, 0);
        sendCropMouse(f.after(), QEvent::MouseButtonPress, start);
        for (int i = 1; i <= 3; ++i) {
            // The moves reach 1.2345, 2.469 and 3.7035 degrees from the press, so the angle ends
            // at -3.14159 + 3.7035 = 0.56191.
            const double turn = i * 1.2345 * M_PI / 180.0;
            sendCropMouse(f.after(), QEvent::MouseMove, centre + QPointF(350 * std::cos(turn), 350 * std::sin(turn)));
            QCOMPARE(changed.count(), 1 + i);
            QCOMPARE(slider->value(), std::round(tool.workingCrop().angle * 100.0) / 100.0);
        }
        // The button is released back at the starting point, yet the angle checked below is that
        // of the last move: the position of the release is not taken as another move.
        sendCropMouse(f.after(), QEvent::MouseButtonRelease, centre + QPointF(350, 0));
        QVERIFY(std::abs(tool.workingCrop().angle - (levelled + 3 * 1.2345)) < 1e-6);
        QCOMPARE(slid.count(), 0);
        tool.deactivate();
    }

    void constrainShrinksToTheLargestCropOfTheSameAspect()
    {
        ToolsFixture f;
        CropTool tool(f.session.get());
        QVERIFY(openWithCropTool(f, tool, [](DevelopSettings &s) { s.crop = storedCrop(0.02, 0.05, 0.9, 0.95); }));
        QCheckBox *constrain = control<QCheckBox>(tool, "develop.cropConstrain");
        // The constraint goes off before the angle is set, so that the rectangle keeps its sides
        // and reaches beyond the turned picture. Otherwise the second click would have nothing to
        // shrink.
        constrain->click();
        QVERIFY(!tool.constrain());
        tool.setAngle(10.0);
        const QRectF wide = tool.rect();
        QCOMPARE(wide, QRectF(QPointF(0.02, 0.05), QPointF(0.9, 0.95)));
        QVERIFY(!tool.isInsideImage(wide));
        const double aspect = tool.rectAspect();
        QSignalSpy changed(&tool, &CropTool::cropChanged);
        constrain->click();
        QVERIFY(tool.constrain());
        QCOMPARE(changed.count(), 1);
        const QRectF r = tool.rect();
        QVERIFY(tool.isInsideImage(r));
        QVERIFY(r.width() < wide.width());
        QVERIFY(std::abs(tool.rectAspect() - aspect) < 1e-6);
        QVERIFY(std::abs(r.center().x() - wide.center().x()) < 1e-9);
        QVERIFY(std::abs(r.center().y() - wide.center().y()) < 1e-9);
        // Fitting inside the picture is not enough: the result has to be the largest rectangle of
        // the old aspect around the old centre.
        QCOMPARE(r, tool.workingPlan().maxCropRect(wide.center(), aspect));
        tool.deactivate();
    }

    // The steps run on one tool and build on each other, so the counts of the spies carry over
    // from one step to the next.
    void buttonsAndSync()
    {
        ToolsFixture f;
        CropTool tool(f.session.get());
        QVERIFY(openWithCropTool(f, tool, [](DevelopSettings &s) { s.crop = storedCrop(0.2, 0.2, 0.6, 0.8); }));
        QSignalSpy changed(&tool, &CropTool::cropChanged);
        QSignalSpy hints(&tool, &CropTool::hintChanged);

        buttonWithTip(tool, QStringLiteral("Rotate 90\u00b0 left"))->click();
        QCOMPARE(tool.workingCrop().orientation, 270);
        // Both turns come before the flips, because with a single flip the same button turns the
        // orientation the other way. The left turn above gives 270 and not -90: the orientation
        // stays in the range from 0 to 270.
        buttonWithTip(tool, QStringLiteral("Rotate 90\u00b0 right"))->click();
        QCOMPARE(tool.workingCrop().orientation, 0);
        buttonWithTip(tool, QStringLiteral("Flip horizontal"))->click();
        QVERIFY(tool.workingCrop().flipHorizontal);
        buttonWithTip(tool, QStringLiteral("Flip vertical"))->click();
        QVERIFY(tool.workingCrop().flipVertical);
        QCOMPARE(changed.count(), 4);

        // The guide combo box, and the O key shown in it.
        QComboBox *guide = control<QComboBox>(tool, "develop.cropGuide");
        guide->setCurrentIndex(3);
        Q_EMIT guide->activated(3);
        QCOMPARE(tool.guide(), CropTool::Guide::Grid);
        QCOMPARE(hints.count(), 1);
        // Choosing the guide that is already shown is no change, so no second hint is sent.
        Q_EMIT guide->activated(3);
        QCOMPARE(hints.count(), 1);
        // The key is sent to the view and reaches the tool from there. The guide steps from 3 to 4
        // and the combo box has to follow.
        QTest::keyClick(f.after(), Qt::Key_O);
        QCOMPARE(guide->currentIndex(), 4);

        // The level button both ways.
        QToolButton *level = control<QToolButton>(tool, "develop.cropLevel");
        level->click();
        QVERIFY(tool.isLevelMode());
        level->click();
        QVERIFY(!tool.isLevelMode());

        // Reset: the default crop, shown in the controls without calling back.
        tool.setAngle(5.0);
        QCOMPARE(control<SliderRow>(tool, "develop.cropAngle")->value(), 5.0);
        // setAngle() has emitted too, so the count is taken after it. Reset then clears the angle,
        // both flips and the rectangle in one change.
        const int before = changed.count();
        control<QPushButton>(tool, "develop.cropReset")->click();
        QCOMPARE(changed.count(), before + 1);
        QVERIFY(tool.workingCrop() == Crop());
        QVERIFY(!tool.isCropEnabled());
        QCOMPARE(tool.rect(), QRectF(0, 0, 1, 1));
        QCOMPARE(control<SliderRow>(tool, "develop.cropAngle")->value(), 0.0);

        // Done writes and asks to close.
        QSignalSpy closed(&tool, &CropTool::closeRequested);
        // Reset has touched the working crop only. Done is what replaces the stored crop with the
        // default one.
        control<QPushButton>(tool, "develop.cropDone")->click();
        QCOMPARE(closed.count(), 1);
        QVERIFY(f.controller()->settings(f.jpeg()).crop == Crop());
        tool.deactivate();
    }
};

// The class with Q_OBJECT is defined in a source file, so its generated moc code has to be
// included below, after the definition.
PK_TEST_CLASS(TstCropOptionsPanel)
#include "tst_cropoptionspanel.moc"
