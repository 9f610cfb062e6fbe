// Binds a panel's controls to the values they edit: each control reads its
// value through a getter when the panel refreshes and writes the user's
// change through a setter, followed by the panel's one change reaction.
#pragma once

#include <QComboBox>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSignalBlocker>
#include <QString>
#include <QStringList>

#include <functional>
#include <type_traits>
#include <utility>

class QCheckBox;

namespace pk::ui {

class SliderRow;

// How a new slider row of a panel looks: its range, decimals, arrow-key
// step, unit suffix and the width of its value field.
struct SliderLook
{
    double minimum = 0.0;
    double maximum = 1.0;
    int decimals = 0;
    double step = 1.0;
    QString suffix;
    int valueWidth = 56;
};

// One binder per panel. A bound control shows its getter's value on
// refresh(), with its signals blocked and the binder marked as refreshing,
// so a refresh is never taken for a user change; a user change calls the
// setter once and then the changed function given to the constructor.
// Refreshers run in the order they were bound; extra ones (enabling rows,
// refilling a list) join the same order through onRefresh. The binder does
// not own the controls; a control that is gone is skipped. GUI thread only.
class PanelBinder
{
public:
    // owner scopes the connections; changed runs after every setter.
    PanelBinder(QObject *owner, std::function<void()> changed);

    // The generic form: signal is the control's user-change signal, show
    // puts a value into the control. A combo box's index -1 (no current
    // item) is no change.
    template <typename Control, typename Value, typename Signal, typename Show>
    Control *bind(Control *control, Signal signal, Show show, std::function<Value()> getter,
                  std::function<void(Value)> setter)
    {
        QObject::connect(control, signal, m_owner, [this, setter](const Value &value) {
            if (m_refreshing || !accepts<Control>(value))
                return;
            setter(value);
            if (m_changed)
                m_changed();
        });
        QPointer<Control> guarded(control);
        m_refreshers.append([guarded, show, getter] {
            if (!guarded)
                return;
            const QSignalBlocker blocker(guarded.data());
            std::invoke(show, guarded.data(), getter());
        });
        return control;
    }

    // A value held in a member of a model object: reads and writes
    // model->*field.
    template <typename Control, typename Model, typename Value, typename Signal, typename Show>
    Control *bindMember(Control *control, Signal signal, Show show, Model *model, Value Model::*field)
    {
        return bind<Control, Value>(
            control, signal, show, [model, field] { return model->*field; },
            [model, field](Value value) { model->*field = value; });
    }

    // The kit's controls: a check box's checked state, a slider row's value
    // and a combo box's current index (a change to no item, -1, is ignored).
    QCheckBox *check(QCheckBox *box, std::function<bool()> getter, std::function<void(bool)> setter);
    SliderRow *slider(SliderRow *row, std::function<double()> getter, std::function<void(double)> setter);
    QComboBox *combo(QComboBox *combo, std::function<int()> getter, std::function<void(int)> setter);

    template <typename Model>
    QCheckBox *check(QCheckBox *box, Model *model, bool Model::*field)
    {
        return check(box, [model, field] { return model->*field; }, [model, field](bool on) { model->*field = on; });
    }
    template <typename Model>
    SliderRow *slider(SliderRow *row, Model *model, double Model::*field)
    {
        return slider(row, [model, field] { return model->*field; },
                      [model, field](double value) { model->*field = value; });
    }
    template <typename Model>
    QComboBox *combo(QComboBox *box, Model *model, int Model::*field)
    {
        return combo(box, [model, field] { return model->*field; },
                     [model, field](int index) { model->*field = index; });
    }

    // The kit's controls made and bound in one call: a check box with its
    // label, a slider row with its label and look, a combo box with its
    // items; each gets the object name given. The binder does not parent
    // them; the panel's layout does.
    QCheckBox *newCheck(const QString &objectName, const QString &label, std::function<bool()> getter,
                        std::function<void(bool)> setter);
    SliderRow *newSlider(const QString &objectName, const QString &label, const SliderLook &look,
                         std::function<double()> getter, std::function<void(double)> setter);
    QComboBox *newCombo(const QString &objectName, const QStringList &items, std::function<int()> getter,
                        std::function<void(int)> setter);
    template <typename Model>
    QCheckBox *newCheck(const QString &objectName, const QString &label, Model *model, bool Model::*field)
    {
        return newCheck(objectName, label, [model, field] { return model->*field; },
                        [model, field](bool on) { model->*field = on; });
    }
    template <typename Model>
    SliderRow *newSlider(const QString &objectName, const QString &label, const SliderLook &look, Model *model,
                         double Model::*field)
    {
        return newSlider(objectName, label, look, [model, field] { return model->*field; },
                         [model, field](double value) { model->*field = value; });
    }
    // A slider row with its label, look and name, not bound: for a control
    // whose value needs its own show function (bind it with bind()).
    static SliderRow *makeSlider(const QString &objectName, const QString &label, const SliderLook &look);

    // Runs with every refresh, in bind order, while the binder is refreshing.
    void onRefresh(std::function<void()> refresher);

    // Makes every bound control show its value again; never calls a setter
    // or the changed function.
    void refresh();
    bool isRefreshing() const { return m_refreshing; }

private:
    // A combo box that is cleared or refilled reports index -1: no choice.
    template <typename Control, typename Value>
    static bool accepts(const Value &value)
    {
        if constexpr (std::is_base_of_v<QComboBox, Control> && std::is_same_v<Value, int>)
            return value >= 0;
        else
            return true;
    }

    QObject *m_owner;
    std::function<void()> m_changed;
    QList<std::function<void()>> m_refreshers;
    bool m_refreshing = false;
};

} // namespace pk::ui
