// The Print module's layout panel: six sections of controls bound to the
// print settings and the module's options, one function each, and the two
// print buttons. Every control is bound through the module's panel binder:
// it writes its field and runs the change cycle, and syncControls refreshes
// the binder so the controls show the model again.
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
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace pk::ui {

namespace {

// In points, so the smallest cell side is an eighth of an inch.
constexpr double kMinCellSide = 9.0;
// In points, half an inch, and it applies to the sides of a custom JPEG page.
constexpr double kMinCustomSide = 36.0;

// Lengths the panel writes are kept to the nearest 1/1,000,000 pt.
double roundMicro(double points)
{
    // Converting from inches or centimetres and back leaves small floating point errors. A result
    // such as 72.0000000001 is stored as plain 72, so the stored length does not drift.
    return std::round(points * 1e6) / 1e6;
}

// The unit numbers are the positions in the Ruler Units combo: 0 inches, 1 centimetres, 2
// millimetres and 3 points. The last two share the step of one whole unit.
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

// Forms the object name or binder key of a control, so "rows" becomes "print.rows".
QString controlName(const QString &key)
{
    return QStringLiteral("print.") + key;
}

QLabel *subheading(const QString &text)
{
    auto *label = new QLabel(text);
    label->setFont(Theme::boldFont());
    return label;
}

// The look of a print slider row of whole or decimal numbers.
SliderLook look(double minimum, double maximum, int decimals, double step, const QString &suffix = QString())
{
    return SliderLook{minimum, maximum, decimals, step, suffix, 60};
}

QList<TokenEdit::Token> captionTokens()
{
    pk::services::NamingValues sample;
    // Made-up values that give each token an example in the editor without needing an open catalog
    // or a photo.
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
        // The editor takes keys without braces, so a token written as "{name}" becomes "name". A
        // token lacking either brace is passed on whole.
        if (key.startsWith(QLatin1Char('{')) && key.endsWith(QLatin1Char('}')))
            key = key.mid(1, key.size() - 2);
        TokenEdit::Token token;
        token.key = key;
        token.label = info.label;
        // The example is rendered from info.token, braces included, because the template parser
        // needs the token as it is written in a template rather than the shortened key.
        token.example = pk::services::NamingTemplate::parse(info.token).render(sample, 0, 1);
        tokens.append(token);
    }
    return tokens;
}

} // namespace

// A length in points shown in the chosen units: the getter gives points,
// the row shows and reports units, the setter takes points.
SliderRow *PrintModule::lengthSlider(const QString &key, const QString &label, std::function<double()> maximum,
                                     std::function<double()> getter, std::function<void(double)> setter)
{
    // The show function sets the range, decimals, step and suffix of the units.
    SliderRow *slider = PanelBinder::makeSlider(controlName(key), label, look(0.0, 100.0, 0, 1.0));
    // Runs at every refresh and reads the units and the maximum afresh, so a change of units or
    // page size reaches the slider without rebinding it. The range is set before the value so that
    // a value valid only in the new range is not limited by the old one. At 72 points to the inch,
    // a stored 36 pt shows as 0.5.
    const auto show = [this, maximum](SliderRow *row, double points) {
        const int units = m_options.units;
        const double perUnit = PrintPreviewWidget::pointsPerUnit(units);
        row->setDecimals(PrintPreviewWidget::unitDecimals(units));
        // The maximum is taken as at least one point, so a very small page cannot leave the slider
        // with an empty or reversed range.
        row->setRange(0.0, std::max(maximum(), 1.0) / perUnit);
        row->setStep(lengthStep(units));
        row->setSuffix(QLatin1Char(' ') + PrintPreviewWidget::unitSuffix(units));
        row->setValue(points / perUnit);
    };
    return m_binder.bind<SliderRow, double>(slider, &SliderRow::valueChanged, show, std::move(getter),
                                            [this, setter](double value) {
                                                // The reverse of the show function: 0.5 inches comes
                                                // back as 36 points. The model thus holds points
                                                // whatever the units, and switching units changes
                                                // only what is displayed.
                                                setter(roundMicro(PrintPreviewWidget::pointsPerUnit(m_options.units) *
                                                                  value));
                                            });
}

