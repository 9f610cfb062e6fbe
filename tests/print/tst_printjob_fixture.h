// Helpers of the print job tests: a real catalog with the task manager and
// render service in a temporary folder, photos of flat colours written as
// JPEG files, runs awaited through the job's signal, and poppler's pdfinfo
// and pdftoppm as independent readers of the PDF files.
#pragma once

#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "services/print/printjob.h"
#include "services/renderservice.h"
#include "services/taskmanager.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

namespace pk::test {

inline bool colourNear(QRgb pixel, const QColor &expected, int tolerance)
{
    return std::abs(qRed(pixel) - expected.red()) <= tolerance
        && std::abs(qGreen(pixel) - expected.green()) <= tolerance
        && std::abs(qBlue(pixel) - expected.blue()) <= tolerance;
}

inline QByteArray describe(QRgb pixel)
{
    return QByteArray::number(qRed(pixel)) + "," + QByteArray::number(qGreen(pixel)) + ","
        + QByteArray::number(qBlue(pixel));
}

#define COMPARE_COLOUR(pixel, expected, tolerance)                                                       \
    QVERIFY2(::pk::test::colourNear((pixel), (expected), (tolerance)),                                   \
             QByteArray("pixel " + ::pk::test::describe(pixel) + " is not "                              \
                        + ::pk::test::describe((expected).rgb()))                                        \
                 .constData())

inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeFileBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Output of a poppler tool; the tools must be installed (the install script
// brings them), so a missing one fails the test.
inline QByteArray runTool(const QString &tool, const QStringList &arguments, bool *ok)
{
    *ok = false;
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty()) {
        qWarning("%s is not installed", qPrintable(tool));
        return {};
    }
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(kWaitMs) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return {};
    *ok = true;
    return process.readAllStandardOutput();
}

// The page count and the first page's size in points, as pdfinfo reads them;
// 0 pages when it cannot.
inline int pdfPages(const QString &path, QSizeF *size = nullptr)
{
    bool ok = false;
    const QString text = QString::fromUtf8(runTool(QStringLiteral("pdfinfo"), {path}, &ok));
    if (!ok)
        return 0;
    const QRegularExpressionMatch pages = QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"),
                                                             QRegularExpression::MultilineOption)
                                              .match(text);
    const QRegularExpressionMatch pageSize
        = QRegularExpression(QStringLiteral("^Page size:\\s+([\\d.]+) x ([\\d.]+) pts"),
                             QRegularExpression::MultilineOption)
              .match(text);
    if (size && pageSize.hasMatch())
        *size = QSizeF(pageSize.captured(1).toDouble(), pageSize.captured(2).toDouble());
    return pages.hasMatch() ? pages.captured(1).toInt() : 0;
}

// One page (1-based) of a PDF rastered by pdftoppm at dpi.
inline QImage pdfPage(const QString &path, int page, int dpi, const QString &workFolder)
{
    const QString prefix = workFolder + QStringLiteral("/page");
    QFile::remove(prefix + QStringLiteral(".png"));
    bool ok = false;
    runTool(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"), QString::number(page),
             QStringLiteral("-l"), QString::number(page), QStringLiteral("-singlefile"), QStringLiteral("-png"),
             path, prefix},
            &ok);
    return ok ? QImage(prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32) : QImage();
}

// Files in a folder, sorted, hidden ones included.
inline QStringList folderEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

struct PrintFixture
{
    QTemporaryDir dir;
    std::unique_ptr<pk::catalog::Catalog> catalog;
    std::unique_ptr<pk::services::TaskManager> tasks;
    std::unique_ptr<pk::services::RenderService> render;
    std::unique_ptr<pk::services::PrintJob> job;
    QList<std::pair<int, int>> progress;

    PrintFixture()
    {
        catalog = pk::catalog::Catalog::create(dir.filePath(QStringLiteral("test.pkcat")));
        if (!catalog)
            return;
        tasks = std::make_unique<pk::services::TaskManager>();
        render = std::make_unique<pk::services::RenderService>(catalog.get());
        job = std::make_unique<pk::services::PrintJob>(catalog.get(), render.get(), tasks.get());
        QObject::connect(job.get(), &pk::services::PrintJob::progress, job.get(),
                         [this](int page, int count) { progress.append({page, count}); });
    }
    ~PrintFixture()
    {
        job.reset();
        if (render)
            render->shutdown();
        render.reset();
        tasks.reset();
        catalog.reset();
    }
    bool ok() const { return catalog && job; }

    QString folder(const QString &name) const
    {
        const QString path = dir.filePath(name);
        QDir().mkpath(path);
        return path;
    }

    // A JPEG photo of one flat colour, added to the catalog with its pixel
    // size (or none) and without develop settings.
    pk::catalog::PhotoId addFlat(const QString &name, const QColor &colour, const QSize &size = QSize(300, 200),
                                 bool recordSize = true)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        return addImage(name, image, recordSize);
    }
    pk::catalog::PhotoId addImage(const QString &name, const QImage &image, bool recordSize = true)
    {
        const QString photos = folder(QStringLiteral("photos"));
        if (!image.save(photos + QLatin1Char('/') + name, "JPEG", 95))
            return 0;
        pk::catalog::PhotoRecord r;
        r.folderId = catalog->ensureFolder(photos);
        r.fileName = name;
        r.fileType = QStringLiteral("jpg");
        r.width = recordSize ? image.width() : 0;
        r.height = recordSize ? image.height() : 0;
        return catalog->addPhoto(r);
    }
    QString pathOf(pk::catalog::PhotoId id) const { return catalog->photo(id).filePath(); }

    // Starts a run and waits for its report; an empty report (task id 0)
    // when the start was refused or no report came.
    template<typename Start>
    pk::services::PrintReport runAndWait(Start start, pk::services::OpResult *started = nullptr)
    {
        QSignalSpy spy(job.get(), &pk::services::PrintJob::finished);
        const pk::services::OpResult result = start();
        if (started)
            *started = result;
        if (result.code != 0)
            return {};
        if (spy.isEmpty() && !spy.wait(kWaitMs))
            return {};
        // One report for the run, and no second one behind it.
        QCoreApplication::processEvents();
        if (spy.size() != 1)
            return {};
        return spy.takeFirst().at(0).value<pk::services::PrintReport>();
    }
};

} // namespace pk::test
