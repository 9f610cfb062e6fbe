// The module base in the real window: a module that makes only its centre
// gets no side panels, top bar, toolbar, filmstrip or menu entries, and
// keeps the context the window hands it.
#include "shellfixture.h"
#include "testmain.h"

#include "ui/shell/mainwindow.h"
#include "ui/shell/modulebase.h"

#include <QMenu>
#include <QMenuBar>
#include <QPointer>

using pk::ui::MainWindow;

namespace {

// A module with a centre and nothing else of its own.
class CentreOnlyModule : public pk::ui::ModuleBase
{
public:
    explicit CentreOnlyModule(QObject *parent)
        : ModuleBase(QStringLiteral("centre"), QStringLiteral("Centre"), parent)
    {
    }
    ~CentreOnlyModule() override { delete m_center.data(); }

    QWidget *centerWidget() override
    {
        if (!m_center) {
            m_center = new QWidget;
            m_center->setObjectName(QStringLiteral("centreOnly.page"));
        }
        return m_center;
    }

private:
    QPointer<QWidget> m_center;
};

// Every action of the menu bar's menus and their submenus.
QList<QAction *> menuActions(QMenuBar *bar)
{
    QList<QAction *> found;
    QList<QMenu *> menus;
    for (QAction *top : bar->actions()) {
        if (top->menu())
            menus << top->menu();
    }
    while (!menus.isEmpty()) {
        QMenu *menu = menus.takeFirst();
        for (QAction *entry : menu->actions()) {
            if (entry->menu())
                menus << entry->menu();
            else if (!entry->isSeparator())
                found << entry;
        }
    }
    return found;
}

} // namespace

class TestModuleBase : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aModuleWithOnlyACentre()
    {
        pk::test::ShellEnvironment env;
        const QString path = env.path(QStringLiteral("Trip.pkcat"));
        QVERIFY(pk::test::makeCatalog(path, 2));
        QPointer<CentreOnlyModule> module;
        const QList<pk::ui::ModuleRow> rows = {{QStringLiteral("centre"), QStringLiteral("Centre"),
                                                [&module](MainWindow *window) {
                                                    module = new CentreOnlyModule(window);
                                                    return module.data();
                                                }}};
        auto filmstrip = [](MainWindow *) {
            pk::ui::FilmstripHandle handle;
            handle.widget = new QWidget;
            return handle;
        };
        MainWindow window(rows, filmstrip);
        QVERIFY(module);
        QCOMPARE(window.currentModule(), static_cast<pk::ui::IModule *>(module.data()));
        QCOMPARE(module->object(), static_cast<QObject *>(module.data()));
        QCOMPARE(module->id(), QStringLiteral("centre"));
        QCOMPARE(module->title(), QStringLiteral("Centre"));
        QCOMPARE(window.action(QStringLiteral("app.module.centre"))->text(), QStringLiteral("Centre"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QVERIFY(pk::test::part(window, "centreOnly.page")->isVisible());
        for (const char *panel : {"shell.leftPanels", "shell.rightPanels", "shell.topBar", "shell.filmstrip"})
            QVERIFY2(pk::test::part(window, panel)->isHidden(), panel);
        QVERIFY(module->menuContributions().isEmpty());
        // The only entries of the menu bar are the window's own.
        for (QAction *entry : menuActions(window.menuBar()))
            QVERIFY2(entry->objectName().startsWith(QLatin1String("app.")), qPrintable(entry->objectName()));

        // The context follows the catalog.
        QCOMPARE(module->context().window, &window);
        QVERIFY(!module->context().workspace);
        QVERIFY(window.openCatalogAt(path));
        QCOMPARE(module->context().workspace, window.workspace());
        QCOMPARE(module->context().photoList, window.photoList());
        QVERIFY(module->context().showToast);
    }
};

PK_TEST_CLASS(TestModuleBase)
#include "tst_modulebase.moc"
