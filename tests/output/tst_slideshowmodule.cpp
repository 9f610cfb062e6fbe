// The Slideshow module on a real workspace and photo list: its widgets,
// actions and menu, the built-in templates and the state, the count label,
// starting and ending embedded and full-screen shows, and the settings panel
// with its bound controls.
#include "outputmodulefixture.h"
#include "testmain.h"

#include "ui/output/colorbutton.h"
#include "ui/output/slideshowmodule.h"
#include "ui/shell/mainwindow.h"
#include "ui/widgets/sliderrow.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

using namespace pk::test;
using pk::ui::SlideshowModule;
using pk::ui::SlideshowOptions;
using pk::ui::SlideshowPlayer;

namespace {

// The key is the option's JSON name: "marginLeft" looks up "slideshow.marginLeft". findChild()
// gives null when the name or the type T does not match, so T must be the control's own class or a
// base of it.
template<typename T>
T *control(SlideshowModule &module, const QString &key)
{
    return module.rightPanel()->findChild<T *>(QStringLiteral("slideshow.") + key);
}

// Reads the wording as it stands on the toolbar, so the tests see whether the label was refreshed,
// not merely whether the count was computed. The label has to be a descendant of the toolbar.
QString countText(SlideshowModule &module)
{
    return module.toolbar()->findChild<QLabel *>(QStringLiteral("slideshow.countLabel"))->text();
}

// A module with the workspace as context, made the active module.
std::unique_ptr<SlideshowModule> openModule(OutputWorkspace &ws)
{
    // The tests declare the workspace before the module, so the module is destroyed first, while
    // the workspace behind its context still exists. Keep that order in new tests.
    auto module = std::make_unique<SlideshowModule>();
    // The context is set before activation, so activate() already runs with the catalog and photo
    // list in place.
    module->setContext(ws.context());
    module->activate();
    return module;
}

} // namespace

