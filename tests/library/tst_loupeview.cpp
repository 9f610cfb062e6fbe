// The loupe view over a real workspace: the Library controller, the real
// preview cache and image hub, and its image view shown offscreen.
#include "testmain.h"

#include "photogridfixture.h"

#include "catalog/catalog.h"
#include "services/previewcache.h"
#include "ui/library/imagepresenter.h"
#include "ui/library/librarycore.h"
#include "ui/library/librarytexts.h"
#include "ui/library/loupeview.h"
#include "ui/library/photoimagehub.h"
#include "ui/widgets/imageview.h"

#include <QSignalSpy>

using pk::catalog::PhotoId;
using pk::catalog::PhotoRecord;
using pk::test::GridFixture;
using pk::test::GridPhoto;
using pk::test::viewContext;
using pk::ui::ImageView;
using pk::ui::LibraryCore;
using pk::ui::LoupeView;

namespace {

// All photos are copies of one description, so tests tell them apart by id. The size comes back in
// the check for a full size of 600 by 400, and a count of 0 gives an empty catalog.
QList<GridPhoto> photos(int count)
{
    GridPhoto photo;
    photo.width = 600;
    photo.height = 400;
    return QList<GridPhoto>(count, photo);
}

} // namespace

// Each test calls useFixture() first; the helpers below dereference the fixture and cannot be used
// before it. The loupe holds on to the core, and the core works on the fixture's context, so the
// three are built in that order and torn down in reverse.
class TestLoupeView : public QObject
{
    Q_OBJECT

    std::unique_ptr<GridFixture> fixture;
    std::unique_ptr<LibraryCore> core;
    std::unique_ptr<LoupeView> loupe;

    // Leaves the loupe shown but not active and no photo chosen; tests call setActive() and
    // activate() themselves, in the order they want to examine.
    void useFixture(int count)
    {
        fixture = std::make_unique<GridFixture>(photos(count));
        core = std::make_unique<LibraryCore>();
        core->setContext(viewContext(*fixture));
        loupe = std::make_unique<LoupeView>(core.get());
        loupe->resize(400, 300);
        loupe->show();
        QVERIFY(QTest::qWaitForWindowExposed(loupe.get()));
    }
    pk::catalog::Catalog *catalog() const { return fixture->space.catalog(); }
    pk::services::SelectionModel *selection() const { return fixture->selection(); }
    const pk::catalog::PhotoIds &ids() const { return fixture->ids; }
    // Makes the photo both the whole selection and its active member, through the selection model
    // and without calling the loupe directly.
    void activate(PhotoId id) { selection()->setSelection({id}, id); }

    // Rewrites a record in the catalog.
    void rewrite(PhotoId id, const std::function<void(PhotoRecord &)> &change)
    {
        // The whole record is read first and written back, so fields that the change function
        // leaves alone keep their values.
        PhotoRecord record = catalog()->photo(id);
        change(record);
        QVERIFY(catalog()->updatePhoto(record));
    }

private Q_SLOTS:
    void initTestCase() { pk::test::useTestSettings(); }
    void cleanup()
    {
        // Users go before what they use: the loupe has a plain pointer to the core, and the core
        // was given the fixture's context. The members' own destruction order does not help here,
        // because they live on from test to test.
        loupe.reset();
        core.reset();
        fixture.reset();
    }

    void buildsItsImageViewWithThePlaceholder()
    {
        useFixture(0);
        ImageView *view = loupe->findChild<ImageView *>(QStringLiteral("loupeImageView"));
        QVERIFY(view);
        QCOMPARE(view, loupe->imageView());
        // Focus given to the loupe lands on the image view, which is why the key tests below send
        // their keys there.
        QCOMPARE(loupe->focusProxy(), view);
        QVERIFY(!loupe->isActive());
        QVERIFY(!loupe->presenter()->isActive());
        QCOMPARE(loupe->infoMode(), 0);

        // The view reads "No photo selected": it paints like a bare view
        // with that placeholder and unlike one without.
        loupe->setActive(true);
        // The text is compared as pixels: one view with the same placeholder has to match, and a
        // bare one has to differ. The second check shows that the first is not passing merely
        // because nothing is painted.
        ImageView same;
        same.setPlaceholderText(QStringLiteral("No photo selected"));
        ImageView bare;
        for (ImageView *other : {&same, &bare}) {
            // Images of different sizes are never equal, so both views take the size of the
            // loupe's view.
            other->resize(view->size());
            other->show();
            QVERIFY(QTest::qWaitForWindowExposed(other));
        }
        const QImage shown = view->grab().toImage();
        QCOMPARE(shown, same.grab().toImage());
        QVERIFY(shown != bare.grab().toImage());
    }

