// The wheel over the Export dialog opened from the main window: with the
// window's wheel guard, no combo box or spin box that passes under the
// pointer changes while the dialog's sections scroll, and none takes the
// focus from the wheel; with the focus, a control still turns.
#include "testmain.h"
#include "wheelinput.h"

#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "services/jsonpresetstore.h"
#include "services/presetstore.h"
#include "services/selectionmodel.h"
#include "services/workspace.h"
#include "ui/appdialogs/appdialogentrypoints.h"
#include "ui/dialogs/pathprompt.h"
#include "ui/shell/appdialogrunners.h"
#include "ui/shell/imodule.h"
#include "ui/shell/mainwindow.h"
#include "ui/shell/messagebox.h"

#include <QAbstractSlider>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using pk::ui::MainWindow;

namespace {

// The main window over a new catalog with two selected photos whose files
// exist; its dialogs are handed to answer.
struct DialogWheelWindow
{
    // Declared before the window so that it is destroyed after it; the catalog and the photos lie
    // in this folder.
    QTemporaryDir dir;
    MainWindow window{pk::ui::defaultModuleTable()};
    // Receives each dialog and returns its result. The checks happen inside it, while the dialog
    // is open; if it is empty, the dialog is rejected.
    std::function<int(QDialog *)> answer;

    DialogWheelWindow()
    {
        // Previous settings could change what the dialog shows, and with it which controls are
        // visible and enabled, so it starts without any.
        QSettings().remove(QStringLiteral("export/previous"));
        std::unique_ptr<pk::services::Workspace> ws =
            pk::services::Workspace::create(dir.filePath(QStringLiteral("Wheel.pkcat")));
        if (ws) {
            QDir(ws->presetStore()->exportPresets()->folder()).removeRecursively();
            // The folder is removed on disk only, so the store has to read it again to forget the
            // presets it had loaded.
            ws->presetStore()->exportPresets()->reload();
        }
        window.adoptWorkspace(std::move(ws));
        window.setMessageBoxHandler([](const pk::ui::MessageBoxSpec &spec) { return pk::ui::escapeIndex(spec); });
        window.setDialogHandler([this](QDialog *dialog) { return answer ? answer(dialog) : int(QDialog::Rejected); });
        window.show();

        const QString folderPath = dir.filePath(QStringLiteral("photos"));
        QDir().mkpath(folderPath);
        pk::catalog::Catalog *catalog = window.workspace()->catalog();
        const qint64 folder = catalog->ensureFolder(folderPath);
        QList<pk::catalog::PhotoRecord> records;
        for (int i = 1; i <= 2; ++i) {
            pk::catalog::PhotoRecord r;
            r.folderId = folder;
            r.fileName = QStringLiteral("WHL_%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
            r.fileType = QStringLiteral("jpg");
            r.width = 32;
            r.height = 24;
            QImage image(32, 24, QImage::Format_RGB32);
            image.fill(QColor(40, 90, 200));
            image.save(folderPath + QLatin1Char('/') + r.fileName, "JPEG");
            records.append(r);
        }
        const pk::catalog::PhotoIds ids = catalog->addPhotos(records);
        // The export dialog is opened for the selection, so this has to be done before
        // showExportDialog() is called.
        window.workspace()->selectionModel()->setSelection(ids, ids.first());
    }
    ~DialogWheelWindow() { QSettings().remove(QStringLiteral("export/previous")); }
};

// Picks the controls whose value the wheel can change. Scroll bars are sliders too by inheritance
// but are left out, since the wheel is supposed to move them.
bool isValueControl(const QWidget *widget)
{
    return qobject_cast<const QComboBox *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget)
        || (qobject_cast<const QAbstractSlider *>(widget) && !qobject_cast<const QScrollBar *>(widget));
}

// Gives the value as text so that different kinds of control can be compared alike. The last line
// casts without a check, so the widget must have passed isValueControl; what reaches it is a spin
// box that is neither a QSpinBox nor a QDoubleSpinBox.
QString valueOf(const QWidget *widget)
{
    if (const auto *combo = qobject_cast<const QComboBox *>(widget))
        return combo->currentText();
    if (const auto *spin = qobject_cast<const QSpinBox *>(widget))
        return QString::number(spin->value());
    if (const auto *spin = qobject_cast<const QDoubleSpinBox *>(widget))
        return QString::number(spin->value());
    if (const auto *slider = qobject_cast<const QAbstractSlider *>(widget))
        return QString::number(slider->value());
    return static_cast<const QAbstractSpinBox *>(widget)->text();
}

// Every visible, enabled value control of the dialog.
QList<QWidget *> valueControls(QDialog *dialog)
{
    QList<QWidget *> controls;
    for (QWidget *widget : dialog->findChildren<QWidget *>()) {
        // isVisible() is true only once the dialog is shown, so this has to be called after
        // show(). A control scrolled out of view still counts as visible and is included.
        if (isValueControl(widget) && widget->isVisible() && widget->isEnabled())
            controls << widget;
    }
    return controls;
}

// Makes one "name=value" entry a control, so a failed comparison can be traced to the control that
// changed.
QStringList values(const QList<QWidget *> &controls)
{
    QStringList list;
    for (const QWidget *control : controls)
        list << control->objectName() + QLatin1Char('=') + valueOf(control);
    return list;
}

} // namespace

