// The export dialog's frame and its eight sections, the conversion between
// the controls and ExportSettings, and the enabling rules.
#include "ui/appdialogs/exportdialog.h"

#include "services/exportservice.h"
#include "services/namingtemplate.h"
#include "services/workspace.h"
#include "ui/dialogs/pathprompt.h"
#include "ui/theme/theme.h"
#include "ui/widgets/panelsection.h"
#include "ui/widgets/tokenedit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace pk::ui {

using pk::services::ExportSettings;

namespace {

// Builds the export dialog, keeps its controls in step with one ExportSettings, and checks the
// result before the dialog closes. The constructor makes the sections through the build methods,
// connects their controls to controlChanged(), and finally loads the starting values with
// setSettings(). From then on a user's change runs syncEnabled() and updateSummary(), while
// m_updating holds that reaction back during a bulk load and during destruction. settings() reads
// the controls back, and tryAccept() lets the dialog close only when each of the settings to
// export validates.
struct ComboItem
{
    QString text;
    QVariant value;
};

// The palette colours the label where no style sheet is applied; under the
// application style sheet, whose QLabel rule overrides palettes, the "dim"
// and "role" hooks pick the same colour.
void setTextColor(QLabel *label, Theme::ColorRole role)
{
    QPalette palette = label->palette();
    // QPalette::All covers the disabled group too, so the label keeps its colour when its section
    // is greyed out.
    palette.setColor(QPalette::All, QPalette::WindowText, Theme::color(role));
    label->setPalette(palette);
    // Only these two roles have a style sheet hook here; another role would change the palette
    // alone and lose its colour under the application style sheet.
    if (role == Theme::textDim)
        label->setProperty("dim", true);
    else if (role == Theme::warning)
        label->setProperty("role", QStringLiteral("warning"));
}

// Each value goes into the item's user data, where selectData() looks it up and settings() reads
// it back. The text is translated and serves display only. The first item added becomes the
// current one.
QComboBox *makeCombo(QWidget *parent, const char *name, const QList<ComboItem> &items)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(QLatin1String(name));
    for (const ComboItem &item : items)
        combo->addItem(item.text, item.value);
    return combo;
}

// The range also guards loaded settings, because setValue() clamps: with a range of 1 to 100, a
// stored 0 becomes 1 and 250 becomes 100.
QSpinBox *makeSpin(QWidget *parent, const char *name, int minimum, int maximum, const QString &suffix)
{
    auto *spin = new QSpinBox(parent);
    spin->setObjectName(QLatin1String(name));
    spin->setRange(minimum, maximum);
    spin->setSuffix(suffix);
    return spin;
}

QDoubleSpinBox *makeDoubleSpin(QWidget *parent, const char *name, double minimum, double maximum,
                               int decimals, const QString &suffix)
{
    auto *spin = new QDoubleSpinBox(parent);
    spin->setObjectName(QLatin1String(name));
    // The decimals come before the range because the spin box rounds its limits to the decimals in
    // force at that moment. Values are rounded as well, so with one decimal 12.34 becomes 12.3.
    spin->setDecimals(decimals);
    spin->setRange(minimum, maximum);
    spin->setSuffix(suffix);
    return spin;
}

QLineEdit *makeLine(QWidget *parent, const char *name)
{
    auto *line = new QLineEdit(parent);
    line->setObjectName(QLatin1String(name));
    return line;
}

QCheckBox *makeCheck(QWidget *parent, const QString &text, const char *name)
{
    auto *check = new QCheckBox(text, parent);
    check->setObjectName(QLatin1String(name));
    return check;
}

// A section's content widget and its form.
QFormLayout *newForm(QWidget *content)
{
    // Given the content widget as parent, the form becomes its layout at once, and widgets added
    // to the form later end up inside that widget.
    auto *form = new QFormLayout(content);
    form->setContentsMargins(12, 8, 12, 12);
    form->setHorizontalSpacing(12);
    form->setVerticalSpacing(6);
    // Fields grow to the full width under this policy, which is why rows of small spin boxes go
    // through rowOf() with a stretch at the end.
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    return form;
}

// A row of widgets without margins, ending with a stretch when asked.
QHBoxLayout *rowOf(const QList<QWidget *> &widgets, bool stretch)
{
    // The row has no parent of its own; the form takes it over in addRow().
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    for (QWidget *widget : widgets)
        row->addWidget(widget);
    if (stretch)
        row->addStretch(1);
    return row;
}

