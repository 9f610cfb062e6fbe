// The wheel over a scrolled panel or dialog of the real window scrolls it;
// a combo box or spin box passing under the pointer keeps its value unless
// it has keyboard focus. Real wheel notches go through the X server.
#include "realwindow.h"

#include "catalog/catalog.h"
#include "services/workspace.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCursor>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>

using pk::test::CatalogWindow;
namespace xinput = pk::test::xinput;

namespace {

// The value a wheel notch would change.
QVariant valueOf(QWidget *widget)
{
    // A combo box is read by its index and a spin box by its shown text, which covers integer and
    // decimal spin boxes alike. Any other widget gives an invalid QVariant, and two of those
    // compare equal, so it would never count as changed.
    if (auto *combo = qobject_cast<QComboBox *>(widget))
        return combo->currentIndex();
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(widget))
        return spin->text();
    return {};
}

} // namespace

class TestWheel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void wheelOverTheDevelopPanelScrollsIt()
    {
        CatalogWindow w(2, 0);
        QVERIFY(w.isValid());
        QVERIFY(w.selectRow(0));
        QVERIFY(xinput::key(QStringLiteral("d")));
        QTRY_COMPARE(w->currentModule()->id(), QStringLiteral("develop"));
        QVERIFY(pk::test::settle(w.real().window()));
        auto *column = w.real().find<QScrollArea>(QStringLiteral("develop.rightColumn"));
        auto *exposure = w.real().find<QWidget>(QStringLiteral("slider.basic.exposure"));
        auto *preset = w.real().find<QComboBox>(QStringLiteral("develop.curvePreset"));
        QVERIFY(column && exposure && preset);
        QTRY_VERIFY(exposure->isVisible() && preset->isVisible());
        // The walk starts from the top of the column. A maximum above 0 proves there is something
        // to scroll; without it the scroll check at the end could not pass.
        column->verticalScrollBar()->setValue(0);
        QVERIFY(column->verticalScrollBar()->maximum() > 0);
        pk::test::keepScreen(QStringLiteral("develop-wheel"));
        const pk::catalog::PhotoId photo = w.ids().at(0);
        // The stored settings are compared as a whole, so a slider that took a notch while passing
        // under the pointer, and stored it, shows up as well as the combo.
        const QByteArray settingsBefore = w->workspace()->catalog()->photo(photo).developSettings;
        const int presetBefore = preset->currentIndex();
        QVERIFY(column->viewport()->rect().contains(
            column->viewport()->mapFromGlobal(exposure->mapToGlobal(exposure->rect().center()))));

        // The pointer rests where the Exposure row was; notch by notch the
        // panel scrolls until the Tone Curve's preset combo has been under
        // the pointer for three notches.
        const QPoint pointer(preset->mapToGlobal(preset->rect().center()).x(),
                             exposure->mapToGlobal(exposure->rect().center()).y());
        // The x comes from the combo and the y from the Exposure row. Scrolling moves the rows
        // only vertically, so the combo has to pass through this fixed point, provided the point
        // starts inside the Exposure row as checked here.
        QVERIFY(exposure->rect().contains(exposure->mapFromGlobal(pointer)));
        int notchesOverCombo = 0;
        for (int notch = 0; notch < 40 && notchesOverCombo < 3; ++notch) {
            // Counted before the notch is sent, so the number is that of notches delivered while
            // the combo lay under the pointer. The loop ends after three of these, after 40
            // notches in all, or at the first changed index.
            if (preset->rect().contains(preset->mapFromGlobal(pointer)))
                ++notchesOverCombo;
            // Button 5 is one wheel notch down in X. The pointer is put back on the same point
            // each time.
            QVERIFY(xinput::xdotool({QStringLiteral("mousemove"), QString::number(pointer.x()),
                                     QString::number(pointer.y()), QStringLiteral("click"), QStringLiteral("5")}));
            QVERIFY(pk::test::settle(w.real().window()));
            if (preset->currentIndex() != presetBefore)
                break;
        }
        QVERIFY(pk::test::settle(w.real().window()));
        QCOMPARE(preset->currentIndex(), presetBefore);
        // Without this the test would pass even if the combo never reached the pointer.
        QVERIFY(notchesOverCombo > 0);
        QVERIFY(column->verticalScrollBar()->value() > 0);
        QCOMPARE(w->workspace()->catalog()->photo(photo).developSettings, settingsBefore);
    }

    void wheelOverTheExportDialogScrollsIt()
    {
        CatalogWindow w(2, 0);
        QVERIFY(w.isValid());
        QVERIFY(w.selectRow(0));
        QStringList changed;
        int tried = 0;
        w.real().setDialogDriver([&](QDialog *dialog) {
            auto *sections = dialog->findChild<QScrollArea *>(QStringLiteral("export.sections"));
            QVERIFY(sections);
            QList<QWidget *> controls;
            for (QWidget *child : sections->widget()->findChildren<QWidget *>()) {
                // Controls hidden along with a section of the dialog are left out, while those
                // merely scrolled out of view are kept and brought into view below.
                if ((qobject_cast<QComboBox *>(child) || qobject_cast<QAbstractSpinBox *>(child))
                    && child->isVisibleTo(dialog) && child->isEnabled())
                    controls << child;
            }
            QVERIFY(controls.size() >= 10);
            for (QWidget *control : controls) {
                // A control with keyboard focus may take the wheel, so it proves nothing here.
                if (control->hasFocus())
                    continue;
                sections->ensureWidgetVisible(control, 0, 60);
                const QVariant before = valueOf(control);
                ++tried;
                QVERIFY(xinput::wheel(control, control->rect().center(), 2));
                QVERIFY(pk::test::settle(dialog));
                // Names are collected instead of failing at once, so the final message lists every
                // control that changed.
                if (valueOf(control) != before)
                    changed << control->objectName();
            }
            pk::test::keepScreen(QStringLiteral("export-wheel"));
            QVERIFY(xinput::key(QStringLiteral("Escape")));
        });
        QVERIFY(xinput::key(QStringLiteral("ctrl+shift+e")));
        QTRY_COMPARE(w.real().dialogsRun(), 1);
        // Counts the controls that really got the wheel, without the focused one, so an empty list
        // of changes cannot come from an idle driver.
        QVERIFY(tried >= 10);
        QVERIFY2(changed.isEmpty(), qPrintable(changed.join(QLatin1String(", "))));
    }
};

PK_TEST_CLASS(TestWheel)
#include "tst_wheel.moc"
