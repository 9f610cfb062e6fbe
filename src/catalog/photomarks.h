// A photo's colour label as the window and the filters speak of it, and the
// one conversion to and from the text the photos table stores.
#pragma once

#include <QLatin1StringView>
#include <QString>

namespace pk::catalog {

// The five colour labels and none. The photos table's label column holds the
// lower-case English name ("red" ... "purple"); no label is empty text.
enum class ColorLabel : int {
    None = 0,
    Red = 1,
    Yellow = 2,
    Green = 3,
    Blue = 4,
    Purple = 5,
};

namespace detail {
inline constexpr QLatin1StringView kColorLabelTexts[] = {
    QLatin1StringView(""),     QLatin1StringView("red"),  QLatin1StringView("yellow"),
    QLatin1StringView("green"), QLatin1StringView("blue"), QLatin1StringView("purple"),
};
} // namespace detail

// The label a stored text names, case ignored; any other text is None.
inline ColorLabel colorLabelFromText(const QString &text)
{
    for (int label = 1; label <= 5; ++label) {
        if (text.compare(detail::kColorLabelTexts[label], Qt::CaseInsensitive) == 0)
            return ColorLabel(label);
    }
    return ColorLabel::None;
}

// The stored text of a label; empty for None and for values outside the enum.
inline QString colorLabelText(ColorLabel label)
{
    const int index = int(label);
    return index >= 1 && index <= 5 ? QString(detail::kColorLabelTexts[index]) : QString();
}

} // namespace pk::catalog
