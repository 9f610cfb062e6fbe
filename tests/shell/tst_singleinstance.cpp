// The single-instance channel over real local sockets in a temporary runtime
// folder, and the reading of the command line.
#include "shellenvironment.h"
#include "testmain.h"

#include "ui/shell/commandline.h"
#include "ui/shell/singleinstance.h"

#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTest>
#include <QtEndian>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

using pk::ui::SingleInstance;

namespace {

// Finds the accepted connection among the instance's children. It is null until the event loop has
// accepted the client, so callers wait for it with QTRY_VERIFY. It takes the first socket found
// and so suits tests with a single client.
QLocalSocket *serverSide(SingleInstance &instance)
{
    const QList<QLocalSocket *> sockets = instance.findChildren<QLocalSocket *>();
    return sockets.isEmpty() ? nullptr : sockets.first();
}

// Builds one 32-bit field with the most significant byte first, the order QDataStream uses by
// default: 1001 becomes 00 00 03 E9. The bad messages below are put together from such counts and
// lengths.
QByteArray bigEndian32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

} // namespace

// In these tests forwardOrListen() returns false when no other instance answered and this one now
// listens, and true when the arguments were handed to a running one. Servers and clients share one
// thread, so messages arrive while a wait runs the event loop.
class TestSingleInstance : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void serverNameLivesInTheRuntimeFolder()
    {
        pk::test::ShellEnvironment env;
        const QByteArray savedUser = qgetenv("USERNAME");
        qputenv("USERNAME", "alice");
        const QString name = SingleInstance::serverName();
        // The variable is restored before the comparison, because a failing QCOMPARE leaves the
        // function at once. A null array means the variable was unset, which is not the same as
        // empty.
        if (savedUser.isNull())
            qunsetenv("USERNAME");
        else
            qputenv("USERNAME", savedUser);
        QCOMPARE(name, env.path(QStringLiteral("runtime/PelkamorOrlenta-alice")));
    }

    void withoutUserVariablesTheNameStillNamesAUser()
    {
        pk::test::ShellEnvironment env;
        const QByteArray savedUsername = qgetenv("USERNAME");
        const QByteArray savedUser = qgetenv("USER");
        qunsetenv("USERNAME");
        qunsetenv("USER");
        const QString name = SingleInstance::serverName();
        // For a variable that was unset this writes an empty value at first; the two checks after
        // it then remove it again.
        qputenv("USERNAME", savedUsername);
        qputenv("USER", savedUser);
        if (savedUsername.isNull())
            qunsetenv("USERNAME");
        if (savedUser.isNull())
            qunsetenv("USER");
        QVERIFY(name.startsWith(env.path(QStringLiteral("runtime/PelkamorOrlenta-"))));
        // The prefix alone is not enough: something must follow the dash, even with neither
        // variable set.
        QVERIFY(name.size() > env.path(QStringLiteral("runtime/PelkamorOrlenta-")).size());
    }

    void withoutRuntimeVariableTheFolderIsTheUsersOwn()
    {
        pk::test::ShellEnvironment env;
        qunsetenv("XDG_RUNTIME_DIR");
        const QString name = SingleInstance::serverName();
        // Nothing listens yet at this point, so the folder has to be there as soon as serverName()
        // returns, not only once a server starts.
        const QFileInfo folder(QFileInfo(name).absolutePath());
        QVERIFY(folder.isDir());
        QVERIFY(folder.absoluteFilePath() != QDir::tempPath());
        // Masks out the owner's bits, so the check is only that group and others have no access of
        // any kind. The shared temporary folder itself is ruled out just before.
        QCOMPARE(folder.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                         | QFile::WriteOther | QFile::ExeOther),
                 QFile::Permissions());
    }

    void secondStartHandsItsArgumentsOver()
    {
        pk::test::ShellEnvironment env;
        const QString name = SingleInstance::serverName();
        SingleInstance first(name);
        QVERIFY(!first.forwardOrListen({QStringLiteral("prog")}));
        QVERIFY(first.isListening());
        QSignalSpy received(&first, &SingleInstance::messageReceived);

        // The last string has characters outside ASCII, one of them a surrogate pair in UTF-16, so
        // a length counted in characters or a detour through an 8-bit encoding would show up.
        const QStringList arguments{QStringLiteral("/usr/bin/prog"), QStringLiteral("/photos/a.pkcat"),
                                    QString::fromUtf8("caf\u00e9 \u2013 \U0001F600.jpg")};
        SingleInstance second(name);
        QVERIFY(second.forwardOrListen(arguments));
        QVERIFY(!second.handOffFailed());
        QVERIFY(!second.isListening());
        // wait() succeeds only for a signal that comes while it runs, so the first instance takes
        // in the message here, after the second has already reported success.
        QVERIFY(received.wait(pk::test::kWaitMs));
        QCOMPARE(received.size(), 1);
        QCOMPARE(received.first().first().toStringList(), arguments);
    }

    void messageInThreePartsIsEmittedOnceAfterTheLast()
    {
        pk::test::ShellEnvironment env;
        SingleInstance instance(SingleInstance::serverName());
        QVERIFY(!instance.forwardOrListen({}));
        QSignalSpy received(&instance, &SingleInstance::messageReceived);

        const QStringList arguments{QStringLiteral("prog"), QStringLiteral("/a/b.pkcat")};
        const QByteArray message = SingleInstance::encode(arguments);
        QLocalSocket client;
        client.connectToServer(instance.name());
        QVERIFY(client.waitForConnected(pk::test::kWaitMs));
        QTRY_VERIFY(serverSide(instance));
        // Watching the server's end shows that a part has really arrived before the test claims
        // that nothing was emitted. The socket must have been accepted first, as there is nothing
        // to watch otherwise.
        QSignalSpy ready(serverSide(instance), &QLocalSocket::readyRead);

        // The division rounds down and the last part takes whatever is left: 40 bytes would go as
        // 13, 13 and 14.
        const int third = int(message.size()) / 3;
        client.write(message.left(third));
        client.flush();
        QVERIFY(ready.wait(pk::test::kWaitMs));
        QCOMPARE(received.size(), 0);
        client.write(message.mid(third, third));
        client.flush();
        QVERIFY(ready.wait(pk::test::kWaitMs));
        QCOMPARE(received.size(), 0);
        client.write(message.mid(2 * third));
        client.flush();
        QVERIFY(received.wait(pk::test::kWaitMs));
        QCOMPARE(received.size(), 1);
        QCOMPARE(received.first().first().toStringList(), arguments);
    }

    void badPeersAreDroppedAndTheNextMessageArrives_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // The extended form of a count of 4,294,967,294 strings.
        QTest::newRow("huge count") << (bigEndian32(0xFFFFFFFEu) + QByteArray(8, '\x7f'));
        // Only the count is sent, with no strings after it, so the peer has to be dropped on the
        // count alone. The last row uses 1000 to stay within that limit.
        QTest::newRow("1001 strings") << bigEndian32(1001);
        // Strings travel as UTF-16, two bytes to a unit, so a length of 3 cannot be right.
        QTest::newRow("odd length") << (bigEndian32(1) + bigEndian32(3) + QByteArray("abc"));
        // Announces 140,000 bytes and sends none of them; the length itself has to end the
        // connection, without waiting for the data.
        QTest::newRow("a string longer than the cap") << (bigEndian32(1) + bigEndian32(70000 * 2));
        // Each string is within its own limit and only 700 of the 1000 announced are sent, so the
        // message is never complete. The total of 4 + 700 * 104 = 72,804 bytes passes 65,536, and
        // only that can end the connection.
        QByteArray many = bigEndian32(1000);
        for (int i = 0; i < 700; ++i)
            many += bigEndian32(100) + QByteArray(100, 'a');
        QTest::newRow("more than 64 KiB") << many;
    }
    void badPeersAreDroppedAndTheNextMessageArrives()
    {
        QFETCH(QByteArray, bytes);
        pk::test::ShellEnvironment env;
        SingleInstance instance(SingleInstance::serverName());
        QVERIFY(!instance.forwardOrListen({}));
        QSignalSpy received(&instance, &SingleInstance::messageReceived);

        QLocalSocket bad;
        bad.connectToServer(instance.name());
        QVERIFY(bad.waitForConnected(pk::test::kWaitMs));
        // Set up before the write so that the disconnect cannot be missed. The client never closes
        // the connection itself, so the signal means the instance did.
        QSignalSpy dropped(&bad, &QLocalSocket::disconnected);
        bad.write(bytes);
        bad.flush();
        QVERIFY(dropped.wait(pk::test::kWaitMs));
        QCOMPARE(received.size(), 0);

        // One bad peer must not stop the server: a new client connects afterwards, and its message
        // is the first one emitted.
        const QStringList good{QStringLiteral("prog"), QStringLiteral("x")};
        QLocalSocket next;
        next.connectToServer(instance.name());
        QVERIFY(next.waitForConnected(pk::test::kWaitMs));
        next.write(SingleInstance::encode(good));
        next.flush();
        QVERIFY(received.wait(pk::test::kWaitMs));
        QCOMPARE(received.first().first().toStringList(), good);
    }

    void halfAMessageFromAPeerThatLeavesIsNeverEmitted()
    {
        pk::test::ShellEnvironment env;
        SingleInstance instance(SingleInstance::serverName());
        QVERIFY(!instance.forwardOrListen({}));
        QSignalSpy received(&instance, &SingleInstance::messageReceived);
        {
            QLocalSocket half;
            half.connectToServer(instance.name());
            QVERIFY(half.waitForConnected(pk::test::kWaitMs));
            QTRY_VERIFY(serverSide(instance));
            // The instance deleting its end of the connection marks the point after which this
            // peer can cause no late message, so the count is checked only then.
            QSignalSpy gone(serverSide(instance), &QObject::destroyed);
            const QByteArray message = SingleInstance::encode({QStringLiteral("prog"), QStringLiteral("y")});
            // Two bytes short of a whole message, so the strings have begun but the last one
            // cannot be completed.
            half.write(message.left(message.size() - 2));
            half.flush();
            half.disconnectFromServer();
            QVERIFY(gone.wait(pk::test::kWaitMs));
        }
        QCOMPARE(received.size(), 0);
    }

    void staleSocketFileDoesNotStopListening()
    {
        pk::test::ShellEnvironment env;
        const QString name = SingleInstance::serverName();
        // A socket bound and abandoned, as an instance that was killed leaves it.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        // Starts zeroed, so the path copied in below is followed by a terminator; the strict size
        // check leaves room for it.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(name);
        QVERIFY(size_t(path.size()) < sizeof(address.sun_path));
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
        ::close(fd);
        // Closing a Unix socket does not remove its file, and while the file exists a new bind to
        // the same path fails.
        QVERIFY(QFileInfo::exists(name));

        SingleInstance instance(name);
        // Nobody answers at the old file, so the instance has to replace it and listen. The second
        // instance then shows that the new socket can really be reached.
        QVERIFY(!instance.forwardOrListen({}));
        QVERIFY(instance.isListening());
        QSignalSpy received(&instance, &SingleInstance::messageReceived);
        SingleInstance second(name);
        QVERIFY(second.forwardOrListen({QStringLiteral("prog")}));
        QVERIFY(received.wait(pk::test::kWaitMs));
    }

    void theSocketIsOnlyTheUsers()
    {
        pk::test::ShellEnvironment env;
        SingleInstance instance(SingleInstance::serverName());
        QVERIFY(!instance.forwardOrListen({}));
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
                                          | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        // The name is the full path of the socket file, so its permissions can be read like those
        // of any file. Only the owner's bits may be set.
        QCOMPARE(QFileInfo(instance.name()).permissions() & others, QFile::Permissions());
    }

    void destroyingTheInstanceFreesTheName()
    {
        pk::test::ShellEnvironment env;
        const QString name = SingleInstance::serverName();
        {
            SingleInstance first(name);
            QVERIFY(!first.forwardOrListen({}));
        }
        // The first instance is gone with its scope. Returning false and listening shows that
        // neither a live server nor a leftover file stands in the way.
        SingleInstance next(name);
        QVERIFY(!next.forwardOrListen({}));
        QVERIFY(next.isListening());
    }

    // The expected value is a file name inside the work folder, and an empty one means that no
    // argument is taken.
    void catalogArgument_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expected");
        QTest::newRow("suffix in capitals") << QStringList{"prog", "X.PKCAT"} << "X.PKCAT";
        // A file of this name does exist in the work folder, so it is the dash that rules it out
        // and not a missing file.
        QTest::newRow("leading dash is never taken") << QStringList{"prog", "-x.pkcat"} << "";
        QTest::newRow("missing file") << QStringList{"prog", "missing.pkcat"} << "";
        QTest::newRow("folder named x.pkcat") << QStringList{"prog", "folder.pkcat"} << "";
        // The file holds just "x", so the suffix and being a file decide, not the contents.
        QTest::newRow("text file named x.pkcat is a file") << QStringList{"prog", "text.pkcat"} << "text.pkcat";
        QTest::newRow("first catalog after a photo") << QStringList{"prog", "a.jpg", "b.pkcat", "X.PKCAT"}
                                                     << "b.pkcat";
        // b.pkcat exists too, so only its place as the first argument keeps it from being taken.
        QTest::newRow("the program path is skipped") << QStringList{"b.pkcat"} << "";
    }
    void catalogArgument()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);
        pk::test::ShellEnvironment env;
        const QString work = env.path(QStringLiteral("work"));
        // Also creates the work folder itself, which the files below need.
        QDir().mkpath(work + QStringLiteral("/folder.pkcat"));
        for (const char *file : {"X.PKCAT", "-x.pkcat", "text.pkcat", "a.jpg", "b.pkcat"}) {
            QFile f(work + QLatin1Char('/') + QLatin1String(file));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("x");
        }
        const QString saved = QDir::currentPath();
        // The arguments are relative, so they are looked up from here. The old folder is restored
        // before the comparison, which may leave the function early.
        QDir::setCurrent(work);
        const QString found = pk::ui::findCatalogArgument(arguments);
        QDir::setCurrent(saved);
        QCOMPARE(found, expected.isEmpty() ? QString() : work + QLatin1Char('/') + expected);
    }

    void existingArgumentsBecomeAbsolute()
    {
        pk::test::ShellEnvironment env;
        const QString work = env.path(QStringLiteral("work"));
        QDir().mkpath(work + QStringLiteral("/rel"));
        QFile f(work + QStringLiteral("/rel/x.pkcat"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        const QString saved = QDir::currentPath();
        QDir::setCurrent(work);
        // rel/x.pkcat and the folder rel exist and gain the path of the work folder. The other
        // three name nothing in it and come back as they were, with the order and the number of
        // arguments kept.
        const QStringList result = pk::ui::absoluteArguments(
            {QStringLiteral("prog"), QStringLiteral("rel/x.pkcat"), QStringLiteral("rel"),
             QStringLiteral("-rel"), QStringLiteral("nothing.jpg")});
        QDir::setCurrent(saved);
        QCOMPARE(result, (QStringList{QStringLiteral("prog"), work + QStringLiteral("/rel/x.pkcat"),
                                      work + QStringLiteral("/rel"), QStringLiteral("-rel"),
                                      QStringLiteral("nothing.jpg")}));
    }

    void screenshotOption()
    {
        // The value is what follows the equals sign, and the file need not exist. Without the
        // option the result is empty.
        QCOMPARE(pk::ui::screenshotArgument({QStringLiteral("prog"), QStringLiteral("--screenshot=/t/a.png")}),
                 QStringLiteral("/t/a.png"));
        QCOMPARE(pk::ui::screenshotArgument({QStringLiteral("prog"), QStringLiteral("a.pkcat")}), QString());
    }
};

PK_TEST_CLASS(TestSingleInstance)
#include "tst_singleinstance.moc"
