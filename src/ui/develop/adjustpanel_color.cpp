// The HSL / Color and Color Grading sections of the adjustment panel: the
// eight bands in tabs or, for black-and-white photos, the black-and-white mix
// with its automatic setting measured on the session's pool; and the four
// colour wheels shown three at once or one by one.
#include "ui/develop/adjustpanel.h"

#include "services/renderservice.h"
#include "ui/develop/developsession.h"
#include "ui/theme/icons.h"
#include "ui/widgets/colorwheelwidget.h"
#include "ui/widgets/panelsection.h"
#include "ui/widgets/segmentedcontrol.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace pk::ui {

using pk::develop::ColorGrading;
using pk::develop::ColorWheel;
using pk::develop::DevelopSettings;
using pk::develop::Treatment;

// Builds the three colour groups and the black-and-white group once; updateHslVisibility later
// shows and hides them, so no slider is recreated when the tab or treatment changes.
void AdjustPanel::buildHsl()
{
    auto [section, layout] = addSection(QStringLiteral("hsl"));
    QWidget *content = layout->parentWidget();

    m_hslTargetButton = new QToolButton;
    m_hslTargetButton->setObjectName(QStringLiteral("develop.hslTarget"));
    m_hslTargetButton->setIcon(Icons::icon(QStringLiteral("target")));
    m_hslTargetButton->setIconSize(QSize(14, 14));
    m_hslTargetButton->setToolTip(tr("Targeted adjustment: drag up or down on the picture"));
    m_hslTargetButton->setCheckable(true);
    m_hslTargetButton->setAutoRaise(true);
    section->addHeaderWidget(m_hslTargetButton);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 4);
    m_hslTabs = new SegmentedControl(content);
    // The segment order defines m_hslTab: updateHslVisibility compares the index with 0, 1, 2 and
    // 3 in this order.
    m_hslTabs->setObjectName(QStringLiteral("develop.hslTabs"));
    m_hslTabs->addSegment(tr("Hue"), QString(), QString());
    m_hslTabs->addSegment(tr("Saturation"), QString(), QString());
    m_hslTabs->addSegment(tr("Luminance"), QString(), QString());
    m_hslTabs->addSegment(tr("All"), QString(), QString());
    row->addWidget(m_hslTabs);
    row->addStretch(1);
    m_bwAutoButton = new QPushButton(tr("Auto"), content);
    m_bwAutoButton->setObjectName(QStringLiteral("develop.bwAuto"));
    m_bwAutoButton->setToolTip(tr("Set the black & white mix from the picture's colours"));
    row->addWidget(m_bwAutoButton);
    layout->addLayout(row);

    // Each key serves as the slider group passed to addGroup, as the object name's suffix and as
    // the key in m_hslGroups. updateHslVisibility looks the groups up by these literals and uses
    // the result unchecked, so a key must be changed in both places.
    const std::pair<QString, QString> groups[] = {{QStringLiteral("hue"), tr("Hue")},
                                                  {QStringLiteral("saturation"), tr("Saturation")},
                                                  {QStringLiteral("luminance"), tr("Luminance")},
                                                  {QStringLiteral("bw"), tr("Black & White Mix")}};
    for (const auto &[key, title] : groups) {
        auto *group = new QWidget(content);
        group->setObjectName(QStringLiteral("hslGroup.") + key);
        auto *groupLayout = new QVBoxLayout(group);
        groupLayout->setContentsMargins(0, 0, 0, 0);
        groupLayout->setSpacing(0);
        QWidget *caption = captionRow(title);
        // All four captions share this name on purpose: the lookup starts from one group at a time
        // and so finds that group's own caption.
        caption->setObjectName(QStringLiteral("hslCaption"));
        groupLayout->addWidget(caption);
        addGroup(groupLayout, QStringLiteral("hsl"), key);
        layout->addWidget(group);
        m_hslGroups.insert(key, group);
    }

    // The button's new checked state travels along as the signal's argument. setHslTargetChecked
    // does not cause clicked, so the module can set the button without getting the request back.
    connect(m_hslTargetButton, &QToolButton::clicked, this, &AdjustPanel::hslTargetRequested);
    // The tab is a matter of view: it is kept in the panel and makes no edit.
    connect(m_hslTabs, &SegmentedControl::currentChanged, this, [this](int index) {
        m_hslTab = index;
        m_hslTabs->setCurrentIndex(index);
        updateHslVisibility();
    });
    connect(m_bwAutoButton, &QPushButton::clicked, this, &AdjustPanel::autoBlackAndWhite);
    // Gives the groups their first visibility. It has to come last, because it uses every group,
    // the tabs, the Auto button and the section registered as "hsl".
    updateHslVisibility();
}

void AdjustPanel::setHslTargetChecked(bool on)
{
    m_hslTargetButton->setChecked(on);
}

