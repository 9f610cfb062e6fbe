// The workspace's catalog backups: the stored policy, when a backup is due,
// the backup folder, and the backups that close and backupNow make of real
// catalog files, including the ones they must not make.
#include "testmain.h"
#include "tst_workspace_fixture.h"

#include <QSignalSpy>
#include <QTest>

using pk::catalog::Catalog;
using pk::services::Workspace;
using pk::test::WorkspaceEnvironment;

namespace {

// Each test gets a fresh catalog in a temporary home and drives it through the workspace, then
// checks what is left in three places: the catalog's own settings, the backup folder and the
// backupFinished signal. Tests of reading write the two settings below straight into the catalog,
// past the workspace's setters, so absent or malformed text can be tried as well. The due rule is
// tested first as a plain calculation with a given time, then through the stored time and the real
// clock. The later tests let close and backupNow write real files and compare what the two do
// under the same obstacles.
const QString kLast = QStringLiteral("backup/last");
const QString kPolicy = QStringLiteral("backup/policy");

} // namespace

class WorkspaceBackupTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<WorkspaceEnvironment> env;
    // Declared after env so that it is also destroyed before it: the open catalog lies in the
    // environment's folder.
    std::unique_ptr<Workspace> workspace;

    QString path(const QString &relative) const { return env->path(relative); }

    // A missing folder gives an empty list as well, so a test that must prove the folder was not
    // even created checks for it directly.
    QStringList backups() const
    {
        return QDir(workspace->backupFolder()).entryList(QDir::Files);
    }

