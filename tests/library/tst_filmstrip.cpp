// The filmstrip over real workspaces: the unbound header, the counts with and
// without a filter and the lazily counted total, the label icons' pixels,
// the quick filters writing the shared Library query (driven by clicks) and
// following it, rebinding to another catalog, and bindings that die.
#include "libraryfixture.h"
#include "testmain.h"
#include "windowtestenv.h"

#include "ui/library/catalogreader.h"
#include "ui/library/filmstrip.h"
#include "ui/library/libraryquery.h"
#include "ui/library/photogridview.h"
#include "ui/theme/theme.h"
#include "ui/widgets/elidedlabel.h"
#include "ui/widgets/markpickers.h"
#include "ui/widgets/switchbutton.h"

#include <QLabel>
#include <QRegularExpression>
#include <QScrollBar>
#include <QToolButton>

using pk::catalog::PhotoIds;
using pk::test::LibraryWorkspace;
using pk::test::TestPhoto;
using pk::ui::AttributeFilter;
using pk::ui::FilmstripWidget;
using pk::ui::LibraryQuery;

namespace {

// The number is padded to four digits so that sorting by name keeps the creation order (p0002
// before p0010). The first photos, as many as picked says, get the flag 1 and the rest 0:
// manyPhotos(340, 12) flags p0000 to p0011.
QList<TestPhoto> manyPhotos(int count, int picked = 0)
{
    QList<TestPhoto> photos;
    for (int i = 0; i < count; ++i)
        photos << TestPhoto{QStringLiteral("p%1.jpg").arg(i, 4, 10, QLatin1Char('0')), QString(), 0,
                            i < picked ? 1 : 0, i};
    return photos;
}

// A filmstrip shown at its usual size, with its header's parts by name.
struct Strip
{
    // The strip is shown because the tests send it real clicks and keys. A window that is not
    // exposed in time only logs a warning, and the test carries on.
    Strip()
    {
        strip.resize(800, 132);
        strip.show();
        if (!QTest::qWaitForWindowExposed(&strip))
            qWarning("the filmstrip was not exposed");
    }

    QString source() const { return strip.findChild<pk::ui::ElidedLabel *>(QStringLiteral("filmstripSource"))->text(); }
    QString count() const { return strip.findChild<QLabel *>(QStringLiteral("filmstripCount"))->text(); }
    // The index follows the order of the buttons: 0 picked, 1 unflagged, 2 rejected. Labels, in
    // contrast, are numbered from 1 to 5.
    QToolButton *flag(int i) const { return strip.findChild<QToolButton *>(QStringLiteral("filmstripFlag%1").arg(i)); }
    QToolButton *label(int n) const
    {
        return strip.findChild<QToolButton *>(QStringLiteral("filmstripLabel%1").arg(n));
    }
    pk::ui::RatingEdit *rating() const
    {
        return strip.findChild<pk::ui::RatingEdit *>(QStringLiteral("filmstripRating"));
    }
    pk::ui::SwitchButton *filterSwitch() const
    {
        return strip.findChild<pk::ui::SwitchButton *>(QStringLiteral("filmstripFilterSwitch"));
    }
    pk::ui::PhotoGridView *grid() const
    {
        return strip.findChild<pk::ui::PhotoGridView *>(QStringLiteral("filmstripView"));
    }
    // For captions that are looked up by what they show. The text must match exactly, the first
    // match wins, and null means there is none.
    QLabel *labelWithText(const QString &text) const
    {
        for (QLabel *candidate : strip.findChildren<QLabel *>()) {
            if (candidate->text() == text)
                return candidate;
        }
        return nullptr;
    }
    // Collects what is enabled and disabled with the binding. The pattern is anchored at the start
    // and names the kinds one by one, so the source, count, header and grid, whose names also
    // begin with "filmstrip", stay out. A new kind of control has to be added to it to be covered.
    QList<QWidget *> controls() const
    {
        return strip.findChildren<QWidget *>(
            QRegularExpression(QStringLiteral("^filmstrip(Flag|Rating|Label|FilterSwitch)")));
    }
    void click(QAbstractButton *button) { QTest::mouseClick(button, Qt::LeftButton); }

