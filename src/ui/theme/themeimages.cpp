// Small PNG images of icons in theme colours, which the style sheet draws
// (check marks, spin-box and combo-box arrows). Each combination is rendered
// once per process and reused; both themes' images accumulate in the folder.
#include "ui/theme/theme.h"
#include "ui/theme/theme_p.h"
#include "ui/theme/icons.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

namespace pk::ui::Theme {

namespace detail {

namespace {

std::unique_ptr<QTemporaryDir> g_temporary;
QString g_folder;
bool g_postRoutineAdded = false;

} // namespace

void releaseImageFolder()
{
    g_temporary.reset();
    g_folder.clear();
}

QString imageFolder()
{
    if (!g_folder.isEmpty())
        return g_folder;
    if (!g_postRoutineAdded) {
        qAddPostRoutine(releaseImageFolder);
        g_postRoutineAdded = true;
    }
    // QDir::tempPath() is empty when TMPDIR names no existing folder; the
    // template would then point at the file system's root.
    const QString temp = QDir::tempPath();
    if (!temp.isEmpty()) {
        auto temporary = std::make_unique<QTemporaryDir>(temp + QStringLiteral("/pk-theme-XXXXXX"));
        if (temporary->isValid()) {
            g_temporary = std::move(temporary);
            g_folder = g_temporary->path();
            return g_folder;
        }
    }
    // No temporary folder: the cache location keeps the images instead. An
    // empty location never becomes a path relative to the working folder.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (!cache.isEmpty()) {
        const QString folder = cache + QStringLiteral("/theme");
        if (QDir().mkpath(folder) && QFileInfo(folder).isDir())
            g_folder = folder;
    }
    return g_folder;
}

} // namespace detail

QString themedImagePath(const QString &iconName, ColorRole role, bool light, int size)
{
    const QString folder = detail::imageFolder();
    if (folder.isEmpty())
        return {};
    const QString base = QStringLiteral("%1/%2-%3-%4")
                             .arg(folder, light ? QStringLiteral("l") : QStringLiteral("d"),
                                  iconName, QLatin1String(roleName(role)));
    const QString path = base + QStringLiteral(".png");
    if (!QFileInfo::exists(path)) {
        const QColor tint = colorFor(role, light);
        // A failed save leaves the rule without its image; nothing else depends on it.
        Icons::pixmap(iconName, size, 1.0, tint).save(path, "PNG");
        Icons::pixmap(iconName, size, 2.0, tint).save(base + QStringLiteral("@2x.png"), "PNG");
    }
    return path;
}

} // namespace pk::ui::Theme