// A field's path as stored: trimmed, with "/" separators.
QString storedPath(const QLineEdit *field)
{
    return QDir::fromNativeSeparators(field->text().trimmed());
}

// A value that the combo does not offer leaves the selection as it was: a stored bit depth of 12
// keeps the 8 or 16 shown before. Text must match in case too, so "ZIP" does not select "zip".
void selectData(QComboBox *combo, const QVariant &value)
{
    const int index = combo->findData(value, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        combo->setCurrentIndex(index);
}

} // namespace

// The order matters here: all controls are built first, then connected, then filled.
// findChildren() sees only what is already inside the dialog, and setSettings() at the end touches
// controls from all the sections as well as the summary.
ExportDialog::ExportDialog(pk::services::Workspace *workspace, const pk::catalog::PhotoIds &photos,
                           QWidget *parent)
    : QDialog(parent)
    , m_workspace(workspace)
    , m_photos(photos)
{
    setObjectName(QStringLiteral("exportDialog"));
    setWindowTitle(m_photos.size() == 1 ? tr("Export One Photo")
                                        : tr("Export %L1 Photos").arg(qint64(m_photos.size())));

    auto *layout = new QVBoxLayout(this);
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setChildrenCollapsible(false);
    layout->addWidget(splitter, 1);
    splitter->addWidget(buildPresets());

    auto *scroll = new QScrollArea(splitter);
    scroll->setObjectName(QStringLiteral("export.sections"));
    // The sections follow the width of the scroll area, so only vertical scrolling is needed and
    // the horizontal bar can stay off.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *sections = new QWidget(scroll);
    auto *sectionLayout = new QVBoxLayout(sections);
    sectionLayout->setContentsMargins(0, 0, 0, 0);
    sectionLayout->setSpacing(1);

    // Sections added with formatBound set go into m_formatSections, and syncEnabled() disables
    // their content while the format is Original, because a plain file copy has no use for sizing,
    // sharpening, metadata or watermark choices.
    const auto addSection = [this, sectionLayout](const QString &title, QWidget *content, bool formatBound) {
        auto *section = new PanelSection(title, this);
        section->setContent(content);
        sectionLayout->addWidget(section);
        if (formatBound)
            m_formatSections.append(section);
    };
    addSection(tr("Export Location"), buildLocation(), false);
    addSection(tr("File Naming"), buildNaming(), false);
    // Not bound to the format although most of it depends on it: this section holds the format
    // combo, and disabling it as a whole would leave the user no way back from Original.
    addSection(tr("File Settings"), buildFileSettings(), false);
    addSection(tr("Image Sizing"), buildSizing(), true);
    addSection(tr("Output Sharpening"), buildSharpening(), true);
    addSection(tr("Metadata"), buildMetadata(), true);
    addSection(tr("Watermarking"), buildWatermark(), true);
    addSection(tr("Post-Processing"), buildPostProcessing(), false);
    // The stretch takes up spare height, so collapsed sections stay together at the top.
    sectionLayout->addStretch(1);
    scroll->setWidget(sections);
    splitter->addWidget(scroll);
    // Extra width goes to the sections while the presets keep theirs; 230 and 620 are just the
    // starting split.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({230, 620});

    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("export.summary"));
    layout->addWidget(m_summary);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("export.message"));
    m_message->setWordWrap(true);
    setTextColor(m_message, Theme::warning);
    m_message->hide();
    layout->addWidget(m_message);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *start = buttons->addButton(tr("Export"), QDialogButtonBox::AcceptRole);
    start->setObjectName(QStringLiteral("export.start"));
    start->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    // The presets list comes first in the focus chain, and a list view that
    // takes the focus without a current row makes its first row current,
    // which would load that preset over the starting settings.
    start->setFocus(Qt::OtherFocusReason);
    // The accept role leads to tryAccept() and not straight to accept(), so that the dialog can
    // stay open and list the problems.
    connect(buttons, &QDialogButtonBox::accepted, this, &ExportDialog::tryAccept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // The watermark combo stays out: it answers only the user's activated,
    // and its re-selection by updateSummary must not run the reaction again.
    const auto react = [this] { controlChanged(); };
    // Controls are found by type, so a combo, spin box or check box added in a build method gets
    // the reaction without a line here. This has to run after the sections were put into the
    // dialog; a control created later must be connected on its own.
    for (QComboBox *combo : findChildren<QComboBox *>()) {
        if (combo != m_watermarkCombo)
            connect(combo, &QComboBox::currentIndexChanged, this, react);
    }
    for (QSpinBox *spin : findChildren<QSpinBox *>())
        connect(spin, &QSpinBox::valueChanged, this, react);
    for (QDoubleSpinBox *spin : findChildren<QDoubleSpinBox *>())
        connect(spin, &QDoubleSpinBox::valueChanged, this, react);
    for (QCheckBox *check : findChildren<QCheckBox *>())
        connect(check, &QCheckBox::toggled, this, react);
    // The text controls are connected by name, as a search for QLineEdit would also return the
    // inner editors of the spin boxes.
    connect(m_nameTemplate, &TokenEdit::templateChanged, this, react);
    connect(m_customText, &QLineEdit::textChanged, this, react);

    populatePresets(QString());

    // Default settings stand unless the workspace has an export service and previous settings
    // exist. The checks run from left to right, so a null workspace is never dereferenced.
    ExportSettings initial;
    if (m_workspace && m_workspace->exportService() && pk::services::ExportService::hasPreviousSettings())
        initial = pk::services::ExportService::previousSettings();
    // Applies to previous settings too: an empty folder becomes "Exports" inside the user's
    // pictures folder, so the field starts with a usable path. The folder is not created here.
    if (initial.folder.isEmpty())
        initial.folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)
                         + QStringLiteral("/Exports");
    // Comes after the connections, but m_updating keeps the many change signals quiet, and the
    // enabling and the summary are brought up to date once at the end.
    setSettings(initial);

    resize(900, 680);
}

