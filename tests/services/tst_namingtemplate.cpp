// File-name templates: parse messages, rendering of every token, the values
// of a photo record, the token catalogue and the file-name sanitiser.
#include "catalog/photorecord.h"
#include "services/namingtemplate.h"
#include "testmain.h"
#include "timezoneoverride.h"

#include <QTest>

#include <climits>
#include <optional>

using pk::services::NamingTemplate;
using pk::services::NamingValues;

// Lets NamingValues travel through QVariant, which the "values" column of render_data and its
// QFETCH need. It has to stand outside any namespace.
Q_DECLARE_METATYPE(NamingValues)

namespace {

// The order and spelling are those of the error message: bare names with {ext} in second place.
// tokens() lists the same twelve with {ext} last and with options on two of them, so the two lists
// cannot share one constant.
const QString kKnownTokens = QStringLiteral(
    "{filename}, {ext}, {sequence}, {date}, {title}, {rating}, {camera}, {width}, {height}, "
    "{custom}, {folder}, {copyname}");

// Holds the same values that NamingTemplate::sample() is expected to use, as the strings in
// sample_data show. A change to the built-in sample therefore needs a look at both places.
NamingValues sampleLike()
{
    NamingValues v;
    v.fileName = QStringLiteral("IMG_0042");
    v.extension = QStringLiteral("CR3");
    v.captureTime = QDateTime(QDate(2024, 5, 17), QTime(14, 3, 22), Qt::UTC);
    v.title = QStringLiteral("Harbour at dusk");
    v.rating = 4;
    v.camera = QStringLiteral("EOS R5");
    v.width = 8192;
    v.height = 5464;
    v.customText = QStringLiteral("custom");
    v.folderName = QStringLiteral("2024-05-17");
    v.copyName = QStringLiteral("Copy 1");
    return v;
}

// True when name can be created as one file name on Linux: not empty, not a
// path step, no "/" or NUL, valid UTF-8 of at most 200 bytes.
bool isValidLinuxName(const QString &name)
{
    // The way to UTF-8 and back finds half a surrogate pair: it cannot be encoded, so the text
    // that returns differs. The limit counts bytes, not QString units, so 150 accented letters of
    // two bytes would be too long.
    const QByteArray bytes = name.toUtf8();
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0)) && bytes.size() <= 200
        && QString::fromUtf8(bytes) == name;
}

} // namespace

// The tests follow a template through its stages: parse turns the pattern into segments or an
// error, valuesFor takes the values from a photo, render and sample join the two, and
// sanitizeFileName makes the result usable as a file name.
class NamingTemplateTest : public QObject
{
    Q_OBJECT

    std::optional<pk::test::TimeZoneOverride> m_zone;

private Q_SLOTS:
    // Capture times are wall-clock values marked as UTC; a zone other than
    // UTC shows any accidental conversion to local time.
    void initTestCase()
    {
        // This zone is 5 hours 30 minutes ahead of UTC, so a conversion would turn 14:03:22 into
        // 19:33:22 and break the date and time row in render_data.
        m_zone.emplace("Asia/Kolkata");
    }

    void cleanupTestCase()
    {
        m_zone.reset();
    }

    void parseErrors_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("error");

