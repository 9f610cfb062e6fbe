// The updater's pure rules: version order, the address policy, reading feed
// documents, the schedule and feed records, package file names and the
// Windows installer command.
#include "updatetestenv.h"

#include "platform/updatepackage.h"
#include "update/updatedownloader.h"
#include "update/updateinfo.h"

#include <QTest>

using namespace pk::update;

// Checks the updater's rules as plain function calls: a slot passes in text or flags and compares
// the result, and nothing is fetched. Where a rule has many cases, a _data function fills a table
// of named rows and QTest runs the slot of the same name once per row, reading the columns by
// name. Messages, intervals and feed addresses are compared literally, so changing one in the
// updater means changing it here. The slots share no objects; the one process-wide setting they
// change is PELKAMOR_UPDATE_FEED, which is cleared again before its results are compared.
PK_WINDOW_TEST_ENVIRONMENT

class TestUpdateInfo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest runs this once before the other slots. It also clears PELKAMOR_UPDATE_FEED, so a value
    // from the developer's shell does not reach the tests.
    void initTestCase() { pk::test::prepareUpdateTests(); }

    // The expected column is the sign of a against b. Each pair is listed in one direction only,
    // because the slot also compares it swapped.
    void compareVersionsOrders_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("expected");
        QTest::newRow("missing parts count as 0") << "1.2" << "1.2.0" << 0;
        // As text, "1.10" would sort before "1.9"; as numbers, 10 is above 9.
        QTest::newRow("parts compare as numbers") << "1.10" << "1.9" << 1;
        QTest::newRow("alpha before beta") << "2.0.0-alpha" << "2.0.0-beta.3" << -1;
        QTest::newRow("beta before rc") << "2.0.0-beta.3" << "2.0.0-rc1" << -1;
        QTest::newRow("rc before the release") << "2.0.0-rc1" << "2.0.0" << -1;
        // Only the kind of tag ranks, so two betas of the same core version are equal and neither
        // is newer than the other.
        QTest::newRow("tag numbers do not count") << "2.0.0-beta.1" << "2.0.0-beta.2" << 0;
        QTest::newRow("unknown tag below alpha") << "1.0.0-dev" << "1.0.0-alpha" << -1;
        // "v2" is not a number and counts as 0, so this compares 0.0 with 1.0.
        QTest::newRow("a v prefix reads as 0") << "v2.0" << "1.0" << -1;
        QTest::newRow("newer minor") << "1.0.1" << "1.0.0" << 1;
        // The empty middle part stays in place as 0, giving 1.0.2. Dropping it would give 1.2,
        // which is higher.
        QTest::newRow("empty parts kept") << "1..2" << "1.0.2" << 0;
        // "Beta" is not recognised and ranks as an unknown tag, below alpha. Ignoring case would
        // turn the result into 1.
        QTest::newRow("tags are case-sensitive") << "1.0-Beta" << "1.0-alpha" << -1;
        QTest::newRow("core decides before the tag") << "1.1-alpha" << "1.0" << 1;
        QTest::newRow("both empty") << "" << "" << 0;
    }
    void compareVersionsOrders()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, expected);
        QCOMPARE(compareVersions(a, b), expected);
        // Swapping the arguments must flip the sign, which catches a rule applied to one side
        // only. Equal pairs stay at 0.
        QCOMPARE(compareVersions(b, a), -expected);
        UpdateInfo info;
        info.version = a;
        // The comparison is strict: an equal version is not newer, so the rows expecting 0 must
        // give false.
        QCOMPARE(info.isNewerThan(b), expected > 0);
    }

    // An empty expected text means the address is accepted. Otherwise the column holds the whole
    // refusal, with the address in it.
    void checkUpdateUrlPolicy_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("expected");
        QTest::newRow("https") << "https://a.example/f.json" << "";
        // QUrl lower-cases the scheme when it parses, so this is the same scheme as https.
        QTest::newRow("upper-case scheme") << "HTTPS://a.example/f" << "";
        QTest::newRow("loopback with port") << "https://127.0.0.1:8443/f.json" << "";
        QTest::newRow("http") << "http://a.example/f.json"
                              << "Refusing an insecure (http://) update address: http://a.example/f.json. "
                                 "Updates are only fetched over HTTPS.";
        QTest::newRow("ftp") << "ftp://a.example/f"
                             << "Unsupported update address (only https:// is allowed): ftp://a.example/f";
        // The third slash starts the path, so the host is empty and the https scheme alone is not
        // enough.
        QTest::newRow("no host") << "https:///f.json" << "The update address is not a valid URL: https:///f.json";
        // With no host, this gets the invalid-URL message and not the unsupported-scheme one that
        // ftp with a host gets.
        QTest::newRow("a local file") << "file:///tmp/f.json"
                                      << "The update address is not a valid URL: file:///tmp/f.json";
        QTest::newRow("empty") << "" << "The update address is not a valid URL: ";
    }
    void checkUpdateUrlPolicy()
    {
        QFETCH(QString, address);
        QFETCH(QString, expected);
        QCOMPARE(checkUpdateUrl(QUrl(address)), expected);
    }

    // Rows for refused documents expect an empty version and digest, size 0 and false, because the
    // slot compares the fields whether or not the document is accepted.
    void fromJsonReadsFeeds_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("version");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("sha256");
        QTest::addColumn<bool>("mandatory");
        QTest::newRow("an array") << QByteArray("[1]") << false << "" << qint64(0) << "" << false;
        QTest::newRow("no version") << QByteArray("{}") << false << "" << qint64(0) << "" << false;
        QTest::newRow("version as a number") << QByteArray("{\"version\":2}") << false << "" << qint64(0) << ""
                                             << false;
        QTest::newRow("not JSON") << QByteArray("<html>") << false << "" << qint64(0) << "" << false;
        QTest::newRow("empty") << QByteArray() << false << "" << qint64(0) << "" << false;
        // A wrong type in an optional field does not refuse the document; the field just keeps its
        // default. Only a missing or non-text version does that among the object rows.
        QTest::newRow("size as text reads 0") << QByteArray("{\"version\":\"1.0.1\",\"size\":\"12\"}") << true
                                              << "1.0.1" << qint64(0) << "" << false;
        // The unknown "extra" key is ignored. The digest comes back as written: reading neither
        // checks its length nor changes its case.
        QTest::newRow("every field")
            << QByteArray("{\"version\":\"2.0\",\"size\":1234,\"sha256\":\"AB\",\"mandatory\":true,\"extra\":1}")
            << true << "2.0" << qint64(1234) << "AB" << true;
        QTest::newRow("mandatory as text is false")
            << QByteArray("{\"version\":\"2.0\",\"mandatory\":\"true\"}") << true << "2.0" << qint64(0) << ""
            << false;
        // 1.5 is not a whole number of bytes, so it reads as 0 and is not rounded to 1 or 2.
        QTest::newRow("fractional size reads 0") << QByteArray("{\"version\":\"2.0\",\"size\":1.5}") << true << "2.0"
                                                 << qint64(0) << "" << false;
    }
    void fromJsonReadsFeeds()
    {
        QFETCH(QByteArray, document);
        QFETCH(bool, accepted);
        QFETCH(QString, version);
        QFETCH(qint64, size);
        QFETCH(QString, sha256);
        QFETCH(bool, mandatory);
        // Starts as the opposite of the expected value, so the row passes only if fromJson writes
        // the flag itself, on success as well as on failure.
        bool ok = !accepted;
        const UpdateInfo info = UpdateInfo::fromJson(document, &ok);
        QCOMPARE(ok, accepted);
        QCOMPARE(info.version, version);
        QCOMPARE(info.size, size);
        QCOMPARE(info.sha256, sha256);
        QCOMPARE(info.mandatory, mandatory);
    }

    void fromJsonReadsDateUrlAndNotes()
    {
        const UpdateInfo info = UpdateInfo::fromJson(
            "{\"version\":\"1.1\",\"date\":\"2026-11-02T10:00:00Z\",\"url\":\"https://h/dl/a b.deb\","
            "\"notes\":\"Faster.\",\"date2\":3}");
        // The trailing Z means UTC. Reading the text as local time would give another instant on a
        // machine in another time zone.
        QCOMPARE(info.date, QDateTime(QDate(2026, 11, 2), QTime(10, 0), Qt::UTC));
        QCOMPARE(info.url.host(), QStringLiteral("h"));
        // path() returns decoded text, so the space reads back as a space even though the address
        // is encoded when sent.
        QCOMPARE(info.url.path(), QStringLiteral("/dl/a b.deb"));
        QCOMPARE(info.notes, QStringLiteral("Faster."));
        const UpdateInfo noDate = UpdateInfo::fromJson("{\"version\":\"1.1\",\"date\":12}");
        // A number in place of the date text leaves the date invalid, which callers can test for.
        QVERIFY(!noDate.date.isValid());
        QVERIFY(noDate.url.isEmpty());
    }

    // UpdateInfo has to fit in a QVariant for signal spies and queued connections to carry it, and
    // the copy must keep its fields.
    void infoTravelsAsAMetaType()
    {
        UpdateInfo info;
        info.version = QStringLiteral("3.0");
        info.mandatory = true;
        const QVariant value = QVariant::fromValue(info);
        QCOMPARE(value.value<UpdateInfo>().version, QStringLiteral("3.0"));
        QVERIFY(value.value<UpdateInfo>().mandatory);
        QVERIFY(QMetaType::fromType<UpdateState>().isValid());
    }

    void schedules()
    {
        const UpdateSchedule on = makeSchedule(true, true);
        QCOMPARE(on.enabled, true);
        // One minute before the first check, then one day between checks: 24 * 60 * 60 * 1000 =
        // 86400000 ms.
        QCOMPARE(on.firstCheckDelayMs, 60000);
        QCOMPARE(on.intervalMs, 86400000);
        // Both flags must be true to enable the schedule. The other three combinations must also
        // leave both times at 0.
        for (const auto &[allowed, autoCheck] : {std::pair{true, false}, {false, true}, {false, false}}) {
            const UpdateSchedule off = makeSchedule(allowed, autoCheck);
            QCOMPARE(off.enabled, false);
            QCOMPARE(off.firstCheckDelayMs, 0);
            QCOMPARE(off.intervalMs, 0);
        }
    }

    void feedsOfChannels()
    {
        QCOMPARE(channelKey(Channel::Stable), QStringLiteral("stable"));
        QCOMPARE(channelKey(Channel::Beta), QStringLiteral("beta"));
        QCOMPARE(channelKey(Channel::Dev), QStringLiteral("dev"));
        // A number outside the three channels falls back to Stable, here and in feedForChannel
        // below.
        QCOMPARE(channelKey(Channel(7)), QStringLiteral("stable"));
        QCOMPARE(feedUrl(Channel::Beta), QUrl(QStringLiteral("https://updates.pelkamor.com/orlenta/beta/latest.json")));
        QCOMPARE(feedForChannel(Channel::Dev).name, QStringLiteral("Dev"));
        QCOMPARE(feedForChannel(Channel::Dev).url.path(), QStringLiteral("/orlenta/dev/latest.json"));
        QCOMPARE(feedForChannel(Channel(9)).name, QStringLiteral("Stable"));
        // The built-in feeds must pass the same address policy as any other, or the updater would
        // refuse its own defaults.
        for (const Channel channel : {Channel::Stable, Channel::Beta, Channel::Dev})
            QCOMPARE(checkUpdateUrl(feedUrl(channel)), QString());
    }

    // A null array stands for an unset variable; the blanks row sets one that holds only spaces.
    // Both must give the Stable feed.
    void defaultFeedFollowsTheVariable_data()
    {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("url");
        QTest::newRow("unset") << QByteArray() << "Stable" << "https://updates.pelkamor.com/orlenta/stable/latest.json";
        QTest::newRow("blanks only") << QByteArray("   ") << "Stable"
                                     << "https://updates.pelkamor.com/orlenta/stable/latest.json";
        QTest::newRow("trimmed, nothing appended")
            << QByteArray("  https://127.0.0.1:9/f.json  ") << "Custom" << "https://127.0.0.1:9/f.json";
        // defaultFeed does not judge the address. It passes http through, and checkUpdateUrl is
        // what refuses it.
        QTest::newRow("http is kept for the checker to refuse")
            << QByteArray("http://a.example/f.json") << "Custom" << "http://a.example/f.json";
    }
    void defaultFeedFollowsTheVariable()
    {
        QFETCH(QByteArray, variable);
        QFETCH(QString, name);
        QFETCH(QString, url);
        if (variable.isNull())
            qunsetenv("PELKAMOR_UPDATE_FEED");
        else
            qputenv("PELKAMOR_UPDATE_FEED", variable);
        const UpdateFeed feed = defaultFeed();
        // Cleared before the comparisons, because a failing QCOMPARE returns at once and would
        // leave the variable set for later slots.
        qunsetenv("PELKAMOR_UPDATE_FEED");
        QCOMPARE(feed.name, name);
        QCOMPARE(feed.url, QUrl(url));
    }

    void sha256Texts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        const QString digest = pk::test::sha256Of("x");
        QTest::newRow("lower case") << digest << true;
        QTest::newRow("upper case") << digest.toUpper() << true;
        QTest::newRow("63 digits") << digest.left(63) << false;
        QTest::newRow("65 digits") << digest + QLatin1Char('0') << false;
        // Swapping one character keeps the length at 64, so only the check for hex digits can
        // refuse this text.
        QTest::newRow("not hex") << QString(digest).replace(0, 1, QLatin1Char('g')) << false;
        QTest::newRow("empty") << QString() << false;
    }
    void sha256Texts()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(isSha256Text(text), valid);
    }

    // The last path segment is the name when it is plain enough; otherwise the name is built from
    // the version.
    void packageFileNames_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("name");
        QTest::newRow("last segment") << "https://h/dl/Orlenta-1.1.0.deb" << "1.1.0" << "Orlenta-1.1.0.deb";
        QTest::newRow("plus and underscore") << "https://h/dl/orlenta_1.1+b1-1_amd64.deb" << "1.1"
                                             << "orlenta_1.1+b1-1_amd64.deb";
        QTest::newRow("query is not the name") << "https://h/dl/pkg.deb?x=/../y" << "1.1" << "pkg.deb";
        QTest::newRow("ends in a slash") << "https://h/dl/" << "1.1.0" << "pelkamor-update-1.1.0";
        QTest::newRow("no path") << "https://h" << "1.1.0" << "pelkamor-update-1.1.0";
        QTest::newRow("dot dot") << "https://h/dl/.." << "1.1.0" << "pelkamor-update-1.1.0";
        QTest::newRow("hidden name") << "https://h/dl/.profile" << "1.1.0" << "pelkamor-update-1.1.0";
        QTest::newRow("encoded slash") << "https://h/dl/%2F" << "1.1.0" << "pelkamor-update-1.1.0";
        // Decoded, this segment reads a/../b.deb, which would name a path and not a file, so the
        // fallback is used.
        QTest::newRow("encoded slash inside") << "https://h/dl/a%2F..%2Fb.deb" << "1.1.0" << "pelkamor-update-1.1.0";
        QTest::newRow("encoded backslash") << "https://h/dl/a%5Cb.deb" << "1.1.0" << "pelkamor-update-1.1.0";
        QTest::newRow("space") << "https://h/dl/a%20b.deb" << "1.1.0" << "pelkamor-update-1.1.0";
        QTest::newRow("not ASCII") << "https://h/dl/%C3%A9.deb" << "1.1.0" << "pelkamor-update-1.1.0";
        // The fallback replaces each slash of the version with an underscore and keeps the dots:
        // 9/../../x becomes 9_.._.._x.
        QTest::newRow("a version with slashes") << "https://h/dl/" << "9/../../x" << "pelkamor-update-9_.._.._x";
    }
    void packageFileNames()
    {
        QFETCH(QString, url);
        QFETCH(QString, version);
        QFETCH(QString, name);
        UpdateInfo info;
        info.url = QUrl(url, QUrl::TolerantMode);
        info.version = version;
        const QString file = UpdateDownloader::packageFileName(info);
        QCOMPARE(file, name);
        QVERIFY(!file.contains(QLatin1Char('/')));
    }

    void windowsInstallerCommand_data()
    {
        QTest::addColumn<bool>("passive");
        QTest::addColumn<QString>("mode");
        QTest::newRow("quiet") << false << "/quiet";
        QTest::newRow("passive") << true << "/passive";
    }
    void windowsInstallerCommand()
    {
        QFETCH(bool, passive);
        QFETCH(QString, mode);
        const QString package = QStringLiteral("C:\\Users\\a\\pkg.msi");
        // The system folder already ends in a backslash, and the program path must not get a
        // second one. The call only builds the command.
        const pk::platform::InstallerCommand command =
            pk::platform::windowsInstallerCommand(QStringLiteral("C:\\Windows\\System32\\"), package, passive);
        QCOMPARE(command.program, QStringLiteral("C:\\Windows\\System32\\msiexec.exe"));
        // The order matters: msiexec takes the argument after /i as the package. Only the mode
        // differs between the rows.
        QCOMPARE(command.arguments,
                 QStringList({QStringLiteral("/i"), package, mode, QStringLiteral("/norestart")}));
    }
};

PK_TEST_CLASS(TestUpdateInfo)
#include "tst_updateinfo.moc"