ExportDialog::~ExportDialog()
{
    // Children go after this body; their last signals must not reach the
    // half-destroyed dialog.
    m_updating = true;
    // m_updating only stops controlChanged(). Cutting the connections of these two children also
    // stops whatever else they would call in this dialog.
    disconnect(m_presets, nullptr, this, nullptr);
    disconnect(m_nameTemplate, nullptr, this, nullptr);
    // The function captures this, and the editor lives on until the base class deletes its
    // children, so it must let go of the function now.
    m_nameTemplate->setExampleFunction({});
}

// Like the other build methods, returns a content widget without a parent, which addSection()
// passes on to a PanelSection. The controls are kept in members because settings(), setSettings()
// and syncEnabled() all work on them directly.
QWidget *ExportDialog::buildLocation()
{
    auto *content = new QWidget;
    QFormLayout *form = newForm(content);
    m_destination = makeCombo(content, "export.destination",
                              {{tr("A folder I choose"), ExportSettings::DestinationFolder},
                               {tr("The same folder as the original photo"), ExportSettings::SameAsOriginal}});
    form->addRow(tr("Export to:"), m_destination);

    m_folder = makeLine(content, "export.folder");
    m_chooseFolder = new QPushButton(tr("Choose..."), content);
    connect(m_chooseFolder, &QPushButton::clicked, this, [this] {
        // The chooser starts from the text in the field, and an empty answer leaves that text
        // alone. The path is shown with native separators; storedPath() turns them back into "/"
        // when the settings are read.
        const QString chosen = askForPath(PathKind::Folder, this, tr("Export Folder"), m_folder->text());
        if (!chosen.isEmpty())
            m_folder->setText(QDir::toNativeSeparators(chosen));
    });
    form->addRow(tr("Folder:"), rowOf({m_folder, m_chooseFolder}, false));

    m_subfolder = makeLine(content, "export.subfolder");
    m_subfolder->setPlaceholderText(tr("None"));
    form->addRow(tr("Put in subfolder:"), m_subfolder);

    // The stored values are the ExportSettings constants and not the row numbers, so the rows can
    // be reordered without changing the meaning of saved settings.
    m_conflict = makeCombo(content, "export.conflict",
                           {{tr("Ask what to do"), ExportSettings::ConflictAsk},
                            {tr("Choose a new name for the exported file"), ExportSettings::ConflictUnique},
                            {tr("Overwrite without warning"), ExportSettings::ConflictOverwrite},
                            {tr("Skip"), ExportSettings::ConflictSkip}});
    form->addRow(tr("Existing files:"), m_conflict);

    m_addToCatalog = makeCheck(content, tr("Add the exported photos to this catalog"), "export.addToCatalog");
    form->addRow(QString(), m_addToCatalog);
    return content;
}

