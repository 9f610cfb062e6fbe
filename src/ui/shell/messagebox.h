// The one description of a message box of the window program, and the
// modal box that shows it when no handler answers instead.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace pk::ui {

// One message box: every button named by its own label, left to right.
// escapeButton -1 means the last button. icon is a QMessageBox icon: 1
// information, 2 warning, 4 question.
struct MessageBoxSpec
{
    QString objectName;
    QString title;
    QString text;
    QString informativeText;
    QStringList buttons;
    int defaultButton = 0;
    int escapeButton = -1;
    int icon = 1;
};

// The index escape and closing stand for: escapeButton, or the last button
// when it is negative.
int escapeIndex(const MessageBoxSpec &spec);

// Runs the box modally over parent and returns the index of the clicked
// button, or the escape index when the box was closed another way.
int execMessageBox(QWidget *parent, const MessageBoxSpec &spec);

// The singular text when count is 1, else plural with its %1 or %L1 set to
// count.
QString countText(int count, const QString &singular, const QString &plural);

} // namespace pk::ui
