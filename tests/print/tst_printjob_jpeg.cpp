// The print job to JPEG page files, its refusals and its progress.

#include "imageio/decode.h"
#include "services/print/printlayout.h"
#include "smalldisk.h"
#include "tst_printjob_fixture.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>

#include <sys/stat.h>

#include <atomic>

using pk::services::OpResult;
using pk::services::PrintJob;
using pk::services::PrintLayout;
using pk::services::PrintReport;
using pk::services::PrintSettings;
using pk::services::TaskInfo;
using pk::services::TaskState;
using namespace pk::test;

namespace {

// Prints contact sheets and single photos to numbered JPEG pages and checks names, pixels,
// resolution and what remains in the output folder after success, cancelling or failure. Most
// cases share one path: addPhotos() fills the catalog, the job gets ids and settings, runAndWait()
// returns the report, and the folder listing shows whether part files were left. Pages are first
// kept as part files and take their final names only when the run has succeeded, so a run that
// stops early changes no older page. Refused starts form a table of their own, because they must
// produce neither a task nor a signal.
const QSizeF kEightByTen(576, 720);

// Four photos fill a page with these settings, which fixes the page counts in the tests: 7 photos
// give 2 pages and 9 give 3. The resolution keeps its default, 300 dpi as the page sizes in
// pageFiles() show.
PrintSettings twoByTwo()
{
    PrintSettings s;
    s.style = PrintSettings::ContactSheet;
    s.rows = 2;
    s.columns = 2;
    return s;
}

// Adds flat photos whose hues lie 40 degrees apart, so a test can work out the colour of photo i
// again. Hues must stay below 360, so count may be 9 at most: the ninth photo has hue 320 and a
// tenth would reach 360.
pk::catalog::PhotoIds addPhotos(PrintFixture &f, int count)
{
    pk::catalog::PhotoIds ids;
    for (int i = 0; i < count; ++i)
        ids.append(f.addFlat(QStringLiteral("p%1.jpg").arg(i), QColor::fromHsv(i * 40, 200, 200)));
    return ids;
}

} // namespace

