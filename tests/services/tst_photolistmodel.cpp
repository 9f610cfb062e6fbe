// The photo list model over a real catalog file: role values, records read in
// blocks, minimal row changes or resets on refresh, the debounced refresh
// after catalog changes and the collapsed change signals.
#include "cachedcatalog.h"
#include "catalog/catalog.h"
#include "catalog/query.h"
#include "services/photolistmodel.h"
#include "services/previewcache.h"
#include "services/renderservice.h"
#include "services/taskmanager.h"
#include "testmain.h"

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QImage>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <memory>

using pk::catalog::Catalog;
using pk::catalog::CollectionId;
using pk::catalog::FilterField;
using pk::catalog::FilterOp;
using pk::catalog::PhotoId;
using pk::catalog::PhotoIds;
using pk::catalog::PhotoRecord;
using pk::catalog::Query;
using pk::catalog::RuleGroup;
using pk::catalog::SortKey;
using pk::catalog::SourceKind;
using pk::services::PhotoListModel;
using pk::services::PreviewCache;
using pk::services::RenderService;
using pk::services::TaskManager;

namespace {

// The time is in UTC, so capture times and their order do not depend on the time zone of the
// machine running the tests.
const QDateTime kStart(QDate(2024, 5, 1), QTime(9, 0), QTimeZone::utc());

// A catalog file in a temporary folder with one folder for its photos.
struct ListFixture
{
    // Members are destroyed in reverse order, so the catalog closes before the temporary folder is
    // removed. Keep the folder declared first.
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<Catalog> catalog;
    qint64 folder = 0;
    int counter = 0;

    ListFixture()
    {
        path = dir.filePath(QStringLiteral("list.pkcat"));
        QString error;
        catalog = Catalog::create(path, &error);
        // A constructor cannot return a failure, so the catalog pointer stays null when creation
        // fails. Tests check it before they use the fixture.
        if (catalog)
            folder = catalog->ensureFolder(QStringLiteral("/photos"));
    }

    // Minutes may be fractional or negative: 1.5 becomes 90000 ms after the start and -1 a minute
    // before it. That places a photo between two existing rows or ahead of the first. The counter
    // moves on only when no name is given, so generated names do not repeat within a fixture.
    PhotoRecord record(double minute, const QString &name = QString())
    {
        PhotoRecord r;
        r.folderId = folder;
        r.fileName = name.isEmpty() ? QStringLiteral("p%1.jpg").arg(counter++) : name;
        r.captureTime = kStart.addMSecs(qint64(minute * 60000.0));
        return r;
    }

    // Photos captured one a minute from minute `from` on, in that order.
    PhotoIds add(int n, double from = 0.0)
    {
        // Since the list is sorted by capture time, photo i of the result is also row i when
        // nothing else is in the catalog. Many tests use the returned ids that way.
        QList<PhotoRecord> records;
        for (int i = 0; i < n; ++i)
            records << record(from + i);
        return catalog->addPhotos(records);
    }

    // Runs a statement on a second plain connection: a change the catalog
    // does not signal.
    bool rawExec(const QString &sql)
    {
        // Qt keeps connections by name for the whole process, so a fresh name avoids replacing one
        // that is in use.
        const QString name = QUuid::createUuid().toString();
        bool ok = false;
        {
            // The database handle and the query must be gone before removeDatabase is called, or
            // Qt warns that the connection is still in use. The inner block ends their life in
            // time.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(path);
            if (db.open()) {
                QSqlQuery query(db);
                ok = query.exec(sql);
                if (!ok)
                    qWarning() << query.lastError().text();
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        return ok;
    }
};

// The model's row signals as text, in the order they came.
class RowLog : public QObject
{
public:
    // The class declares no signals or slots of its own and connects lambdas only, so it needs no
    // Q_OBJECT. Passing this as the context ends the connections when the log is destroyed. A log
    // records from its construction on, so tests choose what it sees by where they create it.
    explicit RowLog(PhotoListModel *model)
    {
        connect(model, &QAbstractItemModel::rowsRemoved, this,
                [this](const QModelIndex &, int first, int last) { log << QStringLiteral("remove %1-%2").arg(first).arg(last); });
        connect(model, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex &, int first, int last) { log << QStringLiteral("insert %1-%2").arg(first).arg(last); });
        // Resets, counts and the refreshed signal go into the same list as the row changes, so a
        // comparison checks their order relative to each other too.
        connect(model, &QAbstractItemModel::modelReset, this, [this] { log << QStringLiteral("reset"); });
        connect(model, &PhotoListModel::countChanged, this, [this](int n) { log << QStringLiteral("count %1").arg(n); });
        connect(model, &PhotoListModel::queryRefreshed, this, [this] { log << QStringLiteral("refreshed"); });
    }
    QStringList log;
};

// A catalog whose photos are real JPEG files beside it, with the render
// service and preview cache that make their thumbnails.
struct ThumbFixture : pk::test::CachedCatalog
{
    ThumbFixture()
        : CachedCatalog(QStringLiteral("thumbs.pkcat"))
    {
    }

