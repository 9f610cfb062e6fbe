// Printing from the Print module: the save hook for the file targets, PDF
// and JPEG files written for real, printing on a printer set to PDF output
// with and without the print dialog, the page setup and printer settings
// dialogs, the refusals (no photos, no printer, a job that runs, no
// catalog) and the messages of finished jobs.
#include "testmain.h"

#include "printmodulefixture.h"
#include "printpanelhelpers.h"

#include "ui/dialogs/pathprompt.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QImageReader>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>

using namespace pk::ui;
using pk::test::PrintWorkspace;
using pk::test::paper;

namespace {

const QString kRunning =
    QStringLiteral("A print job is already running. Wait for it to finish or cancel it in the task list.");
const QString kNoPrinter =
    QStringLiteral("No printer is available. Choose one with Print Settings, or print to a PDF file.");

// Runs the external pdfinfo tool, which has to be on the search path, and returns what it prints.
// A tool that is missing or does not finish in time gives an empty string, so the callers fail on
// their own comparison.
QString pdfInfo(const QString &path)
{
    QProcess process;
    process.start(QStringLiteral("pdfinfo"), {path});
    if (!process.waitForFinished(pk::test::kWaitMs))
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Takes the number from the line that starts with "Pages:"; the 6 skips that label and trimmed()
// the padding after it. -1 means there was no such line, which covers a missing file and a missing
// tool and cannot be confused with a real count.
int pdfPages(const QString &path)
{
    const QStringList lines = pdfInfo(path).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("Pages:")))
            return line.mid(6).trimmed().toInt();
    }
    return -1;
}

// A module over the workspace whose hooks record every call; the file hook
// answers fileAnswer, the printer hook runs printerAnswer.
struct Road
{
    // The hooks are installed in the constructor's body, when the lists they write to already
    // exist. They capture this, so a Road has to stay where it was built. The workspace is held by
    // the module's context and must outlive it, which is why the tests declare it first.
    explicit Road(PrintWorkspace &ws)
    {
        module.setContext(ws.context());
        // A fixed A4 page makes the expected sizes and page ids independent of the machine's
        // locale and printers.
        module.setPageLayout(paper(QPageSize::A4));
        module.setChooseOutputFile([this](QWidget *, const QString &, const QString &suggested, const QString &filter) {
            // The save hook is not told the target directly, so it is worked out from the file
            // filter and recorded next to the suggested path.
            fileCalls << qMakePair(int(pk::test::printTargetOf(filter)), suggested);
            return fileAnswer;
        });
        module.setRunPrinterDialog([this](const QString &purpose, QPrinter *printer) {
            purposes << purpose;
            // The copy count is noted before printerAnswer can change it, so it shows the printer
            // as the module handed it over.
            copiesSeen << printer->copyCount();
            // An empty std::function would throw when called. Without an answer the hook returns
            // false, as a cancelled dialog does.
            return printerAnswer ? printerAnswer(purpose, printer) : false;
        });
    }

    // Goes through the panel's combo rather than setting the option directly; the enum's value
    // serves as the index of the entry.
    void setTarget(PrintTarget target)
    {
        pk::test::chooseEntry(pk::test::panelControl<QComboBox>(module, QStringLiteral("target")), int(target));
    }

    PrintModule module;
    QList<QPair<int, QString>> fileCalls;
    QString fileAnswer;
    QStringList purposes;
    QList<int> copiesSeen;
    std::function<bool(const QString &, QPrinter *)> printerAnswer;
};

} // namespace

