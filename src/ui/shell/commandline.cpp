// Reading the window program's command line.
#include "ui/shell/commandline.h"

#include <QFileInfo>

namespace pk::ui {

QString findCatalogArgument(const QStringList &arguments)
{
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument.startsWith(QLatin1Char('-')))
            continue;
        const QFileInfo info(argument);
        // The suffix is what follows the last dot, so "trip.2.PKCAT" matches. It is compared
        // first, and isFile then turns down a folder with such a name.
        if (info.suffix().compare(QLatin1String("pkcat"), Qt::CaseInsensitive) == 0 && info.isFile())
            return info.absoluteFilePath();
    }
    return QString();
}

QStringList absoluteArguments(const QStringList &arguments)
{
    QStringList result = arguments;
    // Relative names are resolved against this process's current folder, which the running
    // instance need not share. Names that do not exist pass through unchanged.
    for (int i = 1; i < result.size(); ++i) {
        const QString &argument = result.at(i);
        if (argument.isEmpty() || argument.startsWith(QLatin1Char('-')))
            continue;
        const QFileInfo info(argument);
        if (info.exists())
            result[i] = info.absoluteFilePath();
    }
    return result;
}

QString screenshotArgument(const QStringList &arguments)
{
    static const QLatin1String prefix("--screenshot=");
    QString file;
    for (int i = 1; i < arguments.size(); ++i) {
        // The loop goes on after a match, so a later value replaces an earlier one. The prefix is
        // 13 characters long, and "--screenshot=a.png" gives "a.png".
        if (arguments.at(i).startsWith(prefix))
            file = arguments.at(i).mid(prefix.size());
    }
    return file;
}

} // namespace pk::ui
