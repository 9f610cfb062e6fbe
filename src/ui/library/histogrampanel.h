// The Library's histogram section: the developed histogram of the active
// photo with its exposure data as a line underneath.
#pragma once

#include "catalog/catalogtypes.h"

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

class QTimer;

namespace pk::services {
class RenderService;
struct RenderResult;
} // namespace pk::services

namespace pk::ui {

class HistogramWidget;
class LibraryCore;

// Asks the render service for a small render of the active photo with its
// stored settings and shows the histogram that comes back. Changes of the
// active photo, of its develop settings and of its capture or file data are
// coalesced by a 90 ms timer; nothing is requested while the Library is not
// active or the panel is hidden (the info line still follows the active
// photo), and the panel refreshes when it is shown again. Results of other
// photos or of superseded requests are ignored. GUI thread only.
class HistogramPanel : public QWidget
{
    Q_OBJECT

public:
    using PhotoId = pk::catalog::PhotoId;

    static constexpr int kRefreshDelayMs = 90;
    static constexpr int kRenderSize = 512;

    explicit HistogramPanel(LibraryCore *core, QWidget *parent = nullptr);
    ~HistogramPanel() override;

    void setActive(bool on);
    bool isActive() const { return m_active; }
    // Starts the refresh timer while active.
    void scheduleRefresh();
    bool isRefreshPending() const;
    // Updates the info line and, when shown, asks for a new histogram.
    void refresh();
    void onRenderFinished(const pk::services::RenderResult &result);

    HistogramWidget *histogram() const { return m_histogram; }
    // The photo of the last request; 0 before one and after a context change.
    PhotoId requestedPhoto() const { return m_requestedPhoto; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void clearAll();
    void connectService(pk::services::RenderService *service);

    LibraryCore *m_core = nullptr;
    HistogramWidget *m_histogram = nullptr;
    QTimer *m_refreshTimer = nullptr;
    bool m_active = false;
    PhotoId m_requestedPhoto = 0;
    QPointer<pk::services::RenderService> m_service;
    QMetaObject::Connection m_serviceConnection;
};

} // namespace pk::ui
