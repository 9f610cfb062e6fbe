// The update installer: the package and its digest checked once more, then
// handed over to a recording function in place of the file manager.
#include "updatetestenv.h"

#include "update/updateinstaller.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace pk::update;

namespace {

// Runs UpdateInstaller on a real file in a temporary folder, with the final hand-over replaced by
// a function that records its arguments and returns a preset answer. The file is written once; the
// log and the recorder are renewed before each test row. Each slot compares the result of install
// with both signals and the log, so it shows whether a package was refused before the hand-over or
// failed during it.
struct HandOverLog
{
    QStringList paths;
    QList<bool> passive;
    // What the recorder returns to the installer; false plays a file manager that did not open.
    bool answer = true;
};

} // namespace

class TestUpdateInstaller : public QObject
{
    Q_OBJECT

private:
    HandOverLog log;
    QTemporaryDir dir;
    QString package;
    // Both the file's content and the source of the matching digest, so the two cannot drift
    // apart.
    QByteArray bytes = "a package that is not run";

private Q_SLOTS:
    void initTestCase()
    {
        pk::test::prepareUpdateTests();
        QVERIFY(dir.isValid());
        package = dir.filePath(QStringLiteral("Orlenta-1.1.0.deb"));
        QFile file(package);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file is closed, and so flushed, when it goes out of scope here, before a test reads
        // it.
        file.write(bytes);
    }
    void init()
    {
        // Also puts answer back to true, so the failing hand-over test does not affect later ones.
        log = {};
        setPackageHandOver([this](const QString &path, bool passive) {
            log.paths << path;
            log.passive << passive;
            return log.answer;
        });
    }
    // The recorder captures this object, so it must be removed before the object is destroyed.
    void cleanupTestCase() { setPackageHandOver({}); }

    void aMatchingPackageIsHandedOver_data()
    {
        QTest::addColumn<bool>("upper");
        QTest::addColumn<bool>("passive");
        QTest::newRow("lower-case digest, passive") << false << true;
        QTest::newRow("upper-case digest, quiet") << true << false;
    }
    void aMatchingPackageIsHandedOver()
    {
        QFETCH(bool, upper);
        QFETCH(bool, passive);
        UpdateInstaller installer;
        QSignalSpy launched(&installer, &UpdateInstaller::installerLaunched);
        QSignalSpy failed(&installer, &UpdateInstaller::launchFailed);
        const QString digest = pk::test::sha256Of(bytes);
        QVERIFY(installer.install(package, upper ? digest.toUpper() : digest, passive));
        QCOMPARE(launched.size(), 1);
        QCOMPARE(failed.size(), 0);
        QCOMPARE(log.paths, QStringList{package});
        QCOMPARE(log.passive, QList<bool>{passive});
    }

    // An empty path means the good package; other paths are taken inside the temporary folder. %1
    // in a reason stands for the full path.
    void refusals_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("digest");
        QTest::addColumn<QString>("reason");
        const QString mismatch = QStringLiteral("Update package hash mismatch — refusing to install (file may be "
                                                "corrupted or tampered). Re-download and retry.");
        QTest::newRow("another digest") << "" << pk::test::sha256Of("other") << mismatch;
        // A missing digest is a mismatch; it does not switch the check off.
        QTest::newRow("no digest") << "" << "" << mismatch;
        QTest::newRow("a 63-digit digest") << "" << pk::test::sha256Of(bytes).left(63) << mismatch;
        QTest::newRow("a missing file") << "missing.deb" << pk::test::sha256Of(bytes)
                                        << "Update package does not exist: %1";
        // "." is the temporary folder itself. It exists, but it is not a file, so the message is
        // the same as for a missing one.
        QTest::newRow("a folder") << "." << pk::test::sha256Of(bytes) << "Update package does not exist: %1";
    }
    void refusals()
    {
        QFETCH(QString, path);
        QFETCH(QString, digest);
        QFETCH(QString, reason);
        const QString target = path.isEmpty() ? package : dir.filePath(path);
        UpdateInstaller installer;
        QSignalSpy launched(&installer, &UpdateInstaller::installerLaunched);
        QSignalSpy failed(&installer, &UpdateInstaller::launchFailed);
        QVERIFY(!installer.install(target, digest, true));
        QCOMPARE(launched.size(), 0);
        QCOMPARE(failed.size(), 1);
        // arg() is called only when the text has a %1, since Qt prints a warning when the marker
        // is absent.
        QCOMPARE(failed.first().first().toString(), reason.contains(QLatin1String("%1")) ? reason.arg(target) : reason);
        // A refused package must not reach the hand-over at all.
        QVERIFY(log.paths.isEmpty());
    }

    void aHandOverThatFailsIsReported()
    {
        log.answer = false;
        UpdateInstaller installer;
        QSignalSpy launched(&installer, &UpdateInstaller::installerLaunched);
        QSignalSpy failed(&installer, &UpdateInstaller::launchFailed);
        QVERIFY(!installer.install(package, pk::test::sha256Of(bytes), true));
        QCOMPARE(launched.size(), 0);
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().toString(), QStringLiteral("The file manager could not be opened"));
        // The recorded path shows that the digest check passed and that the failure came from the
        // hand-over.
        QCOMPARE(log.paths, QStringList{package});
    }
};

PK_TEST_CLASS(TestUpdateInstaller)
#include "tst_updateinstaller.moc"
