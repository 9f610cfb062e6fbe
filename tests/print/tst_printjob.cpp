// The print job to PDF files and printers: pages and sizes read by pdfinfo,
// pixels read by pdftoppm, grey boxes for photos that do not render, colour
// profiles, cancelling, and destroying the job mid-run.

#include "imageio/colorspaces.h"
#include "imageio/decode.h"
#include "services/print/printlayout.h"
#include "smalldisk.h"
#include "tst_printjob_fixture.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>

#include <lcms2.h>

#include <atomic>
#include <chrono>
#include <thread>

using pk::services::OpResult;
using pk::services::PrintJob;
using pk::services::PrintLayout;
using pk::services::PrintReport;
using pk::services::PrintSettings;
using pk::services::TaskInfo;
using pk::services::TaskState;
using namespace pk::test;

namespace {

// Runs real print jobs against a temporary catalog and judges them by the files left on disk, the
// finished report and the state the task ended in. A typical case adds flat-colour photos, gives
// their ids and settings to the job, waits for its report, then builds the same PrintLayout again
// to learn which raster pixels to look at. Photos reach the page through the render service, whose
// decoder two cases replace so that a run is cancelled or held at a known photo. Signal spies must
// exist before the start they watch, because a task may end before the test looks.
const QList<QColor> kColours{QColor(200, 40, 40), QColor(40, 170, 60), QColor(50, 70, 200), QColor(220, 200, 40),
                             QColor(150, 60, 170)};

// With zero margins the paint area equals the full page, so a layout that a test builds from
// fullRectPoints() matches the page the job is given.
QPageLayout a4()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF());
}

// Points are 1/72 inch and the tests raster at 36 dpi, so one pixel spans two points: (297.5, 421)
// becomes pixel (148, 210), the cast dropping the fraction. A raster at another dpi needs another
// divisor here.
QPoint at36(const QPointF &points)
{
    return QPoint(int(points.x() / 2.0), int(points.y() / 2.0));
}

// Builds a valid ICC profile with a single grey channel, gamma 2.2 and a D50 white point. It can
// be read as a profile but has no RGB channels to convert to, which is the case outputProfiles()
// needs.
QByteArray greyProfile()
{
    cmsToneCurve *gamma = cmsBuildGamma(nullptr, 2.2);
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), gamma);
    // The profile holds its own copy of the curve, so the curve can go before the profile is
    // saved.
    cmsFreeToneCurve(gamma);
    cmsUInt32Number size = 0;
    // A null buffer makes lcms report the number of bytes needed; the second call then fills an
    // array of that size.
    cmsSaveProfileToMem(profile, nullptr, &size);
    QByteArray bytes(int(size), '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

} // namespace

