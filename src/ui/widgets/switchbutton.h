// A small on/off switch drawn as a pill with a round knob: the enable switch
// of panel sections and settings panels.
#pragma once

#include <QAbstractButton>

namespace pk::ui {

// Checkable and checked from the start; a click or Space toggles it with
// QAbstractButton's own signals. Paints from theme roles. GUI thread only.
class SwitchButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit SwitchButton(QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace pk::ui