QWidget *ExportDialog::buildNaming()
{
    auto *content = new QWidget;
    QFormLayout *form = newForm(content);
    m_nameTemplate = new TokenEdit(content);
    m_nameTemplate->setObjectName(QStringLiteral("export.nameTemplate"));
    QList<TokenEdit::Token> tokens;
    for (const pk::services::NamingTemplate::TokenInfo &info : pk::services::NamingTemplate::tokens()) {
        // The editor gets its keys without braces, so "{name}" becomes "name": mid(1, 4) of six
        // characters. A key that lacks either brace is passed on unchanged.
        QString key = info.token;
        if (key.startsWith(QLatin1Char('{')) && key.endsWith(QLatin1Char('}')))
            key = key.mid(1, key.size() - 2);
        // The sample is parsed from info.token and not from key, because the template syntax needs
        // the braces that were just removed.
        tokens.append({key, info.label, pk::services::NamingTemplate::parse(info.token).sample(1)});
    }
    m_nameTemplate->setTokens(tokens);
    // Captures this, so the function is valid only as long as the dialog; the destructor takes it
    // away from the editor again.
    m_exampleFunction = [this](const QString &templateText) { return exampleFor(templateText); };
    m_nameTemplate->setExampleFunction(m_exampleFunction);
    form->addRow(tr("Name:"), m_nameTemplate);

    m_customText = makeLine(content, "export.customText");
    form->addRow(tr("Custom text:"), m_customText);
    m_sequenceStart = makeSpin(content, "export.sequenceStart", 0, 999999, QString());
    form->addRow(tr("Start number:"), rowOf({m_sequenceStart}, true));
    return content;
}

// All the controls are present for each format, and syncEnabled() decides which of them can be
// used. A value therefore survives a change of format: the TIFF compression is still there after a
// visit to JPEG.
QWidget *ExportDialog::buildFileSettings()
{
    auto *content = new QWidget;
    QFormLayout *form = newForm(content);
    m_format = makeCombo(content, "export.format",
                         {{tr("JPEG"), ExportSettings::Jpeg},
                          {tr("PNG"), ExportSettings::Png},
                          {tr("TIFF"), ExportSettings::Tiff},
                          {tr("WebP"), ExportSettings::Webp},
                          {tr("Original (copy the file and its sidecar)"), ExportSettings::Original}});
    form->addRow(tr("Format:"), m_format);
    m_quality = makeSpin(content, "export.quality", 1, 100, QString());
    form->addRow(tr("Quality:"), rowOf({m_quality}, true));
    m_limitFileSize = makeCheck(content, tr("Limit file size to"), "export.limitFileSize");
    // The limit is in kilobytes and counts only while the check box beside it is ticked and the
    // format is JPEG.
    m_limitFileSizeKb = makeSpin(content, "export.limitFileSizeKb", 10, 1000000, tr(" KB"));
    form->addRow(QString(), rowOf({m_limitFileSize, m_limitFileSizeKb}, true));
    m_bitDepth = makeCombo(content, "export.bitDepth",
                           {{tr("8 bits per channel"), 8}, {tr("16 bits per channel"), 16}});
    form->addRow(tr("Bit depth:"), m_bitDepth);
    m_tiffCompression = makeCombo(content, "export.tiffCompression",
                                  {{tr("None"), QStringLiteral("none")},
                                   {tr("LZW"), QStringLiteral("lzw")},
                                   {tr("ZIP"), QStringLiteral("zip")}});
    form->addRow(tr("Compression:"), m_tiffCompression);
    // These strings are what gets stored, so renaming one would keep older settings from selecting
    // their row. "custom" is also compared by name in syncEnabled(), where it unlocks the ICC
    // profile row.
    m_colorSpace = makeCombo(content, "export.colorSpace",
                             {{tr("sRGB"), QStringLiteral("srgb")},
                              {tr("Adobe RGB (1998) compatible"), QStringLiteral("adobergb")},
                              {tr("Display P3"), QStringLiteral("displayp3")},
                              {tr("ProPhoto RGB compatible"), QStringLiteral("prophoto")},
                              {tr("Another ICC profile..."), QStringLiteral("custom")}});
    form->addRow(tr("Colour space:"), m_colorSpace);
    m_iccProfile = makeLine(content, "export.iccProfilePath");
    m_chooseIccProfile = new QPushButton(tr("Choose..."), content);
    connect(m_chooseIccProfile, &QPushButton::clicked, this, [this] {
        const QString chosen = askForPath(PathKind::OpenFile, this, tr("ICC Profile"), m_iccProfile->text(),
                                          tr("ICC profiles (*.icc *.icm)"));
        if (!chosen.isEmpty())
            m_iccProfile->setText(QDir::toNativeSeparators(chosen));
    });
    form->addRow(tr("ICC profile:"), rowOf({m_iccProfile, m_chooseIccProfile}, false));
    m_renderingIntent = makeCombo(content, "export.renderingIntent",
                                  {{tr("Perceptual"), 0}, {tr("Relative colorimetric"), 1}});
    form->addRow(tr("Rendering intent:"), m_renderingIntent);
    return content;
}

