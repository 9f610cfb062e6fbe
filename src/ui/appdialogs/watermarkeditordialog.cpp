// The watermark editor's form, its choosers and its background preview.
#include "ui/appdialogs/watermarkeditordialog.h"

#include "image/imagebuffer.h"
#include "services/jsonpresetstore.h"
#include "ui/appdialogs/anchorgrid.h"
#include "ui/dialogs/pathprompt.h"
#include "ui/dialogs/valueprompt.h"
#include "ui/shell/messagebox.h"
#include "ui/theme/theme.h"
#include "ui/widgets/segmentedcontrol.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace pk::ui {

using pk::services::Watermark;

namespace {

// Builds the form for one watermark and keeps a preview of it up to date without blocking the GUI
// thread. Edits reach schedulePreview(), which refreshes the enabled controls and restarts a short
// timer; when it expires, renderPreview() reads the controls through watermark() and hands the
// copy to renderJob() on the thread pool. The finished image returns to the GUI thread and is
// shown only if its generation is still the current one. setWatermark() and watermark() are the
// two directions between the form and the value, so a new field has to be added to both.
std::function<void(int)> &previewJobGate()
{
    // One gate serves the whole process and is built on first use. Pool threads read it without a
    // lock, so changing it while a job runs would be a data race.
    static std::function<void(int)> gate;
    return gate;
}

constexpr int kSampleEdge = 520;

// Used when the caller passes a null sample. The size is that of a 3:2 landscape photo after the
// constructor's scaling, and fillRect() covers each pixel because a new QImage holds uninitialised
// memory.
QImage placeholderSample()
{
    QImage image(kSampleEdge, 346, QImage::Format_RGB888);
    QPainter painter(&image);
    QLinearGradient gradient(QPointF(0, 0), QPointF(image.width(), image.height()));
    gradient.setColorAt(0.0, Theme::colorFor(Theme::textDim, false));
    gradient.setColorAt(1.0, Theme::colorFor(Theme::panel, false));
    painter.fillRect(image.rect(), gradient);
    return image;
}

// The preview job: the watermark drawn on the sample, or the bare sample when
// the watermark draws nothing.
QImage renderJob(const Watermark &watermark, const QImage &sample, int generation)
{
    // The gate comes before any drawing, so a test that blocks here delays the whole job and can
    // let a later generation finish first.
    if (previewJobGate())
        previewJobGate()(generation);
    if (!watermark.isActive())
        return sample.convertToFormat(QImage::Format_RGB888);
    pk::image::ImageBuffer buffer = pk::image::ImageBuffer::fromQImage(sample);
    watermark.applyTo(buffer);
    return buffer.toQImage();
}

// A loaded value is clamped to the range and rounded to one decimal, so the form may hand back a
// slightly different number: with a range of 1 to 100, 0.4 becomes 1.0 and 12.34 becomes 12.3.
QDoubleSpinBox *numberBox(const QString &name, double low, double high, const QString &suffix)
{
    auto *box = new QDoubleSpinBox;
    box->setObjectName(name);
    box->setRange(low, high);
    box->setDecimals(1);
    box->setSuffix(suffix);
    return box;
}

} // namespace

void WatermarkEditorDialog::setPreviewJobGate(std::function<void(int generation)> gate)
{
    previewJobGate() = std::move(gate);
}

