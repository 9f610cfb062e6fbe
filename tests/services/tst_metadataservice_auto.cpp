// The metadata service's automatic writing: changes coalesce into one run a
// full delay after the last one; switching off, removing a photo and the
// service's own read runs schedule nothing. Each case waits out the real
// delay of three seconds through the service's signals.
#include "testmain.h"
#include "tst_metadataservice_fixture.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

using pk::catalog::PhotoId;
using pk::catalog::PhotoIds;
using pk::services::MetadataReport;
using pk::services::MetadataService;
using pk::services::TaskInfo;
using pk::test::MetadataFixture;

namespace {

// Drives automatic writing against real photo files and a real catalog, and judges it by two
// signals: taskAdded shows that a run was registered, writeFinished that it ended. The cases add
// their photos first, then switch automatic writing on, change the catalog and wait. Where a write
// is due, the wait may last four delays; where none is due, a wait that times out after kQuietMs
// is the pass. exiftool and comparisons of file bytes show what reached the disk.
constexpr int kDelayMs = 3000;
// Waiting this long after the delay without a write shows that none comes.
constexpr int kQuietMs = kDelayMs + 1500;

// Counts the automatic write runs the task manager registers.
int autoWriteTasks(const QSignalSpy &added)
{
    int count = 0;
    for (const QList<QVariant> &arguments : added) {
        // The title is the only mark of an automatic run here, so it has to match the service's
        // wording exactly; with another title the count stays 0.
        if (arguments.at(0).value<TaskInfo>().title == QLatin1StringView("Saving metadata"))
            ++count;
    }
    return count;
}

// Asks exiftool rather than the service's own reader. A missing or non-numeric tag gives -99,
// which no case uses as a rating, so it cannot pass for an unrated photo's 0.
int fileRating(const QString &path)
{
    return pk::test::exiftoolTags(path, {QStringLiteral("XMP:Rating")})
        .value(QStringLiteral("XMP:Rating"))
        .toInt(-99);
}

} // namespace

