// The loupe view: one photo large, its information lines and the keys that
// step through the list.
#include "loupeview.h"

#include "imagepresenter.h"
#include "librarycore.h"
#include "librarytexts.h"
#include "photoimagehub.h"

#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "services/photolistmodel.h"
#include "ui/widgets/imageview.h"

#include <QDateTime>
#include <QDir>
#include <QKeyEvent>
#include <QLocale>
#include <QTimeZone>
#include <QVBoxLayout>

#include <algorithm>

namespace pk::ui {

namespace {

// The locale's format with every unquoted zone field ("t" runs) and the
// blanks around it taken out.
QString withoutZone(const QString &format)
{
    QString out;
    bool quoted = false;
    for (int i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        // Quoted text is literal in a date format, so a "t" inside 'at' must stay. The quote marks
        // themselves are copied, and a doubled quote flips the state twice and so changes nothing.
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (!quoted && c == QLatin1Char('t')) {
            // The blanks before the zone are already in the output and are taken back: "HH:mm:ss
            // t" becomes "HH:mm:ss".
            while (out.endsWith(QLatin1Char(' ')))
                out.chop(1);
            // A run such as "tttt" is one zone field and is skipped as a whole.
            while (i + 1 < format.size() && format.at(i + 1) == QLatin1Char('t'))
                ++i;
            continue;
        }
        out += c;
    }
    return out.trimmed();
}

} // namespace

LoupeView::LoupeView(LibraryCore *core, QWidget *parent)
    : QWidget(parent)
    , m_core(core)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new ImageView(this);
    m_view->setObjectName(QStringLiteral("loupeImageView"));
    layout->addWidget(m_view);
    // Focus given to the loupe lands on the image view, so key presses arrive there; the event
    // filter is how the loupe gets to see them first.
    setFocusProxy(m_view);
    m_view->installEventFilter(this);

    m_presenter = new ImagePresenter(m_view, core ? core->imageHub() : nullptr, this);
    // The presenter starts inactive, in step with m_active, until setActive turns both on.
    m_presenter->setActive(false);
    showLines();
    // The note on a missing file goes over a picture and stands alone without one.
    connect(m_view, &ImageView::viewChanged, this, &LoupeView::showLines);

    if (!core)
        return;
    connect(core, &LibraryCore::activeChanged, this, &LoupeView::reload);
    // A changed list can give the active photo other neighbours, so the prefetch in reload has to
    // run again.
    connect(core, &LibraryCore::listChanged, this, &LoupeView::reload);
    connect(core, &LibraryCore::contextChanged, this, [this] {
        // The photo is dropped here because reload does nothing while the loupe is inactive, which
        // would leave an id from the old context in the presenter.
        m_presenter->setPhoto(0);
        reload();
    });
    connect(core, &LibraryCore::photosChanged, this,
            [this](const pk::catalog::PhotoIds &ids, pk::catalog::ChangeFlags) {
                // Only the texts are refreshed, and only for the photo on show. An inactive loupe
                // can skip this, since setActive reloads when it is turned on.
                if (m_active && m_presenter->photo() != 0 && ids.contains(m_presenter->photo()))
                    updateInfo();
            });
}

LoupeView::~LoupeView()
{
    // The image view is a child and goes after this body; the filter must
    // not reach a half-destroyed loupe.
    m_view->removeEventFilter(this);
}

void LoupeView::setActive(bool on)
{
    if (on == m_active)
        return;
    // The flag is set before reload, which returns at once while it is false.
    m_active = on;
    m_presenter->setActive(on);
    if (on)
        reload();
}

void LoupeView::setInfoMode(int mode)
{
    m_infoMode = infoModeFromNumber(mode);
    // The mode affects only the lines over the picture, so the photo is not set again.
    updateInfo();
}

