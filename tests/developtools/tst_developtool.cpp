// The tool base: attaching to views, the order in which the view asks its
// overlays, and the mapping between widget, output and source coordinates.
#include "developtoolsfixture.h"

#include "catalog/catalog.h"
#include "catalog/undostack.h"
#include "ui/develop/tools/developtool.h"
#include "ui/develop/tools/toolpaint.h"
#include "ui/theme/theme.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpression>

using namespace pk::test;
using pk::ui::DevelopTool;
using pk::ui::ImageView;

namespace {

// A tool that writes every call it receives into a shared log, prefixed
// with its name, and answers presses, hover, keys and the cursor as set.
class ProbeTool : public DevelopTool
{
public:
    // The log belongs to the test and is only pointed to, so it must outlive the tool; the tests
    // declare it before the tools that write to it. A null log is allowed for tests that check
    // only state or mapping.
    ProbeTool(pk::ui::DevelopSession *session, QString name, QStringList *log)
        : DevelopTool(session)
        , m_name(std::move(name))
        , m_log(log)
    {
    }

    QString id() const override { return m_name; }
    QString title() const override { return m_name; }

    void paint(QPainter &, ImageView &) override { record(QStringLiteral("paint")); }
    bool mousePress(QMouseEvent *event, ImageView &) override
    {
        // Double clicks come in through mousePress too, so only the event type tells the two apart
        // in the log.
        record(event->type() == QEvent::MouseButtonDblClick ? QStringLiteral("double") : QStringLiteral("press"));
        return takes;
    }
    bool mouseMove(QMouseEvent *, ImageView &) override
    {
        record(QStringLiteral("move"));
        return takes;
    }
    bool mouseRelease(QMouseEvent *, ImageView &) override
    {
        record(QStringLiteral("release"));
        return takes;
    }
    bool hover(const QPointF &, ImageView &) override
    {
        record(QStringLiteral("hover"));
        return takes;
    }
    bool keyPress(QKeyEvent *, ImageView &) override
    {
        record(QStringLiteral("key"));
        return takes;
    }
    bool cursorAt(const QPointF &, ImageView &, QCursor &cursor) override
    {
        record(QStringLiteral("cursor"));
        // The cursor is written only when the tool also answers true, so a tool that declines
        // leaves the caller's cursor as it was.
        if (takes)
            cursor = QCursor(Qt::CrossCursor);
        return takes;
    }

    using DevelopTool::sourceToWidget;
    using DevelopTool::updateView;
    using DevelopTool::widgetRadius;
    using DevelopTool::widgetToSource;

    // Public so that a test can switch it between gestures. While it is false the probe logs a
    // call and declines it, which lets the view go on to the next overlay.
    bool takes = false;

private:
    // Entries have the form "name:call", for example "last:press". Tests rely on the colon: they
    // filter by ":press" across tools or by "first:" for one tool.
    void record(const QString &what)
    {
        if (m_log)
            m_log->append(m_name + QLatin1Char(':') + what);
    }
    QString m_name;
    QStringList *m_log;
};

// Counts entries equal to the whole string, not substrings, so "a:paint" does not match a tool
// with a longer name.
int countOf(const QStringList &log, const QString &entry)
{
    return int(log.count(entry));
}

} // namespace