class TestMetadataServiceAuto : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // A skip in initTestCase skips the whole class, not just this slot.
        if (pk::test::exiftoolPath().isEmpty())
            QSKIP("exiftool is not installed");
    }

    void changesCoalesceIntoOneWrite()
    {
        MetadataFixture f;
        QVERIFY(f.ok());
        const PhotoId id = f.addPhotoFile(QStringLiteral("a.jpg"));
        QVERIFY(id != 0);
        f.service->setAutoWrite(true);
        QSignalSpy added(f.tasks.get(), &pk::services::TaskManager::taskAdded);
        QSignalSpy written(f.service.get(), &MetadataService::writeFinished);

        // Ten rating changes 180 ms apart: each restarts the delay.
        QElapsedTimer sinceLast;
        int changes = 0;
        QTimer ticker;
        ticker.setInterval(180);
        connect(&ticker, &QTimer::timeout, this, [&] {
            ++changes;
            sinceLast.start();
            // The ratings run 2, 3, 4, 5, 1 and round again, so neighbouring values differ and
            // each call is a real change; the tenth is 10 % 5 + 1 = 1.
            QVERIFY(f.catalog->setRating({id}, changes % 5 + 1));
            if (changes == 10)
                ticker.stop();
        });
        ticker.start();
        QVERIFY(written.wait(kDelayMs * 4));
        QCOMPARE(changes, 10);
        // This is the check that the delay restarts. The ticks end at about 1.8 s; a delay counted
        // from the first change would write near 3.2 s, only 1.4 s after the last one, and still
        // in a single run.
        QVERIFY2(sinceLast.elapsed() >= kDelayMs - 10, qPrintable(QString::number(sinceLast.elapsed())));
        QCOMPARE(autoWriteTasks(added), 1);
        const MetadataReport report = written.first().at(0).value<MetadataReport>();
        QCOMPARE(report.photos, PhotoIds{id});
        QCOMPARE(fileRating(f.path(QStringLiteral("a.jpg"))), 10 % 5 + 1);
        QVERIFY(!f.catalog->photo(id).metadataDirty);

        // The run's own catalog updates schedule no second write.
        QVERIFY(!written.wait(kQuietMs));
        QCOMPARE(autoWriteTasks(added), 1);
    }

    void switchedOffBeforeTheDelay()
    {
        MetadataFixture f;
        QVERIFY(f.ok());
        const PhotoId id = f.addPhotoFile(QStringLiteral("a.jpg"));
        QVERIFY(id != 0);
        const QByteArray before = pk::test::fileBytes(f.path(QStringLiteral("a.jpg")));
        f.service->setAutoWrite(true);
        QSignalSpy added(f.tasks.get(), &pk::services::TaskManager::taskAdded);
        QSignalSpy written(f.service.get(), &MetadataService::writeFinished);
        QVERIFY(f.catalog->setTitle({id}, QStringLiteral("Never written")));
        f.service->setAutoWrite(false);
        // Back on: only later changes count, the forgotten one stays unwritten.
        f.service->setAutoWrite(true);
        QVERIFY(!written.wait(kQuietMs));
        // Counts tasks of any kind, so this does not depend on the title.
        QCOMPARE(added.size(), 0);
        QCOMPARE(pk::test::fileBytes(f.path(QStringLiteral("a.jpg"))), before);
    }

    void removedPhotoIsNotWritten()
    {
        MetadataFixture f;
        QVERIFY(f.ok());
        const PhotoId kept = f.addPhotoFile(QStringLiteral("kept.jpg"));
        const PhotoId removed = f.addPhotoFile(QStringLiteral("removed.jpg"));
        QVERIFY(kept != 0 && removed != 0);
        const QByteArray before = pk::test::fileBytes(f.path(QStringLiteral("removed.jpg")));
        f.service->setAutoWrite(true);
        QSignalSpy written(f.service.get(), &MetadataService::writeFinished);
        QVERIFY(f.catalog->setRating({kept, removed}, 3));
        // The removal comes well inside the delay that the rating change started for both photos.
        QVERIFY(f.catalog->removePhotos({removed}));
        QVERIFY(written.wait(kDelayMs * 4));
        const MetadataReport report = written.first().at(0).value<MetadataReport>();
        QCOMPARE(report.photos, PhotoIds{kept});
        // The removed photo is dropped from the run quietly: neither written nor reported as a
        // failure.
        QCOMPARE(report.failures.size(), 0);
        QCOMPARE(fileRating(f.path(QStringLiteral("kept.jpg"))), 3);
        QCOMPARE(pk::test::fileBytes(f.path(QStringLiteral("removed.jpg"))), before);
    }

    void readRunSchedulesNoWrite()
    {
        MetadataFixture f;
        QVERIFY(f.ok());
        const PhotoId id = f.addPhotoFile(QStringLiteral("a.jpg"));
        QVERIFY(id != 0);
        QVERIFY(pk::test::exiftoolWrite(f.path(QStringLiteral("a.jpg")),
                                        {QStringLiteral("-XMP-dc:Title=From the file"),
                                         QStringLiteral("-XMP-dc:Subject=Harbour")}));
        // Switched on before the read, so the read's catalog changes happen under automatic
        // writing.
        f.service->setAutoWrite(true);
        QSignalSpy added(f.tasks.get(), &pk::services::TaskManager::taskAdded);
        QSignalSpy written(f.service.get(), &MetadataService::writeFinished);
        const MetadataReport report = f.read({id});
        QCOMPARE(report.photos, PhotoIds{id});
        // The read must really have changed the catalog, otherwise the quiet that follows would
        // prove nothing.
        QCOMPARE(f.catalog->photo(id).title, QStringLiteral("From the file"));
        QCOMPARE(f.keywordPaths(id), QStringList{QStringLiteral("Harbour")});
        QVERIFY(!written.wait(kQuietMs));
        QCOMPARE(autoWriteTasks(added), 0);
    }
};

PK_TEST_CLASS(TestMetadataServiceAuto)
#include "tst_metadataservice_auto.moc"
