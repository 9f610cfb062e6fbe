// Named icons: the compiled-in drawings, recolouring, the pixmap cache with
// its limit, the themed icon engine and the application icon.
#include "testmain.h"
#include "widgettesthelpers.h"

#include "ui/theme/icons.h"
#include "ui/theme/icons_p.h"
#include "ui/theme/theme.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>

using namespace pk::ui;

namespace {

// Checks the named icons from the resource listing up to the QIcon engine. This table drives both
// the exact match with the resource directory and a drawing test per name; the other tests take
// single icons and check size, opacity, cache identity and colour. Pixmaps stay cached between
// tests, so the test of the cache limit first brings the count to a known value. The theme is
// global too: it is set once at the start, and the test that switches it puts the first one back.
const char *const kNames[] = {
    "badge-edited", "badge-missing", "before-after", "check", "chevron-down", "chevron-left",
    "chevron-right", "chevron-up", "clone", "close", "collection", "collection-set", "compare",
    "copy", "crop", "export", "eye", "eye-off", "eyedropper", "filter", "flag-none", "flag-pick",
    "flag-reject", "flip-h", "flip-v", "folder", "folder-missing", "fullscreen", "grid", "heal",
    "histogram-clip", "import", "info", "keyword", "lights-out", "lock", "loupe", "mask-brush",
    "mask-linear", "mask-radial", "minus", "more", "next", "paste", "pause", "play", "plus",
    "previous", "print", "quick-collection", "redo", "reset", "rotate-left", "rotate-right",
    "search", "settings", "slideshow", "smart-collection", "sort-asc", "sort-desc", "stack", "star",
    "star-empty", "straighten", "survey", "sync", "target", "tasks", "trash", "undo", "unlock",
    "virtual-copy", "warning", "zoom-100", "zoom-fit", "zoom-in", "zoom-out"};

} // namespace

