// The Library's commands that reach files and programs, over a real
// workspace and real files: finding a photo's file again, checking for
// missing files, reading and writing metadata files with the real metadata
// service, the file manager through the desktop's URL handler, the hand-off
// to an editor script, and going to a photo's folder.
#include "filebytes.h"
#include "libraryfixture.h"
#include "testmain.h"

#include "catalog/collectionrecord.h"
#include "services/externaleditor.h"
#include "services/fileoperations.h"
#include "services/metadataservice.h"
#include "ui/library/librarycore.h"
#include "ui/library/libraryquery.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using pk::catalog::PhotoIds;
using pk::test::LibraryWorkspace;
using pk::test::PromptLog;
using pk::ui::LibraryCore;
using pk::ui::ViewMode;

namespace {


} // namespace

// Catches the desktop's opening of "file" addresses.
class FileUrlCatcher : public QObject
{
    Q_OBJECT

public:
    // Qt calls the handler by the slot's name with the address as its argument, so the string must
    // match the slot open below. The registration holds for the whole process, not just for this
    // object.
    FileUrlCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    // Withdraws the handler before the object goes, so no later opening is sent to it.
    // showInTheFileManager relies on this when it closes the catcher's scope.
    ~FileUrlCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> urls;

public Q_SLOTS:
    void open(const QUrl &url) { urls << url; }
};