    // A 640 by 480 JPEG photo captured `minute` minutes after the start.
    PhotoId addJpeg(const QString &name, int minute)
    {
        QImage image(QSize(640, 480), QImage::Format_RGB32);
        // A QImage created from a size has undefined pixels until it is filled.
        image.fill(QColor(200, 60, 40));
        PhotoRecord r;
        r.captureTime = kStart.addSecs(60 * minute);
        return addImage(name, image, "JPG", r);
    }
};

// Rows of the dataChanged signals that named exactly the two thumbnail roles.
QList<int> thumbnailChangeRows(const QSignalSpy &spy)
{
    // A signal over several rows or with other roles is entered as -1 instead of being skipped, so
    // comparing with a list of expected rows also fails on unwanted signals.
    QList<int> rows;
    for (const QList<QVariant> &args : spy) {
        const QModelIndex first = args.at(0).value<QModelIndex>();
        const QModelIndex last = args.at(1).value<QModelIndex>();
        QList<int> roles = args.at(2).value<QList<int>>();
        // The order of the roles in the signal has no meaning, so they are sorted before the
        // comparison. The expected pair is already in rising order.
        std::sort(roles.begin(), roles.end());
        if (first.row() == last.row() && roles == QList<int>{int(Qt::DecorationRole), int(PhotoListModel::ThumbnailRole)})
            rows << first.row();
        else
            rows << -1;
    }
    return rows;
}

// The model does not expose its timer, so it is found as a QTimer child of the model. A second
// timer among its children would make this lookup ambiguous.
QTimer *refreshTimer(PhotoListModel &model)
{
    return model.findChild<QTimer *>();
}

} // namespace

// Each test builds its own fixture, so catalogs are not shared between tests. Because catalog
// signals start a timer rather than a refresh, tests can look at the model right after a change,
// while no event loop has run, and then wait for the refresh with the QTRY macros.
class PhotoListModelTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roles_data()
    {
        QTest::addColumn<QString>("photo");
        QTest::addColumn<int>("role");
        QTest::addColumn<QVariant>("expected");

        // Test data must have exactly the type of its column, so enum values are turned into int
        // before they are streamed in.
        const int aspect = PhotoListModel::AspectRatioRole;
        QTest::newRow("landscape 6000 by 4000 is 1.5") << "landscape" << aspect << QVariant(1.5);
        QTest::newRow("portrait 4000 by 6000 is two thirds") << "portrait" << aspect << QVariant(4000.0 / 6000.0);
        // Only the width of this photo is set. With a height of 0 there is no ratio to compute, so
        // the model falls back to 1.5.
        QTest::newRow("height 0 gives 1.5") << "flat" << aspect << QVariant(1.5);
        QTest::newRow("file name of a named virtual copy")
            << "copyBW" << int(PhotoListModel::FileNameRole) << QVariant(QStringLiteral("IMG_1.CR3 / B&W"));
        QTest::newRow("file name of a virtual copy without a name")
            << "copyUnnamed" << int(PhotoListModel::FileNameRole) << QVariant(QStringLiteral("IMG_1.CR3"));
        QTest::newRow("display role is the file name")
            << "copyBW" << int(Qt::DisplayRole) << QVariant(QStringLiteral("IMG_1.CR3 / B&W"));
        QTest::newRow("virtual copy") << "copyBW" << int(PhotoListModel::IsVirtualCopyRole) << QVariant(true);
        QTest::newRow("master is no virtual copy")
            << "master" << int(PhotoListModel::IsVirtualCopyRole) << QVariant(false);
        // The three stack rows cover both sides of the rule: the top reports the size of its
        // stack, while the other members report 0 and are told apart by their position, counted
        // from 0.
        QTest::newRow("stack top counts its stack") << "top" << int(PhotoListModel::StackCountRole) << QVariant(3);
        QTest::newRow("stack member at position 1 counts 0")
            << "second" << int(PhotoListModel::StackCountRole) << QVariant(0);
        QTest::newRow("photo outside a stack counts 0")
            << "landscape" << int(PhotoListModel::StackCountRole) << QVariant(0);
        QTest::newRow("stack position of a member") << "third" << int(PhotoListModel::StackPositionRole) << QVariant(2);
        QTest::newRow("rating") << "landscape" << int(PhotoListModel::RatingRole) << QVariant(4);
        QTest::newRow("flag rejected") << "landscape" << int(PhotoListModel::FlagRole) << QVariant(-1);
        QTest::newRow("label") << "landscape" << int(PhotoListModel::LabelRole) << QVariant(QStringLiteral("Red"));
        QTest::newRow("missing") << "portrait" << int(PhotoListModel::MissingRole) << QVariant(true);
        QTest::newRow("metadata dirty") << "portrait" << int(PhotoListModel::MetadataDirtyRole) << QVariant(true);
        QTest::newRow("has adjustments") << "flat" << int(PhotoListModel::HasAdjustmentsRole) << QVariant(true);
        QTest::newRow("capture time")
            << "portrait" << int(PhotoListModel::CaptureTimeRole) << QVariant(kStart.addSecs(60));
        QTest::newRow("thumbnail without a preview cache is invalid")
            << "landscape" << int(PhotoListModel::ThumbnailRole) << QVariant();
        QTest::newRow("decoration without a preview cache is invalid")
            << "landscape" << int(Qt::DecorationRole) << QVariant();
        // The model's roles run from 257 to 271. UserRole is 256 and UserRole + 16 is 272, so
        // these two rows sit directly outside each end.
        QTest::newRow("role below the table is invalid") << "landscape" << int(Qt::UserRole) << QVariant();
        QTest::newRow("role above the table is invalid") << "landscape" << int(Qt::UserRole + 16) << QVariant();
    }

