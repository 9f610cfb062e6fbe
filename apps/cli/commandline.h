// What every command of the console program shares: the option rule, the
// --catalog step and the usage text.
#pragma once

#include <QString>
#include <QStringList>

namespace pk::headless {
class McpServer;
class Session;
} // namespace pk::headless

namespace pk::cli {

// The option rule of every command. The first occurrence of `option`
// (exact, case-sensitive) takes the next argument as its value, whatever it
// looks like, and both leave `arguments`. An option that is the last
// argument stays in the list, gives no value and sets `missingValue`; an
// absent option gives no value. A second occurrence stays in the list.
QString takeOptionValue(QStringList &arguments, const QString &option, bool &missingValue);

// Applies "--catalog PATH": nothing for an empty path; otherwise opens the
// catalog at PATH, or at PATH with ".pkcat" added, and when neither file
// exists creates it (reporting "Created the catalog %1" on standard error).
// A failure writes the session's message on standard error and returns
// false.
bool openCatalogOption(headless::Session &session, const QString &path);

// The usage text, ending with a line feed.
QString printUsage();

// The commands, given the arguments after the command word; each returns
// the process exit code (0 done, 1 failed, 2 wrong usage).
int runScript(QStringList arguments, headless::Session &session, headless::McpServer &server);
int runRender(QStringList arguments, headless::Session &session);
int runMcp(QStringList arguments, headless::Session &session, headless::McpServer &server);

} // namespace pk::cli
