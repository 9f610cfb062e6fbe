// Creating and opening workspaces over real catalog files, the start-up
// catalog, the recent list, the services a workspace makes and the order in
// which it destroys them.
#include "services/developcontroller.h"
#include "services/exportservice.h"
#include "services/externaleditor.h"
#include "services/fileoperations.h"
#include "services/importservice.h"
#include "services/metadataservice.h"
#include "services/presetstore.h"
#include "services/previewcache.h"
#include "services/renderservice.h"
#include "services/selectionmodel.h"
#include "services/taskmanager.h"
#include "permissionbits.h"
#include "testmain.h"
#include "tst_workspace_fixture.h"

#include "catalog/undostack.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <optional>

using pk::catalog::Catalog;
using pk::services::Workspace;
using pk::services::WorkspaceTestAccess;
using pk::test::WorkspaceEnvironment;

// Qt Test calls each private slot as a test, and a slot with a _data partner once for each row.
// init() and cleanup() run around every such call, so tests share nothing but env, which is
// replaced each time. The tests count on this: several compare the whole recent list, or its key
// catalogs/recent in QSettings, with exactly the entries they made. Workspaces are locals of the
// tests, so they are gone before cleanup() drops the environment under them.
class WorkspaceTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<WorkspaceEnvironment> env;

    QString path(const QString &relative) const { return env->path(relative); }

