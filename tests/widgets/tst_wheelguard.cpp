// The wheel guard: a value widget in a scrolled panel or a dialog changes by
// the wheel only while it has the focus, lets the panel scroll otherwise and
// never takes the focus from the wheel.
#include "testmain.h"
#include "wheelinput.h"

#include "ui/widgets/wheelguard.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDial>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <functional>

using pk::test::turnWheel;
using pk::ui::WheelGuard;

namespace {

// A value widget under test and how to read its value.
struct Value
{
    // Owned by the parent passed to makeValue; null for an unknown kind.
    QWidget *widget = nullptr;
    // Captures the raw widget pointer, so it may be called only while the widget lives.
    std::function<QString()> read;
};

// Picks the widget class by the exact text of kind and starts it away from the ends of its range,
// so that a notch has room to change it. An unknown kind falls through to an empty Value.
Value makeValue(const QString &kind, QWidget *parent)
{
    if (kind == QLatin1String("combo box") || kind == QLatin1String("editable combo box")) {
        auto *combo = new QComboBox(parent);
        combo->addItems({QStringLiteral("Linear"), QStringLiteral("Medium Contrast"),
                         QStringLiteral("Strong Contrast"), QStringLiteral("Custom")});
        // Index 2 of 0 to 3 leaves entries on both sides; from the last one, a notch towards the
        // user would change nothing.
        combo->setCurrentIndex(2);
        combo->setEditable(kind == QLatin1String("editable combo box"));
        return {combo, [combo] { return combo->currentText(); }};
    }
    if (kind == QLatin1String("spin box")) {
        auto *spin = new QSpinBox(parent);
        spin->setRange(0, 100);
        spin->setValue(50);
        return {spin, [spin] { return QString::number(spin->value()); }};
    }
    if (kind == QLatin1String("double spin box")) {
        auto *spin = new QDoubleSpinBox(parent);
        spin->setRange(0, 100);
        spin->setValue(50);
        return {spin, [spin] { return QString::number(spin->value()); }};
    }
    if (kind == QLatin1String("date edit")) {
        auto *edit = new QDateEdit(QDate(2024, 5, 14), parent);
        return {edit, [edit] { return edit->date().toString(Qt::ISODate); }};
    }
    if (kind == QLatin1String("time edit")) {
        auto *edit = new QTimeEdit(QTime(10, 30), parent);
        return {edit, [edit] { return edit->time().toString(Qt::ISODate); }};
    }
    if (kind == QLatin1String("date-time edit")) {
        auto *edit = new QDateTimeEdit(QDateTime(QDate(2024, 5, 14), QTime(10, 30)), parent);
        // The text holds date and time, so a step in the year section shows as well as one in the
        // minutes.
        return {edit, [edit] { return edit->dateTime().toString(Qt::ISODate); }};
    }
    if (kind == QLatin1String("slider") || kind == QLatin1String("dial")) {
        // The cast gives both branches a common type, since QDial and QSlider pointers do not
        // convert to each other.
        QAbstractSlider *slider = kind == QLatin1String("dial") ? static_cast<QAbstractSlider *>(new QDial(parent))
                                                                 : new QSlider(Qt::Horizontal, parent);
        slider->setRange(0, 100);
        slider->setValue(50);
        return {slider, [slider] { return QString::number(slider->value()); }};
    }
    return {};
}

// Every name here needs a branch in makeValue, because ScrolledPanel uses the returned widget
// without a null check.
const QStringList &valueKinds()
{
    static const QStringList kinds{QStringLiteral("combo box"),      QStringLiteral("editable combo box"),
                                   QStringLiteral("spin box"),       QStringLiteral("double spin box"),
                                   QStringLiteral("date edit"),      QStringLiteral("time edit"),
                                   QStringLiteral("date-time edit"), QStringLiteral("slider"),
                                   QStringLiteral("dial")};
    return kinds;
}

// A panel that scrolls: a field at the top, the value widget below it and a
// long column under both.
struct ScrolledPanel
{
    // Owns the content once setWidget has run, so field and value.widget live exactly as long as
    // the panel.
    QScrollArea area;
    QLineEdit *field = nullptr;
    Value value;

