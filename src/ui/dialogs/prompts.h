// The few shapes of question a window component asks. Each component keeps
// one replaceable member of one of these types per question, whose default
// opens the dialog; tests and scripted runs replace it, so no modal dialog
// blocks them. A new question picks the shape that fits rather than a new
// function type.
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QAction;
class QMenu;
class QPoint;
class QWidget;

namespace pk::ui {

// One line of text: (parent, title, label, starting text) -> the answer, or
// nothing when cancelled.
using AskText = std::function<std::optional<QString>(QWidget *parent, const QString &title,
                                                     const QString &label, const QString &text)>;

// A yes/no question: (parent, title, text) -> true for yes.
using AskYesNo = std::function<bool(QWidget *parent, const QString &title, const QString &text)>;

// One file or folder: (parent, title, starting path, filter) -> the path, empty
// when cancelled.
using AskPath = std::function<QString(QWidget *parent, const QString &title, const QString &start,
                                      const QString &filter)>;

// Files to open: (parent, title, starting folder, filter) -> the paths, empty
// when cancelled.
using AskPaths = std::function<QStringList(QWidget *parent, const QString &title, const QString &start,
                                           const QString &filter)>;

// A colour: (parent, starting colour, title) -> the colour, invalid when
// cancelled.
using AskColor = std::function<QColor(QWidget *parent, const QColor &start, const QString &title)>;

// Pops up a filled menu at a global position -> the triggered action, null
// when the menu was closed without a choice.
using RunMenu = std::function<QAction *(QMenu &menu, const QPoint &globalPos)>;

} // namespace pk::ui
