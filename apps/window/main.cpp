// The window program's start: identity and desktop entry, the one instance
// per user, the preferences and theme, the main window and the start-up
// catalog. With --screenshot=FILE it makes one picture of the started window
// and quits.
#include "moduletable.h"
#include "programidentity.h"

#include "ui/appdialogs/appdialogentrypoints.h"
#include "ui/dialogs/pathprompt.h"
#include "ui/shell/apppreferences.h"
#include "ui/shell/commandline.h"
#include "ui/shell/imodule.h"
#include "ui/shell/mainwindow.h"
#include "ui/shell/messagebox.h"
#include "ui/shell/singleinstance.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace {

constexpr int kSettleMs = 300;

bool asksForScreenshot(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--screenshot=", 13) == 0)
            return true;
    }
    return false;
}

void printError(const QString &text)
{
    const QByteArray line = text.toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

// Nothing modal may stop the picture: every box gets its escape answer,
// every dialog is rejected, every path prompt cancelled.
void answerEverythingForScreenshot(pk::ui::MainWindow &window)
{
    window.setMessageBoxHandler([](const pk::ui::MessageBoxSpec &spec) { return pk::ui::escapeIndex(spec); });
    window.setDialogHandler([](QDialog *) { return int(QDialog::Rejected); });
    pk::ui::setPathPromptHandler(
        [](pk::ui::PathKind, const QString &, const QString &, const QString &) { return QString(); });
}

// The photo list runs its first query while the catalog is adopted, so its
// first refresh has been reported by the time this is called (without a
// catalog there is nothing to wait for). The window then settles, the
// picture is written and the window closes through its close sequence.
void scheduleScreenshot(pk::ui::MainWindow &window, const QString &file, int *exitCode)
{
    QTimer::singleShot(kSettleMs, &window, [&window, file, exitCode] {
        const QImage picture = window.grab().toImage();
        if (file.isEmpty() || !picture.save(file, "PNG")) {
            printError(QCoreApplication::translate("pk::ui::MainWindow", "Could not write the screenshot %1")
                           .arg(file));
            *exitCode = 1;
        }
        window.close();
        QCoreApplication::exit(*exitCode);
    });
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    pk::app::setProgramIdentity();
    // A screenshot run needs no display; a normal start does, like any window.
    const bool screenshotRun = asksForScreenshot(argc, argv);
    if (screenshotRun && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    pk::ui::Theme::ensureResources();
    QApplication::setWindowIcon(pk::ui::Icons::appIcon());

    const QStringList arguments = pk::ui::absoluteArguments(QCoreApplication::arguments());
    pk::ui::SingleInstance instance(pk::ui::SingleInstance::serverName());
    if (!screenshotRun && instance.forwardOrListen(arguments)) {
        if (instance.handOffFailed()) {
            printError(QCoreApplication::translate("pk::ui::MainWindow",
                                                   "Orlenta is already running but did not take the files."));
            return 1;
        }
        return 0;
    }

    const pk::ui::AppPreferences preferences = pk::ui::AppPreferences::load();
    pk::ui::Theme::apply(app, preferences.theme == QLatin1String("light"));
    pk::ui::installAppDialogs();
    int result = 0;
    {
        pk::ui::MainWindow window(pk::app::moduleTable(), &pk::app::makeFilmstrip);
        if (preferences.panelFontSize == QLatin1String("small"))
            window.applyTheme(preferences.theme);
        QObject::connect(&instance, &pk::ui::SingleInstance::messageReceived, &window,
                         &pk::ui::MainWindow::onInstanceMessage);
        window.setAutomaticUpdateChecks(true);
        if (screenshotRun)
            answerEverythingForScreenshot(window);
        window.show();
        window.openStartupCatalog(pk::ui::findCatalogArgument(arguments));
        int screenshotCode = 0;
        if (screenshotRun)
            scheduleScreenshot(window, pk::ui::screenshotArgument(arguments), &screenshotCode);
        result = QApplication::exec();
    }
    return result;
}