// A page margin, at most half the page less the smallest cell.
SliderRow *PrintModule::marginSlider(const QString &key, const QString &label,
                                     double pk::services::PrintSettings::*field, bool horizontal)
{
    return lengthSlider(
        key, label,
        [this, horizontal] {
            const QSizeF page = pageSizePoints();
            // On a page 612 pt wide the limit is 612 / 2 - 9 = 297 pt, so the left and right
            // margins together can take at most 594 pt and 18 pt remain.
            return (horizontal ? page.width() : page.height()) / 2.0 - kMinCellSide;
        },
        [this, field] { return m_settings.*field; }, [this, field](double value) { m_settings.*field = value; });
}

QCheckBox *PrintModule::settingsCheck(const QString &key, const QString &label,
                                      bool pk::services::PrintSettings::*field)
{
    // The binder is given the address of m_settings. This stays valid because setSettings assigns
    // into the same object instead of replacing it.
    return m_binder.newCheck(controlName(key), label, &m_settings, field);
}

QCheckBox *PrintModule::optionsCheck(const QString &key, const QString &label, bool PrintOptions::*field)
{
    return m_binder.newCheck(controlName(key), label, &m_options, field);
}

// Single image or contact sheet; a sheet gets back the grid it had.
void PrintModule::buildStyleSection()
{
    auto *style = new SegmentedControl();
    style->setObjectName(controlName(QStringLiteral("style")));
    style->addSegment(tr("Single Image"));
    style->addSegment(tr("Contact Sheet"));
    // This control is wired by hand instead of through the binder, so it has to run changeCycle
    // itself. Choosing the style already in use returns early and leaves the state unmarked.
    connect(style, &SegmentedControl::currentChanged, this, [this](int index) {
        const auto next = index != 0 ? pk::services::PrintSettings::ContactSheet
                                     : pk::services::PrintSettings::SingleImage;
        if (next == m_settings.style)
            return;
        m_settings.style = next;
        const bool sheet = next == pk::services::PrintSettings::ContactSheet;
        // With 5 and 4 remembered, changing to a single image gives a grid of 1 by 1, and changing
        // back restores 5 rows and 4 columns. The remembered values are only read here.
        m_settings.rows = sheet ? m_options.lastRows : 1;
        m_settings.columns = sheet ? m_options.lastColumns : 1;
        changeCycle();
    });
    m_binder.onRefresh([this, style] {
        // Without the blocker, showing the model's style would emit currentChanged and run the
        // handler above.
        const QSignalBlocker blocker(style);
        style->setCurrentIndex(m_settings.style == pk::services::PrintSettings::ContactSheet ? 1 : 0);
    });
    addPanelSection(m_rightPanel, QStringLiteral("style"), tr("Layout Style"), {style});
}

// Fitting, repeating and the border of each photo. The stroke check box
// remembers the last width in the options while the stroke is off.
void PrintModule::buildImageSection()
{
    // There is no separate flag for the stroke: a width above zero means it is on. Turning off a
    // 2.5 pt stroke stores 2.5 in the options and 0 in the settings, and turning it on copies 2.5
    // back.
    QCheckBox *stroke = m_binder.newCheck(
        controlName(QStringLiteral("stroke")), tr("Stroke Border"), [this] { return m_settings.strokeWidth > 0.0; },
        [this](bool on) {
            if (on) {
                m_settings.strokeWidth = m_options.strokeWidth;
            } else {
                // The check keeps a second switching off from replacing the remembered width with
                // zero.
                if (m_settings.strokeWidth > 0.0)
                    m_options.strokeWidth = m_settings.strokeWidth;
                m_settings.strokeWidth = 0.0;
            }
        });
    auto *strokeColor = new ColorButton();
    strokeColor->setObjectName(controlName(QStringLiteral("strokeColor")));
    m_binder.bindMember(strokeColor, &ColorButton::colorChanged, &ColorButton::setColor, &m_settings,
                        &pk::services::PrintSettings::strokeColor);
    // While the stroke is off, the slider shows the remembered width rather than zero, which lies
    // below its range.
    SliderRow *strokeWidth = m_binder.newSlider(
        controlName(QStringLiteral("strokeWidth")), tr("Width"), look(0.1, 20.0, 1, 0.5, tr(" pt")),
        [this] { return m_settings.strokeWidth > 0.0 ? m_settings.strokeWidth : m_options.strokeWidth; },
        [this](double value) {
            // The width is always remembered but reaches the settings only while the stroke is on.
            // Writing it unconditionally would turn the stroke on, since the width is also the
            // switch.
            m_options.strokeWidth = value;
            if (m_settings.strokeWidth > 0.0)
                m_settings.strokeWidth = value;
        });
    m_binder.onRefresh([this, strokeColor, strokeWidth] {
        const bool on = m_settings.strokeWidth > 0.0;
        strokeColor->setEnabled(on);
        strokeWidth->setEnabled(on);
    });
    addPanelSection(
        m_rightPanel, QStringLiteral("image"), tr("Image Settings"),
        {settingsCheck(QStringLiteral("zoomToFill"), tr("Zoom to Fill"), &pk::services::PrintSettings::zoomToFill),
         settingsCheck(QStringLiteral("rotateToFit"), tr("Rotate to Fit"),
                       &pk::services::PrintSettings::rotateToFit),
         optionsCheck(QStringLiteral("repeatOne"), tr("Repeat One Photo per Page"), &PrintOptions::repeatOne),
         lengthSlider(
             QStringLiteral("photoBorder"), tr("Photo Border"), [] { return 72.0; },
             [this] { return m_settings.photoBorder; }, [this](double value) { m_settings.photoBorder = value; }),
         formRow(QString(), stroke, strokeColor), strokeWidth});
}

