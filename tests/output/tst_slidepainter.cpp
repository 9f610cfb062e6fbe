// The slide painter on real images: where the photo goes (fit, fill, the
// 8 x 8 fallback), pan and zoom with its anchors and alternating direction,
// the border inside the photo's edge, and the text overlays with their slots,
// stacking, eliding, shadows, dimmed stars and smallest font.
#include "testmain.h"

#include "ui/output/slidepainter.h"
#include "ui/theme/theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

using namespace pk::ui;

namespace {

// A new QImage has undefined contents, so it is filled before use. With an opaque backdrop each
// pixel has a known colour, and exact comparisons are possible.
QImage canvas(QSize size, QColor backdrop = Qt::black)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(backdrop);
    return image;
}

QImage solid(QSize size, QColor color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// A negative progress, the default, means a slide without motion. The frame starts at the origin
// and covers the image, so image pixels and frame coordinates are the same in the tests that use
// this helper.
QImage paint(QSize frameSize, const SlideContent &content, const SlideshowOptions &options, double progress = -1,
             int sequence = 0, QColor backdrop = Qt::black)
{
    QImage image = canvas(frameSize, backdrop);
    QPainter painter(&image);
    paintSlide(painter, QRectF(QPointF(), QSizeF(frameSize)), content, options, progress, sequence);
    painter.end();
    return image;
}

// Pixels in the rectangle that differ from the colour.
int inkIn(const QImage &image, const QRect &rect, QColor background)
{
    int count = 0;
    // Cuts the rectangle to the image, because pixelColor must not be asked for positions outside
    // it. The colour has to match exactly, so a faintly blended edge pixel counts as ink too.
    const QRect area = rect & image.rect();
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y) != background)
                ++count;
    return count;
}

// The bounding rows and columns of everything that differs from the colour.
QRect inkBounds(const QImage &image, QColor background)
{
    // Starts as a null rectangle, and uniting that with the first pixel gives just the pixel. An
    // image without ink therefore returns an empty rectangle. As usual for QRect, right and bottom
    // are inclusive.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != background)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

bool reddish(QColor c)
{
    // Allows for pixels changed by smooth scaling. An even mix of red and green, about (128, 128,
    // 0), fails both conditions, so the blended seam is not taken for the red frame.
    return c.red() > 150 && c.green() < 100;
}

// A photo with a red frame 20 pixels wide around a green inside; the whole
// frame lies outside the central 1/1.08 crop of a 1080 x 720 image.
QImage framedPhoto()
{
    // At full zoom the centred crop is 1080 / 1.08 = 1000 wide and 720 / 1.08 = 666.7 high. It
    // cuts 40 pixels from the left and right and 26.7 from the top and bottom, more than the 20
    // pixels of red.
    QImage image = solid(QSize(1080, 720), Qt::red);
    QPainter painter(&image);
    painter.fillRect(QRect(20, 20, 1040, 680), Qt::green);
    return image;
}

// A smooth photo, so a source rectangle off by a fraction of a pixel shows.
QImage gradientPhoto()
{
    QImage image(QSize(600, 400), QImage::Format_RGB32);
    // Red rises with x and green with y, each reaching 255 at the last pixel, so a shift in either
    // direction changes a channel of its own. Blue wraps around at 256 and adds sharp steps along
    // the diagonals.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y, QColor(x * 255 / 599, y * 255 / 399, (x + y) % 256));
    return image;
}

SlideshowOptions noMargins()
{
    SlideshowOptions options;
    options.marginLeft = options.marginTop = options.marginRight = options.marginBottom = 0;
    return options;
}

// The text measurements worked out by the tests themselves, for comparison with what the painter
// drew.
struct TextLayout
{
    QFont font;
    double lineHeight;
    double ascent;
    QRectF textArea;
};

// Takes a pixel size that is already scaled and scales only the inset, by the frame height over
// 1080. In a 960 x 540 frame s is 0.5, the inset 18 and the text area (18, 18, 924, 504). These
// factors must agree with the painter's, so a change there has to be repeated here.
TextLayout layoutFor(QSizeF frame, int pixelSize)
{
    const double s = frame.height() / 1080.0;
    TextLayout layout;
    layout.font = Theme::font();
    layout.font.setPixelSize(pixelSize);
    const QFontMetricsF metrics(layout.font);
    layout.lineHeight = 1.15 * metrics.height();
    layout.ascent = metrics.ascent();
    layout.textArea = QRectF(QPointF(), frame).adjusted(36 * s, 36 * s, -36 * s, -36 * s);
    return layout;
}

} // namespace

