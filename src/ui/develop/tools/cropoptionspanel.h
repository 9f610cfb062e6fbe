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
// it is gone the controls do nothing. GUI thread only.
class CropOptionsPanel : public QWidget
{
    Q_OBJECT
public:
    explicit CropOptionsPanel(CropTool *tool, QWidget *parent = nullptr);

    // Shows the tool's angle, lock, level mode, constraint, guide and aspect preset.
    void sync();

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
};

} // namespace pk::ui
