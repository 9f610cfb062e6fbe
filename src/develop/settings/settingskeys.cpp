// Display texts built from the key tables: value texts and the change lines
// that history titles are composed of.
#include "develop/settings/settingskeys.h"

#include <cmath>

namespace pk::develop {

const EnumName *findEnum(std::span<const EnumName> table, int value)
{
    for (const EnumName &row : table) {
        if (row.value == value)
            return &row;
    }
    return nullptr;
}

QString valueText(double value, double minimum, int decimals)
{
    // A whole-number field that holds a fraction shows it, so 12.5 never
    // reads as 12 or 13.
    if (decimals == 0 && value != std::round(value))
        decimals = 1;
    QString text = QString::number(value, 'f', decimals);
    QString unsigned_ = text;
    unsigned_.remove(QLatin1Char('-'));
    if (unsigned_ == QString::number(0.0, 'f', decimals))
        return QStringLiteral("0");
    if (minimum < 0 && value > 0)
        text.prepend(QLatin1Char('+'));
    return text;
}

void appendGroupChanges(QStringList &lines, const QStringList &groupLines, const QString &title)
{
    if (groupLines.size() >= 3)
        lines.append(title);
    else
        lines.append(groupLines);
}

QString maskDisplayName(const Mask &mask)
{
    if (mask.components.isEmpty())
        return QStringLiteral("Mask");
    const EnumName *row = findEnum(maskShapeNames, int(mask.components.first().shape));
    return row ? QLatin1String(row->label) : QString();
}

} // namespace pk::develop
