// The print job: photos developed afresh at the size their cells need,
// sharpened and converted for the output, and put out page by page to a
// printer, one PDF file or one JPEG file a page, as one cancellable task.
#pragma once

#include "catalog/catalogtypes.h"
#include "services/print/printsettings.h"
#include "services/taskmanager.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPageLayout>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <memory>

class QPrinter;

namespace pk::catalog {
class Catalog;
}

namespace pk::services {

class RenderService;

// The outcome of one print run. A plain value.
struct PrintReport
{
    // A photo printed as a grey box, with the reason.
    struct Failure
    {
        pk::catalog::PhotoId id = 0;
        QString message;
    };

    quint64 taskId = 0;
    // Pages taken up while the run had no error.
    int pages = 0;
    // The PDF file, or every JPEG page file; empty after a cancel or an error
    // of a JPEG run.
    QStringList files;
    // In the order met.
    QList<Failure> failures;
    bool cancelled = false;
    // The error that ended the run; empty on success.
    QString error;
};

class PrintJobPrivate;

// Prints the photos set with setPhotos, laid out by the settings set with
// setSettings, to one of three targets. Lives on the GUI thread: the entry
// points, the signals and all painting on printers and PDF writers happen
// there, while photos are rendered on the job's own pool of one thread, one
// page at a time (JPEG pages are also painted and written there). The
// catalog, render service and task manager are not owned and must outlive
// the job; the worker never reads the catalog.
//
// An entry point returns an OpResult: code 0 and the task id when the run
// started, or code 2 with a translated message, no task and no signal when
// it was refused. Every started run emits progress after each finished page
// and finished exactly once at its end. A photo that cannot be rendered is
// printed as a grey box and listed among the report's failures; the run
// still succeeds. Output files take the place of older ones only when the
// run ends without error or cancel, by rename(2) of their ".pkpart" files.
// Destroying the job cancels the run and waits for the worker; finished is
// then not emitted.
class PrintJob : public QObject
{
    Q_OBJECT

public:
    PrintJob(pk::catalog::Catalog *catalog, RenderService *renderService, TaskManager *taskManager,
             QObject *parent = nullptr);
    ~PrintJob() override;

    // The photos in print order; a photo's index is its position here.
    void setPhotos(const pk::catalog::PhotoIds &photos);
    void setSettings(const PrintSettings &settings);
    bool isRunning() const;

    // printer is owned and set up (page layout, resolution) by the caller and
    // must outlive the run; the job never opens a dialog.
    OpResult printToPrinter(QPrinter *printer);
    // Pages "<baseName>.jpg", "<baseName>-2.jpg" … in folder, baseName made
    // safe for file names, pageSize in points.
    OpResult printToJpeg(const QString &folder, const QString &baseName, const QSizeF &pageSize,
                         int jpegQuality = 92);
    OpResult printToPdf(const QString &filePath, const QPageLayout &pageLayout);

    // True when path holds a complete PDF file: not empty and ending in
    // "%%EOF", white space after it ignored. Only such a file replaces the
    // target of a PDF run.
    static bool isCompletePdf(const QString &path);

Q_SIGNALS:
    // page counts from 1.
    void progress(int page, int pageCount);
    void finished(const pk::services::PrintReport &report);

private:
    friend class PrintJobPrivate;
    std::unique_ptr<PrintJobPrivate> d;
};

} // namespace pk::services

Q_DECLARE_METATYPE(pk::services::PrintReport)
