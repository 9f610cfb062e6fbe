// The update downloader against the loopback HTTPS server: where packages
// go, how the body reaches the disk, every way a download ends, and the
// digest check.
#include "updatetestenv.h"

#include "update/updatedownloader.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using pk::test::HttpsTestServer;
using namespace pk::update;

namespace {

// A file that cannot be opened gives the same empty result as an empty file. The caller compares
// with bytes that are not empty, so a missing file still fails the test.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The tests share one server and one download folder, and no step between them clears the folder.
// Checks of its whole content rely on start() removing what earlier downloads left there.
class TestUpdateDownloader : public QObject
{
    Q_OBJECT

private:
    // Made in initTestCase() and released in cleanupTestCase(), so it lives through all tests.
    std::unique_ptr<HttpsTestServer> server;

    // An entry for a package the server serves at path with these bytes.
    UpdateInfo servePackage(const QByteArray &path, const QByteArray &bytes)
    {
        // Size and digest come from the same bytes that are served, so the download completes and
        // verify() succeeds unless a test changes the entry or the file.
        server->setResponse(path, pk::test::okResponse(bytes));
        UpdateInfo info;
        info.version = QStringLiteral("1.1.0");
        info.url = server->url(QString::fromLatin1(path));
        info.size = bytes.size();
        info.sha256 = pk::test::sha256Of(bytes);
        return info;
    }

    // A response that sends half of an announced 1024 bytes and then waits.
    UpdateInfo serveHalf(const QByteArray &path)
    {
        HttpsTestServer::Response half;
        // Holding the connection open after 512 bytes keeps the download neither complete nor
        // failed. The test has to end it by cancelling, starting another or destroying the
        // downloader.
        half.body = HttpsTestServer::patternBytes(512);
        half.contentLength = 1024;
        half.holdOpen = true;
        half.bodyDelayMs = 150;
        server->setResponse(path, half);
        UpdateInfo info;
        info.version = QStringLiteral("1.1.0");
        info.url = server->url(QString::fromLatin1(path));
        info.size = 1024;
        info.sha256 = pk::test::sha256Of(HttpsTestServer::patternBytes(1024));
        return info;
    }

    // Asked anew on each call and not stored, because one test below moves the cache folder for a
    // while.
    QString folder() const { return UpdateDownloader::downloadFolder(); }

private Q_SLOTS:
    void initTestCase()
    {
        pk::test::prepareUpdateTests();
        server = std::make_unique<HttpsTestServer>();
        QVERIFY(server->isListening());
    }
    void cleanupTestCase() { server.reset(); }

    void theFolderIsTheUsersCache()
    {
        const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        QCOMPARE(folder(), cache + QStringLiteral("/updates"));
        // The added slash makes sure the folder lies inside the cache home. Without it a neighbour
        // such as /tmp/cache2 would pass for /tmp/cache.
        QVERIFY(folder().startsWith(qEnvironmentVariable("XDG_CACHE_HOME") + QLatin1Char('/')));
    }

    void aCompleteDownloadIsStoredAndVerified()
    {
        // 307207 bytes. That is more than one TLS record can carry, so the body arrives in pieces,
        // and the seven odd bytes give it a short tail that must be written too.
        const QByteArray bytes = HttpsTestServer::patternBytes(300 * 1024 + 7);
        const UpdateInfo info = servePackage("/dl/Orlenta-1.1.0.deb", bytes);
        // QFile does not create missing folders, so the folder must exist before the leftover can
        // be placed in it.
        QDir().mkpath(folder());
        QFile leftover(folder() + QStringLiteral("/old-package.deb"));
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        leftover.close();

        UpdateDownloader downloader;
        QSignalSpy complete(&downloader, &UpdateDownloader::downloadComplete);
        QSignalSpy failed(&downloader, &UpdateDownloader::downloadFailed);
        QSignalSpy progress(&downloader, &UpdateDownloader::downloadProgress);
        downloader.start(info);
        const QString expected = folder() + QStringLiteral("/Orlenta-1.1.0.deb");
        // The final path is known as soon as start() returns, long before the file is complete.
        // Its name is the last part of the URL's path.
        QCOMPARE(downloader.filePath(), expected);
        // Old packages are removed during start() itself, so no wait is needed here.
        QVERIFY(!QFileInfo::exists(leftover.fileName()));
        QVERIFY(complete.wait(pk::test::kWaitMs));
        QCOMPARE(failed.size(), 0);
        QCOMPARE(complete.first().first().toString(), expected);
        QVERIFY(!progress.isEmpty());
        // The last report must give the full size both as received and as total, so that a
        // progress display ends at its full length.
        QCOMPARE(progress.last().at(0).toLongLong(), qint64(bytes.size()));
        QCOMPARE(progress.last().at(1).toLongLong(), qint64(bytes.size()));

        QCOMPARE(readAll(expected), bytes);
        // Neither a part file nor the old package may remain beside the new one.
        QCOMPARE(pk::test::filesIn(folder()), QStringList{QStringLiteral("Orlenta-1.1.0.deb")});
        // Only this user may look into the folder.
        QCOMPARE(int(QFileInfo(folder()).permissions() & 0x0777), 0x0700);
        QVERIFY(downloader.verify());
        QCOMPARE(fileSha256(expected), info.sha256);
    }

