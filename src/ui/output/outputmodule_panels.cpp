// The output module base's panel and colour helpers, shared by the Print and
// Slideshow panels.
#include "ui/output/outputmodule.h"

#include "ui/theme/theme.h"
#include "ui/widgets/panelcolumn.h"
#include "ui/widgets/panelsection.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pk::ui {

// Builds the widgets that fill the modules' panels and turns colours into JSON text and back.
// sectionBody, noteLabel, formRow and buttonRow return widgets without a parent, so the caller has
// to place them in a layout or section that takes ownership. addPanelSection stacks its widgets
// through sectionBody, which skips null entries, so an optional row can be passed as null.
QWidget *OutputModule::sectionBody(const QList<QWidget *> &widgets)
{
    auto *body = new QWidget();
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(8, 4, 8, 8);
    layout->setSpacing(4);
    for (QWidget *widget : widgets) {
        if (widget)
            layout->addWidget(widget);
    }
    return body;
}

QLabel *OutputModule::noteLabel(const QString &text)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    label->setFont(Theme::smallFont());
    // Disabled so that the style draws it dimmed.
    label->setEnabled(false);
    return label;
}

// The fixed caption width lines the controls up from row to row. An empty label leaves the caption
// out, so the control starts at the row's left edge; a null control is left out too.
QWidget *OutputModule::formRow(const QString &label, QWidget *control, QWidget *trailing)
{
    auto *row = new QWidget();
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    if (!label.isEmpty()) {
        auto *caption = new QLabel(label, row);
        caption->setFixedWidth(84);
        layout->addWidget(caption);
    }
    if (control)
        layout->addWidget(control, 1);
    if (trailing)
        layout->addWidget(trailing);
    return row;
}

// The column must not be null here, unlike in finishPanelColumn.
PanelSection *OutputModule::addPanelSection(PanelColumn *column, const QString &key, const QString &title,
                                            const QList<QWidget *> &widgets) const
{
    auto *section = new PanelSection(title);
    section->setObjectName(id() + QLatin1Char('.') + key + QStringLiteral("Section"));
    section->setStateKey(key);
    section->setContent(sectionBody(widgets));
    column->addSection(section);
    return section;
}

QWidget *OutputModule::buttonRow(const QList<QPushButton *> &buttons)
{
    auto *row = new QWidget();
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);
    for (QPushButton *button : buttons)
        layout->addWidget(button);
    return row;
}

void OutputModule::finishPanelColumn(PanelColumn *column)
{
    if (!column)
        return;
    // The sections live as long as the column, so it need not track their
    // destruction.
    for (PanelSection *section : column->sections())
        QObject::disconnect(section, &QObject::destroyed, column, nullptr);
}

// Text that is no valid colour, such as an empty entry, gives the fallback.
QColor OutputModule::colorFromJson(const QString &text, const QColor &fallback)
{
    const QColor color = QColor::fromString(text);
    return color.isValid() ? color : fallback;
}

// Alpha is written only when the colour is not opaque: opaque red gives "#ff0000", red with alpha
// 128 gives "#80ff0000". colorFromJson reads both forms.
QString OutputModule::colorToJson(const QColor &color)
{
    return color.name(color.alpha() < 255 ? QColor::HexArgb : QColor::HexRgb);
}

} // namespace pk::ui
