// The one translation context of the file layer's messages.
#pragma once

#include <QCoreApplication>
#include <QString>

namespace pk::imageio {

// Every message of the file layer, formats included, is written
// ImageIoText::tr("...") and looked up under "pk::imageio", a spelling the
// translation tools read. A message kept in a table or passed along as text is
// marked QT_TRANSLATE_NOOP("pk::imageio", "...") where it is written and goes
// through ImageIoText::tr where it is reported.
class ImageIoText
{
    Q_DECLARE_TR_FUNCTIONS(pk::imageio)
};

// "Cannot open <path>: <reason>", the one wording for a file that could not
// be opened, reason being the system's ("Permission denied"). The decoders
// give it, and so does everything above them that finds a file it may not
// open or reach, so an unreadable photo never reads as a damaged one.
inline QString cannotOpenMessage(const QString &path, const QString &reason)
{
    return ImageIoText::tr("Cannot open %1: %2").arg(path, reason);
}

} // namespace pk::imageio