// Both tests do their work in the window's dialog handler and return Rejected, so no export is
// started. The handler can't fail the test itself; it fills local variables that are checked after
// showExportDialog() returns.
class TestDialogWheel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        pk::ui::installAppDialogs();
        // A colour space entry that asks for a file is answered with a cancel.
        pk::ui::setPathPromptHandler([](pk::ui::PathKind, const QString &, const QString &, const QString &) {
            return QString();
        });
    }
    // The runners and the prompt handler are not tied to a window, so they are cleared for the
    // code that runs after this class.
    void cleanupTestCase()
    {
        pk::ui::setAppDialogRunners({});
        pk::ui::setPathPromptHandler({});
    }

    void exportControlsWaitForTheFocus()
    {
        DialogWheelWindow w;
        int checked = 0;
        QStringList turned;
        QStringList wheelFocus;
        bool ran = false;
        w.answer = [&](QDialog *dialog) {
            ran = true;
            dialog->resize(720, 520);
            dialog->show();
            dialog->activateWindow();
            // Keyboard focus only works in the active window; without it the focus checks below
            // would pass without meaning anything.
            if (!QTest::qWaitForWindowActive(dialog))
                return int(QDialog::Rejected);
            auto *area = dialog->findChild<QScrollArea *>(QStringLiteral("export.sections"));
            if (!area)
                return int(QDialog::Rejected);
            const QList<QWidget *> controls = valueControls(dialog);
            for (QWidget *control : controls) {
                // With this policy Qt itself would give a control the focus when the wheel turns
                // over it, and a focused control may turn, so none is allowed to have it.
                if (control->focusPolicy() == Qt::WheelFocus)
                    wheelFocus << control->objectName();
            }
            for (QWidget *control : controls) {
                // Controls outside the scrolling sections get no wheel turn of their own, but
                // their values are still part of the comparison.
                if (!area->widget()->isAncestorOf(control))
                    continue;
                ++checked;
                // A control that holds the focus is allowed to turn, so the focus left by the
                // dialog or by the previous round has to go first.
                if (QWidget *focus = QApplication::focusWidget())
                    focus->clearFocus();
                // Asks for 120 pixels of room above and below, so the control doesn't sit right at
                // the edge of the view.
                area->ensureWidgetVisible(control, 0, 120);
                // Takes all the controls, not just this one: scrolling moves others under the
                // pointer, and they must not change either. The name noted on a difference is that
                // of the control the wheel was turned over.
                const QStringList before = values(controls);
                // Down a notch and back up, the pointer held over the control.
                pk::test::turnWheel(control, -1);
                pk::test::turnWheel(control, 1);
                if (values(controls) != before)
                    turned << control->objectName();
                if (hasFocusWithin(control))
                    turned << control->objectName() + QStringLiteral(" (took the focus)");
            }
            return int(QDialog::Rejected);
        };
        w.window.showExportDialog();

        QVERIFY(ran);
        // The handler can return early and leave both lists empty, which would look like success.
        // The count rules that out, and it is printed when it is too low.
        QVERIFY2(checked >= 13, qPrintable(QString::number(checked)));
        QCOMPARE(turned, QStringList());
        QCOMPARE(wheelFocus, QStringList());
    }

    void focusedExportControlStillTurns()
    {
        DialogWheelWindow w;
        QString before;
        QString after;
        w.answer = [&](QDialog *dialog) {
            dialog->show();
            dialog->activateWindow();
            if (!QTest::qWaitForWindowActive(dialog))
                return int(QDialog::Rejected);
            auto *area = dialog->findChild<QScrollArea *>(QStringLiteral("export.sections"));
            QSpinBox *spin = nullptr;
            for (QSpinBox *candidate : dialog->findChildren<QSpinBox *>()) {
                // The wheel is turned down, so the value needs room below it; at the minimum it
                // couldn't change and the test would fail for the wrong reason.
                if (candidate->isVisible() && candidate->isEnabled() && candidate->value() > candidate->minimum()) {
                    spin = candidate;
                    break;
                }
            }
            if (!area || !spin)
                return int(QDialog::Rejected);
            area->ensureWidgetVisible(spin, 0, 120);
            // This is the difference from the other test: the control has the focus before the
            // wheel turns, so the wheel guard has to let the event through.
            spin->setFocus(Qt::MouseFocusReason);
            before = valueOf(spin);
            pk::test::turnWheel(spin, -1);
            after = valueOf(spin);
            return int(QDialog::Rejected);
        };
        w.window.showExportDialog();

        // An empty text means the handler gave up before reading the spin box, because the dialog
        // didn't become active or no suitable control was found.
        QVERIFY(!before.isEmpty());
        QVERIFY(after != before);
    }

private:
    // Looks at children too, because an editable combo box or a spin box has a line edit inside
    // that can hold the focus. The widget itself is compared separately, since isAncestorOf() is
    // false for the widget itself. Being no slot, the function isn't run as a test.
    static bool hasFocusWithin(const QWidget *widget)
    {
        const QWidget *focus = QApplication::focusWidget();
        return focus && (focus == widget || widget->isAncestorOf(focus));
    }
};

PK_TEST_CLASS(TestDialogWheel)
#include "tst_dialogwheel.moc"
