// The panel binder: the kit's three control kinds and the guarded refresh.
#include "ui/widgets/panelbinder.h"

#include "ui/widgets/sliderrow.h"

#include <QCheckBox>
#include <QComboBox>

namespace pk::ui {

// owner serves as the context object of the connections made in bind(), so they end with it. Their
// handlers capture this binder, so it has to live as long as a bound control can still signal.
PanelBinder::PanelBinder(QObject *owner, std::function<void()> changed)
    : m_owner(owner)
    , m_changed(std::move(changed))
{
}

QCheckBox *PanelBinder::check(QCheckBox *box, std::function<bool()> getter, std::function<void(bool)> setter)
{
    // The getter does not run here; the box keeps its present state until the next refresh().
    return bind<QCheckBox, bool>(box, &QCheckBox::toggled, &QCheckBox::setChecked, std::move(getter),
                                 std::move(setter));
}

SliderRow *PanelBinder::slider(SliderRow *row, std::function<double()> getter, std::function<void(double)> setter)
{
    return bind<SliderRow, double>(row, &SliderRow::valueChanged, &SliderRow::setValue, std::move(getter),
                                   std::move(setter));
}

QComboBox *PanelBinder::combo(QComboBox *combo, std::function<int()> getter, std::function<void(int)> setter)
{
    bind<QComboBox, int>(combo, &QComboBox::currentIndexChanged, &QComboBox::setCurrentIndex, std::move(getter),
                         std::move(setter));
    return combo;
}

QCheckBox *PanelBinder::newCheck(const QString &objectName, const QString &label, std::function<bool()> getter,
                                 std::function<void(bool)> setter)
{
    auto *box = new QCheckBox(label);
    box->setObjectName(objectName);
    return check(box, std::move(getter), std::move(setter));
}

SliderRow *PanelBinder::makeSlider(const QString &objectName, const QString &label, const SliderLook &look)
{
    auto *row = new SliderRow(label);
    row->setObjectName(objectName);
    // Set before slider() connects the row, so a value change caused by the new range reaches no
    // setter.
    row->setRange(look.minimum, look.maximum);
    row->setDecimals(look.decimals);
    row->setStep(look.step);
    row->setSuffix(look.suffix);
    row->setValueWidth(look.valueWidth);
    return row;
}

SliderRow *PanelBinder::newSlider(const QString &objectName, const QString &label, const SliderLook &look,
                                  std::function<double()> getter, std::function<void(double)> setter)
{
    return slider(makeSlider(objectName, label, look), std::move(getter), std::move(setter));
}

QComboBox *PanelBinder::newCombo(const QString &objectName, const QStringList &items, std::function<int()> getter,
                                 std::function<void(int)> setter)
{
    auto *box = new QComboBox();
    box->setObjectName(objectName);
    // Filling an empty combo box moves its index from -1 to 0. No connection exists yet, so the
    // setter is not called with 0.
    box->addItems(items);
    return combo(box, std::move(getter), std::move(setter));
}

void PanelBinder::onRefresh(std::function<void()> refresher)
{
    m_refreshers.append(std::move(refresher));
}

void PanelBinder::refresh()
{
    // A refresher that leads back here returns at once, and the outer pass goes on with its flag
    // still set.
    if (m_refreshing)
        return;
    // bind() blocks only its own control's signals. The flag also covers onRefresh functions, such
    // as one refilling a combo box, because the handlers in bind() test it.
    m_refreshing = true;
    for (const std::function<void()> &refresher : std::as_const(m_refreshers))
        refresher();
    m_refreshing = false;
}

} // namespace pk::ui
