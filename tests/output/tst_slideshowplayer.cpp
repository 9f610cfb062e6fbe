// The slideshow player on a real workspace, render service and catalog, with
// photos of flat colours and a clock the test steps: the timeline of a show
// (cuts, fades, opening and closing screens, stepping at the ends, pending
// steps, pausing), its images (tags, preliminary pictures, failures, reloads,
// the cache) and the catalog's changes.
#include "slideshowfixture.h"

#include "services/previewcache.h"
#include "services/slideshowplaylist.h"

#include <QPainter>
#include <QSignalSpy>

using namespace pk::test;
using pk::ui::SlideshowOptions;
using State = SlideshowPlayer::State;

namespace {

// Pure colours keep the channels at 0 or 255, so a blend can be worked out by hand: halfway from
// red to blue is 128, 0, 128.
const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);
const QColor kGreen(0, 255, 0);
const QColor kYellow(255, 255, 0);
// Expected wherever no picture is drawn: on the opening and closing screens, for a failed render
// and before the first image or thumbnail arrives.
const QColor kBlack(0, 0, 0);

} // namespace

// Two kinds of time meet in these tests. The show's own time moves when a test steps its clock,
// while renders arrive through the event loop in real time. So a test first waits with QTRY_VERIFY
// until a photo is cached and only then steps to an exact millisecond; without that wait the
// result would depend on how fast the decoder is. Limits are checked in pairs, one step to the
// last millisecond before a change and one more of 1 ms.
class TestSlideshowPlayer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Follows a whole show of two photos without fades: 1200 ms opening screen, 4000 ms for each
    // slide, 1200 ms closing screen, then Idle.
    void cutsWithOpeningAndClosingScreens()
    {
        SlideshowWorkspace fixture;
        const PhotoIds ids = fixture.addColours({kRed, kBlue});
        SteppedClock clock;
        SlideshowOptions options = cutOptions();
        options.introScreen = true;
        options.endingScreen = true;
        auto player = makePlayer(fixture, clock, options);
        QSignalSpy changed(player.get(), &SlideshowPlayer::slideChanged);
        QSignalSpy finished(player.get(), &SlideshowPlayer::finished);

        QVERIFY(player->start(ids));
        QCOMPARE(player->state(), State::OpeningScreen);
        // The image has to be there before the opening screen runs out, since a slide can be held
        // back by a missing image and would then not begin at exactly 1200 ms.
        QTRY_VERIFY(cached(player.get(), ids[0]));
        step(player.get(), clock, 1199);
        QCOMPARE(player->state(), State::OpeningScreen);
        VERIFY_NEAR(centre(player.get()), kBlack);
        step(player.get(), clock, 1);
        QCOMPARE(player->state(), State::Playing);
        // The opening screen is no slide and emits nothing. The first signal comes with the first
        // photo and carries its id and its index, counted from 0.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).value<PhotoId>(), ids[0]);
        QCOMPARE(changed.at(0).at(1).toInt(), 0);
        VERIFY_NEAR(centre(player.get()), kRed);

        // No fade: the slide stays 4 s and the next one cuts in.
        QTRY_VERIFY(cached(player.get(), ids[1]));
        step(player.get(), clock, 3999);
        QCOMPARE(player->currentPhoto(), ids[0]);
        step(player.get(), clock, 1);
        QCOMPARE(player->currentPhoto(), ids[1]);
        VERIFY_NEAR(centre(player.get()), kBlue);

        // After the last slide the closing screen lasts 1.2 s.
        step(player.get(), clock, 4000);
        QCOMPARE(player->state(), State::ClosingScreen);
        VERIFY_NEAR(centre(player.get()), kBlack);
        step(player.get(), clock, 1199);
        // The finished signal belongs to the end of the closing screen at 1200 ms, not to the end
        // of the last slide, so at 1199 ms it must not have come.
        QCOMPARE(finished.count(), 0);
        step(player.get(), clock, 1);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(player->state(), State::Idle);
        // A tick timer left running would keep waking the player after the show has ended.
        QVERIFY(!playerTimer(player.get(), "slideshow.tickTimer")->isActive());
    }

    // With the default options a fade takes 1 s and the slide then stays 4 s. Red fades in from 0
    // to 1000 ms and stays until 5000, blue fades in until 6000 and stays until 10000, where green
    // takes over.
    void crossFadeBlendsAndTheSlideStaysAfterIt()
    {
        SlideshowWorkspace fixture;
        const PhotoIds ids = fixture.addColours({kRed, kBlue, kGreen, kYellow});
        SteppedClock clock;
        auto player = makePlayer(fixture, clock, SlideshowOptions());
        START_AND_PLAY(player, ids);
        // The first slide fades in from the backdrop.
        step(player.get(), clock, 500);
        const QRgb halfIn = centre(player.get());
        // Half of 255 is about 128; the range from 101 to 159 leaves room for rounding and for
        // JPEG colours that are slightly off.
        QVERIFY2(qRed(halfIn) > 100 && qRed(halfIn) < 160, describe(halfIn).constData());
        step(player.get(), clock, 500);
        VERIFY_NEAR(centre(player.get()), kRed);

        QTRY_VERIFY(cached(player.get(), ids[1]));
        step(player.get(), clock, 4000);
        // The current photo changes when the fade begins, not when it ends, although the picture
        // is still fully red at this moment.
        QCOMPARE(player->currentPhoto(), ids[1]);
        step(player.get(), clock, 500);
        VERIFY_NEAR(centre(player.get()), QColor(128, 0, 128));
        step(player.get(), clock, 500);
        VERIFY_NEAR(centre(player.get()), kBlue);

        QTRY_VERIFY(cached(player.get(), ids[2]));
        // The 4 s count from the end of the fade. If they counted from its beginning, the third
        // photo would already have come after 3000 ms here.
        step(player.get(), clock, 3999);
        QCOMPARE(player->currentPhoto(), ids[1]);
        step(player.get(), clock, 1);
        QCOMPARE(player->currentPhoto(), ids[2]);
    }

    // The rows describe a show of two photos, started on the last or the first one, and a single
    // key press. An expectedIndex of -1 stands for no current photo. States and keys travel as int
    // columns.
    void steppingAtTheEnds_data()
    {
        QTest::addColumn<bool>("repeat");
        QTest::addColumn<bool>("endingScreen");
        QTest::addColumn<bool>("atLast");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("expectedIndex");
        QTest::addColumn<int>("expectedState");
        // Without a closing screen the show ends at once, and the last photo stays on as a still
        // preview, hence index 1 rather than -1.
        QTest::newRow("Right on the last ends the show") << false << false << true << int(Qt::Key_Right) << 1
                                                         << int(State::Preview);
        // The closing screen has no current photo. The show is still running there, so the test
        // expects no finished signal in this row.
        QTest::newRow("Right on the last opens the closing screen")
            << false << true << true << int(Qt::Key_Right) << -1 << int(State::ClosingScreen);
        // With repeat the step goes from index 1 round to index 0 and the show keeps playing; the
        // row for Left goes from 0 to 1 in the same way.
        QTest::newRow("Right on the last wraps with repeat")
            << true << false << true << int(Qt::Key_Right) << 0 << int(State::Playing);
        QTest::newRow("Left on the first does nothing") << false << false << false << int(Qt::Key_Left) << 0
                                                        << int(State::Playing);
        QTest::newRow("Left on the first wraps with repeat")
            << true << false << false << int(Qt::Key_Left) << 1 << int(State::Playing);
    }

    void steppingAtTheEnds()
    {
        QFETCH(bool, repeat);
        QFETCH(bool, endingScreen);
        QFETCH(bool, atLast);
        QFETCH(int, key);
        QFETCH(int, expectedIndex);
        QFETCH(int, expectedState);
        SlideshowWorkspace fixture;
        const PhotoIds ids = fixture.addColours({kRed, kBlue});
        SteppedClock clock;
        SlideshowOptions options = cutOptions();
        options.repeat = repeat;
        options.endingScreen = endingScreen;
        auto player = makePlayer(fixture, clock, options);
        QSignalSpy finished(player.get(), &SlideshowPlayer::finished);
        START_AND_PLAY(player, ids, atLast ? ids[1] : ids[0]);
        QTest::keyClick(player.get(), Qt::Key(key));
        // A player without a current photo reports id 0, so -1 is turned into 0 instead of being
        // used as an index.
        const PhotoId expected = expectedIndex < 0 ? 0 : ids[expectedIndex];
        // The step may have to wait for the target's image, so the photo is polled. State and
        // signal count are read after it, once the step is done.
        QTRY_COMPARE(player->currentPhoto(), expected);
        QCOMPARE(int(player->state()), expectedState);
        // Of the expected states only Preview means that the show is over; Playing and
        // ClosingScreen must not have emitted finished.
        QCOMPARE(finished.count(), expectedState == int(State::Preview) ? 1 : 0);
    }

    // A step to a photo whose image is missing is remembered and carried out when the image
    // arrives. Until then the old slide stays, with no signal and no black picture.
    void aPendingStepWaitsForItsImage()
    {
        SlideshowWorkspace fixture;
        fixture.renders()->setDecoder(fixture.held.function());
        const PhotoId red = fixture.addJpeg(QStringLiteral("red.jpg"), kRed);
        const PhotoId slow = fixture.addJpeg(QStringLiteral("held-blue.jpg"), kBlue);
        SteppedClock clock;
        auto player = makePlayer(fixture, clock, cutOptions());
        QSignalSpy changed(player.get(), &SlideshowPlayer::slideChanged);
        START_AND_PLAY(player, {red, slow});
        // Waits until the decoder is really holding the second photo, so that the key press is
        // certain to find its image missing.
        QTRY_COMPARE(fixture.held.waiting(), 1);

        QTest::keyClick(player.get(), Qt::Key_Right);
        // With cuts a finished step would show at once, so red after 100 ms proves that the step
        // is pending and not just fading.
        step(player.get(), clock, 100);
        QCOMPARE(player->currentPhoto(), red);
        QCOMPARE(changed.count(), 1);
        VERIFY_NEAR(centre(player.get()), kRed);

        fixture.held.release();
        // The clock is not stepped again after the release: the arrival of the image completes the
        // step, not the slide's time running out.
        QTRY_COMPARE(player->currentPhoto(), slow);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.at(1).at(0).value<PhotoId>(), slow);
        QCOMPARE(changed.at(1).at(1).toInt(), 1);
        VERIFY_NEAR(centre(player.get()), kBlue);
    }

    // Show time stands still during a pause. The pause falls 300 ms into the 1 s fade, lasts 60500
    // ms on the clock and must count for nothing: the next photo is due after 700 + 4000 ms of
    // played time.
    void pausingFreezesTimeAndResumingContinues()
    {
        SlideshowWorkspace fixture;
        // Blue in the right quarter, so the zoom moves the edge.
        QImage halves(160, 120, QImage::Format_RGB32);
        halves.fill(kRed);
        {
            // The inner block destroys the painter, so that painting has ended before the image is
            // handed to the fixture.
            QPainter painter(&halves);
            painter.fillRect(120, 0, 40, 120, kBlue);
        }
        const PhotoIds ids{fixture.addImage(QStringLiteral("halves.jpg"), halves),
                           fixture.addJpeg(QStringLiteral("blue.jpg"), kBlue)};
        SteppedClock clock;
        SlideshowOptions options;
        options.panZoom = true;
        auto player = makePlayer(fixture, clock, options);
        QSignalSpy paused(player.get(), &SlideshowPlayer::pausedChanged);
        START_AND_PLAY(player, ids);
        step(player.get(), clock, 300);

        QTest::keyClick(player.get(), Qt::Key_Space);
        QVERIFY(player->isPaused());
        QCOMPARE(paused.count(), 1);
        QCOMPARE(player->toastText(), QStringLiteral("Paused"));
        // Taken with the "Paused" toast on it. The later comparisons cover the whole frame, so
        // they also show that this toast does not run out during the pause.
        const QImage before = frame(player.get());
        step(player.get(), clock, 500);
        QCOMPARE(frame(player.get()), before);
        step(player.get(), clock, 60000);
        QCOMPARE(player->currentPhoto(), ids[0]);
        QCOMPARE(frame(player.get()), before);

        // Resuming after a minute goes on where it stood.
        QTest::keyClick(player.get(), Qt::Key_Space);
        QVERIFY(!player->isPaused());
        QCOMPARE(paused.count(), 2);
        QCOMPARE(paused.at(1).at(0).toBool(), false);
        QCOMPARE(player->toastText(), QStringLiteral("Playing"));
        // The same picture, but for the toast near the bottom.
        const QImage after = frame(player.get());
        // The comparison is exact and taken before the clock moves. Any paused time leaking into
        // the fade or the zoom would change pixels in the upper half.
        QCOMPARE(after.copy(0, 0, after.width(), after.height() / 2),
                 before.copy(0, 0, before.width(), before.height() / 2));
        // And the motion goes on from there.
        step(player.get(), clock, 600);
        QVERIFY(frame(player.get()).copy(0, 0, after.width(), after.height() / 2)
                != after.copy(0, 0, after.width(), after.height() / 2));
        // The toast lasts 900 ms from resuming: 600 + 299 is the last millisecond with text, and
        // one more clears it.
        step(player.get(), clock, 299);
        QCOMPARE(player->toastText(), QStringLiteral("Playing"));
        step(player.get(), clock, 1);
        QVERIFY(player->toastText().isEmpty());
        // The fade-in had 700 ms left and the slide then its 4 s, of which
        // 200 ms have gone.
        QTRY_VERIFY(cached(player.get(), ids[1]));
        // Since resuming, 900 ms have been played: 700 finished the fade and 200 belong to the
        // slide. That leaves 3800 ms of its 4000, stepped here as 3799 and 1.
        step(player.get(), clock, 3799);
        QCOMPARE(player->currentPhoto(), ids[0]);
        step(player.get(), clock, 1);
        QCOMPARE(player->currentPhoto(), ids[1]);
    }

    // During a pause a step takes effect at once for the current photo and its signal, while the
    // picture stays as it was until the show resumes.
    void rightWhilePausedChangesTheSlideButNotThePicture()
    {
        SlideshowWorkspace fixture;
        const PhotoIds ids = fixture.addColours({kRed, kBlue});
        SteppedClock clock;
        auto player = makePlayer(fixture, clock, SlideshowOptions());
        START_AND_PLAY(player, ids);
        step(player.get(), clock, 1000);
        // The second image must be there before the key press, or the step would be pending and
        // the signal would not come immediately.
        QTRY_VERIFY(cached(player.get(), ids[1]));
        player->setPaused(true);
        QSignalSpy changed(player.get(), &SlideshowPlayer::slideChanged);
        QTest::keyClick(player.get(), Qt::Key_Right);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(player->currentPhoto(), ids[1]);
        step(player.get(), clock, 700);
        // If the fade ran during the pause, it would be at 700 of 1000 ms here and the centre
        // mostly blue.
        VERIFY_NEAR(centre(player.get()), kRed);
        // The fade begins on resume.
        player->setPaused(false);
        // A full second after resuming gives pure blue, which is one whole fade.
        step(player.get(), clock, 1000);
        VERIFY_NEAR(centre(player.get()), kBlue);
    }

    // Starting over a running show closes the first one properly: its finished signal comes once,
    // before the first slide of the second show, so listeners never see the slides of two shows
    // mixed.
    void startingAgainFinishesTheFirstShow()
    {
        SlideshowWorkspace fixture;
        const PhotoIds ids = fixture.addColours({kRed, kBlue});
        SteppedClock clock;
        auto player = makePlayer(fixture, clock, cutOptions());
        QStringList log;
        connect(player.get(), &SlideshowPlayer::finished, this, [&] { log << QStringLiteral("finished"); });
        // Logs 0 for the first photo and 1 for anything else, which is enough to tell the two
        // shows apart because the second starts on ids[1].
        connect(player.get(), &SlideshowPlayer::slideChanged, this,
                [&](PhotoId id) { log << QStringLiteral("slide %1").arg(id == ids[0] ? 0 : 1); });
        START_AND_PLAY(player, ids);
        QVERIFY(player->start(ids, ids[1]));
        QTRY_COMPARE(player->currentPhoto(), ids[1]);
        // The extra parentheses are needed because the preprocessor would take the commas inside
        // the braces as separators of macro arguments.
        QCOMPARE(log, (QStringList{"slide 0", "finished", "slide 1"}));
        QVERIFY(player->isRunning());
    }

    // After stop() the photo becomes a still with its overlays, independent of the clock. A second
    // stop() has no show to end and must not emit finished again.
    void stopKeepsTheLastPhotoWithItsOverlays()
    {
        SlideshowWorkspace fixture;
        const PhotoIds ids = fixture.addColours({kRed});
        SteppedClock clock;
        SlideshowOptions options = cutOptions();
        options.counter = {true, 5};
        auto player = makePlayer(fixture, clock, options);
        START_AND_PLAY(player, ids);
        QSignalSpy finished(player.get(), &SlideshowPlayer::finished);
        player->stop();
        QCOMPARE(finished.count(), 1);
        QCOMPARE(player->state(), State::Preview);
        QCOMPARE(player->currentPhoto(), ids[0]);
        const QImage still = frame(player.get());
        // The frame is 480 by 270 pixels, so this is its middle, away from the counter.
        VERIFY_NEAR(still.pixel(240, 135), kRed);
        // The counter "1 / 1" in the bottom right corner of the text area.
        int ink = 0;
        // The photo is red with almost no green, so pixels with both channels above 200 can only
        // come from the light text of the counter.
        for (int y = 200; y < 270; ++y)
            for (int x = 400; x < 480; ++x)
                ink += qRed(still.pixel(x, y)) > 200 && qGreen(still.pixel(x, y)) > 200 ? 1 : 0;
        QVERIFY(ink > 0);
        // Time no longer moves it.
        clock.time += 20000;
        // The clock is moved without a step, and the new frame must match to the pixel: drawing a
        // still may not depend on the time.
        QCOMPARE(frame(player.get()), still);
        player->stop();
        QCOMPARE(finished.count(), 1);
    }

    // Closing the window has the effect of a stop. The finished signal has been sent by the time
    // close() returns, so no waiting is needed.
    void closingTheWindowEndsTheShow()
    {
        SlideshowWorkspace fixture;
        const PhotoIds ids = fixture.addColours({kRed, kBlue});
        SteppedClock clock;
        auto player = makePlayer(fixture, clock, cutOptions());
        QSignalSpy finished(player.get(), &SlideshowPlayer::finished);
        START_AND_PLAY(player, ids);
        QVERIFY(player->close());
        QCOMPARE(finished.count(), 1);
        QVERIFY(!player->isRunning());
        QVERIFY(!player->isVisible());
    }

    // Both players listen to the same render service and each receives the results meant for the
    // other. The tag prefix, which differs between players, decides whose result it is.
    void playersTakeOnlyTheirOwnResults()
    {
        SlideshowWorkspace fixture;
        const PhotoIds ids = fixture.addColours({kRed, kBlue});
        SteppedClock clock;
        auto first = makePlayer(fixture, clock, SlideshowOptions());
        auto second = makePlayer(fixture, clock, SlideshowOptions());
        QVERIFY(first->tagPrefix().startsWith(QStringLiteral("slideshow/")));
        QVERIFY(first->tagPrefix().endsWith(QLatin1Char('/')));
        // The middle part is the player's address in hexadecimal, which is unique among players
        // that exist at the same time.
        QCOMPARE(first->tagPrefix(), QStringLiteral("slideshow/%1/").arg(quintptr(first.get()), 0, 16));
        QVERIFY(first->tagPrefix() != second->tagPrefix());

        first->setPreviewPhoto(ids[0], 0, 2);
        second->setPreviewPhoto(ids[1], 1, 2);
        QTRY_VERIFY(cached(first.get(), ids[0]) && cached(second.get(), ids[1]));
        QCOMPARE(first->cachedPhotos(), PhotoIds{ids[0]});
        QCOMPARE(second->cachedPhotos(), PhotoIds{ids[1]});
        VERIFY_NEAR(centre(first.get()), kRed);
        VERIFY_NEAR(centre(second.get()), kBlue);

        // A result for the second player's photo under another tag changes nothing.
        pk::services::RenderResult stray;
        stray.tag = QStringLiteral("print-preview/%1").arg(ids[0]);
        // The stray result carries the id of the photo the first player is showing. The player
        // must therefore judge by the tag; going by the photo id alone would turn its picture
        // green.
        stray.photo = ids[0];
        stray.image = QImage(64, 48, QImage::Format_RGB32);
        stray.image.fill(kGreen);
        Q_EMIT fixture.renders()->renderFinished(stray);
        // The second attempt is harder: the form of the tag is right and the photo is too, but the
        // prefix is the other player's.
        stray.tag = second->tagPrefix() + QString::number(ids[0]);
        Q_EMIT fixture.renders()->renderFinished(stray);
        VERIFY_NEAR(centre(first.get()), kRed);
        QCOMPARE(first->cachedPhotos(), PhotoIds{ids[0]});
    }

    // A raw file gives two results, first its embedded preview and later the full decode. The
    // order of quality holds whatever the order of arrival: a final picture is never replaced by a
    // preliminary one.
    void rawPreviewShowsFirstAndTheFinalReplacesIt()
    {
        SlideshowWorkspace fixture;
        fixture.renders()->setDecoder(fixture.held.function());
        const PhotoId raw = fixture.addDng(QStringLiteral("held-raw.dng"), kGreen);
        SteppedClock clock;
        auto player = makePlayer(fixture, clock, SlideshowOptions());
        player->setPreviewPhoto(raw, 0, 1);
        // The embedded preview comes while the decode is held.
        QTRY_VERIFY(cached(player.get(), raw));
        VERIFY_NEAR(centre(player.get()), kGreen);
        fixture.held.release();
        QTRY_VERIFY(!near(centre(player.get()), kGreen));
        const QRgb final = centre(player.get());
        // The embedded preview is green, while the decoded picture is close to grey. Red and green
        // less than 30 apart shows that the final picture has taken its place.
        QVERIFY2(std::abs(qRed(final) - qGreen(final)) < 30, describe(final).constData());

        // A preliminary picture after the final one is ignored.
        pk::services::RenderResult late;
        // The tag and the photo are correct, so the preliminary flag is all that distinguishes
        // this result from one the player should take.
        late.tag = player->tagPrefix() + QString::number(raw);
        late.photo = raw;
        late.preliminary = true;
        late.fromEmbeddedPreview = true;
        late.image = QImage(160, 120, QImage::Format_RGB888);
        late.image.fill(kGreen);
        Q_EMIT fixture.renders()->renderFinished(late);
        QCOMPARE(centre(player.get()), final);
    }

    // A thumbnail fills the gap while no render is there. It is used only for the photo on screen
    // and only until the render arrives.
    void aThumbnailStandsInUntilTheRenderArrives()
    {
        SlideshowWorkspace fixture;
        fixture.renders()->setDecoder(fixture.held.function());
        // A raw file without embedded preview: its thumbnail and its render
        // both wait for the held decode.
        const PhotoId slow = fixture.addDng(QStringLiteral("held-raw.dng"), QColor());
        const PhotoId other = fixture.addJpeg(QStringLiteral("red.jpg"), kRed);
        SteppedClock clock;
        auto player = makePlayer(fixture, clock, SlideshowOptions());
        player->setPreviewPhoto(slow, 0, 1);
        // The thumbnail and the render may reach the decoder at different moments, so one waiting
        // call is enough to go on.
        QTRY_VERIFY(fixture.held.waiting() >= 1);
        QVERIFY(!cached(player.get(), slow));
        VERIFY_NEAR(centre(player.get()), kBlack);
        QImage thumbnail(40, 30, QImage::Format_RGB32);
        thumbnail.fill(kGreen);
        // A thumbnail of another photo is not taken.
        Q_EMIT fixture.workspace->previewCache()->thumbnailReady(other, thumbnail);
        VERIFY_NEAR(centre(player.get()), kBlack);
        Q_EMIT fixture.workspace->previewCache()->thumbnailReady(slow, thumbnail);
        VERIFY_NEAR(centre(player.get()), kGreen);
        fixture.held.release();
        QTRY_VERIFY(cached(player.get(), slow));
        const QRgb final = centre(player.get());
        QVERIFY2(!near(final, kGreen) && std::abs(qRed(final) - qGreen(final)) < 30, describe(final).constData());
        // Once the render is there, a late thumbnail changes nothing.
        Q_EMIT fixture.workspace->previewCache()->thumbnailReady(slow, thumbnail);
        // Compared exactly, because even a slight trace of the green thumbnail would mean that it
        // was drawn again.
        QCOMPARE(centre(player.get()), final);
    }

    // A failed render must not block the show as a pending image does: the slide begins, shows its
    // overlays on black and lasts its normal 4 s.
    void aFailedRenderShowsTheOverlaysForTheSlideTime()
    {
        SlideshowWorkspace fixture;
        const PhotoId missing = fixture.addJpeg(QStringLiteral("missing.jpg"), kRed, false);
        const PhotoId blue = fixture.addJpeg(QStringLiteral("blue.jpg"), kBlue);
        SteppedClock clock;
        SlideshowOptions options = cutOptions();
        options.fileName = {true, 1};
        auto player = makePlayer(fixture, clock, options);
        START_AND_PLAY(player, {missing, blue});
        QCOMPARE(player->currentPhoto(), missing);
        const QImage shown = frame(player.get());
        VERIFY_NEAR(shown.pixel(240, 135), kBlack);
        int ink = 0;
        // Counts bright pixels in the top middle of the frame, where the file name is expected.
        // The background is black, so they must come from the text.
        for (int y = 0; y < 60; ++y)
            for (int x = 140; x < 340; ++x)
                ink += qGray(shown.pixel(x, y)) > 128 ? 1 : 0;
        QVERIFY(ink > 0);
        QTRY_VERIFY(cached(player.get(), blue));
        step(player.get(), clock, 3999);
        QCOMPARE(player->currentPhoto(), missing);
        step(player.get(), clock, 1);
        QCOMPARE(player->currentPhoto(), blue);
    }

    // A burst of resizes restarts a single-shot timer of 160 ms, so that only the last size is
    // rendered instead of all ten.
    void resizesLeadToOneReload()
    {
        SlideshowWorkspace fixture;
        const PhotoIds ids = fixture.addColours({kRed});
        SteppedClock clock;
        auto player = makePlayer(fixture, clock, SlideshowOptions());
        const QString tag = player->tagPrefix() + QString::number(ids[0]);
        QList<QSize> finals;
        connect(fixture.renders(), &pk::services::RenderService::renderFinished, this,
                [&](const pk::services::RenderResult &result) {
                    // Preliminary results and those with other tags are left out, so that the list
                    // counts only finished renders of this photo.
                    if (result.tag == tag && !result.preliminary)
                        finals << result.image.size();
                });
        player->setPreviewPhoto(ids[0], 0, 1);
        QTRY_COMPARE(finals.size(), 1);
        QTimer *reload = playerTimer(player.get(), "slideshow.reloadTimer");
        QCOMPARE(reload->interval(), 160);
        QVERIFY(reload->isSingleShot());
        for (int i = 1; i <= 10; ++i) {
            player->resize(480 + 20 * i, 270 + 10 * i);
            // The new width is awaited in each round, so that the player has handled the resize
            // before the timer is checked.
            QTRY_COMPARE(player->width(), 480 + 20 * i);
            QVERIFY(reload->isActive());
        }
        QTRY_COMPARE(finals.size(), 2);
        QVERIFY(!reload->isActive());
        QSignalSpy more(fixture.renders(), &pk::services::RenderService::renderFinished);
        // Waits 400 ms of real time, well beyond the timer's 160, so a second reload would have
        // shown itself by then.
        QVERIFY(!more.wait(400));
        QCOMPARE(finals.size(), 2);
    }

    // The player loads one photo ahead, so at index 7 it has loaded indices 0 to 8. Old images
    // must go, or a long show would fill the memory.
    void theCacheKeepsOnlyThePhotosInUse()
    {
        SlideshowWorkspace fixture;
        QList<QColor> colours;
        for (int i = 0; i < 12; ++i)
            colours << QColor(20 * i, 100, 200 - 10 * i);
        const PhotoIds ids = fixture.addColours(colours);
        SteppedClock clock;
        SlideshowOptions options = cutOptions();
        options.repeat = true;
        auto player = makePlayer(fixture, clock, options);
        START_AND_PLAY(player, ids);
        for (int k = 1; k <= 7; ++k) {
            QTRY_VERIFY(cached(player.get(), ids[k]));
            step(player.get(), clock, 4000);
            QCOMPARE(player->currentPhoto(), ids[k]);
        }
        // Nine images: all but the first, the previous, the current and the next go.
        QTRY_VERIFY(cached(player.get(), ids[8]));
        PhotoIds kept = player->cachedPhotos();
        // The order of the cached photos is not part of the check. Sorting relies on the fixture
        // giving out rising ids, as the expected list is in the order of adding.
        std::sort(kept.begin(), kept.end());
        QCOMPARE(kept, (PhotoIds{ids[0], ids[6], ids[7], ids[8]}));
    }

    // When the photo on screen leaves the catalog, the show moves to its successor and drops the
    // removed one from both playlist and cache, without ending.
    void removingThePhotoOnScreenContinuesTheShow()
    {
        SlideshowWorkspace fixture;
        const PhotoIds ids = fixture.addColours({kRed, kBlue, kGreen});
        SteppedClock clock;
        auto player = makePlayer(fixture, clock, cutOptions());
        QSignalSpy finished(player.get(), &SlideshowPlayer::finished);
        START_AND_PLAY(player, ids);
        QVERIFY(fixture.catalog()->removePhotos({ids[0]}));
        // Polled because the next image may still be rendering when the photo is removed.
        QTRY_COMPARE(player->currentPhoto(), ids[1]);
        QCOMPARE(player->state(), State::Playing);
        QVERIFY(!cached(player.get(), ids[0]));
        QCOMPARE(player->playlist()->order(), (PhotoIds{ids[1], ids[2]}));
        QCOMPARE(finished.count(), 0);
        VERIFY_NEAR(centre(player.get()), kBlue);
    }

    void removingTheLastPhotoEndsTheShow()
    {
        SlideshowWorkspace fixture;
        const PhotoIds ids = fixture.addColours({kRed});
        SteppedClock clock;
        auto player = makePlayer(fixture, clock, cutOptions());
        QSignalSpy finished(player.get(), &SlideshowPlayer::finished);
        START_AND_PLAY(player, ids);
        QVERIFY(fixture.catalog()->removePhotos(ids));
        // Checked without waiting: with nothing left to show, the show ends while removePhotos()
        // is still running.
        QCOMPARE(finished.count(), 1);
        QVERIFY(!player->isRunning());
    }

    // Without a workspace no image can be loaded. A show with photos is accepted but stays in
    // Waiting however much time passes, while an empty list is refused in any state.
    void withoutAWorkspaceAShowWaits()
    {
        SteppedClock clock;
        SlideshowPlayer player;
        player.setClock(clock.function());
        player.resize(320, 180);
        player.show();
        QVERIFY(QTest::qWaitForWindowExposed(&player));
        QVERIFY(!player.start({}));
        QCOMPARE(player.state(), State::Idle);
        // The ids need not exist, as there is no catalog to look them up in.
        QVERIFY(player.start({41, 42}));
        QCOMPARE(player.state(), State::Waiting);
        step(&player, clock, 10000);
        QCOMPARE(player.state(), State::Waiting);
        QTest::keyClick(&player, Qt::Key_3);
        QVERIFY(player.toastText().isEmpty());
        // The empty list leaves a running show alone too.
        QVERIFY(!player.start({}));
        QCOMPARE(player.state(), State::Waiting);
    }

    // Setting options that are equal, within a small tolerance, must not overwrite the playlist.
    // The test puts 9.0 into the playlist as a marker: it survives the equal options and gives way
    // to the 3.5 of the changed ones.
    void equalOptionsChangeNothing()
    {
        SlideshowPlayer player;
        SlideshowOptions options;
        options.slideDuration = 3.0;
        player.setOptions(options);
        QCOMPARE(player.playlist()->slideDuration, 3.0);
        player.playlist()->slideDuration = 9.0;
        SlideshowOptions same = options;
        // Differs from 3.0 by about 3e-12, which a double can represent, so a plain comparison
        // with == would take it for a change.
        same.slideDuration = 3.0 * (1.0 + 1e-12);
        player.setOptions(same);
        QCOMPARE(player.playlist()->slideDuration, 9.0);
        same.slideDuration = 3.5;
        player.setOptions(same);
        QCOMPARE(player.playlist()->slideDuration, 3.5);
    }

    void theWorkspaceGoingAwayStopsTheShow()
    {
        // Held by pointer so that the workspace can be destroyed while the player lives on; as a
        // plain local it would outlive the player declared after it.
        auto fixture = std::make_unique<SlideshowWorkspace>();
        const PhotoIds ids = fixture->addColours({kRed, kBlue});
        SteppedClock clock;
        auto player = makePlayer(*fixture, clock, cutOptions());
        QSignalSpy finished(player.get(), &SlideshowPlayer::finished);
        START_AND_PLAY(player, ids);
        fixture.reset();
        QCOMPARE(finished.count(), 1);
        QVERIFY(!player->isRunning());
        // The player must not keep a dangling pointer: its workspace reads as null once the object
        // is gone.
        QVERIFY(!player->workspace());
        // Neither call has a result to check. They make the player tick and paint once more, which
        // would crash if it still used the destroyed workspace.
        step(player.get(), clock, 5000);
        frame(player.get());
    }

    // The fade is not cut down to the length of the slide. The first photo fades in for 10000 ms
    // and then stays its 500 ms, so the change comes at 10500.
    void aShortSlideWithALongFade()
    {
        SlideshowWorkspace fixture;
        const PhotoIds ids = fixture.addColours({kRed, kBlue});
        SteppedClock clock;
        SlideshowOptions options;
        options.slideDuration = 0.5;
        options.fadeDuration = 10;
        auto player = makePlayer(fixture, clock, options);
        START_AND_PLAY(player, ids);
        QTRY_VERIFY(cached(player.get(), ids[1]));
        step(player.get(), clock, 10000);
        step(player.get(), clock, 499);
        QCOMPARE(player->currentPhoto(), ids[0]);
        VERIFY_NEAR(centre(player.get()), kRed);
        step(player.get(), clock, 1);
        QCOMPARE(player->currentPhoto(), ids[1]);
        // Halfway through the 10 s fade the picture is an even mix of red and blue, although ten
        // times the slide's own duration has passed.
        step(player.get(), clock, 5000);
        VERIFY_NEAR(centre(player.get()), QColor(128, 0, 128));
    }
};

PK_TEST_CLASS(TestSlideshowPlayer)
#include "tst_slideshowplayer.moc"
