// The slideshow options' JSON form: the 26 keys of the default record, the
// reader over a base record with its clamps, colour texts and overlay
// objects, and colours with alpha written and read back.
#include "testmain.h"

#include "ui/output/slideshowoptions.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace pk::ui;

namespace {

// Text that is not valid JSON gives an empty object and no error, so a caller that depends on its
// content has to check for that.
QJsonObject parse(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}

// Wraps the text in brackets because a JSON document is read from an array or an object: "48"
// becomes [48], and its first element is the number 48.
QJsonValue parseValue(const QByteArray &text)
{
    return QJsonDocument::fromJson("[" + text + "]").array().at(0);
}

// A record that differs from the defaults in every field, so "kept the base"
// cannot pass by accident through a default.
SlideshowOptions unusualRecord()
{
    // The values all lie inside the reader's limits, so clamping leaves them alone when the record
    // is written and read back. An option added later needs a non-default value here too.
    SlideshowOptions o;
    o.zoomToFill = true;
    o.strokeBorder = true;
    o.strokeWidth = 7.5;
    o.strokeColor = QColor(10, 20, 30);
    // Four different margins, so that two sides swapped in the reader or writer would show.
    o.marginLeft = 1;
    o.marginTop = 2;
    o.marginRight = 3;
    o.marginBottom = 4;
    o.linkMargins = false;
    // Each overlay is shown, where the default hides it, and has a position other than its
    // default: the title is at 1 instead of 3, for example.
    o.title = {true, 1};
    o.caption = {true, 2};
    o.fileName = {true, 0};
    o.rating = {true, 5};
    o.counter = {true, 4};
    o.fontSize = 40;
    // The one colour here that is not opaque, so the alpha part is covered as well.
    o.textColor = QColor(200, 100, 50, 128);
    o.textShadow = false;
    o.backdrop = QColor(40, 50, 60);
    o.introScreen = true;
    o.endingScreen = true;
    o.slideDuration = 9;
    o.fadeDuration = 2.5;
    o.shuffle = true;
    o.repeat = true;
    o.panZoom = true;
    o.screen = 3;
    return o;
}

} // namespace

