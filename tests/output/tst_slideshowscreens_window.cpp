// The Slideshow module in the real main window, offscreen, while screens
// come and go: a full-screen show opens on the main window's screen or on
// the chosen one, covering it, and a show whose screen is removed goes on
// with its keys, still ends cleanly, and the next show falls back to the
// main window's screen.
#include "offscreenscreens.h"
#include "slideshowfixture.h"

#include "services/photolistmodel.h"
#include "ui/output/slideshowmodule.h"
#include "ui/shell/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

using namespace pk::test;
using pk::ui::SlideshowModule;
using pk::ui::SlideshowOptions;

namespace {

// One colour per photo in the order the photos are added, so entry 0 is what the first slide must
// show at its centre and entry 1 the second. The colours lie far apart, so a comparison with some
// tolerance cannot take one slide for another.
const QList<QColor> kScreenColours{QColor(255, 0, 0), QColor(0, 0, 255), QColor(0, 255, 0)};

// Takes the default table and swaps only the factory of the "slideshow" row, so every other row
// keeps its place and its own factory. If no row has that id, the table comes back as it was.
QList<pk::ui::ModuleRow> screensModuleTable()
{
    QList<pk::ui::ModuleRow> rows = pk::ui::defaultModuleTable();
    // The rows are taken by reference, because a factory set on a copy would be lost.
    for (pk::ui::ModuleRow &row : rows) {
        if (row.id == QLatin1String("slideshow"))
            row.factory = [](pk::ui::MainWindow *window) { return pk::ui::createSlideshowModule(window); };
    }
    return rows;
}

// Looks the combo box up by object name at any depth below the panel; the result is null if there
// is none.
QComboBox *windowScreenCombo(QWidget *panel)
{
    return panel->findChild<QComboBox *>(QStringLiteral("slideshow.screen"));
}

} // namespace

