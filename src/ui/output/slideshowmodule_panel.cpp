// The Slideshow module's right panel: six sections of controls, each bound to
// one field of the module's options, and the Preview and Play buttons. A
// control writes its field and runs the module's change cycle; the module's
// syncControls shows every field again through the refresh functions the
// controls register, with no change signals while it does.
#include "ui/output/slideshowmodule.h"

#include "ui/output/colorbutton.h"
#include "ui/widgets/panelsection.h"
#include "ui/widgets/sliderrow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>

#include <cmath>

namespace pk::ui {

void SlideshowModule::buildRightPanel()
{
    auto *column = new PanelColumn(nullptr);
    column->setObjectName(QStringLiteral("slideshow.rightPanel"));
    m_rightPanel = column;

    const auto name = [](const QString &key) -> QString { return QStringLiteral("slideshow.") + key; };
    const auto makeCheck = [&](const QString &key, const QString &label, bool SlideshowOptions::*field) {
        auto *box = new QCheckBox(label);
        box->setObjectName(name(key));
        connect(box, &QCheckBox::toggled, this, [this, field](bool on) {
            m_options.*field = on;
            handleOptionsChanged();
        });
        m_refreshers.append([this, box, field] {
            const QSignalBlocker blocker(box);
            box->setChecked(m_options.*field);
        });
        return box;
    };
    const auto makeSlider = [&](const QString &key, const QString &label, double minimum, double maximum,
                                int decimals, double step, const QString &suffix, double SlideshowOptions::*field) {
        auto *row = new SliderRow(label);
        row->setObjectName(name(key));
        row->setRange(minimum, maximum);
        row->setDecimals(decimals);
        row->setStep(step);
        row->setSuffix(suffix);
        row->setValueWidth(56);
        connect(row, &SliderRow::valueChanged, this, [this, field](double value) {
            m_options.*field = value;
            handleOptionsChanged();
        });
        m_refreshers.append([this, row, field] { row->setValue(m_options.*field); });
        return row;
    };
    const auto makeColorButton = [&](const QString &key, QColor SlideshowOptions::*field) {
        auto *button = new ColorButton();
        button->setObjectName(name(key));
        connect(button, &ColorButton::colorChanged, this, [this, field](const QColor &color) {
            m_options.*field = color;
            handleOptionsChanged();
        });
        m_refreshers.append([this, button, field] { button->setColor(m_options.*field); });
        return button;
    };
    const auto makeMarginSlider = [&](const QString &key, const QString &label, double SlideshowOptions::*field) {
        auto *row = new SliderRow(label);
        row->setObjectName(name(key));
        row->setRange(0, 400);
        row->setDecimals(0);
        row->setStep(4);
        row->setSuffix(tr(" px"));
        row->setValueWidth(56);
        connect(row, &SliderRow::valueChanged, this, [this, field](double value) {
            if (m_options.linkMargins)
                m_options.marginLeft = m_options.marginTop = m_options.marginRight = m_options.marginBottom = value;
            else
                m_options.*field = value;
            handleOptionsChanged();
        });
        m_refreshers.append([this, row, field] { row->setValue(m_options.*field); });
        return row;
    };
    const QStringList positions{tr("Top Left"),    tr("Top Centre"),    tr("Top Right"),
                                tr("Bottom Left"), tr("Bottom Centre"), tr("Bottom Right")};
    const auto makeOverlayRow = [&](const QString &key, const QString &label, SlideOverlay SlideshowOptions::*field) {
        auto *box = new QCheckBox(label);
        box->setObjectName(name(key));
        connect(box, &QCheckBox::toggled, this, [this, field](bool on) {
            (m_options.*field).show = on;
            handleOptionsChanged();
        });
        auto *combo = new QComboBox();
        combo->setObjectName(name(key) + QStringLiteral("Position"));
        combo->addItems(positions);
        connect(combo, &QComboBox::currentIndexChanged, this, [this, field](int index) {
            if (index < 0)
                return;
            (m_options.*field).position = index;
            handleOptionsChanged();
        });
        m_refreshers.append([this, box, combo, field] {
            const QSignalBlocker boxBlocker(box);
            const QSignalBlocker comboBlocker(combo);
            box->setChecked((m_options.*field).show);
            combo->setCurrentIndex((m_options.*field).position);
            combo->setEnabled((m_options.*field).show);
        });
        return formRow(QString(), box, combo);
    };
    const auto makeSection = [&](const QString &key, const QString &title, const QList<QWidget *> &widgets) {
        auto *section = new PanelSection(title);
        section->setStateKey(key);
        section->setContent(sectionBody(widgets));
        column->addSection(section);
    };

    // Options.
    auto *strokeColor = makeColorButton(QStringLiteral("strokeColor"), &SlideshowOptions::strokeColor);
    auto *strokeWidth = makeSlider(QStringLiteral("strokeWidth"), tr("Width"), 0.5, 40.0, 1, 0.5, tr(" px"),
                                   &SlideshowOptions::strokeWidth);
    m_refreshers.append([this, strokeColor, strokeWidth] {
        strokeColor->setEnabled(m_options.strokeBorder);
        strokeWidth->setEnabled(m_options.strokeBorder);
    });
    makeSection(QStringLiteral("options"), tr("Options"),
                {makeCheck(QStringLiteral("zoomToFill"), tr("Zoom to Fill Frame"), &SlideshowOptions::zoomToFill),
                 formRow(QString(),
                         makeCheck(QStringLiteral("strokeBorder"), tr("Stroke Border"),
                                   &SlideshowOptions::strokeBorder),
                         strokeColor),
                 strokeWidth});

    // Layout.
    makeSection(QStringLiteral("layout"), tr("Layout"),
                {makeMarginSlider(QStringLiteral("marginLeft"), tr("Left"), &SlideshowOptions::marginLeft),
                 makeMarginSlider(QStringLiteral("marginRight"), tr("Right"), &SlideshowOptions::marginRight),
                 makeMarginSlider(QStringLiteral("marginTop"), tr("Top"), &SlideshowOptions::marginTop),
                 makeMarginSlider(QStringLiteral("marginBottom"), tr("Bottom"), &SlideshowOptions::marginBottom),
                 makeCheck(QStringLiteral("linkMargins"), tr("Link All"), &SlideshowOptions::linkMargins),
                 noteLabel(tr("Margins are in pixels of a 1080-pixel-high screen and scale with the screen."))});

    // Overlays.
    makeSection(QStringLiteral("overlays"), tr("Overlays"),
                {makeOverlayRow(QStringLiteral("title"), tr("Title"), &SlideshowOptions::title),
                 makeOverlayRow(QStringLiteral("caption"), tr("Caption"), &SlideshowOptions::caption),
                 makeOverlayRow(QStringLiteral("fileName"), tr("File Name"), &SlideshowOptions::fileName),
                 makeOverlayRow(QStringLiteral("rating"), tr("Rating Stars"), &SlideshowOptions::rating),
                 makeOverlayRow(QStringLiteral("counter"), tr("Slide Counter"), &SlideshowOptions::counter),
                 makeSlider(QStringLiteral("fontSize"), tr("Text Size"), 8, 96, 0, 1, tr(" px"),
                            &SlideshowOptions::fontSize),
                 formRow(tr("Text Colour"), new QWidget(),
                         makeColorButton(QStringLiteral("textColor"), &SlideshowOptions::textColor)),
                 makeCheck(QStringLiteral("textShadow"), tr("Soft Shadow"), &SlideshowOptions::textShadow)});

    // Backdrop.
    makeSection(QStringLiteral("backdrop"), tr("Backdrop"),
                {formRow(tr("Background"), new QWidget(),
                         makeColorButton(QStringLiteral("backdrop"), &SlideshowOptions::backdrop))});

    // Titles.
    makeSection(QStringLiteral("titles"), tr("Titles"),
                {makeCheck(QStringLiteral("introScreen"), tr("Intro Screen (blank)"), &SlideshowOptions::introScreen),
                 makeCheck(QStringLiteral("endingScreen"), tr("Ending Screen (blank)"),
                           &SlideshowOptions::endingScreen)});

    // Playback, with the screen of the full-screen show.
    auto *screens = new QComboBox();
    screens->setObjectName(name(QStringLiteral("screen")));
    m_screenCombo = screens;
    connect(screens, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0)
            return;
        m_options.screen = index - 1;
        handleOptionsChanged();
    });
    m_refreshers.append([this, screens] {
        const QSignalBlocker blocker(screens);
        screens->clear();
        screens->addItem(tr("Same as the Main Window"));
        const QList<QScreen *> list = QGuiApplication::screens();
        for (int i = 0; i < list.size(); ++i) {
            const QScreen *screen = list.at(i);
            const double ratio = screen->devicePixelRatio();
            screens->addItem(tr("Screen %1 (%2 × %3)")
                                 .arg(i + 1)
                                 .arg(std::lround(screen->size().width() * ratio))
                                 .arg(std::lround(screen->size().height() * ratio)));
        }
        const int screen = m_options.screen;
        screens->setCurrentIndex(screen >= 0 && screen < list.size() ? screen + 1 : 0);
    });
    makeSection(QStringLiteral("playback"), tr("Playback"),
                {makeSlider(QStringLiteral("slideDuration"), tr("Slide Length"), 0.5, 20.0, 1, 0.5, tr(" s"),
                            &SlideshowOptions::slideDuration),
                 makeSlider(QStringLiteral("fadeDuration"), tr("Crossfade"), 0.0, 5.0, 1, 0.1, tr(" s"),
                            &SlideshowOptions::fadeDuration),
                 makeCheck(QStringLiteral("shuffle"), tr("Random Order"), &SlideshowOptions::shuffle),
                 makeCheck(QStringLiteral("repeat"), tr("Repeat Slideshow"), &SlideshowOptions::repeat),
                 makeCheck(QStringLiteral("panZoom"), tr("Pan and Zoom"), &SlideshowOptions::panZoom),
                 formRow(tr("Play on"), screens)});

    // The two buttons below the sections.
    auto *buttons = new QWidget();
    auto *layout = new QHBoxLayout(buttons);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);
    auto *preview = new QPushButton(tr("Preview"), buttons);
    preview->setObjectName(QStringLiteral("slideshow.previewPushButton"));
    preview->setToolTip(tr("Play the slideshow here, inside the window (Alt+Enter)"));
    connect(preview, &QPushButton::clicked, this, &SlideshowModule::togglePreview);
    auto *play = new QPushButton(tr("Play"), buttons);
    play->setObjectName(QStringLiteral("slideshow.playPushButton"));
    play->setToolTip(tr("Play the slideshow full screen (Enter)"));
    play->setDefault(true);
    connect(play, &QPushButton::clicked, this, &SlideshowModule::playFullScreen);
    layout->addWidget(preview);
    layout->addWidget(play);
    column->addWidget(buttons);

    finishPanelColumn(column);
}

} // namespace pk::ui
