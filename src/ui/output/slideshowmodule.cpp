// The Slideshow module's shell: its players, actions, menu and toolbar,
// starting and ending shows, the built-in templates and the module state.
#include "ui/output/slideshowmodule.h"

#include "services/selectionmodel.h"
#include "ui/shell/mainwindow.h"
#include "ui/theme/icons.h"

#include <QAction>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QToolButton>
#include <QWindow>

#include <cmath>

namespace pk::ui {

namespace {

// The built-in templates start from the defaults and change only this.
pk::services::Preset builtIn(const QString &key, const QString &name, const QString &group,
                             const SlideshowOptions &options)
{
    pk::services::Preset preset;
    // The id is built from the untranslated key, so "widescreen" gives
    // "builtin.slideshow.widescreen" in every interface language, while name and group arrive
    // already translated. Changing a key changes the identity of the template.
    preset.id = QStringLiteral("builtin.slideshow.") + key;
    preset.group = group;
    preset.name = name;
    preset.builtin = true;
    preset.favorite = false;
    // The settings take the same shape that settingsJson writes, one object under "options", so
    // applySettingsJson reads a built-in template the same way as a saved one.
    preset.settings = QJsonObject{{QStringLiteral("options"), options.toJson()}};
    return preset;
}

} // namespace

// The order of the build steps matters: the toolbar looks up its buttons' actions by id, so the
// actions must exist before it. The closing syncControls and updateActions touch the player,
// panel, count label and actions, so they run once all of these are built.
SlideshowModule::SlideshowModule(QObject *parent)
    : OutputModule(QStringLiteral("slideshow"), tr("Slideshow"), QStringLiteral("Slideshow Templates"),
                   QStringLiteral("pkslide"), parent)
{
    auto *player = new SlideshowPlayer(nullptr);
    player->setObjectName(QStringLiteral("slideshow.preview"));
    player->setMinimumSize(200, 160);
    m_previewPlayer = player;
    // The embedded player survives the end of its show and goes back to a still photo, unlike the
    // full-screen one, which onFullScreenFinished disposes of. The signal goes out last, so
    // listeners find the actions already updated.
    connect(player, &SlideshowPlayer::finished, this, [this] {
        updateIdlePreview();
        updateActions();
        Q_EMIT playbackFinished();
    });
    connect(player, &SlideshowPlayer::pausedChanged, this, &SlideshowModule::updateActions);

    buildActions();
    buildToolbar();
    buildRightPanel();
    // A screen that comes or goes changes both the items of the "Play on" combo and the result of
    // targetScreen, which sets the preview's proportions. syncControls renews the two together.
    connect(qApp, &QGuiApplication::screenAdded, this, &SlideshowModule::syncControls);
    connect(qApp, &QGuiApplication::screenRemoved, this, &SlideshowModule::syncControls);
    syncControls();
    updateActions();
}

// The state is saved first, while the options and the context are still in place. After that the
// signal connections are cut before anything is deleted, so no late signal can run a slot on a
// half-destroyed module.
SlideshowModule::~SlideshowModule()
{
    saveState();
    if (SlideshowPlayer *fullScreen = m_fullScreenPlayer.data()) {
        disconnect(fullScreen, nullptr, this, nullptr);
        delete fullScreen;
    }
    if (m_previewPlayer)
        disconnect(m_previewPlayer.data(), nullptr, this, nullptr);
    // QObject would drop these connections only in its own destructor, when the members that
    // syncControls uses are already gone.
    disconnect(qApp, nullptr, this, nullptr);
    releaseContext();
    // Widgets the window took into its layout are the window's.
    for (QWidget *widget : {static_cast<QWidget *>(m_previewPlayer.data()), m_toolbar.data(),
                            static_cast<QWidget *>(m_rightPanel.data())}) {
        // A pointer is null here if the widget was already destroyed along with its parent. A
        // widget that never got a parent has no other owner to free it.
        if (widget && !widget->parent())
            delete widget;
    }
}

QWidget *SlideshowModule::centerWidget()
{
    return m_previewPlayer.data();
}

QWidget *SlideshowModule::rightPanel()
{
    return m_rightPanel.data();
}

QWidget *SlideshowModule::toolbar()
{
    return m_toolbar.data();
}

QWidget *SlideshowModule::previewWidget() const
{
    return m_previewPlayer.data();
}

QList<MenuContribution> SlideshowModule::menuContributions()
{
    return m_actions.contributions();
}

// The id strings are a contract: buildToolbar and updateActions look the actions up by them, so a
// renamed id must change there too. The pause, previous and next handlers ask activePlayer when
// triggered, which lets one action serve whichever player is running.
void SlideshowModule::buildActions()
{
    m_actions.add(QStringLiteral("play"), tr("Run Slideshow"))
        .keys({"Return", "Enter"})
        .icon("slideshow")
        .toolTip(tr("Play the slideshow full screen (Enter)"))
        .menu(menus::Play)
        .onTriggered([this] { playFullScreen(); });
    m_actions.add(QStringLiteral("preview"), tr("Preview Slideshow"))
        .keys({"Alt+Return", "Alt+Enter"})
        .icon("play")
        .toolTip(tr("Play the slideshow here, inside the window (Alt+Enter)"))
        .menu(menus::Play)
        .onTriggered([this] { playPreview(); });
    m_actions.add(QStringLiteral("stop"), tr("End Slideshow")).menu(menus::Play).onTriggered([this] { stop(); });
    m_actions.addSeparator(menus::Play);
    // Only the player's state is flipped here. The action's text and icon follow through
    // pausedChanged, which runs updateActions.
    m_actions.add(QStringLiteral("pause"), tr("Pause Slideshow")).icon("pause").menu(menus::Play).onTriggered([this] {
        if (SlideshowPlayer *player = activePlayer())
            player->setPaused(!player->isPaused());
    });
    m_actions.add(QStringLiteral("previousSlide"), tr("Previous Slide"))
        .icon("previous")
        .menu(menus::Play)
        .onTriggered([this] {
            if (SlideshowPlayer *player = activePlayer())
                player->previous();
        });
    m_actions.add(QStringLiteral("nextSlide"), tr("Next Slide")).icon("next").menu(menus::Play).onTriggered([this] {
        if (SlideshowPlayer *player = activePlayer())
            player->next();
    });
    m_actions.addSeparator(menus::Play);
    m_actions.add(QStringLiteral("newTemplate"), tr("New Template…")).menu(menus::Play).onTriggered([this] {
        newTemplate();
    });
    m_actions.addSeparator(menus::Play);
    // No slideshow is written to PDF or video; the entries stay disabled.
    m_actions.add(QStringLiteral("exportPdf"), tr("Export PDF Slideshow…")).menu(menus::Play);
    m_actions.add(QStringLiteral("exportVideo"), tr("Export Video Slideshow…")).menu(menus::Play);
}

void SlideshowModule::buildToolbar()
{
    auto *bar = new QWidget();
    bar->setObjectName(QStringLiteral("slideshow.toolbar"));
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(4);
    layout->addWidget(new QLabel(tr("Use:"), bar));
    layout->addWidget(createSourceCombo(bar));
    layout->addStretch(1);
    for (const char *id : {"previousSlide", "pause", "nextSlide"}) {
        auto *button = new QToolButton(bar);
        // As default action it gives the button its icon, tooltip and enabled state and keeps them
        // current, so the pause button turns into a resume button when updateActions changes the
        // action.
        button->setDefaultAction(m_actions.action(QLatin1String(id)));
        button->setAutoRaise(true);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setObjectName(QStringLiteral("slideshow.") + QLatin1String(id) + QStringLiteral("Button"));
        layout->addWidget(button);
    }
    layout->addStretch(1);
    auto *count = new QLabel(bar);
    count->setObjectName(QStringLiteral("slideshow.countLabel"));
    layout->addWidget(count);
    m_countLabel = count;
    m_toolbar = bar;
}

// Existing is not enough, the player must also be running: playFullScreen stores its new player
// some steps before it calls start.
SlideshowPlayer *SlideshowModule::activePlayer() const
{
    if (m_fullScreenPlayer && m_fullScreenPlayer->isRunning())
        return m_fullScreenPlayer.data();
    if (m_previewPlayer && m_previewPlayer->isRunning())
        return m_previewPlayer.data();
    return nullptr;
}

// The option is an index into the current screen list, and a negative one means the main window's
// screen. An index that no longer fits falls through in the same way: with 1 stored and a single
// screen left, 1 < 1 fails and the window's screen is used. The preview's screen and then the
// primary one are the last resorts.
QScreen *SlideshowModule::targetScreen() const
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (m_options.screen >= 0 && m_options.screen < screens.size())
        return screens.at(m_options.screen);
    if (context().window && context().window->screen())
        return context().window->screen();
    if (m_previewPlayer && m_previewPlayer->window()->screen())
        return m_previewPlayer->window()->screen();
    return QGuiApplication::primaryScreen();
}