WatermarkEditorDialog::WatermarkEditorDialog(const Watermark &watermark, const QImage &sample,
                                             pk::services::JsonPresetStore *store, QWidget *parent)
    : QDialog(parent)
    , m_store(store)
{
    setObjectName(QStringLiteral("watermarkEditorDialog"));
    setWindowTitle(tr("Watermark Editor"));

    if (sample.isNull()) {
        m_sample = placeholderSample();
    } else {
        // The longer side becomes 520 and the ratio is kept, so 6000 x 4000 gives 520 x 346 and
        // 4000 x 6000 gives 346 x 520. Smaller photos are enlarged to the same bound.
        m_sample = sample.scaled(kSampleEdge, kSampleEdge, Qt::KeepAspectRatio,
                                 Qt::SmoothTransformation);
    }

    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    layout->addLayout(row, 1);

    m_previewLabel = new QLabel;
    m_previewLabel->setObjectName(QStringLiteral("watermark.preview"));
    m_previewLabel->setAlignment(Qt::AlignCenter);
    m_previewLabel->setMinimumSize(520, 390);
    m_previewLabel->setAutoFillBackground(true);
    QPalette palette = m_previewLabel->palette();
    palette.setColor(QPalette::Window, Theme::color(Theme::canvas));
    m_previewLabel->setPalette(palette);
    row->addWidget(m_previewLabel, 1);

    auto *column = new QVBoxLayout;
    row->addLayout(column);
    auto *form = new QFormLayout;
    form->setHorizontalSpacing(12);
    column->addLayout(form);
    column->addStretch(1);

    m_kind = new SegmentedControl;
    m_kind->setObjectName(QStringLiteral("watermark.kind"));
    // Segment positions are used directly as Watermark kind values when loading, reading and
    // enabling, so their order has to follow that enum.
    m_kind->addSegment(tr("None"));
    m_kind->addSegment(tr("Text"));
    m_kind->addSegment(tr("Image"));
    form->addRow(tr("Watermark:"), m_kind);

    m_text = new QLineEdit;
    m_text->setObjectName(QStringLiteral("watermark.text"));
    form->addRow(tr("Text:"), m_text);

    m_font = new QFontComboBox;
    m_font->setObjectName(QStringLiteral("watermark.fontFamily"));
    form->addRow(tr("Font:"), m_font);

    auto *styleRow = new QHBoxLayout;
    styleRow->setSpacing(14);
    m_bold = new QCheckBox(tr("Bold"));
    m_bold->setObjectName(QStringLiteral("watermark.bold"));
    m_italic = new QCheckBox(tr("Italic"));
    m_italic->setObjectName(QStringLiteral("watermark.italic"));
    m_shadow = new QCheckBox(tr("Shadow"));
    m_shadow->setObjectName(QStringLiteral("watermark.shadow"));
    styleRow->addWidget(m_bold);
    styleRow->addWidget(m_italic);
    styleRow->addWidget(m_shadow);
    styleRow->addStretch(1);
    form->addRow(tr("Style:"), styleRow);

    auto *colorRow = new QHBoxLayout;
    m_colorButton = new QPushButton;
    m_colorButton->setObjectName(QStringLiteral("watermark.color"));
    m_colorButton->setFixedWidth(48);
    m_colorButton->setToolTip(tr("Text colour"));
    colorRow->addWidget(m_colorButton);
    colorRow->addStretch(1);
    form->addRow(tr("Colour:"), colorRow);

    auto *imageRow = new QHBoxLayout;
    m_imagePath = new QLineEdit;
    m_imagePath->setObjectName(QStringLiteral("watermark.imagePath"));
    m_chooseImage = new QPushButton(tr("Choose..."));
    imageRow->addWidget(m_imagePath, 1);
    imageRow->addWidget(m_chooseImage);
    form->addRow(tr("Image:"), imageRow);

    m_opacity = numberBox(QStringLiteral("watermark.opacity"), 0, 100, tr(" %"));
    form->addRow(tr("Opacity:"), m_opacity);
    m_size = numberBox(QStringLiteral("watermark.size"), 1, 100, tr(" % of width"));
    form->addRow(tr("Size:"), m_size);

    auto *anchorRow = new QHBoxLayout;
    m_anchor = new AnchorGrid;
    m_anchor->setObjectName(QStringLiteral("watermark.anchor"));
    m_anchor->setFocusPolicy(Qt::StrongFocus);
    m_anchor->setAccessibleName(tr("Anchor"));
    m_anchor->setToolTip(tr("Which corner, edge or the centre of the photo the watermark sits at"));
    anchorRow->addWidget(m_anchor);
    anchorRow->addStretch(1);
    form->addRow(tr("Anchor:"), anchorRow);

    auto *insetRow = new QHBoxLayout;
    m_insetX = numberBox(QStringLiteral("watermark.insetX"), 0, 50, tr(" %"));
    m_insetY = numberBox(QStringLiteral("watermark.insetY"), 0, 50, tr(" %"));
    insetRow->addWidget(new QLabel(tr("Horizontal")));
    insetRow->addWidget(m_insetX);
    insetRow->addSpacing(12);
    insetRow->addWidget(new QLabel(tr("Vertical")));
    insetRow->addWidget(m_insetY);
    insetRow->addStretch(1);
    form->addRow(tr("Inset:"), insetRow);

    m_rotation = numberBox(QStringLiteral("watermark.rotation"), -180, 180, tr("°"));
    form->addRow(tr("Rotation:"), m_rotation);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    m_saveButton = buttons->addButton(tr("Save as Preset..."), QDialogButtonBox::ActionRole);
    m_saveButton->setObjectName(QStringLiteral("watermark.savePreset"));
    m_saveButton->setEnabled(m_store != nullptr);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_saveButton, &QPushButton::clicked, this, &WatermarkEditorDialog::savePreset);

    // Each start() restarts the countdown, so a burst gives one render: edits at 0, 30 and 60 ms
    // render once, at about 100 ms.
    m_previewTimer.setSingleShot(true);
    m_previewTimer.setInterval(40);
    connect(&m_previewTimer, &QTimer::timeout, this, &WatermarkEditorDialog::renderPreview);

    connect(m_kind, &SegmentedControl::currentChanged, this, &WatermarkEditorDialog::schedulePreview);
    connect(m_text, &QLineEdit::textChanged, this, &WatermarkEditorDialog::schedulePreview);
    connect(m_imagePath, &QLineEdit::textChanged, this, &WatermarkEditorDialog::schedulePreview);
    connect(m_font, &QFontComboBox::currentFontChanged, this,
            &WatermarkEditorDialog::schedulePreview);
    for (QCheckBox *box : {m_bold, m_italic, m_shadow})
        connect(box, &QCheckBox::toggled, this, &WatermarkEditorDialog::schedulePreview);
    for (QDoubleSpinBox *box : {m_opacity, m_size, m_insetX, m_insetY, m_rotation})
        connect(box, &QDoubleSpinBox::valueChanged, this, &WatermarkEditorDialog::schedulePreview);
    m_anchor->onChanged = [this] { schedulePreview(); };

    connect(m_colorButton, &QPushButton::clicked, this, &WatermarkEditorDialog::chooseColor);
    connect(m_chooseImage, &QPushButton::clicked, this, &WatermarkEditorDialog::chooseImage);

    setWatermark(watermark);
}