// The writer is checked first against fixed texts, and the reader is then checked mostly by
// writing its result out again. fromJson() takes a base record, and whatever the JSON lacks or
// gives in a wrong type must come from that base. The tests use both the defaults and a record
// that is unlike them.
class TestSlideshowOptions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaultRecordWritesEveryKey_data()
    {
        // The expected values are JSON texts, so the type counts along with the value: false is
        // not the same as "false". There is one row for each of the 26 keys, and a new option
        // needs a row of its own.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("zoomToFill") << "zoomToFill" << QByteArray("false");
        QTest::newRow("strokeBorder") << "strokeBorder" << QByteArray("false");
        QTest::newRow("strokeWidth") << "strokeWidth" << QByteArray("2");
        // An opaque colour is written with six digits, without an alpha part.
        QTest::newRow("strokeColor") << "strokeColor" << QByteArray("\"#ffffff\"");
        QTest::newRow("marginLeft") << "marginLeft" << QByteArray("48");
        QTest::newRow("marginTop") << "marginTop" << QByteArray("48");
        QTest::newRow("marginRight") << "marginRight" << QByteArray("48");
        QTest::newRow("marginBottom") << "marginBottom" << QByteArray("48");
        QTest::newRow("linkMargins") << "linkMargins" << QByteArray("true");
        // An overlay is a nested object, and the default position differs from one overlay to
        // another.
        QTest::newRow("title") << "title" << QByteArray("{\"show\":false,\"position\":3}");
        QTest::newRow("caption") << "caption" << QByteArray("{\"show\":false,\"position\":4}");
        QTest::newRow("fileName") << "fileName" << QByteArray("{\"show\":false,\"position\":3}");
        QTest::newRow("rating") << "rating" << QByteArray("{\"show\":false,\"position\":0}");
        QTest::newRow("counter") << "counter" << QByteArray("{\"show\":false,\"position\":5}");
        QTest::newRow("fontSize") << "fontSize" << QByteArray("24");
        QTest::newRow("textColor") << "textColor" << QByteArray("\"#ffffff\"");
        QTest::newRow("textShadow") << "textShadow" << QByteArray("true");
        QTest::newRow("backdrop") << "backdrop" << QByteArray("\"#000000\"");
        QTest::newRow("introScreen") << "introScreen" << QByteArray("false");
        QTest::newRow("endingScreen") << "endingScreen" << QByteArray("false");
        QTest::newRow("slideDuration") << "slideDuration" << QByteArray("4");
        QTest::newRow("fadeDuration") << "fadeDuration" << QByteArray("1");
        QTest::newRow("shuffle") << "shuffle" << QByteArray("false");
        QTest::newRow("repeat") << "repeat" << QByteArray("false");
        QTest::newRow("panZoom") << "panZoom" << QByteArray("false");
        QTest::newRow("screen") << "screen" << QByteArray("-1");
    }

    void defaultRecordWritesEveryKey()
    {
        QFETCH(QString, key);
        QFETCH(QByteArray, expected);
        const QJsonObject json = SlideshowOptions().toJson();
        // The row checks its own key. The size catches an extra key that no row knows about.
        QCOMPARE(json.size(), 26);
        QVERIFY2(json.contains(key), qPrintable(key));
        QCOMPARE(json.value(key), parseValue(expected));
    }

    void readerClampsAndChecksTypes_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("expected");
        // The stroke width runs from 0.5 to 40. A number outside a range is moved to the nearest
        // limit, not rejected.
        QTest::newRow("strokeWidth 0 reads 0.5") << QByteArray("{\"strokeWidth\":0}") << "strokeWidth" << QByteArray("0.5");
        QTest::newRow("strokeWidth 99 reads 40") << QByteArray("{\"strokeWidth\":99}") << "strokeWidth" << QByteArray("40");
        QTest::newRow("slideDuration 0.1 reads 0.5")
            << QByteArray("{\"slideDuration\":0.1}") << "slideDuration" << QByteArray("0.5");
        QTest::newRow("slideDuration 61 reads 60")
            << QByteArray("{\"slideDuration\":61}") << "slideDuration" << QByteArray("60");
        QTest::newRow("fadeDuration -3 reads 0") << QByteArray("{\"fadeDuration\":-3}") << "fadeDuration" << QByteArray("0");
        QTest::newRow("fadeDuration 12 reads 10") << QByteArray("{\"fadeDuration\":12}") << "fadeDuration" << QByteArray("10");
        QTest::newRow("marginTop 1000 reads 400") << QByteArray("{\"marginTop\":1000}") << "marginTop" << QByteArray("400");
        QTest::newRow("marginLeft -5 reads 0") << QByteArray("{\"marginLeft\":-5}") << "marginLeft" << QByteArray("0");
        // Margins are real numbers, so a fraction inside the range from 0 to 400 is left as it is.
        QTest::newRow("marginBottom 12.5 kept") << QByteArray("{\"marginBottom\":12.5}") << "marginBottom" << QByteArray("12.5");
        QTest::newRow("fontSize 200 reads 96") << QByteArray("{\"fontSize\":200}") << "fontSize" << QByteArray("96");
        QTest::newRow("fontSize 2 reads 8") << QByteArray("{\"fontSize\":2}") << "fontSize" << QByteArray("8");
        // A wrong type is not converted: "30" as text does not become 30, and the base value 24
        // stays.
        QTest::newRow("fontSize as text keeps base") << QByteArray("{\"fontSize\":\"30\"}") << "fontSize" << QByteArray("24");
        QTest::newRow("screen -7 reads -1") << QByteArray("{\"screen\":-7}") << "screen" << QByteArray("-1");
        // Screen numbers run from -1 to 15, whether or not such a screen is connected.
        QTest::newRow("screen 40 reads 15") << QByteArray("{\"screen\":40}") << "screen" << QByteArray("15");
        QTest::newRow("screen 2 read") << QByteArray("{\"screen\":2}") << "screen" << QByteArray("2");
        QTest::newRow("screen as text keeps base") << QByteArray("{\"screen\":\"2\"}") << "screen" << QByteArray("-1");
        // Unlike a margin, a screen must be a whole number: 2.5 is neither rounded nor cut, and
        // the base value -1 stays.
        QTest::newRow("screen 2.5 is no integer") << QByteArray("{\"screen\":2.5}") << "screen" << QByteArray("-1");
        QTest::newRow("zoomToFill as text keeps base") << QByteArray("{\"zoomToFill\":\"true\"}") << "zoomToFill" << QByteArray("false");
        QTest::newRow("zoomToFill true") << QByteArray("{\"zoomToFill\":true}") << "zoomToFill" << QByteArray("true");
        QTest::newRow("linkMargins as number keeps base") << QByteArray("{\"linkMargins\":0}") << "linkMargins" << QByteArray("true");
        // Positions run from 0 to 5. The object has no "show", so that part comes from the base.
        QTest::newRow("title position 9 reads 5")
            << QByteArray("{\"title\":{\"position\":9}}") << "title" << QByteArray("{\"show\":false,\"position\":5}");
        QTest::newRow("title position -2 reads 0")
            << QByteArray("{\"title\":{\"position\":-2}}") << "title" << QByteArray("{\"show\":false,\"position\":0}");
        // An overlay is read only from an object. A bare true does not switch the title on.
        QTest::newRow("title true keeps base title")
            << QByteArray("{\"title\":true}") << "title" << QByteArray("{\"show\":false,\"position\":3}");
        QTest::newRow("caption show only keeps base position")
            << QByteArray("{\"caption\":{\"show\":true}}") << "caption" << QByteArray("{\"show\":true,\"position\":4}");
        // The two members are judged separately: "yes" is refused as a flag, while the position
        // next to it is still taken.
        QTest::newRow("counter show as text keeps base show")
            << QByteArray("{\"counter\":{\"show\":\"yes\",\"position\":1}}") << "counter"
            << QByteArray("{\"show\":false,\"position\":1}");
        QTest::newRow("strokeColor that names no colour keeps base")
            << QByteArray("{\"strokeColor\":\"nocolour\"}") << "strokeColor" << QByteArray("\"#ffffff\"");
        QTest::newRow("strokeColor as number keeps base")
            << QByteArray("{\"strokeColor\":255}") << "strokeColor" << QByteArray("\"#ffffff\"");
        QTest::newRow("named colour read") << QByteArray("{\"textColor\":\"red\"}") << "textColor" << QByteArray("\"#ff0000\"");
        QTest::newRow("six-digit colour read") << QByteArray("{\"backdrop\":\"#123456\"}") << "backdrop" << QByteArray("\"#123456\"");
        // Eight digits put the alpha first, so 80 is the alpha here and 123456 the colour.
        QTest::newRow("eight-digit colour read")
            << QByteArray("{\"backdrop\":\"#80123456\"}") << "backdrop" << QByteArray("\"#80123456\"");
        // An alpha of ff means opaque, and the writer then uses the short form. The text can
        // therefore change although the colour does not.
        QTest::newRow("opaque eight-digit colour written short")
            << QByteArray("{\"backdrop\":\"#ff123456\"}") << "backdrop" << QByteArray("\"#123456\"");
    }

    void readerClampsAndChecksTypes()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, key);
        QFETCH(QByteArray, expected);
        const QJsonObject object = parse(json);
        // Guards the rows themselves: a typing error in the JSON would give an empty object, and
        // the rows that expect the base value would pass without testing anything.
        QVERIFY(!object.isEmpty());
        // Writing the result out again lets one comparison serve numbers, flags, colours and
        // overlays alike.
        const QJsonObject written = SlideshowOptions::fromJson(object, SlideshowOptions()).toJson();
        QCOMPARE(written.value(key), parseValue(expected));
        // Every other key keeps the default.
        const QJsonObject defaults = SlideshowOptions().toJson();
        // Going through the default keys catches a reader that puts a value into the wrong field,
        // such as a top margin landing in the bottom one.
        for (auto it = defaults.begin(); it != defaults.end(); ++it) {
            if (it.key() != key)
                QCOMPARE(written.value(it.key()), it.value());
        }
    }

    void emptyOrUnknownKeysGiveTheBase_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("empty object") << QByteArray("{}");
        // Unknown keys are skipped and do not turn up in the output either.
        QTest::newRow("unknown keys") << QByteArray("{\"speed\":3,\"titleText\":\"x\"}");
        // Covers a number for a flag, text for a number, an array and a null for overlays, a flag
        // for the screen, a colour with too few digits and text for a flag.
        QTest::newRow("wrong types everywhere")
            << QByteArray("{\"zoomToFill\":1,\"strokeWidth\":\"4\",\"title\":[1],\"rating\":null,"
                          "\"screen\":true,\"backdrop\":\"#12\",\"panZoom\":\"false\"}");
    }

    void emptyOrUnknownKeysGiveTheBase()
    {
        QFETCH(QByteArray, json);
        const SlideshowOptions base = unusualRecord();
        // The test would prove little if the base equalled the defaults, since falling back to
        // either would then look the same.
        QVERIFY(!(base == SlideshowOptions()));
        // Compared twice: as JSON, for what would be stored, and with ==, for the records in
        // memory.
        QCOMPARE(SlideshowOptions::fromJson(parse(json), base).toJson(), base.toJson());
        QVERIFY(SlideshowOptions::fromJson(parse(json), base) == base);
    }

    void overlayKeysReadOverTheBaseOverlay()
    {
        const SlideshowOptions base = unusualRecord();
        const SlideshowOptions read = SlideshowOptions::fromJson(
            parse("{\"title\":true,\"caption\":{\"position\":5},\"rating\":{\"show\":false}}"), base);
        // True is not an object, so the base title {true, 1} stays whole.
        QCOMPARE(read.title, base.title);
        // Only the position was given, so the show flag comes from the base. The rating below is
        // the reverse: hidden, but still at the base position 5.
        QCOMPARE(read.caption, (SlideOverlay{true, 5}));
        QCOMPARE(read.rating, (SlideOverlay{false, 5}));
        QCOMPARE(read.fileName, base.fileName);
        QCOMPARE(read.counter, base.counter);
    }

    void overlayReaderAlone()
    {
        const SlideOverlay base{true, 2};
        // A bare number is no overlay, so the base comes back unchanged.
        QCOMPARE(SlideOverlay::fromJson(QJsonValue(3), base), base);
        QCOMPARE(SlideOverlay::fromJson(QJsonValue(QJsonObject{{"position", 4}}), base), (SlideOverlay{true, 4}));
        // An overlay on its own starts at position 0. Positions such as the title's 3 are set by
        // the options record.
        QCOMPARE(SlideOverlay{}.toJson(), (QJsonObject{{"show", false}, {"position", 0}}));
    }

    void colourWithAlphaRoundTrips()
    {
        SlideshowOptions options = unusualRecord();
        // 128 is 80 in hexadecimal and is written in front of the colour, giving "#80123456".
        options.strokeColor = QColor(0x12, 0x34, 0x56, 128);
        const QJsonObject json = options.toJson();
        QCOMPARE(json.value("strokeColor").toString(), QStringLiteral("#80123456"));
        // 200, 100 and 50 are c8, 64 and 32 in hexadecimal, again behind the alpha 80.
        QCOMPARE(json.value("textColor").toString(), QStringLiteral("#80c86432"));
        QCOMPARE(json.value("backdrop").toString(), QStringLiteral("#28323c"));
        // Through the stored text and back, over a default base.
        const QJsonObject reread = QJsonDocument::fromJson(QJsonDocument(json).toJson()).object();
        // The base is the default record and the written one differs from it in every field, so a
        // key lost on the way would show up as a default value.
        const SlideshowOptions read = SlideshowOptions::fromJson(reread, SlideshowOptions());
        QCOMPARE(read.strokeColor, options.strokeColor);
        // Checked by itself because a reader that dropped the alpha would give 255 here.
        QCOMPARE(read.strokeColor.alpha(), 128);
        QVERIFY(read == options);
    }
};

PK_TEST_CLASS(TestSlideshowOptions)
#include "tst_slideshowoptions.moc"
