// The filter bar's presets menu over a real workspace and its filter preset
// store on disk: the built-in entries, saved presets applied and deleted by
// id (names differing only in letter case included), saving through the
// name prompt, files that are no filter presets, and a workspace closed
// while the menu is open.
#include "mnemonictext.h"
#include "filterfixture.h"
#include "testmain.h"

#include "services/jsonpresetstore.h"
#include "services/presetstore.h"

#include <QAction>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>

using pk::test::FilterFixture;
using pk::ui::AttributeFilter;

namespace {

// Looks the store up through the fixture's workspace on each call, so it may only be used while
// f.ws.workspace is held. The test that closes the workspace makes no call to it.
pk::services::JsonPresetStore *store(const FilterFixture &f)
{
    return f.ws.workspace->presetStore()->filterPresets();
}

// Opens the presets menu as a click on its button would, and lists its
// entries ("-" for a separator, "Delete Preset>" for the submenu).
QStringList openMenu(const FilterFixture &f)
{
    QMenu *menu = f.button(QStringLiteral("filterPresets"))->menu();
    // popup() emits aboutToShow and returns without waiting for a choice, unlike exec(). Reading
    // the actions after it therefore also catches entries that are filled in as the menu opens.
    // The menu stays open, so a caller that is done with it hides it.
    menu->popup(f.bar->mapToGlobal(QPoint(0, 0)));
    QStringList entries;
    for (QAction *action : menu->actions()) {
        if (action->isSeparator())
            entries << QStringLiteral("-");
        else if (action->menu())
            entries << action->text() + QLatin1Char('>');
        else
            entries << action->text();
    }
    return entries;
}

// Searches the menu as it stands, without opening it. A saved preset has the same text in the main
// menu and in the delete submenu, so the flag decides which of the two is searched. The comparison
// is exact and respects letter case, which keeps "Sunset" and "sunset" apart; a text that is not
// there gives null.
QAction *entry(const FilterFixture &f, const QString &text, bool inDeleteMenu = false)
{
    QMenu *menu = f.button(QStringLiteral("filterPresets"))->menu();
    for (QAction *action : menu->actions()) {
        if (inDeleteMenu && action->menu()) {
            for (QAction *inner : action->menu()->actions()) {
                if (inner->text() == text)
                    return inner;
            }
        } else if (!inDeleteMenu && action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

// Opens the menu, chooses the entry and closes the menu.
bool choose(const FilterFixture &f, const QString &text, bool inDeleteMenu = false)
{
    // Opening first lets the lookup see the current presets. A true result says only that the
    // entry was there, not that it achieved anything: a refused save and a declined deletion
    // return true as well.
    openMenu(f);
    QAction *action = entry(f, text, inDeleteMenu);
    if (action)
        action->trigger();
    // trigger() runs the action without a click, and so does not close the popup as a click would.
    f.button(QStringLiteral("filterPresets"))->menu()->hide();
    return action != nullptr;
}

// Every workspace of the process shares the filter store's folder.
void removeStoredPresets()
{
    // A PresetStore made here finds the folder without a workspace, as init() needs before any
    // fixture exists. The result of the removal is not looked at, since a folder that was never
    // made is no problem.
    pk::services::PresetStore stores;
    QDir(stores.filterPresets()->folder()).removeRecursively();
}

// Calling it again replaces the earlier answer, so one test can save several presets under
// different names. The text is handed over even when accepted is false, so a cancelled prompt can
// carry a usable name.
void answerName(FilterFixture &f, const QString &name, bool accepted = true)
{
    f.answers.insert(QStringLiteral("filterPresetName"), {{"accepted", accepted}, {"text", name}});
}

} // namespace

class TestFilterBarPresets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // The test settings come first, so that the store looked up for the removal is already
        // created under them.
        pk::test::useTestSettings();
        // Also done before each test, because a run that was aborted never reached cleanup().
        removeStoredPresets();
    }
    // Runs after the test function has returned, when its local fixture and the workspace in it
    // are already destroyed.
    void cleanup() { removeStoredPresets(); }

    void withoutSavedPresetsTheMenuHoldsTheBuiltIns()
    {
        FilterFixture f;
        // Seven entries with one separator. The first saved preset adds its own entry, a second
        // separator and the delete submenu, which makes the ten entries counted in
        // aWorkspaceClosedWhileTheMenuIsOpen().
        QCOMPARE(openMenu(f), (QStringList{"Filters Off", "Flagged", "Rated", "Unrated", "Edited", "-",
                                           QStringLiteral("Save Current Filter as Preset\u2026")}));
    }

    // The ratingOp and edited columns hold positions that the test body turns into enum values
    // with choiceAt(). "Unrated", for example, is rating 0 with the choice at position 1, while
    // "Rated" is rating 1 with the choice at position 0. The listed column is the number of rows
    // left in the photo list.
    void builtInsLeaveOnlyTheirAttributeFilter_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("pick");
        QTest::addColumn<int>("rating");
        QTest::addColumn<int>("ratingOp");
        QTest::addColumn<int>("edited");
        QTest::addColumn<int>("listed");
        QTest::newRow("Flagged") << "Flagged" << true << 0 << 0 << 0 << 2;
        QTest::newRow("Rated") << "Rated" << false << 1 << 0 << 0 << 6;
        QTest::newRow("Unrated") << "Unrated" << false << 0 << 1 << 0 << 3;
        QTest::newRow("Edited") << "Edited" << false << 0 << 0 << 1 << 4;
    }

