// The update checker against the loopback HTTPS server: the request it
// sends, every outcome of a check, the schedule and the safety rules.
#include "updatetestenv.h"

#include "update/updatechecker.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

using pk::test::HttpsTestServer;
using namespace pk::update;

namespace {

// Stands for a well-formed SHA-256, 64 hex digits, in the feeds below. No package is fetched here,
// so it need not match any file. The rows with a bad digest are cut or altered from it.
const QString kSha = pk::test::sha256Of("package");

// A checker that asks the test server for path.
std::unique_ptr<UpdateChecker> checkerFor(HttpsTestServer &server, const QByteArray &path)
{
    // setFeed() replaces the feed the constructor chose, so the environment variable plays no part
    // in tests that use this helper. The unique_ptr lets a test destroy the checker in the middle
    // of a check.
    auto checker = std::make_unique<UpdateChecker>();
    checker->setFeed({QStringLiteral("Custom"), server.url(QString::fromLatin1(path))});
    return checker;
}

// Finds a timer by its object name among the checker's children and gives null when no child has
// that name. The names are therefore a contract: renaming a timer in the checker breaks the
// schedule tests.
QTimer *timerOf(UpdateChecker &checker, const char *name)
{
    return checker.findChild<QTimer *>(QLatin1String(name));
}

} // namespace

// All tests share one server, whose request count grows over the whole run. Tests that count
// requests therefore read requestCount() first and compare with that value, and most responses get
// a path of their own. Settings and environment are reset before each test by init().
class TestUpdateChecker : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<HttpsTestServer> server;

