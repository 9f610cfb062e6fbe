// The panel binder: a bound control follows its getter on refresh, writes a
// user change through its setter exactly once, runs the change reaction once,
// and never takes its own refresh for a user change.
#include "testmain.h"

#include "ui/widgets/panelbinder.h"
#include "ui/widgets/sliderrow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTest>

#include <memory>

using pk::ui::PanelBinder;
using pk::ui::SliderRow;

namespace {

// Plain values without any change signal, so a control can learn of a new value only through a
// refresh.
struct Model
{
    bool on = false;
    double amount = 0.0;
    int choice = 0;
};

// A panel as the modules build one: the change reaction refreshes the whole
// panel, as their change cycles do.
struct Panel
{
    // The reaction captures this and calls the binder that is just being built. That works because
    // it first runs on a user change, long after construction.
    Panel()
        : binder(&owner, [this] {
            // Counted before the refresh. If the refresh were taken for a user change, the
            // reaction would start again from inside itself and the count would pass 1.
            ++changes;
            binder.refresh();
        })
    {
        // The bind calls hand back the control they were given, so it can be made, bound and kept
        // in one statement. The check box is bound to a member of the model directly and so has no
        // write counter.
        box = binder.check(new QCheckBox(QStringLiteral("On"), &widget), &model, &Model::on);
        auto *row = new SliderRow(QStringLiteral("Amount"), &widget);
        row->setRange(0.0, 10.0);
        slider = binder.slider(
            row, [this] { return model.amount; },
            [this](double value) {
                ++amountWrites;
                model.amount = value;
            });
        auto *menu = new QComboBox(&widget);
        menu->addItems({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
        combo = binder.combo(
            menu, [this] { return model.choice; },
            [this](int index) {
                ++choiceWrites;
                model.choice = index;
            });
        // Runs once in each refresh, which makes this the counter of refreshes, whether started by
        // a test or by the change reaction.
        binder.onRefresh([this] { ++extraRefreshes; });
    }

    QObject owner;
    QWidget widget;
    Model model;
    int changes = 0;
    int amountWrites = 0;
    int choiceWrites = 0;
    int extraRefreshes = 0;
    // Members are destroyed in reverse order, so the binder goes before the model, the widgets and
    // the owner it was given.
    PanelBinder binder;
    // These three pointers do not own anything: the controls are children of the widget, which
    // deletes them.
    QCheckBox *box = nullptr;
    SliderRow *slider = nullptr;
    QComboBox *combo = nullptr;
};

} // namespace

class TestPanelBinder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Changes the model behind the controls' back and refreshes once. The controls really move,
    // from off, 0 and index 0, so their change signals have to be held back from the setters and
    // the reaction.
    void refreshShowsTheModelWithoutWriting()
    {
        Panel p;
        p.model = Model{true, 7.0, 2};
        p.binder.refresh();
        QCOMPARE(p.box->isChecked(), true);
        QCOMPARE(p.slider->value(), 7.0);
        QCOMPARE(p.combo->currentIndex(), 2);
        QCOMPARE(p.extraRefreshes, 1);
        QCOMPARE(p.changes, 0);
        QCOMPARE(p.amountWrites, 0);
        QCOMPARE(p.choiceWrites, 0);
        QVERIFY(!p.binder.isRefreshing());
    }