// Qt Test runs each private slot as a case of its own, and a slot ending in _data supplies the
// rows for the slot it is named after. Cases share no state: those that print build a fresh
// PrintFixture, with its own folder and catalog. A failed check returns from the slot at once, so
// the fixture's destructor has to cope with a case left halfway.
class TestPrintJob : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The plain successful run: the default settings put one photo on a page, so three photos give
    // three pages. The start result, report, progress, task and file must all agree on that.
    void pdfOfSingleImages()
    {
        PrintFixture f;
        QVERIFY(f.ok());
        pk::catalog::PhotoIds ids;
        for (int i = 0; i < 3; ++i)
            ids.append(f.addFlat(QStringLiteral("p%1.jpg").arg(i), kColours[i]));
        f.job->setPhotos(ids);
        f.job->setSettings(PrintSettings());
        // The job's own report and the end of its task are separate signals, so the task is
        // watched from before the start.
        QSignalSpy taskEnds(f.tasks.get(), &pk::services::TaskManager::taskFinished);
        const QString pdf = f.folder(QStringLiteral("out")) + QStringLiteral("/proof.pdf");
        OpResult started;
        const PrintReport report = f.runAndWait([&] { return f.job->printToPdf(pdf, a4()); }, &started);
        QCOMPARE(started.code, 0);
        // Task id 0 marks a refused start, so an accepted one must carry another id, and the
        // report must bring the same id back.
        QVERIFY(started.taskId != 0);
        QCOMPARE(report.taskId, started.taskId);
        QCOMPARE(report.error, QString());
        QVERIFY(!report.cancelled);
        QCOMPARE(report.pages, 3);
        QCOMPARE(report.files, QStringList{pdf});
        QVERIFY(report.failures.isEmpty());
        // Pages count from 1, one step for each page in order, with the total unchanged through
        // the run.
        QCOMPARE(f.progress, (QList<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
        QVERIFY(!f.job->isRunning());
        // The task's end may arrive after the job's report, so this waits for it instead of
        // reading the spy at once.
        QTRY_COMPARE(taskEnds.size(), 1);
        const TaskInfo task = taskEnds.first().at(0).value<TaskInfo>();
        QCOMPARE(task.state, TaskState::Succeeded);
        QCOMPARE(task.title, QStringLiteral("Printing 3 page(s)"));

        QSizeF size;
        QCOMPARE(pdfPages(pdf, &size), 3);
        // A4 is not a whole number of points in either direction, so the size is rounded before it
        // is compared.
        QCOMPARE(qRound(size.width()), 595);
        QCOMPARE(qRound(size.height()), 842);
        // The same settings, page size and photo count as the run, so the layout gives the cell
        // the job has drawn into. Its points turn into raster pixels through at36().
        const PrintLayout layout(PrintSettings(), a4().fullRectPoints().size(), 3);
        const QPointF centre = layout.pages.first().cells.first().imageRect.center();
        for (int page = 1; page <= 3; ++page) {
            const QImage image = pdfPage(pdf, page, 36, f.dir.path());
            QVERIFY(!image.isNull());
            // Both the photo files and the way to the raster can shift a colour slightly, hence
            // the tolerance of 12. The colours in kColours differ by far more, so a page with the
            // wrong photo still fails.
            COMPARE_COLOUR(image.pixel(at36(centre)), kColours[page - 1], 12);
            // Pixel (5, 5) is 10 points from the corner, and x = 8 in the next check is 16 points
            // from the left edge. Both lie in the page margin, where paper must be pure white.
            COMPARE_COLOUR(image.pixel(5, 5), QColor(Qt::white), 0);
            COMPARE_COLOUR(image.pixel(8, image.height() / 2), QColor(Qt::white), 0);
        }
        // Hidden files are listed too, so this also proves that no temporary stays beside the
        // finished PDF.
        QCOMPARE(folderEntries(f.folder(QStringLiteral("out"))), QStringList{QStringLiteral("proof.pdf")});
    }

    // Five photos in a 2 x 2 grid need two pages, four cells on the first and one on the second.
    // The three cells left over must stay white and not turn into grey boxes.
    void pdfContactSheet()
    {
        PrintFixture f;
        QVERIFY(f.ok());
        pk::catalog::PhotoIds ids;
        for (int i = 0; i < 5; ++i)
            ids.append(f.addFlat(QStringLiteral("p%1.jpg").arg(i), kColours[i]));
        PrintSettings settings;
        settings.style = PrintSettings::ContactSheet;
        settings.rows = 2;
        settings.columns = 2;
        settings.resolution = 150;
        f.job->setPhotos(ids);
        f.job->setSettings(settings);
        const QString pdf = f.dir.filePath(QStringLiteral("sheet.pdf"));
        // The settings go to the job before the start, and the same object builds the layout
        // below, so both work from one grid.
        const PrintReport report = f.runAndWait([&] { return f.job->printToPdf(pdf, a4()); });
        QCOMPARE(report.error, QString());
        QCOMPARE(report.pages, 2);
        QCOMPARE(pdfPages(pdf), 2);
        const PrintLayout layout(settings, a4().fullRectPoints().size(), 5);
        const QImage first = pdfPage(pdf, 1, 36, f.dir.path());
        const QImage second = pdfPage(pdf, 2, 36, f.dir.path());
        // Photo i sits in cell i of the first page, so a swapped or shifted order shows up as a
        // wrong colour.
        for (int i = 0; i < 4; ++i) {
            const QPointF centre = layout.pages[0].cells[i].imageRect.center();
            COMPARE_COLOUR(first.pixel(at36(centre)), kColours[i], 12);
        }
        // The fifth photo, index 4, starts again at cell 0 of the second page.
        COMPARE_COLOUR(second.pixel(at36(layout.pages[1].cells[0].imageRect.center())), kColours[4], 12);
        for (int i = 1; i < 4; ++i)
            COMPARE_COLOUR(second.pixel(at36(layout.pages[1].cells[i].imageRect.center())), QColor(Qt::white), 0);
    }

    // A photo whose file is gone does not fail the run: its cell is filled with grey, the
    // neighbours print as usual, and the report lists the photo with the reason it could not be
    // rendered.
    void missingFileIsAGreyBox()
    {
        PrintFixture f;
        QVERIFY(f.ok());
        pk::catalog::PhotoIds ids;
        for (int i = 0; i < 3; ++i)
            ids.append(f.addFlat(QStringLiteral("p%1.jpg").arg(i), kColours[i]));
        // The file goes but the catalog record stays, so the job still finds the photo and fails
        // only when it is rendered. An id without a record is covered by unknownIdKeepsItsCell().
        QVERIFY(QFile::remove(f.pathOf(ids[1])));
        // What the render service itself says of the missing file.
        pk::services::RenderRequest request;
        request.photo = ids[1];
        request.filePath = f.pathOf(ids[1]);
        request.previewSize = pk::services::PreviewSize::Full;
        QString expected;
        // The message is fetched from the render service instead of being spelled out here, so the
        // report is held to passing it on unchanged. The check that it is not empty keeps the
        // later comparison from matching two empty strings.
        QVERIFY(f.render->loadImage(request, nullptr, &expected).isNull());
        QVERIFY(!expected.isEmpty());

        PrintSettings settings;
        settings.style = PrintSettings::ContactSheet;
        settings.columns = 3;
        f.job->setPhotos(ids);
        f.job->setSettings(settings);
        const QString pdf = f.dir.filePath(QStringLiteral("missing.pdf"));
        const PrintReport report = f.runAndWait([&] { return f.job->printToPdf(pdf, a4()); });
        QVERIFY(!report.cancelled);
        // A photo that fails belongs in failures. The error field is for a run that fails as a
        // whole, so it stays empty and the PDF is still delivered.
        QCOMPARE(report.error, QString());
        QCOMPARE(report.files, QStringList{pdf});
        QCOMPARE(report.failures.size(), 1);
        QCOMPARE(report.failures.first().id, ids[1]);
        QCOMPARE(report.failures.first().message, expected);
        const PrintLayout layout(settings, a4().fullRectPoints().size(), 3);
        const QImage page = pdfPage(pdf, 1, 36, f.dir.path());
        COMPARE_COLOUR(page.pixel(at36(layout.pages[0].cells[0].imageRect.center())), kColours[0], 12);
        // Cell 1 belongs to the missing photo and must show the grey, while cells 0 and 2 keep
        // their own photos. A skipped photo would have moved the third one into cell 1.
        COMPARE_COLOUR(page.pixel(at36(layout.pages[0].cells[1].imageRect.center())), QColor(200, 200, 200), 6);
        COMPARE_COLOUR(page.pixel(at36(layout.pages[0].cells[2].imageRect.center())), kColours[2], 12);
    }

    // An id that the catalog does not know still takes its place on the sheet. It prints as a grey
    // box and the photos behind it do not move up.
    void unknownIdKeepsItsCell()
    {
        PrintFixture f;
        QVERIFY(f.ok());
        const pk::catalog::PhotoId a = f.addFlat(QStringLiteral("a.jpg"), kColours[0]);
        const pk::catalog::PhotoId b = f.addFlat(QStringLiteral("b.jpg"), kColours[1]);
        // The catalog here holds just a and b, so an id this far past the last one has no record.
        const pk::catalog::PhotoId unknown = b + 1000;
        PrintSettings settings;
        settings.style = PrintSettings::ContactSheet;
        settings.columns = 3;
        f.job->setPhotos({a, unknown, b});
        f.job->setSettings(settings);
        const QString pdf = f.dir.filePath(QStringLiteral("unknown.pdf"));
        const PrintReport report = f.runAndWait([&] { return f.job->printToPdf(pdf, a4()); });
        QCOMPARE(report.error, QString());
        QCOMPARE(report.failures.size(), 1);
        QCOMPARE(report.failures.first().id, unknown);
        QCOMPARE(report.failures.first().message, QStringLiteral("Photo %1 is not in the catalog.").arg(unknown));
        const PrintLayout layout(settings, a4().fullRectPoints().size(), 3);
        const QImage page = pdfPage(pdf, 1, 36, f.dir.path());
        COMPARE_COLOUR(page.pixel(at36(layout.pages[0].cells[0].imageRect.center())), kColours[0], 12);
        COMPARE_COLOUR(page.pixel(at36(layout.pages[0].cells[1].imageRect.center())), QColor(200, 200, 200), 6);
        // The photo b comes third in the list, so it has to be in cell 2, although it is only the
        // second one that exists.
        COMPARE_COLOUR(page.pixel(at36(layout.pages[0].cells[2].imageRect.center())), kColours[1], 12);
    }

    // Cancelling in the middle of a run must leave the target as it was before, with no temporary
    // beside it, and must be reported as a cancel and not as an error.
    void cancelledPdfLeavesTheOldFile()
    {
        PrintFixture f;
        QVERIFY(f.ok());
        pk::catalog::PhotoIds ids;
        for (int i = 0; i < 3; ++i)
            ids.append(f.addFlat(QStringLiteral("p%1.jpg").arg(i), kColours[i]));
        // The decoder cancels every task while page 2 renders.
        std::atomic_int calls{0};
        // The plain pointer is captured because the decoder runs inside the job's render. The
        // fixture destroys the job and the render service before the task manager, so the pointer
        // stays valid for as long as they can call it.
        pk::services::TaskManager *tasks = f.tasks.get();
        f.render->setDecoder([&calls, tasks](const QString &path, const pk::imageio::DecodeOptions &options) {
            // With one photo to a page, the second decode belongs to page 2. The photo is still
            // decoded normally afterwards, so it is the cancel that stops the run and not a failed
            // render.
            if (++calls == 2)
                tasks->cancelAll();
            return pk::imageio::decode(path, options);
        });
        const QString pdf = f.dir.filePath(QStringLiteral("old.pdf"));
        const QByteArray old("%PDF-1.4 an older print\n%%EOF\n");
        // An older file at the target path shows whether the job writes elsewhere first: writing
        // straight to the path would have destroyed these bytes by the time of the cancel.
        QVERIFY(writeFileBytes(pdf, old));
        f.job->setPhotos(ids);
        QSignalSpy taskEnds(f.tasks.get(), &pk::services::TaskManager::taskFinished);
        const PrintReport report = f.runAndWait([&] { return f.job->printToPdf(pdf, a4()); });
        QVERIFY(report.cancelled);
        QVERIFY(report.files.isEmpty());
        QCOMPARE(report.error, QString());
        // Page 1 is reported and page 2 is not, since a page counts as progress only after its
        // photos are rendered and the cancel comes during that step.
        QCOMPARE(f.progress, (QList<std::pair<int, int>>{{1, 3}}));
        QCOMPARE(fileBytes(pdf), old);
        QVERIFY(!QFile::exists(pdf + QStringLiteral(".pkpart")));
        QTRY_COMPARE(taskEnds.size(), 1);
        QCOMPARE(taskEnds.first().at(0).value<TaskInfo>().state, TaskState::Cancelled);
    }

    // The check looks for the closing %%EOF marker, and white space may follow it. A file cut
    // short lacks the marker, and so does an empty one.
    void completePdfCheck_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("complete");
        QTest::newRow("ends with the marker") << QByteArray("%PDF-1.4\n...\n%%EOF") << true;
        QTest::newRow("white space after the marker") << QByteArray("%PDF-1.4\n%%EOF\r\n  \n") << true;
        QTest::newRow("truncated") << QByteArray("%PDF-1.4\n1 0 obj <<") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void completePdfCheck()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, complete);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("x.pdf.pkpart"));
        QVERIFY(writeFileBytes(path, bytes));
        QCOMPARE(PrintJob::isCompletePdf(path), complete);
        // A path that does not exist and a path that is a folder count as incomplete, not as
        // errors.
        QVERIFY(!PrintJob::isCompletePdf(dir.filePath(QStringLiteral("none.pdf"))));
        QVERIFY(!PrintJob::isCompletePdf(dir.path()));
    }

    void truncatedPdfIsNotPutInPlace()
    {
        // A real run's temporary, cut short before the replace, fails the
        // completeness check that guards the rename.
        PrintFixture f;
        QVERIFY(f.ok());
        f.job->setPhotos({f.addFlat(QStringLiteral("a.jpg"), kColours[0])});
        const QString pdf = f.dir.filePath(QStringLiteral("whole.pdf"));
        QCOMPARE(f.runAndWait([&] { return f.job->printToPdf(pdf, a4()); }).error, QString());
        QVERIFY(PrintJob::isCompletePdf(pdf));
        const QByteArray bytes = fileBytes(pdf);
        const QString cut = f.dir.filePath(QStringLiteral("cut.pdf.pkpart"));
        // Half of a real PDF starts like a good one but has lost its end, where the marker stands.
        // The check has to notice that from the tail of the file.
        QVERIFY(writeFileBytes(cut, bytes.left(bytes.size() / 2)));
        QVERIFY(!PrintJob::isCompletePdf(cut));
    }

    // A full disk: the run fails with the system's reason, which the PDF
    // writer itself would drop, and the PDF it would replace keeps its bytes
    // with no temporary left beside it.
    void fullDiskKeepsTheOldPdf()
    {
        PrintFixture f;
        QVERIFY(f.ok());
        const QString out = f.dir.filePath(QStringLiteral("full"));
        // The disk is declared after the fixture, so it is destroyed first, while the temporary
        // folder it sits in still exists.
        const SmallDisk disk(out, "64k");
        if (!disk.mounted())
            QSKIP("a tmpfs cannot be mounted here (needs root)");
        f.job->setPhotos({f.addFlat(QStringLiteral("a.jpg"), kColours[0])});
        const QString pdf = out + QStringLiteral("/old.pdf");
        QVERIFY(writeFileBytes(pdf, "the old PDF"));
        // The old PDF has to be written before the fill, because afterwards there is no room left
        // for it. From here on the job's temporary cannot grow either.
        QVERIFY(disk.fill());
        QSignalSpy taskEnds(f.tasks.get(), &pk::services::TaskManager::taskFinished);
        const PrintReport report = f.runAndWait([&] { return f.job->printToPdf(pdf, a4()); });
        // The message names the PDF the user asked for, not the temporary that really ran out of
        // space.
        QCOMPARE(report.error, QStringLiteral("%1 could not be written: No space left on device").arg(pdf));
        QVERIFY(report.files.isEmpty());
        QCOMPARE(fileBytes(pdf), QByteArray("the old PDF"));
        // Only the file that filled the disk and the old PDF may remain. The list includes hidden
        // entries and is sorted by name, so .filler comes first.
        QCOMPARE(folderEntries(out), (QStringList{QStringLiteral(".filler"), QStringLiteral("old.pdf")}));
        QTRY_COMPARE(taskEnds.size(), 1);
        QCOMPARE(taskEnds.first().at(0).value<TaskInfo>().state, TaskState::Failed);
    }

    // Prints through a QPrinter that writes a PDF, so the printer path can be checked without a
    // device. The job must lay the page out inside the printer's own margins instead of over the
    // whole sheet.
    void printerInPdfMode()
    {
        PrintFixture f;
        QVERIFY(f.ok());
        const pk::catalog::PhotoId a = f.addFlat(QStringLiteral("a.jpg"), kColours[0]);
        const pk::catalog::PhotoId b = f.addFlat(QStringLiteral("b.jpg"), kColours[2]);
        PrintSettings settings;
        settings.style = PrintSettings::ContactSheet;
        settings.columns = 2;
        settings.resolution = 150;
        f.job->setPhotos({a, b});
        f.job->setSettings(settings);
        const QString pdf = f.dir.filePath(QStringLiteral("printer.pdf"));
        // The job gets a pointer to this printer, so it has to live until the run is over;
        // runAndWait() returns only after the report or a timeout.
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setPageSize(QPageSize(QPageSize::Letter));
        // Letter is 612 x 792 points, so these margins leave a paint area of 576 x 744 points that
        // starts at (18, 24).
        printer.setPageMargins(QMarginsF(18, 24, 18, 24), QPageLayout::Point);
        const PrintReport report = f.runAndWait([&] { return f.job->printToPrinter(&printer); });
        QCOMPARE(report.error, QString());
        QCOMPARE(report.pages, 1);
        QSizeF size;
        QCOMPARE(pdfPages(pdf, &size), 1);
        QCOMPARE(size.toSize(), QSize(612, 792));
        const QRectF paint = printer.pageLayout().paintRectPoints();
        // The layout covers the paint area only, so its coordinates start at that area's corner
        // and not at the corner of the sheet.
        const PrintLayout layout(settings, paint.size(), 2);
        const QImage page = pdfPage(pdf, 1, 36, f.dir.path());
        for (int i = 0; i < 2; ++i) {
            // The shift by the paint area's corner turns layout coordinates into sheet
            // coordinates, which is what the raster shows. With the margins above, x grows by 18
            // points and y by 24.
            const QRectF r = layout.pages[0].cells[i].imageRect.translated(paint.topLeft());
            COMPARE_COLOUR(page.pixel(at36(r.center())), kColours[i == 0 ? 0 : 2], 12);
        }
        // The gap between the two cells stays paper.
        const double gap = (layout.pages[0].cells[0].cellRect.right() + layout.pages[0].cells[1].cellRect.left()) / 2;
        // The gap is measured in layout coordinates and needs the left margin added. The centre's
        // y already comes from the sheet and must not be shifted again.
        COMPARE_COLOUR(page.pixel(at36(QPointF(gap + paint.left(), paint.center().y()))), QColor(Qt::white), 0);
    }

    // Prints the same green photo three times, without a profile, with a wide-gamut one and with a
    // grey one, and compares the raw numbers in the JPEG files. A profile that works must change
    // the numbers, and one that cannot be used must leave them as in sRGB.
    void outputProfiles()
    {
        PrintFixture f;
        QVERIFY(f.ok());
        f.job->setPhotos({f.addFlat(QStringLiteral("green.jpg"), QColor(20, 220, 40))});
        PrintSettings settings;
        // At 72 dpi a point is a pixel, so the 200 x 200 point page is 200 x 200 pixels and (100,
        // 100) is its centre, well inside the photo.
        settings.resolution = 72;
        settings.sharpenMedia = 0;
        const QString out = f.folder(QStringLiteral("out"));
        const auto centreOf = [&](const QString &base) {
            return QImage(out + QLatin1Char('/') + base + QStringLiteral(".jpg")).pixel(100, 100);
        };
        f.job->setSettings(settings);
        QCOMPARE(f.runAndWait([&] {
                      return f.job->printToJpeg(out, QStringLiteral("srgb"), QSizeF(200, 200), 95);
                  }).error,
                 QString());

        const QString wide = f.dir.filePath(QStringLiteral("wide.icc"));
        QVERIFY(writeFileBytes(wide, pk::imageio::ColorSpaces::profileBytes(QStringLiteral("prophoto"))));
        settings.iccProfile = wide;
        f.job->setSettings(settings);
        QCOMPARE(f.runAndWait([&] {
                      return f.job->printToJpeg(out, QStringLiteral("wide"), QSizeF(200, 200), 95);
                  }).error,
                 QString());

        const QString grey = f.dir.filePath(QStringLiteral("grey.icc"));
        QVERIFY(writeFileBytes(grey, greyProfile()));
        settings.iccProfile = grey;
        f.job->setSettings(settings);
        QCOMPARE(f.runAndWait([&] {
                      return f.job->printToJpeg(out, QStringLiteral("grey"), QSizeF(200, 200), 95);
                  }).error,
                 QString());

        const QRgb srgb = centreOf(QStringLiteral("srgb"));
        COMPARE_COLOUR(srgb, QColor(20, 220, 40), 12);
        const QRgb wideGamut = centreOf(QStringLiteral("wide"));
        // The same colour needs other numbers in a wider space. The three channel differences are
        // added up and must pass 40, far above what JPEG loss explains, so a profile that is
        // ignored fails here.
        QVERIFY2(std::abs(qRed(wideGamut) - qRed(srgb)) + std::abs(qGreen(wideGamut) - qGreen(srgb))
                         + std::abs(qBlue(wideGamut) - qBlue(srgb))
                     > 40,
                 describe(wideGamut).constData());
        // A grey profile gives no RGB transform: the print is sRGB.
        COMPARE_COLOUR(centreOf(QStringLiteral("grey")), QColor(srgb), 2);
    }

    // Destroying the job during a run has to stop the worker, remove the temporary, keep the old
    // file and end the task as cancelled, all without a finished signal.
    void destroyedMidRun()
    {
        PrintFixture f;
        QVERIFY(f.ok());
        pk::catalog::PhotoIds ids;
        for (int i = 0; i < 3; ++i)
            ids.append(f.addFlat(QStringLiteral("p%1.jpg").arg(i), kColours[i]));
        // The decoder holds the worker until the run's cancel flag is set,
        // which only the job's destructor does here.
        std::atomic_bool entered{false};
        // The worker can enter the decoder before the test has the task id and its flag. The
        // pointer is therefore atomic and starts as null, and the decoder keeps waiting while it
        // is null.
        std::atomic<std::atomic_bool *> flag{nullptr};
        f.render->setDecoder([&](const QString &path, const pk::imageio::DecodeOptions &options) {
            entered = true;
            for (;;) {
                std::atomic_bool *cancel = flag.load();
                if (cancel && cancel->load())
                    break;
                // The short sleep keeps the waiting worker from using a whole core.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return pk::imageio::decode(path, options);
        });
        const QString pdf = f.dir.filePath(QStringLiteral("kept.pdf"));
        const QByteArray old("%PDF-1.4 an older print\n%%EOF\n");
        QVERIFY(writeFileBytes(pdf, old));
        f.job->setPhotos(ids);
        QSignalSpy finished(f.job.get(), &PrintJob::finished);
        QSignalSpy taskEnds(f.tasks.get(), &pk::services::TaskManager::taskFinished);
        const OpResult started = f.job->printToPdf(pdf, a4());
        QCOMPARE(started.code, 0);
        // The shared pointer keeps the flag alive after the task has ended, so it can still be
        // read once the job is gone.
        const std::shared_ptr<std::atomic_bool> cancel = f.tasks->cancelFlag(started.taskId);
        QVERIFY(cancel);
        flag = cancel.get();
        // Once the decoder has been entered, the run is surely in the middle of a page and its
        // temporary must already exist, which the next check confirms.
        QTRY_VERIFY(entered.load());
        QVERIFY(QFile::exists(pdf + QStringLiteral(".pkpart")));
        // The destructor has to set the cancel flag before it waits for the worker, since the
        // decoder returns only when the flag is set. The checks that follow read the disk without
        // a retry, so the clean-up must be complete when this call returns.
        f.job.reset();
        QVERIFY(cancel->load());
        QVERIFY(!QFile::exists(pdf + QStringLiteral(".pkpart")));
        QCOMPARE(fileBytes(pdf), old);
        QCOMPARE(finished.size(), 0);
        QTRY_COMPARE(taskEnds.size(), 1);
        const TaskInfo task = taskEnds.first().at(0).value<TaskInfo>();
        QCOMPARE(task.id, started.taskId);
        QCOMPARE(task.state, TaskState::Cancelled);
        // A report queued by the worker before the job went away would be delivered here, so the
        // count of finished signals is checked a second time after it.
        QCoreApplication::processEvents();
        QCOMPARE(finished.size(), 0);
    }
};

// The class with Q_OBJECT is defined in this .cpp file, so the moc output has to be included at
// the end for the class to link.
PK_TEST_CLASS(TestPrintJob)
#include "tst_printjob.moc"
