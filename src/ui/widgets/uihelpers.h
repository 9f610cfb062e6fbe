// Small helpers every window layer shares: byte counts as text, a widget
// background that follows the theme, the dimmed caption label and texts from
// data made safe for buttons and menus.
#pragma once

#include "ui/theme/theme.h"

#include <QtGlobal>

class QLabel;
class QString;
class QWidget;

namespace pk::ui {

// A byte count in the default locale's traditional data-size format with one
// decimal: powers of 1024 with kB, MB, GB and so on, plain bytes below 1024
// ("1,023 bytes", "1.5 kB" in en_US).
QString formatDataSize(qint64 bytes);

// Gives a widget's palette the Window brush of a theme colour role. A widget
// turns on autoFillBackground, calls a copy once, and connects
// ThemeNotifier::changed to another copy with itself as context, so the
// background follows every theme change. Calling it on a null widget does
// nothing.
struct applyThemeBackground
{
    QWidget *widget = nullptr;
    Theme::ColorRole role = Theme::window;

    void operator()() const;
};

// A new label with the text and parent whose dynamic property "dim" is true;
// the application style sheet draws it in the dimmed text colour.
QLabel *makeDimLabel(const QString &text, QWidget *parent);

// A text that comes from data (a name the user gave, a path, a group label)
// as a button, check box, action or menu text: every "&" doubled, so that it
// shows as written and never marks a mnemonic. Texts written in the code keep
// their own "&" markers and do not go through it.
QString escapeMnemonics(const QString &text);

} // namespace pk::ui
