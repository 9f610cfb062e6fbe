// Stacks and virtual copies: stacking by hand and by capture time, leaving
// and dissolving stacks with closed-up positions, the top of a stack, and
// virtual copies with their names, master, settings and keywords.
#include "catalog/catalog.h"
#include "catalog/undostack.h"
#include "catalogfixture.h"
#include "testmain.h"

#include <QTest>

using namespace pk::catalog;
using pk::test::CatalogFixture;
using pk::test::RawDb;
using pk::test::SignalLog;

namespace {

struct StackFixture : CatalogFixture
{
    StackFixture()
    {
        folder = addFolder(QStringLiteral("/photos"));
        otherFolder = addFolder(QStringLiteral("/other"));
    }
    PhotoIds add(int n, qint64 inFolder = 0)
    {
        QList<PhotoRecord> records;
        for (int i = 0; i < n; ++i) {
            PhotoRecord r;
            r.folderId = inFolder ? inFolder : folder;
            r.fileName = QStringLiteral("p%1.jpg").arg(counter++);
            records << r;
        }
        return catalog->addPhotos(records);
    }
    // "stack:position" of each photo.
    QStringList places(const PhotoIds &ids)
    {
        QStringList result;
        for (const PhotoRecord &r : catalog->photos(ids))
            result << QStringLiteral("%1:%2").arg(r.stackId).arg(r.stackPosition);
        return result;
    }
    qint64 folder = 0;
    qint64 otherFolder = 0;
    int counter = 0;
};

} // namespace

class StacksTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void stackPhotosInGivenOrder()
    {
        StackFixture f;
        const PhotoIds p = f.add(3);
        SignalLog log(f.catalog.get());
        QCOMPARE(f.catalog->stackPhotos({p[2], p[0], p[1]}), 1);
        QCOMPARE(f.places(p), (QStringList{"1:1", "1:2", "1:0"}));
        QCOMPARE(f.catalog->stackMembers(1), (PhotoIds{p[2], p[0], p[1]}));
        QCOMPARE(f.catalog->undoStack()->undoText(), QStringLiteral("Stack 3 Photos"));
        QCOMPARE(log.take(), QStringList{QStringLiteral("changed %1,%2,%3 flags 16").arg(p[2]).arg(p[0]).arg(p[1])});
        QVERIFY(f.catalog->undoStack()->undo());
        QCOMPARE(f.places(p), (QStringList{"0:0", "0:0", "0:0"}));
        QVERIFY(f.catalog->undoStack()->redo());
        QCOMPARE(f.places(p), (QStringList{"1:1", "1:2", "1:0"}));
        QVERIFY(f.catalog->stackMembers(0).isEmpty());
    }

    void stackPhotosRefusals_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("message");
        QTest::newRow("one id") << "one" << "A stack needs at least two photos.";
        QTest::newRow("one id twice") << "twice" << "A stack needs at least two photos.";
        QTest::newRow("one id and a 0") << "zero" << "A stack needs at least two photos.";
        QTest::newRow("a missing photo") << "missing" << "Some of the photos are not in the catalog.";
        QTest::newRow("ids in two folders") << "folders" << "Only photos in the same folder can be stacked.";
    }

    void stackPhotosRefusals()
    {
        QFETCH(QString, which);
        QFETCH(QString, message);
        StackFixture f;
        const PhotoIds p = f.add(2);
        const PhotoIds q = f.add(1, f.otherFolder);
        PhotoIds ids;
        if (which == QLatin1String("one"))
            ids = {p[0]};
        else if (which == QLatin1String("twice"))
            ids = {p[0], p[0]};
        else if (which == QLatin1String("zero"))
            ids = {p[0], 0};
        else if (which == QLatin1String("missing"))
            ids = {p[0], p[1], 999};
        else
            ids = {p[0], q[0]};
        QCOMPARE(f.catalog->stackPhotos(ids), 0);
        QCOMPARE(f.catalog->lastError(), message);
        QCOMPARE(f.catalog->undoStack()->count(), 0);
        QCOMPARE(f.places({p[0], p[1], q[0]}), (QStringList{"0:0", "0:0", "0:0"}));
    }

    void restackingLeavesNoLoneMember()
    {
        StackFixture f;
        const PhotoIds p = f.add(3);
        QCOMPARE(f.catalog->stackPhotos(p), 1);
        SignalLog log(f.catalog.get());
        QCOMPARE(f.catalog->stackPhotos({p[0], p[1]}), 2);
        QCOMPARE(f.places(p), (QStringList{"2:0", "2:1", "0:0"}));
        QVERIFY(log.take().value(0).contains(QString::number(p[2])));
    }

    void unstackAndRemoveFromStack_data()
    {
        QTest::addColumn<bool>("whole");
        QTest::addColumn<int>("size");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("text");
        QTest::newRow("unstack one member dissolves the stack")
            << true << 3 << QStringList{"0:0", "0:0", "0:0"} << "Unstack";
        QTest::newRow("removing one of three closes up")
            << false << 3 << QStringList{"1:0", "0:0", "1:1"} << "Remove from Stack";
        QTest::newRow("removing one of two ends the stack")
            << false << 2 << QStringList{"0:0", "0:0"} << "Remove from Stack";
    }

    void unstackAndRemoveFromStack()
    {
        QFETCH(bool, whole);
        QFETCH(int, size);
        QFETCH(QStringList, expected);
        QFETCH(QString, text);
        StackFixture f;
        const PhotoIds p = f.add(size);
        QCOMPARE(f.catalog->stackPhotos(p), 1);
        QVERIFY(whole ? f.catalog->unstack({p[1]}) : f.catalog->removeFromStack({p[1]}));
        QCOMPARE(f.places(p), expected);
        QCOMPARE(f.catalog->undoStack()->undoText(), text);
        QVERIFY(f.catalog->undoStack()->undo());
        QCOMPARE(f.places(p).value(1), QStringLiteral("1:1"));
    }

    void unstackingUnstackedPhotosDoesNothing()
    {
        StackFixture f;
        const PhotoIds p = f.add(2);
        SignalLog log(f.catalog.get());
        QVERIFY(f.catalog->unstack(p));
        QVERIFY(f.catalog->removeFromStack(p));
        QCOMPARE(log.lines, QStringList());
        QCOMPARE(f.catalog->undoStack()->count(), 0);
    }

    void setStackTop()
    {
        StackFixture f;
        const PhotoIds p = f.add(3);
        QCOMPARE(f.catalog->stackPhotos(p), 1);
        QVERIFY(f.catalog->setStackTop(p[2]));
        QCOMPARE(f.catalog->stackMembers(1), (PhotoIds{p[2], p[0], p[1]}));
        QCOMPARE(f.catalog->undoStack()->undoText(), QStringLiteral("Move to Top of Stack"));
        const int steps = f.catalog->undoStack()->count();
        QVERIFY(f.catalog->setStackTop(p[2]));
        QCOMPARE(f.catalog->undoStack()->count(), steps);
        const PhotoIds lone = f.add(1);
        QVERIFY(!f.catalog->setStackTop(lone[0]));
        QCOMPARE(f.catalog->lastError(), QStringLiteral("The photo is not in a stack."));
        QVERIFY(!f.catalog->setStackTop(999));
        QCOMPARE(f.catalog->lastError(), QStringLiteral("The photo is not in a stack."));
    }

    void autoStack_data()
    {
        QTest::addColumn<int>("gap");
        QTest::addColumn<int>("stacks");
        QTest::addColumn<QStringList>("expected");
        // Photos at 0 s, 1 s, 3 s, 10 s, 10 s and one without a time.
        QTest::newRow("gap 2 s") << 2 << 2 << QStringList{"1:0", "1:1", "1:2", "2:0", "2:1", "0:0"};
        QTest::newRow("gap 0 s: equal times only") << 0 << 1 << QStringList{"0:0", "0:0", "0:0", "1:0", "1:1", "0:0"};
        QTest::newRow("negative gap behaves as 0") << -5 << 1 << QStringList{"0:0", "0:0", "0:0", "1:0", "1:1", "0:0"};
        QTest::newRow("gap 10 s: one run") << 10 << 1 << QStringList{"1:0", "1:1", "1:2", "1:3", "1:4", "0:0"};
    }

    void autoStack()
    {
        QFETCH(int, gap);
        QFETCH(int, stacks);
        QFETCH(QStringList, expected);
        StackFixture f;
        const PhotoIds p = f.add(6);
        const QDateTime base(QDate(2024, 5, 1), QTime(9, 0), Qt::UTC);
        const int offsets[5] = {0, 1, 3, 10, 10};
        for (int i = 0; i < 5; ++i)
            QVERIFY(f.catalog->setCaptureTime({p[i]}, base.addSecs(offsets[i])));
        const PhotoIds other = f.add(2, f.otherFolder);
        QCOMPARE(f.catalog->stackPhotos(other), 1);
        QCOMPARE(f.catalog->autoStackByCaptureTime(f.folder, gap), stacks);
        // New numbers come after the existing stack 1 of the other folder.
        QStringList shifted;
        for (const QString &place : expected) {
            const int stack = place.section(QLatin1Char(':'), 0, 0).toInt();
            shifted << (stack == 0 ? place : QStringLiteral("%1:%2").arg(stack + 1).arg(place.section(QLatin1Char(':'), 1)));
        }
        QCOMPARE(f.places(p), shifted);
        QCOMPARE(f.catalog->undoStack()->undoText(), QStringLiteral("Auto-Stack by Capture Time"));
        QCOMPARE(f.places(other), (QStringList{"1:0", "1:1"}));
    }

    void autoStackTwiceRenumbers()
    {
        StackFixture f;
        const PhotoIds p = f.add(2);
        const QDateTime t(QDate(2024, 5, 1), QTime(9, 0), Qt::UTC);
        QVERIFY(f.catalog->setCaptureTime(p, t));
        QCOMPARE(f.catalog->autoStackByCaptureTime(f.folder, 1), 1);
        QCOMPARE(f.catalog->autoStackByCaptureTime(f.folder, 1), 1);
        QCOMPARE(f.places(p), (QStringList{"2:0", "2:1"}));
        QVERIFY(f.catalog->undoStack()->undo());
        QCOMPARE(f.places(p), (QStringList{"1:0", "1:1"}));
        QCOMPARE(f.catalog->autoStackByCaptureTime(4242, 1), 0);
    }

    void extremeCaptureTimesDoNotOverflow()
    {
        StackFixture f;
        const PhotoIds p = f.add(2);
        RawDb raw(f.path);
        QVERIFY(raw.exec(QStringLiteral("UPDATE photos SET capture_time = ? WHERE id = ?"),
                         {std::numeric_limits<qint64>::min(), p[0]}));
        QVERIFY(raw.exec(QStringLiteral("UPDATE photos SET capture_time = ? WHERE id = ?"),
                         {std::numeric_limits<qint64>::max(), p[1]}));
        QCOMPARE(f.catalog->autoStackByCaptureTime(f.folder, 5), 0);
    }

    void virtualCopies()
    {
        StackFixture f;
        const PhotoIds p = f.add(3);
        QCOMPARE(f.catalog->stackPhotos({p[0], p[1]}), 1);
        QVERIFY(f.catalog->setRating({p[0]}, 4));
        QVERIFY(f.catalog->setDevelopSettings({p[0]}, QByteArray("{\"m\":1}"), QStringLiteral("d1"), true, QString()));
        {
            RawDb raw(f.path);
            QVERIFY(raw.exec(QStringLiteral("INSERT INTO keywords(parent_id, name) VALUES(0, 'dog')")));
            QVERIFY(raw.exec(QStringLiteral("INSERT INTO photo_keywords VALUES(?, 1)"), {p[0]}));
            QVERIFY(raw.exec(QStringLiteral("UPDATE photos SET import_session = 7 WHERE id = ?"), {p[0]}));
        }
        SignalLog log(f.catalog.get());
        const PhotoId copy1 = f.catalog->createVirtualCopy(p[0], QStringLiteral("   "));
        QVERIFY(copy1 > 0);
        QCOMPARE(log.take(), (QStringList{QStringLiteral("added %1").arg(copy1), "folders", "keywords"}));
        PhotoRecord c = f.catalog->photo(copy1);
        QCOMPARE(c.copyName, QStringLiteral("Copy 1"));
        QCOMPARE(c.masterId, p[0]);
        QCOMPARE(c.rating, 4);
        QCOMPARE(c.stackId, 0);
        QCOMPARE(c.importSession, 0);
        QVERIFY(qAbs(c.importTime.msecsTo(QDateTime::currentDateTimeUtc())) < 60000);
        QCOMPARE(c.developSettings, QByteArray("{\"m\":1}"));
        QCOMPARE(c.fileName, f.catalog->photo(p[0]).fileName);
        QCOMPARE(f.catalog->undoStack()->undoText(), QStringLiteral("Create Virtual Copy"));

        // A copy of the copy belongs to the same master, starts from the copy's state.
        QVERIFY(f.catalog->setDevelopSettings({copy1}, QByteArray("{\"c\":1}"), QStringLiteral("d2"), true, QString()));
        const PhotoId copy2 = f.catalog->createVirtualCopy(copy1, QStringLiteral(" Warm "));
        c = f.catalog->photo(copy2);
        QCOMPARE(c.masterId, p[0]);
        QCOMPARE(c.copyName, QStringLiteral("Warm"));
        QCOMPARE(c.developSettings, QByteArray("{\"c\":1}"));
        const PhotoId copy3 = f.catalog->createVirtualCopy(p[0], QString());
        QCOMPARE(f.catalog->photo(copy3).copyName, QStringLiteral("Copy 3"));
        QCOMPARE(f.catalog->virtualCopiesOf(p[0]), (PhotoIds{copy1, copy2, copy3}));
        QVERIFY(f.catalog->virtualCopiesOf(copy1).isEmpty());
        QVERIFY(f.catalog->virtualCopiesOf(p[2]).isEmpty());
        // No photo is the master of the ordinary photos (master id 0).
        QVERIFY(f.catalog->virtualCopiesOf(0).isEmpty());
        QVERIFY(f.catalog->history(copy2).isEmpty());

        RawDb raw(f.path);
        const QString rowsOf = QStringLiteral("SELECT (SELECT COUNT(*) FROM photo_develop WHERE photo_id = ?) + "
                                              "(SELECT COUNT(*) FROM photo_keywords WHERE photo_id = ?)");
        QCOMPARE(raw.value(rowsOf, {copy3, copy3}).toInt(), 2);
        log.take();
        QVERIFY(f.catalog->undoStack()->undo());
        QCOMPARE(log.take().value(0), QStringLiteral("removed %1").arg(copy3));
        QCOMPARE(f.catalog->photo(copy3).id, 0);
        QCOMPARE(raw.value(rowsOf, {copy3, copy3}).toInt(), 0);
        QVERIFY(f.catalog->undoStack()->redo());
        QCOMPARE(log.take().value(0), QStringLiteral("added %1").arg(copy3));
        QCOMPARE(f.catalog->photo(copy3).copyName, QStringLiteral("Copy 3"));
        QCOMPARE(raw.value(rowsOf, {copy3, copy3}).toInt(), 2);

        QCOMPARE(f.catalog->createVirtualCopy(999, QString()), 0);
        QCOMPARE(f.catalog->lastError(), QStringLiteral("The photo is not in the catalog."));
    }
};

PK_TEST_CLASS(StacksTest)
#include "tst_stacks.moc"
