// Photo selection over a real catalog: ids as numbers and texts, paths,
// lists with repeats, search specs with paging, and the one message each
// kind of mistake gets.
#include "catalog/catalog.h"
#include "headless/session/session.h"
#include "sessionfixture.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace pk::headless;
using pk::test::jsonObject;
using pk::test::jsonValue;

// Makes the id list known to Qt's meta-type system, so that a QTest data column can hold it and
// QFETCH can read it back.
Q_DECLARE_METATYPE(pk::catalog::PhotoIds)

class SessionSelectionTest : public QObject
{
    Q_OBJECT

private:
    // The environment comes first for the sake of destruction order: the setup is built from it
    // and has to be destroyed before it.
    std::unique_ptr<pk::test::SessionEnvironment> environment;
    std::unique_ptr<pk::test::SessionSetup> setup;

private Q_SLOTS:
    void initTestCase()
    {
        environment = std::make_unique<pk::test::SessionEnvironment>();
        QVERIFY(environment->isValid());
        // Photos 1 to 15 in a new catalog; ratings are the id modulo 6.
        setup = std::make_unique<pk::test::SessionSetup>(*environment, QStringLiteral("selection"), 15);
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        // The data rows write ids as plain numbers, so they are right only if this catalog numbers
        // its photos from 1 to 15. Checking it here makes a change in numbering fail at once, not
        // as a row of puzzling mismatches.
        QCOMPARE(setup->photos.first(), 1);
        QCOMPARE(setup->photos.last(), 15);
    }

    void cleanupTestCase()
    {
        setup.reset();
        environment.reset();
    }

    // Each row has a JSON value, the ids it must select and the error message. An empty message
    // means that the selection must succeed.
    void selectPhotos_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<pk::catalog::PhotoIds>("expected");
        QTest::addColumn<QString>("message");