    // The words "upper", "nodigest" and "short" change the entry before the download, while "byte"
    // and "delete" change the file after it. An empty word changes nothing.
    void verifyComparesTheDigest_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("verified");
        QTest::newRow("unchanged") << "" << true;
        QTest::newRow("upper-case digest") << "upper" << true;
        QTest::newRow("a changed byte") << "byte" << false;
        QTest::newRow("no digest") << "nodigest" << false;
        QTest::newRow("a 63-digit digest") << "short" << false;
        QTest::newRow("the file deleted") << "delete" << false;
    }
    void verifyComparesTheDigest()
    {
        QFETCH(QString, change);
        QFETCH(bool, verified);
        const QByteArray bytes = HttpsTestServer::patternBytes(4096);
        UpdateInfo info = servePackage("/dl/verify.deb", bytes);
        // The entry is changed before start(), since that is where the downloader receives it.
        if (change == QLatin1String("upper"))
            info.sha256 = info.sha256.toUpper();
        else if (change == QLatin1String("nodigest"))
            info.sha256.clear();
        else if (change == QLatin1String("short"))
            info.sha256.chop(1);
        UpdateDownloader downloader;
        QSignalSpy complete(&downloader, &UpdateDownloader::downloadComplete);
        downloader.start(info);
        // The download completes even with a missing or short digest. A completed download is
        // therefore not yet a verified one: that takes a call to verify().
        QVERIFY(complete.wait(pk::test::kWaitMs));
        const QString path = complete.first().first().toString();
        // These changes come after completion, so verify() has to read the file as it is now and
        // cannot rely on a sum taken while downloading.
        if (change == QLatin1String("byte")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            file.seek(2000);
            // Flipping one bit surely changes the byte and keeps the length at 4096, so a
            // comparison of sizes would not notice it.
            const char flipped = char(bytes.at(2000) ^ 0x01);
            file.write(&flipped, 1);
        } else if (change == QLatin1String("delete")) {
            QVERIFY(QFile::remove(path));
        }
        QCOMPARE(downloader.verify(), verified);
    }