// Units, margins and the contact sheet's grid, spacing and cell size.
void PrintModule::buildLayoutSection()
{
    // Each grid slider writes the count and its remembered copy together, which is what the style
    // control restores later. The slider reports a double, so the value is rounded to a whole
    // count.
    const auto gridSlider = [this](const QString &key, const QString &label, int pk::services::PrintSettings::*count,
                                   int PrintOptions::*last) {
        return m_binder.newSlider(
            controlName(key), label, look(1, 15, 0, 1), [this, count] { return double(m_settings.*count); },
            [this, count, last](double value) {
                m_settings.*count = int(std::lround(value));
                m_options.*last = m_settings.*count;
            });
    };
    SliderRow *rows = gridSlider(QStringLiteral("rows"), tr("Rows"), &pk::services::PrintSettings::rows,
                                 &PrintOptions::lastRows);
    SliderRow *columns = gridSlider(QStringLiteral("columns"), tr("Columns"), &pk::services::PrintSettings::columns,
                                    &PrintOptions::lastColumns);
    // The gap can be at most a quarter of the page side, or 198 pt on a page 792 pt high. The
    // limit is a function because the page size can change after the panel is built.
    SliderRow *spacingV = lengthSlider(
        QStringLiteral("spacingV"), tr("Vertical"), [this] { return pageSizePoints().height() * 0.25; },
        [this] { return m_settings.spacingV; }, [this](double value) { m_settings.spacingV = value; });
    SliderRow *spacingH = lengthSlider(
        QStringLiteral("spacingH"), tr("Horizontal"), [this] { return pageSizePoints().width() * 0.25; },
        [this] { return m_settings.spacingH; }, [this](double value) { m_settings.spacingH = value; });
    // A cell side the user sets; Keep Square sets the other side with it.
    const auto cellSlider = [this](const QString &key, const QString &label, bool height) {
        return lengthSlider(
            key, label,
            [this, height] { return height ? pageSizePoints().height() : pageSizePoints().width(); },
            [this, height] {
                // With fitted cells the stored width and height are not in use, so the slider
                // shows the size the last layout worked out. The layout must therefore be up to
                // date before the controls are refreshed.
                const QSizeF cell = m_settings.autoCellSize ? m_printLayout.cellSize
                                                            : QSizeF(m_settings.cellWidth, m_settings.cellHeight);
                return height ? cell.height() : cell.width();
            },
            [this, height](double value) {
                // The slider can go down to zero, but the stored side cannot: a value of 0 becomes
                // 9 pt.
                const double side = roundMicro(std::max(value, kMinCellSide));
                (height ? m_settings.cellHeight : m_settings.cellWidth) = side;
                if (m_options.keepSquare)
                    (height ? m_settings.cellWidth : m_settings.cellHeight) = side;
            });
    };
    SliderRow *cellHeight = cellSlider(QStringLiteral("cellHeight"), tr("Height"), true);
    SliderRow *cellWidth = cellSlider(QStringLiteral("cellWidth"), tr("Width"), false);
    QCheckBox *autoCellSize = m_binder.newCheck(
        controlName(QStringLiteral("autoCellSize")), tr("Fit Cells to Page"),
        [this] { return m_settings.autoCellSize; },
        [this](bool on) {
            if (on) {
                m_settings.autoCellSize = true;
                // Fitted cells take their sides from the page and need not be square, so the two
                // options exclude each other. Turning on Keep Square clears the automatic size in
                // the same way.
                m_options.keepSquare = false;
                return;
            }
            // The cells keep the size they had.
            m_settings.cellWidth = roundMicro(m_printLayout.cellSize.width());
            m_settings.cellHeight = roundMicro(m_printLayout.cellSize.height());
            m_settings.autoCellSize = false;
        });
    QCheckBox *keepSquare = m_binder.newCheck(
        controlName(QStringLiteral("keepSquare")), tr("Keep Square"), [this] { return m_options.keepSquare; },
        [this](bool on) {
            m_options.keepSquare = on;
            if (!on)
                return;
            // The square starts from the size in effect, fitted or set by hand, and takes the
            // shorter side. A cell of 200 by 150 pt becomes 150 by 150, so neither side grows
            // unless it is below the smallest allowed.
            const QSizeF cell = m_settings.autoCellSize ? m_printLayout.cellSize
                                                        : QSizeF(m_settings.cellWidth, m_settings.cellHeight);
            const double side = roundMicro(std::max(std::min(cell.width(), cell.height()), kMinCellSide));
            // A square is a size set by hand, so fitting must be off for the two sides written
            // below to count. Turning Keep Square off later leaves them as they are.
            m_settings.autoCellSize = false;
            m_settings.cellWidth = side;
            m_settings.cellHeight = side;
        });
    m_binder.onRefresh([this, rows, columns, spacingV, spacingH, cellHeight, cellWidth] {
        const bool sheet = m_settings.style == pk::services::PrintSettings::ContactSheet;
        rows->setEnabled(sheet);
        columns->setEnabled(sheet);
        // Spacing lies between neighbouring cells, so the vertical gap needs at least two rows and
        // the horizontal one at least two columns.
        spacingV->setEnabled(sheet && m_settings.rows > 1);
        spacingH->setEnabled(sheet && m_settings.columns > 1);
        // The cell sliders depend on the fitting option alone, so they also work for a single
        // image.
        cellHeight->setEnabled(!m_settings.autoCellSize);
        cellWidth->setEnabled(!m_settings.autoCellSize);
    });
    // The chosen index is stored directly as the unit number used by lengthStep and the preview's
    // conversions. Reordering these entries would change the meaning of every stored choice.
    QComboBox *units = m_binder.newCombo(
        controlName(QStringLiteral("units")), {tr("Inches"), tr("Centimeters"), tr("Millimeters"), tr("Points")},
        [this] { return m_options.units; }, [this](int index) { m_options.units = index; });
    // The last argument of marginSlider selects the page side that limits the margin: true takes
    // the width, for left and right, and false the height, for top and bottom.
    addPanelSection(
        m_rightPanel, QStringLiteral("layout"), tr("Layout"),
        {formRow(tr("Ruler Units"), units), subheading(tr("Margins")),
         marginSlider(QStringLiteral("marginLeft"), tr("Left"), &pk::services::PrintSettings::marginLeft, true),
         marginSlider(QStringLiteral("marginRight"), tr("Right"), &pk::services::PrintSettings::marginRight, true),
         marginSlider(QStringLiteral("marginTop"), tr("Top"), &pk::services::PrintSettings::marginTop, false),
         marginSlider(QStringLiteral("marginBottom"), tr("Bottom"), &pk::services::PrintSettings::marginBottom, false),
         subheading(tr("Page Grid")), rows, columns, subheading(tr("Cell Spacing")), spacingV, spacingH,
         subheading(tr("Cell Size")), autoCellSize, cellHeight, cellWidth, keepSquare});
}

