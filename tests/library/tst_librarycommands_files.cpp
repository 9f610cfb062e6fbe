// The Library's file commands over a real workspace and real files: the
// remove-or-delete question and the trash, removing from a shown collection,
// deleting rejected photos, moving files, and synchronising a folder with
// the real import service's comparison.
#include "libraryfixture.h"
#include "testmain.h"

#include "catalog/collectionrecord.h"
#include "catalog/undostack.h"
#include "services/fileoperations.h"
#include "services/importservice.h"
#include "services/importtypes.h"
#include "ui/library/librarycore.h"
#include "ui/library/libraryquery.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

using pk::catalog::PhotoIds;
using pk::test::LibraryWorkspace;
using pk::test::PromptLog;
using pk::ui::LibraryCore;

namespace {


// The folder in which a trash laid out by the freedesktop.org standard keeps the files themselves.
// The variable is read at each call, so a change made by the test settings is seen.
QString trashFiles()
{
    return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash/files");
}

} // namespace

// Most questions here are answered by a PromptLog, which records each request and replies from its
// answers map; a question without an entry counts as cancelled. The tests then compare the
// request's wording, the toasts, the catalog and the files on disk, as a command could get one of
// them right and another wrong.
class TestLibraryFileCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { pk::test::useTestSettings(); }

    // Two of five photos are chosen in each row, so a choice that takes effect leaves 3 and one
    // that does not leaves 5.
    void removeOrDelete_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<int>("photosLeft");
        QTest::addColumn<bool>("filesLeft");
        QTest::addColumn<QString>("toast");
        QTest::newRow("remove leaves the files") << QStringLiteral("remove") << 3 << true
                                                 << QStringLiteral("Removed 2 photos from the catalog");
        QTest::newRow("delete moves them to the trash") << QStringLiteral("delete") << 3 << false
                                                        << QStringLiteral("Moved 2 photos to the Trash");
        // An empty choice is how a cancelled question looks to the command.
        QTest::newRow("cancel changes nothing") << QString() << 5 << true << QString();
        // Choices are compared exactly: "Remove" with a capital is not "remove" and must have no
        // effect.
        QTest::newRow("an unknown answer changes nothing") << QStringLiteral("Remove") << 5 << true << QString();
    }
    // The question is the same in every row; only what follows from the answer differs.
    void removeOrDelete()
    {
        QFETCH(QString, choice);
        QFETCH(int, photosLeft);
        QFETCH(bool, filesLeft);
        QFETCH(QString, toast);
        // The two chosen photos are those with spaces, a comma or accents in their names, so the
        // trash has to cope with such paths.
        const QList<pk::test::TestPhoto> photos{
            {QStringLiteral("one, two \u00e9t\u00e9.jpg"), {}, 0, 0, 0},
            {QStringLiteral("b.jpg"), {}, 0, 0, 1},
            {QStringLiteral("c c.jpg"), {}, 0, 0, 2},
            {QStringLiteral("d.jpg"), {}, 0, 0, 3},
            {QStringLiteral("e.jpg"), {}, 0, 0, 4},
        };
        LibraryWorkspace ws(photos);
        // Sidecars are written too and the list alternates: photo n is entry 2n and its sidecar is
        // entry 2n + 1.
        const QStringList files = ws.writePhotoFiles(true);
        LibraryCore core;
        QStringList toasts;
        core.setContext(ws.context(&toasts));
        PromptLog prompts;
        prompts.answers.insert(QStringLiteral("removePhotos"), {{QStringLiteral("choice"), choice}});
        pk::test::answerPrompts(core, prompts.handler());

        core.removePhotos({ws.ids[0], ws.ids[2]});
        QCOMPARE(prompts.ids, QStringList{QStringLiteral("removePhotos")});
        const QVariantMap request = prompts.requests.first();
        QCOMPARE(request.value(QStringLiteral("title")).toString(), QStringLiteral("Remove Photos"));
        QCOMPARE(request.value(QStringLiteral("text")).toString(),
                 QStringLiteral("Remove 2 photos from the catalog, or delete the files from disk as well?"));
        QCOMPARE(request.value(QStringLiteral("informativeText")).toString(),
                 QStringLiteral("\"Remove from Catalog\" leaves the files where they are. \"Delete from Disk\" "
                                "moves 2 files to the Trash."));
        QCOMPARE(ws.catalog()->photoCount(), photosLeft);
        QCOMPARE(toasts, toast.isEmpty() ? QStringList() : QStringList{toast});
        // Photo 0 and 2 with their sidecars are files 0, 1, 4 and 5.
        for (int i : {0, 1, 4, 5})
            QCOMPARE(QFileInfo::exists(files[i]), filesLeft);
        // Photos 1 and 3 with their sidecars were not chosen, so they stay whatever the answer is.
        for (int i : {2, 3, 6, 7})
            QVERIFY(QFileInfo::exists(files[i]));
        if (choice == QLatin1String("delete")) {
            // Being gone from the folder is not enough: the photos and their sidecars must turn up
            // in the trash under their own names.
            for (int i : {0, 1, 4, 5})
                QVERIFY2(QFileInfo::exists(trashFiles() + QLatin1Char('/') + QFileInfo(files[i]).fileName()),
                         qPrintable(files[i]));
        }
    }

    // a.jpg has two virtual copies, which leave the catalog with it.
    void removingAMasterCountsItsCopies_data()
    {
        // The numbers index the list built by the test: 0 to 4 are the workspace's photos, 5 is
        // the copy "Warm" and 6 the copy "Cool".
        QTest::addColumn<QList<int>>("chosen");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("files");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<int>("photosLeft");
        // The catalog starts with 7 photos. The master takes both copies with it, so 7 - 3 = 4 are
        // left, while only one file on disk is concerned.
        QTest::newRow("a master alone goes with its two copies")
            << QList<int>{0} << QStringLiteral("Remove 3 photos") << QStringLiteral("1 file")
            << QStringLiteral("Removed 3 photos from the catalog") << 4;
        QTest::newRow("a master and another photo are four")
            << QList<int>{0, 1} << QStringLiteral("Remove 4 photos") << QStringLiteral("2 files")
            << QStringLiteral("Removed 4 photos from the catalog") << 3;
        // The copy is already counted with its master, so choosing both still removes 3 photos,
        // not 4.
        QTest::newRow("a master chosen with its copy counts the copy once")
            << QList<int>{0, 5} << QStringLiteral("Remove 3 photos") << QStringLiteral("2 files")
            << QStringLiteral("Removed 3 photos from the catalog") << 4;
        // Removal goes from a master to its copies, never from a copy to its master, so 6 photos
        // remain.
        QTest::newRow("a copy alone leaves its master")
            << QList<int>{5} << QStringLiteral("Remove 1 photo") << QStringLiteral("1 file")
            << QStringLiteral("Removed 1 photo from the catalog") << 6;
    }
    // The counts in the question, the toast, the catalog and the undo text have to agree, because
    // copies go along that were not chosen.
    void removingAMasterCountsItsCopies()
    {
        QFETCH(QList<int>, chosen);
        QFETCH(QString, text);
        QFETCH(QString, files);
        QFETCH(QString, toast);
        QFETCH(int, photosLeft);
        LibraryWorkspace ws(pk::test::fivePhotos());
        // A separate list, because the copies are appended to it and the workspace's own ids must
        // stay as they are.
        PhotoIds ids = ws.ids;
        for (const QString &name : {QStringLiteral("Warm"), QStringLiteral("Cool")}) {
            const pk::catalog::PhotoId copy = ws.catalog()->createVirtualCopy(ws.ids[0], name);
            // An id of 0 would mean that the copy was not created.
            QVERIFY(copy != 0);
            ids.append(copy);
        }
        QCOMPARE(ws.catalog()->photoCount(), 7);
        LibraryCore core;
        QStringList toasts;
        core.setContext(ws.context(&toasts));
        PromptLog prompts;
        prompts.answers.insert(QStringLiteral("removePhotos"), {{QStringLiteral("choice"), QStringLiteral("remove")}});
        pk::test::answerPrompts(core, prompts.handler());

        PhotoIds targets;
        for (int i : chosen)
            targets.append(ids[i]);
        core.removePhotos(targets);
        QCOMPARE(prompts.requests.size(), 1);
        const QVariantMap request = prompts.requests.first();
        QCOMPARE(request.value(QStringLiteral("text")).toString(),
                 text + QStringLiteral(" from the catalog, or delete the files from disk as well?"));
        QCOMPARE(request.value(QStringLiteral("informativeText")).toString(),
                 QStringLiteral("\"Remove from Catalog\" leaves the files where they are. \"Delete from Disk\" "
                                "moves %1 to the Trash.")
                     .arg(files));
        QCOMPARE(toasts, QStringList{toast});
        QCOMPARE(ws.catalog()->photoCount(), photosLeft);
        // The undo text counts what really left the catalog, copies included: with 4 left it
        // speaks of 7 - 4 = 3 photos. With 6 left just one has gone, and the wording is singular
        // without a number.
        QCOMPARE(ws.catalog()->undoStack()->undoText(),
                 photosLeft == 6 ? QStringLiteral("Remove Photo from Catalog")
                                 : QStringLiteral("Remove %1 Photos from Catalog").arg(7 - photosLeft));
    }

    // A photo whose file has already vanished must not make the deletion fail, or it could never
    // be removed from the catalog this way.
    void aFileAlreadyGoneCountsAsDeleted()
    {
        LibraryWorkspace ws(pk::test::fivePhotos());
        const QStringList files = ws.writePhotoFiles(false);
        // Only the file goes; the catalog still records b.jpg, so both photos are sent to
        // removePhotos.
        QVERIFY(QFile::remove(files[1]));
        LibraryCore core;
        QStringList toasts;
        core.setContext(ws.context(&toasts));
        PromptLog prompts;
        prompts.answers.insert(QStringLiteral("removePhotos"), {{QStringLiteral("choice"), QStringLiteral("delete")}});
        pk::test::answerPrompts(core, prompts.handler());
        core.removePhotos({ws.ids[0], ws.ids[1]});
        // Both photos are counted, though only one file was there to be moved.
        QCOMPARE(toasts, QStringList{QStringLiteral("Moved 2 photos to the Trash")});
        QVERIFY(!QFileInfo::exists(files[0]));
        QCOMPARE(ws.catalog()->photoCount(), 3);
    }

    // removeSelected does two different things: in a collection it takes photos out of that
    // collection without asking, in a folder it asks the remove-or-delete question.
    void theDeleteKeyFollowsTheSource()
    {
        LibraryWorkspace ws(pk::test::fivePhotos());
        LibraryCore core;
        QStringList toasts;
        core.setContext(ws.context(&toasts));
        PromptLog prompts;
        pk::test::answerPrompts(core, prompts.handler());
        const pk::catalog::CollectionId trip = ws.catalog()->createCollection(QStringLiteral("Trip"), 1, 0);
        QVERIFY(ws.catalog()->addToCollection(trip, ws.ids));

        core.showCollection(trip);
        ws.selection()->setSelection({ws.ids[0], ws.ids[1]}, ws.ids[0]);
        core.removeSelected();
        QVERIFY(prompts.ids.isEmpty());
        QCOMPARE(toasts, QStringList{QStringLiteral("Removed 2 photos from the collection")});
        QCOMPARE(ws.catalog()->photoCount(), 5);
        // The photo has lost its membership but is still in the catalog, as the count of 5 above
        // shows.
        QVERIFY(ws.catalog()->collectionsForPhoto(ws.ids[0]).isEmpty());

        // Showing another source may alter the selection, so the same two photos are selected
        // again.
        core.showFolder(ws.folderId);
        ws.selection()->setSelection({ws.ids[0], ws.ids[1]}, ws.ids[0]);
        core.removeSelected();
        // The question has no answer here, so it is recorded and the catalog keeps its 5 photos.
        QCOMPARE(prompts.ids, QStringList{QStringLiteral("removePhotos")});
        QCOMPARE(ws.catalog()->photoCount(), 5);
    }

    // Rejected photos hidden inside a collapsed stack have to be deleted too, so the command
    // cannot go by the visible list alone.
    void deleteRejectedCountsCollapsedStacks()
    {
        LibraryWorkspace ws(pk::test::fivePhotos());
        LibraryCore core;
        QStringList toasts;
        core.setContext(ws.context(&toasts));
        PromptLog prompts;
        prompts.answers.insert(QStringLiteral("removePhotos"), {{QStringLiteral("choice"), QStringLiteral("remove")}});
        pk::test::answerPrompts(core, prompts.handler());
        // c.jpg is rejected; d.jpg is rejected too, below b.jpg in a collapsed stack.
        QVERIFY(ws.catalog()->setFlag({ws.ids[3]}, -1));
        // The first photo given becomes the top of the stack and is the one that stays visible. A
        // result of 0 would mean that no stack was made.
        QVERIFY(ws.catalog()->stackPhotos({ws.ids[1], ws.ids[3]}) != 0);
        core.query()->setCollapseStacks(true);
        // Makes sure that d.jpg really is hidden; otherwise the test would prove nothing about
        // collapsed stacks.
        QVERIFY(!ws.list->ids().contains(ws.ids[3]));

        core.deleteRejected();
        QCOMPARE(prompts.requests.size(), 1);
        QCOMPARE(prompts.requests.first().value(QStringLiteral("text")).toString(),
                 QStringLiteral("Remove 2 photos from the catalog, or delete the files from disk as well?"));
        QCOMPARE(ws.catalog()->photoCount(), 3);
        // Looking up a photo that is no longer in the catalog gives a record whose id is 0.
        QCOMPARE(ws.catalog()->photo(ws.ids[2]).id, 0);
        QCOMPARE(ws.catalog()->photo(ws.ids[3]).id, 0);

        // Nothing rejected is left now, so a toast replaces the question and the number of
        // requests stays at 1.
        core.deleteRejected();
        QCOMPARE(toasts.last(), QStringLiteral("There are no rejected photos here"));
        QCOMPARE(prompts.requests.size(), 1);
    }

    // In a collection, deleting rejected photos takes them out of the collection without a
    // question and leaves the catalog alone.
    void deleteRejectedInACollectionTakesThemOut()
    {
        LibraryWorkspace ws(pk::test::fivePhotos());
        LibraryCore core;
        QStringList toasts;
        core.setContext(ws.context(&toasts));
        PromptLog prompts;
        pk::test::answerPrompts(core, prompts.handler());
        const pk::catalog::CollectionId quick = ws.catalog()->quickCollectionId();
        // One of the two is rejected and the other is not, so the toast must speak of 1 photo.
        QVERIFY(ws.catalog()->addToCollection(quick, {ws.ids[1], ws.ids[2]}));
        core.showQuickCollection();
        core.deleteRejected();
        QVERIFY(prompts.ids.isEmpty());
        QCOMPARE(toasts, QStringList{QStringLiteral("Removed 1 photo from the collection")});
        QCOMPARE(ws.catalog()->photoCount(), 5);
        QVERIFY(ws.catalog()->collectionsForPhoto(ws.ids[2]).isEmpty());
    }

    // Moves the same two photos twice: the unanswered question must leave the files in place, the
    // accepted one moves them.
    void moveAsksThenMoves()
    {
        LibraryWorkspace ws(pk::test::fivePhotos());
        const QStringList files = ws.writePhotoFiles(false);
        const QString target = ws.dir.filePath(QStringLiteral("moved here, \u00e9t\u00e9"));
        QVERIFY(QDir().mkpath(target));
        // The catalog has to know the target, since movePhotos takes a folder's id and not a path.
        const qint64 folder = ws.catalog()->ensureFolder(target);
        LibraryCore core;
        QStringList toasts;
        core.setContext(ws.context(&toasts));
        PromptLog prompts;
        pk::test::answerPrompts(core, prompts.handler());

        core.movePhotos({ws.ids[0], ws.ids[1]}, folder);
        QCOMPARE(prompts.ids, QStringList{QStringLiteral("movePhotos")});
        QCOMPARE(prompts.requests.first().value(QStringLiteral("title")).toString(),
                 QStringLiteral("Move Photos on Disk"));
        QCOMPARE(prompts.requests.first().value(QStringLiteral("text")).toString(),
                 QStringLiteral("This moves 2 files on disk to \"%1\". The files leave the folder they are in now.")
                     .arg(target));
        // The question alone moves nothing: the file is still in its old folder.
        QVERIFY(QFileInfo::exists(files[0]));

        // The installed handler looks the answer up when it is asked, so an entry added now
        // applies to the next question.
        prompts.answers.insert(QStringLiteral("movePhotos"), {{QStringLiteral("accepted"), true}});
        QSignalSpy finished(ws.workspace->fileOperations(), &pk::services::FileOperations::finished);
        core.movePhotos({ws.ids[0], ws.ids[1]}, folder);
        QVERIFY(finished.wait(pk::test::kWaitMs));
        // A move that succeeds shows no toast of its own; the files and the catalog's folder id
        // are the evidence.
        QVERIFY(toasts.isEmpty());
        QVERIFY(QFileInfo::exists(target + QStringLiteral("/a.jpg")));
        QVERIFY(!QFileInfo::exists(files[0]));
        QCOMPARE(ws.catalog()->photo(ws.ids[1]).folderId, folder);

        // A folder the catalog does not know asks nothing.
        core.movePhotos({ws.ids[2]}, folder + 1000);
        // Two questions came from the two calls above; the unknown folder must not add a third.
        QCOMPARE(prompts.ids.size(), 2);
    }

    // The question is answered with yes so that the call gets as far as the service, which then
    // refuses.
    void aRefusedMoveToastsTheService()
    {
        LibraryWorkspace ws(pk::test::fivePhotos());
        LibraryCore core;
        QStringList toasts;
        core.setContext(ws.context(&toasts));
        PromptLog prompts;
        prompts.answers.insert(QStringLiteral("movePhotos"), {{QStringLiteral("accepted"), true}});
        pk::test::answerPrompts(core, prompts.handler());
        const qint64 folder = ws.catalog()->ensureFolder(ws.dir.filePath(QStringLiteral("to")));
        // After the shutdown the service turns the move down at once, and its message reaches the
        // user unchanged.
        ws.workspace->fileOperations()->shutdown();
        core.movePhotos({ws.ids[0]}, folder);
        QCOMPARE(toasts, QStringList{QStringLiteral("The catalog is being closed.")});
    }

    // A folder that is empty both on disk and in the catalog gives no difference, so a toast ends
    // the command and no question is asked.
    void synchronizeAnEmptyDifference()
    {
        LibraryWorkspace ws(pk::test::fivePhotos());
        const QString empty = ws.dir.filePath(QStringLiteral("empty"));
        QVERIFY(QDir().mkpath(empty));
        const qint64 folder = ws.catalog()->ensureFolder(empty);
        LibraryCore core;
        QStringList toasts;
        core.setContext(ws.context(&toasts));
        PromptLog prompts;
        pk::test::answerPrompts(core, prompts.handler());
        QSignalSpy ready(ws.workspace->importService(), &pk::services::ImportService::folderDiffReady);
        core.synchronizeFolder(folder);
        QCOMPARE(toasts, QStringList{QStringLiteral("Comparing the folder with the catalog")});
        // The comparison runs in the background; the second toast can come only after its result
        // has arrived.
        QVERIFY(ready.wait(pk::test::kWaitMs));
        QCOMPARE(toasts.last(), QStringLiteral("The folder is up to date"));
        QVERIFY(prompts.ids.isEmpty());
    }

    // An id of 0 leaves it to the core to work out the folder. With a collection shown and nothing
    // selected there is none to be found.
    void synchronizeWithoutAFolder()
    {
        LibraryWorkspace ws(pk::test::fivePhotos());
        LibraryCore core;
        QStringList toasts;
        core.setContext(ws.context(&toasts));
        core.showQuickCollection();
        ws.selection()->clear();
        core.synchronizeFolder(0);
        QCOMPARE(toasts, QStringList{QStringLiteral("Choose a folder to synchronise")});
    }

    // A newer request replaces an older one that is still running, so the user is asked once,
    // about the latest comparison.
    void synchronizeOffersTheLatestComparisonOnly()
    {
        LibraryWorkspace ws(pk::test::fivePhotos());
        // The workspace's photo folder need not exist on disk yet, and saving the image below
        // would fail without it.
        QVERIFY(QDir().mkpath(ws.folderPath()));
        // One new file; the five recorded photos have no files.
        QImage image(8, 8, QImage::Format_RGB32);
        // A new QImage holds undefined pixels until it is filled.
        image.fill(Qt::red);
        QVERIFY(image.save(ws.folderPath() + QStringLiteral("/new, \u00e9t\u00e9 1.jpg"), "JPEG"));
        LibraryCore core;
        QStringList toasts;
        core.setContext(ws.context(&toasts));
        PromptLog prompts;
        pk::test::answerPrompts(core, prompts.handler());
        core.showFolder(ws.folderId);
        QSignalSpy ready(ws.workspace->importService(), &pk::services::ImportService::folderDiffReady);

        // An id of 0 means the folder shown at the moment. The second call is made before the
        // first comparison has answered.
        core.synchronizeFolder(0);
        core.synchronizeFolder(0);
        // Both comparisons do finish, so the single question below shows that the first result was
        // dropped and not merely late.
        QTRY_COMPARE(ready.count(), 2);
        QCOMPARE(prompts.ids, QStringList{QStringLiteral("synchronizeFolder")});
        QCOMPARE(prompts.requests.first().value(QStringLiteral("title")).toString(),
                 QStringLiteral("Synchronise Folder"));
        // One file on disk is new to the catalog, none has changed, and the five recorded photos
        // have no files.
        QCOMPARE(prompts.requests.first().value(QStringLiteral("text")).toString(),
                 QStringLiteral("Synchronising \"%1\" will import 1 new photos, update 0 changed photos and mark 5 "
                                "photos whose files are gone as missing.")
                     .arg(ws.folderPath()));
        // The question was not answered, so nothing has been imported.
        QCOMPARE(ws.catalog()->photoCount(), 5);

        // Accepted: the new file comes in and the others are marked missing.
        prompts.answers.insert(QStringLiteral("synchronizeFolder"), {{QStringLiteral("accepted"), true}});
        QSignalSpy imported(ws.workspace->importService(), &pk::services::ImportService::importFinished);
        core.synchronizeFolder(0);
        // The spy has counted two comparisons already, and the accepted run adds a third. Its
        // import follows separately, hence the retries for the steps after it.
        QTRY_COMPARE(ready.count(), 3);
        QTRY_COMPARE(imported.count(), 1);
        // The 5 recorded photos plus the new file make 6. Photos marked as missing stay in the
        // catalog and are still counted.
        QTRY_COMPARE(ws.catalog()->photoCount(), 6);
        QTRY_VERIFY(ws.catalog()->photo(ws.ids[0]).missing);
    }

    // Only the answer to the core's own pending request may lead to a question. Both an outdated
    // answer and ones with unknown request numbers are sent.
    void aLateOrForeignAnswerIsIgnored()
    {
        LibraryWorkspace ws(pk::test::fivePhotos());
        QVERIFY(QDir().mkpath(ws.folderPath()));
        LibraryCore core;
        QStringList toasts;
        core.setContext(ws.context(&toasts));
        PromptLog prompts;
        pk::test::answerPrompts(core, prompts.handler());
        pk::services::ImportService *import = ws.workspace->importService();
        QSignalSpy ready(import, &pk::services::ImportService::folderDiffReady);

        core.synchronizeFolder(ws.folderId);
        // The context is taken again before the answer comes.
        core.setContext(ws.context(&toasts));
        // The answer does arrive, so the empty prompt log means that it was ignored, not that it
        // never came.
        QVERIFY(ready.wait(pk::test::kWaitMs));
        QVERIFY(prompts.ids.isEmpty());
        QCOMPARE(toasts, QStringList{QStringLiteral("Comparing the folder with the catalog")});

        // An answer to a request this controller never made.
        pk::services::FolderDiff foreign;
        foreign.folderId = ws.folderId;
        foreign.folderPath = ws.folderPath();
        // With a new file listed, this difference would raise the question if the core accepted
        // it.
        foreign.newFiles << ws.folderPath() + QStringLiteral("/x.jpg");
        // The signal is emitted on the real service, so the core receives it the same way as a
        // genuine answer.
        Q_EMIT import->folderDiffReady(987654, foreign);
        // Zero is tried as well, since a core with no request waiting must not take it for a
        // match.
        Q_EMIT import->folderDiffReady(0, foreign);
        QVERIFY(prompts.ids.isEmpty());
        // The single toast is still the one from the start of the comparison; ignored answers
        // leave no message.
        QCOMPARE(toasts.size(), 1);
    }
};

PK_TEST_CLASS(TestLibraryFileCommands)

#include "tst_librarycommands_files.moc"
