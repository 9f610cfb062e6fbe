// The crop tool: when it writes (one "Crop" step per apply, nothing for an
// untouched crop), keys and hint, quarter turns and flips, the angle from a
// level line and a rotate drag, and what it does with bad input.
#include "cropfixture.h"
#include "developtoolsfixture.h"

#include "catalog/undostack.h"
#include "ui/develop/tools/croptool.h"

#include <QApplication>
#include <QJsonObject>
#include <QPushButton>
#include <QToolButton>

using namespace pk::test;
using pk::develop::Crop;
using pk::develop::DevelopSettings;
using pk::ui::CropTool;

namespace {

// Checks CropTool mainly from the view's side, with keys and mouse events sent to f.after(), and
// compares the working crop with what the controller has stored. Most tests open a photo with a
// prepared crop, edit it, and then apply it by key, button, commit() or deactivate(). Edits reach
// the session's override at once but the stored settings only on applying. The two numbers held
// here are sampled before and after, so that a test can tell one written step from none or two.
// The later tests take the photo, the display or the stored crop away while the tool is in use.
struct Counts
{
    int history = 0;
    int undo = 0;
};

// Reads two separate records of a write, the history of the JPEG photo and the catalog's undo
// stack, so a step that reached only one of them is noticed. The size is converted explicitly
// because an initialiser in braces does not allow narrowing to int.
Counts countsOf(ToolsFixture &f)
{
    return {int(f.controller()->history(f.jpeg()).size()), f.space->catalog()->undoStack()->count()};
}

} // namespace