// Derives the whole section's look from the treatment and the tab. In colour, tab 1 shows the
// saturation sliders alone and tab 3 shows all three colour groups; in black and white the mix
// replaces them. m_hslTab is left alone meanwhile, so a return to colour brings back the same tab.
void AdjustPanel::updateHslVisibility()
{
    // Read from the session, not from a control, so the session must already hold the new settings
    // when this is called.
    const bool bw = m_session->settings().treatment == Treatment::BlackWhite;
    const int t = m_hslTab;
    m_hslTabs->setVisible(!bw);
    m_bwAutoButton->setVisible(bw);
    m_hslGroups.value(QStringLiteral("hue"))->setVisible(!bw && (t == 0 || t == 3));
    m_hslGroups.value(QStringLiteral("saturation"))->setVisible(!bw && (t == 1 || t == 3));
    m_hslGroups.value(QStringLiteral("luminance"))->setVisible(!bw && (t == 2 || t == 3));
    m_hslGroups.value(QStringLiteral("bw"))->setVisible(bw);
    // Captions are needed just on the All tab, where three groups stand below each other;
    // elsewhere the tab or the section title names the group. std::as_const keeps the loop from
    // detaching the hash.
    for (QWidget *group : std::as_const(m_hslGroups)) {
        if (QWidget *caption = group->findChild<QWidget *>(QStringLiteral("hslCaption")))
            caption->setVisible(!bw && t == 3);
    }
    // Only the shown title changes; the layout is saved under the key "hsl".
    // Every live value of a gesture comes here, so an unchanged title is
    // left alone.
    PanelSection *section = m_sections.value(QStringLiteral("hsl"));
    const QString title = bw ? tr("B&W Mix") : tr("HSL / Color");
    if (section->title() != title)
        section->setTitle(title);
}

// Turns measured weights into slider values: 12.5 becomes 13, since std::round goes away from zero
// at halves, -140.2 becomes -100, and an infinite weight ends at the limit of its sign.
std::array<double, 8> AdjustPanel::mixFromWeights(const std::array<double, 8> &weights)
{
    std::array<double, 8> mix{};
    // NaN is sorted out before clamping, because std::clamp would let it through into the
    // settings.
    for (size_t i = 0; i < mix.size(); ++i)
        mix[i] = std::isnan(weights[i]) ? 0.0 : std::clamp(std::round(weights[i]), -100.0, 100.0);
    return mix;
}

// Starts the measurement and returns at once; the edit or the error message follows in the
// completion. Without a render service or a photo nothing is started.
void AdjustPanel::autoBlackAndWhite()
{
    pk::services::RenderService *renders = m_session->renderService();
    const pk::catalog::PhotoId photo = m_session->photo();
    if (!renders || photo == 0)
        return;
    // The request is a copy taken now and captured by value, so edits made while the worker runs
    // do not change what it measures.
    pk::services::RenderRequest request;
    request.filePath = m_session->sourcePath();
    request.settings = m_session->settings();

    // The worker writes both before the completion, which the session runs
    // on the GUI thread after the work, reads them.
    struct Outcome
    {
        std::array<double, 8> weights{};
        QString error;
    };
    // Both lambdas share ownership of the result, so it lives until the later of them is gone,
    // even if the panel is destroyed in between.
    auto outcome = std::make_shared<Outcome>();
    // Becomes null when the panel is destroyed, which the completion tests before touching any
    // member.
    QPointer<AdjustPanel> self(this);
    m_session->runInBackground(
        [renders, request, outcome](pk::image::CancelFlag cancel) {
            outcome->weights = renders->autoBlackAndWhite(request, nullptr, cancel, &outcome->error);
        },
        [self, photo, outcome] {
            // The mix of one picture must not be stored in another, so a result that arrives after
            // a photo change is dropped without a message. Coming back to the same photo in time
            // still lets it through, since the ids are compared at this moment.
            if (!self || self->m_session->photo() != photo)
                return;
            if (!outcome->error.isEmpty()) {
                // Eight zeros would wipe the mix: a failure stores nothing.
                Q_EMIT self->toastRequested(tr("The black & white mix could not be set: %1").arg(outcome->error));
                return;
            }
            const std::array<double, 8> mix = mixFromWeights(outcome->weights);
            // Writes the mix alone into the settings of this moment, so other adjustments made
            // during the measurement survive.
            self->m_session->applyEdit([mix](DevelopSettings &s) { s.bwMix = mix; }, tr("Auto Black & White Mix"));
        });
}