// Each slot is a case with its own PrintFixture, so folders, catalogs and tasks are not shared
// between them. pageFiles() and refusals() run once for each row of their _data slots.
class TestPrintJobJpeg : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Gives the expected folder listing for each photo count and base name. The first page carries
    // no number and the second ends in -2.
    void pageFiles_data()
    {
        QTest::addColumn<int>("photos");
        QTest::addColumn<QString>("baseName");
        QTest::addColumn<QStringList>("files");
        // The names are in sorted order, as folderEntries() returns them. A hyphen sorts before a
        // full stop, so Proof-2.jpg stands before Proof.jpg and the first page is the last entry.
        QTest::newRow("seven photos, two pages") << 7 << QStringLiteral("Proof")
                                                 << QStringList{QStringLiteral("Proof-2.jpg"), QStringLiteral("Proof.jpg")};
        QTest::newRow("three photos, one page") << 3 << QStringLiteral("Proof") << QStringList{QStringLiteral("Proof.jpg")};
        // A colon in the base name is replaced by a hyphen, so the name given to the job and the
        // name on disk may differ.
        QTest::newRow("a name made safe") << 1 << QStringLiteral("a:b") << QStringList{QStringLiteral("a-b.jpg")};
    }
    void pageFiles()
    {
        QFETCH(int, photos);
        QFETCH(QString, baseName);
        QFETCH(QStringList, files);
        PrintFixture f;
        QVERIFY(f.ok());
        const pk::catalog::PhotoIds ids = addPhotos(f, photos);
        f.job->setPhotos(ids);
        f.job->setSettings(twoByTwo());
        // None of these folders exists yet, so the job has to create the whole chain.
        const QString out = f.dir.filePath(QStringLiteral("made/on/the/way"));
        const PrintReport report = f.runAndWait([&] { return f.job->printToJpeg(out, baseName, kEightByTen, 92); });
        QCOMPARE(report.error, QString());
        QVERIFY(!report.cancelled);
        QCOMPARE(folderEntries(out), files);
        QCOMPARE(report.files.size(), files.size());
        // With every page written, the report's page count equals the number of files.
        QCOMPARE(report.pages, int(files.size()));
        for (const QString &file : std::as_const(report.files)) {
            QImageReader reader(file);
            QCOMPARE(reader.format(), QByteArray("jpeg"));
            const QImage page = reader.read();
            // The page is 576 x 720 points, or 8 x 10 inches, so at 300 dpi it has 2400 x 3000
            // pixels.
            QCOMPARE(page.size(), QSize(2400, 3000));
            // JPEG density is read back in dots per metre: 300 / 0.0254 is about 11811. Without it
            // the file would have the right pixels but not the right size on paper.
            QCOMPARE(page.dotsPerMeterX(), 11811);
            QCOMPARE(page.dotsPerMeterY(), 11811);
        }
        // Each photo in its cell, the page white around the cells.
        const PrintLayout layout(twoByTwo(), kEightByTen, photos);
        // The first page is the last name in the sorted list, also when there is only one.
        const QImage first(out + QLatin1Char('/') + files.last());
        // The first page holds at most four photos, so with seven the loop stops at 4, and with
        // one it stays off the empty cells.
        for (int i = 0; i < std::min(photos, 4); ++i) {
            // Layout points become pixels at 300 / 72, about 4.17 pixels to a point. This is not
            // the scale of at36() in the PDF tests.
            const QPointF centre = layout.pages[0].cells[i].imageRect.center() * (300.0 / 72.0);
            COMPARE_COLOUR(first.pixel(centre.toPoint()), QColor::fromHsv(i * 40, 200, 200), 12);
        }
        COMPARE_COLOUR(first.pixel(20, 20), QColor(Qt::white), 2);
    }

    // Checks that the page colour reaches the margins and the empty cells and that a caption is
    // really drawn, using two photos in a grid of four cells.
    void pageColourAndCaptions()
    {
        PrintFixture f;
        QVERIFY(f.ok());
        f.job->setPhotos(addPhotos(f, 2));
        PrintSettings settings = twoByTwo();
        settings.pageColor = QColor(250, 230, 200);
        settings.showCaption = true;
        settings.captionSize = 12;
        settings.captionTemplate = QStringLiteral("{filename}_{sequence:2}");
        // At 72 dpi one point is one pixel, so the layout's rectangles can be used on the page
        // image without scaling.
        settings.resolution = 72;
        f.job->setSettings(settings);
        const QString out = f.folder(QStringLiteral("out"));
        const PrintReport report = f.runAndWait([&] { return f.job->printToJpeg(out, QStringLiteral("c"), kEightByTen, 95); });
        QCOMPARE(report.error, QString());
        const QImage page(out + QStringLiteral("/c.jpg"));
        QCOMPARE(page.size(), QSize(576, 720));
        COMPARE_COLOUR(page.pixel(10, 10), QColor(250, 230, 200), 4);
        const PrintLayout layout(settings, kEightByTen, 2);
        int dark = 0;
        const QRect band = layout.pages[0].cells[1].captionRect.toAlignedRect();
        // The page colour has a grey value of about 232, so a pixel below 128 in the caption band
        // can only come from text. The count avoids depending on the font, which may differ
        // between machines.
        for (int y = band.top(); y <= band.bottom(); ++y)
            for (int x = band.left(); x <= band.right(); ++x)
                dark += qGray(page.pixel(x, y)) < 128 ? 1 : 0;
        QVERIFY(dark > 10);
        // The empty cells get no caption and no grey box.
        const QRect empty = layout.pages[0].cells[3].cellRect.toAlignedRect().adjusted(2, 2, -2, -2);
        // A sample at each seventh pixel is enough to find a grey box or a line of text without
        // comparing the whole cell.
        for (int y = empty.top(); y <= empty.bottom(); y += 7)
            for (int x = empty.left(); x <= empty.right(); x += 7)
                COMPARE_COLOUR(page.pixel(x, y), QColor(250, 230, 200), 6);
    }

    // When the catalog has no pixel size for a photo, the planned turn cannot be relied on, and
    // the size of the rendered picture has to decide. The two halves of the photo show which way
    // it was placed.
    void recordWithoutPixelSize()
    {
        // Planned as 3000 x 2000 (which would be turned in a portrait cell),
        // placed by the rendered picture's own portrait size.
        PrintFixture f;
        QVERIFY(f.ok());
        QImage image(200, 300, QImage::Format_RGB32);
        image.fill(QColor(30, 60, 200));
        // The painter is a temporary that ends with this statement, so painting is finished before
        // the image is saved. The left half becomes red and the right half stays blue.
        QPainter(&image).fillRect(0, 0, 100, 300, QColor(210, 40, 40));
        // The false stores width and height as 0 in the record, although the file itself is 200 x
        // 300.
        f.job->setPhotos({f.addImage(QStringLiteral("tall.jpg"), image, false)});
        PrintSettings settings;
        settings.resolution = 72;
        f.job->setSettings(settings);
        const QString out = f.folder(QStringLiteral("out"));
        // With 36 points of margin on each side, a 272 x 372 page leaves exactly 200 x 300, the
        // size of the picture, so it is neither scaled nor cropped.
        const PrintReport report = f.runAndWait([&] { return f.job->printToJpeg(out, QStringLiteral("t"), QSizeF(272, 372), 95); });
        QCOMPARE(report.error, QString());
        QVERIFY(report.failures.isEmpty());
        const QImage page(out + QStringLiteral("/t.jpg"));
        // Image rect (36, 36, 200, 300): the photo fills it unturned.
        COMPARE_COLOUR(page.pixel(86, 186), QColor(210, 40, 40), 14);
        COMPARE_COLOUR(page.pixel(186, 186), QColor(30, 60, 200), 14);
    }

    // A cancel during the second page must also take back the first one, although that page was
    // already written to its part file.
    void cancelledAfterTheFirstPage()
    {
        PrintFixture f;
        QVERIFY(f.ok());
        const pk::catalog::PhotoIds ids = addPhotos(f, 7);
        std::atomic_int calls{0};
        pk::services::TaskManager *tasks = f.tasks.get();
        f.render->setDecoder([&calls, tasks](const QString &path, const pk::imageio::DecodeOptions &options) {
            // Four photos make up the first page, so the fifth decode is the first one of page 2.
            if (++calls == 5)
                tasks->cancelAll();
            return pk::imageio::decode(path, options);
        });
        const QString out = f.folder(QStringLiteral("out"));
        const QByteArray oldFirst("an older first page");
        const QByteArray oldSecond("an older second page");
        // Older pages stand under both names the run would use, so a page put in place too early
        // would show as changed bytes.
        QVERIFY(writeFileBytes(out + QStringLiteral("/Proof.jpg"), oldFirst));
        QVERIFY(writeFileBytes(out + QStringLiteral("/Proof-2.jpg"), oldSecond));
        f.job->setPhotos(ids);
        f.job->setSettings(twoByTwo());
        QSignalSpy taskEnds(f.tasks.get(), &pk::services::TaskManager::taskFinished);
        const PrintReport report = f.runAndWait([&] { return f.job->printToJpeg(out, QStringLiteral("Proof"), kEightByTen, 92); });
        QVERIFY(report.cancelled);
        QVERIFY(report.files.isEmpty());
        // The first page was finished and is counted, yet the list of files is empty because no
        // page reached its final name.
        QCOMPARE(report.pages, 1);
        // Page 2 is missing here, since progress for a page comes after its photos are rendered.
        QCOMPARE(f.progress, (QList<std::pair<int, int>>{{1, 2}}));
        QCOMPARE(fileBytes(out + QStringLiteral("/Proof.jpg")), oldFirst);
        QCOMPARE(fileBytes(out + QStringLiteral("/Proof-2.jpg")), oldSecond);
        QCOMPARE(folderEntries(out), (QStringList{QStringLiteral("Proof-2.jpg"), QStringLiteral("Proof.jpg")}));
        QTRY_COMPARE(taskEnds.size(), 1);
        QCOMPARE(taskEnds.first().at(0).value<TaskInfo>().state, TaskState::Cancelled);
    }

    // One page that cannot be written ends the run: later pages are not attempted, and the pages
    // finished before it are removed instead of being delivered as part of a set.
    void failingPageEndsTheRun()
    {
        PrintFixture f;
        QVERIFY(f.ok());
        f.job->setPhotos(addPhotos(f, 9));
        f.job->setSettings(twoByTwo());
        const QString out = f.folder(QStringLiteral("out"));
        // A folder where the second page's part file would go.
        QVERIFY(QDir().mkpath(out + QStringLiteral("/Proof-2.jpg.pkpart")));
        QSignalSpy taskEnds(f.tasks.get(), &pk::services::TaskManager::taskFinished);
        const PrintReport report = f.runAndWait([&] { return f.job->printToJpeg(out, QStringLiteral("Proof"), kEightByTen, 92); });
        // The error names the final page path, not the part file that was blocked.
        QCOMPARE(report.error, QStringLiteral("%1 could not be written.").arg(out + QStringLiteral("/Proof-2.jpg")));
        QVERIFY(!report.cancelled);
        QVERIFY(report.files.isEmpty());
        QCOMPARE(report.pages, 1);
        // Progress is reported for page 2, which was rendered but could not be written, while
        // pages stays at 1. There is no step for page 3, so the run stopped there.
        QCOMPARE(f.progress, (QList<std::pair<int, int>>{{1, 3}, {2, 3}}));
        // Only the folder made above is left: the part file of page 1 is gone and no Proof.jpg has
        // appeared.
        QCOMPARE(folderEntries(out), QStringList{QStringLiteral("Proof-2.jpg.pkpart")});
        QTRY_COMPARE(taskEnds.size(), 1);
        const TaskInfo task = taskEnds.first().at(0).value<TaskInfo>();
        QCOMPARE(task.state, TaskState::Failed);
        // The task's detail and the report carry the same text, so the task list and the print
        // dialog cannot tell different stories.
        QCOMPARE(task.detail, report.error);
    }

    // The output path runs through a plain file, so the folder cannot be created. For JPEG pages
    // this is not a refusal: the run starts and then fails at its first page, whereas a PDF in
    // such a place is refused at the start, as the refusals() table shows.
    void folderThroughAFile()
    {
        PrintFixture f;
        QVERIFY(f.ok());
        f.job->setPhotos(addPhotos(f, 1));
        const QString blocker = f.dir.filePath(QStringLiteral("plain"));
        QVERIFY(writeFileBytes(blocker, "x"));
        const QString out = blocker + QStringLiteral("/pages");
        const PrintReport report = f.runAndWait([&] { return f.job->printToJpeg(out, QStringLiteral("Proof"), kEightByTen, 92); });
        QCOMPARE(report.error, QStringLiteral("%1 could not be written.").arg(out + QStringLiteral("/Proof.jpg")));
        // The page was rendered and reported before the write failed, so there is one progress
        // step but no finished page.
        QCOMPARE(f.progress, (QList<std::pair<int, int>>{{1, 1}}));
        QCOMPARE(report.pages, 0);
        QCOMPARE(fileBytes(blocker), QByteArray("x"));
    }

    // A full disk: the run fails with the system's reason, the page it would
    // replace keeps its bytes and no part file stays behind.
    void fullDiskKeepsTheOldPage()
    {
        PrintFixture f;
        QVERIFY(f.ok());
        const QString out = f.dir.filePath(QStringLiteral("full"));
        // The disk is declared after the fixture and so is destroyed before it, while the
        // temporary folder still exists.
        const SmallDisk disk(out, "64k");
        if (!disk.mounted())
            QSKIP("a tmpfs cannot be mounted here (needs root)");
        f.job->setPhotos(addPhotos(f, 1));
        const QString page = out + QStringLiteral("/Proof.jpg");
        QVERIFY(writeFileBytes(page, "the old page"));
        // The fill comes after the old page is written, which needs room of its own, and before
        // the run, whose part file must find none.
        QVERIFY(disk.fill());
        QSignalSpy taskEnds(f.tasks.get(), &pk::services::TaskManager::taskFinished);
        const PrintReport report =
            f.runAndWait([&] { return f.job->printToJpeg(out, QStringLiteral("Proof"), kEightByTen, 92); });
        // The system's reason follows the path here, unlike in failingPageEndsTheRun(), where the
        // message ends after "could not be written".
        QCOMPARE(report.error, QStringLiteral("%1 could not be written: No space left on device").arg(page));
        QVERIFY(report.files.isEmpty());
        QCOMPARE(report.pages, 0);
        QCOMPARE(fileBytes(page), QByteArray("the old page"));
        QCOMPARE(folderEntries(out), (QStringList{QStringLiteral(".filler"), QStringLiteral("Proof.jpg")}));
        QTRY_COMPARE(taskEnds.size(), 1);
        QCOMPARE(taskEnds.first().at(0).value<TaskInfo>().detail, report.error);
    }

    // Each row names a situation that refusals() sets up and the exact message it must give. The
    // sign @ stands for the fixture's temporary folder, whose path is not known until the test
    // runs.
    void refusals_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("no printer") << QStringLiteral("printer") << QStringLiteral("No printer was chosen.");
        QTest::newRow("no photo") << QStringLiteral("nophoto") << QStringLiteral("No photo was chosen.");
        QTest::newRow("missing profile") << QStringLiteral("icc")
                                         << QStringLiteral("The ICC profile /nonexistent.icc could not be read.");
        QTest::newRow("profile is a folder") << QStringLiteral("iccfolder")
                                             << QStringLiteral("The ICC profile @/folder.icc could not be read.");
        QTest::newRow("profile is a FIFO") << QStringLiteral("iccfifo")
                                           << QStringLiteral("The ICC profile @/fifo.icc could not be read.");
        QTest::newRow("PDF folder not made") << QStringLiteral("pdffolder")
                                             << QStringLiteral("The folder @/plain/sub could not be created.");
        QTest::newRow("empty page") << QStringLiteral("emptypage") << QStringLiteral("The page has no printable area.");
        QTest::newRow("printer does not start") << QStringLiteral("nostart")
                                                << QStringLiteral("The printer could not be started.");
        // A page of 14400 points is 200 inches wide, and at 1200 dpi that makes 240000 pixels on
        // each side.
        QTest::newRow("page too large") << QStringLiteral("huge")
                                        << QStringLiteral("The output size 240000 x 240000 is too large.");
    }
    // Sets up just the one thing that is wrong for the row and expects the start itself to say no:
    // code 2, task id 0, the message, and no trace in the tasks, the signals or the output folder.
    void refusals()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        PrintFixture f;
        QVERIFY(f.ok());
        message.replace(QLatin1Char('@'), f.dir.path());
        const QString plain = f.dir.filePath(QStringLiteral("plain"));
        QVERIFY(writeFileBytes(plain, "x"));
        // The other rows get photos, so that they are refused for their own reason and not for the
        // lack of a photo.
        if (kind != QLatin1StringView("nophoto"))
            f.job->setPhotos(addPhotos(f, 2));
        PrintSettings settings;
        if (kind == QLatin1StringView("icc"))
            settings.iccProfile = QStringLiteral("/nonexistent.icc");
        if (kind == QLatin1StringView("iccfolder")) {
            settings.iccProfile = f.folder(QStringLiteral("folder.icc"));
        }
        if (kind == QLatin1StringView("iccfifo")) {
            settings.iccProfile = f.dir.filePath(QStringLiteral("fifo.icc"));
            // Opening a FIFO for reading blocks until someone writes to it, so a job that simply
            // opened the profile would hang the test here instead of failing it.
            QCOMPARE(::mkfifo(QFile::encodeName(settings.iccProfile).constData(), 0600), 0);
        }
        if (kind == QLatin1StringView("huge"))
            settings.resolution = 1200;
        f.job->setSettings(settings);
        QSignalSpy finished(f.job.get(), &PrintJob::finished);
        QSignalSpy progress(f.job.get(), &PrintJob::progress);
        const QString out = f.folder(QStringLiteral("out"));
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        // The folder does not exist, so a painter cannot begin on this printer. Only the row
        // "nostart" uses it.
        printer.setOutputFileName(f.dir.filePath(QStringLiteral("no/such/folder/x.pdf")));
        OpResult result;
        if (kind == QLatin1StringView("printer"))
            result = f.job->printToPrinter(nullptr);
        else if (kind == QLatin1StringView("pdffolder"))
            result = f.job->printToPdf(plain + QStringLiteral("/sub/x.pdf"),
                                       QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
        else if (kind == QLatin1StringView("emptypage"))
            result = f.job->printToJpeg(out, QStringLiteral("p"), QSizeF(0, 720), 92);
        else if (kind == QLatin1StringView("nostart")) {
            // The expected warning must be announced before the call. Qt Test also fails the case
            // if the warning does not come, so this proves that the painter was really tried.
            QTest::ignoreMessage(QtWarningMsg, "QPainter::begin(): Returned false");
            result = f.job->printToPrinter(&printer);
        }
        else if (kind == QLatin1StringView("huge"))
            result = f.job->printToJpeg(out, QStringLiteral("p"), QSizeF(14400, 14400), 92);
        else
            result = f.job->printToJpeg(out, QStringLiteral("p"), kEightByTen, 92);
        QCOMPARE(result.code, 2);
        QCOMPARE(result.taskId, quint64(0));
        QCOMPARE(result.message, message);
        QVERIFY(!f.job->isRunning());
        // A refused start must leave no task behind, not even one marked as failed.
        QVERIFY(f.tasks->tasks().isEmpty());
        // Signals that were queued during the call would arrive now, so the counts below cover
        // them too.
        QCoreApplication::processEvents();
        QCOMPARE(finished.size(), 0);
        QCOMPARE(progress.size(), 0);
        QVERIFY(folderEntries(out).isEmpty());
    }

    // A job runs one print at a time. A second start is refused without disturbing the first, and
    // the job can be used again once the first has finished.
    void secondStartWhileRunning()
    {
        PrintFixture f;
        QVERIFY(f.ok());
        f.job->setPhotos(addPhotos(f, 3));
        PrintSettings settings;
        settings.resolution = 72;
        f.job->setSettings(settings);
        const QString out = f.folder(QStringLiteral("out"));
        QSignalSpy finished(f.job.get(), &PrintJob::finished);
        // Started directly and not through runAndWait(), which would return only when the run is
        // over and leave no moment for the second start.
        const OpResult first = f.job->printToJpeg(out, QStringLiteral("one"), kEightByTen, 92);
        QCOMPARE(first.code, 0);
        QVERIFY(f.job->isRunning());
        const OpResult second = f.job->printToJpeg(out, QStringLiteral("two"), kEightByTen, 92);
        QCOMPARE(second.code, 2);
        QCOMPARE(second.taskId, quint64(0));
        QCOMPARE(second.message, QStringLiteral("A print job is already running."));
        // The refused start has added no task, so the list still holds just the first one.
        QCOMPARE(f.tasks->tasks().size(), 1);
        QVERIFY(finished.wait(kWaitMs));
        const PrintReport report = finished.first().at(0).value<PrintReport>();
        QCOMPARE(report.taskId, first.taskId);
        QCOMPARE(report.files.size(), 3);
        QCOMPARE(f.progress, (QList<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
        // Three photos with one on each page give three files, and no name begins with "two", so
        // the refused start wrote nothing.
        QCOMPARE(folderEntries(out), (QStringList{QStringLiteral("one-2.jpg"), QStringLiteral("one-3.jpg"),
                                                  QStringLiteral("one.jpg")}));
        // Idle again: a new run starts.
        QCOMPARE(f.runAndWait([&] { return f.job->printToJpeg(out, QStringLiteral("two"), kEightByTen, 92); }).files.size(),
                 3);
    }

    // The report passes through signal spies and may cross threads in a queued signal, for which
    // Qt must know its type. The fixture is built first, so the lookup by name happens with a
    // PrintJob in existence.
    void reportTravelsQueued()
    {
        PrintFixture f;
        QVERIFY(f.ok());
        QVERIFY(QMetaType::fromName("pk::services::PrintReport").isValid());
    }
};

// The moc output for the class above is included after this line, as a Q_OBJECT class defined in a
// .cpp file needs.
PK_TEST_CLASS(TestPrintJobJpeg)
#include "tst_printjob_jpeg.moc"