// Brings the loupe to the controller's active photo: it hands the id to the presenter, asks the
// hub for the neighbouring images and rewrites the texts. Id 0 clears the photo. While inactive it
// does nothing, so a hidden loupe starts no image work as the selection moves.
void LoupeView::reload()
{
    if (!m_active)
        return;
    const PhotoId id = m_core ? m_core->activePhoto() : 0;
    m_presenter->setPhoto(id);
    pk::services::PhotoListModel *list = m_core ? m_core->listModel() : nullptr;
    if (id != 0 && list) {
        const int row = list->rowOf(id);
        // The active photo may not be in the list; it is still shown, but has no neighbours to
        // prefetch.
        if (row >= 0) {
            const pk::catalog::PhotoIds &ids = list->ids();
            pk::catalog::PhotoIds ahead;
            // The order is next, previous, then the one after next, which favours stepping
            // forward. Rows outside the list are dropped: row 0 of 3 asks for rows 1 and 2, row 5
            // of 7 for rows 6 and 4.
            for (const int r : {row + 1, row - 1, row + 2}) {
                if (r >= 0 && r < ids.size() && ids.at(r) != 0)
                    ahead << ids.at(r);
            }
            if (!ahead.isEmpty() && m_core->imageHub())
                m_core->imageHub()->prefetch(ahead);
        }
    }
    updateInfo();
}

QString LoupeView::captureTimeText(const QDateTime &captureTime)
{
    const QLocale locale;
    // The stored date and time are the camera's clock; a zone-free date-time
    // keeps them as they are.
    const QDateTime wallClock(captureTime.date(), captureTime.time(), QTimeZone::utc());
    // The zone field is removed because it would print UTC, which is used here only to carry the
    // camera's clock. A photo taken at 14:30 reads 14:30 whatever the computer's time zone.
    return locale.toString(wallClock, withoutZone(locale.dateTimeFormat(QLocale::LongFormat)));
}

void LoupeView::updateInfo()
{
    QStringList lines;
    QString note;
    // The id comes from the presenter, not the controller, so the texts belong to the photo that
    // was last set for display.
    const PhotoId id = m_presenter->photo();
    pk::catalog::Catalog *catalog = m_core ? m_core->catalog() : nullptr;
    const pk::catalog::PhotoRecord record = id != 0 && catalog ? catalog->photo(id) : pk::catalog::PhotoRecord();
    // The note is made in every information mode, also when the lines are turned off.
    if (record.id != 0 && record.missing) {
        note = tr("The file of this photo cannot be found:\n%1").arg(QDir::toNativeSeparators(record.filePath()));
    }
    if (m_infoMode != NoInfo && record.id != 0) {
        if (m_infoMode == FileInfo) {
            lines << (record.copyName.isEmpty()
                          ? record.fileName
                          : QStringLiteral("%1  (%2)").arg(record.fileName, record.copyName));
            if (record.captureTime.isValid())
                lines << captureTimeText(record.captureTime);
            // Without a width the dimensions line is left out.
            if (record.width > 0)
                lines << QStringLiteral("%1 \u00d7 %2").arg(record.width).arg(record.height);
        } else {
            const QString exposure = exposureText(record);
            lines << (exposure.isEmpty() ? tr("No exposure information") : exposure);
            QStringList camera;
            if (!record.cameraModel.trimmed().isEmpty())
                camera << record.cameraModel;
            if (!record.lens.trimmed().isEmpty())
                camera << record.lens;
            if (!camera.isEmpty())
                lines << camera.join(QStringLiteral("  \u00b7  "));
        }
    }
    // Both parts are kept so that showLines can combine them again when the view changes, without
    // another catalog lookup.
    m_modeLines = lines;
    m_note = note;
    showLines();
}

// The photo whose file is missing: the view says so in its middle while it
// has no picture, and above the information lines over the stored picture.
void LoupeView::showLines()
{
    QStringList lines = m_modeLines;
    // The note's text and path become separate lines above the others. Without a picture they are
    // not added, as the placeholder already shows the note.
    if (!m_note.isEmpty() && m_view->hasImage())
        lines = m_note.split(QLatin1Char('\n')) + lines;
    m_view->setPlaceholderText(m_note.isEmpty() ? tr("No photo selected") : m_note);
    m_infoLines = lines;
    m_view->setInfoLines(lines);
}

bool LoupeView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Combinations with Ctrl or Alt are passed on, so only the plain keys step or leave.
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
            return QWidget::eventFilter(watched, event);
        switch (key->key()) {
        case Qt::Key_Escape:
            Q_EMIT backRequested();
            return true;
        case Qt::Key_Left:
            // The loupe does not load the photo here; the controller moves the active photo and
            // its activeChanged signal leads to reload.
            if (m_core)
                m_core->previousPhoto();
            // The arrow keys are consumed even without a controller, so the image view does not
            // receive them.
            return true;
        case Qt::Key_Right:
            if (m_core)
                m_core->nextPhoto();
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace pk::ui