// A job may still be running when the dialog goes. It owns copies of its inputs, and the watcher
// dies with the dialog as its child, so the late result is dropped without touching the dialog.
WatermarkEditorDialog::~WatermarkEditorDialog() = default;

void WatermarkEditorDialog::schedulePreview()
{
    updateEnabledState();
    m_previewTimer.start();
}

// The setters emit change signals that each restart the timer, yet only one render follows, after
// control has returned to the event loop and the fields are in place.
void WatermarkEditorDialog::setWatermark(const Watermark &watermark)
{
    m_kind->setCurrentIndex(watermark.kind);
    m_text->setText(watermark.text);
    m_font->setCurrentFont(QFont(watermark.font));
    m_bold->setChecked(watermark.bold);
    m_italic->setChecked(watermark.italic);
    m_color = watermark.color;
    m_shadow->setChecked(watermark.shadow);
    m_imagePath->setText(QDir::toNativeSeparators(watermark.image));
    m_opacity->setValue(watermark.opacity);
    // The grid's cells run from 0 to 8; a stored -1 becomes 0 and 12 becomes 8. The field is
    // written directly, so the repaint is requested by hand.
    m_anchor->anchor = qBound(0, watermark.anchor, 8);
    m_anchor->update();
    m_insetX->setValue(watermark.insetX);
    m_insetY->setValue(watermark.insetY);
    m_size->setValue(watermark.size);
    m_rotation->setValue(watermark.rotation);

    // The colour has no input widget of its own: m_color holds the value and this icon is how the
    // form shows it. Both change only in this method.
    QPixmap swatch(32, 14);
    swatch.fill(m_color);
    m_colorButton->setIcon(QIcon(swatch));
    m_colorButton->setIconSize(QSize(32, 14));

    // Needed even though the setters above signal: Qt setters stay silent when the value is
    // unchanged, and the colour and anchor are not covered by them.
    schedulePreview();
}