// The preview's guides; the three kinds are enabled while guides show.
void PrintModule::buildGuidesSection()
{
    QCheckBox *guideMargins =
        optionsCheck(QStringLiteral("guideMargins"), tr("Margins and Gutters"), &PrintOptions::guideMargins);
    QCheckBox *guideCells = optionsCheck(QStringLiteral("guideCells"), tr("Image Cells"), &PrintOptions::guideCells);
    QCheckBox *guideDimensions =
        optionsCheck(QStringLiteral("guideDimensions"), tr("Dimensions"), &PrintOptions::guideDimensions);
    // Only the enabled state changes here. The boxes keep their values while guides are hidden,
    // and syncControls leaves them out of what the preview draws.
    m_binder.onRefresh([this, guideMargins, guideCells, guideDimensions] {
        for (QCheckBox *box : {guideMargins, guideCells, guideDimensions})
            box->setEnabled(m_options.showGuides);
    });
    // The first two boxes edit the same options that the showGuides and showRulers actions
    // display. syncControls updates the actions and the boxes together, so the two views agree.
    addPanelSection(m_rightPanel, QStringLiteral("guides"), tr("Guides"),
                    {optionsCheck(QStringLiteral("showGuidesBox"), tr("Show Guides"), &PrintOptions::showGuides),
                     optionsCheck(QStringLiteral("guideRulers"), tr("Rulers"), &PrintOptions::rulers), guideMargins,
                     guideCells, guideDimensions});
}

