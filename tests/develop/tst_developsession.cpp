// The develop session on a real workspace: photo loads and their signals,
// edits through the real develop controller, geometry, background work and
// the workspace lifecycle.
#include "testmain.h"

#include "developfixture.h"

#include "services/developcontroller.h"

#include <QSignalSpy>

using pk::catalog::PhotoId;
using pk::catalog::PhotoIds;
using pk::develop::DevelopSettings;
using pk::test::DevelopPhoto;
using pk::test::SessionFixture;
using pk::ui::DevelopSession;

namespace {

// Builds the photo list that a fixture takes, each entry a default DevelopPhoto. The tests below
// count on such a photo having a readable file and measuring 300 x 200.
QList<DevelopPhoto> jpegs(int count)
{
    QList<DevelopPhoto> photos;
    for (int i = 0; i < count; ++i)
        photos << DevelopPhoto();
    return photos;
}

// The value replaces the exposure and is not added to it: 0.05 followed by 0.10 leaves 0.10. The
// change goes into an open edit, which stays open until something commits or cancels it.
void applyExposure(DevelopSession &session, double value)
{
    session.applyLive([value](DevelopSettings &s) { s.exposure = value; });
}

} // namespace

// Qt Test runs each private slot as a test of its own, and a slot ending in _data supplies the
// rows for the slot it is named after. Each test builds its own session, so no state passes from
// one to the next.
class TestDevelopSession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every signal appends a word to one shared list, which shows the order across different
    // signals. Separate spies would only give a count for each.
    void loadEmitsInFixedOrder()
    {
        SessionFixture f(jpegs(2));
        DevelopSession &session = *f.session;
        session.setActive(true);
        QStringList order;
        // Being declared after the list and the fixture, the context dies first and takes the
        // connections with it. A signal sent while the fixture is torn down can then no longer
        // write into a destroyed list.
        QObject context;
        connect(&session, &DevelopSession::photoChanged, &context, [&](PhotoId) { order << "photo"; });
        connect(&session, &DevelopSession::settingsChanged, &context, [&] { order << "settings"; });
        connect(&session, &DevelopSession::storedChanged, &context, [&] { order << "stored"; });
        // The histogram's count becomes part of the word, so "histogram0" shows that an empty
        // histogram is announced on load, before a rendered one could arrive.
        connect(&session, &DevelopSession::histogramChanged, &context,
                [&](const pk::image::Histogram &h) { order << QStringLiteral("histogram%1").arg(h.count); });
        // Finished renders may send this signal again, so the image is only recorded while the
        // list has fewer than five entries. After the clear() below it can be recorded again.
        connect(&session, &DevelopSession::imageChanged, &context, [&] {
            if (order.size() < 5)
                order << "image";
        });
        QSignalSpy photo(&session, &DevelopSession::photoChanged);

        session.setPhoto(f.space->ids[1]);
        // Compared straight after the call with no wait in between, so all five signals have to
        // come from within setPhoto itself.
        QCOMPARE(order, QStringList({"photo", "settings", "stored", "histogram0", "image"}));
        // Taking the entry out also empties the spy, so the count of 1 further down belongs to the
        // unknown id alone.
        QCOMPARE(photo.takeFirst().at(0).toLongLong(), f.space->ids[1]);

        // The current id again: nothing.
        order.clear();
        session.setPhoto(f.space->ids[1]);
        QVERIFY(order.isEmpty());

        // An id the catalog does not hold loads no photo.
        session.setPhoto(987654);
        QCOMPARE(photo.count(), 1);
        // The signal carries the id that was really loaded, 0 for no photo, and not the id that
        // was asked for.
        QCOMPARE(photo.takeFirst().at(0).toLongLong(), 0);
        QCOMPARE(session.photo(), 0);
        QVERIFY(!session.outputSize().isValid());
    }

    // setPhoto ignores an id that is already current, but activation has to load it again because
    // an inactive session holds no image. The signal therefore repeats an unchanged id.
    void activationReloadsTheActivePhoto()
    {
        SessionFixture f(jpegs(2));
        DevelopSession &session = *f.session;
        f.space->selection()->select(f.space->ids[0]);
        // The session follows the selection even while it is inactive; only the image waits for
        // activation.
        QCOMPARE(session.photo(), f.space->ids[0]);
        QSignalSpy photo(&session, &DevelopSession::photoChanged);
        session.setActive(true);
        QCOMPARE(photo.count(), 1);
        QCOMPARE(photo.at(0).at(0).toLongLong(), f.space->ids[0]);
        QVERIFY(f.waitSettled());
        QVERIFY(!session.image().isNull());

        // Deactivation drops the image here and in the fixture's after item but keeps the photo
        // id, which is what the next activation reloads.
        session.setActive(false);
        QVERIFY(session.image().isNull());
        QVERIFY(!f.after->hasImage());
        QCOMPARE(session.photo(), f.space->ids[0]);
        session.setActive(true);
        QCOMPARE(photo.count(), 2);
        QCOMPARE(photo.at(1).at(0).toLongLong(), f.space->ids[0]);
    }

    void targetIdsFollowAutoSync_data()
    {
        QTest::addColumn<bool>("autoSync");
        QTest::addColumn<QList<int>>("expected"); // positions in [B, A, C]
        // With the selection [B, A, C] and A current, positions 1, 0, 2 give A, B, C: the current
        // photo moves to the front and the others keep their order.
        QTest::newRow("auto sync on: current first, then selection order") << true << QList<int>{1, 0, 2};
        QTest::newRow("auto sync off: the current photo alone") << false << QList<int>{1};
    }
    void targetIdsFollowAutoSync()
    {
        QFETCH(bool, autoSync);
        QFETCH(QList<int>, expected);
        SessionFixture f(jpegs(3));
        DevelopSession &session = *f.session;
        const PhotoIds ids = f.space->ids; // A, B, C
        const PhotoIds selection{ids[1], ids[0], ids[2]};
        QSignalSpy selectionChanged(&session, &DevelopSession::selectionChanged);
        // The second argument makes A current although it is second in the selection. Selection
        // and current photo change together, so one signal is expected.
        f.space->selection()->setSelection(selection, ids[0]);
        QCOMPARE(selectionChanged.count(), 1);
        QCOMPARE(session.photo(), ids[0]);
        QSignalSpy sync(&session, &DevelopSession::autoSyncChanged);
        session.setAutoSync(autoSync);
        // Setting the value it already has emits nothing. The count of 0 for false thus also shows
        // that auto sync starts switched off.
        QCOMPARE(sync.count(), autoSync ? 1 : 0);
        PhotoIds want;
        for (int position : expected)
            want << selection[position];
        QCOMPARE(session.targetIds(), want);
        // The selection count does not depend on auto sync: it stays 3 even when the only target
        // is the current photo.
        QCOMPARE(session.selectionCount(), 3);
    }

    // Nothing here commits the drag. The photo change has to do so, storing ten live changes as a
    // single history step on the photo being left.
    void dragInterruptedByPhotoChangeLeavesOneStep()
    {
        SessionFixture f(jpegs(2));
        DevelopSession &session = *f.session;
        QVERIFY(f.openSettled(f.space->ids[0]));
        session.beginEdit();
        // Each pass sets the exposure outright, so the last one leaves 0.05 * 10 = 0.5.
        for (int i = 1; i <= 10; ++i)
            applyExposure(session, 0.05 * i);
        QCOMPARE(session.settings().exposure, 0.5);
        f.space->selection()->select(f.space->ids[1]);
        QCOMPARE(session.photo(), f.space->ids[1]);
        QVERIFY(!session.hasOpenEdit());
        const auto history = f.space->workspace->developController()->history(f.space->ids[0]);
        QCOMPARE(history.size(), 1);
        // The step is named after the whole change from 0 to 0.50, not after the last movement of
        // 0.05.
        QCOMPARE(history.first().stepName, QStringLiteral("Exposure +0.50"));
    }

    void applyLiveOpensAnEditOnTheCurrentPhoto()
    {
        SessionFixture f(jpegs(2));
        DevelopSession &session = *f.session;
        auto *controller = f.space->workspace->developController();
        QVERIFY(f.openSettled(f.space->ids[1]));
        // Opens an edit on the other photo behind the session's back. The live change must not
        // land in it, so applyLive has to open one on the current photo instead.
        controller->beginEdit({f.space->ids[0]});
        applyExposure(session, 0.3);
        QCOMPARE(controller->editIds(), PhotoIds{f.space->ids[1]});
        QCOMPARE(session.settings().exposure, 0.3);
        // An empty step name is accepted, and the result is true because the exposure really
        // changed.
        QVERIFY(session.commitEdit(QString()));
        QCOMPARE(controller->settings(f.space->ids[1]).exposure, 0.3);
        QCOMPARE(controller->settings(f.space->ids[0]).exposure, 0.0);
    }

    // The two ways of leaving an open edit differ: deactivation stores 0.7, while letting go of
    // the workspace throws 1.2 away, so the controller still reports 0.7 at the end.
    void deactivationCommitsAndWorkspaceChangeCancels()
    {
        SessionFixture f(jpegs(1));
        DevelopSession &session = *f.session;
        auto *controller = f.space->workspace->developController();
        const PhotoId id = f.space->ids[0];
        QVERIFY(f.openSettled(id));
        applyExposure(session, 0.7);
        session.setActive(false);
        QVERIFY(!session.hasOpenEdit());
        QCOMPARE(controller->settings(id).exposure, 0.7);

        session.setActive(true);
        applyExposure(session, 1.2);
        QVERIFY(session.hasOpenEdit());
        QSignalSpy changed(&session, &DevelopSession::workspaceChanged);
        // The fixture still owns the workspace, so the controller pointer stays valid and can be
        // asked what became of the edit.
        session.setWorkspace(nullptr);
        QCOMPARE(changed.count(), 1);
        QVERIFY(controller->editIds().isEmpty());
        QCOMPARE(controller->settings(id).exposure, 0.7);
        QCOMPARE(session.photo(), 0);
        // Without a workspace there is no photo to edit, and applyEdit reports that by returning
        // false.
        QVERIFY(!session.applyEdit([](DevelopSettings &s) { s.exposure = 2; }, QStringLiteral("x")));
    }

    void applyEditAndCancelEdit()
    {
        SessionFixture f(jpegs(1));
        DevelopSession &session = *f.session;
        const PhotoId id = f.space->ids[0];
        QVERIFY(f.openSettled(id));
        QSignalSpy settings(&session, &DevelopSession::settingsChanged);
        QSignalSpy stored(&session, &DevelopSession::storedChanged);
        // The result tells whether something was stored, which is why the same contrast applied a
        // second time gives false below.
        QVERIFY(session.applyEdit([](DevelopSettings &s) { s.contrast = 20; }, QStringLiteral("Contrast Up")));
        QCOMPARE(session.settings().contrast, 20.0);
        QVERIFY(stored.count() >= 1);
        const auto history = f.space->workspace->developController()->history(id);
        QCOMPARE(history.last().stepName, QStringLiteral("Contrast Up"));
        // An edit that changes nothing stores nothing.
        QVERIFY(!session.applyEdit([](DevelopSettings &s) { s.contrast = 20; }, QStringLiteral("Same")));

        applyExposure(session, 1.0);
        QCOMPARE(session.settings().exposure, 1.0);
        // Cancelling goes back to the stored exposure of 0.0 and closes the edit, so the commit
        // after it finds nothing open and returns false.
        session.cancelEdit();
        QCOMPARE(session.settings().exposure, 0.0);
        QVERIFY(!session.commitEdit(QStringLiteral("nothing open")));
        // The settings changed three times: the contrast, the live exposure and its cancellation.
        // The lower bound leaves room for further signals.
        QVERIFY(settings.count() >= 3);
    }

    void geometry_data()
    {
        QTest::addColumn<bool>("recordSize");
        QTest::addColumn<QSize>("source");
        QTest::newRow("record size") << true << QSize(300, 200);
        // A record without a size still needs a plan, so the session falls back to 3000 x 2000,
        // the same size a session without a workspace reports.
        QTest::newRow("record of width 0 plans on 3000 x 2000") << false << QSize(3000, 2000);
    }
    void geometry()
    {
        QFETCH(bool, recordSize);
        QFETCH(QSize, source);
        DevelopPhoto photo;
        photo.recordSize = recordSize;
        SessionFixture f({photo});
        DevelopSession &session = *f.session;
        f.space->selection()->select(f.space->ids[0]);
        // Read straight after the selection, with no wait for a decode, so the size has to come
        // from the record or the fallback.
        QCOMPARE(session.sourceSize(), source);
        QCOMPARE(session.outputSize(), source);
        QCOMPARE(session.geometry().sourceSize(), source);
        // A quarter turn swaps the sides, 300 x 200 becoming 200 x 300. The rotation exists only
        // in the settings passed in.
        DevelopSettings rotated;
        rotated.crop.orientation = 90;
        QCOMPARE(session.geometryFor(rotated, false).outputSize(), source.transposed());
    }

    void cropOverrideAndUncropped()
    {
        SessionFixture f(jpegs(1));
        DevelopSession &session = *f.session;
        QVERIFY(f.openSettled(f.space->ids[0]));
        const int started = session.stats().rendersStarted;
        // The version goes up by one for each change that needs a new picture, so comparing it
        // shows whether a call started work without waiting for a render.
        const qint64 version = session.version();

        // Equal to the settings' crop: stored, nothing rendered.
        session.setCropOverride(session.settings().crop);
        QVERIFY(session.cropOverride().has_value());
        QCOMPARE(session.version(), version);
        session.setCropOverride(std::nullopt);
        QCOMPARE(session.version(), version);

        pk::develop::Crop crop = session.settings().crop;
        crop.enabled = true;
        // Only the right edge moves, to half the width: 300 * 0.5 = 150, with the height still
        // 200.
        crop.right = 0.5;
        session.setCropOverride(crop);
        QCOMPARE(session.version(), version + 1);
        QCOMPARE(session.outputSize(), QSize(150, 200));
        QVERIFY(f.waitSettled());

        session.setUncropped(true);
        QCOMPARE(session.version(), version + 2);
        // The override is still set, but uncropped shows the whole frame, so the size returns to
        // 300 x 200.
        QCOMPARE(session.outputSize(), QSize(300, 200));
        QVERIFY(f.waitSettled());
        // While uncropped, moving the rectangle starts nothing; an angle does.
        crop.left = 0.2;
        session.setCropOverride(crop);
        QCOMPARE(session.version(), version + 2);
        // The angle turns the picture itself, which is visible without the crop too, so this
        // change needs a render where the rectangle did not.
        crop.angle = 5;
        session.setCropOverride(crop);
        QCOMPARE(session.version(), version + 3);
        QVERIFY(f.waitSettled());
        QVERIFY(session.stats().rendersStarted > started);
    }

    void sourcePathJoinsFolderAndName()
    {
        SessionFixture f(jpegs(1));
        DevelopSession &session = *f.session;
        QCOMPARE(session.sourcePath(), QString());
        f.space->selection()->select(f.space->ids[0]);
        QCOMPARE(session.sourcePath(), f.space->pathOf(f.space->ids[0]));
        // A folder that already ends in a slash must not get a second one when the name is joined
        // on.
        QVERIFY(!session.sourcePath().contains(QStringLiteral("//")));
        const pk::services::DecodedPhoto decoded = session.decodeSource(session.sourcePath());
        QVERIFY2(decoded.error.isEmpty(), qPrintable(decoded.error));
        // The session was never activated here, so decoding a file by its path does not depend on
        // that. The width is that of the decoded picture.
        QCOMPARE(decoded.image.width(), 300);
    }

    // Without a workspace every query has to give a usable answer: no photo, the fallback size, no
    // targets and no open edit.
    void detachedSessionDoesNothing()
    {
        DevelopSession session;
        session.setActive(true);
        QCOMPARE(session.photo(), 0);
        QCOMPARE(session.sourceSize(), QSize(3000, 2000));
        QVERIFY(session.targetIds().isEmpty());
        QVERIFY(!session.commitEdit(QString()));
        QVERIFY(!session.hasOpenEdit());
        // With no workspace to decode through, the result is an empty image without an error text,
        // so an empty error alone does not prove that a decode succeeded.
        const pk::services::DecodedPhoto decoded = session.decodeSource(QStringLiteral("/nonexistent.jpg"));
        QVERIFY(decoded.image.isNull());
        QVERIFY(decoded.error.isEmpty());
        QCOMPARE(decoded.asShotTemperature, 5500.0);
        // Active but with nothing to render counts as settled, so a caller waiting for that state
        // would not wait forever.
        QVERIFY(session.isSettled());
    }

    void runInBackgroundDropsStaleCompletions()
    {
        SessionFixture f(jpegs(2));
        DevelopSession &session = *f.session;
        QVERIFY(f.openSettled(f.space->ids[0]));
        bool done = false;
        // The work writes this from a background thread, so it has to be atomic. The completion
        // comes through the event loop of this thread, where a plain bool is enough.
        std::atomic_bool worked{false};
        session.runInBackground([&](pk::image::CancelFlag) { worked = true; }, [&] { done = true; });
        QTRY_VERIFY(done);
        QVERIFY(worked);

        // A photo change in between retires the completion and sets the flag.
        done = false;
        std::atomic_bool sawCancel{false};
        // The closed gate holds the next decode, which keeps the job running for as long as the
        // test needs.
        f.space->gate.close();
        // The path is looked up here and captured by value, so the worker thread does not have to
        // read the fixture.
        const QString other = f.space->pathOf(f.space->ids[1]);
        session.runInBackground(
            [&, other](pk::image::CancelFlag cancel) {
                session.decodeSource(other, cancel);
                // Reached only once the decode has returned. With the gate still closed, the
                // cancel flag is what ends it.
                sawCancel = pk::image::isCancelled(cancel);
            },
            [&] { done = true; });
        // Wait until the job is really inside its decode. Otherwise the photo change could come
        // before the work has begun, and the cancellation would not be seen by a running job.
        QVERIFY(f.space->gate.waitUntilHolding());
        f.space->selection()->select(f.space->ids[1]);
        QTRY_VERIFY(sawCancel);
        f.space->gate.open();
        QVERIFY(f.waitSettled());
        // Deliver whatever is still queued, so that a false flag means the completion was dropped
        // and not merely late.
        QCoreApplication::processEvents();
        QVERIFY(!done);
    }

    // The job waits in a decode that only its cancel flag ends: replacing the
    // workspace must end it instead of waiting for the gate.
    void workspaceSwitchCancelsWaitingWork()
    {
        SessionFixture f(jpegs(2));
        DevelopSession &session = *f.session;
        QVERIFY(f.openSettled(f.space->ids[0]));
        f.space->gate.close();
        applyExposure(session, 0.4); // a canvas job, cached decode
        bool done = false;
        const QString other = f.space->pathOf(f.space->ids[1]);
        session.runInBackground([&, other](pk::image::CancelFlag cancel) { session.decodeSource(other, cancel); },
                                [&] { done = true; });
        // Adds a before render, so the switch meets a canvas render, a before render and a
        // background job at once.
        session.setBeforeVisible(true);
        QVERIFY(f.space->gate.waitUntilHolding());
        // This has to return while the gate is closed. If it waited for the decode instead of
        // cancelling it, the test would hang here.
        session.setWorkspace(nullptr);
        // Still closed: the job ended through its flag.
        QVERIFY(f.space->gate.closed);
        QCOMPARE(session.workspace(), nullptr);
        QCoreApplication::processEvents();
        QVERIFY(!done);
        // Deleting the workspace after the session let it go is clean.
        f.space->workspace->close(false);
        f.space->workspace.reset();
        QCoreApplication::processEvents();
        QVERIFY(!done);
    }

    // Every kind of work outstanding: a mask-preview render and a background
    // job waiting in decodes, a before render queued behind them. The new
    // workspace's photo is loaded and nothing of the old one shows up.
    void workspaceSwitchWithEveryKindOfJob()
    {
        SessionFixture f(jpegs(2));
        DevelopSession &session = *f.session;
        session.setBeforeVisible(true);
        QVERIFY(f.openSettled(f.space->ids[0]));
        // The photo is selected before the switch, so the session has something to load as soon as
        // it is handed this workspace.
        pk::test::DevelopWorkspace second(jpegs(3));
        second.selection()->select(second.ids[2]);

        f.space->gate.close();
        // The first photo's decode is still cached from opening it. Without the eviction the mask
        // preview would render from the cache and never reach the gate.
        f.space->renders()->evictFile(session.sourcePath());
        session.setMaskPreview(true);
        const QString other = f.space->pathOf(f.space->ids[1]);
        bool done = false;
        session.runInBackground([&, other](pk::image::CancelFlag cancel) { session.decodeSource(other, cancel); },
                                [&] { done = true; });
        // Two decodes have to be held, the mask preview's and the background job's, before the
        // switch tests anything.
        QVERIFY(f.space->gate.waitUntilHolding(2));
        QSignalSpy photo(&session, &DevelopSession::photoChanged);
        QSignalSpy selection(&session, &DevelopSession::selectionChanged);
        session.setWorkspace(second.workspace.get());
        QCOMPARE(session.workspace(), second.workspace.get());
        // One signal only, already carrying the new photo: the session does not pass through an
        // empty state on the way.
        QCOMPARE(photo.count(), 1);
        QCOMPARE(photo.first().at(0).toLongLong(), second.ids[2]);
        QCOMPARE(selection.count(), 1);
        QVERIFY(!session.maskPreview());
        // The statistics start afresh with the new workspace, so the renders of the old one are
        // not counted and the single one is the new photo's.
        QCOMPARE(session.stats().rendersStarted, 1);
        // The old workspace's gate is still closed, so settling shows that the new photo does not
        // wait for it.
        QVERIFY(f.waitSettled());
        QCOMPARE(session.sourcePath(), second.pathOf(second.ids[2]));
        QCOMPARE(f.after->image(), session.shownImage());
        // The before view stays switched on across the change, unlike the mask preview, and its
        // image arrives without being asked for again.
        QTRY_VERIFY(!session.beforeImage().isNull());
        QVERIFY(!done);
        // The old workspace no longer reaches the session.
        f.space->selection()->select(f.space->ids[1]);
        QCOMPARE(session.photo(), second.ids[2]);
        // The second workspace was declared after the fixture and is destroyed before the session,
        // so the session lets go of it first.
        session.setWorkspace(nullptr);
    }

    void workspaceDestroyedUnderTheSession()
    {
        SessionFixture f(jpegs(1));
        DevelopSession &session = *f.session;
        QVERIFY(f.openSettled(f.space->ids[0]));
        f.space->workspace->close(false);
        // The session was never told to let go. It has to notice the deletion and clear its
        // workspace, photo and render service, leaving no dangling pointers.
        f.space->workspace.reset();
        QCOMPARE(session.workspace(), nullptr);
        QCOMPARE(session.photo(), 0);
        QVERIFY(session.renderService() == nullptr);
        // Without a catalog to look in, even a plausible id loads nothing.
        session.setPhoto(1);
        QCOMPARE(session.photo(), 0);
    }

    // Deleted without being let go first, while a background job waits in
    // a decode of its render service: the job ends before the service does.
    void workspaceDeletedWithWorkWaiting()
    {
        SessionFixture f(jpegs(2));
        DevelopSession &session = *f.session;
        QVERIFY(f.openSettled(f.space->ids[0]));
        f.space->gate.close();
        bool done = false;
        const QString other = f.space->pathOf(f.space->ids[1]);
        session.runInBackground([&, other](pk::image::CancelFlag cancel) { session.decodeSource(other, cancel); },
                                [&] { done = true; });
        QVERIFY(f.space->gate.waitUntilHolding());
        // Neither closed nor released beforehand, and the gate is still shut, so the deletion
        // itself has to cancel the job and wait for its end.
        f.space->workspace.reset();
        QCOMPARE(session.workspace(), nullptr);
        QCOMPARE(session.photo(), 0);
        QCoreApplication::processEvents();
        QVERIFY(!done);
    }

    void storedChangesOfTheCurrentPhotoAreFollowed()
    {
        SessionFixture f(jpegs(2));
        DevelopSession &session = *f.session;
        QVERIFY(f.openSettled(f.space->ids[0]));
        auto *controller = f.space->workspace->developController();
        QSignalSpy stored(&session, &DevelopSession::storedChanged);
        // Starts from the stored settings and changes a single field, so the controller is given a
        // real difference in just that one.
        DevelopSettings other = controller->settings(f.space->ids[1]);
        other.exposure = 1.5;
        // Written through the controller and not the session. A change to a photo that is not
        // current must not be announced as stored.
        controller->setSettings({f.space->ids[1]}, other, QStringLiteral("Other"));
        QCOMPARE(stored.count(), 0);
        DevelopSettings mine = controller->settings(f.space->ids[0]);
        mine.vibrance = 30;
        // The same route for the current photo gives exactly one signal, and the session takes
        // over the new value.
        controller->setSettings({f.space->ids[0]}, mine, QStringLiteral("Mine"));
        QCOMPARE(stored.count(), 1);
        QCOMPARE(session.settings().vibrance, 30.0);
    }

    void removedPhotoIsFollowedThroughTheSelection()
    {
        SessionFixture f(jpegs(2));
        DevelopSession &session = *f.session;
        // Both photos are selected with the first one current, so the second is left to take over.
        f.space->selection()->setSelection(f.space->ids, f.space->ids[0]);
        session.setActive(true);
        QVERIFY(f.space->catalog()->removePhotos({f.space->ids[0]}));
        // The catalog and the selection are updated separately. The session follows the selection,
        // and this is the call that moves it to the remaining photo.
        f.space->selection()->remove({f.space->ids[0]});
        QCOMPARE(session.photo(), f.space->ids[1]);
        QVERIFY(f.waitSettled());
        QVERIFY(!session.image().isNull());
    }
};

// The class is declared in a source file, so the moc output for its Q_OBJECT has to be included
// here, after the class.
PK_TEST_CLASS(TestDevelopSession)
#include "tst_developsession.moc"
