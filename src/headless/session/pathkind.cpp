// Path kinds through QFileInfo alone. A chain of symbolic links that ends
// nowhere and one that leads back into itself both look missing to a
// following look-up; the chain is walked link by link to tell them apart.
#include "headless/session/pathkind.h"

#include "headless/session/translate_p.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace pk::headless {

namespace {

// The links the system itself follows before it gives up on a path (Linux's
// limit for one look-up); a longer chain cannot be opened either.
constexpr int kMaxLinkHops = 40;

} // namespace

bool holdsNul(const QString &path)
{
    return path.contains(QChar(u'\0'));
}

PathKind pathKind(const QString &path)
{
    if (holdsNul(path))
        return PathKind::NulInName;
    const QFileInfo info(path);
    if (info.exists()) {
        if (info.isFile())
            return PathKind::File;
        return info.isDir() ? PathKind::Folder : PathKind::Special;
    }
    QString at = info.absoluteFilePath();
    QSet<QString> seen;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        const QFileInfo link(at);
        if (!link.isSymLink())
            return PathKind::Missing;
        if (seen.contains(at))
            return PathKind::LinkLoop;
        seen.insert(at);
        at = link.symLinkTarget();
    }
    return PathKind::LinkLoop;
}

QString notAFileMessage(const QString &path, PathKind kind)
{
    const QString shown = QDir::toNativeSeparators(path);
    switch (kind) {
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
    }
    return QString();
}

} // namespace pk::headless