// The page's background, identity plate, numbers, crop marks and captions.
// The identity check box keeps the text in the options while the plate is off.
void PrintModule::buildPageSection()
{
    auto *pageColor = new ColorButton();
    pageColor->setObjectName(controlName(QStringLiteral("pageColor")));
    m_binder.bindMember(pageColor, &ColorButton::colorChanged, &ColorButton::setColor, &m_settings,
                        &pk::services::PrintSettings::pageColor);
    // The plate counts as on while its text in the settings is not empty, so no separate flag has
    // to be kept in step with the text.
    QCheckBox *identity = m_binder.newCheck(
        controlName(QStringLiteral("identity")), tr("Identity Plate"),
        [this] { return !m_settings.identityText.isEmpty(); },
        [this](bool on) {
            if (on) {
                // An empty remembered text would read back as off, so it is first filled from the
                // catalog's name, or from a fixed text when no workspace is open. A text entered
                // earlier is reused as it is.
                if (m_options.identityText.isEmpty()) {
                    pk::services::Workspace *ws = workspace();
                    m_options.identityText = ws ? ws->catalogName() : tr("Orlenta");
                }
                m_settings.identityText = m_options.identityText;
            } else {
                // The text is saved before it is cleared, and only when there is one, so switching
                // off twice does not lose the remembered text.
                if (!m_settings.identityText.isEmpty())
                    m_options.identityText = m_settings.identityText;
                m_settings.identityText.clear();
            }
        });
    auto *identityText = new QLineEdit();
    identityText->setObjectName(controlName(QStringLiteral("identityText")));
    identityText->setPlaceholderText(tr("Text printed on every page"));
    // Typing updates both copies. Deleting the last character therefore also turns the plate off,
    // the next refresh disables the field, and the remembered text is empty as well, so ticking
    // the box again starts from the catalog's name.
    connect(identityText, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_options.identityText = text;
        m_settings.identityText = text;
        changeCycle();
    });
    SliderRow *identitySize = m_binder.newSlider(controlName(QStringLiteral("identitySize")), tr("Size"),
                                                 look(6, 72, 0, 1, tr(" pt")), &m_settings,
                                                 &pk::services::PrintSettings::identitySize);
    QWidget *identityPosition = formRow(
        tr("Position"),
        m_binder.newCombo(controlName(QStringLiteral("identityPosition")),
                          {tr("Top of the Page"), tr("Bottom of the Page")},
                          [this] { return m_settings.identityAtTop ? 0 : 1; },
                          [this](int index) { m_settings.identityAtTop = index == 0; }));
    auto *captionTemplate = new TokenEdit();
    captionTemplate->setObjectName(controlName(QStringLiteral("captionTemplate")));
    captionTemplate->setTokens(captionTokens());
    captionTemplate->setExampleVisible(false);
    // Wired by hand like the identity text, so the handler runs changeCycle itself.
    connect(captionTemplate, &TokenEdit::templateChanged, this, [this](const QString &text) {
        m_settings.captionTemplate = text;
        changeCycle();
    });
    SliderRow *captionSize = m_binder.newSlider(controlName(QStringLiteral("captionSize")), tr("Size"),
                                                look(5, 24, 0, 1, tr(" pt")), &m_settings,
                                                &pk::services::PrintSettings::captionSize);
    m_binder.onRefresh([this, identityText, identitySize, identityPosition, captionTemplate, captionSize] {
        const bool plate = !m_settings.identityText.isEmpty();
        const QString text = plate ? m_settings.identityText : m_options.identityText;
        // This refresh also runs after each keystroke, and setText moves the cursor to the end.
        // Leaving an equal text alone lets the user type in the middle of the line.
        if (identityText->text() != text) {
            // While the plate is off, the field shows the remembered text. Without the blocker,
            // setting it would run the textChanged handler, which copies the text into the
            // settings and so turns the plate on.
            const QSignalBlocker blocker(identityText);
            identityText->setText(text);
        }
        identityText->setEnabled(plate);
        identitySize->setEnabled(plate);
        identityPosition->setEnabled(plate);
        // The template editor gets the same treatment: it is written only when the model differs,
        // and with signals blocked so that a refresh does not count as an edit.
        if (captionTemplate->templateText() != m_settings.captionTemplate) {
            const QSignalBlocker blocker(captionTemplate);
            captionTemplate->setTemplateText(m_settings.captionTemplate);
        }
        captionTemplate->setEnabled(m_settings.showCaption);
        captionSize->setEnabled(m_settings.showCaption);
    });
    addPanelSection(
        m_rightPanel, QStringLiteral("page"), tr("Page"),
        {formRow(tr("Background"), new QWidget(), pageColor), identity, identityText, identitySize, identityPosition,
         settingsCheck(QStringLiteral("pageNumbers"), tr("Page Numbers"), &pk::services::PrintSettings::pageNumbers),
         settingsCheck(QStringLiteral("cropMarks"), tr("Crop Marks"), &pk::services::PrintSettings::cropMarks),
         settingsCheck(QStringLiteral("caption"), tr("Photo Info"), &pk::services::PrintSettings::showCaption),
         captionTemplate, captionSize});
}

