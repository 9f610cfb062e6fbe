// The main window's commands: the module context and the shell commands
// modules run by name, the window's events (closing, window state, dropped
// files) and the status texts.
#include "ui/shell/mainwindow.h"

#include "ui/shell/mainwindow_p.h"
#include "ui/shell/messagebox.h"

#include "services/photolistmodel.h"
#include "services/selectionmodel.h"
#include "services/workspace.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMetaEnum>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

namespace pk::ui {

namespace {

// The local files of a drag, in their order; other addresses are ignored.
QStringList localPaths(const QMimeData *data)
{
    QStringList paths;
    // A null pointer gives an empty list, which dragEnterEvent and dropEvent both take as nothing
    // to open.
    if (!data)
        return paths;
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    return paths;
}

} // namespace

// Reads the workspace and the photo list at the moment of the call, so a context made earlier
// doesn't follow a later change of catalog; broadcastContext hands out a new one. The callbacks
// capture the window itself and must not be called once it is gone.
ModuleContext MainWindow::makeContext()
{
    ModuleContext context;
    context.workspace = workspace();
    context.photoList = photoList();
    context.window = this;
    context.showToast = [this](const QString &text) { showToast(text); };
    context.switchModule = [this](const QString &id) { switchModule(id); };
    context.runCommand = [this](const QString &name) { runCommand(name); };
    return context;
}

// One context is built and given to the modules and then to the filmstrip, so they all work on the
// same workspace and photo list.
void MainWindow::broadcastContext()
{
    const ModuleContext context = makeContext();
    for (IModule *module : std::as_const(d->modules))
        module->setContext(context);
    // The strip may be missing, and its handle may carry no setContext even when there is a
    // widget, hence both tests.
    if (d->filmstrip.widget && d->filmstrip.setContext)
        d->filmstrip.setContext(context);
}

// Takes the enum key and lowers its first letter: Command::CatalogSettings becomes
// "catalogSettings". Renaming an enum key therefore changes the name that modules have to pass to
// runCommand.
QString MainWindow::commandName(Command command)
{
    QString name = QLatin1String(QMetaEnum::fromType<Command>().valueToKey(int(command)));
    // valueToKey gives null for a value that is no key of the enum, which leaves the name empty;
    // at(0) would then read past its end.
    if (!name.isEmpty())
        name[0] = name.at(0).toLower();
    return name;
}

// Walks the enum's own keys, so a new Command shows up here without a second list to maintain. The
// names are the ones the text form of runCommand compares against.
QStringList MainWindow::commandNames()
{
    const QMetaEnum commands = QMetaEnum::fromType<Command>();
    QStringList names;
    for (int i = 0; i < commands.keyCount(); ++i)
        names << commandName(Command(commands.value(i)));
    return names;
}

// The switch has no default, so compilers that warn about unhandled enum values can point at a
// command added without a case. A value without a case does nothing.
void MainWindow::runCommand(Command command)
{
    switch (command) {
    case Command::Import:
        // The empty list opens the dialog with no paths filled in, unlike a call that brings its
        // own.
        showImportDialog({});
        return;
    case Command::Export:
        showExportDialog();
        return;
    case Command::Preferences:
        showPreferences();
        return;
    case Command::CatalogSettings:
        showCatalogSettings();
        return;
    case Command::Shortcuts:
        showShortcutEditor();
        return;
    case Command::About:
        showAbout();
        return;
    }
}

// Compares the name with commandName of each key and passes the match to the enum form. Case
// counts: "export" runs Command::Export, while "Export" finds nothing and leaves just the warning.
void MainWindow::runCommand(const QString &name)
{
    const QMetaEnum commands = QMetaEnum::fromType<Command>();
    for (int i = 0; i < commands.keyCount(); ++i) {
        const auto command = Command(commands.value(i));
        if (commandName(command) == name) {
            runCommand(command);
            return;
        }
    }
    qWarning("MainWindow::runCommand: no command \"%s\"", qPrintable(name));
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // A change event can reach the window while its private state or the layout part isn't there,
    // so both are tested before use.
    if (event->type() == QEvent::WindowStateChange && d && d->layout)
        d->layout->windowStateChanged(event);
}

// The questions come while the catalog is still open, and the release comes last. Refusing in
// confirmQuitWithTasks is the one way to keep the window open; the backup offer returns nothing
// and can't stop the close.
void MainWindow::closeEvent(QCloseEvent *event)
{
    if (d->closing) {
        event->accept();
        return;
    }
    if (workspace()) {
        // Typed text goes into the catalog before the questions, so that a
        // backup made now holds it; keeping on working after them finds it
        // committed, as leaving its field commits it.
        d->catalog->commitTypedText();
        if (!confirmQuitWithTasks()) {
            event->ignore();
            return;
        }
        offerBackupOnClose();
    }
    // Set after the questions, so a refused close leaves it false and the next attempt asks again.
    // Once it is true, a further close event is accepted at once and doesn't release the catalog a
    // second time.
    d->closing = true;
    saveLayout();
    releaseWorkspace();
    // These three read the state of the catalog, so they have to come after its release.
    updateActionStates();
    updateUndoRedoActions();
    updateStatusSummary();
    event->accept();
}

void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    // One local path is enough to accept the drag, and its file type isn't looked at here. A drag
    // without local paths stays unaccepted, so Qt sends no drop for it.
    if (!localPaths(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent *event)
{
    // The paths are read now and copied into the timer's lambda, because the mime data can't be
    // relied on after the event. With the window as the timer's context, the call is dropped if
    // the window is destroyed first.
    const QStringList paths = localPaths(event->mimeData());
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    // No dialog may run inside the drop itself.
    QTimer::singleShot(0, this, [this, paths] { openPaths(paths); });
}

// Builds the whole text anew on each call. With 12 photos in the list and 3 selected it reads:
// catalog name, "12 photos", "3 selected", parted by dots; with nothing selected the last part is
// left out.
void MainWindow::updateStatusSummary()
{
    if (!d->summary)
        return;
    pk::services::Workspace *ws = workspace();
    if (!ws) {
        d->summary->setText(tr("No catalog is open"));
        return;
    }
    const int photos = photoList() ? photoList()->rowCount() : 0;
    QStringList parts{ws->catalogName(), countText(photos, tr("1 photo"), tr("%L1 photos"))};
    const int selected = ws->selectionModel()->count();
    if (selected > 0)
        parts << tr("%L1 selected").arg(selected);
    d->summary->setText(parts.join(QStringLiteral("  \u00b7  ")));
}

// The name is read at the time of the call, so the title stays as it was until this runs again.
void MainWindow::updateWindowTitle()
{
    if (pk::services::Workspace *ws = workspace())
        setWindowTitle(tr("%1 \u2013 Pelkamor Orlenta").arg(ws->catalogName()));
    else
        setWindowTitle(tr("Pelkamor Orlenta"));
}

} // namespace pk::ui
