// The mask tool's guides, handles and pins kept as an image between
// repaints: a repaint from it shows what a fresh drawing shows, every change
// of what the guides show draws them again, and nothing else does.
#include "tst_maskfixture.h"

#include "ui/widgets/imageview.h"

#include <QPainter>

#include <algorithm>
#include <cstdlib>

using namespace pk::test;

namespace {

// The after view as a screen of its effective device pixel ratio shows it:
// grab() at ratio 1, a render into an image of that ratio otherwise.
QImage guideShotOf(pk::ui::ImageView *view)
{
    const double ratio = view->effectiveDevicePixelRatio();
    if (ratio == 1.0)
        return view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QImage image((QSizeF(view->size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::black);
    view->render(&image);
    return image.convertToFormat(QImage::Format_RGB32);
}

// The largest difference of one colour channel between two shots of one size.
int guideWorstDifference(const QImage &a, const QImage &b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *lineA = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *lineB = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            worst = std::max({worst, std::abs(qRed(lineA[x]) - qRed(lineB[x])),
                              std::abs(qGreen(lineA[x]) - qGreen(lineB[x])),
                              std::abs(qBlue(lineA[x]) - qBlue(lineB[x]))});
    }
    return worst;
}

int guideDifferingPixels(const QImage &a, const QImage &b)
{
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            count += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    return count;
}

// Mask 0: a feathered radial gradient; 1: a linear gradient whose guides
// run straight across; 2: a slanted linear gradient; 3: a brush stroke.
QList<Mask> guideMasks()
{
    MaskComponent radial = radialComponent({0.35, 0.45}, 0.1, 0.15);
    radial.feather = 50.0;
    radial.angle = 20.0;
    return {maskOf(QStringLiteral("Radial"), {radial}),
            linearMask(QStringLiteral("Straight"), {0.6, 0.3}, {0.6, 0.5}),
            linearMask(QStringLiteral("Slanted"), {0.7, 0.6}, {0.85, 0.75}),
            maskOf(QStringLiteral("Brush"), {brushComponent({0.15, 0.8}, 3)})};
}

// The tool on the JPEG with the masks above, the layer hidden and the view at
// ratio; the radial component selected.
bool openGuides(MaskFixture &m, double ratio)
{
    if (!m.open())
        return false;
    m.tool->setOverlayVisible(false);
    m.f.after()->setDevicePixelRatioOverride(ratio);
    if (!m.seed(guideMasks()))
        return false;
    m.tool->setSelection(0, 0);
    return m.f.waitSettled();
}

} // namespace

class TstMaskGuides : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theCacheFollowsEveryChange_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("redraws");
        for (const double ratio : {1.0, 2.0}) {
            const auto row = [ratio](const char *name) {
                return &QTest::newRow(qPrintable(QStringLiteral("%1 at ratio %2").arg(QLatin1String(name)).arg(ratio)));
            };
            *row("another mask selected") << ratio << QStringLiteral("select") << true;
            *row("the selected mask moved by an edit") << ratio << QStringLiteral("edit") << true;
            *row("zoomed in") << ratio << QStringLiteral("zoom") << true;
            *row("scrolled") << ratio << QStringLiteral("pan") << true;
            *row("view resized") << ratio << QStringLiteral("resize") << true;
            *row("device pixel ratio changed") << ratio << QStringLiteral("ratio") << true;
            *row("a handle pressed") << ratio << QStringLiteral("handle") << true;
            *row("hover without drawing mode") << ratio << QStringLiteral("hover") << false;
            *row("brush circle following the pointer") << ratio << QStringLiteral("brush") << false;
        }
    }
    void theCacheFollowsEveryChange()
    {
        QFETCH(double, ratio);
        QFETCH(QString, change);
        QFETCH(bool, redraws);
        MaskFixture m;
        QVERIFY(openGuides(m, ratio));
        pk::ui::ImageView *view = m.f.after();
        if (change == QLatin1String("pan")) {
            // Larger than the view at either ratio, so there is room to scroll.
            view->setZoomRatio(1.0);
            QVERIFY(m.f.waitSettled());
        }
        const QImage first = guideShotOf(view);
        const int builds = m.tool->guideCacheBuilds();
        QVERIFY(builds > 0);
        // Painting again with nothing changed blits what was drawn.
        QCOMPARE(guideShotOf(view), first);
        QCOMPARE(m.tool->guideCacheBuilds(), builds);

        const QPoint handle = m.at({0.45, 0.45});
        QPoint pressed;
        if (change == QLatin1String("select")) {
            m.tool->setSelection(2, 0);
        } else if (change == QLatin1String("edit")) {
            QVERIFY(m.f.session->applyEdit([](DevelopSettings &s) { s.masks[0].components[0].center += QPointF(0.05, 0.02); },
                                           QStringLiteral("Move")));
            QVERIFY(m.f.waitSettled());
        } else if (change == QLatin1String("zoom")) {
            view->setZoomRatio(0.5);
            QVERIFY(m.f.waitSettled());
        } else if (change == QLatin1String("pan")) {
            view->panBy(QPointF(40.0, 25.0));
            QVERIFY(m.f.waitSettled());
        } else if (change == QLatin1String("resize")) {
            const QSize was = view->size();
            m.f.canvas->resize(1100, 760);
            QTRY_VERIFY(view->size() != was);
            QVERIFY(m.f.waitSettled());
        } else if (change == QLatin1String("ratio")) {
            view->setDevicePixelRatioOverride(3.0 - ratio);
        } else if (change == QLatin1String("handle")) {
            // The right end of the turned radial's X axis.
            const double angle = 20.0 * M_PI / 180.0;
            pressed = m.at(QPointF(0.35 + 0.1 * std::cos(angle), 0.45 + 0.1 * 1.5 * std::sin(angle)));
            m.press(pressed);
            QCOMPARE(m.tool->dragKind(), int(MaskTool::RadialXAxis));
        } else if (change == QLatin1String("hover")) {
            m.tool->hover(handle, *view);
        } else if (change == QLatin1String("brush")) {
            m.tool->startNewShape(3, false, 0);
            m.tool->hover(m.at({0.2, 0.3}), *view);
            QVERIFY(guideShotOf(view) != first);
            m.tool->hover(handle, *view);
        }
        const QImage cached = guideShotOf(view);
        QCOMPARE(m.tool->guideCacheBuilds() > builds, redraws);
        if (change == QLatin1String("hover"))
            QCOMPARE(cached, first);
        else
            QVERIFY(cached != first);
        // The same repaint with the cache drawn afresh.
        m.tool->setGuideCaching(false);
        m.tool->setGuideCaching(true);
        const int before = m.tool->guideCacheBuilds();
        const QImage fresh = guideShotOf(view);
        QCOMPARE(m.tool->guideCacheBuilds(), before + 1);
        QCOMPARE(cached.size(), fresh.size());
        QCOMPARE(guideDifferingPixels(cached, fresh), 0);
        if (change == QLatin1String("handle"))
            m.release(pressed);
    }

    // Kept as an image, the guides are blended once over the picture where
    // drawn directly each of their strokes is: the two may differ by the
    // rounding of one blend, never more.
    void theCachedGuidesLookAsDrawnDirectly_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<int>("mask");
        for (const double ratio : {1.0, 2.0}) {
            const QString at = QStringLiteral(" at ratio %1").arg(ratio);
            QTest::newRow(qPrintable(QStringLiteral("radial") + at)) << ratio << 0;
            QTest::newRow(qPrintable(QStringLiteral("straight linear") + at)) << ratio << 1;
            QTest::newRow(qPrintable(QStringLiteral("slanted linear") + at)) << ratio << 2;
            QTest::newRow(qPrintable(QStringLiteral("brush, pins only") + at)) << ratio << 3;
        }
    }
    void theCachedGuidesLookAsDrawnDirectly()
    {
        QFETCH(double, ratio);
        QFETCH(int, mask);
        MaskFixture m;
        QVERIFY(openGuides(m, ratio));
        pk::ui::ImageView *view = m.f.after();
        m.tool->setSelection(mask, 0);
        QVERIFY(m.tool->guideCaching());
        const QImage cached = guideShotOf(view);
        const int builds = m.tool->guideCacheBuilds();
        QVERIFY(builds > 0);
        m.tool->setGuideCaching(false);
        const QImage direct = guideShotOf(view);
        QCOMPARE(m.tool->guideCacheBuilds(), builds);
        m.tool->deactivate();
        const QImage bare = guideShotOf(view);
        QCOMPARE(cached.size(), direct.size());
        const int worst = guideWorstDifference(cached, direct);
        QVERIFY2(worst <= 2, qPrintable(QString::number(worst)));
        // Both show the guides and pins.
        QVERIFY(guideDifferingPixels(bare, cached) > 400 * ratio * ratio);
        QVERIFY(guideDifferingPixels(bare, direct) > 400 * ratio * ratio);
        // At the device pixels of the ratio: the brush mask's pin sits where
        // its widget position times the ratio says.
        const QPoint pin = (m.widgetOf(MaskTool::pinPosition(guideMasks().at(3))) * ratio).toPoint();
        QVERIFY(bare.pixel(pin) != cached.pixel(pin));
        QCOMPARE(cached.pixel(pin), direct.pixel(pin));
    }
};

PK_TEST_CLASS(TstMaskGuides)
#include "tst_maskguides.moc"
