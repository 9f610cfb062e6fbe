// What a button, check box or menu entry shows of its text: Qt reads "&x" as
// a mnemonic marker (the "&" is hidden, x underlined) and "&&" as one "&".
#pragma once

#include <QKeySequence>
#include <QString>

namespace pk::test {

inline QString shownMnemonicText(const QString &text)
{
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        else if (text.at(i) == QLatin1Char('&'))
            continue;
        shown += text.at(i);
    }
    return shown;
}

// True when the text marks a mnemonic, so the widget would take Alt+letter.
inline bool marksMnemonic(const QString &text)
{
    return !QKeySequence::mnemonic(text).isEmpty();
}

} // namespace pk::test