        // Expected by all the failing rows. A selection is all or nothing: in [12, 999999] the
        // valid 12 is dropped as well.
        const pk::catalog::PhotoIds none;
        QTest::newRow("a number") << "12" << pk::catalog::PhotoIds{12} << "";
        QTest::newRow("a number as text") << "\"12\"" << pk::catalog::PhotoIds{12} << "";
        QTest::newRow("text with blanks") << "\" 12 \"" << pk::catalog::PhotoIds{12} << "";
        QTest::newRow("a fraction is cut off") << "12.9" << pk::catalog::PhotoIds{12} << "";
        // Repeats are found after each element has become an id, and the first occurrence keeps
        // its place: 12, then "12" and the last 12 fall away, which leaves 12, 7.
        QTest::newRow("a list with repeats") << "[12, \"12\", 7, 12]" << pk::catalog::PhotoIds{12, 7} << "";
        QTest::newRow("a list of one") << "[3]" << pk::catalog::PhotoIds{3} << "";
        QTest::newRow("an unknown id in a list")
            << "[12, 999999]" << none << "There is no photo with id 999999 in the catalog.";
        QTest::newRow("an unknown id alone") << "999999" << none << "There is no photo with id 999999 in the catalog.";
        // Elements are taken in order and the first mistake ends the selection: 1 is fine, true is
        // refused, and the unknown id 999999 is not reported.
        QTest::newRow("the first bad element decides")
            << "[1, true, 999999]" << none << "A photo is named by its id, its path, or a search spec object.";
        QTest::newRow("an empty list") << "[]" << none << "No photo was named.";
        QTest::newRow("true") << "true" << none << "A photo is named by its id, its path, or a search spec object.";
        QTest::newRow("null") << "null" << none << "A photo is named by its id, its path, or a search spec object.";
        QTest::newRow("a nested list")
            << "[[1]]" << none << "A photo is named by its id, its path, or a search spec object.";
        // Far beyond any 64-bit integer, so the value cannot be turned into an id. The message
        // still has to show it, written out in full digits without an exponent.
        QTest::newRow("1e300") << "1e300" << none
                               << QStringLiteral("There is no photo with id %1 in the catalog.")
                                      .arg(QString::number(1e300, 'f', 0));
        QTest::newRow("-1e300 in a list") << "[1, -1e300]" << none
                                          << QStringLiteral("There is no photo with id %1 in the catalog.")
                                                 .arg(QString::number(-1e300, 'f', 0));
        QTest::newRow("-1") << "-1" << none << "There is no photo with id -1 in the catalog.";
        QTest::newRow("-1 as text") << "\"-1\"" << none << "There is no photo with id -1 in the catalog.";
        QTest::newRow("0") << "0" << none << "There is no photo with id 0 in the catalog.";
        // 2^53 + 1 has no exact double, and its neighbour 2^53, which ends in 992, is what the
        // message shows. Ids this large are exact only when sent as text, as the next row does
        // with the largest 64-bit value.
        QTest::newRow("beyond 2^53") << "[1, 9007199254740993]" << none
                                     << "There is no photo with id 9007199254740992 in the catalog.";
        QTest::newRow("the largest 64-bit id as text")
            << "\"9223372036854775807\"" << none << "There is no photo with id 9223372036854775807 in the catalog.";
        // Digits that do not fit into 64 bits are not read as an id, so the text is tried as a
        // path and gets the message for that.
        QTest::newRow("text beyond 64 bits is a path")
            << "\"99999999999999999999\"" << none
            << "\"99999999999999999999\" is neither a photo id nor the path of a photo in the catalog.";
        // The message quotes the text exactly as sent, outer blanks included, although blanks
        // around a number are ignored.
        QTest::newRow("text that is no id and no file")
            << "\"  nowhere/x.jpg \"" << none
            << "\"  nowhere/x.jpg \" is neither a photo id nor the path of a photo in the catalog.";
        // With ratings equal to the id modulo 6, the ids rated 4 or 5 among 1 to 15 are 4, 5, 10
        // and 11.
        QTest::newRow("a search spec") << "{\"rating\": {\">=\": 4}}" << pk::catalog::PhotoIds{4, 5, 10, 11} << "";
        // The matches begin 1, 2, 3, 4, 5, 7, as id 6 has rating 0. Skipping two and taking three
        // gives 3, 4, 5.
        QTest::newRow("a search spec with offset and limit")
            << "{\"rating\": {\">=\": 1}, \"offset\": 2, \"limit\": 3}" << pk::catalog::PhotoIds{3, 4, 5} << "";
        // Four photos match, but none is left after skipping ten. The error is the same as for a
        // search without any match.
        QTest::newRow("an offset beyond the matches")
            << "{\"rating\": {\">=\": 4}, \"offset\": 10, \"limit\": 5}" << none << "No photo matches the search.";
        QTest::newRow("a search matching nothing") << "{\"file_name\": \"nothing like it\"}" << none
                                                   << "No photo matches the search.";
        QTest::newRow("a blank file name names no photo")
            << "{\"file_name\": \"\"}" << none << "\"file_name\" must be the text to look for, not blank.";
        // The rating condition alone would match all 15 photos, so the error can come only from
        // the blank text.
        QTest::newRow("a blank text among other keys")
            << "{\"rating\": {\">=\": 0}, \"text\": \"  \"}" << none
            << "\"text\" must be the text to look for, not blank.";
        const QString keywordsMessage = QStringLiteral("\"keywords\" must be a list of keyword names, e.g. [\"owl\"].");
        QTest::newRow("a keyword path whose last level is empty")
            << "{\"keywords\": \"nope|\"}" << none << keywordsMessage;
        QTest::newRow("a keyword path with an empty level")
            << "{\"rating\": {\">=\": 0}, \"keywords\": [\"a||b\"]}" << none << keywordsMessage;
        // "detail" is a switch of the search_photos tool and not part of a search spec, so it is
        // an unknown key here. The list of accepted keys is spelled out, so adding a key to the
        // spec means updating this row.
        QTest::newRow("a bad search spec")
            << "{\"detail\": true}" << none
            << "Unknown key \"detail\" in the search spec. Accepted: source, text, rating, iso, aperture, "
               "focal_length, exposure_time, flag, label, keywords, camera, lens, file_name, title, caption, date, "
               "file_type, edited, kind, missing, has_gps, aspect, filter, sort, ascending, collapse_stacks, limit, "
               "offset.";
    }

    void selectPhotos()
    {
        QFETCH(QString, value);
        QFETCH(pk::catalog::PhotoIds, expected);
        QFETCH(QString, message);
        QString error;
        const pk::catalog::PhotoIds ids = setup->session.selectPhotos(jsonValue(value), &error);
        // When success was expected, the error text itself is reported. Comparing the ids first
        // would show only that a list is empty and hide the reason.
        if (message.isEmpty() && !error.isEmpty())
            QFAIL(qPrintable(error));
        QCOMPARE(ids, expected);
        QCOMPARE(error, message);
    }

    // An empty object is a valid search without conditions and selects the whole catalog. An empty
    // list, by contrast, is refused because it names no photo.
    void aSearchWithoutLimitSelectsEveryMatch()
    {
        QString error;
        QCOMPARE(setup->session.selectPhotos(jsonValue(QStringLiteral("{}")), &error).size(), 15);
        QVERIFY(error.isEmpty());
    }

    void paths()
    {
        QString error;
        // The file need not exist for a photo the catalog has.
        const QString file = setup->photoPath(6);
        // photoPath() counts from 0 while ids count from 1, so index 6 is the photo with id 7, the
        // file IMG_7.jpg.
        QCOMPARE(setup->session.selectPhotos(QJsonValue(file), &error), pk::catalog::PhotoIds{7});
        // "x/.." and "." have to be resolved before the path is looked up, or this spelling would
        // not match the path the catalog has.
        QCOMPARE(setup->session.selectPhotos(QJsonValue(setup->folder + QStringLiteral("/x/../pictures/./IMG_7.jpg")),
                                             &error),
                 pk::catalog::PhotoIds{7});
        // A path, a number and a text may be mixed in one list. The path and the 7 name the same
        // photo, which is selected once.
        QCOMPARE(setup->session.selectPhotos(QJsonArray{QJsonValue(file), 7, QJsonValue(QStringLiteral(" 8"))}, &error),
                 (pk::catalog::PhotoIds{7, 8}));
        QVERIFY(error.isEmpty());

        // Relative to the current folder.
        const QString previous = QDir::currentPath();
        // The current folder belongs to the whole process. It is put back before the result is
        // compared, because a failing QCOMPARE leaves the function at once and would leave later
        // tests in the wrong folder.
        QVERIFY(QDir::setCurrent(setup->folder));
        const pk::catalog::PhotoIds relative =
            setup->session.selectPhotos(QJsonValue(QStringLiteral("pictures/IMG_9.jpg")), &error);
        QVERIFY(QDir::setCurrent(previous));
        QCOMPARE(relative, pk::catalog::PhotoIds{9});

        // A file on disk that was never imported.
        const QString loose = setup->folder + QStringLiteral("/pictures/loose.jpg");
        QVERIFY(QDir().mkpath(setup->folder + QStringLiteral("/pictures")));
        {
            // The inner block closes the file, so it is complete on disk before the selection
            // looks for it.
            QFile out(loose);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write("not really a picture");
        }
        // The list also names photo 1, which exists, and still selects nothing.
        QVERIFY(setup->session.selectPhotos(QJsonArray{1, QJsonValue(loose)}, &error).isEmpty());
        // For a file that exists on disk the message differs from the one for an unknown text: it
        // gives the path without quotes and names the tool that would import it.
        QCOMPARE(error, loose + QStringLiteral(" is not in the catalog. Import it first (import_photos)."));
    }

    // "photos" is the main key and "photo" a fallback. The rows show that the presence of "photos"
    // decides, not its value: with "photos" null and "photo" 5 the result is an error, not photo
    // 5.
    void photosArgument_data()
    {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<pk::catalog::PhotoIds>("expected");
        QTest::addColumn<QString>("message");
        const QString required = QStringLiteral("\"photos\" is required: an id, a path, a list of those, or a search "
                                                "spec such as {\"rating\": {\">=\": 4}}.");
        QTest::newRow("photos") << "{\"photos\": [2, 3]}" << pk::catalog::PhotoIds{2, 3} << "";
        QTest::newRow("photo without photos") << "{\"photo\": 5}" << pk::catalog::PhotoIds{5} << "";
        QTest::newRow("photos wins over photo") << "{\"photos\": 4, \"photo\": 5}" << pk::catalog::PhotoIds{4} << "";
        QTest::newRow("null photos does not fall back")
            << "{\"photos\": null, \"photo\": 5}" << pk::catalog::PhotoIds() << required;
        QTest::newRow("neither") << "{}" << pk::catalog::PhotoIds() << required;
        QTest::newRow("null photo") << "{\"photo\": null}" << pk::catalog::PhotoIds() << required;
    }

    void photosArgument()
    {
        QFETCH(QString, arguments);
        QFETCH(pk::catalog::PhotoIds, expected);
        QFETCH(QString, message);
        QString error;
        // Evaluated before the message is compared, since this call is what fills in the error
        // text.
        QCOMPARE(setup->session.photosArgument(jsonObject(arguments), &error), expected);
        QCOMPARE(error, message);
    }

    // Callers that do not want the message may pass nullptr. Two failing calls and one successful
    // one are tried, as it is on failure that a text would be written.
    void aNullErrorTextIsAllowed()
    {
        QVERIFY(setup->session.selectPhotos(QJsonValue(true), nullptr).isEmpty());
        QVERIFY(setup->session.photosArgument(QJsonObject(), nullptr).isEmpty());
        QCOMPARE(setup->session.selectPhotos(QJsonValue(2), nullptr), pk::catalog::PhotoIds{2});
    }
};

PK_TEST_CLASS(SessionSelectionTest)

#include "tst_session_selection.moc"
