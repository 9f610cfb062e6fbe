// Shared pieces of the filter bar tests: a real workspace whose photos carry
// varied camera facts (three cameras, lenses, ISO values, apertures, focal
// lengths, shutter speeds, file types, capture dates over 2023 and 2024) and
// keywords in two branches, a controller over it and the filter bar, with a
// prompt handler whose answers the test sets.
#pragma once

#include "libraryfixture.h"
#include "testmain.h"

#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "ui/library/filterbar.h"
#include "ui/library/librarycore.h"
#include "ui/library/libraryquery.h"

#include <QComboBox>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>

namespace pk::test {

// Turns a fixed table of photos into catalog rows, then puts a library core and a filter bar over
// them, so that tests can click the bar and check which photos remain. The constructor runs the
// whole chain: records, keywords, list query, context, prompt answers, bar. Tests then reach
// widgets by object name through child() and wait for column refills with waitForFill(). Row
// position ties it together, since row i of the table gets its catalog id in ids[i].
struct ExifPhoto
{
    const char *camera;
    const char *lens;
    int iso;
    double aperture;
    double focal;
    // Seconds, so 1.0 / 250 is a fast shutter and 2.0 a long one; 0 stands for no value, as in
    // iso, aperture and focal.
    double exposure;
    const char *type;
    QDate date; // invalid: no capture time
    const char *label;
    int rating;
    int flag;
    bool edited;
    QStringList keywords; // keyword paths, "|" between levels
};

inline QList<ExifPhoto> exifPhotos()
{
    const QString beach = QStringLiteral("Places|Beach");
    const QString mountain = QStringLiteral("Places|Mountain");
    const QString family = QStringLiteral("People|Family");
    const QString friends = QStringLiteral("People|Friends");
    // Changing a row shifts the counts that tests can rely on. Beach and Mountain have three
    // photos each but share the second row, so Places covers five photos, not six; Family and
    // Friends share the first row, so People covers four. Two rows have no keywords, and the sixth
    // has a camera but no lens or exposure facts.
    return {
        {"EOS R5", "RF24-70mm F2.8", 100, 2.8, 50, 1.0 / 250, "CR3", QDate(2023, 6, 3), "red", 3, 1, true,
         {beach, family, friends}},
        {"EOS R5", "RF24-70mm F2.8", 400, 4.0, 24, 1.0 / 60, "CR3", QDate(2023, 6, 3), "", 0, 0, false,
         {beach, mountain}},
        {"EOS R5", "RF100mm F2.8", 1600, 8.0, 100, 1.0 / 1000, "JPG", QDate(2023, 7, 14), "purple", 5, 0, false,
         {mountain}},
        {"Z 8", "NIKKOR Z 50mm f/1.8", 200, 1.8, 50, 1.0 / 125, "NEF", QDate(2023, 12, 31), "yellow", 2, -1, true,
         {family}},
        {"Z 8", "NIKKOR Z 50mm f/1.8", 200, 2.8, 50, 0.5, "NEF", QDate(2024, 1, 1), "blue", 1, 0, false, {}},
        {"Z 8", "", 0, 0, 0, 0, "NEF", QDate(2024, 3, 5), "", 4, 1, true, {friends}},
        {"X-T4", "XF23mmF2", 800, 2.0, 23, 1.0 / 30, "JPG", QDate(2024, 3, 5), "green", 0, 0, false, {beach}},
        {"X-T4", "XF23mmF2", 800, 5.6, 23, 2.0, "JPG", QDate(2024, 3, 20), "red", 3, 0, true, {}},
        {"X-T4", "", 3200, 11.0, 0, 1.0 / 4000, "JPG", QDate(), "", 0, 0, false, {mountain, family}},
    };
}

// The workspace, its controller and the bar. Prompts are answered by
// `answers` (prompt id -> answer map) and recorded in `asked`.
class FilterFixture
{
public:
    FilterFixture()
    {
        QList<pk::catalog::PhotoRecord> records;
        int number = 0;
        const QList<ExifPhoto> photos = exifPhotos();
        for (const ExifPhoto &photo : photos) {
            pk::catalog::PhotoRecord record;
            record.folderId = ws.folderId;
            // Gives DSC_0000.CR3 for the first row. The increment happens here, so number is
            // already one higher when the capture time below uses it.
            record.fileName = QStringLiteral("DSC_%1.%2").arg(number++, 4, 10, QLatin1Char('0')).arg(photo.type);
            record.fileType = QLatin1String(photo.type);
            record.isRaw = record.fileType != QLatin1String("JPG");
            record.cameraModel = QLatin1String(photo.camera);
            record.lens = QLatin1String(photo.lens);
            record.iso = photo.iso;
            record.aperture = photo.aperture;
            record.focalLength = photo.focal;
            record.exposureTime = photo.exposure;
            // The first row is taken at 09:01, the sixth at 09:06 and the seventh at 09:07, which
            // keeps the two photos of 2024-03-05 apart. The last row has no date, so its
            // captureTime stays unset.
            if (photo.date.isValid())
                record.captureTime = QDateTime(photo.date, QTime(9, number), QTimeZone::utc());
            record.label = QLatin1String(photo.label);
            record.rating = photo.rating;
            record.flag = pk::catalog::flagFromValue(photo.flag);
            record.hasAdjustments = photo.edited;
            records << record;
        }
        ids = ws.catalog()->addPhotos(records);
        // Keywords are assigned by photo id, so this has to follow addPhotos.
        for (int i = 0; i < photos.size(); ++i) {
            for (const QString &path : photos[i].keywords) {
                const qint64 keyword = ws.catalog()->ensureKeywordPath(path);
                if (!keyword || !ws.catalog()->assignKeyword({ids[i]}, keyword))
                    qFatal("keyword %s: %s", qPrintable(path), qPrintable(ws.catalog()->lastError()));
            }
        }
        // The workspace set this query while its catalog was still empty; it is set again now that
        // the photos exist.
        ws.list->setQuery(pk::catalog::Query());
        core.setContext(ws.context(&toasts));
        // Answers are looked up when a prompt is asked, so a test can set them after construction.
        // An id without an answer yields an empty map, which declines yes/no questions but accepts
        // a text prompt with its starting text.
        pk::test::answerPrompts(core, [this](const QString &id, const QVariantMap &request) {
            asked << id;
            requests << request;
            return answers.value(id);
        });
        bar = std::make_unique<pk::ui::FilterBar>(&core);
        bar->resize(1000, 400);
    }