    FilmstripWidget strip;
};

} // namespace

// Most tests bind a Strip to a LibraryWorkspace with setContext and then work from either side:
// they click the strip and read the query, or change the query and read the strip.
// LibraryQuery::forModel gives the query that the strip uses for the same list, so no further
// wiring is needed. The workspace is declared before the Strip, because locals are destroyed in
// reverse order and the strip then goes before the catalog it shows.
class TestFilmstrip : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this once before the first test, so the test settings are in place before any
    // widget is built.
    void initTestCase() { pk::test::useTestSettings(); }

    void construction()
    {
        Strip s;
        QCOMPARE(s.strip.objectName(), QStringLiteral("filmstrip"));
        QCOMPARE(s.strip.sizeHint(), QSize(640, 132));
        QVERIFY(s.strip.findChild<QWidget *>(QStringLiteral("filmstripHeader")));
        QCOMPARE(s.grid()->mode(), pk::ui::PhotoGridView::Filmstrip);
        // Three flags, one rating, five labels and the switch. This also guards the loops over
        // controls() in other tests, which would pass without checking anything if the pattern
        // found no widget.
        QCOMPARE(s.controls().size(), 3 + 1 + 5 + 1);
        const QStringList flagTips = {QStringLiteral("Show picked photos"), QStringLiteral("Show unflagged photos"),
                                      QStringLiteral("Show rejected photos")};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(s.flag(i)->toolTip(), flagTips.at(i));
            QVERIFY(s.flag(i)->isCheckable());
            QVERIFY(s.flag(i)->autoRaise());
            QCOMPARE(s.flag(i)->iconSize(), QSize(14, 14));
        }
        for (int n = 1; n <= 5; ++n) {
            QCOMPARE(s.label(n)->toolTip(), QStringLiteral("Show photos labelled %1").arg(pk::ui::Theme::labelName(n)));
            QVERIFY(s.label(n)->isCheckable());
            QCOMPARE(s.label(n)->iconSize(), QSize(14, 14));
        }
        QCOMPARE(s.rating()->toolTip(), QStringLiteral("Show photos with at least this rating"));
        QCOMPARE(s.filterSwitch()->toolTip(), QStringLiteral("Filters on / off (Ctrl+L)"));
        // U+2265 is the "greater than or equal" sign in front of the stars.
        QLabel *atLeast = s.labelWithText(QString(QChar(0x2265)));
        QVERIFY(atLeast);
        QCOMPARE(atLeast->toolTip(), QStringLiteral("Rating is at least"));
        QCOMPARE(atLeast->property("dim").toBool(), true);
        QCOMPARE(s.strip.findChild<QLabel *>(QStringLiteral("filmstripCount"))->property("dim").toBool(), true);
    }

    void unboundHeader_data()
    {
        QTest::addColumn<QString>("context");
        QTest::newRow("before any catalog") << QStringLiteral("none");
        QTest::newRow("a context without workspace") << QStringLiteral("no workspace");
        QTest::newRow("a context without model") << QStringLiteral("no model");
    }
    void unboundHeader()
    {
        QFETCH(QString, context);
        LibraryWorkspace space(pk::test::fivePhotos());
        Strip s;
        if (context != QLatin1String("none")) {
            // A copy of the context, so clearing one pointer leaves the workspace intact for the
            // full binding at the end. Each row clears just one of the two, which shows that
            // either one missing is enough to keep the strip unbound.
            pk::ui::ModuleContext c = space.context();
            if (context == QLatin1String("no workspace"))
                c.workspace = nullptr;
            else
                c.photoList = nullptr;
            s.strip.setContext(c);
        }
        QCOMPARE(s.source(), QStringLiteral("No catalog open"));
        QCOMPARE(s.count(), QString());
        for (QWidget *control : s.controls())
            QVERIFY2(!control->isEnabled(), qPrintable(control->objectName()));
        // The captions are not part of controls() and stay enabled while the controls around them
        // are off.
        QVERIFY(s.labelWithText(QStringLiteral("Filter:"))->isEnabled());
        QVERIFY(s.labelWithText(QString(QChar(0x2265)))->isEnabled());
        QCOMPARE(s.grid()->model(), nullptr);

        // Binding enables the controls.
        s.strip.setContext(space.context());
        for (QWidget *control : s.controls())
            QVERIFY2(control->isEnabled(), qPrintable(control->objectName()));
    }

    void counts_data()
    {
        QTest::addColumn<int>("photos");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("text");
        // Only a count of exactly 1 takes the singular, so zero reads "0 photos". The selected
        // part is left out when nothing is selected.
        QTest::newRow("one photo") << 1 << 0 << QStringLiteral("1 photo");
        QTest::newRow("no photo") << 0 << 0 << QStringLiteral("0 photos");
        QTest::newRow("340 photos, 3 selected") << 340 << 3 << QStringLiteral("340 photos  /  3 selected");
        QTest::newRow("1200 photos, 1 selected") << 1200 << 1 << QStringLiteral("1200 photos  /  1 selected");
    }
    void counts()
    {
        QFETCH(int, photos);
        QFETCH(int, selected);
        QFETCH(QString, text);
        LibraryWorkspace space(manyPhotos(photos));
        Strip s;
        s.strip.setContext(space.context());
        // The 0 for an empty selection also keeps first() from being called on the empty id list
        // of the row without photos.
        space.selection()->setSelection(space.ids.mid(0, selected), selected ? space.ids.first() : 0);
        QCOMPARE(s.count(), text);

        // The name is set on the query after binding, so the header has to follow the change
        // without another setContext.
        LibraryQuery::forModel(space.list.get())->setSourceName(QStringLiteral("All Photographs"));
        QCOMPARE(s.source(), QStringLiteral("All Photographs"));
    }

    // The total after "of" is remembered until the filter changes. To make that visible the test
    // lets the catalog grow from 340 to 341 photos unnoticed, then checks which actions still show
    // 340 and which show 341.
    void filteredCountIsCountedOncePerFilter()
    {
        LibraryWorkspace space(manyPhotos(340, 12));
        Strip s;
        s.strip.setContext(space.context());
        LibraryQuery *query = LibraryQuery::forModel(space.list.get());
        s.click(s.flag(0));
        QVERIFY(query->isFiltering());
        QCOMPARE(space.list->rowCount(), 12);
        QCOMPARE(s.count(), QStringLiteral("12 of 340 photos"));

        // A picked photo written behind the catalog's back: the list and the
        // total know nothing of it until something makes them look again.
        {
            pk::test::CatalogFiller filler(space.catalog()->path());
            filler.photo(space.folderId, {{QStringLiteral("flag"), 1}});
            QVERIFY2(filler.ok(), qPrintable(filler.error()));
        }
        // The catalog itself already counts the new photo, so a 340 in the strip below can only be
        // the remembered total.
        QCOMPARE(space.catalog()->photoCount(), 341);
        space.selection()->setSelection(space.ids.mid(0, 2), space.ids.first());
        QCOMPARE(s.count(), QStringLiteral("12 of 340 photos  /  2 selected"));
        space.selection()->setSelection({space.ids.at(3)}, space.ids.at(3));
        QCOMPARE(s.count(), QStringLiteral("12 of 340 photos  /  1 selected"));

        // A filter change counts again.
        s.click(s.flag(2));
        // Picked and rejected are now both on, and the flags add up instead of narrowing each
        // other. No photo is rejected, so the 13 rows are the 12 picked ones plus the one added
        // above, which the refreshed list now finds.
        QCOMPARE(s.count(), QStringLiteral("13 of 341 photos  /  1 selected"));
        // Without a filter the plain count shows.
        s.click(s.filterSwitch());
        QVERIFY(!query->filtersEnabled());
        QCOMPARE(s.count(), QStringLiteral("341 photos  /  1 selected"));
    }

    // Bound to a filtered list, the strip reads the total in the background:
    // the plain count shows until it lands. A read for a context the strip
    // has left never lands; one for a closed catalog neither.
    void theTotalOfANewContextIsReadInTheBackground()
    {
        LibraryWorkspace big(manyPhotos(340, 12));
        LibraryWorkspace small(manyPhotos(7, 3));
        AttributeFilter pick;
        pick.pick = true;
        // Both lists are filtered before the strip sees them, so the binding, not a filter change,
        // has to start the read of the total.
        for (LibraryWorkspace *space : {&big, &small})
            LibraryQuery::forModel(space->list.get())->setAttributeFilter(pick);
        QCOMPARE(big.list->rowCount(), 12);
        QCOMPARE(small.list->rowCount(), 3);
        Strip s;
        auto *reader = s.strip.findChild<pk::ui::CatalogReader *>();
        QVERIFY(reader);

        s.strip.setContext(small.context());
        // Compared right after setContext, before any event is processed, so the total cannot have
        // landed yet and the 3 rows of the list stand alone. The next line runs the event loop
        // until the total of 7 arrives.
        QCOMPARE(s.count(), QStringLiteral("3 photos"));
        QTRY_COMPARE(s.count(), QStringLiteral("3 of 7 photos"));
        s.strip.setContext(big.context());
        QCOMPARE(s.count(), QStringLiteral("12 photos"));
        // Shows that the plain count is a passing state with a read under way. Without this check,
        // a strip that had already finished reading could not be told from one still waiting.
        QVERIFY(reader->isPending());
        QTRY_COMPARE(s.count(), QStringLiteral("12 of 340 photos"));
        // Known now: a selection change does not read again.
        big.selection()->setSelection({big.ids.first()}, big.ids.first());
        // A plain compare, not a retried one: the remembered 340 must be there at once.
        QCOMPARE(s.count(), QStringLiteral("12 of 340 photos  /  1 selected"));
        QVERIFY(!reader->isPending());

        // Left at once: only the total of the list shown lands.
        s.strip.setContext(small.context());
        s.strip.setContext(big.context());
        // Three bindings follow each other without the event loop running, so totals for lists
        // already left may still be on their way.
        s.strip.setContext(small.context());
        // Waiting lets the reader finish, and processing events then delivers what it has posted.
        // A late total of the big catalog would turn up here as "3 of 340 photos".
        reader->waitForIdle();
        QCoreApplication::processEvents();
        QCOMPARE(s.count(), QStringLiteral("3 of 7 photos"));

        // The read started for the big catalog has to be dropped by the empty context itself,
        // which is why the reader is checked without waiting. After the events are processed the
        // count must still be empty.
        s.strip.setContext(big.context());
        s.strip.setContext(pk::ui::ModuleContext());
        QVERIFY(!reader->isPending());
        QCoreApplication::processEvents();
        QCOMPARE(s.count(), QString());
        QCOMPARE(s.source(), QStringLiteral("No catalog open"));
    }

    // The points sit on both sides of each edge. A rectangle at (5, 9) of 22 by 14 covers x from 5
    // to 26 and y from 9 to 22, so (26, 16) and (16, 22) are the last pixels inside, and (27, 16)
    // and (16, 23) the first ones outside. Outside, an alpha below 128 is enough, which leaves
    // room for smoothed corners.
    void labelIcons()
    {
        Strip s;
        for (int n = 1; n <= 5; ++n) {
            const QImage icon = s.label(n)->icon().pixmap(QSize(32, 32)).toImage();
            QCOMPARE(icon.size(), QSize(32, 32));
            // rgb() carries an alpha of 255, so the icon's pixels are given the same alpha before
            // they are compared.
            const QRgb colour = pk::ui::Theme::labelColor(n).rgb();
            // Inside the rounded rectangle (5, 9, 22, 14): the label's colour.
            for (const QPoint p : {QPoint(16, 16), QPoint(6, 16), QPoint(26, 16), QPoint(16, 10), QPoint(16, 22)})
                QCOMPARE(icon.pixel(p) | 0xff000000u, colour);
            // The comparison above forces the alpha to 255 and would accept a see-through pixel,
            // so opacity is checked separately.
            for (const QPoint p : {QPoint(16, 16), QPoint(6, 16), QPoint(16, 22)})
                QCOMPARE(qAlpha(icon.pixel(p)), 255);
            // Outside it, and in its rounded corners: transparent.
            for (const QPoint p : {QPoint(2, 2), QPoint(16, 8), QPoint(16, 23), QPoint(4, 16), QPoint(27, 16),
                                   QPoint(5, 9), QPoint(26, 22), QPoint(31, 31)})
                QVERIFY2(qAlpha(icon.pixel(p)) < 128, qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
        }
    }

    // Checking the picked button: filters and the attribute section go on;
    // kind and edited stay only when the section was on.
    void pickTurnsFilteringOn_data()
    {
        QTest::addColumn<bool>("filtersOn");
        QTest::addColumn<bool>("attributeOn");
        QTest::newRow("filters off, attribute section off") << false << false;
        QTest::newRow("filters off, attribute section on") << false << true;
        QTest::newRow("filters on, attribute section off") << true << false;
        QTest::newRow("filters on, attribute section on") << true << true;
    }
    void pickTurnsFilteringOn()
    {
        QFETCH(bool, filtersOn);
        QFETCH(bool, attributeOn);
        LibraryWorkspace space(pk::test::fivePhotos());
        Strip s;
        s.strip.setContext(space.context());
        LibraryQuery *query = LibraryQuery::forModel(space.list.get());
        AttributeFilter stored;
        stored.kind = pk::ui::KindChoice::VirtualCopies;
        stored.edited = pk::ui::EditedChoice::Edited;
        // The filter is stored first, and the section and the switch are set after it. Setting a
        // filter is enough to narrow a list, as the background test relies on, so the other order
        // could overwrite the values of the data row.
        query->setAttributeFilter(stored);
        query->setFilterSections(false, attributeOn, false);
        query->setFiltersEnabled(filtersOn);
        QCOMPARE(s.filterSwitch()->isChecked(), filtersOn);

        s.click(s.flag(0));
        QVERIFY(query->filtersEnabled());
        QVERIFY(query->filter().attributeOn);
        const AttributeFilter &f = query->attributeFilter();
        QVERIFY(f.pick);
        QVERIFY(!f.unflagged);
        // The indexes 2 and 1 belong to the stored choices, virtual copies and edited, and 0 is
        // the choice that does not restrict. With the section off, the click must not bring back
        // conditions that the user could not see in effect.
        QCOMPARE(pk::ui::choiceIndex(f.kind), attributeOn ? 2 : 0);
        QCOMPARE(pk::ui::choiceIndex(f.edited), attributeOn ? 1 : 0);
        QVERIFY(s.flag(0)->isChecked());
        QVERIFY(s.filterSwitch()->isChecked());
    }

    // The attribute section has to stay on as long as one quick filter is left, and go off with
    // the last one. Two different kinds, a label and a flag, are switched on and then off again
    // one at a time, while the text and metadata sections must stay as they were.
    void uncheckingTheLastQuickFilter()
    {
        LibraryWorkspace space(pk::test::fivePhotos());
        Strip s;
        s.strip.setContext(space.context());
        LibraryQuery *query = LibraryQuery::forModel(space.list.get());
        query->setTextFilter({pk::ui::TextField::AnyText, pk::ui::TextRule::Contains, QStringLiteral("jpg")});
        // The arguments are the text, attribute and metadata sections, in that order.
        query->setFilterSections(true, false, true);
        s.click(s.label(1));
        QVERIFY(query->filter().attributeOn);
        QCOMPARE(query->attributeFilter().labels, QList<int>({1}));
        s.click(s.flag(1));
        s.click(s.label(1));
        QVERIFY(query->filter().attributeOn); // the unflagged button is still on
        s.click(s.flag(1));
        QVERIFY(!query->filter().attributeOn);
        QVERIFY(query->filter().textOn);
        QVERIFY(query->filter().metadataOn);
        // Turning the section off is not enough: the stored attribute filter has to be empty as
        // well, while the text filter keeps its "jpg".
        QVERIFY(query->attributeFilter().isEmpty());
        QCOMPARE(query->filter().text, QStringLiteral("jpg"));
    }

    // The label value 0 stands for photos without a label and has no button on the strip. The
    // strip rewrites the label list on each click, so it has to carry the 0 over or the condition
    // set in the bar would be lost.
    void labelWithoutColourSurvivesClicks()
    {
        LibraryWorkspace space(pk::test::fivePhotos());
        Strip s;
        s.strip.setContext(space.context());
        LibraryQuery *query = LibraryQuery::forModel(space.list.get());
        AttributeFilter fromBar;
        fromBar.labels = {0};
        query->setAttributeFilter(fromBar); // the filter bar's "no label"
        for (int n = 1; n <= 5; ++n)
            QVERIFY(!s.label(n)->isChecked());
        s.click(s.label(4));
        // The list is rebuilt from the buttons in ascending order with the 0 put last, whatever
        // the order of the clicks: 4 and then 2 gives 2, 4, 0.
        QCOMPARE(query->attributeFilter().labels, QList<int>({4, 0}));
        s.click(s.label(2));
        QCOMPARE(query->attributeFilter().labels, QList<int>({2, 4, 0}));
        s.click(s.label(2));
        s.click(s.label(4));
        QCOMPARE(query->attributeFilter().labels, QList<int>({0}));
        // With both buttons off again, the 0 alone still counts as a condition and keeps the
        // section on.
        QVERIFY(query->filter().attributeOn);
        QCOMPARE(space.list->rowCount(), 2); // b.jpg and d.jpg have no label
    }

    void ratingConditions_data()
    {
        QTest::addColumn<int>("ratingOp");
        QTest::addColumn<int>("shown");
        QTest::newRow("at least shows its stars") << 0 << 3;
        QTest::newRow("exactly shows no star") << 1 << 0;
        QTest::newRow("at most shows no star") << 2 << 0;
    }
    // The stars on the strip can only say "at least". A rating of 3 with another condition
    // therefore shows as no stars, since three stars would claim something the query does not do.
    void ratingConditions()
    {
        QFETCH(int, ratingOp);
        QFETCH(int, shown);
        LibraryWorkspace space(pk::test::fivePhotos());
        Strip s;
        s.strip.setContext(space.context());
        LibraryQuery *query = LibraryQuery::forModel(space.list.get());
        AttributeFilter fromBar;
        fromBar.rating = 3;
        // The data row holds the index of the choice: 0 at least, 1 exactly, 2 at most.
        fromBar.ratingOp = pk::ui::choiceAt<pk::ui::RatingOp>(ratingOp);
        query->setAttributeFilter(fromBar);
        QCOMPARE(s.rating()->rating(), shown);

        // Any click puts the strip's own rating in its place.
        s.click(s.label(3));
        // Clicking a label also writes what the stars show. "At least 3" survives the click, while
        // "exactly 3" and "at most 3" become "at least 0", which no longer limits the rating.
        QCOMPARE(query->attributeFilter().rating, shown);
        QCOMPARE(query->attributeFilter().ratingOp, pk::ui::RatingOp::AtLeast);
        QCOMPARE(query->attributeFilter().labels, QList<int>({3}));

        // Keys on the stars set an "at least" rating.
        s.rating()->setFocus();
        // The label chosen above stays in the filter, so the new rating is added to it.
        QTest::keyClick(s.rating(), Qt::Key_4);
        QCOMPARE(query->attributeFilter().rating, 4);
        QCOMPARE(query->attributeFilter().ratingOp, pk::ui::RatingOp::AtLeast);
        QCOMPARE(space.list->rowCount(), 0); // no green photo of 4 stars or more
    }

    void filterBarChangesShow()
    {
        LibraryWorkspace space(pk::test::fivePhotos());
        Strip s;
        s.strip.setContext(space.context());
        LibraryQuery *query = LibraryQuery::forModel(space.list.get());
        AttributeFilter fromBar;
        fromBar.pick = true;
        fromBar.rejected = true;
        fromBar.labels = {3, 5};
        fromBar.rating = 2;
        // Nothing is clicked on the strip up to here: its buttons have to follow the query's own
        // change.
        query->setAttributeFilter(fromBar);
        QVERIFY(s.flag(0)->isChecked());
        QVERIFY(!s.flag(1)->isChecked());
        QVERIFY(s.flag(2)->isChecked());
        QCOMPARE(s.rating()->rating(), 2);
        for (int n = 1; n <= 5; ++n)
            QCOMPARE(s.label(n)->isChecked(), n == 3 || n == 5);
        QVERIFY(s.filterSwitch()->isChecked());

        // The switch only suspends filtering. The section is still on, so the buttons keep showing
        // what would apply again.
        query->setFiltersEnabled(false);
        QVERIFY(!s.filterSwitch()->isChecked());
        QVERIFY(s.flag(0)->isChecked());
        // With its section off, the filter has no effect even when filtering is on, so the flags,
        // labels and stars all show nothing.
        query->setFilterSections(false, false, false);
        QVERIFY(!s.flag(0)->isChecked());
        QVERIFY(!s.label(3)->isChecked());
        QCOMPARE(s.rating()->rating(), 0);

        // The switch turns filtering back on.
        s.click(s.filterSwitch());
        QVERIFY(query->filtersEnabled());
    }

    void anotherCatalogRebinds()
    {
        LibraryWorkspace first(pk::test::fivePhotos());
        LibraryWorkspace second(manyPhotos(80));
        Strip s;
        s.strip.setContext(first.context());
        QCOMPARE(s.count(), QStringLiteral("5 photos"));
        QCOMPARE(s.grid()->model(), first.list.get());
        QCOMPARE(s.grid()->horizontalScrollBar()->value(), 0);

        // The last photo is selected before the strip is bound, so the binding itself has to take
        // over the selection and scroll to it.
        second.selection()->setSelection({second.ids.last()}, second.ids.last());
        s.strip.setContext(second.context());
        QCOMPARE(s.grid()->model(), second.list.get());
        QCOMPARE(s.grid()->selectionModel(), second.selection());
        QCOMPARE(s.count(), QStringLiteral("80 photos  /  1 selected"));
        // Makes the next comparison mean something: if all 80 photos fitted into the view, value
        // and maximum would both be 0 and equal without any scrolling.
        QVERIFY(s.grid()->horizontalScrollBar()->maximum() > 0);
        QCOMPARE(s.grid()->horizontalScrollBar()->value(), s.grid()->horizontalScrollBar()->maximum());

        // The first catalog's query and selection no longer reach the strip.
        LibraryQuery::forModel(second.list.get())->setSourceName(QStringLiteral("Second"));
        QCOMPARE(s.source(), QStringLiteral("Second"));
        LibraryQuery::forModel(first.list.get())->setSourceName(QStringLiteral("Old"));
        // Selects all five photos of the first catalog. A connection left over from it would
        // change the count checked below.
        first.selection()->setSelection(first.ids, first.ids.first());
        QCOMPARE(s.source(), QStringLiteral("Second"));
        QCOMPARE(s.count(), QStringLiteral("80 photos  /  1 selected"));
        // The other direction: a click may write only to the query of the catalog now shown.
        s.click(s.flag(0));
        QVERIFY(!LibraryQuery::forModel(first.list.get())->filter().attributeOn);
        QVERIFY(LibraryQuery::forModel(second.list.get())->filter().attributeOn);
    }

    void modelDestroyedWhileBound()
    {
        LibraryWorkspace space(pk::test::fivePhotos());
        Strip s;
        s.strip.setContext(space.context());
        QCOMPARE(s.count(), QStringLiteral("5 photos"));
        // Destroys the list model while the strip is still bound. No setContext follows, so the
        // strip has to notice this itself and fall back to its unbound state.
        space.list.reset();
        QCOMPARE(s.source(), QStringLiteral("No catalog open"));
        QCOMPARE(s.count(), QString());
        for (QWidget *control : s.controls())
            QVERIFY(!control->isEnabled());
        // The selection still changes; nothing reads the dead model.
        space.selection()->setSelection({space.ids.first()}, space.ids.first());
        // The selection outlives the list, so its change can still reach the strip, which must not
        // build a count from it.
        QCOMPARE(s.count(), QString());
        // Unbinding after the list has gone must work too, although there is no model left to
        // disconnect from.
        s.strip.setContext(pk::ui::ModuleContext());
        QCOMPARE(s.source(), QStringLiteral("No catalog open"));
    }
};

PK_TEST_CLASS(TestFilmstrip)
#include "tst_filmstrip.moc"
