// The colour roles, fonts and label colours of the theme, and applying a
// theme to the application (style, font, palette, style sheet).
#include "ui/theme/theme.h"

#include <QApplication>
#include <QColor>
#include <QCoreApplication>
#include <QFont>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

// Registration needs the resource's init function at global scope: the
// macro declares it in the namespace it stands in.
static void registerPkUiResource()
{
    Q_INIT_RESOURCE(pk_ui);
}

namespace pk::ui {

ThemeNotifier *ThemeNotifier::instance()
{
    // The object is never deleted, so no static destructor takes a QObject down after the
    // application object has gone.
    static ThemeNotifier *const notifier = new ThemeNotifier;
    return notifier;
}

namespace Theme {

namespace {

// One row of the role table. Both colours are written 0xAARRGGBB, so 0xf0141414 is a dark grey
// with alpha 0xf0 (240 of 255).
struct RoleRow
{
    const char *name;
    QRgb dark;
    QRgb light;
};

// Row index = ColorRole value. Every colour is opaque except toastBackground.
constexpr RoleRow kRoles[kRoleCount] = {
    {"window", 0xff2b2b2b, 0xfff0f0f0},
    {"panel", 0xff333333, 0xffe6e6e6},
    {"panelHeader", 0xff3d3d3d, 0xffd6d6d6},
    {"canvas", 0xff5e5e5e, 0xff9a9a9a},
    {"input", 0xff1f1f1f, 0xffffffff},
    {"text", 0xffd6d6d6, 0xff1e1e1e},
    {"textDim", 0xff9c9c9c, 0xff5c5c5c},
    {"textBright", 0xffffffff, 0xff000000},
    {"textDisabled", 0xff6a6a6a, 0xffa0a0a0},
    {"accent", 0xff3a8fd6, 0xff1f74c4},
    {"accentText", 0xffffffff, 0xffffffff},
    {"selection", 0xff2c68a0, 0xffa9cff2},
    {"selectionText", 0xffffffff, 0xff000000},
    {"border", 0xff1c1c1c, 0xffb0b0b0},
    {"borderLight", 0xff585858, 0xffbebebe},
    {"hover", 0xff484848, 0xffdadada},
    {"pressed", 0xff262626, 0xffc4c4c4},
    {"gridBackground", 0xff3a3a3a, 0xffc2c2c2},
    {"gridCell", 0xff555555, 0xffcfcfcf},
    {"gridCellSelected", 0xff7a7a7a, 0xffe9e9e9},
    {"gridCellActive", 0xff9c9c9c, 0xffffffff},
    {"labelRed", 0xffd9453d, 0xffd9453d},
    {"labelYellow", 0xffe3c52d, 0xffdcb81a},
    {"labelGreen", 0xff4caf50, 0xff3f9e44},
    {"labelBlue", 0xff3d7fd9, 0xff3d7fd9},
    {"labelPurple", 0xff9b59d0, 0xff9b59d0},
    {"flagPick", 0xfff2f2f2, 0xff1e1e1e},
    {"flagReject", 0xffd0544c, 0xffc23b33},
    {"star", 0xffe8e8e8, 0xff3a3a3a},
    {"histogramBackground", 0xff1e1e1e, 0xff2a2a2a},
    {"histogramRed", 0xffd8463c, 0xffd8463c},
    {"histogramGreen", 0xff3db54c, 0xff3db54c},
    {"histogramBlue", 0xff3f6fe0, 0xff3f6fe0},
    {"histogramLuma", 0xffb4b4b4, 0xffb4b4b4},
    {"sliderGroove", 0xff1a1a1a, 0xffb4b4b4},
    {"sliderHandle", 0xffcfcfcf, 0xff4a4a4a},
    {"warning", 0xffe0a030, 0xffb87400},
    {"error", 0xffd64545, 0xffc23030},
    {"success", 0xff4caf50, 0xff2e8b34},
    {"toastBackground", 0xf0141414, 0xf0323232},
    {"toastText", 0xfff2f2f2, 0xfff2f2f2},
    {"gridCellMark", 0xff3a3a3a, 0xff3a3a3a},
};

// Written only by apply. color() reads it on each call, so code that asks for its colours while
// painting follows a theme change, while a stored QColor keeps the old theme's value.
bool g_light = false;
bool g_resourceRegistered = false;

// ColorRole has int as its fixed underlying type, so a cast can give it a value with no row. This
// check has to come before any index into kRoles.
bool validRole(ColorRole role)
{
    return role >= 0 && role < kRoleCount;
}

struct PaletteRow
{
    QPalette::ColorRole palette;
    ColorRole theme;
};

// Which theme role fills each palette role. Several palette roles may share one theme role: Light
// and Mid both take borderLight. The disabled text colours are not here, because apply sets them
// after this table.
constexpr PaletteRow kPaletteMap[] = {
    {QPalette::Window, window},
    {QPalette::WindowText, text},
    {QPalette::Base, input},
    {QPalette::AlternateBase, panel},
    {QPalette::Text, text},
    {QPalette::Button, panelHeader},
    {QPalette::ButtonText, text},
    {QPalette::BrightText, textBright},
    {QPalette::ToolTipBase, panelHeader},
    {QPalette::ToolTipText, text},
    {QPalette::Highlight, selection},
    {QPalette::HighlightedText, selectionText},
    {QPalette::Link, accent},
    {QPalette::PlaceholderText, textDisabled},
    {QPalette::Light, borderLight},
    {QPalette::Midlight, hover},
    {QPalette::Mid, borderLight},
    {QPalette::Dark, border},
    {QPalette::Shadow, border},
};

} // namespace

// The result points to a string literal, so callers need not free it. A bad role gives an empty
// string, not null, and themedImagePath can wrap it in a QLatin1String either way.
const char *roleName(ColorRole role)
{
    return validRole(role) ? kRoles[role].name : "";
}

bool isLight()
{
    return g_light;
}

QColor colorFor(ColorRole role, bool light)
{
    if (!validRole(role))
        return {};
    // fromRgba keeps the alpha byte. The QColor constructor that takes a QRgb ignores it and would
    // make toastBackground opaque.
    return QColor::fromRgba(light ? kRoles[role].light : kRoles[role].dark);
}

QColor color(ColorRole role)
{
    return colorFor(role, g_light);
}

QFont font()
{
    // The -1 values leave point size and weight at their defaults. The size follows through
    // setPointSizeF, as the constructor takes whole points only.
    QFont base(QStringLiteral("Segoe UI"), -1, -1, false);
    base.setPointSizeF(9.0);
    return base;
}

QFont boldFont()
{
    QFont bold = font();
    bold.setWeight(QFont::Weight(600));
    return bold;
}

QFont smallFont()
{
    QFont small = font();
    small.setPointSizeF(8.0);
    return small;
}

QColor labelColor(int label)
{
    if (label < 1 || label > 5)
        return {};
    // Relies on the five label roles standing together in label order in ColorRole. With labelRed
    // at 21, label 3 gives 21 + 3 - 1 = 23, which is labelGreen.
    return color(ColorRole(labelRed + label - 1));
}

QString labelName(int label)
{
    // Each name is a literal inside its own translate call so that Qt's lupdate can collect it.
    // The lookup runs on every call, so a translator installed later takes effect the next time a
    // name is fetched.
    switch (label) {
    case 1:
        return QCoreApplication::translate("pk::ui::Theme", "Red");
    case 2:
        return QCoreApplication::translate("pk::ui::Theme", "Yellow");
    case 3:
        return QCoreApplication::translate("pk::ui::Theme", "Green");
    case 4:
        return QCoreApplication::translate("pk::ui::Theme", "Blue");
    case 5:
        return QCoreApplication::translate("pk::ui::Theme", "Purple");
    default:
        return QCoreApplication::translate("pk::ui::Theme", "None");
    }
}

ThemeNotifier *notifier()
{
    return ThemeNotifier::instance();
}

void repaintOnChange(QWidget *widget)
{
    if (!widget)
        return;
    // QWidget::update has several overloads, and qOverload<>() picks the one without arguments,
    // which matches the signal. With the widget as receiver, Qt drops the connection when the
    // widget is destroyed.
    QObject::connect(ThemeNotifier::instance(), &ThemeNotifier::changed, widget,
                     qOverload<>(&QWidget::update));
}

void ensureResources()
{
    if (g_resourceRegistered)
        return;
    registerPkUiResource();
    g_resourceRegistered = true;
}

void apply(QApplication &application, bool light)
{
    apply(application, light, font());
}

// The order matters: resources before the style sheet that needs the icons, the flag before
// anything that asks for current colours, and the signal after everything else.
void apply(QApplication &application, bool light, const QFont &baseFont)
{
    ensureResources();
    g_light = light;
    // create() returns null for a style it does not know. setStyle takes ownership of the new
    // object, so nothing is deleted here.
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        application.setStyle(fusion);
    application.setFont(baseFont);

    // Starts from the palette in force, so roles that kPaletteMap does not name keep their
    // colours.
    QPalette palette = application.palette();
    for (const PaletteRow &row : kPaletteMap)
        palette.setColor(QPalette::All, row.palette, colorFor(row.theme, light));
    // QPalette::All in the loop also wrote the Disabled group, so these three overrides must come
    // after it, or disabled text would get the normal text colour.
    const QColor disabled = colorFor(textDisabled, light);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
    palette.setColor(QPalette::Disabled, QPalette::Text, disabled);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, disabled);
    application.setPalette(palette);

    application.setStyleSheet(styleSheet(light));
    // Emitted last, so a slot that calls color() or isLight() already sees the new theme.
    Q_EMIT ThemeNotifier::instance()->changed();
}

} // namespace Theme

} // namespace pk::ui
