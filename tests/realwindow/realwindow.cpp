/*
 * Drives an application window with real X input and builds the photo folders and catalogs such a
 * window is opened on. Input goes out through the xdotool program, and its effect shows up once
 * the Qt event loop runs, so helpers that depend on a result send first and then wait with a
 * kWaitMs limit. One process-wide pointer watcher, installed while the application is prepared,
 * lets settle() tell when earlier input has arrived. RealWindow owns the main window and answers
 * its message boxes and dialogs; CatalogWindow writes photos, then a catalog, then opens a
 * RealWindow on them. Catalog checks read the file over a separate database connection.
 */
#include "realwindow.h"

#include "dngwriter.h"
#include "moduletable.h"
#include "windowtestenv.h"

#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "services/photolistmodel.h"
#include "services/selectionmodel.h"
#include "services/workspace.h"
#include "ui/appdialogs/appdialogentrypoints.h"
#include "ui/library/photogridview.h"
#include "ui/shell/apppreferences.h"
#include "ui/shell/messagebox.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ui/widgets/panelsection.h"
#include "ui/widgets/toastoverlay.h"
#include "ui/widgets/typingkeyguard.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QScrollArea>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QTimeZone>
#include <QUuid>

#include <utility>

namespace pk::test {

namespace xinput {

// Blocks until the tool has exited, without running the event loop, so the input it sent is still
// waiting for the application on return. A tool that can't be started, outlasts kWaitMs, crashes
// or exits with a nonzero code gives false and a warning.
bool xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(kWaitMs) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        qWarning("xdotool %s failed: %s", qPrintable(arguments.join(QLatin1Char(' '))),
                 process.readAllStandardError().constData());
        return false;
    }
    return true;
}

bool moveTo(QPoint global)
{
    return xdotool({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())});
}

namespace {
// The point (-1, -1) stands for the centre, so that exact point can't be addressed itself. For a
// 100 by 40 widget the centre is (49, 19), which is then mapped to screen coordinates.
QPoint globalPoint(const QWidget *widget, QPoint local)
{
    if (local == QPoint(-1, -1))
        local = widget->rect().center();
    return widget->mapToGlobal(local);
}
} // namespace

// Move and click go in one xdotool run, so no other call can move the pointer between them.
bool click(const QWidget *widget, QPoint local, int button)
{
    const QPoint at = globalPoint(widget, local);
    return xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                    QStringLiteral("click"), QString::number(button)});
}

bool doubleClick(const QWidget *widget, QPoint local)
{
    const QPoint at = globalPoint(widget, local);
    return xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                    QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("1")});
}

// The sign picks the button and the size the repeat count: 3 clicks button 5 three times, -2
// clicks button 4 twice.
bool wheel(const QWidget *widget, QPoint local, int notches)
{
    const QPoint at = globalPoint(widget, local);
    // X reports the wheel as buttons 4 (up) and 5 (down); a short pause
    // between notches keeps them from arriving as one event.
    return xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                    QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(qAbs(notches)),
                    QStringLiteral("--delay"), QStringLiteral("30"), notches > 0 ? QStringLiteral("5")
                                                                          : QStringLiteral("4")});
}

// Modifiers still held down are released for the time of the key press, so they don't turn it into
// another shortcut.
bool key(const QString &keys)
{
    return xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
}

bool type(const QString &text)
{
    // "--" ends the options, so that text starting with "-" is typed too.
    return xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("15"), QStringLiteral("--"), text});
}

} // namespace xinput

namespace {

// Records the global position of every pointer move the application gets.
class MoveWatcher : public QObject
{
public:
    // Holds (-1, -1) until the first move arrives.
    QPoint last{-1, -1};

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Qt hands a pointer move to the QWindow first and then to widgets; taking it at the
        // window records it once, whichever widget is below. Returning false lets the event go on
        // as usual.
        if (event->type() == QEvent::MouseMove && watched->isWindowType())
            last = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
        return false;
    }
};