private Q_SLOTS:
    void init()
    {
        env = std::make_unique<WorkspaceEnvironment>();
        QVERIFY(env->isValid());
        QString error;
        workspace = Workspace::create(path("photos/Main"), &error);
        QVERIFY2(workspace, qPrintable(error));
    }

    // The order matters: the workspace still has its catalog open inside the folder that env owns,
    // so it has to go first.
    void cleanup()
    {
        workspace.reset();
        env.reset();
    }

    void policyDue_data()
    {
        QTest::addColumn<int>("policy");
        QTest::addColumn<qint64>("secondsAgo"); // -1: no last backup
        QTest::addColumn<bool>("due");

        // The bound is inclusive. With now at 18:04:05 on 1 March, 86,399 seconds ago is 18:04:06
        // the day before and not yet due; one second more is a full day and due.
        QTest::newRow("daily, 86,399 s") << int(Workspace::Daily) << qint64(86399) << false;
        QTest::newRow("daily, 86,400 s") << int(Workspace::Daily) << qint64(86400) << true;
        QTest::newRow("daily, never backed up") << int(Workspace::Daily) << qint64(-1) << true;
        QTest::newRow("weekly, 604,799 s") << int(Workspace::Weekly) << qint64(604799) << false;
        QTest::newRow("weekly, 604,800 s") << int(Workspace::Weekly) << qint64(604800) << true;
        QTest::newRow("weekly, never backed up") << int(Workspace::Weekly) << qint64(-1) << true;
        QTest::newRow("every time, just now") << int(Workspace::EveryTime) << qint64(0) << true;
        QTest::newRow("never, never backed up") << int(Workspace::Never) << qint64(-1) << false;
        // 9 matches no policy, and the calculation treats it as never due, even without a last
        // backup. The setter differs: it stores an unknown number as weekly.
        QTest::newRow("unknown policy") << 9 << qint64(-1) << false;
        // Minus 3600 puts the last backup an hour after now, as happens when a clock is set back.
        // The negative age counts as not due.
        QTest::newRow("last backup in the future") << int(Workspace::Daily) << qint64(-3600) << false;
    }

    void policyDue()
    {
        QFETCH(int, policy);
        QFETCH(qint64, secondsAgo);
        QFETCH(bool, due);
        const QDateTime now(QDate(2025, 3, 1), QTime(18, 4, 5), Qt::UTC);
        // Only -1 stands for no backup and becomes an invalid time; other negative values are real
        // times in the future.
        const QDateTime last = secondsAgo == -1 ? QDateTime() : now.addSecs(-secondsAgo);
        QCOMPARE(Workspace::backupPolicyDue(policy, last, now), due);
    }

    void isBackupDueReadsTheStoredTime_data()
    {
        QTest::addColumn<int>("policy");
        QTest::addColumn<QString>("last"); // "" stores nothing
        QTest::addColumn<bool>("due");

        const QDateTime now = QDateTime::currentDateTimeUtc();
        const auto ago = [&now](qint64 seconds) { return now.addSecs(-seconds).toString(Qt::ISODate); };
        // A minute either side of the bound, so a slow machine cannot tip it.
        QTest::newRow("daily, a minute short of a day") << int(Workspace::Daily) << ago(86400 - 60) << false;
        QTest::newRow("daily, a day and a minute") << int(Workspace::Daily) << ago(86400 + 60) << true;
        QTest::newRow("weekly, a minute short of a week") << int(Workspace::Weekly) << ago(604800 - 60) << false;
        QTest::newRow("weekly, a week and a minute") << int(Workspace::Weekly) << ago(604800 + 60) << true;
        QTest::newRow("daily, missing") << int(Workspace::Daily) << "" << true;
        QTest::newRow("weekly, missing") << int(Workspace::Weekly) << "" << true;
        QTest::newRow("daily, unparsable") << int(Workspace::Daily) << "yesterday" << true;
        // This has the shape of an ISO time, but month 13, day 45 and hour 99 do not exist, so it
        // parses to an invalid time and counts as never backed up.
        QTest::newRow("weekly, unparsable") << int(Workspace::Weekly) << "2025-13-45T99:00:00Z" << true;
        QTest::newRow("never") << int(Workspace::Never) << "" << false;
        QTest::newRow("every time") << int(Workspace::EveryTime) << ago(0) << true;
    }

    void isBackupDueReadsTheStoredTime()
    {
        QFETCH(int, policy);
        QFETCH(QString, last);
        QFETCH(bool, due);
        workspace->setBackupPolicy(policy);
        // An empty row leaves the setting absent, which is a different case from storing text that
        // cannot be parsed.
        if (!last.isEmpty())
            QVERIFY(workspace->catalog()->setSetting(kLast, last));
        QCOMPARE(workspace->isBackupDue(), due);
    }

    void lastBackupParsesIsoText()
    {
        QVERIFY(!workspace->lastBackup().isValid());
        QVERIFY(workspace->catalog()->setSetting(kLast, "2025-03-01T18:04:05Z"));
        QCOMPARE(workspace->lastBackup(), QDateTime(QDate(2025, 3, 1), QTime(18, 4, 5), Qt::UTC));
        // Bad text replaces a good time here, so the result must come from the setting as it is
        // now and not from the value read just before.
        QVERIFY(workspace->catalog()->setSetting(kLast, "not a time"));
        QVERIFY(!workspace->lastBackup().isValid());
    }

    void storedPolicyText_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("policy");

        QTest::newRow("absent") << QVariant() << int(Workspace::Weekly);
        QTest::newRow("never") << QVariant("never") << int(Workspace::Never);
        QTest::newRow("daily") << QVariant("daily") << int(Workspace::Daily);
        QTest::newRow("weekly") << QVariant("weekly") << int(Workspace::Weekly);
        QTest::newRow("every_time") << QVariant("every_time") << int(Workspace::EveryTime);
        // Matching is exact: text that differs only in case is unknown, and unknown text falls
        // back to weekly, the same as no setting.
        QTest::newRow("capitals") << QVariant("DAILY") << int(Workspace::Weekly);
        QTest::newRow("capital first letter") << QVariant("Never") << int(Workspace::Weekly);
        QTest::newRow("unknown text") << QVariant("monthly") << int(Workspace::Weekly);
        // The setter takes 0 for never, but the catalog holds policies as words, so a stored
        // number 0 is read as unknown and gives weekly.
        QTest::newRow("a number") << QVariant(0) << int(Workspace::Weekly);
    }

    void storedPolicyText()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, policy);
        if (stored.isValid())
            QVERIFY(workspace->catalog()->setSetting(kPolicy, stored));
        QCOMPARE(workspace->backupPolicy(), policy);
    }

    void setBackupPolicyStoresText_data()
    {
        QTest::addColumn<int>("policy");
        QTest::addColumn<QString>("text");
        // Plain numbers are used instead of the enum names, so that renumbering the enum makes
        // these rows fail. Numbers outside 0 to 3 are stored as weekly.
        QTest::newRow("0") << 0 << "never";
        QTest::newRow("1") << 1 << "daily";
        QTest::newRow("2") << 2 << "weekly";
        QTest::newRow("3") << 3 << "every_time";
        QTest::newRow("7") << 7 << "weekly";
        QTest::newRow("-1") << -1 << "weekly";
    }

    void setBackupPolicyStoresText()
    {
        QFETCH(int, policy);
        QFETCH(QString, text);
        workspace->setBackupPolicy(policy);
        QCOMPARE(workspace->catalog()->setting(kPolicy).toString(), text);
    }

    // The default is a Backups folder beside the catalog file. A folder that was set is stored and
    // returned exactly as given, with the dot and the trailing slash kept, and an empty one brings
    // the default back.
    void backupFolder()
    {
        QCOMPARE(workspace->backupFolder(), path("photos/Backups"));
        workspace->setBackupFolder("relative/./place/");
        QCOMPARE(workspace->catalog()->setting("backup/folder").toString(), QStringLiteral("relative/./place/"));
        QCOMPARE(workspace->backupFolder(), QStringLiteral("relative/./place/"));
        workspace->setBackupFolder(QString());
        QCOMPARE(workspace->backupFolder(), path("photos/Backups"));
    }

    void closeMakesThePolicyBackup()
    {
        // The photos are needed: close makes no backup of a catalog without any, whatever the
        // policy.
        QCOMPARE(pk::test::addPhotos(workspace->catalog(), 2).size(), 2);
        workspace->setBackupPolicy(Workspace::EveryTime);
        QSignalSpy finished(workspace.get(), &Workspace::backupFinished);
        // One second of slack, because a stored time may lack fractions: a backup at 18:04:05.7
        // kept as 18:04:05 would otherwise seem earlier than a start at 18:04:05.5.
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);

        const QString backup = workspace->close();
        QVERIFY(!backup.isEmpty());
        QCOMPARE(QFileInfo(backup).absolutePath(), path("photos/Backups"));
        QVERIFY(QFileInfo(backup).fileName().startsWith("Main "));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).toString(), backup);
        // The settings are read after close, so the workspace must still answer for its catalog
        // then.
        QVERIFY(workspace->lastBackup() >= before);
        QVERIFY(workspace->lastBackup() <= QDateTime::currentDateTimeUtc());

        // A second close changes nothing.
        QVERIFY(workspace->close().isEmpty());
        QCOMPARE(finished.size(), 1);
        QCOMPARE(backups().size(), 1);

        // The backup is a whole catalog.
        std::unique_ptr<Catalog> copy = Catalog::openReadOnly(backup);
        QVERIFY(copy);
        QCOMPARE(copy->photoCount(), 2);
    }

    // Each row has one obstacle and is otherwise ready for a backup, so a failing row names the
    // condition that close ignored.
    void closeMakesNoBackup_data()
    {
        QTest::addColumn<int>("photos");
        QTest::addColumn<int>("policy");
        QTest::addColumn<bool>("policyBackup");
        QTest::addColumn<bool>("batchOpen");
        QTest::addColumn<QString>("last");

        const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
        QTest::newRow("no photos, every time") << 0 << int(Workspace::EveryTime) << true << false << "";
        QTest::newRow("policy never") << 1 << int(Workspace::Never) << true << false << "";
        QTest::newRow("daily, backed up just now") << 1 << int(Workspace::Daily) << true << false << now;
        QTest::newRow("weekly, backed up just now") << 1 << int(Workspace::Weekly) << true << false << now;
        QTest::newRow("owner skips the policy backup") << 1 << int(Workspace::EveryTime) << false << false << "";
        QTest::newRow("a batch of changes is open") << 1 << int(Workspace::EveryTime) << true << true << "";
    }

    void closeMakesNoBackup()
    {
        QFETCH(int, photos);
        QFETCH(int, policy);
        QFETCH(bool, policyBackup);
        QFETCH(bool, batchOpen);
        QFETCH(QString, last);

        if (photos > 0)
            QCOMPARE(pk::test::addPhotos(workspace->catalog(), photos).size(), photos);
        workspace->setBackupPolicy(policy);
        if (!last.isEmpty())
            QVERIFY(workspace->catalog()->setSetting(kLast, last));
        // Read back as stored text, to show after close that the policy was left alone.
        const QString storedPolicy = workspace->catalog()->setting(kPolicy).toString();
        // The batch starts after the photos and settings are written, so that none of them belong
        // to it.
        if (batchOpen)
            QVERIFY(workspace->catalog()->beginBatch("Edit"));
        QSignalSpy finished(workspace.get(), &Workspace::backupFinished);

        QVERIFY(workspace->close(policyBackup).isEmpty());
        QCOMPARE(finished.size(), 0);
        QVERIFY(!QFileInfo::exists(workspace->backupFolder()));
        QCOMPARE(workspace->catalog()->setting(kPolicy).toString(), storedPolicy);
        // An absent setting reads as an empty string, so rows without a last backup also prove
        // that close stored no time.
        QCOMPARE(workspace->catalog()->setting(kLast).toString(), last);
        if (batchOpen)
            workspace->catalog()->abortBatch();
    }

    // The catalog has no photos either, so both the policy and the empty catalog would stop close,
    // yet backupNow writes a file each time.
    void backupNowIgnoresThePolicy()
    {
        workspace->setBackupPolicy(Workspace::Never);
        QSignalSpy finished(workspace.get(), &Workspace::backupFinished);
        const QString first = workspace->backupNow();
        QVERIFY(!first.isEmpty());
        QVERIFY(QFileInfo(first).isFile());
        const QString second = workspace->backupNow();
        QVERIFY(!second.isEmpty());
        // The two calls may fall within the same second, so the names must differ by more than a
        // time in seconds, or the second backup would replace the first.
        QVERIFY(second != first);
        QCOMPARE(finished.size(), 2);
        QCOMPARE(backups().size(), 2);
        QVERIFY(workspace->lastBackup().isValid());
    }

    void backupFolderWithAnApostrophe()
    {
        QCOMPARE(pk::test::addPhotos(workspace->catalog(), 1).size(), 1);
        // The apostrophes would end a quoted SQL string early if the path were pasted in
        // unescaped. The backup must land in exactly this folder, and the source catalog must keep
        // its photo.
        const QString folder = path("it's the backups'; DROP TABLE photos; --");
        workspace->setBackupFolder(folder);
        const QString backup = workspace->backupNow();
        QVERIFY2(!backup.isEmpty(), qPrintable(workspace->catalog()->lastError()));
        QCOMPARE(QFileInfo(backup).absolutePath(), folder);
        std::unique_ptr<Catalog> copy = Catalog::openReadOnly(backup);
        QVERIFY(copy);
        QCOMPARE(copy->photoCount(), 1);
        QCOMPARE(workspace->catalog()->photoCount(), 1);
    }

    void unwritableBackupFolder()
    {
        QCOMPARE(pk::test::addPhotos(workspace->catalog(), 1).size(), 1);
        // An ordinary file stands where the parent folder would have to be, so creating the backup
        // folder fails whatever rights the test runs with.
        pk::test::writeBytes(path("blocker"), "file");
        workspace->setBackupFolder(path("blocker/Backups"));
        const QString earlier = QStringLiteral("2025-03-01T18:04:05Z");
        QVERIFY(workspace->catalog()->setSetting(kLast, earlier));
        workspace->setBackupPolicy(Workspace::EveryTime);
        QSignalSpy finished(workspace.get(), &Workspace::backupFinished);

        QVERIFY(workspace->backupNow().isEmpty());
        QVERIFY(!workspace->catalog()->lastError().isEmpty());
        QVERIFY(workspace->close().isEmpty());
        QCOMPARE(finished.size(), 0);
        // A failed backup must leave the earlier time in place; a newer one would make the next
        // backup seem not yet due.
        QCOMPARE(workspace->catalog()->setting(kLast).toString(), earlier);
    }
};

PK_TEST_CLASS(WorkspaceBackupTest)

#include "tst_workspace_backup.moc"
