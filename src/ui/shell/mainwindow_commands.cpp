// The main window's commands: the module context and the shell commands
// modules run by name, the one entry point of every message box, dialog and
// external address, dropped and forwarded files, the status texts and the
// dialog entry points.
#include "ui/shell/mainwindow.h"

#include "ui/shell/mainwindow_p.h"
#include "ui/shell/messagebox.h"
#include "ui/shell/preferencesdialog.h"
#include "ui/shell/shortcuteditordialog.h"

#include "catalog/catalog.h"
#include "services/photolistmodel.h"
#include "services/selectionmodel.h"
#include "services/workspace.h"

#include <QAction>
#include <QDesktopServices>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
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
    if (!data)
        return paths;
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    return paths;
}

bool isCatalogPath(const QString &path)
{
    return path.endsWith(QLatin1String(".pkcat"), Qt::CaseInsensitive);
}

} // namespace

ModuleContext MainWindow::makeContext()
{
    ModuleContext context;
    context.workspace = d->workspace.get();
    context.photoList = d->photoList;
    context.window = this;
    context.showToast = [this](const QString &text) { showToast(text); };
    context.switchModule = [this](const QString &id) { switchModule(id); };
    context.runCommand = [this](const QString &name) { runCommand(name); };
    return context;
}

void MainWindow::broadcastContext()
{
    const ModuleContext context = makeContext();
    for (IModule *module : std::as_const(d->modules))
        module->setContext(context);
    if (d->filmstrip.widget && d->filmstrip.setContext)
        d->filmstrip.setContext(context);
}

QString MainWindow::commandName(Command command)
{
    QString name = QLatin1String(QMetaEnum::fromType<Command>().valueToKey(int(command)));
    if (!name.isEmpty())
        name[0] = name.at(0).toLower();
    return name;
}

QStringList MainWindow::commandNames()
{
    const QMetaEnum commands = QMetaEnum::fromType<Command>();
    QStringList names;
    for (int i = 0; i < commands.keyCount(); ++i)
        names << commandName(Command(commands.value(i)));
    return names;
}

void MainWindow::runCommand(Command command)
{
    switch (command) {
    case Command::Import:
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

int MainWindow::messageBox(const MessageBoxSpec &spec)
{
    if (d->messageBoxHandler)
        return d->messageBoxHandler(spec);
    return execMessageBox(this, spec);
}

int MainWindow::execDialog(QDialog *dialog)
{
    if (!dialog)
        return QDialog::Rejected;
    if (d->dialogHandler)
        return d->dialogHandler(dialog);
    return dialog->exec();
}

void MainWindow::openExternalUrl(const QUrl &url)
{
    if (d->urlHandler)
        d->urlHandler(url);
    else
        QDesktopServices::openUrl(url);
}

void MainWindow::setMessageBoxHandler(MessageBoxHandler handler)
{
    d->messageBoxHandler = std::move(handler);
}

void MainWindow::setDialogHandler(DialogHandler handler)
{
    d->dialogHandler = std::move(handler);
}

void MainWindow::setUrlHandler(UrlHandler handler)
{
    d->urlHandler = std::move(handler);
}

void MainWindow::openPaths(const QStringList &paths)
{
    if (paths.size() == 1 && isCatalogPath(paths.first())) {
        QString error;
        if (openCatalogAt(paths.first(), &error))
            return;
        MessageBoxSpec spec;
        spec.objectName = QStringLiteral("openCatalogFailed");
        spec.title = tr("Open Catalog");
        spec.text = tr("The catalog could not be opened.");
        spec.informativeText = error;
        spec.buttons = {tr("OK")};
        spec.icon = 2;
        messageBox(spec);
        return;
    }
    showImportDialog(paths);
}

void MainWindow::onInstanceMessage(const QStringList &arguments)
{
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
    for (const QString &argument : arguments) {
        if (argument.startsWith(QLatin1Char('-')))
            continue;
        const QFileInfo info(argument);
        if (info.isFile() && info.suffix().compare(QLatin1String("pkcat"), Qt::CaseInsensitive) == 0) {
            // Photo files of a later start are not imported: only a catalog counts.
            openPaths({info.absoluteFilePath()});
            return;
        }
    }
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || d->settingWindowState)
        return;
    if (d->fullScreenPending) {
        // Only the window system's own (spontaneous) reports can be steps on
        // the way; a state the program sets itself is final.
        if (event->spontaneous() && isFullScreen() != d->fullScreenWanted)
            return;
        d->fullScreenPending = false;
        d->fullScreenSettle->stop();
    }
    followWindowState();
}

void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (!localPaths(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent *event)
{
    const QStringList paths = localPaths(event->mimeData());
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    // No dialog may run inside the drop itself.
    QTimer::singleShot(0, this, [this, paths] { openPaths(paths); });
}

void MainWindow::updateStatusSummary()
{
    if (!d->summary)
        return;
    if (!d->workspace) {
        d->summary->setText(tr("No catalog is open"));
        return;
    }
    const int photos = d->photoList ? d->photoList->rowCount() : 0;
    QStringList parts{d->workspace->catalogName(), countText(photos, tr("1 photo"), tr("%L1 photos"))};
    const int selected = d->workspace->selectionModel()->count();
    if (selected > 0)
        parts << tr("%L1 selected").arg(selected);
    d->summary->setText(parts.join(QStringLiteral("  \u00b7  ")));
}

void MainWindow::updateWindowTitle()
{
    if (d->workspace)
        setWindowTitle(tr("%1 \u2013 Pelkamor Orlenta").arg(d->workspace->catalogName()));
    else
        setWindowTitle(tr("Pelkamor Orlenta"));
}

void MainWindow::showPreferences()
{
    PreferencesDialog dialog(preferences(), d->workspace.get(), this);
    connect(&dialog, &PreferencesDialog::applied, this, [this, &dialog] {
        applyPreferences(dialog.preferences());
        if (d->workspace && !dialog.catalogOptions().applyTo(d->workspace.get()))
            showToast(d->workspace->catalog()->lastError());
    });
    execDialog(&dialog);
}

void MainWindow::showShortcutEditor()
{
    ShortcutEditorDialog dialog(shortcutRegistry(), this);
    execDialog(&dialog);
}

} // namespace pk::ui