    explicit ScrolledPanel(const QString &kind)
    {
        auto *content = new QWidget;
        auto *layout = new QVBoxLayout(content);
        field = new QLineEdit(content);
        layout->addWidget(field);
        value = makeValue(kind, content);
        value.widget->setMinimumHeight(40);
        layout->addWidget(value.widget);
        auto *filler = new QWidget(content);
        // With the 40 pixels of the value widget this makes at least 1640 against 320 visible, so
        // the panel has ample room to scroll.
        filler->setFixedHeight(1600);
        layout->addWidget(filler);
        area.setWidget(content);
        // The content follows the viewport's width but does not shrink below its layout's minimum
        // height, so the filler still forces scrolling.
        area.setWidgetResizable(true);
        area.resize(300, 320);
    }

    // Puts the focus on the field, so each test starts with the value widget unfocused. It returns
    // false when the window does not become active or the field gets no focus, and callers must
    // stop then.
    bool open()
    {
        area.show();
        area.activateWindow();
        if (!QTest::qWaitForWindowActive(&area))
            return false;
        field->setFocus(Qt::MouseFocusReason);
        return field->hasFocus();
    }

    // Pixels from the top; 0 means the panel has not moved.
    int scrolled() const { return area.verticalScrollBar()->value(); }
};

// Focus on an inner child counts too. isAncestorOf is false for the widget itself, hence the
// separate comparison, and with no focus widget in the application the answer is false.
bool hasFocusWithin(const QWidget *widget)
{
    const QWidget *focus = QApplication::focusWidget();
    return focus && (focus == widget || widget->isAncestorOf(focus));
}

} // namespace

