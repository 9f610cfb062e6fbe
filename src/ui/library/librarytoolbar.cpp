// The Library toolbar: its controls and their connections, the refreshers
// that mirror the controller, and the collapse of less important groups on a
// narrow window.
#include "librarytoolbar.h"

#include "librarycore.h"
#include "libraryquery.h"
#include "librarytexts.h"

#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "services/photolistmodel.h"
#include "services/selectionmodel.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ui/widgets/markpickers.h"
#include "ui/widgets/segmentedcontrol.h"
#include "ui/widgets/uihelpers.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointF>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>

#include <cmath>

namespace pk::ui {

namespace {

// The sort key as a plain number, the form in which the sort box stores its item data.
constexpr int kCustomOrder = int(pk::catalog::SortKey::CustomOrder);
constexpr int kZoomStepsFrom = 2; // the zoom box's items before the steps: Fit, Fill

QFrame *makeSeparator(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFixedHeight(18);
    QPalette palette = line->palette();
    // A plain frame line is drawn in the WindowText colour, so the border colour goes there.
    palette.setColor(QPalette::WindowText, Theme::color(Theme::border));
    line->setPalette(palette);
    return line;
}

QToolButton *makeToolButton(const QString &objectName, const QString &icon, const QString &tip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setIcon(Icons::icon(icon));
    button->setToolTip(tip);
    return button;
}

} // namespace

LibraryToolbar::LibraryToolbar(LibraryCore *core, QWidget *parent)
    : QWidget(parent)
    , m_core(core)
{
    setObjectName(QStringLiteral("libraryToolbar"));
    setAutoFillBackground(true);
    // The same function object paints the background now and again on each theme change.
    const applyThemeBackground background{this, Theme::panelHeader};
    background();
    connect(Theme::notifier(), &ThemeNotifier::changed, this, background);
    // Ignoring the width hint lets the window become narrower than the full row; relayout then
    // hides groups to fit.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(8);

    // The segment index is cast straight to ViewMode and back, so the order in which segments are
    // added must follow the enum's values.
    m_viewModes = new SegmentedControl(this);
    m_viewModes->setObjectName(QStringLiteral("libraryViewModes"));
    m_viewModes->addSegment(QString(), QStringLiteral("grid"), tr("Grid (G)"));
    m_viewModes->addSegment(QString(), QStringLiteral("loupe"), tr("Loupe (E)"));
    m_viewModes->addSegment(QString(), QStringLiteral("compare"), tr("Compare (C)"));
    m_viewModes->addSegment(QString(), QStringLiteral("survey"), tr("Survey (N)"));
    row->addWidget(m_viewModes);
    row->addWidget(makeSeparator(this));

    QLabel *sortCaption = makeDimLabel(tr("Sort"), this);
    row->addWidget(sortCaption);
    m_sort = new QComboBox(this);
    m_sort->setObjectName(QStringLiteral("librarySort"));
    m_sort->setToolTip(tr("Sort order of the photos"));
    row->addWidget(m_sort);
    m_sortDirection = makeToolButton(QStringLiteral("librarySortDirection"), QStringLiteral("sort-asc"),
                                     QString(), this);
    row->addWidget(m_sortDirection);
    row->addWidget(makeSeparator(this));

    m_flags = new FlagButtons(this);
    m_flags->setObjectName(QStringLiteral("toolbarFlags"));
    row->addWidget(m_flags);
    m_rating = new RatingEdit(this);
    m_rating->setObjectName(QStringLiteral("toolbarRating"));
    row->addWidget(m_rating);
    m_label = new ColorLabelPicker(this);
    m_label->setObjectName(QStringLiteral("toolbarLabel"));
    row->addWidget(m_label);
    QFrame *rotateSeparator = makeSeparator(this);
    row->addWidget(rotateSeparator);

    QToolButton *rotateLeft = makeToolButton(QStringLiteral("toolbarRotateLeft"), QStringLiteral("rotate-left"),
                                             tr("Rotate left (Ctrl+[)"), this);
    QToolButton *rotateRight = makeToolButton(QStringLiteral("toolbarRotateRight"),
                                              QStringLiteral("rotate-right"), tr("Rotate right (Ctrl+])"), this);
    row->addWidget(rotateLeft);
    row->addWidget(rotateRight);
    row->addStretch(1);

    m_count = makeDimLabel(QString(), this);
    m_count->setObjectName(QStringLiteral("libraryPhotoCount"));
    row->addWidget(m_count);
    QFrame *countSeparator = makeSeparator(this);
    row->addWidget(countSeparator);

    // Page 0 holds the thumbnail size and page 1 the zoom box; syncViewMode picks them by these
    // indexes, so the order of the two addWidget calls matters.
    m_sizeOrZoom = new QStackedWidget(this);
    m_sizeOrZoom->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *sizePage = new QWidget(m_sizeOrZoom);
    auto *sizeRow = new QHBoxLayout(sizePage);
    sizeRow->setContentsMargins(0, 0, 0, 0);
    sizeRow->setSpacing(4);
    QLabel *sizeCaption = makeDimLabel(tr("Thumbnails"), sizePage);
    sizeRow->addWidget(sizeCaption);
    m_thumbnailSize = new QSlider(Qt::Horizontal, sizePage);
    m_thumbnailSize->setObjectName(QStringLiteral("libraryThumbnailSize"));
    // The slider clamps to this range, so a size passed to setThumbnailSize outside it ends at 96
    // or 420.
    m_thumbnailSize->setRange(96, 420);
    m_thumbnailSize->setPageStep(24);
    m_thumbnailSize->setSingleStep(8);
    m_thumbnailSize->setFixedWidth(120);
    m_thumbnailSize->setToolTip(tr("Thumbnail size (= / -)"));
    sizeRow->addWidget(m_thumbnailSize);
    m_sizeOrZoom->addWidget(sizePage);

    auto *zoomPage = new QWidget(m_sizeOrZoom);
    auto *zoomRow = new QHBoxLayout(zoomPage);
    zoomRow->setContentsMargins(0, 0, 0, 0);
    zoomRow->setSpacing(4);
    QLabel *zoomCaption = makeDimLabel(tr("Zoom"), zoomPage);
    zoomRow->addWidget(zoomCaption);
    m_zoom = new QComboBox(zoomPage);
    m_zoom->setObjectName(QStringLiteral("libraryZoom"));
    m_zoom->setMinimumWidth(84);
    // Each item carries its zoom as a point: x is the mode, y the ratio, which is 0 for Fit and
    // Fill. syncZoom relies on Fit being row 0, Fill row 1 and the steps starting at
    // kZoomStepsFrom.
    m_zoom->addItem(tr("Fit"), QPointF(ImageView::Fit, 0));
    m_zoom->addItem(tr("Fill"), QPointF(ImageView::Fill, 0));
    for (double step : ImageView::zoomSteps())
        m_zoom->addItem(ImageView::zoomLabel(step), QPointF(ImageView::Ratio, step));
    zoomRow->addWidget(m_zoom);
    m_sizeOrZoom->addWidget(zoomPage);
    row->addWidget(m_sizeOrZoom);

    // The order here is the order of hiding: relayout takes groups from the front until the row
    // fits. A separator is grouped with the widgets beside it so that no stray line is left when
    // they go. The captions come from the row itself and from both stacked pages.
    m_collapseGroups = {
        {m_count, countSeparator},
        {rotateLeft, rotateRight, rotateSeparator},
        {sortCaption, sizeCaption, zoomCaption},
        {m_label},
    };

    connect(m_viewModes, &SegmentedControl::currentChanged, this, [this](int index) {
        if (m_core)
            m_core->setViewMode(ViewMode(index));
    });
    // The activated signal comes only from a user's choice, so syncSort can clear and refill the
    // box without setting the sort again. The key is read from the item data because row numbers
    // need not equal sort keys.
    connect(m_sort, &QComboBox::activated, this, [this](int index) {
        if (LibraryQuery *query = m_core ? m_core->query() : nullptr)
            query->setSort(m_sort->itemData(index).toInt(), query->ascending());
    });
    // Flips the direction and passes the current field back unchanged; the icon follows when
    // queryChanged reaches syncSort.
    connect(m_sortDirection, &QToolButton::clicked, this, [this] {
        if (LibraryQuery *query = m_core ? m_core->query() : nullptr)
            query->setSort(query->sort(), !query->ascending());
    });
    connect(m_rating, &RatingEdit::changed, this, &LibraryToolbar::rateTargets);
    connect(m_flags, &FlagButtons::changed, this, [this](Flag flag) {
        flagTargets(flagValue(flag));
    });
    // The label is read back at once, so the picker shows what the catalog holds for the active
    // photo even if the command leads to no change signal.
    connect(m_label, &ColorLabelPicker::changed, this, [this](int label) {
        labelTargets(label);
        syncPhotoState();
    });
    connect(rotateLeft, &QToolButton::clicked, this, [this] { rotateTargets(int(pk::catalog::Turn::RotateLeft)); });
    connect(rotateRight, &QToolButton::clicked, this,
            [this] { rotateTargets(int(pk::catalog::Turn::RotateRight)); });
    // The slider also emits valueChanged when code moves it; the flag lets only the user's moves
    // through.
    connect(m_thumbnailSize, &QSlider::valueChanged, this, [this](int value) {
        if (!m_settingSize)
            Q_EMIT thumbnailSizeChanged(value);
    });
    // Unpacks the mode and ratio stored with the item. Updates made by syncZoom do not arrive
    // here, since activated is for user choices only.
    connect(m_zoom, &QComboBox::activated, this, [this](int index) {
        const QPointF point = m_zoom->itemData(index).toPointF();
        Q_EMIT zoomRequested(ImageView::ZoomMode(int(point.x())), point.y());
    });

    if (m_core) {
        connect(m_core, &LibraryCore::viewModeChanged, this, &LibraryToolbar::syncViewMode);
        connect(m_core, &LibraryCore::queryChanged, this, &LibraryToolbar::syncSort);
        // A new selection can change both the marks shown and the selected count, so both are
        // refreshed.
        connect(m_core, &LibraryCore::selectionChanged, this, [this] {
            syncPhotoState();
            syncCount();
        });
        connect(m_core, &LibraryCore::listChanged, this, &LibraryToolbar::syncCount);
        connect(m_core, &LibraryCore::photosChanged, this, &LibraryToolbar::syncPhotoState);
        // A change of context can replace the catalog, the query and the list together, so
        // everything read from the controller is read again.
        connect(m_core, &LibraryCore::contextChanged, this, [this] {
            syncViewMode();
            syncSort();
            syncPhotoState();
            syncCount();
        });
    }

    // The signals report only later changes, so the first state is read here, once all controls
    // and m_collapseGroups exist; syncViewMode runs relayout, which uses them.
    syncViewMode();
    syncSort();
    syncPhotoState();
    syncCount();
}

LibraryToolbar::~LibraryToolbar() = default;

// The numbers become the sort box's item data and go to the query's setSort as they are. Entries
// may be reordered to change the menu, but each label must keep its number.
QList<QPair<int, QString>> LibraryToolbar::sortFields()
{
    return {
        {0, tr("Capture Time")}, {1, tr("Added Order")}, {2, tr("Edit Time")},    {3, tr("File Name")},
        {4, tr("Rating")},       {5, tr("Pick")},        {6, tr("Label")},        {7, tr("File Type")},
        {8, tr("Aspect Ratio")}, {kCustomOrder, tr("Custom Order")},
    };
}

void LibraryToolbar::setThumbnailSize(int size)
{
    // The slider emits valueChanged from within setValue, so raising the flag around this one call
    // is enough to keep thumbnailSizeChanged from being emitted.
    m_settingSize = true;
    m_thumbnailSize->setValue(size);
    m_settingSize = false;
}

void LibraryToolbar::setImageView(ImageView *view)
{
    // Without this the previous view would go on moving the zoom box along with the new one.
    if (m_view)
        disconnect(m_view, nullptr, this, nullptr);
    m_view = view;
    if (view) {
        connect(view, &ImageView::zoomChanged, this, &LibraryToolbar::syncZoom);
        connect(view, &ImageView::zoomModeChanged, this, &LibraryToolbar::syncZoom);
    }
    syncZoom();
}

// The inherited hint gives the layout's full minimum width, which would stop the toolbar from
// shrinking before any group could be hidden. Only the height is taken from it.
QSize LibraryToolbar::minimumSizeHint() const
{
    return QSize(160, QWidget::minimumSizeHint().height());
}

void LibraryToolbar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

// Besides the segment, this sets whether the toolbar is enabled and which page is shown at the
// right: zoom for Loupe and Compare, thumbnail size for Grid, none for Survey. It ends in relayout
// because each of these needs a different width.
void LibraryToolbar::syncViewMode()
{
    setEnabled(m_core && m_core->catalog());
    const ViewMode mode = m_core ? m_core->viewMode() : ViewMode::Grid;
    m_viewModes->setCurrentIndex(int(mode));
    switch (mode) {
    case ViewMode::Loupe:
    case ViewMode::Compare:
        m_sizeOrZoom->setCurrentIndex(1);
        m_sizeOrZoom->setVisible(true);
        break;
    case ViewMode::Survey:
        m_sizeOrZoom->setVisible(false);
        break;
    case ViewMode::Grid:
    default:
        m_sizeOrZoom->setCurrentIndex(0);
        m_sizeOrZoom->setVisible(true);
        break;
    }
    relayout();
}

void LibraryToolbar::syncSort()
{
    LibraryQuery *query = m_core ? m_core->query() : nullptr;
    const bool customOrder = m_core && m_core->sourceHasCustomOrder();
    // The items are rebuilt each time because Custom Order comes and goes with the source.
    m_sort->clear();
    for (const auto &[key, label] : sortFields()) {
        if (key == kCustomOrder && !customOrder)
            continue;
        m_sort->addItem(label, key);
    }
    const int wanted = query ? query->sort() : 0;
    // The row is found by key. If the query sorts by custom order but the source has none, nothing
    // is found and the first row is shown; the query itself is not changed.
    const int index = m_sort->findData(wanted);
    m_sort->setCurrentIndex(index >= 0 ? index : 0);

    if (!query || query->ascending()) {
        m_sortDirection->setIcon(Icons::icon(QStringLiteral("sort-asc")));
        m_sortDirection->setToolTip(tr("Ascending - click for descending"));
    } else {
        m_sortDirection->setIcon(Icons::icon(QStringLiteral("sort-desc")));
        m_sortDirection->setToolTip(tr("Descending - click for ascending"));
    }
}

// Shows the marks of the active photo, not a mix of the whole selection. With no catalog, no
// active photo or an unknown id the record stays at its defaults, so the three controls are
// disabled and show those default values.
void LibraryToolbar::syncPhotoState()
{
    pk::catalog::PhotoRecord record;
    pk::catalog::Catalog *catalog = m_core ? m_core->catalog() : nullptr;
    if (catalog && m_core->activePhoto() != 0)
        record = catalog->photo(m_core->activePhoto());
    const bool real = record.id != 0;
    m_flags->setEnabled(real);
    m_rating->setEnabled(real);
    m_label->setEnabled(real);
    m_rating->setRating(record.rating);
    m_flags->setFlag(shownFlag(record.flag));
    m_label->setLabel(colorLabelFromName(record.label));
}

// Builds a text such as "120 photos  /  3 selected"; the second part is left out when nothing is
// selected, and without a list the label is empty.
void LibraryToolbar::syncCount()
{
    pk::services::PhotoListModel *list = m_core ? m_core->listModel() : nullptr;
    if (!list) {
        m_count->clear();
        return;
    }
    QString text = photoCountText(list->rowCount());
    pk::services::SelectionModel *selection = m_core->selectionModel();
    const int selected = selection ? selection->count() : 0;
    if (selected > 0)
        text += tr("  /  %1 selected").arg(selected);
    m_count->setText(text);
}

void LibraryToolbar::syncZoom()
{
    ImageView *view = m_view;
    if (!view)
        return;
    switch (view->zoomMode()) {
    case ImageView::Fit:
        m_zoom->setCurrentIndex(0);
        return;
    case ImageView::Fill:
        m_zoom->setCurrentIndex(1);
        return;
    case ImageView::Ratio:
        break;
    }
    // In ratio mode the box can name only the fixed steps, so the view's ratio is compared with
    // each of them.
    const double ratio = view->zoomRatio();
    int match = -1;
    for (int i = kZoomStepsFrom; i < m_zoom->count(); ++i) {
        const double step = m_zoom->itemData(i).toPointF().y();
        // The tolerance is one percent of the current ratio, so it scales with the zoom: at a
        // ratio of 0.503 the step 0.5 is 0.003 away, within 0.00503, and matches.
        if (std::abs(step - ratio) < 0.01 * ratio)
            match = i;
    }
    // A ratio between the steps leaves -1, which clears the box instead of naming a wrong zoom.
    m_zoom->setCurrentIndex(match);
}

// Fits the row to the present width by showing every group and then hiding them from the front
// until the minimum width fits. Starting from the full row makes widening and narrowing give the
// same result. With a width of 620 and a full minimum of 700, hiding a 90 wide first group gives
// 610 and the loop stops.
void LibraryToolbar::relayout()
{
    QLayout *row = layout();
    // Showing, hiding and activating the layout can resize the toolbar and come back here through
    // resizeEvent; the flag stops that recursion.
    if (m_relayouting || !row)
        return;
    m_relayouting = true;
    // Hiding or showing a widget reaches the layouts above it only through
    // posted events; the measure below needs the new sizes at once, the
    // captions inside the size-or-zoom pages included.
    auto setGroupVisible = [this](const QList<QWidget *> &group, bool visible) {
        for (QWidget *widget : group) {
            widget->setVisible(visible);
            QWidget *parent = widget->parentWidget();
            // Captions on the stacked pages sit in a layout of their own, whose cached size must
            // be dropped too, or the row would still count the hidden caption.
            if (parent && parent != this) {
                if (parent->layout())
                    parent->layout()->invalidate();
                parent->updateGeometry();
            }
        }
        m_sizeOrZoom->updateGeometry();
    };
    for (const QList<QWidget *> &group : std::as_const(m_collapseGroups))
        setGroupVisible(group, true);
    for (const QList<QWidget *> &group : std::as_const(m_collapseGroups)) {
        // The row caches its minimum size; it is invalidated and activated before each measurement
        // so the test sees the effect of the group just hidden.
        row->invalidate();
        row->activate();
        if (width() >= row->minimumSize().width())
            break;
        // After the last group is hidden there is no further test; the row then stays at its
        // smallest even if it is still too wide.
        setGroupVisible(group, false);
    }
    m_relayouting = false;
}

// Only the value is passed on; which photos it applies to is left to the controller.
void LibraryToolbar::rateTargets(int rating)
{
    if (m_core)
        m_core->rateTargets(rating);
}

void LibraryToolbar::flagTargets(int flag)
{
    if (m_core)
        m_core->flagTargets(flag);
}

void LibraryToolbar::labelTargets(int label)
{
    // The picker shows the label it was set to: no toggling off, no toast.
    if (m_core)
        m_core->setColorLabel(m_core->targetPhotos(), label);
}

void LibraryToolbar::rotateTargets(int turn)
{
    if (m_core)
        m_core->rotate(pk::catalog::Turn(turn));
}

} // namespace pk::ui