// Print sharpening: the check box keeps the media in the options while
// sharpening is off; the media combo shows matte (2) or glossy (3).
QList<QWidget *> PrintModule::sharpeningRows()
{
    // A media value of 0 means that sharpening is off. Turning it off with glossy paper (3) stores
    // 3 in the options and 0 in the settings, and turning it on brings back 3.
    QCheckBox *sharpen = m_binder.newCheck(
        controlName(QStringLiteral("sharpen")), tr("Print Sharpening"), [this] { return m_settings.sharpenMedia != 0; },
        [this](bool on) {
            if (on) {
                m_settings.sharpenMedia = m_options.sharpenMedia;
            } else {
                // Only values the media combo can show are remembered; 0 or 1 leaves the earlier
                // choice in place.
                if (m_settings.sharpenMedia >= 2)
                    m_options.sharpenMedia = m_settings.sharpenMedia;
                m_settings.sharpenMedia = 0;
            }
        });
    QComboBox *amount = m_binder.newCombo(
        controlName(QStringLiteral("sharpenAmount")), {tr("Low"), tr("Standard"), tr("High")},
        [this] { return std::clamp(m_settings.sharpenAmount, 0, 2); },
        [this](int index) { m_settings.sharpenAmount = index; });
    QComboBox *media = m_binder.newCombo(
        controlName(QStringLiteral("sharpenMedia")), {tr("Matte Paper"), tr("Glossy Paper")},
        [this] {
            // While sharpening is off, the combo shows the remembered media.
            const int value = m_settings.sharpenMedia >= 2 ? m_settings.sharpenMedia : m_options.sharpenMedia;
            return value == 2 ? 0 : 1;
        },
        [this](int index) {
            const int value = index == 0 ? 2 : 3;
            m_options.sharpenMedia = value;
            // The test keeps a change of media from switching sharpening on, since any value other
            // than 0 means on.
            if (m_settings.sharpenMedia != 0)
                m_settings.sharpenMedia = value;
        });
    m_binder.onRefresh([this, amount, media] {
        amount->setEnabled(m_settings.sharpenMedia != 0);
        media->setEnabled(m_settings.sharpenMedia != 0);
    });
    return {sharpen, formRow(tr("Amount"), amount), formRow(tr("Media Type"), media)};
}