private Q_SLOTS:
    void init()
    {
        env = std::make_unique<WorkspaceEnvironment>();
        QVERIFY(env->isValid());
    }

    // Resetting here means the old environment is gone before init() builds the next. The
    // assignment in init() alone would build the new one first and destroy the old one after it.
    void cleanup() { env.reset(); }

    void createMakesFoldersAndFile_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("file");

        // Each row gives a path as a user might type it and the file that must result, both
        // relative to the environment.
        QTest::newRow("no extension") << "x" << "x.pkcat";
        QTest::newRow("missing folders are made") << "a/b/c/x" << "a/b/c/x.pkcat";
        // The ending is recognised whatever its case, so no second one is added and the capitals
        // stay.
        QTest::newRow("extension in capitals kept") << "Cat.PKCAT" << "Cat.PKCAT";
        QTest::newRow("other extension kept as part of the name") << "x.db" << "x.db.pkcat";
        // The "." goes, the doubled slash counts as one and "b/.." cancels out, which leaves a/x;
        // then the ending is added.
        QTest::newRow("dot parts and doubled slashes") << "a/./b//../x" << "a/x.pkcat";
    }

    void createMakesFoldersAndFile()
    {
        QFETCH(QString, given);
        QFETCH(QString, file);

        const QString expected = path(file);
        // The name mapping is checked by itself first, so a wrong name shows up here and not as a
        // failed create().
        QCOMPARE(Workspace::catalogFilePath(path(given)), expected);
        QString error;
        std::unique_ptr<Workspace> workspace = Workspace::create(path(given), &error);
        QVERIFY2(workspace, qPrintable(error));
        QVERIFY(error.isEmpty());
        QVERIFY(QFileInfo(expected).isFile());
        QCOMPARE(workspace->catalogPath(), expected);
        // completeBaseName() cuts off only the last ending: x.db.pkcat is called "x.db", where
        // baseName() would give "x".
        QCOMPARE(workspace->catalogName(), QFileInfo(expected).completeBaseName());
        // create() enters the catalog in the recent list itself, under the resulting path and not
        // the one it was given.
        QCOMPARE(Workspace::recentCatalogs(), QStringList{expected});
        QVERIFY(!workspace->catalog()->isReadOnly());
        QVERIFY(!workspace->recoveredFromCrash());
    }

    void accessorsAndParents()
    {
        std::unique_ptr<Workspace> workspace = Workspace::create(path("cat"));
        QVERIFY(workspace);
        const QList<QObject *> services{workspace->taskManager(),     workspace->selectionModel(),
                                        workspace->presetStore(),     workspace->renderService(),
                                        workspace->previewCache(),    workspace->developController(),
                                        workspace->metadataService(), workspace->fileOperations(),
                                        workspace->importService(),   workspace->externalEditor()};
        for (QObject *service : services) {
            QVERIFY(service);
            QCOMPARE(service->parent(), workspace.get());
        }
        QVERIFY(workspace->catalog());
        // With no QObject parent the catalog is not deleted along with the workspace's children.
        // It has to outlive the services, as destructionDeletesInReverseOrder() checks.
        QCOMPARE(workspace->catalog()->parent(), nullptr);
        // The preset store uses the application data folder.
        QCOMPARE(workspace->presetStore()->rootFolder(),
                 QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
        // Shows that the environment redirects the data location, so the test does not work on the
        // presets of the user running it.
        QVERIFY(workspace->presetStore()->rootFolder().startsWith(path("data")));
    }

    void createRefusals()
    {
        // An existing file is the catalog's to refuse, and stays as it was.
        pk::test::writeBytes(path("taken.pkcat"), "my own file");
        QString error;
        QVERIFY(!Workspace::create(path("taken"), &error));
        // The message names the file with its ending, although the caller left it out.
        QCOMPARE(error, QStringLiteral("A file named \"%1\" already exists.").arg(path("taken.pkcat")));
        QCOMPARE(pk::test::readBytes(path("taken.pkcat")), QByteArray("my own file"));

        // A folder that cannot be made: a file stands in its way.
        pk::test::writeBytes(path("blocker"), "file");
        // blocker is a plain file, so no folder can be made below it. The error names the folder
        // that failed, blocker/sub, and not the catalog file.
        QVERIFY(!Workspace::create(path("blocker/sub/x"), &error));
        QCOMPARE(error, QStringLiteral("The folder %1 could not be created.").arg(path("blocker/sub")));
        // The error pointer is optional on the failing path too.
        QVERIFY(!Workspace::create(path("blocker/sub/x"), nullptr));

        // Both views are needed: recentCatalogs() leaves out paths without a file, so a wrongly
        // stored blocker/sub/x would show only in the raw setting.
        QVERIFY(Workspace::recentCatalogs().isEmpty());
        QVERIFY(QSettings().value("catalogs/recent").toStringList().isEmpty());
    }

    void openRefusals_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("messageStart");

        // %1 stands for the full catalog path. The texts are only beginnings, so a message may go
        // on after them.
        QTest::newRow("missing path") << "missing" << "The catalog %1 does not exist.";
        QTest::newRow("a folder") << "folder" << "The catalog %1 does not exist.";
        QTest::newRow("damaged file") << "damaged" << "\"%1\" is not a Orlenta catalog, or it is damaged.";
        QTest::newRow("newer format") << "newer" << "This catalog was made by a newer version of Orlenta";
        QTest::newRow("in a folder that may not be searched") << "shut" << "Cannot open %1: Permission denied";
    }

    void openRefusals()
    {
        QFETCH(QString, kind);
        QFETCH(QString, messageStart);

        const QString name = kind == "shut" ? QStringLiteral("shut/cat.pkcat") : QStringLiteral("cat.pkcat");
        const QString file = path(name);
        // Empty except in the "shut" row. It is declared at function level so that the changed
        // permissions last through both open() calls and the reads around them.
        std::optional<pk::test::PermissionsChange> unsearchable;
        if (kind == "shut") {
            QVERIFY(Catalog::create(file));
            // The catalog has to be made before the folder is shut, or making it would be what
            // gets denied.
            unsearchable.emplace(path("shut"), pk::test::kUnsearchable);
            QVERIFY(unsearchable->changed());
        } else if (kind == "folder") {
            // Makes a folder at the catalog's own path. Something exists there, but it is no file,
            // and the message is the one for a missing catalog.
            QVERIFY(QDir().mkpath(file));
        } else if (kind == "damaged") {
            pk::test::writeBytes(file, QByteArray(4096, 'x'));
        } else if (kind == "newer") {
            QVERIFY(Catalog::create(file));
            // The file stays a sound catalog apart from its schema version, so only the version
            // check can turn it away.
            QVERIFY(pk::test::execOnFile(file, "UPDATE meta SET value = '200' WHERE key = 'schema_version'"));
        }
        // Read after the set-up, permissions included, so that this read and the one at the end
        // meet the same conditions and only the open() calls lie between them.
        const QByteArray before = pk::test::readBytes(file);

        QString error;
        {
            // Bound as any user is, root included; every refusal comes
            // before anything leaves this thread.
            const pk::test::PermissionBitsBind bound;
            // If the binding had no effect, root could enter the shut folder and open() would
            // succeed there.
            QVERIFY(bound.active());
            // The "./" must not turn up in the message, which is compared with the plain path
            // below.
            QVERIFY(!Workspace::open(path("./" + name), &error));
            QVERIFY(!Workspace::open(file, nullptr));
        }
        // arg() prints a warning when the text has no %1, as in the "newer" row, so such a text is
        // used as it is.
        QVERIFY2(error.startsWith(messageStart.contains("%1") ? messageStart.arg(file) : messageStart),
                 qPrintable(error));
        QVERIFY(QSettings().value("catalogs/recent").toStringList().isEmpty());
        QCOMPARE(pk::test::readBytes(file), before);
    }

    void openExisting()
    {
        const QString file = path("cat.pkcat");
        {
            // The inner block ends this workspace before the same file is opened again.
            std::unique_ptr<Workspace> workspace = Workspace::create(file);
            QVERIFY(workspace);
            QVERIFY(pk::test::addPhotos(workspace->catalog(), 2).size() == 2);
            // The policy is stored in the catalog, so it also holds for the workspace opened
            // below.
            workspace->setBackupPolicy(Workspace::Never);
        }
        // create() has listed the file already. With the entry removed, the one found after open()
        // can only come from open().
        Workspace::removeRecentCatalog(file);
        QVERIFY(Workspace::recentCatalogs().isEmpty());

        QString error;
        // This test makes no folder "sub", so the ".." has to be resolved in the text of the path;
        // the system would fail to walk through a missing folder.
        std::unique_ptr<Workspace> workspace = Workspace::open(path("sub/../cat.pkcat"), &error);
        QVERIFY2(workspace, qPrintable(error));
        QCOMPARE(workspace->catalogPath(), file);
        QCOMPARE(workspace->catalog()->photoCount(), 2);
        QCOMPARE(Workspace::recentCatalogs(), QStringList{file});
        QString details;
        QVERIFY(workspace->checkIntegrity(&details));
        QVERIFY(workspace->optimiseCatalog());
    }

    void recentListKeepsTwelve()
    {
        QStringList files;
        for (int i = 0; i < 13; ++i) {
            files << path(QStringLiteral("c%1.pkcat").arg(i));
            // The files must exist, as recentCatalogs() leaves out those that do not. Their
            // content does not matter, because listing does not open them.
            pk::test::writeBytes(files.last(), "x");
            Workspace::addRecentCatalog(files.last());
        }
        QStringList expected;
        // Newest first: c12 down to c1. c0, the oldest of the thirteen, has dropped out.
        for (int i = 12; i >= 1; --i)
            expected << files[i];
        QCOMPARE(Workspace::recentCatalogs(), expected);
        // The limit applies to what is stored, not only to what is shown.
        QCOMPARE(QSettings().value("catalogs/recent").toStringList().size(), 12);

        // Adding a listed path again moves it to the front.
        Workspace::addRecentCatalog(files[5]);
        // c5 was eighth, behind c12 to c6. It moves up without leaving a second entry, so the size
        // stays at twelve and nothing drops off the end.
        QCOMPARE(Workspace::recentCatalogs().first(), files[5]);
        QCOMPARE(Workspace::recentCatalogs().size(), 12);
        QCOMPARE(Workspace::recentCatalogs().count(files[5]), 1);

        // Removal compares cleaned paths, so another spelling of the same file finds the entry.
        Workspace::removeRecentCatalog(path("sub/../c5.pkcat"));
        QVERIFY(!Workspace::recentCatalogs().contains(files[5]));
        QCOMPARE(Workspace::recentCatalogs().size(), 11);
    }

    void recentListIsCaseSensitive()
    {
        const QString upper = path("Photos.pkcat");
        const QString lower = path("photos.pkcat");
        pk::test::writeBytes(upper, "x");
        pk::test::writeBytes(lower, "y");
        Workspace::addRecentCatalog(upper);
        Workspace::addRecentCatalog(lower);
        // Two files on Linux, so two entries.
        QCOMPARE(Workspace::recentCatalogs(), (QStringList{lower, upper}));
        // Removing has to tell the cases apart as well, or both entries would go.
        Workspace::removeRecentCatalog(upper);
        QCOMPARE(Workspace::recentCatalogs(), QStringList{lower});
    }

    void recentListOmitsDeletedFilesWithoutRewriting()
    {
        const QString kept = path("kept.pkcat");
        const QString gone = path("gone.pkcat");
        pk::test::writeBytes(kept, "x");
        pk::test::writeBytes(gone, "x");
        Workspace::addRecentCatalog(kept);
        Workspace::addRecentCatalog(gone);
        QVERIFY(QFile::remove(gone));
        QVERIFY(QDir().mkpath(path("folder.pkcat")));
        // Written past addRecentCatalog() to get a list it would not make: a deleted file, a
        // folder and a duplicate. Only kept may be shown, and once.
        QSettings().setValue("catalogs/recent",
                             QStringList{gone, path("folder.pkcat"), kept, kept});

        QCOMPARE(Workspace::recentCatalogs(), QStringList{kept});
        // Reading filters a copy and leaves the setting alone, so an entry whose file comes back
        // can be shown again.
        QCOMPARE(QSettings().value("catalogs/recent").toStringList(),
                 (QStringList{gone, path("folder.pkcat"), kept, kept}));
    }

    void startupCreatesTheDefaultCatalog()
    {
        const QString expected = env->home() + "/Pictures/Orlenta/Orlenta.pkcat";
        QCOMPARE(Workspace::defaultCatalogPath(), expected);
        // Makes sure that the file found later was made by openStartupCatalog().
        QVERIFY(!QFileInfo::exists(expected));

        QString error;
        std::unique_ptr<Workspace> workspace = Workspace::openStartupCatalog(&error);
        QVERIFY2(workspace, qPrintable(error));
        QCOMPARE(workspace->catalogPath(), expected);
        QVERIFY(QFileInfo(expected).isFile());
        QCOMPARE(Workspace::recentCatalogs(), QStringList{expected});
        // Closes the catalog before the second start opens the same file.
        workspace.reset();

        // Without a recent list the existing default is opened, not made again.
        QSettings().remove("catalogs/recent");
        // create() refuses a path that is taken, so success here means that the file was opened.
        workspace = Workspace::openStartupCatalog(&error);
        QVERIFY2(workspace, qPrintable(error));
        QCOMPARE(workspace->catalogPath(), expected);
    }

    void startupOpensTheMostRecentCatalog()
    {
        const QString file = path("recent/cat.pkcat");
        // The returned workspace is a temporary, destroyed at the end of this statement, so the
        // catalog is closed again before the start-up below.
        QVERIFY(Workspace::create(file));
        // This makes a path without a file the newest entry. Start-up has to pass over it and take
        // the next one.
        Workspace::addRecentCatalog(path("gone.pkcat"));
        std::unique_ptr<Workspace> workspace = Workspace::openStartupCatalog();
        QVERIFY(workspace);
        QCOMPARE(workspace->catalogPath(), file);
        QVERIFY(!QFileInfo::exists(Workspace::defaultCatalogPath()));
    }

    void startupFailsWithTheRecentCatalogsMessage()
    {
        const QString file = path("broken.pkcat");
        // The file exists, so it stays in the recent list and start-up does try it. That is the
        // difference from a deleted catalog, which is passed over.
        pk::test::writeBytes(file, QByteArray(4096, 'x'));
        Workspace::addRecentCatalog(file);
        QString error;
        QVERIFY(!Workspace::openStartupCatalog(&error));
        QCOMPARE(error, QStringLiteral("\"%1\" is not a Orlenta catalog, or it is damaged.").arg(file));
        // No fall-back to the default catalog.
        QVERIFY(!QFileInfo::exists(Workspace::defaultCatalogPath()));
    }

    void destructionDeletesInReverseOrder()
    {
        std::unique_ptr<Workspace> workspace = Workspace::create(path("cat"));
        QVERIFY(workspace);
        QStringList order;
        // destroyed is emitted from the QObject destructor, when the derived part of the object is
        // already gone. The lambda therefore uses only its own copy of the name and never the
        // object.
        const auto watch = [&order](QObject *object, const QString &name) {
            QObject::connect(object, &QObject::destroyed, [&order, name] { order << name; });
        };
        watch(workspace->taskManager(), "task manager");
        watch(workspace->selectionModel(), "selection model");
        watch(workspace->presetStore(), "preset store");
        watch(workspace->renderService(), "render service");
        watch(workspace->previewCache(), "preview cache");
        watch(workspace->developController(), "develop controller");
        watch(workspace->metadataService(), "metadata service");
        watch(workspace->fileOperations(), "file operations");
        watch(workspace->importService(), "import service");
        watch(workspace->exportService(), "export service");
        watch(workspace->externalEditor(), "external editor");
        watch(workspace->catalog(), "catalog");
        workspace.reset();
        // The reverse of the order in which the services are watched above, except that the
        // catalog goes last, since services may still need it while they shut down.
        QCOMPARE(order, (QStringList{"external editor", "export service", "import service", "file operations", "metadata service", "develop controller", "preview cache",
                                     "render service", "preset store", "selection model", "task manager",
                                     "catalog"}));
        // The catalog was closed cleanly: it opens without recovery.
        std::unique_ptr<Workspace> again = Workspace::open(path("cat.pkcat"));
        QVERIFY(again);
        QVERIFY(!again->recoveredFromCrash());
    }

    void closeStopsTheServices()
    {
        std::unique_ptr<Workspace> workspace = Workspace::create(path("cat"));
        QVERIFY(workspace);
        const pk::catalog::PhotoIds ids = pk::test::addPhotos(workspace->catalog(), 1);
        workspace->setBackupPolicy(Workspace::Never);
        // close() stops the services but leaves the objects alive, so the accessors stay valid and
        // later calls must be refused rather than crash.
        QVERIFY(workspace->close().isEmpty());
        // Stopped services refuse; the catalog still reads and stores settings.
        const pk::services::OpResult refused = workspace->metadataService()->saveToFiles(ids);
        QCOMPARE(refused.code, 2);
        QCOMPARE(refused.message, QStringLiteral("The catalog is being closed."));
        const pk::services::OpResult editRefused = workspace->externalEditor()->editIn(ids[0], pk::services::EditInOptions());
        QCOMPARE(editRefused.code, 2);
        QCOMPARE(editRefused.message, QStringLiteral("The catalog is being closed."));
        const pk::services::OpResult findRefused = workspace->fileOperations()->findMissing(ids);
        QCOMPARE(findRefused.code, 2);
        QCOMPARE(findRefused.message, QStringLiteral("The catalog is being closed."));
        QCOMPARE(workspace->catalog()->photoCount(), 1);
        // Stored after close(), which shows that the catalog itself is still open for writing.
        workspace->setBackupFolder(path("elsewhere"));
        QCOMPARE(workspace->backupFolder(), path("elsewhere"));
    }

    void removedPhotosLeaveTheSelection()
    {
        std::unique_ptr<Workspace> workspace = Workspace::create(path("cat"));
        QVERIFY(workspace);
        const pk::catalog::PhotoIds ids = pk::test::addPhotos(workspace->catalog(), 3);
        QCOMPARE(ids.size(), 3);
        // The photo about to be removed is the active one, the harder case: the selection has to
        // lose it and also choose another active photo.
        workspace->selectionModel()->setSelection(ids, ids[1]);
        QVERIFY(workspace->catalog()->removePhotos({ids[1]}));
        QCOMPARE(workspace->selectionModel()->selectedIds(), (pk::catalog::PhotoIds{ids[0], ids[2]}));
        // The active place passes to the photo after the removed one, ids[2], and not back to
        // ids[0].
        QCOMPARE(workspace->selectionModel()->active(), ids[2]);
    }

    // A read of the views that fails because the photo's file is gone marks
    // the photo missing; a damaged file that is there is only a failed read.
    void failedReadsOfGoneFilesMarkPhotosMissing_data()
    {
        QTest::addColumn<QString>("read");
        QTest::addColumn<bool>("damaged");
        QTest::newRow("thumbnail of a removed file") << "thumbnail" << false;
        QTest::newRow("standard preview of a removed file") << "preview" << false;
        QTest::newRow("render of a removed file") << "render" << false;
        QTest::newRow("thumbnail of a damaged file") << "thumbnail" << true;
        QTest::newRow("render of a damaged file") << "render" << true;
    }
    void failedReadsOfGoneFilesMarkPhotosMissing()
    {
        QFETCH(QString, read);
        QFETCH(bool, damaged);
        std::unique_ptr<Workspace> workspace = Workspace::create(path("cat"));
        QVERIFY(workspace);
        Catalog *catalog = workspace->catalog();
        const pk::catalog::PhotoIds ids = pk::test::addPhotos(catalog, 2);
        QCOMPARE(ids.size(), 2);
        const QString file = catalog->photo(ids[0]).filePath();
        // With the folder in place, only the file itself is lacking in the "removed" rows. Nothing
        // is deleted there: the file is simply never written.
        QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
        if (damaged)
            QVERIFY(pk::test::writeBytes(file, QByteArray("\xff\xd8\xff\xe0 not a picture")));
        // Counted after the photos were added, so that the comparison at the end shows that
        // marking a photo missing adds no undo step.
        const int steps = catalog->undoStack()->count();

        pk::services::PreviewCache *previews = workspace->previewCache();
        pk::services::RenderService *renders = workspace->renderService();
        // A spy records only signals emitted after it is made, so both must exist before the first
        // request.
        QSignalSpy failed(previews, &pk::services::PreviewCache::previewFailed);
        QSignalSpy rendered(renders, &pk::services::RenderService::renderFinished);
        if (read == QLatin1String("thumbnail")) {
            // A null image means that nothing is ready yet. The outcome comes later through
            // previewFailed.
            QVERIFY(previews->requestThumbnail(ids[0]).isNull());
        } else if (read == QLatin1String("preview")) {
            previews->requestPreview(ids[0], pk::services::PreviewSize::Standard);
        } else {
            pk::services::RenderRequest request;
            request.photo = ids[0];
            request.tag = QStringLiteral("test");
            QVERIFY(renders->request(request) != 0);
        }
        // Previews report a failure by a signal of their own. Renders end in renderFinished either
        // way, so there the error text in the result has to be checked too.
        QSignalSpy &ended = read == QLatin1String("render") ? rendered : failed;
        // Runs the event loop while waiting, which lets results from other threads arrive.
        QTRY_COMPARE(ended.count(), 1);
        if (read == QLatin1String("render"))
            QVERIFY(!rendered.at(0).at(0).value<pk::services::RenderResult>().error.isEmpty());
        // There is no further wait, so the mark must be set by the time the signal is seen. A
        // removed file gives damaged = false and so missing = true.
        QCOMPARE(catalog->photo(ids[0]).missing, !damaged);
        // The second photo's file was not written either, but nobody asked to read it, so it stays
        // unmarked.
        QVERIFY(!catalog->photo(ids[1]).missing);
        QCOMPARE(catalog->undoStack()->count(), steps);
        workspace->close(false);
    }

    void autoWriteXmpIsACatalogSetting()
    {
        const QString file = path("cat.pkcat");
        {
            std::unique_ptr<Workspace> workspace = Workspace::create(file);
            QVERIFY(workspace);
            QVERIFY(!workspace->autoWriteXmp());
            workspace->setAutoWriteXmp(true);
            QVERIFY(workspace->autoWriteXmp());
            // The value lives in the catalog and not in QSettings, so it goes with the file and is
            // still there after the reopening below.
            QCOMPARE(workspace->catalog()->setting("metadata/autoWriteXmp"), QVariant(true));
        }
        std::unique_ptr<Workspace> workspace = Workspace::open(file);
        QVERIFY(workspace);
        QVERIFY(workspace->autoWriteXmp());
    }

    void readOnlyCatalog()
    {
        const QString file = path("cat.pkcat");
        {
            std::unique_ptr<Workspace> workspace = Workspace::create(file);
            QVERIFY(workspace);
            QCOMPARE(pk::test::addPhotos(workspace->catalog(), 1).size(), 1);
            workspace->setBackupPolicy(Workspace::EveryTime);
            // The policy would call for a backup on closing; false holds it back. The check
            // further down that no backup folder exists depends on this.
            workspace->close(false);
        }
        QString error;
        std::unique_ptr<Catalog> catalog = Catalog::openReadOnly(file, &error);
        QVERIFY2(catalog, qPrintable(error));
        // Ownership moves into the workspace, so the local catalog pointer is null from here on.
        std::unique_ptr<Workspace> workspace = WorkspaceTestAccess::adopt(std::move(catalog));
        QCOMPARE(workspace->backupPolicy(), int(Workspace::EveryTime));
        // The stored policy is still read as EveryTime, but a read-only catalog never makes a
        // backup due.
        QVERIFY(!workspace->isBackupDue());
        QSignalSpy finished(workspace.get(), &Workspace::backupFinished);
        // Closed without false, so only the read-only state keeps a backup from being made.
        QVERIFY(workspace->close().isEmpty());
        QCOMPARE(finished.size(), 0);
        QVERIFY(!QFileInfo::exists(workspace->backupFolder()));

        // Setters report nothing; the catalog keeps the refusal.
        workspace->setBackupPolicy(Workspace::Never);
        QCOMPARE(workspace->catalog()->lastError(), QStringLiteral("The catalog is open read-only."));
        // The refused write has changed nothing: the getter still returns the stored policy.
        QCOMPARE(workspace->backupPolicy(), int(Workspace::EveryTime));
    }
};

// The class has Q_OBJECT inside a .cpp file, so the generated .moc file must be included below,
// after the full class definition, or its meta-object code would be missing at link time.
PK_TEST_CLASS(WorkspaceTest)

#include "tst_workspace.moc"
