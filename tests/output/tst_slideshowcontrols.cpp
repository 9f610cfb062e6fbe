// The viewer's controls of a running slideshow: the bar with its buttons,
// its showing and hiding with the cursor, the keys (only while a show runs,
// never with Ctrl, Alt or Meta) and the rating, flag and label edits with
// their toasts, on a real catalog, also a read-only one.
#include "slideshowfixture.h"

#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

#include <QApplication>
#include <QSignalSpy>
#include <QToolButton>

using namespace pk::test;
using pk::ui::SlideshowOptions;
using State = SlideshowPlayer::State;

namespace {

// Pure red and pure blue share no colour channel. The star test below relies on this: its blue
// slide adds nothing to the red channel it measures.
const QColor kSlideRed(255, 0, 0);
const QColor kSlideBlue(0, 0, 255);

// A parent that records the keys that reach it.
class KeyRecorder : public QWidget
{
public:
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // Keys the player ignores travel up to its parent widget and end here, because the event
        // is accepted.
        keys << event->key();
        event->accept();
    }
};

// Builds the object name from its ending: "Next" finds slideshow.barNext. The result is null when
// no button has that name.
QToolButton *barButton(SlideshowPlayer *player, const char *name)
{
    return player->findChild<QToolButton *>(QStringLiteral("slideshow.bar") + QLatin1String(name));
}

QWidget *bar(SlideshowPlayer *player)
{
    return player->findChild<QWidget *>(QStringLiteral("slideshow.controlBar"));
}