// Each resize mode reads its own fields, and all of them stay visible; syncEnabled() greys those
// that the chosen mode does not use.
QWidget *ExportDialog::buildSizing()
{
    auto *content = new QWidget;
    QFormLayout *form = newForm(content);
    m_resize = makeCombo(content, "export.resize",
                         {{tr("Don't resize"), ExportSettings::ResizeNone},
                          {tr("Long edge"), ExportSettings::ResizeLongEdge},
                          {tr("Short edge"), ExportSettings::ResizeShortEdge},
                          {tr("Width and height"), ExportSettings::ResizeWidthHeight},
                          {tr("Megapixels"), ExportSettings::ResizeMegapixels},
                          {tr("Percentage"), ExportSettings::ResizePercentage}});
    form->addRow(tr("Resize to fit:"), m_resize);
    // Serves both the long edge and the short edge modes in spite of its name, so switching
    // between the two keeps the number.
    m_resizeLongEdge = makeSpin(content, "export.resizeLongEdge", 16, 65000, tr(" px"));
    form->addRow(tr("Edge:"), rowOf({m_resizeLongEdge}, true));
    m_resizeWidth = makeSpin(content, "export.resizeWidth", 16, 65000, tr(" px"));
    m_resizeHeight = makeSpin(content, "export.resizeHeight", 16, 65000, tr(" px"));
    form->addRow(tr("Width × height:"), rowOf({m_resizeWidth, m_resizeHeight}, true));
    // One decimal and a minimum of 0.1, so the smallest size that can be set is a tenth of a
    // megapixel.
    m_resizeMegapixels = makeDoubleSpin(content, "export.resizeMegapixels", 0.1, 500.0, 1, tr(" MP"));
    form->addRow(tr("Megapixels:"), rowOf({m_resizeMegapixels}, true));
    m_resizePercent = makeDoubleSpin(content, "export.resizePercent", 1.0, 400.0, 1, tr(" %"));
    form->addRow(tr("Percentage:"), rowOf({m_resizePercent}, true));
    m_dontEnlarge = makeCheck(content, tr("Don't enlarge"), "export.dontEnlarge");
    form->addRow(QString(), m_dontEnlarge);
    // No decimals, so a stored 299.7 is shown as 300, and settings() then returns 300 as well.
    m_dpi = makeDoubleSpin(content, "export.dpi", 1.0, 4800.0, 0, tr(" pixels per inch"));
    form->addRow(tr("Resolution:"), rowOf({m_dpi}, true));
    return content;
}

QWidget *ExportDialog::buildSharpening()
{
    auto *content = new QWidget;
    QFormLayout *form = newForm(content);
    // The value 0 means off, and syncEnabled() tests for it to grey the amount; a new entry must
    // not reuse it.
    m_sharpenFor = makeCombo(content, "export.sharpenFor",
                             {{tr("Off"), 0}, {tr("Screen"), 1}, {tr("Matte paper"), 2}, {tr("Glossy paper"), 3}});
    form->addRow(tr("Sharpen for:"), m_sharpenFor);
    m_sharpenAmount = makeCombo(content, "export.sharpenAmount",
                                {{tr("Low"), 0}, {tr("Standard"), 1}, {tr("High"), 2}});
    form->addRow(tr("Amount:"), m_sharpenAmount);
    return content;
}