    void roles()
    {
        QFETCH(QString, photo);
        QFETCH(int, role);
        QFETCH(QVariant, expected);

        ListFixture f;
        QVERIFY(f.catalog);
        QHash<QString, PhotoId> ids;
        // One catalog holds the photos for all data rows. It is built again for each row, and the
        // row then asks for one role of one photo.
        PhotoRecord landscape = f.record(0);
        landscape.width = 6000;
        landscape.height = 4000;
        landscape.rating = 4;
        landscape.flag = pk::catalog::Flag::Rejected;
        landscape.label = QStringLiteral("Red");
        ids["landscape"] = f.catalog->addPhoto(landscape);
        PhotoRecord portrait = f.record(1);
        portrait.width = 4000;
        portrait.height = 6000;
        portrait.missing = true;
        portrait.metadataDirty = true;
        ids["portrait"] = f.catalog->addPhoto(portrait);
        PhotoRecord flat = f.record(2);
        flat.width = 4000;
        flat.hasAdjustments = true;
        ids["flat"] = f.catalog->addPhoto(flat);
        ids["master"] = f.catalog->addPhoto(f.record(3, QStringLiteral("IMG_1.CR3")));
        ids["copyBW"] = f.catalog->createVirtualCopy(ids["master"], QStringLiteral("B&W"));
        // This copy is added as a record that names its master, so it has no copy name. It shares
        // file name and minute with the master, which is why rows are looked up by id below and
        // not assumed.
        PhotoRecord unnamed = f.record(3, QStringLiteral("IMG_1.CR3"));
        unnamed.masterId = ids["master"];
        ids["copyUnnamed"] = f.catalog->addPhoto(unnamed);
        // Minutes 10 to 12 keep the stack clear of the other photos. The order of the ids sets the
        // positions, so the first is the top.
        const PhotoIds stack = f.add(3, 10);
        QVERIFY(f.catalog->stackPhotos(stack) != 0);
        ids["top"] = stack[0];
        ids["second"] = stack[1];
        ids["third"] = stack[2];
        for (PhotoId id : std::as_const(ids))
            QVERIFY2(id > 0, qPrintable(f.catalog->lastError()));

        PhotoListModel model(f.catalog.get());
        model.setQuery(Query());
        const int row = model.rowOf(ids.value(photo));
        QVERIFY(row >= 0);
        const QVariant value = model.data(model.index(row), role);
        QCOMPARE(value, expected);
        // Comparing two QVariants can convert between number types, so an int could equal a
        // qlonglong. The type is therefore checked separately, except for an invalid value, which
        // has none.
        if (expected.isValid())
            QCOMPARE(value.metaType(), expected.metaType());
        QCOMPARE(model.data(model.index(row), PhotoListModel::PhotoIdRole), QVariant(qlonglong(ids.value(photo))));
        QCOMPARE(model.recordAt(row).id, ids.value(photo));
    }

