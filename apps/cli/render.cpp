// The render command: one picture of a photo, as developed, written to a
// JPEG or PNG file. Wrong usage is found before any file is read or any
// catalog opened; the session renders and writes the file.
#include "commandline.h"
#include "output.h"

#include "headless/session/pathkind.h"
#include "headless/session/session.h"
#include "services/workspace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace pk::cli {

namespace {

constexpr int kDefaultSize = 2048;
constexpr int kMinSize = 64;
constexpr int kMaxSize = 4096;

// A decimal whole number of 64..4096 written with digits only; 0 otherwise.
int sizeValue(const QString &text)
{
    if (text.isEmpty() || text.size() > 9)
        return 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    }
    const int size = text.toInt();
    return size >= kMinSize && size <= kMaxSize ? size : 0;
}

} // namespace

int runRender(QStringList arguments, headless::Session &session)
{
    bool missingValue = false;
    const QString catalogPath = takeOptionValue(arguments, QStringLiteral("--catalog"), missingValue);
    QString output = takeOptionValue(arguments, QStringLiteral("-o"), missingValue);
    if (output.isEmpty())
        output = takeOptionValue(arguments, QStringLiteral("--output"), missingValue);
    // An option given with an empty value is still given.
    const bool withSettings = arguments.contains(QStringLiteral("--settings"));
    const QString settingsPath = takeOptionValue(arguments, QStringLiteral("--settings"), missingValue);
    const bool withSize = arguments.contains(QStringLiteral("--size"));
    const QString sizeText = takeOptionValue(arguments, QStringLiteral("--size"), missingValue);
    if (missingValue || arguments.size() != 1 || output.isEmpty()
        || arguments.first().startsWith(QLatin1String("--"))) {
        printErrorLine(cliText("render takes a photo and an output file: orlenta-cli render PHOTO -o OUT.jpg "
                               "[--settings FILE.json] [--size N] [--catalog FILE.pkcat]"));
        return 2;
    }
    const QString suffix = QFileInfo(output).suffix().toLower();
    if (suffix != QLatin1String("jpg") && suffix != QLatin1String("jpeg") && suffix != QLatin1String("png")) {
        printErrorLine(cliText("The output must be a .jpg or .png file."));
        return 2;
    }

    const QString photo = arguments.first();
    QJsonObject renderArguments{{QLatin1String("photo"), photo}, {QLatin1String("max_size"), kDefaultSize}};
    if (withSize) {
        const int size = sizeValue(sizeText);
        if (size == 0) {
            printErrorLine(cliText("--size takes the long edge in pixels, 64..4096."));
            return 2;
        }
        renderArguments.insert(QLatin1String("max_size"), size);
    }

    if (withSettings) {
        // A file that cannot be opened reads as an empty document.
        QFile file(settingsPath);
        const QByteArray text = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        const QJsonDocument document = QJsonDocument::fromJson(text);
        if (!document.isObject()) {
            printErrorLine(cliText("%1 is not a develop settings JSON object.")
                               .arg(QDir::toNativeSeparators(settingsPath)));
            return 1;
        }
        // A bare settings object, or one wrapped under "settings".
        const QJsonObject object = document.object();
        const QJsonValue inner = object.value(QLatin1String("settings"));
        renderArguments.insert(QLatin1String("settings"), inner.isObject() ? inner.toObject() : object);
    }

    // Without a catalog the photo can only be a file: say when it is not
    // there, rather than ask for a catalog the user never meant to use.
    // Wrong usage, the size and the settings file are reported first.
    bool isId = false;
    photo.trimmed().toLongLong(&isId);
    if (catalogPath.isEmpty() && !isId && headless::pathKind(photo) == headless::PathKind::Missing) {
        printErrorLine(cliText("\"%1\" does not exist.").arg(QDir::toNativeSeparators(photo)));
        return 1;
    }

    if (!catalogPath.isEmpty()) {
        // render only opens catalogs: the path itself, or with the suffix
        // that creating it would have added.
        if (headless::pathKind(catalogPath) == headless::PathKind::Missing
            && !QFileInfo::exists(services::Workspace::catalogFilePath(catalogPath))) {
            printErrorLine(cliText("There is no catalog at %1").arg(QDir::toNativeSeparators(catalogPath)));
            return 1;
        }
        if (!openCatalogOption(session, catalogPath))
            return 1;
    }

    const headless::Session::Result result = session.renderToFile(renderArguments, output);
    if (!result.ok()) {
        printErrorLine(result.error);
        return 1;
    }
    const QJsonArray size = result.data.value(QLatin1String("size")).toArray();
    printLine(cliText("Rendered %1 to %2 (%3 x %4)")
                  .arg(QDir::toNativeSeparators(photo), result.data.value(QLatin1String("path")).toString(),
                       QString::number(size.at(0).toInt()), QString::number(size.at(1).toInt())));
    return 0;
}

} // namespace pk::cli
