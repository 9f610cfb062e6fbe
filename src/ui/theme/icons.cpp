// Named icons: SVG bytes read once per name, recoloured and rendered on
// demand, with rendered pixmaps cached by name, device size and colour.
// Rendering SVG is the cost the cache avoids: a repeated request is a hash
// lookup and a shallow copy.
#include "ui/theme/icons.h"
#include "ui/theme/icons_p.h"
#include "ui/theme/theme.h"

#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QRectF>
#include <QSet>
#include <QSvgRenderer>

#include <algorithm>

namespace pk::ui {

namespace {

// The application lives as long as these: they are filled on demand and kept
// until the process ends (the SVG cache is never emptied).
QHash<QString, QByteArray> &svgCache()
{
    // A static inside a function is built on first use, so the cache does not depend on the order
    // in which the program's global objects are constructed.
    static QHash<QString, QByteArray> cache;
    return cache;
}

QSet<QString> &warnedNames()
{
    static QSet<QString> names;
    return names;
}

QHash<QString, QPixmap> &pixmapCache()
{
    static QHash<QString, QPixmap> cache;
    return cache;
}

// Counts entries, not bytes, so large pixmaps weigh no more than small ones.
constexpr qsizetype kPixmapCacheLimit = 2000;

// The order of the tests settles mixed cases: a disabled icon is dimmed even when it is on, and an
// active icon that is on gets the accent colour, not the bright text colour.
QColor colorOf(QIcon::Mode mode, QIcon::State state)
{
    if (mode == QIcon::Disabled)
        return Theme::color(Theme::textDisabled);
    if (state == QIcon::Off && mode != QIcon::Selected)
        return Theme::color(mode == QIcon::Active ? Theme::textBright : Theme::text);
    return Theme::color(Theme::accent);
}

// Halves round away from zero: 16 at ratio 1.25 gives 20, and 13 at 1.5 is 19.5 and gives 20. The
// lower bound of 1 matters because a pixmap with a side of 0 is null.
int deviceSide(double length, double ratio)
{
    return std::max(1, int(std::lround(length * ratio)));
}

} // namespace

ThemedIconEngine::ThemedIconEngine(const QString &name)
    : m_name(name)
{
}

ThemedIconEngine::~ThemedIconEngine() = default;

void ThemedIconEngine::paint(QPainter *painter, const QRect &rect, QIcon::Mode mode,
                             QIcon::State state)
{
    Icons::paint(painter, QRectF(rect), m_name, colorOf(mode, state));
}

// The drawing scales to any size, so the requested size is always available.
QSize ThemedIconEngine::actualSize(const QSize &size, QIcon::Mode, QIcon::State)
{
    return size;
}

QPixmap ThemedIconEngine::pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    return Icons::cachedPixmap(m_name, size, 1.0, colorOf(mode, state));
}

QString ThemedIconEngine::key() const
{
    return QStringLiteral("pk-themed");
}

QIconEngine *ThemedIconEngine::clone() const
{
    return new ThemedIconEngine(m_name);
}

QString ThemedIconEngine::iconName()
{
    return m_name;
}

// icon() makes an engine only for a name that has SVG bytes, so the missing case is settled before
// an engine exists.
bool ThemedIconEngine::isNull()
{
    return false;
}

QPixmap ThemedIconEngine::scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state,
                                       qreal scale)
{
    // A size of 16x16 at scale 2 is rendered as 32x32 device pixels with ratio 2, which is drawn
    // as 16x16 again.
    const QSize device(deviceSide(size.width(), scale), deviceSide(size.height(), scale));
    return Icons::cachedPixmap(m_name, device, scale, colorOf(mode, state));
}