    void builtInsLeaveOnlyTheirAttributeFilter()
    {
        QFETCH(QString, name);
        QFETCH(bool, pick);
        QFETCH(int, rating);
        QFETCH(int, ratingOp);
        QFETCH(int, edited);
        QFETCH(int, listed);
        FilterFixture f;
        // The query starts with a text filter and a column selection in place. An entry that set
        // its attribute filter and left the rest alone would fail the checks below.
        f.query()->setTextFilter({pk::ui::TextField::AnyText, pk::ui::TextRule::Contains, QStringLiteral("DSC")});
        f.query()->setColumnSelection(0, {QStringLiteral("2024")});
        // Filtering is switched off so that the later filtersEnabled() check proves the entry
        // turns it on again.
        f.query()->setFiltersEnabled(false);
        QVERIFY(choose(f, name));

        // Starts from a default AttributeFilter, so each field the row does not set must be back
        // at its default after the entry is chosen.
        AttributeFilter expected;
        expected.pick = pick;
        expected.rating = rating;
        expected.ratingOp = pk::ui::choiceAt<pk::ui::RatingOp>(ratingOp);
        expected.edited = pk::ui::choiceAt<pk::ui::EditedChoice>(edited);
        QCOMPARE(f.query()->attributeFilter(), expected);
        QVERIFY(f.query()->filtersEnabled());
        QVERIFY(!f.query()->filter().textOn);
        QVERIFY(f.query()->filter().attributeOn);
        QVERIFY(!f.query()->filter().metadataOn);
        // The text itself must be gone, not only its switch. Otherwise turning the text filter on
        // later would bring "DSC" back; the same holds for the column selection checked next.
        QCOMPARE(f.query()->filter().text, QString());
        QVERIFY(f.query()->columns()[0].selected.isEmpty());
        // Read without waiting, so the list has to follow the query before trigger() returns.
        QCOMPARE(f.ws.list->rowCount(), listed);
        QVERIFY(f.button(QStringLiteral("filterAttribute"))->isChecked());
    }

    void filtersOffClearsEveryFilter()
    {
        FilterFixture f;
        f.query()->setTextFilter({pk::ui::TextField::AnyText, pk::ui::TextRule::Contains, QStringLiteral("DSC_0001")});
        // Shows that the text filter really narrows the list first; without this an entry that
        // does nothing could pass the final count.
        QCOMPARE(f.ws.list->rowCount(), 1);
        QVERIFY(choose(f, QStringLiteral("Filters Off")));
        QVERIFY(!f.query()->isFiltering());
        QCOMPARE(f.ws.list->rowCount(), f.ids.size());
    }