        QTest::newRow("unknown token lists all twelve")
            << "{foo}" << "Unknown token {foo}. Known tokens: " + kKnownTokens + ".";
        // The message repeats the text between the braces as typed, with capitals, space and
        // colon, so that the user can find it in the pattern.
        QTest::newRow("unknown token quotes the whole inner text")
            << "a_{Foo :bar}" << "Unknown token {Foo :bar}. Known tokens: " + kKnownTokens + ".";
        QTest::newRow("unclosed token quotes the rest")
            << "a{date" << "A token is not closed: add \"}\" after \"{date\".";
        // The quote starts at the brace that is still open, so the valid {date} before it is not
        // part of the message.
        QTest::newRow("unclosed token after a valid one")
            << "{date}_{seq" << "A token is not closed: add \"}\" after \"{seq\".";
        QTest::newRow("closing brace without opening") << "x}" << "\"}\" without a matching \"{\".";
        QTest::newRow("sequence digits 0") << "{sequence:0}" << "{sequence:0}: the number of digits must be 1 to 9.";
        QTest::newRow("sequence digits 10")
            << "{sequence:10}" << "{sequence:10}: the number of digits must be 1 to 9.";
        QTest::newRow("sequence digits x") << "{sequence:x}" << "{sequence:x}: the number of digits must be 1 to 9.";
        // QString::toInt accepts "+3" as 3, so a plain number conversion followed by a range check
        // would let this through.
        QTest::newRow("sequence digits with a sign")
            << "{sequence:+3}" << "{sequence:+3}: the number of digits must be 1 to 9.";
        QTest::newRow("title takes no option, named in lower case")
            << "{TITLE:x}" << "{title} takes no option after \":\".";
        QTest::newRow("empty pattern") << "" << "The template is empty.";
        // The pattern has two problems, a stray "}" at index 1 and an unclosed "{foo" at index 2.
        // The leftmost one is reported.
        QTest::newRow("first problem wins") << "x}{foo" << "\"}\" without a matching \"{\".";
    }

    void parseErrors()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, error);
        const NamingTemplate parsed = NamingTemplate::parse(pattern);
        QCOMPARE(parsed.error, error);
        QCOMPARE(parsed.pattern, pattern);
        // A failed parse keeps the pattern but no segments, not even those read before the error.
        // Rendering such a template falls back to the photo's base name.
        QVERIFY(parsed.segments.isEmpty());
    }

    void parseSegments()
    {
        // Read from the left, "{{" becomes a literal brace that joins the "a", and the third brace
        // opens { Date }. With "_", {sequence:3}, {date:yy} and "z" this makes six segments.
        const NamingTemplate parsed = NamingTemplate::parse(QStringLiteral("a{{{ Date }_{sequence:3}{date:yy}z"));
        QVERIFY(parsed.error.isEmpty());
        QCOMPARE(parsed.segments.size(), 6);
        QCOMPARE(parsed.segments[0].kind, int(NamingTemplate::Literal));
        QCOMPARE(parsed.segments[0].text, QStringLiteral("a{"));
        QCOMPARE(parsed.segments[1].kind, int(NamingTemplate::Date));
        // A date token without a format gets the default one at parse time, so the segment already
        // holds the format that will be rendered.
        QCOMPARE(parsed.segments[1].text, QStringLiteral("yyyy-MM-dd"));
        QCOMPARE(parsed.segments[2].text, QStringLiteral("_"));
        QCOMPARE(parsed.segments[3].kind, int(NamingTemplate::Sequence));
        QCOMPARE(parsed.segments[3].digits, 3);
        QCOMPARE(parsed.segments[4].text, QStringLiteral("yy"));
        // A date has no use for digits; the value 1 is what a segment holds when no number of
        // digits was given.
        QCOMPARE(parsed.segments[4].digits, 1);
        QCOMPARE(parsed.segments[5].text, QStringLiteral("z"));
    }

    void render_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<NamingValues>("values");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("expected");

        const NamingValues sample = sampleLike();
        NamingValues undated = sample;
        // An invalid QDateTime stands for a photo without a capture date. The copies below
        // likewise change one field each, so a row differs from the sample in one respect.
        undated.captureTime = QDateTime();
        NamingValues slashed = sample;
        slashed.title = QStringLiteral("Boats / Harbour: dusk?");
        NamingValues badBase = sample;
        badBase.fileName = QStringLiteral("a:b");

        // Doubled braces are taken as literals before any token is looked for, so the known name
        // inside them is not replaced.
        QTest::newRow("doubled braces around date are literal") << "{{date}}" << sample << 0 << 1 << "{date}";
        QTest::newRow("doubled braces around x") << "{{x}}" << sample << 0 << 1 << "{x}";
        QTest::newRow("sequence has at least one digit") << "{sequence}" << sample << 0 << 1 << "1";
        QTest::newRow("sequence 3 from index 0 start 1") << "{sequence:3}" << sample << 0 << 1 << "001";
        // The number is index + start, here 1233 + 1. The digit count is a minimum width: it pads
        // with zeros and does not shorten a longer number.
        QTest::newRow("longer number is not cut") << "{sequence:3}" << sample << 1233 << 1 << "1234";
        // Twice 2147483647 is 4294967294, which an int cannot hold, so the sum needs a wider type.
        // Its ten digits also exceed the nine asked for and stay whole.
        QTest::newRow("index plus start beyond int")
            << "{sequence:9}" << sample << INT_MAX << INT_MAX << "4294967294";
        QTest::newRow("start 0") << "n{sequence:2}" << sample << 5 << 0 << "n05";
        QTest::newRow("date name with spaces and capitals") << "{ Date }" << sample << 0 << 1 << "2024-05-17";
        QTest::newRow("empty date option") << "{date:}" << sample << 0 << 1 << "2024-05-17";
        // Spaces around a token's name are ignored, but after the colon they belong to the format:
        // " yyyy" gives " 2024".
        QTest::newRow("date option keeps its space") << "x{date: yyyy}" << sample << 0 << 1 << "x 2024";
        QTest::newRow("time is the wall clock, not converted")
            << "{date:yyyyMMdd-HHmmss}" << sample << 0 << 1 << "20240517-140322";
        QTest::newRow("English month names") << "{date:MMMM}" << sample << 0 << 1 << "May";
        // These ten tokens, together with {sequence} and {date} in the rows above, cover all
        // twelve names in kKnownTokens.
        QTest::newRow("every other token")
            << "{filename}_{ext}_{title}_{rating}_{camera}_{width}x{height}_{custom}_{folder}_{copyname}"
            << sample << 0 << 1 << "IMG_0042_CR3_Harbour at dusk_4_EOS R5_8192x5464_custom_2024-05-17_Copy 1";
        // A missing date leaves an empty string between the literals. In the next row nothing else
        // remains, and the empty result turns into "untitled".
        QTest::newRow("date of an undated photo is empty") << "a{date}b" << undated << 0 << 1 << "ab";
        QTest::newRow("date alone of an undated photo") << "{date:yyyyMMdd}" << undated << 0 << 1 << "untitled";
        // A slash in a title would otherwise split the name into a folder and a file. The space
        // after each replaced character stays.
        QTest::newRow("values are sanitised")
            << "{title}" << slashed << 0 << 1 << "Boats - Harbour- dusk-";
        // With a template that did not parse, index and start play no part. The base name still
        // goes through the sanitiser, as "a:b" in the next row shows.
        QTest::newRow("invalid template gives the base name") << "{foo}" << sample << 3 << 1 << "IMG_0042";
        QTest::newRow("invalid template sanitises the base name") << "{sequence:x}" << badBase << 0 << 1 << "a-b";
    }

    void render()
    {
        QFETCH(QString, pattern);
        QFETCH(NamingValues, values);
        QFETCH(int, index);
        QFETCH(int, start);
        QFETCH(QString, expected);
        QCOMPARE(NamingTemplate::parse(pattern).render(values, index, start), expected);
    }

    void sample_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("expected");
        QTest::newRow("date and sequence") << "{date:yyyyMMdd}_{sequence:4}" << 1 << "20240517_0001";
        // The sample stands for the first file of a run, so the number shown equals start: 7 with
        // two digits gives "07".
        QTest::newRow("start is the first number") << "{filename}-{sequence:2}" << 7 << "IMG_0042-07";
        QTest::newRow("every sample value")
            << "{ext} {title} {rating} {camera} {width} {height} {custom} {folder} {copyname}" << 1
            << "CR3 Harbour at dusk 4 EOS R5 8192 5464 custom 2024-05-17 Copy 1";
    }

    void sample()
    {
        QFETCH(QString, pattern);
        QFETCH(int, start);
        QFETCH(QString, expected);
        QCOMPARE(NamingTemplate::parse(pattern).sample(start), expected);
    }

    void valuesFor_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("folderPath");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("folder");

        QTest::newRow("raw file") << "IMG_0042.CR3" << "/photos/2024" << "IMG_0042" << "CR3" << "2024";
        // Only the part after the last dot counts as the extension. The slash at the end of the
        // folder path must not lead to an empty folder name.
        QTest::newRow("last dot splits") << "archive.tar.gz" << "/photos/2024/" << "archive.tar" << "gz" << "2024";
        QTest::newRow("no dot") << "README" << "/a/b c" << "README" << "" << "b c";
        // The sole dot is also the last one, so the base is empty and "hidden" is the extension.
        // The root has no last path part and is returned as "/".
        QTest::newRow("dot file") << ".hidden" << "/" << "" << "hidden" << "/";
    }

    void valuesFor()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, folderPath);
        QFETCH(QString, base);
        QFETCH(QString, extension);
        QFETCH(QString, folder);

        pk::catalog::PhotoRecord photo;
        photo.fileName = fileName;
        photo.folderPath = folderPath;
        photo.captureTime = QDateTime(QDate(2023, 1, 2), QTime(3, 4, 5), Qt::UTC);
        photo.title = QStringLiteral("Title");
        photo.rating = 3;
        // The make is set so that the camera check below means something: {camera} must hold the
        // model alone, without "Canon" in front.
        photo.cameraMake = QStringLiteral("Canon");
        photo.cameraModel = QStringLiteral("EOS R5");
        photo.width = 6000;
        photo.height = 4000;
        photo.copyName = QStringLiteral("Copy 2");

        // The custom text comes from the caller, because it belongs to the renaming job and not to
        // the photo record.
        const NamingValues values = NamingTemplate::valuesFor(photo, QStringLiteral("trip"));
        QCOMPARE(values.fileName, base);
        QCOMPARE(values.extension, extension);
        QCOMPARE(values.folderName, folder);
        QCOMPARE(values.captureTime, photo.captureTime);
        QCOMPARE(values.title, QStringLiteral("Title"));
        QCOMPARE(values.rating, 3);
        QCOMPARE(values.camera, QStringLiteral("EOS R5"));
        QCOMPARE(values.width, 6000);
        QCOMPARE(values.height, 4000);
        QCOMPARE(values.customText, QStringLiteral("trip"));
        QCOMPARE(values.copyName, QStringLiteral("Copy 2"));
    }

    void defaultValues()
    {
        // Rating, width and height are plain numbers, which would hold random values if
        // NamingValues did not initialise them itself. A const object without an initialiser also
        // depends on that to compile.
        const NamingValues values;
        QVERIFY(values.fileName.isEmpty());
        QVERIFY(!values.captureTime.isValid());
        QCOMPARE(values.rating, 0);
        QCOMPARE(values.width, 0);
        QCOMPARE(values.height, 0);
    }

    void tokenCatalogue()
    {
        const QList<NamingTemplate::TokenInfo> tokens = NamingTemplate::tokens();
        // The order is part of the check, and the label and description tests below rely on it by
        // index. Sequence and date carry an example option, so an inserted token shows how options
        // are written.
        const QStringList expected{"{filename}", "{sequence:3}", "{date:yyyy-MM-dd}", "{title}",
                                   "{rating}", "{camera}", "{width}", "{height}",
                                   "{custom}", "{folder}", "{copyname}", "{ext}"};
        // Has to come before the loop: a failed QCOMPARE leaves the function, so the shared index
        // cannot run past the shorter list.
        QCOMPARE(tokens.size(), expected.size());
        for (int i = 0; i < tokens.size(); ++i) {
            QCOMPARE(tokens[i].token, expected[i]);
            QVERIFY(!tokens[i].label.isEmpty());
            QVERIFY(!tokens[i].description.isEmpty());
            // Every token the dialogs insert is a valid template on its own.
            QVERIFY2(NamingTemplate::parse(tokens[i].token).error.isEmpty(), qPrintable(tokens[i].token));
        }
        QCOMPARE(tokens[0].label, QStringLiteral("File name"));
        QCOMPARE(tokens[2].description,
                 QStringLiteral("Date the photo was taken; yyyy MM dd HH mm ss can be combined freely"));
        QCOMPARE(tokens[11].label, QStringLiteral("Original extension"));
    }

    void sanitize_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");

        // The emoji takes a surrogate pair in a QString and four bytes in UTF-8, so it can
        // straddle either limit. The two expected cuts below depend on these sizes.
        const QString emoji = QString::fromUtf8("\xF0\x9F\x93\xB7"); // camera, 2 units, 4 bytes
        const QString eAcute = QString::fromUtf8("\xC3\xA9");

        QTest::newRow("colon and question mark") << "a:b?.jpg" << "a-b-.jpg";
        // Each forbidden character becomes one "-", so the length stays the same and neighbouring
        // words do not run together.
        QTest::newRow("all nine characters") << "a<b>c:d\"e/f\\g|h?i*j" << "a-b-c-d-e-f-g-h-i-j";
        QTest::newRow("control characters") << QString("a\tb\nc") + QChar(1) + "d" + QChar(0) << "a-b-c-d-";
        // Dots and spaces are removed from the end in any mixture until another character is
        // reached. Taking off one kind and then the other once could leave some behind.
        QTest::newRow("dot and space at the end go") << "name. " << "name";
        QTest::newRow("leading spaces go, leading dots stay") << "  .hidden" << ".hidden";
        // A name of dots alone is trimmed to nothing, which also rules out "." and "..". The
        // placeholder then takes its place.
        QTest::newRow("three dots") << "..." << "untitled";
        QTest::newRow("parent step") << ".." << "untitled";
        // With the slashes replaced, the leading dots no longer mean a parent folder and may stay.
        QTest::newRow("path climbing") << "../etc/passwd" << "..-etc-passwd";
        QTest::newRow("only white space") << " \u00a0 " << "untitled";
        QTest::newRow("empty") << "" << "untitled";
        // Windows reserves such device names whatever their case and extension, so the part before
        // the first dot decides. For "lpt9.tar.gz" that is "lpt9" and not "lpt9.tar".
        QTest::newRow("device with extension") << "con.txt" << "_con.txt";
        QTest::newRow("device in mixed case") << "Com1" << "_Com1";
        QTest::newRow("device before the first dot") << "lpt9.tar.gz" << "_lpt9.tar.gz";
        QTest::newRow("nul") << "nul" << "_nul";
        // The whole part must match a device name. A test for the beginning alone would also
        // change "COM10" and "console".
        QTest::newRow("COM10 is no device") << "COM10" << "COM10";
        QTest::newRow("console is no device") << "console" << "console";
        QTest::newRow("COM0 is no device") << "COM0" << "COM0";
        QTest::newRow("300 characters") << QString(300, QLatin1Char('a')) << QString(200, QLatin1Char('a'));
        // 300 bytes are cut to 200, which leaves 100 letters. A limit on characters alone would
        // keep all 150.
        QTest::newRow("150 two-byte characters") << eAcute.repeated(150) << eAcute.repeated(100);
        // Unit 200 is the first half of the emoji's pair. Cutting there would leave an invalid
        // half, so the emoji goes entirely and 199 letters remain.
        QTest::newRow("emoji across the 200-unit cut")
            << QString(199, QLatin1Char('a')) + emoji << QString(199, QLatin1Char('a'));
        // The first 200 units end neatly after the emoji but take 198 + 4 = 202 bytes. The byte
        // limit then removes the emoji as a whole, not two of its bytes.
        QTest::newRow("emoji across the 200-byte cut")
            << QString(198, QLatin1Char('a')) + emoji + "b" << QString(198, QLatin1Char('a'));
        // 196 + 4 is exactly 200 bytes, so the limit itself is allowed and just "bc" is lost.
        QTest::newRow("emoji that fits") << QString(196, QLatin1Char('a')) + emoji + "bc"
                                         << QString(196, QLatin1Char('a')) + emoji;
        // 66 characters take 198 bytes and a 67th would make 201, so the result may end below the
        // limit instead of splitting a character.
        QTest::newRow("three-byte characters") << QString(70, QChar(0x65E5)) << QString(66, QChar(0x65E5));
        QTest::newRow("ordinary name unchanged") << "Harbour at dusk_001" << "Harbour at dusk_001";
    }

    void sanitize()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        const QString result = NamingTemplate::sanitizeFileName(input);
        QCOMPARE(result, expected);
        // Counts QString units; the stricter limit in bytes is part of isValidLinuxName in the
        // next check.
        QVERIFY(result.size() <= 200);
        QVERIFY2(isValidLinuxName(result), qPrintable(result));
    }

    // Names made of every hard case at once still come out as one valid
    // Linux file name.
    void sanitizeGivesValidLinuxNames()
    {
        const QString emoji = QString::fromUtf8("\xF0\x9F\x8C\x8A");
        // The inputs combine replacement, trimming and cutting. The last one has 1 + 60 × 4 = 241
        // bytes, and its odd first byte puts the 200-byte mark inside an emoji: 49 of them end at
        // 197, the next at 201.
        const QStringList inputs{
            QString(1000, QLatin1Char('/')),
            emoji.repeated(150),
            QString::fromUtf8("\xC3\xA9").repeated(150) + emoji,
            QStringLiteral(" . . . "),
            QString(QChar(0)).repeated(5),
            QStringLiteral("a") + emoji.repeated(60),
        };
        for (const QString &input : inputs) {
            // No exact result is expected here, just the rules every name must meet, so inputs can
            // be added without working out their output.
            const QString result = NamingTemplate::sanitizeFileName(input);
            QVERIFY2(isValidLinuxName(result), qPrintable(input.left(20)));
            QVERIFY(result.toUtf8().size() <= 200);
        }
    }
};

PK_TEST_CLASS(NamingTemplateTest)
#include "tst_namingtemplate.moc"