// Created and installed on the first call, which needs an existing QApplication. Later calls
// return the same object.
MoveWatcher *moveWatcher()
{
    static MoveWatcher *watcher = [] {
        auto *w = new MoveWatcher;
        qApp->installEventFilter(w);
        return w;
    }();
    return watcher;
}

} // namespace

// Waits for the watcher to see exactly the position sent. The target lies just inside the lower
// left corner of the widget, which must be on screen and not covered by another application's
// window.
bool settle(QWidget *over)
{
    MoveWatcher *watcher = moveWatcher();
    static int turn = 0;
    const QRect inner = over->rect().adjusted(4, 4, -4, -4);
    // Two targets take turns, because moving the pointer to where it already is produces no event,
    // and the old position in the watcher would end the wait at once. In a 200 by 100 widget they
    // are (4, 95) and (7, 94).
    const QPoint local = (++turn % 2) ? inner.bottomLeft() : inner.bottomLeft() + QPoint(3, -1);
    const QPoint target = over->mapToGlobal(local);
    if (!xinput::moveTo(target))
        return false;
    return QTest::qWaitFor([&] { return watcher->last == target; }, kWaitMs);
}

bool tabsAndShortcutKeys()
{
    return xinput::xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("Tab"),
                            QStringLiteral("Tab")})
           && xinput::type(QStringLiteral("3p7g"));
}

// Scrolls the nearest enclosing scroll area, leaving a 10 pixel margin; areas further out stay as
// they are. A widget outside a scroll area is left alone.
void scrollTo(QWidget *widget)
{
    for (QWidget *p = widget->parentWidget(); p; p = p->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(p)) {
            area->ensureWidgetVisible(widget, 10, 10);
            return;
        }
    }
}

void keepScreen(const QString &name)
{
    if (qEnvironmentVariableIsEmpty("ORLENTA_SCREENSHOT_DIR"))
        return;
    // Item views lay out their rows from a zero-time timer and then post
    // their paint: without running those first, the picture shows a list as
    // it was before its last change.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    // repaint() paints at once, where update() would only post a request that the grab below could
    // overtake.
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->isVisible())
            top->repaint();
    }
    QCoreApplication::processEvents();
    keepScreenshot(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), QStringLiteral("realwindow"), name);
}