void SlideshowModule::playFullScreen()
{
    if (!workspace())
        return;
    // The list is checked before stop is called, so a request with nothing to show leaves a
    // running show alone.
    const QList<pk::catalog::PhotoId> list = photos();
    if (list.isEmpty()) {
        showMessage(tr("There are no photos to show."), false);
        return;
    }
    // The old show must end before the new player is stored. Its end runs onFullScreenFinished,
    // which clears m_fullScreenPlayer and would otherwise let go of the new player.
    stop();
    auto *player = new SlideshowPlayer(nullptr, Qt::Window | Qt::FramelessWindowHint);
    player->setObjectName(QStringLiteral("slideshow.fullScreen"));
    player->setWindowTitle(tr("Slideshow"));
    player->setWorkspace(workspace());
    player->setOptions(m_options);
    // The screen goes to the window handle before the window shows: on
    // Wayland, where positions are ignored, nothing else places it.
    if (QScreen *screen = targetScreen()) {
        // Asking for the id forces the native window to be created; until then windowHandle
        // returns null and there is nothing to set the screen on.
        player->winId();
        if (QWindow *handle = player->windowHandle())
            handle->setScreen(screen);
        player->setGeometry(screen->geometry());
    }
    // The player is stored and connected before start, so an end or a pause reported from within
    // start is already handled.
    m_fullScreenPlayer = player;
    connect(player, &SlideshowPlayer::finished, this, &SlideshowModule::onFullScreenFinished);
    connect(player, &SlideshowPlayer::pausedChanged, this, &SlideshowModule::updateActions);
    player->showFullScreen();
    player->raise();
    player->activateWindow();
    auto *selection = workspace()->selectionModel();
    player->start(list, selection ? selection->active() : 0);
    updateActions();
}

