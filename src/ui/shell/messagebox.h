// The modal message box that shows a MessageBoxSpec (the choice shape of
// ui/dialogs/prompts.h) when no handler answers instead.
#pragma once

#include "ui/dialogs/prompts.h"

#include <QString>
#include <QStringList>

class QWidget;

namespace pk::ui {

// The index escape and closing stand for: escapeButton, or the last button
// when it is negative.
int escapeIndex(const MessageBoxSpec &spec);

// Runs the box modally over parent and returns the index of the clicked
// button, or the escape index when the box was closed another way.
int execMessageBox(QWidget *parent, const MessageBoxSpec &spec);

// A warning with one "OK" button: what failed (text) and why (informative).
MessageBoxSpec warningBox(const QString &objectName, const QString &title, const QString &text,
                          const QString &informative);

// The singular text when count is 1, else plural with its %1 or %L1 set to
// count.
QString countText(int count, const QString &singular, const QString &plural);

} // namespace pk::ui
