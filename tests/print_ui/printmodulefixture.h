// Shared pieces of the Print module tests: a real workspace over a catalog
// of small JPEG photos of flat colours written by the test, its photo list
// over all photographs, and a context whose toast records its messages.
#pragma once

#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "catalog/query.h"
#include "services/photolistmodel.h"
#include "services/presetstore.h"
#include "services/selectionmodel.h"
#include "services/workspace.h"
#include "ui/print/printmodule.h"

#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QTemporaryDir>
#include <QTimeZone>

#include <memory>

namespace pk::test {

// One photo: its colour, its recorded pixel size, and the size its file is
// written at whatever the record says.
struct PrintPhoto
{
    QColor colour;
    int width = 60;
    int height = 40;
    bool writeFile = true;
    QSize fileSize = QSize(60, 40);
};

class PrintWorkspace
{
public:
    explicit PrintWorkspace(const QList<PrintPhoto> &photos,
                            const QString &catalogFile = QStringLiteral("Print.pkcat"))
    {
        QString error;
        workspace = pk::services::Workspace::create(dir.filePath(catalogFile), &error);
        if (!workspace)
            qFatal("workspace: %s", qPrintable(error));
        const QString folder = dir.filePath(QStringLiteral("shoot"));
        QDir().mkpath(folder);
        const qint64 folderId = workspace->catalog()->ensureFolder(folder);
        QList<pk::catalog::PhotoRecord> records;
        for (int i = 0; i < photos.size(); ++i) {
            pk::catalog::PhotoRecord record;
            record.folderId = folderId;
            record.fileName = QStringLiteral("P%1.jpg").arg(i, 3, 10, QLatin1Char('0'));
            record.fileType = QStringLiteral("JPG");
            record.width = photos[i].width;
            record.height = photos[i].height;
            record.captureTime = QDateTime(QDate(2024, 5, 1), QTime(10, 0), QTimeZone::utc()).addSecs(60 * i);
            records << record;
            if (photos[i].writeFile) {
                QImage image(photos[i].fileSize, QImage::Format_RGB32);
                image.fill(photos[i].colour);
                if (!image.save(folder + QLatin1Char('/') + record.fileName, "JPEG", 95))
                    qFatal("could not write a photo");
            }
        }
        if (!records.isEmpty())
            ids = workspace->catalog()->addPhotos(records);
        list = std::make_unique<pk::services::PhotoListModel>(workspace->catalog(), workspace->previewCache());
        list->setQuery(pk::catalog::Query());
        if (list->ids() != ids)
            qFatal("the photo list does not show the photos in order");
    }
    ~PrintWorkspace()
    {
        list.reset();
        if (workspace)
            workspace->close(false);
    }

    pk::ui::ModuleContext context()
    {
        pk::ui::ModuleContext c;
        c.workspace = workspace.get();
        c.photoList = list.get();
        c.showToast = [this](const QString &text) { toasts << text; };
        return c;
    }

    QString templateFolder() const
    {
        return workspace->presetStore()->rootFolder() + QStringLiteral("/Print Templates");
    }

    QJsonObject storedState() const
    {
        return QJsonDocument::fromJson(workspace->catalog()->setting(QStringLiteral("print/state")).toString().toUtf8())
            .object();
    }

    QTemporaryDir dir;
    std::unique_ptr<pk::services::Workspace> workspace;
    std::unique_ptr<pk::services::PhotoListModel> list;
    pk::catalog::PhotoIds ids;
    QStringList toasts;
};

inline QList<PrintPhoto> flatPhotos(int count)
{
    QList<PrintPhoto> list;
    for (int i = 0; i < count; ++i)
        list << PrintPhoto{QColor::fromHsv((i * 67) % 360, 200, 200)};
    return list;
}

// Sets the default locale for the life of the object.
class DefaultLocale
{
public:
    explicit DefaultLocale(const QLocale &locale)
        : saved(QLocale())
    {
        QLocale::setDefault(locale);
    }
    ~DefaultLocale() { QLocale::setDefault(saved); }

private:
    QLocale saved;
};

inline pk::services::PrintSettings contactSheet(int columns, int rows)
{
    pk::services::PrintSettings s;
    s.style = pk::services::PrintSettings::ContactSheet;
    s.columns = columns;
    s.rows = rows;
    return s;
}

// A borderless portrait page of the given size, in points.
// The file target a print-to-file question asks for, told by its filter.
inline pk::ui::PrintTarget printTargetOf(const QString &filter)
{
    return filter.contains(QLatin1String("*.jpg")) ? pk::ui::JpegFiles : pk::ui::PdfFile;
}

inline QPageLayout paper(QPageSize::PageSizeId id)
{
    QPageLayout layout(QPageSize(id), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point,
                       QMarginsF(0, 0, 0, 0));
    layout.setMode(QPageLayout::FullPageMode);
    return layout;
}

} // namespace pk::test
