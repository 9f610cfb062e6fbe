// Printing from the real main window, with the output modules the window
// program puts in its module table: three photos of flat colours selected,
// the "2 × 2 Cells" template chosen in the template browser, and the page
// put out as a PDF file, on a printer writing PDF, and as JPEG files on A4
// at 300 ppi; the pages are read back with pdftoppm and QImageReader and the
// cells checked pixel by pixel. A run cancelled from the status bar's task
// list ends with "Printing was cancelled." and leaves no file behind.
#include "testmain.h"

#include "printmodulefixture.h"
#include "printpanelhelpers.h"

#include "ui/output/slideshowmodule.h"
#include "ui/output/templatebrowser.h"
#include "ui/shell/mainwindow.h"
#include "ui/shell/messagebox.h"
#include "ui/widgets/taskprogresswidget.h"
#include "ui/widgets/toastoverlay.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QImageReader>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QTreeWidget>

using namespace pk::ui;
using pk::test::PrintWorkspace;

namespace {

// Compared with the id stored on the template rows and with the module's current template id.
const QString kTwoByTwo = QStringLiteral("builtin.print.2x2");

// The window program's rows for the output modules: the real Slideshow and
// Print modules; Library and Develop keep their stand-ins in this test area.
QList<ModuleRow> windowModules()
{
    QList<ModuleRow> rows = defaultModuleTable();
    // Rows are found by id and only their factory is replaced, so the order of the table stays as
    // it was.
    for (ModuleRow &row : rows) {
        if (row.id == QLatin1String("slideshow"))
            row.factory = [](MainWindow *window) { return createSlideshowModule(window); };
        else if (row.id == QLatin1String("print"))
            row.factory = [](MainWindow *window) { return createPrintModule(window); };
    }
    return rows;
}

// The paper that the page setup hook hands back, without margins and in full page mode.
QPageLayout a4()
{
    QPageLayout layout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point,
                       QMarginsF(0, 0, 0, 0));
    layout.setMode(QPageLayout::FullPageMode);
    return layout;
}

// Rasterising and JPEG compression shift colours slightly, so each channel may be off by 24. White
// and the three photo colours differ by far more than that.
bool cellColourNear(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) <= 24 && std::abs(a.green() - b.green()) <= 24
        && std::abs(a.blue() - b.blue()) <= 24;
}

QString describe(const QColor &c)
{
    return QStringLiteral("(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

// Runs a command line tool to its end and returns what it printed. A tool that cannot start, takes
// too long or exits with an error gives an empty string, which the callers' checks then reject.
QString runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(pk::test::kWaitMs) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Returns the value of one line of pdfinfo's output, so "Pages:  1" gives "1", or an empty string
// when the key is absent.
QString pdfLine(const QString &path, const QString &key)
{
    const QStringList lines = runTool(QStringLiteral("pdfinfo"), {path}).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        // The colon belongs to the match, so a key cannot match a longer one that merely starts
        // the same way.
        if (line.startsWith(key + QLatin1Char(':')))
            return line.mid(key.size() + 1).trimmed();
    }
    return QString();
}

// The first page of the PDF rasterised at 72 dpi: one pixel a point.
QImage pdfPage(const QString &path)
{
    // pdftoppm adds ".png" to the base name itself, and -singlefile keeps it from adding a page
    // number. Sheet.pdf is therefore read back from Sheet.pdf.page.png.
    const QString base = path + QStringLiteral(".page");
    runTool(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"), QStringLiteral("-singlefile"),
             path, base});
    // If the tool failed there is no file and the image is null, which the test checks before it
    // reads a pixel.
    return QImage(base + QStringLiteral(".png"));
}

