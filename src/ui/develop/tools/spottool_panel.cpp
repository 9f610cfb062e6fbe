// The spot tool's options panel (mode, size, feather, opacity, the
// visualisation switch and threshold, Reset and Done) and the edge map that
// the visualisation shows.
#include "spottool.h"

#include "ui/develop/developsession.h"
#include "ui/widgets/segmentedcontrol.h"
#include "ui/widgets/sliderrow.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace pk::ui {

using pk::develop::DevelopSettings;
using pk::develop::Spot;
using pk::develop::SpotMode;

namespace {

// Builds the tool's controls, keeps them in step with the tool's state, and computes the edge map.
// Control signals go to the tool's setters or, for size, feather and opacity, into live edits of
// the selected spot; syncPanel carries values the other way. Switching the visualisation on, a new
// threshold or a new image leads to refreshVisualization, which runs visualizationImage on the
// session's pool and keeps the result for painting.
SliderRow *makeSlider(const QString &label, const QString &name, double minimum, double maximum, double value,
                      QWidget *parent)
{
    auto *row = new SliderRow(label, parent);
    row->setObjectName(name);
    row->setRange(minimum, maximum);
    row->setDefaultValue(value);
    row->setValue(value);
    return row;
}

} // namespace

QWidget *SpotTool::optionsPanel()
{
    // A panel destroyed by its owner clears this QPointer, and the next call builds a new one.
    if (m_panel)
        return m_panel;
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("develop.spotOptions"));
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(8, 4, 8, 8);
    layout->setSpacing(4);

    auto *modeRow = new QHBoxLayout;
    m_modeControl = new SegmentedControl(panel);
    m_modeControl->setObjectName(QStringLiteral("develop.spotMode"));
    m_modeControl->addSegment(tr("Heal"), QStringLiteral("heal"));
    m_modeControl->addSegment(tr("Clone"), QStringLiteral("clone"));
    modeRow->addWidget(m_modeControl);
    modeRow->addStretch(1);
    layout->addLayout(modeRow);
    // Index 1 is Clone because of the order in which the segments were added; syncPanel relies on
    // the same order.
    connect(m_modeControl, &SegmentedControl::currentChanged, this,
            [this](int index) { setMode(index == 1 ? SpotMode::Clone : SpotMode::Heal); });

    m_sizeSlider = makeSlider(tr("Size"), QStringLiteral("develop.spotSize"), 1, 150, 15, panel);
    m_featherSlider = makeSlider(tr("Feather"), QStringLiteral("develop.spotFeather"), 0, 100, 50, panel);
    m_opacitySlider = makeSlider(tr("Opacity"), QStringLiteral("develop.spotOpacity"), 0, 100, 100, panel);
    layout->addWidget(m_sizeSlider);
    layout->addWidget(m_featherSlider);
    layout->addWidget(m_opacitySlider);
    // Size is the one slider whose value is converted for the spot: 15 becomes a radius of 0.015.
    sliderGesture(
        m_sizeSlider, [](Spot &spot, double value) { spot.radius = value / 1000.0; }, &m_size);
    sliderGesture(
        m_featherSlider, [](Spot &spot, double value) { spot.feather = value; }, &m_feather);
    sliderGesture(
        m_opacitySlider, [](Spot &spot, double value) { spot.opacity = value; }, &m_opacity);

    m_visualizeCheck = new QCheckBox(tr("Visualize Spots"), panel);
    m_visualizeCheck->setObjectName(QStringLiteral("develop.spotVisualize"));
    layout->addWidget(m_visualizeCheck);
    // clicked is not emitted by setChecked, so syncPanel does not lead back into setVisualize;
    // toggled would be.
    connect(m_visualizeCheck, &QCheckBox::clicked, this, [this](bool on) { setVisualize(on); });

    m_thresholdSlider = makeSlider(tr("Threshold"), QStringLiteral("develop.spotThreshold"), 0, 100, 50, panel);
    layout->addWidget(m_thresholdSlider);
    connect(m_thresholdSlider, &SliderRow::valueChanged, this, [this](double value) { setThreshold(value); });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *reset = new QPushButton(tr("Reset"), panel);
    reset->setToolTip(tr("Remove every spot of this photo"));
    connect(reset, &QPushButton::clicked, this, [this] { removeAll(); });
    auto *done = new QPushButton(tr("Done"), panel);
    connect(done, &QPushButton::clicked, this, [this] { Q_EMIT closeRequested(); });
    buttons->addWidget(reset);
    buttons->addWidget(done);
    layout->addLayout(buttons);

    // Set once all controls exist, because syncPanel takes a non-null m_panel as proof that it can
    // use them.
    m_panel = panel;
    syncPanel();
    return panel;
}

