// The window program's look: 42 colour roles in a dark and a light variant,
// the base fonts, the colour labels, and the application-wide style, palette
// and style sheet, with a notifier that tells widgets to repaint afterwards.
#pragma once

#include <QObject>

class QApplication;
class QColor;
class QFont;
class QString;
class QWidget;

namespace pk::ui {

// Emits changed() at the end of every Theme::apply. One instance per process,
// created on first use without a parent and kept until the process ends.
class ThemeNotifier : public QObject
{
    Q_OBJECT
public:
    static ThemeNotifier *instance();

Q_SIGNALS:
    void changed();

private:
    ThemeNotifier() = default;
};

// Free functions of the theme. GUI thread only; the current-theme flag, the
// resource flag and the image folder are process-wide values without locks.
// Texts use the translation context "pk::ui::Theme".
namespace Theme {

// The colour roles; the value is the row of the role table. The enumerator
// names are the role names used in style-sheet placeholders and image names.
enum ColorRole : int {
    window = 0,
    panel,
    panelHeader,
    canvas,
    input,
    text,
    textDim,
    textBright,
    textDisabled,
    accent,
    accentText,
    selection,
    selectionText,
    border,
    borderLight,
    hover,
    pressed,
    gridBackground,
    gridCell,
    gridCellSelected,
    gridCellActive,
    labelRed,
    labelYellow,
    labelGreen,
    labelBlue,
    labelPurple,
    flagPick,
    flagReject,
    star,
    histogramBackground,
    histogramRed,
    histogramGreen,
    histogramBlue,
    histogramLuma,
    sliderGroove,
    sliderHandle,
    warning,
    error,
    success,
    toastBackground,
    toastText,
    // Marks (stars, flags) and text painted on a grid cell whose colour is
    // light: dark enough to stand out against each light cell shade.
    gridCellMark,
};

inline constexpr int kRoleCount = 42;

// The ASCII name of a role ("panelHeader"); empty outside 0 to 41.
const char *roleName(ColorRole role);

// Applies a theme to the whole application: registers the resource, sets the
// current-theme flag, the Fusion style (kept as it is when Fusion is missing),
// the base font, the palette and the style sheet, then emits
// ThemeNotifier::changed. May run any number of times.
void apply(QApplication &application, bool light);
// The same with another base font (the smaller panel font). The font is set
// before the style sheet: widgets that a sheet styles keep the application
// font they had when the sheet was applied, so a font set afterwards would
// not reach the widgets already made.
void apply(QApplication &application, bool light, const QFont &baseFont);

// Whether the light theme is in force (false until apply first runs).
bool isLight();

// The role's colour in the theme in force; an invalid QColor outside 0 to 41.
QColor color(ColorRole role);
// The role's light or dark colour whatever theme is in force; invalid outside 0 to 41.
QColor colorFor(ColorRole role, bool light);

// "Segoe UI" at 9 points (fontconfig substitutes the system's sans-serif when
// it is missing); the same at weight 600; the same at 8 points.
QFont font();
QFont boldFont();
QFont smallFont();

// Colour of label 1 (red) to 5 (purple) in the theme in force; invalid otherwise.
QColor labelColor(int label);
// Translated name of label 1 to 5; "None" for any other value.
QString labelName(int label);

ThemeNotifier *notifier();

// Connects ThemeNotifier::changed to the widget's update(); the connection
// ends with the widget. Does nothing for null.
void repaintOnChange(QWidget *widget);

// Registers the compiled-in icons (":/pk/") once per process.
void ensureResources();

// The application style sheet of a theme: the template with every role and
// image placeholder replaced. An image that cannot be written anywhere makes
// its whole url(...) read "none".
QString styleSheet(bool light);

// Path of a PNG showing the icon in the role's colour at size pixels, with an
// "@2x" sibling at twice the size; rendered once per process and reused. The
// images live in a temporary folder until the application object is
// destroyed, else under the cache location's "theme" folder; an empty text
// when neither folder could be made.
QString themedImagePath(const QString &iconName, ColorRole role, bool light, int size);

} // namespace Theme

} // namespace pk::ui