// The main window with the window program's output modules over the
// workspace, shown offscreen, in the Print module with every photo selected.
// Every dialog and message box is answered; the Print module's hooks record
// their calls and answer as the test sets them.
struct PrintWindow
{
    explicit PrintWindow(PrintWorkspace &ws)
        : window(windowModules())
    {
        window.setMessageBoxHandler([](const MessageBoxSpec &spec) { return escapeIndex(spec); });
        window.setDialogHandler([](QDialog *) { return int(QDialog::Rejected); });
        for (IModule *candidate : window.modules()) {
            if (candidate->id() == QLatin1String("print"))
                module = qobject_cast<PrintModule *>(candidate->object());
        }
        // The hooks and helpers below all use the module, so a window without one ends the run
        // here with a message.
        if (!module)
            qFatal("no Print module in the window");
        // The hook reads fileAnswer when it is called, not when it is installed, so a test may set
        // the answer after construction. It captures this object, which therefore has to stay
        // where it was built.
        module->setChooseOutputFile([this](QWidget *, const QString &, const QString &, const QString &filter) {
            fileTargets << int(pk::test::printTargetOf(filter));
            return fileAnswer;
        });
        module->setRunPrinterDialog([this](const QString &purpose, QPrinter *printer) {
            purposes << purpose;
            // Page Setup and printing come through the same hook and are told apart by the
            // purpose. Page Setup only receives A4; returning true stands for the user's OK.
            if (purpose == QLatin1String("pageSetup")) {
                printer->setPageLayout(a4());
                return true;
            }
            // With a file set, the printer writes a PDF there, so the printer path runs without a
            // real device and its page can be read back.
            if (!printerFile.isEmpty()) {
                printer->setOutputFormat(QPrinter::PdfFormat);
                printer->setOutputFileName(printerFile);
            }
            return true;
        });
        const pk::catalog::PhotoIds ids = ws.ids;
        // The list is released before the workspace is moved out of the fixture. The ids were
        // copied above because the selection needs them afterwards.
        ws.list.reset();
        window.adoptWorkspace(std::move(ws.workspace));
        window.resize(1400, 900);
        window.show();
        // The selection is in place before the switch, so the Print module opens with these
        // photos.
        window.workspace()->selectionModel()->setSelection(ids, ids.first());
        window.switchModule(QStringLiteral("print"));
    }

    ~PrintWindow() { window.close(); }

    // Returns the text of the window's current toast, or an empty string when there is no overlay.
    // The search covers direct children of the centre only, so an overlay deeper inside another
    // widget is not picked up.
    QString toast() const
    {
        QWidget *center = window.findChild<QWidget *>(QStringLiteral("shell.center"));
        auto *overlay = center ? center->findChild<ToastOverlay *>(QStringLiteral("pkToastOverlay"),
                                                                   Qt::FindDirectChildrenOnly)
                               : nullptr;
        return overlay ? overlay->text() : QString();
    }

    // A click on the template's row in the browser of the left panel.
    bool clickTemplate(const QString &id)
    {
        QTreeWidget *tree = module->templateBrowser()->tree();
        QTreeWidgetItem *row = nullptr;
        // The iterator walks the whole tree, so a template is found below a parent row as well as
        // at the top.
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            if ((*it)->data(0, TemplateBrowser::IdRole).toString() == id)
                row = *it;
        }
        if (!row || !tree->isVisible())
            return false;
        // visualItemRect() gives the row's place in the visible part of the tree, so the row is
        // scrolled into view before the click. The click goes to the viewport because the
        // rectangle is in its coordinates.
        tree->scrollToItem(row);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(row).center());
        // The result tells whether the module really took the template, not merely that a row was
        // clicked.
        return module->currentTemplateId() == id;
    }

    // Sets the target through the panel's combo box, as a user would, so the change runs through
    // the panel's own handling.
    void setTarget(PrintTarget target)
    {
        pk::test::chooseEntry(pk::test::panelControl<QComboBox>(*module, QStringLiteral("target")), int(target));
    }

    MainWindow window;
    PrintModule *module = nullptr;
    // What the file chooser answers; set it before the print button is clicked.
    QString fileAnswer;
    QString printerFile;
    // One entry for each call of the file chooser, derived from its filter. An empty list proves
    // that no file was asked for.
    QList<int> fileTargets;
    // The purposes of the printer dialog calls in order, "pageSetup" or "print" in these tests.
    QStringList purposes;
};

} // namespace