    void roleNamesAndInvalidPlaces()
    {
        ListFixture f;
        QVERIFY(f.catalog);
        f.add(2);
        PhotoListModel model(f.catalog.get());
        model.setQuery(Query());

        const QHash<int, QByteArray> names = model.roleNames();
        // The list is in role order: entry i belongs to role 257 + i. Inserting a role in the
        // middle of the enum shifts the later ones and fails the loop below, and an added name
        // fails the size check.
        const QList<QByteArray> expected{"photoId", "record", "fileName", "thumbnail", "rating",
                                         "flag", "label", "hasAdjustments", "isVirtualCopy", "stackCount",
                                         "stackPosition", "missing", "metadataDirty", "captureTime", "aspectRatio"};
        QCOMPARE(names.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(names.value(257 + i), expected[i]);

        QVERIFY(model.data(model.index(0), PhotoListModel::RecordRole).canConvert<PhotoRecord>());
        QVERIFY(!model.data(QModelIndex(), PhotoListModel::PhotoIdRole).isValid());
        // The list has rows 0 and 1, so row 2 is the first one past the end. Such places give an
        // invalid value, or a default record with id 0, instead of an error.
        QVERIFY(!model.data(model.index(2), PhotoListModel::PhotoIdRole).isValid());
        QCOMPARE(model.recordAt(2).id, PhotoId(0));
        QCOMPARE(model.recordAt(-1).id, PhotoId(0));
        QCOMPARE(model.rowOf(123456), -1);
        // The list is flat, so a row has no children.
        QCOMPARE(model.rowCount(model.index(0)), 0);
        QCOMPARE(int(model.flags(model.index(0))), 37);
        QCOMPARE(int(model.flags(QModelIndex())), 0);
    }

    // Records come 256 rows at a time: a rating changed behind the catalog's
    // back shows only in rows outside the block read first.
    void recordsReadInBlocks_data()
    {
        QTest::addColumn<int>("firstAsked");
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("readWithFirst");

        // Blocks start at multiples of 256. Row 300 lies in block 300 / 256 = 1, which covers rows
        // 256 to 511, so rows 255 and 512 are the nearest ones left out.
        QTest::newRow("row 300 brings row 256") << 300 << 256 << true;
        QTest::newRow("row 300 brings row 511") << 300 << 511 << true;
        QTest::newRow("row 300 leaves row 255") << 300 << 255 << false;
        QTest::newRow("row 300 leaves row 512") << 300 << 512 << false;
        // Row 599 lies in block 2, which starts at 512 and is cut short by the end of the list of
        // 600.
        QTest::newRow("row 599 brings row 512") << 599 << 512 << true;
        QTest::newRow("row 599 leaves row 511") << 599 << 511 << false;
    }

    void recordsReadInBlocks()
    {
        QFETCH(int, firstAsked);
        QFETCH(int, row);
        QFETCH(bool, readWithFirst);

        ListFixture f;
        QVERIFY(f.catalog);
        QCOMPARE(f.add(600).size(), 600);
        PhotoListModel model(f.catalog.get());
        model.setQuery(Query());
        QCOMPARE(model.rowCount(), 600);

        // This first read brings in one block while all ratings are still 0.
        QCOMPARE(model.data(model.index(firstAsked), PhotoListModel::RatingRole), QVariant(0));
        // The catalog sends no signal for this write, so the model has no reason to drop what it
        // holds. Rows already read go on showing 0, and a row from another block is read only now
        // and shows 3.
        QVERIFY(f.rawExec(QStringLiteral("UPDATE photos SET rating = 3")));
        QCOMPARE(model.data(model.index(row), PhotoListModel::RatingRole), QVariant(readWithFirst ? 0 : 3));
    }

    void refreshAppliesTheDifference_data()
    {
        QTest::addColumn<QList<int>>("removeRows");
        QTest::addColumn<QList<double>>("addMinutes");
        // A value of 0 or more moves that row's photo, -1 does nothing, and -2 changes a rating so
        // that a refresh is started although the rows stay the same.
        QTest::addColumn<int>("moveRow");
        QTest::addColumn<QStringList>("expected");

        // Ranges are removed from the bottom up, so the numbers of the rows above stay valid:
        // taking out row 7 does not shift rows 2 and 3. The other order would need 7 to become 5.
        QTest::newRow("rows 2, 3 and 7 go: row 7 first, then rows 2 to 3")
            << QList<int>{2, 3, 7} << QList<double>{} << -1
            << QStringList{"remove 7-7", "remove 2-3", "count 7", "refreshed"};
        QTest::newRow("every row goes in one range")
            << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9} << QList<double>{} << -1
            << QStringList{"remove 0-9", "count 0", "refreshed"};
        // Minutes 1.5 and 1.6 fall after row 1 and become rows 2 and 3. The list then has 12 rows,
        // so minute 20 lands at row 12. Working from the front means each range already has its
        // final position.
        QTest::newRow("new photos between rows 1 and 2 and at the end: first range first")
            << QList<int>{} << QList<double>{1.5, 1.6, 20} << -1
            << QStringList{"insert 2-3", "insert 12-12", "count 13", "refreshed"};
        QTest::newRow("a new photo before the first row")
            << QList<int>{} << QList<double>{-1} << -1 << QStringList{"insert 0-0", "count 11", "refreshed"};
        // Row changes are used only if one list can be turned into the other by removals alone or
        // by insertions alone. Here both are needed, and the count of 10 is the same before and
        // after, so comparing lengths would not notice the change.
        QTest::newRow("one photo gone and one new: reset")
            << QList<int>{4} << QList<double>{5.5} << -1 << QStringList{"reset", "count 10", "refreshed"};
        QTest::newRow("two gone and one new: reset")
            << QList<int>{4, 8} << QList<double>{5.5} << -1 << QStringList{"reset", "count 9", "refreshed"};
        // The new list is longer, 10 - 1 + 2 = 11, yet one old photo is missing from it, so it is
        // not a pure insertion.
        QTest::newRow("one new and a removal elsewhere making it longer is still a reset")
            << QList<int>{4} << QList<double>{1.5, 2.5} << -1 << QStringList{"reset", "count 11", "refreshed"};
        // The ids and the count stay the same and only the order differs, so this must be
        // recognised from the order.
        QTest::newRow("a photo moved to the end: reset")
            << QList<int>{} << QList<double>{} << 3 << QStringList{"reset", "count 10", "refreshed"};
        QTest::newRow("nothing changed in the rows: no signal at all")
            << QList<int>{} << QList<double>{} << -2 << QStringList{};
    }