QWidget *ExportDialog::buildMetadata()
{
    auto *content = new QWidget;
    QFormLayout *form = newForm(content);
    m_metadata = makeCombo(content, "export.metadata",
                           {{tr("All metadata"), ExportSettings::MetadataAll},
                            {tr("All except camera and location"), ExportSettings::MetadataAllExceptCameraAndLocation},
                            {tr("Copyright only"), ExportSettings::MetadataCopyrightOnly},
                            {tr("None"), ExportSettings::MetadataNone}});
    form->addRow(tr("Include:"), m_metadata);
    // This box and the next stay usable whatever the combo above says; they are greyed only with
    // the whole section, when the format is Original.
    m_removeLocation = makeCheck(content, tr("Remove location (GPS position)"), "export.removeLocation");
    form->addRow(QString(), m_removeLocation);
    m_keywordsAsHierarchy = makeCheck(content, tr("Write keywords as a hierarchy"), "export.keywordsAsHierarchy");
    form->addRow(QString(), m_keywordsAsHierarchy);
    return content;
}

// The combo starts empty because its entries come from populateWatermarks() and not from a fixed
// list. The choice itself lives in m_watermark, which settings() returns without looking at the
// combo.
QWidget *ExportDialog::buildWatermark()
{
    auto *content = new QWidget;
    QFormLayout *form = newForm(content);
    m_watermarkCombo = new QComboBox(content);
    m_watermarkCombo->setObjectName(QStringLiteral("export.watermark"));
    auto *edit = new QPushButton(tr("Edit..."), content);
    edit->setObjectName(QStringLiteral("export.editWatermark"));
    form->addRow(tr("Watermark:"), rowOf({m_watermarkCombo, edit}, true));
    m_watermarkInfo = new QLabel(content);
    m_watermarkInfo->setObjectName(QStringLiteral("export.watermarkInfo"));
    setTextColor(m_watermarkInfo, Theme::textDim);
    form->addRow(QString(), m_watermarkInfo);

    populateWatermarks();
    connect(edit, &QPushButton::clicked, this, &ExportDialog::editWatermark);
    // activated fires only when the user picks an entry, even the current one again, and not when
    // code changes the index. Filling or re-selecting the combo therefore cannot overwrite
    // m_watermark through this connection.
    connect(m_watermarkCombo, &QComboBox::activated, this, &ExportDialog::chooseWatermark);
    return content;
}

// The application row belongs to the last entry only; syncEnabled() enables it for PostApplication
// and greys it for the others.
QWidget *ExportDialog::buildPostProcessing()
{
    auto *content = new QWidget;
    QFormLayout *form = newForm(content);
    // The file manager stands where the design names the Windows one; the
    // stored value stays "reveal".
    m_postAction = makeCombo(content, "export.postAction",
                             {{tr("Do nothing"), ExportSettings::PostNone},
                              {tr("Show in File Manager"), ExportSettings::PostReveal},
                              {tr("Open in Pelkamor Vantrel"), ExportSettings::PostVantrel},
                              {tr("Open in another application"), ExportSettings::PostApplication}});
    form->addRow(tr("After export:"), m_postAction);
    m_postApplication = makeLine(content, "export.postApplication");
    m_chooseApplication = new QPushButton(tr("Choose..."), content);
    connect(m_chooseApplication, &QPushButton::clicked, this, [this] {
        // Programs carry no extension on Linux, so the chooser has no filter.
        const QString chosen =
            askForPath(PathKind::OpenFile, this, tr("Application"), m_postApplication->text(), QString());
        if (!chosen.isEmpty())
            m_postApplication->setText(QDir::toNativeSeparators(chosen));
    });
    form->addRow(tr("Application:"), rowOf({m_postApplication, m_chooseApplication}, false));
    return content;
}

