// Full screen under a window manager: F from a maximised window goes full
// screen, hides the panels, and comes back to the maximised window, the
// View menu's check mark in step at each press, however the window manager
// reports the states in between.
#include "realwindow.h"

#include <QAction>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

using pk::test::RealWindow;
namespace xinput = pk::test::xinput;

class TestFullScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fullScreenFromMaximised_data()
    {
        QTest::addColumn<bool>("byWindowManager");
        QTest::newRow("maximised with the title bar") << true;
        QTest::newRow("shown maximised") << false;
    }

    void fullScreenFromMaximised()
    {
        QFETCH(bool, byWindowManager);
        QTemporaryDir dir;
        const QString catalog = dir.filePath(QStringLiteral("Day.pkcat"));
        QVERIFY(!pk::test::writePhotoFolder(dir.filePath(QStringLiteral("photos")), 3, 0).isEmpty());
        QVERIFY(pk::test::writeCatalog(catalog, dir.filePath(QStringLiteral("photos"))));

        RealWindow w;
        QVERIFY(w.openStartupCatalog(catalog));
        if (byWindowManager) {
            // The user maximises the window through the window manager: a
            // double click on its title bar.
            QVERIFY(w.showActive());
            QTRY_VERIFY(w->frameGeometry().top() < w->geometry().top());
            const QRect frame = w->frameGeometry();
            QVERIFY(xinput::xdotool({QStringLiteral("mousemove"), QString::number(frame.center().x()),
                                     QString::number((frame.top() + w->geometry().top()) / 2),
                                     QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                                     QStringLiteral("1")}));
        } else {
            // As the program shows a window whose saved geometry was maximised.
            w->showMaximized();
            QVERIFY(QTest::qWaitForWindowActive(w.window(), pk::test::kWaitMs));
        }
        QTRY_VERIFY(w->isMaximized());
        const QRect screen = w->screen()->geometry();
        QAction *check = w->action(QStringLiteral("app.fullScreen"));
        QVERIFY(check);
        QVERIFY(!check->isChecked());

        // First F: full screen, the menu checked.
        QVERIFY(xinput::key(QStringLiteral("f")));
        QTRY_VERIFY(w->isFullScreen());
        QTRY_COMPARE(w->frameGeometry(), screen);
        QCOMPARE(w->fullScreenStage(), 1);
        QVERIFY(check->isChecked());
        QVERIFY(w->menuBar()->isVisible());
        QVERIFY(w->isPanelExpanded(2));

        // Second F: the panels, the menu bar and the status bar go; still
        // full screen and checked.
        QVERIFY(xinput::key(QStringLiteral("f")));
        QTRY_COMPARE(w->fullScreenStage(), 2);
        QVERIFY(!w->isPanelExpanded(2));
        QVERIFY(!w->isPanelExpanded(3));
        QVERIFY(!w->menuBar()->isVisible());
        QVERIFY(!w->statusBar()->isVisible());
        QVERIFY(pk::test::settle(w.window()));
        QVERIFY(w->isFullScreen());
        QVERIFY(check->isChecked());

        // Third F: back to the maximised window with its panels, unchecked.
        QVERIFY(xinput::key(QStringLiteral("f")));
        QTRY_COMPARE(w->fullScreenStage(), 0);
        QTRY_VERIFY(!w->isFullScreen());
        QTRY_VERIFY(w->isMaximized());
        QVERIFY(!check->isChecked());
        QVERIFY(w->isPanelExpanded(2));
        QVERIFY(w->isPanelExpanded(3));
        QVERIFY(w->menuBar()->isVisible());
        QVERIFY(pk::test::settle(w.window()));
        QCOMPARE(w->fullScreenStage(), 0);
        QVERIFY(!check->isChecked());
        QVERIFY(w->isMaximized());
    }
};

PK_TEST_CLASS(TestFullScreen)
#include "tst_fullscreen.moc"
