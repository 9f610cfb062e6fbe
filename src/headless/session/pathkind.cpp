// The messages for paths that name no regular file.
#include "headless/session/pathkind.h"

#include "headless/session/translate_p.h"
#include "imageio/imageiotext.h"

#include <QDir>

namespace pk::headless {

QString notAFileMessage(const QString &path, PathKind kind)
{
    const QString shown = QDir::toNativeSeparators(path);
    switch (kind) {
    // Both leave the switch for the empty text at the end, so a caller has to test for Missing
    // itself, as parseImportSpec does.
    case PathKind::File:
    case PathKind::Missing:
        break;
    case PathKind::Folder:
        return headlessText("%1 is a folder, not a file.").arg(shown);
    case PathKind::Special:
        return headlessText("%1 is not a regular file (it is a pipe, a device or a socket), so it is not read.")
            .arg(shown);
    case PathKind::LinkLoop:
        return headlessText("%1 cannot be reached: its symbolic links lead round in a loop.").arg(shown);
    case PathKind::NulInName:
        return headlessText("The path holds a NUL character, which no file name can have.");
    case PathKind::Denied:
        // Borrows the image reader's wording, so a denied path reads like a file that failed to
        // open.
        return imageio::cannotOpenMessage(shown, platform::deniedReason());
    }
    // With no default branch above, a kind without a case of its own would also end here with no
    // message.
    return QString();
}

} // namespace pk::headless