// This reuses the embedded player and gives it only the options and the list, because refresh has
// already handed it the workspace.
void SlideshowModule::playPreview()
{
    if (!workspace() || !m_previewPlayer)
        return;
    const QList<pk::catalog::PhotoId> list = photos();
    if (list.isEmpty()) {
        showMessage(tr("There are no photos to show."), false);
        return;
    }
    // This also ends a show already running in the embedded player, so triggering the action again
    // starts over from the active photo.
    stop();
    m_previewPlayer->setOptions(m_options);
    auto *selection = workspace()->selectionModel();
    m_previewPlayer->start(list, selection ? selection->active() : 0);
    updateActions();
}

void SlideshowModule::togglePreview()
{
    // Only the embedded show counts as "on" here. If the full-screen one is running, playPreview
    // ends it through its own stop call.
    if (m_previewPlayer && m_previewPlayer->isRunning())
        stop();
    else
        playPreview();
}

void SlideshowModule::stop()
{
    if (m_fullScreenPlayer) {
        // A player that exists but does not run is put away directly. A running one gets there
        // through its finished signal, so the window is disposed of by the same code in both
        // cases.
        if (!m_fullScreenPlayer->isRunning())
            onFullScreenFinished();
        else
            m_fullScreenPlayer->stop();
    }
    if (m_previewPlayer && m_previewPlayer->isRunning())
        m_previewPlayer->stop();
}

void SlideshowModule::onFullScreenFinished()
{
    SlideshowPlayer *player = m_fullScreenPlayer.data();
    // The member is cleared before the teardown, so anything that calls back into the module
    // meanwhile finds no full-screen player. The disconnect below keeps hiding and detaching the
    // player from bringing control here a second time.
    m_fullScreenPlayer = nullptr;
    if (player) {
        disconnect(player, nullptr, this, nullptr);
        player->hide();
        player->setWorkspace(nullptr);
        player->deleteLater();
    }
    if (context().window)
        context().window->activateWindow();
    updateIdlePreview();
    updateActions();
    Q_EMIT playbackFinished();
}

void SlideshowModule::setOptions(const SlideshowOptions &options)
{
    m_options = options;
    handleOptionsChanged();
}