// Reads disabled controls too, so switching from Text to Image and back keeps the text settings.
Watermark WatermarkEditorDialog::watermark() const
{
    Watermark result;
    const int kind = m_kind->currentIndex();
    // No selected segment (-1) counts as None, and an index past Image is held at Image.
    result.kind = kind < 0 ? int(Watermark::None) : qMin(kind, int(Watermark::Image));
    result.text = m_text->text();
    result.font = m_font->currentFont().family();
    result.bold = m_bold->isChecked();
    result.italic = m_italic->isChecked();
    result.color = m_color;
    result.shadow = m_shadow->isChecked();
    // The form shows native separators while the value uses forward slashes; trimming removes
    // blanks around a pasted path.
    result.image = QDir::fromNativeSeparators(m_imagePath->text().trimmed());
    result.opacity = m_opacity->value();
    result.insetX = m_insetX->value();
    result.insetY = m_insetY->value();
    result.size = m_size->value();
    result.rotation = m_rotation->value();
    result.anchor = m_anchor->anchor;
    return result;
}

void WatermarkEditorDialog::updateEnabledState()
{
    const int kind = m_kind->currentIndex();
    const bool text = kind == Watermark::Text;
    const bool image = kind == Watermark::Image;
    for (QWidget *widget : std::initializer_list<QWidget *>{m_text, m_font, m_bold, m_italic,
                                                            m_shadow, m_colorButton})
        widget->setEnabled(text);
    m_imagePath->setEnabled(image);
    m_chooseImage->setEnabled(image);
    for (QWidget *widget : std::initializer_list<QWidget *>{m_opacity, m_size, m_insetX, m_insetY,
                                                            m_rotation, m_anchor})
        widget->setEnabled(text || image);
}

void WatermarkEditorDialog::chooseColor()
{
    const QColor chosen = askForColor(this, m_color, tr("Watermark Colour"));
    if (!chosen.isValid())
        return;
    // A round trip through the whole value lets setWatermark() update the swatch and schedule the
    // preview along with the colour.
    Watermark current = watermark();
    current.color = chosen;
    setWatermark(current);
}

void WatermarkEditorDialog::chooseImage()
{
    const QString chosen = askForPath(PathKind::OpenFile, this, tr("Watermark Image"),
                                      m_imagePath->text(),
                                      tr("Images (*.png *.jpg *.jpeg *.tif *.tiff *.webp)"));
    if (chosen.isEmpty())
        return;
    m_imagePath->setText(QDir::toNativeSeparators(chosen));
}

void WatermarkEditorDialog::savePreset()
{
    QString name;
    if (!askForText(this, tr("Save Watermark"), tr("Preset name:"), &name))
        return;
    name = name.trimmed();
    if (name.isEmpty() || !m_store)
        return;
    // save() answers with a non-empty string on success; an empty one means failure, and
    // lastError() then has the reason. The preset holds what the controls show now, whether or not
    // the dialog is later accepted.
    if (!m_store->save(tr("User Watermarks"), name, watermark().toJson()).isEmpty())
        return;
    // A refused save is shown, so the user does not believe the preset exists.
    MessageBoxSpec spec;
    spec.objectName = QStringLiteral("watermark.saveFailed");
    spec.title = tr("Save Watermark");
    spec.text = tr("The preset could not be saved: %1").arg(m_store->lastError());
    spec.buttons = QStringList{tr("OK")};
    spec.icon = 2;
    execMessageBox(this, spec);
}

void WatermarkEditorDialog::renderPreview()
{
    const Watermark current = watermark();
    const QImage sample = m_sample;
    // Counting up before the start makes older running jobs stale at once. With jobs 4 and 5 in
    // flight, 4 is dropped whether it finishes before or after 5.
    const int generation = ++m_generation;
    auto *watcher = new QFutureWatcher<QImage>(this);
    // Connected before setFuture(), so a job that finishes quickly cannot be missed. With the
    // dialog as context the handler runs on the GUI thread, where m_generation is read and written
    // without a lock.
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, generation] {
        // Deletion is deferred to the event loop, so result() can still be read below, and a stale
        // job's watcher is freed as well.
        watcher->deleteLater();
        if (generation != m_generation)
            return; // overtaken by a newer render
        m_preview = watcher->result();
        m_previewLabel->setPixmap(QPixmap::fromImage(m_preview));
        Q_EMIT previewRendered();
    });
    watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), renderJob, current, sample,
                                         generation));
}

} // namespace pk::ui
