// Drawing one slide: the photo placed by the options, its border and the text
// overlays. The player draws every frame with it, full screen or as the
// module's preview, so a slide looks the same at any size.
#pragma once

#include "ui/output/slideshowoptions.h"

#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>

class QPainter;

namespace pk::ui {

// What one slide shows besides the options.
struct SlideContent
{
    // The photo as rendered for the show; may be null (only overlays show).
    QImage image;
    QString title;
    QString caption;
    QString fileName;
    int rating = 0;
    // 0-based number of the slide and the number of slides; a count below 1
    // hides the counter.
    int index = 0;
    int count = 0;
};

// The rectangle the photo takes in the frame: the frame less the scaled
// margins (an 8 x 8 square at the frame's centre when less than 8 is left),
// then the image fitted into it, or the whole area with zoomToFill. An empty
// image size gives the whole photo area.
QRectF slidePhotoRect(const QRectF &frame, const QSize &imageSize, const SlideshowOptions &options);

// Draws one slide into the frame; the caller paints the backdrop first. A
// negative progress means no pan and zoom; otherwise 0 to 1 over the slide's
// time on screen, with the sequence number choosing direction and anchor.
// GUI thread or any thread with its own painter; the painter's state is left
// as it was found.
void paintSlide(QPainter &painter, const QRectF &frame, const SlideContent &content,
                const SlideshowOptions &options, double progress, int sequence);

} // namespace pk::ui
