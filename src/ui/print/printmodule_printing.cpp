// The Print module's road from its actions to a running print job and back:
// printing on a printer or to files, the page setup and printer settings
// dialogs, the ICC profile chooser and the messages of a finished job.
#include "platform/colorprofiles.h"
#include "services/workspace.h"
#include "ui/print/printmodule.h"
#include "ui/shell/mainwindow.h"

#include <QDir>
#include <QFileInfo>
#include <QPrinter>
#include <QStandardPaths>

namespace pk::ui {

namespace {

// The free function calls PrintModule::tr so that the text is looked up in the module's
// translation context.
QString runningMessage()
{
    return PrintModule::tr(
        "A print job is already running. Wait for it to finish or cancel it in the task list.");
}

} // namespace

// A null pointer counts as unusable, so no separate check is needed before the call. A PDF printer
// that has a file name still passes.
bool PrintModule::isUsablePrinter(const QPrinter *printer)
{
    if (!printer || !printer->isValid())
        return false;
    // Qt falls back to a PDF writer without a file when the system has no
    // printer; painting on it fails.
    return !(printer->outputFormat() == QPrinter::PdfFormat && printer->outputFileName().isEmpty());
}

// True means the caller must stop, and the user has already been told why. Without a job object it
// returns false, so it doesn't prove that m_job exists.
bool PrintModule::refuseWhileRunning()
{
    if (!m_job || !m_job->isRunning())
        return false;
    showMessage(runningMessage(), true);
    return true;
}

// The checks that need no user input come first, so no dialog opens for a print that can't start.
// The state is then tested again, because the dialog can change it.
void PrintModule::startPrint(bool withDialog)
{
    // A file target ignores withDialog; printToFile repeats the photo and running checks for
    // itself.
    if (m_options.target != Printer) {
        printToFile();
        return;
    }
    pk::services::Workspace *ws = workspace();
    if (!ws || !m_job)
        return;
    if (m_pagePhotos.isEmpty()) {
        showMessage(tr("There are no photos to print."), true);
        return;
    }
    if (refuseWhileRunning())
        return;
    QPrinter *target = printer();
    if (withDialog) {
        if (!m_runPrinterDialog || !m_runPrinterDialog(QStringLiteral("print"), target))
            return;
        // The dialog edits the QPrinter directly, so its page layout is carried back to the
        // module. This has to happen before prepareJob hands over the photos and settings.
        setPageLayout(target->pageLayout());
    } else {
        // The QPrinter is kept between jobs, so a copy count set in an earlier dialog would
        // otherwise apply here too.
        target->setCopyCount(1);
        if (!m_runPrinterDialog || !m_runPrinterDialog(QStringLiteral("printOne"), target))
            return;
    }
    // The dialog may have closed the catalog under us.
    if (!workspace() || !m_job)
        return;
    // Tested after the dialog, since that is where the user can still pick a working printer.
    if (!isUsablePrinter(target)) {
        showMessage(tr("No printer is available. Choose one with Print Settings, or print to a PDF file."), true);
        return;
    }
    target->setDocName(workspace()->catalogName());
    prepareJob();
    reportStartResult(m_job->printToPrinter(target));
}

// A missing m_job isn't caught here: printToPdf and printToJpeg answer it with code 2, which
// reportStartResult then shows.
void PrintModule::printToFile()
{
    pk::services::Workspace *ws = workspace();
    if (!ws)
        return;
    if (m_pagePhotos.isEmpty()) {
        showMessage(tr("There are no photos to print."), true);
        return;
    }
    if (refuseWhileRunning())
        return;
    const bool jpeg = m_options.target == JpegFiles;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString suggested = documents + QLatin1Char('/') + ws->catalogName()
                              + (jpeg ? QStringLiteral(".jpg") : QStringLiteral(".pdf"));
    const QString title = jpeg ? tr("Print to JPEG Files") : tr("Print to PDF File");
    const QString filter = jpeg ? tr("JPEG (*.jpg)") : tr("PDF (*.pdf)");
    // An unset chooser gives an empty string and so ends the same way as a cancelled dialog.
    const QString chosen = m_chooseOutputFile ? m_chooseOutputFile(context().window, title, suggested, filter) : QString();
    if (chosen.isEmpty())
        return;
    const QFileInfo info(chosen);
    if (jpeg) {
        // The job gets a folder and a base name instead of a full path. completeBaseName cuts just
        // the last suffix, so "trip.2.jpg" becomes "trip.2".
        reportStartResult(printToJpeg(info.absolutePath(), info.completeBaseName()));
        return;
    }
    QString path = chosen;
    // "album" becomes "album.pdf", while a name that already has a suffix is kept as typed.
    if (info.suffix().isEmpty())
        path += QStringLiteral(".pdf");
    reportStartResult(printToPdf(path));
}

// Problems are returned, not shown, so the caller decides how to report them. Code 2 lies above
// the limit up to which reportStartResult stays silent.
pk::services::OpResult PrintModule::printToJpeg(const QString &folder, const QString &baseName)
{
    pk::services::OpResult result;
    if (!workspace() || !m_job) {
        result.code = 2;
        result.message = tr("No catalog is open.");
        return result;
    }
    if (m_pagePhotos.isEmpty()) {
        result.code = 2;
        result.message = tr("There are no photos to print.");
        return result;
    }
    prepareJob();
    // The custom size counts only while the target is JpegFiles. Otherwise the whole sheet
    // including its margins is used, in points: A4 portrait gives 595 × 842.
    const QSizeF pageSize = m_options.target == JpegFiles && m_options.customFileSize
                                ? QSizeF(m_options.customWidth, m_options.customHeight)
                                : m_pageLayout.fullRect(QPageLayout::Point).size();
    return m_job->printToJpeg(folder, baseName, pageSize, m_options.jpegQuality);
}

pk::services::OpResult PrintModule::printToPdf(const QString &path)
{
    pk::services::OpResult result;
    if (!workspace() || !m_job) {
        result.code = 2;
        result.message = tr("No catalog is open.");
        return result;
    }
    if (m_pagePhotos.isEmpty()) {
        result.code = 2;
        result.message = tr("There are no photos to print.");
        return result;
    }
    prepareJob();
    // The mode is changed on a copy, so m_pageLayout keeps its own. In full page mode the
    // paintable area is the whole sheet, not the part inside the layout's margins.
    QPageLayout layout = m_pageLayout;
    layout.setMode(QPageLayout::FullPageMode);
    return m_job->printToPdf(path, layout);
}

// Must run before each start: it hands the job the photos and settings current at that moment,
// including an ICC profile chosen since the last print.
void PrintModule::prepareJob()
{
    if (!m_job)
        return;
    m_job->setPhotos(m_pagePhotos);
    m_job->setSettings(m_settings);
}

// Creates the printer on first use and returns the same one afterwards. m_printer keeps ownership,
// so callers must not delete the pointer.
QPrinter *PrintModule::printer()
{
    if (!m_printer) {
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        m_printer->setFullPage(true);
        // applySettingsJson updates a printer that already exists; a layout set earlier reaches
        // the printer here.
        m_printer->setPageLayout(m_pageLayout);
    }
    return m_printer.get();
}

void PrintModule::pageSetup()
{
    // Print jobs use this same QPrinter, so its setup must not change under a running one. Without
    // a workspace the method returns silently.
    if (!workspace() || refuseWhileRunning())
        return;
    QPrinter *target = printer();
    if (m_runPrinterDialog && m_runPrinterDialog(QStringLiteral("pageSetup"), target))
        setPageLayout(target->pageLayout());
}

void PrintModule::printSettingsDialog()
{
    if (!workspace() || refuseWhileRunning())
        return;
    QPrinter *target = printer();
    if (!m_runPrinterDialog || !m_runPrinterDialog(QStringLiteral("printSettings"), target))
        return;
    setPageLayout(target->pageLayout());
    showMessage(tr("Printer: %1").arg(target->printerName()), false);
}

void PrintModule::chooseIccProfile()
{
    const QString current = m_settings.iccProfile;
    // The dialog opens next to the current profile, or in the platform's profile folder when none
    // is set.
    const QString startFolder =
        current.isEmpty() ? pk::platform::colorProfileFolder() : QFileInfo(current).absolutePath();
    const QString chosen = m_chooseIccFile ? m_chooseIccFile(context().window, tr("Choose an ICC Profile"), startFolder,
                                                             tr("ICC profiles (*.icc *.icm)"))
                                           : QString();
    // A folder is no profile; it is treated as a cancel.
    if (!chosen.isEmpty() && !QFileInfo(chosen).isDir())
        m_settings.iccProfile = chosen;
    // Either way the combo shows the current profile again.
    changeCycle();
}

// Codes 0 and 1 pass without a message. From 2 upwards the result's own text is shown, or a
// general one if it is empty.
void PrintModule::reportStartResult(const pk::services::OpResult &result)
{
    if (result.code <= 1)
        return;
    showMessage(result.message.isEmpty() ? tr("Printing could not be started.") : result.message, true);
}

// The first matching case decides the message: a cancelled job is reported as cancelled even if it
// also has an error or failed photos.
void PrintModule::onPrintFinished(const pk::services::PrintReport &report)
{
    m_lastReport = report;
    if (report.cancelled) {
        showMessage(tr("Printing was cancelled."), false);
    } else if (!report.error.isEmpty()) {
        showMessage(tr("Printing failed: %1").arg(report.error), true);
    } else if (!report.failures.isEmpty()) {
        showMessage(tr("%n photo(s) could not be rendered and were printed as grey boxes. First problem: %1", nullptr,
                       int(report.failures.size()))
                        .arg(report.failures.first().message),
                    true);
    } else if (!report.files.isEmpty()) {
        // The folder is taken from the first file and stands for the whole job.
        showMessage(tr("%n page(s) written to %1", nullptr, report.pages)
                        .arg(QDir::toNativeSeparators(QFileInfo(report.files.first()).absolutePath())),
                    false);
    } else {
        showMessage(tr("%n page(s) sent to the printer", nullptr, report.pages), false);
    }
    // Sent for every outcome, cancelled and failed jobs included, after m_lastReport has been set.
    Q_EMIT printFinished(report);
}

} // namespace pk::ui
