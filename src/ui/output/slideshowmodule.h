// The Slideshow module: the slideshow settings with their panel and
// templates on the output base, an embedded player that shows the current
// photo still or plays the show inside the window, and a full-screen player
// window on a chosen screen.
#pragma once

#include "ui/output/outputmodule.h"
#include "ui/output/slideshowoptions.h"
#include "ui/output/slideshowplayer.h"
#include "ui/widgets/panelbinder.h"

#include <QHash>
#include <QLabel>
#include <QPointer>

#include <functional>

class QAction;
class QCheckBox;
class QScreen;
class QToolButton;

namespace pk::ui {

class ColorButton;
class SliderRow;

// The fourth window module. GUI thread only. The window reaches it through
// IModule; playbackFinished tells the rest of the window that a full-screen
// or embedded show ended and the module has updated itself. At most one of
// its two players runs: every start stops the other first. The module owns
// the full-screen player window, deleting it later once its show ended
// (the end is reported from inside the player's own stop).
class SlideshowModule : public OutputModule
{
    Q_OBJECT
public:
    explicit SlideshowModule(QObject *parent = nullptr);
    ~SlideshowModule() override;

    // IModule
    QWidget *centerWidget() override;
    QWidget *rightPanel() override;
    QWidget *toolbar() override;
    QList<MenuContribution> menuContributions() override;

    // The output base's operations, public for the window's tests.
    QList<pk::services::Preset> builtInTemplates() const override;
    QJsonObject settingsJson() const override;
    void applySettingsJson(const QJsonObject &json, bool asTemplate) override;
    QStringList templateKeys() const override;

    const SlideshowOptions &options() const { return m_options; }
    // Stores the options and runs the change cycle, as a panel control does.
    void setOptions(const SlideshowOptions &options);
    SlideshowPlayer *previewPlayer() const { return m_previewPlayer.data(); }
    SlideshowPlayer *fullScreenPlayer() const { return m_fullScreenPlayer.data(); }
    QAction *action(const QString &id) const { return m_actions.action(id); }

    void playFullScreen();
    void playPreview();
    void stop();
    // The running player: the full-screen one, else the embedded one; null
    // when nothing plays.
    SlideshowPlayer *activePlayer() const;
    // The screen a full-screen show opens on.
    QScreen *targetScreen() const;
    void handleOptionsChanged();
    void syncControls();

Q_SIGNALS:
    void playbackFinished();

protected:
    void photoListChanged() override;
    void refresh() override;
    void onActivate() override;
    void onDeactivate() override;
    QWidget *previewWidget() const override;

private:
    void buildActions();
    void buildToolbar();
    void buildRightPanel();
    // The right panel's sections and their controls, each bound to a field
    // of m_options through m_binder.
    void buildOptionsSection();
    void buildLayoutSection();
    void buildOverlaysSection();
    void buildBackdropAndTitlesSections();
    void buildPlaybackSection();
    QCheckBox *optionCheck(const QString &key, const QString &label, bool SlideshowOptions::*field);
    SliderRow *optionSlider(const QString &key, const QString &label, const SliderLook &look,
                            double SlideshowOptions::*field);
    SliderRow *marginSlider(const QString &key, const QString &label, double SlideshowOptions::*field);
    ColorButton *optionColor(const QString &key, QColor SlideshowOptions::*field);
    QWidget *overlayRow(const QString &key, const QString &label, SlideOverlay SlideshowOptions::*field);
    void updateActions();
    void updateIdlePreview();
    void onFullScreenFinished();
    void togglePreview();

    SlideshowOptions m_options;
    QPointer<SlideshowPlayer> m_previewPlayer;
    QPointer<SlideshowPlayer> m_fullScreenPlayer;
    QPointer<QWidget> m_toolbar;
    QPointer<PanelColumn> m_rightPanel;
    QPointer<QLabel> m_countLabel;
    QPointer<QComboBox> m_screenCombo;
    PanelBinder m_binder{this, [this] { handleOptionsChanged(); }};
    bool m_syncing = false;
};

// The window's factory: a Slideshow module with that parent.
IModule *createSlideshowModule(QObject *parent);

} // namespace pk::ui
