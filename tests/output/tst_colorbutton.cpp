// The colour button: its chooser, the colours it paints, and its size; and
// the output base's colour texts.
#include "testmain.h"

#include "ui/output/colorbutton.h"
#include "ui/output/outputmodule.h"
#include "ui/theme/theme.h"

#include <QSignalSpy>

using namespace pk::ui;

namespace {

// Drives a ColorButton through its setter, its chooser callback and its enabled state, and judges
// what it paints by grabbing the widget and reading the middle pixel, which the helper here does.
// A lambda takes the place of the chooser, so a simulated click gets its answer at once and no
// dialog opens. The last test needs no widget: it reads texts with the static colorFromJson of
// OutputModule and writes the result back with colorToJson.
QColor centreColour(QWidget &widget)
{
    const QImage image = widget.grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

} // namespace

class TestColorButton : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void setColorRepaintsWithoutASignal()
    {
        ColorButton button;
        QCOMPARE(button.sizeHint(), QSize(44, 20));
        QCOMPARE(button.toolTip(), QStringLiteral("Choose a colour"));
        QCOMPARE(button.cursor().shape(), Qt::PointingHandCursor);
        button.resize(button.sizeHint());
        QSignalSpy changed(&button, &ColorButton::colorChanged);
        button.setColor(QColor(200, 30, 40));
        QCOMPARE(centreColour(button), QColor(200, 30, 40));
        button.setColor(QColor(10, 160, 90));
        QCOMPARE(button.color(), QColor(10, 160, 90));
        QCOMPARE(centreColour(button), QColor(10, 160, 90));
        // Checked last so that it covers both setColor calls: a colour set from code must not look
        // like a choice by the user.
        QCOMPARE(changed.count(), 0);
    }

    void theChooser_data()
    {
        QTest::addColumn<QColor>("answer");
        QTest::addColumn<int>("signals");
        QTest::addColumn<QColor>("after");
        QTest::newRow("a new colour") << QColor(0, 0, 255) << 1 << QColor(0, 0, 255);
        QTest::newRow("the same colour") << QColor(255, 0, 0) << 0 << QColor(255, 0, 0);
        // An invalid QColor stands for a cancelled chooser. The button keeps its red, so the
        // expected colour is the starting one and not the answer.
        QTest::newRow("cancelled") << QColor() << 0 << QColor(255, 0, 0);
    }

    void theChooser()
    {
        QFETCH(QColor, answer);
        QFETCH(int, signals);
        QFETCH(QColor, after);
        QWidget window;
        auto *button = new ColorButton(&window);
        button->setColor(QColor(255, 0, 0));
        QColor offered;
        QWidget *parent = nullptr;
        // Records what the button hands over. The captured locals outlive the click, and the
        // parent must be the window, not the button itself.
        button->setChooser([&](QWidget *p, const QColor &current, const QString &) {
            offered = current;
            parent = p;
            return answer;
        });
        QSignalSpy changed(button, &ColorButton::colorChanged);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(offered, QColor(255, 0, 0));
        QCOMPARE(parent, &window);
        QCOMPARE(changed.count(), signals);
        // With no signal expected the spy is empty, and at(0) would be out of range.
        if (signals)
            QCOMPARE(changed.at(0).at(0).value<QColor>(), after);
        QCOMPARE(button->color(), after);
        button->resize(button->sizeHint());
        QCOMPARE(centreColour(*button), after);
    }

    void aDisabledButtonPaintsThePanelHeader()
    {
        ColorButton button;
        button.resize(button.sizeHint());
        button.setColor(QColor(250, 200, 0));
        button.setEnabled(false);
        QCOMPARE(centreColour(button), Theme::color(Theme::panelHeader));
        // Enabling brings the colour back without another setColor, so disabling may change only
        // the painting and not the stored colour.
        button.setEnabled(true);
        QCOMPARE(centreColour(button), QColor(250, 200, 0));
    }

    void colourTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QString>("written");
        QTest::newRow("opaque hex") << QStringLiteral("#ff8000") << QColor(255, 128, 0) << QStringLiteral("#ff8000");
        // The eight-digit form puts alpha first: 80 is alpha 128, then ff is red 255, 80 is green
        // 128 and 00 is blue 0.
        QTest::newRow("with alpha") << QStringLiteral("#80ff8000") << QColor(255, 128, 0, 128)
                                    << QStringLiteral("#80ff8000");
        QTest::newRow("a colour name") << QStringLiteral("white") << QColor(255, 255, 255)
                                       << QStringLiteral("#ffffff");
        QTest::newRow("not a colour: the fallback") << QStringLiteral("nonsense") << QColor(1, 2, 3)
                                                    << QStringLiteral("#010203");
        QTest::newRow("empty: the fallback") << QString() << QColor(1, 2, 3) << QStringLiteral("#010203");
    }

    void colourTexts()
    {
        QFETCH(QString, text);
        QFETCH(QColor, colour);
        QFETCH(QString, written);
        // The fallback differs from the colours that the valid texts name, so it can't be mistaken
        // for a parsed one.
        const QColor read = OutputModule::colorFromJson(text, QColor(1, 2, 3));
        QCOMPARE(read, colour);
        QCOMPARE(OutputModule::colorToJson(read), written);
    }
};

PK_TEST_CLASS(TestColorButton)
#include "tst_colorbutton.moc"
