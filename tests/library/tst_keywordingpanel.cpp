// The keywording section over a real catalog and a real Library controller:
// tags with the partial mark and its hint, chips removed, typed paths and the
// recent keywords, suggestions from recent and co-occurring keywords, their
// elision, completions, and typed text kept through refreshes.
#include "libraryfixture.h"
#include "testmain.h"

#include "catalog/keywordrecord.h"
#include "catalog/undostack.h"
#include "ui/library/keywordingpanel.h"
#include "ui/library/librarycore.h"
#include "ui/widgets/tagedit.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using pk::catalog::PhotoIds;
using pk::ui::KeywordingPanel;
using pk::ui::LibraryCore;
using pk::ui::TagEdit;

namespace {

// A workspace of five photos, its controller in the grid view and the panel.
class KeywordingEnv
{
public:
    // The context is set before the panel is made, so the panel finds a catalog from the start. It
    // also carries the list that collects toasts.
    KeywordingEnv()
        : env(pk::test::fivePhotos())
    {
        core.setContext(env.context(&toasts));
        core.setViewMode(pk::ui::ViewMode::Grid);
        panel = std::make_unique<KeywordingPanel>(&core);
        panel->resize(320, 300);
    }

    pk::catalog::Catalog *catalog() const { return env.catalog(); }
    TagEdit *tags() const { return panel->tagEdit(); }
    // Looked up by object name, with i from 0 to 8; the result is null for any other index.
    QPushButton *button(int i) const
    {
        return panel->findChild<QPushButton *>(QStringLiteral("keywordSuggestion%1").arg(i));
    }
    QLabel *hint() const { return panel->findChild<QLabel *>(QStringLiteral("keywordHint")); }
    // Found by its wording, so a changed text makes this return null and construction() fail.
    QLabel *emptyLabel() const
    {
        for (QLabel *label : panel->findChildren<QLabel *>()) {
            if (label->text() == QLatin1String("Keywords you use will be suggested here."))
                return label;
        }
        return nullptr;
    }

    // createKeyword() reports failure with 0. That ends the whole run, because the checks that
    // follow would be meaningless without the keyword. Parent 0 makes a top-level keyword.
    qint64 make(const QString &name, qint64 parent = 0)
    {
        const qint64 id = catalog()->createKeyword(name, parent);
        if (id == 0)
            qFatal("keyword %s: %s", qPrintable(name), qPrintable(catalog()->lastError()));
        return id;
    }
    // Takes positions in env.ids, not photo ids, as do select() and namesOf().
    void assign(qint64 keyword, const QList<int> &photos)
    {
        PhotoIds ids;
        for (int i : photos)
            ids << env.ids.at(i);
        if (!catalog()->assignKeyword(ids, keyword))
            qFatal("assign: %s", qPrintable(catalog()->lastError()));
    }
    // The first position given becomes the active photo, so {1, 0} and {0, 1} select the same
    // photos with a different active one. An empty list clears the selection.
    void select(const QList<int> &photos)
    {
        PhotoIds ids;
        for (int i : photos)
            ids << env.ids.at(i);
        if (ids.isEmpty())
            env.selection()->clear();
        else
            env.selection()->setSelection(ids, ids.first());
    }
    // Reads the catalog and not the panel, so it shows what was really stored. The order is the
    // catalog's own; tests that expect several names sort them first.
    QStringList namesOf(int photo) const
    {
        QStringList names;
        for (const pk::catalog::KeywordRecord &keyword : catalog()->keywordsForPhoto(env.ids.at(photo), false))
            names << keyword.name;
        return names;
    }
    void show()
    {
        panel->show();
        if (!QTest::qWaitForWindowExposed(panel.get()))
            qWarning("the panel was not exposed");
    }
    // Types into the tag editor and confirms with Return.
    void type(const QString &text)
    {
        // The keys go to the inner line edit, so the text takes the same way through the tag
        // editor as a user's typing.
        tags()->input()->setFocus();
        QTest::keyClicks(tags()->input(), text);
        QTest::keyClick(tags()->input(), Qt::Key_Return);
    }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // panel goes before the controller it watches, and the controller before the toast list and
    // workspace it was given.
    pk::test::LibraryWorkspace env;
    QStringList toasts;
    LibraryCore core;
    std::unique_ptr<KeywordingPanel> panel;
};

} // namespace