    void savingAnnouncesTheTrimmedName()
    {
        FilterFixture f;
        AttributeFilter attribute;
        attribute.pick = true;
        f.query()->setAttributeFilter(attribute);
        // The blanks on both sides must not reach the toast or the store: both are checked against
        // plain "Beach".
        answerName(f, QStringLiteral("  Beach  "));
        QVERIFY(choose(f, QStringLiteral("Save Current Filter as Preset\u2026")));
        QCOMPARE(f.asked, QStringList{QStringLiteral("filterPresetName")});
        QCOMPARE(f.requests.first().value(QStringLiteral("title")).toString(), QStringLiteral("Save Filter Preset"));
        QCOMPARE(f.requests.first().value(QStringLiteral("label")).toString(), QStringLiteral("Preset name:"));
        QCOMPARE(f.requests.first().value(QStringLiteral("text")).toString(), QString());
        QCOMPARE(f.toasts, QStringList{QStringLiteral("Saved the filter preset \"Beach\"")});

        const pk::services::Preset saved = store(f)->findByName(QStringLiteral("Beach"));
        QCOMPARE(saved.group, QStringLiteral("User"));
        QCOMPARE(saved.name, QStringLiteral("Beach"));
        // Compares the stored object with the live query, which works because nothing has changed
        // the filter since it was saved.
        QCOMPARE(saved.settings.value(QStringLiteral("libraryFilterBar")).toObject(), f.query()->filterJson());
        // The match, rules and groups keys are stored beside the filter object. They do not make a
        // preset a filter bar preset by themselves: one with match and rules alone is left out of
        // the menu, as presetsWithoutAFilterObjectAreNotListed() shows.
        QCOMPARE(saved.settings.value(QStringLiteral("match")).toString(), QStringLiteral("all"));
        QVERIFY(saved.settings.contains(QStringLiteral("rules")));
        QVERIFY(saved.settings.contains(QStringLiteral("groups")));
        QCOMPARE(openMenu(f), (QStringList{"Filters Off", "Flagged", "Rated", "Unrated", "Edited", "-", "Beach", "-",
                                           QStringLiteral("Save Current Filter as Preset\u2026"),
                                           "Delete Preset>"}));
    }