// Ties a slider to a value of the tool and to the same value of the selected spot. Start, changes
// and finish map to beginEdit, applyLive and commitEdit, so a slider drag is one history step. The
// connection keeps the member pointer, so it must point into this tool.
void SpotTool::sliderGesture(SliderRow *slider, std::function<void(Spot &, double)> setter, double *member)
{
    connect(slider, &SliderRow::editingStarted, this, [this] {
        if (validSelection())
            m_session->beginEdit();
    });
    connect(slider, &SliderRow::valueChanged, this, [this, setter, member](double value) {
        *member = value;
        // Without a selection only the tool's value changes, and the next spot takes it.
        if (validSelection()) {
            const int index = m_selected;
            m_session->applyLive([index, setter, value](DevelopSettings &settings) {
                if (index < settings.spots.size())
                    setter(settings.spots[index], value);
            });
        }
        updateView();
    });
    connect(slider, &SliderRow::editingFinished, this, [this] {
        if (validSelection())
            m_session->commitEdit(tr("Spot Removal"));
    });
}

void SpotTool::syncPanel()
{
    // The control pointers are plain and die with the panel; only m_panel clears itself, so it
    // must be tested before they are used.
    if (!m_panel)
        return;
    // The selected spot's values replace the tool's, so an edit made elsewhere shows in the
    // sliders.
    if (validSelection())
        takeOverSpot(m_session->settings().spots.at(m_selected));
    // The controls' setters never signal, so nothing here feeds back.
    m_modeControl->setCurrentIndex(m_mode == SpotMode::Clone ? 1 : 0);
    m_sizeSlider->setValue(m_size);
    m_featherSlider->setValue(m_feather);
    m_opacitySlider->setValue(m_opacity);
    m_visualizeCheck->setChecked(m_visualize);
    m_thresholdSlider->setValue(m_threshold);
    m_thresholdSlider->setEnabled(m_visualize);
}

void SpotTool::setVisualize(bool on)
{
    if (on == m_visualize)
        return;
    m_visualize = on;
    // Until the first job ends the map stays null and paint() leaves it out.
    if (on)
        refreshVisualization();
    else
        m_visualization = QImage();
    syncPanel();
    // hint() returns another text while the visualisation is on.
    Q_EMIT hintChanged();
    updateView();
}

void SpotTool::setThreshold(double threshold)
{
    // std::clamp would pass a NaN through, since comparisons with it are false. Infinities are
    // refused here too, not clamped.
    if (!std::isfinite(threshold))
        return;
    m_threshold = std::clamp(threshold, 0.0, 100.0);
    if (m_visualize)
        refreshVisualization();
    syncPanel();
}

void SpotTool::refreshVisualization()
{
    if (m_visualizationBusy) {
        m_visualizationPending = true;
        return;
    }
    if (!m_session)
        return;
    // The copy shares its pixels, and Qt detaches whoever writes to a shared image, so the worker
    // reads a stable picture.
    const QImage image = m_session->image();
    // Returning before the busy flag is set matters: no completion would come to clear it.
    if (image.isNull())
        return;
    m_visualizationBusy = true;
    // This run already takes the current image and threshold, so earlier requests are met by it.
    m_visualizationPending = false;
    ++m_visualizationRuns;
    auto result = std::make_shared<QImage>();
    m_session->runInBackground(
        [image, threshold = m_threshold, result](pk::image::CancelFlag) {
            *result = visualizationImage(image, threshold);
        },
        [guard = QPointer<SpotTool>(this), result] {
            if (!guard)
                return;
            // Cleared before the test below, so switching off during a job does not leave the tool
            // busy for good.
            guard->m_visualizationBusy = false;
            if (!guard->m_visualize)
                return;
            // Shown even when another run is pending, so the map keeps following a long threshold
            // drag.
            guard->m_visualization = *result;
            guard->updateView();
            if (guard->m_visualizationPending)
                guard->refreshVisualization();
        });
}