// The colour management combo, refilled at every refresh: managed by the
// printer, the chosen profile when there is one, and Other… to choose one.
QWidget *PrintModule::colorManagementRow()
{
    auto *combo = new QComboBox();
    combo->setObjectName(controlName(QStringLiteral("colorManagement")));
    // The activated signal comes only from a choice by the user, so refilling the combo does not
    // trigger it. It also comes when the current entry is chosen again. Choosing the profile entry
    // needs no action, because that profile is already in use.
    connect(combo, &QComboBox::activated, this, [this, combo](int index) {
        // Entries are told apart by their data because positions shift: Other… is at index 1
        // without a profile and at index 2 with one.
        const QString kind = combo->itemData(index).toString();
        if (kind == QLatin1String("other")) {
            chooseIccProfile();
        } else if (kind == QLatin1String("printer")) {
            m_settings.iccProfile.clear();
            changeCycle();
        }
    });
    m_binder.onRefresh([this, combo] {
        const QSignalBlocker blocker(combo);
        combo->clear();
        combo->addItem(tr("Managed by Printer"), QStringLiteral("printer"));
        const bool profile = !m_settings.iccProfile.isEmpty();
        if (profile) {
            // The entry shows the file name without its folder and last suffix, and the tooltip on
            // the next line carries the full path. Index 1 is right because the printer entry is
            // always added first.
            combo->addItem(QFileInfo(m_settings.iccProfile).completeBaseName(), QStringLiteral("profile"));
            combo->setItemData(1, QDir::toNativeSeparators(m_settings.iccProfile), Qt::ToolTipRole);
        }
        combo->addItem(tr("Other…"), QStringLiteral("other"));
        combo->setCurrentIndex(profile ? 1 : 0);
    });
    return formRow(tr("Colour"), combo);
}