class TestIcons : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The engine takes its colours from the current theme, so one has to be applied before the
    // first drawing.
    void initTestCase() { Theme::apply(*qApp, false); }

    void resourceHoldsExactlyTheNamedIcons()
    {
        Theme::ensureResources();
        QStringList expected;
        for (const char *name : kNames)
            expected << QLatin1String(name) + QStringLiteral(".svg");
        // Sorting has to follow the adding of the suffix, because '-' sorts before '.':
        // eye-off.svg comes ahead of eye.svg, though the table has eye first.
        expected.sort();
        // Guards the table itself. Adding or removing an icon means changing the file, the table
        // and this number together.
        QCOMPARE(int(std::size(kNames)), 77);
        QCOMPARE(QDir(QStringLiteral(":/pk/icons")).entryList(QDir::Files, QDir::Name), expected);
        QVERIFY(QFile::exists(QStringLiteral(":/pk/app.svg")));
        QCOMPARE(Icons::resourcePath(QStringLiteral("check")), QStringLiteral(":/pk/icons/check.svg"));
    }

    // One row per name, so a failure tells which icon is at fault and the others still run.
    void everyIconDrawsInTheAskedColour_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *name : kNames)
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void everyIconDrawsInTheAskedColour()
    {
        QFETCH(QString, name);
        const QByteArray svg = Icons::svgData(name);
        // svgData hands out the drawing before recolouring, with currentColor still in the text.
        // The shared 20 by 20 box and 1.5 stroke keep the icons alike in scale and weight.
        QVERIFY(svg.contains("width=\"20\" height=\"20\" viewBox=\"0 0 20 20\""));
        QVERIFY(svg.contains("stroke=\"currentColor\" stroke-width=\"1.5\""));
        QVERIFY(svg.contains("stroke-linecap=\"round\" stroke-linejoin=\"round\""));
        QVERIFY(!Icons::icon(name).isNull());

        // Two different colours, so an icon with a fixed colour of its own cannot pass both
        // rounds.
        for (const QColor &color : {QColor(0x3a, 0x8f, 0xd6), QColor(0xe0, 0xa0, 0x30)}) {
            const QPixmap pixmap = Icons::pixmap(name, 20, 1.0, color);
            QCOMPARE(pixmap.size(), QSize(20, 20));
            const QImage image = pixmap.toImage();
            QVERIFY2(pk::test::holdsColor(image, color), qPrintable(name));
            // Recoloured throughout: nothing of another colour is drawn.
            const QImage plain = image.convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < 20; ++y) {
                for (int x = 0; x < 20; ++x) {
                    const QColor c = plain.pixelColor(x, y);
                    // Faint edge pixels are skipped, because premultiplied storage loses their
                    // colour: at alpha 10 one stored step is about 25 levels, while at 96 it is
                    // under 3, within the tolerance of 6.
                    if (c.alpha() >= 96)
                        QVERIFY2(pk::test::sameRgb(c, color, 6), qPrintable(name));
                }
            }
        }
    }

    void unknownNameWarnsOnce()
    {
        // Ten requests follow, nine in the loop and one paint, for a single expected message.
        // ignoreMessage uses up the first warning, and failOnWarning turns a second into a
        // failure. As a name is reported once, an earlier test that asked for 'x' would use up the
        // message awaited here.
        QTest::ignoreMessage(QtWarningMsg, "Icons: no icon named 'x'");
        QTest::failOnWarning(QRegularExpression(QStringLiteral("^Icons: ")));
        for (int i = 0; i < 3; ++i) {
            QVERIFY(Icons::icon(QStringLiteral("x")).isNull());
            QVERIFY(Icons::pixmap(QStringLiteral("x"), 16, 1.0, Qt::white).isNull());
            QVERIFY(Icons::svgData(QStringLiteral("x")).isEmpty());
        }
        QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        Icons::paint(&painter, QRectF(0, 0, 10, 10), QStringLiteral("x"), Qt::white);
        // The painter must be finished before the image is read.
        painter.end();
        // Painting an unknown name leaves the transparent image as it was.
        QCOMPARE(pk::test::maxAlpha(image), 0);
    }

    // The side in device pixels is size times ratio, rounded, and at least 1.
    void pixmapSizes_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<int>("side");
        // 0 * 2 is 0, raised to 1, so a caller gets a usable pixmap and not a null one.
        QTest::newRow("size 0 at ratio 2 is one pixel") << 0 << 2.0 << 1;
        QTest::newRow("16 at ratio 1") << 16 << 1.0 << 16;
        QTest::newRow("16 at ratio 2") << 16 << 2.0 << 32;
        // 10 * 1.25 = 12.5, which rounds up to 13.
        QTest::newRow("10 at ratio 1.25 rounds") << 10 << 1.25 << 13;
    }
    void pixmapSizes()
    {
        QFETCH(int, size);
        QFETCH(double, ratio);
        QFETCH(int, side);
        const QPixmap pixmap = Icons::pixmap(QStringLiteral("check"), size, ratio, Qt::white);
        QCOMPARE(pixmap.size(), QSize(side, side));
        QCOMPARE(pixmap.devicePixelRatio(), ratio);
        // Unlike pixmap, cachedPixmap does not raise an empty size to one pixel: a width of 0
        // gives a null pixmap.
        QVERIFY(Icons::cachedPixmap(QStringLiteral("check"), QSize(0, 5), 1.0, Qt::white).isNull());
    }

    void halfAlphaPaintsAtHalfOpacity()
    {
        QColor half(0x20, 0x40, 0x80, 128);
        const QPixmap opaque = Icons::pixmap(QStringLiteral("grid"), 20, 1.0, QColor(0x20, 0x40, 0x80));
        const QPixmap faded = Icons::pixmap(QStringLiteral("grid"), 20, 1.0, half);
        // Alpha has to be part of what tells cached drawings apart; otherwise the faded request
        // would get the opaque pixmap back.
        QVERIFY(opaque.cacheKey() != faded.cacheKey());
        const int full = pk::test::maxAlpha(opaque.toImage());
        const int part = pk::test::maxAlpha(faded.toImage());
        QCOMPARE(full, 255);
        // The strongest pixel falls from 255 to about 128, the alpha of the colour asked for; 2
        // levels are left for rounding.
        QVERIFY2(std::abs(part - 128) <= 2, qPrintable(QString::number(part)));
    }

    void repeatedRequestsComeFromTheCache()
    {
        const QPixmap first = Icons::pixmap(QStringLiteral("star"), 24, 1.0, Qt::red);
        const QPixmap second = Icons::pixmap(QStringLiteral("star"), 24, 1.0, Qt::red);
        // Equal cache keys mean that both pixmaps share the same pixel data, so nothing was drawn
        // again.
        QCOMPARE(second.cacheKey(), first.cacheKey());
        // The cached pixmap keeps ratio 1; a request at ratio 2 of the same
        // device size is the same drawing with its ratio set.
        const QPixmap doubled = Icons::pixmap(QStringLiteral("star"), 12, 2.0, Qt::red);
        QCOMPARE(doubled.devicePixelRatio(), 2.0);
        // 12 at ratio 2 is 24 device pixels a side, the size of the first request. The ratio is
        // set back to 1 so that the drawings are compared on equal terms.
        QImage doubledImage = doubled.toImage();
        doubledImage.setDevicePixelRatio(1.0);
        QCOMPARE(doubledImage, first.toImage());
    }

    void cacheEmptiesAtTheLimit()
    {
        // Start from an emptied cache: add new keys until one empties it.
        int serial = 0;
        auto newKey = [&serial] {
            ++serial;
            // The serial number becomes the low bits of an opaque colour, so each call asks for a
            // colour not yet used here. One pixel a side keeps some thousands of drawings cheap.
            return Icons::pixmap(QStringLiteral("minus"), 1, 1.0, QColor::fromRgb(QRgb(0xff000000u | serial)));
        };
        // The starting count is unknown, as earlier tests have filled the cache. Up to 2002 new
        // keys suffice: a cache holding n pixmaps is emptied by key 2002 - n. An empty one stops
        // at once with a count of 1.
        for (int i = 0; i <= 2001; ++i) {
            newKey();
            if (Icons::detail::cachedPixmapCount() == 1)
                break;
        }
        QCOMPARE(Icons::detail::cachedPixmapCount(), 1);

        const QPixmap kept = Icons::pixmap(QStringLiteral("check"), 20, 1.0, Qt::green);
        // The single pixmap left from emptying, plus the check icon.
        QCOMPARE(Icons::detail::cachedPixmapCount(), 2);
        while (Icons::detail::cachedPixmapCount() < 2001)
            newKey();
        // 2001 distinct keys are held; a hit never empties the cache.
        QCOMPARE(Icons::pixmap(QStringLiteral("check"), 20, 1.0, Qt::green).cacheKey(), kept.cacheKey());
        // The hit just made added no entry.
        QCOMPARE(Icons::detail::cachedPixmapCount(), 2001);
        // The 2002nd distinct key empties it and is the only one left.
        newKey();
        QCOMPARE(Icons::detail::cachedPixmapCount(), 1);
        const QPixmap again = Icons::pixmap(QStringLiteral("check"), 20, 1.0, Qt::green);
        // A new cache key shows that the icon was drawn afresh, while the next line shows the same
        // pixels. The kept pixmap outlives the emptying because it holds its own reference to the
        // data.
        QVERIFY(again.cacheKey() != kept.cacheKey());
        QCOMPARE(again.toImage(), kept.toImage());
    }

    // Disabled goes before the checked state: disabled and on stays textDisabled, while normal and
    // on turns accent. The enums travel as int to match the column types.
    void engineColoursFollowModeAndState_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("role");
        QTest::newRow("normal off: text") << int(QIcon::Normal) << int(QIcon::Off) << int(Theme::text);
        QTest::newRow("active off: textBright") << int(QIcon::Active) << int(QIcon::Off) << int(Theme::textBright);
        QTest::newRow("selected off: accent") << int(QIcon::Selected) << int(QIcon::Off) << int(Theme::accent);
        QTest::newRow("normal on (checked): accent") << int(QIcon::Normal) << int(QIcon::On) << int(Theme::accent);
        QTest::newRow("disabled off: textDisabled") << int(QIcon::Disabled) << int(QIcon::Off) << int(Theme::textDisabled);
        QTest::newRow("disabled on: textDisabled") << int(QIcon::Disabled) << int(QIcon::On) << int(Theme::textDisabled);
    }
    void engineColoursFollowModeAndState()
    {
        QFETCH(int, mode);
        QFETCH(int, state);
        QFETCH(int, role);
        const QIcon icon = Icons::icon(QStringLiteral("stack"));
        const QColor expected = Theme::color(Theme::ColorRole(role));
        const QPixmap pixmap = icon.pixmap(QSize(20, 20), 1.0, QIcon::Mode(mode), QIcon::State(state));
        QCOMPARE(pixmap.size(), QSize(20, 20));
        QVERIFY(pk::test::holdsColor(pixmap.toImage(), expected));

        // The same colour is checked along the second route, painting straight through a QPainter,
        // since a widget may use either.
        QImage painted(20, 20, QImage::Format_ARGB32_Premultiplied);
        painted.fill(Qt::transparent);
        QPainter painter(&painted);
        icon.paint(&painter, QRect(0, 0, 20, 20), Qt::AlignCenter, QIcon::Mode(mode), QIcon::State(state));
        painter.end();
        QVERIFY(pk::test::holdsColor(painted, expected));

        if (mode != int(QIcon::Selected)) {
            const QPixmap byMode = Icons::pixmapForMode(QStringLiteral("stack"), 20, 1.0, QIcon::Mode(mode));
            // pixmapForMode takes no state, so it cannot know that an icon is checked: for normal
            // and on it gives the text colour where the engine gives accent.
            QVERIFY(state == int(QIcon::On) && mode == int(QIcon::Normal)
                        ? pk::test::holdsColor(byMode.toImage(), Theme::color(Theme::text))
                        : pk::test::holdsColor(byMode.toImage(), expected));
        }
    }

    void engineOperations()
    {
        ThemedIconEngine engine(QStringLiteral("crop"));
        QCOMPARE(engine.key(), QStringLiteral("pk-themed"));
        QCOMPARE(engine.iconName(), QStringLiteral("crop"));
        QVERIFY(!engine.isNull());
        // The drawing scales to whatever is asked, so even a size that is not square comes back
        // unchanged.
        QCOMPARE(engine.actualSize(QSize(33, 17), QIcon::Normal, QIcon::Off), QSize(33, 17));
        // clone returns a new engine that belongs to the caller, hence the unique_ptr. The copy
        // must keep both the key and the icon name.
        std::unique_ptr<QIconEngine> copy(engine.clone());
        QCOMPARE(copy->key(), QStringLiteral("pk-themed"));
        QCOMPARE(copy->iconName(), QStringLiteral("crop"));
        // The size is logical and the last argument is the ratio: 16 * 1.5 = 24 device pixels.
        const QPixmap scaled = engine.scaledPixmap(QSize(16, 16), QIcon::Normal, QIcon::Off, 1.5);
        QCOMPARE(scaled.size(), QSize(24, 24));
        QCOMPARE(scaled.devicePixelRatio(), 1.5);
        const QPixmap plain = engine.pixmap(QSize(16, 16), QIcon::Normal, QIcon::Off);
        QCOMPARE(plain.size(), QSize(16, 16));
        QCOMPARE(plain.devicePixelRatio(), 1.0);
        QCOMPARE(Icons::icon(QStringLiteral("crop")).name(), QStringLiteral("crop"));
    }

    void iconsFollowAThemeChange()
    {
        // Made once, before either switch. Both images come from this one QIcon, so the colour
        // must be looked up at each request and not stored when the icon is made.
        const QIcon icon = Icons::icon(QStringLiteral("folder"));
        Theme::apply(*qApp, true);
        const QImage light = icon.pixmap(QSize(20, 20)).toImage();
        // Also puts the theme of initTestCase back for the tests that follow.
        Theme::apply(*qApp, false);
        const QImage dark = icon.pixmap(QSize(20, 20)).toImage();
        // The light theme is no longer current here, so its colour is asked for by theme with
        // colorFor.
        QVERIFY(pk::test::holdsColor(light, Theme::colorFor(Theme::text, true)));
        QVERIFY(pk::test::holdsColor(dark, Theme::colorFor(Theme::text, false)));
    }

    void applicationIcon()
    {
        const QIcon icon = Icons::appIcon();
        const QList<QSize> sizes = icon.availableSizes();
        for (int side : {16, 20, 24, 32, 40, 48, 64, 128, 256})
            QVERIFY2(sizes.contains(QSize(side, side)), qPrintable(QString::number(side)));
        // With the loop above, this makes the list exact: the nine sizes are all there and there
        // is no other.
        QCOMPARE(sizes.size(), 9);
        const QPixmap about = Icons::appPixmap(64, 1.0);
        QCOMPARE(about.size(), QSize(64, 64));
        const QImage image = about.toImage().convertToFormat(QImage::Format_ARGB32);
        // Drawn in its own colours: a transparent corner, an opaque body.
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(image.pixel(32, 32)), 255);
        // Near the left edge at half height, where the body must already be solid; a shape shrunk
        // towards the middle would fail.
        QCOMPARE(qAlpha(image.pixel(8, 32)), 255);
        // The rule of one pixel at least holds here too: 0 * 2 is raised to 1, and the ratio is
        // kept.
        const QPixmap sharp = Icons::appPixmap(0, 2.0);
        QCOMPARE(sharp.size(), QSize(1, 1));
        QCOMPARE(sharp.devicePixelRatio(), 2.0);
    }
};

PK_TEST_CLASS(TestIcons)
#include "tst_icons.moc"