    void fileDigestAcrossReadBlocks_data()
    {
        QTest::addColumn<qint64>("size");
        // The sizes lie around multiples of 1 MiB: 1048575, 1048576 and 1048577 bytes, then
        // 3145793 for several blocks with a short rest. If fileSha256() reads in blocks of another
        // size, this value has to follow or the rows miss the edges.
        const qint64 block = 1024 * 1024;
        QTest::newRow("empty file") << qint64(0);
        QTest::newRow("one byte short of a block") << block - 1;
        QTest::newRow("one block") << block;
        QTest::newRow("one byte over a block") << block + 1;
        QTest::newRow("three blocks and a bit") << 3 * block + 65;
    }
    void fileDigestAcrossReadBlocks()
    {
        QFETCH(qint64, size);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("package.deb"));
        const QByteArray bytes = HttpsTestServer::patternBytes(size);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), size);
        // Closing writes out what QFile still holds in its buffer. Without it the digest could be
        // taken from a shorter file.
        file.close();
        QCOMPARE(fileSha256(path), pk::test::sha256Of(bytes));
        // A file that cannot be read has no digest.
        QVERIFY(fileSha256(dir.filePath(QStringLiteral("missing.deb"))).isEmpty());
    }

    // Here sent is the number of bytes the server produces, contentLength is -1 in the ordinary
    // case and -2 for no announced length, and feedSize is what the entry claims. An empty error
    // accepts any text that is not empty.
    void failures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("sent");
        QTest::addColumn<qint64>("contentLength");
        QTest::addColumn<qint64>("feedSize");
        QTest::addColumn<QString>("error");
        const QString wrongSize = QStringLiteral("The download does not have the size the update feed gives.");
        QTest::newRow("longer than the feed's size") << 200 << qint64(200000) << qint64(-1) << qint64(100000)
                                                     << wrongSize;
        // With no announced length the excess shows only in the bytes received, once they pass
        // 1000.
        QTest::newRow("longer, of unknown length") << 200 << qint64(200000) << qint64(-2) << qint64(1000)
                                                   << wrongSize;
        // All 2000 bytes arrive without a network error. That they fall short of 3000 is certain
        // only at the end of the transfer.
        QTest::newRow("shorter than the feed's size") << 200 << qint64(2000) << qint64(-1) << qint64(3000)
                                                      << wrongSize;
        // The entry's size equals the ten bytes sent, so the status alone makes this download
        // fail.
        QTest::newRow("a 404") << 404 << qint64(10) << qint64(-1) << qint64(10) << "";
        // The entry agrees with the announced 2000 bytes, but the connection closes after 1000.
        QTest::newRow("closed mid-transfer") << 200 << qint64(1000) << qint64(2000) << qint64(2000) << "";
    }
    void failures()
    {
        QFETCH(int, status);
        QFETCH(qint64, sent);
        QFETCH(qint64, contentLength);
        QFETCH(qint64, feedSize);
        QFETCH(QString, error);
        // The path uses the character code of the row name's first letter. Both rows starting with
        // "longer" get 108 and share /dl/fail-108.deb, which works because each row sets its
        // response before starting.
        const QByteArray path = "/dl/fail-" + QByteArray::number(QTest::currentDataTag()[0]) + ".deb";
        HttpsTestServer::Response response;
        response.status = status;
        response.generatedBytes = sent;
        response.contentLength = contentLength;
        server->setResponse(path, response);
        UpdateInfo info;
        info.version = QStringLiteral("1.1.0");
        info.url = server->url(QString::fromLatin1(path));
        info.size = feedSize;
        // Fits none of the bodies, which does not matter: these downloads end before a digest is
        // compared.
        info.sha256 = pk::test::sha256Of("whatever");

        UpdateDownloader downloader;
        QSignalSpy complete(&downloader, &UpdateDownloader::downloadComplete);
        QSignalSpy failed(&downloader, &UpdateDownloader::downloadFailed);
        downloader.start(info);
        QVERIFY(failed.wait(pk::test::kWaitMs));
        // Leaves time for a second signal, so that the counts below prove there was just one.
        QTest::qWait(20);
        QCOMPARE(failed.size(), 1);
        QCOMPARE(complete.size(), 0);
        if (error.isEmpty())
            QVERIFY(!failed.first().first().toString().isEmpty());
        else
            QCOMPARE(failed.first().first().toString(), error);
        // A failure removes the part file and forgets the path, and without a path verify() has
        // nothing to accept.
        QCOMPARE(pk::test::filesIn(folder()), QStringList());
        QCOMPARE(downloader.filePath(), QString());
        QVERIFY(!downloader.verify());
    }

    // Neither the server nor the entry gives a size, as info.size keeps its default. The end of
    // the transfer then decides, and verify() shows that all 5000 bytes arrived.
    void anUnknownSizeWithoutFeedSizeCompletes()
    {
        HttpsTestServer::Response response;
        response.generatedBytes = 5000;
        response.contentLength = -2;
        server->setResponse("/dl/unsized.deb", response);
        UpdateInfo info;
        info.version = QStringLiteral("1.1.0");
        info.url = server->url(QStringLiteral("/dl/unsized.deb"));
        info.sha256 = pk::test::sha256Of(HttpsTestServer::patternBytes(5000));
        UpdateDownloader downloader;
        QSignalSpy complete(&downloader, &UpdateDownloader::downloadComplete);
        downloader.start(info);
        QVERIFY(complete.wait(pk::test::kWaitMs));
        QVERIFY(downloader.verify());
    }

    void anUnknownSizeIsReportedAsMinusOne()
    {
        HttpsTestServer::Response response;
        // The chunked body carries no total length, and the open connection keeps the transfer
        // from ending, so the progress stays at 300 bytes while it is checked.
        response.body = HttpsTestServer::patternBytes(300);
        response.chunked = true;
        response.holdOpen = true;
        response.bodyDelayMs = 150;
        server->setResponse("/dl/unsized-held.deb", response);
        UpdateInfo info;
        info.version = QStringLiteral("1.1.0");
        info.url = server->url(QStringLiteral("/dl/unsized-held.deb"));
        info.sha256 = pk::test::sha256Of("x");
        UpdateDownloader downloader;
        QSignalSpy progress(&downloader, &UpdateDownloader::downloadProgress);
        downloader.start(info);
        // Progress may be reported in several steps, so this waits for the value and not for the
        // first signal.
        QTRY_VERIFY(!progress.isEmpty() && progress.last().at(0).toLongLong() == 300);
        // A total of -1 means unknown. A receiver must handle it before working out a percentage.
        QCOMPARE(progress.last().at(1).toLongLong(), qint64(-1));
        downloader.cancel();
        // No wait comes before this check: cancel() has removed the part file by the time it
        // returns.
        QCOMPARE(pk::test::filesIn(folder()), QStringList());
    }

    void refusedAddressesSendNothing_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("error");
        QTest::newRow("http") << "http://127.0.0.1:1/p.deb"
                              << "Refusing an insecure (http://) update address: http://127.0.0.1:1/p.deb. Updates "
                                 "are only fetched over HTTPS.";
        QTest::newRow("no host") << "https:///p.deb" << "The update address is not a valid URL: https:///p.deb";
    }
    void refusedAddressesSendNothing()
    {
        QFETCH(QString, url);
        QFETCH(QString, error);
        // With the folder gone beforehand, its absence after start() shows that the address is
        // judged before anything is created on disk.
        QDir(folder()).removeRecursively();
        UpdateInfo info;
        info.version = QStringLiteral("1.1.0");
        info.url = QUrl(url);
        info.sha256 = pk::test::sha256Of("x");
        UpdateDownloader downloader;
        QSignalSpy failed(&downloader, &UpdateDownloader::downloadFailed);
        const int before = server->requestCount();
        downloader.start(info);
        // The failure is signalled inside start(). Whoever uses the downloader must connect to
        // downloadFailed before calling it.
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().toString(), error);
        QVERIFY(!QFileInfo::exists(folder()));
        QCOMPARE(downloader.filePath(), QString());
        QTest::qWait(20);
        QCOMPARE(server->requestCount(), before);
    }

    void aRedirectToHttpFails()
    {
        HttpsTestServer::Response redirect;
        redirect.status = 302;
        // The first address is https and passes the check in start(). The refusal can only come
        // with the server's answer, so this test waits for the signal, unlike the one above.
        redirect.headers.append({"Location", "http://127.0.0.1:" + QByteArray::number(server->port()) + "/dl/x.deb"});
        server->setResponse("/dl/redirected.deb", redirect);
        UpdateInfo info;
        info.version = QStringLiteral("1.1.0");
        info.url = server->url(QStringLiteral("/dl/redirected.deb"));
        info.sha256 = pk::test::sha256Of("x");
        UpdateDownloader downloader;
        QSignalSpy failed(&downloader, &UpdateDownloader::downloadFailed);
        downloader.start(info);
        QVERIFY(failed.wait(pk::test::kWaitMs));
        // The failed redirect leaves no part file behind.
        QCOMPARE(pk::test::filesIn(folder()), QStringList());
    }

    void theBodyGrowsInAPartFile()
    {
        // The server stops at 512 of 1024 bytes, which leaves time to look at the unfinished file.
        const UpdateInfo info = serveHalf("/dl/half.deb");
        UpdateDownloader downloader;
        QSignalSpy progress(&downloader, &UpdateDownloader::downloadProgress);
        QSignalSpy complete(&downloader, &UpdateDownloader::downloadComplete);
        QSignalSpy failed(&downloader, &UpdateDownloader::downloadFailed);
        downloader.start(info);
        // While the body arrives the file carries the final name with ".part" added, so the final
        // name never shows an incomplete package.
        const QString part = folder() + QStringLiteral("/half.deb.part");
        // Each try builds a new QFileInfo, so the size is read from the disk again and not from a
        // cache. Reaching 512 shows that data is written while the transfer runs.
        QTRY_COMPARE(QFileInfo(part).size(), qint64(512));
        QTRY_VERIFY(!progress.isEmpty() && progress.last().at(0).toLongLong() == 512);
        QCOMPARE(progress.last().at(1).toLongLong(), qint64(1024));
        QVERIFY(!QFileInfo::exists(folder() + QStringLiteral("/half.deb")));
        // Verifying is refused as long as the download is unfinished.
        QVERIFY(!downloader.verify());

        downloader.cancel();
        QVERIFY(!QFileInfo::exists(part));
        QCOMPARE(downloader.filePath(), QString());
        QTest::qWait(50);
        // Cancelling is silent: neither signal is sent, so the caller has to update its own
        // display.
        QCOMPARE(complete.size() + failed.size(), 0);
        QCOMPARE(pk::test::filesIn(folder()), QStringList());
    }

    void aSecondStartEndsTheFirstSilently()
    {
        const UpdateInfo first = serveHalf("/dl/first.deb");
        const QByteArray bytes = HttpsTestServer::patternBytes(2048);
        const UpdateInfo second = servePackage("/dl/second.deb", bytes);
        UpdateDownloader downloader;
        QSignalSpy complete(&downloader, &UpdateDownloader::downloadComplete);
        QSignalSpy failed(&downloader, &UpdateDownloader::downloadFailed);
        downloader.start(first);
        // Waits until the first download has data on disk, so that the second start really has
        // something to clear away.
        QTRY_COMPARE(QFileInfo(folder() + QStringLiteral("/first.deb.part")).size(), qint64(512));
        downloader.start(second);
        // The first part file goes during start(), before the second download has received
        // anything.
        QVERIFY(!QFileInfo::exists(folder() + QStringLiteral("/first.deb.part")));
        QVERIFY(complete.wait(pk::test::kWaitMs));
        // Late events of the abandoned transfer could still arrive after the second one completes.
        // They must not produce a failure or a second completion.
        QTest::qWait(50);
        QCOMPARE(failed.size(), 0);
        QCOMPARE(complete.size(), 1);
        QCOMPARE(complete.first().first().toString(), folder() + QStringLiteral("/second.deb"));
        QCOMPARE(pk::test::filesIn(folder()), QStringList{QStringLiteral("second.deb")});
    }

    void cancelAfterCompletionRemovesThePackage()
    {
        const UpdateInfo info = servePackage("/dl/cancel-after.deb", HttpsTestServer::patternBytes(1000));
        UpdateDownloader downloader;
        QSignalSpy complete(&downloader, &UpdateDownloader::downloadComplete);
        downloader.start(info);
        QVERIFY(complete.wait(pk::test::kWaitMs));
        const QString path = complete.first().first().toString();
        QVERIFY(QFileInfo::exists(path));
        // cancel() also deletes a package that is already complete, so it must not be used as
        // plain tidying up when the file is still needed.
        downloader.cancel();
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY(!downloader.verify());
    }

    // The inner scopes run the destructor at a known point, first after a completed download and
    // then in the middle of one.
    void destructionKeepsOnlyACompletedPackage()
    {
        const UpdateInfo done = servePackage("/dl/kept.deb", HttpsTestServer::patternBytes(1000));
        QString kept;
        {
            UpdateDownloader downloader;
            QSignalSpy complete(&downloader, &UpdateDownloader::downloadComplete);
            downloader.start(done);
            QVERIFY(complete.wait(pk::test::kWaitMs));
            kept = complete.first().first().toString();
        }
        // Must be checked before the next start(), which clears the folder.
        QVERIFY(QFileInfo::exists(kept));

        const UpdateInfo running = serveHalf("/dl/unfinished.deb");
        {
            UpdateDownloader downloader;
            downloader.start(running);
            QTRY_COMPARE(QFileInfo(folder() + QStringLiteral("/unfinished.deb.part")).size(), qint64(512));
        }
        // The empty list proves two things: the destructor removed the unfinished part file, and
        // the second start() had removed kept.deb.
        QCOMPARE(pk::test::filesIn(folder()), QStringList());
    }

    void aFolderThatCannotBeMadeFails()
    {
        QTemporaryDir root;
        // A regular file stands where a folder would be needed. Creating a folder below it fails
        // for any user, even for root, whom missing permissions would not stop.
        QFile blocker(root.filePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QByteArray saved = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", QFile::encodeName(blocker.fileName() + QStringLiteral("/cache")));
        // The package itself is in order, so the folder is the only reason left for the failure.
        const UpdateInfo info = servePackage("/dl/nofolder.deb", "abc");
        UpdateDownloader downloader;
        QSignalSpy failed(&downloader, &UpdateDownloader::downloadFailed);
        const int before = server->requestCount();
        downloader.start(info);
        // Restored before the first comparison, because a failing one returns at once and would
        // leave the broken cache path to later tests.
        qputenv("XDG_CACHE_HOME", saved);
        // Reported inside start(), like a refused address.
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().toString(), QStringLiteral("Failed to write update file"));
        QCOMPARE(downloader.filePath(), QString());
        QTest::qWait(20);
        // The folder is prepared before the request is sent, so the server hears nothing when that
        // fails.
        QCOMPARE(server->requestCount(), before);
    }
};

PK_TEST_CLASS(TestUpdateDownloader)
#include "tst_updatedownloader.moc"
