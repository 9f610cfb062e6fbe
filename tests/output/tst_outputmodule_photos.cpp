// The output module base's photo source: which photos each source gives,
// the flagged source following the catalog, bursts merged into one
// recomputation, and the source combo.
#include "testmain.h"

#include "outputmodulefixture.h"

#include <QComboBox>
#include <QSignalSpy>

using namespace pk::ui;
using pk::catalog::PhotoIds;
using pk::test::OutputWorkspace;
using pk::test::TestOutputModule;

// Checks which photo ids OutputModule::photosFor gives for source 0 (selected), 1 (filmstrip) and
// 2 (flagged), and how a module keeps its own list current. The first tests call the static
// function with a workspace's context. The later ones hand that context to a TestOutputModule,
// change the selection, the flags, the list query or the combo, and count photoListChanges.
// Selection and flag changes arrive late, through the refresh timer, so those tests wait before
// they read photos(); picking a source or activating the module updates the list within the call.
class TestOutputModulePhotos : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Selections are given as positions: 0 to 4 in the filmstrip, 10 and 11
    // the two photos outside it.
    void selectedPhotos_data()
    {
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<QList<int>>("expected");

        QTest::newRow("none selected: the whole filmstrip") << QList<int>{} << QList<int>{0, 1, 2, 3, 4};
        QTest::newRow("one selected: the whole filmstrip") << QList<int>{3} << QList<int>{0, 1, 2, 3, 4};
        // The selection order 4, 1, 2 is dropped: the ids come back in the order of the filmstrip.
        QTest::newRow("two or more: filmstrip order") << QList<int>{4, 1, 2} << QList<int>{1, 2, 4};
        // Position 10 lies outside the filmstrip and is left out; 3 and 0 remain and are put in
        // filmstrip order.
        QTest::newRow("mixed: only those in the filmstrip") << QList<int>{10, 3, 0} << QList<int>{0, 3};
        // With no selected photo in the filmstrip there is no filmstrip order to follow, so 11
        // stays ahead of 10.
        QTest::newRow("two outside: selection order") << QList<int>{11, 10} << QList<int>{11, 10};
    }

    void selectedPhotos()
    {
        QFETCH(QList<int>, selected);
        QFETCH(QList<int>, expected);
        OutputWorkspace ws;
        // Turns a row's positions into ids of this workspace, so 11 becomes elsewhere.at(1). The
        // table can't hold ids itself, because each row builds a new workspace.
        const auto idsOf = [&ws](const QList<int> &positions) {
            PhotoIds ids;
            for (int p : positions)
                ids << (p >= 10 ? ws.elsewhere.at(p - 10) : ws.filmstrip.at(p));
            return ids;
        };
        // An empty list has no first(), so the row without a selection passes 0 as the current
        // photo.
        ws.selection()->setSelection(idsOf(selected), selected.isEmpty() ? 0 : idsOf(selected).first());
        QCOMPARE(OutputModule::photosFor(ws.context(), 0), idsOf(expected));
    }

    void otherSources()
    {
        // The flags go by filmstrip position: 1 at positions 0, 3 and 4 makes those the flagged
        // photos, while -1 and 0 both count as not flagged. The selection below runs 4, 0, against
        // filmstrip order, so the two orders can be told apart.
        OutputWorkspace ws(5, 2, {1, -1, 0, 1, 1});
        ws.selection()->setSelection({ws.filmstrip.at(4), ws.filmstrip.at(0)}, ws.filmstrip.at(4));
        QCOMPARE(OutputModule::photosFor(ws.context(), 1), ws.filmstrip);
        QCOMPARE(OutputModule::photosFor(ws.context(), 2),
                 (PhotoIds{ws.filmstrip.at(0), ws.filmstrip.at(3), ws.filmstrip.at(4)}));

        // Without a photo list the selection stands for the filmstrip.
        ModuleContext noList = ws.context();
        noList.photoList = nullptr;
        QCOMPARE(OutputModule::photosFor(noList, 0), (PhotoIds{ws.filmstrip.at(4), ws.filmstrip.at(0)}));
        QCOMPARE(OutputModule::photosFor(noList, 1), (PhotoIds{ws.filmstrip.at(4), ws.filmstrip.at(0)}));
        QCOMPARE(OutputModule::photosFor(noList, 2), (PhotoIds{ws.filmstrip.at(4), ws.filmstrip.at(0)}));

        // A default context has neither a photo list nor a selection to fall back on, and the
        // result is empty rather than a crash.
        QVERIFY(OutputModule::photosFor(ModuleContext(), 1).isEmpty());
    }

    void flaggedPhotosFollowTheCatalog()
    {
        OutputWorkspace ws(5, 2, {0, -1, 1, 0, 0});
        // Must be stored before setContext, which reads it: this is how the module starts on the
        // flagged source without a call to setSource.
        ws.catalog()->setSetting(QStringLiteral("test/state"), QStringLiteral("{\"use\":2}"));
        TestOutputModule module;
        module.setContext(ws.context());
        QCOMPARE(module.photos(), PhotoIds{ws.filmstrip.at(2)});

        QVERIFY(ws.catalog()->setFlag({ws.filmstrip.at(0)}, 1));
        // The count is 1 and not 2, so the list computed by setContext is not counted as a change.
        QTRY_COMPARE(module.photoListChanges, 1);
        QCOMPARE(module.photos(), (PhotoIds{ws.filmstrip.at(0), ws.filmstrip.at(2)}));

        QVERIFY(ws.catalog()->setFlag({ws.filmstrip.at(2)}, -1));
        QTRY_COMPARE(module.photoListChanges, 2);
        QCOMPARE(module.photos(), PhotoIds{ws.filmstrip.at(0)});
    }

    void flagChangesAreIgnoredForTheOtherSources()
    {
        OutputWorkspace ws;
        TestOutputModule module;
        module.setContext(ws.context());
        QVERIFY(ws.catalog()->setFlag({ws.filmstrip.at(0)}, 1));
        // Delivers anything still queued first; without this, an idle timer could just mean that
        // the notification had not arrived yet.
        QCoreApplication::processEvents();
        QVERIFY(!module.refreshTimer().isActive());
        QCOMPARE(module.photoListChanges, 0);
    }

    void aBurstOfSelectionChangesRecomputesOnce()
    {
        OutputWorkspace ws;
        TestOutputModule module;
        module.setContext(ws.context());
        QCOMPARE(module.photos(), ws.filmstrip);
        for (int i = 0; i < 100; ++i) {
            // Every step is a selection of two that differs from the last.
            ws.selection()->setSelection({ws.filmstrip.at(i % 5), ws.filmstrip.at((i + 1) % 5)},
                                         ws.filmstrip.at(i % 5));
        }
        QVERIFY(module.refreshTimer().isActive());
        // The loop above never returns to the event loop, so the timer can't have fired yet,
        // however long the 100 steps took.
        QCOMPARE(module.photoListChanges, 0);
        QTRY_VERIFY(!module.refreshTimer().isActive());
        QCOMPARE(module.photoListChanges, 1);
        // Step 99 selected positions 4 and 0.
        QCOMPARE(module.photos(), (PhotoIds{ws.filmstrip.at(0), ws.filmstrip.at(4)}));
    }

    void filmstripChangesRecompute()
    {
        OutputWorkspace ws;
        TestOutputModule module;
        module.setContext(ws.context());
        pk::catalog::Query all;
        // A default query does not narrow the catalog, so the list grows from the 5 filmstrip
        // photos to all 7, the 2 outside included.
        ws.list->setQuery(all);
        QTRY_COMPARE(module.photoListChanges, 1);
        QCOMPARE(module.photos().size(), 7);
    }

    void theSourceCombo()
    {
        OutputWorkspace ws(5, 2, {1, 0, 0, 0, 0});
        TestOutputModule module;
        // Made without a parent, so the test owns the combo. It is declared after the module and
        // is therefore destroyed before it.
        std::unique_ptr<QComboBox> combo(module.createSourceCombo(nullptr));
        QCOMPARE(combo->objectName(), QStringLiteral("test.use"));
        QCOMPARE(combo->count(), 3);
        QCOMPARE(combo->itemText(0), QStringLiteral("Selected Photos"));
        QCOMPARE(combo->itemText(1), QStringLiteral("All Filmstrip Photos"));
        QCOMPARE(combo->itemText(2), QStringLiteral("Flagged Photos"));
        QVERIFY(!combo->itemData(0).isValid());
        module.setContext(ws.context());
        QVERIFY(combo->isEnabled());

        combo->setCurrentIndex(2);
        QCOMPARE(module.photoSource(), 2);
        QCOMPARE(module.photos(), PhotoIds{ws.filmstrip.at(0)});
        QCOMPARE(module.photoListChanges, 1);
        QVERIFY(module.isStateDirty());
        // Clears the dirty flag, so that the later setSource(2) is the only call that could set it
        // again.
        module.saveState();
        QCOMPARE(ws.storedState(QStringLiteral("test")).value(QStringLiteral("use")).toInt(), 2);

        // The same source again changes nothing.
        module.setSource(2);
        QVERIFY(!module.isStateDirty());
        QCOMPARE(module.photoListChanges, 1);
    }

    void activatingRecomputesAtOnce()
    {
        OutputWorkspace ws;
        TestOutputModule module;
        module.setContext(ws.context());
        {
            // Hides the selection change from the module, so that only activate() can account for
            // the new list. The block ends before activate() runs.
            const QSignalBlocker blocker(ws.selection());
            ws.selection()->setSelection({ws.filmstrip.at(1), ws.filmstrip.at(2)}, ws.filmstrip.at(1));
        }
        QCOMPARE(module.photoListChanges, 0);
        module.activate();
        QVERIFY(module.isActive());
        QCOMPARE(module.photoListChanges, 1);
        QCOMPARE(module.photos(), (PhotoIds{ws.filmstrip.at(1), ws.filmstrip.at(2)}));
    }
};

PK_TEST_CLASS(TestOutputModulePhotos)
#include "tst_outputmodule_photos.moc"
