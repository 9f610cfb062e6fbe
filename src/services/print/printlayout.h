// Pages of cells computed from print settings, a page size and a photo count,
// and the one page painter that the preview, printers, PDF files and JPEG
// page files share, so that what is shown is what is printed.
#pragma once

#include "services/print/printsettings.h"

#include <QCoreApplication>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QStringList>

#include <functional>

class QPainter;

namespace pk::services {

// A plain value, never changed after it is computed. Everything is in points
// from the page's top left; photos are known only by their 0-based index in
// the print order. paintPage reads only the layout and its arguments (never
// a theme or any global state), so it may run on any thread: the GUI thread
// for the preview, printers and PDF files, a worker for JPEG pages. Page
// numbers given to the calls are 0-based positions in pages.
class PrintLayout
{
    Q_DECLARE_TR_FUNCTIONS(pk::services::PrintLayout)

public:
    struct Cell
    {
        // Position in the print order; -1 for an empty cell.
        int index = -1;
        QRectF cellRect;
        // What the photo may cover.
        QRectF imageRect;
        // The band under the photo; null without captions.
        QRectF captionRect;
    };

    struct Page
    {
        // 1-based.
        int number = 0;
        // Reading order: row by row, left to right.
        QList<Cell> cells;
        // Null when there is no identity band.
        QRectF identityRect;
        // Null when page numbers are off.
        QRectF pageNumberRect;
    };

    // One image placed in one cell: drawn into target, from the normalised
    // source part of the image (after the turn), turned by 90 degrees
    // clockwise first when rotated.
    struct Placement
    {
        QRectF target;
        QRectF source{0.0, 0.0, 1.0, 1.0};
        bool rotated = false;
    };

    // The image of the photo at an index, fitted to a square box of device
    // pixels; a null image when there is none. Called on the painting thread.
    // An empty provider counts as one that returns null images.
    using ImageProvider = std::function<QImage(int index, const QSize &box)>;

    PrintSettings settings;
    QSizeF pageSize;
    // The area left for cells after margins and text bands.
    QRectF contentRect;
    QSizeF cellSize;
    // At least one page once computed.
    QList<Page> pages;

    PrintLayout() = default;
    PrintLayout(const PrintSettings &settings, const QSizeF &pageSize, int photoCount);

    // Cells of the first page; 0 without pages.
    int cellsPerPage() const;
    // Indices of the page's filled cells in cell order; empty out of range.
    QList<int> photosOnPage(int page) const;
    Placement placeImage(const Cell &cell, const QSize &imageSize) const;
    // The pixel size at which a photo whose developed size is outputSize
    // prints sharply in the cell at dpi, never above outputSize and at least
    // 1 x 1; invalid for an empty outputSize.
    QSize pixelSizeFor(const Cell &cell, const QSize &outputSize, int dpi) const;
    // Paints the page in point coordinates (the caller scales the painter
    // to points); images are asked for boxes of device pixels at dpi. The
    // background is filled with pageColor only with fillBackground. The
    // painter's state is restored afterwards. Nothing for a page out of range.
    void paintPage(QPainter *painter, int page, const ImageProvider &images, const QStringList &captions,
                   bool fillBackground, int dpi) const;
};

} // namespace pk::services