    void oneUserChangeIsOneWrite_data()
    {
        QTest::addColumn<QString>("control");
        QTest::newRow("check box clicked") << QStringLiteral("check");
        QTest::newRow("slider row stepped by a key") << QStringLiteral("slider");
        QTest::newRow("combo box chosen") << QStringLiteral("combo");
    }
    // Each row gets a fresh panel and changes one control; the common checks at the end then prove
    // that the other two still agree with the model.
    void oneUserChangeIsOneWrite()
    {
        QFETCH(QString, control);
        Panel p;
        p.binder.refresh();
        p.widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&p.widget));
        if (control == QLatin1String("check")) {
            QTest::mouseClick(p.box, Qt::LeftButton, {}, p.box->rect().center());
            QCOMPARE(p.model.on, true);
        } else if (control == QLatin1String("slider")) {
            p.slider->setFocus();
            QTest::keyClick(p.slider, Qt::Key_Right);
            QCOMPARE(p.amountWrites, 1);
            QVERIFY(p.model.amount > 0.0);
        } else {
            // Outside a refresh the binder treats an index set by code like a choice by the user,
            // so no popup has to be opened.
            p.combo->setCurrentIndex(1);
            QCOMPARE(p.choiceWrites, 1);
            QCOMPARE(p.model.choice, 1);
        }
        // The change reaction refreshed the panel once; nothing came back.
        QCOMPARE(p.changes, 1);
        // One refresh is the explicit call at the start and the second comes from the change
        // reaction.
        QCOMPARE(p.extraRefreshes, 2);
        QCOMPARE(p.box->isChecked(), p.model.on);
        QCOMPARE(p.slider->value(), p.model.amount);
        QCOMPARE(p.combo->currentIndex(), p.model.choice);
    }

    // Clearing the combo box moves its index from 0 to -1. That is no choice, and the setter must
    // not receive -1 as an index.
    void aComboWithNoItemIsNoChange()
    {
        Panel p;
        p.binder.refresh();
        p.combo->clear();
        QCOMPARE(p.choiceWrites, 0);
        QCOMPARE(p.changes, 0);
    }

    // The kit's make-and-bind calls: each control gets its name, label or
    // items and look, and is bound like one bound by hand.
    void madeControlsCarryTheirNameAndLookAndAreBound()
    {
        QObject owner;
        Model model{true, 2.5, 1};
        int changes = 0;
        // This reaction counts and does not refresh, so the final total of 2 is one for the check
        // box and one for the combo box.
        PanelBinder binder(&owner, [&changes] { ++changes; });
        QCheckBox *box = binder.newCheck(QStringLiteral("panel.on"), QStringLiteral("On"), &model, &Model::on);
        SliderRow *row = binder.newSlider(QStringLiteral("panel.amount"), QStringLiteral("Amount"),
                                          pk::ui::SliderLook{-5.0, 5.0, 1, 0.5, QStringLiteral(" pt"), 60}, &model,
                                          &Model::amount);
        QComboBox *combo = binder.newCombo(
            QStringLiteral("panel.choice"), {QStringLiteral("A"), QStringLiteral("B")},
            [&model] { return model.choice; }, [&model](int index) { model.choice = index; });
        // The made controls have no parent here, so the test owns them. Declared after the binder
        // and the model, the array deletes them first.
        const std::unique_ptr<QWidget> owned[] = {std::unique_ptr<QWidget>(box), std::unique_ptr<QWidget>(row),
                                                  std::unique_ptr<QWidget>(combo)};
        QCOMPARE(box->objectName(), QStringLiteral("panel.on"));
        QCOMPARE(box->text(), QStringLiteral("On"));
        QCOMPARE(row->objectName(), QStringLiteral("panel.amount"));
        QCOMPARE(row->label(), QStringLiteral("Amount"));
        QCOMPARE(row->minimum(), -5.0);
        QCOMPARE(row->maximum(), 5.0);
        QCOMPARE(row->decimals(), 1);
        QCOMPARE(row->step(), 0.5);
        QCOMPARE(combo->objectName(), QStringLiteral("panel.choice"));
        QCOMPARE(combo->count(), 2);

        binder.refresh();
        QCOMPARE(box->isChecked(), true);
        QCOMPARE(row->value(), 2.5);
        QCOMPARE(combo->currentIndex(), 1);
        QCOMPARE(changes, 0);

        box->setChecked(false);
        combo->setCurrentIndex(0);
        QCOMPARE(model.on, false);
        QCOMPARE(model.choice, 0);
        QCOMPARE(changes, 2);
    }

    void aRefreshThatMovesAnotherControlWritesNothing()
    {
        Panel p;
        // A refresher that changes a bound control without blocking its
        // signals, as a refill of a list does.
        p.binder.onRefresh([&p] { p.combo->setCurrentIndex(2); });
        p.binder.refresh();
        QCOMPARE(p.combo->currentIndex(), 2);
        QCOMPARE(p.choiceWrites, 0);
        QCOMPARE(p.model.choice, 0);
        QCOMPARE(p.changes, 0);
    }
};

PK_TEST_CLASS(TestPanelBinder)
#include "tst_panelbinder.moc"
