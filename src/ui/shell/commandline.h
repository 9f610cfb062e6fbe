// What the window program takes from its command line: the catalog to open
// and the argument list that a second start hands to the running instance.
#pragma once

#include <QString>
#include <QStringList>

namespace pk::ui {

// The absolute path of the first argument after the program path that does
// not begin with "-", has the suffix "pkcat" (any letter case) and names an
// existing file; empty when there is none.
QString findCatalogArgument(const QStringList &arguments);

// The list with every argument after the program path that names an existing
// file or folder made absolute. Arguments beginning with "-" stay as they are.
QStringList absoluteArguments(const QStringList &arguments);

// The value of "--screenshot=FILE" (the last one given); empty when absent.
QString screenshotArgument(const QStringList &arguments);

} // namespace pk::ui
