// Watermarks: the JSON form, when one is active, where its layer is placed,
// how a text layer is measured, how a picture is blended into the photo, and
// pictures that cannot be read.
#include "image/imagebuffer.h"
#include "jpegbytes.h"
#include "services/watermark.h"
#include "testmain.h"

#include <QBuffer>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>

#include <sys/stat.h>

using pk::image::ImageBuffer;
using pk::services::Watermark;

// Needed to use a watermark as a test data column. It has to stand at global scope, before the
// first use of the type in a column.
Q_DECLARE_METATYPE(Watermark)

namespace pk::services {

// Reaches the layer and its placement, which the drawing keeps private.
struct WatermarkInspector
{
    // The layer depends on the photo's size because the watermark's size is a percentage of the
    // photo's width. No error text is collected unless the caller passes a string.
    static QImage layer(const Watermark &w, const QSize &photo, QString *error = nullptr)
    {
        return w.renderLayer(photo, error);
    }
    static QRect rect(const Watermark &w, const QSize &layer, const QSize &photo)
    {
        return w.layerRect(layer, photo);
    }
};

} // namespace pk::services

using pk::services::WatermarkInspector;

namespace {

// The format stores colours that are not premultiplied, so a half-transparent colour goes into the
// file with the channel values it was given. The result is false if the file cannot be written.
bool writePng(const QString &path, const QSize &size, const QColor &color)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    return image.save(path, "PNG");
}

// Opacity is raised from the default 60 to 100, so a drawn pixel has the picture's own weight. The
// rest keeps its default: bottom right, insets of 3 % and a size of 25 %.
Watermark pictureMark(const QString &path)
{
    Watermark w;
    w.kind = Watermark::Image;
    w.image = path;
    w.opacity = 100.0;
    return w;
}

bool samePixels(const ImageBuffer &a, const ImageBuffer &b)
{
    // The sizes are compared first because std::equal takes its length from the first buffer and
    // would read past a smaller second one.
    if (a.size() != b.size())
        return false;
    // Three floats per pixel are compared exactly, with no tolerance: the tests that use this
    // expect an untouched buffer.
    return std::equal(a.constData(), a.constData() + a.pixelCount() * 3, b.constData());
}

// The bounding box of the pixels that differ between two buffers.
QRect changedArea(const ImageBuffer &before, const ImageBuffer &after)
{
    // Starts as a null rectangle and grows by each differing pixel: changes at (2, 3) and (5, 3)
    // give x 2, y 3, width 4, height 1. It stays null if nothing differs. Both buffers must have
    // the same size, since only the first one's is used.
    QRect area;
    for (int y = 0; y < before.height(); ++y) {
        const float *a = before.constRow(y);
        const float *b = after.constRow(y);
        for (int x = 0; x < before.width(); ++x) {
            if (a[3 * x] != b[3 * x] || a[3 * x + 1] != b[3 * x + 1] || a[3 * x + 2] != b[3 * x + 2])
                area |= QRect(x, y, 1, 1);
        }
    }
    return area;
}

// A JPEG of the picture whose EXIF orientation is 6 (turn 90 degrees
// clockwise to display): an APP1 segment put right after the start marker.
QByteArray jpegWithOrientation6(const QImage &picture)
{
    // Encodes the picture in memory first; the helper then adds the orientation to the finished
    // JPEG. The stored pixels are not turned, only the tag says how to show them.
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG", 95);
    return pk::test::jpegWithOrientation(jpeg, 6);
}

} // namespace

class WatermarkTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString path(const QString &name) const { return m_dir.filePath(name); }