    void refreshAppliesTheDifference()
    {
        QFETCH(QList<int>, removeRows);
        QFETCH(QList<double>, addMinutes);
        QFETCH(int, moveRow);
        QFETCH(QStringList, expected);

        ListFixture f;
        QVERIFY(f.catalog);
        const PhotoIds initial = f.add(10);
        PhotoListModel model(f.catalog.get());
        model.setQuery(Query());
        // The tester follows the model's signals and fails the test if rows, counts and signals
        // contradict each other. It is declared after the model and is therefore destroyed before
        // it.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Records of every row cached, so stale ones would show.
        for (int row = 0; row < model.rowCount(); ++row)
            QVERIFY(model.data(model.index(row), PhotoListModel::FileNameRole).isValid());
        // Created after setQuery, so the reset of the first load is not in the log.
        RowLog log(&model);

        PhotoIds removed;
        for (int row : std::as_const(removeRows))
            removed << initial[row];
        if (!removed.isEmpty())
            QVERIFY(f.catalog->removePhotos(removed));
        for (double minute : std::as_const(addMinutes))
            QVERIFY(f.catalog->addPhoto(f.record(minute)) > 0);
        // A day after the start is later than all other photos, which were taken in the first ten
        // minutes, so the photo goes to the last row.
        if (moveRow >= 0)
            QVERIFY(f.catalog->setCaptureTime({initial[moveRow]}, kStart.addDays(1)));
        if (moveRow == -2)
            QVERIFY(f.catalog->setRating({initial[5]}, 2)); // the list stays as it is

        // Nothing happens before the timer fires.
        QCOMPARE(log.log, QStringList());
        QVERIFY(refreshTimer(model)->isActive());
        // A single-shot timer turns inactive when it fires. The comparison right after this wait
        // relies on the refresh running directly from the timeout, not being queued once more.
        QTRY_VERIFY(!refreshTimer(model)->isActive());
        QCOMPARE(log.log, expected);
        // The signals could be right while the contents are not. The ids are therefore compared
        // with a fresh query, and the loop checks that the lookup from id to row and the cached
        // records have moved along with the rows.
        QCOMPARE(model.ids(), f.catalog->query(Query()));
        for (int row = 0; row < model.rowCount(); ++row) {
            QCOMPARE(model.rowOf(model.ids()[row]), row);
            QCOMPARE(model.recordAt(row).id, model.ids()[row]);
        }
        for (PhotoId id : std::as_const(removed))
            QCOMPARE(model.rowOf(id), -1);
    }

    // Before the refresh a removed photo keeps its row but has no record.
    void removedPhotoBeforeTheRefresh()
    {
        ListFixture f;
        QVERIFY(f.catalog);
        const PhotoIds ids = f.add(3);
        PhotoListModel model(f.catalog.get());
        model.setQuery(Query());
        // Reading a row first puts its record in the cache, so the later checks show that the
        // removal drops it.
        QCOMPARE(model.data(model.index(1), PhotoListModel::RatingRole), QVariant(0));
        QVERIFY(f.catalog->removePhotos({ids[1]}));

        QCOMPARE(model.rowCount(), 3);
        // The id comes from the row list, which changes only with the refresh, so it is still
        // available. Other roles need the record and are invalid by now.
        QCOMPARE(model.data(model.index(1), PhotoListModel::PhotoIdRole), QVariant(qlonglong(ids[1])));
        QVERIFY(!model.data(model.index(1), PhotoListModel::RatingRole).isValid());
        QCOMPARE(model.recordAt(1).id, PhotoId(0));
        // No event loop has run since the removal, so the refresh cannot have happened before the
        // spy is connected.
        QSignalSpy counts(&model, &PhotoListModel::countChanged);
        QTRY_COMPARE(counts.count(), 1);
        QCOMPARE(counts.at(0).at(0).toInt(), 2);
    }

    // A burst of changes leads to one refresh after the last of them.
    void burstOfChangesRefreshesOnce()
    {
        ListFixture f;
        QVERIFY(f.catalog);
        const PhotoIds ids = f.add(6);
        PhotoListModel model(f.catalog.get());
        model.setQuery(Query());
        QCOMPARE(refreshTimer(model)->interval(), 60);
        QVERIFY(refreshTimer(model)->isSingleShot());
        QSignalSpy refreshed(&model, &PhotoListModel::queryRefreshed);
        QVERIFY(f.catalog->removePhotos({ids[0]}));
        QVERIFY(f.catalog->removePhotos({ids[2]}));
        QVERIFY(f.catalog->addPhoto(f.record(30)) > 0);
        // The three calls ran without an event loop between them, so a refresh at this point would
        // mean that the model reacted directly to a change.
        QCOMPARE(refreshed.count(), 0);
        QTRY_COMPARE(refreshed.count(), 1);
        QVERIFY(!refreshTimer(model)->isActive());
        QCOMPARE(model.ids(), f.catalog->query(Query()));
        // Six photos, less two removed, plus one added.
        QCOMPARE(model.rowCount(), 5);
    }

    void catalogChangesStartTheRefresh_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("starts");

