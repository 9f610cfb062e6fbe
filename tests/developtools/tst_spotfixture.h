// What the spot tool tests share: the fixture with the JPEG open and spots
// stored, a spot tool active on the after view (its options panel made
// first when a test needs it), spots to store, and the photo's history.
#pragma once

#include "developtoolsfixture.h"

#include "ui/develop/tools/spottool.h"

#include <QWidget>

#include <memory>

namespace pk::test {

using pk::develop::DevelopSettings;
using pk::develop::Spot;
using pk::develop::SpotMode;
using pk::ui::SpotTool;

// The names of the JPEG's history steps, oldest first.
inline QStringList stepNames(ToolsFixture &f)
{
    QStringList names;
    for (const pk::catalog::HistoryStep &step : f.controller()->history(f.jpeg()))
        names << step.stepName;
    return names;
}

inline Spot makeSpot(const QString &id, QPointF centre, QPointF source, double radius,
                     SpotMode mode = SpotMode::Heal)
{
    Spot spot;
    spot.id = id;
    spot.mode = mode;
    spot.center = centre;
    spot.source = source;
    spot.radius = radius;
    return spot;
}

class SpotFixture : public ToolsFixture
{
public:
    // Whether the tool's options panel is made before the tool is activated,
    // and whether it is shown.
    enum class Panel { None, Hidden, Shown };

    // Opens the JPEG; stores spots, when there are any, as one step "Test"
    // and waits until the canvas shows them; then makes the tool.
    bool start(const QList<Spot> &spots = {}, Panel withPanel = Panel::None, QSize panelSize = {})
    {
        if (!open(jpeg()))
            return false;
        if (!spots.isEmpty() && !editAndWait([spots](DevelopSettings &s) { s.spots = spots; }))
            return false;
        makeTool(withPanel, panelSize);
        return true;
    }

    // Makes a spot tool on the session, its options panel as asked (resized
    // when panelSize is valid), and activates it on the after view.
    void makeTool(Panel withPanel = Panel::None, QSize panelSize = {})
    {
        tool = std::make_unique<SpotTool>(session.get());
        if (withPanel != Panel::None) {
            panel = tool->optionsPanel();
            if (panelSize.isValid())
                panel->resize(panelSize);
            if (withPanel == Panel::Shown)
                panel->show();
        }
        tool->activate(after());
    }

    // Goes before the fixture's canvas and session; an unplaced panel goes
    // with the tool.
    std::unique_ptr<SpotTool> tool;
    QWidget *panel = nullptr;
};

} // namespace pk::test