// Preparing a photo may leave steps of its own, so the tests compare with a sample taken after
// opening instead of expecting fixed totals.
class TstCropTool : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Checks the state of a tool that has not been activated and has no photo: the full frame, the
    // constraint on and the first guide.
    void namesAndHint()
    {
        ToolsFixture f;
        CropTool tool(f.session.get());
        QCOMPARE(tool.id(), QStringLiteral("crop"));
        QCOMPARE(tool.title(), QStringLiteral("Crop & Straighten"));
        QCOMPARE(tool.hint(), QStringLiteral("Overlay: Thirds  \u00b7  Enter applies, Esc cancels"));
        QCOMPARE(tool.guide(), CropTool::Guide::Thirds);
        QVERIFY(tool.constrain());
        QCOMPARE(tool.rect(), QRectF(0, 0, 1, 1));
        // command() answers false for a name that the tool does not take, such as this one.
        QVERIFY(!tool.command(QStringLiteral("hide")));
    }

    // Five presses go once round all the guides. The list starts with the one after Thirds,
    // because the tool starts on Thirds, and ends where it began.
    void oStepsTheOverlay()
    {
        ToolsFixture f;
        CropTool tool(f.session.get());
        QVERIFY(openWithCropTool(f, tool));
        QSignalSpy hints(&tool, &CropTool::hintChanged);
        const QStringList names{QStringLiteral("Diagonal"), QStringLiteral("Golden Ratio"), QStringLiteral("Grid"),
                                QStringLiteral("None"), QStringLiteral("Thirds")};
        for (int i = 0; i < names.size(); ++i) {
            QTest::keyClick(f.after(), Qt::Key_O);
            QCOMPARE(hints.count(), i + 1);
            QCOMPARE(tool.hint(), QStringLiteral("Overlay: %1  \u00b7  Enter applies, Esc cancels").arg(names[i]));
            // The enum's values follow the order of the steps: the first press gives 1, Diagonal,
            // and the fifth gives 5 % 5 = 0, Thirds again.
            QCOMPARE(int(tool.guide()), (i + 1) % 5);
        }
        // Other letters are the view's.
        QTest::keyClick(f.after(), Qt::Key_Q);
        QCOMPARE(hints.count(), 5);
        tool.deactivate();
    }

    // The swap has to turn over both the rectangle and the locked ratio, from 0.9 to about 1.11,
    // and keep the centre at 0.45, 0.5. If the lock kept 0.9, the next drag would undo the swap.
    void xSwapsTheAspect()
    {
        ToolsFixture f;
        CropTool tool(f.session.get());
        QVERIFY(openWithCropTool(f, tool, [](DevelopSettings &s) { s.crop = storedCrop(0.3, 0.25, 0.6, 0.75, 0.9); }));
        // 900 x 1000 pixels, locked at 0.9.
        QVERIFY(std::abs(tool.rectAspect() - 0.9) < 1e-9);
        QSignalSpy changed(&tool, &CropTool::cropChanged);
        QTest::keyClick(f.after(), Qt::Key_X);
        QCOMPARE(changed.count(), 1);
        QVERIFY(std::abs(tool.rectAspect() - 1.0 / 0.9) < 1e-9);
        QVERIFY(std::abs(tool.aspect() - 1.0 / 0.9) < 1e-9);
        QVERIFY(std::abs(tool.rect().center().x() - 0.45) < 1e-9);
        QVERIFY(std::abs(tool.rect().center().y() - 0.5) < 1e-9);
        QVERIFY(tool.isCropEnabled());
        tool.deactivate();
    }

    // Writing -------------------------------------------------------------------

    void applyingWritesOneStepOnlyForAChange_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("change");
        // Every way of applying gets a row with a change and one without, ten in all, since an
        // untouched crop must stay unwritten whichever way the tool is closed.
        for (const char *how : {"Enter", "Return", "Done", "double click inside", "leaving the tool"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 after a change").arg(QLatin1String(how))))
                << QString::fromLatin1(how) << true;
            QTest::newRow(qPrintable(QStringLiteral("%1 without a change").arg(QLatin1String(how))))
                << QString::fromLatin1(how) << false;
        }
    }
    // The row says how the crop is applied and whether there is anything to apply. deactivate()
    // follows in every case, so a way that has already written the crop is followed by a second
    // chance to write it.
    void applyingWritesOneStepOnlyForAChange()
    {
        QFETCH(QString, how);
        QFETCH(bool, change);
        ToolsFixture f;
        CropTool tool(f.session.get());
        QVERIFY(openWithCropTool(f, tool, [](DevelopSettings &s) { s.crop = storedCrop(0.2, 0.2, 0.8, 0.8); }));
        const Counts before = countsOf(f);
        QSignalSpy closed(&tool, &CropTool::closeRequested);
        if (change) {
            // Two drags and a turn of the angle still make one step.
            dragCrop(f.after(), tool.handlePos(CropTool::Handle::Left), tool.handlePos(CropTool::Handle::Left) + QPointF(30, 0));
            dragCrop(f.after(), tool.handlePos(CropTool::Handle::Top), tool.handlePos(CropTool::Handle::Top) + QPointF(0, 20));
            tool.setAngle(2.5);
        }
        // Taken before applying, so that the stored crop can be compared with what the tool
        // promised. The drags and the angle must not have added any history by now.
        const Crop expected = tool.currentCrop();
        QCOMPARE(countsOf(f).history, before.history);

        if (how == QLatin1String("Enter")) {
            QTest::keyClick(f.after(), Qt::Key_Enter);
        } else if (how == QLatin1String("Return")) {
            QTest::keyClick(f.after(), Qt::Key_Return);
        } else if (how == QLatin1String("Done")) {
            auto *done = tool.optionsPanel()->findChild<QPushButton *>(QStringLiteral("develop.cropDone"));
            QVERIFY(done);
            done->click();
        } else if (how == QLatin1String("double click inside")) {
            const QPoint centre = f.after()->imageRectToWidget(tool.rect()).center().toPoint();
            // The click before and the release after complete the run of events that belongs to a
            // double click. In the row without a change this also shows that pressing inside the
            // crop without moving does not count as an edit.
            QTest::mouseClick(f.after(), Qt::LeftButton, {}, centre);
            QTest::mouseDClick(f.after(), Qt::LeftButton, {}, centre);
            QTest::mouseRelease(f.after(), Qt::LeftButton, {}, centre);
        }
        if (how != QLatin1String("leaving the tool"))
            QVERIFY(closed.count() >= 1);
        // After a key, Done or a double click the crop is already stored, and leaving must find
        // nothing more to write: the counts below allow one step in total.
        tool.deactivate();

        const Counts after = countsOf(f);
        if (change) {
            QCOMPARE(after.history, before.history + 1);
            QCOMPARE(after.undo, before.undo + 1);
            QCOMPARE(f.controller()->history(f.jpeg()).last().stepName, QStringLiteral("Crop"));
            const Crop stored = f.controller()->settings(f.jpeg()).crop;
            QVERIFY(stored == expected);
            QCOMPARE(stored.angle, 2.5);
        } else {
            QCOMPARE(after.history, before.history);
            QCOMPARE(after.undo, before.undo);
            // The index at the end of the stack shows that no step is waiting to be redone, so
            // nothing was written and then taken back.
            QCOMPARE(f.space->catalog()->undoStack()->index(), f.space->catalog()->undoStack()->count());
        }
        // Leaving gives the session back its cropped rendering.
        QVERIFY(!f.session->uncropped());
        QVERIFY(!f.session->cropOverride().has_value());
    }

    // A disabled crop is shown as the frame and not by its stored sides, so the tool's rectangle
    // differs from what is stored. That difference must not pass for an edit, or opening and
    // leaving the tool would overwrite the sides.
    void aDisabledStoredCropWithOtherSidesIsNotRewritten()
    {
        ToolsFixture f;
        QVERIFY(f.open(f.jpeg()));
        QJsonObject crop{{QStringLiteral("enabled"), false},     {QStringLiteral("left"), 0.2},
                         {QStringLiteral("top"), 0.1},           {QStringLiteral("right"), 0.7},
                         {QStringLiteral("bottom"), 0.9},        {QStringLiteral("aspectRatio"), -2.0}};
        QList<QString> problems;
        QCOMPARE(f.controller()->applyPartial({f.jpeg()}, QJsonObject{{QStringLiteral("crop"), crop}},
                                              QStringLiteral("Stored"), &problems, false),
                 1);
        // The session takes over the new settings through the event loop. The tool is made after
        // this wait, so that it starts from the stored crop and not from the earlier one.
        QTRY_COMPARE(f.session->settings().crop.left, 0.2);
        QVERIFY(!f.session->settings().crop.enabled);
        const Counts before = countsOf(f);
        CropTool tool(f.session.get());
        tool.activate(f.after());
        QVERIFY(!tool.isCropEnabled());
        // commit() returns false when there is nothing to write, which the counts below confirm.
        QVERIFY(!tool.commit());
        tool.deactivate();
        QCOMPARE(countsOf(f).history, before.history);
        QCOMPARE(countsOf(f).undo, before.undo);
        QCOMPARE(f.controller()->settings(f.jpeg()).crop.left, 0.2);
    }

    // Here the stored settings have an angle but no enabled crop. The rectangle is then derived
    // from the angle and is nobody's choice, so it must be neither enabled nor written.
    void aStoredAngleShowsTheAutomaticCropAndWritesNothing()
    {
        ToolsFixture f;
        CropTool tool(f.session.get());
        QVERIFY(openWithCropTool(f, tool, [](DevelopSettings &s) { s.crop.angle = 8.0; }));
        const Counts before = countsOf(f);
        const QRectF automatic = tool.workingPlan().autoCropRect();
        // Makes sure that the automatic crop is really smaller than the frame. With a full frame,
        // the comparison below would hold even if the tool ignored the angle.
        QVERIFY(automatic.width() < 0.95);
        QCOMPARE(tool.rect(), automatic);
        QVERIFY(!tool.isCropEnabled());
        QVERIFY(!tool.commit());
        tool.deactivate();
        QCOMPARE(countsOf(f).history, before.history);
        QCOMPARE(countsOf(f).undo, before.undo);
    }

    // Escape works in two stages: the first press leaves level mode and keeps all edits, the
    // second drops the edits and asks to close.
    void escLeavesLevelModeThenDiscards()
    {
        ToolsFixture f;
        CropTool tool(f.session.get());
        QVERIFY(openWithCropTool(f, tool, [](DevelopSettings &s) { s.crop = storedCrop(0.1, 0.1, 0.9, 0.9); }));
        const Counts before = countsOf(f);
        QSignalSpy closed(&tool, &CropTool::closeRequested);
        tool.setAngle(6.0);
        dragCrop(f.after(), tool.handlePos(CropTool::Handle::Right), tool.handlePos(CropTool::Handle::Right) - QPointF(40, 0));
        // Level mode is switched on last, with an angle and a drag pending, so the first Escape
        // has both a mode to leave and edits it could wrongly discard.
        tool.setLevelMode(true);
        QTest::keyClick(f.after(), Qt::Key_Escape);
        QVERIFY(!tool.isLevelMode());
        QCOMPARE(closed.count(), 0);
        QCOMPARE(tool.workingCrop().angle, 6.0);
        QTest::keyClick(f.after(), Qt::Key_Escape);
        QCOMPARE(closed.count(), 1);
        QCOMPARE(tool.workingCrop().angle, 0.0);
        // The drag had moved this side 40 pixels to the left. The stored 0.9 is back, so leaving
        // the tool afterwards has nothing to write.
        QCOMPARE(tool.rect().right(), 0.9);
        tool.deactivate();
        QCOMPARE(countsOf(f).history, before.history);
        QCOMPARE(countsOf(f).undo, before.undo);
    }

    // The rows name places where a press means something else, a resize or a rotation, in contrast
    // to the inside of the crop, where a double click applies it.
    void aDoubleClickOnAHandleOrOutsideNeitherAppliesNorCloses_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("on the top-left handle") << QStringLiteral("handle");
        QTest::newRow("on the bottom edge") << QStringLiteral("edge");
        QTest::newRow("outside the crop") << QStringLiteral("outside");
    }
    void aDoubleClickOnAHandleOrOutsideNeitherAppliesNorCloses()
    {
        QFETCH(QString, where);
        ToolsFixture f;
        CropTool tool(f.session.get());
        QVERIFY(openWithCropTool(f, tool, [](DevelopSettings &s) { s.crop = storedCrop(0.2, 0.2, 0.8, 0.8); }));
        // The angle makes a pending change. Without one, an unwanted apply would write nothing and
        // the history could not reveal it.
        tool.setAngle(3.0);
        const Counts before = countsOf(f);
        QSignalSpy closed(&tool, &CropTool::closeRequested);
        // The point for the outside row is the corner of a rectangle without size at 0.05, 0.05,
        // mapped to the view. The crop's sides start at 0.2, so it lies well clear of them.
        QPoint at;
        if (where == QLatin1String("handle"))
            at = tool.handlePos(CropTool::Handle::TopLeft).toPoint();
        else if (where == QLatin1String("edge"))
            at = tool.handlePos(CropTool::Handle::Bottom).toPoint();
        else
            at = f.after()->imageRectToWidget(QRectF(0.05, 0.05, 0, 0)).topLeft().toPoint();
        QTest::mouseClick(f.after(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(f.after(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(f.after(), Qt::LeftButton, {}, at);
        QCOMPARE(closed.count(), 0);
        QCOMPARE(countsOf(f).history, before.history);
        QVERIFY(tool.isActive());
        // A press outside the crop begins a rotation, but without any movement the angle has to
        // stay as it was.
        QCOMPARE(tool.workingCrop().angle, 3.0);
        tool.deactivate();
    }

    // Turning and flipping ------------------------------------------------------

    void fourClockwiseTurnsGiveEverythingBack()
    {
        ToolsFixture f;
        CropTool tool(f.session.get());
        // The sides are 1/8, 1/4, 1/2 and 7/8, which a double holds exactly. Subtracting them from
        // 1 adds no rounding, which leaves room for the tight tolerance of 1e-12.
        QVERIFY(openWithCropTool(f, tool, [](DevelopSettings &s) { s.crop = storedCrop(0.125, 0.25, 0.5, 0.875, 0.8); }));
        const QRectF start = tool.rect();
        const double aspect = tool.aspect();
        QList<int> orientations;
        for (int i = 0; i < 4; ++i) {
            tool.rotate(true);
            orientations << tool.workingCrop().orientation;
        }
        QCOMPARE(orientations, QList<int>({90, 180, 270, 0}));
        QVERIFY(std::abs(tool.rect().left() - start.left()) < 1e-12);
        QVERIFY(std::abs(tool.rect().top() - start.top()) < 1e-12);
        QVERIFY(std::abs(tool.rect().right() - start.right()) < 1e-12);
        QVERIFY(std::abs(tool.rect().bottom() - start.bottom()) < 1e-12);
        QVERIFY(std::abs(tool.aspect() - aspect) < 1e-12);
        // One turn: the frame turns with the rectangle.
        tool.rotate(true);
        // A clockwise quarter turn brings the bottom to the left and the left to the top: the new
        // left is 1 - 0.875 = 0.125, and the new top is the old left, 0.125.
        QVERIFY(std::abs(tool.rect().left() - (1.0 - start.bottom())) < 1e-12);
        QVERIFY(std::abs(tool.rect().top() - start.left()) < 1e-12);
        QCOMPARE(tool.transformedSize(), QSizeF(2000, 3000));
        tool.rotate(false);
        QVERIFY(std::abs(tool.rect().left() - start.left()) < 1e-12);
        QCOMPARE(tool.workingCrop().orientation, 0);
        tool.deactivate();
    }

    // A mirror reverses the sense of a turn. For the picture to turn clockwise on the screen with
    // one flip, the orientation has to go back from 0 to 270. Two flips cancel each other in this
    // respect, so it goes forward to 90 again.
    void withOneFlipTheClockwiseButtonTurnsBack_data()
    {
        QTest::addColumn<bool>("flipHorizontal");
        QTest::addColumn<bool>("flipVertical");
        QTest::addColumn<int>("orientation");
        QTest::newRow("horizontal flip") << true << false << 270;
        QTest::newRow("vertical flip") << false << true << 270;
        QTest::newRow("both flips") << true << true << 90;
        QTest::newRow("no flip") << false << false << 90;
    }
    // Follows the orientation through all its stations: the working crop, the override the session
    // renders with and, after leaving, the stored settings.
    void withOneFlipTheClockwiseButtonTurnsBack()
    {
        QFETCH(bool, flipHorizontal);
        QFETCH(bool, flipVertical);
        QFETCH(int, orientation);
        ToolsFixture f;
        CropTool tool(f.session.get());
        QVERIFY(openWithCropTool(f, tool));
        // The argument chooses the direction, true for horizontal and false for vertical. The
        // flips have to come before the click, because the way the button turns depends on them.
        if (flipHorizontal)
            tool.flip(true);
        if (flipVertical)
            tool.flip(false);
        QWidget *panel = tool.optionsPanel();
        QToolButton *right = nullptr;
        for (QToolButton *button : panel->findChildren<QToolButton *>()) {
            if (button->toolTip() == QStringLiteral("Rotate 90\u00b0 right"))
                right = button;
        }
        QVERIFY(right);
        right->click();
        QCOMPARE(tool.workingCrop().orientation, orientation);
        QCOMPARE(f.session->cropOverride()->orientation, orientation);
        tool.deactivate();
        QCOMPARE(f.controller()->settings(f.jpeg()).crop.orientation, orientation);
    }

    // The expected rectangle is the mirrored one. Horizontally, 0.125 to 0.5 becomes 1 - 0.5 = 0.5
    // to 1 - 0.125 = 0.875. Vertically, 0.25 to 0.75 lies evenly about the middle and maps onto
    // itself, so that row mainly checks the flags and the angle.
    void aFlipChangesTheSignOfTheAngle_data()
    {
        QTest::addColumn<bool>("horizontal");
        QTest::addColumn<QRectF>("mirrored");
        QTest::newRow("horizontal") << true << QRectF(QPointF(0.5, 0.25), QPointF(0.875, 0.75));
        QTest::newRow("vertical") << false << QRectF(QPointF(0.125, 0.25), QPointF(0.5, 0.75));
    }
    void aFlipChangesTheSignOfTheAngle()
    {
        QFETCH(bool, horizontal);
        QFETCH(QRectF, mirrored);
        ToolsFixture f;
        CropTool tool(f.session.get());
        // With the constraint off, the angle of 7.5 degrees cannot lead to a fitted rectangle, and
        // the sides compared below differ by the mirroring alone.
        tool.setConstrain(false);
        QVERIFY(openWithCropTool(f, tool, [](DevelopSettings &s) { s.crop = storedCrop(0.125, 0.25, 0.5, 0.75); }));
        tool.setAngle(7.5);
        tool.flip(horizontal);
        // The mirror image of a clockwise turn is an anticlockwise one, so the sign has to change
        // for the picture to stay straightened along the same line.
        QCOMPARE(tool.workingCrop().angle, -7.5);
        QCOMPARE(tool.workingCrop().flipHorizontal, horizontal);
        QCOMPARE(tool.workingCrop().flipVertical, !horizontal);
        QVERIFY(std::abs(tool.rect().left() - mirrored.left()) < 1e-12);
        QVERIFY(std::abs(tool.rect().top() - mirrored.top()) < 1e-12);
        QVERIFY(std::abs(tool.rect().right() - mirrored.right()) < 1e-12);
        QVERIFY(std::abs(tool.rect().bottom() - mirrored.bottom()) < 1e-12);
        tool.flip(horizontal);
        QCOMPARE(tool.workingCrop().angle, 7.5);
        tool.deactivate();
    }

    // Angles ---------------------------------------------------------------------

    void levelAngles_data()
    {
        // A line's slope is subtracted from the angle already set, and the result is held between
        // -45 and 45. Widget coordinates grow downwards, so a line falling to the right has a
        // positive slope.
        QTest::addColumn<double>("start");
        QTest::addColumn<QPointF>("line");
        QTest::addColumn<double>("angle");
        // Turns a direction in degrees and a length in pixels into the vector from the line's
        // start to its end.
        const auto at = [](double degrees, double length) {
            return QPointF(length * std::cos(degrees * M_PI / 180.0), length * std::sin(degrees * M_PI / 180.0));
        };
        // This vector is about 1.8 pixels long, too short to have a meaningful direction, so the 4
        // degrees already set remain.
        QTest::newRow("shorter than 2 px leaves the angle") << 4.0 << QPointF(1.5, 1.0) << 4.0;
        QTest::newRow("falling at 30 degrees from 0") << 0.0 << at(30.0, 200.0) << -30.0;
        // The direction in which the line is drawn must not matter: turned by 180 degrees, it has
        // the same slope and gives the same result.
        QTest::newRow("drawn backwards, the same line") << 0.0 << -at(30.0, 200.0) << -30.0;
        // A line nearer to the vertical is made upright instead of level. At 80 degrees it is 10
        // short of 90, hence an angle of 10 and not -80.
        QTest::newRow("at 80 degrees counts as a vertical") << 0.0 << at(80.0, 200.0) << 10.0;
        // Rising at 20 degrees is a slope of -20, so the result is 5 + 20 = 25.
        QTest::newRow("rising at 20 degrees from 5") << 5.0 << at(-20.0, 200.0) << 25.0;
        // Here 30 + 40 = 70 is cut to 45, and in the next row -30 - 40 = -70 is cut to -45.
        QTest::newRow("clamped to 45") << 30.0 << at(-40.0, 200.0) << 45.0;
        QTest::newRow("clamped to -45") << -30.0 << at(40.0, 200.0) << -45.0;
    }
    void levelAngles()
    {
        QFETCH(double, start);
        QFETCH(QPointF, line);
        QFETCH(double, angle);
        ToolsFixture f;
        CropTool tool(f.session.get());
        QVERIFY(openWithCropTool(f, tool));
        tool.setAngle(start);
        // Asking for the angle must not set it. The line drawn below starts from the angle then in
        // force and is expected to give this same result.
        QVERIFY(std::abs(tool.levelAngle(QPointF(300, 300), QPointF(300, 300) + line) - angle) < 1e-9);
        // The same through the level button's mode and a drawn line.
        tool.setLevelMode(true);
        QCursor cursor;
        // cursorAt() fills in the cursor and returns whether the tool has one for this point. In
        // level mode that is the cross, even close to the view's corner.
        QVERIFY(tool.cursorAt(QPointF(10, 10), *f.after(), cursor));
        QCOMPARE(cursor.shape(), Qt::CrossCursor);
        sendCropMouse(f.after(), QEvent::MouseButtonPress, QPointF(300, 300));
        QVERIFY(tool.isLevelDrawing());
        sendCropMouse(f.after(), QEvent::MouseMove, QPointF(300, 300) + line / 2.0);
        sendCropMouse(f.after(), QEvent::MouseButtonRelease, QPointF(300, 300) + line);
        // One line ends the mode, and so does the line in the first row that is too short to
        // change the angle.
        QVERIFY(!tool.isLevelMode());
        QVERIFY(!tool.isLevelDrawing());
        QVERIFY(std::abs(tool.workingCrop().angle - angle) < 1e-9);
        tool.deactivate();
    }

    void setAngleIsClamped_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("angle");
        QTest::newRow("60") << 60.0 << 45.0;
        QTest::newRow("-90") << -90.0 << -45.0;
        QTest::newRow("12.25") << 12.25 << 12.25;
    }
    void setAngleIsClamped()
    {
        QFETCH(double, value);
        QFETCH(double, angle);
        ToolsFixture f;
        CropTool tool(f.session.get());
        QVERIFY(openWithCropTool(f, tool));
        QSignalSpy changed(&tool, &CropTool::cropChanged);
        tool.setAngle(value);
        QCOMPARE(tool.workingCrop().angle, angle);
        QCOMPARE(changed.count(), 1);
        // The same request again must be compared after clamping. For 60 the tool already holds
        // 45, and comparing the raw value with it would report a change that is none.
        tool.setAngle(value);
        QCOMPARE(changed.count(), 1);
        tool.deactivate();
    }

    void aRotateDragWithShiftGivesWholeDegrees_data()
    {
        QTest::addColumn<bool>("shift");
        QTest::newRow("free") << false;
        QTest::newRow("with Shift") << true;
    }
    // Turns around the crop's centre with and without Shift, starting from an angle that is not a
    // whole number so that the two possible ways of rounding give different results.
    void aRotateDragWithShiftGivesWholeDegrees()
    {
        QFETCH(bool, shift);
        ToolsFixture f;
        CropTool tool(f.session.get());
        QVERIFY(openWithCropTool(f, tool, [](DevelopSettings &s) { s.crop = storedCrop(0.3, 0.3, 0.7, 0.7); }));
        // The constraint is switched off so that the rectangle does not get fitted to the angles.
        // The centre is then measured with the angle already set, and the turn is taken about that
        // point.
        tool.setConstrain(false);
        tool.setAngle(1.3);
        const QPointF centre = f.after()->imageRectToWidget(tool.rect()).center();
        // Outside the crop, to the right of its centre: 0 degrees from it.
        const QPointF from = centre + QPointF(400, 0);
        QCOMPARE(tool.hitTest(from), CropTool::Handle::Rotate);
        const double turn = 7.3;
        const QPointF to = centre + QPointF(400 * std::cos(turn * M_PI / 180.0), 400 * std::sin(turn * M_PI / 180.0));
        const Qt::KeyboardModifiers modifiers = shift ? Qt::ShiftModifier : Qt::NoModifier;
        sendCropMouse(f.after(), QEvent::MouseButtonPress, from, modifiers);
        QCOMPARE(tool.dragHandle(), CropTool::Handle::Rotate);
        sendCropMouse(f.after(), QEvent::MouseMove, to, modifiers);
        // Shift rounds the turn and not the resulting angle: 7.3 becomes 7, and 1.3 + 7 = 8.3.
        // Rounding the sum of 8.6 would have given 9.
        const double expected = shift ? 1.3 + 7.0 : 1.3 + turn;
        QVERIFY2(std::abs(tool.workingCrop().angle - expected) < 1e-6, qPrintable(QString::number(tool.workingCrop().angle)));
        // Far beyond the limit.
        sendCropMouse(f.after(), QEvent::MouseMove, centre + QPointF(0, 400), modifiers);
        // The pointer is now straight below the centre, a turn of 90 degrees. With the starting
        // 1.3 that is far over the limit, so the angle stops at 45.
        QCOMPARE(tool.workingCrop().angle, 45.0);
        sendCropMouse(f.after(), QEvent::MouseButtonRelease, centre + QPointF(0, 400), modifiers);
        QCOMPARE(tool.dragHandle(), CropTool::Handle::None);
        tool.deactivate();
    }

    // A positive angle turns the picture clockwise: levelling the photo's line
    // falling at 30 degrees renders it level.
    void aLevelLineAlongThePhotosLineRendersItLevel()
    {
        ToolsFixture f;
        CropTool tool(f.session.get());
        QVERIFY(openWithCropTool(f, tool));
        // The line's ends in the fixture's photo (3000 x 2000).
        const QPointF start(0.02, 0.55);
        const double length = 3000 * 0.28;
        // The slope is laid out in pixels and each axis is then divided by its own size, since
        // fractions of a 3000 x 2000 photo are not square. With 840 pixels of length the line ends
        // at about 0.262, 0.76.
        const QPointF end(start.x() + length * std::cos(M_PI / 6.0) / 3000.0,
                          start.y() + length * std::sin(M_PI / 6.0) / 2000.0);
        tool.setLevelMode(true);
        // The spy is in place before the line is drawn, so it records renderings from the first
        // event on.
        QSignalSpy shown(f.session.get(), &pk::ui::DevelopSession::imageChanged);
        sendCropMouse(f.after(), QEvent::MouseButtonPress, f.after()->imageToWidget(start));
        sendCropMouse(f.after(), QEvent::MouseMove, f.after()->imageToWidget(end));
        sendCropMouse(f.after(), QEvent::MouseButtonRelease, f.after()->imageToWidget(end));
        QVERIFY(std::abs(tool.workingCrop().angle + 30.0) < 1e-9);
        QVERIFY(shown.wait(kWaitMs));
        QVERIFY(f.waitSettled());

        // Where the line's ends are now, in the rendered uncropped frame.
        const pk::develop::GeometryPlan plan = f.session->geometry();
        // The plan has to be the one the image was rendered with. An earlier plan would place the
        // line's ends somewhere else in the picture.
        QCOMPARE(plan.settings().crop.angle, -30.0);
        const QImage image = f.session->image();
        QVERIFY(!image.isNull());
        // sourceToOutput() takes and gives fractions of a frame, so the results are multiplied by
        // the rendered image's size to get pixels. Level ends by calculation are not enough, so
        // the pixels themselves are searched next.
        const QPointF a = plan.sourceToOutput(start);
        const QPointF b = plan.sourceToOutput(end);
        const QPointF pa(a.x() * image.width(), a.y() * image.height());
        const QPointF pb(b.x() * image.width(), b.y() * image.height());
        QVERIFY2(std::abs(pa.y() - pb.y()) < 1.0, qPrintable(QStringLiteral("%1 %2").arg(pa.y()).arg(pb.y())));
        // The darkest row of each column over the middle of the line.
        double lowest = 1e9;
        double highest = -1e9;
        // A tenth is left out at each end, so that the columns searched lie well within the line
        // and not at its tips.
        const int x0 = int(pa.x() + (pb.x() - pa.x()) * 0.1);
        const int x1 = int(pa.x() + (pb.x() - pa.x()) * 0.9);
        QVERIFY(x1 - x0 > 100);
        const int yc = int(std::round((pa.y() + pb.y()) / 2.0));
        for (int x = x0; x <= x1; ++x) {
            int darkest = -1;
            int value = 1000;
            // The search covers 12 rows either way of the calculated height. The row is clamped to
            // the image, because a pixel outside it has no valid colour.
            for (int y = yc - 12; y <= yc + 12; ++y) {
                const QColor c = image.pixelColor(x, std::clamp(y, 0, image.height() - 1));
                const int v = c.red() + c.green() + c.blue();
                if (v < value) {
                    value = v;
                    darkest = y;
                }
            }
            // The value is the sum of red, green and blue, from 0 to 765. The limit makes sure
            // that a dark line was found, since the darkest pixel of a bright column would say
            // nothing about the line.
            QVERIFY2(value < 200, qPrintable(QStringLiteral("no line in column %1").arg(x)));
            lowest = std::min(lowest, double(darkest));
            highest = std::max(highest, double(darkest));
        }
        // One row of play allows for rounding to whole pixels. Over the more than 100 columns
        // searched, a tilt of one degree would already shift the line by about 1.7 rows.
        QVERIFY2(highest - lowest <= 1.0, qPrintable(QStringLiteral("rows %1 to %2").arg(lowest).arg(highest)));
        tool.deactivate();
    }

    // Bad input -----------------------------------------------------------------

    void withoutPhotoNothingIsTaken()
    {
        ToolsFixture f;
        CropTool tool(f.session.get());
        tool.activate(f.after());
        // An id of 0 means that the session has no photo. The tool is active all the same, so
        // events do reach it.
        QCOMPARE(f.session->photo(), 0);
        QSignalSpy changed(&tool, &CropTool::cropChanged);
        QTest::mousePress(f.after(), Qt::LeftButton, {}, QPoint(600, 400));
        QCOMPARE(tool.dragHandle(), CropTool::Handle::None);
        QTest::mouseRelease(f.after(), Qt::LeftButton, {}, QPoint(600, 400));
        QVERIFY(!tool.commit());
        // An angle can still be set, but there is no photo to store it for, so commit() has to
        // report that nothing was written.
        tool.setAngle(5.0);
        QVERIFY(!tool.commit());
        tool.deactivate();
    }

    // A drag is measured in pixels of the displayed picture. When the display loses its area in
    // the middle of a drag, those pixels can no longer be turned into fractions of the frame, and
    // the move has to be ignored.
    void aDisplayWithoutAreaMovesNothing()
    {
        ToolsFixture f;
        CropTool tool(f.session.get());
        QVERIFY(openWithCropTool(f, tool, [](DevelopSettings &s) { s.crop = storedCrop(0.2, 0.2, 0.8, 0.8); }));
        const QPointF left = tool.handlePos(CropTool::Handle::Left);
        sendCropMouse(f.after(), QEvent::MouseButtonPress, left);
        QCOMPARE(tool.dragHandle(), CropTool::Handle::Left);
        // The view is emptied after the press, so the tool still holds the left handle when the
        // move arrives.
        f.after()->clear();
        QVERIFY(f.after()->displayRect().isEmpty());
        QSignalSpy changed(&tool, &CropTool::cropChanged);
        sendCropMouse(f.after(), QEvent::MouseMove, left + QPointF(50, 0));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(tool.rect().left(), 0.2);
        sendCropMouse(f.after(), QEvent::MouseButtonRelease, left + QPointF(50, 0));
        tool.deactivate();
    }

    // commit() leaves the tool open, so its step can be undone underneath it. The tool then has to
    // take over the stored crop as both its working and its committed one.
    void undoOfTheCropStepWhileOpenReloads()
    {
        ToolsFixture f;
        CropTool tool(f.session.get());
        QVERIFY(openWithCropTool(f, tool, [](DevelopSettings &s) { s.crop = storedCrop(0.2, 0.2, 0.8, 0.8); }));
        tool.setAngle(4.0);
        QVERIFY(tool.commit());
        QCOMPARE(f.space->catalog()->undoStack()->undoText(), QStringLiteral("Crop"));
        QSignalSpy changed(&tool, &CropTool::cropChanged);
        QVERIFY(f.space->catalog()->undoStack()->undo());
        // The reload comes by way of the event loop, so the value is polled instead of being read
        // once.
        QTRY_COMPARE(tool.workingCrop().angle, 0.0);
        QCOMPARE(tool.committedCrop().angle, 0.0);
        QCOMPARE(f.session->cropOverride()->angle, 0.0);
        // Sampled after the undo: had the tool kept its 4 degrees, leaving it would write the step
        // that was just undone.
        const Counts before = countsOf(f);
        tool.deactivate();
        QCOMPARE(countsOf(f).history, before.history);
    }

    // A drag belongs to the photo it was started on. When the photo changes, the drag ends and its
    // crop is dropped, and later moves of the same drag must not touch the new photo.
    void anotherPhotoDuringADragReloadsAndEndsIt()
    {
        ToolsFixture f;
        CropTool tool(f.session.get());
        QVERIFY(openWithCropTool(f, tool, [](DevelopSettings &s) { s.crop = storedCrop(0.2, 0.2, 0.8, 0.8); }));
        const QPointF left = tool.handlePos(CropTool::Handle::Left);
        sendCropMouse(f.after(), QEvent::MouseButtonPress, left);
        sendCropMouse(f.after(), QEvent::MouseMove, left + QPointF(40, 0));
        QVERIFY(tool.rect().left() > 0.2);
        f.space->selection()->select(f.dng());
        QTRY_COMPARE(f.session->photo(), f.dng());
        QCOMPARE(tool.dragHandle(), CropTool::Handle::None);
        QVERIFY(!tool.isCropEnabled());
        QCOMPARE(tool.rect(), QRectF(0, 0, 1, 1));
        // The button is still down as far as the mouse is concerned, so this move arrives without
        // a drag behind it and has to leave the new photo's full frame alone.
        sendCropMouse(f.after(), QEvent::MouseMove, left + QPointF(80, 0));
        QCOMPARE(tool.rect(), QRectF(0, 0, 1, 1));
        sendCropMouse(f.after(), QEvent::MouseButtonRelease, left + QPointF(80, 0));
        tool.deactivate();
        // Neither photo got the dragged crop.
        QCOMPARE(f.controller()->settings(f.jpeg()).crop.left, 0.2);
        // The stored left side of the first photo is still 0.2. A change of photo discards an
        // unfinished drag, in contrast to leaving the tool, which writes it, as the next test
        // shows.
        QVERIFY(!f.controller()->settings(f.dng()).crop.enabled);
        QCOMPARE(f.controller()->history(f.dng()).size(), 0);
    }

    // Leaving the tool counts as applying, even with the button still down: the rectangle reached
    // so far is stored as one step.
    void leavingMidDragCommits()
    {
        ToolsFixture f;
        CropTool tool(f.session.get());
        QVERIFY(openWithCropTool(f, tool, [](DevelopSettings &s) { s.crop = storedCrop(0.2, 0.2, 0.8, 0.8); }));
        const Counts before = countsOf(f);
        const QPointF left = tool.handlePos(CropTool::Handle::Left);
        sendCropMouse(f.after(), QEvent::MouseButtonPress, left);
        sendCropMouse(f.after(), QEvent::MouseMove, left + QPointF(60, 0));
        const double dragged = tool.rect().left();
        // Makes sure that the drag has really moved the side. Otherwise the stored value could
        // equal the dragged one without anything having happened.
        QVERIFY(dragged > 0.24);
        tool.deactivate();
        QCOMPARE(tool.dragHandle(), CropTool::Handle::None);
        QCOMPARE(countsOf(f).history, before.history + 1);
        QCOMPARE(f.controller()->settings(f.jpeg()).crop.left, dragged);
        // The release comes after the tool has been left, with its drag already ended, and must
        // not add a second step.
        sendCropMouse(f.after(), QEvent::MouseButtonRelease, left + QPointF(60, 0));
        QCOMPARE(countsOf(f).history, before.history + 1);
    }
};

PK_TEST_CLASS(TstCropTool)
#include "tst_croptool.moc"
