// The four collapsible panels around the main window's centre.
#pragma once

#include <array>
#include <cstddef>

namespace pk::ui {

// The values are the panel numbers of MainWindow::isPanelExpanded(int) and
// setPanelExpanded(int, bool), in the order of the actions "app.toggleTop",
// "app.toggleFilmstrip", "app.toggleLeft" and "app.toggleRight".
enum class WindowPanel
{
    TopBar = 0,
    Filmstrip = 1,
    Left = 2,
    Right = 3
};
inline constexpr std::array<WindowPanel, 4> kWindowPanels = {WindowPanel::TopBar, WindowPanel::Filmstrip,
                                                             WindowPanel::Left, WindowPanel::Right};

// Where a panel stands in per-panel tables.
constexpr std::size_t panelIndex(WindowPanel panel)
{
    return std::size_t(panel);
}

} // namespace pk::ui
