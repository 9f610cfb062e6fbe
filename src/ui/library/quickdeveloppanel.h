// The Library's quick develop section: a develop preset, a white balance,
// automatic tone, relative steps of eight basic adjustments and a full reset
// for the photos the Library's commands act on.
#pragma once

#include <QWidget>

class QComboBox;
class QPushButton;

namespace pk::ui {

class LibraryCore;

// Every action is a controller command (the controller is not owned) on the
// target photos; the panel reads the active photo's stored settings only to
// show its white-balance mode. The white-balance combo follows every
// selection and develop change; the preset list is read at construction and
// on context changes only. Without a workspace, develop controller or
// active photo the whole panel is disabled. GUI thread only.
class QuickDevelopPanel : public QWidget
{
    Q_OBJECT

public:
    explicit QuickDevelopPanel(LibraryCore *core, QWidget *parent = nullptr);
    ~QuickDevelopPanel() override;

    // Refills the preset combo: "Choose a preset…", then the develop
    // presets, each group after a separator.
    void reloadPresets();
    // Shows the active photo's white-balance mode ("As Shot" for a mode the
    // combo lacks) and enables or disables the panel.
    void syncWhiteBalance();

    QComboBox *presetCombo() const { return m_presets; }
    QComboBox *whiteBalanceCombo() const { return m_whiteBalance; }

private:
    LibraryCore *m_core = nullptr;
    QComboBox *m_presets = nullptr;
    QComboBox *m_whiteBalance = nullptr;
    QPushButton *m_autoTone = nullptr;
    QPushButton *m_resetAll = nullptr;
    bool m_updating = false;
};

} // namespace pk::ui
