// A photo's quick marks as every layer speaks of them: the pick flag and the
// colour label, with the one conversion of each to and from what the photos
// table stores. Header only, on Qt Core alone, so that the catalog and the
// widget kit share these types without knowing each other.
#pragma once

#include <QLatin1StringView>
#include <QMetaType>
#include <QString>

namespace pk::catalog {

// A photo's pick flag. The photos table's flag column holds the integer
// value. The column keeps any integer a caller stores, so a Flag read from
// it may hold another value; such a value shows as no flag.
enum class Flag : int {
    Rejected = -1,
    Unflagged = 0,
    Picked = 1,
};

// The one conversion from a flag integer (1 picked, -1 rejected, anything
// else unflagged) to one of the three flags.
constexpr Flag flagFromValue(int value)
{
    return value == 1 ? Flag::Picked : value == -1 ? Flag::Rejected : Flag::Unflagged;
}

// The integer of a flag: 1, 0 or -1, or the other value it holds.
constexpr int flagValue(Flag flag)
{
    return int(flag);
}

// The flag the photos table's column holds, kept whole: a row rewritten
// from its record stores what it held. flagValue is the way back.
constexpr Flag flagFromColumn(int stored)
{
    return Flag(stored);
}

// The flag as the window shows it: Picked and Rejected as they are, any
// other value as Unflagged.
constexpr Flag shownFlag(Flag flag)
{
    return flagFromValue(flagValue(flag));
}

// The five colour labels and none. The photos table's label column holds the
// lower-case English name ("red" ... "purple"); no label is empty text. The
// column may also hold another label text read from a file's metadata; that
// text is no colour label.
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

Q_DECLARE_METATYPE(pk::catalog::Flag)
