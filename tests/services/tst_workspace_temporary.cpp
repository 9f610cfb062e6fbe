// Throw-away catalogs beside the catalogs a user opens: a temporary catalog
// never reaches the recent list (not even for a moment, which would push the
// oldest entry off a full list), is never backed up and does not wait for
// the disk; a catalog the user creates or opens still goes on the list and
// keeps waiting for the disk.
#include "testmain.h"
#include "tst_workspace_fixture.h"

#include <QSettings>
#include <QTest>

using pk::services::Workspace;

namespace {

// How a test makes its workspace over "<folder>/Made.pkcat".
enum class TemporaryTestMaking { Create, Open, CreateTemporary };

} // namespace

class WorkspaceTemporaryTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<pk::test::WorkspaceEnvironment> env;

    QString path(const QString &relative) const { return env->path(relative); }

    // Twelve catalog files of earlier sessions, the newest first, as the
    // stored recent list.
    QStringList fillRecentList()
    {
        QStringList files;
        for (int i = 0; i < 12; ++i) {
            files << path(QStringLiteral("earlier/c%1.pkcat").arg(i));
            QDir().mkpath(QFileInfo(files.last()).absolutePath());
            pk::test::writeBytes(files.last(), "x");
        }
        QSettings().setValue(QStringLiteral("catalogs/recent"), files);
        return files;
    }

private Q_SLOTS:
    void init()
    {
        env = std::make_unique<pk::test::WorkspaceEnvironment>();
        QVERIFY(env->isValid());
    }

    void cleanup() { env.reset(); }

    void recentListAndDiskWaits_data()
    {
        QTest::addColumn<int>("making");
        QTest::addColumn<bool>("listed");
        QTest::newRow("a created catalog") << int(TemporaryTestMaking::Create) << true;
        QTest::newRow("an opened catalog") << int(TemporaryTestMaking::Open) << true;
        QTest::newRow("a temporary catalog") << int(TemporaryTestMaking::CreateTemporary) << false;
    }

    void recentListAndDiskWaits()
    {
        QFETCH(int, making);
        QFETCH(bool, listed);
        const QString file = path(QStringLiteral("made/Made.pkcat"));
        if (making == int(TemporaryTestMaking::Open)) {
            std::unique_ptr<Workspace> created = Workspace::create(file);
            QVERIFY(created);
        }
        const QStringList earlier = fillRecentList();

        QString error;
        std::unique_ptr<Workspace> workspace;
        if (making == int(TemporaryTestMaking::Open))
            workspace = Workspace::open(file, &error);
        else if (making == int(TemporaryTestMaking::Create))
            workspace = Workspace::create(path(QStringLiteral("made/Made")), &error);
        else
            workspace = Workspace::createTemporary(path(QStringLiteral("made/Made")), &error);
        QVERIFY2(workspace, qPrintable(error));
        QCOMPARE(workspace->catalogPath(), file);
        QVERIFY(QFileInfo(file).isFile());

        const QStringList stored = QSettings().value(QStringLiteral("catalogs/recent")).toStringList();
        if (listed) {
            // The new one first; the oldest of a full list falls off.
            QCOMPARE(stored, QStringList{file} + earlier.mid(0, 11));
        } else {
            // The list as it was, all twelve.
            QCOMPARE(stored, earlier);
        }
        // Only the throw-away catalog gives up waiting for the disk, and it
        // is never backed up.
        QCOMPARE(workspace->catalog()->waitsForDisk(), listed);
        if (!listed)
            QCOMPARE(workspace->backupPolicy(), int(Workspace::Never));

        // Closing changes neither.
        workspace.reset();
        QCOMPARE(QSettings().value(QStringLiteral("catalogs/recent")).toStringList(), stored);
    }

    // The temporary catalog works as any other: written, closed and opened
    // again by a user it holds what was written, and that open waits for
    // the disk again.
    void aTemporaryCatalogHoldsWhatWasWritten()
    {
        const QString file = path(QStringLiteral("scratch/Temporary.pkcat"));
        {
            QString error;
            std::unique_ptr<Workspace> workspace = Workspace::createTemporary(file, &error);
            QVERIFY2(workspace, qPrintable(error));
            QCOMPARE(pk::test::addPhotos(workspace->catalog(), 3).size(), 3);
            QVERIFY(workspace->catalog()->setWaitsForDisk(true));
            QVERIFY(workspace->catalog()->waitsForDisk());
            QVERIFY(workspace->catalog()->setWaitsForDisk(false));
            QVERIFY(!workspace->catalog()->waitsForDisk());
            QCOMPARE(workspace->close(), QString());
        }
        QVERIFY(!QDir(path(QStringLiteral("scratch/Backups"))).exists());
        std::unique_ptr<Workspace> reopened = Workspace::open(file);
        QVERIFY(reopened);
        QCOMPARE(reopened->catalog()->photoCount(), 3);
        QVERIFY(reopened->catalog()->waitsForDisk());
        QCOMPARE(Workspace::recentCatalogs(), QStringList{file});
    }

    void aTemporaryCatalogIsRefusedWhereCreateIsRefused()
    {
        const QString file = path(QStringLiteral("taken.pkcat"));
        pk::test::writeBytes(file, "x");
        QString created;
        QVERIFY(!Workspace::create(file, &created));
        QString temporary;
        QVERIFY(!Workspace::createTemporary(file, &temporary));
        QVERIFY(!temporary.isEmpty());
        QCOMPARE(temporary, created);
        QVERIFY(QSettings().value(QStringLiteral("catalogs/recent")).toStringList().isEmpty());
    }
};

PK_TEST_CLASS(WorkspaceTemporaryTest)
#include "tst_workspace_temporary.moc"
