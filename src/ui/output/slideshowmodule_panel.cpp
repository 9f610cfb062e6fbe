// The Slideshow module's right panel: six sections of controls, each bound to
// one field of the module's options through the module's panel binder, and
// the Preview and Play buttons. A control writes its field and runs the
// module's change cycle; syncControls refreshes the binder, which shows every
// field again with no change signals while it does.
#include "ui/output/slideshowmodule.h"

#include "ui/output/colorbutton.h"
#include "ui/widgets/panelcolumn.h"
#include "ui/widgets/panelsection.h"
#include "ui/widgets/sliderrow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>

#include <cmath>

namespace pk::ui {

namespace {

// The toolbar and the players use the same prefix for their object names, so the key "shuffle"
// becomes "slideshow.shuffle". Keys must stay unique across the sections and those widgets for a
// lookup by object name to find the right one.
QString controlName(const QString &key)
{
    return QStringLiteral("slideshow.") + key;
}

} // namespace

// The binder gets the address of m_options together with the field. setOptions and
// applySettingsJson assign into that same object, so the address stays valid for the module's
// life.
QCheckBox *SlideshowModule::optionCheck(const QString &key, const QString &label, bool SlideshowOptions::*field)
{
    return m_binder.newCheck(controlName(key), label, &m_options, field);
}

SliderRow *SlideshowModule::optionSlider(const QString &key, const QString &label, const SliderLook &look,
                                         double SlideshowOptions::*field)
{
    return m_binder.newSlider(controlName(key), label, look, &m_options, field);
}

// The button's signal carries an edit into the field, and its setter shows the field again at a
// refresh. The button has no parent yet; the row it is put into takes it.
ColorButton *SlideshowModule::optionColor(const QString &key, QColor SlideshowOptions::*field)
{
    auto *button = new ColorButton();
    button->setObjectName(controlName(key));
    return m_binder.bindMember(button, &ColorButton::colorChanged, &ColorButton::setColor, &m_options, field);
}

SliderRow *SlideshowModule::marginSlider(const QString &key, const QString &label, double SlideshowOptions::*field)
{
    // Linked margins move together: the setter then writes all four.
    return m_binder.slider(
        PanelBinder::makeSlider(controlName(key), label, {0, 400, 0, 4, tr(" px")}),
        [this, field] { return m_options.*field; },
        [this, field](double value) {
            // With the link on, moving Left from 20 to 60 sets all four margins to 60. The other
            // three sliders catch up when the change cycle reaches syncControls and refreshes the
            // binder.
            if (m_options.linkMargins)
                m_options.marginLeft = m_options.marginTop = m_options.marginRight = m_options.marginBottom = value;
            else
                m_options.*field = value;
        });
}

// The member pointer selects which overlay the row edits, so one function serves all five. The
// lambdas capture it by value and look the overlay up in m_options at each call, so they see
// options that were replaced as a whole.
QWidget *SlideshowModule::overlayRow(const QString &key, const QString &label, SlideOverlay SlideshowOptions::*field)
{
    auto *box = new QCheckBox(label);
    box->setObjectName(controlName(key));
    m_binder.check(box, [this, field] { return (m_options.*field).show; },
                   [this, field](bool on) { (m_options.*field).show = on; });
    auto *combo = new QComboBox();
    combo->setObjectName(controlName(key) + QStringLiteral("Position"));
    // The item index is what gets stored as the position, and builtInTemplates uses the same
    // numbers: 0 is Top Left, 4 is Bottom Centre. Reordering the items would change the meaning of
    // templates and saved settings.
    combo->addItems({tr("Top Left"), tr("Top Centre"), tr("Top Right"), tr("Bottom Left"), tr("Bottom Centre"),
                     tr("Bottom Right")});
    m_binder.combo(combo, [this, field] { return (m_options.*field).position; },
                   [this, field](int index) { (m_options.*field).position = index; });
    // Hiding an overlay only greys out its position; the chosen value stays and applies again when
    // the overlay is shown. Ticking the box gets here through the change cycle's refresh.
    m_binder.onRefresh([this, combo, field] { combo->setEnabled((m_options.*field).show); });
    return formRow(QString(), box, combo);
}

void SlideshowModule::buildOptionsSection()
{
    auto *strokeColor = optionColor(QStringLiteral("strokeColor"), &SlideshowOptions::strokeColor);
    auto *strokeWidth = optionSlider(QStringLiteral("strokeWidth"), tr("Width"), {0.5, 40.0, 1, 0.5, tr(" px")},
                                     &SlideshowOptions::strokeWidth);
    // Colour and width matter only with the border on, so they are greyed out without it but keep
    // their values. Both controls are created ahead of the section because this handler needs
    // their pointers.
    m_binder.onRefresh([this, strokeColor, strokeWidth] {
        strokeColor->setEnabled(m_options.strokeBorder);
        strokeWidth->setEnabled(m_options.strokeBorder);
    });
    addPanelSection(m_rightPanel, QStringLiteral("options"), tr("Options"),
                    {optionCheck(QStringLiteral("zoomToFill"), tr("Zoom to Fill Frame"), &SlideshowOptions::zoomToFill),
                     formRow(QString(),
                             optionCheck(QStringLiteral("strokeBorder"), tr("Stroke Border"),
                                         &SlideshowOptions::strokeBorder),
                             strokeColor),
                     strokeWidth});
}

// Link All is an ordinary check that writes only its flag. Turning it on leaves four different
// margins as they are until one of the margin sliders moves.
void SlideshowModule::buildLayoutSection()
{
    addPanelSection(m_rightPanel, QStringLiteral("layout"), tr("Layout"),
                    {marginSlider(QStringLiteral("marginLeft"), tr("Left"), &SlideshowOptions::marginLeft),
                     marginSlider(QStringLiteral("marginRight"), tr("Right"), &SlideshowOptions::marginRight),
                     marginSlider(QStringLiteral("marginTop"), tr("Top"), &SlideshowOptions::marginTop),
                     marginSlider(QStringLiteral("marginBottom"), tr("Bottom"), &SlideshowOptions::marginBottom),
                     optionCheck(QStringLiteral("linkMargins"), tr("Link All"), &SlideshowOptions::linkMargins),
                     noteLabel(tr("Margins are in pixels of a 1080-pixel-high screen and scale with the screen."))});
}

void SlideshowModule::buildOverlaysSection()
{
    addPanelSection(m_rightPanel, QStringLiteral("overlays"), tr("Overlays"),
                    {overlayRow(QStringLiteral("title"), tr("Title"), &SlideshowOptions::title),
                     overlayRow(QStringLiteral("caption"), tr("Caption"), &SlideshowOptions::caption),
                     overlayRow(QStringLiteral("fileName"), tr("File Name"), &SlideshowOptions::fileName),
                     overlayRow(QStringLiteral("rating"), tr("Rating Stars"), &SlideshowOptions::rating),
                     overlayRow(QStringLiteral("counter"), tr("Slide Counter"), &SlideshowOptions::counter),
                     optionSlider(QStringLiteral("fontSize"), tr("Text Size"), {8, 96, 0, 1, tr(" px")},
                                  &SlideshowOptions::fontSize),
                     formRow(tr("Text Colour"), new QWidget(),
                             optionColor(QStringLiteral("textColor"), &SlideshowOptions::textColor)),
                     optionCheck(QStringLiteral("textShadow"), tr("Soft Shadow"), &SlideshowOptions::textShadow)});
}

void SlideshowModule::buildBackdropAndTitlesSections()
{
    addPanelSection(m_rightPanel, QStringLiteral("backdrop"), tr("Backdrop"),
                    {formRow(tr("Background"), new QWidget(),
                             optionColor(QStringLiteral("backdrop"), &SlideshowOptions::backdrop))});
    addPanelSection(m_rightPanel, QStringLiteral("titles"), tr("Titles"),
                    {optionCheck(QStringLiteral("introScreen"), tr("Intro Screen (blank)"),
                                 &SlideshowOptions::introScreen),
                     optionCheck(QStringLiteral("endingScreen"), tr("Ending Screen (blank)"),
                                 &SlideshowOptions::endingScreen)});
}

// Playback, with the screen of the full-screen show: the combo is refilled
// with the screens at every refresh, and its first item is the main window's.
void SlideshowModule::buildPlaybackSection()
{
    auto *screens = new QComboBox();
    screens->setObjectName(controlName(QStringLiteral("screen")));
    m_screenCombo = screens;
    // The binder calls this as the combo's setter, so each refresh rebuilds the items and then
    // selects the stored screen. Clearing and refilling moves the current index, so it relies on
    // the refresh keeping change signals away from m_options.
    const auto fillScreens = [this](QComboBox *combo, int screen) {
        combo->clear();
        combo->addItem(tr("Same as the Main Window"));
        const QList<QScreen *> list = QGuiApplication::screens();
        for (int i = 0; i < list.size(); ++i) {
            const QScreen *shown = list.at(i);
            // Qt reports the size in device-independent pixels; times the ratio it becomes
            // physical pixels. A screen of 1280 by 720 at a ratio of 1.5 is listed as 1920 × 1080,
            // and rounding absorbs fractional ratios.
            const double ratio = shown->devicePixelRatio();
            combo->addItem(tr("Screen %1 (%2 × %3)")
                               .arg(i + 1)
                               .arg(std::lround(shown->size().width() * ratio))
                               .arg(std::lround(shown->size().height() * ratio)));
        }
        // Item 0 is the main window's entry, so screen 1 selects item 2. A stored screen that is
        // not connected shows item 0, matching the fallback in targetScreen, while
        // m_options.screen keeps its value and is selected again once that screen returns.
        combo->setCurrentIndex(screen >= 0 && screen < list.size() ? screen + 1 : 0);
    };
    // Reading back undoes the shift by one: item 0 stores -1, which targetScreen takes as no fixed
    // screen, and item 2 stores screen 1.
    m_binder.bind<QComboBox, int>(
        screens, &QComboBox::currentIndexChanged, fillScreens, [this] { return m_options.screen; },
        [this](int index) { m_options.screen = index - 1; });
    // Slide length and crossfade also feed the running time in the toolbar, which follows each
    // move of these sliders because the change cycle ends in syncControls.
    addPanelSection(m_rightPanel, QStringLiteral("playback"), tr("Playback"),
                    {optionSlider(QStringLiteral("slideDuration"), tr("Slide Length"), {0.5, 20.0, 1, 0.5, tr(" s")},
                                  &SlideshowOptions::slideDuration),
                     optionSlider(QStringLiteral("fadeDuration"), tr("Crossfade"), {0.0, 5.0, 1, 0.1, tr(" s")},
                                  &SlideshowOptions::fadeDuration),
                     optionCheck(QStringLiteral("shuffle"), tr("Random Order"), &SlideshowOptions::shuffle),
                     optionCheck(QStringLiteral("repeat"), tr("Repeat Slideshow"), &SlideshowOptions::repeat),
                     optionCheck(QStringLiteral("panZoom"), tr("Pan and Zoom"), &SlideshowOptions::panZoom),
                     formRow(tr("Play on"), screens)});
}

void SlideshowModule::buildRightPanel()
{
    auto *column = new PanelColumn(nullptr);
    column->setObjectName(QStringLiteral("slideshow.rightPanel"));
    // The member must be set before the sections are built, since each of them adds itself to
    // m_rightPanel.
    m_rightPanel = column;
    buildOptionsSection();
    buildLayoutSection();
    buildOverlaysSection();
    buildBackdropAndTitlesSections();
    buildPlaybackSection();

    // The two buttons below the sections.
    auto *preview = new QPushButton(tr("Preview"));
    preview->setObjectName(QStringLiteral("slideshow.previewPushButton"));
    preview->setToolTip(tr("Play the slideshow here, inside the window (Alt+Enter)"));
    // The button toggles, so a second click ends the embedded show, whereas the menu action with
    // the same tooltip calls playPreview and starts the show again.
    connect(preview, &QPushButton::clicked, this, &SlideshowModule::togglePreview);
    auto *play = new QPushButton(tr("Play"));
    play->setObjectName(QStringLiteral("slideshow.playPushButton"));
    play->setToolTip(tr("Play the slideshow full screen (Enter)"));
    play->setDefault(true);
    // This button does not follow the enabled state of the "play" action. playFullScreen makes its
    // own checks: it returns without a workspace and shows a message when there are no photos.
    connect(play, &QPushButton::clicked, this, &SlideshowModule::playFullScreen);
    column->addWidget(buttonRow({preview, play}));

    finishPanelColumn(column);
}

} // namespace pk::ui
