// The compare view over a real workspace: the Library controller, its
// selection and photo list, the real preview cache and image views shown
// offscreen.
#include "testmain.h"

#include "photogridfixture.h"

#include "catalog/catalog.h"
#include "ui/library/compareview.h"
#include "ui/library/imagepresenter.h"
#include "ui/library/librarycore.h"
#include "ui/widgets/elidedlabel.h"
#include "ui/widgets/imageview.h"
#include "ui/widgets/markpickers.h"

#include <QLabel>
#include <QSignalSpy>
#include <QToolButton>

using pk::catalog::PhotoId;
using pk::catalog::PhotoIds;
using pk::test::GridFixture;
using pk::test::GridPhoto;
using pk::test::viewContext;
using pk::ui::CompareView;
using pk::ui::ImageView;
using pk::ui::LibraryCore;

// Each private slot is a test run by Qt Test, and a test with a matching _data slot runs once per
// row of it. The helpers sit above the slots section so that they are not run as tests. A test
// builds its own workspace with useFixture(), sets the selection, activates the view, then checks
// the pair as row numbers in the list.
class TestCompareView : public QObject
{
    Q_OBJECT

    std::unique_ptr<GridFixture> fixture;
    std::unique_ptr<LibraryCore> core;
    std::unique_ptr<CompareView> compare;
    // The ids in list order, so that tests can speak of rows. It is a copy taken in useFixture(),
    // and a test that changes the list has to read it again.
    PhotoIds order;

    // Builds the fixture, the controller and a shown view, in that order. With withContext false
    // the photos still exist in the fixture, but the controller never receives them. The view is
    // left inactive, so each test can set up a selection before calling setActive(true).
    void useFixture(int count, bool withContext = true)
    {
        QList<GridPhoto> photos;
        for (int i = 0; i < count; ++i)
        {
            GridPhoto p;
            p.width = 600;
            p.height = 400;
            // Rating and flag follow from the row, which lets tests predict them. Rows 0 to 4 get
            // ratings 0 to 4 and flags -1, 0, 1, -1, 0.
            p.rating = i % 6;
            p.flag = i % 3 - 1;
            photos << p;
        }
        fixture = std::make_unique<GridFixture>(photos);
        core = std::make_unique<LibraryCore>();
        if (withContext)
            core->setContext(viewContext(*fixture));
        compare = std::make_unique<CompareView>(core.get());
        compare->resize(800, 500);
        compare->show();
        QVERIFY(QTest::qWaitForWindowExposed(compare.get()));
        order = fixture->model->ids();
    }
    pk::services::SelectionModel *selection() const { return fixture->selection(); }
    QToolButton *button(const char *name) const { return compare->findChild<QToolButton *>(QLatin1String(name)); }
    // The select and the candidate as rows of the list.
    QPair<int, int> pairRows() const
    {
        // An id that is not in the list gives -1, so a missing candidate shows up as a row of -1
        // instead of matching a real photo.
        return {int(order.indexOf(compare->select())), int(order.indexOf(compare->candidate()))};
    }
    // Checks the rule that the view narrows the selection to its pair: the select first and
    // active, then the candidate. The list comparison is sensitive to order and length, so an
    // extra selected photo fails it too. With no candidate the selection must hold the select
    // alone.
    void verifySelectionIsThePair()
    {
        PhotoIds pair{compare->select()};
        if (compare->candidate() != 0)
            pair << compare->candidate();
        QCOMPARE(selection()->selectedIds(), pair);
        QCOMPARE(selection()->active(), compare->select());
    }

private Q_SLOTS:
    void initTestCase() { pk::test::useTestSettings(); }
    // Runs after every test and every data row. Resetting here in reverse order of construction
    // means the next useFixture() does not replace a fixture that a living view still depends on.
    void cleanup()
    {
        compare.reset();
        core.reset();
        fixture.reset();
    }

