// The Library controller over a real workspace: taking contexts, the saved
// Library state per catalog, target photos and view modes, the relayed
// catalog, selection and list signals, sources and the selection commands,
// and handles that outlive their objects.
#include "libraryfixture.h"
#include "testmain.h"

#include "catalog/collectionrecord.h"
#include "services/developcontroller.h"
#include "services/metadataservice.h"
#include "ui/library/librarycore.h"
#include "ui/library/libraryquery.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QSignalSpy>

using pk::catalog::PhotoIds;
using pk::test::LibraryWorkspace;
using pk::ui::LibraryCore;
using pk::ui::LibraryQuery;
using pk::ui::ViewMode;

namespace {

// Every signal of the controller by name, in the order they came.
QStringList *recordSignals(LibraryCore *core, QObject *context)
{
    // The log lives on the heap and is freed by the context's destroyed signal, so the caller does
    // not delete it and must not read it once the context is gone.
    auto *log = new QStringList;
    QObject::connect(context, &QObject::destroyed, [log] { delete log; });
    // The inner lambda takes no parameters, which Qt allows for a signal that carries some, so one
    // helper serves signals of differing signatures. It keeps the bare name pointer, which is fine
    // for string literals because they live as long as the program.
    auto note = [log](const char *name) { return [log, name] { *log << QLatin1String(name); }; };
    QObject::connect(core, &LibraryCore::contextChanged, context, note("contextChanged"));
    QObject::connect(core, &LibraryCore::viewModeChanged, context, note("viewModeChanged"));
    QObject::connect(core, &LibraryCore::autoSyncChanged, context, note("autoSyncChanged"));
    QObject::connect(core, &LibraryCore::selectionChanged, context, note("selectionChanged"));
    QObject::connect(core, &LibraryCore::activeChanged, context, note("activeChanged"));
    QObject::connect(core, &LibraryCore::listChanged, context, note("listChanged"));
    QObject::connect(core, &LibraryCore::queryChanged, context, note("queryChanged"));
    QObject::connect(core, &LibraryCore::photosChanged, context, note("photosChanged"));
    QObject::connect(core, &LibraryCore::photosAddedOrRemoved, context, note("photosAddedOrRemoved"));
    QObject::connect(core, &LibraryCore::foldersChanged, context, note("foldersChanged"));
    QObject::connect(core, &LibraryCore::collectionsChanged, context, note("collectionsChanged"));
    QObject::connect(core, &LibraryCore::keywordsChanged, context, note("keywordsChanged"));
    QObject::connect(core, &LibraryCore::developChanged, context, note("developChanged"));
    return log;
}

// Every application setting, key by key.
QVariantMap allSettings()
{
    // allKeys() also returns keys inside groups, with their full path. Two of these maps are equal
    // only if every key and every value is, so comparing a map taken before with one taken after
    // catches a key added, removed or changed anywhere.
    QSettings settings;
    QVariantMap values;
    for (const QString &key : settings.allKeys())
        values.insert(key, settings.value(key));
    return values;
}

// The keys of every catalog's Library state.
QStringList libraryKeys()
{
    // Inside the group the keys come back relative to it, subgroups included:
    // library/Ab-12/viewMode is returned as Ab-12/viewMode. An empty list therefore means that no
    // catalog has any state stored.
    QSettings settings;
    settings.beginGroup(QStringLiteral("library"));
    return settings.allKeys();
}

// Puts a saved state in place before a controller reads it. The query text is written even when it
// is empty, while an invalid QVariant leaves its key out, so a test can tell a missing value from
// a stored default.
void writeState(const QString &group, const QString &query, const QVariant &viewMode, const QVariant &autoSync)
{
    QSettings settings;
    settings.beginGroup(group);
    settings.setValue(QStringLiteral("query"), query);
    if (viewMode.isValid())
        settings.setValue(QStringLiteral("viewMode"), viewMode);
    if (autoSync.isValid())
        settings.setValue(QStringLiteral("autoSync"), autoSync);
}

// Works out the expected group name apart from the controller: SHA-1 over the UTF-8 bytes, written
// as 40 lower-case hex digits.
QString sha1(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
}

} // namespace

