// Stepping, looping, removing and the seeded shuffle of the slideshow order.
#include "services/slideshowplaylist.h"
#include "testmain.h"

#include <QSignalSpy>
#include <QTest>

using pk::catalog::PhotoId;
using pk::catalog::PhotoIds;
using pk::services::SlideshowPlaylist;

namespace {

// Records "id@position" for currentChanged and "finished".
class PlayLog : public QObject
{
public:
    // Both signals go into one list, so a test can check their order relative to each other, which
    // two separate signal spies would not show.
    explicit PlayLog(SlideshowPlaylist *playlist)
    {
        // The log is the context object, so the connection ends with it. It lives in the
        // playlist's thread, so entries are added during the call that emits them and a test can
        // read the list right after a step.
        connect(playlist, &SlideshowPlaylist::currentChanged, this,
                [this](PhotoId id, int position) { log << QStringLiteral("%1@%2").arg(id).arg(position); });
        connect(playlist, &SlideshowPlaylist::finished, this, [this] { log << QStringLiteral("finished"); });
    }
    QStringList log;
};

// Both ends are included: range(1, 5) gives 1, 2, 3, 4, 5. A first id above the last gives an
// empty list.
PhotoIds range(PhotoId first, PhotoId last)
{
    PhotoIds ids;
    for (PhotoId id = first; id <= last; ++id)
        ids.append(id);
    return ids;
}

} // namespace

