// The option rule, the --catalog step and the usage text.
#include "commandline.h"

#include "output.h"

#include "headless/session/pathkind.h"
#include "headless/session/session.h"
#include "services/workspace.h"

#include <QDir>
#include <QFileInfo>

namespace pk::cli {

QString takeOptionValue(QStringList &arguments, const QString &option, bool &missingValue)
{
    const qsizetype at = arguments.indexOf(option);
    if (at < 0)
        return {};
    if (at + 1 >= arguments.size()) {
        missingValue = true;
        return {};
    }
    const QString value = arguments.at(at + 1);
    arguments.remove(at, 2);
    return value;
}

bool openCatalogOption(headless::Session &session, const QString &path)
{
    if (path.isEmpty())
        return true;
    // PATH itself, then PATH with the suffix that creating it would add, so
    // that running the same command twice opens what the first run made.
    // Anything at PATH but nothing (a folder, a pipe, a link loop) is opened
    // too, so that the refusal names what is there.
    QString existing;
    if (headless::pathKind(path) != headless::PathKind::Missing)
        existing = path;
    else if (const QString withSuffix = services::Workspace::catalogFilePath(path); QFileInfo::exists(withSuffix))
        existing = withSuffix;

    const headless::Session::Result result =
        existing.isEmpty() ? session.newCatalog(path) : session.openCatalog(existing);
    if (!result.error.isEmpty()) {
        printErrorLine(result.error);
        return false;
    }
    if (existing.isEmpty()) {
        // The file actually made, with its suffix.
        QString made = result.data.value(QLatin1String("catalog")).toString();
        if (made.isEmpty())
            made = QDir::toNativeSeparators(services::Workspace::catalogFilePath(path));
        printErrorLine(cliText("Created the catalog %1").arg(made));
    }
    return true;
}

QString printUsage()
{
    return cliText(
        "orlenta-cli 1.0.0 - Pelkamor Orlenta without its window\n"
        "\n"
        "  orlenta-cli run SCRIPT.json [--catalog FILE.pkcat] [--keep-going]\n"
        "      run tool calls in order: [{\"tool\": \"search_photos\", \"arguments\": {...}}, ...] (tools as in the\n"
        "      MCP server). One JSON line per call on stdout; stops at the first failure unless --keep-going.\n"
        "      --catalog opens that catalog first (it is created when it does not exist).\n"
        "  orlenta-cli render PHOTO -o OUT.jpg [--settings FILE.json] [--size N] [--catalog FILE.pkcat]\n"
        "      write a picture of a photo as developed: PHOTO is an image file\n"
        "      (no catalog needed), or the id or path\n"
        "      of a photo of --catalog. --settings: develop settings JSON to render with. --size: long edge in\n"
        "      pixels, 64..4096 (default 2048). OUT is .jpg or .png.\n"
        "  orlenta-cli mcp [--catalog FILE.pkcat]\n"
        "      serve Orlenta to AI agents (Model Context Protocol over stdin / stdout)\n"
        "  orlenta-cli --version | --help\n"
        "\n"
        "Exit codes: 0 done, 1 failed, 2 wrong usage.\n");
}

} // namespace pk::cli