// Each test builds its own workspace and core, selects photos and calls one command. Refusals can
// be compared at once, while work that a service does in the background is awaited through a
// QSignalSpy created before the command, so that an early signal is not missed.
class TestLibraryDiskCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { pk::test::useTestSettings(); }

    // A photo whose file is in place ends in a toast alone; the locatePhoto question must not be
    // asked.
    void locateAPhotoThatIsThere()
    {
        LibraryWorkspace ws(pk::test::fivePhotos());
        ws.writePhotoFiles(false);
        LibraryCore core;
        QStringList toasts;
        core.setContext(ws.context(&toasts));
        PromptLog prompts;
        pk::test::answerPrompts(core, prompts.handler());
        ws.selection()->select(ws.ids[0]);
        core.locatePhoto();
        QCOMPARE(toasts, QStringList{QStringLiteral("The file of this photo is where the catalog expects it")});
        QVERIFY(prompts.ids.isEmpty());
    }

    // Asks twice about the same missing photo: first without an answer, which changes nothing,
    // then with the new path.
    void locateAMissingPhoto()
    {
        LibraryWorkspace ws(pk::test::fivePhotos());
        const QStringList files = ws.writePhotoFiles(false);
        const QString moved = ws.dir.filePath(QStringLiteral("moved, \u00e9t\u00e9"));
        QVERIFY(QDir().mkpath(moved));
        // Both files go to the same new folder, which is what lets one answer find the second
        // photo too.
        for (int i : {0, 1})
            QVERIFY(QFile::rename(files[i], moved + QLatin1Char('/') + QFileInfo(files[i]).fileName()));
        // No check for missing files has run here, so the flag is set by hand.
        QVERIFY(ws.catalog()->setMissing({ws.ids[0], ws.ids[1]}, true));
        LibraryCore core;
        QStringList toasts;
        core.setContext(ws.context(&toasts));
        PromptLog prompts;
        pk::test::answerPrompts(core, prompts.handler());
        ws.selection()->select(ws.ids[0]);

        // The log holds no answer yet, which counts as a cancelled question: the request is
        // recorded, no toast appears and the photo stays missing.
        core.locatePhoto();
        QCOMPARE(prompts.ids, QStringList{QStringLiteral("locatePhoto")});
        QCOMPARE(prompts.requests.first().value(QStringLiteral("title")).toString(),
                 QStringLiteral("Where is \"a.jpg\" now?"));
        QCOMPARE(prompts.requests.first().value(QStringLiteral("start")).toString(), ws.folderPath());
        QVERIFY(toasts.isEmpty());
        QVERIFY(ws.catalog()->photo(ws.ids[0]).missing);

        // The answer names the file itself, not its folder. Only a.jpg is pointed out, yet b.jpg
        // lies beside it and is found as well, hence 2 photos in the toast.
        prompts.answers.insert(QStringLiteral("locatePhoto"),
                               QVariantMap{{QStringLiteral("path"), QString(moved + QStringLiteral("/a.jpg"))}});
        core.locatePhoto();
        QCOMPARE(toasts, QStringList{QStringLiteral("Found 2 photos")});
        QVERIFY(!ws.catalog()->photo(ws.ids[0]).missing);
        QVERIFY(!ws.catalog()->photo(ws.ids[1]).missing);
    }

    // The command leaves the loupe and shows the missing photos at once, before the check has
    // finished; the list fills afterwards.
    void findMissingFromTheLoupe()
    {
        LibraryWorkspace ws(pk::test::fivePhotos());
        LibraryCore core;
        QStringList toasts;
        core.setContext(ws.context(&toasts));
        ws.selection()->select(ws.ids[0]);
        core.setViewMode(ViewMode::Loupe);
        QSignalSpy finished(ws.workspace->fileOperations(), &pk::services::FileOperations::finished);
        core.findMissingPhotos();
        QCOMPARE(core.viewMode(), ViewMode::Grid);
        QCOMPARE(core.query()->sourceKind(), int(pk::catalog::SourceKind::Missing));
        QCOMPARE(core.query()->sourceName(), QStringLiteral("Missing Photographs"));
        QCOMPARE(toasts, QStringList{QStringLiteral("Checking for missing photos")});
        QVERIFY(finished.wait(pk::test::kWaitMs));
        // This test writes no photo files, so all five photos turn out missing. The list may catch
        // up after the finished signal, hence the retry.
        QTRY_COMPARE(ws.list->rowCount(), 5);
    }

    // When the service refuses the check, the shown folder and the loupe must stay as they were,
    // so the view may change only after the check has been accepted.
    void aRefusedCheckKeepsTheSource()
    {
        LibraryWorkspace ws(pk::test::fivePhotos());
        LibraryCore core;
        QStringList toasts;
        core.setContext(ws.context(&toasts));
        core.showFolder(ws.folderId);
        ws.selection()->select(ws.ids[0]);
        core.setViewMode(ViewMode::Loupe);
        // A service that has been shut down refuses new work, and its own message is what the
        // toast shows.
        ws.workspace->fileOperations()->shutdown();
        core.findMissingPhotos();
        QCOMPARE(toasts, QStringList{QStringLiteral("The catalog is being closed.")});
        QCOMPARE(core.query()->sourceKind(), int(pk::catalog::SourceKind::Folder));
        QCOMPARE(core.viewMode(), ViewMode::Loupe);
    }

    // Saves two photos and then one, which covers the plural and the singular of the toast.
    void saveMetadataWritesSidecars()
    {
        LibraryWorkspace ws(pk::test::fivePhotos());
        const QStringList files = ws.writePhotoFiles(false);
        QVERIFY(ws.catalog()->setTitle({ws.ids[0], ws.ids[1]}, QStringLiteral("Harbour")));
        LibraryCore core;
        QStringList toasts;
        core.setContext(ws.context(&toasts));
        ws.selection()->setSelection({ws.ids[0], ws.ids[1]}, ws.ids[0]);
        QSignalSpy written(ws.workspace->metadataService(), &pk::services::MetadataService::writeFinished);
        core.saveMetadataToFile();
        QVERIFY(written.wait(pk::test::kWaitMs));
        QCOMPARE(toasts, QStringList{QStringLiteral("Metadata saved to 2 files")});

        ws.selection()->select(ws.ids[2]);
        core.saveMetadataToFile();
        // The spy still holds the first signal, but wait returns true only for a new one, so this
        // waits for the second save.
        QVERIFY(written.wait(pk::test::kWaitMs));
        QCOMPARE(toasts.last(), QStringLiteral("Metadata saved to 1 file"));
    }

    void aRefusedMetadataSaveIsShown()
    {
        LibraryWorkspace ws(pk::test::fivePhotos());
        LibraryCore core;
        QStringList toasts;
        core.setContext(ws.context(&toasts));
        ws.selection()->select(ws.ids[0]);
        // Shutting the service down first makes the save fail at once, so no signal has to be
        // awaited.
        ws.workspace->metadataService()->shutdown();
        core.saveMetadataToFile();
        QCOMPARE(toasts, QStringList{QStringLiteral("The catalog is being closed.")});
    }

    // Reading overwrites what the catalog holds, so nothing may be read until the question has
    // been accepted.
    void readMetadataAsksFirst()
    {
        LibraryWorkspace ws(pk::test::fivePhotos());
        ws.writePhotoFiles(false);
        LibraryCore core;
        QStringList toasts;
        core.setContext(ws.context(&toasts));
        PromptLog prompts;
        pk::test::answerPrompts(core, prompts.handler());
        ws.selection()->setSelection({ws.ids[0], ws.ids[1]}, ws.ids[0]);
        QSignalSpy read(ws.workspace->metadataService(), &pk::services::MetadataService::readFinished);
        core.readMetadataFromFile();
        QCOMPARE(prompts.ids, QStringList{QStringLiteral("readMetadata")});
        QCOMPARE(prompts.requests.first().value(QStringLiteral("text")).toString(),
                 QStringLiteral("Reading metadata from the files replaces the catalog's metadata, keywords and develop "
                                "settings of 2 photos by what the files say. This cannot be undone."));
        // The wait is expected to time out: 200 ms without readFinished shows that the unanswered
        // question started no reading.
        QVERIFY(!read.wait(200));

        prompts.answers.insert(QStringLiteral("readMetadata"), {{QStringLiteral("accepted"), true}});
        core.readMetadataFromFile();
        QVERIFY(read.wait(pk::test::kWaitMs));
        // The signal's first argument is the report, which must list both selected photos. A
        // successful read shows no toast.
        QCOMPARE(read.last().first().value<pk::services::MetadataReport>().photos.size(), 2);
        QVERIFY(toasts.isEmpty());
    }

    // Goes through three cases in turn: the desktop's handler answers, nothing answers, and a
    // launcher starts but fails.
    void showInTheFileManager()
    {
        // The comma, the space and the accented letters would show a path that is split or wrongly
        // encoded on its way out.
        const QList<pk::test::TestPhoto> photos{{QStringLiteral("one, two \u00e9t\u00e9.jpg"), {}, 0, 0, 0}};
        LibraryWorkspace ws(photos);
        ws.writePhotoFiles(false);
        LibraryCore core;
        QStringList toasts;
        core.setContext(ws.context(&toasts));
        ws.selection()->select(ws.ids[0]);
        // The search path holds no launcher but the ones written here, so the
        // machine's own desktop plays no part.
        QTemporaryDir bin;
        QVERIFY(bin.isValid());
        const QByteArray oldPath = qgetenv("PATH");
        // The guard puts the path back even when a failed comparison leaves the test early. Being
        // declared after the temporary directory, it also runs before that directory is removed.
        const auto restorePath = qScopeGuard([&oldPath] { qputenv("PATH", oldPath); });
        qputenv("PATH", QFile::encodeName(bin.path()));
        {
            // The inner scope ends the handler's registration, so the next call finds nobody to
            // answer.
            FileUrlCatcher catcher;
            core.showInExplorer();
            QVERIFY(toasts.isEmpty());
            QCOMPARE(catcher.urls.size(), 1);
            // The address handed to the desktop is the folder that holds the photo, not the
            // photo's file.
            QCOMPARE(catcher.urls.first().toLocalFile(), ws.folderPath());
        }
        // Nothing answers: neither a file manager nor the desktop.
        core.showInExplorer();
        QCOMPARE(toasts, QStringList{QStringLiteral("The file manager could not be opened")});

        // A launcher that finds no program for folders exits non-zero: that
        // is the same failure, told once the launcher has ended.
        toasts.clear();
        QFile launcher(bin.filePath(QStringLiteral("xdg-open")));
        QVERIFY(launcher.open(QIODevice::WriteOnly));
        launcher.write("#!/bin/sh\nexit 3\n");
        // Closing writes the script out completely before anything can run it.
        launcher.close();
        // A file created by QFile is not executable, so without the owner's execute bit the
        // launcher could not be started.
        QVERIFY(launcher.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        core.showInExplorer();
        // The failure is known only when the launcher's process has ended, some time after
        // showInExplorer returns.
        QTRY_COMPARE(toasts, QStringList{QStringLiteral("The file manager could not be opened")});
    }

    void editInVantrelWithoutAnEditor()
    {
        LibraryWorkspace ws(pk::test::fivePhotos());
        // The setting names a file that does not exist, so the configured path cannot supply an
        // editor.
        QSettings().setValue(QStringLiteral("externalEditor/path"), ws.dir.filePath(QStringLiteral("absent")));
        LibraryCore core;
        QStringList toasts;
        core.setContext(ws.context(&toasts));
        ws.selection()->select(ws.ids[0]);
        QSignalSpy finished(ws.workspace->externalEditor(), &pk::services::ExternalEditor::editFinished);
        // The service may still find an editor by other means. The test is then skipped, as the
        // command would start that program.
        if (!ws.workspace->externalEditor()->editorPath().isEmpty())
            QSKIP("an editor is installed on this computer");
        core.editInVantrel();
        QCOMPARE(toasts, QStringList{QStringLiteral("Pelkamor Vantrel was not found on this computer")});
        // Not finding an editor ends the command: no editFinished may follow within 200 ms.
        QVERIFY(!finished.wait(200));
    }

    // A shell script plays the editor and writes down the path it was given, which proves that a
    // TIFF copy was handed over and not the JPEG itself.
    void editInVantrelHandsTheCopyOver()
    {
        LibraryWorkspace ws(pk::test::fivePhotos());
        ws.writePhotoFiles(false);
        const QString marker = ws.dir.filePath(QStringLiteral("handed over"));
        const QString script = ws.dir.filePath(QStringLiteral("editor script.sh"));
        {
            QFile file(script);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The script stores its first argument without a line break, so the test can check how
            // the text ends. The marker's path is quoted because its name contains a space.
            file.write("#!/bin/sh\nprintf '%s' \"$1\" > \"" + marker.toUtf8() + "\"\n");
        }
        QVERIFY(QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        // The path has to be set before editInVantrel is called, and the space in the script's
        // name checks that it is started as one program name.
        QSettings().setValue(QStringLiteral("externalEditor/path"), script);
        LibraryCore core;
        QStringList toasts;
        core.setContext(ws.context(&toasts));
        ws.selection()->select(ws.ids[0]);
        QSignalSpy finished(ws.workspace->externalEditor(), &pk::services::ExternalEditor::editFinished);
        core.editInVantrel();
        QCOMPARE(toasts, QStringList{QStringLiteral("Preparing the photo for Pelkamor Vantrel")});
        QVERIFY(finished.wait(pk::test::kWaitMs * 2));
        // The editor's shell makes the marker before it writes into it.
        QTRY_VERIFY(QString::fromUtf8(pk::test::readBytes(marker)).endsWith(QStringLiteral(".tif")));

        // With the service shut down, the same command on the same photo must show the refusal in
        // place of the preparing toast.
        ws.workspace->externalEditor()->shutdown();
        core.editInVantrel();
        QCOMPARE(toasts.last(), QStringLiteral("The catalog is being closed."));
    }

    // Starts from a collection in the loupe with two photos selected, so the source, the view mode
    // and the selection all have to change.
    void goToFolderShowsTheFolderInTheGrid()
    {
        LibraryWorkspace ws(pk::test::fivePhotos());
        LibraryCore core;
        core.setContext(ws.context());
        const pk::catalog::CollectionId trip = ws.catalog()->createCollection(QStringLiteral("Trip"), 1, 0);
        QVERIFY(ws.catalog()->addToCollection(trip, {ws.ids[2], ws.ids[3]}));
        core.showCollection(trip);
        // Both photos are selected and the second argument makes the last one active. goToFolder
        // follows the active photo and narrows the selection to it.
        ws.selection()->setSelection({ws.ids[2], ws.ids[3]}, ws.ids[3]);
        core.setViewMode(ViewMode::Loupe);
        core.goToFolder();
        QCOMPARE(core.query()->sourceKind(), int(pk::catalog::SourceKind::Folder));
        QCOMPARE(core.query()->sourceId(), ws.folderId);
        QCOMPARE(core.query()->sourceName(), QStringLiteral("shoot"));
        QCOMPARE(core.viewMode(), ViewMode::Grid);
        QCOMPARE(ws.selection()->selectedIds(), PhotoIds{ws.ids[3]});
        QCOMPARE(core.activePhoto(), ws.ids[3]);
    }
};

PK_TEST_CLASS(TestLibraryDiskCommands)

#include "tst_librarycommands_disk.moc"