private Q_SLOTS:
    void initTestCase()
    {
        pk::test::prepareUpdateTests();
        server = std::make_unique<HttpsTestServer>();
        // When initTestCase() fails, Qt Test runs none of the test functions, so the others may
        // use the server without checking it.
        QVERIFY(server->isListening());
    }
    void cleanupTestCase() { server.reset(); }
    // Qt Test calls this before each test function and also before each data row. A skipped
    // version or a last check time stored by one row is thus gone before the next one, which the
    // checks for a missing "update/lastCheck" rely on.
    void init()
    {
        QSettings().clear();
        // Also drops a value inherited from the shell that started the tests, since the checker's
        // constructor would pick it up.
        qunsetenv("PELKAMOR_UPDATE_FEED");
    }

    void customFeedRequestHeaders()
    {
        server->setResponse("/f.json", pk::test::okResponse(pk::test::feedJson("1.0.0", "https://h/p.deb", kSha)));
        // The blanks on both sides must be trimmed: the feed's URL is compared with the plain
        // address below.
        qputenv("PELKAMOR_UPDATE_FEED", "  " + server->url(QStringLiteral("/f.json")).toEncoded() + "  ");
        UpdateChecker checker;
        // The constructor has already read the variable. Removing it before the first comparison,
        // which may return early, keeps it away from other checkers.
        qunsetenv("PELKAMOR_UPDATE_FEED");
        QCOMPARE(checker.feed().name, QStringLiteral("Custom"));
        QCOMPARE(checker.feed().url, server->url(QStringLiteral("/f.json")));
        // A new checker counts as up to date before it has asked anything, so this state alone
        // does not prove that a check took place.
        QCOMPARE(checker.state(), UpdateState::UpToDate);

        QSignalSpy upToDate(&checker, &UpdateChecker::upToDate);
        const int before = server->requestCount();
        // One second of slack allows for a stored time without milliseconds. A check at
        // 12:00:00.400 may come back as 12:00:00, which is still later than 11:59:59.400.
        const QDateTime started = QDateTime::currentDateTimeUtc().addSecs(-1);
        checker.checkNow();
        // The state changes inside checkNow() itself. The answer can only arrive once wait() runs
        // the event loop.
        QCOMPARE(checker.state(), UpdateState::Checking);
        QVERIFY(upToDate.wait(pk::test::kWaitMs));
        QCOMPARE(upToDate.first().first().toString(), QStringLiteral("1.0.0"));

        // Drops the requests of earlier tests, so exactly one new request must remain.
        const QList<HttpsTestServer::Request> requests = server->requests().mid(before);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().method, QByteArray("GET"));
        QCOMPARE(requests.first().path, QByteArray("/f.json"));
        QCOMPARE(requests.first().header("User-Agent"), QByteArray("PelkamorOrlenta/1.0.0"));
        QCOMPARE(requests.first().header("Cache-Control"), QByteArray("no-cache"));

        const QDateTime lastCheck = QSettings().value(QStringLiteral("update/lastCheck")).toDateTime();
        QVERIFY(lastCheck.isValid());
        // Comparing two QDateTime values compares moments and ignores how they are expressed, so a
        // local time would pass the next check. The UTC form needs a check of its own.
        QCOMPARE(lastCheck.timeSpec(), Qt::UTC);
        QVERIFY(lastCheck >= started);
    }

    void blanksGiveTheStablePath()
    {
        server->setResponse("/orlenta/stable/latest.json", pk::test::okResponse(pk::test::feedJson("0.9", "", "")));
        // A value of blanks alone counts as no value, and the checker falls back to the stable
        // channel. The feed served here has no package address or digest, which is accepted
        // because 0.9 is not newer than the running version.
        qputenv("PELKAMOR_UPDATE_FEED", "    ");
        UpdateChecker checker;
        qunsetenv("PELKAMOR_UPDATE_FEED");
        QCOMPARE(checker.feed().name, QStringLiteral("Stable"));
        QCOMPARE(checker.feed().url, feedUrl(Channel::Stable));

        // The same address on the loopback server, so nothing leaves the machine.
        QUrl local = checker.feed().url;
        // Only host and port are exchanged. Scheme and path stay as the checker built them, so the
        // request below shows the real path.
        local.setHost(QStringLiteral("127.0.0.1"));
        local.setPort(server->port());
        checker.setFeed({checker.feed().name, local});
        QSignalSpy upToDate(&checker, &UpdateChecker::upToDate);
        checker.checkNow();
        QVERIFY(upToDate.wait(pk::test::kWaitMs));
        QCOMPARE(upToDate.first().first().toString(), QStringLiteral("0.9"));
        // The path is spelled out here because the comparison with feedUrl() above would still
        // hold if feedUrl() itself changed.
        QCOMPARE(server->requests().last().path, QByteArray("/orlenta/stable/latest.json"));
    }

    // Each row describes a response, an optional skipped version and the expected end. A generated
    // value of -1 means the given body is sent, otherwise that many bytes are produced. A
    // contentLength of -1 is the ordinary case and -2 announces no length. For a failure, an empty
    // text accepts any error that is not empty.
    void outcomes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<qint64>("generated");
        QTest::addColumn<qint64>("contentLength");
        QTest::addColumn<QString>("skipped");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("lastCheckWritten");
        // The messages are compared word for word, so a change of wording in the checker has to be
        // made here too.
        const QString insecure = QStringLiteral("Refusing an insecure (http://) update address: http://h/p.deb. "
                                                "Updates are only fetched over HTTPS.");
        const QString noDigest = QStringLiteral("The update feed does not give a valid SHA-256 for the package.");
        const QString parse = QStringLiteral("Failed to parse update feed");
        const auto feed = [](const char *version, const char *url, const QString &sha) {
            return pk::test::feedJson(QLatin1String(version), QLatin1String(url), sha);
        };
        QTest::newRow("the running version") << 200 << feed("1.0.0", "https://h/p.deb", kSha) << qint64(-1)
                                              << qint64(-1) << "" << "upToDate" << "1.0.0" << true;
        QTest::newRow("an older version") << 200 << feed("0.9", "https://h/p.deb", kSha) << qint64(-1) << qint64(-1)
                                          << "" << "upToDate" << "0.9" << true;
        // The version is compared before the address and the digest are judged: this entry has an
        // http address and no digest, yet 0.9.9 is older than 1.0.0 and the check ends as up to
        // date.
        QTest::newRow("an older version is never refused")
            << 200 << feed("0.9.9", "http://h/p.deb", "") << qint64(-1) << qint64(-1) << "" << "upToDate" << "0.9.9"
            << true;
        QTest::newRow("a newer version") << 200 << feed("1.0.1", "https://h/p.deb", kSha) << qint64(-1) << qint64(-1)
                                         << "" << "available" << "1.0.1" << true;
        QTest::newRow("upper-case digest") << 200 << feed("2.0", "https://h/p.deb", kSha.toUpper()) << qint64(-1)
                                           << qint64(-1) << "" << "available" << "2.0" << true;
        // A skipped version ends as up to date, and the signal still carries the newer version
        // 1.0.1 from the feed.
        QTest::newRow("the skipped version") << 200 << feed("1.0.1", "https://h/p.deb", kSha) << qint64(-1)
                                             << qint64(-1) << "1.0.1" << "upToDate" << "1.0.1" << true;
        // The skipped version is matched as exact text. A stored "v1.0.1" does not hide "1.0.1",
        // and in the next row a capital B is enough to make a difference.
        QTest::newRow("skipped with a leading v") << 200 << feed("1.0.1", "https://h/p.deb", kSha) << qint64(-1)
                                                  << qint64(-1) << "v1.0.1" << "available" << "1.0.1" << true;
        QTest::newRow("skipped in another case") << 200 << feed("1.0.1-beta", "https://h/p.deb", kSha) << qint64(-1)
                                                 << qint64(-1) << "1.0.1-Beta" << "available" << "1.0.1-beta" << true;
        // From here on the checks fail, and a failed check must not write the time of the last
        // check.
        QTest::newRow("a newer package over http") << 200 << feed("1.0.1", "http://h/p.deb", kSha) << qint64(-1)
                                                   << qint64(-1) << "" << "failed" << insecure << false;
        QTest::newRow("a newer package without digest") << 200 << feed("1.0.1", "https://h/p.deb", "") << qint64(-1)
                                                        << qint64(-1) << "" << "failed" << noDigest << false;
        // One digit short of the 64 that a SHA-256 has.
        QTest::newRow("a digest of 63 digits") << 200 << feed("1.0.1", "https://h/p.deb", kSha.left(63))
                                               << qint64(-1) << qint64(-1) << "" << "failed" << noDigest << false;
        // Replacing one character keeps the length at 64, so a test of the length alone would let
        // this digest pass.
        QTest::newRow("a digest that is not hex")
            << 200 << feed("1.0.1", "https://h/p.deb", QString(kSha).replace(5, 1, QLatin1Char('z'))) << qint64(-1)
            << qint64(-1) << "" << "failed" << noDigest << false;
        // The digest is judged before the skipped version. Without one the check fails, even
        // though the user has skipped exactly this version.
        QTest::newRow("the skipped version without digest")
            << 200 << feed("1.0.1", "https://h/p.deb", "") << qint64(-1) << qint64(-1) << "1.0.1" << "failed"
            << noDigest << false;
        QTest::newRow("an array") << 200 << QByteArray("[1]") << qint64(-1) << qint64(-1) << "" << "failed" << parse
                                  << false;
        QTest::newRow("no version") << 200 << QByteArray("{}") << qint64(-1) << qint64(-1) << "" << "failed" << parse
                                    << false;
        QTest::newRow("a version as a number") << 200 << QByteArray("{\"version\":2}") << qint64(-1) << qint64(-1)
                                               << "" << "failed" << parse << false;
        QTest::newRow("not JSON") << 200 << QByteArray("<html>busy</html>") << qint64(-1) << qint64(-1) << ""
                                  << "failed" << parse << false;
        // The error text comes from the network layer, so the row leaves it open.
        QTest::newRow("a 404") << 404 << QByteArray("gone") << qint64(-1) << qint64(-1) << "" << "failed" << ""
                               << false;
        // 65537 bytes, one more than the limit of 65536.
        QTest::newRow("a body over 64 KiB") << 200 << QByteArray() << qint64(64 * 1024 + 1) << qint64(-1) << ""
                                            << "failed" << "The update feed is too large." << false;
        // No length is announced for these 204800 bytes, so the limit has to work on the bytes
        // that arrive and not on a header.
        QTest::newRow("a large body of unknown size") << 200 << QByteArray() << qint64(200 * 1024) << qint64(-2) << ""
                                                      << "failed" << "The update feed is too large." << false;
        // The limit itself is allowed: 65536 bytes get past the size check and fail later, because
        // the generated bytes are not a feed.
        QTest::newRow("a body of exactly 64 KiB")
            << 200 << QByteArray() << qint64(64 * 1024) << qint64(-1) << "" << "failed" << parse << false;
        // The connection ends after 11 of the 500 announced bytes. This must count as a network
        // failure and not reach the parser, whose message would be different.
        QTest::newRow("closed mid-transfer") << 200 << QByteArray("{\"version\":") << qint64(-1) << qint64(500) << ""
                                             << "failed" << "" << false;
    }
    // Runs one check for each row and requires exactly one of the three result signals, the
    // matching state and the right trace in the settings.
    void outcomes()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(qint64, generated);
        QFETCH(qint64, contentLength);
        QFETCH(QString, skipped);
        QFETCH(QString, outcome);
        QFETCH(QString, text);
        QFETCH(bool, lastCheckWritten);

        // Row names contain blanks, so they are percent-encoded to form a path. A path per row
        // keeps the responses apart.
        const QByteArray path = "/outcome/" + QByteArray(QTest::currentDataTag()).toPercentEncoding();
        HttpsTestServer::Response response;
        response.status = status;
        response.body = body;
        response.generatedBytes = generated;
        response.contentLength = contentLength;
        server->setResponse(path, response);
        // Rows without a skipped version leave the key out altogether instead of storing an empty
        // text.
        if (!skipped.isEmpty())
            QSettings().setValue(QStringLiteral("update/skippedVersion"), skipped);

        std::unique_ptr<UpdateChecker> checker = checkerFor(*server, path);
        // The spies must exist before checkNow(), because the change to Checking is signalled
        // during that call.
        QSignalSpy available(checker.get(), &UpdateChecker::updateAvailable);
        QSignalSpy upToDate(checker.get(), &UpdateChecker::upToDate);
        QSignalSpy failed(checker.get(), &UpdateChecker::updateCheckFailed);
        QSignalSpy states(checker.get(), &UpdateChecker::stateChanged);
        checker->checkNow();
        // Waiting for the sum ends the wait on any outcome, so a wrong signal shows up at once
        // below instead of as a timeout.
        QTRY_COMPARE(available.size() + upToDate.size() + failed.size(), 1);
        // Nothing more follows.
        QTest::qWait(20);
        QCOMPARE(available.size() + upToDate.size() + failed.size(), 1);

        // Holds for the failed rows; the two other branches replace it.
        UpdateState end = UpdateState::Failed;
        if (outcome == QLatin1String("available")) {
            QCOMPARE(available.size(), 1);
            const auto info = available.first().first().value<UpdateInfo>();
            QCOMPARE(info.version, text);
            QCOMPARE(info.url, QUrl(QStringLiteral("https://h/p.deb")));
            end = UpdateState::UpdateAvailable;
        } else if (outcome == QLatin1String("upToDate")) {
            QCOMPARE(upToDate.size(), 1);
            QCOMPARE(upToDate.first().first().toString(), text);
            end = UpdateState::UpToDate;
        } else {
            QCOMPARE(failed.size(), 1);
            const QString error = failed.first().first().toString();
            if (text.isEmpty())
                QVERIFY2(!error.isEmpty(), "a network failure gives the reply's error text");
            else
                QCOMPARE(error, text);
        }
        QCOMPARE(checker->state(), end);
        // Even a check that ends as up to date gives two changes, from UpToDate to Checking and
        // back again.
        QCOMPARE(states.size(), 2);
        QCOMPARE(states.at(0).first().value<UpdateState>(), UpdateState::Checking);
        QCOMPARE(states.at(1).first().value<UpdateState>(), end);
        // init() has cleared the settings, so a key found here was written by this check.
        QCOMPARE(QSettings().contains(QStringLiteral("update/lastCheck")), lastCheckWritten);
    }

    // The address is refused inside checkNow(), so the failure can be counted without running the
    // event loop.
    void anInsecureFeedFailsBeforeAnyRequest()
    {
        qputenv("PELKAMOR_UPDATE_FEED",
                "http://127.0.0.1:" + QByteArray::number(server->port()) + "/f.json");
        UpdateChecker checker;
        qunsetenv("PELKAMOR_UPDATE_FEED");
        QSignalSpy failed(&checker, &UpdateChecker::updateCheckFailed);
        QSignalSpy states(&checker, &UpdateChecker::stateChanged);
        const int before = server->requestCount();
        checker.checkNow();
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().toString(),
                 QStringLiteral("Refusing an insecure (http://) update address: http://127.0.0.1:%1/f.json. "
                                "Updates are only fetched over HTTPS.")
                     .arg(server->port()));
        // A single change: the checker goes straight to Failed and never passes through Checking.
        QCOMPARE(states.size(), 1);
        QCOMPARE(checker.state(), UpdateState::Failed);
        // A second refusal changes no state but is reported again.
        checker.checkNow();
        QCOMPARE(failed.size(), 2);
        QCOMPARE(states.size(), 1);
        QTest::qWait(50);
        QCOMPARE(server->requestCount(), before);
    }

    // The scheme is that of the redirect's target. The first request goes over https in both rows.
    void redirects_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<bool>("followed");
        QTest::newRow("https to http is refused") << "http" << false;
        QTest::newRow("https to https is followed") << "https" << true;
    }
    void redirects()
    {
        QFETCH(QString, scheme);
        QFETCH(bool, followed);
        // The target gives the running version, so a redirect that is followed ends in upToDate.
        server->setResponse("/redirect/target.json", pk::test::okResponse(pk::test::feedJson("1.0.0", "", "")));
        HttpsTestServer::Response redirect;
        redirect.status = 302;
        redirect.headers.append({"Location", scheme.toLatin1() + "://127.0.0.1:" + QByteArray::number(server->port())
                                                 + "/redirect/target.json"});
        const QByteArray from = "/redirect/" + scheme.toLatin1();
        server->setResponse(from, redirect);
        std::unique_ptr<UpdateChecker> checker = checkerFor(*server, from);
        QSignalSpy upToDate(checker.get(), &UpdateChecker::upToDate);
        QSignalSpy failed(checker.get(), &UpdateChecker::updateCheckFailed);
        const int before = server->requestCount();
        checker->checkNow();
        QTRY_COMPARE(upToDate.size() + failed.size(), 1);
        QCOMPARE(upToDate.size(), followed ? 1 : 0);
        if (!followed) {
            QVERIFY(!failed.first().first().toString().isEmpty());
            // One request, the one answered with the redirect. The target was not asked for.
            QCOMPARE(server->requestCount(), before + 1);
            QVERIFY(!QSettings().contains(QStringLiteral("update/lastCheck")));
        }
    }

    // The silent response never answers, so the short transfer timeout of 300 ms is what ends the
    // check. It is set before checkNow() so that it applies to this request.
    void aStalledFeedTimesOutAndASecondCheckIsIgnored()
    {
        HttpsTestServer::Response silent;
        silent.silent = true;
        server->setResponse("/stall.json", silent);
        std::unique_ptr<UpdateChecker> checker = checkerFor(*server, "/stall.json");
        checker->setTransferTimeout(300);
        QSignalSpy failed(checker.get(), &UpdateChecker::updateCheckFailed);
        QSignalSpy upToDate(checker.get(), &UpdateChecker::upToDate);
        const int before = server->requestCount();
        checker->checkNow();
        // Once the request has reached the server the first check is surely running, and the next
        // checkNow() falls into it.
        QTRY_COMPARE(server->requestCount(), before + 1);
        checker->checkNow();
        QCOMPARE(checker->state(), UpdateState::Checking);
        QVERIFY(failed.wait(pk::test::kWaitMs));
        QVERIFY(!failed.first().first().toString().isEmpty());
        // The ignored call sent no request of its own, and the one failure below belongs to the
        // first check.
        QCOMPARE(server->requestCount(), before + 1);
        QCOMPARE(failed.size(), 1);
        QCOMPARE(upToDate.size(), 0);
        QCOMPARE(checker->state(), UpdateState::Failed);
        QVERIFY(!QSettings().contains(QStringLiteral("update/lastCheck")));
    }

    void destroyingARunningCheckSignalsNothing()
    {
        HttpsTestServer::Response silent;
        silent.silent = true;
        server->setResponse("/stall-destroy.json", silent);
        auto checker = checkerFor(*server, "/stall-destroy.json");
        bool signalled = false;
        connect(checker.get(), &UpdateChecker::updateCheckFailed, this, [&signalled] { signalled = true; });
        const int before = server->requestCount();
        checker->checkNow();
        // Makes sure the checker is destroyed with a request under way and not before it was sent.
        QTRY_COMPARE(server->requestCount(), before + 1);
        checker.reset();
        // Gives events still queued at the destruction time to arrive and set the flag.
        QTest::qWait(50);
        QVERIFY(!signalled);
    }

    // Both timers belong to the checker and are read directly, so nobody has to wait for a minute
    // or a day.
    void scheduleTimers()
    {
        UpdateChecker checker;
        QTimer *first = timerOf(checker, "update.firstCheck");
        QTimer *period = timerOf(checker, "update.period");
        QVERIFY(first && period);
        QVERIFY(!checker.isScheduled());
        checker.setSchedule(makeSchedule(true, true));
        QVERIFY(checker.isScheduled());
        QVERIFY(first->isActive());
        QVERIFY(first->isSingleShot());
        // Intervals are in milliseconds: 60000 is one minute, and 86400000 below is 24 * 60 * 60 *
        // 1000, one day.
        QCOMPARE(first->interval(), 60000);
        // The period timer already has its interval but stays still until the first check is due,
        // as the next test shows.
        QVERIFY(!period->isActive());
        QCOMPARE(period->interval(), 86400000);
        checker.setSchedule(makeSchedule(true, false));
        QVERIFY(!checker.isScheduled());
        QVERIFY(!first->isActive());
        QVERIFY(!period->isActive());
    }

    void aScheduledCheckRunsAndThePeriodFollows()
    {
        server->setResponse("/scheduled.json", pk::test::okResponse(pk::test::feedJson("1.0.0", "", "")));
        std::unique_ptr<UpdateChecker> checker = checkerFor(*server, "/scheduled.json");
        QSignalSpy upToDate(checker.get(), &UpdateChecker::upToDate);
        // The first check comes after 10 ms. The period of one hour is far too long to fire during
        // the test, so the check seen here is the first one.
        checker->setSchedule({true, 10, 3600000});
        QVERIFY(upToDate.wait(pk::test::kWaitMs));
        QTimer *period = timerOf(*checker, "update.period");
        QVERIFY(period->isActive());
        QCOMPARE(period->interval(), 3600000);
        // The single-shot timer has done its work by now, so it is the period timer that keeps the
        // checker scheduled.
        QVERIFY(checker->isScheduled());

        // Turning the schedule off stops the timers and lets a running check end.
        HttpsTestServer::Response slow;
        slow.silent = true;
        server->setResponse("/scheduled-slow.json", slow);
        checker->setFeed({QStringLiteral("Custom"), server->url(QStringLiteral("/scheduled-slow.json"))});
        checker->setTransferTimeout(300);
        QSignalSpy failed(checker.get(), &UpdateChecker::updateCheckFailed);
        // Setting a schedule again starts over with the first delay, although the period timer was
        // waiting for its hour.
        checker->setSchedule({true, 10, 3600000});
        // The check must be running before the schedule is turned off. Otherwise the stopped timer
        // would never start it and no failure would follow.
        QTRY_COMPARE(checker->state(), UpdateState::Checking);
        checker->setSchedule(makeSchedule(false, false));
        QVERIFY(!checker->isScheduled());
        QVERIFY(failed.wait(pk::test::kWaitMs));
        // The end of the check must not start the period timer again.
        QVERIFY(!checker->isScheduled());
    }
};

PK_TEST_CLASS(TestUpdateChecker)
#include "tst_updatechecker.moc"