// Both tests build the same chain: extra screen, workspace, window, module, options, then a show
// started through the "play" action. The options come after the photos have arrived and before the
// show, and each show is followed from the player's geometry and centre colour to its deletion.
class TestSlideshowScreensWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aShowOpensOnItsScreen()
    {
        // Declared before the window, so it is destroyed after it and the added screen outlasts
        // the widgets that may sit on it.
        OffscreenScreens screens;
        PK_REQUIRE_SCREENS(screens);
        SlideshowWorkspace fixture;
        fixture.addColours(kScreenColours);
        QScreen *second = screens.add(QStringLiteral("second"), QSize(1280, 720), 1.0);
        QVERIFY(second);
        QScreen *first = QGuiApplication::primaryScreen();
        QVERIFY(first != second);

        pk::ui::MainWindow window(screensModuleTable());
        window.resize(700, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The workspace moves out of the fixture here, so from now on the photos are reached
        // through the window and the module.
        window.adoptWorkspace(std::move(fixture.workspace));
        QTRY_COMPARE(window.photoList()->ids().size(), 3);
        window.switchModule(QStringLiteral("slideshow"));
        auto *module = qobject_cast<SlideshowModule *>(window.currentModule()->object());
        QVERIFY(module);
        QTRY_COMPARE(module->photos().size(), qsizetype(3));
        SlideshowOptions options;
        // Without a fade the centre goes straight to a slide's own colour, and the long slide
        // keeps the show from stepping on by itself while the test waits.
        options.fadeDuration = 0;
        options.slideDuration = 60;
        module->setOptions(options);
        QSignalSpy finished(module, &SlideshowModule::playbackFinished);

        // "Same as the Main Window" with the window on the second screen.
        window.windowHandle()->setScreen(second);
        // The position has to lie on the second screen as well, so the window goes 20 pixels in
        // from that screen's top left corner.
        window.move(second->geometry().topLeft() + QPoint(20, 20));
        QTRY_COMPARE(window.screen(), second);
        QCOMPARE(module->targetScreen(), second);
        module->action(QStringLiteral("play"))->trigger();
        // The player is deleted some time after its show ends. QPointer turns null at that moment,
        // which lets the test wait for the deletion without holding a dangling pointer.
        QPointer<SlideshowPlayer> fullScreen = module->fullScreenPlayer();
        QVERIFY(fullScreen);
        QCOMPARE(fullScreen->screen(), second);
        QTRY_COMPARE(fullScreen->geometry(), second->geometry());
        QTRY_VERIFY(near(centre(fullScreen.data()), kScreenColours[0]));
        QTest::keyClick(fullScreen.data(), Qt::Key_Escape);
        QTRY_VERIFY(!fullScreen);
        QCOMPARE(finished.count(), 1);

        // The chosen first screen wins over the window's.
        options.screen = 0;
        // Screen 0 is a real choice, the first screen, and not the entry for the main window. The
        // window itself is still on the second screen, so the two answers differ.
        module->setOptions(options);
        module->action(QStringLiteral("play"))->trigger();
        fullScreen = module->fullScreenPlayer();
        QVERIFY(fullScreen);
        QCOMPARE(fullScreen->screen(), first);
        QTRY_COMPARE(fullScreen->geometry(), first->geometry());
        QTest::keyClick(fullScreen.data(), Qt::Key_Escape);
        QTRY_VERIFY(!fullScreen);
        // The spy is never cleared, so this counts both shows.
        QCOMPARE(finished.count(), 2);
        window.releaseWorkspace();
    }

    void aScreenRemovedDuringAShow()
    {
        OffscreenScreens screens;
        PK_REQUIRE_SCREENS(screens);
        SlideshowWorkspace fixture;
        fixture.addColours(kScreenColours);
        QScreen *second = screens.add(QStringLiteral("second"), QSize(1280, 720), 1.0);
        QVERIFY(second);
        QScreen *first = QGuiApplication::primaryScreen();

        pk::ui::MainWindow window(screensModuleTable());
        window.resize(700, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.adoptWorkspace(std::move(fixture.workspace));
        QTRY_COMPARE(window.photoList()->ids().size(), 3);
        window.switchModule(QStringLiteral("slideshow"));
        auto *module = qobject_cast<SlideshowModule *>(window.currentModule()->object());
        QVERIFY(module);
        QTRY_COMPARE(module->photos().size(), qsizetype(3));
        // The window has to start on the first screen, or the fallback at the end could not be
        // told from the chosen screen.
        QCOMPARE(window.screen(), first);
        SlideshowOptions options;
        options.fadeDuration = 0;
        options.slideDuration = 60;
        options.screen = 1;
        // Screen 1 is the second screen. The combo box numbers one higher, because its entry 0
        // stands for the main window.
        module->setOptions(options);
        QSignalSpy finished(module, &SlideshowModule::playbackFinished);

        module->action(QStringLiteral("play"))->trigger();
        QPointer<SlideshowPlayer> fullScreen = module->fullScreenPlayer();
        QVERIFY(fullScreen);
        QCOMPARE(fullScreen->screen(), second);
        QTRY_COMPARE(fullScreen->geometry(), second->geometry());
        // The first slide must be up before the screen goes, so that the later change to the
        // second colour can only come from the Right key.
        QTRY_VERIFY(near(centre(fullScreen.data()), kScreenColours[0]));

        // The show goes on, on a screen that is still there, and keeps its keys.
        QVERIFY(screens.remove(QStringLiteral("second")));
        // Checked at once and without waiting: taking the screen away must not delete the player.
        // Which screen it lands on is left open, as long as the application still lists it.
        QVERIFY(fullScreen);
        QCOMPARE(module->fullScreenPlayer(), fullScreen.data());
        QVERIFY(fullScreen->isRunning());
        QVERIFY(QGuiApplication::screens().contains(fullScreen->screen()));
        QCOMPARE(finished.count(), 0);
        QComboBox *combo = windowScreenCombo(module->rightPanel());
        // Two entries are left, the main window's and the first screen's. The stored choice 1
        // would be entry 2, which is gone, so entry 0 shows.
        QCOMPARE(combo->count(), 2);
        QCOMPARE(combo->currentIndex(), 0);
        QTest::keyClick(fullScreen.data(), Qt::Key_Right);
        QTRY_VERIFY(near(centre(fullScreen.data()), kScreenColours[1]));

        QTest::keyClick(fullScreen.data(), Qt::Key_Escape);
        // The signal and the module's own pointer are settled within the key press; only the
        // deletion of the player and the return of the focus need waiting.
        QCOMPARE(finished.count(), 1);
        QVERIFY(!module->fullScreenPlayer());
        QTRY_VERIFY(!fullScreen);
        QTRY_COMPARE(QApplication::activeWindow(), &window);

        // The next show falls back to the main window's screen.
        QCOMPARE(module->targetScreen(), first);
        module->action(QStringLiteral("play"))->trigger();
        fullScreen = module->fullScreenPlayer();
        QVERIFY(fullScreen);
        QCOMPARE(fullScreen->screen(), first);
        QTRY_COMPARE(fullScreen->geometry(), first->geometry());
        QTest::keyClick(fullScreen.data(), Qt::Key_Escape);
        QTRY_VERIFY(!fullScreen);
        QCOMPARE(finished.count(), 2);
        // The show played on the first screen, yet the stored choice is still 1 and can take
        // effect when such a screen returns.
        QCOMPARE(module->options().screen, 1);
        window.releaseWorkspace();
    }
};

PK_TEST_CLASS(TestSlideshowScreensWindow)
#include "tst_slideshowscreens_window.moc"
