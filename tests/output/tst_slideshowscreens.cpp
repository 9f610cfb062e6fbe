// The Slideshow module while screens come and go: the offscreen platform is
// given a second screen and has it taken away again at run time. The panel's
// screen list follows without touching the settings, a stored choice waits
// for its screen and comes back with it, the preview takes the shape of the
// screen a show will play on, and a running show stays where it is.
#include "offscreenscreens.h"
#include "outputmodulefixture.h"

#include "ui/output/slideshowmodule.h"

#include <QComboBox>
#include <QJsonDocument>
#include <QPointer>
#include <QTest>

#include <cmath>

using namespace pk::test;
using pk::ui::SlideshowModule;
using pk::ui::SlideshowOptions;
using pk::ui::SlideshowPlayer;

namespace {

QComboBox *screenCombo(QWidget *panel)
{
    return panel->findChild<QComboBox *>(QStringLiteral("slideshow.screen"));
}

QStringList entries(QComboBox *combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

QString entryFor(int number, const QScreen *screen)
{
    return QStringLiteral("Screen %1 (%2 × %3)")
        .arg(number)
        .arg(std::lround(screen->size().width() * screen->devicePixelRatio()))
        .arg(std::lround(screen->size().height() * screen->devicePixelRatio()));
}

double aspectOf(const QScreen *screen)
{
    return double(screen->geometry().width()) / double(screen->geometry().height());
}

std::unique_ptr<SlideshowModule> openScreensModule(OutputWorkspace &ws)
{
    auto module = std::make_unique<SlideshowModule>();
    module->setContext(ws.context());
    module->activate();
    return module;
}

} // namespace

class TestSlideshowScreens : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theListFollowsTheScreens_data()
    {
        QTest::addColumn<QSize>("platformSize");
        QTest::addColumn<double>("dpr");
        QTest::addColumn<int>("logicalDpi");
        QTest::addColumn<QString>("entry");
        QTest::newRow("full HD at 100 %") << QSize(1920, 1080) << 1.0 << 96 << "Screen 2 (1920 × 1080)";
        // The list gives device pixels however the 200 % comes about.
        QTest::newRow("4K at 200 %, scaled by Qt") << QSize(3840, 2160) << 1.0 << 192 << "Screen 2 (3840 × 2160)";
        QTest::newRow("4K at 200 %, a platform pixel ratio")
            << QSize(1920, 1080) << 2.0 << 96 << "Screen 2 (3840 × 2160)";
    }

    void theListFollowsTheScreens()
    {
        QFETCH(QSize, platformSize);
        QFETCH(double, dpr);
        QFETCH(int, logicalDpi);
        QFETCH(QString, entry);
        OffscreenScreens screens;
        PK_REQUIRE_SCREENS(screens);
        OutputWorkspace ws(2);
        auto module = openScreensModule(ws);
        QComboBox *combo = screenCombo(module->rightPanel());
        QScreen *first = QGuiApplication::primaryScreen();
        const QStringList one{QStringLiteral("Same as the Main Window"), entryFor(1, first)};
        QCOMPARE(entries(combo), one);
        module->saveState();

        QScreen *second = screens.add(QStringLiteral("second"), platformSize, dpr, logicalDpi);
        QVERIFY(second);
        QCOMPARE(entries(combo), one + QStringList{entry});
        QCOMPARE(combo->currentIndex(), 0);
        // Following the screens is no change of the settings.
        QVERIFY(!module->isStateDirty());
        QVERIFY(!module->saveTimer().isActive());

        // Choosing it makes it the show's screen and gives the preview its shape.
        combo->setCurrentIndex(2);
        QCOMPARE(module->options().screen, 1);
        QCOMPARE(module->targetScreen(), second);
        QCOMPARE(module->previewPlayer()->aspectRatio(), aspectOf(second));

        QVERIFY(screens.remove(QStringLiteral("second")));
        QCOMPARE(entries(combo), one);
        QCOMPARE(combo->currentIndex(), 0);
        QCOMPARE(module->options().screen, 1);
        QCOMPARE(module->targetScreen(), first);
        QCOMPARE(module->previewPlayer()->aspectRatio(), aspectOf(first));
    }

    void aStoredChoiceWaitsForItsScreen()
    {
        OffscreenScreens screens;
        PK_REQUIRE_SCREENS(screens);
        OutputWorkspace ws(2);
        SlideshowOptions stored;
        stored.screen = 1;
        stored.slideDuration = 7;
        ws.catalog()->setSetting(QStringLiteral("slideshow/state"),
                                 QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("options"),
                                                                              stored.toJson()}})
                                                       .toJson(QJsonDocument::Compact)));
        auto module = openScreensModule(ws);
        QComboBox *combo = screenCombo(module->rightPanel());
        QCOMPARE(module->options().screen, 1);
        QCOMPARE(combo->count(), 2);
        QCOMPARE(combo->currentIndex(), 0);
        QCOMPARE(module->targetScreen(), QGuiApplication::primaryScreen());

        // The screen is connected: the choice is back, with the screen's shape.
        QScreen *second = screens.add(QStringLiteral("wide"), QSize(2560, 1080), 1.0);
        QVERIFY(second);
        QCOMPARE(combo->count(), 3);
        QCOMPARE(combo->currentIndex(), 2);
        QCOMPARE(module->targetScreen(), second);
        QCOMPARE(module->previewPlayer()->aspectRatio(), 2560.0 / 1080.0);

        // Gone again: the main window's entry shows and the choice stays stored.
        QVERIFY(screens.remove(QStringLiteral("wide")));
        QCOMPARE(combo->currentIndex(), 0);
        QCOMPARE(module->options().screen, 1);
        QCOMPARE(module->options().slideDuration, 7.0);
        module->saveState();
        QCOMPARE(ws.storedState(QStringLiteral("slideshow"))
                     .value(QStringLiteral("options"))
                     .toObject()
                     .value(QStringLiteral("screen"))
                     .toInt(),
                 1);
    }

    void aScreenAddedWhilePlayingChangesNothingPlaying()
    {
        OffscreenScreens screens;
        PK_REQUIRE_SCREENS(screens);
        OutputWorkspace ws(3);
        auto module = openScreensModule(ws);
        module->playFullScreen();
        QPointer<SlideshowPlayer> fullScreen = module->fullScreenPlayer();
        QVERIFY(fullScreen && fullScreen->isRunning());
        QScreen *first = QGuiApplication::primaryScreen();
        QCOMPARE(fullScreen->screen(), first);

        QVERIFY(screens.add(QStringLiteral("second"), QSize(1280, 720), 1.0));
        QCOMPARE(module->fullScreenPlayer(), fullScreen.data());
        QVERIFY(fullScreen->isRunning());
        QCOMPARE(fullScreen->screen(), first);
        QCOMPARE(screenCombo(module->rightPanel())->count(), 3);
        module->stop();
        QTRY_VERIFY(!fullScreen);
    }
};

PK_TEST_CLASS(TestSlideshowScreens)
#include "tst_slideshowscreens.moc"
