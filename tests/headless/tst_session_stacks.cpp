// The stack, virtual_copy and remove_photos tools through the dispatch over
// a real catalog: every stack action with its renumbering and undo, the
// automatic stacking's arguments, copies in one step, and removal that
// leaves the files on disk.
#include "catalog/catalog.h"
#include "catalog/undostack.h"
#include "organisefixture.h"
#include "testmain.h"

#include <QFile>
#include <QJsonArray>
#include <QTest>
#include <QTimeZone>

using namespace pk::headless;
using pk::test::Answer;
namespace catalog = pk::catalog;

namespace {

// The messages are kept here because several rows of refusals_data() expect the same text: a wrong
// type, a fraction and a value out of range all get one answer.
const char *const kSeconds =
    "\"seconds\" must be from 1 to 86400 (photos taken within this time of the previous one share a stack).";
const char *const kFolder =
    "\"folder\" is required for \"auto\": the path of a folder of the catalog (catalog_info lists them).";

} // namespace

// Each test run builds its own catalog with newSetup(), since these tests change stacks, copies
// and undo steps and compare exact counts. Only the environment is shared.
class SessionStacksTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<pk::test::SessionEnvironment> environment;
    // Counts the setups made so far, so that each gets a name of its own: stacks1, stacks2 and so
    // on, also across the data rows of one test.
    int made = 0;

    std::unique_ptr<pk::test::SessionSetup> newSetup(int photos)
    {
        return std::make_unique<pk::test::SessionSetup>(*environment, QStringLiteral("stacks%1").arg(++made), photos);
    }

    // Sends arguments to the "stack" tool. Arguments without an "action" key ask for stacking.
    static Answer stack(pk::test::SessionSetup &setup, const QString &arguments)
    {
        return pk::test::callTool(setup, QStringLiteral("stack"), arguments);
    }

    // Each photo's stack position, or -1 outside a stack.
    static QList<int> positions(const pk::test::SessionSetup &setup)
    {
        QList<int> list;
        // The result follows the order of setup.photos, not the order within the stack, so {1, 2,
        // 0} means that the third photo is on top. A stack id of 0 marks a photo outside any
        // stack, and its position is then not looked at.
        for (const catalog::PhotoRecord &record : setup.catalog()->photos(setup.photos))
            list.append(record.stackId == 0 ? -1 : record.stackPosition);
        return list;
    }

