// The wheel over the Develop module's right panel, under the wheel guard the
// main window installs: the panel scrolls, and the Tone Curve preset combo
// passing under the pointer keeps its value and adds no history step.
#include "testmain.h"
#include "wheelinput.h"

#include "developmodulefixture.h"

#include "ui/widgets/panelcolumn.h"
#include "ui/widgets/sliderrow.h"
#include "ui/widgets/wheelguard.h"

#include <QComboBox>
#include <QScrollBar>

using pk::test::ModuleFixture;

class TestDevelopPanelWheel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void toneCurvePresetStaysWhilePanelScrolls()
    {
        pk::ui::WheelGuard guard;
        ModuleFixture m;
        QVERIFY(m.start());
        auto *column = m.module->rightPanel()->findChild<pk::ui::PanelColumn *>(QStringLiteral("develop.rightColumn"));
        if (!column)
            column = qobject_cast<pk::ui::PanelColumn *>(m.module->rightPanel());
        QVERIFY(column);
        auto *exposure = column->findChild<pk::ui::SliderRow *>(QStringLiteral("slider.basic.exposure"));
        auto *preset = column->findChild<QComboBox *>(QStringLiteral("develop.curvePreset"));
        QVERIFY(exposure && preset);
        QVERIFY(preset->isVisible());
        QScrollBar *bar = column->verticalScrollBar();
        bar->setValue(0);

        // The pointer rests over the Exposure row, straight above the combo.
        QWidget *window = m.window.get();
        const int x = preset->mapTo(window, preset->rect().center()).x();
        const QPoint pointer(x, exposure->mapTo(window, exposure->rect().center()).y());
        QVERIFY(exposure->rect().contains(exposure->mapFrom(window, pointer)));
        const QString before = preset->currentText();
        const pk::catalog::PhotoId photo = m.session()->photo();
        const qsizetype steps = m.controller()->history(photo).size();

        // Notch after notch, until the combo has gone up past the pointer.
        bool passed = false;
        for (int notch = 0; notch < 200 && !passed && preset->currentText() == before; ++notch) {
            QVERIFY(pk::test::turnWheel(window, -1, pointer));
            passed = preset->mapTo(window, QPoint(0, preset->height())).y() < pointer.y();
            if (bar->value() == bar->maximum())
                break;
        }

        QCOMPARE(preset->currentText(), before);
        QVERIFY(passed);
        QVERIFY(bar->value() > 0);
        QVERIFY(!preset->hasFocus());
        QVERIFY(m.settled());
        QCOMPARE(m.controller()->history(photo).size(), steps);
        QVERIFY(preset->focusPolicy() != Qt::WheelFocus);
    }
};

PK_TEST_CLASS(TestDevelopPanelWheel)
#include "tst_developpanelwheel.moc"
