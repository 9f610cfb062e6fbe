// What the session's render of one photo hands back: the picture, its JSON
// description and the reason when there is no picture.
#pragma once

#include <QImage>
#include <QJsonObject>
#include <QString>

namespace pk::headless {

// A plain value. On success `image` holds the picture and `error` is empty;
// on failure `image` is null and `error` holds the whole message.
struct RenderedImage
{
    QImage image;
    // "photo" or "file", "shows", "size", "developed_size", "histogram",
    // "settings", "has_adjustments"; "region", "layout" and "each_size"
    // when they apply.
    QJsonObject info;
    QString error;
};

} // namespace pk::headless
