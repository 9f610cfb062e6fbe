// The window's layout on its own, in a plain QMainWindow with probe modules:
// it asks for modules and reports the toolbar, the full-screen stage and the
// lights-out level by its signals, and keeps the module it was shown as the
// current one without any window program around it.
#include "shellfixture.h"
#include "testmain.h"

#include "ui/shell/windowlayout.h"
#include "ui/widgets/segmentedcontrol.h"

#include <QMainWindow>
#include <QMenuBar>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>

using pk::test::ProbeLog;
using pk::test::ProbeModule;
using pk::ui::WindowLayout;

class TestWindowLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theLayoutStandsAlone()
    {
        pk::test::ShellEnvironment env;
        QSettings().setValue(QStringLiteral("window/activeModule"), QStringLiteral("develop"));
        ProbeLog log;
        QMainWindow window;
        auto *library = new ProbeModule(QStringLiteral("library"), &log, {}, &window);
        ProbeModule::Parts withToolbar;
        withToolbar.toolbar = true;
        auto *develop = new ProbeModule(QStringLiteral("develop"), &log, withToolbar, &window);
        WindowLayout layout(window);
        QStringList asked;
        connect(&layout, &WindowLayout::moduleRequested, this, [&asked](const QString &id) { asked << id; });

        layout.build({library, develop}, nullptr);
        QCOMPARE(window.centralWidget()->objectName(), QStringLiteral("shell.horizontalSplit"));
        // The stored module is asked for; the layout switches nothing itself.
        layout.restoreLayout();
        QCOMPARE(asked, QStringList{QStringLiteral("develop")});
        QVERIFY(develop->centerWidget()->isHidden());

        layout.showModule(develop, 1);
        QVERIFY(!develop->centerWidget()->isHidden());
        QVERIFY(!develop->toolbar()->isHidden());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *picker = window.findChild<pk::ui::SegmentedControl *>(QStringLiteral("shell.modulePicker"));
        QVERIFY(picker);
        QCOMPARE(picker->currentIndex(), 1);
        QTest::mouseClick(picker, Qt::LeftButton, {}, picker->segmentRect(0).center());
        QCOMPARE(asked, (QStringList{QStringLiteral("develop"), QStringLiteral("library")}));

        // The module it was shown last is the one it hides the toolbar of
        // and stores as active.
        QSignalSpy toolbar(&layout, &WindowLayout::toolbarVisibleChanged);
        layout.setToolbarVisible(false);
        QCOMPARE(toolbar.count(), 1);
        QCOMPARE(toolbar.first().first().toBool(), false);
        QVERIFY(develop->toolbar()->isHidden());
        layout.saveLayout();
        QCOMPARE(QSettings().value(QStringLiteral("window/activeModule")).toString(), QStringLiteral("develop"));

        QSignalSpy lightsOut(&layout, &WindowLayout::lightsOutLevelChanged);
        layout.cycleLightsOut();
        layout.cycleLightsOut();
        QCOMPARE(lightsOut.count(), 2);
        QCOMPARE(lightsOut.at(1).first().toInt(), 2);

        // Stage 2 is reached without the window system: it hides the bars.
        QSignalSpy stage(&layout, &WindowLayout::fullScreenStageChanged);
        layout.toggleFullScreen();
        layout.toggleFullScreen();
        QCOMPARE(stage.count(), 2);
        QCOMPARE(stage.at(0).first().toInt(), 1);
        QCOMPARE(stage.at(1).first().toInt(), 2);
        QVERIFY(window.menuBar()->isHidden());
        QVERIFY(window.statusBar()->isHidden());
        QVERIFY(!layout.isPanelExpanded(pk::ui::WindowPanel::Left));
    }
};

PK_TEST_CLASS(TestWindowLayout)
#include "tst_windowlayout.moc"
