// The shared fixture of the develop tool tests: a 3000 x 2000 JPEG of flat
// patches (a neutral grey, pure white, a clipped orange) with a thin dark line
// falling at 30 degrees, and a small DNG, in a temporary catalog opened as a
// workspace; a real develop session on it; and a develop canvas of
// 1200 x 800 shown offscreen at device pixel ratio 1.
#pragma once

#include "../develop/developfixture.h"

#include "services/developcontroller.h"
#include "ui/develop/developcanvas.h"

#include <QPainter>
#include <QSignalSpy>

#include <cmath>

namespace pk::test {

// The JPEG's patches: three columns and two rows of 1000 x 1000 pixels.
namespace patch {
inline const QColor kRed(200, 40, 40);
inline const QColor kGrey(128, 128, 128);
inline const QColor kWhite(255, 255, 255);
inline const QColor kGreen(50, 160, 60);
inline const QColor kBlue(40, 60, 200);
// Red at 255 with some green: clipped, and of another hue than the clipping
// warning's red.
inline const QColor kClippedOrange(255, 140, 0);

// Centres in normalised output coordinates of the unedited photo.
inline const QPointF red(1.0 / 6.0, 0.25);
inline const QPointF grey(0.5, 0.25);
inline const QPointF white(5.0 / 6.0, 0.25);
inline const QPointF green(1.0 / 6.0, 0.75);
inline const QPointF blue(0.5, 0.75);
inline const QPointF clippedOrange(5.0 / 6.0, 0.75);
} // namespace patch

inline void paintPatches(QImage &image)
{
    const int w = image.width();
    const int h = image.height();
    QPainter painter(&image);
    const QColor colours[2][3] = {{patch::kRed, patch::kGrey, patch::kWhite},
                                  {patch::kGreen, patch::kBlue, patch::kClippedOrange}};
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 3; ++column)
            painter.fillRect(QRect(column * w / 3, row * h / 2, w / 3, h / 2), colours[row][column]);
    // A thin dark line falling at 30 degrees across the green patch.
    painter.setPen(QPen(QColor(20, 20, 20), 3.0));
    const QPointF start(w * 0.02, h * 0.55);
    const double length = w * 0.28;
    painter.drawLine(start, start + QPointF(length * std::cos(M_PI / 6.0), length * std::sin(M_PI / 6.0)));
}

inline QList<DevelopPhoto> toolPhotos()
{
    DevelopPhoto jpeg;
    jpeg.kind = DevelopPhoto::Jpeg;
    jpeg.width = 3000;
    jpeg.height = 2000;
    jpeg.paint = paintPatches;
    DevelopPhoto dng;
    dng.kind = DevelopPhoto::Dng;
    dng.width = 600;
    dng.height = 400;
    return {jpeg, dng};
}

// ids[0] is the JPEG, ids[1] the DNG. The canvas is created after the
// session (it hands its views to the session) and destroyed before it.
class ToolsFixture
{
public:
    explicit ToolsFixture(const std::function<void(DevelopWorkspace &)> &prepare = {})
        : space(std::make_unique<DevelopWorkspace>(toolPhotos()))
    {
        if (prepare)
            prepare(*space);
        session = std::make_unique<pk::ui::DevelopSession>();
        canvas = std::make_unique<pk::ui::DevelopCanvas>(session.get(), nullptr);
        canvas->afterView()->setDevicePixelRatioOverride(1.0);
        canvas->beforeView()->setDevicePixelRatioOverride(1.0);
        canvas->resize(1200, 800);
        canvas->show();
        session->setWorkspace(space->workspace.get());
    }
    ~ToolsFixture()
    {
        if (session)
            session->setWorkspace(nullptr);
        canvas.reset();
        session.reset();
    }

    pk::ui::ImageView *after() const { return canvas->afterView(); }
    pk::catalog::PhotoId jpeg() const { return space->ids.value(0); }
    pk::catalog::PhotoId dng() const { return space->ids.value(1); }
    pk::services::DevelopController *controller() const { return space->workspace->developController(); }

    // Makes id the active photo, activates the session and waits until the
    // canvas shows it settled.
    bool open(pk::catalog::PhotoId id)
    {
        space->selection()->select(id);
        session->setActive(true);
        return QTest::qWaitFor([this, id] { return session->photo() == id && session->isSettled() && after()->hasImage(); },
                               kWaitMs);
    }
    bool waitSettled()
    {
        return QTest::qWaitFor([this] { return session->isSettled(); }, kWaitMs);
    }
    // Applies an edit as one step and waits until the canvas shows it.
    bool editAndWait(const pk::ui::DevelopSession::Edit &edit, const QString &label = QStringLiteral("Test"))
    {
        QSignalSpy shown(session.get(), &pk::ui::DevelopSession::imageChanged);
        if (!session->applyEdit(edit, label))
            return false;
        return (shown.count() > 0 || shown.wait(kWaitMs)) && waitSettled();
    }
    // The widget position of a point of the shown picture.
    QPoint widgetAt(const QPointF &normalized) const { return after()->imageToWidget(normalized).toPoint(); }

    std::unique_ptr<DevelopWorkspace> space;
    std::unique_ptr<pk::ui::DevelopSession> session;
    std::unique_ptr<pk::ui::DevelopCanvas> canvas;
};

} // namespace pk::test
