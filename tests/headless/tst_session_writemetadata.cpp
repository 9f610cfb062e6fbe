// write_metadata over real files brought in by the import service: which
// file receives the metadata, what exiftool reads back, failures, virtual
// copies, and the write queued in a batch until its edits are stored.
#include "catalog/catalog.h"
#include "organisefixture.h"
#include "testmain.h"

#include <QFile>
#include <QJsonArray>
#include <QTest>

using namespace pk::headless;
using pk::test::Answer;
namespace catalog = pk::catalog;

namespace {

// Compared word for word with the note in the tool's answer, so a change to that text has to be
// made here as well. It is read as Latin-1; keep it to plain ASCII.
const char *const kNote = "Raw files get an .xmp sidecar beside them; JPEG, TIFF and PNG carry the metadata inside "
                          "(pixels untouched). Virtual copies have no file and are skipped.";

} // namespace

// Each test imports its own small set of files through newShots, calls the tools by name with JSON
// text, and checks the answer. Where a write succeeds, two of the tests also read the file back
// with exiftool, so the result does not rest on the program's own reader. Files are deleted only
// after import, which leaves the catalog with photos whose originals are gone. The batch test
// calls the session directly instead, because it needs the queued result and the batch result
// separately.
class SessionWriteMetadataTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<pk::test::SessionEnvironment> environment;
    // Numbers the setups, so that each test gets a separate name and picture folder.
    int made = 0;

    // The setup owns the session and the catalog that the ids belong to, so it must live as long
    // as they are used. Tests index the ids in the order of the file names they passed.
    struct Shots
    {
        std::unique_ptr<pk::test::SessionSetup> setup;
        QString folder;
        catalog::PhotoIds ids;
    };

    // A failed setup comes back with an empty folder and no ids. QVERIFY cannot be used in a
    // function that returns a value, so each caller checks setup->ok() itself before touching the
    // ids.
    Shots newShots(const QStringList &names)
    {
        Shots shots;
        const QString name = QStringLiteral("write%1").arg(++made);
        shots.setup = std::make_unique<pk::test::SessionSetup>(*environment, name, 0);
        if (!shots.setup->ok())
            return shots;
        shots.folder = environment->path(name + QStringLiteral("/shots"));
        shots.ids = pk::test::importFiles(*shots.setup, shots.folder, names);
        return shots;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // QFAIL leaves initTestCase, and Qt Test then skips the test functions, so a missing
        // exiftool shows up as one clear failure instead of many confusing ones.
        if (pk::test::exiftoolPath().isEmpty())
            QFAIL("exiftool is not installed (scripts/install-deps.sh installs it)");
        environment = std::make_unique<pk::test::SessionEnvironment>();
        QVERIFY(environment->isValid());
    }

    void cleanupTestCase() { environment.reset(); }

    void eachKindGetsItsFile()
    {
        Shots shots = newShots({QStringLiteral("a.jpg"), QStringLiteral("b.png"), QStringLiteral("c.webp"),
                                QStringLiteral("d.dng")});
        QVERIFY2(shots.setup->ok(), qPrintable(shots.setup->error));
        QCOMPARE(shots.ids.size(), 4);
        // A rejected JPEG with no stars reads as rating -1 in XMP.
        Answer answer = pk::test::callTool(
            *shots.setup, QStringLiteral("set_metadata"),
            QStringLiteral("{\"photos\": %1, \"flag\": \"rejected\", \"rating\": 0}").arg(shots.ids.first()));
        QVERIFY2(!answer.error, qPrintable(answer.text));
        // mid(1) leaves out the rejected JPEG, so the PNG, WebP and DNG files get four stars.
        answer = pk::test::callTool(*shots.setup, QStringLiteral("set_metadata"),
                                    QStringLiteral("{\"photos\": %1, \"rating\": 4}")
                                        .arg(pk::test::idList(shots.ids.mid(1))));
        QVERIFY2(!answer.error, qPrintable(answer.text));

        answer = pk::test::callTool(*shots.setup, QStringLiteral("write_metadata"),
                                    QStringLiteral("{\"photos\": %1}").arg(pk::test::idList(shots.ids)));
        QVERIFY2(!answer.error, qPrintable(answer.text));
        QCOMPARE(answer.data.value("written").toInt(), 4);
        QCOMPARE(answer.data.value("note").toString(), QString::fromLatin1(kNote));
        // With nothing to report, the keys are absent altogether rather than present with an empty
        // list or false.
        QVERIFY(!answer.data.contains("failed"));
        QVERIFY(!answer.data.contains("cancelled"));
        const QString folder = shots.folder + QLatin1Char('/');
        // The order follows the photos asked for. A sidecar replaces the extension instead of
        // adding to it: c.webp gives c.xmp, not c.webp.xmp. JPEG and PNG are listed under their
        // own names because the metadata goes inside them.
        QCOMPARE(answer.data.value("files").toVariant().toStringList(),
                 (QStringList{folder + "a.jpg", folder + "b.png", folder + "c.xmp", folder + "d.xmp"}));

        QCOMPARE(pk::test::exiftoolTags(folder + "a.jpg", {QStringLiteral("XMP:Rating")}).value("XMP:Rating").toInt(),
                 -1);
        QCOMPARE(pk::test::exiftoolTags(folder + "b.png", {QStringLiteral("XMP:Rating")}).value("XMP:Rating").toInt(),
                 4);
        QCOMPARE(pk::test::exiftoolTags(folder + "c.xmp", {QStringLiteral("XMP:Rating")}).value("XMP:Rating").toInt(),
                 4);
        QCOMPARE(pk::test::exiftoolTags(folder + "d.xmp", {QStringLiteral("XMP:Rating")}).value("XMP:Rating").toInt(),
                 4);
        // Setting the flag and rating changed the catalog's metadata; after a successful write the
        // photo must no longer count as having unwritten changes.
        QVERIFY(!shots.setup->catalog()->photo(shots.ids.first()).metadataDirty);
    }

    void onlyVirtualCopiesWriteNothing()
    {
        Shots shots = newShots({QStringLiteral("v.jpg")});
        QVERIFY2(shots.setup->ok(), qPrintable(shots.setup->error));
        QCOMPARE(shots.ids.size(), 1);
        const Answer copy = pk::test::callTool(*shots.setup, QStringLiteral("virtual_copy"),
                                               QStringLiteral("{\"photos\": %1}").arg(shots.ids.first()));
        QVERIFY2(!copy.error, qPrintable(copy.text));
        // The copy has an id of its own, separate from the imported photo's. Only that id is
        // passed on, so the request names no photo with a file.
        const qint64 copyId = copy.data.value("copies").toArray().at(0).toObject().value("id").toInteger();
        const Answer answer = pk::test::callTool(*shots.setup, QStringLiteral("write_metadata"),
                                                 QStringLiteral("{\"photos\": %1}").arg(copyId));
        QVERIFY2(!answer.error, qPrintable(answer.text));
        // Skipping a copy is not a failure: the call succeeds with a count of zero and an empty
        // file list, unlike a request whose files could not be written.
        QCOMPARE(answer.data.value("written").toInt(), 0);
        QCOMPARE(answer.data.value("files").toArray().size(), 0);
    }

    void nothingWrittenWithFailuresFails()
    {
        Shots shots = newShots({QStringLiteral("gone.jpg")});
        QVERIFY2(shots.setup->ok(), qPrintable(shots.setup->error));
        QCOMPARE(shots.ids.size(), 1);
        // Removed behind the catalog's back, so the photo is still known and the write itself is
        // what fails.
        QVERIFY(QFile::remove(shots.folder + QStringLiteral("/gone.jpg")));
        const Answer answer = pk::test::callTool(*shots.setup, QStringLiteral("write_metadata"),
                                                 QStringLiteral("{\"photos\": %1}").arg(shots.ids.first()));
        QVERIFY(answer.error);
        // Only the start is compared, up to the file name; the reason after it is left open.
        QVERIFY2(answer.text.startsWith(QLatin1String("Nothing was written. gone.jpg: ")), qPrintable(answer.text));
    }

    void someFailuresAreListed()
    {
        Shots shots = newShots({QStringLiteral("kept.jpg"), QStringLiteral("lost.jpg")});
        QVERIFY2(shots.setup->ok(), qPrintable(shots.setup->error));
        QCOMPARE(shots.ids.size(), 2);
        QVERIFY(QFile::remove(shots.folder + QStringLiteral("/lost.jpg")));
        const Answer answer = pk::test::callTool(*shots.setup, QStringLiteral("write_metadata"),
                                                 QStringLiteral("{\"photos\": %1}").arg(pk::test::idList(shots.ids)));
        // One written file is enough for the call to succeed. The missing one is described under
        // "failed" instead of turning the whole answer into an error.
        QVERIFY2(!answer.error, qPrintable(answer.text));
        QCOMPARE(answer.data.value("written").toInt(), 1);
        const QJsonArray failed = answer.data.value("failed").toArray();
        QCOMPARE(failed.size(), 1);
        // The second id belongs to lost.jpg, the second name passed to newShots.
        QCOMPARE(failed.at(0).toObject().value("photo").toInteger(), shots.ids.at(1));
        QCOMPARE(failed.at(0).toObject().value("file_name").toString(), QStringLiteral("lost.jpg"));
        QVERIFY(!failed.at(0).toObject().value("reason").toString().isEmpty());
    }

    // Inside a batch the write waits until the batch's edits are stored, so
    // the file carries the rating set in the same batch.
    void queuedInABatch()
    {
        Shots shots = newShots({QStringLiteral("q.jpg")});
        QVERIFY2(shots.setup->ok(), qPrintable(shots.setup->error));
        QCOMPARE(shots.ids.size(), 1);
        Session &session = shots.setup->session;
        // The closing brace is left off on purpose, so the same start serves both calls: one adds
        // just the brace, the other adds the rating and then the brace.
        const QString photos = QStringLiteral("{\"photos\": %1").arg(shots.ids.first());
        // Kept outside the lambda so that the answer given inside the batch can be checked after
        // it has ended.
        Session::Result queued;
        const Session::Result batch = session.runBatch(QStringLiteral("Rate and write"), [&] {
            // The write is asked for before the rating is set. If it ran at once, the file could
            // not hold the five stars that the last check reads back.
            queued = session.writeMetadata(pk::test::jsonObject(photos + QLatin1Char('}')));
            const Session::Result rated = session.setMetadata(pk::test::jsonObject(photos + ", \"rating\": 5}"));
            // The batch body returns an error text, and an empty one means success. An error from
            // queueing takes precedence over one from rating.
            return queued.ok() ? rated.error : queued.error;
        });
        QVERIFY2(batch.ok(), qPrintable(batch.error));
        QCOMPARE(pk::test::compact(queued.data),
                 QStringLiteral("{\"queued\":\"metadata of 1 photo(s), after the batch's edits are stored\"}"));
        // The queued call could only announce the write; its real outcome arrives here, with one
        // entry for the one queued write.
        const QJsonArray after = batch.data.value("after_commit").toArray();
        QCOMPARE(after.size(), 1);
        QCOMPARE(after.at(0).toObject().value("written").toInt(), 1);
        // The note about sidecars and embedded metadata must not appear at the top level of the
        // batch's answer.
        QVERIFY(!batch.data.contains("note"));
        QCOMPARE(pk::test::exiftoolTags(shots.folder + QStringLiteral("/q.jpg"), {QStringLiteral("XMP:Rating")})
                     .value("XMP:Rating")
                     .toInt(),
                 5);
    }

    void refusals()
    {
        Shots shots = newShots({QStringLiteral("r.jpg")});
        QVERIFY2(shots.setup->ok(), qPrintable(shots.setup->error));
        Answer answer = pk::test::callTool(*shots.setup, QStringLiteral("write_metadata"), QStringLiteral("{}"));
        QVERIFY(answer.error);
        QVERIFY(answer.text.startsWith(QLatin1String("\"photos\" is required")));
        // This request also lacks "photos", yet the unknown key is what gets reported, so that
        // check comes before the one for required keys. Of the two unknown keys only "photo" is
        // named.
        answer = pk::test::callTool(*shots.setup, QStringLiteral("write_metadata"), QStringLiteral("{\"photo\": 1, \"x\": 2}"));
        QCOMPARE(answer.text, QStringLiteral("Unknown key \"photo\" in write_metadata. Accepted: photos."));
    }
};

PK_TEST_CLASS(SessionWriteMetadataTest)

#include "tst_session_writemetadata.moc"
