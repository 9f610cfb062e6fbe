// The print preview: fit and actual size, the pan and its limits, page and
// layout changes, clicks against drags, the wheel, the resolution images are
// asked at, the ruler scale, the unit texts, and the painted page.
#include "testmain.h"

#include "ui/print/printpreviewwidget.h"
#include "ui/theme/theme.h"

#include <QLocale>
#include <QProcess>
#include <QSignalSpy>

using namespace pk::ui;
using pk::services::PrintLayout;
using pk::services::PrintSettings;

namespace {

// Letter in points, upright. The scales worked out in the tests below depend on these two numbers.
const QSizeF kLetter(612, 792);

// Lays out a contact sheet whose page count follows from the photos: grid(1, 1, 3) makes three
// pages, while grid(2, 2, 3) makes one page whose fourth cell has index -1.
PrintLayout grid(int columns, int rows, int photos, const QSizeF &page = kLetter)
{
    PrintSettings s;
    s.style = PrintSettings::ContactSheet;
    s.columns = columns;
    s.rows = rows;
    return PrintLayout(s, page, photos);
}

// Cells are kept in points from the page's corner, so the centre is scaled and then moved by the
// page's place in the widget. The widget needs its size, layout and zoom first, since a later
// change moves the result.
QPointF cellCentre(const PrintPreviewWidget &w, int cell)
{
    const PrintLayout::Cell &c = w.printLayout().pages.at(w.currentPage()).cells.at(cell);
    return w.pageRect().topLeft() + c.cellRect.center() * w.scale();
}

// Presses, moves through the halfway point and on to the end, then releases. A drag from (100,
// 100) to (290, 290) passes (195, 195), so the widget has to add up several moves.
void drag(QWidget *widget, QPoint from, QPoint to)
{
    QTest::mousePress(widget, Qt::LeftButton, {}, from);
    QTest::mouseMove(widget, from + (to - from) / 2);
    QTest::mouseMove(widget, to);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, to);
}

// The pixel and angle deltas are separate arguments so a test can send either kind of wheel: a
// null pixel delta stands for a mouse wheel that reports angles only.
QWheelEvent wheel(QPoint at, QPoint pixel, QPoint angle)
{
    return QWheelEvent(at, at, pixel, angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
}

} // namespace