    void toolbar_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tip");
        QTest::newRow("link") << "compareLink" << "Link Focus" << "Zoom and pan both photos together";
        QTest::newRow("swap") << "compareSwap" << "Swap" << "Swap the select and the candidate";
        QTest::newRow("make select") << "compareMakeSelect" << "Make Select" << "Make the candidate the select (Up)";
        // An empty text marks a button that shows only its icon; toolbar() derives the expected
        // button style from it.
        QTest::newRow("previous") << "comparePrevious" << "" << "Previous candidate (Left)";
        QTest::newRow("next") << "compareNext" << "" << "Next candidate (Right)";
    }
    void toolbar()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QString, tip);
        // The toolbar does not depend on photos, so an empty list is enough.
        useFixture(0);
        QToolButton *b = compare->findChild<QToolButton *>(name);
        QVERIFY(b);
        QCOMPARE(b->text(), text);
        QCOMPARE(b->toolTip(), tip);
        QVERIFY(b->autoRaise());
        QVERIFY(!b->icon().isNull());
        QCOMPARE(b->toolButtonStyle(), text.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
        // Only the link button is a toggle, and it starts checked because the panes start linked.
        QCOMPARE(b->isCheckable(), name == QLatin1String("compareLink"));
        if (b->isCheckable())
            QVERIFY(b->isChecked());
    }

    void panesAndPlaceholders()
    {
        // Three photos exist here but the controller has no context, so the view must behave as if
        // there were none.
        useFixture(3, false);
        QCOMPARE(compare->focusPolicy(), Qt::StrongFocus);
        QCOMPARE(compare->imageView(0)->objectName(), QStringLiteral("compareSelectView"));
        QCOMPARE(compare->imageView(1)->objectName(), QStringLiteral("compareCandidateView"));
        QCOMPARE(compare->findChildren<QWidget *>(QStringLiteral("compareHeader")).size(), 2);
        QStringList titles;
        for (QWidget *header : compare->findChildren<QWidget *>(QStringLiteral("compareHeader")))
            titles << header->findChild<QLabel *>()->text();
        // Sorted so that the check does not depend on the order in which findChildren() returns
        // the headers.
        titles.sort();
        QCOMPARE(titles, (QStringList{"Candidate", "Select"}));
        QCOMPARE(compare->nameLabel(0)->elideMode(), Qt::ElideMiddle);
        QVERIFY(compare->nameLabel(0)->isDim());
        QCOMPARE(compare->imageView(0)->linkedView(), compare->imageView(1));
        QVERIFY(compare->isLinked());
        QVERIFY(!compare->presenter(0)->isActive() && !compare->presenter(1)->isActive());

        // No catalog: both placeholders, no names, controls disabled.
        compare->setActive(true);
        QCOMPARE(compare->select(), PhotoId(0));
        QCOMPARE(compare->candidate(), PhotoId(0));
        for (int pane = 0; pane < 2; ++pane) {
            QVERIFY(compare->nameLabel(pane)->text().isEmpty());
            QVERIFY(!compare->ratingEdit(pane)->isEnabled());
            QVERIFY(!compare->flagButtons(pane)->isEnabled());
        }
        // Each view reads its own placeholder: it paints like a bare view
        // with that text.
        const QStringList texts{"No photo selected", "No candidate"};
        for (int pane = 0; pane < 2; ++pane) {
            // Comparing pixels with a plain view of the same size avoids storing a reference
            // picture, which would vary with fonts and platform. The size has to match, since
            // grab() returns an image as large as the widget.
            ImageView reference;
            reference.setPlaceholderText(texts.at(pane));
            reference.resize(compare->imageView(pane)->size());
            reference.show();
            QVERIFY(QTest::qWaitForWindowExposed(&reference));
            QCOMPARE(compare->imageView(pane)->grab().toImage(), reference.grab().toImage());
        }
        // Clicks on an empty pane's controls change nothing.
        QTest::mouseClick(compare->ratingEdit(0), Qt::LeftButton, Qt::NoModifier,
                          compare->ratingEdit(0)->starRect(3).center());
        QCOMPARE(compare->ratingEdit(0)->rating(), 0);
    }

    void enteringWithThreeSelected()
    {
        useFixture(5);
        // Selection order 4, 1, 3 with 1 active.
        selection()->setSelection({order.at(4), order.at(1), order.at(3)}, order.at(1));
        compare->setActive(true);
        QCOMPARE(compare->select(), order.at(1));
        // The candidate is the first selected photo that is not the active one, taken in selection
        // order. That gives row 4 here, where list order would have given row 3. Row 3 is then
        // dropped from the selection.
        QCOMPARE(compare->candidate(), order.at(4));
        verifySelectionIsThePair();
        QVERIFY(compare->presenter(0)->isActive());
        QCOMPARE(compare->presenter(0)->photo(), order.at(1));
        QCOMPARE(compare->presenter(1)->photo(), order.at(4));
        // The images arrive some time after activation, so this polls while events are processed
        // instead of checking once.
        QTRY_VERIFY(compare->imageView(0)->hasImage() && compare->imageView(1)->hasImage());
        const pk::catalog::PhotoRecord record = fixture->space.catalog()->photo(order.at(4));
        QCOMPARE(compare->nameLabel(1)->text(), record.fileName);
        QCOMPARE(compare->ratingEdit(1)->rating(), record.rating);
        QCOMPARE(int(compare->flagButtons(1)->flag()), flagValue(record.flag));
        QVERIFY(compare->ratingEdit(1)->isEnabled());
    }

    void enteringWithOneSelected_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("candidateRow");
        QTest::newRow("first") << 0 << 1;
        QTest::newRow("middle") << 2 << 3;
        // Row 4 has no photo after it, so the candidate falls back to the one before, row 3.
        QTest::newRow("last") << 4 << 3;
        // A row of -1 means that no selection is made at all. The select is then row 0, which the
        // test gets from std::max(-1, 0), and the candidate is row 1.
        QTest::newRow("none active: the first photo") << -1 << 1;
    }
    void enteringWithOneSelected()
    {
        QFETCH(int, row);
        QFETCH(int, candidateRow);
        useFixture(5);
        if (row >= 0)
            selection()->setSelection({order.at(row)}, order.at(row));
        compare->setActive(true);
        QCOMPARE(pairRows(), qMakePair(std::max(row, 0), candidateRow));
        verifySelectionIsThePair();
    }

    void oneOrNoPhotoInTheList()
    {
        useFixture(1);
        selection()->setSelection({order.at(0)}, order.at(0));
        compare->setActive(true);
        QCOMPARE(compare->select(), order.at(0));
        QCOMPARE(compare->candidate(), PhotoId(0));
        verifySelectionIsThePair();
        // With a single photo there is nothing to swap with or walk to, so every one of these
        // buttons must leave the pair as it is.
        for (const char *name : {"compareSwap", "compareMakeSelect", "comparePrevious", "compareNext"}) {
            QTest::mouseClick(button(name), Qt::LeftButton);
            QCOMPARE(compare->select(), order.at(0));
            QCOMPARE(compare->candidate(), PhotoId(0));
        }
        QVERIFY(!compare->ratingEdit(1)->isEnabled());
        QVERIFY(compare->ratingEdit(0)->isEnabled());
    }

    void walkingCandidates()
    {
        useFixture(5);
        selection()->setSelection({order.at(2), order.at(0)}, order.at(2));
        compare->setActive(true);
        QCOMPARE(pairRows(), qMakePair(2, 0));
        // Next from row 0 is row 1, then the walk skips the select at row 2.
        compare->nextCandidate();
        QCOMPARE(pairRows(), qMakePair(2, 1));
        QTest::mouseClick(button("compareNext"), Qt::LeftButton);
        QCOMPARE(pairRows(), qMakePair(2, 3));
        verifySelectionIsThePair();
        compare->nextCandidate();
        QCOMPARE(pairRows(), qMakePair(2, 4));
        // At the end nothing changes.
        compare->nextCandidate();
        QCOMPARE(pairRows(), qMakePair(2, 4));
        // Back, again past the select.
        compare->previousCandidate();
        compare->previousCandidate();
        // Two steps from row 4: first to row 3, then over the select at row 2 to row 1.
        QCOMPARE(pairRows(), qMakePair(2, 1));
        QTest::mouseClick(button("comparePrevious"), Qt::LeftButton);
        QCOMPARE(pairRows(), qMakePair(2, 0));
        compare->previousCandidate();
        QCOMPARE(pairRows(), qMakePair(2, 0));
        verifySelectionIsThePair();
    }

    void swapAndMakeSelect()
    {
        useFixture(5);
        selection()->setSelection({order.at(1), order.at(3)}, order.at(1));
        compare->setActive(true);
        QTest::mouseClick(button("compareSwap"), Qt::LeftButton);
        QCOMPARE(pairRows(), qMakePair(3, 1));
        verifySelectionIsThePair();
        QCOMPARE(compare->presenter(0)->photo(), order.at(3));
        // The candidate (row 1) becomes the select; the new candidate is the
        // photo after it.
        QTest::mouseClick(button("compareMakeSelect"), Qt::LeftButton);
        // The old select, row 3, is not kept as the candidate. The search starts again from the
        // new select, and the row after 1 is 2.
        QCOMPARE(pairRows(), qMakePair(1, 2));
        verifySelectionIsThePair();
        // At the end of the list the candidate is the photo before.
        selection()->setSelection({order.at(4)}, order.at(4));
        // The candidate from the previous step, row 2, survives a new select as long as it is a
        // different photo.
        QCOMPARE(pairRows(), qMakePair(4, 2));
        compare->makeSelect();
        QCOMPARE(pairRows(), qMakePair(2, 3));
        // Moves the candidate from row 3 to row 4, the last one, so that the next makeSelect()
        // finds nothing after it and falls back to row 3.
        compare->nextCandidate();
        compare->makeSelect();
        QCOMPARE(pairRows(), qMakePair(4, 3));
    }

    void keys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        // The pane whose image view receives the key. The rows use both panes, since the keys must
        // act on the pair whichever image has the focus.
        QTest::addColumn<int>("pane");
        QTest::addColumn<int>("selectRow");
        QTest::addColumn<int>("candidateRow");
        // The pair starts as rows 1 and 3.
        QTest::newRow("Left") << int(Qt::Key_Left) << 0 << 0 << 1 << 2;
        QTest::newRow("Right") << int(Qt::Key_Right) << 0 << 1 << 1 << 4;
        // Up makes the candidate the select: row 3 takes over and row 4, the one after it, becomes
        // the candidate. Down swaps the two, giving 3 and 1.
        QTest::newRow("Up") << int(Qt::Key_Up) << 0 << 0 << 3 << 4;
        QTest::newRow("Down") << int(Qt::Key_Down) << 0 << 1 << 3 << 1;
        // Shift does not alter what the arrow does, while Ctrl and Alt leave the pair untouched.
        QTest::newRow("Shift+Right") << int(Qt::Key_Right) << int(Qt::ShiftModifier) << 0 << 1 << 4;
        QTest::newRow("Ctrl+Right") << int(Qt::Key_Right) << int(Qt::ControlModifier) << 0 << 1 << 3;
        QTest::newRow("Alt+Up") << int(Qt::Key_Up) << int(Qt::AltModifier) << 1 << 1 << 3;
    }
    void keys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, pane);
        QFETCH(int, selectRow);
        QFETCH(int, candidateRow);
        useFixture(5);
        selection()->setSelection({order.at(1), order.at(3)}, order.at(1));
        compare->setActive(true);
        QTest::keyClick(compare->imageView(pane), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(pairRows(), qMakePair(selectRow, candidateRow));
    }

    void followingTheSelection()
    {
        useFixture(5);
        selection()->setSelection({order.at(1), order.at(3)}, order.at(1));
        compare->setActive(true);
        int follows = 0;
        connect(core.get(), &LibraryCore::selectionChanged, this, [&] { ++follows; });

        // The candidate becomes active, the select stays selected: nothing.
        selection()->setActive(order.at(3));
        // verifySelectionIsThePair() does not fit here: the selected photos are still the pair,
        // but the active one is now the candidate and the view leaves it so.
        QCOMPARE(pairRows(), qMakePair(1, 3));
        QCOMPARE(selection()->active(), order.at(3));

        // A third photo alone: it becomes the select, the candidate stays,
        // and the selection becomes the two.
        follows = 0;
        selection()->setSelection({order.at(0)}, order.at(0));
        QCOMPARE(pairRows(), qMakePair(0, 3));
        verifySelectionIsThePair();
        // One change from outside and one rewrite by the view: its own
        // change did not start another round.
        QCOMPARE(follows, 2);

        // The candidate itself, alone: the select follows, and the new
        // candidate is the photo after it.
        selection()->setSelection({order.at(3)}, order.at(3));
        QCOMPARE(pairRows(), qMakePair(3, 4));
        verifySelectionIsThePair();

        // A candidate that left the list is replaced by the select's
        // neighbour.
        const PhotoId gone = compare->candidate();
        // The candidate removed here is row 4. The model has to be refreshed before its ids are
        // read again, and the four remaining photos keep rows 0 to 3.
        QVERIFY(fixture->space.catalog()->removePhotos({gone}));
        fixture->model->refresh();
        order = fixture->model->ids();
        QVERIFY(!order.contains(gone));
        selection()->setSelection({order.at(1)}, order.at(1));
        QCOMPARE(pairRows(), qMakePair(1, 2));

        // Inactive: the selection is left alone.
        compare->setActive(false);
        // The pair stays at its last rows, 1 and 2, and the selection keeps its single photo
        // instead of being rewritten to a pair.
        selection()->setSelection({order.at(0)}, order.at(0));
        QCOMPARE(pairRows(), qMakePair(1, 2));
        QCOMPARE(selection()->selectedIds(), PhotoIds{order.at(0)});
    }

    void ratingAndFlagInThePanes()
    {
        useFixture(3);
        selection()->setSelection({order.at(0), order.at(1)}, order.at(0));
        compare->setActive(true);
        pk::catalog::Catalog *catalog = fixture->space.catalog();
        pk::ui::RatingEdit *stars = compare->ratingEdit(1);
        const int before = catalog->photo(order.at(0)).rating;
        // The click in the candidate's pane must rate row 1 only, taking it from 1 to 4. The
        // select's rating was read beforehand to show that it is not touched, although both photos
        // are selected.
        QTest::mouseClick(stars, Qt::LeftButton, Qt::NoModifier, stars->starRect(4).center());
        QCOMPARE(catalog->photo(order.at(1)).rating, 4);
        QCOMPARE(catalog->photo(order.at(0)).rating, before);
        QCOMPARE(stars->rating(), 4);

        // The select starts rejected.
        pk::ui::FlagButtons *flags = compare->flagButtons(0);
        QCOMPARE(flagValue(catalog->photo(order.at(0)).flag), -1);
        // The three buttons stand for the flag values 1, 0 and -1 from first to last. The clicks
        // go through all of them and end on the value the photo started with.
        QTest::mouseClick(flags, Qt::LeftButton, Qt::NoModifier, flags->buttonRect(0).center());
        QCOMPARE(flagValue(catalog->photo(order.at(0)).flag), 1);
        QTest::mouseClick(flags, Qt::LeftButton, Qt::NoModifier, flags->buttonRect(1).center());
        QCOMPARE(flagValue(catalog->photo(order.at(0)).flag), 0);
        QTest::mouseClick(flags, Qt::LeftButton, Qt::NoModifier, flags->buttonRect(2).center());
        QCOMPARE(flagValue(catalog->photo(order.at(0)).flag), -1);
        QCOMPARE(catalog->photo(order.at(1)).flag, fixture->space.catalog()->photo(order.at(1)).flag);

        // A change made elsewhere reaches the header.
        QVERIFY(catalog->setRating({order.at(0)}, 2));
        QCOMPARE(compare->ratingEdit(0)->rating(), 2);
    }

    void linkedZoom()
    {
        useFixture(3);
        selection()->setSelection({order.at(0), order.at(1)}, order.at(0));
        compare->setActive(true);
        ImageView *left = compare->imageView(0);
        ImageView *right = compare->imageView(1);
        QTRY_VERIFY(left->hasImage() && right->hasImage());
        left->setZoomRatio(2.0);
        QCOMPARE(right->zoomRatio(), 2.0);

        QTest::mouseClick(button("compareLink"), Qt::LeftButton);
        QVERIFY(!compare->isLinked());
        QVERIFY(!button("compareLink")->isChecked());
        // While unlinked, changes on either side stay there: the right view keeps its ratio of
        // 2.0, and its switch to Fit does not reach the left one. This also leaves the two views
        // different in mode, ratio and centre, which gives the relinking below something to copy.
        left->setZoomRatio(1.0);
        left->setCenter(QPointF(0.3, 0.3));
        QCOMPARE(right->zoomRatio(), 2.0);
        right->setZoomMode(ImageView::Fit);
        QCOMPARE(left->zoomMode(), ImageView::Ratio);

        // Linking again copies the select view's zoom and centre.
        QTest::mouseClick(button("compareLink"), Qt::LeftButton);
        QVERIFY(compare->isLinked());
        QCOMPARE(right->zoomMode(), ImageView::Ratio);
        QCOMPARE(right->zoomRatio(), 1.0);
        QCOMPARE(right->center(), left->center());

        // The slot sets the button too.
        compare->setLinked(false);
        QVERIFY(!button("compareLink")->isChecked());
        // The link is held by the image views themselves, so unlinking has to clear it there as
        // well as on the button.
        QCOMPARE(left->linkedView(), nullptr);
    }

    void contextChangeClearsThePair()
    {
        useFixture(3);
        selection()->setSelection({order.at(0)}, order.at(0));
        compare->setActive(true);
        QVERIFY(compare->candidate() != 0);
        // A default context carries no catalog. The view is still active at this point, so it has
        // to drop the pair, images, names and controls by itself, without a call to setActive().
        core->setContext(pk::ui::ModuleContext());
        QCOMPARE(compare->select(), PhotoId(0));
        QCOMPARE(compare->candidate(), PhotoId(0));
        QCOMPARE(compare->presenter(0)->photo(), PhotoId(0));
        QVERIFY(!compare->imageView(1)->hasImage());
        QVERIFY(compare->nameLabel(0)->text().isEmpty());
        QVERIFY(!compare->ratingEdit(0)->isEnabled());

        // Back: a pair is chosen afresh.
        core->setContext(viewContext(*fixture));
        // The view was never deactivated, so restoring the context alone is enough to fill the
        // pair, with the first photo as the select.
        QCOMPARE(compare->select(), fixture->model->ids().value(0));
        QVERIFY(compare->candidate() != 0);
    }
};

// The moc output is included after this because the Q_OBJECT class is defined in a source file,
// and the generated code needs the full class definition before it.
PK_TEST_CLASS(TestCompareView)
#include "tst_compareview.moc"