// The reverse of setSettings(): a new field must be added to both, or it falls back to its default
// each time the settings pass through the dialog. Disabled controls are read like the others, so a
// JPEG export still carries the TIFF compression last chosen.
ExportSettings ExportDialog::settings() const
{
    ExportSettings s;
    s.destination = m_destination->currentData().toInt();
    s.folder = storedPath(m_folder);
    // Trimmed like the folder, but its separators stay as typed, since it does not go through
    // storedPath().
    s.subfolder = m_subfolder->text().trimmed();
    s.conflict = m_conflict->currentData().toInt();
    s.addToCatalog = m_addToCatalog->isChecked();
    s.nameTemplate = m_nameTemplate->templateText();
    s.customText = m_customText->text();
    s.sequenceStart = m_sequenceStart->value();
    s.format = m_format->currentData().toInt();
    s.quality = m_quality->value();
    s.limitFileSize = m_limitFileSize->isChecked();
    s.limitFileSizeKb = m_limitFileSizeKb->value();
    s.bitDepth = m_bitDepth->currentData().toInt();
    s.tiffCompression = m_tiffCompression->currentData().toString();
    s.colorSpace = m_colorSpace->currentData().toString();
    s.iccProfile = storedPath(m_iccProfile);
    s.renderingIntent = m_renderingIntent->currentData().toInt();
    s.resize = m_resize->currentData().toInt();
    s.resizeLongEdge = m_resizeLongEdge->value();
    s.resizeWidth = m_resizeWidth->value();
    s.resizeHeight = m_resizeHeight->value();
    s.resizeMegapixels = m_resizeMegapixels->value();
    s.resizePercent = m_resizePercent->value();
    s.dontEnlarge = m_dontEnlarge->isChecked();
    s.dpi = m_dpi->value();
    s.sharpenFor = m_sharpenFor->currentData().toInt();
    s.sharpenAmount = m_sharpenAmount->currentData().toInt();
    s.metadata = m_metadata->currentData().toInt();
    s.removeLocation = m_removeLocation->isChecked();
    s.keywordsAsHierarchy = m_keywordsAsHierarchy->isChecked();
    // Comes from the member, because the watermark has no set of controls in this dialog from
    // which it could be rebuilt.
    s.watermark = m_watermark;
    s.postAction = m_postAction->currentData().toInt();
    s.postApplication = storedPath(m_postApplication);
    return s;
}

// Loads all the fields in one go and then updates the dialog once. Values that a control cannot
// hold are adjusted on the way: spin boxes clamp them and combos keep their earlier choice, so
// settings() may return something other than what was passed in.
void ExportDialog::setSettings(const ExportSettings &s)
{
    // The old value is put back at the end instead of false, so a call made while another update
    // is under way does not switch the reactions on too early.
    const bool wasUpdating = m_updating;
    m_updating = true;
    selectData(m_destination, s.destination);
    selectData(m_conflict, s.conflict);
    selectData(m_format, s.format);
    selectData(m_bitDepth, s.bitDepth);
    selectData(m_tiffCompression, s.tiffCompression);
    selectData(m_colorSpace, s.colorSpace);
    selectData(m_renderingIntent, s.renderingIntent);
    selectData(m_resize, s.resize);
    selectData(m_sharpenFor, s.sharpenFor);
    selectData(m_sharpenAmount, s.sharpenAmount);
    selectData(m_metadata, s.metadata);
    selectData(m_postAction, s.postAction);

    m_folder->setText(QDir::toNativeSeparators(s.folder));
    m_subfolder->setText(s.subfolder);
    m_addToCatalog->setChecked(s.addToCatalog);
    m_nameTemplate->setTemplateText(s.nameTemplate);
    m_customText->setText(s.customText);
    m_sequenceStart->setValue(s.sequenceStart);
    m_quality->setValue(s.quality);
    m_limitFileSize->setChecked(s.limitFileSize);
    m_limitFileSizeKb->setValue(s.limitFileSizeKb);
    m_iccProfile->setText(QDir::toNativeSeparators(s.iccProfile));
    m_resizeLongEdge->setValue(s.resizeLongEdge);
    m_resizeWidth->setValue(s.resizeWidth);
    m_resizeHeight->setValue(s.resizeHeight);
    m_resizeMegapixels->setValue(s.resizeMegapixels);
    m_resizePercent->setValue(s.resizePercent);
    m_dontEnlarge->setChecked(s.dontEnlarge);
    m_dpi->setValue(s.dpi);
    m_removeLocation->setChecked(s.removeLocation);
    m_keywordsAsHierarchy->setChecked(s.keywordsAsHierarchy);
    m_postApplication->setText(QDir::toNativeSeparators(s.postApplication));
    // Stored before updateSummary() runs, because that is where the watermark combo is selected
    // again.
    m_watermark = s.watermark;
    m_updating = wasUpdating;

    // Called directly and not through controlChanged(), so both run even when the caller has
    // m_updating set.
    syncEnabled();
    updateSummary();
}

