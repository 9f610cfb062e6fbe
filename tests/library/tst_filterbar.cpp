// The filter bar's header, Text and Attribute rows over a real workspace and
// Library query: section switches, None, the filters and lock switches, the
// search field that survives query changes while the user types, the find
// command, the attribute choices, the sync that writes nothing back, stored
// indexes out of range, and the colour-label buttons' painting.
#include "filterfixture.h"
#include "testmain.h"
#include "windowtestenv.h"

#include "ui/theme/theme.h"
#include "ui/widgets/markpickers.h"
#include "ui/widgets/searchfield.h"

#include <QApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>

using pk::test::FilterFixture;
using pk::ui::AttributeFilter;
using pk::ui::LibraryCore;
using pk::ui::LibraryQuery;

namespace {

// Colour distance as the largest channel difference.
int distance(const QColor &a, const QColor &b)
{
    // Alpha is left out. For (10, 20, 30) against (12, 50, 25) the channel differences are 2, 30
    // and 5, so the result is 30. Two colours count as close only when all three channels are
    // close.
    return qMax(qAbs(a.red() - b.red()), qMax(qAbs(a.green() - b.green()), qAbs(a.blue() - b.blue())));
}

// The order is Text, Attribute, Metadata, the same as the arguments of setFilterSections(), so an
// expected list can be read against such a call.
QList<bool> sections(const LibraryQuery *query)
{
    return {query->filter().textOn, query->filter().attributeOn, query->filter().metadataOn};
}

} // namespace

