// Print settings JSON: clamps, the style word, colours, strings and the
// complete writer.

#include "services/print/printsettings.h"
#include "testmain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using pk::services::PrintSettings;

namespace {

// JSON written with single quotes, which become double quotes.
QJsonObject parse(QByteArray text)
{
    // The text is taken by value because replace() changes it in place. Values in the test text
    // cannot contain an apostrophe. Text that does not parse gives an empty object without any
    // error, which fromJson would read as all defaults.
    return QJsonDocument::fromJson(text.replace('\'', '"')).object();
}

} // namespace

// The tests feed small JSON objects to PrintSettings::fromJson and check the fields, or check what
// toJson writes. Three rules are told apart: numbers out of range are clamped, values of the wrong
// type leave the default for numbers, flags and colours, and strings of the wrong type become
// empty.
class TestPrintSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void clampsNumbers()
    {
        const PrintSettings s = PrintSettings::fromJson(parse(
            "{'rows':0,'columns':99,'resolution':20,'sharpenMedia':7,'renderingIntent':-2,'captionSize':100}"));
        // Each value goes to the nearest limit and not back to its default: 0 rows become 1, 99
        // columns become 30, and a resolution of 20 becomes 36.
        QCOMPARE(s.rows, 1);
        QCOMPARE(s.columns, 30);
        QCOMPARE(s.resolution, 36);
        QCOMPARE(s.sharpenMedia, 3);
        QCOMPARE(s.renderingIntent, 0);
        QCOMPARE(s.captionSize, 72.0);

        // 1e12 does not fit into a 32-bit int. The clamp has to work on the double before the
        // conversion, otherwise the result for resolution and sharpenAmount would be undefined.
        const PrintSettings big = PrintSettings::fromJson(
            parse("{'marginLeft':-5,'marginTop':1e300,'cellWidth':1,'identitySize':1000,'resolution':1e12,'sharpenAmount':-1e12}"));
        QCOMPARE(big.marginLeft, 0.0);
        QCOMPARE(big.marginTop, 2000.0);
        QCOMPARE(big.cellWidth, 4.0);
        QCOMPARE(big.identitySize, 144.0);
        QCOMPARE(big.resolution, 1200);
        QCOMPARE(big.sharpenAmount, 0);
    }

    void wrongTypesKeepDefaults()
    {
        const PrintSettings defaults;
        // Nothing is converted: '10' is not a number, 0 and 1 are not flags, and a fraction such
        // as 2.5 for a whole-number field is refused and not rounded. Comparing with a
        // default-constructed object keeps most of the test valid if a default changes.
        const PrintSettings s = PrintSettings::fromJson(parse(
            "{'style':1,'marginLeft':'10','rows':2.5,'columns':true,'autoCellSize':'no','zoomToFill':1,"
            "'rotateToFit':null,'strokeColor':5,'textColor':[1],'pageColor':{},'resolution':'600',"
            "'captionSize':false,'identityAtTop':0,'sharpenMedia':1.5}"));
        // ContactSheet has the value 1, yet the number 1 must not select it. The style is read
        // from its word alone.
        QCOMPARE(s.style, PrintSettings::SingleImage);
        QCOMPARE(s.marginLeft, defaults.marginLeft);
        QCOMPARE(s.rows, defaults.rows);
        QCOMPARE(s.columns, defaults.columns);
        QCOMPARE(s.autoCellSize, defaults.autoCellSize);
        QCOMPARE(s.zoomToFill, defaults.zoomToFill);
        QCOMPARE(s.rotateToFit, defaults.rotateToFit);
        QCOMPARE(s.strokeColor, defaults.strokeColor);
        QCOMPARE(s.textColor, defaults.textColor);
        QCOMPARE(s.pageColor, defaults.pageColor);
        QCOMPARE(s.resolution, defaults.resolution);
        QCOMPARE(s.captionSize, defaults.captionSize);
        QCOMPARE(s.identityAtTop, defaults.identityAtTop);
        QCOMPARE(s.sharpenMedia, defaults.sharpenMedia);
    }

    void styleWord_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<int>("style");
        QTest::newRow("contact_sheet is a contact sheet") << QJsonValue(QStringLiteral("contact_sheet")) << 1;
        // The comparison is case-sensitive, and any word other than contact_sheet falls back to
        // the single image.
        QTest::newRow("Contact_Sheet is a single image") << QJsonValue(QStringLiteral("Contact_Sheet")) << 0;
        QTest::newRow("single_image") << QJsonValue(QStringLiteral("single_image")) << 0;
        QTest::newRow("misspelt") << QJsonValue(QStringLiteral("contactsheet")) << 0;
        QTest::newRow("a number") << QJsonValue(1) << 0;
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << 0;
    }
    void styleWord()
    {
        QFETCH(QJsonValue, value);
        QFETCH(int, style);
        QJsonObject json;
        // For the row marked Undefined the key is left out, so the object is empty and the missing
        // case is tested.
        if (!value.isUndefined())
            json.insert(QStringLiteral("style"), value);
        QCOMPARE(int(PrintSettings::fromJson(json).style), style);
    }

    void writesEveryKey()
    {
        const QJsonObject json = PrintSettings().toJson();
        // The size and the key list below, which also has 33 entries, together prove that exactly
        // these keys are written. A new setting needs both changed.
        QCOMPARE(json.size(), 33);
        QCOMPARE(json.value(QStringLiteral("style")).toString(), QStringLiteral("single_image"));
        QCOMPARE(json.value(QStringLiteral("strokeColor")).toString(), QStringLiteral("#000000"));
        QCOMPARE(json.value(QStringLiteral("textColor")).toString(), QStringLiteral("#000000"));
        QCOMPARE(json.value(QStringLiteral("pageColor")).toString(), QStringLiteral("#ffffff"));
        QCOMPARE(json.value(QStringLiteral("captionTemplate")).toString(), QStringLiteral("{filename}"));
        QCOMPARE(json.value(QStringLiteral("fontFamily")).toString(), QStringLiteral("Segoe UI"));
        QCOMPARE(json.value(QStringLiteral("resolution")).toInt(), 300);
        // toString() gives an empty string for a missing key too, so isString() is needed to show
        // that empty settings are written out.
        QVERIFY(json.value(QStringLiteral("identityText")).isString());
        QVERIFY(json.value(QStringLiteral("iccProfile")).isString());
        const QStringList keys{"style", "marginLeft", "marginTop", "marginRight", "marginBottom", "rows",
                               "columns", "spacingH", "spacingV", "autoCellSize", "cellWidth", "cellHeight",
                               "zoomToFill", "rotateToFit", "photoBorder", "strokeWidth", "strokeColor",
                               "showCaption", "captionTemplate", "captionSize", "identityText", "identitySize",
                               "identityAtTop", "pageNumbers", "cropMarks", "fontFamily", "textColor",
                               "pageColor", "resolution", "sharpenMedia", "sharpenAmount", "iccProfile",
                               "renderingIntent"};
        for (const QString &key : keys)
            QVERIFY2(json.contains(key), qPrintable(key));
    }

    void roundTrip()
    {
        // The values lie within the limits that fromJson enforces; one outside would come back
        // clamped and the comparison would fail. The spaces around the identity text check that it
        // is not trimmed on the way.
        PrintSettings s;
        s.style = PrintSettings::ContactSheet;
        s.marginLeft = 10.5;
        s.rows = 4;
        s.columns = 3;
        s.autoCellSize = false;
        s.cellWidth = 100;
        s.zoomToFill = true;
        s.rotateToFit = false;
        s.strokeWidth = 2;
        s.strokeColor = QColor(0x12, 0x34, 0x56);
        s.showCaption = true;
        s.captionTemplate = QStringLiteral("{title}");
        s.identityText = QStringLiteral("  Proof ");
        s.identityAtTop = false;
        s.pageNumbers = true;
        s.cropMarks = true;
        s.fontFamily = QStringLiteral("DejaVu Sans");
        s.textColor = QColor(1, 2, 3);
        s.pageColor = QColor(250, 240, 230);
        s.resolution = 600;
        s.sharpenMedia = 1;
        s.sharpenAmount = 2;
        s.iccProfile = QStringLiteral("/tmp/p.icc");
        s.renderingIntent = 3;
        const PrintSettings back = PrintSettings::fromJson(s.toJson());
        // Comparing the JSON of both objects covers all written keys at once, including those left
        // at their defaults.
        QCOMPARE(back.toJson(), s.toJson());
        // These checks look at the fields themselves. A setting that was lost in writing would be
        // missing from both JSON objects, and the comparison above would not notice.
        QCOMPARE(back.style, PrintSettings::ContactSheet);
        QCOMPARE(back.toJson().value(QStringLiteral("style")).toString(), QStringLiteral("contact_sheet"));
        QCOMPARE(back.identityText, QStringLiteral("  Proof "));
        QCOMPARE(back.strokeColor, QColor(0x12, 0x34, 0x56));
    }

    void colours_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("written");
        QTest::newRow("a colour name") << QStringLiteral("red") << QStringLiteral("#ff0000");
        // With eight digits Qt reads #AARRGGBB, so 80 is the alpha value and ff0000 the colour.
        // The writer uses six digits, and the alpha is gone.
        QTest::newRow("transparency dropped") << QStringLiteral("#80ff0000") << QStringLiteral("#ff0000");
        QTest::newRow("upper-case hex") << QStringLiteral("#00FF80") << QStringLiteral("#00ff80");
        // A string that names no colour is handled like a wrong type: the default stays, which is
        // black for strokeColor.
        QTest::newRow("no colour keeps black") << QStringLiteral("reddish") << QStringLiteral("#000000");
        QTest::newRow("empty keeps black") << QString() << QStringLiteral("#000000");
    }
    void colours()
    {
        QFETCH(QString, text);
        QFETCH(QString, written);
        const PrintSettings s = PrintSettings::fromJson(QJsonObject{{QStringLiteral("strokeColor"), text}});
        QCOMPARE(s.toJson().value(QStringLiteral("strokeColor")).toString(), written);
    }

    void strings()
    {
        // A key that is present with null or a number gives an empty string, not the default. This
        // differs from numbers, flags and colours, which keep their defaults in that case.
        PrintSettings s = PrintSettings::fromJson(parse("{'captionTemplate':null,'fontFamily':3}"));
        QCOMPARE(s.captionTemplate, QString());
        QCOMPARE(s.fontFamily, QString());
        // With the keys missing altogether, the defaults apply, so an absent caption template and
        // a null one lead to different results.
        s = PrintSettings::fromJson(QJsonObject());
        QCOMPARE(s.captionTemplate, QStringLiteral("{filename}"));
        QCOMPARE(s.fontFamily, QStringLiteral("Segoe UI"));
        QCOMPARE(s.identityText, QString());
        QCOMPARE(s.iccProfile, QString());
        // One bad value does not affect its neighbour: the number is read as an empty string,
        // while the profile path is taken over unchanged.
        s = PrintSettings::fromJson(parse("{'identityText':7,'iccProfile':'/x.icc'}"));
        QCOMPARE(s.identityText, QString());
        QCOMPARE(s.iccProfile, QStringLiteral("/x.icc"));
    }
};

PK_TEST_CLASS(TestPrintSettings)
#include "tst_printsettings.moc"