// Each test that turns the wheel keeps a WheelGuard on the stack, made before the widgets. It then
// settles the focus, reads the value, turns the wheel and compares.
class TestWheelGuard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // One row per kind. The other _data slots call this one, as Qt Test looks for a table under
    // each test's own name.
    void unfocusedValueLetsThePanelScroll_data()
    {
        QTest::addColumn<QString>("kind");
        for (const QString &kind : valueKinds())
            QTest::newRow(qPrintable(kind)) << kind;
    }

    void unfocusedValueLetsThePanelScroll()
    {
        QFETCH(QString, kind);
        WheelGuard guard;
        ScrolledPanel panel(kind);
        QVERIFY(panel.open());
        const QString before = panel.value.read();

        // Three notches towards the user, the pointer held over the value.
        QVERIFY(turnWheel(panel.value.widget, -3));

        // An unchanged value alone would also fit a wheel event that was swallowed; the movement
        // shows that it reached the panel.
        QVERIFY(panel.scrolled() > 0);
        QCOMPARE(panel.value.read(), before);
        QVERIFY(!hasFocusWithin(panel.value.widget));
        QVERIFY(panel.field->hasFocus());
    }

    void focusedValueTakesTheWheel_data() { unfocusedValueLetsThePanelScroll_data(); }

    void focusedValueTakesTheWheel()
    {
        QFETCH(QString, kind);
        WheelGuard guard;
        ScrolledPanel panel(kind);
        QVERIFY(panel.open());
        panel.value.widget->setFocus(Qt::MouseFocusReason);
        QVERIFY(hasFocusWithin(panel.value.widget));
        const QString before = panel.value.read();

        QVERIFY(turnWheel(panel.value.widget, -1));

        QVERIFY(panel.value.read() != before);
        // The panel starts at 0, so staying there shows that the value widget kept the event to
        // itself.
        QCOMPARE(panel.scrolled(), 0);
    }

    void wheelNoLongerGivesFocus_data() { unfocusedValueLetsThePanelScroll_data(); }

    void wheelNoLongerGivesFocus()
    {
        QFETCH(QString, kind);
        WheelGuard guard;
        ScrolledPanel panel(kind);
        QVERIFY(panel.open());
        const Qt::FocusPolicy policy = panel.value.widget->focusPolicy();
        // WheelFocus includes the StrongFocus bits: 15 & 11 is still 11. The mask below would
        // therefore pass for it too, and only both checks together show that just the wheel's part
        // is gone.
        QVERIFY(policy != Qt::WheelFocus);
        // Still reached by a click and by Tab.
        QCOMPARE(policy & Qt::StrongFocus, Qt::StrongFocus);
        // Sent to the window, the key goes to whichever widget has the focus. That is the field,
        // and the value widget follows it in tab order because it was created next.
        QTest::keyClick(panel.area.windowHandle(), Qt::Key_Tab);
        QVERIFY(hasFocusWithin(panel.value.widget));
    }

    void dialogValuesWaitForFocus_data() { unfocusedValueLetsThePanelScroll_data(); }

    // No panel scrolls here, so the test relies on value and focus alone.
    void dialogValuesWaitForFocus()
    {
        QFETCH(QString, kind);
        WheelGuard guard;
        QDialog dialog;
        auto *layout = new QVBoxLayout(&dialog);
        auto *field = new QLineEdit(&dialog);
        layout->addWidget(field);
        const Value value = makeValue(kind, &dialog);
        layout->addWidget(value.widget);
        dialog.show();
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        field->setFocus(Qt::MouseFocusReason);
        QVERIFY(value.widget->focusPolicy() != Qt::WheelFocus);
        const QString before = value.read();

        QVERIFY(turnWheel(value.widget, -2));
        QCOMPARE(value.read(), before);
        QVERIFY(field->hasFocus());

        value.widget->setFocus(Qt::MouseFocusReason);
        // Same widget and same guard as before; only the focus differs, so it alone decides
        // whether the value changes.
        QVERIFY(turnWheel(value.widget, -1));
        QVERIFY(value.read() != before);
    }

    void valuesElsewhereKeepQtsWays()
    {
        // A tool bar's combo box lies in no panel that scrolls: the wheel
        // still picks its entries there.
        WheelGuard guard;
        QWidget bar;
        auto *layout = new QVBoxLayout(&bar);
        auto *field = new QLineEdit(&bar);
        layout->addWidget(field);
        const Value value = makeValue(QStringLiteral("combo box"), &bar);
        layout->addWidget(value.widget);
        bar.show();
        bar.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&bar));
        // Keeps the focus off the combo box, so the change below cannot come from focus it already
        // had.
        field->setFocus(Qt::MouseFocusReason);
        QVERIFY(!WheelGuard::isGuarded(value.widget));
        const QString before = value.read();
        QVERIFY(turnWheel(value.widget, -1));
        QVERIFY(value.read() != before);
    }

    // No WheelGuard object exists here: the static isGuarded is asked directly about class and
    // place.
    void guardedWidgetsAreTold()
    {
        QScrollArea area;
        auto *content = new QWidget;
        auto *combo = new QComboBox(content);
        auto *slider = new QSlider(content);
        auto *bar = new QScrollBar(content);
        auto *field = new QLineEdit(content);
        // Needed before the checks, since the content has no parent until now and its children
        // would not lie in a scroll area.
        area.setWidget(content);
        QVERIFY(WheelGuard::isGuarded(combo));
        QVERIFY(WheelGuard::isGuarded(slider));
        // A scroll bar shares the base class QAbstractSlider with the slider, so that class alone
        // must not decide.
        QVERIFY(!WheelGuard::isGuarded(bar));
        QVERIFY(!WheelGuard::isGuarded(field));
        QVERIFY(!WheelGuard::isGuarded(nullptr));
        // Same class as the guarded combo box above but without a parent, which shows that the
        // surroundings count.
        QComboBox alone;
        QVERIFY(!WheelGuard::isGuarded(&alone));
    }
};

PK_TEST_CLASS(TestWheelGuard)
#include "tst_wheelguard.moc"
