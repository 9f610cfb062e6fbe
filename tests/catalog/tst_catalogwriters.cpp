// Several connections writing one catalog at once, in this process and in
// another: only a writer that ended without closing counts as an unclean
// shutdown, and only the last writer to close marks the catalog clean.
#include "catalog/catalog.h"
#include "catalog/writerlocks.h"
#include "catalogfixture.h"
#include "childprocess.h"
#include "platform/process.h"
#include "smalldisk.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using pk::catalog::Catalog;
using pk::test::ChildProcess;
using pk::test::RawDb;

namespace {

QString cleanMark(const QString &path)
{
    RawDb raw(path);
    return raw.value(QStringLiteral("SELECT value FROM meta WHERE key = 'clean_shutdown'")).toString();
}

// The writer lock files beside a catalog.
QStringList lockFiles(const QString &path)
{
    const QFileInfo info(path);
    return info.absoluteDir().entryList({info.fileName() + QStringLiteral("-writer-*")},
                                        QDir::Files | QDir::Hidden);
}

// A child process that opens path for writing on 'o' (answering 'u' when it
// was told of an unclean shutdown, 'y' when not, 'n' when the open failed)
// and closes it and exits on 'c'.
std::unique_ptr<ChildProcess> writerProcess(const QString &path)
{
    auto writer = std::make_shared<std::unique_ptr<Catalog>>();
    return std::make_unique<ChildProcess>([path, writer](char command) -> char {
        if (command == 'o') {
            *writer = Catalog::open(path);
            if (!*writer)
                return 'n';
            return (*writer)->wasUncleanShutdown() ? 'u' : 'y';
        }
        if (command == 'c') {
            writer->reset();
            ::_exit(0);
        }
        return '?';
    });
}

} // namespace

class CatalogWritersTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void secondWriterInThisProcess()
    {
        pk::test::CatalogFixture f;
        QVERIFY(f.catalog);
        QString error;
        auto second = Catalog::open(f.path, &error);
        QVERIFY2(second, qPrintable(error));
        QVERIFY(!second->wasUncleanShutdown());
        QCOMPARE(lockFiles(f.path).size(), 2);
        f.catalog.reset();
        QCOMPARE(cleanMark(f.path), QStringLiteral("0"));
        QVERIFY(second->setSetting(QStringLiteral("k"), 1));
        second.reset();
        QCOMPARE(cleanMark(f.path), QStringLiteral("1"));
        QCOMPARE(lockFiles(f.path), QStringList());
        auto again = Catalog::open(f.path);
        QVERIFY(again);
        QVERIFY(!again->wasUncleanShutdown());
    }

    // The other process opens first, then this one: no shutdown happened.
    void writerOpenedByAnotherProcess()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Shared.pkcat"));
        QVERIFY(Catalog::create(path));
        auto other = writerProcess(path);
        QVERIFY(other->started());
        QCOMPARE(other->send('o'), 'y');
        QString error;
        auto mine = Catalog::open(path, &error);
        QVERIFY2(mine, qPrintable(error));
        QVERIFY(!mine->wasUncleanShutdown());
        other->send('c');
        const int status = other->wait();
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        QCOMPARE(cleanMark(path), QStringLiteral("0"));
        mine.reset();
        QCOMPARE(cleanMark(path), QStringLiteral("1"));
        QCOMPARE(lockFiles(path), QStringList());
    }

    // This process opens first and closes while the other still writes:
    // the mark stays "0" until the other ends; a kill is then found.
    void lastWriterDecidesTheMark_data()
    {
        QTest::addColumn<bool>("killed");
        QTest::newRow("the other writer closes: clean") << false;
        QTest::newRow("the other writer is killed: unclean, and checked") << true;
    }

    void lastWriterDecidesTheMark()
    {
        QFETCH(bool, killed);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Shared.pkcat"));
        // Forked before this process opens the file (see ChildProcess).
        auto other = writerProcess(path);
        QVERIFY(other->started());
        auto mine = Catalog::create(path);
        QVERIFY(mine);
        QCOMPARE(other->send('o'), 'y');
        mine.reset();
        QCOMPARE(cleanMark(path), QStringLiteral("0"));
        QCOMPARE(lockFiles(path).size(), 1);
        if (killed) {
            other->kill();
        } else {
            other->send('c');
            QVERIFY(WIFEXITED(other->wait()));
        }
        QCOMPARE(cleanMark(path), killed ? QStringLiteral("0") : QStringLiteral("1"));
        QString error;
        auto reopened = Catalog::open(path, &error);
        QVERIFY2(reopened, qPrintable(error));
        QCOMPARE(reopened->wasUncleanShutdown(), killed);
        // The killed writer's lock file has been answered for.
        QCOMPARE(lockFiles(path).size(), 1);
        reopened.reset();
        QCOMPARE(cleanMark(path), QStringLiteral("1"));
        QCOMPARE(lockFiles(path), QStringList());
    }

    // A writer killed while another still runs: the survivor's close leaves
    // the mark "0", so the next open checks the file.
    void killedWriterIsFoundAfterTheSurvivorCloses()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Shared.pkcat"));
        QVERIFY(Catalog::create(path));
        auto other = writerProcess(path);
        QVERIFY(other->started());
        QCOMPARE(other->send('o'), 'y');
        auto mine = Catalog::open(path);
        QVERIFY(mine);
        other->kill();
        mine.reset();
        QCOMPARE(cleanMark(path), QStringLiteral("0"));
        auto reopened = Catalog::open(path);
        QVERIFY(reopened);
        QVERIFY(reopened->wasUncleanShutdown());
    }

    // A full disk: the lock file is not made at all, neither empty (which
    // would read as a writer that never closed) nor as a leftover temporary,
    // and the error gives the system's reason.
    void fullDiskLeavesNoLockFile()
    {
        QTemporaryDir dir;
        const QString full = dir.filePath(QStringLiteral("full"));
        const pk::test::SmallDisk disk(full, "64k");
        if (!disk.mounted())
            QSKIP("a tmpfs cannot be mounted here (needs root)");
        const QString path = full + QStringLiteral("/Shared.pkcat");
        QString error;
        const QString made = pk::catalog::writerlocks::create(path, &error);
        QVERIFY2(!made.isEmpty(), qPrintable(error));
        QCOMPARE(lockFiles(path), QStringList{QFileInfo(made).fileName()});
        pk::catalog::writerlocks::remove({made});

        QVERIFY(disk.fill());
        QVERIFY(pk::catalog::writerlocks::create(path, &error).isEmpty());
        QCOMPARE(error, QStringLiteral("No space left on device"));
        QCOMPARE(QDir(full).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral(".filler")});
        QVERIFY(pk::catalog::writerlocks::survey(path, QString()).empty());
    }
};