private Q_SLOTS:
    void initTestCase()
    {
        environment = std::make_unique<pk::test::SessionEnvironment>();
        QVERIFY(environment->isValid());
    }

    void cleanupTestCase() { environment.reset(); }

    // Takes one stack of three photos through its whole life: created, given another top, undone,
    // asked for the top it already has, and dissolved. Each step starts from the state the
    // previous one left.
    void stackUnstackAndSetTop()
    {
        auto setup = newSetup(3);
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        const catalog::PhotoIds &ids = setup->photos;
        catalog::UndoStack *undo = setup->catalog()->undoStack();

        // The photos are sent in the order third, first, second, which differs from their order in
        // the catalog. The first one named must become the top, and the others follow as named.
        Answer answer = stack(*setup, QStringLiteral("{\"photos\": [%1, %2, %3]}").arg(ids[2]).arg(ids[0]).arg(ids[1]));
        QVERIFY2(!answer.error, qPrintable(answer.text));
        const qint64 stackId = answer.data.value("stack").toInteger();
        QVERIFY(stackId != 0);
        QCOMPARE(answer.data.value("top").toInteger(), ids[2]);
        QCOMPARE(pk::test::idsOf(answer.data.value("members")), (catalog::PhotoIds{ids[2], ids[0], ids[1]}));
        QCOMPARE(undo->undoText(), QStringLiteral("Stack Photos"));
        // Read by photo: the first is at position 1, the second at 2 and the third at 0, the order
        // in which they were sent.
        QCOMPARE(positions(*setup), (QList<int>{1, 2, 0}));

        // Several photos: only the first goes on top; all are listed.
        answer = stack(*setup, QStringLiteral("{\"action\": \"set_top\", \"photos\": [%1, %2]}").arg(ids[1]).arg(ids[0]));
        QVERIFY2(!answer.error, qPrintable(answer.text));
        QCOMPARE(answer.data.value("done").toString(), QStringLiteral("Move to Top of Stack"));
        QCOMPARE(pk::test::idsOf(answer.data.value("photos")), (catalog::PhotoIds{ids[1], ids[0]}));
        // The second photo moves to 0 and the others keep their order behind it: the third goes
        // from 0 to 1, the first from 1 to 2.
        QCOMPARE(positions(*setup), (QList<int>{2, 0, 1}));
        QCOMPARE(undo->undoText(), QStringLiteral("Move to Top of Stack"));

        // The photo already on top: success, and no new undo step (the
        // step undone just before could still be redone).
        QVERIFY(undo->undo());
        const QString before = undo->undoText();
        const int index = undo->index();
        QCOMPARE(positions(*setup), (QList<int>{1, 2, 0}));
        // The third photo is on top again after the undo, so this request has nothing to change.
        answer = stack(*setup, QStringLiteral("{\"action\": \"set_top\", \"photos\": %1}").arg(ids[2]));
        QVERIFY2(!answer.error, qPrintable(answer.text));
        QCOMPARE(undo->undoText(), before);
        QCOMPARE(undo->index(), index);
        // A new undo step would discard the steps that can be redone. That redo is still possible
        // shows that nothing was pushed, even if the text and index happened to look the same.
        QVERIFY(undo->canRedo());
        QCOMPARE(positions(*setup), (QList<int>{1, 2, 0}));

        // Naming one member is enough to dissolve the whole stack. The answer lists just the photo
        // that was named, while all three lose their position.
        answer = stack(*setup, QStringLiteral("{\"action\": \"unstack\", \"photos\": %1}").arg(ids[0]));
        QVERIFY2(!answer.error, qPrintable(answer.text));
        // Compares the complete JSON, so an added key fails too. QJsonObject keeps its keys
        // sorted, which makes the text predictable.
        QCOMPARE(pk::test::compact(answer.data),
                 QStringLiteral("{\"done\":\"Unstack\",\"photos\":[%1]}").arg(ids[0]));
        QCOMPARE(positions(*setup), (QList<int>{-1, -1, -1}));
    }

    void setTopRenumbersWithoutGaps()
    {
        auto setup = newSetup(3);
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        catalog::Catalog *catalog = setup->catalog();
        QVERIFY(catalog->stackPhotos(setup->photos) != 0);
        const QList<int> gaps{0, 5, 9};
        for (int i = 0; i < 3; ++i) {
            // The gaps are written straight into the records, because stacking photos numbers them
            // without gaps.
            catalog::PhotoRecord record = catalog->photo(setup->photos[i]);
            record.stackPosition = gaps[i];
            QVERIFY(catalog->updatePhoto(record));
        }
        QCOMPARE(positions(*setup), gaps);
        const Answer answer =
            stack(*setup, QStringLiteral("{\"action\": \"set_top\", \"photos\": %1}").arg(setup->photos[2]));
        QVERIFY2(!answer.error, qPrintable(answer.text));
        // The third photo moves to 0 and the others are numbered afresh as 1 and 2. Merely
        // shifting the old positions 0 and 5 by one would give 1 and 6.
        QCOMPARE(positions(*setup), (QList<int>{1, 2, 0}));
        QVERIFY(catalog->undoStack()->undo());
        // Undo has to bring back the exact old positions 0, 5 and 9, not a tidied 0, 1, 2.
        QCOMPARE(positions(*setup), gaps);
    }

    void removeFromStacks()
    {
        auto setup = newSetup(6);
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        catalog::Catalog *catalog = setup->catalog();
        const catalog::PhotoIds &ids = setup->photos;
        // Sets up a stack of the first three photos and one of the next two, and leaves the sixth
        // photo outside any stack.
        QVERIFY(catalog->stackPhotos(ids.mid(0, 3)) != 0);
        QVERIFY(catalog->stackPhotos(ids.mid(3, 2)) != 0);
        catalog::UndoStack *undo = catalog->undoStack();
        // Stacking the photos has its own undo steps, so later checks compare with this count and
        // not with zero.
        const int steps = undo->count();

        // One photo from the stack of three and one from the stack of two:
        // one step; the pair is dissolved, the three become two.
        Answer answer = stack(*setup, QStringLiteral("{\"action\": \"remove\", \"photos\": [%1, %2]}")
                                          .arg(ids[0])
                                          .arg(ids[4]));
        QVERIFY2(!answer.error, qPrintable(answer.text));
        QCOMPARE(answer.data.value("done").toString(), QStringLiteral("Remove from Stack"));
        // In the stack of three, the second photo moves up to the top and the third to 1. In the
        // pair, the fourth photo would be left alone, and since a stack needs two photos it leaves
        // the stack too.
        QCOMPARE(positions(*setup), (QList<int>{-1, 0, 1, -1, -1, -1}));
        QCOMPARE(undo->count(), steps + 1);
        QVERIFY(undo->undo());
        QCOMPARE(positions(*setup), (QList<int>{0, 1, 2, 0, 1, -1}));

        // Photos in no stack: success without an undo step.
        answer = stack(*setup, QStringLiteral("{\"action\": \"remove\", \"photos\": %1}").arg(ids[5]));
        QVERIFY2(!answer.error, qPrintable(answer.text));
        // The index is compared and not the count, because the undone step still counts until
        // something replaces it: the count is steps + 1 here, the index is back at steps.
        QCOMPARE(undo->index(), steps);
        QVERIFY(undo->canRedo());
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("one photo") << "{\"photos\": [1]}"
                                   << "A stack needs two or more photos (the first one goes on top).";
        QTest::newRow("photos of two folders") << "{\"action\": \"stack\", \"photos\": [1, 9]}"
                                               << "Only photos in the same folder can be stacked.";
        QTest::newRow("set_top outside a stack") << "{\"action\": \"set_top\", \"photos\": 1}"
                                                 << "The photo is not in a stack.";
        // Action names are case-sensitive, and the message repeats the action as it was sent.
        QTest::newRow("an action in capitals") << "{\"action\": \"Stack\", \"photos\": [1, 2]}"
                                               << "\"action\": \"Stack\" is not one of stack, unstack, auto, set_top, "
                                                  "remove.";
        QTest::newRow("no photos") << "{\"action\": \"unstack\"}"
                                   << "\"photos\" is required: an id, a path, a list of those, or a search spec such "
                                      "as {\"rating\": {\">=\": 4}}.";
        // 0 and 86401 lie just outside the range of 1 to 86400. The rows after them show that a
        // fraction, null and a number sent as text are refused too, and null does not fall back to
        // the default of 2.
        QTest::newRow("seconds 0") << "{\"action\": \"auto\", \"folder\": \"FOLDER\", \"seconds\": 0}" << kSeconds;
        QTest::newRow("seconds 86401") << "{\"action\": \"auto\", \"folder\": \"FOLDER\", \"seconds\": 86401}"
                                       << kSeconds;
        QTest::newRow("seconds 1.5") << "{\"action\": \"auto\", \"folder\": \"FOLDER\", \"seconds\": 1.5}" << kSeconds;
        QTest::newRow("seconds null") << "{\"action\": \"auto\", \"folder\": \"FOLDER\", \"seconds\": null}"
                                      << kSeconds;
        QTest::newRow("seconds as text") << "{\"action\": \"auto\", \"folder\": \"FOLDER\", \"seconds\": \"10\"}"
                                         << kSeconds;
        // A missing folder, one of the wrong type and one the catalog does not have all get the
        // same message.
        QTest::newRow("no folder") << "{\"action\": \"auto\"}" << kFolder;
        QTest::newRow("a folder as a number") << "{\"action\": \"auto\", \"folder\": 3}" << kFolder;
        QTest::newRow("a folder not in the catalog") << "{\"action\": \"auto\", \"folder\": \"/nowhere\"}" << kFolder;
    }

    void refusals()
    {
        QFETCH(QString, arguments);
        QFETCH(QString, message);
        auto setup = newSetup(2);
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        catalog::Catalog *catalog = setup->catalog();
        catalog::PhotoRecord other;
        // Adds a photo in a second folder, straight through the catalog, for the row that tries to
        // stack across folders.
        other.folderId = catalog->ensureFolder(setup->folder + QStringLiteral("/other"));
        other.fileName = QStringLiteral("other.jpg");
        const catalog::PhotoId elsewhere = catalog->addPhoto(other);
        QVERIFY(elsewhere != 0);
        // QFETCH gives a local copy, so these replacements leave the data table alone. Each
        // pattern includes its brackets or its key, so that "[1]" cannot match inside "[1, 2]".
        arguments.replace(QLatin1String("[1, 9]"), QStringLiteral("[%1, %2]").arg(setup->photos[0]).arg(elsewhere));
        arguments.replace(QLatin1String("[1, 2]"), pk::test::idList(setup->photos));
        arguments.replace(QLatin1String("[1]"), QStringLiteral("[%1]").arg(setup->photos[0]));
        arguments.replace(QLatin1String("\"photos\": 1"), QStringLiteral("\"photos\": %1").arg(setup->photos[0]));
        arguments.replace(QLatin1String("FOLDER"), setup->folder + QStringLiteral("/pictures"));
        // Taken after the extra photo was added, so that only a step made by the refused request
        // itself could change the count.
        const int steps = catalog->undoStack()->count();
        const Answer answer = stack(*setup, arguments);
        QVERIFY(answer.error);
        QCOMPARE(answer.text, message);
        QCOMPARE(catalog->undoStack()->count(), steps);
        // A refused request must leave no trace: no undo step, and neither of the setup's photos
        // in a stack.
        QCOMPARE(positions(*setup), (QList<int>{-1, -1}));
    }

    // "stacks" is the number of stacks made and "used" the number of seconds the answer reports.
    // The first rows write one folder in different ways and must all give the same result.
    void autoStacking_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("seconds");
        QTest::addColumn<int>("stacks");
        QTest::addColumn<int>("used");
        // Capture times 0, 1, 2, 60, 61 and 5000 s: two runs at 2 s.
        QTest::newRow("without seconds 2 are used") << "%1/pictures" << "" << 2 << 2;
        QTest::newRow("a trailing separator") << "%1/pictures/" << ", \"seconds\": 2" << 2 << 2;
        QTest::newRow("dots in the path") << "%1/./x/../pictures" << "" << 2 << 2;
        QTest::newRow("a relative path") << "RELATIVE" << "" << 2 << 2;
        // The gaps are 1, 1, 58, 1 and 4939 s. With one second the first three photos and the next
        // two still form runs, because each photo is measured against the previous one and not
        // against the first of its run.
        QTest::newRow("one second") << "%1/pictures" << ", \"seconds\": 1" << 2 << 1;
        // The upper limit is itself allowed. The largest gap, 4939 s, is well within a day, so all
        // six photos end up in one stack.
        QTest::newRow("a whole day") << "%1/pictures" << ", \"seconds\": 86400" << 1 << 86400;
        // What counts is that the value is whole, not how it is written, so 3.0 passes while 1.5
        // is refused.
        QTest::newRow("3.0 is 3") << "%1/pictures" << ", \"seconds\": 3.0" << 2 << 3;
    }

    void autoStacking()
    {
        QFETCH(QString, folder);
        QFETCH(QString, seconds);
        QFETCH(int, stacks);
        QFETCH(int, used);
        auto setup = newSetup(6);
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        catalog::Catalog *catalog = setup->catalog();
        // Seconds after the start time, one for each of the six photos. The stack counts in the
        // data rows are worked out from these values.
        const QList<int> offsets{0, 1, 2, 60, 61, 5000};
        const QDateTime start(QDate(2026, 5, 17), QTime(10, 0), QTimeZone::utc());
        for (int i = 0; i < offsets.size(); ++i)
            QVERIFY(catalog->setCaptureTime({setup->photos[i]}, start.addSecs(offsets[i])));

        const QString previous = QDir::currentPath();
        // For this row the setup's folder becomes the current one and the request names just
        // "pictures". The other rows get the setup's folder in place of %1.
        if (folder == QLatin1String("RELATIVE")) {
            QVERIFY(QDir::setCurrent(setup->folder));
            folder = QStringLiteral("pictures");
        } else {
            folder = folder.arg(setup->folder);
        }
        // Both texts go in through one arg() call, which fills %1 and %2 in a single pass. In
        // chained calls, a percent sign and digit in the folder path could be taken for a place to
        // fill.
        const Answer answer =
            stack(*setup, QStringLiteral("{\"action\": \"auto\", \"folder\": \"%1\"%2}").arg(folder, seconds));
        // Restored before any check on the answer, as a failed check returns early and would leave
        // the process in the setup's folder.
        QVERIFY(QDir::setCurrent(previous));
        QVERIFY2(!answer.error, qPrintable(answer.text));
        QCOMPARE(answer.data.value("stacks").toInt(), stacks);
        QCOMPARE(answer.data.value("seconds").toInt(), used);
        // Whatever spelling was sent, the answer gives the full, cleaned path without "x/..", dots
        // or a trailing separator.
        QCOMPARE(answer.data.value("folder").toString(), setup->folder + QStringLiteral("/pictures"));
        QCOMPARE(catalog->undoStack()->undoText(), QStringLiteral("Auto-Stack by Capture Time"));
    }

    void photosFarApartMakeNoStack()
    {
        auto setup = newSetup(3);
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        const QDateTime start(QDate(2026, 5, 17), QTime(10, 0), QTimeZone::utc());
        // The photos are a day apart, far more than the 2 seconds used when none are given.
        for (int i = 0; i < 3; ++i)
            QVERIFY(setup->catalog()->setCaptureTime({setup->photos[i]}, start.addDays(i)));
        const Answer answer = stack(*setup, QStringLiteral("{\"action\": \"auto\", \"folder\": \"%1/pictures\"}")
                                                .arg(setup->folder));
        QVERIFY2(!answer.error, qPrintable(answer.text));
        // Finding nothing to stack is a success with a count of 0, not an error.
        QCOMPARE(answer.data.value("stacks").toInt(), 0);
        QCOMPARE(positions(*setup), (QList<int>{-1, -1, -1}));
    }

    void virtualCopiesOfThreePhotosAreOneStep()
    {
        auto setup = newSetup(3);
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        catalog::UndoStack *undo = setup->catalog()->undoStack();
        const int steps = undo->count();
        // Out of catalog order, so that the loop below can show that the copies are listed in the
        // order of the request.
        const catalog::PhotoIds order{setup->photos[2], setup->photos[0], setup->photos[1]};
        // A name made of blanks counts as no name, and each copy gets the default "Copy 1". All
        // three can have it, since each is the first copy of its own master.
        Answer answer = pk::test::callTool(*setup, QStringLiteral("virtual_copy"),
                                           QStringLiteral("{\"photos\": %1, \"name\": \" \"}").arg(pk::test::idList(order)));
        QVERIFY2(!answer.error, qPrintable(answer.text));
        const QJsonArray copies = answer.data.value("copies").toArray();
        QCOMPARE(copies.size(), 3);
        for (int i = 0; i < 3; ++i) {
            const QJsonObject copy = copies.at(i).toObject();
            QCOMPARE(copy.value("of").toInteger(), order[i]);
            QCOMPARE(copy.value("copy_name").toString(), QStringLiteral("Copy 1"));
            QCOMPARE(setup->catalog()->photo(copy.value("id").toInteger()).masterId, order[i]);
        }
        // One undo step covers all three copies, so a single undo would take them back together.
        QCOMPARE(undo->count(), steps + 1);
        QCOMPARE(undo->undoText(), QStringLiteral("Create Virtual Copies"));
        QCOMPARE(setup->catalog()->photoCount(), 6);

        // Here "photos" is a single id, not a list. The blanks around the name are cut off, and
        // the undo text uses the singular for one copy.
        answer = pk::test::callTool(*setup, QStringLiteral("virtual_copy"),
                                    QStringLiteral("{\"photos\": %1, \"name\": \" Warm \"}").arg(setup->photos[0]));
        QVERIFY2(!answer.error, qPrintable(answer.text));
        QCOMPARE(answer.data.value("copies").toArray().at(0).toObject().value("copy_name").toString(),
                 QStringLiteral("Warm"));
        QCOMPARE(undo->undoText(), QStringLiteral("Create Virtual Copy"));

        // The detailed photo JSON of the master lists its copies.
        answer = pk::test::callTool(*setup, QStringLiteral("get_photo"),
                                    QStringLiteral("{\"photo\": %1}").arg(setup->photos[0]));
        // The two are "Copy 1" from the first request and "Warm" from the second.
        QCOMPARE(answer.data.value("virtual_copies").toArray().size(), 2);
    }

    void removePhotosLeavesTheFiles()
    {
        // Starts with no photos and imports real files, because the test must see afterwards that
        // the files of removed photos still exist.
        auto setup = newSetup(0);
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        const QString folder = setup->folder + QStringLiteral("/shots");
        const catalog::PhotoIds ids = pk::test::importFiles(
            *setup, folder, {QStringLiteral("a.jpg"), QStringLiteral("b.png"), QStringLiteral("c.dng")});
        QCOMPARE(ids.size(), 3);
        Answer answer = pk::test::callTool(*setup, QStringLiteral("remove_photos"),
                                           QStringLiteral("{\"photos\": %1}").arg(pk::test::idList(ids.mid(0, 2))));
        QVERIFY2(!answer.error, qPrintable(answer.text));
        // Two of three photos are removed, so "catalog_photos" is 1. The note is compared in full,
        // as it is what tells the caller that the files were left alone and that undo works.
        QCOMPARE(pk::test::compact(answer.data),
                 QStringLiteral("{\"catalog_photos\":1,\"note\":\"Removed from the catalog only: the files on disk "
                                "were not touched. undo brings the photos back.\",\"removed\":2}"));
        QVERIFY(QFile::exists(folder + QStringLiteral("/a.jpg")));
        QVERIFY(QFile::exists(folder + QStringLiteral("/b.png")));
        QCOMPARE(setup->catalog()->undoStack()->undoText(), QStringLiteral("Remove Photos from Catalog"));

        // Goes through the undo tool and not the undo stack directly, which also checks that the
        // advice in the note holds for a caller of the tools.
        answer = pk::test::callTool(*setup, QStringLiteral("undo"), QStringLiteral("{}"));
        QVERIFY2(!answer.error, qPrintable(answer.text));
        QCOMPARE(setup->catalog()->photoCount(), 3);
        // The photo comes back under its old id, so ids the caller noted before the removal can be
        // used again.
        QCOMPARE(setup->catalog()->photo(ids[0]).fileName, QStringLiteral("a.jpg"));

        // An unknown id is refused with the same message as in other tools, and the photo count
        // stays at 3.
        answer = pk::test::callTool(*setup, QStringLiteral("remove_photos"), QStringLiteral("{\"photos\": 999999}"));
        QCOMPARE(answer.text, QStringLiteral("There is no photo with id 999999 in the catalog."));
        QCOMPARE(setup->catalog()->photoCount(), 3);
    }

    // "removed" counts the photos the caller named; the copies that leave
    // with their master show in the catalog's new photo count.
    void removingAMasterTakesItsCopiesAlong()
    {
        auto setup = newSetup(3);
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        QVERIFY(setup->catalog()->createVirtualCopy(setup->photos[0], QStringLiteral("Warm")) != 0);
        QVERIFY(setup->catalog()->createVirtualCopy(setup->photos[0], QStringLiteral("Cool")) != 0);
        // Three photos and two copies of the first. Copies are photos of their own in this count.
        QCOMPARE(setup->catalog()->photoCount(), 5);
        const Answer answer = pk::test::callTool(*setup, QStringLiteral("remove_photos"),
                                                 QStringLiteral("{\"photos\": %1}").arg(setup->photos[0]));
        QVERIFY2(!answer.error, qPrintable(answer.text));
        QCOMPARE(answer.data.value("removed").toInteger(), 1);
        // One photo was named, but its two copies leave with it: 5 - 3 = 2 remain. The difference
        // between the two figures is how a caller can tell.
        QCOMPARE(answer.data.value("catalog_photos").toInteger(), 2);
        QCOMPARE(setup->catalog()->photoCount(), 2);
        QCOMPARE(setup->catalog()->undoStack()->undoText(), QStringLiteral("Remove Photos from Catalog"));
    }
};

PK_TEST_CLASS(SessionStacksTest)

#include "tst_session_stacks.moc"