// Panel edits and setOptions both come through here. Changes reported while syncControls is
// filling the controls are dropped, since they only echo values already in m_options and would
// mark the state dirty for nothing.
void SlideshowModule::handleOptionsChanged()
{
    if (m_syncing)
        return;
    if (m_previewPlayer)
        m_previewPlayer->setOptions(m_options);
    if (m_fullScreenPlayer)
        m_fullScreenPlayer->setOptions(m_options);
    syncControls();
    markStateDirty();
}

void SlideshowModule::syncControls()
{
    if (m_syncing)
        return;
    // The flag must be cleared at the end of the method. An early return added in between would
    // leave it set, and every later option change would then be ignored.
    m_syncing = true;
    m_binder.refresh();
    if (m_rightPanel)
        m_rightPanel->setEnabled(workspace() != nullptr);
    if (m_previewPlayer) {
        // The embedded player takes the proportions of the screen the full-screen show would use:
        // 1920 by 1200 gives 1.6. With no screen, or an empty geometry whose height could be zero,
        // it stays at 16:9.
        double aspect = 16.0 / 9.0;
        if (QScreen *screen = targetScreen()) {
            const QRect geometry = screen->geometry();
            if (!geometry.isEmpty())
                aspect = double(geometry.width()) / double(geometry.height());
        }
        m_previewPlayer->setAspectRatio(aspect);
    }
    if (m_countLabel) {
        const int n = int(photos().size());
        if (n < 1) {
            m_countLabel->setText(tr("No slides"));
        } else {
            // Each slide counts with its own time plus one fade: 12 slides of 4.5 s with a 1.5 s
            // fade make 72 s, shown as 1:12. The seconds are padded to two digits, so 65 s reads
            // 1:05. tr fills in %n itself, which leaves %1 and %2 for the arg calls.
            const long long seconds = std::llround((m_options.slideDuration + m_options.fadeDuration) * n);
            m_countLabel->setText(tr("%n slide(s) · %1:%2", "", n)
                                      .arg(seconds / 60)
                                      .arg(seconds % 60, 2, 10, QLatin1Char('0')));
        }
    }
    m_syncing = false;
}

// Starting a show depends on the catalog and the photo list, steering one depends on a running
// player. It must therefore be called again after a change to any of these, and after a pause.
void SlideshowModule::updateActions()
{
    const bool open = workspace() != nullptr;
    const bool canPlay = open && !photos().isEmpty();
    SlideshowPlayer *running = activePlayer();
    m_actions.action(QStringLiteral("play"))->setEnabled(canPlay);
    m_actions.action(QStringLiteral("preview"))->setEnabled(canPlay);
    for (const char *id : {"stop", "pause", "nextSlide", "previousSlide"})
        m_actions.action(QLatin1String(id))->setEnabled(running != nullptr);
    m_actions.action(QStringLiteral("newTemplate"))->setEnabled(open);
    m_actions.action(QStringLiteral("exportPdf"))->setEnabled(false);
    m_actions.action(QStringLiteral("exportVideo"))->setEnabled(false);
    QAction *pause = m_actions.action(QStringLiteral("pause"));
    const bool paused = running && running->isPaused();
    pause->setText(paused ? tr("Resume Slideshow") : tr("Pause Slideshow"));
    pause->setIcon(Icons::icon(paused ? QStringLiteral("play") : QStringLiteral("pause")));
}

void SlideshowModule::updateIdlePreview()
{
    // A running embedded show is left alone, so a change of the active photo during playback does
    // not replace the slide on view.
    if (!m_previewPlayer || m_previewPlayer->isRunning())
        return;
    if (!workspace()) {
        m_previewPlayer->setMessage(tr("Open a catalog to play a slideshow."));
        m_previewPlayer->setPreviewPhoto(0, 0, 0);
        return;
    }
    m_previewPlayer->setMessage(
        tr("There are no photos to show.\nSelect photos in the filmstrip or choose another source in the Library."));
    const QList<pk::catalog::PhotoId> list = photos();
    if (list.isEmpty()) {
        m_previewPlayer->setPreviewPhoto(0, 0, 0);
        return;
    }
    // While another module is in front no photo is requested; onActivate calls this method again
    // and catches up. The empty cases above are still applied, so an old photo does not linger.
    if (!isActive())
        return;
    auto *selection = workspace()->selectionModel();
    // indexOf gives -1 when the active photo is not in the list, and max turns that into the first
    // photo. With the third of 20 photos active, the player gets that photo with index 2 and count
    // 20. The list is known not to be empty here, so at(k) is in range.
    const int k = selection ? std::max(0, int(list.indexOf(selection->active()))) : 0;
    m_previewPlayer->setPreviewPhoto(list.at(k), k, int(list.size()));
}

