// The rating, colour-label and flag controls: mouse and keys at their item
// rectangles, signals only for user changes, tooltips, painting and the
// static painters of the photo grid.
#include "testmain.h"
#include "widgettesthelpers.h"
#include "windowtestenv.h"

#include "ui/theme/theme.h"
#include "ui/widgets/markpickers.h"

#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QToolTip>

using namespace pk::ui;

namespace {

// Sizes the control to its hint before showing it, so the item rectangles and the pixels of a
// later grab belong to the same known geometry. A failed QVERIFY leaves this helper alone by
// default; the calling test is marked as failed but goes on.
template <typename Control>
void showControl(Control &control)
{
    control.resize(control.sizeHint());
    control.show();
    QVERIFY(QTest::qWaitForWindowExposed(&control));
}

// A new QImage holds undefined pixels, so the fill is what lets a test read an alpha of 0 as
// "nothing was painted here".
QImage blank(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

} // namespace

class TestMarkPickers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The theme has to be set before the first test, because the painting tests compare grabbed
    // pixels with Theme colours.
    void initTestCase() { Theme::apply(*qApp, false); }

    // The setter brings its value into 0 to 5: 7 becomes 5 and -1 becomes 0. Both calls really
    // change the rating, yet the spy stays at 0, which shows that a change made by code is not
    // announced.
    void ratingClamps()
    {
        RatingEdit edit;
        QSignalSpy changed(&edit, &RatingEdit::changed);
        QCOMPARE(edit.sizeHint(), QSize(92, 22));
        QCOMPARE(edit.minimumSizeHint(), edit.sizeHint());
        QCOMPARE(edit.focusPolicy(), Qt::StrongFocus);
        QCOMPARE(edit.accessibleName(), QStringLiteral("Rating"));
        edit.setRating(7);
        QCOMPARE(edit.rating(), 5);
        edit.setRating(-1);
        QCOMPARE(edit.rating(), 0);
        QCOMPARE(changed.count(), 0);
    }