void prepareApplication()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // The names come before the preferences are loaded, since a default QSettings finds its
    // storage by organization and application name.
    QCoreApplication::setOrganizationName(QStringLiteral("Pelkamor"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("pelkamor.com"));
    QCoreApplication::setApplicationName(QStringLiteral("Orlenta"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    pk::ui::Theme::ensureResources();
    QApplication::setWindowIcon(pk::ui::Icons::appIcon());
    const pk::ui::AppPreferences preferences = pk::ui::AppPreferences::load();
    pk::ui::Theme::apply(*qApp, preferences.theme == QLatin1String("light"));
    pk::ui::installAppDialogs();
    moveWatcher();
}

RealWindow::RealWindow(Settings settings)
{
    prepareApplication();
    // Comes after prepareApplication(), which sets the names that decide which settings are
    // emptied, and before the window is built from them.
    if (settings == FreshSettings)
        QSettings().clear();
    m_window = std::make_unique<pk::ui::MainWindow>(pk::app::moduleTable(), [](pk::ui::MainWindow *window) {
        return pk::app::makeFilmstrip(window);
    });
    // The theme and the panel font are the application's: a window made
    // after one whose preferences changed them starts from the stored ones.
    const pk::ui::AppPreferences preferences = pk::ui::AppPreferences::load();
    pk::ui::Theme::apply(*qApp, preferences.theme == QLatin1String("light"));
    m_window->applyTheme(preferences.theme);
    // Both handlers capture this. That holds because a RealWindow can't be copied or moved, so its
    // address stays the same while it owns the window.
    m_window->setMessageBoxHandler([this](const pk::ui::MessageBoxSpec &spec) {
        m_messageBoxes << spec.objectName;
        return pk::ui::escapeIndex(spec);
    });
    m_window->setDialogHandler([this](QDialog *dialog) {
        // Counts each dialog, including those rejected for want of a driver.
        ++m_dialogs;
        if (!m_driver)
            return int(QDialog::Rejected);
        // The driver is taken out before it runs, so it serves one dialog. A second dialog opened
        // meanwhile is rejected unless the driver has set a new one.
        const std::function<void(QDialog *)> driver = std::exchange(m_driver, {});
        // open() returns at once, unlike exec(), which leaves this function free to run the driver
        // while the dialog is up.
        dialog->open();
        if (!QTest::qWaitForWindowActive(dialog, kWaitMs))
            qWarning("the dialog %s was not made active", qPrintable(dialog->objectName()));
        driver(dialog);
        // A failed driver leaves the dialog open: it is closed here, so the
        // test goes on to report the failure.
        if (!QTest::qWaitFor([dialog] { return !dialog->isVisible(); }, kWaitMs))
            dialog->reject();
        return dialog->result();
    });
}

RealWindow::~RealWindow()
{
    // A driver left unused may refer to the test's locals, gone by now.
    m_driver = {};
    // Closing may call the handlers, which use the other members, so it happens here while those
    // still exist. The window is null after quit().
    if (m_window && m_window->isVisible())
        m_window->close();
}

bool RealWindow::showActive()
{
    m_window->show();
    return QTest::qWaitForWindowActive(m_window.get(), kWaitMs);
}

bool RealWindow::openStartupCatalog(const QString &path)
{
    return m_window->openStartupCatalog(path);
}

pk::ui::ToastOverlay *RealWindow::toast() const
{
    return m_window->findChild<pk::ui::ToastOverlay *>(QStringLiteral("pkToastOverlay"));
}

QString RealWindow::toastText() const
{
    pk::ui::ToastOverlay *overlay = toast();
    return overlay ? overlay->text() : QString();
}

// If the key can't be sent, the window is kept. Otherwise it is deleted even when it did not close
// in time, and window() is null from then on; the result tells the two apart.
bool RealWindow::quit()
{
    if (!xinput::key(QStringLiteral("ctrl+q")))
        return false;
    const bool closed = QTest::qWaitFor([this] { return !m_window->isVisible(); }, kWaitMs);
    m_window.reset();
    return closed;
}

// The temporary directory is declared before the window, so the paths can be built from it and it
// is removed after the window is gone. If writing the photos or the catalog fails, no window
// exists and isValid() stays false.
CatalogWindow::CatalogWindow(int jpegs, int dngs)
    : m_catalogPath(m_dir.filePath(QStringLiteral("Trip.pkcat")))
    , m_folder(m_dir.filePath(QStringLiteral("photos")))
{
    if (writePhotoFolder(m_folder, jpegs, dngs).size() != jpegs + dngs || !writeCatalog(m_catalogPath, m_folder))
        return;
    m_count = jpegs + dngs;
    m_window = std::make_unique<RealWindow>();
    m_valid = showLibrary();
}

// The list may fill after the catalog is opened, so this waits for the full count: with 3 JPEGs
// and 2 DNGs, until the model has 5 ids. m_count must be set before the call.
bool CatalogWindow::showLibrary()
{
    if (!m_window->openStartupCatalog(m_catalogPath) || !m_window->showActive())
        return false;
    m_window->window()->switchModule(QStringLiteral("library"));
    pk::ui::PhotoGridView *view = grid();
    return view && QTest::qWaitFor([&] { return view->isVisible() && int(ids().size()) == m_count; }, kWaitMs);
}

bool CatalogWindow::restart()
{
    if (!m_window || !m_window->quit())
        return false;
    // The assignment builds the new RealWindow before destroying the old one, but quit() has
    // already deleted the old main window, so the two never exist together.
    m_window = std::make_unique<RealWindow>(RealWindow::KeptSettings);
    return showLibrary();
}

pk::ui::PhotoGridView *CatalogWindow::grid() const
{
    return m_window->find<pk::ui::PhotoGridView>(QStringLiteral("libraryGrid"));
}

QList<qint64> CatalogWindow::ids() const
{
    pk::services::PhotoListModel *list = m_window->window()->photoList();
    return list ? list->ids() : QList<qint64>();
}

// A row out of range yields id 0 and fails without a click. The cell must be in view, as nothing
// is scrolled here. Waiting for the focus as well means that keys sent next reach the grid.
bool CatalogWindow::selectRow(int row)
{
    pk::ui::PhotoGridView *view = grid();
    const qint64 id = ids().value(row);
    if (!view || !id || !xinput::click(view->viewport(), view->cellRect(row).center()))
        return false;
    pk::services::SelectionModel *selection = m_window->window()->workspace()->selectionModel();
    return QTest::qWaitFor([&] { return selection->selectedIds() == QList<qint64>{id} && view->hasFocus(); },
                           kWaitMs);
}

// The click on the first cell gives the grid the focus that Ctrl+A needs. An empty catalog fails
// there, having no first row.
bool CatalogWindow::selectAll()
{
    if (!selectRow(0) || !xinput::key(QStringLiteral("ctrl+a")))
        return false;
    pk::services::SelectionModel *selection = m_window->window()->workspace()->selectionModel();
    return QTest::qWaitFor([&] { return selection->selectedIds().size() == m_count; }, kWaitMs);
}

void addModuleRows()
{
    QTest::addColumn<QString>("module");
    for (const char *module : {"library", "develop", "print", "slideshow"})
        QTest::newRow(module) << QString::fromLatin1(module);
}

// Returns the names in the order written, JPEGs first. A failed write returns an empty list and
// leaves the earlier files in place.
QStringList writePhotoFolder(const QString &folder, int jpegs, int dngs)
{
    QDir().mkpath(folder);
    QStringList names;
    for (int i = 0; i < jpegs; ++i) {
        QImage image(360, 240, QImage::Format_RGB32);
        // Hues advance by 70 degrees around the circle: 0, 70, and so on to 350, then 60. They
        // first repeat after 36 images.
        image.fill(QColor::fromHsv((i * 70) % 360, 150, 200));
        // The temporary painter ends with this statement, so the image is no longer being painted
        // on when it is saved.
        QPainter(&image).fillRect(60, 50, 140, 90, Qt::white);
        const QString name = QStringLiteral("IMG_%1.jpg").arg(i + 1, 4, 10, QLatin1Char('0'));
        if (!image.save(folder + QLatin1Char('/') + name, "JPEG", 90))
            return {};
        names << name;
    }
    for (int i = 0; i < dngs; ++i) {
        DngSpec spec;
        spec.width = 240;
        spec.height = 160;
        spec.layout = DngSpec::Layout::Linear;
        spec.asShotNeutral = {0.6, 1.0, 0.8};
        const double tint = 0.1 * i;
        // Red rises from 0.1 at the left edge to almost 0.4 at the right, while green sets the
        // files apart: 0.25 for the first, 0.45 for the third. The width is read through the
        // reference, so it must be set before this.
        spec.fill([&spec, tint](int x, int) {
            return std::array<double, 3>{0.1 + 0.3 * x / spec.width, 0.25 + tint, 0.2};
        });
        // The first file gets 09:10:00; the minutes stay valid for up to 50 DNGs.
        spec.dateTime = QStringLiteral("2024:05:01 09:%1:00").arg(10 + i);
        const QString name = QStringLiteral("IMG_%1.dng").arg(1001 + i);
        if (!writeDng(folder + QLatin1Char('/') + name, spec))
            return {};
        names << name;
    }
    return names;
}

bool writeCatalog(const QString &path, const QString &folder)
{
    std::unique_ptr<pk::services::Workspace> ws = pk::services::Workspace::create(path);
    if (!ws)
        return false;
    const qint64 folderId = ws->catalog()->ensureFolder(folder);
    QList<pk::catalog::PhotoRecord> records;
    int minute = 0;
    // Name order decides the capture times: the first file gets 09:00, the third 09:02, whatever
    // date a DNG itself carries. The minutes are valid for up to 60 files.
    for (const QFileInfo &file : QDir(folder).entryInfoList(QDir::Files, QDir::Name)) {
        pk::catalog::PhotoRecord r;
        r.folderId = folderId;
        r.fileName = file.fileName();
        r.fileType = file.suffix().toLower();
        r.isRaw = r.fileType == QLatin1String("dng");
        r.fileSize = file.size();
        r.fileModified = file.lastModified().toUTC();
        const QImage image(file.filePath());
        // The raw size is fixed and must match the width and height writePhotoFolder() gives its
        // DNGs.
        r.width = r.isRaw ? 240 : image.width();
        r.height = r.isRaw ? 160 : image.height();
        r.captureTime = QDateTime(QDate(2024, 5, 1), QTime(9, minute++), QTimeZone::utc());
        records << r;
    }
    const bool ok = ws->catalog()->addPhotos(records).size() == records.size();
    // Closed whether or not the photos were added, before a window opens the same file.
    ws->close(false);
    return ok;
}

namespace {

// The first value of a query over the catalog file, read with a read-only
// connection of its own.
QVariant catalogValue(const QString &catalogPath, const QString &sql, const QVariantList &values)
{
    // A fresh name for each call keeps this connection apart from the default one and any the
    // window uses.
    const QString name = QStringLiteral("realwindow-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QVariant value;
    {
        // The inner block destroys the query and the database handle before removeDatabase(),
        // which would otherwise find the connection still in use. A failed open or query, or no
        // matching row, leaves the value invalid.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(catalogPath);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery query(db);
            query.prepare(sql);
            for (const QVariant &bound : values)
                query.addBindValue(bound);
            if (query.exec() && query.next())
                value = query.value(0);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return value;
}

} // namespace

// The column becomes part of the SQL text, since a placeholder can't stand for a column or
// expression; the file name is bound as a value.
QVariant photoColumn(const QString &catalogPath, const QString &fileName, const QString &column)
{
    return catalogValue(catalogPath, QStringLiteral("SELECT %1 FROM photos WHERE file_name = ?").arg(column),
                        {fileName});
}

QString allMarksInFile(const QString &catalogPath)
{
    // Joining text with NULL gives NULL, which group_concat leaves out, so without coalesce a
    // photo with no label would vanish from the result. Such a photo reads like
    // "IMG_0001.jpg:0/0/".
    return catalogValue(catalogPath,
                        QStringLiteral("SELECT group_concat(m, ' ') FROM (SELECT file_name || ':' || rating || '/' "
                                       "|| flag || '/' || coalesce(label, '') AS m FROM photos ORDER BY file_name)"),
                        {})
        .toString();
}

// The click bit is also part of StrongFocus and WheelFocus, so those policies pass, while a field
// reached by Tab alone does not.
bool isClickableTextField(const QWidget *widget)
{
    return widget->isVisible() && widget->isEnabled() && pk::ui::TypingKeyGuard::isTextInput(widget)
           && !widget->property(pk::ui::TypingKeyGuard::TextInputProperty).toBool() && !widget->focusProxy()
           && (widget->focusPolicy() & Qt::ClickFocus);
}

void expandSections(QWidget *window)
{
    // An expanded section may show sections of its own.
    for (int round = 0; round < 3; ++round) {
        bool changed = false;
        for (pk::ui::PanelSection *section : window->findChildren<pk::ui::PanelSection *>()) {
            if (section->isVisible() && section->isCollapsed()) {
                section->setCollapsed(false);
                changed = true;
            }
        }
        QCoreApplication::processEvents();
        if (!changed)
            break;
    }
}

// Collects up to three object names, passing over unnamed widgets, and puts the outermost first,
// as in "panel/form/edit (QLineEdit)". With no named widget on the way up, only the class remains.
QString widgetName(const QWidget *widget)
{
    QStringList path;
    for (const QWidget *w = widget; w && path.size() < 3; w = w->parentWidget()) {
        if (!w->objectName().isEmpty())
            path.prepend(w->objectName());
    }
    return QStringLiteral("%1 (%2)").arg(path.join(QLatin1Char('/')), QLatin1String(widget->metaObject()->className()));
}

} // namespace pk::test