namespace Icons {

namespace detail {

int cachedPixmapCount()
{
    return int(pixmapCache().size());
}

} // namespace detail

QString resourcePath(const QString &name)
{
    return QStringLiteral(":/pk/icons/%1.svg").arg(name);
}

QByteArray svgData(const QString &name)
{
    // Has to come before the file is opened: a failed read is cached as empty bytes, and the name
    // would then stay unknown for the rest of the run.
    Theme::ensureResources();
    QHash<QString, QByteArray> &cache = svgCache();
    const auto found = cache.constFind(name);
    if (found != cache.constEnd())
        return *found;
    QByteArray bytes;
    QFile file(resourcePath(name));
    if (file.open(QIODevice::ReadOnly)) {
        bytes = file.readAll();
    } else if (!warnedNames().contains(name)) {
        warnedNames().insert(name);
        QMessageLogger().warning("Icons: no icon named '%s'", name.toLocal8Bit().constData());
    }
    // Failures are stored too, so an unknown name does not try the file again.
    cache.insert(name, bytes);
    return bytes;
}

QIcon icon(const QString &name)
{
    if (svgData(name).isEmpty())
        return {};
    return QIcon(new ThemedIconEngine(name));
}

void paint(QPainter *painter, const QRectF &rect, const QString &name, const QColor &color)
{
    QByteArray bytes = svgData(name);
    if (bytes.isEmpty() || !painter)
        return;
    // The replacement detaches this copy, so the cached bytes keep "currentColor" for the next
    // colour. HexRgb drops the alpha, which is why the painter's opacity carries it below: alpha
    // 128 on a painter at 0.5 gives about 0.25.
    bytes.replace(QByteArrayLiteral("currentColor"), color.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(bytes);
    renderer.setAspectRatioMode(Qt::KeepAspectRatio);
    // Saving and restoring keeps the hint and the opacity from leaking into the caller's painter.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    if (color.alpha() < 255)
        painter->setOpacity(painter->opacity() * color.alphaF());
    renderer.render(painter, rect);
    painter->restore();
}

QPixmap cachedPixmap(const QString &name, QSize deviceSize, double devicePixelRatio,
                     const QColor &color)
{
    if (deviceSize.isEmpty() || svgData(name).isEmpty())
        return {};
    // Opaque red for "check" at 16x16 gives "check/16x16/ffff0000". The ratio is left out because
    // it does not change the pixels, and with the colour in the key a theme change needs no
    // clearing.
    const QString key = QStringLiteral("%1/%2x%3/%4")
                            .arg(name)
                            .arg(deviceSize.width())
                            .arg(deviceSize.height())
                            .arg(color.rgba(), 8, 16, QLatin1Char(' '));
    QHash<QString, QPixmap> &cache = pixmapCache();
    QPixmap rendered = cache.value(key);
    if (rendered.isNull()) {
        // The test runs before the insert, so the cache can reach 2001 entries; the next miss
        // empties it and leaves one.
        if (cache.size() > kPixmapCacheLimit)
            cache.clear();
        rendered = QPixmap(deviceSize);
        // A new pixmap has undefined contents, so it is cleared before the icon is drawn over it.
        rendered.fill(Qt::transparent);
        QPainter painter(&rendered);
        paint(&painter, QRectF(0, 0, deviceSize.width(), deviceSize.height()), name, color);
        // Ended before the insert, because copying a pixmap that is still being painted makes a
        // deep copy instead of sharing the data.
        painter.end();
        cache.insert(key, rendered);
    }
    // Setting a different ratio detaches this copy, so the cached pixmap keeps its own.
    rendered.setDevicePixelRatio(devicePixelRatio);
    return rendered;
}

QPixmap pixmap(const QString &name, int size, double devicePixelRatio, const QColor &color)
{
    const int side = deviceSide(size, devicePixelRatio);
    return cachedPixmap(name, QSize(side, side), devicePixelRatio, color);
}

QPixmap pixmapForMode(const QString &name, int size, double devicePixelRatio, QIcon::Mode mode)
{
    // There is no on or off state here, so a caller that wants the accent colour for a checked
    // icon has to pass Selected.
    Theme::ColorRole role = Theme::text;
    switch (mode) {
    case QIcon::Disabled:
        role = Theme::textDisabled;
        break;
    case QIcon::Selected:
        role = Theme::accent;
        break;
    case QIcon::Active:
        role = Theme::textBright;
        break;
    case QIcon::Normal:
        break;
    }
    return pixmap(name, size, devicePixelRatio, Theme::color(role));
}

QPixmap appPixmap(int size, double devicePixelRatio)
{
    Theme::ensureResources();
    const int side = deviceSide(size, devicePixelRatio);
    QPixmap picture(side, side);
    picture.fill(Qt::transparent);
    QSvgRenderer renderer(QStringLiteral(":/pk/app.svg"));
    // If the drawing does not load, the cleared pixmap is returned as it is. Nothing is cached
    // here, so each call renders again.
    if (renderer.isValid()) {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing, true);
        renderer.render(&painter);
    }
    picture.setDevicePixelRatio(devicePixelRatio);
    return picture;
}

QIcon appIcon()
{
    QIcon result;
    for (int size : {16, 20, 24, 32, 40, 48, 64, 128, 256})
        result.addPixmap(appPixmap(size, 1.0), QIcon::Normal, QIcon::Off);
    return result;
}

} // namespace Icons

} // namespace pk::ui
