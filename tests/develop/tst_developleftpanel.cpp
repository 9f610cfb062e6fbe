// The Develop left panel on a real workspace: presets from real preset files
// under the test's data folder, snapshots and history in a real catalog, and
// the navigator rendered by the real render service. Prompts are answered by
// the tests' own functions.
#include "testmain.h"

#include "ui/dialogs/pathprompt.h"

#include "developfixture.h"

#include "services/developcontroller.h"
#include "services/jsonpresetstore.h"
#include "services/presetstore.h"
#include "ui/develop/developleftpanel.h"
#include "ui/develop/developnavigator.h"
#include "ui/theme/theme.h"
#include "ui/widgets/panelsection.h"
#include "ui/widgets/toastoverlay.h"

#include <QFile>
#include <QJsonDocument>
#include <QListWidget>
#include <QMenu>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSignalSpy>
#include <QToolButton>
#include <QTreeWidget>

using pk::catalog::PhotoId;
using pk::services::JsonPresetStore;
using pk::test::DevelopPhoto;
using pk::test::SessionFixture;
using pk::ui::DevelopSession;
using pk::ui::LeftPanel;
using pk::ui::NavigatorView;

namespace {

// The store of develop presets that the panel's tree also shows, so a save made here turns up in
// the tree. The pointer is borrowed from the fixture's workspace and must not be used after the
// fixture is gone.
JsonPresetStore *developPresets(SessionFixture &f)
{
    return f.space->workspace->presetStore()->developPresets();
}

// Empties the user presets folder, which every test of the process shares.
void clearUserPresets(JsonPresetStore *store)
{
    // The store is reloaded last, so that what it holds in memory matches the emptied folder. The
    // folder itself is made again because the tests save new presets into it straight away.
    // Built-in presets are still listed afterwards; the menu test looks for one.
    QDir(store->folder()).removeRecursively();
    QDir().mkpath(store->folder());
    store->reload();
}

// A preset body with the single key exposure. Applying it changes a value the tests can read back
// from the controller, such as 1.25 for the preset Bright.
QJsonObject exposurePreset(double exposure)
{
    QJsonObject settings;
    settings.insert(QStringLiteral("exposure"), exposure);
    return settings;
}

// Looks through the top-level rows for an exact match in column 0 and gives null if there is none.
// The tests use the null to show that a group has gone with its last preset.
QTreeWidgetItem *groupItem(QTreeWidget *tree, const QString &name)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (tree->topLevelItem(i)->text(0) == name)
            return tree->topLevelItem(i);
    }
    return nullptr;
}

// Gives null for a missing group as well as for a missing preset: the loop condition tests top
// before it asks for the child count.
QTreeWidgetItem *presetItem(QTreeWidget *tree, const QString &group, const QString &name)
{
    QTreeWidgetItem *top = groupItem(tree, group);
    for (int i = 0; top && i < top->childCount(); ++i) {
        if (top->child(i)->text(0) == name)
            return top->child(i);
    }
    return nullptr;
}

// The names come in tree order, not in the order the groups were opened, so comparing two of these
// lists checks both which groups are open and where they stand.
QStringList expandedGroups(QTreeWidget *tree)
{
    QStringList names;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (tree->topLevelItem(i)->isExpanded())
            names << tree->topLevelItem(i)->text(0);
    }
    return names;
}

// A pointer move with no button held, sent to the viewport itself: the
// offscreen platform only moves its cursor for QTest::mouseMove without a
// button, which produces no move event.
void moveOver(QWidget *viewport, const QPoint &pos)
{
    // The event carries the position twice, local to the viewport and global, as the Qt
    // constructor asks. It is delivered by a direct call, so the panel has reacted by the time
    // this function returns and callers can check without waiting.
    QMouseEvent move(QEvent::MouseMove, QPointF(pos), QPointF(viewport->mapToGlobal(pos)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &move);
}

// Scrolls first, because the item's rectangle is in viewport coordinates and the centre of a row
// out of view would lie outside the viewport.
void hoverItem(QTreeWidget *tree, QTreeWidgetItem *item)
{
    tree->scrollToItem(item);
    moveOver(tree->viewport(), tree->visualItemRect(item).center());
}

// The match is exact, including the single ellipsis character in texts such as "Rename…". Three
// plain dots would find nothing and give null.
QAction *action(QMenu *menu, const QString &text)
{
    for (QAction *a : menu->actions()) {
        if (a->text() == text)
            return a;
    }
    return nullptr;
}

// A session fixture with a shown panel on its session. The panel is given a raw pointer to the
// session, so f is declared first and outlives it.
struct LeftPanelFixture
{
    // The argument is a number of photos: the round brackets build a list of that many default
    // photos.
    explicit LeftPanelFixture(int photos = 1)
        : f(QList<DevelopPhoto>(photos))
    {
        // Emptied before the panel exists, so its tree starts without the user presets an earlier
        // test left in the shared folder.
        clearUserPresets(developPresets(f));
        panel = std::make_unique<LeftPanel>(f.session.get());
        panel->resize(300, 900);
        panel->show();
    }
    ~LeftPanelFixture()
    {
        // Takes the panel down while the session and the workspace it works on are still whole.
        panel.reset();
    }
    SessionFixture f;
    std::unique_ptr<LeftPanel> panel;
};

} // namespace