class TestKeywordingPanel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { pk::test::useTestSettings(); }

    void construction()
    {
        KeywordingEnv p;
        QCOMPARE(p.tags()->objectName(), QStringLiteral("keywordTags"));
        QCOMPARE(p.tags()->input()->placeholderText(), QStringLiteral("Click here to add keywords"));
        QCOMPARE(p.hint()->text(), QStringLiteral("An asterisk marks keywords that only some of the selected photos have."));
        QVERIFY(p.hint()->wordWrap());
        QVERIFY(p.hint()->property("dim").toBool());
        QVERIFY(p.hint()->isHidden());
        QVERIFY(p.emptyLabel());
        QVERIFY(!p.emptyLabel()->isHidden());
        // The nine buttons exist from the start and are only hidden or shown, so they can be
        // looked up before there is anything to suggest.
        for (int i = 0; i < 9; ++i) {
            QPushButton *button = p.button(i);
            QVERIFY(button);
            QVERIFY(button->isHidden());
            QCOMPARE(button->minimumHeight(), 22);
            QCOMPARE(button->maximumHeight(), 22);
            // An ignored width keeps a long keyword from widening its column or the panel; the
            // text is elided to fit instead.
            QCOMPARE(button->sizePolicy().horizontalPolicy(), QSizePolicy::Ignored);
            QCOMPARE(button->styleSheet(), QStringLiteral("QPushButton { padding: 1px 4px; }"));
        }
        // Reading order: three a row.
        auto *grid = qobject_cast<QGridLayout *>(p.button(0)->parentWidget()->layout()->itemAt(6)->layout());
        QVERIFY(grid);
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        // With three a row, index 5 belongs in row 5 / 3 = 1 and column 5 % 3 = 2.
        grid->getItemPosition(grid->indexOf(p.button(5)), &row, &column, &rowSpan, &columnSpan);
        QCOMPARE(row, 1);
        QCOMPARE(column, 2);
        // Nothing selected: the editor is off, the panel on.
        QVERIFY(p.panel->isEnabled());
        QVERIFY(!p.tags()->isEnabled());
    }

    void partialTagsAndChipRemoval()
    {
        KeywordingEnv p;
        const qint64 beach = p.make(QStringLiteral("Beach"));
        const qint64 sun = p.make(QStringLiteral("Sun"));
        p.assign(beach, {0, 1});
        // Of the two photos selected below only photo 0 has Sun, which makes it partial. Photo 3
        // has it too but is not selected, so it shows whether a removal goes too far.
        p.assign(sun, {0, 3});
        p.select({0, 1});
        p.show();
        // The selection reaches the panel through a delayed refresh, hence the wait.
        QTRY_COMPARE(p.tags()->tags(), (QStringList{QStringLiteral("Beach"), QStringLiteral("Sun*")}));
        QVERIFY(!p.hint()->isHidden());
        QVERIFY(p.tags()->isEnabled());

        // The chip's close mark removes Sun from every target that has it.
        pk::ui::TagChip *chip = nullptr;
        // Hidden chips are skipped, as a click on one would not stand for anything a user can do.
        // The tag is compared with its asterisk, which is part of the chip's text.
        for (pk::ui::TagChip *candidate : p.tags()->findChildren<pk::ui::TagChip *>()) {
            if (candidate->isVisible() && candidate->tag() == QLatin1String("Sun*"))
                chip = candidate;
        }
        QVERIFY(chip);
        QTest::mouseClick(chip, Qt::LeftButton, {}, chip->closeBox().center());
        QCOMPARE(p.namesOf(0), QStringList{QStringLiteral("Beach")});
        QCOMPARE(p.namesOf(3), QStringList{QStringLiteral("Sun")});
        // No wait here: after its own write the panel shows the new state at once. With Sun gone
        // nothing is partial, so the hint goes too.
        QCOMPARE(p.tags()->tags(), QStringList{QStringLiteral("Beach")});
        QVERIFY(p.hint()->isHidden());
        QCOMPARE(p.catalog()->undoStack()->undoText(), QStringLiteral("Remove Keyword"));
    }

    void typedPathCreatesLevelsAndBecomesRecent()
    {
        KeywordingEnv p;
        // The first level exists beforehand, so the path has to reuse it. Three keywords in the
        // end, not four, show that only France and Paris were created.
        p.make(QStringLiteral("Places"));
        p.select({1, 2});
        p.show();
        QTRY_VERIFY(p.tags()->isEnabled());
        p.type(QStringLiteral("Places > France > Paris"));
        // Only the last level is assigned to the photos; the levels above it are merely its
        // parents.
        QCOMPARE(p.namesOf(1), QStringList{QStringLiteral("Paris")});
        QCOMPARE(p.namesOf(2), QStringList{QStringLiteral("Paris")});
        const QList<pk::catalog::KeywordRecord> paris = p.catalog()->keywordsForPhoto(p.env.ids.at(1), false);
        QCOMPARE(p.catalog()->keywordPath(paris.at(0).id), QStringLiteral("Places|France|Paris"));
        QCOMPARE(p.catalog()->keywords().size(), 3);
        // The recent list holds the last level's name, not the typed path.
        QCOMPARE(p.panel->recent().value(0), QStringLiteral("Paris"));
        // The panel's own write shows at once.
        QCOMPARE(p.tags()->tags(), QStringList{QStringLiteral("Paris")});
        QCOMPARE(p.catalog()->undoStack()->undoText(), QStringLiteral("Add Keywords"));
    }

    void blankAndStarOnlyTagsAreIgnored_data()
    {
        QTest::addColumn<QStringList>("tags");
        QTest::newRow("only asterisks") << QStringList{QStringLiteral("*"), QStringLiteral("***")};
        QTest::newRow("blank before the asterisk") << QStringList{QStringLiteral("  *"), QStringLiteral(" ")};
    }
    void blankAndStarOnlyTagsAreIgnored()
    {
        QFETCH(QStringList, tags);
        KeywordingEnv p;
        p.select({0});
        // Compared afterwards to show that ignored tags don't leave even an empty undo step. A
        // photo is selected, so the tags alone are the reason why nothing happens.
        const int steps = p.catalog()->undoStack()->count();
        p.panel->addTags(tags);
        QCOMPARE(p.catalog()->keywords().size(), 0);
        QCOMPARE(p.catalog()->undoStack()->count(), steps);
        QVERIFY(p.panel->recent().isEmpty());
    }

    void trailingAsterisksAreDropped()
    {
        KeywordingEnv p;
        const qint64 sun = p.make(QStringLiteral("Sun"));
        p.assign(sun, {0});
        p.select({0, 1});
        p.panel->refresh();
        // Adding the partial tag itself gives the keyword to every target.
        p.panel->addTags({QStringLiteral("Sun*")});
        QCOMPARE(p.namesOf(1), QStringList{QStringLiteral("Sun")});
        QCOMPARE(p.catalog()->keywords().size(), 1);
        QCOMPARE(p.tags()->tags(), QStringList{QStringLiteral("Sun")});
        QCOMPARE(p.panel->recent(), QStringList{QStringLiteral("Sun")});
    }

    void recentKeepsFiftyNames()
    {
        KeywordingEnv p;
        p.select({0});
        QStringList names;
        // Makes k00 to k54. The two-digit padding has no effect on the order, which is that of
        // adding.
        for (int i = 0; i < 55; ++i)
            names << QStringLiteral("k%1").arg(i, 2, 10, QLatin1Char('0'));
        p.panel->addTags(names);
        // The newest name comes first and the list stops at 50, so of the 55 names the five
        // oldest, k00 to k04, fall out and k05 is last.
        QCOMPARE(p.panel->recent().size(), 50);
        QCOMPARE(p.panel->recent().first(), QStringLiteral("k54"));
        QCOMPARE(p.panel->recent().last(), QStringLiteral("k05"));
        // A name added again moves to the front instead of repeating.
        p.panel->addTags({QStringLiteral("Places > k30")});
        QCOMPARE(p.panel->recent().first(), QStringLiteral("k30"));
        QCOMPARE(p.panel->recent().count(QStringLiteral("k30")), 1);
        // A new context forgets them.
        p.core.setContext(p.env.context(&p.toasts));
        QVERIFY(p.panel->recent().isEmpty());
    }

    void suggestionsRecentThenCoOccurring()
    {
        KeywordingEnv p;
        // Photo 4 is the active target; its first keyword is Harbour.
        const qint64 harbour = p.make(QStringLiteral("Harbour"));
        const qint64 boats = p.make(QStringLiteral("Boats"));
        const qint64 nets = p.make(QStringLiteral("Nets"));
        const qint64 gulls = p.make(QStringLiteral("Gulls"));
        const qint64 alpha = p.make(QStringLiteral("Alpha"));
        // Photos 0, 1 and 2 share Harbour with the active photo, so their other keywords are the
        // ones counted: Nets on 0 and 1, Boats on 1 and 2, Gulls on 0.
        p.assign(harbour, {0, 1, 2, 4});
        p.assign(nets, {0, 1});
        p.assign(boats, {1, 2});
        p.assign(gulls, {0});
        // Alpha is used as often as anything, but never with Harbour.
        p.assign(alpha, {3});
        p.show();

        // Three tags added on photo 3 become the recent keywords.
        p.select({3});
        p.panel->refresh();
        // Added in separate calls, each of which puts its name at the front; hence Blue, Green,
        // Red.
        p.panel->addTags({QStringLiteral("Red")});
        p.panel->addTags({QStringLiteral("Green")});
        p.panel->addTags({QStringLiteral("Blue")});
        QCOMPARE(p.panel->recent(),
                 (QStringList{QStringLiteral("Blue"), QStringLiteral("Green"), QStringLiteral("Red")}));

        p.select({4});
        p.panel->refresh();
        // Recent first, then by count (Boats 2, Nets 2, Gulls 1) with ties by
        // name; Harbour is the target's own.
        QCOMPARE(p.panel->suggestions(),
                 (QStringList{QStringLiteral("Blue"), QStringLiteral("Green"), QStringLiteral("Red"),
                              QStringLiteral("Boats"), QStringLiteral("Nets"), QStringLiteral("Gulls")}));
        for (int i = 0; i < 6; ++i) {
            QVERIFY(!p.button(i)->isHidden());
            QVERIFY(p.button(i)->isEnabled());
            QCOMPARE(p.button(i)->property("keyword").toString(), p.panel->suggestions().at(i));
            QCOMPARE(p.button(i)->toolTip(),
                     QStringLiteral("Add \"%1\" to the selected photos").arg(p.panel->suggestions().at(i)));
        }
        // Unused buttons lose their keyword as well, so nothing from an earlier list remains on
        // them.
        for (int i = 6; i < 9; ++i) {
            QVERIFY(p.button(i)->isHidden());
            QVERIFY(p.button(i)->property("keyword").toString().isEmpty());
        }
        QVERIFY(p.emptyLabel()->isHidden());

        // A recent keyword the target carries (any case) is passed over.
        p.assign(p.make(QStringLiteral("green"), harbour), {4});
        p.panel->refresh();
        QCOMPARE(p.panel->suggestions().mid(0, 3),
                 (QStringList{QStringLiteral("Blue"), QStringLiteral("Red"), QStringLiteral("Boats")}));

        // A click adds the suggestion to the targets.
        QTest::mouseClick(p.button(0), Qt::LeftButton);
        QVERIFY(p.namesOf(4).contains(QStringLiteral("Blue")));
        // Blue is still recent, but the target now carries it, so the refresh leaves it out.
        QTRY_VERIFY(!p.panel->suggestions().contains(QStringLiteral("Blue")));
    }

    void coOccurrenceReadsAFixedNumberOfPhotos()
    {
        // The active photo (the last) carries Alpha, Bravo, Charlie and Delta.
        // Each keyword's other photos come sixteen at a time in capture order,
        // and only forty photos are read in all: Charlie's first eight are,
        // its last eight and everything of Delta, the fourth keyword, are not.
        QList<pk::test::TestPhoto> photos;
        for (int i = 0; i < 70; ++i)
            photos << pk::test::TestPhoto{QStringLiteral("p%1.jpg").arg(i), QString(), 0, 0, i};
        // Built by hand because KeywordingEnv has five photos and this limit needs many more.
        pk::test::LibraryWorkspace env(photos);
        LibraryCore core;
        core.setContext(env.context());
        core.setViewMode(pk::ui::ViewMode::Grid);
        pk::catalog::Catalog *catalog = env.catalog();
        const auto make = [catalog](const char *name) { return catalog->createKeyword(QLatin1String(name), 0); };
        const auto photosFrom = [&env](int first, int count) { return env.ids.mid(first, count); };
        const pk::catalog::PhotoId active = env.ids.at(69);
        const qint64 alpha = make("Alpha");
        const qint64 bravo = make("Bravo");
        const qint64 charlie = make("Charlie");
        const qint64 delta = make("Delta");
        for (qint64 id : {alpha, bravo, charlie, delta})
            QVERIFY(catalog->assignKeyword({active}, id));
        // Twenty photos against a batch of sixteen: photos 0 to 15 are read, and Unread sits on 16
        // to 19 only.
        QVERIFY(catalog->assignKeyword(photosFrom(0, 20), alpha));
        QVERIFY(catalog->assignKeyword(photosFrom(16, 4), make("Unread")));
        // Sixteen more photos, all read, which brings the total to 32 and leaves 8 of the 40 for
        // Charlie.
        QVERIFY(catalog->assignKeyword(photosFrom(20, 16), bravo));
        QVERIFY(catalog->assignKeyword(photosFrom(36, 16), charlie));
        // Charlie's remaining 8 are photos 36 to 43, exactly those with Seen. Late starts at photo
        // 44, the first one beyond the limit.
        QVERIFY(catalog->assignKeyword(photosFrom(36, 8), make("Seen")));
        QVERIFY(catalog->assignKeyword(photosFrom(44, 8), make("Late")));
        QVERIFY(catalog->assignKeyword(photosFrom(52, 16), delta));
        // Sixteen photos would make Fourth the most frequent of all, so its absence shows that
        // Delta's photos were not read.
        QVERIFY(catalog->assignKeyword(photosFrom(52, 16), make("Fourth")));
        QVERIFY(catalog->assignKeyword(photosFrom(0, 3), make("Often")));
        env.selection()->setSelection({active}, active);
        // Made after all assignments and the selection, so the suggestions are complete on
        // construction and need no wait.
        KeywordingPanel panel(&core);
        // Seen was counted 8 times and Often 3 times, hence the order. The active photo's own four
        // keywords are left out.
        QCOMPARE(panel.suggestions(), (QStringList{QStringLiteral("Seen"), QStringLiteral("Often")}));
    }

    void elision_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("textWidth");
        // The three rows agree with (width - 56) / 3: 144 / 3 = 48, 264 / 3 = 88 and 444 / 3 =
        // 148.
        QTest::newRow("200 px wide: 48") << 200 << 48;
        QTest::newRow("320 px wide: 88") << 320 << 88;
        QTest::newRow("500 px wide: 148") << 500 << 148;
    }
    void elision()
    {
        QFETCH(int, width);
        QFETCH(int, textWidth);
        QCOMPARE(KeywordingPanel::suggestionTextWidth(width), textWidth);
        KeywordingEnv p;
        const QString name = QStringLiteral("An unusually long keyword about harbours and their boats");
        p.select({0});
        p.panel->addTags({name});
        // Photo 0 now carries the keyword, so it is suggested only for another photo, where it
        // comes from the recent list.
        p.select({1});
        p.panel->resize(width, 300);
        p.panel->refresh();
        QPushButton *button = p.button(0);
        // The property keeps the whole name while the text is shortened, so the keyword does not
        // depend on the width of the panel.
        QCOMPARE(button->property("keyword").toString(), name);
        // The expected text is computed with the button's own font, which keeps the test
        // independent of the fonts installed.
        QCOMPARE(button->text(), button->fontMetrics().elidedText(name, Qt::ElideRight, textWidth));
        // Guards the premise that the name is too long even for the widest row; otherwise the
        // comparison above would hold without any elision.
        QVERIFY(button->text() != name);
    }

    void noSuggestionsShowTheText()
    {
        KeywordingEnv p;
        p.select({0});
        p.show();
        p.panel->refresh();
        QVERIFY(p.panel->suggestions().isEmpty());
        for (int i = 0; i < 9; ++i)
            QVERIFY(p.button(i)->isHidden());
        QVERIFY(!p.emptyLabel()->isHidden());
        // Unlike isHidden(), this is true only if the panel itself is on screen, which is why the
        // test calls show().
        QVERIFY(p.emptyLabel()->isVisible());
    }

    void withoutTargetsOrCatalog()
    {
        KeywordingEnv p;
        p.select({0});
        // Leaves Harbour in the recent list, the only source of suggestions once no photo is
        // selected.
        p.panel->addTags({QStringLiteral("Harbour")});
        p.select({});
        p.panel->refresh();
        // Suggestions are still made, but nothing can be added.
        QCOMPARE(p.panel->suggestions(), QStringList{QStringLiteral("Harbour")});
        QVERIFY(!p.tags()->isEnabled());
        QVERIFY(!p.button(0)->isEnabled());
        QVERIFY(p.tags()->tags().isEmpty());

        // An empty context has no catalog. The panel then switches off as a whole, whereas without
        // targets only the editor and the buttons are off.
        p.core.setContext(pk::ui::ModuleContext());
        QVERIFY(!p.panel->isEnabled());
        QVERIFY(p.tags()->tags().isEmpty());
        QVERIFY(p.panel->suggestions().isEmpty());
        QVERIFY(p.button(0)->isHidden());
        QVERIFY(p.panel->keywordCompletions(QStringLiteral("Ha")).isEmpty());
        // Nothing to compare afterwards: the call has to return without touching the missing
        // catalog.
        p.panel->addTags({QStringLiteral("Boats")});
    }

    void aCatalogClosedBeforeTheRefresh()
    {
        KeywordingEnv p;
        const qint64 beach = p.make(QStringLiteral("Beach"));
        p.assign(beach, {0});
        p.select({0});
        p.panel->refresh();
        QCOMPARE(p.tags()->tags(), QStringList{QStringLiteral("Beach")});
        p.select({0, 1});
        // The test depends on this: the refresh must still be waiting when the catalog goes, so
        // that it runs without one.
        QVERIFY(p.panel->isRefreshPending());
        // The workspace goes without a new context reaching the controller.
        p.env.list.reset();
        p.env.workspace->close(false);
        p.env.workspace.reset();
        // The delayed refresh has to notice by itself that the catalog is gone and empty the
        // panel.
        QTRY_VERIFY(!p.panel->isRefreshPending());
        QVERIFY(!p.panel->isEnabled());
        QVERIFY(p.tags()->tags().isEmpty());
        QVERIFY(p.panel->suggestions().isEmpty());
    }

    void completions()
    {
        KeywordingEnv p;
        const qint64 paris = p.make(QStringLiteral("Paris"));
        const qint64 parma = p.make(QStringLiteral("Parma"));
        p.make(QStringLiteral("Lyon"));
        // Capital does not contain "pa" itself; it is found by its synonym Paname, and the
        // completion offers the keyword's name rather than the synonym.
        QVERIFY(p.catalog()->setKeywordSynonyms(p.make(QStringLiteral("Capital")), {QStringLiteral("Paname")}));
        p.assign(parma, {0, 1});
        p.assign(paris, {2});
        // The text is trimmed and matched in any case. Parma, on two photos, comes before Paris,
        // on one, although the alphabet would put Paris first. Lyon does not match.
        QCOMPARE(p.panel->keywordCompletions(QStringLiteral("  pa ")),
                 (QStringList{QStringLiteral("Parma"), QStringLiteral("Paris"), QStringLiteral("Capital")}));
        // Blank text gives no completions instead of matching every keyword.
        QVERIFY(p.panel->keywordCompletions(QStringLiteral("   ")).isEmpty());
        QVERIFY(p.panel->keywordCompletions(QStringLiteral("x")).isEmpty());
    }

    void refreshesFollowChangesAfterTheDelay()
    {
        KeywordingEnv p;
        const qint64 beach = p.make(QStringLiteral("Beach"));
        p.select({0});
        // Neither the selection nor the assignment below is followed by a call to refresh(), so
        // the changes themselves must schedule it.
        QVERIFY(p.panel->isRefreshPending());
        QTRY_VERIFY(!p.panel->isRefreshPending());
        QVERIFY(p.tags()->tags().isEmpty());
        p.assign(beach, {0});
        QVERIFY(p.panel->isRefreshPending());
        QTRY_COMPARE(p.tags()->tags(), QStringList{QStringLiteral("Beach")});
    }

    void typedTextGoesToThePhotosItWasTypedFor_data()
    {
        // The value is searched for words: it starts with "focus out", contains "select" or
        // contains "refresh". The steps below run in that order, so one row can combine them.
        QTest::addColumn<QString>("leave");
        // The filmstrip takes no focus: the selection moves under the field.
        QTest::newRow("another photo selected") << "select";
        QTest::newRow("another photo selected, the refresh run") << "select and refresh";
        QTest::newRow("the field left") << "focus out";
        QTest::newRow("the field left, then another photo selected") << "focus out and select";
    }
    void typedTextGoesToThePhotosItWasTypedFor()
    {
        QFETCH(QString, leave);
        KeywordingEnv p;
        p.select({0});
        p.show();
        // An input has focus only in an active window, so without activation the focus checks
        // below could not hold.
        p.panel->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(p.panel.get()));
        QTRY_VERIFY(!p.panel->isRefreshPending());
        QLineEdit *input = p.tags()->input();
        input->setFocus();
        QTRY_VERIFY(input->hasFocus());
        QTest::keyClicks(input, QStringLiteral("strayword"));
        // Typing alone stores nothing; the word is written only when the field or the photo is
        // left.
        QVERIFY(p.namesOf(0).isEmpty());

        if (leave.startsWith(QLatin1String("focus out")))
            input->clearFocus();
        if (leave.contains(QLatin1String("select")))
            p.select({1});
        if (leave.contains(QLatin1String("refresh")))
            QTRY_VERIFY(!p.panel->isRefreshPending());
        // In each row the word must end up on photo 0, even when photo 1 is already selected by
        // the time it is written.
        QTRY_COMPARE(p.namesOf(0), QStringList{QStringLiteral("strayword")});
        QVERIFY(input->text().isEmpty());

        // Return in the field afterwards adds nothing to the photo now selected.
        input->setFocus();
        QTRY_VERIFY(input->hasFocus());
        // The field must really be empty by now. A word left behind would be added to photo 1 by
        // this key.
        QTest::keyClick(input, Qt::Key_Return);
        QTRY_VERIFY(!p.panel->isRefreshPending());
        QVERIFY(p.namesOf(1).isEmpty());
        QCOMPARE(p.namesOf(0), QStringList{QStringLiteral("strayword")});
        // Photo 1 has no keywords, so its tags are empty. In the row without a selection change
        // photo 0 stays selected and shows the new tag.
        if (leave.contains(QLatin1String("select")))
            QVERIFY(p.tags()->tags().isEmpty());
        // The keyword was added as one step for the first photo alone.
        QVERIFY(p.catalog()->undoStack()->undo());
        QVERIFY(p.namesOf(0).isEmpty());
    }

    void tabAddsTheTypedTextAndStays_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Tab") << int(Qt::Key_Tab);
        // Qt reports Shift+Tab as a key of its own, Key_Backtab, with the Shift modifier still
        // set; the test sends the same combination.
        QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab);
    }
    void tabAddsTheTypedTextAndStays()
    {
        QFETCH(int, key);
        KeywordingEnv p;
        p.make(QStringLiteral("Beach"));
        p.assign(p.make(QStringLiteral("Sea")), {0, 1});
        p.select({0, 1});
        p.show();
        p.panel->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(p.panel.get()));
        QTRY_COMPARE(p.tags()->tags(), QStringList{QStringLiteral("Sea")});
        QLineEdit *input = p.tags()->input();
        input->setFocus();
        QTRY_VERIFY(input->hasFocus());
        QTest::keyClicks(input, QStringLiteral("harbour"));
        const Qt::KeyboardModifiers shift = key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier;
        QTest::keyClick(input, Qt::Key(key), shift);
        // The catalog's order is not what is tested here, and "harbour" and "Sea" differ in case,
        // so the names are sorted without regard to it.
        const auto sorted = [](QStringList names) {
            names.sort(Qt::CaseInsensitive);
            return names;
        };
        QCOMPARE(sorted(p.namesOf(0)), (QStringList{QStringLiteral("harbour"), QStringLiteral("Sea")}));
        QCOMPARE(sorted(p.namesOf(1)), (QStringList{QStringLiteral("harbour"), QStringLiteral("Sea")}));
        QVERIFY(input->hasFocus());
        QVERIFY(input->text().isEmpty());
        // More Tabs with nothing typed keep the focus too, past the chips
        // and the suggestion buttons.
        QTest::keyClick(input, Qt::Key(key), shift);
        QTest::keyClick(input, Qt::Key(key), shift);
        QVERIFY(input->hasFocus());
        // A further key must still land in the field, which shows more than hasFocus() alone does.
        QTest::keyClicks(input, QStringLiteral("3"));
        QCOMPARE(input->text(), QStringLiteral("3"));
    }

    // A word half typed, then the suggestion "pendb" clicked as a real
    // mouse does: it presses, the event loop turns, it releases.
    void aClickedSuggestionReplacesTheTypedWord_data()
    {
        QTest::addColumn<bool>("aTurnBetween");
        QTest::newRow("a click") << false;
        QTest::newRow("pressed, released a turn later") << true;
    }
    void aClickedSuggestionReplacesTheTypedWord()
    {
        QFETCH(bool, aTurnBetween);
        KeywordingEnv p;
        // Photo 0 carries Sea; photo 1 carries Sea and pendb, which is
        // suggested for photo 0.
        const qint64 sea = p.make(QStringLiteral("Sea"));
        p.assign(sea, {0, 1});
        // Photo 1 shares Sea with photo 0, so its other keyword is suggested as co-occurring. The
        // recent list is empty, which makes it the only suggestion and puts it on button 0.
        p.assign(p.make(QStringLiteral("pendb")), {1});
        p.select({0});
        p.show();
        p.panel->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(p.panel.get()));
        QTRY_COMPARE(p.panel->suggestions(), QStringList{QStringLiteral("pendb")});
        // Taken before typing, so that a keyword made of the half-typed word would show as a
        // higher count.
        const qsizetype keywordsBefore = p.catalog()->keywords().size();
        QPushButton *button = p.button(0);
        QVERIFY(button->isVisible());
        QLineEdit *input = p.tags()->input();
        input->setFocus();
        QTRY_VERIFY(input->hasFocus());
        // A word no keyword starts with: the completion popup, a window of
        // its own, stays away from the offscreen platform's activation.
        QTest::keyClicks(input, QStringLiteral("qu"));
        QVERIFY(!input->completer()->popup()->isVisible());
        QCOMPARE(input->text(), QStringLiteral("qu"));

        // Press and release are sent separately because leaving the field normally adds the typed
        // word. The press must not lead to that when it lands on a suggestion.
        QTest::mousePress(button, Qt::LeftButton);
        // Lets events that the press has queued run before the release. The outcome has to be the
        // same with and without this turn.
        if (aTurnBetween)
            QCoreApplication::processEvents();
        QTest::mouseRelease(button, Qt::LeftButton);
        QTRY_VERIFY(!p.panel->isRefreshPending());
        QStringList names = p.namesOf(0);
        names.sort(Qt::CaseInsensitive);
        QCOMPARE(names, (QStringList{QStringLiteral("pendb"), QStringLiteral("Sea")}));
        // No keyword was made of the half-typed word.
        QCOMPARE(p.catalog()->keywords().size(), keywordsBefore);
        for (const pk::catalog::KeywordRecord &keyword : p.catalog()->keywords())
            QVERIFY(keyword.name != QLatin1String("qu"));
        QVERIFY(input->text().isEmpty());
        // The user can go on typing after the click, without going back to the field.
        QVERIFY(input->hasFocus());
        QCOMPARE(p.tags()->tags(), (QStringList{QStringLiteral("Sea"), QStringLiteral("pendb")}));
        // Added as one step, as a click without typing adds it.
        QVERIFY(p.catalog()->undoStack()->undo());
        QCOMPARE(p.namesOf(0), QStringList{QStringLiteral("Sea")});
    }

    void halfTypedTextSurvivesARefresh()
    {
        KeywordingEnv p;
        const qint64 beach = p.make(QStringLiteral("Beach"));
        p.assign(beach, {0, 1});
        p.select({0, 1});
        p.show();
        p.panel->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(p.panel.get()));
        QTRY_COMPARE(p.tags()->tags(), QStringList{QStringLiteral("Beach")});
        p.tags()->input()->setFocus();
        QTRY_VERIFY(p.tags()->input()->hasFocus());
        QTest::keyClicks(p.tags()->input(), QStringLiteral("Har"));
        // A change elsewhere that gives the same tags.
        p.make(QStringLiteral("Unrelated"));
        // The same two photos with the other one active. The targets stay the same, so the text
        // still belongs to them and is neither added nor cleared, unlike when another photo is
        // selected.
        p.select({1, 0});
        // The refresh has to have run before the checks, otherwise the text would have survived
        // nothing.
        QTRY_VERIFY(!p.panel->isRefreshPending());
        QCOMPARE(p.tags()->input()->text(), QStringLiteral("Har"));
        QVERIFY(p.tags()->input()->hasFocus());
        QCOMPARE(p.tags()->tags(), QStringList{QStringLiteral("Beach")});
    }
};

PK_TEST_CLASS(TestKeywordingPanel)
#include "tst_keywordingpanel.moc"