private Q_SLOTS:
    // Writes the files that later tests read by name. red.png is twice as wide as it is high,
    // which makes the expected layer sizes easy to work out.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(writePng(path("red.png"), QSize(100, 50), QColor(255, 0, 0)));
        QVERIFY(writePng(path("half.png"), QSize(20, 20), QColor(255, 255, 255, 128)));
        QFile corrupt(path("corrupt.png"));
        QVERIFY(corrupt.open(QIODevice::WriteOnly));
        // The eight bytes of a real PNG signature come first, so the file is recognised as a PNG
        // and fails only when its contents are decoded.
        corrupt.write(QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(300, 'x'));
    }

    void defaults()
    {
        const Watermark w;
        QCOMPARE(w.kind, int(Watermark::None));
        QCOMPARE(w.text, QString(QChar(0x00A9)));
        QCOMPARE(w.font, QStringLiteral("Segoe UI"));
        QCOMPARE(w.color, QColor(Qt::white));
        QVERIFY(w.shadow);
        QCOMPARE(w.opacity, 60.0);
        QCOMPARE(w.anchor, int(Watermark::BottomRight));
        QCOMPARE(w.insetX, 3.0);
        QCOMPARE(w.insetY, 3.0);
        QCOMPARE(w.size, 25.0);
        QCOMPARE(w.rotation, 0.0);
        // An empty object gives the defaults, so every key is optional when a watermark is read.
        QVERIFY(Watermark::fromJson(QJsonObject()) == w);
    }

    void fromJson_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<Watermark>("expected");

        // The opacity of 150 is cut to 100 and the size of 0 is raised to 1. An anchor name that
        // is not known leaves the default, bottom right.
        Watermark limited;
        limited.opacity = 100.0;
        limited.size = 1.0;
        QTest::newRow("opacity 150, size 0 and an unknown anchor")
            << QByteArray("{\"opacity\":150,\"size\":0,\"anchor\":\"middle\"}") << limited;

        // 80 is cut to 50, and both -5 and -1 are raised to 0, so reading limits the insets to at
        // most 50 and keeps negative values out.
        Watermark insets;
        insets.insetX = 50.0;
        insets.insetY = 0.0;
        insets.opacity = 0.0;
        QTest::newRow("insets and opacity limited")
            << QByteArray("{\"insetX\":80,\"insetY\":-5,\"opacity\":-1}") << insets;

        Watermark text;
        text.kind = Watermark::Text;
        text.text = QStringLiteral("Line 1\nLine 2");
        text.font = QStringLiteral("DejaVu Sans");
        text.bold = true;
        text.italic = true;
        text.color = QColor(0x12, 0xab, 0xef);
        text.shadow = false;
        text.anchor = Watermark::Center;
        // Rotation has no limits and is not reduced to one turn on reading: 1e9 is kept as it
        // stands.
        text.rotation = 1e9;
        QTest::newRow("a text watermark")
            << QByteArray("{\"kind\":\"text\",\"text\":\"Line 1\\nLine 2\",\"font\":\"DejaVu Sans\",\"bold\":true,"
                          "\"italic\":true,\"color\":\"#12ABEF\",\"shadow\":false,\"anchor\":\"center\",\"rotation\":1e9}")
            << text;

        Watermark picture;
        picture.kind = Watermark::Image;
        picture.image = QStringLiteral("/pictures/logo.png");
        picture.anchor = Watermark::TopLeft;
        QTest::newRow("a picture watermark")
            << QByteArray("{\"kind\":\"image\",\"image\":\"/pictures/logo.png\",\"anchor\":\"top_left\"}") << picture;

        Watermark named;
        named.color = QColor(Qt::red);
        QTest::newRow("named colour") << QByteArray("{\"color\":\"red\"}") << named;

        // A value of the wrong type is not converted: the string "50" does not become an opacity
        // of 50, and the number 0 does not switch the shadow off.
        QTest::newRow("wrong types keep the defaults")
            << QByteArray("{\"kind\":1,\"text\":5,\"font\":[],\"bold\":\"yes\",\"color\":7,\"shadow\":0,\"image\":{},"
                          "\"opacity\":\"50\",\"anchor\":8,\"insetX\":null,\"size\":true,\"rotation\":\"90\"}")
            << Watermark();
        // Five hex digits are no valid colour, so white stays. Names are matched with their case,
        // so "TEXT" does not select the text kind.
        QTest::newRow("bad colour and kind in capitals")
            << QByteArray("{\"color\":\"#12345\",\"kind\":\"TEXT\",\"anchor\":\"Bottom_Right\"}") << Watermark();
    }

    void fromJson()
    {
        QFETCH(QByteArray, json);
        QFETCH(Watermark, expected);
        const Watermark read = Watermark::fromJson(QJsonDocument::fromJson(json).object());
        // The watermarks are compared both through their JSON form and with the operator, so a
        // field forgotten in one of the two can still be caught by the other.
        QCOMPARE(read.toJson(), expected.toJson());
        QVERIFY(read == expected);
    }

    void toJson()
    {
        Watermark w;
        w.kind = Watermark::Text;
        // The alpha of 40 does not appear in the output: the colour is written as "#abcdef" with
        // six digits, and transparency is left to the opacity field.
        w.color = QColor(0xAB, 0xCD, 0xEF, 40);
        w.anchor = Watermark::Right;
        // Limits apply on reading and not on writing, so 250 goes out unchanged here, while
        // fromJson() would cut it to 100.
        w.opacity = 250.0; // written as it is
        const QJsonObject json = w.toJson();
        // QJsonObject returns its keys sorted, so this list is alphabetical. A new field has to be
        // added at its alphabetical place.
        QCOMPARE(json.keys(), (QStringList{"anchor", "bold", "color", "font", "image", "insetX", "insetY",
                                           "italic", "kind", "opacity", "rotation", "shadow", "size", "text"}));
        QCOMPARE(json.value("color").toString(), QStringLiteral("#abcdef"));
        QCOMPARE(json.value("kind").toString(), QStringLiteral("text"));
        QCOMPARE(json.value("anchor").toString(), QStringLiteral("right"));
        QCOMPARE(json.value("opacity").toDouble(), 250.0);
        QCOMPARE(json.value("text").toString(), QString(QChar(0x00A9)));
    }

    void toJsonOutOfRange_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("anchor");
        QTest::addColumn<QString>("kindName");
        QTest::addColumn<QString>("anchorName");
        // The two fields treat bad numbers differently. Any unknown kind is written as "none",
        // while an anchor goes to the nearest end of its range: 12 becomes the last,
        // "bottom_right", and -3 the first, "top_left".
        QTest::newRow("kind 7, anchor 12") << 7 << 12 << "none" << "bottom_right";
        QTest::newRow("kind -1, anchor -3") << -1 << -3 << "none" << "top_left";
        QTest::newRow("image, anchor 0") << 2 << 0 << "image" << "top_left";
    }

    void toJsonOutOfRange()
    {
        QFETCH(int, kind);
        QFETCH(int, anchor);
        QFETCH(QString, kindName);
        QFETCH(QString, anchorName);
        Watermark w;
        // Both fields are plain integers, so they can hold values outside their enums and toJson()
        // has to cope with them.
        w.kind = kind;
        w.anchor = anchor;
        QCOMPARE(w.toJson().value("kind").toString(), kindName);
        QCOMPARE(w.toJson().value("anchor").toString(), anchorName);
    }

    void roundTrip()
    {
        Watermark w;
        // Apart from italic, each field is moved off its default, so one that is not written or
        // not read back makes the comparison fail. The values lie within the limits applied on
        // reading; otherwise they would come back changed.
        w.kind = Watermark::Image;
        w.text = QStringLiteral("Studio\nName");
        w.font = QStringLiteral("DejaVu Serif");
        w.bold = true;
        w.color = QColor(0x01, 0x80, 0xfe);
        w.shadow = false;
        w.image = QStringLiteral("/logo.png");
        // 33.25, like 12.5 and -725.5 below, has an exact binary form, so the trip through JSON
        // can be compared without a tolerance.
        w.opacity = 33.25;
        w.anchor = Watermark::BottomLeft;
        w.insetX = 12.5;
        w.insetY = 0.0;
        w.size = 99.0;
        w.rotation = -725.5;
        const Watermark read = Watermark::fromJson(w.toJson());
        QVERIFY(read == w);
        QCOMPARE(read.color, w.color);
    }

    void equality_data()
    {
        QTest::addColumn<Watermark>("other");
        // Builds a default watermark and lets the given function change one field, so each row
        // tests that field alone.
        const auto changed = [](auto change) {
            Watermark w;
            change(w);
            return w;
        };
        QTest::newRow("kind") << changed([](Watermark &w) { w.kind = Watermark::Text; });
        QTest::newRow("text") << changed([](Watermark &w) { w.text = QStringLiteral("x"); });
        QTest::newRow("bold") << changed([](Watermark &w) { w.bold = true; });
        QTest::newRow("colour") << changed([](Watermark &w) { w.color = QColor(254, 255, 255); });
        QTest::newRow("shadow") << changed([](Watermark &w) { w.shadow = false; });
        QTest::newRow("image") << changed([](Watermark &w) { w.image = QStringLiteral("a.png"); });
        // Numbers are compared exactly. A fuzzy comparison would call this equal to 60 if its
        // tolerance were wider than the difference.
        QTest::newRow("opacity by a tiny amount") << changed([](Watermark &w) { w.opacity = 60.000000001; });
        QTest::newRow("anchor") << changed([](Watermark &w) { w.anchor = 0; });
        QTest::newRow("insetY") << changed([](Watermark &w) { w.insetY = 4.0; });
        // A full turn looks the same as no rotation when drawn, yet the two are unequal: equality
        // is about the stored fields, not the look.
        QTest::newRow("rotation") << changed([](Watermark &w) { w.rotation = 360.0; });
    }

    void equality()
    {
        QFETCH(Watermark, other);
        QVERIFY(Watermark() == Watermark());
        QVERIFY(!(Watermark() == other));
        // Both operators are checked, as a field could be missed in one of them if they were
        // written separately.
        QVERIFY(Watermark() != other);
    }

    void isActive_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("image");
        QTest::addColumn<double>("opacity");
        QTest::addColumn<bool>("active");
        QTest::newRow("text") << 1 << "(c) Me" << "" << 60.0 << true;
        QTest::newRow("opacity 0") << 1 << "(c) Me" << "" << 0.0 << false;
        // Spaces and line breaks alone would leave nothing to see, so such a text counts as no
        // text.
        QTest::newRow("only spaces") << 1 << "  \n " << "" << 60.0 << false;
        QTest::newRow("picture") << 2 << "" << "/logo.png" << 1.0 << true;
        // The text plays no part for a picture watermark and does not make up for the missing
        // path.
        QTest::newRow("picture without a path") << 2 << "text" << "" << 60.0 << false;
        QTest::newRow("kind none") << 0 << "text" << "/logo.png" << 100.0 << false;
    }

    void isActive()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(QString, image);
        QFETCH(double, opacity);
        QFETCH(bool, active);
        Watermark w;
        w.kind = kind;
        w.text = text;
        w.image = image;
        w.opacity = opacity;
        // The rows that are active stop after this check and draw nothing, so "/logo.png" need not
        // exist.
        QCOMPARE(w.isActive(), active);

        // An inactive watermark draws nothing and succeeds.
        if (!active) {
            ImageBuffer buffer(40, 30);
            const ImageBuffer before = buffer.copy(buffer.rect());
            QVERIFY(w.applyTo(buffer));
            QVERIFY(samePixels(buffer, before));
        }
    }

    void placement_data()
    {
        QTest::addColumn<int>("anchor");
        QTest::addColumn<double>("insetX");
        QTest::addColumn<double>("insetY");
        QTest::addColumn<QRect>("expected");
        const QSize layer(500, 200);
        // Insets are percentages of the photo, across and down separately: 3 % of 4000 is 120 and
        // 3 % of 3000 is 90. The layer's top left corner is therefore at 3380, 2710.
        QTest::newRow("bottom_right leaves 120 px right and 90 px below")
            << 8 << 3.0 << 3.0 << QRect(QPoint(4000 - 500 - 120, 3000 - 200 - 90), layer);
        QTest::newRow("top_left") << 0 << 3.0 << 3.0 << QRect(QPoint(120, 90), layer);
        // Centred both ways: (4000 - 500) / 2 = 1750 and (3000 - 200) / 2 = 1400.
        QTest::newRow("center ignores the insets") << 4 << 20.0 << 40.0 << QRect(QPoint(1750, 1400), layer);
        // Only the inset towards the anchored edge counts: y is 10 % of 3000, which is 300, while
        // x is centred and insetX is ignored.
        QTest::newRow("top centres across") << 1 << 10.0 << 10.0 << QRect(QPoint(1750, 300), layer);
        // The inset of 50 % puts the left edge at 2000, and y is centred whatever insetY says.
        QTest::newRow("left centres down") << 3 << 50.0 << 0.0 << QRect(QPoint(2000, 1400), layer);
        QTest::newRow("bottom_left") << 6 << 0.0 << 50.0 << QRect(QPoint(0, 3000 - 200 - 1500), layer);
    }

    void placement()
    {
        QFETCH(int, anchor);
        QFETCH(double, insetX);
        QFETCH(double, insetY);
        QFETCH(QRect, expected);
        Watermark w;
        w.anchor = anchor;
        w.insetX = insetX;
        w.insetY = insetY;
        // The layer and photo sizes here must stay the same as those used to work out the expected
        // rectangles in the data.
        QCOMPARE(WatermarkInspector::rect(w, QSize(500, 200), QSize(4000, 3000)), expected);
    }

    // A 100 x 50 red picture at 25 % of a 4000 x 3000 photo: 1000 x 500
    // pixels in the bottom right corner, 120 px from the right edge and 90 px
    // from the bottom, blended in linear light.
    void pictureIsDrawnInPlace()
    {
        Watermark w = pictureMark(path("red.png"));
        ImageBuffer buffer(4000, 3000);
        // The text is filled in beforehand to show that a successful call leaves it as it was and
        // does not clear it.
        QString error = QStringLiteral("untouched");
        QVERIFY(w.applyTo(buffer, &error));
        QCOMPARE(error, QStringLiteral("untouched"));

        // The left edge is 4000 - 1000 - 120 = 2880 and the top is 3000 - 500 - 90 = 2410.
        const QRect drawn(2880, 2410, 1000, 500);
        const auto pixel = [&](int x, int y) {
            const float *p = buffer.constRow(y) + 3 * x;
            return QVector<float>{p[0], p[1], p[2]};
        };
        QCOMPARE(pixel(drawn.left(), drawn.top()), (QVector<float>{1.0f, 0.0f, 0.0f}));
        // QRect counts inclusively, so right() is 2880 + 1000 - 1 = 3879 and bottom() is 2909. One
        // step further is already outside and must still be black.
        QCOMPARE(pixel(drawn.right(), drawn.bottom()), (QVector<float>{1.0f, 0.0f, 0.0f}));
        QCOMPARE(pixel(drawn.right() + 1, drawn.bottom()), (QVector<float>{0.0f, 0.0f, 0.0f}));
        QCOMPARE(pixel(drawn.right(), drawn.bottom() + 1), (QVector<float>{0.0f, 0.0f, 0.0f}));
        QCOMPARE(pixel(drawn.left() - 1, drawn.top()), (QVector<float>{0.0f, 0.0f, 0.0f}));
        QCOMPARE(pixel(drawn.left(), drawn.top() - 1), (QVector<float>{0.0f, 0.0f, 0.0f}));
        QCOMPARE(4000 - 1 - drawn.right(), 120);
        QCOMPARE(3000 - 1 - drawn.bottom(), 90);
    }

    // Opacity and the picture's own alpha both weigh the blend; the colour
    // is converted from sRGB to linear light after un-premultiplying.
    void blendWeights_data()
    {
        QTest::addColumn<QString>("picture");
        QTest::addColumn<double>("opacity");
        QTest::addColumn<float>("expected");
        // The result is half of full red in linear light. A blend done on sRGB values would give
        // another number after conversion.
        QTest::newRow("opaque at 50 %") << "red.png" << 50.0 << 0.5f;
        // The field itself may hold more than 100, so the limit has to be applied again when
        // drawing.
        QTest::newRow("opacity above 100 acts as 100") << "red.png" << 150.0 << 1.0f;
        // White at alpha 128: weight 128/255, colour 1.0 after un-premultiplying.
        QTest::newRow("half-transparent white") << "half.png" << 100.0 << 128.0f / 255.0f;
    }

    void blendWeights()
    {
        QFETCH(QString, picture);
        QFETCH(double, opacity);
        QFETCH(float, expected);
        Watermark w = pictureMark(path(picture));
        w.opacity = opacity;
        w.anchor = Watermark::Center;
        // Half of the 200 px width makes each picture 100 px wide and centred, from x = 50. The
        // middle pixel at (100, 50) lies inside both test pictures and the corner at (0, 0)
        // outside both.
        w.size = 50.0;
        ImageBuffer buffer(200, 100);
        QVERIFY(w.applyTo(buffer));
        const float red = buffer.constRow(50)[3 * 100];
        // The tolerance is about one step of an 8-bit channel, 1 / 255 or roughly 0.0039, as the
        // picture's colours and alpha come with 8 bits.
        QVERIFY2(std::fabs(red - expected) < 0.004f, qPrintable(QString::number(red)));
        QCOMPARE(buffer.constRow(0)[0], 0.0f);
    }

    void textLayerHeight_data()
    {
        QTest::addColumn<bool>("shadow");
        QTest::addColumn<bool>("bold");
        QTest::newRow("plain") << false << false;
        QTest::newRow("bold with shadow") << true << true;
    }

    // Two lines are two line spacings plus the margins high and as wide as
    // the wider line plus the margins.
    void textLayerHeight()
    {
        QFETCH(bool, shadow);
        QFETCH(bool, bold);
        Watermark w;
        w.kind = Watermark::Text;
        w.font = QStringLiteral("DejaVu Sans");
        w.bold = bold;
        w.shadow = shadow;
        w.text = QStringLiteral("Harbour Studio\nx");
        const QSize photo(2000, 1500);
        const QImage twoLines = WatermarkInspector::layer(w, photo);
        w.text = QStringLiteral("Harbour Studio");
        // Only the text changes between the two layers. The second line "x" is narrower than the
        // first, so the widths must agree and the heights must differ by one line.
        const QImage oneLine = WatermarkInspector::layer(w, photo);
        QVERIFY(!twoLines.isNull());
        QCOMPARE(twoLines.format(), QImage::Format_ARGB32_Premultiplied);

        // The expected sizes are computed with the same font calls instead of fixed numbers, so
        // they hold for whatever font the system provides under this name.
        QFont face(QStringLiteral("DejaVu Sans"));
        face.setWeight(bold ? QFont::Bold : QFont::Normal);
        face.setPixelSize(100);
        const double target = 2000 * 0.25;
        // The width is measured at 100 px and scaled to the target of 500. If the line were 750 px
        // wide at that size, the font would get 500 * 100 / 750, rounded to 67 px. This rounding
        // is why the final width is only checked to within 5 %.
        const int pixelSize = int(std::lround(target * 100.0 / QFontMetricsF(face).horizontalAdvance("Harbour Studio")));
        face.setPixelSize(pixelSize);
        const QFontMetricsF metrics(face);
        const double offset = shadow ? std::max(0.06 * pixelSize, 1.0) : 0.0;
        // The margin leaves room for the shadow. For a 67 px font the shadow offset is 0.06 * 67 =
        // 4.02, and 0.15 * 67 + 4.02 = 14.07 is rounded up to 15.
        const double margin = std::ceil(0.15 * pixelSize + offset);
        const double width = std::ceil(2 * margin + metrics.horizontalAdvance("Harbour Studio"));

        QCOMPARE(twoLines.height(), int(std::ceil(2 * metrics.lineSpacing() + 2 * margin)));
        QCOMPARE(oneLine.height(), int(std::ceil(metrics.lineSpacing() + 2 * margin)));
        QCOMPARE(twoLines.width(), int(width));
        QCOMPARE(oneLine.width(), int(width));
        // The text is about a quarter of the photo wide.
        QVERIFY(std::fabs(metrics.horizontalAdvance("Harbour Studio") - target) < target * 0.05);

        // Both lines are drawn: opaque pixels in each line's band.
        const auto bandHasInk = [&](double top, double bottom) {
            // The band is searched row by row until one fully opaque pixel is found. The default
            // opacity of 60 is no obstacle, because it is not part of the layer and comes in only
            // when blending.
            for (int y = int(top); y < int(bottom); ++y) {
                // Reading a row as QRgb needs 32 bits per pixel, which the format check above has
                // made sure of.
                const auto *row = reinterpret_cast<const QRgb *>(twoLines.constScanLine(y));
                for (int x = 0; x < twoLines.width(); ++x) {
                    if (qAlpha(row[x]) == 255)
                        return true;
                }
            }
            return false;
        };
        QVERIFY(bandHasInk(margin, margin + metrics.lineSpacing()));
        // The second line begins one line spacing below the first. Searching its own band shows
        // that the text was split at the line break and not drawn on top of itself.
        QVERIFY(bandHasInk(margin + metrics.lineSpacing(), margin + 2 * metrics.lineSpacing()));
    }

    // White text with its shadow on a mid-grey photo: pixels get brighter and
    // darker, all inside the placed layer.
    void textIsDrawn()
    {
        Watermark w;
        w.kind = Watermark::Text;
        w.text = QStringLiteral("Orlenta");
        w.opacity = 100.0;
        ImageBuffer buffer(800, 600);
        float *p = buffer.data();
        // A grey of 0.2 leaves room both ways: white text makes pixels brighter and the shadow
        // makes them darker, so each can be detected.
        std::fill(p, p + buffer.pixelCount() * 3, 0.2f);
        const ImageBuffer before = buffer.copy(buffer.rect());
        QVERIFY(w.applyTo(buffer));

        // The layer is rendered a second time with the same watermark and photo size, only to
        // learn where applyTo() has placed it.
        const QImage layer = WatermarkInspector::layer(w, buffer.size());
        const QRect placed = WatermarkInspector::rect(w, layer.size(), buffer.size());
        const QRect changed = changedArea(before, buffer);
        QVERIFY(!changed.isEmpty());
        // The changed area may be smaller than the layer, since the margins around the text are
        // transparent.
        QVERIFY(placed.contains(changed));
        float brightest = 0.0f;
        float darkest = 1.0f;
        for (int y = changed.top(); y <= changed.bottom(); ++y) {
            for (int x = changed.left(); x <= changed.right(); ++x) {
                // Reading the first channel is enough, because the photo, the text and the shadow
                // are all neutral in colour.
                brightest = std::max(brightest, buffer.constRow(y)[3 * x]);
                darkest = std::min(darkest, buffer.constRow(y)[3 * x]);
            }
        }
        QVERIFY(brightest > 0.99f);
        // A black shadow with alpha 150 leaves 1 - 150 / 255 of the grey, which is about 0.082.
        // The added 0.01 is the tolerance.
        QVERIFY(darkest < 0.2f * (1.0f - 150.0f / 255.0f) + 0.01f);
    }

    void rotation_data()
    {
        QTest::addColumn<double>("rotation");
        QTest::addColumn<QSize>("expected");
        // 10 % of a 2000 px wide photo is 200, and the picture's shape of 2 to 1 makes it 100
        // high.
        QTest::newRow("none") << 0.0 << QSize(200, 100);
        QTest::newRow("a whole turn is none") << 720.0 << QSize(200, 100);
        QTest::newRow("quarter turn") << 90.0 << QSize(100, 200);
        // -270 degrees ends in the same position as 90, so width and height are swapped in the
        // same way.
        QTest::newRow("minus a quarter turn") << -270.0 << QSize(100, 200);
        // 1e9 degrees is 280 degrees past whole turns: the bounding box of
        // 200 x 100 turned by 280 degrees is about 133 x 214.
        QTest::newRow("1e9 degrees") << 1e9 << QSize(133, 214);
    }

    // Rotation grows the layer to the bounding box of the turned picture.
    void rotation()
    {
        QFETCH(double, rotation);
        QFETCH(QSize, expected);
        Watermark w = pictureMark(path("red.png"));
        w.size = 10.0;
        w.rotation = rotation;
        const QImage layer = WatermarkInspector::layer(w, QSize(2000, 1000));
        QVERIFY(!layer.isNull());
        // Two pixels of difference are allowed for rounding. At 280 degrees the width is 200 *
        // 0.174 + 100 * 0.985, about 133, and the height is 200 * 0.985 + 100 * 0.174, about 214.
        QVERIFY2(std::abs(layer.width() - expected.width()) <= 2 && std::abs(layer.height() - expected.height()) <= 2,
                 qPrintable(QStringLiteral("%1 x %2").arg(layer.width()).arg(layer.height())));

        ImageBuffer buffer(2000, 1000);
        QVERIFY(w.applyTo(buffer));
    }

    // The picture's own orientation is applied before it is scaled: a wide
    // picture stored with orientation 6 is drawn standing up.
    void pictureOrientationIsApplied()
    {
        QImage wide(100, 50, QImage::Format_RGB32);
        wide.fill(Qt::blue);
        QFile file(path("turned.jpg"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(jpegWithOrientation6(wide));
        // Closing the file makes sure that all its bytes are written before the watermark opens it
        // by name.
        file.close();

        Watermark w = pictureMark(path("turned.jpg"));
        w.size = 10.0;
        const QImage layer = WatermarkInspector::layer(w, QSize(2000, 1000));
        // Turned first, the picture is 50 x 100, and scaling it to 200 wide makes it 400 high.
        // Scaling before turning would give 100 x 200.
        QCOMPARE(layer.size(), QSize(200, 400));
    }

    // A layer that reaches past the photo is cut at the edge, not moved.
    void clippedNotShifted()
    {
        Watermark w = pictureMark(path("red.png"));
        w.size = 100.0;
        w.anchor = Watermark::TopLeft;
        w.insetX = 50.0;
        w.insetY = 10.0;
        ImageBuffer buffer(400, 300);
        const ImageBuffer before = buffer.copy(buffer.rect());
        QVERIFY(w.applyTo(buffer));
        // At full width the layer is 400 x 200 and starts at 50 % of 400 and 10 % of 300, so at
        // (200, 30). Its right half lies beyond the photo's edge at 400 and is cut off, leaving
        // 200 x 200.
        QCOMPARE(changedArea(before, buffer), QRect(200, 30, 200, 200));
    }

    void unreadablePicture_data()
    {
        QTest::addColumn<QString>("picture");
        QTest::newRow("missing file") << "missing.png";
        QTest::newRow("corrupt file") << "corrupt.png";
        QTest::newRow("a folder") << "";
        // This device delivers bytes without end, so a reader that loads the whole file first
        // would never finish.
        QTest::newRow("a device") << "/dev/zero";
        // Opening a pipe for reading normally blocks until somebody writes to it, and nobody does
        // here. The call has to fail and not hang.
        QTest::newRow("a FIFO") << "fifo.png";
    }

    void unreadablePicture()
    {
        QFETCH(QString, picture);
        // A name starting with a slash is used as it is; other names are looked up in the
        // temporary folder.
        QString file = picture.startsWith('/') ? picture : path(picture);
        // The pipe is made once and only for its own row, because mkfifo() fails if the name
        // already exists.
        if (picture == QLatin1String("fifo.png") && !QFile::exists(file))
            QCOMPARE(mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        if (picture.isEmpty())
            file = m_dir.path();

        const Watermark w = pictureMark(file);
        ImageBuffer buffer(300, 200);
        float *p = buffer.data();
        // A grey of 0.25 instead of black makes any drawing visible, even one that only darkens.
        std::fill(p, p + buffer.pixelCount() * 3, 0.25f);
        const ImageBuffer before = buffer.copy(buffer.rect());
        QString error;
        QVERIFY(!w.applyTo(buffer, &error));
        // The message names the path exactly as it was set in the watermark.
        QCOMPARE(error, QStringLiteral("The watermark image %1 could not be read.").arg(file));
        // A failed call must leave the photo as it was, with no partly drawn watermark.
        QVERIFY(samePixels(buffer, before));
        // Without an error text it fails the same way.
        QVERIFY(!w.applyTo(buffer));
    }

    void nullBufferIsLeftAlone()
    {
        // The picture is missing on purpose: it would make the call fail if it were looked at.
        // Success with no error text shows that a null buffer ends the call without complaint
        // about the picture.
        const Watermark w = pictureMark(path("missing.png"));
        ImageBuffer buffer;
        QString error;
        QVERIFY(w.applyTo(buffer, &error));
        QVERIFY(error.isEmpty());
    }
};

PK_TEST_CLASS(WatermarkTest)
#include "tst_watermark.moc"