// The process check behind the writer lock files.
class ProcessIdentityTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parsesProcStat_data()
    {
        QTest::addColumn<QByteArray>("stat");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<quint64>("start");
        QTest::addColumn<char>("state");
        const QByteArray tail = " 1 1 1 0 -1 4194560 100 0 0 0 5 3 0 0 20 0 1 0 987654 1000 200\n";
        QTest::newRow("plain name") << QByteArray("4242 (orlenta) S") + tail << true << quint64(987654) << 'S';
        QTest::newRow("name with spaces and parentheses")
            << QByteArray("4242 (a ) (b) R") + tail << true << quint64(987654) << 'R';
        QTest::newRow("zombie") << QByteArray("4242 (x) Z") + tail << true << quint64(987654) << 'Z';
        QTest::newRow("cut short") << QByteArray("4242 (x) S 1 1 1") << false << quint64(0) << char(0);
        QTest::newRow("no name") << QByteArray("4242 x S") + tail << false << quint64(0) << char(0);
    }

    void parsesProcStat()
    {
        QFETCH(QByteArray, stat);
        QFETCH(bool, ok);
        QFETCH(quint64, start);
        QFETCH(char, state);
        quint64 parsedStart = 0;
        char parsedState = 0;
        QCOMPARE(pk::platform::parseProcStat(stat, &parsedStart, &parsedState), ok);
        QCOMPARE(parsedStart, start);
        QCOMPARE(parsedState, state);
    }

    void tellsRunningFromEnded()
    {
        const pk::platform::ProcessIdentity self = pk::platform::currentProcess();
        QVERIFY(self.startTime > 0);
        QVERIFY(pk::platform::isRunning(self));
        // The same id with another start time is another process.
        QVERIFY(!pk::platform::isRunning({self.pid, self.startTime + 1}));
        QVERIFY(!pk::platform::isRunning({0, 0}));

        ChildProcess child([](char) -> char { return 'a'; });
        QVERIFY(child.started());
        QCOMPARE(child.send('x'), 'a');
        pk::platform::ProcessIdentity other{child.pid(), 0};
        QVERIFY(pk::platform::parseProcStat(
            [&] {
                QFile stat(QStringLiteral("/proc/%1/stat").arg(other.pid));
                return stat.open(QIODevice::ReadOnly) ? stat.readAll() : QByteArray();
            }(),
            &other.startTime, nullptr));
        QVERIFY(pk::platform::isRunning(other));
        ::kill(static_cast<pid_t>(other.pid), SIGKILL);
        // Killed but not yet reaped: a zombie, which has ended.
        siginfo_t ended{};
        QCOMPARE(::waitid(P_PID, static_cast<id_t>(other.pid), &ended, WEXITED | WNOWAIT), 0);
        QVERIFY(!pk::platform::isRunning(other));
        child.wait();
        QVERIFY(!pk::platform::isRunning(other));
    }
};

PK_TEST_CLASS(CatalogWritersTest)
PK_TEST_CLASS(ProcessIdentityTest)
#include "tst_catalogwriters.moc"