// Drives the panel as a user would, with clicks, pointer moves and menu actions, then checks the
// result in the widgets and in the controller or preset store behind them. Nearly all tests build
// their own LeftPanelFixture, which opens no photo by itself; those that need one call
// openSettled. Plain checks right after an action mean the panel must react within the call, while
// the QTRY forms wait for rendering or for a refresh that comes later.
class TestDevelopLeftPanel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A panel on a bare session, with no workspace behind it, must still build all its parts and
    // fill its lists with placeholders instead of failing.
    void emptyWithoutCatalog()
    {
        DevelopSession session;
        LeftPanel panel(&session);
        panel.resize(300, 700);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QCOMPARE(panel.objectName(), QStringLiteral("develop.leftPanel"));
        for (const char *name : {"develop.leftColumn", "develop.navigator", "develop.presetTree",
                                 "develop.snapshotList", "develop.historyList", "develop.newPresetButton",
                                 "develop.newSnapshotButton", "develop.clearHistoryButton"})
            QVERIFY2(panel.findChild<QWidget *>(QString::fromLatin1(name)), name);
        const QList<QPair<QString, QString>> sections = {{"section.navigator", "navigator"},
                                                         {"section.presets", "presets"},
                                                         {"section.snapshots", "snapshots"},
                                                         {"section.history", "history"}};
        for (const auto &[objectName, key] : sections) {
            auto *section = panel.findChild<pk::ui::PanelSection *>(objectName);
            QVERIFY(section);
            QCOMPARE(section->stateKey(), key);
        }
        QCOMPARE(panel.presetTree()->topLevelItemCount(), 0);
        QCOMPARE(panel.snapshotList()->count(), 1);
        QCOMPARE(panel.snapshotList()->item(0)->text(), QStringLiteral("No snapshots"));
        // Without flags the placeholder row is neither enabled nor selectable, so it cannot be
        // taken for a snapshot.
        QCOMPARE(panel.snapshotList()->item(0)->flags(), Qt::NoItemFlags);
        QCOMPARE(panel.historyList()->count(), 1);
        // With no photo the history placeholder is blank. An open photo without steps reads "No
        // changes yet" instead, as historyNewestFirstAndClear checks.
        QCOMPARE(panel.historyList()->item(0)->text(), QString());
        QCOMPARE(panel.historyList()->item(0)->flags(), Qt::NoItemFlags);
        QVERIFY(panel.navigator()->image().isNull());
        const QImage shot = panel.navigator()->grab().toImage();
        const QColor canvas = pk::ui::Theme::color(pk::ui::Theme::canvas);
        // The centre is where a picture would be painted, so the plain canvas colour there shows
        // that nothing was drawn.
        QCOMPARE(shot.pixelColor(shot.width() / 2, shot.height() / 2).rgb(), canvas.rgb());
        QSignalSpy requested(&panel, &LeftPanel::newPresetRequested);
        QTest::mouseClick(panel.findChild<QToolButton *>(QStringLiteral("develop.newPresetButton")), Qt::LeftButton);
        QCOMPARE(requested.count(), 1);
        // Zero is the answer for a snapshot that was not stored; real ids are greater than zero.
        QCOMPARE(panel.createSnapshot(QString()), 0);
    }

    // Uses two panels on one session: the fixture's, which was there before the presets were saved
    // and follows the store's changes, and a fresh one, which builds its tree afterwards and shows
    // the starting state.
    void presetTreeKeepsExpansionByName()
    {
        LeftPanelFixture p;
        JsonPresetStore *store = developPresets(p.f);
        QVERIFY(!store->save("Alpha", "One", exposurePreset(0.5)).isEmpty());
        QVERIFY(!store->save("Beta", "Two", exposurePreset(1.0)).isEmpty());
        QTreeWidget *tree = p.panel->presetTree();
        // A fresh panel: only the first group is open.
        LeftPanel fresh(p.f.session.get());
        QTreeWidget *freshTree = fresh.presetTree();
        // Alpha and Beta make two groups. The third has to come from somewhere other than the user
        // folder, which the fixture emptied.
        QVERIFY(freshTree->topLevelItemCount() >= 3);
        QCOMPARE(expandedGroups(freshTree), QStringList{freshTree->topLevelItem(0)->text(0)});
        QTreeWidgetItem *two = presetItem(freshTree, "Beta", "Two");
        QVERIFY(two);
        // A preset row carries its store id under UserRole and, one role further, a flag that is
        // true for built-in presets. Hovering, clicking and the menus can be checked against the
        // store through that id.
        QCOMPARE(two->data(0, Qt::UserRole).toString(), store->findByName("Two", "Beta").id);
        QCOMPARE(two->data(0, Qt::UserRole + 1).toBool(), false);
        QVERIFY(groupItem(freshTree, "Beta")->font(0).weight() >= QFont::Bold);

        groupItem(tree, "Beta")->setExpanded(true);
        groupItem(tree, "Alpha")->setExpanded(true);
        // Taken before the save, to compare the whole list of open groups and not just Beta.
        const QStringList before = expandedGroups(tree);
        QVERIFY(before.contains("Beta"));
        QVERIFY(!store->save("Beta", "Three", exposurePreset(1.5)).isEmpty());
        // Checked without waiting: the tree has already taken in the new preset when save returns,
        // and adding a row to an existing group must leave the open groups as they were.
        QCOMPARE(expandedGroups(tree), before);
        QVERIFY(presetItem(tree, "Beta", "Three"));
        // Moving Alpha's only preset to a new group name: that group starts collapsed.
        const QString oneId = store->findByName("One", "Alpha").id;
        // Alpha was open when its last preset went. Neither that state nor the tree position may
        // pass to Gamma, a name the tree has not seen open, while Beta stays open through both
        // changes.
        QVERIFY(store->remove(oneId));
        QVERIFY(!store->save("Gamma", "One", exposurePreset(0.5)).isEmpty());
        QVERIFY(!groupItem(tree, "Alpha"));
        QVERIFY(groupItem(tree, "Gamma"));
        QVERIFY(!groupItem(tree, "Gamma")->isExpanded());
        QVERIFY(groupItem(tree, "Beta")->isExpanded());
    }

    // Follows one preset row through hover, leaving and click. The navigator's outstandingId tells
    // whether a render is under way: nonzero after a request, and zero once the answer has
    // arrived.
    void hoverPreviewsAndClickApplies()
    {
        LeftPanelFixture p;
        JsonPresetStore *store = developPresets(p.f);
        QVERIFY(!store->save("Looks", "Bright", exposurePreset(1.25)).isEmpty());
        QVERIFY(p.f.openSettled(p.f.space->ids[0]));
        NavigatorView *navigator = p.panel->navigator();
        QTRY_VERIFY(!navigator->image().isNull());
        // The photo's own render has to be finished first, so that the nonzero id seen after the
        // hover can belong only to the preview.
        QTRY_COMPARE(navigator->outstandingId(), quint64(0));
        QTreeWidget *tree = p.panel->presetTree();
        groupItem(tree, "Looks")->setExpanded(true);
        QTreeWidgetItem *bright = presetItem(tree, "Looks", "Bright");
        QVERIFY(bright);
        QVERIFY(QTest::qWaitForWindowExposed(p.panel.get()));
        // Counts how often the tree reports a row. It separates "the tree did not notice the
        // pointer" from "the panel noticed and chose not to render again".
        QSignalSpy entered(tree, &QTreeWidget::itemEntered);

        QSignalSpy finished(p.f.space->renders(), &pk::services::RenderService::renderFinished);
        hoverItem(tree, bright);
        QCOMPARE(entered.count(), 1);
        QCOMPARE(p.panel->previewedPreset(), store->findByName("Bright", "Looks").id);
        QCOMPARE(navigator->label(), QStringLiteral("Preview: Bright"));
        QVERIFY(navigator->isPreviewShown());
        const quint64 previewJob = navigator->outstandingId();
        // The preview is requested within the hover itself, without the delay that
        // navigatorDebouncesSettingsChanges checks for edits.
        QVERIFY(previewJob != 0);
        QTRY_COMPARE(navigator->outstandingId(), quint64(0));
        // The same preset again: nothing new is rendered.
        // Off the rows (the strip below the last one) and back again: the
        // tree reports the preset a second time, and nothing new is rendered.
        moveOver(tree->viewport(), QPoint(tree->viewport()->width() / 2, tree->viewport()->height() - 1));
        // Proves that the point really was below the last row. On a row, the move back would not
        // test a return from empty space.
        QVERIFY(!tree->itemAt(QPoint(tree->viewport()->width() / 2, tree->viewport()->height() - 1)));
        // One pixel beside the centre, so the pointer does not land on exactly the spot of the
        // first hover. The second report brings the count to 2, yet the id stays 0.
        moveOver(tree->viewport(), tree->visualItemRect(bright).center() + QPoint(1, 0));
        QCOMPARE(entered.count(), 2);
        QCOMPARE(navigator->outstandingId(), quint64(0));
        QCOMPARE(p.panel->previewedPreset(), store->findByName("Bright", "Looks").id);
        // The label box is painted at the bottom left, here over the canvas
        // beside the picture (a 3:2 photo in a wider view).
        const QImage shot = navigator->grab().toImage();
        const QColor box = pk::ui::Theme::color(pk::ui::Theme::toastBackground);
        const QColor canvas = pk::ui::Theme::color(pk::ui::Theme::canvas);
        // The box is partly transparent, so the expected channel is box * a + canvas * (1 - a).
        // For example, a box value of 40 over a canvas value of 100 at a = 0.75 gives 30 + 25 =
        // 55. The margin of 2 allows for rounding in the painting.
        const double a = box.alphaF();
        const QColor painted = shot.pixelColor(10, shot.height() - 10);
        QVERIFY(qAbs(painted.red() - (box.red() * a + canvas.red() * (1 - a))) <= 2);
        QVERIFY(qAbs(painted.blue() - (box.blue() * a + canvas.blue() * (1 - a))) <= 2);
        // The same column near the top is bare canvas, so the tint found below comes from the
        // label box and not from the picture or a tint over the whole view.
        QCOMPARE(shot.pixelColor(10, 10).rgb(), canvas.rgb());

        // A group row ends the preview and renders the current settings.
        hoverItem(tree, groupItem(tree, "Looks"));
        QVERIFY(!navigator->isPreviewShown());
        QCOMPARE(navigator->label(), QString());
        // Ending the preview needs a render of its own, because the image on show was made with
        // the preset's settings.
        QVERIFY(navigator->outstandingId() != 0);
        QTRY_COMPARE(navigator->outstandingId(), quint64(0));

        // Leaving the tree ends a preview too.
        hoverItem(tree, bright);
        QVERIFY(navigator->isPreviewShown());
        // Sent by hand to the viewport for the same reason as the moves: no real pointer leaves it
        // here.
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(tree->viewport(), &leave);
        QVERIFY(!navigator->isPreviewShown());
        QCOMPARE(p.panel->previewedPreset(), QString());

        // A click applies the preset as one step.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(bright).center());
        auto *controller = p.f.space->workspace->developController();
        // Read from the controller, not the session, so this is the stored value and not just what
        // the screen shows.
        QCOMPARE(controller->settings(p.f.space->ids[0]).exposure, 1.25);
        // The controller's history runs from oldest to newest, so last() is the step just made.
        // The panel's list shows the same steps the other way round.
        QCOMPARE(controller->history(p.f.space->ids[0]).last().stepName, QStringLiteral("Preset: Bright"));
    }

    // Menus are built directly from a viewport position and their actions triggered, so no menu
    // has to be opened on screen. The caller owns the returned menu.
    void presetMenuForBuiltinsAndUserPresets()
    {
        LeftPanelFixture p;
        JsonPresetStore *store = developPresets(p.f);
        const QString id = store->save("Mine", "Warm", exposurePreset(0.3));
        QVERIFY(!id.isEmpty());
        QVERIFY(p.f.openSettled(p.f.space->ids[0]));
        QTreeWidget *tree = p.panel->presetTree();
        // A built-in preset: rename, update and delete are disabled.
        QTreeWidgetItem *builtin = nullptr;
        // Both loops also test builtin, so the search stops at the first preset with the built-in
        // flag and does not depend on its name or group.
        for (int i = 0; i < tree->topLevelItemCount() && !builtin; ++i) {
            QTreeWidgetItem *g = tree->topLevelItem(i);
            for (int c = 0; c < g->childCount() && !builtin; ++c) {
                if (g->child(c)->data(0, Qt::UserRole + 1).toBool())
                    builtin = g->child(c);
            }
        }
        QVERIFY(builtin);
        // The menu is chosen by what lies at the position, so the row must be unfolded and in view
        // before its rectangle is asked for.
        builtin->parent()->setExpanded(true);
        tree->scrollToItem(builtin);
        std::unique_ptr<QMenu> menu(p.panel->buildPresetMenu(tree->visualItemRect(builtin).center()));
        QVERIFY(menu);
        QStringList texts;
        for (QAction *a : menu->actions())
            texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
        // The order matters beyond this test: presetRenameExportImport triggers actions by index.
        // Counting the separators, Rename is at 2 and Export at 6, so a new entry above them
        // shifts those indexes.
        QCOMPARE(texts, (QStringList{"Apply", "-", "Rename…", "Update with Current Settings", "Delete", "-",
                                     "Export…", "Import…", "Create Preset…"}));
        QVERIFY(!action(menu.get(), "Rename…")->isEnabled());
        QVERIFY(!action(menu.get(), "Update with Current Settings")->isEnabled());
        QVERIFY(!action(menu.get(), "Delete")->isEnabled());
        QVERIFY(action(menu.get(), "Export…")->isEnabled());

        // Update with the current settings writes no crop, mask or spot keys.
        p.f.session->beginEdit();
        // Changes a crop value together with the exposure. Without it the settings would have no
        // changed crop that the update could wrongly write.
        p.f.session->applyLive([](pk::develop::DevelopSettings &s) {
            s.exposure = 0.8;
            s.crop.left = 0.1;
        });
        QVERIFY(p.f.session->commitEdit(QStringLiteral("edit")));
        groupItem(tree, "Mine")->setExpanded(true);
        QTreeWidgetItem *warm = presetItem(tree, "Mine", "Warm");
        menu.reset(p.panel->buildPresetMenu(tree->visualItemRect(warm).center()));
        QVERIFY(action(menu.get(), "Update with Current Settings")->isEnabled());
        action(menu.get(), "Update with Current Settings")->trigger();
        // The path is asked for by the old id, so the update must have kept the preset's identity
        // and rewritten its contents.
        QFile file(store->preset(id).path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.contains("0.8"));
        // The closing quote is left out on purpose, so that any key beginning with crop is caught,
        // not just one called exactly that.
        QVERIFY(!bytes.contains("\"crop"));
        QVERIFY(!bytes.contains("\"masks\""));
        // The searches above look at a few words only; this compares the whole settings object
        // with what the session gives for the same argument.
        QCOMPARE(store->preset(id).settings, p.f.session->settings().toSparseJson(0x37FF));

        // Delete asks first; No keeps the file.
        QStringList asked;
        // Captured by reference below, so changing it later changes what the same prompt function
        // answers.
        bool answer = false;
        p.panel->setQuestionPrompt([&](QWidget *, const QString &title, const QString &text) {
            asked << title << text;
            return answer;
        });
        warm = presetItem(tree, "Mine", "Warm");
        menu.reset(p.panel->buildPresetMenu(tree->visualItemRect(warm).center()));
        action(menu.get(), "Delete")->trigger();
        // Exactly one title and one text: the question is asked once for each time Delete is
        // triggered.
        QCOMPARE(asked, (QStringList{"Delete Preset",
                                     "Delete the preset “Warm”? Its file is removed from the presets folder."}));
        QVERIFY(QFile::exists(store->preset(id).path));
        // Kept before the deletion, because afterwards the store can no longer be asked for the
        // path of this preset.
        const QString path = store->preset(id).path;
        answer = true;
        menu.reset(p.panel->buildPresetMenu(tree->visualItemRect(presetItem(tree, "Mine", "Warm")).center()));
        action(menu.get(), "Delete")->trigger();
        QVERIFY(!QFile::exists(path));
        // Mine held just this one preset, so its group row must go as well and not stay behind
        // empty.
        QVERIFY(!groupItem(tree, "Mine"));
    }

    void presetRenameExportImport()
    {
        LeftPanelFixture p;
        JsonPresetStore *store = developPresets(p.f);
        const QString id = store->save("Mine", "Cool", exposurePreset(-0.4));
        QVERIFY(!store->save("Mine", "Taken", exposurePreset(0.1)).isEmpty());
        QTreeWidget *tree = p.panel->presetTree();
        groupItem(tree, "Mine")->setExpanded(true);
        // Finds the row by its present name each time, since a rename or a store change may have
        // replaced the items. The returned menu is held by a temporary that lives to the end of
        // the full statement, long enough for trigger().
        const auto menuFor = [&](const QString &name) {
            return std::unique_ptr<QMenu>(
                p.panel->buildPresetMenu(tree->visualItemRect(presetItem(tree, "Mine", name)).center()));
        };

        // Rename: blank changes nothing; a collision shows the store's message.
        QString promptAnswer = QStringLiteral("   ");
        QStringList prompts;
        p.panel->setTextPrompt([&](QWidget *, const QString &title, const QString &label, const QString &text) {
            prompts << title << label << text;
            return std::optional<QString>(promptAnswer);
        });
        // Index 2 is Rename, after Apply and a separator.
        menuFor("Cool")->actions().at(2)->trigger();
        QCOMPARE(prompts, (QStringList{"Rename Preset", "Name", "Cool"}));
        // The preset can still be found by its id, so the answer of three spaces did not remove or
        // replace it.
        QVERIFY(!store->preset(id).id.isEmpty());
        promptAnswer = QStringLiteral("Taken");
        menuFor("Cool")->actions().at(2)->trigger();
        QVERIFY(!store->preset(id).id.isEmpty());
        auto *refusal = p.panel->window()->findChild<pk::ui::ToastOverlay *>();
        QVERIFY(refusal);
        // Tested before the comparison below, which two empty strings would pass as well.
        QVERIFY(!refusal->text().isEmpty());
        QCOMPARE(refusal->text(), store->lastError());
        QCOMPARE(refusal->kind(), 1);
        // The blanks around the name are dropped: the row found afterwards is "Icy", without them.
        promptAnswer = QStringLiteral("  Icy ");
        menuFor("Cool")->actions().at(2)->trigger();
        QVERIFY(presetItem(tree, "Mine", "Icy"));

        // Export proposes the name; cancelling does nothing; an unwritable path
        // shows the refusal as a warning toast.
        QStringList saveArgs;
        QString savePath;
        // The answer is read from savePath at the time of the call. It is empty at first, which
        // stands for a cancelled prompt.
        p.panel->setSavePrompt([&](QWidget *, const QString &title, const QString &proposed, const QString &filter) {
            saveArgs << title << proposed << filter;
            return savePath;
        });
        menuFor("Icy")->actions().at(6)->trigger();
        QCOMPARE(saveArgs, (QStringList{"Export Preset", "Icy.pkpreset", "Develop presets (*.pkpreset)"}));
        // An ordinary file where the next path needs a folder. Nothing can be created below it, so
        // the export fails whatever rights the test runs with.
        QFile blocker(p.f.space->dir.filePath(QStringLiteral("plainfile")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        savePath = p.f.space->dir.filePath(QStringLiteral("plainfile/Icy.pkpreset"));
        menuFor("Icy")->actions().at(6)->trigger();
        auto *toast = p.panel->window()->findChild<pk::ui::ToastOverlay *>();
        QVERIFY(toast);
        QVERIFY(!toast->text().isEmpty());
        QCOMPARE(toast->kind(), 1);
        savePath = p.f.space->dir.filePath(QStringLiteral("Icy.pkpreset"));
        menuFor("Icy")->actions().at(6)->trigger();
        QVERIFY(QFile::exists(savePath));

        // Import: the exported file comes back under its own group; a foreign
        // file is refused with the store's message.
        QVERIFY(store->remove(store->findByName("Icy", "Mine").id));
        const QString foreign = p.f.space->dir.filePath(QStringLiteral("foreign.pkpreset"));
        QFile bad(foreign);
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("not a preset");
        bad.close();
        QStringList openArgs;
        p.panel->setOpenPrompt([&](QWidget *, const QString &title, const QString &, const QString &filter) {
            openArgs << title << filter;
            // Both files are given in one answer, so the refused one must not keep the good one
            // from being imported.
            return QStringList{savePath, foreign};
        });
        // A position outside the viewport hits no row, which gives the short menu: Import at index
        // 0 and Create Preset at index 1.
        std::unique_ptr<QMenu> menu(p.panel->buildPresetMenu(QPoint(-5, -5)));
        QCOMPARE(menu->actions().size(), 2);
        menu->actions().at(0)->trigger();
        QCOMPARE(openArgs, (QStringList{"Import Presets", "Develop presets (*.pkpreset)"}));
        QVERIFY(presetItem(tree, "Mine", "Icy"));
        QVERIFY(!toast->text().isEmpty());
        QSignalSpy requested(p.panel.get(), &LeftPanel::newPresetRequested);
        menu->actions().at(1)->trigger();
        // The menu entry gives the same signal as the button does in emptyWithoutCatalog.
        QCOMPARE(requested.count(), 1);
    }

    // Without prompt functions of its own, preset export and import ask the
    // window's path prompts, so path-prompt handlers answer them.
    void presetFilesAskThePathPrompts()
    {
        LeftPanelFixture p;
        JsonPresetStore *store = developPresets(p.f);
        const QString id = store->save("Mine", "Warm", exposurePreset(0.3));
        QVERIFY(!id.isEmpty());
        QTreeWidget *tree = p.panel->presetTree();
        groupItem(tree, "Mine")->setExpanded(true);
        // Empty functions take the place of any prompts set on the panel, so it has to turn to the
        // shared ones.
        p.panel->setSavePrompt({});
        p.panel->setOpenPrompt({});
        const QString path = p.f.space->dir.filePath(QStringLiteral("Warm.pkpreset"));
        QStringList saveAsked;
        // This handler and the one below it are set for the whole process, not for one panel, and
        // refer to local variables of this test. That is why both are replaced by empty ones at
        // the end.
        pk::ui::setPathPromptHandler([&](pk::ui::PathKind kind, const QString &title, const QString &start,
                                         const QString &filter) {
            saveAsked << QString::number(int(kind)) << title << start << filter;
            return path;
        });
        QStringList openAsked;
        pk::ui::setPathListPromptHandler([&](QWidget *, const QString &title, const QString &, const QString &filter) {
            openAsked << title << filter;
            // The same path that the export wrote, so the test is a full round trip through one
            // file.
            return QStringList{path};
        });
        std::unique_ptr<QMenu> menu(
            p.panel->buildPresetMenu(tree->visualItemRect(presetItem(tree, "Mine", "Warm")).center()));
        action(menu.get(), "Export…")->trigger();
        QCOMPARE(saveAsked, (QStringList{QString::number(int(pk::ui::PathKind::SaveFile)), "Export Preset",
                                         "Warm.pkpreset", "Develop presets (*.pkpreset)"}));
        QVERIFY(QFile::exists(path));
        // With the preset gone from the store, finding Warm again proves that the import read the
        // file.
        QVERIFY(store->remove(id));
        menu.reset(p.panel->buildPresetMenu(QPoint(-5, -5)));
        action(menu.get(), "Import…")->trigger();
        QCOMPARE(openAsked, (QStringList{"Import Presets", "Develop presets (*.pkpreset)"}));
        QVERIFY(presetItem(p.panel->presetTree(), "Mine", "Warm"));
        pk::ui::setPathPromptHandler({});
        pk::ui::setPathListPromptHandler({});
    }

    // Takes one photo's snapshots through their whole life. Two exist for most of the test: one
    // named by the time it was made and one called Base.
    void snapshotsCreateApplyUpdateDelete()
    {
        LeftPanelFixture p;
        QVERIFY(p.f.openSettled(p.f.space->ids[0]));
        DevelopSession &session = *p.f.session;
        auto *controller = p.f.space->workspace->developController();
        const PhotoId photo = p.f.space->ids[0];
        // An open edit is committed first.
        session.beginEdit();
        session.applyLive([](pk::develop::DevelopSettings &s) { s.exposure = 0.7; });
        // Taken before the click. The name has whole seconds only, so the comparison further down
        // allows two seconds either way.
        const QDateTime before = QDateTime::currentDateTime();
        QTest::mouseClick(p.panel->findChild<QToolButton *>(QStringLiteral("develop.newSnapshotButton")),
                          Qt::LeftButton);
        // A snapshot holds stored settings, so the live exposure of 0.7 has to be committed before
        // it is taken; otherwise the snapshot would miss what is on screen.
        QVERIFY(!session.hasOpenEdit());
        QCOMPARE(controller->settings(photo).exposure, 0.7);
        QListWidget *list = p.panel->snapshotList();
        QCOMPARE(list->count(), 1);
        const QString name = list->item(0)->text();
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$")).match(name).hasMatch());
        const QDateTime stamp = QDateTime::fromString(name, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        QVERIFY(qAbs(stamp.secsTo(before)) <= 2);
        const qint64 id = p.panel->createSnapshot(QStringLiteral("Base"));
        QVERIFY(id > 0);
        QCOMPARE(list->count(), 2);

        session.beginEdit();
        session.applyLive([](pk::develop::DevelopSettings &s) { s.exposure = -1.0; });
        QVERIFY(session.commitEdit(QStringLiteral("edit")));
        // value(0) gives null for an empty result, which the next check reports, where first()
        // would fail on an empty list.
        QListWidgetItem *base = list->findItems(QStringLiteral("Base"), Qt::MatchExactly).value(0);
        QVERIFY(base);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(base).center());
        // The exposure was stored as -1.0 just before, so 0.7 can only have come from the
        // snapshot.
        QCOMPARE(controller->settings(photo).exposure, 0.7);
        QCOMPARE(controller->history(photo).last().stepName, QStringLiteral("Snapshot: Base"));

        // Update: same name, new id, stored from the current settings.
        session.beginEdit();
        session.applyLive([](pk::develop::DevelopSettings &s) { s.exposure = 0.2; });
        QVERIFY(session.commitEdit(QStringLiteral("edit")));
        base = list->findItems(QStringLiteral("Base"), Qt::MatchExactly).value(0);
        std::unique_ptr<QMenu> menu(p.panel->buildSnapshotMenu(list->visualItemRect(base).center()));
        action(menu.get(), "Update with Current Settings")->trigger();
        const auto snapshots = controller->snapshots(photo);
        // Still two, the timed one and Base: the update replaces the old snapshot and does not
        // leave a second Base beside it.
        QCOMPARE(snapshots.size(), 2);
        qint64 newId = 0;
        // Searched by name because the id is expected to change; the old id would find nothing.
        for (const auto &s : snapshots) {
            if (s.name == QStringLiteral("Base"))
                newId = s.id;
        }
        QVERIFY(newId != 0 && newId != id);

        // A snapshot deleted elsewhere before Update: nothing is stored.
        base = list->findItems(QStringLiteral("Base"), Qt::MatchExactly).value(0);
        menu.reset(p.panel->buildSnapshotMenu(list->visualItemRect(base).center()));
        // Deleted between building the menu and using it, so the action still refers to a snapshot
        // that no longer exists. It must notice this and not store Base anew, which leaves just
        // the timed one.
        QVERIFY(controller->deleteSnapshot(newId));
        action(menu.get(), "Update with Current Settings")->trigger();
        QCOMPARE(controller->snapshots(photo).size(), 1);

        // Rename and delete.
        p.panel->setTextPrompt([](QWidget *, const QString &, const QString &, const QString &) {
            return std::optional<QString>(QStringLiteral(" Final "));
        });
        menu.reset(p.panel->buildSnapshotMenu(list->visualItemRect(list->item(0)).center()));
        action(menu.get(), "Rename…")->trigger();
        // The answer " Final " is stored without the blanks around it, as with presets.
        QCOMPARE(list->item(0)->text(), QStringLiteral("Final"));
        menu.reset(p.panel->buildSnapshotMenu(list->visualItemRect(list->item(0)).center()));
        action(menu.get(), "Delete")->trigger();
        QCOMPARE(list->count(), 1);
        // When the last snapshot goes, the placeholder row comes back, so the count is 1 and not
        // 0.
        QCOMPARE(list->item(0)->text(), QStringLiteral("No snapshots"));
        QCOMPARE(list->item(0)->flags(), Qt::NoItemFlags);
    }

    // An update makes a new snapshot and drops the old one. If the new one cannot be stored, the
    // old one must survive with its id and the user must be told.
    void snapshotUpdateRefusedKeepsTheOldOne()
    {
        LeftPanelFixture p;
        QVERIFY(p.f.openSettled(p.f.space->ids[0]));
        auto *controller = p.f.space->workspace->developController();
        const PhotoId photo = p.f.space->ids[0];
        const qint64 id = p.panel->createSnapshot(QStringLiteral("Keep"));
        QVERIFY(id > 0);
        // The catalog refuses every new snapshot from now on.
        {
            // A second connection to the same catalog file. The block ends before removeDatabase,
            // because Qt wants no QSqlDatabase or QSqlQuery object of a connection left alive when
            // it is removed.
            QSqlDatabase side = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("refuser"));
            side.setDatabaseName(p.f.space->catalog()->path());
            QVERIFY(side.open());
            QSqlQuery query(side);
            // A trigger is part of the database file, so it also applies to the catalog's own
            // connection. RAISE(ABORT) makes each insert into snapshots fail, while updates and
            // deletes still work; a delete made too early would therefore really lose the
            // snapshot.
            QVERIFY(query.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON snapshots "
                                              "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
            side.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("refuser"));
        QListWidget *list = p.panel->snapshotList();
        std::unique_ptr<QMenu> menu(p.panel->buildSnapshotMenu(list->visualItemRect(list->item(0)).center()));
        action(menu.get(), "Update with Current Settings")->trigger();
        const auto snapshots = controller->snapshots(photo);
        QCOMPARE(snapshots.size(), 1);
        // The same id, so this is the original snapshot and not a copy put back.
        QCOMPARE(snapshots.first().id, id);
        QCOMPARE(list->item(0)->text(), QStringLiteral("Keep"));
        auto *toast = p.panel->window()->findChild<pk::ui::ToastOverlay *>();
        QVERIFY(toast);
        QVERIFY(!toast->text().isEmpty());
        QCOMPARE(toast->kind(), 1);
        QCOMPARE(p.panel->createSnapshot(QStringLiteral("Another")), 0);
    }

    // Selecting another photo must drop both the picture and a running preview of the first one,
    // so that neither is shown for the wrong photo.
    void navigatorFollowsThePhoto()
    {
        LeftPanelFixture p(2);
        QVERIFY(p.f.openSettled(p.f.space->ids[0]));
        NavigatorView *navigator = p.panel->navigator();
        QTRY_VERIFY(!navigator->image().isNull());
        QTRY_COMPARE(navigator->outstandingId(), quint64(0));
        // Puts a preview on show first; otherwise the checks after the switch would hold without
        // anything having been cleared.
        navigator->setPreview(p.f.session->settings(), QStringLiteral("Preview: x"));
        p.f.space->selection()->select(p.f.space->ids[1]);
        // Cleared at once; the request follows on the next turn of the loop.
        QVERIFY(navigator->image().isNull());
        QVERIFY(!navigator->isPreviewShown());
        QCOMPARE(navigator->label(), QString());
        QTRY_VERIFY(navigator->outstandingId() != 0);
        QTRY_VERIFY(!navigator->image().isNull());
    }

    // Makes 30 steps, more than the list shows at once, to check the order, the height, the scroll
    // bar and going back in one run.
    void historyNewestFirstAndClear()
    {
        LeftPanelFixture p;
        QVERIFY(p.f.openSettled(p.f.space->ids[0]));
        QListWidget *list = p.panel->historyList();
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->item(0)->text(), QStringLiteral("No changes yet"));
        DevelopSession &session = *p.f.session;
        // Each round of begin, live change and commit gives one step. Step i has an exposure of
        // 0.01 * i, so a step can be told by its value.
        for (int i = 1; i <= 30; ++i) {
            session.beginEdit();
            session.applyLive([i](pk::develop::DevelopSettings &s) { s.exposure = 0.01 * i; });
            QVERIFY(session.commitEdit(QStringLiteral("Step %1").arg(i)));
        }
        QTRY_COMPARE(list->count(), 30);
        QCOMPARE(list->item(0)->text(), QStringLiteral("Step 30"));
        QCOMPARE(list->item(29)->text(), QStringLiteral("Step 1"));
        // The bold row marks the newest step; the one below it must be in a lighter weight.
        QVERIFY(list->item(0)->font().weight() >= QFont::Bold);
        QVERIFY(list->item(1)->font().weight() < QFont::Bold);
        const auto steps = p.f.space->workspace->developController()->history(p.f.space->ids[0]);
        QCOMPARE(list->item(0)->toolTip(),
                 QLocale().toString(steps.last().created.toLocalTime(), QLocale::ShortFormat));
        // The hint can be zero or negative when there is no usable row. The fallback of 22 keeps
        // the expected height meaningful.
        int row = list->sizeHintForRow(0);
        if (row <= 0)
            row = 22;
        // The list is 14 rows high plus its frame and 2 pixels. With a row of 22 and a frame of 1
        // that is 308 + 2 + 2 = 312. The 30 rows do not fit, hence the scroll bar.
        QCOMPARE(list->height(), row * 14 + 2 * list->frameWidth() + 2);
        QTRY_VERIFY(list->verticalScrollBar()->maximum() > 0);

        // A click goes back to a step as a new step.
        QListWidgetItem *five = list->item(25);
        // Newest first, row r of 30 shows step 30 - r, so row 25 is Step 5, whose exposure is 0.01
        // * 5 = 0.05.
        QCOMPARE(five->text(), QStringLiteral("Step 5"));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(five).center());
        QTRY_COMPARE(list->item(0)->text(), QStringLiteral("History: Step 5"));
        QCOMPARE(session.settings().exposure, 0.05);

        QTest::mouseClick(p.panel->findChild<QToolButton *>(QStringLiteral("develop.clearHistoryButton")),
                          Qt::LeftButton);
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->item(0)->text(), QStringLiteral("No changes yet"));
        // Clearing removes the record of the steps, not their result: the exposure stays where the
        // last step put it.
        QCOMPARE(session.settings().exposure, 0.05);
    }

    // The column before is the number of steps already shown and more the number that arrive
    // together. The first row starts from the placeholder, which must go when a real step comes.
    void historyAppendEqualsRebuild_data()
    {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("more");
        QTest::newRow("first step") << 0 << 1;
        QTest::newRow("one on three") << 3 << 1;
        QTest::newRow("two in one refresh") << 2 << 2;
    }

    // New steps are put on top of the rows already there instead of building the list again. The
    // test checks that the old items really are kept and that the result equals a list built from
    // scratch.
    void historyAppendEqualsRebuild()
    {
        QFETCH(int, before);
        QFETCH(int, more);
        LeftPanelFixture p;
        QVERIFY(p.f.openSettled(p.f.space->ids[0]));
        DevelopSession &session = *p.f.session;
        QListWidget *list = p.panel->historyList();
        for (int i = 1; i <= before; ++i)
            QVERIFY(session.applyEdit([i](pk::develop::DevelopSettings &s) { s.exposure = 0.1 * i; },
                                      QStringLiteral("Step %1").arg(i)));
        // With no steps the list still has one row, the placeholder.
        QTRY_COMPARE(list->count(), std::max(before, 1));
        // A mark on each shown row: a row that is made again loses it.
        const int markRole = Qt::UserRole + 40;
        // With before = 0 this is 0 too, so the placeholder gets no mark and is free to disappear.
        const int kept = before;
        for (int row = 0; row < kept; ++row)
            list->item(row)->setData(markRole, row);

        // Several steps stored before the panel hears of them come in one refresh.
        {
            // The steps are stored while the session's signals are held back, so the panel still
            // shows the old rows. The signal given by hand afterwards makes it take in all of them
            // at once.
            const QSignalBlocker quiet(&session);
            for (int i = before + 1; i <= before + more; ++i) {
                QVERIFY(session.applyEdit([i](pk::develop::DevelopSettings &s) { s.exposure = 0.1 * i; },
                                          QStringLiteral("Step %1").arg(i)));
            }
        }
        Q_EMIT session.storedChanged();
        QCOMPARE(list->count(), before + more);
        // The rows shown before stay the same items, below the new ones.
        for (int row = 0; row < kept; ++row)
            QCOMPARE(list->item(more + row)->data(markRole), QVariant(row));
        for (int row = 0; row < more; ++row)
            QVERIFY(!list->item(row)->data(markRole).isValid());

        // A panel that builds its list from scratch shows the same rows.
        LeftPanel fresh(p.f.session.get());
        // The same size as the fixture's panel, so that the heights of the two lists can be
        // compared.
        fresh.resize(300, 900);
        fresh.show();
        QListWidget *rebuilt = fresh.historyList();
        QCOMPARE(rebuilt->count(), list->count());
        for (int row = 0; row < list->count(); ++row) {
            QCOMPARE(list->item(row)->text(), rebuilt->item(row)->text());
            QCOMPARE(list->item(row)->data(Qt::UserRole), rebuilt->item(row)->data(Qt::UserRole));
            QCOMPARE(list->item(row)->toolTip(), rebuilt->item(row)->toolTip());
            // Also shows that the former top row has lost its bold face, which an append could
            // forget because it keeps that item.
            QCOMPARE(list->item(row)->font().weight(), rebuilt->item(row)->font().weight());
            QCOMPARE(list->item(row)->flags(), rebuilt->item(row)->flags());
        }
        QCOMPARE(list->item(0)->text(), QStringLiteral("Step %1").arg(before + more));
        QVERIFY(list->item(0)->font().weight() >= QFont::Bold);
        QCOMPARE(list->height(), rebuilt->height());
    }

    // The second column says whether a snapshot is renamed through the controller, behind the
    // panel's back, before the edit.
    void snapshotRowsStayThroughAnEdit_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("renamedElsewhere");
        QTest::newRow("no snapshots, the placeholder stays") << QStringList() << false;
        QTest::newRow("two snapshots stay") << QStringList{QStringLiteral("Base"), QStringLiteral("Warm")} << false;
        QTest::newRow("a snapshot renamed elsewhere is shown anew")
            << QStringList{QStringLiteral("Base"), QStringLiteral("Warm")} << true;
    }

    // An edit changes the history but not the snapshots, so their rows should be kept. They are
    // made anew only when the stored snapshots differ from what is shown.
    void snapshotRowsStayThroughAnEdit()
    {
        QFETCH(QStringList, names);
        QFETCH(bool, renamedElsewhere);
        LeftPanelFixture p;
        const PhotoId photo = p.f.space->ids[0];
        QVERIFY(p.f.openSettled(photo));
        DevelopSession &session = *p.f.session;
        auto *controller = p.f.space->workspace->developController();
        for (const QString &name : names)
            QVERIFY(p.panel->createSnapshot(name) > 0);
        QListWidget *list = p.panel->snapshotList();
        const int rows = list->count();
        QCOMPARE(rows, std::max<int>(1, int(names.size())));
        // A mark on each row: a row that is made again loses it.
        const int markRole = Qt::UserRole + 40;
        for (int row = 0; row < rows; ++row)
            list->item(row)->setData(markRole, row);
        // Makes a row current, so that the check for no current row after the edit has something
        // to clear.
        if (!names.isEmpty())
            list->setCurrentItem(list->item(rows - 1));
        // The row's UserRole holds the snapshot's id, which the controller needs for the rename.
        if (renamedElsewhere)
            QVERIFY(controller->renameSnapshot(list->item(0)->data(Qt::UserRole).toLongLong(), QStringLiteral("Cool")));

        // This edit is what makes the panel look at the stored snapshots again.
        QVERIFY(session.applyEdit([](pk::develop::DevelopSettings &s) { s.exposure = 0.4; }, QStringLiteral("Edit")));
        QCOMPARE(list->count(), rows);
        for (int row = 0; row < rows; ++row)
            QCOMPARE(list->item(row)->data(markRole).isValid(), !renamedElsewhere);
        if (renamedElsewhere)
            QCOMPARE(list->item(0)->text(), QStringLiteral("Cool"));
        // As after a rebuild: nothing current, nothing selected.
        QCOMPARE(list->currentItem(), nullptr);
        QVERIFY(list->selectedItems().isEmpty());

        // The rows kept are the rows a panel built from scratch shows.
        LeftPanel fresh(p.f.session.get());
        fresh.resize(300, 900);
        fresh.show();
        QListWidget *rebuilt = fresh.snapshotList();
        QCOMPARE(rebuilt->count(), list->count());
        for (int row = 0; row < list->count(); ++row) {
            QCOMPARE(list->item(row)->text(), rebuilt->item(row)->text());
            QCOMPARE(list->item(row)->data(Qt::UserRole), rebuilt->item(row)->data(Qt::UserRole));
            QCOMPARE(list->item(row)->flags(), rebuilt->item(row)->flags());
        }
        QCOMPARE(list->height(), rebuilt->height());
    }

    // Guards the append path against a history that was replaced and not extended.
    void historyRebuiltWhenStepsGo()
    {
        LeftPanelFixture p;
        QVERIFY(p.f.openSettled(p.f.space->ids[0]));
        DevelopSession &session = *p.f.session;
        QListWidget *list = p.panel->historyList();
        for (int i = 1; i <= 3; ++i)
            QVERIFY(session.applyEdit([i](pk::develop::DevelopSettings &s) { s.exposure = 0.1 * i; },
                                      QStringLiteral("Step %1").arg(i)));
        QTRY_COMPARE(list->count(), 3);
        // Cleared under the panel, then more new steps than rows shown: the
        // old rows must go although the list only seems to grow.
        {
            const QSignalBlocker quiet(&session);
            // Clearing 3 steps and adding 4 looks, by the count alone, like one new step on top of
            // 3. An append would leave three rows of the old history, so the panel has to compare
            // more than the counts.
            QVERIFY(p.f.space->workspace->developController()->clearHistory(p.f.space->ids[0]));
            for (int i = 1; i <= 4; ++i) {
                QVERIFY(session.applyEdit([i](pk::develop::DevelopSettings &s) { s.exposure = 1.0 + 0.1 * i; },
                                          QStringLiteral("After %1").arg(i)));
            }
        }
        Q_EMIT session.storedChanged();
        QCOMPARE(list->count(), 4);
        for (int row = 0; row < 4; ++row)
            QCOMPARE(list->item(row)->text(), QStringLiteral("After %1").arg(4 - row));
        QVERIFY(list->item(0)->font().weight() >= QFont::Bold);
        QVERIFY(list->item(1)->font().weight() < QFont::Bold);
    }

    // Dragging a slider sends many live changes. The navigator waits for a pause and renders once,
    // which is checked on its timer and on the outstanding render id.
    void navigatorDebouncesSettingsChanges()
    {
        LeftPanelFixture p;
        QVERIFY(p.f.openSettled(p.f.space->ids[0]));
        NavigatorView *navigator = p.panel->navigator();
        QTRY_VERIFY(!navigator->image().isNull());
        QTRY_COMPARE(navigator->outstandingId(), quint64(0));
        QSignalSpy timeouts(navigator->debounceTimer(), &QTimer::timeout);
        DevelopSession &session = *p.f.session;
        session.beginEdit();
        for (int i = 1; i <= 5; ++i)
            session.applyLive([i](pk::develop::DevelopSettings &s) { s.exposure = 0.1 * i; });
        // The timer is running but no request has gone out yet, as the id of 0 shows two lines on.
        QVERIFY(navigator->debounceTimer()->isActive());
        QCOMPARE(navigator->debounceTimer()->interval(), 220);
        QCOMPARE(navigator->outstandingId(), quint64(0));
        QVERIFY(timeouts.wait(pk::test::kWaitMs));
        // Five changes lead to one timeout and so to one request, which is made when the timer
        // fires.
        QCOMPARE(timeouts.count(), 1);
        QVERIFY(navigator->outstandingId() != 0);
        QTRY_COMPARE(navigator->outstandingId(), quint64(0));
        session.cancelEdit();
        // While a preview shows, settings changes do not re-render.
        navigator->setPreview(session.settings(), QStringLiteral("Preview: x"));
        QTRY_COMPARE(navigator->outstandingId(), quint64(0));
        session.beginEdit();
        session.applyLive([](pk::develop::DevelopSettings &s) { s.exposure = 1.5; });
        // The preview shows settings of its own, so a change to the photo's settings would not
        // alter the picture and must not start the timer.
        QVERIFY(!navigator->debounceTimer()->isActive());
        session.cancelEdit();
    }

    // The target leaves out 16 pixels in each direction: 400 x 300 gives 384 x 284. For 100 x 80
    // that would be 84 x 64, which is below the floor, so 224 x 144 is used.
    void navigatorTargetSize_data()
    {
        QTest::addColumn<QSize>("view");
        QTest::addColumn<QSize>("target");
        QTest::newRow("large view") << QSize(400, 300) << QSize(384, 284);
        QTest::newRow("small view uses the floor") << QSize(100, 80) << QSize(224, 144);
    }
    void navigatorTargetSize()
    {
        QFETCH(QSize, view);
        QFETCH(QSize, target);
        DevelopSession session;
        NavigatorView navigator(&session);
        navigator.resize(view);
        // The table holds sizes for a pixel ratio of 1; the render is asked for in device pixels,
        // so a ratio of 2 turns 384 x 284 into 768 x 568.
        QCOMPARE(navigator.targetSize(), target * navigator.devicePixelRatioF());
        QCOMPARE(navigator.sizeHint(), QSize(280, 176));
        QCOMPARE(navigator.minimumSizeHint(), QSize(220, 140));
    }
};

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// here as well, after the class.
PK_TEST_CLASS(TestDevelopLeftPanel)
#include "tst_developleftpanel.moc"
