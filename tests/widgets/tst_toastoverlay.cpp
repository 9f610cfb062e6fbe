// The toast: one per parent, its size and place from the theme font, fading
// in and out, restarting with a new message, and what it paints.
#include "testmain.h"
#include "widgettesthelpers.h"
#include "windowtestenv.h"

#include "ui/theme/theme.h"
#include "ui/widgets/toastoverlay.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QFontMetricsF>

#include <cmath>
#include <QSignalSpy>

using namespace pk::ui;

namespace {

// A known plain colour under the toast; the expected blend and the checks outside the pill are
// worked out from it.
const QColor kParentColor(0x5e, 0x5e, 0x5e);

// A shown top-level window of a given size and colour. The toast becomes a child of it and is
// deleted with it, so each test starts without one.
struct Parent
{
    QWidget widget;
    explicit Parent(QSize size)
    {
        widget.setAutoFillBackground(true);
        QPalette palette = widget.palette();
        palette.setColor(QPalette::Window, kParentColor);
        widget.setPalette(palette);
        widget.resize(size);
        widget.show();
    }
};

// The text's exact advance rounded up: the room the painter needs for it.
int textAdvance(const QString &text)
{
    // An advance of 100.2 pixels needs a box of 101: rounding to 100 would leave the text a
    // fraction short, and it would be elided.
    return int(std::ceil(QFontMetricsF(Theme::font()).horizontalAdvance(text)));
}

int fontHeight()
{
    return QFontMetrics(Theme::font()).height();
}

// toastBackground (alpha 0xf0) over the parent's colour.
QColor blendedBackground()
{
    const QColor toast = Theme::color(Theme::toastBackground);
    const double a = toast.alphaF();
    // Mixes one channel by the toast's alpha. For red in the dark theme, 20 over 94 at 240/255
    // gives 18.8 + 5.5, rounded to 24.
    auto mix = [a](int top, int bottom) { return int(std::lround(top * a + bottom * (1 - a))); };
    return QColor(mix(toast.red(), kParentColor.red()), mix(toast.green(), kParentColor.green()),
                  mix(toast.blue(), kParentColor.blue()));
}

} // namespace

