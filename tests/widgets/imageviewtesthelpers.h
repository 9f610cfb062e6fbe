// Shared pieces of the image-view tests: a shown view, test images, and an
// overlay that records every call and answers as it is told.
#pragma once

#include "ui/widgets/imageview.h"
#include "ui/widgets/imageviewoverlay.h"

#include <QCursor>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QStringList>
#include <QTest>

#include <memory>

namespace pk::test {

// A view of the given size, shown offscreen and exposed.
inline std::unique_ptr<pk::ui::ImageView> shownView(QSize size)
{
    auto view = std::make_unique<pk::ui::ImageView>();
    view->resize(size);
    view->show();
    if (!QTest::qWaitForWindowExposed(view.get()))
        return nullptr;
    return view;
}

// A pointer move to the point; a move to a neighbour first makes sure Qt
// does not drop it as a move to where the pointer already is.
inline void hoverAt(QWidget &widget, QPoint point)
{
    QTest::mouseMove(&widget, point + QPoint(1, 1));
    QTest::mouseMove(&widget, point);
}

// A one-pixel black and white checkerboard.
inline QImage checkerboard(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = ((x + y) & 1) ? 0xffffffffu : 0xff000000u;
    }
    return image;
}

inline QImage plain(int width, int height, QColor color)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// Logs "<name>.<slot>" for every call into a shared list and returns what
// its flags say; paints a filled rectangle in its colour when it has one.
class RecordingOverlay : public pk::ui::ImageViewOverlay
{
public:
    RecordingOverlay(QString name, QStringList *log)
        : m_name(std::move(name))
        , m_log(log)
    {
    }

    bool takePress = false;
    bool takeHover = false;
    bool takeKey = false;
    bool giveCursor = false;
    QColor color;
    QRect paintRect;
    QList<QEvent::Type> pressTypes;

    void paint(QPainter &painter, pk::ui::ImageView &) override
    {
        record(QStringLiteral("paint"));
        if (color.isValid())
            painter.fillRect(paintRect, color);
    }
    bool mousePress(QMouseEvent *event, pk::ui::ImageView &) override
    {
        record(QStringLiteral("press"));
        pressTypes.append(event->type());
        return takePress;
    }
    bool mouseMove(QMouseEvent *, pk::ui::ImageView &) override
    {
        record(QStringLiteral("move"));
        return true;
    }
    bool mouseRelease(QMouseEvent *, pk::ui::ImageView &) override
    {
        record(QStringLiteral("release"));
        return true;
    }
    bool hover(const QPointF &, pk::ui::ImageView &) override
    {
        record(QStringLiteral("hover"));
        return takeHover;
    }
    bool keyPress(QKeyEvent *, pk::ui::ImageView &) override
    {
        record(QStringLiteral("key"));
        return takeKey;
    }
    bool cursorAt(const QPointF &, pk::ui::ImageView &, QCursor &cursor) override
    {
        record(QStringLiteral("cursor"));
        if (giveCursor)
            cursor = QCursor(Qt::CrossCursor);
        return giveCursor;
    }

private:
    void record(const QString &slot) { m_log->append(m_name + QLatin1Char('.') + slot); }

    QString m_name;
    QStringList *m_log;
};

// An overlay that keeps the defaults of the interface.
class SilentOverlay : public pk::ui::ImageViewOverlay
{
};

} // namespace pk::test