    void infoModeIsClamped_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("expected");
        QTest::newRow("5 gives 2") << 5 << 2;
        QTest::newRow("-1 gives 0") << -1 << 0;
        QTest::newRow("1 stays") << 1 << 1;
        // The sum is worked out here, 3 % 3 = 0, so the loupe is handed a plain 0: the step a
        // caller would take when cycling through the three modes.
        QTest::newRow("cycling from 2 gives 0") << (2 + 1) % 3 << 0;
    }
    void infoModeIsClamped()
    {
        QFETCH(int, mode);
        QFETCH(int, expected);
        useFixture(0);
        // A new loupe is in mode 0. Starting from 1 makes the rows that expect 0 meaningful, since
        // a call that was simply ignored would leave 1.
        loupe->setInfoMode(1);
        loupe->setInfoMode(mode);
        QCOMPARE(loupe->infoMode(), expected);
    }

    void showsTheActivePhotoOnlyWhileActive()
    {
        useFixture(3);
        activate(ids().at(1));
        // Photo id 0 stands for no photo. The selection already has an active one, but an inactive
        // loupe does not follow it.
        QCOMPARE(loupe->presenter()->photo(), PhotoId(0));
        QVERIFY(!loupe->imageView()->hasImage());

        loupe->setActive(true);
        QVERIFY(loupe->presenter()->isActive());
        QCOMPARE(loupe->presenter()->photo(), ids().at(1));
        // The presenter knows its photo as soon as the loupe becomes active, while the image
        // itself arrives later, so only the image is waited for.
        QTRY_VERIFY(loupe->imageView()->hasImage());
        QCOMPARE(loupe->imageView()->fullSize(), QSize(600, 400));

        // Inactive: the selection moves, the loupe keeps what it shows.
        loupe->setActive(false);
        QVERIFY(!loupe->presenter()->isActive());
        activate(ids().at(2));
        QCOMPARE(loupe->presenter()->photo(), ids().at(1));
        QVERIFY(loupe->imageView()->hasImage());
        loupe->setActive(true);
        // On becoming active again the loupe catches up with the selection it ignored in the
        // meantime, from the second photo to the third.
        QCOMPARE(loupe->presenter()->photo(), ids().at(2));

        // No active photo: the placeholder and no lines.
        loupe->setInfoMode(1);
        // Mode 1 is on, so the empty lines below come from the missing photo and not from the
        // mode.
        selection()->clear();
        QCOMPARE(loupe->presenter()->photo(), PhotoId(0));
        QVERIFY(!loupe->imageView()->hasImage());
        QVERIFY(loupe->infoLines().isEmpty());
    }

    void contextChangeClearsThePhoto()
    {
        useFixture(2);
        activate(ids().at(0));
        loupe->setActive(true);
        loupe->setInfoMode(1);
        QTRY_VERIFY(loupe->imageView()->hasImage());
        QVERIFY(!loupe->infoLines().isEmpty());

        // An empty context takes the catalog away while a photo is on show. The info mode is still
        // 1, so the lines have to vanish because the photo did.
        core->setContext(pk::ui::ModuleContext());
        QCOMPARE(loupe->presenter()->photo(), PhotoId(0));
        QVERIFY(!loupe->imageView()->hasImage());
        QVERIFY(loupe->infoLines().isEmpty());

        // Back to the catalog: the active photo is shown again.
        core->setContext(viewContext(*fixture));
        // The second photo is activated and not the first, so a leftover from before the change
        // could not pass for the right one.
        activate(ids().at(1));
        QCOMPARE(loupe->presenter()->photo(), ids().at(1));
    }

    void fileInformation()
    {
        useFixture(2);
        const PhotoId master = ids().at(0);
        // The master is changed before the copy is made, because the copy is expected to show the
        // master's file name, size and capture time.
        rewrite(master, [](PhotoRecord &r) {
            r.fileName = QStringLiteral("IMG_0042.CR3");
            r.width = 6000;
            r.height = 4000;
            r.captureTime = QDateTime(QDate(2024, 5, 1), QTime(10, 0, 0), QTimeZone::utc());
        });
        const PhotoId copy = catalog()->createVirtualCopy(master, QStringLiteral("Copy 1"));
        QVERIFY(copy != 0);
        // The copy was made directly in the catalog, so the fixture's list is refreshed before the
        // copy is activated.
        fixture->model->refresh();
        loupe->setInfoMode(1);
        loupe->setActive(true);
        activate(copy);
        // The capture time is held as UTC. On a machine running in UTC a mistaken conversion to
        // local time would still read 10:00 and go unseen, so the test insists on another setting.
        QVERIFY(qEnvironmentVariable("TZ") != QStringLiteral("UTC"));
        const QStringList lines = loupe->infoLines();
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(0), QStringLiteral("IMG_0042.CR3  (Copy 1)"));
        // The camera's clock, in the long format, without any zone.
        QCOMPARE(lines.at(1), QStringLiteral("Wednesday, May 1, 2024 10:00:00 AM"));
        QCOMPARE(lines.at(2), QStringLiteral("6000 \u00d7 4000"));

        // The master itself: its file name alone.
        activate(master);
        QCOMPARE(loupe->infoLines().value(0), QStringLiteral("IMG_0042.CR3"));

        // No capture time and no width: the name line alone.
        rewrite(ids().at(1), [](PhotoRecord &r) {
            r.captureTime = QDateTime();
            r.width = 0;
            r.height = 0;
        });
        activate(ids().at(1));
        // The whole list is compared: a missing time or size has to drop its line, not leave an
        // empty one.
        QCOMPARE(loupe->infoLines(), QStringList{catalog()->photo(ids().at(1)).fileName});

        // Mode 0 draws nothing.
        loupe->setInfoMode(0);
        QVERIFY(loupe->infoLines().isEmpty());
    }

    void exposureInformation_data()
    {
        QTest::addColumn<int>("iso");
        QTest::addColumn<double>("aperture");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("lens");
        QTest::addColumn<QStringList>("expected");
        const QString none = QStringLiteral("No exposure information");
        QTest::newRow("nothing") << 0 << 0.0 << QString() << QString() << QStringList{none};
        // A lens of spaces counts as none, so the model stands alone without a separator. The next
        // row checks the same for a blank model beside a real lens.
        QTest::newRow("model, blank lens") << 0 << 0.0 << QStringLiteral("X-T5") << QStringLiteral("   ")
                                           << QStringList{none, QStringLiteral("X-T5")};
        QTest::newRow("lens alone") << 0 << 0.0 << QStringLiteral(" ") << QStringLiteral("XF 35mm")
                                    << QStringList{none, QStringLiteral("XF 35mm")};
        // The two separators differ: one space on each side of the dot in the exposure line, two
        // between model and lens.
        QTest::newRow("both, with exposure")
            << 200 << 2.8 << QStringLiteral("X-T5") << QStringLiteral("XF 35mm")
            << QStringList{QStringLiteral("ISO 200 \u00b7 f/2.8"), QStringLiteral("X-T5  \u00b7  XF 35mm")};
    }
    void exposureInformation()
    {
        QFETCH(int, iso);
        QFETCH(double, aperture);
        QFETCH(QString, model);
        QFETCH(QString, lens);
        QFETCH(QStringList, expected);
        useFixture(1);
        rewrite(ids().at(0), [&](PhotoRecord &r) {
            r.iso = iso;
            r.aperture = aperture;
            // The make is filled in each row but appears in none of the expected lines, so the
            // loupe has to leave it out.
            r.cameraMake = QStringLiteral("Maker");
            r.cameraModel = model;
            r.lens = lens;
        });
        activate(ids().at(0));
        loupe->setActive(true);
        loupe->setInfoMode(2);
        QCOMPARE(loupe->infoLines(), expected);
        // Ties the first line to exposureText() as well: the loupe shows that function's text, and
        // the fixed sentence only when it is empty.
        QCOMPARE(loupe->infoLines().value(0), pk::ui::exposureText(catalog()->photo(ids().at(0))).isEmpty()
                                                   ? QStringLiteral("No exposure information")
                                                   : pk::ui::exposureText(catalog()->photo(ids().at(0))));
    }

    void photoChangesRebuildOnlyForTheShownPhoto()
    {
        useFixture(2);
        activate(ids().at(0));
        loupe->setActive(true);
        loupe->setInfoMode(1);
        const QString before = loupe->infoLines().value(0);
        {
            // The record changes without the controller hearing of it.
            QSignalBlocker quiet(core.get());
            rewrite(ids().at(0), [](PhotoRecord &r) { r.fileName = QStringLiteral("renamed.jpg"); });
        }
        QCOMPARE(loupe->infoLines().value(0), before);
        // Sent by hand for the other photo only. Had the loupe rebuilt its lines, the new name
        // would appear already.
        Q_EMIT core->photosChanged({ids().at(1)}, pk::catalog::ChangeFlags());
        QCOMPARE(loupe->infoLines().value(0), before);
        // The shown photo comes second in the list, so looking at the first id alone would miss
        // it.
        Q_EMIT core->photosChanged({ids().at(1), ids().at(0)}, pk::catalog::ChangeFlags());
        QCOMPARE(loupe->infoLines().value(0), QStringLiteral("renamed.jpg"));

        // A catalog change of the shown photo reaches the lines by itself.
        rewrite(ids().at(0), [](PhotoRecord &r) { r.fileName = QStringLiteral("again.jpg"); });
        QCOMPARE(loupe->infoLines().value(0), QStringLiteral("again.jpg"));
    }

    // The rows count from 0 to 2 in a list of three photos. At either end the arrow stays put and
    // does not wrap around: Left on row 0 stays at 0, Right on row 2 stays at 2.
    void keys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("startRow");
        QTest::addColumn<int>("expectedRow");
        QTest::addColumn<bool>("back");
        QTest::newRow("Escape") << int(Qt::Key_Escape) << 0 << 1 << 1 << true;
        QTest::newRow("Shift+Escape") << int(Qt::Key_Escape) << int(Qt::ShiftModifier) << 1 << 1 << true;
        // Shift makes no difference to Escape, but Alt does: the loupe does not ask to go back.
        QTest::newRow("Alt+Escape") << int(Qt::Key_Escape) << int(Qt::AltModifier) << 1 << 1 << false;
        QTest::newRow("Right") << int(Qt::Key_Right) << 0 << 1 << 2 << false;
        QTest::newRow("Left") << int(Qt::Key_Left) << 0 << 1 << 0 << false;
        QTest::newRow("Shift+Right") << int(Qt::Key_Right) << int(Qt::ShiftModifier) << 1 << 2 << false;
        // With Ctrl the arrow no longer belongs to the loupe, so the row stays at 1.
        QTest::newRow("Ctrl+Left") << int(Qt::Key_Left) << int(Qt::ControlModifier) << 1 << 1 << false;
        QTest::newRow("Left at the start") << int(Qt::Key_Left) << 0 << 0 << 0 << false;
        QTest::newRow("Right at the end") << int(Qt::Key_Right) << 0 << 2 << 2 << false;
    }
    void keys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, startRow);
        QFETCH(int, expectedRow);
        QFETCH(bool, back);
        useFixture(3);
        // Rows are positions in the photo list, whose order need not be that in which the fixture
        // made the photos.
        const pk::catalog::PhotoIds order = fixture->model->ids();
        activate(order.at(startRow));
        loupe->setActive(true);
        QSignalSpy backs(loupe.get(), &LoupeView::backRequested);
        // The key is sent to the image view, yet the loupe has to act on it, so the loupe must get
        // hold of it on the way.
        QTest::keyClick(loupe->imageView(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(backs.count(), back ? 1 : 0);
        QCOMPARE(selection()->active(), order.at(expectedRow));
        QCOMPARE(loupe->presenter()->photo(), order.at(expectedRow));
    }

    void unhandledKeysReachTheImageView()
    {
        useFixture(2);
        activate(ids().at(0));
        loupe->setActive(true);
        // The zoom key is tried on a loaded image, so the change from Fit to Ratio does not depend
        // on how fast the preview arrives.
        QTRY_VERIFY(loupe->imageView()->hasImage());
        QCOMPARE(loupe->imageView()->zoomMode(), ImageView::Fit);
        // Ctrl+Left goes on to the view; the view's own zoom key still works.
        QTest::keyClick(loupe->imageView(), Qt::Key_Left, Qt::ControlModifier);
        QCOMPARE(selection()->active(), ids().at(0));
        QTest::keyClick(loupe->imageView(), Qt::Key_Plus, Qt::ControlModifier);
        QCOMPARE(loupe->imageView()->zoomMode(), ImageView::Ratio);
    }

    void withoutPhotoListNothingIsPrefetched()
    {
        useFixture(3);
        pk::ui::ModuleContext context = viewContext(*fixture);
        // Only the photo list is missing; catalog and selection remain, so the active photo can
        // still be shown while its neighbours are unknown.
        context.photoList = nullptr;
        core->setContext(context);
        activate(ids().at(0));
        loupe->setActive(true);
        QCOMPARE(loupe->presenter()->photo(), ids().at(0));
        // Once the shown photo's preview is there the others are checked without waiting, because
        // they are expected to be absent.
        QTRY_VERIFY(core->imageHub()->hasPreview(ids().at(0)));
        QVERIFY(!core->imageHub()->hasPreview(ids().at(1)));
        QVERIFY(!core->imageHub()->hasPreview(ids().at(2)));
        // The keys need the list: nothing moves.
        QTest::keyClick(loupe->imageView(), Qt::Key_Right);
        QCOMPARE(selection()->active(), ids().at(0));
    }

    void prefetchesTheNeighbours_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QList<int>>("fetched");
        QTest::addColumn<QList<int>>("left");
        // The loupe fetches the next row, the one before and the one after next, leaving out what
        // lies outside the list. Row 2 of five therefore gets 3, 1 and 4 but not 0, row 0 gets 1
        // and 2, and the last row gets only 3.
        QTest::newRow("row 0") << 0 << QList<int>{1, 2} << QList<int>{3, 4};
        QTest::newRow("row 2") << 2 << QList<int>{3, 1, 4} << QList<int>{0};
        QTest::newRow("last row") << 4 << QList<int>{3} << QList<int>{0, 1, 2};
    }
    void prefetchesTheNeighbours()
    {
        QFETCH(int, row);
        QFETCH(QList<int>, fetched);
        QFETCH(QList<int>, left);
        useFixture(5);
        const pk::catalog::PhotoIds order = fixture->model->ids();
        pk::ui::PhotoImageHub *hub = core->imageHub();
        activate(order.at(row));
        loupe->setActive(true);
        // The shown photo and the prefetched neighbours arrive; the rows
        // further away were never asked for.
        QTRY_VERIFY(hub->hasPreview(order.at(row)));
        // Each neighbour is waited for in turn; the order in which the previews arrive is not
        // checked.
        for (int r : fetched)
            QTRY_VERIFY2(hub->hasPreview(order.at(r)), qPrintable(QString::number(r)));
        // Comes after all the waits, so a request for a distant row has had that much time to show
        // itself.
        for (int r : left)
            QVERIFY2(!hub->hasPreview(order.at(r)), qPrintable(QString::number(r)));
    }
};

PK_TEST_CLASS(TestLoupeView)
#include "tst_loupeview.moc"
