// The Library's one-row toolbar: view mode, sort field and direction, the
// flag, rating and colour label of the photos in hand, rotation, the photo
// count, and the grid's thumbnail size or the loupe's zoom.
#pragma once

#include "ui/widgets/imageview.h"

#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QWidget>

class QComboBox;
class QLabel;
class QSlider;
class QStackedWidget;
class QToolButton;

namespace pk::ui {

class ColorLabelPicker;
class FlagButtons;
class LibraryCore;
class RatingEdit;
class SegmentedControl;

// Holds no photo state of its own: every control is rewritten from the
// controller, its query and the catalog when the controller signals, with
// the controls' own change signals silent meanwhile; every user action goes
// to the controller or the query. Thumbnail size and zoom leave as signals
// for the module. The controller is not owned and must outlive the toolbar;
// the image view is guarded. Without a catalog the whole toolbar is disabled.
// When the row is too narrow, groups of less important widgets are hidden in
// a fixed order (photo count, rotation, captions, colour label) and come back
// in reverse order as it widens. GUI thread only.
class LibraryToolbar : public QWidget
{
    Q_OBJECT

public:
    LibraryToolbar(LibraryCore *core, QWidget *parent = nullptr);
    ~LibraryToolbar() override;

    // (catalog sort key, translated label), in menu order.
    static QList<QPair<int, QString>> sortFields();

    // Moves the slider without emitting thumbnailSizeChanged.
    void setThumbnailSize(int size);
    // The view whose zoom the zoom box follows; null stops following.
    void setImageView(ImageView *view);

    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // The user moved the thumbnail-size slider.
    void thumbnailSizeChanged(int size);
    // The user chose an entry of the zoom box.
    void zoomRequested(pk::ui::ImageView::ZoomMode mode, double ratio);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void syncViewMode();
    void syncSort();
    void syncPhotoState();
    void syncCount();
    void syncZoom();
    void relayout();

    // The controller's photo commands, one place each.
    void rateTargets(int rating);
    void flagTargets(int flag);
    void labelTargets(int label);
    void rotateTargets(int turn);

    LibraryCore *m_core = nullptr;
    SegmentedControl *m_viewModes = nullptr;
    QComboBox *m_sort = nullptr;
    QToolButton *m_sortDirection = nullptr;
    FlagButtons *m_flags = nullptr;
    RatingEdit *m_rating = nullptr;
    ColorLabelPicker *m_label = nullptr;
    QLabel *m_count = nullptr;
    QStackedWidget *m_sizeOrZoom = nullptr;
    QSlider *m_thumbnailSize = nullptr;
    QComboBox *m_zoom = nullptr;
    QPointer<ImageView> m_view;
    bool m_settingSize = false;
    bool m_relayouting = false;
    QList<QList<QWidget *>> m_collapseGroups;
};

} // namespace pk::ui
