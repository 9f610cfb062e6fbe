// The golden menu-bar file tests/data/shell/menubar.txt, read as lines: the
// whole menu bar of the real window, one entry a line (its first comment
// lines say the format).
#pragma once

#include <QFile>
#include <QStringList>

namespace pk::test {

inline QString menuBarFilePath()
{
    return QStringLiteral(ORLENTA_TEST_DATA_DIR "/shell/menubar.txt");
}

// The file's lines without the comment lines at its top; empty when it
// cannot be read.
inline QStringList menuBarFileLines()
{
    QFile file(menuBarFilePath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    while (!lines.isEmpty() && lines.first().startsWith(QLatin1Char('#')))
        lines.removeFirst();
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// One action line of the file: "path | object name | shortcuts | scope".
struct MenuBarEntry
{
    QString path;
    QString text; // the last part of the path, as the action shows it
    QString objectName;
    QStringList shortcuts;
    QString scope;
};

// The action lines, in their order (separators, submenus and the list of
// shared keys left out).
inline QList<MenuBarEntry> menuBarFileEntries()
{
    QList<MenuBarEntry> entries;
    for (const QString &line : menuBarFileLines()) {
        if (line.startsWith(QLatin1Char('#')))
            break;
        const QStringList parts = line.split(QStringLiteral(" | "));
        if (parts.size() != 4)
            continue;
        MenuBarEntry entry;
        entry.path = parts.at(0);
        entry.text = parts.at(0).section(QStringLiteral(" > "), -1);
        entry.objectName = parts.at(1);
        entry.shortcuts = parts.at(2).split(QStringLiteral("; "), Qt::SkipEmptyParts);
        entry.scope = parts.at(3);
        entries << entry;
    }
    return entries;
}

} // namespace pk::test