// Most tests build a LibraryWorkspace, hand its context to a LibraryCore, and then drive one side
// while watching the other. Catalogs are not shared between tests, but application settings
// outlast a single workspace. The class is declared in a .cpp file, so the moc output has to be
// included after it.
class TestLibraryCore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init() before each test function and again before each data row. Tests that
    // count what lies under "library", such as contextWithoutWorkspace() and catalogIdGroup(),
    // need to start with no state left there by an earlier one.
    void init() { pk::test::useTestSettings(); }

    void contextTakesTheHandlesAndSignalsInOrder()
    {
        LibraryWorkspace ws(pk::test::fivePhotos());
        LibraryCore core;
        QObject scope;
        // Recording starts before setContext(), so the log holds everything that the first context
        // causes.
        QStringList *log = recordSignals(&core, &scope);
        QStringList toasts, commands;
        core.setContext(ws.context(&toasts, &commands));

        QCOMPARE(core.workspace(), ws.workspace.get());
        QCOMPARE(core.catalog(), ws.catalog());
        QCOMPARE(core.selectionModel(), ws.selection());
        QCOMPARE(core.listModel(), ws.list.get());
        QCOMPARE(core.query(), LibraryQuery::forModel(ws.list.get()));
        QCOMPARE(core.window(), nullptr);
        // The order is part of the contract. autoSyncChanged comes from the restore and precedes
        // contextChanged, so a listener to contextChanged finds the modes already settled.
        // viewModeChanged is absent because nothing was saved and the mode stays at Grid.
        QCOMPARE(*log,
                 (QStringList{QStringLiteral("autoSyncChanged"), QStringLiteral("contextChanged"),
                              QStringLiteral("queryChanged"), QStringLiteral("listChanged"),
                              QStringLiteral("selectionChanged")}));

        // The controller shows no toast and runs no command itself: both calls go through the
        // callbacks in the context, which append to the two lists here.
        core.showToast(QStringLiteral("Hello"));
        core.runCommand(QStringLiteral("import"));
        QCOMPARE(toasts, QStringList{QStringLiteral("Hello")});
        QCOMPARE(commands, QStringList{QStringLiteral("import")});
        QCOMPARE(core.settingsGroup(), QStringLiteral("library/") + ws.catalog()->catalogId());
    }

    void switchingCatalogsSavesTheOldStateFirst()
    {
        // Each workspace has its own catalog and list model, so the two contexts differ in their
        // settings group as well as in their query.
        LibraryWorkspace a(pk::test::fivePhotos());
        LibraryWorkspace b(pk::test::fivePhotos());
        LibraryCore core;
        core.setContext(a.context());
        const QString groupA = core.settingsGroup();
        core.showFolder(a.folderId);
        core.setViewMode(ViewMode::Compare);
        core.setAutoSync(true);
        // Taken before the switch, because core.query() belongs to B afterwards. The compact form
        // matters: the stored text is compared with this one character by character.
        const QString queryA = QString::fromUtf8(QJsonDocument(core.query()->toJson()).toJson(QJsonDocument::Compact));
        // Forget what was saved on the way, so only the switch can write it.
        QSettings().remove(groupA);

        QStringList seenWhileRestoring;
        // A restore emits autoSyncChanged, so this runs while B's state is being taken over. A's
        // three keys must already be back in the settings by then; if the save came after the
        // restore, the list would be empty or the values would be B's.
        connect(&core, &LibraryCore::autoSyncChanged, this, [&] {
            QSettings settings;
            settings.beginGroup(groupA);
            seenWhileRestoring = settings.childKeys();
        });
        core.setContext(b.context());
        // Sorted so that the comparison does not depend on the order in which childKeys() returns
        // the names.
        seenWhileRestoring.sort();
        QCOMPARE(seenWhileRestoring,
                 (QStringList{QStringLiteral("autoSync"), QStringLiteral("query"), QStringLiteral("viewMode")}));
        QSettings settings;
        settings.beginGroup(groupA);
        QCOMPARE(settings.value(QStringLiteral("query")).toString(), queryA);
        // The view mode is stored as its number, and Compare is 2.
        QCOMPARE(settings.value(QStringLiteral("viewMode")).toInt(), 2);
        QCOMPARE(settings.value(QStringLiteral("autoSync")).toBool(), true);
        settings.endGroup();

        // B had no state: it keeps its own new query and the controller's modes.
        QVERIFY(core.settingsGroup() != groupA);
        // Kind 0 is All Photographs. The view mode and auto sync, which were Compare and on for A,
        // must not carry over to a catalog without saved state.
        QCOMPARE(core.query()->sourceKind(), 0);
        QCOMPARE(core.viewMode(), ViewMode::Grid);
        QVERIFY(!core.autoSync());

        // Back to A: its state comes back.
        core.setContext(a.context());
        // A's query hangs on A's list model, so its source alone would prove little. The view mode
        // and auto sync are stronger evidence: the controller holds them itself and they had gone
        // back to Grid and off for B.
        QCOMPARE(core.query()->sourceKind(), 1);
        QCOMPARE(core.query()->sourceId(), a.folderId);
        QCOMPARE(core.viewMode(), ViewMode::Compare);
        QVERIFY(core.autoSync());
    }

    void restoreWritesNothing()
    {
        LibraryWorkspace ws(pk::test::fivePhotos());
        const QString group = QStringLiteral("library/") + ws.catalog()->catalogId();
        // Values that differ from a new query, so each can be recognised after the restore. The id
        // goes in as a double, the number type of JSON.
        QJsonObject saved{{QStringLiteral("sourceKind"), 1},
                          {QStringLiteral("sourceId"), double(ws.folderId)},
                          {QStringLiteral("sourceName"), QStringLiteral("shoot")},
                          {QStringLiteral("sort"), 3},
                          {QStringLiteral("ascending"), false}};
        writeState(group, QString::fromUtf8(QJsonDocument(saved).toJson(QJsonDocument::Compact)), 1, true);
        // The snapshot covers all settings and not just this group, so a write under a wrong group
        // name would show up too.
        const QVariantMap before = allSettings();

        LibraryCore core;
        // Attached before setContext() so that it sees the restore. The expected count of one
        // means that source, sort and direction reach the list in a single refresh and not one for
        // each value.
        QSignalSpy refreshed(ws.list.get(), &pk::services::PhotoListModel::queryRefreshed);
        core.setContext(ws.context());
        QCOMPARE(allSettings(), before);
        QCOMPARE(refreshed.count(), 1);
        QCOMPARE(core.query()->sourceKind(), 1);
        QCOMPARE(core.query()->sourceName(), QStringLiteral("shoot"));
        // The last photo coming first shows that the saved sort and its descending direction
        // reached the list model and not just the query object.
        QCOMPARE(ws.list->ids().first(), ws.ids[4]);
        QCOMPARE(core.viewMode(), ViewMode::Loupe);
        QVERIFY(core.autoSync());
    }

    void deletedSourceFallsBackToAllPhotographs_data()
    {
        QTest::addColumn<int>("kind");
        // The numbers are source kinds as the query stores them; each of these three refers to a
        // catalog record by id, and that record can be missing.
        QTest::newRow("folder") << 1;
        QTest::newRow("collection") << 2;
        QTest::newRow("keyword") << 3;
    }
    void deletedSourceFallsBackToAllPhotographs()
    {
        QFETCH(int, kind);
        LibraryWorkspace ws(pk::test::fivePhotos());
        // Adding and removing a folder yields an id that was really in use. The saved id lies
        // another 1000 above it, beyond the few records this workspace holds, so the same value
        // can stand for a missing folder, collection or keyword.
        const qint64 folder = ws.catalog()->ensureFolder(ws.dir.filePath(QStringLiteral("gone")));
        QVERIFY(ws.catalog()->removeFolder(folder));
        const QJsonObject saved{{QStringLiteral("sourceKind"), kind},
                                {QStringLiteral("sourceId"), double(folder + 1000)},
                                {QStringLiteral("sourceName"), QStringLiteral("gone")}};
        // toJson() without an argument gives indented text, so this also covers a saved query that
        // is not in the compact form. View mode and auto sync are left out.
        writeState(QStringLiteral("library/") + ws.catalog()->catalogId(),
                   QString::fromUtf8(QJsonDocument(saved).toJson()), QVariant(), QVariant());
        LibraryCore core;
        core.setContext(ws.context());
        // The whole source has to be reset together: a kind of 0 with the old id or the old name
        // would leave the query inconsistent. All five photos being listed shows that the list
        // followed.
        QCOMPARE(core.query()->sourceKind(), 0);
        QCOMPARE(core.query()->sourceId(), 0);
        QCOMPARE(core.query()->sourceName(), QStringLiteral("All Photographs"));
        QCOMPARE(ws.list->rowCount(), 5);
    }

    void savedViewModeIsClamped_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("mode");
        // The valid modes are 0 to 3, and a number outside goes to the nearer end: 7 becomes 3 and
        // -2 becomes 0. Text counts as 0 even when it spells the name of a mode, as "loupe" does
        // here.
        QTest::newRow("7 reads as survey") << QVariant(7) << 3;
        QTest::newRow("-2 reads as grid") << QVariant(-2) << 0;
        QTest::newRow("text reads as grid") << QVariant(QStringLiteral("loupe")) << 0;
        QTest::newRow("2 is compare") << QVariant(2) << 2;
    }
    void savedViewModeIsClamped()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, mode);
        LibraryWorkspace ws;
        // The empty query text leaves the query as it is, so the view mode is the one value that
        // this restore can change.
        writeState(QStringLiteral("library/") + ws.catalog()->catalogId(), QString(), stored, QVariant());
        LibraryCore core;
        QSignalSpy modes(&core, &LibraryCore::viewModeChanged);
        core.setContext(ws.context());
        QCOMPARE(int(core.viewMode()), mode);
        // A signal is expected only for a real change. The controller starts in Grid, so a stored
        // -2, clamped to 0, gives no signal, while 7, clamped to 3, gives one.
        QCOMPARE(modes.count(), mode == 0 ? 0 : 1);
    }

    // Unlike viewModeChanged, autoSyncChanged is emitted by a restore even if the value stays the
    // same, so a listener can rely on it as a sign that a restore took place. The counts run 1 for
    // the context, 2 for the restore, 3 for the setter and 4 for the last restore.
    void autoSyncChangedFollowsEveryRestore()
    {
        LibraryWorkspace ws;
        LibraryCore core;
        QSignalSpy sync(&core, &LibraryCore::autoSyncChanged);
        core.setContext(ws.context());
        QCOMPARE(sync.count(), 1);
        QCOMPARE(sync.last().first().toBool(), false);
        core.restoreState();
        QCOMPARE(sync.count(), 2);
        core.setAutoSync(true);
        QCOMPARE(sync.count(), 3);
        core.restoreState();
        QCOMPARE(sync.count(), 4);
        // setAutoSync(true) has to store its value at once: no saveState() is called here, and the
        // restore would otherwise bring back false.
        QCOMPARE(sync.last().first().toBool(), true);
    }

    void badQuerySetting_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("kind");
        // Text that cannot be used as a query object resets the source to All Photographs. The
        // string "1" is not converted to the number 1, or the third row would end up with kind 1.
        QTest::newRow("no JSON") << QStringLiteral("{not json") << 0;
        QTest::newRow("an array") << QStringLiteral("[1,2,3]") << 0;
        QTest::newRow("values of the wrong type")
            << QStringLiteral("{\"sourceKind\":\"1\",\"sourceId\":\"x\",\"sort\":[],\"filter\":5}") << 0;
        // An empty text counts as nothing saved, which is different from a broken value: the query
        // the model already had stays in force, here kind 6.
        QTest::newRow("an empty text keeps the query") << QString() << 6;
    }
    void badQuerySetting()
    {
        QFETCH(QString, stored);
        QFETCH(int, kind);
        LibraryWorkspace ws(pk::test::fivePhotos());
        // The query is given a source other than the default before the controller sees the model.
        // Starting from kind 0, a reset and an untouched query would look the same. The controller
        // then picks up this same query object.
        LibraryQuery::forModel(ws.list.get())->setSource(6, 0, true, QStringLiteral("Quick Collection"));
        writeState(QStringLiteral("library/") + ws.catalog()->catalogId(), stored, QVariant(), QVariant());
        LibraryCore core;
        core.setContext(ws.context());
        QCOMPARE(core.query()->sourceKind(), kind);
        if (kind == 0) {
            QCOMPARE(core.query()->sourceName(), QStringLiteral("All Photographs"));
            QCOMPARE(ws.list->rowCount(), 5);
        }
    }

    void catalogIdGroup_data()
    {
        // The limit is tested on both sides: an id of 64 characters is used as it is, and one of
        // 65 is replaced by its hash.
        const QString long64(64, QLatin1Char('a'));
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("group");
        QTest::newRow("letters, digits and -") << QStringLiteral("Ab-12") << QStringLiteral("library/Ab-12");
        QTest::newRow("64 characters") << long64 << QStringLiteral("library/") + long64;
        QTest::newRow("65 characters") << long64 + QLatin1Char('a')
                                       << QStringLiteral("library/") + sha1(long64 + QLatin1Char('a'));
        QTest::newRow("300 characters") << QString(300, QLatin1Char('x'))
                                        << QStringLiteral("library/") + sha1(QString(300, QLatin1Char('x')));
        // QSettings treats a slash as a group separator, so this id used directly would create a
        // group "a" with a subgroup "b". Hashing keeps each catalog to one level below "library".
        QTest::newRow("a slash") << QStringLiteral("a/b") << QStringLiteral("library/") + sha1(QStringLiteral("a/b"));
        QTest::newRow("dot dot") << QStringLiteral("..") << QStringLiteral("library/") + sha1(QStringLiteral(".."));
        // "library/none" is the group reported when there is no catalog, so an id must not be able
        // to point to it by way of a path.
        QTest::newRow("climbing out") << QStringLiteral("../none")
                                      << QStringLiteral("library/") + sha1(QStringLiteral("../none"));
    }
    void catalogIdGroup()
    {
        QFETCH(QString, id);
        QFETCH(QString, group);
        LibraryWorkspace ws(pk::test::fivePhotos(), id);
        // Makes sure that the catalog kept the unusual id unchanged; otherwise the group would be
        // checked against the wrong text.
        QCOMPARE(ws.catalog()->catalogId(), id);
        LibraryCore core;
        core.setContext(ws.context());
        QCOMPARE(core.settingsGroup(), group);
        // Changing the mode writes the state without a call to saveState(), which gives the
        // settings a group to inspect.
        core.setViewMode(ViewMode::Survey);
        QSettings settings;
        settings.beginGroup(QStringLiteral("library"));
        // "library/" has 8 characters, so mid(8) leaves the last part: "library/Ab-12" gives
        // "Ab-12". The direct children must be exactly that one name; an id split at its slash
        // would show up here as a shorter one.
        QCOMPARE(settings.childGroups(), QStringList{group.mid(8)});
        QCOMPARE(settings.value(group.mid(8) + QStringLiteral("/viewMode")).toInt(), 3);
    }

    void contextWithoutWorkspace()
    {
        LibraryWorkspace ws(pk::test::fivePhotos());
        pk::ui::ModuleContext empty = ws.context();
        empty.workspace = nullptr; // the list model without its workspace is not taken either
        LibraryCore core;
        // contextChanged is still due, since listeners have to drop what they held, but
        // autoSyncChanged must stay away because without a catalog there is nothing to restore.
        QSignalSpy contextChanged(&core, &LibraryCore::contextChanged);
        QSignalSpy sync(&core, &LibraryCore::autoSyncChanged);
        core.setContext(empty);
        QCOMPARE(contextChanged.count(), 1);
        QCOMPARE(sync.count(), 0);
        QCOMPARE(core.settingsGroup(), QStringLiteral("library/none"));
        QCOMPARE(core.workspace(), nullptr);
        QCOMPARE(core.listModel(), nullptr);
        QCOMPARE(core.query(), nullptr);
        // From here on each command has to do nothing, without a crash and without a write. The
        // mode setters matter most, because with a catalog they save at once.
        core.setViewMode(ViewMode::Loupe);
        core.setAutoSync(true);
        core.saveState();
        core.showAllPhotographs();
        core.selectAll();
        core.selectByFlag(1);
        QVERIFY(core.targetPhotos().isEmpty());
        // 0 stands for no photo, the same value that activePhoto() gives when nothing is active.
        QCOMPARE(core.nextPhoto(), 0);
        QVERIFY(!core.sourceHasCustomOrder());
        // Checks the whole "library" group, so a write to "library/none" would fail here as well.
        QVERIFY(libraryKeys().isEmpty());
        // LibraryQuery::forModel() attaches its query to the list model as a child. Finding none
        // shows that the controller left this model alone, although the context offered it.
        QVERIFY(!ws.list->findChild<LibraryQuery *>());
    }

    void workspaceDeletedUnderTheController()
    {
        // Held by pointer so that the workspace can be destroyed while the controller lives on,
        // the reverse of the order in the other tests.
        auto ws = std::make_unique<LibraryWorkspace>(pk::test::fivePhotos());
        LibraryCore core;
        core.setContext(ws->context());
        // Gives the controller something to lose: a cached selection or active photo would still
        // show up after the reset.
        ws->selection()->selectAll(ws->ids);
        ws.reset();

        QCOMPARE(core.workspace(), nullptr);
        QCOMPARE(core.catalog(), nullptr);
        QCOMPARE(core.selectionModel(), nullptr);
        QCOMPARE(core.listModel(), nullptr);
        QCOMPARE(core.query(), nullptr);
        QCOMPARE(core.activePhoto(), 0);
        QVERIFY(core.targetPhotos().isEmpty());
        QCOMPARE(core.settingsGroup(), QStringLiteral("library/none"));
        // Taken after the workspace is gone, so the comparison further down concerns just the
        // calls in between. None of them may write, not even under "library/none".
        const QVariantMap before = allSettings();
        core.setViewMode(ViewMode::Loupe);
        core.setAutoSync(true);
        core.saveState();
        core.restoreState();
        core.showAllPhotographs();
        core.showFolder(1);
        core.showCollection(1);
        core.showKeyword(1);
        core.showMissingPhotographs();
        core.showPreviousImport();
        core.showQuickCollection();
        QVERIFY(!core.sourceHasCustomOrder());
        core.selectAll();
        QCOMPARE(core.nextPhoto(), 0);
        QCOMPARE(core.previousPhoto(), 0);
        core.invertSelection();
        core.selectByFlag(-1);
        core.selectByRating(3);
        core.selectByLabel(0);
        QCOMPARE(allSettings(), before);
        // A new context after the loss saves nothing of the lost catalog.
        LibraryWorkspace next;
        core.setContext(next.context());
        QCOMPARE(core.catalog(), next.catalog());
    }

    void sameContextTwice()
    {
        LibraryWorkspace ws(pk::test::fivePhotos());
        LibraryCore core;
        core.setContext(ws.context());
        core.showFolder(ws.folderId);
        core.setViewMode(ViewMode::Loupe);
        // Attached after the folder was shown, so its refresh does not count. Taking the same
        // context again must leave the list alone, with no refresh and no return to a saved state.
        QSignalSpy refreshed(ws.list.get(), &pk::services::PhotoListModel::queryRefreshed);
        core.setContext(ws.context());
        QCOMPARE(refreshed.count(), 0);
        QCOMPARE(core.query()->sourceKind(), 1);
        QCOMPARE(core.viewMode(), ViewMode::Loupe);

        // These spies look for doubled connections. If the second setContext() had connected the
        // signals again, one added photo and one selection would each be reported twice.
        QSignalSpy added(&core, &LibraryCore::photosAddedOrRemoved);
        QSignalSpy selection(&core, &LibraryCore::selectionChanged);
        pk::catalog::PhotoRecord record;
        record.folderId = ws.folderId;
        record.fileName = QStringLiteral("f.jpg");
        QVERIFY(ws.catalog()->addPhoto(record));
        QCOMPARE(added.count(), 1);
        ws.selection()->select(ws.ids[1]);
        QCOMPARE(selection.count(), 1);
    }

    void targetPhotos_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("autoSync");
        QTest::addColumn<bool>("active");
        QTest::addColumn<QList<int>>("expected"); // indexes into the photos
        // The order differs from the list order on purpose: targetPhotos() has to return the
        // photos in selection order. The active photo, index 4, sits in the middle, so taking the
        // first or last one selected would not pass for it.
        const QList<int> all{3, 0, 4, 1, 2};
        QTest::newRow("grid: the whole selection") << 0 << false << true << all;
        QTest::newRow("survey: the whole selection") << 3 << false << true << all;
        // Loupe and Compare narrow the target to the active photo although all five are selected.
        // Auto sync lifts that limit, as the rows with it show.
        QTest::newRow("loupe: the active photo") << 1 << false << true << QList<int>{4};
        QTest::newRow("compare: the active photo") << 2 << false << true << QList<int>{4};
        QTest::newRow("loupe with auto sync: the whole selection") << 1 << true << true << all;
        QTest::newRow("compare with auto sync: the whole selection") << 2 << true << true << all;
        QTest::newRow("loupe, nothing active: none") << 1 << false << false << QList<int>{};
        QTest::newRow("grid, nothing selected: none") << 0 << false << false << QList<int>{};
    }
    void targetPhotos()
    {
        QFETCH(int, mode);
        QFETCH(bool, autoSync);
        QFETCH(bool, active);
        QFETCH(QList<int>, expected);
        LibraryWorkspace ws(pk::test::fivePhotos());
        LibraryCore core;
        core.setContext(ws.context());
        core.setViewMode(ViewMode(mode));
        core.setAutoSync(autoSync);
        // The selection has to be set after the view mode. Entering the loupe with nothing active
        // selects the first listed photo, so a clear() done earlier would be undone and the row
        // "loupe, nothing active" would find a target.
        if (active) {
            ws.selection()->setSelection({ws.ids[3], ws.ids[0], ws.ids[4], ws.ids[1], ws.ids[2]}, ws.ids[4]);
        } else {
            ws.selection()->clear();
        }
        // The rows hold indexes because the real ids exist only once the workspace has been
        // filled.
        PhotoIds ids;
        for (int i : expected)
            ids << ws.ids[i];
        QCOMPARE(core.targetPhotos(), ids);
        QCOMPARE(core.activePhoto(), active ? ws.ids[4] : 0);
    }

    void loupeSelectsTheFirstListedPhoto()
    {
        LibraryWorkspace ws(pk::test::fivePhotos());
        LibraryCore core;
        core.setContext(ws.context());
        // The loupe picks a photo only if none is active, so this confirms the starting point for
        // the check that follows.
        QVERIFY(ws.selection()->selectedIds().isEmpty());
        QSignalSpy modes(&core, &LibraryCore::viewModeChanged);
        core.setViewMode(ViewMode::Loupe);
        QCOMPARE(modes.count(), 1);
        QCOMPARE(modes.first().first().value<ViewMode>(), ViewMode::Loupe);
        QCOMPARE(ws.selection()->selectedIds(), PhotoIds{ws.ids[0]});
        QCOMPARE(ws.selection()->active(), ws.ids[0]);
        // Setting the mode that is already in force emits nothing; the count stays at 1.
        core.setViewMode(ViewMode::Loupe);
        QCOMPARE(modes.count(), 1);

        // With two photos selected and the second one active, a mode change has to leave both
        // facts alone. Selecting the first listed photo here would throw away the user's choice.
        ws.selection()->setSelection({ws.ids[1], ws.ids[2]}, ws.ids[2]);
        core.setViewMode(ViewMode::Grid);
        QCOMPARE(ws.selection()->selectedIds(), (PhotoIds{ws.ids[1], ws.ids[2]}));
        QCOMPARE(ws.selection()->active(), ws.ids[2]);
        // An active photo stays when the loupe comes back.
        core.setViewMode(ViewMode::Compare);
        QCOMPARE(ws.selection()->active(), ws.ids[2]);

        QSettings settings;
        // The last mode set was Compare, stored as 2 by setViewMode() itself, since no saveState()
        // is called here.
        QCOMPARE(settings.value(core.settingsGroup() + QStringLiteral("/viewMode")).toInt(), 2);
    }

    void removedPhotosLeaveTheSelectionFirst()
    {
        LibraryWorkspace ws(pk::test::fivePhotos());
        LibraryCore core;
        core.setContext(ws.context());
        // The photo removed below is the active one, so the active mark has to be given up along
        // with its place in the selection.
        ws.selection()->setSelection({ws.ids[0], ws.ids[1], ws.ids[2]}, ws.ids[1]);
        PhotoIds seen;
        // The selection is read inside the handler because the moment matters. Checked after
        // removePhotos() returns, it would look right even if the signal had reached listeners
        // while the removed photo was still selected.
        connect(&core, &LibraryCore::photosAddedOrRemoved, this, [&] { seen = ws.selection()->selectedIds(); });
        QVERIFY(ws.catalog()->removePhotos({ws.ids[1]}));
        QCOMPARE(seen, (PhotoIds{ws.ids[0], ws.ids[2]}));
    }

    void listRefreshKeepsOnlyListedPhotosSelected()
    {
        LibraryWorkspace ws(pk::test::fivePhotos());
        LibraryCore core;
        core.setContext(ws.context());
        ws.selection()->selectAll(ws.ids);
        pk::ui::AttributeFilter rated;
        rated.rating = 3;
        QSignalSpy listChanged(&core, &LibraryCore::listChanged);
        core.query()->setAttributeFilter(rated);
        // Only a lower bound, because the number of list signals for one filter change is not what
        // this test settles.
        QVERIFY(listChanged.count() >= 1);
        // The filter keeps the last three photos, and the selection shrinks from five to the same
        // three.
        QCOMPARE(ws.selection()->selectedIds(), (PhotoIds{ws.ids[2], ws.ids[3], ws.ids[4]}));

        // A catalog change drops c from the list at the next refresh.
        QVERIFY(ws.catalog()->setRating({ws.ids[2]}, 1));
        // The list refresh after a catalog change does not have to come within the setRating()
        // call, so this runs the event loop until the row count is 2. The selection must be right
        // as soon as the list is, hence the plain comparison after it.
        QTRY_COMPARE(ws.list->rowCount(), 2);
        QCOMPARE(ws.selection()->selectedIds(), (PhotoIds{ws.ids[3], ws.ids[4]}));
    }

    void relaysCatalogAndDevelopSignals()
    {
        LibraryWorkspace ws(pk::test::fivePhotos());
        LibraryCore core;
        core.setContext(ws.context());
        QSignalSpy photosChanged(&core, &LibraryCore::photosChanged);
        QSignalSpy added(&core, &LibraryCore::photosAddedOrRemoved);
        QSignalSpy folders(&core, &LibraryCore::foldersChanged);
        QSignalSpy keywords(&core, &LibraryCore::keywordsChanged);
        QSignalSpy collections(&core, &LibraryCore::collectionsChanged);
        QSignalSpy develop(&core, &LibraryCore::developChanged);
        // These two watch the catalog itself. The controller merges both signals into its single
        // collectionsChanged, so its count is checked against their sum and not against a fixed
        // number.
        QSignalSpy catalogCollections(ws.catalog(), &pk::catalog::Catalog::collectionsChanged);
        QSignalSpy catalogContent(ws.catalog(), &pk::catalog::Catalog::collectionContentChanged);

        QVERIFY(ws.catalog()->setRating({ws.ids[0]}, 4));
        QCOMPARE(photosChanged.count(), 1);
        QCOMPARE(photosChanged.first().first().value<PhotoIds>(), PhotoIds{ws.ids[0]});
        QVERIFY(ws.catalog()->ensureFolder(ws.dir.filePath(QStringLiteral("more"))));
        QCOMPARE(folders.count(), 1);
        QVERIFY(ws.catalog()->createKeyword(QStringLiteral("sea"), 0));
        QCOMPARE(keywords.count(), 1);
        const auto collection = ws.catalog()->createCollection(QStringLiteral("Trip"), 1, 0);
        QVERIFY(collection);
        // Drops what came before, so that the count of 1 below belongs to addToCollection() alone.
        catalogContent.clear();
        QVERIFY(ws.catalog()->addToCollection(collection, {ws.ids[1]}));
        QCOMPARE(catalogContent.count(), 1);
        QCOMPARE(collections.count(), catalogCollections.count() + catalogContent.count());
        pk::catalog::PhotoRecord record;
        record.folderId = ws.folderId;
        record.fileName = QStringLiteral("g.jpg");
        QVERIFY(ws.catalog()->addPhoto(record));
        QCOMPARE(added.count(), 1);
        // A result above 0 confirms that the adjustment took effect. Without this check a missing
        // developChanged could come from an adjustment that did nothing.
        QVERIFY(
            ws.workspace->developController()->adjustRelative({ws.ids[2]}, pk::services::QuickSetting::Exposure, 0.5)
            > 0);
        QCOMPARE(develop.count(), 1);
        QCOMPARE(develop.first().first().value<PhotoIds>(), PhotoIds{ws.ids[2]});

        // Created this late so that selection changes caused by the catalog edits above are not
        // counted.
        QSignalSpy selectionChanged(&core, &LibraryCore::selectionChanged);
        QSignalSpy activeChanged(&core, &LibraryCore::activeChanged);
        ws.selection()->setSelection({ws.ids[3], ws.ids[4]}, ws.ids[4]);
        QCOMPARE(selectionChanged.count(), 1);
        QCOMPARE(activeChanged.count(), 1);
        QCOMPARE(activeChanged.first().first().value<pk::catalog::PhotoId>(), ws.ids[4]);
        // Moving the active mark between photos that are already selected raises both signals, so
        // a listener to selectionChanged must not assume that the set of photos differs.
        ws.selection()->setActive(ws.ids[3]);
        QCOMPARE(selectionChanged.count(), 2);
        QCOMPARE(activeChanged.count(), 2);
        QCOMPARE(core.activePhoto(), ws.ids[3]);
    }

    void metadataWriteToast_data()
    {
        QTest::addColumn<int>("written");
        QTest::addColumn<int>("failed");
        QTest::addColumn<QString>("toast");
        // The noun follows the number written: "1 file" but "2 files". Failures are mentioned only
        // if there are some, and a report with neither gives no toast.
        QTest::newRow("two files") << 2 << 0 << QStringLiteral("Metadata saved to 2 files");
        QTest::newRow("one file") << 1 << 0 << QStringLiteral("Metadata saved to 1 file");
        QTest::newRow("with failures") << 3 << 1 << QStringLiteral("Metadata saved to 3 files, 1 failed");
        QTest::newRow("nothing") << 0 << 0 << QString();
    }
    void metadataWriteToast()
    {
        QFETCH(int, written);
        QFETCH(int, failed);
        QFETCH(QString, toast);
        LibraryWorkspace ws;
        LibraryCore core;
        QStringList toasts;
        core.setContext(ws.context(&toasts));
        pk::services::MetadataReport report;
        // The ids and failures are made up; the message depends on how many there are.
        for (int i = 0; i < written; ++i)
            report.photos << i + 1;
        for (int i = 0; i < failed; ++i)
            report.failures << pk::services::PhotoFailure{};
        // Emitting the service's signal directly tests the path from report to toast without
        // writing metadata to files.
        Q_EMIT ws.workspace->metadataService()->writeFinished(report);
        // An empty expected text has to become an empty list. A list holding one empty string
        // would mean that a blank toast had been shown.
        QCOMPARE(toasts, toast.isEmpty() ? QStringList() : QStringList{toast});
    }

    void sources()
    {
        LibraryWorkspace ws(pk::test::fivePhotos());
        LibraryCore core;
        core.setContext(ws.context());
        // The pointer is fetched once and used to the end: showing another source changes this
        // query and does not replace it.
        LibraryQuery *query = core.query();
        // Regular, set and smart collections all have source kind 2, so the custom order cannot be
        // told from the kind: of these three, only the regular one has it.
        const auto regular = ws.catalog()->createCollection(QStringLiteral("Trip"), 1, 0);
        const auto set = ws.catalog()->createCollection(QStringLiteral("Years"), 0, 0);
        pk::catalog::RuleGroup rules;
        rules.addRule(pk::catalog::FilterField::Rating, pk::catalog::FilterOp::GreaterOrEqual, 3);
        const auto smart = ws.catalog()->createSmartCollection(QStringLiteral("Best"), rules, 0);
        const qint64 keyword = ws.catalog()->createKeyword(QStringLiteral("sea"), 0);
        QVERIFY(regular && set && smart && keyword);

        struct Expect
        {
            int kind;
            qint64 id;
            QString name;
            bool customOrder;
        };
        // A failed QCOMPARE returns from this lambda and not from the test, so the later steps
        // still run after a failure, and the reported line lies in here.
        auto check = [&](const Expect &e) {
            QCOMPARE(query->sourceKind(), e.kind);
            QCOMPARE(query->sourceId(), e.id);
            QVERIFY(query->sourceRecursive());
            QCOMPARE(query->sourceName(), e.name);
            QCOMPARE(core.sourceHasCustomOrder(), e.customOrder);
        };
        core.showFolder(ws.folderId);
        check({1, ws.folderId, QStringLiteral("shoot"), false});
        // An id the catalog does not know leaves the source as it was, so the folder shown before
        // is still expected. showKeyword() is held to the same rule below.
        core.showFolder(ws.folderId + 999);
        check({1, ws.folderId, QStringLiteral("shoot"), false});
        core.showCollection(regular);
        check({2, regular, QStringLiteral("Trip"), true});
        core.showCollection(smart);
        check({2, smart, QStringLiteral("Best"), false});
        core.showCollection(set);
        check({2, set, QStringLiteral("Years"), false});
        // The quick collection reached through its collection id has to end up as kind 6 with id
        // 0, exactly as showQuickCollection() leaves it. Kept as kind 2 it would be one source
        // with two different descriptions.
        core.showCollection(ws.catalog()->quickCollectionId());
        check({6, 0, QStringLiteral("Quick Collection"), true});
        core.showKeyword(keyword);
        check({3, keyword, QStringLiteral("Keyword: sea"), false});
        core.showKeyword(keyword + 999);
        check({3, keyword, QStringLiteral("Keyword: sea"), false});
        core.showPreviousImport();
        check({4, 0, QStringLiteral("Previous Import"), false});
        core.showMissingPhotographs();
        check({5, 0, QStringLiteral("Missing Photographs"), false});
        core.showQuickCollection();
        check({6, 0, QStringLiteral("Quick Collection"), true});
        core.showAllPhotographs();
        check({0, 0, QStringLiteral("All Photographs"), false});
        // A collection deleted while shown has no custom order.
        core.showCollection(regular);
        // The same collection had a custom order earlier, so the false that follows shows that the
        // answer depends on the catalog as it is now and not on a remembered one.
        QVERIFY(ws.catalog()->deleteCollection(regular));
        QVERIFY(!core.sourceHasCustomOrder());
    }

    void selectMatching_data()
    {
        QTest::addColumn<int>("command"); // 0 label, 1 flag, 2 rating
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text"); // a text filter in force
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("no label") << 0 << 0 << QString() << QList<int>{1, 3};
        // Photos 1 and 3 have no label, but the text filter lists just photo 3. Matching is
        // limited to what is listed, so photo 1 must not be selected.
        QTest::newRow("no label within the filter") << 0 << 0 << QStringLiteral("d.jpg") << QList<int>{3};
        QTest::newRow("red") << 0 << 1 << QString() << QList<int>{0, 4};
        // No match clears the selection; the photo selected beforehand does not stay.
        QTest::newRow("blue: no match") << 0 << 4 << QString() << QList<int>{};
        QTest::newRow("picked") << 1 << 1 << QString() << QList<int>{0, 3};
        QTest::newRow("rejected") << 1 << -1 << QString() << QList<int>{2};
        QTest::newRow("unflagged") << 1 << 0 << QString() << QList<int>{1, 4};
        QTest::newRow("rated 5") << 2 << 5 << QString() << QList<int>{4};
    }
    void selectMatching()
    {
        QFETCH(int, command);
        QFETCH(int, value);
        QFETCH(QString, text);
        QFETCH(QList<int>, expected);
        LibraryWorkspace ws(pk::test::fivePhotos());
        LibraryCore core;
        core.setContext(ws.context());
        // Fixes the order of the list, because both the order of the selected ids and the new
        // active photo, the first match, depend on it.
        core.query()->setSort(int(pk::catalog::SortKey::CaptureTime), true);
        if (!text.isEmpty())
            core.query()->setTextFilter(pk::ui::TextFilter{pk::ui::TextField::FileName, pk::ui::TextRule::Contains, text});
        // A starting selection that the command has to replace and not extend. Photo 2 is
        // rejected, so in the other rows it would show up as one photo too many.
        ws.selection()->setSelection({ws.ids[2]}, ws.ids[2]);
        // The command must find its matches without touching what the user sees. Query, listed ids
        // and refresh count are all recorded, because a filter set for a moment and taken back
        // would leave the first two equal but still refresh the list.
        const QJsonObject before = core.query()->toJson();
        const pk::catalog::PhotoIds listed = ws.list->ids();
        QSignalSpy refreshed(ws.list.get(), &pk::services::PhotoListModel::queryRefreshed);
        if (command == 0)
            core.selectByLabel(value);
        else if (command == 1)
            core.selectByFlag(value);
        else
            core.selectByRating(value);
        PhotoIds ids;
        for (int i : expected)
            ids << ws.ids[i];
        QCOMPARE(ws.selection()->selectedIds(), ids);
        QCOMPARE(ws.selection()->active(), ids.isEmpty() ? 0 : ids.first());
        QCOMPARE(core.query()->toJson(), before);
        QCOMPARE(ws.list->ids(), listed);
        QCOMPARE(refreshed.count(), 0);
    }

    void selectionCommands()
    {
        LibraryWorkspace ws(pk::test::fivePhotos());
        LibraryCore core;
        core.setContext(ws.context());
        core.selectAll();
        QCOMPARE(ws.selection()->selectedIds(), ws.ids);
        ws.selection()->setSelection({ws.ids[1], ws.ids[3]}, ws.ids[3]);
        // Photos 1 and 3 of five are selected, so the inverse is 0, 2 and 4. The active photo 3
        // drops out, and the first of the new selection takes over.
        core.invertSelection();
        QCOMPARE(ws.selection()->selectedIds(), (PhotoIds{ws.ids[0], ws.ids[2], ws.ids[4]}));
        QCOMPARE(ws.selection()->active(), ws.ids[0]);
        // Steps from the active photo 0 to photo 1 and reduces the three selected photos to that
        // one.
        QCOMPARE(core.nextPhoto(), ws.ids[1]);
        QCOMPARE(ws.selection()->selectedIds(), PhotoIds{ws.ids[1]});
        QCOMPARE(core.previousPhoto(), ws.ids[0]);
        // At the first photo there is no wrapping round to the last: the step returns 0. The next
        // check tests the same at the other end, with the last photo active.
        QCOMPARE(core.previousPhoto(), 0);
        ws.selection()->setSelection({ws.ids[4]}, ws.ids[4]);
        QCOMPARE(core.nextPhoto(), 0);
    }
};

PK_TEST_CLASS(TestLibraryCore)
#include "tst_librarycore.moc"
