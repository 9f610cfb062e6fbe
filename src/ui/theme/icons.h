// Named line icons drawn in theme colours. The drawings are compiled-in SVG
// files (":/pk/icons/<name>.svg") whose "currentColor" is replaced by the
// wanted colour before rendering; the application icon (":/pk/app.svg") is
// drawn in its own colours.
#pragma once

#include <QIcon>
#include <QIconEngine>

class QByteArray;
class QColor;
class QPainter;
class QPixmap;
class QRectF;
class QSize;
class QString;

namespace pk::ui {

// A QIcon engine that draws one named icon in the theme colour of the asked
// mode and state, looked up at every paint, so icons follow a theme change.
// Disabled: textDisabled; state On or mode Selected: accent; Active:
// textBright; otherwise text.
class ThemedIconEngine : public QIconEngine
{
public:
    explicit ThemedIconEngine(const QString &name);
    ~ThemedIconEngine() override;

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QString key() const override;
    QIconEngine *clone() const override;
    QString iconName() override;
    bool isNull() override;
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override;

private:
    QString m_name;
};

// Free functions of the icons. GUI thread only; the caches have no locks.
// An unknown name logs "Icons: no icon named '<name>'" once per process and
// gives null icons and pixmaps; painting it draws nothing.
namespace Icons {

// A QIcon with a ThemedIconEngine for the name; null for an unknown name.
QIcon icon(const QString &name);

// Draws the icon scaled to fit the rectangle (aspect kept, centred) in the
// colour; a colour with alpha below 255 scales the painter's opacity.
void paint(QPainter *painter, const QRectF &rect, const QString &name, const QColor &color);

// A square pixmap of max(1, round(size x ratio)) device pixels with that
// device pixel ratio, from the pixmap cache.
QPixmap pixmap(const QString &name, int size, double devicePixelRatio, const QColor &color);

// The same in the colour of a mode: Disabled textDisabled, Selected accent,
// Active textBright, Normal text.
QPixmap pixmapForMode(const QString &name, int size, double devicePixelRatio, QIcon::Mode mode);

// A pixmap of deviceSize device pixels in the colour, with the device pixel
// ratio set on the returned copy. Rendered pixmaps are cached by name, device
// size and colour; a miss while more than 2000 are held empties the cache
// first. Null for an empty size or an unknown name.
QPixmap cachedPixmap(const QString &name, QSize deviceSize, double devicePixelRatio,
                     const QColor &color);

// The icon's SVG bytes, read once per name; empty for an unknown name.
QByteArray svgData(const QString &name);

// ":/pk/icons/<name>.svg".
QString resourcePath(const QString &name);

// The application icon at 16, 20, 24, 32, 40, 48, 64, 128 and 256 pixels.
QIcon appIcon();
// The application icon in a square of max(1, round(size x ratio)) device
// pixels with that ratio set; transparent when the drawing does not load.
QPixmap appPixmap(int size, double devicePixelRatio);

} // namespace Icons

} // namespace pk::ui
