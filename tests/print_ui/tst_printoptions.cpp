// The Print module's options and paper in JSON: the options reader's ranges
// and types, the writer's 18 keys, and the page object read over a base
// paper, with custom sizes limited to 14,400 points a side.
#include "testmain.h"

#include "ui/print/printoptions.h"

#include <QJsonDocument>
#include <QLocale>
#include <QPageSize>

using namespace pk::ui;

namespace {

// Text that is not valid JSON, or whose top level is not an object, comes back as an empty object.
// A typing error in a row would therefore act like a row without keys and leave the fallback in
// place.
QJsonObject parse(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Builds the paper that the page tests read over and write from: zero margins, measured in points.
QPageLayout paper(QPageSize::PageSizeId id, bool landscape)
{
    QPageLayout layout(QPageSize(id), landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Point, QMarginsF(0, 0, 0, 0));
    // A new QPageLayout starts in StandardMode, so the mode is set by hand. Without this line the
    // mode check in readingThePage would have nothing but the reader itself to rely on.
    layout.setMode(QPageLayout::FullPageMode);
    return layout;
}

} // namespace

class TestPrintOptions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row carries one key and the value the writer gives back after reading it. Numbers
    // outside a range move to its nearer end: target 7 becomes 2, customWidth 10 becomes 36 and
    // customHeight 1e9 becomes 14400.
    void readingClampsAndKeepsTheFallback_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("target 7") << "{\"target\":7}" << "target" << QVariant(2);
        QTest::newRow("target 1") << "{\"target\":1}" << "target" << QVariant(1);
        QTest::newRow("jpegQuality 0") << "{\"jpegQuality\":0}" << "jpegQuality" << QVariant(1);
        QTest::newRow("customWidth 10") << "{\"customWidth\":10}" << "customWidth" << QVariant(36.0);
        QTest::newRow("customHeight 1e9") << "{\"customHeight\":1e9}" << "customHeight" << QVariant(14400.0);
        QTest::newRow("strokeWidth 0") << "{\"strokeWidth\":0}" << "strokeWidth" << QVariant(0.1);
        QTest::newRow("sharpenMedia 0") << "{\"sharpenMedia\":0}" << "sharpenMedia" << QVariant(2);
        QTest::newRow("lastRows 40") << "{\"lastRows\":40}" << "lastRows" << QVariant(15);
        QTest::newRow("lastColumns 0") << "{\"lastColumns\":0}" << "lastColumns" << QVariant(1);
        QTest::newRow("units -1") << "{\"units\":-1}" << "units" << QVariant(0);
        // A value of the wrong type is neither converted nor clamped. The string "50" is ignored,
        // and the expected 77 is the one set on the base in the test function.
        QTest::newRow("a string for a number keeps the fallback")
            << "{\"jpegQuality\":\"50\"}" << "jpegQuality" << QVariant(77);
        QTest::newRow("a number for a boolean keeps the fallback")
            << "{\"repeatOne\":1}" << "repeatOne" << QVariant(true);
        QTest::newRow("a boolean is read") << "{\"rulers\":false}" << "rulers" << QVariant(false);
        QTest::newRow("a number for the identity text keeps the fallback")
            << "{\"identityText\":5}" << "identityText" << QVariant(QStringLiteral("Studio"));
        QTest::newRow("the identity text is read")
            << "{\"identityText\":\"Mine\"}" << "identityText" << QVariant(QStringLiteral("Mine"));
    }

    void readingClampsAndKeepsTheFallback()
    {
        QFETCH(QString, json);
        QFETCH(QString, key);
        QFETCH(QVariant, expected);
        // The base holds the values that the wrong-type rows expect back, so changing one here
        // means changing its row too.
        PrintOptions base;
        base.jpegQuality = 77;
        base.repeatOne = true;
        base.identityText = QStringLiteral("Studio");
        const PrintOptions read = PrintOptions::fromJson(parse(json.toUtf8().constData()), base);
        // The result is checked through toJson(), so one generic comparison by key name serves all
        // the rows. QVariant compares numbers across numeric types, which lets an int in a row
        // match a JSON number.
        QCOMPARE(read.toJson().value(key).toVariant(), expected);
        // Every other key keeps the base's value.
        QJsonObject rest = read.toJson();
        QJsonObject baseJson = base.toJson();
        // The tested key leaves both objects because the rows that clamp or read a value expect it
        // to differ from the base. What remains has to match exactly, so a key that disturbs
        // another one fails here.
        rest.remove(key);
        baseJson.remove(key);
        QCOMPARE(rest, baseJson);
    }

    void theWriterWritesEighteenKeys()
    {
        const QJsonObject json = PrintOptions().toJson();
        QCOMPARE(json.size(), 18);
        // QJsonObject returns its keys sorted, so this list is alphabetical and not in the
        // writer's order. A new option needs its key in the sorted place here and a higher count
        // above.
        QCOMPARE(json.keys(),
                 (QStringList{"customFileSize", "customHeight", "customWidth", "guideCells", "guideDimensions",
                              "guideMargins", "identityText", "jpegQuality", "keepSquare", "lastColumns",
                              "lastRows", "repeatOne", "rulers", "sharpenMedia", "showGuides", "strokeWidth",
                              "target", "units"}));
        // A plain PrintOptions starts with units 0. The choice by locale belongs to
        // defaultUnits(), which has its own test below.
        QCOMPARE(PrintOptions().units, 0);
        PrintOptions changed;
        changed.target = JpegFiles;
        changed.customWidth = 800;
        changed.identityText = QStringLiteral("Plate");
        changed.lastRows = 7;
        // A round trip over a default base: a changed field that the writer left out, or the
        // reader skipped, would fall back to its default and break the equality.
        QCOMPARE(PrintOptions::fromJson(changed.toJson(), PrintOptions()), changed);
    }

    void readingThePage_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<int>("id");
        QTest::addColumn<QSize>("points");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("landscape");
        // Over a base of A5 portrait.
        QTest::newRow("custom 500 x 700") << "{\"id\":31,\"width\":500,\"height\":700,\"name\":\"Foo\"}"
                                          << int(QPageSize::Custom) << QSize(500, 700) << "Foo" << false;
        // The id is the number of a QPageSize::PageSizeId, so 7 alone is enough for A4 and no
        // width or height is needed.
        QTest::newRow("A4 by id") << "{\"id\":7}" << int(QPageSize::A4) << QSize(595, 842) << "A4" << false;
        QTest::newRow("landscape alone keeps the paper")
            << "{\"landscape\":true}" << int(QPageSize::A5) << QSize(420, 595) << "A5" << true;
        // An id outside the known sizes is not an error. It counts as custom, and the width,
        // height and name beside it are used, as the -1 row shows for the lower end.
        QTest::newRow("id 200 reads as custom") << "{\"id\":200,\"width\":300,\"height\":400,\"name\":\"Big\"}"
                                                << int(QPageSize::Custom) << QSize(300, 400) << "Big" << false;
        QTest::newRow("id -1 reads as custom") << "{\"id\":-1,\"width\":300,\"height\":400,\"name\":\"Neg\"}"
                                               << int(QPageSize::Custom) << QSize(300, 400) << "Neg" << false;
        // One bad side rejects the whole custom size: the valid height of 700 is not combined with
        // the base's width, and A5 stays at 420 x 595.
        QTest::newRow("width 0 keeps the paper") << "{\"id\":31,\"width\":0,\"height\":700}" << int(QPageSize::A5)
                                                 << QSize(420, 595) << "A5" << false;
        QTest::newRow("width 2000000000 keeps the paper")
            << "{\"id\":31,\"width\":2000000000,\"height\":700}" << int(QPageSize::A5) << QSize(420, 595) << "A5"
            << false;
        QTest::newRow("14400 points is still taken")
            << "{\"id\":31,\"width\":14400,\"height\":14400,\"name\":\"Banner\"}" << int(QPageSize::Custom)
            << QSize(14400, 14400) << "Banner" << false;
        QTest::newRow("14401 points is not") << "{\"id\":31,\"width\":14401,\"height\":700}" << int(QPageSize::A5)
                                             << QSize(420, 595) << "A5" << false;
        // Letter keeps its 612 x 792 although the row says 10 x 10. The empty name tells the test
        // to skip the name check.
        QTest::newRow("standard id ignores the size")
            << "{\"id\":0,\"width\":10,\"height\":10,\"landscape\":false}" << int(QPageSize::Letter)
            << QSize(612, 792) << "" << false;
    }

    void readingThePage()
    {
        QFETCH(QString, json);
        QFETCH(int, id);
        QFETCH(QSize, points);
        QFETCH(QString, name);
        QFETCH(bool, landscape);
        // The base is A5 portrait, which is why rows that keep the paper expect 420 x 595.
        const QPageLayout read = pageLayoutFromJson(parse(json.toUtf8().constData()), paper(QPageSize::A5, false));
        QCOMPARE(int(read.pageSize().id()), id);
        QCOMPARE(read.pageSize().sizePoints(), points);
        if (!name.isEmpty())
            QCOMPARE(read.pageSize().name(), name);
        QCOMPARE(read.orientation() == QPageLayout::Landscape, landscape);
        // Whichever size a row picks, the result must stay a full page in points without margins.
        QCOMPARE(read.margins(), QMarginsF(0, 0, 0, 0));
        QCOMPARE(read.units(), QPageLayout::Point);
        QCOMPARE(read.mode(), QPageLayout::FullPageMode);
    }

    void writingThePage()
    {
        // The whole object is compared, so an extra key fails as surely as a missing one.
        QCOMPARE(pageLayoutToJson(paper(QPageSize::A4, false)),
                 parse("{\"id\":7,\"width\":595,\"height\":842,\"name\":\"A4\",\"landscape\":false}"));
        // Landscape does not swap the sides: width and height stay those of the upright sheet, 612
        // and 792, and the landscape flag alone carries the turn.
        const QJsonObject letter = pageLayoutToJson(paper(QPageSize::Letter, true));
        QCOMPARE(letter.value(QStringLiteral("id")).toInt(), 0);
        QCOMPARE(letter.value(QStringLiteral("width")).toInt(), 612);
        QCOMPARE(letter.value(QStringLiteral("height")).toInt(), 792);
        QCOMPARE(letter.value(QStringLiteral("name")).toString(), QStringLiteral("Letter / ANSI A"));
        QVERIFY(letter.value(QStringLiteral("landscape")).toBool());
    }

    // The units column holds 1 for centimetres and 0 for inches, the same numbers the preview's
    // unit texts use.
    void theLocaleChoosesThePaperAndUnits_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("units");
        QTest::newRow("C") << QLocale::c() << int(QPageSize::A4) << 1;
        QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany) << int(QPageSize::A4) << 1;
        QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates) << int(QPageSize::Letter) << 0;
    }

    void theLocaleChoosesThePaperAndUnits()
    {
        QFETCH(QLocale, locale);
        QFETCH(int, id);
        QFETCH(int, units);
        // defaultPageLayout() and defaultUnits() take no arguments, so the locale has to be
        // installed as the application's default before they are called.
        QLocale::setDefault(locale);
        QCOMPARE(int(defaultPageLayout().pageSize().id()), id);
        QCOMPARE(defaultPageLayout().orientation(), QPageLayout::Portrait);
        QCOMPARE(defaultUnits(), units);
        // The default locale is shared by the whole process, so it goes back to en_US for the
        // tests that run after this one.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
};

PK_TEST_CLASS(TestPrintOptions)
#include "tst_printoptions.moc"
