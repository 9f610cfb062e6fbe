// The real-window tests' pieces: input through the X server (xdotool sends
// it through the X test extension, so the window manager and Qt's own focus
// and wheel handling see it as a user's), the window program's main window
// built as the program builds it, and catalogs of generated photos.
#pragma once

#include "testmain.h"

#include "ui/shell/mainwindow.h"

#include <QDialog>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <functional>
#include <memory>

namespace pk::ui {
class PhotoGridView;
class ToastOverlay;
} // namespace pk::ui

namespace pk::test {

// Real input on the test display. Each call returns once the X server has
// the events; the window receives them when the event loop runs.
namespace xinput {

bool xdotool(const QStringList &arguments);
// Moves the pointer to a global position.
bool moveTo(QPoint global);
// Moves the pointer to the centre of a widget (or to a point in it) and clicks.
bool click(const QWidget *widget, QPoint local = QPoint(-1, -1), int button = 1);
bool doubleClick(const QWidget *widget, QPoint local = QPoint(-1, -1));
// Turns the wheel by notches over a widget's point: positive scrolls down.
bool wheel(const QWidget *widget, QPoint local, int notches);
// Key names as X knows them: "Tab", "shift+Tab", "ctrl+r", "3", "F".
bool key(const QString &keys);
// Types text as key presses.
bool type(const QString &text);

} // namespace xinput

// Waits until every input sent so far has been delivered to the
// application: the pointer is moved within `over` and the wait ends once
// that move arrives, since the X server delivers events in order.
bool settle(QWidget *over);

// Tab, Tab, then "3", "p", "7" and "g" (the window's rating, flag, label and
// grid shortcuts), sent to the focus widget: the keys a sweep gives a field
// it has named.
bool tabsAndShortcutKeys();

// Makes a widget inside a scrolled panel or dialog visible, as a user does
// by scrolling to it.
void scrollTo(QWidget *widget);

// Keeps a picture of the whole test display for reviewers when
// ORLENTA_SCREENSHOT_DIR is set, as <dir>/realwindow/<name>.png; the
// window's pending paints are done first.
void keepScreen(const QString &name);

// Sets up what the window program sets up before its window (identity,
// theme, dialogs); once a process.
void prepareApplication();

// The window program's main window with its real modules and filmstrip,
// shown on the test display and active under the window manager. Message
// boxes are recorded and answered with their escape button; dialogs run as
// the test's dialog driver says (none: rejected at once).
class RealWindow
{
public:
    enum Settings { FreshSettings, KeptSettings };

    // FreshSettings empties the application settings first, so that no
    // layout or preference of an earlier window carries over; KeptSettings
    // starts on what the last window left, as the program does.
    explicit RealWindow(Settings settings = FreshSettings);
    ~RealWindow();

    pk::ui::MainWindow *window() const { return m_window.get(); }
    pk::ui::MainWindow *operator->() const { return m_window.get(); }

    // Opens a catalog as the program does at start with that argument
    // (empty: the last catalog).
    bool openStartupCatalog(const QString &path);
    // Shows the window and waits until the window manager made it active.
    bool showActive();

    // Runs the next dialog: it is shown window-modal on the display, the
    // driver works it with real input and the result is the dialog's own.
    // Dialogs without a driver are rejected at once.
    void setDialogDriver(std::function<void(QDialog *)> driver) { m_driver = std::move(driver); }
    QStringList messageBoxes() const { return m_messageBoxes; }
    int dialogsRun() const { return m_dialogs; }

    // The window's widget of that object name and type, visible or not.
    template<typename T = QWidget>
    T *find(const QString &name) const
    {
        return m_window->findChild<T *>(name);
    }
    // The window's toast and the text it shows or last showed (empty
    // before the first).
    pk::ui::ToastOverlay *toast() const;
    QString toastText() const;

    // Closes the window as a user does and deletes it.
    bool quit();

private:
    std::unique_ptr<pk::ui::MainWindow> m_window;
    std::function<void(QDialog *)> m_driver;
    QStringList m_messageBoxes;
    int m_dialogs = 0;
};

// The window over a catalog of generated photos (`jpegs` JPEGs and `dngs`
// DNGs in one folder), shown and active in the Library grid, its thumbnails
// drawn.
class CatalogWindow
{
public:
    CatalogWindow(int jpegs, int dngs);

    bool isValid() const { return m_valid; }
    RealWindow &real() { return *m_window; }
    pk::ui::MainWindow *operator->() const { return m_window->window(); }
    QString catalogPath() const { return m_catalogPath; }
    QString folder() const { return m_folder; }
    pk::ui::PhotoGridView *grid() const;
    // The photo ids in grid order.
    QList<qint64> ids() const;
    // Clicks the grid cell of that row and waits until it alone is selected.
    bool selectRow(int row);
    // Clicks the first cell and presses Ctrl+A; true once every photo is
    // selected, as the rating, flag and label shortcuts would mark them all.
    bool selectAll();
    // Quits the window with Ctrl+Q and starts a new one on the same catalog
    // and the kept settings, shown and active in the Library grid.
    bool restart();

private:
    bool showLibrary();

    QTemporaryDir m_dir;
    QString m_catalogPath;
    QString m_folder;
    std::unique_ptr<RealWindow> m_window;
    int m_count = 0;
    bool m_valid = false;
};

// A data row for each module of the window, its id in the column "module".
void addModuleRows();

// A folder of photos for a day: `jpegs` JPEGs (IMG_0001.jpg on) and `dngs`
// small DNGs (IMG_1001.dng on), each of a different colour.
QStringList writePhotoFolder(const QString &folder, int jpegs, int dngs);

// A new catalog at path holding the photos of a folder written by
// writePhotoFolder, imported through the import service.
bool writeCatalog(const QString &path, const QString &folder);

// The catalog's column (or an SQL expression over the photos row) for the
// photo of that file name, read with its own
// connection (the window may hold the catalog open).
QVariant photoColumn(const QString &catalogPath, const QString &fileName, const QString &column);

// Rating, flag and label of every photo as the catalog file holds them, read
// over a connection of the test's own: "IMG_0001.jpg:3/1/red ...". Empty
// when the catalog cannot be read.
QString allMarksInFile(const QString &catalogPath);

// A text input a user can click into (see TypingKeyGuard::isTextInput): shown,
// enabled, taking the focus by a click and not standing in for another
// widget (a spin box's line edit, a keyword chip).
bool isClickableTextField(const QWidget *widget);

// Every section of the window's panels expanded, so that what they hide is
// shown.
void expandSections(QWidget *window);

// A name for a failure message: the widget's object name, or its nearest
// named ancestors', and its class.
QString widgetName(const QWidget *widget);

} // namespace pk::test
