// The application style sheet: a fixed template whose "@role@" placeholders
// take the theme's colours and whose "@img-…@" placeholders take the paths of
// small themed images (check marks and spin-box arrows).
#include "ui/theme/theme.h"

#include <QColor>
#include <QString>

namespace pk::ui::Theme {

namespace {

// The last three QLabel rules are the style hooks other code relies on: a
// label drawn dimmed sets the dynamic property "dim" to true, a warning or an
// error sets "role" to "warning" or "error".
const char kTemplate[] =
    "\n"
    "QToolTip { color: @text@; background-color: @panelHeader@; border: 1px solid @borderLight@; padding: 3px 6px; }\n"
    "QMainWindow, QDialog { background-color: @window@; }\n"
    "QMainWindow::separator { background-color: @border@; width: 1px; height: 1px; }\n"
    "QMenuBar { background-color: @panelHeader@; border-bottom: 1px solid @border@; }\n"
    "QMenuBar::item { background: transparent; padding: 4px 8px; }\n"
    "QMenuBar::item:selected, QMenuBar::item:pressed { background-color: @hover@; }\n"
    "QMenu { background-color: @panel@; border: 1px solid @borderLight@; padding: 4px 0px; }\n"
    "QMenu::item { padding: 4px 24px 4px 24px; }\n"
    "QMenu::item:selected { background-color: @selection@; color: @selectionText@; }\n"
    "QMenu::item:disabled { color: @textDisabled@; }\n"
    "QMenu::separator { height: 1px; background-color: @borderLight@; margin: 4px 8px; }\n"
    "QMenu::indicator { width: 16px; height: 16px; left: 4px; }\n"
    "QMenu::indicator:checked { image: url(@img-check@); }\n"
    "QStatusBar { background-color: @panelHeader@; border-top: 1px solid @border@; }\n"
    "QStatusBar::item { border: none; }\n"
    "QToolBar { background-color: @panelHeader@; border: none; spacing: 4px; padding: 2px 4px; }\n"
    "QToolBar::separator { background-color: @borderLight@; width: 1px; margin: 4px 4px; }\n"
    "QPushButton {\n"
    "    color: @text@; background-color: @panelHeader@; border: 1px solid @borderLight@; border-radius: 3px;\n"
    "    padding: 3px 12px; min-height: 16px;\n"
    "}\n"
    "QPushButton:hover { background-color: @hover@; color: @textBright@; }\n"
    "QPushButton:pressed, QPushButton:checked { background-color: @pressed@; }\n"
    "QPushButton:focus { border-color: @accent@; }\n"
    "QPushButton:default { border-color: @accent@; }\n"
    "QPushButton:disabled { color: @textDisabled@; border-color: @border@; }\n"
    "QToolButton { color: @text@; background: transparent; border: 1px solid transparent; border-radius: 3px; padding: 2px; }\n"
    "QToolButton:hover { background-color: @hover@; }\n"
    "QToolButton:pressed { background-color: @pressed@; }\n"
    "QToolButton:checked { background-color: @pressed@; border-color: @borderLight@; }\n"
    "QToolButton:focus { border-color: @accent@; }\n"
    "QToolButton:disabled { color: @textDisabled@; }\n"
    "QToolButton::menu-indicator { image: none; }\n"
    "QLineEdit, QPlainTextEdit, QTextEdit, QAbstractSpinBox {\n"
    "    color: @text@; background-color: @input@;\n"
    "    border: 1px solid @borderLight@; border-radius: 3px; padding: 2px 4px;\n"
    "    selection-background-color: @selection@; selection-color: @selectionText@;\n"
    "}\n"
    "QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QAbstractSpinBox:focus { border-color: @accent@; }\n"
    "QLineEdit:disabled, QPlainTextEdit:disabled, QTextEdit:disabled, QAbstractSpinBox:disabled { color: @textDisabled@; }\n"
    "QAbstractSpinBox::up-button, QAbstractSpinBox::down-button { border: none; background: transparent; width: 14px; }\n"
    "QAbstractSpinBox::up-arrow { image: url(@img-up@); width: 10px; height: 10px; }\n"
    "QAbstractSpinBox::down-arrow { image: url(@img-down@); width: 10px; height: 10px; }\n"
    "QComboBox {\n"
    "    color: @text@; background-color: @panelHeader@; border: 1px solid @borderLight@; border-radius: 3px;\n"
    "    padding: 2px 6px; min-height: 16px;\n"
    "}\n"
    "QComboBox:hover { background-color: @hover@; }\n"
    "QComboBox:focus { border-color: @accent@; }\n"
    "QComboBox:disabled { color: @textDisabled@; }\n"
    "QComboBox::drop-down { border: none; width: 18px; }\n"
    "QComboBox::down-arrow { image: url(@img-down@); width: 12px; height: 12px; }\n"
    "QComboBox QAbstractItemView {\n"
    "    background-color: @panel@; border: 1px solid @borderLight@;\n"
    "    selection-background-color: @selection@; selection-color: @selectionText@; outline: none;\n"
    "}\n"
    "QCheckBox, QRadioButton { color: @text@; spacing: 6px; }\n"
    "QCheckBox:disabled, QRadioButton:disabled { color: @textDisabled@; }\n"
    "QCheckBox::indicator, QRadioButton::indicator {\n"
    "    width: 13px; height: 13px; background-color: @input@;\n"
    "    border: 1px solid @borderLight@;\n"
    "}\n"
    "QCheckBox::indicator { border-radius: 2px; }\n"
    "QRadioButton::indicator { border-radius: 7px; }\n"
    "QCheckBox::indicator:hover, QRadioButton::indicator:hover { border-color: @accent@; }\n"
    "QCheckBox::indicator:focus, QRadioButton::indicator:focus { border-color: @accent@; }\n"
    "QCheckBox::indicator:checked { image: url(@img-check-accent@); background-color: @accent@; border-color: @accent@; }\n"
    "QRadioButton::indicator:checked { background-color: @accent@; border: 3px solid @input@; }\n"
    "QGroupBox { border: 1px solid @borderLight@; border-radius: 3px; margin-top: 8px; padding-top: 8px; }\n"
    "QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0px 4px; color: @textDim@; }\n"
    "QScrollBar:vertical { background: @panel@; width: 10px; margin: 0px; }\n"
    "QScrollBar:horizontal { background: @panel@; height: 10px; margin: 0px; }\n"
    "QScrollBar::handle:vertical { background: @borderLight@; min-height: 24px; border-radius: 3px; margin: 2px; }\n"
    "QScrollBar::handle:horizontal { background: @borderLight@; min-width: 24px; border-radius: 3px; margin: 2px; }\n"
    "QScrollBar::handle:hover { background: @textDim@; }\n"
    "QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; }\n"
    "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }\n"
    "QAbstractItemView {\n"
    "    color: @text@; background-color: @input@; alternate-background-color: @panel@;\n"
    "    border: 1px solid @border@; selection-background-color: @selection@; selection-color: @selectionText@; outline: none;\n"
    "}\n"
    "QTreeView::item, QListView::item { padding: 2px 0px; }\n"
    "QTreeView::item:hover, QListView::item:hover { background-color: @hover@; }\n"
    "QTreeView::item:selected, QListView::item:selected { background-color: @selection@; color: @selectionText@; }\n"
    "QHeaderView::section {\n"
    "    color: @textDim@; background-color: @panelHeader@; border: none;\n"
    "    border-right: 1px solid @border@; border-bottom: 1px solid @border@; padding: 3px 6px;\n"
    "}\n"
    "QTabWidget::pane { border: 1px solid @border@; }\n"
    "QTabBar::tab { color: @textDim@; background: transparent; padding: 4px 12px; border-bottom: 2px solid transparent; }\n"
    "QTabBar::tab:hover { color: @textBright@; }\n"
    "QTabBar::tab:selected { color: @text@; border-bottom-color: @accent@; }\n"
    "QSplitter::handle { background-color: @border@; }\n"
    "QSplitter::handle:horizontal { width: 1px; }\n"
    "QSplitter::handle:vertical { height: 1px; }\n"
    "QSplitter::handle:hover { background-color: @accent@; }\n"
    "QProgressBar {\n"
    "    background-color: @input@; border: 1px solid @border@; border-radius: 2px; text-align: center;\n"
    "    color: @text@; max-height: 10px;\n"
    "}\n"
    "QProgressBar::chunk { background-color: @accent@; border-radius: 1px; }\n"
    "QLabel { color: @text@; background: transparent; }\n"
    "QLabel:disabled { color: @textDisabled@; }\n"
    "QLabel[dim=\"true\"] { color: @textDim@; }\n"
    "QLabel[role=\"warning\"] { color: @warning@; }\n"
    "QLabel[role=\"error\"] { color: @error@; }\n"
    "QScrollArea { border: none; background: transparent; }\n";

// Ties one image placeholder of the template to the icon that is drawn for it. A new image in the
// template needs an entry in kImages as well, or its placeholder stays in the finished sheet as
// literal text.
struct ImagePlaceholder
{
    // Includes both "@" signs, and has to match the spelling inside the template's url(...)
    // exactly.
    const char *placeholder;
    // The icon's name, handed to themedImagePath; it is not a file path.
    const char *icon;
    // A role rather than a fixed colour, so the same entry serves the light and the dark sheet.
    ColorRole role;
    int size;
};

// The check mark appears twice because it sits on different grounds: in the text colour in menus,
// and in accentText on the accent-filled check box, at 13 to match that indicator's 13px sides.
// The one "chevron-down" image serves both the 12px combo-box arrow and the 10px spin-box arrow.
// The order of the entries does not matter, since the closing "@" keeps "@img-check@" from
// matching inside "@img-check-accent@".
constexpr ImagePlaceholder kImages[] = {
    {"@img-check@", "check", text, 16},
    {"@img-check-accent@", "check", accentText, 13},
    {"@img-up@", "chevron-up", textDim, 10},
    {"@img-down@", "chevron-down", textDim, 12},
};

} // namespace

// Builds the sheet in two passes over a fresh copy of the template, first the colours and then the
// images. The theme comes from the argument, not from a current setting, so either sheet can be
// built at any time. The result is only text: nothing is applied here, and a theme change needs a
// new call.
QString styleSheet(bool light)
{
    // Comes first because the image pass below draws on the compiled-in icons.
    ensureResources();
    // The template is plain ASCII, so each byte becomes one character. The replacements work on
    // this string, and the template itself stays unchanged for the next call.
    QString sheet = QString::fromLatin1(kTemplate);
    // Counts through the roles as integers, so ColorRole has to run from 0 to kRoleCount - 1
    // without gaps. A new role gets its placeholder from roleName with no change here, and a role
    // the template does not mention simply replaces nothing.
    for (int role = 0; role < kRoleCount; ++role) {
        // The "@" on both sides makes the match exact: "@text@" does not touch "@textDim@", and
        // "@border@" does not touch "@borderLight@". That is why the roles can be replaced in any
        // order.
        const QString placeholder = QLatin1Char('@') + QLatin1String(roleName(ColorRole(role)))
            + QLatin1Char('@');
        const QColor value = colorFor(ColorRole(role), light);
        // An opaque colour is written as #rrggbb. A translucent one needs the longer form, which
        // puts the alpha first: red with alpha 128 becomes #80ff0000. Using the short form for
        // both would silently make translucent colours solid.
        sheet.replace(placeholder,
                      value.name(value.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb));
    }
    // Runs after the colour pass, so the paths put in here are not searched for colour
    // placeholders.
    for (const ImagePlaceholder &image : kImages) {
        // Gets the same light argument as the colours above, so the images and the rules around
        // them belong to one theme.
        const QString path = themedImagePath(QLatin1String(image.icon), image.role, light, image.size);
        const QString placeholder = QLatin1String(image.placeholder);
        // Decided for each image on its own: if the path for "@img-up@" is empty, "image:
        // url(@img-up@)" becomes "image: none" and the other images are unaffected. The
        // surrounding url(...) is replaced too, since "url(none)" would name a file called none.
        if (path.isEmpty()) {
            // Nowhere to write the image: the rule draws no image rather than
            // pointing at a path built from nothing.
            sheet.replace(QLatin1String("url(") + placeholder + QLatin1Char(')'),
                          QStringLiteral("none"));
        } else {
            // Replaces every occurrence, so both rules that use "@img-down@" get the same file.
            // The path stands without quotes between the parentheses of url(...), which stay in
            // place.
            sheet.replace(placeholder, path);
        }
    }
    return sheet;
}

} // namespace pk::ui::Theme