// Most of these tests never show the widget. QTest can deliver mouse events to a hidden widget,
// and grab() renders it into an image, so a size and a layout are enough.
class TestPrintPreviewWidget : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void withoutPagesOnlyTheCanvasShows()
    {
        PrintPreviewWidget w;
        w.resize(400, 300);
        QCOMPARE(w.scale(), 1.0);
        QVERIFY(!w.hasPage());
        QVERIFY(w.pageRect().isNull());
        QCOMPARE(w.sizeHint(), QSize(640, 480));
        QCOMPARE(w.minimumSizeHint(), QSize(200, 160));
        const QImage image = w.grab().toImage();
        const QColor canvas = Theme::color(Theme::canvas);
        for (const QPoint p : {QPoint(1, 1), QPoint(10, 10), QPoint(200, 150), QPoint(398, 298)})
            QCOMPARE(image.pixelColor(p), canvas);
        // Without a page there is nothing to hit or move: neither the drag nor the click may emit
        // photoClicked, and the pan must stay zero.
        QSignalSpy clicked(&w, &PrintPreviewWidget::photoClicked);
        drag(&w, QPoint(200, 150), QPoint(260, 200));
        QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(200, 150));
        QCOMPARE(clicked.count(), 0);
        QCOMPARE(w.pan(), QPointF());

        // An empty page size counts as no page too.
        PrintLayout empty = grid(1, 1, 1);
        // The size is cleared after the layout was built, so the list of pages is still filled.
        // hasPage() must therefore look at the size as well, and the scale falls back to 1.0
        // instead of being divided by a zero side.
        empty.pageSize = QSizeF();
        w.setPrintLayout(empty, {});
        QVERIFY(!w.hasPage());
        QCOMPARE(w.scale(), 1.0);
    }

    void aFittedPageDoesNotMove()
    {
        PrintPreviewWidget w;
        w.resize(640, 480);
        w.setPrintLayout(grid(1, 1, 1), {});
        // The rulers take 20 pixels from each direction, leaving 620 x 460, and a margin of 28 on
        // both sides takes 56 more. That gives 564 / 612 = 0.92 and 404 / 792 = 0.51; the smaller
        // one wins, so the height decides.
        const double expected = std::min((620.0 - 56) / 612, (460.0 - 56) / 792);
        QCOMPARE(w.scale(), expected);
        const QRectF before = w.pageRect();
        drag(&w, QPoint(320, 240), QPoint(420, 300));
        QCOMPARE(w.pan(), QPointF());
        // An angle of -240 would pan an actual-size page by 120 pixels. The fitted page ignores it
        // but still accepts the event, which keeps the wheel from travelling on to a parent
        // widget.
        QWheelEvent event = wheel(QPoint(320, 240), QPoint(), QPoint(0, -240));
        QApplication::sendEvent(&w, &event);
        QVERIFY(event.isAccepted());
        QCOMPARE(w.pan(), QPointF());
        QCOMPARE(w.pageRect(), before);
    }

    void anActualSizePageStopsInsideTheView()
    {
        PrintPreviewWidget w;
        w.resize(300, 300);
        w.setPrintLayout(grid(1, 1, 1), {});
        // Mode 1 is actual size: 96 pixels an inch over 72 points an inch gives 4/3, so Letter
        // becomes 816 x 1056 pixels, far larger than the 300-pixel widget.
        w.setZoomMode(1);
        QCOMPARE(w.scale(), 4.0 / 3.0);
        drag(&w, QPoint(100, 100), QPoint(290, 290));
        QVERIFY(w.pan().x() > 0);
        // Together the five drags ask for 190 + 4 × 260 = 1230 pixels on each axis. That is more
        // than either side of the page, so the pan is sure to have reached its limit.
        drag(&w, QPoint(30, 30), QPoint(290, 290));
        drag(&w, QPoint(30, 30), QPoint(290, 290));
        drag(&w, QPoint(30, 30), QPoint(290, 290));
        drag(&w, QPoint(30, 30), QPoint(290, 290));
        // The page's left and top edges stop 28 pixels inside the view.
        QCOMPARE(w.pageRect().left(), w.viewRect().left() + 28);
        QCOMPARE(w.pageRect().top(), w.viewRect().top() + 28);

        // The wheel pans by its pixel delta, or half the angle delta.
        w.setZoomMode(0);
        // Leaving actual size and coming back clears the pan, so the wheel steps below can be
        // checked from zero.
        w.setZoomMode(1);
        QCOMPARE(w.pan(), QPointF());
        // When both deltas are present the pixel delta wins: the pan becomes -30, not the -60 that
        // half of -120 would give.
        QWheelEvent pixels = wheel(QPoint(150, 150), QPoint(0, -30), QPoint(0, -120));
        QApplication::sendEvent(&w, &pixels);
        QCOMPARE(w.pan(), QPointF(0, -30));
        // Half of (-3, -121) is (-1.5, -60.5), which rounds to (-2, -61) and is added to the -30
        // already there, giving (-2, -91). Integer division would cut it to (-1, -60) and miss by
        // one on both axes.
        QWheelEvent angles = wheel(QPoint(150, 150), QPoint(), QPoint(-3, -121));
        QApplication::sendEvent(&w, &angles);
        QCOMPARE(w.pan(), QPointF(-2, -91));
    }

    void zoomAndRulersChangeTheView()
    {
        PrintPreviewWidget w;
        w.resize(300, 300);
        w.setPrintLayout(grid(1, 1, 1), {});
        // The spy starts after the first layout is set, so its counts cover only what follows.
        QSignalSpy view(&w, &PrintPreviewWidget::viewChanged);
        w.setZoomMode(1);
        QCOMPARE(view.count(), 1);
        drag(&w, QPoint(100, 100), QPoint(200, 200));
        QVERIFY(!w.pan().isNull());
        // Setting the mode that is already active does nothing: no signal is sent and the user's
        // pan survives. A real change of mode, as below, clears the pan.
        w.setZoomMode(1);
        QCOMPARE(view.count(), 1);
        QVERIFY(!w.pan().isNull());
        w.setZoomMode(0);
        QCOMPARE(view.count(), 2);
        QCOMPARE(w.pan(), QPointF());

        QCOMPARE(w.viewRect(), QRectF(20, 20, 280, 280));
        PrintPreviewWidget::Guides guides = w.guides();
        // Hiding the rulers gives their 20 pixels back to the view, so viewChanged is sent. The
        // cells guide alters only what is drawn, so the count stays at 3 below.
        guides.rulers = false;
        w.setGuides(guides);
        QCOMPARE(view.count(), 3);
        QCOMPARE(w.viewRect(), QRectF(0, 0, 300, 300));
        guides.cells = false;
        w.setGuides(guides);
        QCOMPARE(w.guides().cells, false);
        QCOMPARE(view.count(), 3);
        w.setGuides(guides);
        QCOMPARE(view.count(), 3);

        // Qt holds back the resize event of a hidden widget until it is shown. The widget is
        // therefore exposed first and the spy cleared, so that the single signal counted below
        // belongs to the resize alone.
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        view.clear();
        w.resize(320, 300);
        QCOMPARE(view.count(), 1);
    }

    void layoutsAndPages()
    {
        PrintPreviewWidget w;
        w.resize(300, 300);
        w.setPrintLayout(grid(1, 1, 3), {});
        w.setZoomMode(1);
        drag(&w, QPoint(100, 100), QPoint(200, 180));
        const QPointF pan = w.pan();
        QVERIFY(!pan.isNull());
        // A new arrangement on the same paper keeps the pan, so changing cells does not throw the
        // user off the spot being looked at. A different paper size resets it.
        w.setPrintLayout(grid(2, 2, 3), {});
        QCOMPARE(w.pan(), pan);
        w.setPrintLayout(grid(1, 1, 3, QSizeF(595, 842)), {});
        QCOMPARE(w.pan(), QPointF());

        // Three photos with one cell a page make pages 0 to 2. Numbers outside that range are
        // clamped: 99 becomes 2 and -5 becomes 0.
        w.setCurrentPage(99);
        QCOMPARE(w.currentPage(), 2);
        w.setCurrentPage(-5);
        QCOMPARE(w.currentPage(), 0);
        // The last page is made current first, so that dropping to two photos leaves page 2
        // without a counterpart and the widget has to step back to 1.
        w.setCurrentPage(2);
        w.setPrintLayout(grid(1, 1, 2, QSizeF(595, 842)), {});
        QCOMPARE(w.currentPage(), 1);
    }

    // The rows stand on both sides of the threshold: 4 pixels in total still count as a click, 5
    // as a drag.
    void clicksAndDrags_data()
    {
        QTest::addColumn<QPoint>("move");
        QTest::addColumn<int>("clicks");
        QTest::newRow("still") << QPoint(0, 0) << 1;
        QTest::newRow("3 pixels is a click") << QPoint(3, 0) << 1;
        QTest::newRow("4 pixels over two axes is a click") << QPoint(2, 2) << 1;
        QTest::newRow("5 pixels is a drag") << QPoint(5, 0) << 0;
    }

    void clicksAndDrags()
    {
        QFETCH(QPoint, move);
        QFETCH(int, clicks);
        PrintPreviewWidget w;
        w.resize(640, 480);
        w.setPrintLayout(grid(2, 2, 3), {});
        QSignalSpy clicked(&w, &PrintPreviewWidget::photoClicked);
        // Cell 1 is used so that the photo index in the signal is not zero, which a forgotten
        // argument could also give.
        const QPoint at = cellCentre(w, 1).toPoint();
        QTest::mousePress(&w, Qt::LeftButton, {}, at);
        QTest::mouseMove(&w, at + move);
        QTest::mouseRelease(&w, Qt::LeftButton, {}, at + move);
        QCOMPARE(clicked.count(), clicks);
        // When no click is expected the spy is empty, and reading its first entry would be out of
        // range.
        if (clicks)
            QCOMPARE(clicked.at(0).at(0).toInt(), 1);
    }

    void gapsAndEmptyCellsAreNoClicks()
    {
        PrintPreviewWidget w;
        w.resize(640, 480);
        w.setPrintLayout(grid(2, 2, 3), {});
        QSignalSpy clicked(&w, &PrintPreviewWidget::photoClicked);
        const PrintLayout::Page &page = w.printLayout().pages.at(0);
        // Three photos leave the fourth cell empty, marked by index -1. A click there must not be
        // reported as a photo.
        QCOMPARE(page.cells.at(3).index, -1);
        QTest::mouseClick(&w, Qt::LeftButton, {}, cellCentre(w, 3).toPoint());
        // Halfway between the right edge of cell 0 and the left edge of cell 1, still in points.
        // The lines below scale it and add the page's corner, as cellCentre does.
        const double gapX = (page.cells.at(0).cellRect.right() + page.cells.at(1).cellRect.left()) / 2;
        const QPointF gap = w.pageRect().topLeft()
            + QPointF(gapX, page.cells.at(0).cellRect.center().y()) * w.scale();
        QTest::mouseClick(&w, Qt::LeftButton, {}, gap.toPoint());
        QTest::mouseClick(&w, Qt::RightButton, {}, cellCentre(w, 0).toPoint());
        QCOMPARE(clicked.count(), 0);
        // One good click at the end shows that the earlier silence came from the places and the
        // button, not from a widget that ignores the mouse.
        QTest::mouseClick(&w, Qt::LeftButton, {}, cellCentre(w, 2).toPoint());
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(clicked.at(0).at(0).toInt(), 2);
    }

    void previewDpi()
    {
        PrintPreviewWidget w;
        PrintPreviewWidget::Guides guides;
        // Without rulers the view is the whole widget, so the 56 pixels of margin are all that has
        // to be added to the size below.
        guides.rulers = false;
        w.setGuides(guides);
        // Fitted at exactly half a pixel per point.
        w.resize(56 + 306, 56 + 396 + 100);
        // The width gives 306 / 612 = 0.5 and the height (396 + 100) / 792 = 0.63. The spare 100
        // pixels make the width decide.
        w.setPrintLayout(grid(1, 1, 1), {});
        QCOMPARE(w.scale(), 0.5);
        // At a pixel ratio of 1 this is 0.5 × 72 = 36. Fractions are rounded up, so images are not
        // asked for below the resolution they are shown at.
        QCOMPARE(w.previewDpi(), std::max(24, int(std::ceil(0.5 * 72 * w.devicePixelRatioF()))));
        w.setPrintLayout(grid(1, 1, 1, QSizeF(14400, 14400)), {});
        // 306 / 14400 is about 0.02, which would ask for 2 dpi. The lower limit of 24 takes over.
        QVERIFY(w.scale() < 0.05);
        QCOMPARE(w.previewDpi(), 24);
    }

    // The same run in a child process whose screens have a pixel ratio of 2.
    void previewDpiAtPixelRatio2()
    {
        // The variable marks the child process. Qt takes its scale factor from the environment
        // when the application starts, so the ratio cannot be changed in the running test and the
        // same function is run again in a new process.
        if (qEnvironmentVariableIsSet("PK_PREVIEW_DPI_CHILD")) {
            PrintPreviewWidget w;
            PrintPreviewWidget::Guides guides;
            guides.rulers = false;
            w.setGuides(guides);
            w.resize(56 + 306, 56 + 396 + 100);
            w.setPrintLayout(grid(1, 1, 1), {});
            QCOMPARE(w.devicePixelRatioF(), 2.0);
            QCOMPARE(w.scale(), 0.5);
            // 0.5 × 72 × 2 = 72: twice the pixels of the plain run for the same size on screen.
            QCOMPARE(w.previewDpi(), 72);
            w.setPrintLayout(grid(1, 1, 1, QSizeF(14400, 14400)), {});
            QCOMPARE(w.previewDpi(), 24);
            return;
        }
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("PK_PREVIEW_DPI_CHILD"), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // The arguments limit the child to this one function, and the variable above sends it into
        // the first branch, so it does not start a child of its own.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("TestPrintPreviewWidget"), QStringLiteral("previewDpiAtPixelRatio2")});
        QVERIFY(child.waitForFinished(pk::test::kWaitMs));
        const QByteArray output = child.readAll();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
        // An exit code of 0 would also come from a run that executed nothing. The PASS line proves
        // that the child really went through this function.
        QVERIFY2(output.contains("PASS   : TestPrintPreviewWidget::previewDpiAtPixelRatio2()"), output.constData());
    }

    void rulerScale_data()
    {
        QTest::addColumn<double>("pixelsPerUnit");
        QTest::addColumn<int>("units");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("subdivisions");
        // 0.8 × 2.83 is 2.27 pixels a millimetre, so labels every 20 mm stand 45 pixels apart, and
        // five subdivisions put a tick every 9 pixels.
        QTest::newRow("millimetres at 0.8") << 0.8 * 2.834645669291339 << 2 << 20 << 5;
        QTest::newRow("inches at actual size") << 96.0 << 0 << 1 << 8;
        QTest::newRow("centimetres at actual size") << 4.0 / 3.0 * 28.346456692913385 << 1 << 2 << 10;
        // At 21.6 pixels an inch a label every 5 inches gives 108 pixels, split in ten. At actual
        // size above, one inch is 96 pixels and is split in eighths.
        QTest::newRow("inches fitted small") << 0.3 * 72 << 0 << 5 << 10;
        // Even a step of 1000 points is only 20 pixels here, and a subdivision of 1 means no ticks
        // between the labels.
        QTest::newRow("points far out") << 0.02 << 3 << 1000 << 1;
    }

    void rulerScale()
    {
        QFETCH(double, pixelsPerUnit);
        QFETCH(int, units);
        QFETCH(int, step);
        QFETCH(int, subdivisions);
        const PrintPreviewWidget::RulerScale ruler = PrintPreviewWidget::rulerScale(pixelsPerUnit, units);
        QCOMPARE(ruler.step, step);
        QCOMPARE(ruler.subdivisions, subdivisions);
    }

    void unitTexts_data()
    {
        QTest::addColumn<int>("units");
        QTest::addColumn<QString>("length");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<int>("decimals");
        // All rows describe the same 36 points: half an inch, 1.27 cm or 12.7 mm. The decimals
        // column agrees with the digits shown in the length.
        QTest::newRow("inches") << 0 << QStringLiteral("0.50") << QStringLiteral("in") << 2;
        QTest::newRow("centimetres") << 1 << QStringLiteral("1.27") << QStringLiteral("cm") << 2;
        QTest::newRow("millimetres") << 2 << QStringLiteral("12.7") << QStringLiteral("mm") << 1;
        QTest::newRow("points") << 3 << QStringLiteral("36") << QStringLiteral("pt") << 0;
        QTest::newRow("any other value is points") << 7 << QStringLiteral("36") << QStringLiteral("pt") << 0;
    }

    void unitTexts()
    {
        QFETCH(int, units);
        QFETCH(QString, length);
        QFETCH(QString, suffix);
        QFETCH(int, decimals);
        // formatLength() takes its decimal sign from the default locale, so that is fixed before
        // the texts are compared. The German check further down expects a comma for the same
        // length.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(PrintPreviewWidget::formatLength(36, units), length);
        QCOMPARE(PrintPreviewWidget::unitSuffix(units), suffix);
        QCOMPARE(PrintPreviewWidget::unitDecimals(units), decimals);
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QCOMPARE(PrintPreviewWidget::formatLength(36, 0), QStringLiteral("0,50"));
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void thePagePaintsItsPhotosAndTheHighlight()
    {
        PrintPreviewWidget w;
        w.resize(640, 480);
        w.setPrintLayout(grid(2, 1, 2), {});
        const QColor colours[] = {QColor(200, 30, 30), QColor(30, 160, 60)};
        // The provider holds the colours by reference, so it may be called only while this
        // function runs. The box is raised to at least one pixel a side because an image without
        // area would be null and could not be filled.
        w.setImageProvider([&colours](int index, const QSize &box) {
            QImage image(std::max(1, box.width()), std::max(1, box.height()), QImage::Format_RGB32);
            image.fill(colours[index % 2]);
            return image;
        });
        QImage image = w.grab().toImage();
        QCOMPARE(image.pixelColor(cellCentre(w, 0).toPoint()), colours[0]);
        QCOMPARE(image.pixelColor(cellCentre(w, 1).toPoint()), colours[1]);
        // The rulers' corner and bands in the panel-header colour.
        QCOMPARE(image.pixelColor(QPoint(w.width() - 2, 3)), Theme::color(Theme::panelHeader));

        w.setHighlightedPhoto(1);
        image = w.grab().toImage();
        const QRectF cell = w.printLayout().pages.at(0).cells.at(1).cellRect;
        // The cell's left edge rarely falls on a whole pixel, so the highlight line may land on
        // the rounded column or on the one before it. Either is accepted below.
        const int left = int(std::round(w.pageRect().left() + cell.left() * w.scale()));
        const int y = cellCentre(w, 1).toPoint().y();
        const QColor accent = Theme::color(Theme::accent);
        QVERIFY(image.pixelColor(left, y) == accent || image.pixelColor(left - 1, y) == accent);
    }

    void dimensionLabelsShowOnlyWhereTheyFit_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<bool>("shown");
        QTest::newRow("one large cell") << 1 << true;
        // The page is fitted at (380 - 56) / 792 = 0.41, which makes it about 250 pixels wide.
        // Fifteen columns leave less than 17 pixels each, too little for a label.
        QTest::newRow("cells narrower than the label") << 15 << false;
    }

    void dimensionLabelsShowOnlyWhereTheyFit()
    {
        QFETCH(int, columns);
        QFETCH(bool, shown);
        PrintPreviewWidget w;
        w.resize(400, 400);
        // The number of photos equals the number of cells, so one page is filled completely in
        // both rows.
        w.setPrintLayout(grid(columns, columns, columns * columns), {});
        PrintPreviewWidget::Guides guides = w.guides();
        // The two pictures differ in the dimensions guide alone, so any changed pixel comes from a
        // label.
        const QImage without = w.grab().toImage();
        guides.dimensions = true;
        w.setGuides(guides);
        const QImage with = w.grab().toImage();
        QCOMPARE(with != without, shown);
    }

    void theEmptyTextIsDrawn()
    {
        PrintPreviewWidget w;
        w.resize(400, 300);
        const QImage blank = w.grab().toImage();
        w.setEmptyText(QStringLiteral("Nothing here at all"));
        QCOMPARE(w.emptyText(), QStringLiteral("Nothing here at all"));
        const QImage text = w.grab().toImage();
        // Comparing whole images shows that something was drawn without depending on the font or
        // on the exact place of the text.
        QVERIFY(blank != text);
    }
};

PK_TEST_CLASS(TestPrintPreviewWidget)
#include "tst_printpreviewwidget.moc"
