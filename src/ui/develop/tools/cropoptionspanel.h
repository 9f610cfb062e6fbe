// The crop tool's options: aspect presets and lock, the angle and the level
// line, the composition guide, the constraint to the picture, quarter turns,
// flips, Reset and Done.
#pragma once

#include <QPointer>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QPushButton;
class QToolButton;

namespace pk::ui {

class CropTool;
class SliderRow;

// The widget CropTool::optionsPanel returns ("develop.cropOptions"). Every
// control calls one of the tool's operations on a user action only (clicked,
// activated, the slider's own change signal); sync shows the tool's state in
// the controls and never reaches those handlers. The tool is watched: once
// it is gone the controls do nothing. Once the Angle row's value editor is
// closed by a key (Return or Enter commit it, Escape drops it), the
// keyboard goes back to the tool's view, so the next Return applies the
// crop instead of opening the editor again and the next Escape cancels it.
// GUI thread only.
class CropOptionsPanel : public QWidget
{
    Q_OBJECT
public:
    explicit CropOptionsPanel(CropTool *tool, QWidget *parent = nullptr);

    // Shows the tool's angle, lock, level mode, constraint, guide and aspect preset.
    void sync();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QToolButton *toolButton(const QString &icon, const QString &tooltip);

    QPointer<CropTool> m_tool;
    QComboBox *m_aspect = nullptr;
    QToolButton *m_lock = nullptr;
    SliderRow *m_angle = nullptr;
    QToolButton *m_level = nullptr;
    QComboBox *m_guide = nullptr;
    QCheckBox *m_constrain = nullptr;
    QPushButton *m_reset = nullptr;
    QPushButton *m_done = nullptr;
    // Set by Return, Enter or Escape in the Angle row's editor, until the
    // row takes the focus back from it or opens the next editor.
    bool m_angleClosedByKey = false;
};

} // namespace pk::ui