class TestPrintWindowOutput : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The PDF row chooses a name without a suffix and expects ".pdf" to be added. The JPEG row
    // expects its single page under exactly the chosen name, without a page number. The printer
    // row chooses nothing, because no file chooser appears.
    void aTwoByTwoPageFromTheWindow_data()
    {
        QTest::addColumn<int>("target");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");
        QTest::addColumn<bool>("toPrinter");
        QTest::newRow("PDF File") << int(PdfFile) << QStringLiteral("out/Sheet") << QStringLiteral("out/Sheet.pdf")
                                  << false;
        QTest::newRow("Printer writing PDF") << int(Printer) << QString() << QStringLiteral("printer/Sheet.pdf")
                                             << true;
        QTest::newRow("JPEG Files") << int(JpegFiles) << QStringLiteral("jpeg/Proof.jpg")
                                    << QStringLiteral("jpeg/Proof.jpg") << false;
    }

    void aTwoByTwoPageFromTheWindow()
    {
        QFETCH(int, target);
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        QFETCH(bool, toPrinter);
        const QList<QColor> colours{QColor(220, 40, 40), QColor(40, 200, 60), QColor(40, 60, 220)};
        QList<pk::test::PrintPhoto> photos;
        for (const QColor &c : colours)
            photos << pk::test::PrintPhoto{c, 300, 200, true, QSize(300, 200)};
        PrintWorkspace ws(photos);
        const QString folder = ws.dir.path();
        const QString output = folder + QLatin1Char('/') + written;
        // The output goes into a subfolder of the temporary folder, which is made before the run.
        QVERIFY(QDir().mkpath(QFileInfo(output).absolutePath()));

        PrintWindow w(ws);
        PrintModule *module = w.module;
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        QCOMPARE(w.window.currentModule()->id(), QStringLiteral("print"));
        // The module takes over the selection with some delay, so the count is polled.
        QTRY_COMPARE(module->photos().size(), qsizetype(3));

        // A4 through Page Setup, then the template chosen in the browser.
        w.module->action(QStringLiteral("pageSetup"))->trigger();
        QCOMPARE(w.purposes, QStringList{QStringLiteral("pageSetup")});
        QCOMPARE(module->pageLayout().pageSize().id(), QPageSize::A4);
        QVERIFY(w.clickTemplate(kTwoByTwo));
        QCOMPARE(module->settings().columns, 2);
        QCOMPARE(module->settings().rows, 2);
        // The template's 300 ppi is the resolution behind the JPEG sizes checked further down.
        QCOMPARE(module->settings().resolution, 300);
        QCOMPARE(module->printLayout().pages.size(), qsizetype(1));
        w.setTarget(PrintTarget(target));
        QCOMPARE(int(module->options().target), target);
        if (target == JpegFiles) {
            // A4 is 595 x 842 points: 595 / 72 × 300 = 2479.2 and 842 / 72 × 300 = 3508.3, which
            // become 2479 x 3508 pixels.
            QCOMPARE(module->rightPanel()->findChild<QLabel *>(QStringLiteral("print.note"))->text(),
                     QStringLiteral("Each page becomes a JPEG of 2479 × 3508 pixels."));
        }

        // The four cells in reading order, in points.
        const QList<pk::services::PrintLayout::Cell> cells = module->printLayout().pages.first().cells;
        QCOMPARE(cells.size(), qsizetype(4));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(cells.at(i).index, i);
        QCOMPARE(cells.at(3).index, -1);
        const QPointF c0 = cells.at(0).cellRect.center();
        const QPointF c1 = cells.at(1).cellRect.center();
        const QPointF c2 = cells.at(2).cellRect.center();
        const QPointF c3 = cells.at(3).cellRect.center();
        // Cell 1 lies to the right of cell 0 in the same row, cell 2 below it in the same column,
        // and cell 3 in both directions. The pixel checks rely on this order.
        QVERIFY(c1.x() > c0.x() + 50 && qAbs(c1.y() - c0.y()) < 1);
        QVERIFY(c2.y() > c0.y() + 50 && qAbs(c2.x() - c0.x()) < 1);
        QVERIFY(c3.x() > c0.x() + 50 && c3.y() > c0.y() + 50);

        w.fileAnswer = chosen.isEmpty() ? QString() : folder + QLatin1Char('/') + chosen;
        if (toPrinter)
            w.printerFile = output;
        // The spy is attached before the click. Its wait() counts only signals that come after it
        // is called, so the run has to report from the event loop and not within the click.
        QSignalSpy finished(module, &PrintModule::printFinished);
        auto *button = module->rightPanel()->findChild<QPushButton *>(QStringLiteral("print.printButton"));
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(finished.wait(pk::test::kWaitMs));
        const auto report = finished.first().first().value<pk::services::PrintReport>();
        QVERIFY2(report.error.isEmpty(), qPrintable(report.error));
        QVERIFY(!report.cancelled);
        QVERIFY(report.failures.isEmpty());
        QCOMPARE(report.pages, 1);
        QVERIFY(QFileInfo::exists(output));

        QImage page;
        // Pixels for each point of the page. It stays 1 for the PDFs, which are rasterised at 72
        // dpi.
        double scale = 1.0;
        // The printer path asks the print dialog and never the file chooser. The report lists no
        // files although a PDF now exists, since the pages count as sent to a printer.
        if (toPrinter) {
            QCOMPARE(w.purposes.last(), QStringLiteral("print"));
            QVERIFY(w.fileTargets.isEmpty());
            QVERIFY(report.files.isEmpty());
            QCOMPARE(w.toast(), QStringLiteral("1 page(s) sent to the printer"));
        } else {
            // The file paths ask the chooser once and do not open the print dialog: the only
            // printer dialog call is still the Page Setup from the start.
            QCOMPARE(w.fileTargets, QList<int>{target});
            QCOMPARE(w.purposes, QStringList{QStringLiteral("pageSetup")});
            QCOMPARE(report.files, QStringList{output});
            QCOMPARE(w.toast(), QStringLiteral("1 page(s) written to ") + QFileInfo(output).absolutePath());
        }
        if (target == JpegFiles) {
            QImageReader reader(output);
            QCOMPARE(reader.size(), QSize(2479, 3508));
            page = reader.read();
            // Cells are in points and this picture has 300 pixels an inch, so a position of 100
            // points is found at pixel 417.
            scale = 300.0 / 72.0;
        } else {
            QCOMPARE(pdfLine(output, QStringLiteral("Pages")), QStringLiteral("1"));
            // Only the start is compared, so a fraction after 595 in pdfinfo's text does no harm.
            QVERIFY(pdfLine(output, QStringLiteral("Page size")).startsWith(QLatin1String("595")));
            page = pdfPage(output);
        }
        QVERIFY(!page.isNull());
        // The run kept the page and the cells it was shown with.
        QCOMPARE(module->pageLayout().pageSize().id(), QPageSize::A4);
        // Exact equality: printing must not lay the page out again or move the cells on screen.
        QCOMPARE(module->printLayout().pages.first().cells.at(3).cellRect, cells.at(3).cellRect);
        for (int i = 0; i < 4; ++i) {
            // A photo is sampled at the centre of its image, which need not fill the cell. The
            // empty fourth cell has no image, so its own centre is used and has to be white.
            const QRectF rect = i < 3 ? cells.at(i).imageRect : cells.at(i).cellRect;
            const QPoint at = (rect.center() * scale).toPoint();
            const QColor seen = page.pixelColor(at);
            const QColor wanted = i < 3 ? colours.at(i) : QColor(Qt::white);
            QVERIFY2(cellColourNear(seen, wanted), qPrintable(QStringLiteral("cell %1 at (%2, %3) is %4, not %5")
                                                        .arg(i)
                                                        .arg(at.x())
                                                        .arg(at.y())
                                                        .arg(describe(seen), describe(wanted))));
        }
    }

    void cancellingFromTheTaskList()
    {
        PrintWorkspace ws(pk::test::flatPhotos(6));
        const QString output = ws.dir.filePath(QStringLiteral("Cancelled.pdf"));
        PrintWindow w(ws);
        PrintModule *module = w.module;
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        // Six photos give six pages, so plenty of work remains when the run is stopped after the
        // first.
        QTRY_COMPARE(module->pageLabel()->text(), QStringLiteral("Page 1 of 6"));
        w.setTarget(PdfFile);
        w.fileAnswer = output;
        pk::services::PrintJob *job = module->job();
        QVERIFY(job);

        auto *tasks = w.window.findChild<TaskProgressWidget *>(QStringLiteral("shell.tasks"));
        QVERIFY(tasks);
        QToolButton *tasksButton = nullptr;
        // The button is found by its accessible name, which ties this test to that text.
        for (QToolButton *candidate : tasks->findChildren<QToolButton *>()) {
            if (candidate->accessibleName() == QLatin1String("Background tasks"))
                tasksButton = candidate;
        }
        QVERIFY(tasksButton);

        // At the first page the user opens the task list and cancels the
        // print task there; the next page is never rendered.
        pk::services::TaskManager *manager = w.window.workspace()->taskManager();
        // Both spies are attached before the print starts, so no signal of the run is missed.
        QSignalSpy taskEnds(manager, &pk::services::TaskManager::taskFinished);
        QSignalSpy progress(job, &pk::services::PrintJob::progress);
        QString cancelledTask;
        // The cancel is tied to the signal for page 1 and not to a timer, so the moment does not
        // depend on the speed of the machine.
        connect(job, &pk::services::PrintJob::progress, job, [&](int page, int) {
            if (page != 1)
                return;
            // The task's number is not known in advance. It is found by title, and the cancel
            // button's object name is built from it, for example "cancel:4" for task 4.
            for (const pk::services::TaskInfo &task : manager->tasks()) {
                if (task.title == QLatin1String("Printing 6 page(s)"))
                    cancelledTask = QString::number(task.id);
            }
            QTest::mouseClick(tasksButton, Qt::LeftButton);
            auto *cancel = tasks->findChild<QToolButton *>(QStringLiteral("cancel:") + cancelledTask);
            // The button is clicked only if opening the list really made it visible. Otherwise
            // nothing is cancelled and the check on the report fails.
            if (cancel && cancel->isVisible())
                QTest::mouseClick(cancel, Qt::LeftButton);
        });

        QSignalSpy finished(module, &PrintModule::printFinished);
        QTest::mouseClick(module->rightPanel()->findChild<QPushButton *>(QStringLiteral("print.printButton")),
                          Qt::LeftButton);
        QVERIFY(finished.wait(pk::test::kWaitMs));
        // An empty id would mean that no task with the expected title was running at page 1.
        QVERIFY(!cancelledTask.isEmpty());
        const auto report = finished.first().first().value<pk::services::PrintReport>();
        QVERIFY(report.cancelled);
        QCOMPARE(QString::number(report.taskId), cancelledTask);
        // One progress signal out of six pages shows that the run stopped there. The finished page
        // still counts in the report, but no file is listed because the document was never
        // completed.
        QCOMPARE(progress.size(), 1);
        QCOMPARE(report.pages, 1);
        QVERIFY(report.files.isEmpty());
        QCOMPARE(w.toast(), QStringLiteral("Printing was cancelled."));
        QCOMPARE(module->lastReport().cancelled, true);
        QVERIFY(!job->isRunning());
        // Nothing is left on disk: no PDF, no part file.
        QVERIFY(!QFileInfo::exists(output));
        // Part files are searched for in the folder of the chosen output, where the PDF would have
        // been.
        QCOMPARE(QDir(ws.dir.path()).entryList({QStringLiteral("*.pkpart")}, QDir::Files), QStringList());
        // The task ends as cancelled and leaves the task list.
        const auto endedCancelled = [&] {
            // The spy also records the ends of other tasks, so the entry is matched by id before
            // its state is judged. as_const keeps the loop from copying the list.
            for (const QList<QVariant> &args : std::as_const(taskEnds)) {
                const auto info = args.first().value<pk::services::TaskInfo>();
                if (QString::number(info.id) == cancelledTask)
                    return info.state == pk::services::TaskState::Cancelled;
            }
            return false;
        };
        // The end of the task may be announced after printFinished, so it is polled. The task's
        // cancel button must be gone by then.
        QTRY_VERIFY(endedCancelled());
        QVERIFY(!tasks->findChild<QToolButton *>(QStringLiteral("cancel:") + cancelledTask));
    }
};

PK_TEST_CLASS(TestPrintWindowOutput)
#include "tst_printwindow_output.moc"