// The box means come from a summed-area table of the luma in doubles (exact
// for any picture size here), four lookups a pixel, so the cost does not grow
// with the window. Only the table rows that the current output row's window
// still needs are kept, in a ring of 2r + 2 rows built just ahead of it: a
// whole table of a 3840 x 2160 picture would take 66 MB and most of the time
// would go to faulting its pages in.
QImage SpotTool::visualizationImage(const QImage &image, double threshold)
{
    if (image.isNull())
        return {};
    // Both formats store a pixel as one QRgb, which the casts of the scan lines below depend on.
    const QImage rgb = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
        ? image
        : image.convertToFormat(QImage::Format_RGB32);
    const int w = rgb.width();
    const int h = rgb.height();
    // 3840 x 2160 gives 3840 / 160 = 24, a window of 49 x 49 pixels; a longer side under 480 gives
    // 2.
    const int r = std::max(2, std::max(w, h) / 160);
    const double t = std::min(threshold, 100.0);
    // Threshold 0 gives 25 grey levels, 50 gives 13 and 100 gives 1, so a higher threshold marks
    // fainter specks.
    const double limit = (100.0 - std::max(t, 0.0)) * 0.24 + 1.0;

    // The weights add up to 32, so the shift by 5 brings the result back to 0..255.
    const auto luma = [](QRgb p) { return (11 * qRed(p) + 16 * qGreen(p) + 5 * qBlue(p)) >> 5; };

    // Table row k (0..h) holds the sums over image rows 0..k-1 and columns
    // 0..x-1 at index x; it lives in ring slot k % ringRows.
    const std::size_t stride = std::size_t(w) + 1;
    // A window reads table rows y - r and y + r + 1, and those with the rows between make 2r + 2.
    // With r = 2 that is six, so building the bottom row never overwrites the top one.
    const int ringRows = 2 * r + 2;
    // The zeros serve as table row 0, the empty sum, which buildUpTo reads but does not build.
    std::vector<double> ring(stride * std::size_t(ringRows), 0.0);
    const auto tableRow = [&](int k) { return ring.data() + std::size_t(k % ringRows) * stride; };
    int built = 0; // table rows 0..built are ready
    const auto buildUpTo = [&](int k) {
        for (; built < k; ++built) {
            const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(built));
            const double *above = tableRow(built);
            double *row = tableRow(built + 1);
            double run = 0.0;
            row[0] = 0.0;
            for (int x = 0; x < w; ++x) {
                run += luma(line[x]);
                // The sum above plus this line so far: lumas 1 2 over 3 4 give the table rows 0 1
                // 3 and 0 4 10.
                row[x + 1] = above[x + 1] + run;
            }
        }
    };

    QImage out(w, h, QImage::Format_RGB32);
    const QRgb white = qRgb(255, 255, 255);
    const QRgb black = qRgb(0, 0, 0);
    for (int y = 0; y < h; ++y) {
        // The window is half-open and cut at the picture's edges. At y = 0 with r = 2 it covers
        // rows 0 to 2, and the mean divides by those three, so borders are not pulled towards
        // black.
        const int y0 = std::max(0, y - r);
        const int y1 = std::min(h, y + r + 1);
        // Must come before the row is read. y1 never falls as y grows, so the rows are built in
        // order and once each.
        buildUpTo(y1);
        const double *top = tableRow(y0);
        const double *bottom = tableRow(y1);
        const double rows = double(y1 - y0);
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        auto *target = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int x0 = std::max(0, x - r);
            const int x1 = std::min(w, x + r + 1);
            // top[x0] is subtracted twice, within bottom[x0] and top[x1], and so added back. In
            // the small table above, the pixel 4 alone is 10 - 4 - 3 + 1 = 4.
            const double sum = bottom[x1] - bottom[x0] - top[x1] + top[x0];
            const double mean = sum / (double(x1 - x0) * rows);
            // The absolute difference marks dark and bright specks alike. The limit is at least 1,
            // so an even area stays black.
            target[x] = std::abs(double(luma(line[x])) - mean) >= limit ? white : black;
        }
    }
    return out;
}

} // namespace pk::ui