// A fixed size, a device ratio of 1 and one pixel format make two icons comparable pixel by pixel,
// whatever the screen.
QImage iconImage(const QIcon &icon)
{
    return icon.pixmap(QSize(22, 22), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Takes the same way through QIcon as iconImage does, so both sides are rendered alike. The colour
// is read from the theme at the time of the call, so the expected picture follows a theme change.
QImage expectedIcon(const char *name)
{
    return QIcon(pk::ui::Icons::pixmap(QLatin1String(name), 22, 1.0, pk::ui::Theme::color(pk::ui::Theme::toastText)))
        .pixmap(QSize(22, 22), 1.0)
        .toImage()
        .convertToFormat(QImage::Format_ARGB32);
}

// Emits the timeout signal directly, so the connected code runs before this returns and no test
// waits out the real interval. The emission by itself does not stop the timer.
void fireHideTimer(SlideshowPlayer *player)
{
    QMetaObject::invokeMethod(playerTimer(player, "slideshow.hideTimer"), "timeout", Qt::DirectConnection);
}

} // namespace

class TestSlideshowControls : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void barButtons_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("toolTip");
        QTest::newRow("previous") << "slideshow.barPrevious" << "Previous slide (Left)";
        QTest::newRow("play or pause") << "slideshow.barPlayPause" << "Pause or resume (Space)";
        QTest::newRow("next") << "slideshow.barNext" << "Next slide (Right)";
        QTest::newRow("exit") << "slideshow.barExit" << "End the slideshow (Esc)";
    }

    void barButtons()
    {
        QFETCH(QString, name);
        QFETCH(QString, toolTip);
        SlideshowPlayer player;
        QWidget *controlBar = bar(&player);
        QVERIFY(controlBar);
        // The player is never shown here, so isVisible would be false in any case. isVisibleTo
        // tells whether the bar itself is hidden.
        QVERIFY(!controlBar->isVisibleTo(&player));
        auto *button = controlBar->findChild<QToolButton *>(name);
        QVERIFY(button);
        QCOMPARE(button->toolTip(), toolTip);
        QVERIFY(button->autoRaise());
        // A button that took the focus on a click would draw the following keys away from the
        // player.
        QCOMPARE(button->focusPolicy(), Qt::NoFocus);
        QCOMPARE(button->iconSize(), QSize(22, 22));
        // The buttons have a cursor of their own, apart from the player's, which is blanked during
        // a show.
        QCOMPARE(button->cursor().shape(), Qt::ArrowCursor);
        // Exactly the four buttons of the data rows, so a new button needs a row as well.
        QCOMPARE(controlBar->findChildren<QToolButton *>().size(), 4);
    }

    void barButtonsDriveTheShow()
    {
        SlideshowWorkspace fixture;
        const PhotoIds ids = fixture.addColours({kSlideRed, kSlideBlue});
        SteppedClock clock;
        auto player = makePlayer(fixture, clock, cutOptions());
        START_AND_PLAY(player, ids);
        // The check after the click on Next does not wait, so the second photo has to be loaded
        // beforehand.
        QTRY_VERIFY(cached(player.get(), ids[1]));
        // The bar is hidden until the mouse moves, and the clicks below need it on screen.
        QTest::mouseMove(player.get(), QPoint(100, 100));
        QVERIFY(bar(player.get())->isVisible());
        QTest::mouseClick(barButton(player.get(), "Next"), Qt::LeftButton);
        QCOMPARE(player->currentPhoto(), ids[1]);
        QTest::mouseClick(barButton(player.get(), "Previous"), Qt::LeftButton);
        QCOMPARE(player->currentPhoto(), ids[0]);
        QTest::mouseClick(barButton(player.get(), "PlayPause"), Qt::LeftButton);
        QVERIFY(player->isPaused());
        // Set up just before the click on Exit, so it counts what that click causes and nothing
        // earlier.
        QSignalSpy finished(player.get(), &SlideshowPlayer::finished);
        QTest::mouseClick(barButton(player.get(), "Exit"), Qt::LeftButton);
        QCOMPARE(finished.count(), 1);
        QVERIFY(!bar(player.get())->isVisible());
    }

    void barAndCursorShowAndHide()
    {
        SlideshowWorkspace fixture;
        const PhotoIds ids = fixture.addColours({kSlideRed, kSlideBlue});
        SteppedClock clock;
        auto player = makePlayer(fixture, clock, cutOptions());
        QWidget *controlBar = bar(player.get());
        QTimer *hide = playerTimer(player.get(), "slideshow.hideTimer");
        // The bar and the cursor go 2.5 s after the timer was started. It fires once per start, so
        // something has to start it again.
        QCOMPARE(hide->interval(), 2500);
        QVERIFY(hide->isSingleShot());

        // Before a show, movement shows nothing.
        QTest::mouseMove(player.get(), QPoint(50, 50));
        QVERIFY(!controlBar->isVisible());

        START_AND_PLAY(player, ids);
        QVERIFY(!controlBar->isVisible());
        // The start does not show the bar but does start the timer, so the cursor also vanishes
        // when the mouse is never moved.
        QVERIFY(hide->isActive());
        fireHideTimer(player.get());
        QCOMPARE(player->cursor().shape(), Qt::BlankCursor);

        QTest::mouseMove(player.get(), QPoint(60, 60));
        QVERIFY(controlBar->isVisible());
        QVERIFY(player->cursor().shape() != Qt::BlankCursor);
        QVERIFY(hide->isActive());
        // Placed centred near the bottom of the stage.
        QCOMPARE(controlBar->x(), 240 - controlBar->width() / 2);
        // The bar keeps 12 pixels from the lower edge of a stage 480 wide and 270 high. A bar 200
        // wide and 40 high would sit at x = 240 - 100 = 140 and y = 270 - 12 - 40 = 218.
        QCOMPARE(controlBar->y(), 270 - 12 - controlBar->height());
        fireHideTimer(player.get());
        QVERIFY(!controlBar->isVisible());
        QCOMPARE(player->cursor().shape(), Qt::BlankCursor);

        // A click shows the bar and does not advance.
        QTest::mouseClick(player.get(), Qt::LeftButton, {}, QPoint(200, 100));
        QVERIFY(controlBar->isVisible());
        QCOMPARE(player->currentPhoto(), ids[0]);
        QCOMPARE(player->state(), State::Playing);

        // The mouse resting on the bar keeps it up.
        QTest::mouseMove(controlBar, QPoint(4, controlBar->height() / 2));
        // underMouse changes with the enter event, which may come a little later than the move, so
        // this one waits.
        QTRY_VERIFY(controlBar->underMouse());
        fireHideTimer(player.get());
        QVERIFY(controlBar->isVisible());
        // The timer is still active after a timeout that hid nothing, so the bar can go later,
        // once the mouse has left it.
        QVERIFY(hide->isActive());

        player->stop();
        QVERIFY(!controlBar->isVisible());
        // Stopping has to give the cursor back, or it would stay invisible over the player.
        QVERIFY(player->cursor().shape() != Qt::BlankCursor);
    }

    // The photo starts with rating 1, so a row expecting 1 says that the key changed nothing. In
    // these rows the key must reach the parent; in the others the player keeps it.
    void keysActOnlyWhileAShowRuns_data()
    {
        QTest::addColumn<bool>("running");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("rating");
        QTest::addColumn<bool>("parentGetsIt");
        QTest::newRow("3 sets the rating") << true << int(Qt::Key_3) << 0 << 3 << false;
        // Shift and the keypad also come as modifiers, so the player may not simply refuse a key
        // that carries one.
        QTest::newRow("keypad 4 counts") << true << int(Qt::Key_4) << int(Qt::KeypadModifier) << 4 << false;
        QTest::newRow("shift 2 counts") << true << int(Qt::Key_2) << int(Qt::ShiftModifier) << 2 << false;
        QTest::newRow("ctrl 3 is not taken") << true << int(Qt::Key_3) << int(Qt::ControlModifier) << 1 << true;
        QTest::newRow("alt 3 is not taken") << true << int(Qt::Key_3) << int(Qt::AltModifier) << 1 << true;
        QTest::newRow("meta 3 is not taken") << true << int(Qt::Key_3) << int(Qt::MetaModifier) << 1 << true;
        QTest::newRow("a key without a use is passed on") << true << int(Qt::Key_Q) << 0 << 1 << true;
        // The same key as in the first row, but without a running show it must not rate the photo.
        QTest::newRow("in the preview keys reach the parent") << false << int(Qt::Key_3) << 0 << 1 << true;
    }

    void keysActOnlyWhileAShowRuns()
    {
        QFETCH(bool, running);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, rating);
        QFETCH(bool, parentGetsIt);
        SlideshowWorkspace fixture;
        const PhotoIds ids = fixture.addColours({kSlideRed});
        QVERIFY(fixture.catalog()->setRating(ids, 1));
        SteppedClock clock;
        // Declared before the player, which becomes its child, so it outlives the player.
        KeyRecorder parent;
        parent.resize(480, 270);
        auto player = makePlayer(fixture, clock, cutOptions(), &parent);
        if (running) {
            START_AND_PLAY(player, ids);
        } else {
            // Puts the photo on the stage without starting a show, which is the state where the
            // keys are not the player's.
            player->setPreviewPhoto(ids[0], 0, 1);
            QTRY_VERIFY(cached(player.get(), ids[0]));
        }
        player->setFocus();
        QTest::keyClick(player.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(fixture.catalog()->photo(ids[0]).rating, rating);
        // Qt passes a key event on to the parent widget when the child ignores it, so the parent's
        // list shows whether the player took the key.
        QCOMPARE(parent.keys.contains(key), parentGetsIt);
        // The player goes before its parent, whose destructor deletes the children it still has.
        player.reset();
    }

    // The photo starts with rating 2, no flag and no label, so each row also checks that the other
    // two values stay as they were. With several keys, the toast expected is that of the last one.
    void editsWithTheirToasts_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("flag");
        QTest::addColumn<int>("rating");
        QTest::newRow("6 sets red") << QList<int>{Qt::Key_6} << "Label set to Red" << "red" << 0 << 2;
        // A label key works as a switch: pressing it again on a photo with that label takes the
        // label away.
        QTest::newRow("6 twice removes red")
            << QList<int>{Qt::Key_6, Qt::Key_6} << "Red label removed" << "" << 0 << 2;
        QTest::newRow("7 sets yellow") << QList<int>{Qt::Key_7} << "Label set to Yellow" << "yellow" << 0 << 2;
        // A photo has one label, so green takes the place of blue and no removal is announced.
        QTest::newRow("8 after 9 sets green")
            << QList<int>{Qt::Key_9, Qt::Key_8} << "Label set to Green" << "green" << 0 << 2;
        QTest::newRow("9 sets blue") << QList<int>{Qt::Key_9} << "Label set to Blue" << "blue" << 0 << 2;
        QTest::newRow("0 removes the rating") << QList<int>{Qt::Key_0} << "Rating removed" << "" << 0 << 0;
        QTest::newRow("3 rates 3") << QList<int>{Qt::Key_3} << "Rating set to 3" << "" << 0 << 3;
        QTest::newRow("P picks") << QList<int>{Qt::Key_P} << "Flagged as Pick" << "" << 1 << 2;
        // P comes first so that there is a flag to remove.
        QTest::newRow("U removes the flag") << QList<int>{Qt::Key_P, Qt::Key_U} << "Flag removed" << "" << 0 << 2;
        QTest::newRow("X rejects") << QList<int>{Qt::Key_X} << "Set as Rejected" << "" << -1 << 2;
    }

    void editsWithTheirToasts()
    {
        QFETCH(QList<int>, keys);
        QFETCH(QString, toast);
        QFETCH(QString, label);
        QFETCH(int, flag);
        QFETCH(int, rating);
        SlideshowWorkspace fixture;
        const PhotoIds ids = fixture.addColours({kSlideRed});
        QVERIFY(fixture.catalog()->setRating(ids, 2));
        SteppedClock clock;
        auto player = makePlayer(fixture, clock, cutOptions());
        START_AND_PLAY(player, ids);
        for (const int key : keys)
            QTest::keyClick(player.get(), Qt::Key(key));
        QCOMPARE(player->toastText(), toast);
        const pk::catalog::PhotoRecord record = fixture.catalog()->photo(ids[0]);
        QCOMPARE(record.label, label);
        // The flag is compared as a number: 1 for a pick, 0 for none, -1 for rejected.
        QCOMPARE(flagValue(record.flag), flag);
        QCOMPARE(record.rating, rating);
        // The toast lasts 1.6 s.
        step(player.get(), clock, 1599);
        // The clock moves only by these steps, so the limit can be checked to the millisecond:
        // still there at 1599, gone at 1600.
        QCOMPARE(player->toastText(), toast);
        step(player.get(), clock, 1);
        QVERIFY(player->toastText().isEmpty());
    }

    void pickingTwiceSaysSoTwice()
    {
        SlideshowWorkspace fixture;
        const PhotoIds ids = fixture.addColours({kSlideRed});
        SteppedClock clock;
        auto player = makePlayer(fixture, clock, cutOptions());
        START_AND_PLAY(player, ids);
        QTest::keyClick(player.get(), Qt::Key_P);
        QCOMPARE(player->toastText(), QStringLiteral("Flagged as Pick"));
        // Longer than the 1600 ms of a toast. With the first toast still up, the check after the
        // second key could not tell a new one from the old.
        step(player.get(), clock, 2000);
        QVERIFY(player->toastText().isEmpty());
        QTest::keyClick(player.get(), Qt::Key_P);
        QCOMPARE(player->toastText(), QStringLiteral("Flagged as Pick"));
        // Unlike a label key, P does not switch back: the photo is still a pick after the second
        // press.
        QCOMPARE(flagValue(fixture.catalog()->photo(ids[0]).flag), 1);
    }

    void removingTheRatingDimsTheStarsAtOnce()
    {
        SlideshowWorkspace fixture;
        const PhotoIds ids = fixture.addColours({kSlideBlue});
        QVERIFY(fixture.catalog()->setRating(ids, 5));
        SteppedClock clock;
        SlideshowOptions options = cutOptions();
        options.rating = {true, 0};
        // Without the shadow, the stars are the text colour on plain blue, and nothing else
        // changes the measured values.
        options.textShadow = false;
        // Yellow is full in the red channel and the blue slide is zero there, so red alone
        // measures how bright the stars are.
        options.textColor = QColor(255, 255, 0);
        auto player = makePlayer(fixture, clock, options);
        START_AND_PLAY(player, ids);
        // The brightest yellow in the top left text band.
        const auto brightest = [&] {
            // Each call takes a new frame, so the same function serves before and after the key.
            const QImage image = frame(player.get());
            int best = 0;
            for (int y = 0; y < 40; ++y)
                for (int x = 0; x < 120; ++x)
                    best = std::max(best, qRed(image.pixel(x, y)));
            return best;
        };
        // With five stars set, at least one pixel must come close to the full 255.
        QVERIFY(brightest() > 240);
        QTest::keyClick(player.get(), Qt::Key_0);
        QCOMPARE(player->toastText(), QStringLiteral("Rating removed"));
        // The clock has not moved since the key, so the dimming cannot be waiting for a later
        // step.
        const int dim = brightest();
        // The stars must be dimmed but not gone: a value near 0 would mean that nothing is drawn,
        // one near 255 that the old rating still shows. The measured value is printed on failure.
        QVERIFY2(dim < 120 && dim > 20, QByteArray::number(dim).constData());
    }

    void aReadOnlyCatalogRefusesTheEdits_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("toast");
        QTest::newRow("rating") << int(Qt::Key_4) << "The rating could not be changed";
        QTest::newRow("flag") << int(Qt::Key_P) << "The flag could not be changed";
        QTest::newRow("label") << int(Qt::Key_6) << "The label could not be changed";
    }

    void aReadOnlyCatalogRefusesTheEdits()
    {
        QFETCH(int, key);
        QFETCH(QString, toast);
        SlideshowWorkspace fixture;
        const PhotoIds ids = fixture.addColours({kSlideRed});
        // The photo is added first, while the catalog can still be written to. The player is made
        // afterwards, on the reopened catalog.
        fixture.reopenReadOnly();
        QVERIFY(fixture.catalog()->isReadOnly());
        SteppedClock clock;
        auto player = makePlayer(fixture, clock, cutOptions());
        START_AND_PLAY(player, ids);
        QTest::keyClick(player.get(), Qt::Key(key));
        QCOMPARE(player->toastText(), toast);
        const pk::catalog::PhotoRecord record = fixture.catalog()->photo(ids[0]);
        // The values of a newly added photo: the refused key must leave no trace in the catalog,
        // whatever the toast says.
        QCOMPARE(record.rating, 0);
        QCOMPARE(flagValue(record.flag), 0);
        QVERIFY(record.label.isEmpty());
        // A refusal stays up no longer than a success message: 1600 ms.
        step(player.get(), clock, 1600);
        QVERIFY(player->toastText().isEmpty());
    }

    void playPauseIconAndThemeChanges()
    {
        SlideshowWorkspace fixture;
        const PhotoIds ids = fixture.addColours({kSlideRed});
        SteppedClock clock;
        auto player = makePlayer(fixture, clock, cutOptions());
        QToolButton *playPause = barButton(player.get(), "PlayPause");
        // The button already shows pause before a show has started.
        QCOMPARE(iconImage(playPause->icon()), expectedIcon("pause"));
        QCOMPARE(iconImage(barButton(player.get(), "Exit")->icon()), expectedIcon("close"));
        START_AND_PLAY(player, ids);
        player->setPaused(true);
        QCOMPARE(iconImage(playPause->icon()), expectedIcon("play"));
        // Makes sure that the two pictures differ at all. If they were the same, the comparisons
        // around this line would prove nothing.
        QVERIFY(iconImage(playPause->icon()) != expectedIcon("pause"));
        player->setPaused(false);
        QCOMPARE(iconImage(playPause->icon()), expectedIcon("pause"));

        // A theme change sets the icons again at once.
        for (QToolButton *button : bar(player.get())->findChildren<QToolButton *>())
            button->setIcon(QIcon());
        // The icons were emptied just before, so a match below can only come from icons set again
        // during this call.
        pk::ui::Theme::apply(*qApp, true);
        // The show is running, so the button must come back with pause and not with play.
        QCOMPARE(iconImage(playPause->icon()), expectedIcon("pause"));
        QCOMPARE(iconImage(barButton(player.get(), "Next")->icon()), expectedIcon("next"));
        // The theme belongs to the whole application and outlasts this test. It is switched after
        // the comparisons, because expectedIcon uses the colour of the current theme.
        pk::ui::Theme::apply(*qApp, false);
    }
};

PK_TEST_CLASS(TestSlideshowControls)
#include "tst_slideshowcontrols.moc"
