// The output module base's state in the catalog: the delayed save, the save
// on leaving the module and on a catalog switch, what a stored state
// restores, and the module without a workspace or with a read-only catalog.
#include "testmain.h"

#include "outputmodulefixture.h"

#include "ui/output/templatebrowser.h"

#include <QComboBox>
#include <QSignalSpy>
#include <QTreeWidget>
#include <QTimer>

using namespace pk::ui;
using pk::test::OutputWorkspace;
using pk::test::TestOutputModule;

// Follows a module's state from a change to the catalog and back. A change marks the state dirty
// and starts the save timer; the timer, deactivate(), a switch of context or saveState() then
// writes it as JSON to the catalog setting "test/state". In the other direction setContext reads
// that setting, applies it and refreshes once with the photos of the restored source. The last
// tests take away the workspace or the right to write, and use the dirty flag to tell whether a
// change is still pending.
class TestOutputModuleState : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void twoQuickChangesWriteOnceAfterTheLast()
    {
        OutputWorkspace ws;
        TestOutputModule module;
        module.setContext(ws.context());
        QVERIFY(ws.storedText(QStringLiteral("test")).isEmpty());

        module.setValue(3);
        QTimer gap;
        gap.setSingleShot(true);
        QSignalSpy gapSpy(&gap, &QTimer::timeout);
        gap.start(100);
        // Waiting on a spy runs the event loop, so a save that was due within these 100 ms would
        // really happen and be seen by the next check.
        QVERIFY(gapSpy.wait(pk::test::kWaitMs));
        QVERIFY(ws.storedText(QStringLiteral("test")).isEmpty());

        QSignalSpy saved(&module.saveTimer(), &QTimer::timeout);
        module.setValue(4);
        // The second change starts the 400 ms wait again: more than the 300 ms
        // left of the first one remain. (Timing the write itself would fail on
        // a busy machine, where a coarse timer may fire a little early.)
        QVERIFY(module.saveTimer().isActive());
        QCOMPARE(module.saveTimer().interval(), 400);
        QVERIFY(module.saveTimer().remainingTime() > 300);
        QVERIFY(saved.wait(pk::test::kWaitMs));
        QCOMPARE(saved.count(), 1);
        // Comparing the whole text works because QJsonObject keeps its keys sorted. The value is
        // 4: the 3 was replaced before it was ever written.
        QCOMPARE(ws.storedText(QStringLiteral("test")),
                 QStringLiteral("{\"note\":\"\",\"options\":{\"value\":4},\"template\":\"\",\"use\":0}"));
        QVERIFY(!module.isStateDirty());
    }

    void leavingTheModuleWritesAtOnce()
    {
        OutputWorkspace ws;
        TestOutputModule module;
        module.setContext(ws.context());
        module.activate();
        QCOMPARE(module.activations, 1);
        module.setValue(9);
        QVERIFY(module.saveTimer().isActive());
        // No event loop runs between setValue and the check below, so the stored 9 can only come
        // from this call, not from the timer.
        module.deactivate();
        QCOMPARE(module.deactivations, 1);
        QVERIFY(!module.saveTimer().isActive());
        QCOMPARE(ws.storedState(QStringLiteral("test")).value(QStringLiteral("options")).toObject()
                     .value(QStringLiteral("value")).toInt(),
                 9);
    }

    void switchingCatalogsWritesTheOldStateFirst()
    {
        OutputWorkspace first;
        OutputWorkspace second;
        second.catalog()->setSetting(QStringLiteral("test/state"),
                                     QStringLiteral("{\"options\":{\"value\":5},\"note\":\"second\",\"use\":1}"));
        TestOutputModule module;
        module.setContext(first.context());
        module.setValue(7);
        // The pending 7 has to reach the first catalog before the second one is read. In the other
        // order the restored 5 would replace it, or the 7 would end up in the wrong catalog.
        module.setContext(second.context());
        QCOMPARE(first.storedState(QStringLiteral("test")).value(QStringLiteral("options")).toObject()
                     .value(QStringLiteral("value")).toInt(),
                 7);
        QCOMPARE(module.value, 5);
        QCOMPARE(module.note, QStringLiteral("second"));
        QCOMPARE(module.photoSource(), 1);
        QVERIFY(!module.isStateDirty());
        QVERIFY(!module.saveTimer().isActive());
        // The restore itself wrote nothing back.
        QCOMPARE(second.storedState(QStringLiteral("test")).value(QStringLiteral("note")).toString(),
                 QStringLiteral("second"));
        // A saved state carries a "template" key, as the full text in the first test shows. The
        // text stored for the second catalog has none, so its absence proves that no save took
        // place.
        QVERIFY(!second.storedState(QStringLiteral("test")).contains(QStringLiteral("template")));
    }

    void storedStateRestores_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("source");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("templateId");

        // A number out of range moves to the nearest valid source: 7 becomes 2, and -1 in the next
        // row becomes 0.
        QTest::newRow("use 7 restores source 2") << QStringLiteral("{\"use\":7}") << 2 << 0 << QString();
        QTest::newRow("use -1 restores source 0") << QStringLiteral("{\"use\":-1}") << 0 << 0 << QString();
        // The text "2" is not converted to a number. It reads as 0, so the source is not 2.
        QTest::newRow("use of the wrong type is 0") << QStringLiteral("{\"use\":\"2\"}") << 0 << 0 << QString();
        // This parses as JSON but is not an object, so it gives the same defaults as text that
        // does not parse.
        QTest::newRow("a JSON array is no state") << QStringLiteral("[1,2]") << 0 << 0 << QString();
        QTest::newRow("text that is no JSON") << QStringLiteral("not json") << 0 << 0 << QString();
        QTest::newRow("settings and a known template")
            << QStringLiteral("{\"options\":{\"value\":6},\"template\":\"builtin.test.two\",\"use\":1}") << 1
            << 6 << QStringLiteral("builtin.test.two");
        // Only the template id is dropped. The value 6 stored beside it is still restored, and the
        // missing "use" gives source 0.
        QTest::newRow("a template that no longer exists is cleared")
            << QStringLiteral("{\"options\":{\"value\":6},\"template\":\"user:User Templates/Gone\"}") << 0 << 6
            << QString();
    }

    void storedStateRestores()
    {
        QFETCH(QString, stored);
        QFETCH(int, source);
        QFETCH(int, value);
        QFETCH(QString, templateId);

        OutputWorkspace ws;
        pk::test::freshTemplateFolder(ws);
        ws.catalog()->setSetting(QStringLiteral("test/state"), stored);
        TestOutputModule module;
        // Created before the context is set, so it starts disabled and the restore has to enable
        // it and move it to the stored source.
        QComboBox *combo = module.createSourceCombo(nullptr);
        std::unique_ptr<QComboBox> ownCombo(combo);
        QVERIFY(!combo->isEnabled());
        // No row stores 99 or "before", so anything left over from before the restore would show.
        // A value missing from the stored text must go back to 0, and the note to empty.
        module.value = 99;
        module.note = QStringLiteral("before");
        module.setContext(ws.context());

        // Settings are applied exactly once, even when the stored text is unusable and only
        // defaults are left to apply.
        QCOMPARE(module.applies, 1);
        QVERIFY(!module.lastApplyAsTemplate);
        QVERIFY(!module.dirtyDuringApply);
        QCOMPARE(module.photoSource(), source);
        QCOMPARE(combo->currentIndex(), source);
        QVERIFY(combo->isEnabled());
        QCOMPARE(module.value, value);
        QCOMPARE(module.note, QString());
        QCOMPARE(module.currentTemplateId(), templateId);
        QCOMPARE(module.templateBrowser()->currentTemplate(), templateId);
        QCOMPARE(module.refreshes, 1);
        // Compares the list the module held while it refreshed, not afterwards: the photos must
        // already follow the restored source when the refresh runs.
        QCOMPARE(module.photosAtRefresh, OutputModule::photosFor(ws.context(), source));
        QVERIFY(!module.isRestoring());
        QVERIFY(!module.isStateDirty());
    }

    void applyingATemplateSchedulesOneSaveAfterwards()
    {
        OutputWorkspace ws;
        pk::test::freshTemplateFolder(ws);
        TestOutputModule module;
        module.setContext(ws.context());
        module.note = QStringLiteral("kept");
        QVERIFY(module.applyTemplate(QStringLiteral("builtin.test.two")));
        QVERIFY(module.lastApplyAsTemplate);
        QVERIFY(!module.dirtyDuringApply);
        QCOMPARE(module.value, 2);
        // A template leaves the note alone, while restoring a state resets it. The
        // lastApplyAsTemplate flag checked above tells the two kinds of apply apart.
        QCOMPARE(module.note, QStringLiteral("kept"));
        QVERIFY(module.isStateDirty());
        QVERIFY(module.saveTimer().isActive());
        // Applying only schedules the save; the catalog stays untouched until the timer fires.
        QVERIFY(ws.storedText(QStringLiteral("test")).isEmpty());
        QCOMPARE(module.templateBrowser()->currentTemplate(), QStringLiteral("builtin.test.two"));

        QSignalSpy saved(&module.saveTimer(), &QTimer::timeout);
        QVERIFY(saved.wait(pk::test::kWaitMs));
        const QJsonObject state = ws.storedState(QStringLiteral("test"));
        QCOMPARE(state.value(QStringLiteral("template")).toString(), QStringLiteral("builtin.test.two"));
        QCOMPARE(state.value(QStringLiteral("options")).toObject().value(QStringLiteral("value")).toInt(), 2);

        // An unknown id must fail without side effects, so the template applied before stays the
        // current one.
        QVERIFY(!module.applyTemplate(QStringLiteral("builtin.test.none")));
        QCOMPARE(module.currentTemplateId(), QStringLiteral("builtin.test.two"));
    }

    void withoutAWorkspace()
    {
        TestOutputModule module;
        std::unique_ptr<QComboBox> combo(module.createSourceCombo(nullptr));
        // Any value but 0 would do: it shows that a context without a workspace still resets the
        // settings.
        module.value = 8;
        ModuleContext empty;
        module.setContext(empty);
        QVERIFY(!module.templateStore());
        QVERIFY(!combo->isEnabled());
        QCOMPARE(module.value, 0);
        QVERIFY(module.photos().isEmpty());
        QCOMPARE(module.templateBrowser()->tree()->topLevelItemCount(), 0);
        QVERIFY(!module.applyTemplate(QStringLiteral("builtin.test.one")));
        QVERIFY(module.saveTemplate(QStringLiteral("Portraits")).isEmpty());
        module.setValue(3);
        module.saveState();
        // Nowhere to write: the change stays pending.
        QVERIFY(module.isStateDirty());
    }

    void aReadOnlyCatalogIsNotWrittenAndNothingIsReported()
    {
        OutputWorkspace ws;
        pk::test::freshTemplateFolder(ws);
        ws.catalog()->setSetting(QStringLiteral("test/state"), QStringLiteral("{\"options\":{\"value\":4}}"));
        QString error;
        // A second catalog object on the same file. The writable one in the fixture stays open,
        // and the test reads the stored text through it to see that nothing was written.
        std::unique_ptr<pk::catalog::Catalog> catalog
            = pk::catalog::Catalog::openReadOnly(ws.catalog()->path(), &error);
        QVERIFY2(catalog, qPrintable(error));
        QVERIFY(catalog->isReadOnly());
        std::unique_ptr<pk::services::Workspace> workspace
            = pk::services::WorkspaceTestAccess::adopt(std::move(catalog));
        TestOutputModule module;
        ModuleContext context;
        // Only the workspace and the toast callback are set; the context has no photo list and no
        // selection.
        context.workspace = workspace.get();
        QStringList toasts;
        context.showToast = [&toasts](const QString &text) { toasts << text; };
        module.setContext(context);
        QCOMPARE(module.value, 4);
        module.setValue(6);
        module.saveState();
        // Here the change counts as dealt with although nothing was written. Without a workspace
        // it stays pending instead.
        QVERIFY(!module.isStateDirty());
        QCOMPARE(ws.storedText(QStringLiteral("test")), QStringLiteral("{\"options\":{\"value\":4}}"));
        QVERIFY(toasts.isEmpty());
        QVERIFY(!module.preview.findChild<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
        // Templates still go to their files.
        QVERIFY(!module.saveTemplate(QStringLiteral("Read Only")).isEmpty());
        QVERIFY(QFileInfo::exists(module.templateStore()->folder()
                                  + QStringLiteral("/User Templates/Read Only.pktest")));
        // Detaches the module before the workspace closes. A local pointer owns this workspace,
        // not the fixture, so the test closes it itself.
        module.setContext(ModuleContext());
        workspace->close(false);
    }

    void aDestroyedWorkspaceIsLetGo()
    {
        // Declared outside the block so that the module outlives the workspace it was given.
        TestOutputModule module;
        {
            OutputWorkspace ws;
            module.setContext(ws.context());
            module.setValue(2);
            // Destroying the list must clear the pointer in the context the module holds, yet
            // leave the pending save running.
            ws.list.reset();
            QVERIFY(!module.context().photoList);
            QVERIFY(module.saveTimer().isActive());
            ws.workspace->close(false);
            // Closing does not destroy the workspace object, so the save that is still pending has
            // to finish against a closed one and leave the state no longer dirty.
            QTRY_VERIFY(!module.isStateDirty());
        }
        // Once the workspace is destroyed the module reports none, and a later change stays
        // pending just as if it had never had one.
        QVERIFY(!module.workspace());
        module.setValue(5);
        module.saveState();
        QVERIFY(module.isStateDirty());
    }
};

PK_TEST_CLASS(TestOutputModuleState)
#include "tst_outputmodule_state.moc"