    // A click on the star that equals the current rating clears it, so 3 on 3 gives 0. A click on
    // another star sets that star's number, whether it is above the rating or the rating was 0.
    void ratingClicks_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("star");
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("signals");
        QTest::newRow("third of three clears") << 3 << 3 << 0 << 1;
        QTest::newRow("fourth of three sets 4") << 3 << 4 << 4 << 1;
        QTest::newRow("first of zero") << 0 << 1 << 1 << 1;
        QTest::newRow("fifth of zero") << 0 << 5 << 5 << 1;
    }

    void ratingClicks()
    {
        QFETCH(int, start);
        QFETCH(int, star);
        QFETCH(int, end);
        QFETCH(int, signals);
        RatingEdit edit;
        showControl(edit);
        edit.setRating(start);
        // The spy starts after the start value is set, so what it counts can only come from the
        // clicks.
        QSignalSpy changed(&edit, &RatingEdit::changed);
        QTest::mouseClick(&edit, Qt::LeftButton, {}, edit.starRect(star).center());
        QCOMPARE(edit.rating(), end);
        QCOMPARE(changed.count(), signals);
        // The guard keeps last() away from an empty spy if a row that expects no signal is added.
        if (signals)
            QCOMPARE(changed.last().at(0).toInt(), end);
        // The right button and the gap outside every star do nothing.
        QTest::mouseClick(&edit, Qt::RightButton, {}, edit.starRect(2).center());
        QTest::mouseClick(&edit, Qt::LeftButton, {}, QPoint(0, edit.height() / 2));
        QCOMPARE(changed.count(), signals);
    }

    // Digits set a rating and do not toggle it as a click does: with "3 twice" the first press
    // goes from 0 to 3 and signals, the second finds 3 already there and stays silent. Left and
    // the left bracket step down, Right and the right bracket step up, and both directions stop at
    // the ends without a signal. Key 6 is outside the range and is ignored rather than clamped to
    // 5.
    void ratingKeys_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("signals");
        QTest::newRow("3 twice") << 0 << QList<int>{Qt::Key_3, Qt::Key_3} << 3 << 1;
        QTest::newRow("backspace at 0") << 0 << QList<int>{Qt::Key_Backspace} << 0 << 0;
        QTest::newRow("delete") << 4 << QList<int>{Qt::Key_Delete} << 0 << 1;
        QTest::newRow("bracket left at 0") << 0 << QList<int>{Qt::Key_BracketLeft} << 0 << 0;
        QTest::newRow("left") << 2 << QList<int>{Qt::Key_Left} << 1 << 1;
        QTest::newRow("right at 5") << 5 << QList<int>{Qt::Key_Right} << 5 << 0;
        QTest::newRow("bracket right") << 4 << QList<int>{Qt::Key_BracketRight} << 5 << 1;
        QTest::newRow("0") << 2 << QList<int>{Qt::Key_0} << 0 << 1;
        QTest::newRow("6 ignored") << 2 << QList<int>{Qt::Key_6} << 2 << 0;
    }

    void ratingKeys()
    {
        QFETCH(int, start);
        QFETCH(QList<int>, keys);
        QFETCH(int, end);
        QFETCH(int, signals);
        RatingEdit edit;
        showControl(edit);
        edit.setRating(start);
        QSignalSpy changed(&edit, &RatingEdit::changed);
        // The keys run on one control without a reset, so the expected signal count is the number
        // of real changes and not the number of presses.
        for (int key : keys)
            QTest::keyClick(&edit, Qt::Key(key));
        QCOMPARE(edit.rating(), end);
        QCOMPARE(changed.count(), signals);
    }

    // Compares a grab before and after the pointer moves onto star 4: the preview has to light
    // stars 1 to 4 and leave star 5 alone, while the rating itself stays 0.
    void ratingHoverPreviewsStars()
    {
        RatingEdit edit;
        showControl(edit);
        const QColor bright = Theme::color(Theme::textBright);
        // This grab is the baseline. Without it, a bright colour found after the move could not be
        // put down to the hover.
        QImage image = edit.grab().toImage();
        for (int i = 1; i <= 5; ++i)
            QVERIFY(!pk::test::holdsColor(image, bright, edit.starRect(i)));
        QTest::mouseMove(&edit, edit.starRect(4).center());
        image = edit.grab().toImage();
        for (int i = 1; i <= 4; ++i)
            QVERIFY2(pk::test::holdsColor(image, bright, edit.starRect(i)), qPrintable(QString::number(i)));
        QVERIFY(!pk::test::holdsColor(image, bright, edit.starRect(5)));
        // Full stars in the star colour.
        RatingEdit rated;
        // A rating of 2 makes star 2 the last full one and star 3 the first empty one, so these
        // two rectangles check the exact border.
        rated.setRating(2);
        showControl(rated);
        image = rated.grab().toImage();
        QVERIFY(pk::test::holdsColor(image, Theme::color(Theme::star), rated.starRect(2)));
        QVERIFY(!pk::test::holdsColor(image, Theme::color(Theme::star), rated.starRect(3)));
    }

    // Clamping comes first and must leave the spy at 0, because the later total of 4 counts the
    // clicks alone: 0 to 3, 3 to 0 by clicking the same swatch again, 0 to 5, and 5 to 0 through
    // swatch 0.
    void labelClampsAndClicks()
    {
        ColorLabelPicker picker;
        showControl(picker);
        QCOMPARE(picker.sizeHint(), QSize(120, 24));
        QCOMPARE(picker.accessibleName(), QStringLiteral("Colour label"));
        QSignalSpy changed(&picker, &ColorLabelPicker::changed);
        picker.setLabel(9);
        QCOMPARE(picker.label(), 5);
        picker.setLabel(-3);
        QCOMPARE(picker.label(), 0);
        QCOMPARE(changed.count(), 0);
        QTest::mouseClick(&picker, Qt::LeftButton, {}, picker.swatchRect(3).center());
        QCOMPARE(picker.label(), 3);
        QTest::mouseClick(&picker, Qt::LeftButton, {}, picker.swatchRect(3).center());
        QCOMPARE(picker.label(), 0);
        QTest::mouseClick(&picker, Qt::LeftButton, {}, picker.swatchRect(5).center());
        QTest::mouseClick(&picker, Qt::LeftButton, {}, picker.swatchRect(0).center());
        QCOMPARE(picker.label(), 0);
        QCOMPARE(changed.count(), 4);
        // Swatch 0, the one for no label, sits at the right end of the 120 pixel wide control
        // although its index is the lowest. The arrow keys follow this order on screen.
        QCOMPARE(picker.swatchRect(0).x(), 102);
    }

    // Keys 6 to 9 stand for labels 1 to 4 and toggle: 7 on label 2 clears it. The arrows walk the
    // screen order 1, 2, 3, 4, 5, 0 and do not wrap, so Left from 0 gives 5, Right from 5 gives 0,
    // and both Right on 0 and Left on 1 stay put.
    void labelKeys_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("end");
        QTest::newRow("7 on yellow clears") << 2 << int(Qt::Key_7) << 0;
        QTest::newRow("9 chooses blue") << 0 << int(Qt::Key_9) << 4;
        QTest::newRow("6 chooses red") << 5 << int(Qt::Key_6) << 1;
        QTest::newRow("5 is no label key") << 1 << int(Qt::Key_5) << 1;
        QTest::newRow("right on none") << 0 << int(Qt::Key_Right) << 0;
        QTest::newRow("left on none") << 0 << int(Qt::Key_Left) << 5;
        QTest::newRow("right on purple") << 5 << int(Qt::Key_Right) << 0;
        QTest::newRow("left on red") << 1 << int(Qt::Key_Left) << 1;
        QTest::newRow("right on green") << 3 << int(Qt::Key_Right) << 4;
        QTest::newRow("backspace") << 3 << int(Qt::Key_Backspace) << 0;
        QTest::newRow("0") << 3 << int(Qt::Key_0) << 0;
    }

    void labelKeys()
    {
        QFETCH(int, start);
        QFETCH(int, key);
        QFETCH(int, end);
        ColorLabelPicker picker;
        showControl(picker);
        picker.setLabel(start);
        QSignalSpy changed(&picker, &ColorLabelPicker::changed);
        QTest::keyClick(&picker, Qt::Key(key));
        QCOMPARE(picker.label(), end);
        // The signal count follows from the row itself: a key that leaves the label as it was must
        // not signal.
        QCOMPARE(changed.count(), start == end ? 0 : 1);
    }

    // Sends the help events by hand, which avoids waiting for the hover delay and fixes the
    // position that the control looks up. The global position is needed as well, since that is
    // where a tooltip is placed.
    void labelTooltipNamesSwatch()
    {
        ColorLabelPicker picker;
        showControl(picker);
        const QPoint third = picker.swatchRect(3).center();
        QHelpEvent over(QEvent::ToolTip, third, picker.mapToGlobal(third));
        QApplication::sendEvent(&picker, &over);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), QStringLiteral("Green"));
        const QPoint none = picker.swatchRect(0).center();
        QHelpEvent overNone(QEvent::ToolTip, none, picker.mapToGlobal(none));
        QApplication::sendEvent(&picker, &overNone);
        QTRY_COMPARE(QToolTip::text(), QStringLiteral("None"));
        // The top right corner lies outside the swatches, so the tooltip still open from the
        // swatch before has to go away. QToolTip may hide with a short delay, hence the retrying
        // check.
        const QPoint gap(picker.width() - 1, 0);
        QHelpEvent plain(QEvent::ToolTip, gap, picker.mapToGlobal(gap));
        QApplication::sendEvent(&picker, &plain);
        QTRY_VERIFY(!QToolTip::isVisible());
    }

    // Looks for each label colour inside its own swatch, so two swapped colours would fail too.
    // Choosing label 2 then has to add the bright text colour within that swatch.
    void labelPaintsSwatches()
    {
        ColorLabelPicker picker;
        showControl(picker);
        const QImage image = picker.grab().toImage();
        for (int l = 1; l <= 5; ++l)
            QVERIFY(pk::test::holdsColor(image, Theme::labelColor(l), picker.swatchRect(l)));
        QVERIFY(pk::test::holdsColor(image, Theme::color(Theme::input), picker.swatchRect(0)));
        picker.setLabel(2);
        QVERIFY(pk::test::holdsColor(picker.grab().toImage(), Theme::color(Theme::textBright),
                                     picker.swatchRect(2), 128, 40));
    }

    // QMetaType::fromName finds a type only once its name is registered, and the control is built
    // before the lookup. The numbers -1, 0 and 1 are pinned because the rows of flagInput pass
    // flags as plain integers.
    void flagMetaTypeAndValues()
    {
        FlagButtons buttons;
        QVERIFY(QMetaType::fromName("pk::ui::Flag").isValid());
        QCOMPARE(int(Flag::Rejected), -1);
        QCOMPARE(int(Flag::Unflagged), 0);
        QCOMPARE(int(Flag::Picked), 1);
        QCOMPARE(buttons.sizeHint(), QSize(70, 24));
        QCOMPARE(buttons.accessibleName(), QStringLiteral("Flag"));
        QCOMPARE(int(buttons.flag()), int(Flag::Unflagged));
    }

    // A row uses either a key or a click: button -1 means "send the key", and from 0 up it is the
    // index of the button to click, with the key then unused. Keys set a flag, so X on rejected
    // changes nothing, while a click toggles, so button 2 on rejected gives 0. Modifiers do not
    // stop the letter keys. Left moves towards picked and Right towards rejected, without
    // wrapping.
    void flagInput_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("end");
        QTest::newRow("X on rejected") << -1 << int(Qt::Key_X) << -1 << 0 << -1;
        QTest::newRow("click rejected on rejected") << -1 << 0 << 2 << 0 << 0;
        QTest::newRow("click picked") << 0 << 0 << 0 << 0 << 1;
        QTest::newRow("P with ctrl") << 0 << int(Qt::Key_P) << -1 << int(Qt::ControlModifier) << 1;
        QTest::newRow("U with shift") << 1 << int(Qt::Key_U) << -1 << int(Qt::ShiftModifier) << 0;
        QTest::newRow("X with alt") << 1 << int(Qt::Key_X) << -1 << int(Qt::AltModifier) << -1;
        QTest::newRow("left from rejected") << -1 << int(Qt::Key_Left) << -1 << 0 << 0;
        QTest::newRow("left from picked") << 1 << int(Qt::Key_Left) << -1 << 0 << 1;
        QTest::newRow("right from unflagged") << 0 << int(Qt::Key_Right) << -1 << 0 << -1;
        // 7 is none of the three flags. The control keeps it as set, and an arrow has no neighbour
        // to step to, so the value stays and no signal comes.
        QTest::newRow("right from 7") << 7 << int(Qt::Key_Right) << -1 << 0 << 7;
    }

    void flagInput()
    {
        QFETCH(int, start);
        QFETCH(int, key);
        QFETCH(int, button);
        QFETCH(int, modifiers);
        QFETCH(int, end);
        FlagButtons buttons;
        showControl(buttons);
        buttons.setFlag(Flag(start));
        QSignalSpy changed(&buttons, &FlagButtons::changed);
        if (button >= 0)
            QTest::mouseClick(&buttons, Qt::LeftButton, {}, buttons.buttonRect(button).center());
        else
            QTest::keyClick(&buttons, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(int(buttons.flag()), end);
        QCOMPARE(changed.count(), start == end ? 0 : 1);
        // The argument is read back as a Flag, and only in rows that expect a signal, because the
        // spy is empty otherwise.
        if (start != end)
            QCOMPARE(int(changed.at(0).at(0).value<Flag>()), end);
    }

    // A picked flag shows in its own colour on a pressed background. With the unknown value 7 no
    // button counts as selected, so the three are drawn dim and neither the pick nor the reject
    // colour may appear.
    void flagPaintsSelection()
    {
        FlagButtons buttons;
        showControl(buttons);
        const QColor pick = Theme::color(Theme::flagPick);
        const QColor reject = Theme::color(Theme::flagReject);
        buttons.setFlag(Flag::Picked);
        QImage image = buttons.grab().toImage();
        QVERIFY(pk::test::holdsColor(image, pick, buttons.buttonRect(0)));
        QVERIFY(pk::test::holdsColor(image, Theme::color(Theme::pressed), buttons.buttonRect(0)));
        buttons.setFlag(Flag(7));
        image = buttons.grab().toImage();
        for (int b = 0; b < 3; ++b) {
            QVERIFY(!pk::test::holdsColor(image, pick, buttons.buttonRect(b)));
            QVERIFY(!pk::test::holdsColor(image, reject, buttons.buttonRect(b)));
            QVERIFY(pk::test::holdsColor(image, Theme::color(Theme::textDim), buttons.buttonRect(b)));
        }
        QHelpEvent over(QEvent::ToolTip, buttons.buttonRect(2).center(),
                        buttons.mapToGlobal(buttons.buttonRect(2).center()));
        QApplication::sendEvent(&buttons, &over);
        QTRY_COMPARE(QToolTip::text(), QStringLiteral("Rejected (X)"));
    }

    // The width is five stars and four gaps. At size 16 the gap is 2, so 5 x 16 + 4 x 2 = 88; at
    // size 4 it is 1, so 5 x 4 + 4 x 1 = 24.
    void staticStars()
    {
        QCOMPARE(RatingEdit::starsWidth(16), 88);
        QCOMPARE(RatingEdit::starsWidth(4), 24);
        const QColor colour(255, 0, 0);
        // Room for three whole stars (3 x 16 + 2 gaps) and part of a fourth.
        QImage image = blank(100, 16);
        {
            // The painter lives in a block of its own so that it has ended before the pixels are
            // read.
            QPainter painter(&image);
            // The width is 3 x 18 + 10 = 64. A fourth star would run from 54 to 70 and pass the
            // edge, so it is left out whole although the rating is 5.
            RatingEdit::paintStars(&painter, QRect(0, 0, 3 * 18 + 10, 16), 5, colour, true, 16);
        }
        QVERIFY(pk::test::holdsColor(image, colour, QRect(36, 0, 16, 16)));
        QCOMPARE(pk::test::maxAlpha(image.copy(54, 0, 46, 16)), 0);
        // Empty stars only with showEmpty.
        image = blank(100, 16);
        {
            QPainter painter(&image);
            RatingEdit::paintStars(&painter, QRect(0, 0, 100, 16), 1, colour, false, 16);
        }
        QVERIFY(pk::test::holdsColor(image, colour, QRect(0, 0, 16, 16)));
        QCOMPARE(pk::test::maxAlpha(image.copy(17, 0, 83, 16)), 0);
    }

    // The static painters draw straight into an image. The last argument decides whether the
    // "nothing set" state, label 0 or Unflagged, is drawn or leaves the image untouched.
    void staticLabelAndFlag()
    {
        QImage image = blank(20, 20);
        {
            QPainter painter(&image);
            ColorLabelPicker::paintLabel(&painter, image.rect(), 0, true);
        }
        QVERIFY(pk::test::holdsColor(image, Theme::color(Theme::input)));
        QVERIFY(pk::test::holdsColor(image, Theme::color(Theme::textDim), QRect(), 128, 30));
        // Unlike setLabel, the static painter does not clamp: 6 and -3 draw nothing instead of
        // label 5 or the empty swatch.
        for (int label : {6, -3}) {
            image = blank(20, 20);
            QPainter painter(&image);
            ColorLabelPicker::paintLabel(&painter, image.rect(), label, true);
            // The painter is still in scope here, so it has to be ended by hand before the image
            // is read.
            painter.end();
            QCOMPARE(pk::test::maxAlpha(image), 0);
        }
        image = blank(20, 20);
        {
            QPainter painter(&image);
            ColorLabelPicker::paintLabel(&painter, image.rect(), 0, false);
            FlagButtons::paintFlag(&painter, image.rect(), Flag::Unflagged, false);
        }
        QCOMPARE(pk::test::maxAlpha(image), 0);
        image = blank(24, 24);
        {
            QPainter painter(&image);
            // Rejected is drawn even with false, since that argument matters for the unflagged
            // state.
            FlagButtons::paintFlag(&painter, image.rect(), Flag::Rejected, false);
        }
        QVERIFY(pk::test::holdsColor(image, Theme::color(Theme::flagReject)));
        image = blank(24, 24);
        {
            QPainter painter(&image);
            FlagButtons::paintFlag(&painter, image.rect(), Flag::Unflagged, true);
            // A null painter has to be accepted without a crash, also together with an invalid
            // colour and a star size of 0. The check below still finds the dim flag drawn before
            // these calls.
            ColorLabelPicker::paintLabel(nullptr, image.rect(), 1, true);
            FlagButtons::paintFlag(nullptr, image.rect(), Flag::Picked, true);
            RatingEdit::paintStars(nullptr, image.rect(), 3, QColor(), true, 0);
        }
        QVERIFY(pk::test::holdsColor(image, Theme::color(Theme::textDim)));
    }
};

PK_TEST_CLASS(TestMarkPickers)
#include "tst_markpickers.moc"