// Each test builds its own workspace and module, so no test depends on the options another one
// left behind. Most act as the user would, through an action, a click or a control's signal, and
// then check the places that must agree: the module's options, the preview player's copy, the
// enabled state and the count label. Slots ending in _data supply the rows for the slot of the
// same name, which runs once per row and starts by fetching them.
class TestSlideshowModule : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void moduleAndWidgets()
    {
        // This module gets no context at all, so the checks cover what has to exist straight after
        // construction.
        SlideshowModule module;
        QCOMPARE(module.id(), QStringLiteral("slideshow"));
        QCOMPARE(module.title(), QStringLiteral("Slideshow"));
        QVERIFY(module.wantsFilmstrip());
        // The module offers no top bar: topBar() returns null.
        QVERIFY(!module.topBar());
        QCOMPARE(module.centerWidget()->objectName(), QStringLiteral("slideshow.preview"));
        QCOMPARE(module.centerWidget()->minimumSize(), QSize(200, 160));
        QCOMPARE(module.rightPanel()->objectName(), QStringLiteral("slideshow.rightPanel"));
        QCOMPARE(module.toolbar()->objectName(), QStringLiteral("slideshow.toolbar"));
        // The name doubles as the failure message, so a missing button is reported by its object
        // name.
        for (const char *name : {"slideshow.previousSlideButton", "slideshow.pauseButton", "slideshow.nextSlideButton"})
            QVERIFY2(module.toolbar()->findChild<QWidget *>(QLatin1String(name)), name);
        // Without a catalog the panel is off and the preview says why.
        QVERIFY(!module.rightPanel()->isEnabled());
        // With nothing to show and nowhere to store a template, these three actions must start out
        // disabled.
        QVERIFY(!module.action(QStringLiteral("play"))->isEnabled());
        QVERIFY(!module.action(QStringLiteral("preview"))->isEnabled());
        QVERIFY(!module.action(QStringLiteral("newTemplate"))->isEnabled());
        QCOMPARE(countText(module), QStringLiteral("No slides"));
        QVERIFY(pk::ui::createSlideshowModule(&module));
    }

    void actions_data()
    {
        // The columns are what action() is asked for, the visible text, the shortcuts joined with
        // a comma, and the tool tip.
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shortcuts");
        QTest::addColumn<QString>("toolTip");
        // Return and Enter are separate keys in Qt, the second being the one on the keypad, so
        // both are bound. Their order counts, because the test compares the joined text.
        QTest::newRow("play") << "play" << "Run Slideshow" << "Return, Enter" << "Play the slideshow full screen (Enter)";
        QTest::newRow("preview") << "preview" << "Preview Slideshow" << "Alt+Return, Alt+Enter"
                                 << "Play the slideshow here, inside the window (Alt+Enter)";
        // From here on the tool tip equals the text, which is also what QAction falls back to when
        // no tool tip was set.
        QTest::newRow("stop") << "stop" << "End Slideshow" << "" << "End Slideshow";
        QTest::newRow("pause") << "pause" << "Pause Slideshow" << "" << "Pause Slideshow";
        // The row name is just the label in the test report. The action is found by the id column,
        // here "nextSlide".
        QTest::newRow("next") << "nextSlide" << "Next Slide" << "" << "Next Slide";
        QTest::newRow("previous") << "previousSlide" << "Previous Slide" << "" << "Previous Slide";
        QTest::newRow("new template") << "newTemplate" << "New Template…" << "" << "New Template…";
        QTest::newRow("pdf") << "exportPdf" << "Export PDF Slideshow…" << "" << "Export PDF Slideshow…";
        QTest::newRow("video") << "exportVideo" << "Export Video Slideshow…" << "" << "Export Video Slideshow…";
    }

    void actions()
    {
        QFETCH(QString, id);
        QFETCH(QString, text);
        QFETCH(QString, shortcuts);
        QFETCH(QString, toolTip);
        OutputWorkspace ws(3);
        auto module = openModule(ws);
        QAction *action = module->action(id);
        // Stops the test before the pointer is used, should the id be unknown.
        QVERIFY(action);
        QCOMPARE(action->objectName(), QStringLiteral("slideshow.") + id);
        QCOMPARE(action->text(), text);
        QStringList keys;
        // toString() gives the portable form by default, so the expected names do not vary with
        // platform or language. An action without shortcuts yields an empty list, which joins to
        // the empty text of its row.
        for (const QKeySequence &key : action->shortcuts())
            keys << key.toString();
        QCOMPARE(keys.join(QStringLiteral(", ")), shortcuts);
        QCOMPARE(action->toolTip(), toolTip);
    }

    void menuAndEnabling()
    {
        OutputWorkspace ws(3);
        auto module = openModule(ws);
        QStringList entries;
        for (const pk::ui::MenuContribution &entry : module->menuContributions()) {
            // All entries go directly into the Play menu, none into a submenu.
            QCOMPARE(entry.menu, QStringLiteral("Play"));
            QVERIFY(entry.submenu.isEmpty());
            // "slideshow." is ten characters long, so mid(10) turns "slideshow.play" into "play".
            // An entry without an action is a separator and is noted as "-".
            entries << (entry.action ? entry.action->objectName().mid(10) : QStringLiteral("-"));
        }
        // Compares order and separators as well as content, so moving or adding a menu entry means
        // changing this list.
        QCOMPARE(entries, (QStringList{"play", "preview", "stop", "-", "pause", "previousSlide", "nextSlide", "-",
                                       "newTemplate", "-", "exportPdf", "exportVideo"}));
        // Photos are present but no show is running: what starts a show is enabled, what acts on a
        // running one is not.
        QVERIFY(module->action(QStringLiteral("play"))->isEnabled());
        QVERIFY(module->action(QStringLiteral("preview"))->isEnabled());
        QVERIFY(module->action(QStringLiteral("newTemplate"))->isEnabled());
        QVERIFY(!module->action(QStringLiteral("stop"))->isEnabled());
        QVERIFY(!module->action(QStringLiteral("pause"))->isEnabled());
        QVERIFY(module->rightPanel()->isEnabled());

        // Starting a show turns the picture round: stop and pause become available, and both
        // exports are blocked while it runs.
        module->action(QStringLiteral("preview"))->trigger();
        QVERIFY(module->previewPlayer()->isRunning());
        QVERIFY(module->action(QStringLiteral("stop"))->isEnabled());
        QVERIFY(module->action(QStringLiteral("pause"))->isEnabled());
        QVERIFY(!module->action(QStringLiteral("exportPdf"))->isEnabled());
        QVERIFY(!module->action(QStringLiteral("exportVideo"))->isEnabled());
        // One action serves both directions, and its text names what the next trigger will do:
        // "Resume Slideshow" while paused, "Pause Slideshow" again afterwards.
        module->action(QStringLiteral("pause"))->trigger();
        QVERIFY(module->previewPlayer()->isPaused());
        QCOMPARE(module->action(QStringLiteral("pause"))->text(), QStringLiteral("Resume Slideshow"));
        module->action(QStringLiteral("pause"))->trigger();
        QCOMPARE(module->action(QStringLiteral("pause"))->text(), QStringLiteral("Pause Slideshow"));
    }

    void builtInTemplates()
    {
        OutputWorkspace ws(1);
        auto module = openModule(ws);
        const QList<pk::services::Preset> list = module->builtInTemplates();
        // The order is part of the check, since the templates are read by index further down.
        QCOMPARE(list.size(), 4);
        QStringList ids;
        QStringList names;
        for (const pk::services::Preset &preset : list) {
            ids << preset.id;
            names << preset.name;
            QVERIFY(preset.builtin);
            QCOMPARE(preset.group, QStringLiteral("Orlenta Templates"));
            // A template carries the single key "options", the same one templateKeys() reports.
            QCOMPARE(preset.settings.keys(), QStringList{"options"});
        }
        QCOMPARE(ids, (QStringList{"builtin.slideshow.default", "builtin.slideshow.captionRating",
                                   "builtin.slideshow.widescreen", "builtin.slideshow.cropToFill"}));
        QCOMPARE(names, (QStringList{"Default", "Caption and Rating", "Widescreen", "Crop to Fill"}));
        // Reads template i over a default record, so a key the template lacks would take its
        // default. Comparing whole records then shows that a template differs from the defaults in
        // the fields set below and nowhere else.
        const auto read = [&](int i) {
            return SlideshowOptions::fromJson(list.at(i).settings.value(QStringLiteral("options")).toObject(),
                                              SlideshowOptions());
        };
        QVERIFY(read(0) == SlideshowOptions());
        SlideshowOptions caption;
        // The margins must be unlinked here, because the bottom one is 150 while the other three
        // stay at 48.
        caption.linkMargins = false;
        caption.marginBottom = 150;
        // Title and caption share position 4, which the position box lists as "Bottom Centre". The
        // rating stays at its default position 0 and is just switched on.
        caption.title = {true, 4};
        caption.caption = {true, 4};
        caption.rating = {true, 0};
        QVERIFY(read(1) == caption);
        SlideshowOptions wide;
        wide.marginLeft = wide.marginTop = wide.marginRight = wide.marginBottom = 0;
        QVERIFY(read(2) == wide);
        // Crop to Fill is Widescreen plus this one flag, so the record with the zero margins is
        // used again.
        wide.zoomToFill = true;
        QVERIFY(read(3) == wide);
    }

    void templatesKeepTheScreenAndAStateWithoutOptionsResets()
    {
        OutputWorkspace ws(2);
        auto module = openModule(ws);
        // Both values differ from the defaults, which makes the outcome visible: applying the
        // template must bring the font size from 40 back to 24 but leave screen 1 alone.
        SlideshowOptions options;
        options.screen = 1;
        options.fontSize = 40;
        module->setOptions(options);
        QVERIFY(module->applyTemplate(QStringLiteral("builtin.slideshow.widescreen")));
        QCOMPARE(module->options().screen, 1);
        QCOMPARE(module->options().fontSize, 24.0);
        QCOMPARE(module->options().marginLeft, 0.0);
        // The preview player holds its own options, so they are checked separately: the template
        // has to reach it at once.
        QCOMPARE(module->previewPlayer()->options().marginLeft, 0.0);
        // The stored state and the options in memory must have the same JSON form.
        QCOMPARE(module->settingsJson().value(QStringLiteral("options")).toObject(), module->options().toJson());
        QCOMPARE(module->templateKeys(), QStringList{"options"});

        // A stored state without "options" brings every default back.
        module->saveState();
        // The save just before leaves the state clean, so no pending save remains that could write
        // the old options over this text.
        ws.catalog()->setSetting(QStringLiteral("slideshow/state"), QStringLiteral("{\"use\":0}"));
        // Setting the same context again makes the module read its stored state anew.
        module->setContext(ws.context());
        QVERIFY(module->options() == SlideshowOptions());
    }

    void savingATemplateWritesEveryOption()
    {
        OutputWorkspace ws(2);
        auto module = openModule(ws);
        const QString folder = ws.workspace->presetStore()->rootFolder() + QStringLiteral("/Slideshow Templates");
        // Starting from an empty folder ensures that the file read below was written by this save
        // and not by an earlier run.
        QDir(folder).removeRecursively();
        SlideshowOptions options;
        options.fontSize = 30;
        module->setOptions(options);
        // Answers the request for a name at once, so the test does not wait for input. The
        // returned text becomes the template's name and its file name.
        module->setPromptText([](QWidget *, const QString &, const QString &, const QString &) {
            return QStringLiteral("Portraits");
        });
        module->action(QStringLiteral("newTemplate"))->trigger();
        // The path is made of the group as a folder, the name as the file and "pkslide" as the
        // extension.
        QFile file(folder + QStringLiteral("/User Templates/Portraits.pkslide"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject saved = QJsonDocument::fromJson(file.readAll()).object();
        QCOMPARE(saved.value(QStringLiteral("name")).toString(), QStringLiteral("Portraits"));
        QCOMPARE(saved.value(QStringLiteral("group")).toString(), QStringLiteral("User Templates"));
        const QJsonObject settings = saved.value(QStringLiteral("settings")).toObject();
        QCOMPARE(settings.keys(), QStringList{"options"});
        QCOMPARE(settings.value(QStringLiteral("options")).toObject(), options.toJson());
        // Only the font size was changed, yet all 26 keys are written, so a saved template does
        // not lean on the defaults in force when it is read. A new option raises this number.
        QCOMPARE(settings.value(QStringLiteral("options")).toObject().size(), 26);
        QVERIFY(ws.toasts.contains(QStringLiteral("Template \u201cPortraits\u201d saved")));
    }

    void countLabel_data()
    {
        QTest::addColumn<int>("photos");
        QTest::addColumn<double>("slide");
        QTest::addColumn<double>("fade");
        QTest::addColumn<QString>("text");
        // A slide lasts its own duration plus one fade: 12 × (4 + 1) = 60 seconds, shown as 1:00.
        QTest::newRow("12 photos of 5 s") << 12 << 4.0 << 1.0 << "12 slide(s) · 1:00";
        // 1 × (0.5 + 0) is half a second, which must not appear as 0:00.
        QTest::newRow("half a second rounds up") << 1 << 0.5 << 0.0 << "1 slide(s) · 0:01";
        // 130 × 5 = 650 seconds, that is 10 minutes and 50 seconds.
        QTest::newRow("130 photos") << 130 << 4.0 << 1.0 << "130 slide(s) · 10:50";
        // An empty list replaces the whole text, so no "0 slide(s)" or zero length is shown.
        QTest::newRow("no photos") << 0 << 4.0 << 1.0 << "No slides";
    }

    void countLabel()
    {
        QFETCH(int, photos);
        QFETCH(double, slide);
        QFETCH(double, fade);
        QFETCH(QString, text);
        OutputWorkspace ws(photos);
        auto module = openModule(ws);
        SlideshowOptions options;
        options.slideDuration = slide;
        options.fadeDuration = fade;
        // Options set from code have to refresh the label just as a moved slider does.
        module->setOptions(options);
        QCOMPARE(countText(*module), text);
    }

    void previewButtonTogglesTheEmbeddedShow()
    {
        OutputWorkspace ws(3);
        auto module = openModule(ws);
        // Counts the ends of shows. Each end must be reported exactly once, whichever way it comes
        // about.
        QSignalSpy finished(module.get(), &SlideshowModule::playbackFinished);
        auto *button = module->rightPanel()->findChild<QPushButton *>(QStringLiteral("slideshow.previewPushButton"));
        QCOMPARE(button->toolTip(), QStringLiteral("Play the slideshow here, inside the window (Alt+Enter)"));
        button->click();
        QVERIFY(module->previewPlayer()->isRunning());
        QCOMPARE(module->activePlayer(), module->previewPlayer());
        // While the embedded show runs, the same button ends it.
        button->click();
        QVERIFY(!module->previewPlayer()->isRunning());
        QCOMPARE(finished.count(), 1);
        // A third click starts the show again, so that one is running when the module is left.
        button->click();
        QVERIFY(module->previewPlayer()->isRunning());
        // Leaving the module ends the show.
        module->deactivate();
        QVERIFY(!module->previewPlayer()->isRunning());
        QCOMPARE(finished.count(), 2);
    }

    void fullScreenShowAndItsEnd()
    {
        OutputWorkspace ws(3);
        auto module = openModule(ws);
        QSignalSpy finished(module.get(), &SlideshowModule::playbackFinished);
        // An embedded show has to be running first, otherwise the click below would have nothing
        // to end.
        module->playPreview();
        QVERIFY(module->previewPlayer()->isRunning());

        // Run Slideshow ends the embedded show first.
        module->rightPanel()->findChild<QPushButton *>(QStringLiteral("slideshow.playPushButton"))->click();
        // This first signal belongs to the embedded show. The full-screen show has only just
        // begun.
        QCOMPARE(finished.count(), 1);
        QVERIFY(!module->previewPlayer()->isRunning());
        // A QPointer turns null when its object is deleted, which lets the test follow the
        // window's deletion after the module has let go of it.
        QPointer<SlideshowPlayer> fullScreen = module->fullScreenPlayer();
        QVERIFY(fullScreen);
        QCOMPARE(fullScreen->objectName(), QStringLiteral("slideshow.fullScreen"));
        // The player must be a frameless top-level window, not a child of the module's widgets.
        QVERIFY(fullScreen->isWindow());
        QVERIFY(fullScreen->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(fullScreen->isRunning());
        QCOMPARE(module->activePlayer(), fullScreen.data());
        QCOMPARE(fullScreen->workspace(), ws.workspace.get());

        // Its own stop (Esc) tidies the window away.
        QTest::keyClick(fullScreen.data(), Qt::Key_Escape);
        // keyClick() delivers the key before it returns, so the second signal must already have
        // been counted here.
        QCOMPARE(finished.count(), 2);
        QVERIFY(!module->fullScreenPlayer());
        // The module drops its pointer at once, but the window may be deleted later from the event
        // loop, so this check keeps processing events until the QPointer clears.
        QTRY_VERIFY(!fullScreen);
        QVERIFY(!module->action(QStringLiteral("stop"))->isEnabled());
        // The embedded player falls back to its still preview, showing the first photo again.
        QCOMPARE(module->previewPlayer()->state(), SlideshowPlayer::State::Preview);
        QCOMPARE(module->previewPlayer()->currentPhoto(), ws.filmstrip.first());
    }

    void anEmptyListStartsNothing()
    {
        OutputWorkspace ws(3);
        auto module = openModule(ws);
        // The workspace does hold three photos. It is this source that yields an empty list.
        module->setSource(2);
        QVERIFY(module->photos().isEmpty());
        QVERIFY(!module->action(QStringLiteral("play"))->isEnabled());
        QCOMPARE(countText(*module), QStringLiteral("No slides"));
        // The methods are called directly because the play action is disabled: they have to refuse
        // an empty list themselves.
        module->playFullScreen();
        module->playPreview();
        QVERIFY(!module->fullScreenPlayer());
        QVERIFY(!module->previewPlayer()->isRunning());
        // One message per refused call, and the exact list shows that no other message was raised.
        QCOMPARE(ws.toasts, (QStringList{"There are no photos to show.", "There are no photos to show."}));
    }

    void stillFollowsTheActivePhoto()
    {
        OutputWorkspace ws(4);
        auto module = openModule(ws);
        QCOMPARE(module->previewPlayer()->currentPhoto(), ws.filmstrip.first());
        ws.selection()->select(ws.filmstrip.at(2));
        // The still may follow the selection only after events have run, hence the retrying
        // compare. The first photo was showing before, so a value left unchanged cannot pass.
        QTRY_COMPARE(module->previewPlayer()->currentPhoto(), ws.filmstrip.at(2));
        // An empty context takes the catalog away: the preview must drop its photo, giving id 0,
        // and the panel must switch off.
        module->setContext(pk::ui::ModuleContext());
        QCOMPARE(module->previewPlayer()->currentPhoto(), pk::catalog::PhotoId(0));
        QVERIFY(!module->rightPanel()->isEnabled());
    }

    void linkedMargins_data()
    {
        QTest::addColumn<bool>("linked");
        QTest::newRow("linked") << true;
        QTest::newRow("each on its own") << false;
    }

    void linkedMargins()
    {
        QFETCH(bool, linked);
        OutputWorkspace ws(2);
        auto module = openModule(ws);
        auto *link = control<QCheckBox>(*module, QStringLiteral("linkMargins"));
        QVERIFY(link->isChecked());
        // Linking is on by default, so just the unlinked row needs a click. Clicking goes through
        // the same signals as a user's change.
        if (!linked)
            link->click();
        QCOMPARE(module->options().linkMargins, linked);
        auto *left = control<pk::ui::SliderRow>(*module, QStringLiteral("marginLeft"));
        // Emitting the signal stands in for a drag: the module is told of 100 although the row
        // itself was not set.
        Q_EMIT left->valueChanged(100);
        QCOMPARE(module->options().marginLeft, 100.0);
        for (const char *key : {"marginRight", "marginTop", "marginBottom"}) {
            // Linked, the other three sliders follow to 100. On their own they stay at the default
            // 48.
            const double expected = linked ? 100.0 : 48.0;
            QCOMPARE(control<pk::ui::SliderRow>(*module, QLatin1String(key))->value(), expected);
        }
        // The sliders and the stored options could drift apart, so the option is checked as well
        // as the control.
        QCOMPARE(module->options().marginTop, linked ? 100.0 : 48.0);
        QCOMPARE(module->previewPlayer()->options().marginLeft, 100.0);
        // The edit must not be lost: either the state is marked dirty or the delayed save is
        // already under way.
        QVERIFY(module->isStateDirty() || module->saveTimer().isActive());
    }

    void enablingRulesKeepTheValues()
    {
        OutputWorkspace ws(2);
        auto module = openModule(ws);
        auto *stroke = control<QCheckBox>(*module, QStringLiteral("strokeBorder"));
        auto *colour = control<pk::ui::ColorButton>(*module, QStringLiteral("strokeColor"));
        auto *width = control<pk::ui::SliderRow>(*module, QStringLiteral("strokeWidth"));
        QVERIFY(!colour->isEnabled());
        stroke->click();
        QVERIFY(colour->isEnabled() && width->isEnabled());
        // 6.5 differs from the default width of 2, so the later check can tell a kept value from a
        // reset one.
        Q_EMIT width->valueChanged(6.5);
        stroke->click();
        QVERIFY(!colour->isEnabled() && !width->isEnabled());
        // Switching the border off disables its controls but must not touch the width, which is
        // still there when the border is switched on again.
        QCOMPARE(module->options().strokeWidth, 6.5);

        auto *caption = control<QCheckBox>(*module, QStringLiteral("caption"));
        auto *position = control<QComboBox>(*module, QStringLiteral("captionPosition"));
        // Six entries match the positions 0 to 5 that an overlay can hold, and the box index is
        // the stored position.
        QCOMPARE(position->count(), 6);
        QCOMPARE(position->itemText(4), QStringLiteral("Bottom Centre"));
        caption->click();
        QVERIFY(position->isEnabled());
        position->setCurrentIndex(1);
        QCOMPARE(module->options().caption.position, 1);
        caption->click();
        QVERIFY(!position->isEnabled());
        // Hiding the caption clears the show flag alone. Position 1 stays instead of going back to
        // the default 4.
        QCOMPARE(module->options().caption, (pk::ui::SlideOverlay{false, 1}));
    }

    void screenChoice()
    {
        OutputWorkspace ws(2);
        auto module = openModule(ws);
        auto *screens = control<QComboBox>(*module, QStringLiteral("screen"));
        const QList<QScreen *> list = QGuiApplication::screens();
        // Entry 0 is the main window's, so entry i stands for screen i - 1 and the box has one
        // entry more than there are screens.
        QCOMPARE(screens->count(), int(list.size()) + 1);
        QCOMPARE(screens->itemText(0), QStringLiteral("Same as the Main Window"));
        const QScreen *first = list.first();
        // The label gives real pixels, the logical size times the device pixel ratio: 1280 × 720
        // at a ratio of 1.5 reads "1920 × 1080".
        QCOMPARE(screens->itemText(1), QStringLiteral("Screen 1 (%1 × %2)")
                                           .arg(std::lround(first->size().width() * first->devicePixelRatio()))
                                           .arg(std::lround(first->size().height() * first->devicePixelRatio())));
        // The box index is one ahead of the stored number: entry 1 stores screen 0, the first in
        // the list.
        screens->setCurrentIndex(1);
        QCOMPARE(module->options().screen, 0);
        QCOMPARE(module->targetScreen(), list.first());

        // A screen that is not connected shows the main window's entry and stays stored.
        SlideshowOptions options = module->options();
        // Screens count from 0, so the list's size is the first number with no screen behind it.
        // With one screen connected that is 1.
        options.screen = int(list.size());
        module->setOptions(options);
        QCOMPARE(screens->currentIndex(), 0);
        QCOMPARE(module->options().screen, int(list.size()));
        // The show falls back to the primary screen, and the preview takes that screen's shape.
        // The stored number is left as it was.
        QCOMPARE(module->targetScreen(), QGuiApplication::primaryScreen());
        const QRect geometry = QGuiApplication::primaryScreen()->geometry();
        // The cast keeps the division from being done in integers, which would turn 1920 / 1080
        // into 1.
        QCOMPARE(module->previewPlayer()->aspectRatio(), double(geometry.width()) / geometry.height());
    }

    void slideLengthChangesTheCount()
    {
        OutputWorkspace ws(10);
        auto module = openModule(ws);
        // 10 × (4 + 1) = 50 seconds with the default durations.
        QCOMPARE(countText(*module), QStringLiteral("10 slide(s) · 0:50"));
        Q_EMIT control<pk::ui::SliderRow>(*module, QStringLiteral("slideDuration"))->valueChanged(6.0);
        // 10 × (6 + 1) = 70 seconds. The label has to change as soon as the slider reports its
        // value.
        QCOMPARE(countText(*module), QStringLiteral("10 slide(s) · 1:10"));
        QCOMPARE(module->previewPlayer()->options().slideDuration, 6.0);
    }

    void theWindowPlacesTheModule()
    {
        QList<pk::ui::ModuleRow> rows = pk::ui::defaultModuleTable();
        // Only the factory of the slideshow row is replaced. The other rows go to the window as
        // the default table has them.
        for (pk::ui::ModuleRow &row : rows) {
            if (row.id == QLatin1String("slideshow"))
                row.factory = [](pk::ui::MainWindow *window) { return pk::ui::createSlideshowModule(window); };
        }
        pk::ui::MainWindow window(rows);
        window.switchModule(QStringLiteral("slideshow"));
        QCOMPARE(window.currentModule()->id(), QStringLiteral("slideshow"));
        auto *preview = window.findChild<SlideshowPlayer *>(QStringLiteral("slideshow.preview"));
        QVERIFY(preview);
        // window() returns the top-level ancestor, so this holds only if the preview really sits
        // inside the main window.
        QCOMPARE(preview->window(), &window);
        QVERIFY(window.findChild<QWidget *>(QStringLiteral("slideshow.rightPanel")));
        auto *play = window.findChild<QAction *>(QStringLiteral("slideshow.play"));
        QVERIFY(play);
        // Being a descendant of the window is not enough: a shortcut works through a widget the
        // action has been added to.
        QVERIFY(window.actions().contains(play));
    }

    void refreshingChangesNothing()
    {
        OutputWorkspace ws(2);
        auto module = openModule(ws);
        // Saving first gives a clean starting point, so a dirty flag seen later can come only from
        // the refresh.
        module->saveState();
        QVERIFY(!module->isStateDirty());
        const SlideshowOptions before = module->options();
        // Writing the options into the controls can make them emit change signals. Those must not
        // be taken for edits, or each refresh would schedule a save.
        module->syncControls();
        QVERIFY(!module->isStateDirty());
        QVERIFY(!module->saveTimer().isActive());
        QVERIFY(module->options() == before);
    }
};

// Q_OBJECT in a source file needs the matching .moc included after the class definition.
PK_TEST_CLASS(TestSlideshowModule)
#include "tst_slideshowmodule.moc"
