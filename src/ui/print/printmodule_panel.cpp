// The Print module's layout panel: six sections of controls bound to the
// print settings and the module's options, and the two print buttons.
// Every control is bound through the module's panel binder: it writes its
// field and runs the change cycle, and syncControls refreshes the binder so
// the controls show the model again.
#include "services/namingtemplate.h"
#include "services/workspace.h"
#include "ui/output/colorbutton.h"
#include "ui/print/printmodule.h"
#include "ui/theme/theme.h"
#include "ui/widgets/panelcolumn.h"
#include "ui/widgets/panelsection.h"
#include "ui/widgets/segmentedcontrol.h"
#include "ui/widgets/sliderrow.h"
#include "ui/widgets/tokenedit.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace pk::ui {

namespace {

constexpr double kMinCellSide = 9.0;
constexpr double kMinCustomSide = 36.0;

// Lengths the panel writes are kept to the nearest 1/1,000,000 pt.
double roundMicro(double points)
{
    return std::round(points * 1e6) / 1e6;
}

double lengthStep(int units)
{
    switch (units) {
    case 0:
        return 0.05;
    case 1:
        return 0.1;
    default:
        return 1.0;
    }
}

QList<TokenEdit::Token> captionTokens()
{
    pk::services::NamingValues sample;
    sample.fileName = QStringLiteral("IMG_1234");
    sample.extension = QStringLiteral("jpg");
    sample.captureTime = QDateTime(QDate(2026, 11, 11), QTime(10, 30), QTimeZone::utc());
    sample.title = QStringLiteral("Harbour at Dawn");
    sample.rating = 4;
    sample.camera = QStringLiteral("Camera");
    sample.width = 6000;
    sample.height = 4000;
    sample.folderName = QStringLiteral("2026-11-11");
    QList<TokenEdit::Token> tokens;
    const QList<pk::services::NamingTemplate::TokenInfo> infos = pk::services::NamingTemplate::tokens();
    for (const pk::services::NamingTemplate::TokenInfo &info : infos) {
        QString key = info.token;
        if (key.startsWith(QLatin1Char('{')) && key.endsWith(QLatin1Char('}')))
            key = key.mid(1, key.size() - 2);
        TokenEdit::Token token;
        token.key = key;
        token.label = info.label;
        token.example = pk::services::NamingTemplate::parse(info.token).render(sample, 0, 1);
        tokens.append(token);
    }
    return tokens;
}

} // namespace