class TestToastOverlay : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The theme font has to be set first, as the expected sizes are measured with it.
    void initTestCase() { Theme::apply(*qApp, false); }

    void nullParentGivesNull()
    {
        // Without a parent there is nothing to cover, so no toast is made and callers must expect
        // a null pointer.
        QVERIFY(ToastOverlay::showMessage(nullptr, QStringLiteral("x"), 100, 0) == nullptr);
    }

    // The pad is the width beside the text. Kind 0 has no icon and takes 14 on each side, 28 in
    // all; the other kinds add 22 for a 16 pixel icon and a 6 pixel gap, which makes 50.
    void sizeAndPlace_data()
    {
        QTest::addColumn<QSize>("parentSize");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("pad");
        QTest::newRow("information") << QSize(600, 400) << "Rating set to 3 stars" << 0 << 28;
        QTest::newRow("warning") << QSize(600, 400) << "The preset could not be saved" << 1 << 50;
        QTest::newRow("error, other kinds alike") << QSize(600, 400) << "Export failed" << 5 << 50;
        // The parent limits the text to 300 - 32 - 28 = 240, so the box is 268 wide. With an icon
        // the text gets 218 and the box is again 268, leaving 16 pixels on each side.
        QTest::newRow("long text, information") << QSize(300, 200) << QString(60, QLatin1Char('W')) << 0 << 28;
        QTest::newRow("long text, warning") << QSize(300, 200) << QString(60, QLatin1Char('W')) << 1 << 50;
        // 60 - 32 - 28 leaves nothing for the text, so the least width of 40 applies. The box
        // becomes 68 wide and starts at -4, reaching past the parent on both sides.
        QTest::newRow("narrow parent") << QSize(60, 200) << "A message wider than its parent" << 0 << 28;
        // The parent is lower than the toast, which would put its top above the parent; the top is
        // held at 0 instead.
        QTest::newRow("short parent") << QSize(300, 10) << "Low" << 0 << 28;
    }
    void sizeAndPlace()
    {
        QFETCH(QSize, parentSize);
        QFETCH(QString, text);
        QFETCH(int, kind);
        QFETCH(int, pad);
        Parent parent(parentSize);
        QVERIFY(QTest::qWaitForWindowExposed(&parent.widget));
        ToastOverlay *toast = ToastOverlay::showMessage(&parent.widget, text, 1600, kind);
        QVERIFY(toast);
        QCOMPARE(toast->parentWidget(), &parent.widget);
        QCOMPARE(toast->objectName(), QStringLiteral("pkToastOverlay"));
        const int pw = parentSize.width();
        const int ph = parentSize.height();
        const int width = std::min(textAdvance(text), std::max(40, pw - 32 - pad)) + pad;
        const int fh = fontHeight();
        // The toast is centred and ends 24 pixels above the parent's lower edge: the 38 in the top
        // position is that gap plus the 14 added to the font height.
        QCOMPARE(toast->geometry(), QRect((pw - width) / 2, std::max(0, ph - fh - 38), width, fh + 14));
        QVERIFY(toast->isVisible());
        // The toast lies over working controls, so clicks must pass through to them and the
        // keyboard focus must stay where it is.
        QVERIFY(toast->testAttribute(Qt::WA_TransparentForMouseEvents));
        QCOMPARE(toast->focusPolicy(), Qt::NoFocus);
    }

    // A message that fits the parent is shown whole: the box is never a
    // fraction of a pixel narrower than the text the painter measures.
    void wholeMessageInAWideParent_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("information") << 0;
        QTest::newRow("warning") << 1;
    }
    void wholeMessageInAWideParent()
    {
        QFETCH(int, kind);
        QStringList texts = {QStringLiteral("18 photos imported"), QStringLiteral("Set Label to Yellow"),
                             QStringLiteral("Undo Set Rating"), QStringLiteral("No catalog is open")};
        const QString sentence = QStringLiteral("Applied \"Treatment & B&W Mix\" to 12 photos; 3 were skipped (iWl.)");
        // Prefixes of every length give many widths with different fractions, which a few fixed
        // messages might miss.
        for (int length = 1; length <= sentence.size(); ++length)
            texts << sentence.left(length);
        const QFontMetricsF metrics(Theme::font());
        // 200 pixels beyond the longest text is more than the margin of 32 and the larger pad of
        // 50 together, so no message here may be shortened.
        Parent parent(QSize(int(metrics.horizontalAdvance(sentence)) + 200, 200));
        QVERIFY(QTest::qWaitForWindowExposed(&parent.widget));
        const int pad = kind == 0 ? 28 : 50;
        for (const QString &text : std::as_const(texts)) {
            ToastOverlay *toast = ToastOverlay::showMessage(&parent.widget, text, 0, kind);
            // Compared with the exact advance, not the rounded one, so that even a fraction of a
            // pixel missing is noticed.
            QVERIFY2(toast->width() - pad >= metrics.horizontalAdvance(text), qPrintable(text));
            QCOMPARE(toast->shownText(), text);
        }
    }

    void onlyATooLongMessageIsElided()
    {
        const QString text = QStringLiteral("A message wider than the parent it is shown over");
        const QFontMetricsF metrics(Theme::font());
        // Of this width 32 goes to the margin and 28 to the pad, so the added 60 cancels out and
        // half the text's advance is left for the text.
        Parent parent(QSize(int(metrics.horizontalAdvance(text)) / 2 + 60, 200));
        QVERIFY(QTest::qWaitForWindowExposed(&parent.widget));
        ToastOverlay *toast = ToastOverlay::showMessage(&parent.widget, text, 0, 0);
        const QString shown = toast->shownText();
        QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
        // Without its last character, the ellipsis, the shown text must be the start of the
        // message.
        QVERIFY(text.startsWith(shown.chopped(1)));
        QVERIFY(metrics.horizontalAdvance(shown) <= toast->width() - 28);
        // 100 pixels beyond the text is more than the 60 needed, so the whole message must return.
        // It is worked out again when the resize arrives, from the full text and not the shortened
        // one.
        parent.widget.resize(int(metrics.horizontalAdvance(text)) + 100, 200);
        QTRY_COMPARE(toast->shownText(), text);
    }

    void oneToastPerParentAndTheSecondRestartsTheTime()
    {
        Parent parent(QSize(400, 300));
        QVERIFY(QTest::qWaitForWindowExposed(&parent.widget));
        ToastOverlay *first = ToastOverlay::showMessage(&parent.widget, QStringLiteral("One"), 600, 0);
        QSignalSpy finished(first, &ToastOverlay::finished);
        // Waits until the first toast is fully shown, so that the second message arrives while the
        // first one's time is running.
        QTRY_COMPARE(first->opacity(), 1.0);
        QElapsedTimer sinceSecond;
        // Started just before the second call, so the measured time cannot come out shorter than
        // the toast's own.
        sinceSecond.start();
        ToastOverlay *second = ToastOverlay::showMessage(&parent.widget, QStringLiteral("Two, longer"), 600, 1);
        // The toast is reused: the pointer and the spy on the first one stay good for the second
        // message, whose text, kind and width replace the old.
        QCOMPARE(second, first);
        QCOMPARE(parent.widget.findChildren<ToastOverlay *>().size(), 1);
        QCOMPARE(second->text(), QStringLiteral("Two, longer"));
        QCOMPARE(second->kind(), 1);
        QCOMPARE(second->width(), textAdvance(QStringLiteral("Two, longer")) + 50);
        // The earliest right end is 570 ms plus the fade of 160, or 730 ms; the limit of 680 below
        // leaves 50 ms to spare.
        QVERIFY(finished.wait(pk::test::kWaitMs));
        // Counted from the second call: 600 ms shown (a coarse timer may fire
        // 5% early), then the 160 ms fade. Counted from the first call it
        // would end within about 600 ms of the second.
        QVERIFY2(sinceSecond.elapsed() >= 680, qPrintable(QString::number(sinceSecond.elapsed())));
        // The first message's end is dropped when it is replaced, so two messages give one signal.
        QCOMPARE(finished.count(), 1);
        QVERIFY(second->isHidden());
        QVERIFY(second->opacity() <= 0.01);
    }

    void zeroDurationStaysUntilALaterMessage()
    {
        Parent parent(QSize(400, 300));
        QVERIFY(QTest::qWaitForWindowExposed(&parent.widget));
        ToastOverlay *toast = ToastOverlay::showMessage(&parent.widget, QStringLiteral("Working"), 0, 0);
        QSignalSpy finished(toast, &ToastOverlay::finished);
        QTRY_COMPARE(toast->opacity(), 1.0);
        // A duration of 0 means no time limit, not an immediate end, so here the wait has to run
        // out without a signal.
        QVERIFY(!finished.wait(700));
        QVERIFY(toast->isVisible());
        // The later message reuses the same toast and gives it a limit, so the spy set up for the
        // first message sees the end.
        ToastOverlay::showMessage(&parent.widget, QStringLiteral("Done"), 50, 0);
        QVERIFY(finished.wait(pk::test::kWaitMs));
        QVERIFY(toast->isHidden());
    }

    void followsParentResizeOnlyWhileShown()
    {
        Parent parent(QSize(400, 300));
        QVERIFY(QTest::qWaitForWindowExposed(&parent.widget));
        ToastOverlay *toast = ToastOverlay::showMessage(&parent.widget, QStringLiteral("Moved"), 80, 0);
        const int width = toast->width();
        parent.widget.resize(500, 360);
        // The text fits both sizes, so the width stays and only the place changes. It is polled
        // because the toast follows the parent's resize event.
        QTRY_COMPARE(toast->geometry(), QRect((500 - width) / 2, 360 - fontHeight() - 38, width, fontHeight() + 14));
        QSignalSpy finished(toast, &ToastOverlay::finished);
        QVERIFY(finished.wait(pk::test::kWaitMs));
        const QRect hidden = toast->geometry();
        parent.widget.resize(200, 150);
        // Gives a hidden toast the chance to move wrongly before its place is compared.
        QCoreApplication::processEvents();
        QCOMPARE(toast->geometry(), hidden);
    }

    void paintsPillIconAndText_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("iconRole");
        QTest::newRow("information") << 0 << -1;
        QTest::newRow("warning") << 1 << int(Theme::warning);
        QTest::newRow("error") << 2 << int(Theme::error);
    }
    void paintsPillIconAndText()
    {
        QFETCH(int, kind);
        QFETCH(int, iconRole);
        Parent parent(QSize(400, 200));
        QVERIFY(QTest::qWaitForWindowExposed(&parent.widget));
        ToastOverlay *toast = ToastOverlay::showMessage(&parent.widget, QStringLiteral("HHHH Saved"), 0, kind);
        // While fading, the colours would be mixed further with the parent's, so the picture is
        // taken at full opacity.
        QTRY_COMPARE(toast->opacity(), 1.0);
        const QImage image = parent.widget.grab().toImage();
        pk::test::keepScreenshot(image, QStringLiteral("toastoverlay"), QString::fromLatin1(QTest::currentDataTag()));
        const QRect box = toast->geometry();
        // Inside the pill, above the text: the translucent background over the parent.
        QVERIFY(pk::test::sameRgb(image.pixelColor(box.center().x(), box.top() + 2), blendedBackground(), 2));
        // Outside the pill's rounded ends the parent shows.
        QVERIFY(pk::test::sameRgb(image.pixelColor(box.left(), box.top()), kParentColor, 2));
        // Two pixels above the box nothing is blended, so no tolerance is given; at the corner the
        // smooth edge of the pill may tint the pixel slightly.
        QVERIFY(pk::test::sameRgb(image.pixelColor(box.center().x(), box.top() - 2), kParentColor, 0));
        // The text in toastText, starting after the icon's room.
        const int start = kind == 0 ? 14 : 36;
        // The text starts 14 pixels in without an icon and at 14 + 16 + 6 = 36 with one, and
        // leaves 14 free at the right.
        const QRect textArea(box.left() + start, box.top(), box.width() - start - 14, box.height());
        QVERIFY(pk::test::holdsColor(image, Theme::color(Theme::toastText), textArea, 255, 40));
        // The icon's square of 16 pixels, centred in the height of the box. For kind 0 the whole
        // box is searched instead, to show that the warning colour appears nowhere.
        const QRect iconArea(box.left() + 14, box.top() + (box.height() - 16) / 2, 16, 16);
        if (iconRole >= 0)
            QVERIFY(pk::test::holdsColor(image, Theme::color(Theme::ColorRole(iconRole)), iconArea, 255, 30));
        else
            QVERIFY(!pk::test::holdsColor(image, Theme::color(Theme::warning), box, 255, 60));
    }
};

PK_TEST_CLASS(TestToastOverlay)
#include "tst_toastoverlay.moc"