    void namesOfBlanksAndCancelledPromptsSaveNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("blanks") << QStringLiteral("   ") << true;
        QTest::newRow("empty") << QString() << true;
        // The cancelled row carries a valid name, so accepted being false is the one thing that
        // can stop the save.
        QTest::newRow("cancelled") << QStringLiteral("Beach") << false;
    }

    void namesOfBlanksAndCancelledPromptsSaveNothing()
    {
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        FilterFixture f;
        answerName(f, name, accepted);
        QVERIFY(choose(f, QStringLiteral("Save Current Filter as Preset\u2026")));
        // Exactly one prompt: a name of blanks ends the command and does not ask again.
        QCOMPARE(f.asked.size(), 1);
        QVERIFY(store(f)->presets().isEmpty());
        // Nothing is announced either, so a blank name is treated like a cancelled prompt and not
        // reported as an error.
        QVERIFY(f.toasts.isEmpty());
    }

    void aRefusedSaveShowsTheStoresReason()
    {
        FilterFixture f;
        answerName(f, QStringLiteral("Sun-set"));
        QVERIFY(choose(f, QStringLiteral("Save Current Filter as Preset\u2026")));
        // "Sun:set" makes the same file name as "Sun-set".
        answerName(f, QStringLiteral("Sun:set"));
        // The choice still succeeds, because choose() reports that the entry exists; the refusal
        // shows up only in the second toast.
        QVERIFY(choose(f, QStringLiteral("Save Current Filter as Preset\u2026")));
        QCOMPARE(f.toasts.size(), 2);
        QCOMPARE(f.toasts[0], QStringLiteral("Saved the filter preset \"Sun-set\""));
        // Checks just the part that names the reason and the preset in the way, leaving the rest
        // of the wording free to change.
        QVERIFY2(f.toasts[1].contains(QStringLiteral("already used by the preset \"Sun-set\"")),
                 qPrintable(f.toasts[1]));
        QCOMPARE(store(f)->presets().size(), 1);
    }

    void aSavedPresetSwitchesFiltersOn()
    {
        FilterFixture f;
        AttributeFilter attribute;
        attribute.rating = 3;
        f.query()->setAttributeFilter(attribute);
        // The lock is on while the preset is saved and off when it is applied. The check that the
        // query stays unlocked shows that applying a preset does not bring back the lock.
        f.query()->setLocked(true);
        answerName(f, QStringLiteral("Three stars"));
        QVERIFY(choose(f, QStringLiteral("Save Current Filter as Preset\u2026")));
        // Undoes both things the preset has to restore, the attribute filter and the enabled
        // switch. The sort is changed after saving too, and must survive: a preset leaves the sort
        // order alone.
        f.query()->clearFilters();
        f.query()->setFiltersEnabled(false);
        f.query()->setLocked(false);
        f.query()->setSort(3, false);

        QVERIFY(choose(f, QStringLiteral("Three stars")));
        QVERIFY(f.query()->filtersEnabled());
        QCOMPARE(f.query()->attributeFilter(), attribute);
        QVERIFY(f.query()->filter().attributeOn);
        QVERIFY(!f.query()->locked());
        QCOMPARE(f.query()->sort(), 3);
        // Rated 3 or more.
        QCOMPARE(f.ws.list->rowCount(), 4);
        QVERIFY(f.button(QStringLiteral("filterEnabled"))->isChecked());
    }

    void namesDifferingInCaseApplyAndDeleteThemselves()
    {
        FilterFixture f;
        AttributeFilter picked;
        picked.pick = true;
        f.query()->setAttributeFilter(picked);
        answerName(f, QStringLiteral("Sunset"));
        QVERIFY(choose(f, QStringLiteral("Save Current Filter as Preset\u2026")));
        AttributeFilter five;
        // The two presets get different filters, flagged against rating 5, so applying the wrong
        // one of the pair shows in the query.
        five.rating = 5;
        f.query()->clearFilters();
        f.query()->setAttributeFilter(five);
        answerName(f, QStringLiteral("sunset"));
        QVERIFY(choose(f, QStringLiteral("Save Current Filter as Preset\u2026")));
        // Both saves go through. Names that differ only in case are separate presets, unlike
        // "Sun-set" and "Sun:set", where the second save is refused.
        QCOMPARE(store(f)->presets().size(), 2);

        QVERIFY(choose(f, QStringLiteral("Sunset")));
        QCOMPARE(f.query()->attributeFilter(), picked);
        QVERIFY(choose(f, QStringLiteral("sunset")));
        QCOMPARE(f.query()->attributeFilter(), five);

        f.answers.insert(QStringLiteral("deleteFilterPreset"), {{"accepted", true}});
        // Deletes the preset saved second. A lookup that ignored letter case could hit "Sunset"
        // instead, which the name and filter checks below would reveal.
        QVERIFY(choose(f, QStringLiteral("sunset"), true));
        QCOMPARE(f.requests.last().value(QStringLiteral("title")).toString(), QStringLiteral("Delete Filter Preset"));
        QCOMPARE(f.requests.last().value(QStringLiteral("text")).toString(),
                 QStringLiteral("Delete the filter preset \"sunset\"?"));
        QCOMPARE(store(f)->presets().size(), 1);
        QCOMPARE(store(f)->presets().first().name, QStringLiteral("Sunset"));
        QVERIFY(choose(f, QStringLiteral("Sunset")));
        QCOMPARE(f.query()->attributeFilter(), picked);

        // A declined question deletes nothing.
        f.answers.insert(QStringLiteral("deleteFilterPreset"), {{"accepted", false}});
        QVERIFY(choose(f, QStringLiteral("Sunset"), true));
        QCOMPARE(store(f)->presets().size(), 1);
        f.answers.insert(QStringLiteral("deleteFilterPreset"), {{"accepted", true}});
        QVERIFY(choose(f, QStringLiteral("Sunset"), true));
        QVERIFY(store(f)->presets().isEmpty());
        // With the last preset gone the whole delete submenu goes as well, instead of staying
        // behind empty.
        QVERIFY(!openMenu(f).contains(QStringLiteral("Delete Preset>")));
    }

    // A preset's name shows in the menu as written, "&" included, and the
    // entry applies and deletes that preset.
    void namesWithAmpersandsShowAsWritten()
    {
        FilterFixture f;
        AttributeFilter picked;
        picked.pick = true;
        f.query()->setAttributeFilter(picked);
        answerName(f, QStringLiteral("Salt & Pepper"));
        QVERIFY(choose(f, QStringLiteral("Save Current Filter as Preset\u2026")));
        f.query()->clearFilters();
        // The entries are searched here by hand and not through entry(), which compares the raw
        // action text. In Qt a single "&" in that text marks a shortcut letter and is not drawn,
        // while "&&" draws one, so the raw text may differ from the name.
        openMenu(f);
        QAction *apply = nullptr;
        QAction *remove = nullptr;
        QMenu *menu = f.button(QStringLiteral("filterPresets"))->menu();
        for (QAction *action : menu->actions()) {
            if (action->menu()) {
                for (QAction *inner : action->menu()->actions()) {
                    if (pk::test::shownMnemonicText(inner->text()) == QLatin1String("Salt & Pepper"))
                        remove = inner;
                }
            } else if (pk::test::shownMnemonicText(action->text()) == QLatin1String("Salt & Pepper")) {
                apply = action;
            }
        }
        // Both pointers are used after the menu is hidden, so the entries have to outlive its
        // closing. The second trigger also relies on applying a preset not rebuilding the menu.
        menu->hide();
        QVERIFY(apply);
        QVERIFY(remove);
        // A name shown correctly could still have a letter underlined as a shortcut, so this is
        // checked separately for both entries.
        QVERIFY(!pk::test::marksMnemonic(apply->text()));
        QVERIFY(!pk::test::marksMnemonic(remove->text()));
        apply->trigger();
        QCOMPARE(f.query()->attributeFilter(), picked);
        f.answers.insert(QStringLiteral("deleteFilterPreset"), {{"accepted", true}});
        remove->trigger();
        QCOMPARE(f.requests.last().value(QStringLiteral("text")).toString(),
                 QStringLiteral("Delete the filter preset \"Salt & Pepper\"?"));
        QVERIFY(store(f)->presets().isEmpty());
    }

    void presetsWithoutAFilterObjectAreNotListed_data()
    {
        QTest::addColumn<QJsonObject>("settings");
        QTest::newRow("catalog rules only") << QJsonObject{{"match", "all"}, {"rules", QJsonArray{}}};
        QTest::newRow("libraryFilterBar is a string")
            << QJsonObject{{"match", "all"}, {"rules", QJsonArray{}}, {"libraryFilterBar", "textOn"}};
    }

    void presetsWithoutAFilterObjectAreNotListed()
    {
        QFETCH(QJsonObject, settings);
        FilterFixture f;
        // The store accepts the preset and returns an id, so it is the menu that leaves out
        // settings without a filter object.
        QVERIFY(!store(f)->save(QStringLiteral("User"), QStringLiteral("Odd"), settings).isEmpty());
        QVERIFY(!openMenu(f).contains(QStringLiteral("Odd")));
        f.button(QStringLiteral("filterPresets"))->menu()->hide();
    }

    // A saved filter with a part of the wrong type is damaged: applied, that
    // part would read as "no filter" and show every photo.
    void presetsWithAPartOfTheWrongTypeAreNotListed_data()
    {
        // Each row is JSON text with one part of the wrong type. The column rows go inwards one
        // level at a time: the list, a column in it, its selected values, and one such value.
        QTest::addColumn<QString>("filter");
        QTest::newRow("attribute as text") << R"({"attributeOn":true,"attribute":"rating >= 3"})";
        QTest::newRow("rating as text") << R"({"attributeOn":true,"attribute":{"rating":"3"}})";
        QTest::newRow("pick as a number") << R"({"attributeOn":true,"attribute":{"pick":1}})";
        QTest::newRow("labels as one number") << R"({"attributeOn":true,"attribute":{"labels":1}})";
        QTest::newRow("a label as text") << R"({"attributeOn":true,"attribute":{"labels":["red"]}})";
        QTest::newRow("attributeOn as text") << R"({"attributeOn":"true","attribute":{"rating":3}})";
        QTest::newRow("text as a list") << R"({"textOn":true,"text":["owl"]})";
        QTest::newRow("textField as text") << R"({"textOn":true,"textField":"title","text":"owl"})";
        QTest::newRow("columns as one object") << R"({"metadataOn":true,"columns":{"fieldId":16,"selected":[]}})";
        QTest::newRow("a column as a number") << R"({"metadataOn":true,"columns":[16]})";
        QTest::newRow("selected as text") << R"({"metadataOn":true,"columns":[{"fieldId":16,"selected":"x"}]})";
        QTest::newRow("a selected value as an object")
            << R"({"metadataOn":true,"columns":[{"fieldId":16,"selected":[{"a":1}]}]})";
    }

    void presetsWithAPartOfTheWrongTypeAreNotListed()
    {
        QFETCH(QString, filter);
        FilterFixture f;
        const QJsonObject settings{{"libraryFilterBar", QJsonDocument::fromJson(filter.toUtf8()).object()}};
        // Guards the test data: text that does not parse gives an empty object, and an empty
        // object counts as a valid filter. A typing error in a row would otherwise look like a
        // fault of the menu.
        QVERIFY(!settings.value(QStringLiteral("libraryFilterBar")).toObject().isEmpty());
        const QString id = store(f)->save(QStringLiteral("User"), QStringLiteral("Damaged"), settings);
        QVERIFY(!id.isEmpty());
        QVERIFY(!openMenu(f).contains(QStringLiteral("Damaged")));
        f.button(QStringLiteral("filterPresets"))->menu()->hide();
    }

    // What the bar writes is read back as a filter, every part filled in.
    void savedFiltersOfEveryPartAreListed()
    {
        FilterFixture f;
        AttributeFilter attribute;
        attribute.pick = true;
        attribute.rating = 2;
        attribute.labels = {1, 0};
        f.query()->setAttributeFilter(attribute);
        // Tests the reader directly on what the query writes before going through the menu, so a
        // failure tells which of the two is at fault.
        QVERIFY(pk::ui::LibraryQuery::isFilterJson(f.query()->filterJson()));
        answerName(f, QStringLiteral("Everything"));
        QVERIFY(choose(f, QStringLiteral("Save Current Filter as Preset\u2026")));
        QVERIFY(openMenu(f).contains(QStringLiteral("Everything")));
        f.button(QStringLiteral("filterPresets"))->menu()->hide();
        // Parts may be missing, down to an object with nothing in it; only a part that is present
        // with the wrong type makes a filter unreadable.
        QVERIFY(pk::ui::LibraryQuery::isFilterJson(QJsonObject()));
    }

    void aWorkspaceClosedWhileTheMenuIsOpen()
    {
        FilterFixture f;
        answerName(f, QStringLiteral("Kept"));
        QVERIFY(choose(f, QStringLiteral("Save Current Filter as Preset\u2026")));
        // Saving "Kept" has left a toast and a prompt behind. They are cleared so that the checks
        // at the end speak only of what happens after the workspace is gone.
        f.toasts.clear();
        f.asked.clear();
        // The menu is left open on purpose, with its ten entries: five built-ins, a separator,
        // "Kept", a separator, the save entry and the delete submenu.
        QCOMPARE(openMenu(f).size(), 10);

        // The context is taken away first, so the bar lets go of the workspace while it still
        // exists. The list goes next, and the workspace is closed and destroyed last.
        f.core.setContext(pk::ui::ModuleContext());
        f.ws.list.reset();
        f.ws.workspace->close(false);
        f.ws.workspace.reset();

        QMenu *menu = f.button(QStringLiteral("filterPresets"))->menu();
        // An accepting answer is in place, so the deletion could not stop merely for want of an
        // answer if it did ask.
        f.answers.insert(QStringLiteral("deleteFilterPreset"), {{"accepted", true}});
        for (const QString &text : {QStringLiteral("Flagged"), QStringLiteral("Kept"), QStringLiteral("Filters Off"),
                                    QStringLiteral("Save Current Filter as Preset\u2026")}) {
            // Uses entry() and not choose(), which would open the menu again and lose the entries
            // left from before the close.
            QAction *action = entry(f, text);
            QVERIFY2(action, qPrintable(text));
            action->trigger();
        }
        entry(f, QStringLiteral("Kept"), true)->trigger();
        menu->hide();
        QVERIFY(f.toasts.isEmpty());
        QVERIFY(!f.asked.contains(QStringLiteral("deleteFilterPreset")));
        QVERIFY(!f.bar->isEnabled());
        // Opened again without a workspace, the menu is empty.
        QVERIFY(openMenu(f).isEmpty());
        menu->hide();
    }
};

PK_TEST_CLASS(TestFilterBarPresets)
#include "tst_filterbarpresets.moc"
