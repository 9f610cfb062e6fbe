// Drives one image view for one photo: the best picture the hub has, the
// busy indicator while the standard preview is missing, and a sharper
// render of the visible region once the user zooms beyond the picture.
#pragma once

#include "catalog/catalogtypes.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QTimer>

namespace pk::services {
class RenderService;
struct RenderResult;
} // namespace pk::services

namespace pk::ui {

class ImageView;
class PhotoImageHub;

// One per ImageView of the loupe and compare views; neither the view nor
// the hub is owned. Shows the thumbnail first and the standard preview when
// it arrives without moving the view (a full size within 2 pixels of the
// shown one is kept). 140 ms after the last zoom or pan, when the view needs
// more pixels than the shown picture has, asks the hub's render service for
// the visible region (widened by 15 % each side, at most 1:1) under its own
// tag, so that each presenter has at most one detail render outstanding.
// Deactivating, changing the photo and destruction cancel that render.
// The busy indicator shows while the standard preview is on its way; it
// stops when the preview failed, which is asked for once more each time the
// photo is put on the view or the presenter activated.
// imageShown is emitted each time a different picture is put on the view.
// GUI thread only.
class ImagePresenter : public QObject
{
    Q_OBJECT

public:
    using PhotoId = pk::catalog::PhotoId;

    static constexpr int kDetailDelayMs = 140;

    ImagePresenter(ImageView *view, PhotoImageHub *hub, QObject *parent = nullptr);
    ~ImagePresenter() override;

    void setPhoto(PhotoId id);
    PhotoId photo() const { return m_photo; }
    void setActive(bool on);
    bool isActive() const { return m_active; }
    // "library-detail-<this presenter's address in hex>".
    QString tag() const { return m_tag; }
    // Puts the hub's best picture on the view when it is a new one and
    // updates the busy indicator.
    void refresh();
    // Asks for a sharper render of the visible region when the zoom needs it.
    void requestDetail();
    // The timer that runs requestDetail after the last zoom or pan.
    const QTimer *detailTimer() const { return &m_detailTimer; }

Q_SIGNALS:
    void imageShown(pk::catalog::PhotoId id);

private:
    void showAnew();
    void onRenderFinished(const pk::services::RenderResult &result);
    void cancelDetail();

    QPointer<ImageView> m_view;
    QPointer<PhotoImageHub> m_hub;
    PhotoId m_photo = 0;
    qint64 m_shownKey = 0;
    QSize m_fullSize;
    bool m_active = true;
    QTimer m_detailTimer;
    QString m_tag;
    QPointer<pk::services::RenderService> m_renders;
    QMetaObject::Connection m_resultConnection;
};

} // namespace pk::ui