// Builds seven wheels for four settings: shadows, midtones and highlights have one in the combined
// view and one on a page of their own, global just the latter. Wheels of the same range edit the
// same member of ColorGrading.
void AdjustPanel::buildGrading()
{
    auto [section, layout] = addSection(QStringLiteral("grading"));
    Q_UNUSED(section);
    QWidget *content = layout->parentWidget();

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 4);
    m_gradingView = new SegmentedControl(content);
    m_gradingView->setObjectName(QStringLiteral("develop.gradingView"));
    m_gradingView->addSegment(tr("3-Way"), QString(), tr("Shadows, midtones and highlights together"));
    m_gradingView->addSegment(tr("Shadows"), QString(), QString());
    m_gradingView->addSegment(tr("Mid"), QString(), tr("Midtones"));
    m_gradingView->addSegment(tr("High"), QString(), tr("Highlights"));
    m_gradingView->addSegment(tr("Global"), QString(), QString());
    row->addWidget(m_gradingView);
    row->addStretch(1);
    layout->addLayout(row);

    m_gradingStack = new QStackedWidget(content);
    m_gradingStack->setObjectName(QStringLiteral("develop.gradingStack"));
    auto *threeWay = new QWidget;
    auto *grid = new QGridLayout(threeWay);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(4);
    struct Place
    {
        QString id;
        QString title;
        // The pointer to member tells bindWheel which wheel of the settings to write, so one
        // binding function serves all of them.
        ColorWheel ColorGrading::*member;
    };
    // Creates, binds and registers a wheel in one go. The "3way." prefix keeps the two wheels of a
    // range apart in m_wheels, where equal ids would replace each other.
    const auto makeWheel = [this](const Place &place, QWidget *parent) {
        auto *wheel = new ColorWheelWidget(place.title, parent);
        wheel->setObjectName(QStringLiteral("wheel.") + place.id);
        bindWheel(wheel, place.member);
        m_wheels.insert(place.id, wheel);
        return wheel;
    };
    const Place midtones{QStringLiteral("3way.midtones"), tr("Midtones"), &ColorGrading::midtones};
    ColorWheelWidget *wheel = makeWheel(midtones, threeWay);
    wheel->setFixedHeight(wheel->sizeHint().height() + 8);
    wheel->setMinimumWidth(130);
    wheel->setMaximumWidth(150);
    // Midtones spans both columns and is centred above shadows and highlights, which take one
    // column each in the row below.
    grid->addWidget(wheel, 0, 0, 1, 2, Qt::AlignHCenter);
    const Place lower[] = {{QStringLiteral("3way.shadows"), tr("Shadows"), &ColorGrading::shadows},
                           {QStringLiteral("3way.highlights"), tr("Highlights"), &ColorGrading::highlights}};
    for (int column = 0; column < 2; ++column) {
        wheel = makeWheel(lower[column], threeWay);
        wheel->setFixedHeight(wheel->sizeHint().height() + 8);
        grid->addWidget(wheel, 1, column);
    }
    // The combined view must be added first and the single pages in the order of the segments,
    // since the segment index is used directly as the page index: 0 is 3-Way, 4 is Global.
    m_gradingStack->addWidget(threeWay);

    const Place single[] = {{QStringLiteral("shadows"), tr("Shadows"), &ColorGrading::shadows},
                            {QStringLiteral("midtones"), tr("Midtones"), &ColorGrading::midtones},
                            {QStringLiteral("highlights"), tr("Highlights"), &ColorGrading::highlights},
                            {QStringLiteral("global"), tr("Global"), &ColorGrading::global}};
    for (const Place &place : single) {
        wheel = makeWheel(place, m_gradingStack);
        wheel->setFixedHeight(210);
        m_gradingStack->addWidget(wheel);
    }
    layout->addWidget(m_gradingStack);
    // A stacked widget asks for the space of its largest page, so the height is fixed to that of
    // the page shown at the start.
    m_gradingStack->setFixedHeight(m_gradingStack->currentWidget()->sizeHint().height());

    // Switching the view changes no settings; it selects the page and takes over its height.
    connect(m_gradingView, &SegmentedControl::currentChanged, this, [this](int index) {
        m_gradingStack->setCurrentIndex(index);
        // The section shrinks and grows with the view.
        if (QWidget *page = m_gradingStack->widget(index))
            m_gradingStack->setFixedHeight(page->sizeHint().height());
    });

    layout->addSpacing(4);
    // These sliders sit below the stack rather than on a page, so they stay visible in every view.
    addGroup(layout, QStringLiteral("grading"), QStringLiteral("balance"));
}

// Makes a drag on a wheel one edit, in the same begin, live and commit order as a slider row. A
// wheel that is not bound here would change on screen without reaching the settings.
void AdjustPanel::bindWheel(ColorWheelWidget *widget, ColorWheel ColorGrading::*member)
{
    connect(widget, &ColorWheelWidget::editingStarted, this, [this] { m_session->beginEdit(); });
    connect(widget, &ColorWheelWidget::wheelChanged, this, [this, member](const ColorWheel &wheel) {
        // The complete wheel value replaces the addressed member, while the other three wheels and
        // the remaining settings stay as they are.
        m_session->applyLive([member, wheel](DevelopSettings &s) { s.colorGrading.*member = wheel; });
    });
    connect(widget, &ColorWheelWidget::editingFinished, this, [this] { m_session->commitEdit(QString()); });
    // Records which member the widget edits; a member with two wheels therefore appears twice in
    // the list.
    m_wheelBindings.append({widget, member});
}

} // namespace pk::ui
