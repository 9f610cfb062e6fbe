// The metadata section: the form, the common values and the commits.
#include "metadatapanel.h"

#include "librarycore.h"
#include "libraryquery.h"
#include "librarytexts.h"

#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "develop/settings/developsettings.h"
#include "services/developcontroller.h"
#include "services/fileoperations.h"
#include "services/workspace.h"
#include "ui/theme/icons.h"
#include "ui/widgets/elidedlabel.h"
#include "ui/widgets/fieldtabbing.h"
#include "ui/widgets/markpickers.h"
#include "ui/widgets/uihelpers.h"

#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <functional>

namespace pk::ui {

namespace {

// Builds a two-column form over the target photos and keeps it in step with the catalog. Core
// signals start a single-shot timer; refresh() then reads the records, reduces each row to one
// common value and keeps the photos in m_photos and the editor texts in m_shown. commitField()
// compares an editor with m_shown, so only text that differs from the last shown value is written,
// and it goes to m_photos rather than to the core's current targets. Typed text therefore has to
// be written before m_photos is replaced, which keepTypedText() does. While refresh() fills the
// widgets, m_updating bars commits.
const QStringList kEditorKeys = {QStringLiteral("fileName"), QStringLiteral("title"), QStringLiteral("copyright"),
                                 QStringLiteral("creator")};
// The caption sits in a QPlainTextEdit outside m_editors. Looking this key up there gives null,
// which the code below takes as the sign to use m_caption.
const QString kCaptionKey = QStringLiteral("caption");

// The common value of texts: empty and not mixed without texts, the text
// when all are equal, else empty and mixed.
QString commonValue(const QStringList &texts, bool *mixed)
{
    *mixed = false;
    if (texts.isEmpty())
        return QString();
    // An empty text counts as a value like the others: "" and "Ann" are mixed, not "Ann".
    for (const QString &text : texts) {
        if (text != texts.first()) {
            *mixed = true;
            return QString();
        }
    }
    return texts.first();
}

// Takes 64-bit numbers so that results of std::llround pass without narrowing. 6000 and 4000 give
// "6000 × 4000", without group separators.
QString sizeText(qint64 w, qint64 h)
{
    return QStringLiteral("%1 %2 %3").arg(w).arg(QChar(0x00D7)).arg(h);
}

} // namespace

// The rows appear in the order of the add calls, as each takes the next free grid row. The editors
// have to exist before their signals are connected, because the connections look them up in
// m_editors. Without a core the form is still built, and the closing refresh() leaves it disabled.
MetadataPanel::MetadataPanel(LibraryCore *core, QWidget *parent)
    : QWidget(parent)
    , m_core(core)
{
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(8, 4, 8, 8);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    grid->setColumnStretch(1, 1);

    addLineRow(tr("File Name"), QStringLiteral("fileName"));
    ElidedLabel *folder = addValueRow(tr("Folder"), QStringLiteral("folder"));
    folder->setElideMode(Qt::ElideMiddle);
    addLineRow(tr("Title"), QStringLiteral("title"));

    m_caption = new QPlainTextEdit(this);
    m_caption->setObjectName(QStringLiteral("metadataCaption"));
    // Without this, Tab would put a tab character into the caption instead of leaving the field.
    m_caption->setTabChangesFocus(true);
    // Room for three lines plus 10 pixels: a line spacing of 16 gives 58.
    m_caption->setFixedHeight(3 * fontMetrics().lineSpacing() + 10);
    // QPlainTextEdit has no editingFinished signal, so eventFilter() watches for the loss of focus
    // and Ctrl+Return instead.
    m_caption->installEventFilter(this);
    addRow(tr("Caption"), m_caption, Qt::AlignRight | Qt::AlignTop);

    addLineRow(tr("Copyright"), QStringLiteral("copyright"));
    addLineRow(tr("Creator"), QStringLiteral("creator"));

    m_rating = new RatingEdit(this);
    m_rating->setObjectName(QStringLiteral("metadataRating"));
    addRow(tr("Rating"), m_rating);
    m_label = new ColorLabelPicker(this);
    m_label->setObjectName(QStringLiteral("metadataLabel"));
    addRow(tr("Label"), m_label);

    auto *timeRow = new QWidget(this);
    auto *timeLayout = new QHBoxLayout(timeRow);
    timeLayout->setContentsMargins(0, 0, 0, 0);
    timeLayout->setSpacing(4);
    auto *timeLabel = new ElidedLabel(timeRow);
    // Registered by hand because this row holds a button beside the label, which addValueRow()
    // does not provide for. refresh() finds the label by this key like the others.
    m_values.insert(QStringLiteral("captureTime"), timeLabel);
    timeLayout->addWidget(timeLabel, 1);
    m_editTime = new QToolButton(timeRow);
    m_editTime->setObjectName(QStringLiteral("metadataEditTime"));
    m_editTime->setIcon(Icons::icon(QStringLiteral("more")));
    m_editTime->setAutoRaise(true);
    m_editTime->setToolTip(tr("Edit Capture Time…"));
    timeLayout->addWidget(m_editTime);
    addRow(tr("Capture Time"), timeRow);

    addValueRow(tr("Dimensions"), QStringLiteral("dimensions"));
    addValueRow(tr("Cropped"), QStringLiteral("cropped"));
    addValueRow(tr("Camera"), QStringLiteral("camera"));
    addValueRow(tr("Lens"), QStringLiteral("lens"));
    addValueRow(tr("Exposure"), QStringLiteral("exposure"));
    addValueRow(tr("ISO"), QStringLiteral("iso"));
    addValueRow(tr("Flash"), QStringLiteral("flash"));
    addValueRow(tr("GPS"), QStringLiteral("gps"));
    addValueRow(tr("Metadata Status"), QStringLiteral("status"));

    m_save = new QPushButton(tr("Save Metadata to File"), this);
    m_save->setObjectName(QStringLiteral("metadataSave"));
    m_save->setToolTip(tr("Write the metadata and develop settings into the file or its XMP sidecar (Ctrl+S)"));
    grid->addWidget(m_save, grid->rowCount(), 1);

    m_refreshTimer = new QTimer(this);
    // Each start() begins the interval anew, so a burst of signals ends in one refresh, 60 ms
    // after the last of them.
    m_refreshTimer->setSingleShot(true);
    m_refreshTimer->setInterval(kRefreshDelayMs);
    connect(m_refreshTimer, &QTimer::timeout, this, &MetadataPanel::refresh);

    // Return and the loss of focus both emit editingFinished. When both come for one edit, the
    // second call finds the text equal to m_shown and writes nothing.
    for (const QString &key : kEditorKeys)
        connect(m_editors.value(key), &QLineEdit::editingFinished, this, [this, key] { commitField(key); });
    connect(m_editTime, &QToolButton::clicked, this, &MetadataPanel::editCaptureTime);
    connect(m_save, &QPushButton::clicked, this, &MetadataPanel::saveMetadataToFile);
    // Ratings and labels go to the core's targets at the moment of the click. They need no m_shown
    // entry, since nothing can be left half typed.
    connect(m_rating, &RatingEdit::changed, this, [this](int rating) {
        if (m_core)
            m_core->setRating(m_core->targetPhotos(), rating);
    });
    connect(m_label, &ColorLabelPicker::changed, this, [this](int label) {
        if (m_core)
            m_core->setColorLabel(m_core->targetPhotos(), label);
    });
    if (core) {
        const auto later = [this] { m_refreshTimer->start(); };
        // Typed text is written at the signal itself, not 60 ms later with the refresh, while
        // m_photos still names the photos it was typed for.
        const auto targetsMoved = [this] {
            keepTypedText();
            m_refreshTimer->start();
        };
        connect(core, &LibraryCore::selectionChanged, this, targetsMoved);
        connect(core, &LibraryCore::activeChanged, this, targetsMoved);
        connect(core, &LibraryCore::autoSyncChanged, this, targetsMoved);
        connect(core, &LibraryCore::viewModeChanged, this, targetsMoved);
        // A change of photo data starts only the timer, so typing can go on. If the targets have
        // moved as well, the keepTypedText() call at the start of refresh() deals with it.
        connect(core, &LibraryCore::photosChanged, this, later);
        connect(core, &LibraryCore::contextChanged, this, [this] {
            // Typed for photos of the catalog left behind: it goes nowhere.
            m_photos.clear();
            // With the flags cleared here and m_shown set to the caption's own text below,
            // refresh() no longer sees typing in any field and replaces the text even of the
            // focused one. The emptied m_photos makes keepTypedText() return before it can write.
            for (QLineEdit *edit : std::as_const(m_editors))
                edit->setModified(false);
            m_shown.insert(kCaptionKey, m_caption->toPlainText());
            refresh();
        });
    }
    refresh();
}

MetadataPanel::~MetadataPanel()
{
    // The editors lose focus while the children are destroyed; no commit
    // may reach the half-destroyed panel.
    for (QLineEdit *edit : std::as_const(m_editors))
        disconnect(edit, nullptr, this, nullptr);
    // Stops the caption's focus-out event from reaching commitField(), as the disconnects above do
    // for the line editors.
    m_caption->removeEventFilter(this);
}

// The cast relies on the constructor having installed the QGridLayout before the first row is
// added. An empty QGridLayout already reports one row, so the first entry lands in row 1 and row 0
// stays empty.
void MetadataPanel::addRow(const QString &label, QWidget *value, Qt::Alignment labelAlignment)
{
    auto *grid = static_cast<QGridLayout *>(layout());
    const int row = grid->rowCount();
    QLabel *caption = makeDimLabel(label, this);
    caption->setAlignment(labelAlignment);
    grid->addWidget(caption, row, 0, labelAlignment);
    grid->addWidget(value, row, 1);
}

// The key ties the row together: refresh() uses it to pick the record's text, m_shown to remember
// it and commitField() to write it. It also forms the object name, such as "metadata_title".
QLineEdit *MetadataPanel::addLineRow(const QString &label, const QString &key)
{
    auto *edit = new QLineEdit(this);
    edit->setObjectName(QStringLiteral("metadata_%1").arg(key));
    m_editors.insert(key, edit);
    addRow(label, edit);
    return edit;
}

// The key has to match an entry of valueTexts in refresh(), or "status", for the label ever to get
// a text.
ElidedLabel *MetadataPanel::addValueRow(const QString &label, const QString &key)
{
    auto *value = new ElidedLabel(this);
    value->setMinimumHeight(18);
    m_values.insert(key, value);
    addRow(label, value);
    return value;
}

// A direct call of refresh() does not stop the timer, so this can stay true after one until the
// timer fires.
bool MetadataPanel::isRefreshPending() const
{
    return m_refreshTimer->isActive();
}

// Leaves the make out when the model already starts with it, whatever the case: "Acme" and "ACME
// X1" give "ACME X1", while "Acme" and "X1" give "Acme X1".
QString MetadataPanel::cameraText(const QString &make, const QString &model)
{
    if (make.isEmpty() || model.startsWith(make, Qt::CaseInsensitive))
        return model;
    return QStringLiteral("%1 %2").arg(make, model);
}

// A value of zero or below counts as unknown and drops out together with its separator: 0, 2.8 and
// 50 give "f/2.8  ·  50 mm" in a locale with a decimal point. The aperture is cut to three
// significant digits and the focal length to four, so 23.456 becomes 23.46.
QString MetadataPanel::exposureSummary(double exposureTime, double aperture, double focalLength)
{
    const QLocale locale;
    QStringList parts;
    if (exposureTime > 0.0)
        parts << shutterSpeedText(exposureTime);
    if (aperture > 0.0)
        parts << tr("f/%1").arg(locale.toString(aperture, 'g', 3));
    if (focalLength > 0.0)
        parts << tr("%1 mm").arg(locale.toString(focalLength, 'g', 4));
    return parts.join(QStringLiteral("  ") + QChar(0x00B7) + QStringLiteral("  "));
}

// The sign turns into the letter and the number is shown without it: -33.5 and 151.25 give
// "33.50000° S, 151.25000° E". Zero counts as north and east, so hasGps is needed to tell the
// point 0, 0 from no position. The marker %2 stands twice and takes the degree sign in both
// places.
QString MetadataPanel::gpsText(bool hasGps, double latitude, double longitude)
{
    if (!hasGps)
        return QString();
    const QLocale locale;
    return QStringLiteral("%1%2 %3, %4%2 %5")
        .arg(locale.toString(std::abs(latitude), 'f', 5))
        .arg(QChar(0x00B0))
        .arg(latitude >= 0.0 ? tr("N") : tr("S"))
        .arg(locale.toString(std::abs(longitude), 'f', 5))
        .arg(longitude >= 0.0 ? tr("E") : tr("W"));
}

QString MetadataPanel::captureTimeText(const QDateTime &time)
{
    if (!time.isValid())
        return QString();
    // The camera's wall clock as stored: date and time, never converted.
    return QLocale().toString(QDateTime(time.date(), time.time()), QStringLiteral("yyyy-MM-dd  HH:mm:ss"));
}

// The crop edges are fractions of the picture's width and height. For 6000 by 4000 with left 0.1,
// right 0.9, top 0 and bottom 0.5 the result is 4800 × 2000, and with orientation 90 it is 2000 ×
// 4800. A width below 1 means the size is unknown and gives an empty text.
QString MetadataPanel::croppedSizeText(int width, int height, bool cropEnabled, double left, double top, double right,
                                       double bottom, int orientation)
{
    if (width < 1)
        return QString();
    double w = width;
    double h = height;
    if (cropEnabled) {
        // The clamp keeps the result between nothing and the full side: a right edge before the
        // left one gives 0, and a span above 1 gives the whole width.
        w = width * std::clamp(right - left, 0.0, 1.0);
        h = height * std::clamp(bottom - top, 0.0, 1.0);
    }
    const qint64 rw = std::llround(w);
    const qint64 rh = std::llround(h);
    // The swap does not depend on cropEnabled, so a photo that is only turned shows its sides
    // exchanged too. Other orientations, 180 among them, keep the order.
    if (orientation == 90 || orientation == 270)
        return sizeText(rh, rw);
    return sizeText(rw, rh);
}

// The result depends on the stored settings, isRaw, the width and the height. The cache key in
// refresh() is made of just these, so a further input here has to be added there as well.
QString MetadataPanel::croppedText(const pk::catalog::PhotoRecord &record) const
{
    pk::services::Workspace *workspace = m_core ? m_core->workspace() : nullptr;
    if (record.width < 1 || !workspace || !workspace->developController())
        return QString();
    // The record carries the photo's stored develop settings as the develop
    // controller reads them: no second catalog read for the crop.
    const pk::develop::Crop crop = pk::develop::loadStoredSettings(record.developSettings, record.isRaw).crop;
    return croppedSizeText(record.width, record.height, crop.enabled, crop.left, crop.top, crop.right, crop.bottom,
                           crop.orientation);
}

// Gathers the edited keys first and commits them only when the core's targets differ from
// m_photos. With the same targets the text stays in its field, still uncommitted, and the user can
// go on typing.
void MetadataPanel::keepTypedText()
{
    if (m_updating || m_photos.isEmpty() || !m_core || !m_core->catalog())
        return;
    // At most the focused field holds typing; a rename refreshes the panel,
    // so it goes last.
    QStringList typed;
    for (const QString &key : {QStringLiteral("title"), kCaptionKey, QStringLiteral("copyright"),
                               QStringLiteral("creator"), QStringLiteral("fileName")}) {
        QLineEdit *edit = m_editors.value(key);
        const QString text = edit ? edit->text() : m_caption->toPlainText();
        // A line editor must also carry the modified flag, which setText() clears and typing sets.
        // The caption is judged by its text alone.
        if (text != m_shown.value(key) && (!edit || edit->isModified()))
            typed << key;
    }
    if (typed.isEmpty() || m_core->targetsAre(m_photos))
        return;
    for (const QString &key : std::as_const(typed))
        commitField(key);
}

void MetadataPanel::refresh()
{
    // This can run refresh() a second time from within, when a typed file name is committed. The
    // inner run ends before the targets are read below, so the outer one works with the state
    // after the rename.
    keepTypedText();
    pk::catalog::Catalog *catalog = m_core ? m_core->catalog() : nullptr;
    pk::catalog::PhotoIds targets = (catalog && m_core) ? m_core->targetPhotos() : pk::catalog::PhotoIds();
    // Keeps the full list, while only the first kMaxShown records are read below. With 800
    // targets, 500 make up the common values and an edit is written to all 800.
    m_photos = targets;
    const bool active = catalog && !targets.isEmpty();
    // Disabling takes the focus from a field being edited, which can set off a commit. m_photos is
    // replaced before this line and is empty whenever the panel is disabled, so such a commit
    // returns at once.
    setEnabled(active);
    // Until this is cleared at the end, commitField() and keepTypedText() return at once, so
    // signals and focus changes caused by filling the widgets cannot write half-updated rows back.
    m_updating = true;
    QList<pk::catalog::PhotoRecord> records;
    if (active) {
        if (targets.size() > kMaxShown)
            targets.resize(kMaxShown);
        records = catalog->photos(targets);
    }
    // Compares the formatted texts, not the raw values: photos whose values differ only beyond the
    // digits shown count as equal. Without records the value is empty and not mixed.
    const auto common = [&records](const std::function<QString(const pk::catalog::PhotoRecord &)> &format,
                                   bool *mixed) {
        QStringList texts;
        texts.reserve(records.size());
        for (const pk::catalog::PhotoRecord &record : records)
            texts << format(record);
        return commonValue(texts, mixed);
    };
    const QString mixedText = tr("<mixed>");

    // Needs an entry for each key of kEditorKeys. For a missing one, value() would return an empty
    // std::function, and calling it throws.
    const QHash<QString, std::function<QString(const pk::catalog::PhotoRecord &)>> editorTexts = {
        {QStringLiteral("fileName"), [](const pk::catalog::PhotoRecord &r) { return r.fileName; }},
        {QStringLiteral("title"), [](const pk::catalog::PhotoRecord &r) { return r.title; }},
        {QStringLiteral("copyright"), [](const pk::catalog::PhotoRecord &r) { return r.copyright; }},
        {QStringLiteral("creator"), [](const pk::catalog::PhotoRecord &r) { return r.creator; }},
    };
    for (const QString &key : kEditorKeys) {
        QLineEdit *edit = m_editors.value(key);
        bool mixed = false;
        const QString value = common(editorTexts.value(key), &mixed);
        // Text being typed stays, and m_shown keeps its old value with it, so the later commit
        // still sees a difference. Only the placeholder below follows the new records.
        if (!(edit->hasFocus() && edit->isModified())) {
            edit->setText(value);
            m_shown.insert(key, value);
        }
        edit->setPlaceholderText(mixed ? mixedText : QString());
    }
    // A name can be edited only with exactly one photo whose masterId is 0. With no photo or
    // several the field is read-only.
    m_editors.value(QStringLiteral("fileName"))
        ->setReadOnly(!(records.size() == 1 && records.first().masterId == 0));

    {
        bool mixed = false;
        const QString value = common([](const pk::catalog::PhotoRecord &r) { return r.caption; }, &mixed);
        const bool typing = m_caption->hasFocus() && m_caption->toPlainText() != m_shown.value(kCaptionKey);
        if (!typing) {
            // setPlainText() moves the cursor to the start and drops the undo history, so it is
            // called only when the text really changes.
            if (m_caption->toPlainText() != value)
                m_caption->setPlainText(value);
            m_shown.insert(kCaptionKey, value);
        }
        m_caption->setPlaceholderText(mixed ? mixedText : QString());
    }

    {
        bool mixed = false;
        const QString rating = common([](const pk::catalog::PhotoRecord &r) { return QString::number(r.rating); },
                                      &mixed);
        // Differing ratings show as 0, and so does an empty panel, whose empty text toInt() turns
        // into 0.
        m_rating->setRating(mixed ? 0 : rating.toInt());
        const QString label = common([](const pk::catalog::PhotoRecord &r) { return r.label; }, &mixed);
        m_label->setLabel(mixed ? 0 : colorLabelFromName(label));
    }

    QHash<QByteArray, QString> croppedTexts;
    const QHash<QString, std::function<QString(const pk::catalog::PhotoRecord &)>> valueTexts = {
        {QStringLiteral("folder"),
         [](const pk::catalog::PhotoRecord &r) { return QDir::toNativeSeparators(r.folderPath); }},
        {QStringLiteral("captureTime"), [](const pk::catalog::PhotoRecord &r) { return captureTimeText(r.captureTime); }},
        {QStringLiteral("dimensions"),
         [](const pk::catalog::PhotoRecord &r) { return r.width < 1 ? QString() : sizeText(r.width, r.height); }},
        {QStringLiteral("cropped"),
         [this, &croppedTexts](const pk::catalog::PhotoRecord &r) {
             // Targets that share stored settings (none, a preset, a sync) and
             // a size are worked out once.
             QByteArray key = r.developSettings;
             // The length is given because "\x00" read as a C string would append nothing. The
             // byte keeps equal settings of a raw and a non-raw photo apart.
             key.append(r.isRaw ? "\x01" : "\x00", 1);
             key.append(QByteArray::number(r.width)).append('x').append(QByteArray::number(r.height));
             const auto found = croppedTexts.constFind(key);
             if (found != croppedTexts.cend())
                 return found.value();
             const QString text = croppedText(r);
             croppedTexts.insert(key, text);
             return text;
         }},
        {QStringLiteral("camera"),
         [](const pk::catalog::PhotoRecord &r) { return cameraText(r.cameraMake, r.cameraModel); }},
        {QStringLiteral("lens"), [](const pk::catalog::PhotoRecord &r) { return r.lens; }},
        {QStringLiteral("exposure"),
         [](const pk::catalog::PhotoRecord &r) { return exposureSummary(r.exposureTime, r.aperture, r.focalLength); }},
        {QStringLiteral("iso"),
         [](const pk::catalog::PhotoRecord &r) { return r.iso < 1 ? QString() : QString::number(r.iso); }},
        {QStringLiteral("flash"),
         [](const pk::catalog::PhotoRecord &r) { return r.flash ? tr("Fired") : tr("Did not fire"); }},
        {QStringLiteral("gps"),
         [](const pk::catalog::PhotoRecord &r) { return gpsText(r.hasGps, r.gpsLat, r.gpsLon); }},
    };
    // QHash yields the rows in no fixed order, which does no harm as the labels already have their
    // places. Each key needs a label in m_values, since the pointer is used without a check.
    for (auto it = valueTexts.cbegin(); it != valueTexts.cend(); ++it) {
        ElidedLabel *label = m_values.value(it.key());
        bool mixed = false;
        const QString value = common(it.value(), &mixed);
        label->setText(mixed ? mixedText : value);
        label->setDim(mixed || value.isEmpty());
    }

    // One changed photo is enough: false, true, false shows "Has been changed" and enables the
    // save button. Only the records read above count.
    bool changed = false;
    for (const pk::catalog::PhotoRecord &record : records)
        changed = changed || record.metadataDirty;
    ElidedLabel *status = m_values.value(QStringLiteral("status"));
    if (active) {
        status->setText(changed ? tr("Has been changed") : tr("Up to date"));
        status->setDim(!changed);
    } else {
        status->setText(QString());
        status->setDim(true);
    }
    m_save->setEnabled(active && changed);
    m_editTime->setEnabled(active);
    m_updating = false;
}

// Several paths lead here for the same edit: editingFinished, the caption's focus-out, Tab and
// keepTypedText(). The first call writes, and the later ones stop at the comparison with m_shown.
void MetadataPanel::commitField(const QString &key)
{
    if (m_updating || !m_core || !m_core->catalog() || m_photos.isEmpty())
        return;
    QLineEdit *edit = m_editors.value(key);
    // An unknown key has neither an editor nor a shown text, so both sides are empty and the call
    // ends at the comparison.
    const QString value = key == kCaptionKey ? m_caption->toPlainText() : (edit ? edit->text() : QString());
    if (value == m_shown.value(key))
        return;
    // Recorded before the write, because the write can lead back here through refresh() and
    // keepTypedText(), which must then find nothing left to do. Clearing the modified flag also
    // lets refresh() replace the text of a field that keeps the focus.
    m_shown.insert(key, value);
    if (edit)
        edit->setModified(false);
    if (key == QLatin1String("fileName")) {
        // A copy, so that a refresh set off by the rename cannot replace the list while its first
        // entry is in use.
        const pk::catalog::PhotoIds targets = m_photos;
        pk::services::Workspace *workspace = m_core->workspace();
        pk::services::FileOperations *files = workspace ? workspace->fileOperations() : nullptr;
        // Blanks around the name are dropped. A name made only of blanks renames nothing, and the
        // refresh below restores the old one.
        const QString name = value.trimmed();
        if (targets.size() == 1 && files && !name.isEmpty()) {
            QString error;
            if (!files->renamePhoto(targets.first(), name, &error))
                m_core->showToast(error.isEmpty() ? tr("The file could not be renamed") : error);
        }
        // Puts back the name the catalog holds, whatever happened.
        refresh();
        return;
    }
    // The text is passed on untrimmed, and an empty one as well, which is how a value gets
    // cleared.
    setMetadataText(key, value);
}

// The focus-out event is only observed and still reaches the editor. Ctrl+Return is consumed after
// the commit, so it adds no line break, while a plain Return passes through and starts a new line.
bool MetadataPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_caption) {
        if (event->type() == QEvent::FocusOut) {
            commitField(kCaptionKey);
        } else if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
                && (key->modifiers() & Qt::ControlModifier)) {
                commitField(kCaptionKey);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MetadataPanel::setMetadataText(const QString &key, const QString &value)
{
    // One undo step over all photos shown; a refusal shows the catalog's message.
    if (m_core && !m_photos.isEmpty())
        m_core->setMetadataText(key, value, m_photos);
}

// The callback turns a widget back into its row key. The caption is tested first because m_editors
// does not hold it, and a widget that belongs to neither commits nothing.
bool MetadataPanel::focusNextPrevChild(bool next)
{
    const auto commit = [this](QWidget *field) {
        if (field == m_caption) {
            commitField(kCaptionKey);
            return;
        }
        for (auto it = m_editors.cbegin(); it != m_editors.cend(); ++it) {
            if (it.value() == field)
                commitField(it.key());
        }
    };
    if (tabAmongTextFields(this, next, commit))
        return true;
    // Reached when the move among the text fields was not handled; the focus then takes Qt's
    // normal order.
    return QWidget::focusNextPrevChild(next);
}

// Unlike the text fields, this command and the save below hand over no photo list, so the choice
// of photos lies with the core and not with m_photos.
void MetadataPanel::editCaptureTime()
{
    if (m_core)
        m_core->editCaptureTime();
}

void MetadataPanel::saveMetadataToFile()
{
    if (m_core)
        m_core->saveMetadataToFile();
}

} // namespace pk::ui