class TestSlidePainter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Margins are given for a frame 1080 high and scale with it. In full HD, 48 leaves an area of
    // 1824 x 984. A 3000 x 2000 photo fits by height at 984 / 2000 = 0.492, which makes it 1476
    // wide and puts its left edge at 48 + (1824 - 1476) / 2 = 222.
    void photoRect_data()
    {
        QTest::addColumn<QRectF>("frame");
        QTest::addColumn<QSize>("imageSize");
        QTest::addColumn<bool>("fill");
        QTest::addColumn<double>("margin");
        QTest::addColumn<QRectF>("expected");
        QTest::newRow("fit in full HD") << QRectF(0, 0, 1920, 1080) << QSize(3000, 2000) << false << 48.0
                                        << QRectF(222, 48, 1476, 984);
        QTest::newRow("fill in full HD") << QRectF(0, 0, 1920, 1080) << QSize(3000, 2000) << true << 48.0
                                         << QRectF(48, 48, 1824, 984);
        // Half the height halves the margin to 24. The area is 912 x 492, the photo 738 wide, and
        // its left edge lies at 24 + (912 - 738) / 2 = 111.
        QTest::newRow("fit in half size") << QRectF(0, 0, 960, 540) << QSize(3000, 2000) << false << 48.0
                                          << QRectF(111, 24, 738, 492);
        QTest::newRow("portrait photo fits by height")
            << QRectF(0, 0, 1920, 1080) << QSize(2000, 3000) << false << 48.0 << QRectF(632, 48, 656, 984);
        QTest::newRow("empty image size gives the photo area")
            << QRectF(0, 0, 1920, 1080) << QSize() << false << 48.0 << QRectF(48, 48, 1824, 984);
        QTest::newRow("frame off the origin") << QRectF(100, 50, 960, 540) << QSize(3000, 2000) << false << 48.0
                                              << QRectF(211, 74, 738, 492);
        // Margins of 400 leave no width in a frame 100 wide. The area becomes an 8 x 8 square
        // around the frame's centre (60, 560), although the height alone would have been enough. A
        // 3:2 photo fits into it as 8 x 16/3, which lowers its top by 4/3.
        QTest::newRow("margins wider than the frame leave 8 x 8")
            << QRectF(10, 20, 100, 1080) << QSize(3000, 2000) << false << 400.0 << QRectF(56, 556 + 4.0 / 3, 8, 16.0 / 3);
        QTest::newRow("the fallback square filled")
            << QRectF(10, 20, 100, 1080) << QSize(3000, 2000) << true << 400.0 << QRectF(56, 556, 8, 8);
    }

    void photoRect()
    {
        QFETCH(QRectF, frame);
        QFETCH(QSize, imageSize);
        QFETCH(bool, fill);
        QFETCH(double, margin);
        QFETCH(QRectF, expected);
        SlideshowOptions options;
        options.zoomToFill = fill;
        options.marginLeft = options.marginTop = options.marginRight = options.marginBottom = margin;
        const QRectF rect = slidePhotoRect(frame, imageSize, options);
        // Compares with a small tolerance because values such as 16/3 have no exact binary form.
        // On failure the message shows the rectangle that was returned.
        QVERIFY2(std::abs(rect.left() - expected.left()) < 1e-6 && std::abs(rect.top() - expected.top()) < 1e-6
                     && std::abs(rect.width() - expected.width()) < 1e-6
                     && std::abs(rect.height() - expected.height()) < 1e-6,
                 qPrintable(QStringLiteral("%1 %2 %3 %4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height())));
    }

    void photoIsPaintedInItsRectangle()
    {
        SlideContent content;
        content.image = solid(QSize(3000, 2000), Qt::red);
        // The default options must give the same rectangle as the "fit in full HD" row. It covers
        // columns 222 to 1697 and rows 48 to 1031, so each edge is probed on its last black and
        // first red pixel.
        const QImage frame = paint(QSize(1920, 1080), content, SlideshowOptions());
        QCOMPARE(frame.pixelColor(221, 540), QColor(Qt::black));
        QCOMPARE(frame.pixelColor(222, 540), QColor(Qt::red));
        QCOMPARE(frame.pixelColor(1697, 540), QColor(Qt::red));
        QCOMPARE(frame.pixelColor(1698, 540), QColor(Qt::black));
        QCOMPARE(frame.pixelColor(960, 47), QColor(Qt::black));
        QCOMPARE(frame.pixelColor(960, 48), QColor(Qt::red));
        QCOMPARE(frame.pixelColor(960, 1031), QColor(Qt::red));
        QCOMPARE(frame.pixelColor(960, 1032), QColor(Qt::black));
    }

    void zoomToFillCropsEqually()
    {
        // A 3:1 photo, left third blue, middle green, right third blue, filled
        // into a square: only the middle shows.
        QImage photo = solid(QSize(900, 300), Qt::blue);
        // The temporary painter ends with this statement, so the photo is finished before it is
        // copied into the content.
        QPainter(&photo).fillRect(QRect(300, 0, 300, 300), Qt::green);
        SlideContent content;
        content.image = photo;
        SlideshowOptions options = noMargins();
        options.zoomToFill = true;
        const QImage frame = paint(QSize(300, 300), content, options);
        // Scaled to the height of the square, the photo shows its columns 300 to 599, the green
        // third. The probes stay one pixel away from the edges, where smooth scaling might mix in
        // some blue.
        QCOMPARE(frame.pixelColor(1, 150), QColor(Qt::green));
        QCOMPARE(frame.pixelColor(298, 150), QColor(Qt::green));
        options.zoomToFill = false;
        const QImage fitted = paint(QSize(300, 300), content, options);
        // Fitted instead, the whole photo is 300 x 100 and lies in rows 100 to 199. Blue shows at
        // the left, and row 10 is still backdrop.
        QCOMPARE(fitted.pixelColor(1, 150), QColor(Qt::blue));
        QCOMPARE(fitted.pixelColor(150, 10), QColor(Qt::black));
    }

    void fallbackSquareIsPainted()
    {
        SlideContent content;
        content.image = solid(QSize(300, 300), Qt::red);
        SlideshowOptions options;
        // Only the side margins are too wide here, and that is enough to bring in the fallback.
        // The square covers columns 46 to 53 and rows 536 to 543 around the centre (50, 540). The
        // square photo fills it, and the black probes lie just outside.
        options.marginLeft = options.marginRight = 400;
        const QImage frame = paint(QSize(100, 1080), content, options);
        QCOMPARE(frame.pixelColor(50, 540), QColor(Qt::red));
        QCOMPARE(frame.pixelColor(46, 537), QColor(Qt::red));
        QCOMPARE(frame.pixelColor(50, 548), QColor(Qt::black));
        QCOMPARE(frame.pixelColor(44, 540), QColor(Qt::black));
    }

    // Even slides zoom in as progress goes from 0 to 1, and odd ones run the other way, so a
    // zoomed-in even slide is followed by one that starts zoomed in. A progress of 3 must look
    // like 1, not zoom further.
    void panZoomShowsWholeOrCentralPart_data()
    {
        QTest::addColumn<double>("progress");
        QTest::addColumn<int>("sequence");
        QTest::addColumn<bool>("edgeShows");
        QTest::newRow("no motion") << -1.0 << 0 << true;
        QTest::newRow("even slide at 0 shows the whole photo") << 0.0 << 0 << true;
        QTest::newRow("even slide at 1 shows the central part") << 1.0 << 0 << false;
        QTest::newRow("odd slide at 0 starts zoomed in") << 0.0 << 1 << false;
        QTest::newRow("odd slide at 1 shows the whole photo again") << 1.0 << 1 << true;
        QTest::newRow("progress above 1 is clamped") << 3.0 << 0 << false;
    }

    void panZoomShowsWholeOrCentralPart()
    {
        QFETCH(double, progress);
        QFETCH(int, sequence);
        QFETCH(bool, edgeShows);
        SlideContent content;
        content.image = framedPhoto();
        // Frame and photo have the same size and there are no margins, so without zoom the photo
        // is drawn pixel for pixel and its red frame is 20 pixels wide.
        const QImage frame = paint(QSize(1080, 720), content, noMargins(), progress, sequence);
        int red = 0;
        // Looking at every second pixel keeps the loop short, and a frame 20 pixels wide cannot
        // slip through.
        for (int y = 0; y < frame.height(); y += 2)
            for (int x = 0; x < frame.width(); x += 2)
                red += reddish(frame.pixelColor(x, y)) ? 1 : 0;
        QCOMPARE(red > 0, edgeShows);
        if (edgeShows) {
            // Red somewhere is not enough: the left and the bottom edge must both show it, as a
            // shifted photo could still show red on one side.
            QVERIFY(reddish(frame.pixelColor(3, 360)));
            QVERIFY(reddish(frame.pixelColor(540, 716)));
        }
    }

    // The anchor belongs to a pair of slides, one zooming in and the next zooming out: 2 and 3
    // share (0.2, 0.3), 6 and 7 share (0.4, 0.8). There are four anchors, so slide 8 is back at
    // the centre and slide 10 uses the one of slide 2.
    void panZoomAnchors_data()
    {
        QTest::addColumn<int>("sequence");
        QTest::addColumn<double>("progress");
        QTest::addColumn<double>("ax");
        QTest::addColumn<double>("ay");
        QTest::addColumn<bool>("fill");
        QTest::newRow("slide 0 towards the centre") << 0 << 1.0 << 0.5 << 0.5 << false;
        QTest::newRow("slide 2 towards the upper left") << 2 << 1.0 << 0.2 << 0.3 << false;
        QTest::newRow("slide 3 out of the upper left") << 3 << 0.25 << 0.2 << 0.3 << false;
        QTest::newRow("slide 4 towards the right") << 4 << 0.6 << 0.8 << 0.4 << false;
        QTest::newRow("slide 6 towards the bottom") << 6 << 1.0 << 0.4 << 0.8 << false;
        QTest::newRow("slide 7 out of the bottom") << 7 << 0.5 << 0.4 << 0.8 << false;
        QTest::newRow("slide 8 is the centre again") << 8 << 1.0 << 0.5 << 0.5 << false;
        QTest::newRow("slide 10 filled") << 10 << 0.75 << 0.2 << 0.3 << true;
    }

    void panZoomAnchors()
    {
        QFETCH(int, sequence);
        QFETCH(double, progress);
        QFETCH(double, ax);
        QFETCH(double, ay);
        QFETCH(bool, fill);
        SlideContent content;
        content.image = gradientPhoto();
        SlideshowOptions options;
        options.zoomToFill = fill;
        const QSize frameSize(640, 360);
        const QImage frame = paint(frameSize, content, options, progress, sequence);

        // The same picture drawn from the source rectangle the motion names.
        const QRectF target = slidePhotoRect(QRectF(QPointF(), QSizeF(frameSize)), content.image.size(), options);
        QRectF source(0, 0, 600, 400);
        // Filling cuts the source, not the target. The area here is 608 x 328, wider in shape than
        // the 3:2 photo, so the full width stays and 600 * 328 / 608 = 323.7 rows are kept, with
        // equal parts cut off above and below.
        if (fill) {
            const double height = 600.0 * target.height() / target.width();
            source = QRectF(0, (400 - height) / 2, 600, height);
        }
        // The weight is 0 for the whole photo and 1 for full zoom. Slide 3 at progress 0.25 has
        // the weight 0.75 and a zoom of 1.06, because odd slides run backwards.
        const double w = sequence % 2 == 1 ? 1.0 - progress : progress;
        const double zoom = 1.0 + 0.08 * w;
        const QSizeF size = source.size() / zoom;
        // The last factor moves from 0.5 at weight 0 to the anchor at weight 1. Slide 2 fully
        // zoomed is 600 / 1.08 = 555.6 wide, so its left edge is 44.4 * 0.2 = 8.9. Slide 4 at 0.6
        // uses 0.6 * 0.3 + 0.5 = 0.68 of the spare width.
        source = QRectF(source.left() + (source.width() - size.width()) * (w * (ax - 0.5) + 0.5),
                        source.top() + (source.height() - size.height()) * (w * (ay - 0.5) + 0.5), size.width(),
                        size.height());
        QImage expected = canvas(frameSize);
        {
            QPainter painter(&expected);
            // The images are compared pixel for pixel, so the hints must match those of the
            // painter under test; other smoothing would change nearly every pixel of this photo.
            painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
            painter.drawImage(target, content.image, source);
        }
        QCOMPARE(frame, expected);

        // And it differs from the unmoved slide, so the check can fail.
        QVERIFY(frame != paint(frameSize, content, options, -1, sequence));
    }

    // The border must not make the photo larger. Its outer edge is the photo's edge, and its width
    // covers the picture inwards.
    void borderLiesInsideThePhotoEdge()
    {
        SlideContent content;
        content.image = solid(QSize(3000, 2000), Qt::blue);
        SlideshowOptions options;
        options.strokeBorder = true;
        options.strokeWidth = 4; // 2 pixels in a 540-high frame
        options.strokeColor = Qt::red;
        // The photo sits at (111, 24, 738, 492) in 960 x 540.
        const QImage frame = paint(QSize(960, 540), content, options);
        // The frame is half of 1080 high, so the width 4 becomes 2: columns 111 and 112 are red
        // and 113 is photo again. The last photo column is 111 + 738 - 1 = 848 and the last row 24
        // + 492 - 1 = 515; the pixels beyond them stay black.
        QCOMPARE(frame.pixelColor(110, 270), QColor(Qt::black));
        QCOMPARE(frame.pixelColor(111, 270), QColor(Qt::red));
        QCOMPARE(frame.pixelColor(112, 270), QColor(Qt::red));
        QCOMPARE(frame.pixelColor(113, 270), QColor(Qt::blue));
        QCOMPARE(frame.pixelColor(848, 270), QColor(Qt::red));
        QCOMPARE(frame.pixelColor(849, 270), QColor(Qt::black));
        QCOMPARE(frame.pixelColor(480, 24), QColor(Qt::red));
        QCOMPARE(frame.pixelColor(480, 23), QColor(Qt::black));
        QCOMPARE(frame.pixelColor(480, 515), QColor(Qt::red));
        QCOMPARE(frame.pixelColor(480, 516), QColor(Qt::black));
        // Mitred corners: the outermost corner pixels are fully covered.
        QCOMPARE(frame.pixelColor(111, 24), QColor(Qt::red));
        QCOMPARE(frame.pixelColor(848, 515), QColor(Qt::red));

        // A thin border still takes at least one pixel.
        options.strokeWidth = 0.5;
        // 0.5 * 0.5 would be a quarter of a pixel and almost invisible. It is raised to 1, so
        // column 111 is fully red and 112 is untouched.
        const QImage thin = paint(QSize(960, 540), content, options);
        QCOMPARE(thin.pixelColor(111, 270), QColor(Qt::red));
        QCOMPARE(thin.pixelColor(112, 270), QColor(Qt::blue));

        // Width and colour remain set, so the switch alone has to suppress the border.
        options.strokeBorder = false;
        QCOMPARE(paint(QSize(960, 540), content, options).pixelColor(111, 270), QColor(Qt::blue));
    }

    // The size is multiplied by the frame height over 1080, rounded, and kept at 7 or more. 24 at
    // height 270 gives 6 and is raised to 7, 8 at height 100 gives 0.74 and is raised too, and 25
    // at height 540 gives 12.5, which rounds up to 13.
    void fontSizeScalesWithTheFrame_data()
    {
        QTest::addColumn<int>("frameHeight");
        QTest::addColumn<double>("fontSize");
        QTest::addColumn<int>("pixelSize");
        QTest::newRow("full height draws the size itself") << 1080 << 24.0 << 24;
        QTest::newRow("half height draws 12") << 540 << 24.0 << 12;
        QTest::newRow("quarter height draws 7, not 6") << 270 << 24.0 << 7;
        QTest::newRow("a tiny frame still draws 7") << 100 << 8.0 << 7;
        QTest::newRow("rounded to the nearest pixel") << 540 << 25.0 << 13;
    }

    void fontSizeScalesWithTheFrame()
    {
        QFETCH(int, frameHeight);
        QFETCH(double, fontSize);
        QFETCH(int, pixelSize);
        const QSize frameSize(frameHeight * 16 / 9, frameHeight);
        SlideshowOptions options;
        options.fontSize = fontSize;
        // Without a shadow the counter is a single piece of text, which the reference can repeat
        // with one drawText call.
        options.textShadow = false;
        options.counter = {true, 0};
        SlideContent content;
        // The index counts from 0 while the counter shows positions from 1, so 11 of 48 must read
        // "12 / 48".
        content.index = 11;
        content.count = 48;
        const QImage frame = paint(frameSize, content, options);

        // The counter drawn by hand at the expected pixel size, top left.
        const auto reference = [&](int size) {
            const TextLayout layout = layoutFor(QSizeF(frameSize), size);
            QImage image = canvas(frameSize);
            QPainter painter(&image);
            // Hints, font, rectangle and alignment must repeat the painter's choices exactly,
            // because the result is compared as a whole image.
            painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
            painter.setFont(layout.font);
            painter.setPen(Qt::white);
            painter.drawText(QRectF(layout.textArea.topLeft(), QSizeF(layout.textArea.width(), layout.lineHeight)),
                             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, QStringLiteral("12 / 48"));
            return image;
        };
        // Rules out that two empty images are found equal. The last check does the same for the
        // size: text one pixel larger must differ, so a wrong size cannot pass unnoticed.
        QVERIFY(inkIn(frame, frame.rect(), Qt::black) > 0);
        QCOMPARE(frame, reference(pixelSize));
        QVERIFY(frame != reference(pixelSize + 1));
    }

    // Positions 0 to 2 are left, centre and right at the top, and 3 to 5 the same at the bottom.
    // The rows visit each slot once and include ratings below 0 and above 5.
    void starsDimPastTheRating_data()
    {
        QTest::addColumn<int>("rating");
        QTest::addColumn<int>("position");
        QTest::newRow("unrated, five dim stars top left") << 0 << 0;
        QTest::newRow("three of five, top centre") << 3 << 1;
        QTest::newRow("five of five, top right") << 5 << 2;
        QTest::newRow("one of five, bottom left") << 1 << 3;
        QTest::newRow("rating 9 counts as 5, bottom centre") << 9 << 4;
        QTest::newRow("rating -2 counts as 0, bottom right") << -2 << 5;
    }

    void starsDimPastTheRating()
    {
        QFETCH(int, rating);
        QFETCH(int, position);
        const QSize frameSize(960, 540);
        SlideshowOptions options;
        options.textShadow = false;
        options.fontSize = 48; // 24 pixels here
        options.rating = {true, position};
        SlideContent content; // no image: the overlays still show
        content.rating = rating;
        const QImage frame = paint(frameSize, content, options);

        const TextLayout layout = layoutFor(QSizeF(frameSize), 24);
        // A star's outer radius is half the font's ascent and the distance between stars 2.3
        // radii, so each star takes 2 radii and leaves a gap of 0.3. The probe between two stars
        // sits 2.2 radii from the star's left edge, inside that gap.
        const double outer = 0.5 * layout.ascent;
        const double step = 2.3 * outer;
        const QRectF &area = layout.textArea;
        // The upper slots hang from the top of the text area and the lower ones stand on its
        // bottom, each one line high, with the stars centred in the line.
        const double bandTop = position < 3 ? area.top() : area.bottom() - layout.lineHeight;
        const double centreY = bandTop + layout.lineHeight / 2;
        const int column = position % 3;
        // Five steps make up the row. Centred, it starts 2.5 steps left of the middle, and
        // right-aligned 5 steps before the right edge, which leaves the gap after the last star
        // inside the area.
        double start = column == 0 ? area.left() : column == 1 ? area.center().x() - 2.5 * step : area.right() - 5 * step;
        // Repeats the limit expected of the painter: 9 lights five stars, and -2 lights none.
        const int lit = std::clamp(rating, 0, 5);
        for (int star = 1; star <= 5; ++star) {
            const QColor centre = frame.pixelColor(int(start + outer), int(centreY));
            if (star <= lit) {
                QCOMPARE(centre, QColor(Qt::white));
            } else {
                // White at a quarter of its alpha over black.
                QVERIFY2(std::abs(centre.red() - 64) <= 2 && centre.red() == centre.blue(),
                         qPrintable(QStringLiteral("star %1 reads %2").arg(star).arg(centre.name())));
            }
            // Between two stars, at the centre's height, the backdrop shows.
            if (star < 5)
                QCOMPARE(frame.pixelColor(int(start + step - 0.1 * outer), int(centreY)), QColor(Qt::black));
            start += step;
        }
        // Nothing is drawn outside the band.
        const QRect ink = inkBounds(frame, Qt::black);
        // Rounded outwards, because the band can begin and end between pixels, and the rows it
        // partly covers may hold faint ink.
        QVERIFY(ink.top() >= std::floor(bandTop) && ink.bottom() <= std::ceil(bandTop + layout.lineHeight));
    }

    // A dim star takes a quarter of the text colour's own alpha, not a fixed one. With alpha 128
    // that is 32, and white at 32 over black reads about 32; a fixed quarter of full alpha would
    // read 64.
    void dimStarsKeepAQuarterOfTheTextAlpha()
    {
        SlideshowOptions options;
        options.textShadow = false;
        options.fontSize = 48;
        options.rating = {true, 0};
        options.textColor = QColor(255, 255, 255, 128);
        const QImage frame = paint(QSize(960, 540), SlideContent(), options);
        const TextLayout layout = layoutFor(QSizeF(960, 540), 24);
        const double outer = 0.5 * layout.ascent;
        const QColor first = frame.pixelColor(int(layout.textArea.left() + outer),
                                              int(layout.textArea.top() + layout.lineHeight / 2));
        QVERIFY2(std::abs(first.red() - 32) <= 2, qPrintable(first.name()));
    }

    void counterNeedsACount()
    {
        SlideshowOptions options;
        options.counter = {true, 5};
        SlideContent content;
        // With no slides there is no sensible "1 / 0", so an enabled counter still draws nothing.
        content.count = 0;
        QCOMPARE(inkIn(paint(QSize(480, 270), content, options), QRect(0, 0, 480, 270), Qt::black), 0);
        content.count = 3;
        const QImage shown = paint(QSize(480, 270), content, options);
        const QRect ink = inkBounds(shown, Qt::black);
        QVERIFY(!ink.isEmpty());
        // Bottom right.
        QVERIFY(ink.left() > 240 && ink.top() > 135);
    }

    void overlaysShowWithoutAnImage()
    {
        SlideshowOptions options;
        options.title = {true, 1};
        options.caption = {true, 4};
        SlideContent content;
        content.title = QStringLiteral("Harbour");
        content.caption = QStringLiteral("Morning light");
        const QImage frame = paint(QSize(960, 540), content, options);
        // Slot 1 is the top centre and slot 4 the bottom centre. The rows from 120 to 419 must
        // stay empty, so text in the wrong place fails even if both outer strips contain ink.
        QVERIFY(inkIn(frame, QRect(0, 0, 960, 100), Qt::black) > 0);
        QVERIFY(inkIn(frame, QRect(0, 440, 960, 100), Qt::black) > 0);
        QCOMPARE(inkIn(frame, QRect(0, 120, 960, 300), Qt::black), 0);
        // Hidden overlays and empty texts draw nothing.
        options.title.show = false;
        // Covers both reasons for drawing nothing at once: the title still has text but is hidden,
        // while the caption is shown but has no text.
        content.caption.clear();
        QVERIFY(inkBounds(paint(QSize(960, 540), content, options), Qt::black).isEmpty());
    }

    void linesOnOneSlotStackInOrder()
    {
        // Title, caption and file name on the bottom-left slot, told apart by
        // their widths: the title narrow, the caption wide, the file name medium.
        const QSize frameSize(960, 540);
        SlideshowOptions options;
        options.textShadow = false;
        options.title = {true, 3};
        options.caption = {true, 3};
        options.fileName = {true, 3};
        SlideContent content;
        content.title = QStringLiteral("II");
        content.caption = QStringLiteral("WWWWWWWWWWWWWWWW");
        content.fileName = QStringLiteral("WWWWWW");
        const QImage frame = paint(frameSize, content, options);
        const TextLayout layout = layoutFor(QSizeF(frameSize), 12);
        // Lines on a lower slot grow upwards: the last one stands on the bottom of the text area,
        // and the first begins three line heights above it. The font is 12 pixels here, half the
        // default size for a frame of half height.
        const double top = layout.textArea.bottom() - 3 * layout.lineHeight;
        QList<int> widths;
        for (int line = 0; line < 3; ++line) {
            // Rounding inwards keeps only the pixel rows that belong wholly to this line, so ink
            // from a neighbour in a shared row cannot change the measured width. The last row is
            // inclusive, hence the 1 added to the copied height.
            const int bandTop = int(std::ceil(top + line * layout.lineHeight));
            const int bandBottom = int(std::floor(top + (line + 1) * layout.lineHeight)) - 1;
            QImage band = frame.copy(0, bandTop, frameSize.width(), bandBottom - bandTop + 1);
            const QRect ink = inkBounds(band, Qt::black);
            QVERIFY2(!ink.isEmpty(), qPrintable(QString::number(line)));
            QVERIFY(ink.left() >= int(layout.textArea.left()) - 1);
            widths << ink.width();
        }
        // The narrowest ink first, the widest second and the medium one third means title,
        // caption, file name from top to bottom. Any other order breaks one of the two
        // comparisons.
        QVERIFY2(widths[0] < widths[2] && widths[2] < widths[1],
                 qPrintable(QStringLiteral("%1 %2 %3").arg(widths[0]).arg(widths[1]).arg(widths[2])));
        // Nothing above the three bands.
        QCOMPARE(inkIn(frame, QRect(0, 0, 960, int(top) - 1), Qt::black), 0);
    }

    void longTextIsElidedOnOneLine()
    {
        const QSize frameSize(400, 300);
        SlideshowOptions options;
        options.textShadow = false;
        options.caption = {true, 4};
        SlideContent content;
        content.caption = QStringLiteral("A very long caption that goes on and on about the harbour, its boats, "
                                         "the fishermen, their nets and the gulls over the grey morning water");
        const QImage frame = paint(frameSize, content, options);
        // A size of 24 in a frame 300 high gives 24 * 300 / 1080 = 6.7, which is drawn at 7. The
        // inset is 36 * 300 / 1080 = 10, so the text has 380 pixels of width.
        const TextLayout layout = layoutFor(QSizeF(frameSize), 7);
        const QRect ink = inkBounds(frame, Qt::black);
        QVERIFY(!ink.isEmpty());
        // One band high, inside the text area's width.
        QVERIFY(ink.top() >= int(layout.textArea.bottom() - layout.lineHeight) - 1);
        QVERIFY(ink.left() >= int(layout.textArea.left()) - 1);
        QVERIFY(ink.right() <= int(std::ceil(layout.textArea.right())) + 1);
        // The ellipsis: the drawn text is the elided one, not the whole caption clipped.
        const QString elided = QFontMetricsF(layout.font).elidedText(content.caption, Qt::ElideRight,
                                                                     layout.textArea.width());
        // Makes sure that the caption really is too long for the available font. If it fitted, the
        // comparison below would pass without any eliding.
        QVERIFY(elided.endsWith(QChar(0x2026)));
        QImage expected = canvas(frameSize);
        {
            QPainter painter(&expected);
            painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
            painter.setFont(layout.font);
            painter.setPen(Qt::white);
            // The bottom line of the text area, centred across it as slot 4 requires. Comparing
            // the whole image also fixes where the text is cut, which the ink bounds above cannot
            // tell.
            painter.drawText(QRectF(layout.textArea.left(), layout.textArea.bottom() - layout.lineHeight,
                                    layout.textArea.width(), layout.lineHeight),
                             Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, elided);
        }
        QCOMPARE(frame, expected);
    }

    void shadowsDarkenBelowTheText_data()
    {
        QTest::addColumn<bool>("shadow");
        QTest::addColumn<bool>("stars");
        QTest::newRow("text with shadow") << true << false;
        QTest::newRow("text without shadow") << false << false;
        QTest::newRow("stars with shadow") << true << true;
        QTest::newRow("stars without shadow") << false << true;
    }

    void shadowsDarkenBelowTheText()
    {
        QFETCH(bool, shadow);
        QFETCH(bool, stars);
        // A dark shadow cannot be seen on the black backdrop used elsewhere. On middle grey, white
        // text makes pixels lighter and a shadow makes them darker, so the two can be counted
        // separately.
        const QColor grey(128, 128, 128);
        SlideshowOptions options;
        options.textShadow = shadow;
        if (stars) {
            options.rating = {true, 1};
        } else {
            options.title = {true, 1};
        }
        SlideContent content;
        // Title and rating are filled in for each row, and the options alone decide which of them
        // is drawn.
        content.title = QStringLiteral("Shadowed");
        content.rating = 5;
        const QImage frame = paint(QSize(960, 540), content, options, -1, 0, grey);
        int darker = 0;
        int lighter = 0;
        // Slot 1 is at the top, so the first 120 rows are enough.
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 960; ++x) {
                const QColor c = frame.pixelColor(x, y);
                // The limits leave 8 levels on either side of 128, so a tiny blending difference
                // counts as neither text nor shadow.
                darker += c.red() < 120 ? 1 : 0;
                lighter += c.red() > 136 ? 1 : 0;
            }
        // Lighter pixels must be present in each row; otherwise the rows without shadow would also
        // pass if nothing had been drawn.
        QVERIFY(lighter > 0);
        QCOMPARE(darker > 0, shadow);
    }

    void painterStateIsRestored()
    {
        QImage image = canvas(QSize(400, 300));
        QPainter painter(&image);
        // Text antialiasing is on by default in QPainter. Switching it off leaves no hint set, so
        // any hint that paintSlide turns on and forgets is noticed afterwards.
        painter.setRenderHints(QPainter::TextAntialiasing, false);
        painter.setClipRect(QRect(0, 0, 200, 300));
        painter.setPen(Qt::green);
        const QFont font(QStringLiteral("DejaVu Sans"), 5);
        painter.setFont(font);
        SlideContent content;
        content.image = solid(QSize(30, 20), Qt::red);
        content.count = 2;
        SlideshowOptions options;
        options.counter.show = true;
        options.strokeBorder = true;
        // Photo, border, counter and motion are all switched on, so each has a chance to disturb
        // the painter. The frame covers x = 50 to 399 while the outer clip ends at 200, which
        // leaves 50 to 199 where paint may appear.
        paintSlide(painter, QRectF(50, 0, 350, 300), content, options, 0.5, 3);
        QCOMPARE(painter.renderHints(), QPainter::RenderHints());
        // An exact match means that the frame's own clip was added for the call and taken away
        // again, neither replacing the caller's clip nor leaving it narrower.
        QCOMPARE(painter.clipRegion(), QRegion(0, 0, 200, 300));
        QCOMPARE(painter.pen().color(), QColor(Qt::green));
        QCOMPARE(painter.font(), font);
        painter.end();
        // The frame's clip held: nothing left of x = 50, and the outer clip held too.
        QCOMPARE(inkIn(image, QRect(0, 0, 50, 300), Qt::black), 0);
        QCOMPARE(inkIn(image, QRect(200, 0, 200, 300), Qt::black), 0);
        // Something must have been painted in the permitted strip, or the two zero counts would
        // prove nothing.
        QVERIFY(inkIn(image, QRect(50, 0, 150, 300), Qt::black) > 0);
    }
};

PK_TEST_CLASS(TestSlidePainter)
#include "tst_slidepainter.moc"