// Tests of the bar's header and its first two rows. They work in both directions: a click or key
// on a control must show up in the query, and a change made on the query must show up in the
// controls. Controls are looked up by object name, so those names are part of what the tests
// depend on. A slot ending in _data supplies the rows for the slot of the same name without the
// suffix.
class TestFilterBar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init() before every test function and again before each data row, so the
    // settings call comes ahead of each fixture.
    void init() { pk::test::useTestSettings(); }

    void controlsCarryTheirNames()
    {
        FilterFixture f;
        QCOMPARE(f.bar->objectName(), QStringLiteral("libraryFilterBar"));
        // QVERIFY2 prints the name, so a failure inside the loop tells which control is missing or
        // has another type.
        for (const char *name :
             {"filterText", "filterAttribute", "filterMetadata", "filterNone", "filterEnabled", "filterPresets",
              "filterLock", "filterFlagPick", "filterFlagNone", "filterFlagReject", "filterLabel0", "filterLabel1",
              "filterLabel2", "filterLabel3", "filterLabel4", "filterLabel5", "filterAddColumn", "filterRemoveColumn"})
            QVERIFY2(f.bar->findChild<QToolButton *>(QLatin1String(name)), name);
        for (const char *name : {"filterTextField", "filterTextRule", "filterRatingOp", "filterKind", "filterEdited"})
            QVERIFY2(f.bar->findChild<QComboBox *>(QLatin1String(name)), name);
        QVERIFY(f.bar->findChild<pk::ui::SearchField *>(QStringLiteral("filterSearch")));
        QVERIFY(f.bar->findChild<pk::ui::RatingEdit *>(QStringLiteral("filterRating")));
        // U+2265 is the "greater than or equal" sign. It has to be the first item: later tests
        // reach "exactly" with one press of Down and expect "at most" at index 2.
        QCOMPARE(f.child<QComboBox>(QStringLiteral("filterRatingOp"))->itemText(0), QString(QChar(0x2265)));
        QCOMPARE(f.button(QStringLiteral("filterLabel5"))->toolTip(), QStringLiteral("Purple"));
        QCOMPARE(f.button(QStringLiteral("filterLabel0"))->toolTip(), QStringLiteral("Photos without a colour label"));
        for (const char *name : {"filterText", "filterFlagPick", "filterLabel3"}) {
            QToolButton *toggle = f.button(QLatin1String(name));
            QVERIFY(toggle->isCheckable());
            QVERIFY(toggle->autoRaise());
            // With TabFocus a mouse click does not move the keyboard focus to the button. The
            // typing test needs this: it clicks a flag button and expects the search field to keep
            // the focus.
            QCOMPARE(toggle->focusPolicy(), Qt::TabFocus);
        }
    }

    void clickingASectionKeepsTheOthersAsTheirSwitchesShow_data()
    {
        QTest::addColumn<bool>("metadataOn");
        QTest::newRow("metadata off") << false;
        QTest::newRow("metadata on") << true;
    }

    void clickingASectionKeepsTheOthersAsTheirSwitchesShow()
    {
        QFETCH(bool, metadataOn);
        FilterFixture f;
        // The starting state is set on the query, not by clicks. The switches must have followed
        // it, since the click below has to carry the two other sections over unchanged.
        f.query()->setFilterSections(true, false, metadataOn);
        QVERIFY(f.button(QStringLiteral("filterText"))->isChecked());
        QCOMPARE(f.button(QStringLiteral("filterMetadata"))->isChecked(), metadataOn);
        QTest::mouseClick(f.button(QStringLiteral("filterAttribute")), Qt::LeftButton);
        QCOMPARE(sections(f.query()), (QList<bool>{true, true, metadataOn}));
        // isHidden() reads the widget's own state, whereas isVisible() would also need every
        // ancestor to be on screen.
        QVERIFY(!f.child<QComboBox>(QStringLiteral("filterKind"))->isHidden());
        QVERIFY(!f.button(QStringLiteral("filterNone"))->isChecked());

        QTest::mouseClick(f.button(QStringLiteral("filterText")), Qt::LeftButton);
        QCOMPARE(sections(f.query()), (QList<bool>{false, true, metadataOn}));
        // The whole row is hidden, not the chooser itself, so the check goes to the parent widget.
        QVERIFY(f.child<QComboBox>(QStringLiteral("filterTextField"))->parentWidget()->isHidden());
    }

    void noneClearsTheChoicesButKeepsFieldsAndRules()
    {
        FilterFixture f;
        LibraryQuery *q = f.query();
        q->setTextFilter({pk::ui::TextField::Title, pk::ui::TextRule::StartsWith, QStringLiteral("sun")});
        AttributeFilter attribute;
        attribute.pick = true;
        attribute.labels = {1, 0};
        attribute.kind = pk::ui::KindChoice::VirtualCopies;
        q->setAttributeFilter(attribute);
        QList<pk::ui::FilterColumn> columns = q->columns();
        // Column 1 goes in with an empty selection, so setColumns() has to come before the
        // selections are made; called afterwards it would wipe them.
        columns[1] = {int(pk::catalog::FilterField::Keyword), {}};
        q->setColumns(columns);
        q->setColumnSelection(0, {QStringLiteral("2023")});
        q->setColumnSelection(1, {1});
        // Nothing has touched a section switch so far, yet all three sections must be on once a
        // text, an attribute and a column selection have been set.
        QCOMPARE(sections(q), (QList<bool>{true, true, true}));

        QTest::mouseClick(f.button(QStringLiteral("filterNone")), Qt::LeftButton);
        QCOMPARE(sections(q), (QList<bool>{false, false, false}));
        QCOMPARE(q->filter().text, QString());
        QVERIFY(q->attributeFilter().isEmpty());
        // What was chosen goes, how to search stays: "sun" is cleared, while Title and StartsWith
        // are kept for the next text.
        QCOMPARE(q->filter().textField, pk::ui::TextField::Title);
        QCOMPARE(q->filter().textRule, pk::ui::TextRule::StartsWith);
        QCOMPARE(q->columns().size(), 4);
        QCOMPARE(q->columns()[1].fieldId, int(pk::catalog::FilterField::Keyword));
        for (const pk::ui::FilterColumn &column : q->columns())
            QVERIFY(column.selected.isEmpty());
        // From here on the controls are checked, as a cleared query would be of little use if the
        // bar still showed the old choices. Index 2 is the place of Title in its chooser.
        QVERIFY(f.button(QStringLiteral("filterNone"))->isChecked());
        QCOMPARE(f.child<QComboBox>(QStringLiteral("filterTextField"))->currentIndex(), 2);
        QCOMPARE(f.child<pk::ui::SearchField>(QStringLiteral("filterSearch"))->text(), QString());
        QVERIFY(!f.button(QStringLiteral("filterFlagPick"))->isChecked());
        QCOMPARE(f.fieldChooser(1)->currentText(), QStringLiteral("Keyword"));
    }

    void filtersAndLockSwitchesWriteTheQuery()
    {
        FilterFixture f;
        QToolButton *enabled = f.button(QStringLiteral("filterEnabled"));
        QToolButton *lock = f.button(QStringLiteral("filterLock"));
        QVERIFY(enabled->isChecked());
        QVERIFY(!lock->isChecked());
        QTest::mouseClick(enabled, Qt::LeftButton);
        QVERIFY(!f.query()->filtersEnabled());
        QTest::mouseClick(lock, Qt::LeftButton);
        QVERIFY(f.query()->locked());
        // Now the other way round: the query is changed directly and the buttons have to follow,
        // without a click.
        f.query()->setFiltersEnabled(true);
        QVERIFY(enabled->isChecked());
        f.query()->setLocked(false);
        QVERIFY(!lock->isChecked());
    }

    void typingIsNeverOverwrittenAndReachesTheQueryOnce()
    {
        FilterFixture f;
        f.bar->show();
        // A widget gets the keyboard focus only in the active window, so the hasFocus() checks
        // below depend on this activation and on waiting for it.
        QApplication::setActiveWindow(f.bar.get());
        QVERIFY(QTest::qWaitForWindowActive(f.bar.get()));
        QTest::mouseClick(f.button(QStringLiteral("filterText")), Qt::LeftButton);
        auto *search = f.child<pk::ui::SearchField>(QStringLiteral("filterSearch"));
        // Switching the Text section on hands the focus to the search field, so the user can type
        // straight after the click.
        QVERIFY(search->hasFocus());

        QStringList texts;
        // Each change signal logs the text the query holds at that moment, which gives the order
        // in which the flag and the text arrived.
        connect(f.query(), &LibraryQuery::changed, this, [&] { texts << f.query()->filter().text; });
        QTest::keyClicks(search, QStringLiteral("sun"));
        // Another control changes the query while the debounce runs.
        QTest::mouseClick(f.button(QStringLiteral("filterFlagPick")), Qt::LeftButton);
        // The flag is written at once while the typed text is still waiting. The change it causes
        // makes the bar sync its controls, and that sync must not put the query's empty text over
        // "sun".
        QVERIFY(f.query()->attributeFilter().pick);
        QCOMPARE(search->text(), QStringLiteral("sun"));
        QVERIFY(search->hasFocus());
        QTRY_COMPARE(f.query()->filter().text, QStringLiteral("sun"));
        // Three key presses lead to one change that carries "sun"; a second one would mean the
        // text had been written back or sent twice.
        QCOMPARE(texts.count(QStringLiteral("sun")), 1);
        // The first change is the flag click's. The query's text was still empty then, which shows
        // that the click did not push the unfinished text through.
        QCOMPARE(texts.first(), QString());
    }

    void tabSearchesAtOnceAndKeepsTheFocus_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("times");
        QTest::newRow("Tab") << int(Qt::Key_Tab) << 1;
        // Qt reports Shift+Tab as Key_Backtab with the Shift modifier, so the key press below adds
        // that modifier for this row.
        QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab) << 1;
        // Repeated presses must not move on to the next control either: after three Tabs the focus
        // is still in the search field.
        QTest::newRow("three Tabs") << int(Qt::Key_Tab) << 3;
    }
    void tabSearchesAtOnceAndKeepsTheFocus()
    {
        // The search field is the bar's one text field: Tab searches, as
        // Return does, and the typing goes on there.
        QFETCH(int, key);
        QFETCH(int, times);
        FilterFixture f;
        f.bar->show();
        QApplication::setActiveWindow(f.bar.get());
        QVERIFY(QTest::qWaitForWindowActive(f.bar.get()));
        QTest::mouseClick(f.button(QStringLiteral("filterText")), Qt::LeftButton);
        auto *search = f.child<pk::ui::SearchField>(QStringLiteral("filterSearch"));
        QVERIFY(search->hasFocus());
        // A minute is far longer than the test runs, so the text can reach the query only through
        // the Tab key. That is why the comparison after the key press does not wait.
        search->setDebounceInterval(60000);
        QTest::keyClicks(search, QStringLiteral("sun"));
        for (int i = 0; i < times; ++i)
            QTest::keyClick(search, Qt::Key(key), key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        QCOMPARE(f.query()->filter().text, QStringLiteral("sun"));
        QVERIFY(search->hasFocus());
        // The new character must be appended. Had Tab selected the text, typing "3" would have
        // replaced "sun" and left "3" alone.
        QTest::keyClicks(search, QStringLiteral("3"));
        QCOMPARE(search->text(), QStringLiteral("sun3"));
    }

    void aQueryTextReplacesTheFieldWhenItHasNoFocus()
    {
        FilterFixture f;
        // The counterpart of the typing test: nobody is typing here, so the field takes the
        // query's text, and does so before the setter returns.
        f.query()->setTextFilter({pk::ui::TextField::AnyText, pk::ui::TextRule::Contains, QStringLiteral("beach")});
        QCOMPARE(f.child<pk::ui::SearchField>(QStringLiteral("filterSearch"))->text(), QStringLiteral("beach"));
    }

    void findSwitchesTextOnAndSelectsTheSearch()
    {
        FilterFixture f;
        QJsonObject filter = f.query()->filterJson();
        // Starting from the query's own JSON keeps all the other keys as they are. A text stored
        // with its section off is needed here, which setTextFilter() would not give, as it leaves
        // the Text section on.
        filter.insert(QStringLiteral("textOn"), false);
        filter.insert(QStringLiteral("metadataOn"), true);
        filter.insert(QStringLiteral("text"), QStringLiteral("beach"));
        f.query()->setFilterJson(filter);
        // An explicitly hidden child stays hidden when its window is shown, so the bar can become
        // visible only through focusTextSearch().
        f.bar->hide();
        QWidget window;
        f.bar->setParent(&window);
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));

        f.bar->focusTextSearch();
        QVERIFY(f.bar->isVisible());
        // Text is added to what was on: Attribute stays off and Metadata stays on.
        QCOMPARE(sections(f.query()), (QList<bool>{true, false, true}));
        auto *search = f.child<pk::ui::SearchField>(QStringLiteral("filterSearch"));
        QVERIFY(search->hasFocus());
        // With the old text selected, the first key typed replaces it.
        QCOMPARE(search->selectedText(), QStringLiteral("beach"));
        // The window is destroyed before the fixture and would delete the bar as its child,
        // although the fixture owns the bar. Taking the bar out of the window first avoids a
        // double deletion.
        f.bar->setParent(nullptr);
    }

    void labelButtonsGiveLabelsInNumberOrder_data()
    {
        QTest::addColumn<QStringList>("clicks");
        // Labels are expected as 1 to 5 first and 0, "no label", last, whatever the order of the
        // clicks: 0 then 5 still gives {5, 0}.
        QTest::addColumn<QList<int>>("labels");
        QTest::newRow("purple and no label") << QStringList{"filterLabel5", "filterLabel0"} << QList<int>{5, 0};
        QTest::newRow("no label first") << QStringList{"filterLabel0", "filterLabel5"} << QList<int>{5, 0};
        QTest::newRow("yellow then blue") << QStringList{"filterLabel2", "filterLabel4"} << QList<int>{2, 4};
        QTest::newRow("blue then yellow") << QStringList{"filterLabel4", "filterLabel2"} << QList<int>{2, 4};
        // Clicking label 3 a second time takes it out again: {3}, then {1, 3}, then {1}.
        QTest::newRow("one clicked twice") << QStringList{"filterLabel3", "filterLabel1", "filterLabel3"}
                                           << QList<int>{1};
    }

    void labelButtonsGiveLabelsInNumberOrder()
    {
        QFETCH(QStringList, clicks);
        QFETCH(QList<int>, labels);
        FilterFixture f;
        f.query()->setFilterSections(false, true, false);
        for (const QString &name : clicks)
            QTest::mouseClick(f.button(name), Qt::LeftButton);
        QCOMPARE(f.query()->attributeFilter().labels, labels);
    }

    void attributeControlsWriteTheirChoices()
    {
        FilterFixture f;
        f.bar->show();
        f.query()->setFilterSections(false, true, false);
        QTest::mouseClick(f.button(QStringLiteral("filterFlagNone")), Qt::LeftButton);
        QTest::mouseClick(f.button(QStringLiteral("filterFlagReject")), Qt::LeftButton);
        auto *rating = f.child<pk::ui::RatingEdit>(QStringLiteral("filterRating"));
        // Stars are numbered from 1, so a click in the middle of starRect(2) gives a rating of 2.
        QTest::mouseClick(rating, Qt::LeftButton, {}, rating->starRect(2).center());
        auto *op = f.child<QComboBox>(QStringLiteral("filterRatingOp"));
        op->setFocus();
        // One step down from the first item reaches "exactly". A key press also makes the combo
        // box emit activated(), as for a real user, which setCurrentIndex() does not do.
        QTest::keyClick(op, Qt::Key_Down);
        auto *edited = f.child<QComboBox>(QStringLiteral("filterEdited"));
        edited->setFocus();
        QTest::keyClick(edited, Qt::Key_Down);
        auto *kind = f.child<QComboBox>(QStringLiteral("filterKind"));
        kind->setFocus();
        QTest::keyClick(kind, Qt::Key_Down);

        const AttributeFilter &a = f.query()->attributeFilter();
        // Pick was not clicked and has to stay off: the three flag buttons are independent
        // switches, and two of them are on here.
        QVERIFY(!a.pick);
        QVERIFY(a.unflagged);
        QVERIFY(a.rejected);
        QCOMPARE(a.rating, 2);
        QCOMPARE(a.ratingOp, pk::ui::RatingOp::Exactly);
        QCOMPARE(a.edited, pk::ui::EditedChoice::Edited);
        QCOMPARE(a.kind, pk::ui::KindChoice::Originals);
        // Unflagged or rejected, exactly two stars, edited: only the Z 8 photo of 31 December.
        QCOMPARE(f.ws.list->rowCount(), 1);
    }

    void aSyncWritesNothingBack()
    {
        FilterFixture f;
        QSignalSpy changed(f.query(), &LibraryQuery::changed);
        AttributeFilter attribute;
        attribute.rating = 3;
        attribute.ratingOp = pk::ui::RatingOp::AtMost;
        attribute.labels = {4};
        attribute.kind = pk::ui::KindChoice::Originals;
        // Four choices change in one call, so one signal is expected. Moving the controls to match
        // could set off their own handlers; if those wrote to the query, the count would go past
        // 1.
        f.query()->setAttributeFilter(attribute);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(f.child<pk::ui::RatingEdit>(QStringLiteral("filterRating"))->rating(), 3);
        QCOMPARE(f.child<QComboBox>(QStringLiteral("filterRatingOp"))->currentIndex(), 2);
        QCOMPARE(f.child<QComboBox>(QStringLiteral("filterKind"))->currentIndex(), 1);
        QVERIFY(f.button(QStringLiteral("filterLabel4"))->isChecked());
        // Comparing the whole filter also catches a write from a half-synced bar, where some
        // controls would still have had their old values.
        QCOMPARE(f.query()->attributeFilter(), attribute);
        QCOMPARE(changed.count(), 1);
    }

    void storedIndexesOutOfRangeLeaveNoCurrentItem()
    {
        FilterFixture f;
        QJsonObject filter = f.query()->filterJson();
        filter.insert(QStringLiteral("textOn"), true);
        // One index lies past the chooser's last item and one below its first. Both have to end as
        // -1, Qt's "no current item", and not as some other valid choice.
        filter.insert(QStringLiteral("textField"), 7);
        filter.insert(QStringLiteral("textRule"), -1);
        filter.insert(QStringLiteral("text"), QStringLiteral("Beach"));
        f.query()->setFilterJson(filter);
        QCOMPARE(f.child<QComboBox>(QStringLiteral("filterTextField"))->currentIndex(), -1);
        QCOMPARE(f.child<QComboBox>(QStringLiteral("filterTextRule"))->currentIndex(), -1);
        // The query still makes one rule from these numbers: the keywords contain "Beach".
        const pk::catalog::RuleGroup group = f.query()->filterGroup();
        QCOMPARE(group.rules.size(), 1);
        QCOMPARE(group.rules[0].field, pk::catalog::FilterField::Keywords);
        QCOMPARE(group.rules[0].op, pk::catalog::FilterOp::Contains);
        // Photos with Places|Beach.
        QCOMPARE(f.ws.list->rowCount(), 3);
    }

    void withoutACatalogTheBarIsOff()
    {
        LibraryCore core;
        // The bar is declared after the core it points to, so it is destroyed first.
        pk::ui::FilterBar bar(&core);
        QVERIFY(!bar.isEnabled());
        for (QToolButton *button : bar.findChildren<QToolButton *>())
            QVERIFY2(!button->isChecked(), qPrintable(button->objectName()));
        QVERIFY(bar.findChild<QComboBox *>(QStringLiteral("filterTextField"))->parentWidget()->isHidden());
        // The kind chooser sits one container deeper than the text chooser, so its row is found
        // two parents up.
        QVERIFY(bar.findChild<QComboBox *>(QStringLiteral("filterKind"))->parentWidget()->parentWidget()->isHidden());
        QVERIFY(bar.findChild<QToolButton *>(QStringLiteral("filterAddColumn"))->parentWidget()->isHidden());
        QVERIFY(bar.findChildren<QTreeWidget *>().isEmpty());
        // Handlers do nothing without a query.
        QTest::mouseClick(bar.findChild<QToolButton *>(QStringLiteral("filterNone")), Qt::LeftButton);
        // The find command can be called from outside even when the bar is off, so it has to cope
        // with having no query as well.
        bar.focusTextSearch();
        QVERIFY(!bar.isEnabled());

        // The context comes and goes.
        pk::test::LibraryWorkspace ws(pk::test::fivePhotos());
        core.setContext(ws.context());
        QVERIFY(bar.isEnabled());
        // The same bar now follows a query that has no section on, which is the state the None
        // button stands for.
        QVERIFY(bar.findChild<QToolButton *>(QStringLiteral("filterNone"))->isChecked());
        QCOMPARE(bar.findChildren<QTreeWidget *>().size(), 4);
        core.setContext(pk::ui::ModuleContext());
        QVERIFY(!bar.isEnabled());
        QVERIFY(!bar.findChild<QToolButton *>(QStringLiteral("filterNone"))->isChecked());
        // This check waits, since the trees need not be gone by the time setContext() returns.
        QTRY_VERIFY(bar.findChildren<QTreeWidget *>().isEmpty());
    }

    void labelButtonsPaintFillOrOutline()
    {
        FilterFixture f;
        f.bar->show();
        f.query()->setFilterSections(false, true, false);
        QVERIFY(QTest::qWaitForWindowExposed(f.bar.get()));
        // The image's own width and height are used below, not the button's: on a scaled screen
        // the grabbed image has more pixels than the button's size suggests.
        const QImage none = f.button(QStringLiteral("filterLabel0"))->grab().toImage();
        const QImage purple = f.button(QStringLiteral("filterLabel5"))->grab().toImage();
        pk::test::keepScreenshot(none, QStringLiteral("filterbar"), QStringLiteral("label-none"));
        pk::test::keepScreenshot(purple, QStringLiteral("filterbar"), QStringLiteral("label-purple"));

        const QColor fill = pk::ui::Theme::labelColor(5);
        const QColor outline = pk::ui::Theme::color(pk::ui::Theme::textDim);
        const QPoint centre(purple.width() / 2, purple.height() / 2);
        // A difference below 24 out of 255 in every channel counts as the same colour.
        QVERIFY(distance(purple.pixelColor(centre), fill) < 24);

        const QColor inside = none.pixelColor(QPoint(none.width() / 2, none.height() / 2));
        // The middle must be neither the outline's colour nor label 5's purple; otherwise the
        // button would look filled.
        QVERIFY(distance(inside, outline) > 24);
        QVERIFY(distance(inside, fill) > 24);
        // The outline is there: some pixel lies much nearer to textDim than
        // the unfilled inside does (the 2-pixel pen is scaled down with the icon).
        int closest = 255;
        for (int y = 0; y < none.height(); ++y) {
            for (int x = 0; x < none.width(); ++x)
                closest = qMin(closest, distance(none.pixelColor(x, y), outline));
        }
        // The limit is relative to the contrast actually painted: if the inside is 100 away from
        // textDim, some pixel has to be less than 50 away. The message prints the closest distance
        // found.
        QVERIFY2(closest * 2 < distance(inside, outline), qPrintable(QString::number(closest)));
    }
};

// The Q_OBJECT class is defined in a .cpp file, so the moc output has to be included after it, at
// the end of the file.
PK_TEST_CLASS(TestFilterBar)
#include "tst_filterbar.moc"