    pk::ui::LibraryQuery *query() const { return core.query(); }

    template <typename T>
    T *child(const QString &name) const
    {
        // Matches both type and object name at any depth; a miss ends the run, so callers need no
        // null check.
        T *found = bar->findChild<T *>(name);
        if (!found)
            qFatal("no child %s", qPrintable(name));
        return found;
    }
    QToolButton *button(const QString &name) const { return child<QToolButton>(name); }
    QTreeWidget *tree(int column) const { return child<QTreeWidget>(QStringLiteral("filterColumn%1").arg(column)); }
    QComboBox *fieldChooser(int column) const
    {
        return child<QComboBox>(QStringLiteral("filterColumnField%1").arg(column));
    }

    // Switches the Metadata section on and waits for the columns' first fill.
    bool showColumns()
    {
        if (!query()->filter().metadataOn)
            QTest::mouseClick(button(QStringLiteral("filterMetadata")), Qt::LeftButton);
        return waitForFill();
    }

    // Waits for the next refill of column 0.
    bool waitForFill()
    {
        // The spy only sees resets emitted from here on, so call this before control returns to
        // the event loop that does the refill. Returns false if none arrives within kWaitMs.
        QSignalSpy reset(tree(0)->model(), &QAbstractItemModel::modelReset);
        return reset.wait(pk::test::kWaitMs);
    }

    LibraryWorkspace ws;
    // Ids in exifPhotos() order; ws.ids stays empty because the photos are added here.
    pk::catalog::PhotoIds ids;
    // Declared after ws and before bar, so it is destroyed after the bar that points to it and
    // before the workspace it uses.
    pk::ui::LibraryCore core;
    std::unique_ptr<pk::ui::FilterBar> bar;
    QStringList toasts;
    QMap<QString, QVariantMap> answers;
    QStringList asked;
    // Parallel to asked: requests[i] is what prompt asked[i] showed.
    QList<QVariantMap> requests;
};

} // namespace pk::test
