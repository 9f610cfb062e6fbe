// The Develop module's navigator: a small live rendering of the photo being
// developed, which also shows what a preset would do while the pointer rests
// on it in the presets tree.
#pragma once

#include "develop/settings/developsettings.h"

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>

namespace pk::services {
class RenderService;
struct RenderResult;
} // namespace pk::services

namespace pk::ui {

class DevelopSession;

// GUI thread only; the session is not owned. At most one "develop-navigator"
// render is outstanding: a newer request supersedes the older one in the
// render service, and results are matched to the remembered job id. Settings
// changes are debounced by a 220 ms single-shot timer; while a preview is
// shown they do not re-render. Passive: no mouse or keyboard handling.
class NavigatorView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kDebounceMs = 220;

    explicit NavigatorView(DevelopSession *session, QWidget *parent = nullptr);

    // Shows settings in place of the session's (with the label), or goes back
    // to the session's settings for nullopt. Renders at once.
    void setPreview(const std::optional<pk::develop::DevelopSettings> &settings, const QString &label);

    QImage image() const { return m_image; }
    QString label() const { return m_label; }
    bool isPreviewShown() const { return m_preview.has_value(); }
    quint64 outstandingId() const { return m_outstanding; }
    QTimer *debounceTimer() { return &m_timer; }
    // The render size for the view's current size and device pixel ratio.
    QSize targetSize() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

public Q_SLOTS:
    void requestRender();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void connectRenderService();
    void onPhotoChanged();
    void onRenderFinished(const pk::services::RenderResult &result);
    void onRenderDropped(quint64 jobId);

    DevelopSession *m_session = nullptr;
    QPointer<pk::services::RenderService> m_service;
    QImage m_image;
    std::optional<pk::develop::DevelopSettings> m_preview;
    QString m_label;
    quint64 m_outstanding = 0;
    QTimer m_timer;
};

} // namespace pk::ui