// The tests trigger the module's actions and look at four outcomes: the hooks that were called,
// the files on disk, the report of printFinished and the message. Success is reported through the
// workspace's toasts, refusals and problems through the toast over the preview, so a test often
// checks that the other one stayed empty.
class TestPrintModulePrinting : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Left to their defaults, the output file and ICC profile choosers ask
    // the window's path prompt, so a path-prompt handler answers them.
    void theDefaultChoosersAskThePathPrompt()
    {
        PrintWorkspace ws(pk::test::flatPhotos(2));
        PrintModule module;
        module.setContext(ws.context());
        module.setPageLayout(paper(QPageSize::A4));
        QList<QStringList> asked;
        QString answer;
        // The handler is set through a free function and is not tied to this module. It refers to
        // local variables, so it is removed again at the end, before they go out of scope.
        pk::ui::setPathPromptHandler([&](pk::ui::PathKind kind, const QString &title, const QString &start,
                                         const QString &filter) {
            asked << QStringList{QString::number(int(kind)), title, start, filter};
            return answer;
        });
        pk::test::chooseEntry(pk::test::panelControl<QComboBox>(module, QStringLiteral("target")), int(PdfFile));
        // The answer is still empty, which counts as a cancel; this step is only about the four
        // values the prompt is given.
        module.action(QStringLiteral("print"))->trigger();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first(),
                 (QStringList{QString::number(int(pk::ui::PathKind::SaveFile)), "Print to PDF File",
                              QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/Print.pdf",
                              "PDF (*.pdf)"}));

        const QString profile = ws.dir.filePath(QStringLiteral("Matte.icc"));
        QFile file(profile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        answer = profile;
        pk::test::chooseEntry(pk::test::panelControl<QComboBox>(module, QStringLiteral("colorManagement")), 1);
        QCOMPARE(asked.size(), 2);
        // The start folder, at index 2, is left out of the comparison because it depends on which
        // colour folders exist.
        QCOMPARE(asked.last().at(0), QString::number(int(pk::ui::PathKind::OpenFile)));
        QCOMPARE(asked.last().at(1), QStringLiteral("Choose an ICC Profile"));
        QCOMPARE(asked.last().at(3), QStringLiteral("ICC profiles (*.icc *.icm)"));
        QCOMPARE(module.settings().iccProfile, profile);
        pk::ui::setPathPromptHandler({});
    }

    void theFileTargetsOpenTheSaveHook_data()
    {
        QTest::addColumn<int>("target");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("PDF") << int(PdfFile) << QStringLiteral(".pdf");
        QTest::newRow("JPEG") << int(JpegFiles) << QStringLiteral(".jpg");
    }

    // With a file as the target, the print action asks for a path instead of opening the printer
    // dialog. Each target suggests "Print" in the documents folder with its own suffix. The hook
    // answers with an empty path, so neither a job nor a message may follow.
    void theFileTargetsOpenTheSaveHook()
    {
        QFETCH(int, target);
        QFETCH(QString, suffix);
        PrintWorkspace ws(pk::test::flatPhotos(2));
        Road road(ws);
        road.setTarget(PrintTarget(target));
        road.module.action(QStringLiteral("print"))->trigger();
        QCOMPARE(road.fileCalls.size(), 1);
        QCOMPARE(road.fileCalls.first().first, target);
        QCOMPARE(road.fileCalls.first().second,
                 QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/Print")
                     + suffix);
        QVERIFY(road.purposes.isEmpty());
        // A cancelled save dialog starts nothing.
        QVERIFY(!road.module.job()->isRunning());
        QVERIFY(ws.toasts.isEmpty());
        QVERIFY(pk::test::previewToast(road.module).isEmpty());
    }

    // The rows cover how the chosen name is completed: ".pdf" is added only when there is no
    // suffix at all. "Proof.PDF" keeps its capitals, and "Proof.v2" keeps its suffix although the
    // file is a PDF. The first row also uses a folder the test has not made itself.
    void printToFileWritesAPdf_data()
    {
        QTest::addColumn<int>("target");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");
        QTest::newRow("printer target, no suffix") << int(Printer) << QStringLiteral("out/Sheet")
                                                   << QStringLiteral("out/Sheet.pdf");
        QTest::newRow("capital suffix") << int(PdfFile) << QStringLiteral("Proof.PDF") << QStringLiteral("Proof.PDF");
        QTest::newRow("other suffix") << int(PdfFile) << QStringLiteral("Proof.v2") << QStringLiteral("Proof.v2");
    }

    // printToFile always writes a PDF, even while the panel's target is the printer. The job runs
    // on after the trigger returns, so the file is examined only once printFinished has arrived.
    void printToFileWritesAPdf()
    {
        QFETCH(int, target);
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        PrintWorkspace ws(pk::test::flatPhotos(3));
        Road road(ws);
        road.setTarget(PrintTarget(target));
        road.fileAnswer = ws.dir.filePath(chosen);
        // The spy is attached before the action is triggered, so that a signal sent early is not
        // missed.
        QSignalSpy finished(&road.module, &PrintModule::printFinished);
        road.module.action(QStringLiteral("printToFile"))->trigger();
        QCOMPARE(road.fileCalls.size(), 1);
        QCOMPARE(road.fileCalls.first().first, int(PdfFile));
        QVERIFY(road.fileCalls.first().second.endsWith(QLatin1String("/Print.pdf")));
        QVERIFY(finished.wait(pk::test::kWaitMs));
        const auto report = finished.first().first().value<pk::services::PrintReport>();
        const QString path = ws.dir.filePath(written);
        QCOMPARE(report.files, QStringList{path});
        // The default layout puts one photo on a page, so 3 photos give 3 pages, both in the
        // report and in the file itself.
        QCOMPARE(report.pages, 3);
        QCOMPARE(road.module.lastReport().files, report.files);
        QCOMPARE(pdfPages(path), 3);
        QVERIFY(pdfInfo(path).contains(QLatin1String("595 x 842 pts")));
        // The message names the folder and not the file, so for "out/Sheet" it ends in "/out".
        QCOMPARE(ws.toasts, QStringList{QStringLiteral("3 page(s) written to ") + QFileInfo(path).absolutePath()});
    }

    // The single path from the save hook is divided into a folder and a base name. The first page
    // keeps the chosen name and the second gets "-2" after it, so two photos give Holiday.jpg and
    // Holiday-2.jpg.
    void printToJpegSplitsThePath()
    {
        PrintWorkspace ws(pk::test::flatPhotos(2));
        Road road(ws);
        pk::services::PrintSettings settings = road.module.settings();
        // At 72 pixels per inch one point is one pixel, so the A4 page of 595 x 842 pt becomes an
        // image of exactly that size.
        settings.resolution = 72;
        road.module.setSettings(settings);
        road.setTarget(JpegFiles);
        const QString folder = ws.dir.filePath(QStringLiteral("pages"));
        road.fileAnswer = folder + QStringLiteral("/Holiday.jpg");
        QSignalSpy finished(&road.module, &PrintModule::printFinished);
        road.module.action(QStringLiteral("print"))->trigger();
        QVERIFY(finished.wait(pk::test::kWaitMs));
        const auto report = finished.first().first().value<pk::services::PrintReport>();
        QCOMPARE(report.files, (QStringList{folder + QStringLiteral("/Holiday.jpg"),
                                            folder + QStringLiteral("/Holiday-2.jpg")}));
        QImageReader reader(report.files.first());
        QCOMPARE(reader.size(), QSize(595, 842));
        QCOMPARE(ws.toasts, QStringList{QStringLiteral("2 page(s) written to ") + folder});
    }

    void refusalsOfTheStart_data()
    {
        QTest::addColumn<int>("target");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("message");
        // "blocker" is a regular file, so no folder can be made below it.
        QTest::newRow("PDF folder") << int(PdfFile) << QStringLiteral("blocker/sub/Out.pdf")
                                    << QStringLiteral("The folder %1/blocker/sub could not be created.");
    }

    // A PDF whose folder cannot be made is refused before the job starts. The message is therefore
    // there as soon as the trigger returns, and no signal has to be awaited.
    void refusalsOfTheStart()
    {
        QFETCH(int, target);
        QFETCH(QString, chosen);
        QFETCH(QString, message);
        PrintWorkspace ws(pk::test::flatPhotos(1));
        QFile blocker(ws.dir.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        Road road(ws);
        road.setTarget(PrintTarget(target));
        road.fileAnswer = ws.dir.filePath(chosen);
        road.module.action(QStringLiteral("print"))->trigger();
        QCOMPARE(pk::test::previewToast(road.module), message.arg(ws.dir.path()));
        QVERIFY(!road.module.job()->isRunning());
    }

    // For JPEG files the same blocked folder is not refused at the start: the run itself fails,
    // printFinished is still emitted, and the message names the file instead of the folder.
    void aJpegFolderThatCannotBeMadeFailsTheRun()
    {
        PrintWorkspace ws(pk::test::flatPhotos(1));
        QFile blocker(ws.dir.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        Road road(ws);
        pk::services::PrintSettings settings = road.module.settings();
        settings.resolution = 72;
        road.module.setSettings(settings);
        road.setTarget(JpegFiles);
        road.fileAnswer = ws.dir.filePath(QStringLiteral("blocker/sub/Page.jpg"));
        QSignalSpy finished(&road.module, &PrintModule::printFinished);
        road.module.action(QStringLiteral("print"))->trigger();
        // QSignalSpy::wait() only reacts to a new signal. If the run has already failed inside the
        // trigger, waiting would time out although the signal was recorded, so the spy is looked
        // at first.
        if (finished.isEmpty())
            QVERIFY(finished.wait(pk::test::kWaitMs));
        QCOMPARE(pk::test::previewToast(road.module),
                 QStringLiteral("Printing failed: %1 could not be written.")
                     .arg(ws.dir.filePath(QStringLiteral("blocker/sub/Page.jpg"))));
    }

    // Two of three photos fail, yet the PDF is still written and the job ends with a report. The
    // message then counts the failures and quotes the first one, and it replaces the usual success
    // toast, which must stay away.
    void photosThatCannotBeRenderedAreReported()
    {
        QList<pk::test::PrintPhoto> photos = pk::test::flatPhotos(3);
        photos[1].writeFile = false;
        photos[2].writeFile = false;
        PrintWorkspace ws(photos);
        Road road(ws);
        road.setTarget(PdfFile);
        road.fileAnswer = ws.dir.filePath(QStringLiteral("Out.pdf"));
        QSignalSpy finished(&road.module, &PrintModule::printFinished);
        road.module.action(QStringLiteral("print"))->trigger();
        QVERIFY(finished.wait(pk::test::kWaitMs));
        const auto report = finished.first().first().value<pk::services::PrintReport>();
        QCOMPARE(report.failures.size(), 2);
        QVERIFY(!report.files.isEmpty());
        QCOMPARE(pk::test::previewToast(road.module),
                 QStringLiteral("2 photo(s) could not be rendered and were printed as grey boxes. First problem: ")
                     + report.failures.first().message);
        QVERIFY(ws.toasts.isEmpty());
    }

    // The printer hook switches the printer to PDF output, so the whole printer route runs without
    // a device and leaves a file to count. The hook is also called for "printOne", which lets the
    // test see the copy count on that route.
    void printingOnAPrinter()
    {
        PrintWorkspace ws(pk::test::flatPhotos(2));
        Road road(ws);
        const QString out = ws.dir.filePath(QStringLiteral("printer.pdf"));
        road.printerAnswer = [&](const QString &purpose, QPrinter *printer) {
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(out);
            if (purpose == QLatin1String("print"))
                printer->setCopyCount(3);
            return true;
        };
        QSignalSpy finished(&road.module, &PrintModule::printFinished);
        road.module.action(QStringLiteral("print"))->trigger();
        QVERIFY(finished.wait(pk::test::kWaitMs));
        QCOMPARE(road.purposes, QStringList{QStringLiteral("print")});
        QCOMPARE(road.module.printer()->docName(), QStringLiteral("Print"));
        QCOMPARE(road.module.printer()->copyCount(), 3);
        // The message counts the pages of the layout, 2, and not the 6 sheets that three copies
        // would make.
        QCOMPARE(ws.toasts, QStringList{QStringLiteral("2 page(s) sent to the printer")});
        // Whether a PDF repeats its pages for the copies is up to the print engine, so only the
        // lower limit is checked. With a single copy, further down, the count has to be exact.
        QVERIFY(pdfPages(out) >= 2);

        // Print One: one copy and no dialog, whatever the dialog last set.
        QFile::remove(out);
        // The old file has just been removed, so the two pages counted afterwards can only come
        // from this run.
        road.module.action(QStringLiteral("printOne"))->trigger();
        QVERIFY(finished.wait(pk::test::kWaitMs));
        QCOMPARE(road.purposes.last(), QStringLiteral("printOne"));
        // The first run left the printer at 3 copies. The count is already back to 1 when the hook
        // sees the printer, so it was reset before the hook and not after.
        QCOMPARE(road.copiesSeen.last(), 1);
        QCOMPARE(road.module.printer()->copyCount(), 1);
        QCOMPARE(pdfPages(out), 2);
        QCOMPARE(ws.toasts.size(), 2);
    }

    // PDF output without a file name has nowhere to go, so the module treats it like a missing
    // printer and starts no job. isUsablePrinter() makes that decision and also accepts a null
    // pointer, for which the answer is false.
    void aPdfPrinterWithoutAFileIsNoPrinter()
    {
        PrintWorkspace ws(pk::test::flatPhotos(1));
        Road road(ws);
        road.printerAnswer = [](const QString &, QPrinter *printer) {
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(QString());
            return true;
        };
        road.module.action(QStringLiteral("printOne"))->trigger();
        QCOMPARE(pk::test::previewToast(road.module), kNoPrinter);
        QVERIFY(!road.module.job()->isRunning());
        QVERIFY(!PrintModule::isUsablePrinter(road.module.printer()));
        QVERIFY(!PrintModule::isUsablePrinter(nullptr));
    }

    void cancelledDialogsChangeNothing_data()
    {
        QTest::addColumn<QString>("actionId");
        QTest::newRow("print") << QStringLiteral("print");
        QTest::newRow("page setup") << QStringLiteral("pageSetup");
        QTest::newRow("printer settings") << QStringLiteral("printSettings");
    }

    void cancelledDialogsChangeNothing()
    {
        QFETCH(QString, actionId);
        PrintWorkspace ws(pk::test::flatPhotos(1));
        Road road(ws);
        // The hook changes the printer's page to Letter before it returns false. The module must
        // go by the return value and keep its A4 page, even though the printer object has been
        // altered.
        road.printerAnswer = [](const QString &, QPrinter *printer) {
            printer->setPageLayout(paper(QPageSize::Letter));
            return false;
        };
        road.module.action(actionId)->trigger();
        QCOMPARE(road.purposes.size(), 1);
        QCOMPARE(road.module.pageLayout().pageSize().id(), QPageSize::A4);
        QVERIFY(ws.toasts.isEmpty());
        QVERIFY(pk::test::previewToast(road.module).isEmpty());
        QVERIFY(!road.module.job()->isRunning());
    }

    // After an accepted dialog the page is copied from the printer to the module with its size and
    // orientation. Page setup does this silently, while the printer settings also announce the
    // printer's name.
    void acceptedDialogsTakeThePage()
    {
        PrintWorkspace ws(pk::test::flatPhotos(1));
        Road road(ws);
        road.printerAnswer = [](const QString &, QPrinter *printer) {
            QPageLayout letter = paper(QPageSize::Letter);
            letter.setOrientation(QPageLayout::Landscape);
            printer->setPageLayout(letter);
            return true;
        };
        road.module.action(QStringLiteral("pageSetup"))->trigger();
        QCOMPARE(road.module.pageLayout().pageSize().id(), QPageSize::Letter);
        QCOMPARE(road.module.pageLayout().orientation(), QPageLayout::Landscape);
        // Full-page mode is kept, so the layout works from the edges of the paper and not from the
        // printer's own margins.
        QCOMPARE(road.module.pageLayout().mode(), QPageLayout::FullPageMode);
        QVERIFY(ws.toasts.isEmpty());

        road.printerAnswer = [](const QString &, QPrinter *printer) {
            printer->setPageLayout(paper(QPageSize::A5));
            return true;
        };
        road.module.action(QStringLiteral("printSettings"))->trigger();
        QCOMPARE(road.purposes.last(), QStringLiteral("printSettings"));
        QCOMPARE(road.module.pageLayout().pageSize().id(), QPageSize::A5);
        QCOMPARE(ws.toasts, QStringList{QStringLiteral("Printer: ") + road.module.printer()->printerName()});
        // The printer follows the module's page from now on.
        road.module.setPageLayout(paper(QPageSize::A3));
        QCOMPARE(road.module.printer()->pageLayout().pageSize().id(), QPageSize::A3);
    }

    void nothingStartsWhileAJobRuns_data()
    {
        QTest::addColumn<QString>("actionId");
        QTest::newRow("print") << QStringLiteral("print");
        QTest::newRow("printToFile") << QStringLiteral("printToFile");
        QTest::newRow("pageSetup") << QStringLiteral("pageSetup");
        QTest::newRow("printSettings") << QStringLiteral("printSettings");
    }

    // Starts a job directly with printToPdf and triggers an action while it is still running. The
    // refusal has to come before any dialog, so both lists of hook calls stay empty, and the
    // running job must finish undisturbed.
    void nothingStartsWhileAJobRuns()
    {
        QFETCH(QString, actionId);
        PrintWorkspace ws(pk::test::flatPhotos(3));
        Road road(ws);
        // The hook would accept, so an action that slipped past the check would carry on instead
        // of ending like a cancelled dialog.
        road.printerAnswer = [](const QString &, QPrinter *) { return true; };
        QSignalSpy finished(&road.module, &PrintModule::printFinished);
        const auto started = road.module.printToPdf(ws.dir.filePath(QStringLiteral("First.pdf")));
        QCOMPARE(started.code, 0);
        QVERIFY(road.module.job()->isRunning());
        road.module.action(actionId)->trigger();
        QCOMPARE(pk::test::previewToast(road.module), kRunning);
        QVERIFY(road.fileCalls.isEmpty());
        QVERIFY(road.purposes.isEmpty());
        QVERIFY(finished.wait(pk::test::kWaitMs));
        // Exactly one signal shows that no second job was started or queued behind the first.
        QCOMPARE(finished.size(), 1);
    }

    // Checks two states that are refused with different messages: a catalog without photos, and a
    // module with no catalog at all. Both give code 2 when the print methods are called directly,
    // so callers have to read the message to tell them apart.
    void refusalsWithoutPhotosOrCatalog()
    {
        PrintWorkspace ws({});
        Road road(ws);
        road.printerAnswer = [](const QString &, QPrinter *) { return true; };
        road.module.action(QStringLiteral("print"))->trigger();
        QCOMPARE(pk::test::previewToast(road.module), QStringLiteral("There are no photos to print."));
        QVERIFY(road.purposes.isEmpty());
        const auto pdf = road.module.printToPdf(ws.dir.filePath(QStringLiteral("x.pdf")));
        QCOMPARE(pdf.code, 2);
        QCOMPARE(pdf.message, QStringLiteral("There are no photos to print."));

        PrintModule alone;
        // An empty context stands for no open catalog. Both hooks count their calls and would
        // answer positively, so a missing check would show up in hookCalls.
        alone.setContext(ModuleContext());
        int hookCalls = 0;
        alone.setChooseOutputFile([&](QWidget *, const QString &, const QString &, const QString &) {
            ++hookCalls;
            return QStringLiteral("/tmp/never.pdf");
        });
        alone.setRunPrinterDialog([&](const QString &, QPrinter *) {
            ++hookCalls;
            return true;
        });
        for (const char *id : {"print", "printOne", "printToFile", "pageSetup", "printSettings"})
            QVERIFY(!alone.action(QLatin1String(id))->isEnabled());
        // Triggering a disabled action does nothing, so the methods behind the actions are called
        // directly to show that they check for a catalog themselves.
        alone.startPrint(true);
        alone.startPrint(false);
        alone.printToFile();
        alone.pageSetup();
        alone.printSettingsDialog();
        QCOMPARE(hookCalls, 0);
        const auto jpeg = alone.printToJpeg(QStringLiteral("/tmp"), QStringLiteral("x"));
        QCOMPARE(jpeg.code, 2);
        QCOMPARE(jpeg.message, QStringLiteral("No catalog is open."));
        alone.reportStartResult(jpeg);
        QCOMPARE(pk::test::previewToast(alone), QStringLiteral("No catalog is open."));
        // A refusal with a code but no message still has to tell the user something, so a general
        // sentence takes its place.
        pk::services::OpResult refused;
        refused.code = 2;
        alone.reportStartResult(refused);
        QCOMPARE(pk::test::previewToast(alone), QStringLiteral("Printing could not be started."));
    }
};

PK_TEST_CLASS(TestPrintModulePrinting)
#include "tst_printmodule_printing.moc"
