// The Print module's shell and templates: the locale's defaults, the
// fourteen actions, the toolbar and setup buttons, the built-in templates,
// applying templates and stored states, saving a template, the menu, and
// the widgets the module owns.
#include "testmain.h"

#include "printmodulefixture.h"

#include "ui/output/templatebrowser.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QPageSize>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

using namespace pk::ui;
using pk::test::DefaultLocale;
using pk::test::PrintWorkspace;
using pk::test::paper;

namespace {

// Deletes the template folder with everything in it, so that a test starts without user templates
// on disk. The tests that apply or save templates call it before they build their module. A folder
// that does not exist yet is fine, as removeRecursively() has nothing to do then.
void freshTemplates(const PrintWorkspace &ws)
{
    QDir(ws.templateFolder()).removeRecursively();
}

} // namespace

// Every test builds its own module, so options, page layout or templates changed in one are not
// carried into the next through the module object. Slots ending in _data fill the table for the
// test of the same name, which then runs once per row.
class TestPrintModuleShell : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Enum values are cast to int because the columns are plain ints; name and type of each column
    // must match the QFETCH in the test. The row names tell what the unit numbers mean: 1 is
    // centimetres, 0 is inches.
    void theLocaleChoosesPaperAndUnits_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<int>("paper");
        QTest::addColumn<int>("units");
        QTest::newRow("C: A4 and centimetres") << QLocale::c() << int(QPageSize::A4) << 1;
        QTest::newRow("en_US: Letter and inches")
            << QLocale(QLocale::English, QLocale::UnitedStates) << int(QPageSize::Letter) << 0;
    }

    void theLocaleChoosesPaperAndUnits()
    {
        QFETCH(QLocale, locale);
        QFETCH(int, paper);
        QFETCH(int, units);
        // Has to come before the module: nothing is set on the module afterwards, so the values
        // compared below are those its constructor picked under this locale.
        DefaultLocale scope(locale);
        PrintModule module;
        // Here paper is the fetched int, which hides the pk::test::paper helper inside this
        // function.
        QCOMPARE(int(module.pageLayout().pageSize().id()), paper);
        QCOMPARE(module.pageLayout().orientation(), QPageLayout::Portrait);
        QCOMPARE(module.options().units, units);
        QCOMPARE(module.preview()->units(), units);
        // A bare PrintOptions has units 0 under either locale, so the 1 expected in the C row must
        // come from the module and not from the struct's initial value.
        QCOMPARE(PrintOptions().units, 0);
        QCOMPARE(module.id(), QStringLiteral("print"));
        QCOMPARE(module.title(), QStringLiteral("Print"));
        // No context has been set, so there are no photos to lay out and the page list stays
        // empty.
        QVERIFY(module.printLayout().pages.isEmpty());
    }

    void theActions_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QKeySequence>("shortcut");
        QTest::addColumn<bool>("checkable");
        QTest::addColumn<bool>("hasIcon");
        // The id serves as row name and as lookup key. Texts go through fromUtf8 because several
        // contain the "…" character, which fromLatin1 would split into wrong letters.
        const auto row = [](const char *id, const char *text, QKeySequence keys, bool checkable, bool icon) {
            QTest::newRow(id) << QString::fromLatin1(id) << QString::fromUtf8(text) << keys << checkable << icon;
        };
        row("print", "Print…", QKeySequence(QStringLiteral("Ctrl+P")), false, false);
        row("printOne", "Print One Copy", QKeySequence(QStringLiteral("Ctrl+Alt+P")), false, false);
        // An empty key sequence is an expectation too: the row fails if the action is ever given a
        // shortcut.
        row("printToFile", "Print to File…", QKeySequence(), false, false);
        row("pageSetup", "Page Setup…", QKeySequence(QStringLiteral("Ctrl+Shift+P")), false, false);
        row("printSettings", "Print Settings…", QKeySequence(), false, false);
        row("newTemplate", "New Template…", QKeySequence(), false, false);
        row("firstPage", "First Page", QKeySequence(QStringLiteral("Ctrl+Shift+Left")), false, true);
        row("previousPage", "Previous Page", QKeySequence(QStringLiteral("Ctrl+Left")), false, true);
        row("nextPage", "Next Page", QKeySequence(QStringLiteral("Ctrl+Right")), false, true);
        row("lastPage", "Last Page", QKeySequence(QStringLiteral("Ctrl+Shift+Right")), false, true);
        row("zoomFit", "Zoom to Fit Page", QKeySequence(), true, true);
        row("zoomActual", "Zoom to 100%", QKeySequence(), true, true);
        row("showGuides", "Show Guides", QKeySequence(QStringLiteral("Ctrl+Shift+H")), true, false);
        row("showRulers", "Show Rulers", QKeySequence(QStringLiteral("Ctrl+R")), true, false);
    }

    void theActions()
    {
        QFETCH(QString, id);
        QFETCH(QString, text);
        QFETCH(QKeySequence, shortcut);
        QFETCH(bool, checkable);
        QFETCH(bool, hasIcon);
        PrintModule module;
        module.setContext(ModuleContext());
        QAction *action = module.action(id);
        QVERIFY(action);
        // The object name is the id with "print." in front; theMenu compares the same names.
        QCOMPARE(action->objectName(), QStringLiteral("print.") + id);
        QCOMPARE(action->text(), text);
        QCOMPARE(action->shortcut(), shortcut);
        QCOMPARE(action->isCheckable(), checkable);
        QCOMPARE(!action->icon().isNull(), hasIcon);
        // The module is the parent, so the actions are deleted together with it.
        QCOMPARE(action->parent(), &module);
        // Without a catalog every action is disabled.
        QVERIFY(!action->isEnabled());
    }

    void zoomActionsAreExclusive()
    {
        PrintWorkspace ws(pk::test::flatPhotos(2));
        PrintModule module;
        // The context must be set first: without a catalog the actions are disabled, and trigger()
        // on a disabled action does nothing.
        module.setContext(ws.context());
        QAction *fit = module.action(QStringLiteral("zoomFit"));
        QAction *actual = module.action(QStringLiteral("zoomActual"));
        QVERIFY(fit->isChecked());
        QVERIFY(!actual->isChecked());
        actual->trigger();
        QVERIFY(actual->isChecked());
        QVERIFY(!fit->isChecked());
        // Zoom mode 1 belongs to zoomActual and 0 to zoomFit. The check marks and the preview are
        // compared separately, since either could change without the other.
        QCOMPARE(module.preview()->zoomMode(), 1);
        fit->trigger();
        QVERIFY(fit->isChecked());
        QVERIFY(!actual->isChecked());
        QCOMPARE(module.preview()->zoomMode(), 0);
    }

    void guidesAndRulersFollowTheirActions()
    {
        PrintWorkspace ws(pk::test::flatPhotos(2));
        PrintModule module;
        module.setContext(ws.context());
        QAction *rulers = module.action(QStringLiteral("showRulers"));
        QAction *guides = module.action(QStringLiteral("showGuides"));
        QVERIFY(rulers->isChecked() && guides->isChecked());
        // Both actions start checked, so one trigger switches the option off. The change has to
        // reach the options and the preview, and mark the state as dirty so that it gets saved.
        rulers->trigger();
        QVERIFY(!module.options().rulers);
        QVERIFY(!module.preview()->guides().rulers);
        QVERIFY(module.isStateDirty());
        guides->trigger();
        QVERIFY(!module.options().showGuides);
        // The one showGuides option controls the margin guides and the cell guides together, while
        // the dimensions have an option of their own.
        QVERIFY(!module.preview()->guides().margins);
        QVERIFY(!module.preview()->guides().cells);
        PrintOptions o = module.options();
        o.showGuides = true;
        o.guideDimensions = true;
        // The opposite direction: options set from code must update the action's check mark, or
        // the menu would show the wrong state.
        module.setOptions(o);
        QVERIFY(guides->isChecked());
        QVERIFY(module.preview()->guides().dimensions);
    }

    void theToolbarAndTheSetupButtons()
    {
        PrintModule module;
        QWidget *bar = module.toolbar();
        QCOMPARE(bar->objectName(), QStringLiteral("print.toolbar"));
        for (const char *id : {"firstPage", "previousPage", "nextPage", "lastPage", "zoomFit", "zoomActual"}) {
            auto *button = bar->findChild<QToolButton *>(QStringLiteral("print.%1Button").arg(QLatin1String(id)));
            QVERIFY2(button, id);
            // Sharing the very same QAction gives the button its icon, check mark and enabled
            // state, so nothing has to be kept in step by hand.
            QCOMPARE(button->defaultAction(), module.action(QLatin1String(id)));
            QVERIFY(button->autoRaise());
        }
        QCOMPARE(bar->findChild<QLabel *>(QStringLiteral("print.pageLabel")), module.pageLabel());
        QCOMPARE(module.pageLabel()->text(), QStringLiteral("No pages"));
        QVERIFY(bar->findChild<QComboBox *>(QStringLiteral("print.use")));
        QCOMPARE(module.centerWidget()->objectName(), QStringLiteral("print.preview"));
        QCOMPARE(module.rightPanel()->objectName(), QStringLiteral("print.rightPanel"));

        QWidget *left = module.leftPanel();
        auto *pageSetup = left->findChild<QPushButton *>(QStringLiteral("print.pageSetupButton"));
        auto *printSettings = left->findChild<QPushButton *>(QStringLiteral("print.printSettingsButton"));
        QVERIFY(pageSetup && printSettings);
        QCOMPARE(pageSetup->text(), QStringLiteral("Page Setup…"));
        QCOMPARE(pageSetup->toolTip(), QStringLiteral("Paper size and orientation"));
        QCOMPARE(printSettings->toolTip(), QStringLiteral("Choose the printer and its options. Nothing is printed."));
        PrintWorkspace ws(pk::test::flatPhotos(1));
        // Up to here the module had no catalog, which is why the label read "No pages". The clicks
        // below need enabled actions, so a context is set now.
        module.setContext(ws.context());
        QStringList purposes;
        // Stands in for the printer dialog, so that no window opens and blocks the test. It
        // records which purpose was asked for and returns false.
        module.setRunPrinterDialog([&purposes](const QString &purpose, QPrinter *) {
            purposes << purpose;
            return false;
        });
        QSignalSpy triggered(module.action(QStringLiteral("pageSetup")), &QAction::triggered);
        pageSetup->click();
        // One click must trigger the action exactly once; a second connection from the button
        // would show up as a count of 2.
        QCOMPARE(triggered.count(), 1);
        printSettings->click();
        QCOMPARE(purposes, (QStringList{QStringLiteral("pageSetup"), QStringLiteral("printSettings")}));
    }

    void widgetsTheWindowTookStay()
    {
        // Declared outside the inner block so that it outlives the module. The QPointers turn null
        // when their widget is deleted, which makes the deletions visible afterwards.
        QWidget window;
        QPointer<QWidget> centre;
        QPointer<QWidget> bar;
        QPointer<QWidget> right;
        {
            PrintModule module;
            centre = module.centerWidget();
            bar = module.toolbar();
            right = module.rightPanel();
            // Reparenting hands the widget over to the window. The module's destructor must then
            // leave it alone, while the toolbar and the right panel, which nobody took, go with
            // the module.
            centre->setParent(&window);
        }
        QVERIFY(centre);
        QVERIFY(!bar);
        QVERIFY(!right);
    }

    void theBuiltInTemplates()
    {
        PrintModule module;
        const QList<pk::services::Preset> list = module.builtInTemplates();
        QStringList ids;
        QStringList names;
        for (const pk::services::Preset &p : list) {
            ids << p.id;
            names << p.name;
            QCOMPARE(p.group, QStringLiteral("Orlenta Templates"));
            QVERIFY(p.builtin);
            QVERIFY(!p.favorite);
            QVERIFY(p.path.isEmpty());
            // keys() returns the names sorted. There is no "options" entry, so applying a built-in
            // template leaves the print options as they are.
            QCOMPARE(p.settings.keys(), (QStringList{"page", "settings"}));
            // Only the orientation is stored, no paper size; that is what lets
            // builtInsKeepThePaper hold.
            QCOMPARE(p.settings.value(QStringLiteral("page")).toObject().keys(), QStringList{"landscape"});
        }
        QCOMPARE(ids, (QStringList{"builtin.print.maximize", "builtin.print.fineArtMat", "builtin.print.4x6",
                                   "builtin.print.2x2", "builtin.print.contact4x5", "builtin.print.contact5x8",
                                   "builtin.print.triptych"}));
        QCOMPARE(names, (QStringList{"Maximize Size", "Fine Art Mat", "4 × 6 (2 per Page)", "2 × 2 Cells",
                                     "4 × 5 Contact Sheet", "5 × 8 Contact Sheet", "Triptych"}));
        // Index 5 is the 5 × 8 contact sheet and index 6 the triptych, following the order checked
        // above. The name gives columns first: 5 columns, 8 rows.
        const QJsonObject sheet = list.at(5).settings.value(QStringLiteral("settings")).toObject();
        QCOMPARE(sheet.value(QStringLiteral("columns")).toInt(), 5);
        QCOMPARE(sheet.value(QStringLiteral("rows")).toInt(), 8);
        QCOMPARE(sheet.value(QStringLiteral("captionSize")).toDouble(), 7.0);
        QVERIFY(list.at(6).settings.value(QStringLiteral("page")).toObject().value(QStringLiteral("landscape")).toBool());
    }

    void builtInsKeepThePaper()
    {
        PrintWorkspace ws(pk::test::flatPhotos(4));
        freshTemplates(ws);
        PrintModule module;
        module.setContext(ws.context());
        module.setPageLayout(paper(QPageSize::A3));
        PrintOptions o = module.options();
        o.jpegQuality = 55;
        module.setOptions(o);
        // Moves off the first page so that the return to page 0 after applying a template can be
        // seen.
        module.showPage(2);
        QVERIFY(module.applyTemplate(QStringLiteral("builtin.print.triptych")));
        QCOMPARE(int(module.pageLayout().pageSize().id()), int(QPageSize::A3));
        QCOMPARE(module.pageLayout().orientation(), QPageLayout::Landscape);
        QCOMPARE(module.settings().columns, 3);
        QCOMPARE(module.options().jpegQuality, 55);
        // The triptych's grid of 3 columns and 1 row is also remembered in the options. With 3
        // cells per page, the 4 photos need 2 pages: three on the first and one on the second.
        QCOMPARE(module.options().lastColumns, 3);
        QCOMPARE(module.options().lastRows, 1);
        QCOMPARE(module.currentPage(), 0);
        QCOMPARE(module.printLayout().pages.size(), 2);

        module.showPage(1);
        QVERIFY(module.applyTemplate(QStringLiteral("builtin.print.maximize")));
        QCOMPARE(int(module.pageLayout().pageSize().id()), int(QPageSize::A3));
        QCOMPARE(module.pageLayout().orientation(), QPageLayout::Portrait);
        QCOMPARE(module.settings().marginLeft, 18.0);
        // Maximize does not replace the remembered grid, so the 3 from the triptych is still
        // there.
        QCOMPARE(module.options().lastColumns, 3);
        QCOMPARE(module.currentPage(), 0);
    }

    void storedStatesAndTemplatesWithoutOptions()
    {
        DefaultLocale scope(QLocale(QLocale::English, QLocale::UnitedStates));
        PrintWorkspace ws(pk::test::flatPhotos(2));
        freshTemplates(ws);
        // Written before setContext(), which reads it. The state has settings and a page but no
        // options, the case under test.
        ws.workspace->catalog()->setSetting(
            QStringLiteral("print/state"),
            QStringLiteral("{\"settings\":{\"rows\":6,\"columns\":3,\"style\":\"contact_sheet\"},\"page\":{\"id\":8}}"));
        PrintModule module;
        PrintOptions o = module.options();
        // Values that differ from the defaults, so that an option surviving the restore would be
        // noticed.
        o.jpegQuality = 40;
        o.units = 3;
        module.setOptions(o);
        module.setContext(ws.context());
        // A restored state without options resets them (the contact-sheet
        // grid is then taken from the settings).
        PrintOptions expected = PrintModule::defaultOptions();
        expected.lastRows = 6;
        expected.lastColumns = 3;
        // Comparing the whole struct also catches options that are not checked one by one below.
        QCOMPARE(module.options(), expected);
        QCOMPARE(module.options().units, 0);
        QCOMPARE(module.settings().rows, 6);
        QCOMPARE(module.options().lastRows, 6);
        QCOMPARE(module.options().lastColumns, 3);
        QCOMPARE(int(module.pageLayout().pageSize().id()), 8);

        // A template without options keeps them.
        o = module.options();
        o.jpegQuality = 40;
        module.setOptions(o);
        // The template holds settings only, with neither page nor options, so both the paper and
        // the JPEG quality must survive applying it.
        const QString id = module.templateStore()->save(
            QStringLiteral("User Templates"), QStringLiteral("Grid"),
            QJsonObject{{QStringLiteral("settings"), pk::test::contactSheet(2, 2).toJson()}});
        QVERIFY(!id.isEmpty());
        QVERIFY(module.applyTemplate(id));
        QCOMPARE(module.options().jpegQuality, 40);
        QCOMPARE(module.settings().rows, 2);
        QCOMPARE(int(module.pageLayout().pageSize().id()), 8);

        // Leaving the catalog writes the pending state; a stored state that
        // is no object then restores every default.
        module.setContext(ModuleContext());
        QCOMPARE(ws.storedState().value(QStringLiteral("template")).toString(), id);
        // Valid JSON, but an array. It is stored after the module has left the catalog, so the
        // write made on leaving cannot replace it.
        ws.workspace->catalog()->setSetting(QStringLiteral("print/state"), QStringLiteral("[]"));
        module.setContext(ws.context());
        QCOMPARE(module.options(), PrintModule::defaultOptions());
        QCOMPARE(module.settings().rows, 1);
        // Letter again, from the en_US locale set at the top, and no longer the paper restored
        // earlier.
        QCOMPARE(int(module.pageLayout().pageSize().id()), int(QPageSize::Letter));
    }

    void savingATemplate()
    {
        PrintWorkspace ws(pk::test::flatPhotos(2));
        freshTemplates(ws);
        PrintModule module;
        module.setContext(ws.context());
        // Answers the name prompt without opening a dialog. It must be installed before the action
        // is triggered.
        module.setPromptText([](QWidget *, const QString &, const QString &, const QString &) {
            return QStringLiteral("Portraits");
        });
        module.action(QStringLiteral("newTemplate"))->trigger();
        QCOMPARE(ws.toasts, QStringList{QStringLiteral("Template “Portraits” saved")});
        // The path is built from the template folder, the group as a subfolder and the name as the
        // file name.
        QFile file(ws.templateFolder() + QStringLiteral("/User Templates/Portraits.pkprint"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
        const QJsonObject settings = json.value(QStringLiteral("settings")).toObject();
        QCOMPARE(settings.keys(), (QStringList{"options", "page", "settings"}));
        // The counts pin the stored format: a field added to or dropped from the JSON fails here
        // until the number is adapted.
        QCOMPARE(settings.value(QStringLiteral("settings")).toObject().size(), 33);
        QCOMPARE(settings.value(QStringLiteral("options")).toObject().size(), 18);
        QCOMPARE(settings.value(QStringLiteral("page")).toObject().size(), 5);

        QSignalSpy saved(&module.saveTimer(), &QTimer::timeout);
        // Saving a template also leaves a state to be written later. The timer fires from the
        // event loop, which wait() runs, so a spy created after the trigger still sees it.
        QVERIFY(saved.wait(pk::test::kWaitMs));
        const QJsonObject state = ws.storedState();
        QCOMPARE(state.value(QStringLiteral("template")).toString(), QStringLiteral("user:User Templates/Portraits"));
        // The fallback of -1 makes a missing "use" entry fail; with toInt()'s usual 0 it would
        // pass unnoticed.
        QCOMPARE(state.value(QStringLiteral("use")).toInt(-1), 0);
        QCOMPARE(state.value(QStringLiteral("options")).toObject(), settings.value(QStringLiteral("options")).toObject());
        QCOMPARE(state.value(QStringLiteral("page")).toObject(), settings.value(QStringLiteral("page")).toObject());
    }

    void theMenu()
    {
        PrintModule module;
        const QList<MenuContribution> menu = module.menuContributions();
        // Fourteen actions plus four entries without an action, which the loop below writes as
        // "-".
        QCOMPARE(menu.size(), 18);
        QStringList names;
        for (const MenuContribution &entry : menu) {
            QCOMPARE(entry.menu, QStringLiteral("Print"));
            QVERIFY(entry.submenu.isEmpty());
            names << (entry.action ? entry.action->objectName() : QStringLiteral("-"));
        }
        QCOMPARE(names, (QStringList{"print.print", "print.printOne", "print.printToFile", "-", "print.pageSetup",
                                     "print.printSettings", "-", "print.newTemplate", "-", "print.firstPage",
                                     "print.previousPage", "print.nextPage", "print.lastPage", "-", "print.zoomFit",
                                     "print.zoomActual", "print.showGuides", "print.showRulers"}));
    }

    void theFactory()
    {
        QObject parent;
        // The parent owns the module and deletes it when the test ends, so there is no delete
        // here.
        IModule *module = createPrintModule(&parent);
        QVERIFY(module);
        QCOMPARE(module->id(), QStringLiteral("print"));
        QCOMPARE(module->object()->parent(), &parent);
        QVERIFY(qobject_cast<PrintModule *>(module->object()));
    }
};

// The class is declared in a .cpp file, so its moc output must be included below; otherwise the
// meta-object that lets Qt Test find the slots would be undefined.
PK_TEST_CLASS(TestPrintModuleShell)
#include "tst_printmodule_shell.moc"