        QTest::newRow("photo added") << "addPhoto" << true;
        QTest::newRow("rating set") << "rating" << true;
        QTest::newRow("collection created") << "collection" << true;
        QTest::newRow("photo put in a collection") << "collect" << true;
        QTest::newRow("keyword created: not for the list") << "keyword" << false;
        QTest::newRow("folder created: not for the list") << "folder" << false;
    }

    void catalogChangesStartTheRefresh()
    {
        QFETCH(QString, change);
        QFETCH(bool, starts);

        ListFixture f;
        QVERIFY(f.catalog);
        const PhotoIds ids = f.add(3);
        // The collection is made before the model exists. Otherwise creating it would start the
        // timer and hide whether the tested change does.
        const CollectionId collection = f.catalog->createCollection(QStringLiteral("Trip"), 1, 0);
        QVERIFY(collection > 0);
        PhotoListModel model(f.catalog.get());
        model.setQuery(Query());
        // Loading a query must not leave a refresh pending, or the rows that expect no start would
        // fail for the wrong reason.
        QVERIFY(!refreshTimer(model)->isActive());

        if (change == "addPhoto")
            QVERIFY(f.catalog->addPhoto(f.record(50)) > 0);
        else if (change == "rating")
            QVERIFY(f.catalog->setRating({ids[0]}, 3));
        else if (change == "collection")
            QVERIFY(f.catalog->createCollection(QStringLiteral("Other"), 1, 0) > 0);
        else if (change == "collect")
            QVERIFY(f.catalog->addToCollection(collection, {ids[1]}));
        else if (change == "keyword")
            QVERIFY(f.catalog->createKeyword(QStringLiteral("sea"), 0) > 0);
        else if (change == "folder")
            QVERIFY(f.catalog->ensureFolder(QStringLiteral("/elsewhere")) > 0);
        // The timer is read directly after the change, with no event loop in between, so the
        // catalog's signal has to reach the model within the call itself.
        QCOMPARE(refreshTimer(model)->isActive(), starts);
    }

    // A develop-only change re-runs the query only when the query could
    // depend on it.
    void developChange_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("refreshes");

        QTest::newRow("all photos by capture time: row updated, no refresh") << "plain" << false;
        QTest::newRow("regular collection: no refresh") << "regular" << false;
        QTest::newRow("sorted by edit time: refresh") << "editTime" << true;
        QTest::newRow("filter with a rule: refresh") << "rule" << true;
        QTest::newRow("filter with a group only: refresh") << "group" << true;
        QTest::newRow("smart collection: refresh") << "smart" << true;
        QTest::newRow("set holding a smart collection: refresh") << "setWithSmart" << true;
        QTest::newRow("set of regular collections: no refresh") << "setPlain" << false;
    }

    void developChange()
    {
        QFETCH(QString, source);
        QFETCH(bool, refreshes);

        ListFixture f;
        QVERIFY(f.catalog);
        const PhotoIds ids = f.add(4);
        // Photos start without adjustments, so the smart collection with this rule is empty until
        // the develop settings of one photo are changed below.
        RuleGroup adjusted;
        adjusted.addRule(FilterField::HasAdjustments, FilterOp::Equals, true);
        // The tree has two sets: the first holds a regular and a smart collection, the other only
        // an empty regular one. A query on a set depends on develop changes through what the set
        // contains, so both cases are needed.
        const CollectionId set = f.catalog->createCollection(QStringLiteral("Set"), 0, 0);
        const CollectionId regular = f.catalog->createCollection(QStringLiteral("Regular"), 1, set);
        const CollectionId otherSet = f.catalog->createCollection(QStringLiteral("Other set"), 0, 0);
        QVERIFY(f.catalog->createCollection(QStringLiteral("Inner"), 1, otherSet) > 0);
        const CollectionId smart = f.catalog->createSmartCollection(QStringLiteral("Edited"), adjusted, set);
        QVERIFY(set > 0 && regular > 0 && otherSet > 0 && smart > 0);
        QVERIFY(f.catalog->addToCollection(regular, ids));

        Query query;
        if (source == "regular") {
            query.kind = SourceKind::Collection;
            query.id = regular;
        } else if (source == "editTime") {
            query.sort = SortKey::EditTime;
        } else if (source == "rule") {
            // This rule does not concern develop settings and lets the unrated photos through. The
            // refresh is expected all the same: having a filter is enough, whatever field it
            // tests.
            query.filter.addRule(FilterField::Rating, FilterOp::GreaterOrEqual, 0);
        } else if (source == "group") {
            // An empty group excludes nothing here, but it counts as a filter too, so looking only
            // at the rules of the top level would miss it.
            query.filter.groups << RuleGroup();
        } else if (source == "smart") {
            query.kind = SourceKind::Collection;
            query.id = smart;
        } else if (source == "setWithSmart") {
            query.kind = SourceKind::Collection;
            query.id = set;
        } else if (source == "setPlain") {
            query.kind = SourceKind::Collection;
            query.id = otherSet;
        }
        PhotoListModel model(f.catalog.get());
        model.setQuery(query);
        const int row = model.rowOf(ids[2]);
        // The smart collection and the plain set have no rows at this point, so the photo has no
        // row there. In the other cases it must have one, or the checks of its row would be
        // skipped unnoticed.
        QVERIFY(source == "smart" || source == "setPlain" || row >= 0);
        // Reading the role caches the record with the old value, so the check for true further
        // down shows that the record was read again.
        if (row >= 0)
            QCOMPARE(model.data(model.index(row), PhotoListModel::HasAdjustmentsRole), QVariant(false));

        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QVERIFY(f.catalog->setDevelopSettings({ids[2]}, QByteArray("{\"exposure\":1}"), QStringLiteral("d"), true,
                                              QStringLiteral("Exposure")));
        QCOMPARE(refreshTimer(model)->isActive(), refreshes);
        if (row >= 0) {
            // The row is signalled at once, whether or not a refresh is waiting. That refresh has
            // not run yet, so exactly one signal is expected in both cases.
            QCOMPARE(changed.count(), 1);
            QCOMPARE(changed.at(0).at(0).toModelIndex().row(), row);
            QCOMPARE(changed.at(0).at(1).toModelIndex().row(), row);
            // In Qt an empty role list means that all roles may have changed.
            QCOMPARE(changed.at(0).at(2).value<QList<int>>(), QList<int>());
            QCOMPARE(model.data(model.index(row), PhotoListModel::HasAdjustmentsRole), QVariant(true));
        }
        if (source == "smart") {
            // Only the refresh can bring the photo in: it matches the rule now and becomes the
            // single row.
            QTRY_COMPARE(model.ids(), PhotoIds{ids[2]});
        }
    }

    void changedPhotosSignalled_data()
    {
        QTest::addColumn<int>("changedCount");
        QTest::addColumn<int>("signalCount");

        // The two rows lie on either side of the limit: up to 2000 changed photos are signalled
        // row by row, and from 2001 on a single signal stands for the whole list.
        QTest::newRow("2000 changed: one signal a row") << 2000 << 2000;
        QTest::newRow("2001 changed: one signal over all rows") << 2001 << 1;
    }

    void changedPhotosSignalled()
    {
        QFETCH(int, changedCount);
        QFETCH(int, signalCount);

        ListFixture f;
        QVERIFY(f.catalog);
        // There are more photos than changes, so a signal over all rows, 0 to 2199, can be told
        // from one over the changed rows only.
        const PhotoIds ids = f.add(2200);
        PhotoListModel model(f.catalog.get());
        model.setQuery(Query());
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // Skipping the first 100 photos makes the changed rows start at 100. With 2000 changes the
        // last one is row 100 + 2000 - 1 = 2099.
        QVERIFY(f.catalog->setRating(ids.mid(100, changedCount), 5));
        QCOMPARE(changed.count(), signalCount);
        if (signalCount == 1) {
            QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 0);
            QCOMPARE(changed.at(0).at(1).toModelIndex().row(), 2199);
        } else {
            QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 100);
            QCOMPARE(changed.last().at(1).toModelIndex().row(), 100 + changedCount - 1);
        }
        // In both cases the row must give the new rating, so collapsing the signals must not leave
        // old records behind.
        QCOMPARE(model.data(model.index(100), PhotoListModel::RatingRole), QVariant(5));
    }

    void setQueryAlwaysResets()
    {
        ListFixture f;
        QVERIFY(f.catalog);
        f.add(5);
        PhotoListModel model(f.catalog.get());
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        RowLog log(&model);
        model.setQuery(Query());
        // The query is the same as before, and it still gives a full reset. Calling refresh below
        // runs it again by comparison, and since no row differs it says nothing.
        model.setQuery(Query());
        QCOMPARE(log.log, (QStringList{"reset", "count 5", "refreshed", "reset", "count 5", "refreshed"}));
        log.log.clear();
        model.refresh();
        QCOMPARE(log.log, QStringList());
    }

    // A stack change forgets the counted stacks.
    void stackCountFollowsTheStack()
    {
        ListFixture f;
        QVERIFY(f.catalog);
        const PhotoIds ids = f.add(3);
        QVERIFY(f.catalog->stackPhotos(ids) != 0);
        PhotoListModel model(f.catalog.get());
        model.setQuery(Query());
        // This read makes the model count the stack and keep the result, which the change below
        // has to make it forget.
        QCOMPARE(model.data(model.index(model.rowOf(ids[0])), PhotoListModel::StackCountRole), QVariant(3));
        QVERIFY(f.catalog->removeFromStack({ids[2]}));
        // The photo is still the top, now of two. No event loop has run, so the count must be
        // dropped when the catalog signals the change and not only at the refresh.
        QCOMPARE(model.data(model.index(model.rowOf(ids[0])), PhotoListModel::StackCountRole), QVariant(2));
    }

    // A query that fails (its collection is gone) leaves no rows.
    void failedQueryEmptiesTheList()
    {
        ListFixture f;
        QVERIFY(f.catalog);
        const PhotoIds ids = f.add(4);
        const CollectionId collection = f.catalog->createCollection(QStringLiteral("Trip"), 1, 0);
        QVERIFY(f.catalog->addToCollection(collection, ids));
        Query query;
        query.kind = SourceKind::Collection;
        query.id = collection;
        PhotoListModel model(f.catalog.get());
        model.setQuery(query);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 4);
        RowLog log(&model);
        // Deleting the collection starts the delayed refresh, whose query then fails. An empty
        // result differs from the old list by removals alone, so the rows go as one range and not
        // as a reset.
        QVERIFY(f.catalog->deleteCollection(collection));
        QTRY_COMPARE(log.log, (QStringList{"remove 0-3", "count 0", "refreshed"}));
    }

    // Asking for the decoration starts the thumbnail; when it is ready the
    // row of that photo alone says its thumbnail roles changed, and both
    // roles then give the picture.
    void thumbnailArrivesAfterItIsReady()
    {
        ThumbFixture f;
        QVERIFY(f.catalog);
        const PhotoId a = f.addJpeg(QStringLiteral("a.jpg"), 0);
        const PhotoId b = f.addJpeg(QStringLiteral("b.jpg"), 1);
        const PhotoId c = f.addJpeg(QStringLiteral("c.jpg"), 2);
        QVERIFY(a > 0 && b > 0 && c > 0);
        PhotoListModel model(f.catalog.get(), f.cache.get());
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setQuery(Query());
        QCOMPARE(model.rowCount(), 3);
        const int row = model.rowOf(b);
        // The photos are a minute apart, so the second one is row 1. A middle row shows that the
        // right row is signalled and not simply the first or last.
        QCOMPARE(row, 1);

        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // Both spies are connected before the first request, so no signal about the thumbnail can
        // be missed.
        QSignalSpy ready(f.cache.get(), &PreviewCache::thumbnailReady);
        const QVariant before = model.data(model.index(row), Qt::DecorationRole);
        // While the thumbnail is being made the role gives a valid value holding a null image.
        // Without a preview cache it gives an invalid value instead, as the role table shows.
        QVERIFY(before.isValid());
        QCOMPARE(before.metaType(), QMetaType::fromType<QImage>());
        QVERIFY(before.value<QImage>().isNull());

        QTRY_VERIFY(!f.cache->cachedThumbnail(b).isNull());
        // The thumbnail may be announced more than once, so the number is left open. What must
        // hold is one change of the row for each announcement.
        QVERIFY(ready.count() >= 1);
        for (const QList<QVariant> &args : std::as_const(ready))
            QCOMPARE(args.at(0).value<PhotoId>(), b);
        QCOMPARE(thumbnailChangeRows(changed), QList<int>(ready.count(), row));

        const QImage decoration = model.data(model.index(row), Qt::DecorationRole).value<QImage>();
        QVERIFY(!decoration.isNull());
        QCOMPARE(decoration, f.cache->cachedThumbnail(b));
        // Both roles must give the same picture, the one the cache holds.
        QCOMPARE(model.data(model.index(row), PhotoListModel::ThumbnailRole).value<QImage>(), decoration);
        // Nothing was asked of the other rows.
        QVERIFY(f.cache->cachedThumbnail(a).isNull());
        QVERIFY(f.cache->cachedThumbnail(c).isNull());
    }

    // Invalidated thumbnails give their rows dataChanged; asking again
    // requests a new thumbnail, which arrives with another dataChanged.
    void invalidatedThumbnailIsRequestedAgain()
    {
        ThumbFixture f;
        QVERIFY(f.catalog);
        const PhotoId a = f.addJpeg(QStringLiteral("a.jpg"), 0);
        const PhotoId b = f.addJpeg(QStringLiteral("b.jpg"), 1);
        QVERIFY(a > 0 && b > 0);
        PhotoListModel model(f.catalog.get(), f.cache.get());
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setQuery(Query());
        // The returned values are not used. Asking for the role is what requests the thumbnail.
        model.data(model.index(0), PhotoListModel::ThumbnailRole);
        model.data(model.index(1), PhotoListModel::ThumbnailRole);
        QTRY_VERIFY(!f.cache->cachedThumbnail(a).isNull() && !f.cache->cachedThumbnail(b).isNull());

        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy invalidated(f.cache.get(), &PreviewCache::thumbnailsInvalidated);
        // The ids are passed in reverse order, and the rows are expected as 1, then 0. The model
        // follows the order of the ids it receives and does not sort or merge them into one range.
        f.cache->invalidate({b, a}, false);
        QCOMPARE(invalidated.count(), 1);
        QCOMPARE(thumbnailChangeRows(changed), (QList<int>{1, 0}));
        QVERIFY(f.cache->cachedThumbnail(a).isNull());

        // The signals of the invalidation are cleared, so the counts below cover the second
        // request alone.
        changed.clear();
        QSignalSpy ready(f.cache.get(), &PreviewCache::thumbnailReady);
        // The old picture must be gone at once: the read gives a null image and at the same time
        // starts the new request.
        QVERIFY(model.data(model.index(0), Qt::DecorationRole).value<QImage>().isNull());
        QTRY_VERIFY(!f.cache->cachedThumbnail(a).isNull());
        QVERIFY(ready.count() >= 1);
        // Only row 0 was asked for again, so row 1 must not appear among the changes.
        QCOMPARE(thumbnailChangeRows(changed), QList<int>(ready.count(), 0));
        QVERIFY(!model.data(model.index(0), Qt::DecorationRole).value<QImage>().isNull());
    }

    // A thumbnail of a photo outside the list changes no row.
    void thumbnailOfAnotherPhotoChangesNoRow()
    {
        ThumbFixture f;
        QVERIFY(f.catalog);
        const PhotoId inside = f.addJpeg(QStringLiteral("in.jpg"), 0);
        const PhotoId outside = f.addJpeg(QStringLiteral("out.jpg"), 1);
        QVERIFY(inside > 0 && outside > 0);
        const CollectionId collection = f.catalog->createCollection(QStringLiteral("One"), 1, 0);
        QVERIFY(f.catalog->addToCollection(collection, {inside}));
        Query query;
        query.kind = SourceKind::Collection;
        query.id = collection;
        PhotoListModel model(f.catalog.get(), f.cache.get());
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setQuery(query);
        QCOMPARE(model.ids(), PhotoIds{inside});

        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy ready(f.cache.get(), &PreviewCache::thumbnailReady);
        // The request goes to the cache directly, since the model has no row through which this
        // photo could be asked for.
        QVERIFY(f.cache->requestThumbnail(outside).isNull());
        QTRY_VERIFY(!f.cache->cachedThumbnail(outside).isNull());
        QVERIFY(ready.count() >= 1);
        // Both signals of the cache are covered: the thumbnail becoming ready and its
        // invalidation. For a photo without a row the model's lookup gives -1, which must not turn
        // into a dataChanged.
        f.cache->invalidate({outside}, false);
        QCOMPARE(changed.count(), 0);
    }
};

// The include below brings in the code that moc generates for the test class. It is needed because
// a class with Q_OBJECT is defined in a .cpp file, and it has to come after the class.
PK_TEST_CLASS(PhotoListModelTest)
#include "tst_photolistmodel.moc"
