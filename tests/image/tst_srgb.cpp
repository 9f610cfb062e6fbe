// The sRGB transfer functions and their tables.
#include "image/srgb.h"
#include "testmain.h"

#include <QTest>

#include <cmath>

using namespace pk::image;

class SrgbTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void transfer_data()
    {
        QTest::addColumn<float>("encoded");
        QTest::addColumn<float>("linear");

        QTest::newRow("0 is 0") << 0.0f << 0.0f;
        QTest::newRow("1 is 1") << 1.0f << 1.0f;
        QTest::newRow("the linear toe: 0.04045") << 0.04045f << 0.04045f / 12.92f;
        QTest::newRow("mid grey 0.5") << 0.5f << 0.2140411f;
        QTest::newRow("encoded 0.735357 is linear 0.5") << 0.7353570f << 0.5f;
        QTest::newRow("negative values mirror") << -0.5f << -0.2140411f;
        QTest::newRow("values above 1 continue the curve") << 2.0f << 4.953847f;
    }
    void transfer()
    {
        QFETCH(float, encoded);
        QFETCH(float, linear);
        const float tolerance = 2e-5f * std::max(1.0f, std::abs(linear));
        QVERIFY2(std::abs(srgbToLinear(encoded) - linear) <= tolerance,
                 qPrintable(QString::number(srgbToLinear(encoded), 'g', 9)));
        const float tolerance2 = 2e-5f * std::max(1.0f, std::abs(encoded));
        QVERIFY2(std::abs(linearToSrgb(linear) - encoded) <= tolerance2,
                 qPrintable(QString::number(linearToSrgb(linear), 'g', 9)));
    }

    // The two functions invert each other over the whole range, including
    // across both thresholds.
    void inverse()
    {
        for (int i = -1000; i <= 2000; ++i) {
            const float x = float(i) / 1000.0f;
            const float back = linearToSrgb(srgbToLinear(x));
            QVERIFY2(std::abs(back - x) < 1e-5f * std::max(1.0f, std::abs(x)),
                     qPrintable(QStringLiteral("%1 -> %2").arg(x).arg(back)));
        }
    }

    void nanStaysNan()
    {
        QVERIFY(std::isnan(srgbToLinear(NAN)));
        QVERIFY(std::isnan(linearToSrgb(NAN)));
    }

    void tables_data()
    {
        QTest::addColumn<int>("index");
        QTest::newRow("first") << 0;
        QTest::newRow("shadow") << 3;
        QTest::newRow("middle") << 128;
        QTest::newRow("last 8-bit entry") << 255;
    }
    void tables()
    {
        QFETCH(int, index);
        const SrgbTables &t = srgbTables();
        QCOMPARE(t.decode8[std::size_t(index)], srgbToLinear(float(index) / 255.0f));
        const int i16 = index * 257;
        QCOMPARE(t.decode16[std::size_t(i16)], srgbToLinear(float(i16) / 65535.0f));
        // An 8-bit value and its 16-bit widening decode alike.
        QVERIFY(std::abs(t.decode16[std::size_t(i16)] - t.decode8[std::size_t(index)]) < 1e-6f);
    }

    void encodeTable()
    {
        const SrgbTables &t = srgbTables();
        QCOMPARE(int(t.encode8[0]), 0);
        QCOMPARE(int(t.encode8[2048]), 188);
        QCOMPARE(int(t.encode8[4096]), 255); // 1.0 has its own entry
        for (int i = 1; i <= 4096; ++i)
            QVERIFY(t.encode8[std::size_t(i)] >= t.encode8[std::size_t(i - 1)]);
        QCOMPARE(&srgbTables(), &t); // one table for the process
    }
};

PK_TEST_CLASS(SrgbTest)
#include "tst_srgb.moc"