// Works out each enabled state from the current controls and remembers nothing between calls, so
// it can run at any time and as often as needed. It changes no value, only whether the user can
// edit it.
void ExportDialog::syncEnabled()
{
    // Counts the runs of this method and has no effect on the enabling.
    ++m_counts.enabling;
    const int format = m_format->currentData().toInt();
    const bool jpeg = format == ExportSettings::Jpeg;
    const bool original = format == ExportSettings::Original;
    const bool folder = m_destination->currentData().toInt() == ExportSettings::DestinationFolder;
    const int resize = m_resize->currentData().toInt();
    const bool custom = m_colorSpace->currentData().toString() == QLatin1String("custom");
    const bool application = m_postAction->currentData().toInt() == ExportSettings::PostApplication;

    m_folder->setEnabled(folder);
    m_chooseFolder->setEnabled(folder);
    // With a size limit the JPEG quality is not the user's to set, so ticking the limit greys it.
    // WebP ignores the limit: if the box is still ticked from JPEG, the last test keeps the
    // quality enabled.
    m_quality->setEnabled((jpeg && !m_limitFileSize->isChecked()) || format == ExportSettings::Webp);
    m_limitFileSize->setEnabled(jpeg);
    m_limitFileSizeKb->setEnabled(jpeg && m_limitFileSize->isChecked());
    // Only PNG and TIFF offer a choice between 8 and 16 bits here.
    m_bitDepth->setEnabled(format == ExportSettings::Png || format == ExportSettings::Tiff);
    m_tiffCompression->setEnabled(format == ExportSettings::Tiff);
    m_colorSpace->setEnabled(!original);
    m_renderingIntent->setEnabled(!original);
    // Needs both conditions, because the combo keeps "custom" selected while Original greys it.
    m_iccProfile->setEnabled(!original && custom);
    m_chooseIccProfile->setEnabled(!original && custom);
    // Both edge modes share the one spin box.
    m_resizeLongEdge->setEnabled(resize == ExportSettings::ResizeLongEdge
                                 || resize == ExportSettings::ResizeShortEdge);
    m_resizeWidth->setEnabled(resize == ExportSettings::ResizeWidthHeight);
    m_resizeHeight->setEnabled(resize == ExportSettings::ResizeWidthHeight);
    m_resizeMegapixels->setEnabled(resize == ExportSettings::ResizeMegapixels);
    m_resizePercent->setEnabled(resize == ExportSettings::ResizePercentage);
    // Enlarging can happen only when something is resized, so the box is off for "Don't resize".
    m_dontEnlarge->setEnabled(resize != ExportSettings::ResizeNone);
    m_sharpenAmount->setEnabled(m_sharpenFor->currentData().toInt() != 0);
    m_postApplication->setEnabled(application);
    m_chooseApplication->setEnabled(application);
    // Disabling the content greys everything inside it without losing the states set above: Qt
    // keeps a child's own setting apart from its parent's. With the percentage mode chosen, a
    // switch to Original and back leaves just the percentage field and the controls common to the
    // modes usable.
    for (PanelSection *section : std::as_const(m_formatSections)) {
        if (QWidget *content = section->content())
            content->setEnabled(!original);
    }
}

// The common reaction of the connected controls. The enabling is settled first and the summary
// follows from the same state.
void ExportDialog::controlChanged()
{
    // Set while setSettings() fills the controls and once destruction has begun; without it each
    // control that changes during a load would trigger a full update from half-loaded values.
    if (m_updating)
        return;
    syncEnabled();
    updateSummary();
}

// Runs when the user presses Export. The dialog closes only when there is nothing to report, so a
// caller that sees Accepted can read exportSettingsList() knowing that it has been validated.
void ExportDialog::tryAccept()
{
    // Clears the message of an earlier attempt, which would otherwise stay visible beside
    // corrected settings.
    m_message->hide();
    QStringList problems;
    // One run may cover several settings. A problem they share is listed once, in the order of
    // first appearance: two settings with the same complaint and one more of its own give two
    // lines.
    for (const ExportSettings &s : exportSettingsList()) {
        for (const QString &problem : s.validate()) {
            if (!problems.contains(problem))
                problems.append(problem);
        }
    }
    if (!problems.isEmpty()) {
        showMessage(problems.join(QLatin1Char('\n')));
        return;
    }
    accept();
}

// The text stays until the next call or until tryAccept() hides it. The label wraps, so several
// problems joined by line breaks fit under the summary.
void ExportDialog::showMessage(const QString &text)
{
    m_message->setText(text);
    m_message->show();
}

} // namespace pk::ui