// Tests that need a view build their own ToolsFixture as the first local, so no state passes from
// one test to the next and the fixture is destroyed after the stack tools declared below it.
class TstDevelopTool : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void activatingTwiceAddsOnceAndAnotherViewMoves()
    {
        ToolsFixture f;
        QStringList log;
        ProbeTool tool(f.session.get(), QStringLiteral("a"), &log);
        ImageView other;
        other.resize(200, 100);
        other.show();

        tool.activate(f.after());
        tool.activate(f.after());
        QVERIFY(tool.isActive());
        QCOMPARE(tool.view(), f.after());
        // grab() renders the widget before it returns, so the paint calls are in the log by the
        // next line without waiting for the event loop.
        f.after()->grab();
        // One render gives one entry per registration. Had the second activate() added the tool
        // again, the count would be 2.
        QCOMPARE(countOf(log, QStringLiteral("a:paint")), 1);

        log.clear();
        tool.activate(&other);
        QCOMPARE(tool.view(), &other);
        f.after()->grab();
        // Moving to another view has to take the tool off the first one as well; otherwise both
        // would go on painting it.
        QCOMPARE(countOf(log, QStringLiteral("a:paint")), 0);
        other.grab();
        QCOMPARE(countOf(log, QStringLiteral("a:paint")), 1);

        log.clear();
        tool.deactivate();
        QVERIFY(!tool.isActive());
        // Deactivating clears the active flag and stops the painting, but the tool still remembers
        // its last view.
        QCOMPARE(tool.view(), &other);
        other.grab();
        QVERIFY(log.isEmpty());
    }

    void destroyingAnActiveToolTakesItOffTheView()
    {
        ToolsFixture f;
        QStringList log;
        // Allocated on the heap so that it can be deleted while still active. The second tool
        // stays on the same view to show that the remaining overlay goes on being served.
        auto *tool = new ProbeTool(f.session.get(), QStringLiteral("a"), &log);
        ProbeTool below(f.session.get(), QStringLiteral("b"), &log);
        below.activate(f.after());
        tool->activate(f.after());
        delete tool;
        // Cleared after the delete, so that what is checked below comes only from events sent once
        // the tool was gone.
        log.clear();
        // Under AddressSanitizer any call into the deleted tool fails here.
        f.after()->grab();
        QTest::mouseMove(f.after(), QPoint(100, 100));
        QTest::mouseClick(f.after(), Qt::LeftButton, {}, QPoint(120, 100));
        QTest::keyClick(f.after(), Qt::Key_A);
        QVERIFY(log.contains(QStringLiteral("b:paint")));
        QVERIFY(log.contains(QStringLiteral("b:press")));
        QVERIFY(log.contains(QStringLiteral("b:key")));
        for (const QString &entry : std::as_const(log))
            QVERIFY2(entry.startsWith(QStringLiteral("b:")), qPrintable(entry));
    }

    void aDestroyedViewLeavesOnlyTheFlag()
    {
        ToolsFixture f;
        ProbeTool tool(f.session.get(), QStringLiteral("a"), nullptr);
        auto *view = new ImageView;
        view->resize(300, 200);
        view->show();
        tool.activate(view);
        // The view goes away without a deactivate() first. The tool must notice this itself:
        // view() turns null while isActive() stays true until deactivate() is called.
        delete view;
        QVERIFY(tool.isActive());
        QCOMPARE(tool.view(), nullptr);
        // With no view there is nothing to map through, so both mappings return the origin and the
        // radius is 0. Callers get a plain value and cannot tell it from a real point at (0, 0).
        QCOMPARE(tool.sourceToWidget(QPointF(0.5, 0.5)), QPointF(0, 0));
        QCOMPARE(tool.widgetToSource(QPointF(50, 50)), QPointF(0, 0));
        QCOMPARE(tool.widgetRadius(QPointF(0.5, 0.5), 0.1), 0.0);
        // Neither call has a view to work on. Both must simply return, and deactivate() must still
        // clear the flag.
        tool.updateView();
        tool.deactivate();
        QVERIFY(!tool.isActive());
        // Activating again on a live view works after that.
        tool.activate(f.after());
        QCOMPARE(tool.view(), f.after());
    }

    void theLastAddedIsAskedFirstAndPaintedLast()
    {
        ToolsFixture f;
        QStringList log;
        ProbeTool first(f.session.get(), QStringLiteral("first"), &log);
        ProbeTool last(f.session.get(), QStringLiteral("last"), &log);
        first.activate(f.after());
        last.activate(f.after());

        f.after()->grab();
        // The whole log is compared, so this checks the order and also that each tool is painted
        // exactly once. Painting in the order of adding puts the last added on top, which is why
        // it is also the first to be asked about input.
        QCOMPARE(log, QStringList({QStringLiteral("first:paint"), QStringLiteral("last:paint")}));

        // Nobody takes anything: both are asked, the last added first.
        log.clear();
        QTest::mousePress(f.after(), Qt::LeftButton, {}, QPoint(50, 50));
        QTest::mouseRelease(f.after(), Qt::LeftButton, {}, QPoint(50, 50));
        // Filtered by call because a press or release may bring other entries with it, and only
        // the order among the presses matters here.
        const QStringList presses = log.filter(QStringLiteral(":press"));
        QCOMPARE(presses, QStringList({QStringLiteral("last:press"), QStringLiteral("first:press")}));

        log.clear();
        // No button is down, so the move reaches the tools as hover() and a cursor query rather
        // than as mouseMove().
        QTest::mouseMove(f.after(), QPoint(70, 60));
        QCOMPARE(log.filter(QStringLiteral(":hover")),
                 QStringList({QStringLiteral("last:hover"), QStringLiteral("first:hover")}));
        QCOMPARE(log.filter(QStringLiteral(":cursor")),
                 QStringList({QStringLiteral("last:cursor"), QStringLiteral("first:cursor")}));

        log.clear();
        QTest::keyClick(f.after(), Qt::Key_B);
        QCOMPARE(log.filter(QStringLiteral(":key")),
                 QStringList({QStringLiteral("last:key"), QStringLiteral("first:key")}));

        // The last added takes everything: the first is not asked.
        last.takes = true;
        log.clear();
        QTest::mousePress(f.after(), Qt::LeftButton, {}, QPoint(50, 50));
        // This move falls between a press that was taken and its release, so it is expected as
        // "last:move". The one after the release is expected as a hover.
        QTest::mouseMove(f.after(), QPoint(60, 60));
        QTest::mouseRelease(f.after(), Qt::LeftButton, {}, QPoint(60, 60));
        QTest::mouseMove(f.after(), QPoint(80, 80));
        QTest::keyClick(f.after(), Qt::Key_B);
        QVERIFY(log.contains(QStringLiteral("last:press")));
        QVERIFY(log.contains(QStringLiteral("last:move")));
        QVERIFY(log.contains(QStringLiteral("last:release")));
        QVERIFY(log.contains(QStringLiteral("last:hover")));
        QVERIFY(log.contains(QStringLiteral("last:key")));
        QCOMPARE(f.after()->cursor().shape(), Qt::CrossCursor);
        // Paint is left out of the pattern on purpose: taking input does not stop the tool below
        // from being painted, so "first:paint" may appear.
        QVERIFY2(log.filter(QStringLiteral("first:")).filter(QRegularExpression(QStringLiteral("press|move|release|hover|key|cursor"))).isEmpty(),
                 qPrintable(log.join(QLatin1Char(' '))));

        // Deactivation unsets the cursor the tool had set.
        last.deactivate();
        // Qt sets WA_SetCursor in setCursor() and clears it in unsetCursor(). Checking the
        // attribute tells an unset cursor from one that was merely set back to an arrow.
        QVERIFY(!f.after()->testAttribute(Qt::WA_SetCursor));
    }

    void aDoubleClickArrivesAsADoublePressThenARelease()
    {
        ToolsFixture f;
        QStringList log;
        ProbeTool tool(f.session.get(), QStringLiteral("t"), &log);
        tool.takes = true;
        tool.activate(f.after());
        // What the window system sends for a double click: press, release,
        // then the double click and its release.
        const QPoint at(40, 40);
        QTest::mousePress(f.after(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(f.after(), Qt::LeftButton, {}, at);
        // Built by hand to keep the sequence exactly as described above. sendEvent() delivers it
        // before returning and does not take ownership, so an event on the stack is fine.
        QMouseEvent dclick(QEvent::MouseButtonDblClick, QPointF(at), f.after()->mapToGlobal(QPointF(at)),
                           Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(f.after(), &dclick);
        QTest::mouseRelease(f.after(), Qt::LeftButton, {}, at);
        // Drops moves, hovers, cursor queries and paints, so that the positions used below count
        // only button events.
        const QStringList input = log.filter(QRegularExpression(QStringLiteral("press|double|release")));
        // indexOf() gives -1 when nothing matches. The next line rules that out before the value
        // is used as a position.
        const int doubleAt = int(input.indexOf(QStringLiteral("t:double")));
        QVERIFY2(doubleAt >= 0, qPrintable(input.join(QLatin1Char(' '))));
        QCOMPARE(input.mid(0, 2), QStringList({QStringLiteral("t:press"), QStringLiteral("t:release")}));
        // value() returns an empty string past the end, so a missing release fails the comparison
        // instead of reading out of range.
        QCOMPARE(input.value(doubleAt + 1), QStringLiteral("t:release"));
    }

    // The expected values follow (floor(v * ratio) + 0.5) / ratio, the centre of the device pixel
    // that holds v. For 10.2 at ratio 2 that is 20.4, floored to 20, then 20.5 / 2 = 10.25.
    void snapToPixel_data()
    {
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QPointF>("snapped");
        QTest::newRow("ratio 2: the centre of a half pixel") << QPointF(10.2, 3.7) << 2.0 << QPointF(10.25, 3.75);
        QTest::newRow("ratio 1") << QPointF(10.2, 3.7) << 1.0 << QPointF(10.5, 3.5);
        // A ratio of zero would end in a division by zero, and a negative one has no meaning as a
        // scale, so both are expected to give the same result as 1.
        QTest::newRow("ratio 0 counts as 1") << QPointF(10.2, 3.7) << 0.0 << QPointF(10.5, 3.5);
        QTest::newRow("a negative ratio counts as 1") << QPointF(10.2, 3.7) << -2.0 << QPointF(10.5, 3.5);
        // Tells floor from truncation: -0.2 floors to -1 and gives -0.5, while truncating to 0
        // would give +0.5. A value exactly on a pixel edge, -1.0, belongs to the pixel that starts
        // there.
        QTest::newRow("negative coordinates") << QPointF(-0.2, -1.0) << 1.0 << QPointF(-0.5, -0.5);
        // With a fractional ratio, 1.0 * 1.5 = 1.5 floors to 1 and 2.0 * 1.5 = 3.0 stays 3, hence
        // the 1.0 and 3.0 in the expected point.
        QTest::newRow("ratio 1.5") << QPointF(1.0, 2.0) << 1.5 << QPointF((1.0 + 0.5) / 1.5, (3.0 + 0.5) / 1.5);
    }
    void snapToPixel()
    {
        QFETCH(QPointF, point);
        QFETCH(double, ratio);
        QFETCH(QPointF, snapped);
        const QPointF result = pk::ui::toolpaint::snapToPixel(point, ratio);
        // A small tolerance is needed because results such as 3.5 / 1.5 have no exact binary form.
        QVERIFY2(std::abs(result.x() - snapped.x()) < 1e-12 && std::abs(result.y() - snapped.y()) < 1e-12,
                 qPrintable(QStringLiteral("(%1, %2)").arg(result.x()).arg(result.y())));
        // The two corners are snapped separately, so the size is not kept. At ratio 1.5 the point
        // (1, 2) gives x from 1.0 to 6.5 / 1.5 = 4.33, a width of 3.33 instead of 3.
        const QRectF rect = pk::ui::toolpaint::snapRect(QRectF(point, point + QPointF(3.0, 3.0)), ratio);
        QCOMPARE(rect.topLeft(), result);
        QCOMPARE(rect.bottomRight(), pk::ui::toolpaint::snapToPixel(point + QPointF(3.0, 3.0), ratio));
    }

    void guidesAndShadowComeFromTheDarkTheme()
    {
        using namespace pk::ui;
        // rgb() reports an opaque value whatever the colour's alpha is, so the alpha needs the
        // check of its own below.
        QCOMPARE(toolpaint::shadowColor().rgb(), QColor(0x2b, 0x2b, 0x2b).rgb());
        QCOMPARE(toolpaint::shadowColor().alpha(), 150);
        QCOMPARE(toolpaint::shadeColor().alpha(), 165);
        QCOMPARE(toolpaint::guideColor().alpha(), 235);
        const QPen dashed = toolpaint::guidePen(Qt::red, 1.5, true);
        // Qt measures dash patterns in pen widths: at width 1.5 this is a dash of 6 units and a
        // gap of 4.5.
        QCOMPARE(dashed.dashPattern(), QList<qreal>({4.0, 3.0}));
        QCOMPARE(dashed.capStyle(), Qt::SquareCap);
        QCOMPARE(dashed.joinStyle(), Qt::BevelJoin);
        // A pen that is not cosmetic scales with the painter's transform, so its width is in the
        // painter's units and not fixed in device pixels.
        QVERIFY(!dashed.isCosmetic());
        QCOMPARE(toolpaint::guidePen(Qt::red, 1.0, false).style(), Qt::SolidLine);
    }

    void outlinedDrawingSnapsStraightLinesToDevicePixels()
    {
        QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        const QTransform before = painter.transform();
        // At ratio 1, x = 10.3 snaps to 10.5, so a line one unit wide covers 10.0 to 11.0, exactly
        // column 10. Unsnapped it would cover 9.8 to 10.8, and antialiasing would spread it over
        // two columns.
        pk::ui::toolpaint::drawOutlinedLine(painter, QPointF(10.3, 5), QPointF(10.3, 30), QColor(255, 255, 255), 1.0, false);
        // State is restored.
        QVERIFY(painter.testRenderHint(QPainter::Antialiasing));
        QCOMPARE(painter.transform(), before);
        // The painter has to finish before the image is read.
        painter.end();
        // The bright line lies in column 10 only, with the shadow beside it.
        QCOMPARE(image.pixelColor(10, 20), QColor(255, 255, 255));
        // The shadow is dark even at full coverage: 0x2b is 43, and at alpha 150 over black that
        // gives about 25. A value of 100 or more would mean that the white line had spilled over.
        // The last check makes sure there is a shadow at all.
        QVERIFY(image.pixelColor(9, 20).red() < 100);
        QVERIFY(image.pixelColor(11, 20).red() < 100);
        QVERIFY(image.pixelColor(9, 20) != QColor(Qt::black));
    }

    void labelBoxIsTextPlusMargins()
    {
        const QString text = QStringLiteral("R 100.0  G 0.0  B 0.0 %");
        const QRectF box = pk::ui::toolpaint::labelRect(QPointF(5, 7), text);
        // Measured with the same small font the label uses; with another font the sizes would not
        // agree.
        const QFontMetricsF metrics(pk::ui::Theme::smallFont());
        QCOMPARE(box.topLeft(), QPointF(5, 7));
        QCOMPARE(box.width(), metrics.horizontalAdvance(text) + 12.0);
        QCOMPARE(box.height(), metrics.height() + 6.0);
        QImage image(400, 60, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        pk::ui::toolpaint::drawLabel(painter, QPointF(5, 7), text);
        painter.end();
        // Inside the box's margin the box colour, outside nothing.
        QVERIFY(image.pixelColor(int(box.left()) + 3, int(box.center().y())).alpha() > 0);
        // int() cuts off the fraction, so adding 2 lands at least one whole pixel to the right of
        // the box. The point (2, 2) lies above and to the left of its corner at (5, 7).
        QCOMPARE(image.pixelColor(int(box.right()) + 2, int(box.center().y())).alpha(), 0);
        QCOMPARE(image.pixelColor(2, 2).alpha(), 0);
    }

    void widgetRadiusIsSourcePixelsTimesTheDisplayScale()
    {
        ToolsFixture f;
        QVERIFY(f.open(f.jpeg()));
        ProbeTool tool(f.session.get(), QStringLiteral("t"), nullptr);
        tool.activate(f.after());
        QCOMPARE(f.session->sourceSize(), QSize(3000, 2000));
        // 0.01 of the long edge is 30 source pixels.
        const double scale = f.after()->displayRect().width() / f.after()->fullSize().width();
        QVERIFY(scale > 0.0);
        QVERIFY(std::abs(tool.widgetRadius(QPointF(0.5, 0.5), 0.01) - 30.0 * scale) < 1e-6);

        // The turn swaps width and height but leaves the long edge at 3000, so 0.01 is still 30
        // source pixels and only the display scale differs.
        QVERIFY(f.editAndWait([](pk::develop::DevelopSettings &s) { s.crop.orientation = 90; }));
        QCOMPARE(f.after()->fullSize(), QSize(2000, 3000));
        const double turned = f.after()->displayRect().width() / f.after()->fullSize().width();
        // Makes sure that the two scales really differ; otherwise a radius computed with the old
        // scale would pass as well.
        QVERIFY(std::abs(turned - scale) > 0.01);
        QVERIFY(std::abs(tool.widgetRadius(QPointF(0.5, 0.5), 0.01) - 30.0 * turned) < 1e-6);
        // A quarter turn scales the whole picture evenly, so the radius must not depend on where
        // it is measured.
        QVERIFY(std::abs(tool.widgetRadius(QPointF(0.2, 0.7), 0.01) - 30.0 * turned) < 1e-6);
    }

    void sourceAndWidgetInvertEachOther()
    {
        ToolsFixture f;
        QVERIFY(f.open(f.jpeg()));
        ProbeTool tool(f.session.get(), QStringLiteral("t"), nullptr);
        tool.activate(f.after());
        // Taken before the edit as the reference for the check that the centre moved.
        const QPointF untouched = tool.sourceToWidget(QPointF(0.5, 0.5));
        // Combines a quarter turn, a free angle and an off-centre crop, so that a step left out or
        // applied in the wrong order in one direction shows up as a round trip that does not
        // close.
        QVERIFY(f.editAndWait([](pk::develop::DevelopSettings &s) {
            s.crop.orientation = 90;
            s.crop.angle = 7.0;
            s.crop.enabled = true;
            s.crop.left = 0.1;
            s.crop.top = 0.15;
            s.crop.right = 0.85;
            s.crop.bottom = 0.9;
        }));
        QCOMPARE(f.session->geometry().quarterTurns(), 1);
        QVERIFY(f.session->geometry().warped());
        // The mapping went through the geometry: the centre moved.
        QVERIFY((tool.sourceToWidget(QPointF(0.5, 0.5)) - untouched).manhattanLength() > 1.0);

        // Read after the edit, because the turn and the crop change the shape of the output and
        // with it the rectangle it is shown in.
        const QRectF display = f.after()->displayRect();
        for (int i = 1; i < 6; ++i) {
            for (int j = 1; j < 6; ++j) {
                // Steps of one sixth from 1 to 5 keep the points inside the picture, away from its
                // edges.
                const QPointF widget(display.left() + display.width() * i / 6.0, display.top() + display.height() * j / 6.0);
                const QPointF back = tool.sourceToWidget(tool.widgetToSource(widget));
                QVERIFY2((back - widget).manhattanLength() < 0.01,
                         qPrintable(QStringLiteral("(%1, %2) came back as (%3, %4)")
                                        .arg(widget.x()).arg(widget.y()).arg(back.x()).arg(back.y())));
                // Runs from 0.38 to 0.70 on each axis. This round trip starts from a source point
                // but is compared in widget space, so the tolerance is again in widget pixels.
                const QPointF source(0.3 + 0.08 * i, 0.3 + 0.08 * j);
                const QPointF there = tool.sourceToWidget(source);
                const QPointF again = tool.sourceToWidget(tool.widgetToSource(there));
                QVERIFY((again - there).manhattanLength() < 0.01);
            }
        }
    }

    // The tool keeps its plan between calls; whatever the geometry is made
    // from, a change of it must reach the next mapping.
    void theMappingFollowsEveryGeometryChange_data()
    {
        // The number selects the case in the test's switch, so a new row needs a matching case
        // there.
        QTest::addColumn<int>("change");
        QTest::newRow("straightening") << 0;
        QTest::newRow("a quarter turn") << 1;
        QTest::newRow("a crop") << 2;
        QTest::newRow("a perspective transform") << 3;
        QTest::newRow("lens distortion") << 4;
        QTest::newRow("a crop override") << 5;
        QTest::newRow("uncropped") << 6;
        QTest::newRow("another photo") << 7;
        QTest::newRow("undo") << 8;
    }
    void theMappingFollowsEveryGeometryChange()
    {
        QFETCH(int, change);
        ToolsFixture f;
        QVERIFY(f.open(f.jpeg()));
        // A cropped, straightened start, so that uncropping, another photo
        // and an undo each change the geometry.
        QVERIFY(f.editAndWait([](pk::develop::DevelopSettings &s) {
            s.crop.angle = 3.0;
            s.crop.enabled = true;
            s.crop.left = 0.2;
            s.crop.top = 0.1;
            s.crop.right = 0.9;
            s.crop.bottom = 0.8;
        }));
        ProbeTool tool(f.session.get(), QStringLiteral("t"), nullptr);
        tool.activate(f.after());
        const QList<QPointF> points{{0.5, 0.5}, {0.3, 0.4}, {0.7, 0.65}};
        // Computes the position from the session's current geometry on each call, without the
        // tool, which makes it an independent reference both before and after the change.
        const auto expected = [&f](QPointF p) {
            return f.after()->imageToWidget(f.session->geometry().sourceToOutput(p));
        };
        QList<QPointF> before;
        for (const QPointF &p : points) {
            // These calls also make the tool build its plan from the starting geometry. Without
            // them there would be no old plan that could survive the change.
            before << tool.sourceToWidget(p);
            QCOMPARE(before.last(), expected(p));
        }
        const auto edit = [&f](const pk::ui::DevelopSession::Edit &e) { return f.editAndWait(e); };
        switch (change) {
        case 0:
            QVERIFY(edit([](pk::develop::DevelopSettings &s) { s.crop.angle = -8.0; }));
            break;
        case 1:
            QVERIFY(edit([](pk::develop::DevelopSettings &s) { s.crop.orientation = 90; }));
            break;
        case 2:
            QVERIFY(edit([](pk::develop::DevelopSettings &s) { s.crop.left = 0.4; }));
            break;
        case 3:
            QVERIFY(edit([](pk::develop::DevelopSettings &s) { s.transform.vertical = 30.0; }));
            break;
        case 4:
            QVERIFY(edit([](pk::develop::DevelopSettings &s) { s.lens.distortion = 50.0; }));
            break;
        case 5: {
            // Starts from the current crop, so the angle and the other edges stay and only left
            // and top differ. The override is set on the session rather than made as an edit, and
            // nothing waits for it: the very next mapping must already use it.
            pk::develop::Crop crop = f.session->settings().crop;
            crop.left = 0.0;
            crop.top = 0.3;
            f.session->setCropOverride(crop);
            break;
        }
        case 6:
            // As with the override, the mapping is checked straight away, so the new geometry has
            // to be in place when the call returns.
            f.session->setUncropped(true);
            break;
        case 7:
            f.space->selection()->select(f.dng());
            // The session may take up the selection later, so the photo is polled for first; only
            // then does waiting for it to settle refer to the new photo.
            QTRY_COMPARE(f.session->photo(), f.dng());
            QVERIFY(f.waitSettled());
            break;
        case 8:
            // Takes back the starting edit, so the angle goes from 3.0 to the 0.0 it had before.
            // The undo is made on the catalog, and the session is polled until it has followed.
            QVERIFY(f.space->catalog()->undoStack()->undo());
            QTRY_COMPARE(f.session->settings().crop.angle, 0.0);
            QVERIFY(f.waitSettled());
            break;
        }
        // One moving point is enough, since a change can leave some of them nearly in place.
        bool moved = false;
        for (int i = 0; i < points.size(); ++i) {
            const QPointF now = tool.sourceToWidget(points.at(i));
            QCOMPARE(now, expected(points.at(i)));
            // Checks the opposite direction too: if widgetToSource still used the old plan, the
            // point would not come back to where it started.
            QVERIFY((tool.sourceToWidget(tool.widgetToSource(now)) - now).manhattanLength() < 0.01);
            moved = moved || (now - before.at(i)).manhattanLength() > 1.0;
        }
        // The change did move the points, so a stale plan would have shown.
        QVERIFY(moved);
    }
};

// The class is declared in a .cpp file, so its moc code has to be included here, after the
// declaration it refers to.
PK_TEST_CLASS(TstDevelopTool)
#include "tst_developtool.moc"
