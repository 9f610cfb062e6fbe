// The Slideshow module in the real main window, offscreen, over a workspace
// of five JPEG photos of flat colours: Return plays full screen on the
// window's screen, Right steps, Esc ends and tidies the window away,
// Alt+Return plays inside the window, and with no photos nothing opens.
#include "slideshowfixture.h"

#include "services/photolistmodel.h"
#include "services/selectionmodel.h"
#include "ui/output/slideshowmodule.h"
#include "ui/shell/mainwindow.h"
#include "ui/widgets/toastoverlay.h"

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>

using namespace pk::test;
using pk::ui::SlideshowModule;

namespace {

// Colour i belongs to photo i, so a centre colour tells which slide is up.
const QList<QColor> kColours{QColor(255, 0, 0), QColor(0, 0, 255), QColor(0, 255, 0), QColor(255, 255, 0),
                             QColor(255, 0, 255)};

// Replaces the factory of the "slideshow" row in a copy of the default table and leaves the other
// rows alone.
QList<pk::ui::ModuleRow> moduleTable()
{
    QList<pk::ui::ModuleRow> rows = pk::ui::defaultModuleTable();
    for (pk::ui::ModuleRow &row : rows) {
        if (row.id == QLatin1String("slideshow"))
            row.factory = [](pk::ui::MainWindow *window) { return pk::ui::createSlideshowModule(window); };
    }
    return rows;
}

} // namespace

// The first test is one long sequence on a single window and a single signal spy, so each step
// relies on the state and the count left by the one before. The second starts afresh with an empty
// workspace.
class TestSlideshowWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void playingInTheWindowProgram()
    {
        SlideshowWorkspace fixture;
        // The ids come back in the order of the colours, which lets ids[0] and kColours[0] stand
        // for the same photo.
        const PhotoIds ids = fixture.addColours(kColours);
        pk::ui::MainWindow window(moduleTable());
        window.resize(900, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.adoptWorkspace(std::move(fixture.workspace));
        QTRY_COMPARE(window.photoList()->ids().size(), 5);
        // All five photos are selected before the module opens, so the selection and the whole
        // list name the same set.
        window.workspace()->selectionModel()->setSelection(ids, ids[0]);
        window.switchModule(QStringLiteral("slideshow"));
        auto *module = qobject_cast<SlideshowModule *>(window.currentModule()->object());
        QVERIFY(module);
        // This compares the order too, on which the colour checks below depend.
        QTRY_COMPARE(module->photos(), ids);
        pk::ui::SlideshowOptions options;
        // No fade and a long slide: a change of colour then comes from a key and not from the
        // timer.
        options.fadeDuration = 0;
        options.slideDuration = 60;
        module->setOptions(options);
        QSignalSpy finished(module, &SlideshowModule::playbackFinished);

        // Qt matches a window's shortcuts only while that window is active, so the key press has
        // to wait for the activation.
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTest::keyClick(&window, Qt::Key_Return);
        // Read straight after the key press, so the player must exist by the time the key has been
        // handled.
        QPointer<SlideshowPlayer> fullScreen = module->fullScreenPlayer();
        QVERIFY(fullScreen);
        QCOMPARE(fullScreen->objectName(), QStringLiteral("slideshow.fullScreen"));
        QCOMPARE(fullScreen->windowTitle(), QStringLiteral("Slideshow"));
        QVERIFY(fullScreen->windowFlags() & Qt::FramelessWindowHint);
        QTRY_COMPARE(fullScreen->geometry(), window.screen()->geometry());
        QTRY_VERIFY(near(centre(fullScreen.data()), kColours[0]));
        QTest::keyClick(fullScreen.data(), Qt::Key_Right);
        QTRY_VERIFY(near(centre(fullScreen.data()), kColours[1]));

        QTest::keyClick(fullScreen.data(), Qt::Key_Escape);
        QCOMPARE(finished.count(), 1);
        QVERIFY(!module->fullScreenPlayer());
        QTRY_VERIFY(!fullScreen);
        QTRY_COMPARE(QApplication::activeWindow(), &window);
        // Counted again after the waits, since a second signal sent while the player is being
        // deleted would make it 2.
        QCOMPARE(finished.count(), 1);
        SlideshowPlayer *preview = module->previewPlayer();
        QCOMPARE(preview->state(), SlideshowPlayer::State::Preview);
        // The full-screen show had stepped to the second photo, but the preview is a player of its
        // own and stands at the first.
        QCOMPARE(preview->currentPhoto(), ids[0]);

        // Alt+Return plays inside the window; the panel's Preview button stops it.
        QTest::keyClick(&window, Qt::Key_Return, Qt::AltModifier);
        // The same preview player runs the show inside the window, so no second player is fetched.
        QVERIFY(preview->isRunning());
        window.findChild<QPushButton *>(QStringLiteral("slideshow.previewPushButton"))->click();
        QVERIFY(!preview->isRunning());
        // Stopping by the button counts as an end just as Esc does, which brings the total to 2.
        QCOMPARE(finished.count(), 2);

        // A catalog switch during a full-screen show ends it and deletes the window.
        module->playFullScreen();
        fullScreen = module->fullScreenPlayer();
        QVERIFY(fullScreen && fullScreen->isRunning());
        // Only the workspace goes. The window stays alive and with it the module and the preview,
        // which are still read below.
        window.releaseWorkspace();
        QVERIFY(!module->fullScreenPlayer());
        QTRY_VERIFY(!fullScreen);
        // Idle and not Preview, as there is no longer a photo to stand at.
        QCOMPARE(preview->state(), SlideshowPlayer::State::Idle);
    }

    // No colours are added, so the module has an empty photo list and a request to play must end
    // in a message without creating a player.
    void withoutPhotosNothingOpens()
    {
        SlideshowWorkspace fixture;
        pk::ui::MainWindow window(moduleTable());
        window.resize(900, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.adoptWorkspace(std::move(fixture.workspace));
        window.switchModule(QStringLiteral("slideshow"));
        auto *module = qobject_cast<SlideshowModule *>(window.currentModule()->object());
        QVERIFY(module);
        QVERIFY(module->photos().isEmpty());
        module->playFullScreen();
        QVERIFY(!module->fullScreenPlayer());
        bool shown = false;
        // The window may hold several toasts, so the text is looked for in all of them and one
        // match is enough.
        for (const pk::ui::ToastOverlay *toast : window.findChildren<pk::ui::ToastOverlay *>())
            shown = shown || toast->text() == QStringLiteral("There are no photos to show.");
        QVERIFY(shown);
    }
};

PK_TEST_CLASS(TestSlideshowWindow)
#include "tst_slideshowwindow.moc"