// Each slot builds its own playlist, so no position, seed or order passes from one test to
// another.
class SlideshowPlaylistTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaults()
    {
        SlideshowPlaylist playlist;
        QVERIFY(!playlist.loop);
        QCOMPARE(playlist.slideDuration, 4.0);
        QCOMPARE(playlist.fadeDuration, 0.6);
        // Position -1 means that no photo is current yet, and currentId() then answers 0. Later
        // tests use this pair to recognise a playlist that has not been started.
        QCOMPARE(playlist.position(), -1);
        QCOMPARE(playlist.currentId(), PhotoId(0));
    }

    // A script of steps, each written as "next", "previous", "peek", "back"
    // (peekPrevious) or "start N", with the value each returns and every signal on the way.
    void stepping_data()
    {
        // The values of each row below are streamed in the order of these columns, so a new column
        // needs a value at the same place in every row.
        QTest::addColumn<PhotoIds>("photos");
        QTest::addColumn<bool>("loop");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QList<PhotoId>>("returns");
        QTest::addColumn<QStringList>("signals");
        QTest::addColumn<int>("finalPosition");

        // The fourth "next" returns 0 and reports "finished" but leaves the position at 2. That is
        // why "previous" then gives photo 2 at position 1 and not photo 3 again. The "peek" before
        // it returns 0 without a signal.
        QTest::newRow("through to the end without loop, then back")
            << PhotoIds{1, 2, 3} << false
            << QStringList{"next", "next", "next", "peek", "next", "previous"}
            << QList<PhotoId>{1, 2, 3, 0, 0, 2}
            << QStringList{"1@0", "2@1", "3@2", "finished", "2@1"} << 1;
        // From position 2 of three, "next" wraps to 0 and "previous" wraps back to 2. "peek"
        // already answers 1 without moving, and "finished" is not reported while looping.
        QTest::newRow("loop wraps forward and back")
            << PhotoIds{1, 2, 3} << true << QStringList{"start 3", "peek", "next", "previous"}
            << QList<PhotoId>{3, 1, 1, 3} << QStringList{"3@2", "1@0", "3@2"} << 2;
        // Without loop there is nothing before position -1, so the call returns 0, stays silent
        // and leaves the position at -1.
        QTest::newRow("previous before the start without loop")
            << PhotoIds{1, 2, 3} << false << QStringList{"previous"} << QList<PhotoId>{0}
            << QStringList{} << -1;
        // The step back is counted from position -1 itself: -1 - 1 + 5 = 3, which holds photo 4.
        QTest::newRow("previous before the start with loop")
            << PhotoIds{1, 2, 3, 4, 5} << true << QStringList{"previous"} << QList<PhotoId>{4}
            << QStringList{"4@3"} << 3;
        QTest::newRow("start with 0 begins at the first")
            << PhotoIds{1, 2, 3} << false << QStringList{"start 0"} << QList<PhotoId>{1}
            << QStringList{"1@0"} << 0;
        // Id 8 is not in the list, so the show starts at position 0. The following peek returns 2,
        // which confirms the place it started from.
        QTest::newRow("start with an unknown id begins at the first")
            << PhotoIds{1, 2, 3} << false << QStringList{"start 8", "peek"} << QList<PhotoId>{1, 2}
            << QStringList{"1@0"} << 0;
        // Loop is on here, yet an empty list cannot wrap: each step returns 0 and the position
        // stays -1. The four steps together report "finished" once.
        QTest::newRow("empty playlist")
            << PhotoIds{} << true << QStringList{"start 1", "peek", "previous", "next"}
            << QList<PhotoId>{0, 0, 0, 0} << QStringList{"finished"} << -1;
        // At positions -1 and 0 there is no photo to look back at, so the answer is 0. At position
        // 2 it is photo 2, and the final position of 2 shows that looking back does not move.
        QTest::newRow("peek back without loop")
            << PhotoIds{1, 2, 3} << false << QStringList{"back", "next", "back", "next", "next", "back"}
            << QList<PhotoId>{0, 1, 0, 2, 3, 2} << QStringList{"1@0", "2@1", "3@2"} << 2;
        // Looking back gives the last photo both before the start and from position 0. From
        // position 1 it gives photo 1 in the ordinary way.
        QTest::newRow("peek back with loop wraps to the last")
            << PhotoIds{1, 2, 3} << true << QStringList{"back", "next", "back", "next", "back"}
            << QList<PhotoId>{3, 1, 3, 2, 1} << QStringList{"1@0", "2@1"} << 1;
        QTest::newRow("peek back on an empty playlist")
            << PhotoIds{} << true << QStringList{"back"} << QList<PhotoId>{0} << QStringList{} << -1;
    }

    void stepping()
    {
        QFETCH(PhotoIds, photos);
        QFETCH(bool, loop);
        QFETCH(QStringList, steps);
        QFETCH(QList<PhotoId>, returns);
        QFETCH(QStringList, signals);
        QFETCH(int, finalPosition);

        SlideshowPlaylist playlist;
        playlist.loop = loop;
        playlist.setPhotos(photos);
        // The log is attached after setPhotos(), so it holds only what the steps themselves emit.
        PlayLog log(&playlist);
        QList<PhotoId> returned;
        for (const QString &step : std::as_const(steps)) {
            // Whatever is not one of the four plain words is taken as "start N": the text after
            // the first space is the id, so "start 3" calls start(3). A misspelt step would also
            // end up there, with id 0.
            if (step == QLatin1String("next"))
                returned << playlist.next();
            else if (step == QLatin1String("previous"))
                returned << playlist.previous();
            else if (step == QLatin1String("peek"))
                returned << playlist.peekNext();
            else if (step == QLatin1String("back"))
                returned << playlist.peekPrevious();
            else
                returned << playlist.start(step.section(QLatin1Char(' '), 1).toLongLong());
        }
        QCOMPARE(returned, returns);
        QCOMPARE(log.log, signals);
        QCOMPARE(playlist.position(), finalPosition);
    }

    void setPhotosRewinds()
    {
        SlideshowPlaylist playlist;
        playlist.setPhotos({1, 2, 3});
        // Starting at photo 2 gives position 1, so the return to -1 below can be seen. The log
        // comes after this call to keep its "2@1" out.
        playlist.start(2);
        PlayLog log(&playlist);
        playlist.setPhotos({4, 5});
        QCOMPARE(playlist.position(), -1);
        QCOMPARE(playlist.currentId(), PhotoId(0));
        QVERIFY(log.log.isEmpty());
    }

    // Orders computed independently from the MT19937 reference definition.
    void shuffleIsBitExact_data()
    {
        QTest::addColumn<PhotoIds>("photos");
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<PhotoIds>("order");
        // These lists pin both the generator and the way its numbers are turned into swaps. A
        // change to either one changes the order that a given seed produces.
        QTest::newRow("seed 42 over 1..10") << range(1, 10) << quint32(42)
                                            << PhotoIds{5, 10, 3, 4, 8, 9, 2, 6, 7, 1};
        QTest::newRow("seed 1 over 1..10") << range(1, 10) << quint32(1)
                                           << PhotoIds{7, 10, 8, 3, 5, 2, 6, 4, 9, 1};
        // 4294967295 is the largest 32-bit unsigned value. A seed passed through a signed or
        // narrower type on its way would risk a different order.
        QTest::newRow("largest seed over seven ids")
            << PhotoIds{10, 20, 30, 40, 50, 60, 70} << quint32(4294967295u)
            << PhotoIds{30, 10, 50, 70, 60, 20, 40};
        QTest::newRow("two photos") << PhotoIds{1, 2} << quint32(7) << PhotoIds{2, 1};
        QTest::newRow("a single photo is never shuffled") << PhotoIds{9} << quint32(42) << PhotoIds{9};
    }

    void shuffleIsBitExact()
    {
        QFETCH(PhotoIds, photos);
        QFETCH(quint32, seed);
        QFETCH(PhotoIds, order);
        SlideshowPlaylist playlist;
        // Shuffle is switched on first, so setPhotos() has to build the shuffled order itself.
        // Calling it a second time checks that it starts again from the seed and does not carry on
        // with the generator's earlier state.
        playlist.setShuffle(true, seed);
        playlist.setPhotos(photos);
        QCOMPARE(playlist.order(), order);
        // The same seed again gives the same order.
        playlist.setPhotos(photos);
        QCOMPARE(playlist.order(), order);
    }

    void shuffleOfManyPhotosIsBitExact()
    {
        SlideshowPlaylist playlist;
        playlist.setShuffle(true, 42);
        playlist.setPhotos(range(1, 1000));
        const PhotoIds order = playlist.order();
        QCOMPARE(order.mid(0, 8), (PhotoIds{253, 258, 551, 412, 66, 344, 202, 490}));
        // The sum of index times id depends on where each photo stands: {1, 2} gives 2 and {2, 1}
        // gives 1. It checks the 1000 places without listing them. In ascending order the sum
        // would be 333333000.
        qint64 weighted = 0;
        for (qsizetype i = 0; i < order.size(); ++i)
            weighted += i * order.at(i);
        QCOMPARE(weighted, qint64(252570889));
        // The sum alone could match with a photo lost or doubled, so the sorted order is also
        // compared with the full range.
        PhotoIds sorted = order;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(sorted, range(1, 1000));
    }

    void randomSeedStillPermutes()
    {
        SlideshowPlaylist playlist;
        // No fixed order is expected for seed 0, only that each of the 50 photos is still there
        // once.
        playlist.setShuffle(true, 0);
        playlist.setPhotos(range(1, 50));
        PhotoIds sorted = playlist.order();
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(sorted, range(1, 50));
    }

    void setShuffleDuringShowKeepsCurrent_data()
    {
        QTest::addColumn<bool>("shuffleBefore");
        QTest::addColumn<bool>("shuffleAfter");
        QTest::addColumn<PhotoIds>("order");

        // Shuffled with seed 42, 1..5 is [5, 1, 3, 4, 2]; current 4.
        QTest::newRow("shuffle off: current first, then the ones before it, then after")
            << true << false << PhotoIds{4, 1, 2, 3, 5};
        // The shuffle of 1..5 is [5, 1, 3, 4, 2]. Photo 4 moves from place 3 to the front, and 5,
        // 1 and 3 each slip back one place, while 2 stays last.
        QTest::newRow("shuffle on: current first, those before it one place back")
            << false << true << PhotoIds{4, 5, 1, 3, 2};
    }

    void setShuffleDuringShowKeepsCurrent()
    {
        QFETCH(bool, shuffleBefore);
        QFETCH(bool, shuffleAfter);
        QFETCH(PhotoIds, order);
        SlideshowPlaylist playlist;
        playlist.setShuffle(shuffleBefore, 42);
        playlist.setPhotos(range(1, 5));
        // The expected result is worked out from this shuffled order, so it is checked first. A
        // change in the shuffle then fails here and not in the reordering below.
        if (shuffleBefore)
            QCOMPARE(playlist.order(), (PhotoIds{5, 1, 3, 4, 2}));
        // Photo 4 is at position 3 in both the plain and the shuffled order, so position 0
        // afterwards comes from setShuffle().
        playlist.start(4);
        PlayLog log(&playlist);
        playlist.setShuffle(shuffleAfter, 42);
        QCOMPARE(playlist.order(), order);
        QCOMPARE(playlist.position(), 0);
        QCOMPARE(playlist.currentId(), PhotoId(4));
        // The position changes from 3 to 0, but the photo on show is the same, so listeners hear
        // nothing.
        QVERIFY(log.log.isEmpty());
    }

    void setShuffleBeforeStartLeavesPosition()
    {
        SlideshowPlaylist playlist;
        playlist.setPhotos(range(1, 5));
        // With no current photo there is nothing to move to the front. The order is the plain
        // shuffle, the position stays -1, and the first next() takes photo 5.
        playlist.setShuffle(true, 42);
        QCOMPARE(playlist.order(), (PhotoIds{5, 1, 3, 4, 2}));
        QCOMPARE(playlist.position(), -1);
        QCOMPARE(playlist.next(), PhotoId(5));
    }

    void remove_data()
    {
        QTest::addColumn<bool>("loop");
        QTest::addColumn<PhotoIds>("photos");
        QTest::addColumn<PhotoId>("startAt");
        QTest::addColumn<PhotoId>("removed");
        QTest::addColumn<PhotoIds>("order");
        QTest::addColumn<int>("position");
        QTest::addColumn<QStringList>("signals");

        // Photo 3 slides into place 1, which was photo 2's. The position number is unchanged, but
        // the signal is still due because the current photo is another one.
        QTest::newRow("current in the middle: the following photo at the same place")
            << false << PhotoIds{1, 2, 3} << PhotoId(2) << PhotoId(2) << PhotoIds{1, 3} << 1
            << QStringList{"3@1"};
        // Place 2 no longer exists, so the position drops to the new last place, 1. With loop on,
        // the next row goes to place 0 instead.
        QTest::newRow("current last without loop: the new last one")
            << false << PhotoIds{1, 2, 3} << PhotoId(3) << PhotoId(3) << PhotoIds{1, 2} << 1
            << QStringList{"2@1"};
        QTest::newRow("current last with loop: the first one")
            << true << PhotoIds{1, 2, 3} << PhotoId(3) << PhotoId(3) << PhotoIds{1, 2} << 0
            << QStringList{"1@0"};
        QTest::newRow("the only photo: finished, not started")
            << false << PhotoIds{5} << PhotoId(5) << PhotoId(5) << PhotoIds{} << -1
            << QStringList{"finished"};
        // The position falls from 2 to 1 only to stay on photo 3, so no signal is sent.
        QTest::newRow("a photo before the current one: silently one place lower")
            << false << PhotoIds{1, 2, 3} << PhotoId(3) << PhotoId(1) << PhotoIds{2, 3} << 1
            << QStringList{};
        QTest::newRow("a photo after the current one: nothing else")
            << false << PhotoIds{1, 2, 3} << PhotoId(1) << PhotoId(3) << PhotoIds{1, 2} << 0
            << QStringList{};
        QTest::newRow("an unknown photo changes nothing")
            << false << PhotoIds{1, 2, 3} << PhotoId(2) << PhotoId(9) << PhotoIds{1, 2, 3} << 1
            << QStringList{};
    }

    void remove()
    {
        QFETCH(bool, loop);
        QFETCH(PhotoIds, photos);
        QFETCH(PhotoId, startAt);
        QFETCH(PhotoId, removed);
        QFETCH(PhotoIds, order);
        QFETCH(int, position);
        QFETCH(QStringList, signals);
        SlideshowPlaylist playlist;
        playlist.loop = loop;
        playlist.setPhotos(photos);
        playlist.start(startAt);
        PlayLog log(&playlist);
        playlist.remove(removed);
        QCOMPARE(playlist.order(), order);
        QCOMPARE(playlist.position(), position);
        QCOMPARE(log.log, signals);
    }

    // A removed photo leaves the source too, so a later reshuffle omits it.
    void removedPhotoLeavesTheSource()
    {
        SlideshowPlaylist playlist;
        // Photo 2 is listed twice so that the order and the source can be told apart: remove()
        // takes one entry out of the order but both out of the source.
        playlist.setPhotos({1, 2, 2, 3});
        playlist.remove(2);
        QCOMPARE(playlist.order(), (PhotoIds{1, 2, 3})); // only the first place in the order
        // Setting the shuffle again, even to off, rebuilds the order from the source, which brings
        // to light that neither entry of photo 2 is left there.
        playlist.setShuffle(false, 0);
        QCOMPARE(playlist.order(), (PhotoIds{1, 3}));
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its moc output has to be included below,
// after the class.
PK_TEST_CLASS(SlideshowPlaylistTest)
#include "tst_slideshowplaylist.moc"