void PrintModule::buildRightPanel()
{
    auto *column = new PanelColumn();
    column->setObjectName(QStringLiteral("print.rightPanel"));
    m_rightPanel = column;
    const QString prefix = QStringLiteral("print.");
    const auto cycle = [this] { changeCycle(); };

    const auto makeCheck = [&](const QString &name, const QString &label, std::function<bool()> getter,
                               std::function<void(bool)> setter) {
        auto *box = new QCheckBox(label);
        box->setObjectName(prefix + name);
        return m_binder.check(box, std::move(getter), std::move(setter));
    };
    const auto makeSlider = [&](const QString &name, const QString &label, double minimum, double maximum,
                                int decimals, double step, const QString &suffix, std::function<double()> getter,
                                std::function<void(double)> setter) {
        auto *slider = new SliderRow(label);
        slider->setObjectName(prefix + name);
        slider->setRange(minimum, maximum);
        slider->setDecimals(decimals);
        slider->setStep(step);
        slider->setSuffix(suffix);
        slider->setValueWidth(60);
        return m_binder.slider(slider, std::move(getter), std::move(setter));
    };
    // A length in points shown in the chosen units: the getter gives points,
    // the row shows and reports units, the setter takes points.
    const auto makeLengthSlider = [&](const QString &name, const QString &label, std::function<double()> maximum,
                                      std::function<double()> getter, std::function<void(double)> setter) {
        auto *slider = new SliderRow(label);
        slider->setObjectName(prefix + name);
        slider->setValueWidth(60);
        const auto show = [this, maximum](SliderRow *row, double points) {
            const int units = m_options.units;
            const double perUnit = PrintPreviewWidget::pointsPerUnit(units);
            row->setDecimals(PrintPreviewWidget::unitDecimals(units));
            row->setRange(0.0, std::max(maximum(), 1.0) / perUnit);
            row->setStep(lengthStep(units));
            row->setSuffix(QLatin1Char(' ') + PrintPreviewWidget::unitSuffix(units));
            row->setValue(points / perUnit);
        };
        return m_binder.bind<SliderRow, double>(slider, &SliderRow::valueChanged, show, std::move(getter),
                                                [this, setter](double value) {
                                                    setter(roundMicro(
                                                        PrintPreviewWidget::pointsPerUnit(m_options.units) * value));
                                                });
    };
    const auto makeCombo = [&](const QString &name, const QStringList &items, std::function<int()> getter,
                               std::function<void(int)> setter) {
        auto *combo = new QComboBox();
        combo->setObjectName(prefix + name);
        combo->addItems(items);
        return m_binder.combo(combo, std::move(getter), std::move(setter));
    };
    const auto makeMarginSlider = [&](const QString &name, const QString &label,
                                      double pk::services::PrintSettings::*field, bool horizontal) {
        return makeLengthSlider(
            name, label,
            [this, horizontal] {
                const QSizeF page = pageSizePoints();
                return (horizontal ? page.width() : page.height()) / 2.0 - kMinCellSide;
            },
            [this, field] { return m_settings.*field; }, [this, field](double value) { m_settings.*field = value; });
    };
    const auto makeSection = [&](const QString &key, const QString &title, const QList<QWidget *> &widgets) {
        auto *section = new PanelSection(title);
        section->setObjectName(prefix + key + QStringLiteral("Section"));
        section->setStateKey(key);
        section->setContent(sectionBody(widgets));
        column->addSection(section);
        return section;
    };
    const auto makeSubheading = [](const QString &text) {
        auto *label = new QLabel(text);
        label->setFont(Theme::boldFont());
        return label;
    };

    // Layout Style.
    auto *style = new SegmentedControl();
    style->setObjectName(prefix + QStringLiteral("style"));
    style->addSegment(tr("Single Image"));
    style->addSegment(tr("Contact Sheet"));
    connect(style, &SegmentedControl::currentChanged, this, [this, cycle](int index) {
        const auto next = index != 0 ? pk::services::PrintSettings::ContactSheet
                                     : pk::services::PrintSettings::SingleImage;
        if (next == m_settings.style)
            return;
        m_settings.style = next;
        const bool sheet = next == pk::services::PrintSettings::ContactSheet;
        m_settings.rows = sheet ? m_options.lastRows : 1;
        m_settings.columns = sheet ? m_options.lastColumns : 1;
        cycle();
    });
    m_binder.onRefresh([this, style] {
        const QSignalBlocker blocker(style);
        style->setCurrentIndex(m_settings.style == pk::services::PrintSettings::ContactSheet ? 1 : 0);
    });
    makeSection(QStringLiteral("style"), tr("Layout Style"), {style});

    // Image Settings.
    QList<QWidget *> image;
    image << makeCheck(
        QStringLiteral("zoomToFill"), tr("Zoom to Fill"), [this] { return m_settings.zoomToFill; },
        [this](bool on) { m_settings.zoomToFill = on; });
    image << makeCheck(
        QStringLiteral("rotateToFit"), tr("Rotate to Fit"), [this] { return m_settings.rotateToFit; },
        [this](bool on) { m_settings.rotateToFit = on; });
    image << makeCheck(
        QStringLiteral("repeatOne"), tr("Repeat One Photo per Page"), [this] { return m_options.repeatOne; },
        [this](bool on) { m_options.repeatOne = on; });
    image << makeLengthSlider(
        QStringLiteral("photoBorder"), tr("Photo Border"), [] { return 72.0; },
        [this] { return m_settings.photoBorder; }, [this](double value) { m_settings.photoBorder = value; });
    QCheckBox *stroke = makeCheck(
        QStringLiteral("stroke"), tr("Stroke Border"), [this] { return m_settings.strokeWidth > 0.0; },
        [this](bool on) {
            if (on) {
                m_settings.strokeWidth = m_options.strokeWidth;
            } else {
                if (m_settings.strokeWidth > 0.0)
                    m_options.strokeWidth = m_settings.strokeWidth;
                m_settings.strokeWidth = 0.0;
            }
        });
    auto *strokeColor = new ColorButton();
    strokeColor->setObjectName(prefix + QStringLiteral("strokeColor"));
    connect(strokeColor, &ColorButton::colorChanged, this, [this, cycle](const QColor &color) {
        m_settings.strokeColor = color;
        cycle();
    });
    image << formRow(QString(), stroke, strokeColor);
    SliderRow *strokeWidth = makeSlider(
        QStringLiteral("strokeWidth"), tr("Width"), 0.1, 20.0, 1, 0.5, tr(" pt"),
        [this] { return m_settings.strokeWidth > 0.0 ? m_settings.strokeWidth : m_options.strokeWidth; },
        [this](double value) {
            m_options.strokeWidth = value;
            if (m_settings.strokeWidth > 0.0)
                m_settings.strokeWidth = value;
        });
    image << strokeWidth;
    m_binder.onRefresh([this, strokeColor, strokeWidth] {
        const QSignalBlocker blocker(strokeColor);
        strokeColor->setColor(m_settings.strokeColor);
        const bool on = m_settings.strokeWidth > 0.0;
        strokeColor->setEnabled(on);
        strokeWidth->setEnabled(on);
    });
    makeSection(QStringLiteral("image"), tr("Image Settings"), image);

    // Layout.
    QList<QWidget *> layout;
    layout << formRow(tr("Ruler Units"),
                      makeCombo(QStringLiteral("units"),
                                {tr("Inches"), tr("Centimeters"), tr("Millimeters"), tr("Points")},
                                [this] { return m_options.units; }, [this](int index) { m_options.units = index; }));
    layout << makeSubheading(tr("Margins"));
    layout << makeMarginSlider(QStringLiteral("marginLeft"), tr("Left"), &pk::services::PrintSettings::marginLeft,
                               true);
    layout << makeMarginSlider(QStringLiteral("marginRight"), tr("Right"),
                               &pk::services::PrintSettings::marginRight, true);
    layout << makeMarginSlider(QStringLiteral("marginTop"), tr("Top"), &pk::services::PrintSettings::marginTop,
                               false);
    layout << makeMarginSlider(QStringLiteral("marginBottom"), tr("Bottom"),
                               &pk::services::PrintSettings::marginBottom, false);
    layout << makeSubheading(tr("Page Grid"));
    SliderRow *rows = makeSlider(
        QStringLiteral("rows"), tr("Rows"), 1, 15, 0, 1, QString(), [this] { return double(m_settings.rows); },
        [this](double value) {
            m_settings.rows = int(std::lround(value));
            m_options.lastRows = m_settings.rows;
        });
    SliderRow *columns = makeSlider(
        QStringLiteral("columns"), tr("Columns"), 1, 15, 0, 1, QString(),
        [this] { return double(m_settings.columns); },
        [this](double value) {
            m_settings.columns = int(std::lround(value));
            m_options.lastColumns = m_settings.columns;
        });
    layout << rows << columns;
    layout << makeSubheading(tr("Cell Spacing"));
    SliderRow *spacingV = makeLengthSlider(
        QStringLiteral("spacingV"), tr("Vertical"), [this] { return pageSizePoints().height() * 0.25; },
        [this] { return m_settings.spacingV; }, [this](double value) { m_settings.spacingV = value; });
    SliderRow *spacingH = makeLengthSlider(
        QStringLiteral("spacingH"), tr("Horizontal"), [this] { return pageSizePoints().width() * 0.25; },
        [this] { return m_settings.spacingH; }, [this](double value) { m_settings.spacingH = value; });
    layout << spacingV << spacingH;
    layout << makeSubheading(tr("Cell Size"));
    layout << makeCheck(
        QStringLiteral("autoCellSize"), tr("Fit Cells to Page"), [this] { return m_settings.autoCellSize; },
        [this](bool on) {
            if (on) {
                m_settings.autoCellSize = true;
                m_options.keepSquare = false;
                return;
            }
            // The cells keep the size they had.
            m_settings.cellWidth = roundMicro(m_printLayout.cellSize.width());
            m_settings.cellHeight = roundMicro(m_printLayout.cellSize.height());
            m_settings.autoCellSize = false;
        });
    SliderRow *cellHeight = makeLengthSlider(
        QStringLiteral("cellHeight"), tr("Height"), [this] { return pageSizePoints().height(); },
        [this] { return m_settings.autoCellSize ? m_printLayout.cellSize.height() : m_settings.cellHeight; },
        [this](double value) {
            const double side = roundMicro(std::max(value, kMinCellSide));
            m_settings.cellHeight = side;
            if (m_options.keepSquare)
                m_settings.cellWidth = side;
        });
    SliderRow *cellWidth = makeLengthSlider(
        QStringLiteral("cellWidth"), tr("Width"), [this] { return pageSizePoints().width(); },
        [this] { return m_settings.autoCellSize ? m_printLayout.cellSize.width() : m_settings.cellWidth; },
        [this](double value) {
            const double side = roundMicro(std::max(value, kMinCellSide));
            m_settings.cellWidth = side;
            if (m_options.keepSquare)
                m_settings.cellHeight = side;
        });
    layout << cellHeight << cellWidth;
    layout << makeCheck(
        QStringLiteral("keepSquare"), tr("Keep Square"), [this] { return m_options.keepSquare; },
        [this](bool on) {
            m_options.keepSquare = on;
            if (!on)
                return;
            const QSizeF cell = m_settings.autoCellSize ? m_printLayout.cellSize
                                                        : QSizeF(m_settings.cellWidth, m_settings.cellHeight);
            const double side = roundMicro(std::max(std::min(cell.width(), cell.height()), kMinCellSide));
            m_settings.autoCellSize = false;
            m_settings.cellWidth = side;
            m_settings.cellHeight = side;
        });
    m_binder.onRefresh([this, rows, columns, spacingV, spacingH, cellHeight, cellWidth] {
        const bool sheet = m_settings.style == pk::services::PrintSettings::ContactSheet;
        rows->setEnabled(sheet);
        columns->setEnabled(sheet);
        spacingV->setEnabled(sheet && m_settings.rows > 1);
        spacingH->setEnabled(sheet && m_settings.columns > 1);
        cellHeight->setEnabled(!m_settings.autoCellSize);
        cellWidth->setEnabled(!m_settings.autoCellSize);
    });
    makeSection(QStringLiteral("layout"), tr("Layout"), layout);

    // Guides.
    QList<QWidget *> guides;
    guides << makeCheck(
        QStringLiteral("showGuidesBox"), tr("Show Guides"), [this] { return m_options.showGuides; },
        [this](bool on) { m_options.showGuides = on; });
    guides << makeCheck(
        QStringLiteral("guideRulers"), tr("Rulers"), [this] { return m_options.rulers; },
        [this](bool on) { m_options.rulers = on; });
    QCheckBox *guideMargins = makeCheck(
        QStringLiteral("guideMargins"), tr("Margins and Gutters"), [this] { return m_options.guideMargins; },
        [this](bool on) { m_options.guideMargins = on; });
    QCheckBox *guideCells = makeCheck(
        QStringLiteral("guideCells"), tr("Image Cells"), [this] { return m_options.guideCells; },
        [this](bool on) { m_options.guideCells = on; });
    QCheckBox *guideDimensions = makeCheck(
        QStringLiteral("guideDimensions"), tr("Dimensions"), [this] { return m_options.guideDimensions; },
        [this](bool on) { m_options.guideDimensions = on; });
    guides << guideMargins << guideCells << guideDimensions;
    m_binder.onRefresh([this, guideMargins, guideCells, guideDimensions] {
        for (QCheckBox *box : {guideMargins, guideCells, guideDimensions})
            box->setEnabled(m_options.showGuides);
    });
    makeSection(QStringLiteral("guides"), tr("Guides"), guides);

    // Page.
    QList<QWidget *> page;
    auto *pageColor = new ColorButton();
    pageColor->setObjectName(prefix + QStringLiteral("pageColor"));
    connect(pageColor, &ColorButton::colorChanged, this, [this, cycle](const QColor &color) {
        m_settings.pageColor = color;
        cycle();
    });
    page << formRow(tr("Background"), new QWidget(), pageColor);
    page << makeCheck(
        QStringLiteral("identity"), tr("Identity Plate"), [this] { return !m_settings.identityText.isEmpty(); },
        [this](bool on) {
            if (on) {
                if (m_options.identityText.isEmpty()) {
                    pk::services::Workspace *ws = workspace();
                    m_options.identityText = ws ? ws->catalogName() : tr("Orlenta");
                }
                m_settings.identityText = m_options.identityText;
            } else {
                if (!m_settings.identityText.isEmpty())
                    m_options.identityText = m_settings.identityText;
                m_settings.identityText.clear();
            }
        });
    auto *identityText = new QLineEdit();
    identityText->setObjectName(prefix + QStringLiteral("identityText"));
    identityText->setPlaceholderText(tr("Text printed on every page"));
    connect(identityText, &QLineEdit::textChanged, this, [this, cycle](const QString &text) {
        m_options.identityText = text;
        m_settings.identityText = text;
        cycle();
    });
    page << identityText;
    SliderRow *identitySize = makeSlider(
        QStringLiteral("identitySize"), tr("Size"), 6, 72, 0, 1, tr(" pt"), [this] { return m_settings.identitySize; },
        [this](double value) { m_settings.identitySize = value; });
    page << identitySize;
    QWidget *identityPosition = formRow(
        tr("Position"), makeCombo(
                            QStringLiteral("identityPosition"), {tr("Top of the Page"), tr("Bottom of the Page")},
                            [this] { return m_settings.identityAtTop ? 0 : 1; },
                            [this](int index) { m_settings.identityAtTop = index == 0; }));
    page << identityPosition;
    page << makeCheck(
        QStringLiteral("pageNumbers"), tr("Page Numbers"), [this] { return m_settings.pageNumbers; },
        [this](bool on) { m_settings.pageNumbers = on; });
    page << makeCheck(
        QStringLiteral("cropMarks"), tr("Crop Marks"), [this] { return m_settings.cropMarks; },
        [this](bool on) { m_settings.cropMarks = on; });
    page << makeCheck(
        QStringLiteral("caption"), tr("Photo Info"), [this] { return m_settings.showCaption; },
        [this](bool on) { m_settings.showCaption = on; });
    auto *captionTemplate = new TokenEdit();
    captionTemplate->setObjectName(prefix + QStringLiteral("captionTemplate"));
    captionTemplate->setTokens(captionTokens());
    captionTemplate->setExampleVisible(false);
    connect(captionTemplate, &TokenEdit::templateChanged, this, [this, cycle](const QString &text) {
        m_settings.captionTemplate = text;
        cycle();
    });
    page << captionTemplate;
    SliderRow *captionSize = makeSlider(
        QStringLiteral("captionSize"), tr("Size"), 5, 24, 0, 1, tr(" pt"), [this] { return m_settings.captionSize; },
        [this](double value) { m_settings.captionSize = value; });
    page << captionSize;
    m_binder.onRefresh(
        [this, pageColor, identityText, identitySize, identityPosition, captionTemplate, captionSize] {
            {
                const QSignalBlocker blocker(pageColor);
                pageColor->setColor(m_settings.pageColor);
            }
            const bool plate = !m_settings.identityText.isEmpty();
            const QString text = plate ? m_settings.identityText : m_options.identityText;
            if (identityText->text() != text) {
                const QSignalBlocker blocker(identityText);
                identityText->setText(text);
            }
            identityText->setEnabled(plate);
            identitySize->setEnabled(plate);
            identityPosition->setEnabled(plate);
            if (captionTemplate->templateText() != m_settings.captionTemplate) {
                const QSignalBlocker blocker(captionTemplate);
                captionTemplate->setTemplateText(m_settings.captionTemplate);
            }
            captionTemplate->setEnabled(m_settings.showCaption);
            captionSize->setEnabled(m_settings.showCaption);
        });
    makeSection(QStringLiteral("page"), tr("Page"), page);

    // Print Job.
    QList<QWidget *> job;
    job << formRow(tr("Print to"), makeCombo(
                                       QStringLiteral("target"), {tr("Printer"), tr("PDF File"), tr("JPEG Files")},
                                       [this] { return int(m_options.target); },
                                       [this](int index) { m_options.target = PrintTarget(index); }));
    job << makeSlider(
        QStringLiteral("resolution"), tr("Resolution"), 72, 720, 0, 10, tr(" ppi"),
        [this] { return double(m_settings.resolution); },
        [this](double value) { m_settings.resolution = int(std::lround(value)); });
    job << makeCheck(
        QStringLiteral("sharpen"), tr("Print Sharpening"), [this] { return m_settings.sharpenMedia != 0; },
        [this](bool on) {
            if (on) {
                m_settings.sharpenMedia = m_options.sharpenMedia;
            } else {
                if (m_settings.sharpenMedia >= 2)
                    m_options.sharpenMedia = m_settings.sharpenMedia;
                m_settings.sharpenMedia = 0;
            }
        });
    QComboBox *sharpenAmount = makeCombo(
        QStringLiteral("sharpenAmount"), {tr("Low"), tr("Standard"), tr("High")},
        [this] { return std::clamp(m_settings.sharpenAmount, 0, 2); },
        [this](int index) { m_settings.sharpenAmount = index; });
    job << formRow(tr("Amount"), sharpenAmount);
    QComboBox *sharpenMedia = makeCombo(
        QStringLiteral("sharpenMedia"), {tr("Matte Paper"), tr("Glossy Paper")},
        [this] {
            const int media = m_settings.sharpenMedia >= 2 ? m_settings.sharpenMedia : m_options.sharpenMedia;
            return media == 2 ? 0 : 1;
        },
        [this](int index) {
            const int media = index == 0 ? 2 : 3;
            m_options.sharpenMedia = media;
            if (m_settings.sharpenMedia != 0)
                m_settings.sharpenMedia = media;
        });
    job << formRow(tr("Media Type"), sharpenMedia);
    auto *colorManagement = new QComboBox();
    colorManagement->setObjectName(prefix + QStringLiteral("colorManagement"));
    connect(colorManagement, &QComboBox::activated, this, [this, colorManagement, cycle](int index) {
        const QString kind = colorManagement->itemData(index).toString();
        if (kind == QLatin1String("other")) {
            chooseIccProfile();
        } else if (kind == QLatin1String("printer")) {
            m_settings.iccProfile.clear();
            cycle();
        }
    });
    job << formRow(tr("Colour"), colorManagement);
    QWidget *intent = formRow(tr("Intent"), makeCombo(
                                                QStringLiteral("intent"),
                                                {tr("Perceptual"), tr("Relative Colorimetric")},
                                                [this] { return std::clamp(m_settings.renderingIntent, 0, 1); },
                                                [this](int index) { m_settings.renderingIntent = index; }));
    job << intent;
    SliderRow *jpegQuality = makeSlider(
        QStringLiteral("jpegQuality"), tr("JPEG Quality"), 1, 100, 0, 1, QString(),
        [this] { return double(m_options.jpegQuality); },
        [this](double value) { m_options.jpegQuality = int(std::lround(value)); });
    QCheckBox *customFileSize = makeCheck(
        QStringLiteral("customFileSize"), tr("Custom File Dimensions"), [this] { return m_options.customFileSize; },
        [this](bool on) { m_options.customFileSize = on; });
    SliderRow *customWidth = makeLengthSlider(
        QStringLiteral("customWidth"), tr("Width"), [] { return 2880.0; }, [this] { return m_options.customWidth; },
        [this](double value) { m_options.customWidth = std::max(value, kMinCustomSide); });
    SliderRow *customHeight = makeLengthSlider(
        QStringLiteral("customHeight"), tr("Height"), [] { return 2880.0; },
        [this] { return m_options.customHeight; },
        [this](double value) { m_options.customHeight = std::max(value, kMinCustomSide); });
    QLabel *note = noteLabel(QString());
    note->setObjectName(prefix + QStringLiteral("note"));
    job << jpegQuality << customFileSize << customWidth << customHeight << note;
    m_binder.onRefresh([this, colorManagement, intent, jpegQuality, customFileSize, customWidth, customHeight,
                         sharpenAmount, sharpenMedia, note] {
        {
            const QSignalBlocker blocker(colorManagement);
            colorManagement->clear();
            colorManagement->addItem(tr("Managed by Printer"), QStringLiteral("printer"));
            const bool profile = !m_settings.iccProfile.isEmpty();
            if (profile) {
                colorManagement->addItem(QFileInfo(m_settings.iccProfile).completeBaseName(),
                                         QStringLiteral("profile"));
                colorManagement->setItemData(1, QDir::toNativeSeparators(m_settings.iccProfile), Qt::ToolTipRole);
            }
            colorManagement->addItem(tr("Other…"), QStringLiteral("other"));
            colorManagement->setCurrentIndex(profile ? 1 : 0);
        }
        intent->setVisible(!m_settings.iccProfile.isEmpty());
        const bool jpeg = m_options.target == JpegFiles;
        jpegQuality->setVisible(jpeg);
        customFileSize->setVisible(jpeg);
        customWidth->setVisible(jpeg && m_options.customFileSize);
        customHeight->setVisible(jpeg && m_options.customFileSize);
        sharpenAmount->setEnabled(m_settings.sharpenMedia != 0);
        sharpenMedia->setEnabled(m_settings.sharpenMedia != 0);
        const QSizeF size = pageSizePoints();
        if (jpeg) {
            note->setText(tr("Each page becomes a JPEG of %1 × %2 pixels.")
                              .arg(qRound(size.width() / 72.0 * m_settings.resolution))
                              .arg(qRound(size.height() / 72.0 * m_settings.resolution)));
        } else {
            const int units = m_options.units;
            note->setText(tr("Page: %1, %2 × %3 %4.")
                              .arg(m_pageLayout.pageSize().name(),
                                   PrintPreviewWidget::formatLength(size.width(), units),
                                   PrintPreviewWidget::formatLength(size.height(), units),
                                   PrintPreviewWidget::unitSuffix(units)));
        }
    });
    makeSection(QStringLiteral("job"), tr("Print Job"), job);

    // The print buttons at the foot of the column.
    auto *foot = new QWidget();
    auto *footLayout = new QHBoxLayout(foot);
    footLayout->setContentsMargins(8, 8, 8, 8);
    footLayout->setSpacing(8);
    auto *printOne = new QPushButton(tr("Print One"), foot);
    printOne->setObjectName(prefix + QStringLiteral("printOneButton"));
    printOne->setToolTip(tr("Print one copy on the current printer without showing the print dialog"));
    auto *print = new QPushButton(tr("Printer…"), foot);
    print->setObjectName(prefix + QStringLiteral("printButton"));
    print->setDefault(true);
    footLayout->addWidget(printOne);
    footLayout->addWidget(print);
    connect(printOne, &QPushButton::clicked, action(QStringLiteral("printOne")), &QAction::trigger);
    connect(print, &QPushButton::clicked, action(QStringLiteral("print")), &QAction::trigger);
    m_printOneButton = printOne;
    m_printButton = print;
    column->addWidget(foot);

    finishPanelColumn(column);
}

} // namespace pk::ui