// Where the job goes, its resolution, sharpening and colour, the JPEG
// target's quality and size, and a note on the page or file size.
void PrintModule::buildJobSection()
{
    // The index is cast straight to PrintTarget, so the labels have to stay in the order of that
    // enumeration's values.
    QWidget *target = formRow(tr("Print to"), m_binder.newCombo(
                                                  controlName(QStringLiteral("target")),
                                                  {tr("Printer"), tr("PDF File"), tr("JPEG Files")},
                                                  [this] { return int(m_options.target); },
                                                  [this](int index) { m_options.target = PrintTarget(index); }));
    SliderRow *resolution = m_binder.newSlider(
        controlName(QStringLiteral("resolution")), tr("Resolution"), look(72, 720, 0, 10, tr(" ppi")),
        [this] { return double(m_settings.resolution); },
        [this](double value) { m_settings.resolution = int(std::lround(value)); });
    const QList<QWidget *> sharpening = sharpeningRows();
    QWidget *colorManagement = colorManagementRow();
    QWidget *intent = formRow(tr("Intent"), m_binder.newCombo(
                                                controlName(QStringLiteral("intent")),
                                                {tr("Perceptual"), tr("Relative Colorimetric")},
                                                [this] { return std::clamp(m_settings.renderingIntent, 0, 1); },
                                                [this](int index) { m_settings.renderingIntent = index; }));
    SliderRow *jpegQuality = m_binder.newSlider(
        controlName(QStringLiteral("jpegQuality")), tr("JPEG Quality"), look(1, 100, 0, 1),
        [this] { return double(m_options.jpegQuality); },
        [this](double value) { m_options.jpegQuality = int(std::lround(value)); });
    QCheckBox *customFileSize =
        optionsCheck(QStringLiteral("customFileSize"), tr("Custom File Dimensions"), &PrintOptions::customFileSize);
    // The limit of 2880 pt is 40 inches. A value below 36 pt is raised to 36 as it is stored. Both
    // sides feed pageSizePoints, so changing them lays out the pages again while the custom size
    // is in use.
    SliderRow *customWidth = lengthSlider(
        QStringLiteral("customWidth"), tr("Width"), [] { return 2880.0; }, [this] { return m_options.customWidth; },
        [this](double value) { m_options.customWidth = std::max(value, kMinCustomSide); });
    SliderRow *customHeight = lengthSlider(
        QStringLiteral("customHeight"), tr("Height"), [] { return 2880.0; },
        [this] { return m_options.customHeight; },
        [this](double value) { m_options.customHeight = std::max(value, kMinCustomSide); });
    QLabel *note = noteLabel(QString());
    note->setObjectName(controlName(QStringLiteral("note")));
    // Controls that do not apply to the chosen target are hidden here rather than disabled, and
    // the two size sliders also need the custom size option. The intent row appears only once a
    // profile is chosen.
    m_binder.onRefresh([this, intent, jpegQuality, customFileSize, customWidth, customHeight, note] {
        intent->setVisible(!m_settings.iccProfile.isEmpty());
        const bool jpeg = m_options.target == JpegFiles;
        jpegQuality->setVisible(jpeg);
        customFileSize->setVisible(jpeg);
        customWidth->setVisible(jpeg && m_options.customFileSize);
        customHeight->setVisible(jpeg && m_options.customFileSize);
        const QSizeF size = pageSizePoints();
        if (jpeg) {
            // Points become inches at 72 to the inch and then pixels at the chosen resolution. A
            // page of 612 by 792 pt at 300 ppi gives 2550 by 3300.
            note->setText(tr("Each page becomes a JPEG of %1 × %2 pixels.")
                              .arg(qRound(size.width() / 72.0 * m_settings.resolution))
                              .arg(qRound(size.height() / 72.0 * m_settings.resolution)));
        } else {
            const int units = m_options.units;
            // The name comes from the paper in the page layout, and the two sides are written in
            // the ruler units.
            note->setText(tr("Page: %1, %2 × %3 %4.")
                              .arg(m_pageLayout.pageSize().name(),
                                   PrintPreviewWidget::formatLength(size.width(), units),
                                   PrintPreviewWidget::formatLength(size.height(), units),
                                   PrintPreviewWidget::unitSuffix(units)));
        }
    });
    addPanelSection(m_rightPanel, QStringLiteral("job"), tr("Print Job"),
                    QList<QWidget *>{target, resolution} + sharpening +
                        QList<QWidget *>{colorManagement, intent, jpegQuality, customFileSize, customWidth,
                                         customHeight, note});
}

// The print buttons at the foot of the column.
void PrintModule::buildPrintButtons()
{
    auto *printOne = new QPushButton(tr("Print One"));
    printOne->setObjectName(controlName(QStringLiteral("printOneButton")));
    printOne->setToolTip(tr("Print one copy on the current printer without showing the print dialog"));
    auto *print = new QPushButton(tr("Printer…"));
    print->setObjectName(controlName(QStringLiteral("printButton")));
    print->setDefault(true);
    // The buttons trigger the actions rather than print themselves, so a button and its action
    // take the same path, and a disabled action ignores the click. Both actions must exist before
    // the panel is built.
    connect(printOne, &QPushButton::clicked, action(QStringLiteral("printOne")), &QAction::trigger);
    connect(print, &QPushButton::clicked, action(QStringLiteral("print")), &QAction::trigger);
    // The pointers are kept because syncControls renames the print button to suit the target and
    // shows Print One only when printing to a printer.
    m_printOneButton = printOne;
    m_printButton = print;
    m_rightPanel->addWidget(buttonRow({printOne, print}));
}

void PrintModule::buildRightPanel()
{
    auto *column = new PanelColumn();
    column->setObjectName(QStringLiteral("print.rightPanel"));
    // The member is set before the sections are built, since each of them adds itself through
    // m_rightPanel.
    m_rightPanel = column;
    // The sections are added in the order they are built, so this sequence fixes their order in
    // the column. The builders only create and bind the controls; the model's values appear when
    // syncControls refreshes the binder.
    buildStyleSection();
    buildImageSection();
    buildLayoutSection();
    buildGuidesSection();
    buildPageSection();
    buildJobSection();
    buildPrintButtons();
    finishPanelColumn(column);
}

} // namespace pk::ui
