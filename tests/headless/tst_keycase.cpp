// Conversions between the camelCase keys of stored JSON forms and the
// snake_case keys of the console program's tools.
#include "headless/session/keycase.h"
#include "headlessfixture.h"
#include "testmain.h"

#include <QTest>

using namespace pk::headless;

// Table-driven checks pin the two key conversions, then the helpers that apply the snake_case one
// to whole JSON objects. Qt Test calls a _data slot first and then runs the slot of the same name
// once for each row it added; the last two slots build their objects inline.
class KeyCaseTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void camelToSnake_data()
    {
        QTest::addColumn<QString>("camel");
        QTest::addColumn<QString>("snake");

        QTest::newRow("several words") << "limitFileSizeKb" << "limit_file_size_kb";
        QTest::newRow("a single capital at the end") << "insetX" << "inset_x";
        QTest::newRow("one word") << "quality" << "quality";
        // A capital turns into an underscore plus its small letter wherever it stands, even at
        // index 0 or inside a run, so "iccRGB" gives "icc_r_g_b" and not "icc_rgb".
        QTest::newRow("a leading capital") << "Rating" << "_rating";
        QTest::newRow("capitals in a row") << "iccRGB" << "icc_r_g_b";
        QTest::newRow("digits are kept") << "resize2x" << "resize2x";
        QTest::newRow("empty") << "" << "";
    }
    void camelToSnake()
    {
        QFETCH(QString, camel);
        QFETCH(QString, snake);
        // The namespace is spelled out because inside this class the bare name finds the slot,
        // which takes no arguments.
        QCOMPARE(pk::headless::camelToSnake(camel), snake);
    }

    void snakeToCamel_data()
    {
        QTest::addColumn<QString>("snake");
        QTest::addColumn<QString>("camel");

        QTest::newRow("several words") << "limit_file_size_kb" << "limitFileSizeKb";
        QTest::newRow("a single letter word") << "inset_x" << "insetX";
        // With no letter after it to raise, the underscore just disappears, so this input does not
        // survive a round trip.
        QTest::newRow("a trailing underscore vanishes") << "quality_" << "quality";
        QTest::newRow("a doubled underscore") << "a__b" << "aB";
        QTest::newRow("a leading underscore") << "_rating" << "Rating";
        QTest::newRow("no underscore") << "dpi" << "dpi";
        QTest::newRow("camelCase stays") << "nameTemplate" << "nameTemplate";
    }
    void snakeToCamel()
    {
        QFETCH(QString, snake);
        QFETCH(QString, camel);
        QCOMPARE(pk::headless::snakeToCamel(snake), camel);
    }

    void snakeKeysInObjectOrder()
    {
        const QJsonObject object = pk::test::jsonObject(R"({"resizeWidth":1,"addToCatalog":true,"dpi":300})");
        // QJsonObject keeps its keys sorted, so "dpi" comes before "resize_width" although the
        // literal starts with "resizeWidth".
        QCOMPARE(snakeKeys(object), (QStringList{"add_to_catalog", "dpi", "resize_width"}));
        QCOMPARE(snakeKeys(QJsonObject()), QStringList());
    }

    void snakeCaseObjectConvertsNestedObjectsNotLists()
    {
        const QJsonObject object = pk::test::jsonObject(
            R"({"postAction":"none","watermark":{"insetX":3,"imageSize":{"maxWidth":9}},)"
            R"("presetList":[{"keepMe":1}],"nothing":null})");
        // "maxWidth" is converted two objects deep, while "keepMe" stays because its object sits
        // in an array.
        QCOMPARE(pk::test::compact(snakeCaseObject(object)),
                 QStringLiteral(R"({"nothing":null,"post_action":"none","preset_list":[{"keepMe":1}],)"
                                R"("watermark":{"image_size":{"max_width":9},"inset_x":3}})"));
    }
};

PK_TEST_CLASS(KeyCaseTest)
#include "tst_keycase.moc"