void SlideshowModule::photoListChanged()
{
    updateIdlePreview();
    updateActions();
    // No option changed, but the slide count and running time in the toolbar come from the list
    // and are written by syncControls.
    syncControls();
}

void SlideshowModule::refresh()
{
    if (m_fullScreenPlayer) {
        m_fullScreenPlayer->stop();
        // The pointer is checked again because stop normally ends in onFullScreenFinished, which
        // has set it to null by now.
        if (m_fullScreenPlayer)
            m_fullScreenPlayer->setWorkspace(nullptr);
    }
    if (m_previewPlayer) {
        m_previewPlayer->setWorkspace(workspace());
        m_previewPlayer->setOptions(m_options);
    }
    // The guard is the connection's context object, so the connection ends when the guard is
    // destroyed instead of lasting as long as the module.
    if (workspace() && workspace()->selectionModel())
        connect(workspace()->selectionModel(), &pk::services::SelectionModel::activeChanged, contextGuard(),
                [this] { updateIdlePreview(); });
    updateIdlePreview();
    updateActions();
    syncControls();
}

void SlideshowModule::onActivate()
{
    updateIdlePreview();
    updateActions();
}

void SlideshowModule::onDeactivate()
{
    // Stopping comes first because the end of a show runs updateIdlePreview, which can ask for
    // another still photo. Cancelling before that would let the new request slip through.
    stop();
    if (m_previewPlayer)
        m_previewPlayer->cancelPendingRenders();
}

QList<pk::services::Preset> SlideshowModule::builtInTemplates() const
{
    const QString group = tr("Orlenta Templates");
    QList<pk::services::Preset> list;
    list << builtIn(QStringLiteral("default"), tr("Default"), group, SlideshowOptions());

    SlideshowOptions captionRating;
    // Unlinking keeps the larger bottom margin apart. With the margins linked, the next move of
    // any margin slider would set all four to one value.
    captionRating.linkMargins = false;
    captionRating.marginBottom = 150.0;
    // The number is the item index of the panel's position combo: 4 is Bottom Centre and 0 is Top
    // Left.
    captionRating.title = {true, 4};
    captionRating.caption = {true, 4};
    captionRating.rating = {true, 0};
    list << builtIn(QStringLiteral("captionRating"), tr("Caption and Rating"), group, captionRating);

    SlideshowOptions widescreen;
    widescreen.marginLeft = widescreen.marginTop = widescreen.marginRight = widescreen.marginBottom = 0.0;
    list << builtIn(QStringLiteral("widescreen"), tr("Widescreen"), group, widescreen);

    // Copied from the widescreen options, so a change to those margins carries over to this
    // template.
    SlideshowOptions cropToFill = widescreen;
    cropToFill.zoomToFill = true;
    list << builtIn(QStringLiteral("cropToFill"), tr("Crop to Fill"), group, cropToFill);
    return list;
}

QJsonObject SlideshowModule::settingsJson() const
{
    return QJsonObject{{QStringLiteral("options"), m_options.toJson()}};
}

QStringList SlideshowModule::templateKeys() const
{
    return {QStringLiteral("options")};
}

// A template starts from the current options, and one without the "options" key changes nothing.
// Saved state starts from the defaults, so a missing key resets the module. The steps after that
// match handleOptionsChanged except that the state is not marked dirty.
void SlideshowModule::applySettingsJson(const QJsonObject &json, bool asTemplate)
{
    const int screen = m_options.screen;
    const QString key = QStringLiteral("options");
    if (json.contains(key) || !asTemplate)
        m_options = SlideshowOptions::fromJson(json.value(key).toObject(),
                                               asTemplate ? m_options : SlideshowOptions());
    // The screen belongs to the user's setup, not to the look of a show: with screen 1 chosen, a
    // template that stores -1 still leaves 1 in place.
    if (asTemplate)
        m_options.screen = screen;
    if (m_previewPlayer)
        m_previewPlayer->setOptions(m_options);
    if (m_fullScreenPlayer)
        m_fullScreenPlayer->setOptions(m_options);
    syncControls();
}

IModule *createSlideshowModule(QObject *parent)
{
    return new SlideshowModule(parent);
}

} // namespace pk::ui
