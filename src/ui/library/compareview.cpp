// The compare view: the pair rules, the panes and the toolbar.
#include "compareview.h"

#include "imagepresenter.h"
#include "librarycore.h"
#include "photoimagehub.h"

#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "services/photolistmodel.h"
#include "services/selectionmodel.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ui/widgets/elidedlabel.h"
#include "ui/widgets/imageview.h"
#include "ui/widgets/markpickers.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace pk::ui {

// Shows two photos side by side, the select in pane 0 and the candidate in pane 1, and ties them
// to the Library's selection. The toolbar, the arrow keys and outside selection changes set
// m_select and m_candidate and then call applyPair(), which loads the panes, writes the pair back
// as the selection and refreshes the headers. An id of 0 stands for an empty pane. Ratings and
// flags go to the core, and the headers are read again from the catalog when it reports changed
// photos.
CompareView::CompareView(LibraryCore *core, QWidget *parent)
    : QWidget(parent)
    , m_core(core)
{
    setFocusPolicy(Qt::StrongFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *panes = new QHBoxLayout;
    panes->setContentsMargins(0, 0, 0, 0);
    panes->setSpacing(2);
    panes->addWidget(buildPane(0), 1);
    panes->addWidget(buildPane(1), 1);
    layout->addLayout(panes, 1);

    auto *bar = new QWidget(this);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 4, 8, 4);
    barLayout->setSpacing(4);
    barLayout->addStretch();
    m_linkButton = addButton(bar, QStringLiteral("compareLink"), QStringLiteral("lock"), tr("Link Focus"),
                             tr("Zoom and pan both photos together"));
    m_linkButton->setCheckable(true);
    // Checked before toggled is connected, so setLinked() does not run yet. The syncWith() call
    // further down links the views to match.
    m_linkButton->setChecked(true);
    connect(m_linkButton, &QToolButton::toggled, this, &CompareView::setLinked);
    connect(addButton(bar, QStringLiteral("compareSwap"), QStringLiteral("sync"), tr("Swap"),
                      tr("Swap the select and the candidate")),
            &QToolButton::clicked, this, &CompareView::swap);
    connect(addButton(bar, QStringLiteral("compareMakeSelect"), QStringLiteral("check"), tr("Make Select"),
                      tr("Make the candidate the select (Up)")),
            &QToolButton::clicked, this, &CompareView::makeSelect);
    connect(addButton(bar, QStringLiteral("comparePrevious"), QStringLiteral("previous"), QString(),
                      tr("Previous candidate (Left)")),
            &QToolButton::clicked, this, &CompareView::previousCandidate);
    connect(addButton(bar, QStringLiteral("compareNext"), QStringLiteral("next"), QString(),
                      tr("Next candidate (Right)")),
            &QToolButton::clicked, this, &CompareView::nextCandidate);
    barLayout->addStretch();
    layout->addWidget(bar);

    // Needs both views, so it comes after both buildPane() calls.
    m_panes[0].view->syncWith(m_panes[1].view);

    for (int i = 0; i < 2; ++i) {
        connect(m_panes[i].rating, &RatingEdit::changed, this, [this, i](int rating) {
            // The id is read when the user clicks, not captured, because the pane shows a
            // different photo after a change of pair.
            const PhotoId id = i == 0 ? m_select : m_candidate;
            if (id != 0)
                setPhotoRating(id, rating);
        });
        connect(m_panes[i].flags, &FlagButtons::changed, this, [this, i](Flag flag) {
            const PhotoId id = i == 0 ? m_select : m_candidate;
            if (id != 0)
                setPhotoFlag(id, flagValue(flag));
        });
    }
    if (core) {
        connect(core, &LibraryCore::selectionChanged, this, &CompareView::followSelection);
        connect(core, &LibraryCore::contextChanged, this, &CompareView::reload);
        // While inactive this is skipped. setActive() brings the headers up to date through
        // choosePair().
        connect(core, &LibraryCore::photosChanged, this, [this] {
            if (m_active)
                updateHeaders();
        });
    }
    updateHeaders();
}

CompareView::~CompareView()
{
    // The image views are children and go after this body; their key
    // presses must not reach a half-destroyed view.
    for (const Pane &pane : m_panes)
        pane.view->removeEventFilter(this);
}

// Fills m_panes[index] and returns the widget for the caller's layout. The constructor uses the
// stored pointers right after, so both panes have to be built first.
QWidget *CompareView::buildPane(int index)
{
    Pane &pane = m_panes[index];
    auto *widget = new QWidget(this);
    auto *layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QWidget(widget);
    header->setObjectName(QStringLiteral("compareHeader"));
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(8, 4, 8, 4);
    auto *title = new QLabel(index == 0 ? tr("Select") : tr("Candidate"), header);
    title->setFont(Theme::boldFont());
    headerLayout->addWidget(title);
    pane.name = new ElidedLabel(header);
    pane.name->setDim(true);
    pane.name->setElideMode(Qt::ElideMiddle);
    headerLayout->addWidget(pane.name, 1);
    layout->addWidget(header);

    pane.view = new ImageView(widget);
    pane.view->setObjectName(index == 0 ? QStringLiteral("compareSelectView")
                                        : QStringLiteral("compareCandidateView"));
    pane.view->setPlaceholderText(index == 0 ? tr("No photo selected") : tr("No candidate"));
    // Lets eventFilter() see the arrow keys before the image view does.
    pane.view->installEventFilter(this);
    layout->addWidget(pane.view, 1);
    pane.presenter = new ImagePresenter(pane.view, m_core ? m_core->imageHub() : nullptr, this);
    // Stays off until setActive(true) turns both presenters on.
    pane.presenter->setActive(false);

    auto *footer = new QWidget(widget);
    auto *footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(8, 4, 8, 4);
    footerLayout->setSpacing(16);
    footerLayout->addStretch();
    pane.flags = new FlagButtons(footer);
    footerLayout->addWidget(pane.flags);
    pane.rating = new RatingEdit(footer);
    footerLayout->addWidget(pane.rating);
    footerLayout->addStretch();
    layout->addWidget(footer);
    return widget;
}

QToolButton *CompareView::addButton(QWidget *bar, const QString &name, const QString &icon, const QString &text,
                                    const QString &tip)
{
    auto *button = new QToolButton(bar);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setIcon(Icons::icon(icon));
    button->setText(text);
    button->setToolTip(tip);
    button->setToolButtonStyle(text.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    // The bar must already have its layout when this is called. The buttons appear in the order of
    // the calls.
    bar->layout()->addWidget(button);
    return button;
}

// As in the other pane getters, an index other than 0 or 1 gives null.
ImageView *CompareView::imageView(int pane) const
{
    return pane == 0 || pane == 1 ? m_panes[pane].view : nullptr;
}

ImagePresenter *CompareView::presenter(int pane) const
{
    return pane == 0 || pane == 1 ? m_panes[pane].presenter : nullptr;
}

ElidedLabel *CompareView::nameLabel(int pane) const
{
    return pane == 0 || pane == 1 ? m_panes[pane].name : nullptr;
}

FlagButtons *CompareView::flagButtons(int pane) const
{
    return pane == 0 || pane == 1 ? m_panes[pane].flags : nullptr;
}

RatingEdit *CompareView::ratingEdit(int pane) const
{
    return pane == 0 || pane == 1 ? m_panes[pane].rating : nullptr;
}

// The presenters are switched on before choosePair() hands them photos. Switching off leaves the
// pair as it is, but the next activation chooses anew from the selection.
void CompareView::setActive(bool on)
{
    if (on == m_active)
        return;
    m_active = on;
    for (const Pane &pane : m_panes)
        pane.presenter->setActive(on);
    if (on)
        choosePair();
}

// Gives 0 when the starting photo is not in the list or the walk runs off an end; it does not wrap
// round. In the list 4, 5, 6, starting at 4 with step +1 and 5 excluded, it returns 6. The step
// must not be 0, or the walk could stay on an excluded photo forever.
CompareView::PhotoId CompareView::neighbour(PhotoId from, int step, PhotoId exclude) const
{
    pk::services::PhotoListModel *list = m_core ? m_core->listModel() : nullptr;
    if (!list)
        return 0;
    const int row = list->rowOf(from);
    if (row < 0)
        return 0;
    // The walk starts next to the given photo, so it never returns it.
    const pk::catalog::PhotoIds &ids = list->ids();
    for (int r = row + step; r >= 0 && r < ids.size(); r += step) {
        if (ids.at(r) != exclude)
            return ids.at(r);
    }
    return 0;
}

// Prefers the photo after the select and falls back to the one before it when the select is last.
// A list with no other photo gives 0.
CompareView::PhotoId CompareView::nextToSelect() const
{
    const PhotoId after = neighbour(m_select, +1, m_select);
    return after != 0 ? after : neighbour(m_select, -1, m_select);
}

void CompareView::choosePair()
{
    pk::services::SelectionModel *selection = m_core ? m_core->selectionModel() : nullptr;
    pk::services::PhotoListModel *list = m_core ? m_core->listModel() : nullptr;
    if (!selection || !list) {
        m_select = 0;
        m_candidate = 0;
        for (const Pane &pane : m_panes)
            pane.presenter->setPhoto(0);
        updateHeaders();
        return;
    }
    m_select = selection->active();
    // value() gives 0 for an empty list, which leaves both panes empty.
    if (m_select == 0)
        m_select = list->ids().value(0);
    m_candidate = 0;
    // Takes the first selected photo other than the select: if the selection lists 3, 8, 9 and 8
    // is active, the pair is 8 and 3. With a single photo selected, a neighbour in the list fills
    // in.
    for (const PhotoId id : selection->selectedIds()) {
        if (id != m_select) {
            m_candidate = id;
            break;
        }
    }
    if (m_candidate == 0)
        m_candidate = nextToSelect();
    applyPair();
}

// Narrows the selection to the pair, so further selected photos drop out of it. Without a select
// the selection is left alone.
void CompareView::applyPair()
{
    m_panes[0].presenter->setPhoto(m_select);
    m_panes[1].presenter->setPhoto(m_candidate);
    pk::services::SelectionModel *selection = m_core ? m_core->selectionModel() : nullptr;
    if (selection && m_select != 0) {
        pk::catalog::PhotoIds pair{m_select};
        if (m_candidate != 0)
            pair << m_candidate;
        // The selection change this causes comes back through the core;
        // the guard keeps followSelection out of it.
        m_updating = true;
        selection->setSelection(pair, m_select);
        m_updating = false;
    }
    updateHeaders();
}

// Moves the pair along when another photo becomes active outside this view. If the select is still
// the active photo, the pair stands, whatever else was selected.
void CompareView::followSelection()
{
    if (!m_active || m_updating)
        return;
    pk::services::SelectionModel *selection = m_core ? m_core->selectionModel() : nullptr;
    if (!selection)
        return;
    const PhotoId active = selection->active();
    if (active == 0 || active == m_select)
        return;
    // Focus moved within the pair.
    if (active == m_candidate && selection->isSelected(m_select))
        return;
    m_select = active;
    pk::services::PhotoListModel *list = m_core->listModel();
    // The candidate stays if it is still listed and is not the new select. With the pair 5 and 6,
    // making 9 active gives 9 and 6. Making 6 active with 5 unselected gives 6 and a neighbour of
    // 6.
    const bool keep = m_candidate != 0 && m_candidate != m_select && (!list || list->rowOf(m_candidate) >= 0);
    if (!keep)
        m_candidate = nextToSelect();
    applyPair();
}

// Ids from the previous context must not carry over, so the pair and the panes are emptied before
// a new pair is chosen. An inactive view stays empty until it is activated.
void CompareView::reload()
{
    m_select = 0;
    m_candidate = 0;
    for (const Pane &pane : m_panes)
        pane.presenter->setPhoto(0);
    if (m_active)
        choosePair();
    else
        updateHeaders();
}

void CompareView::swap()
{
    if (m_select == 0 || m_candidate == 0)
        return;
    std::swap(m_select, m_candidate);
    applyPair();
}

// The old select can come back as the candidate: in the list 4, 5, 6 the pair 5 and 6 becomes 6
// and 5, because nothing follows 6.
void CompareView::makeSelect()
{
    if (m_candidate == 0)
        return;
    m_select = m_candidate;
    m_candidate = nextToSelect();
    applyPair();
}

// Steps from the candidate, or from the select when there is none, and jumps over the select. In
// the list 4, 5, 6 with select 5 and candidate 4, the next candidate is 6. At the end of the list
// the pair stays as it is.
void CompareView::nextCandidate()
{
    const PhotoId n = neighbour(m_candidate != 0 ? m_candidate : m_select, +1, m_select);
    if (n == 0)
        return;
    m_candidate = n;
    applyPair();
}

// The same walk backwards: with select 5 and candidate 6 in the list 4, 5, 6, it passes over 5 and
// lands on 4.
void CompareView::previousCandidate()
{
    const PhotoId n = neighbour(m_candidate != 0 ? m_candidate : m_select, -1, m_select);
    if (n == 0)
        return;
    m_candidate = n;
    applyPair();
}

void CompareView::setLinked(bool linked)
{
    m_linked = linked;
    if (m_linkButton->isChecked() != linked) {
        // Runs both from the button and from other callers. For the latter the button is brought
        // into line with its signal blocked, since toggled would call this method again.
        const QSignalBlocker quiet(m_linkButton);
        m_linkButton->setChecked(linked);
    }
    if (linked)
        m_panes[0].view->syncWith(m_panes[1].view);
    else
        m_panes[0].view->unlink();
}

void CompareView::updateHeaders()
{
    pk::catalog::Catalog *catalog = m_core ? m_core->catalog() : nullptr;
    const PhotoId ids[2] = {m_select, m_candidate};
    for (int i = 0; i < 2; ++i) {
        // An empty pane or a missing catalog gives a default record, whose id of 0 disables the
        // rating and flag controls below.
        const pk::catalog::PhotoRecord record
            = ids[i] != 0 && catalog ? catalog->photo(ids[i]) : pk::catalog::PhotoRecord();
        const Pane &pane = m_panes[i];
        pane.name->setText(record.fileName);
        pane.rating->setRating(record.rating);
        pane.flags->setFlag(shownFlag(record.flag));
        pane.rating->setEnabled(record.id != 0);
        pane.flags->setEnabled(record.id != 0);
    }
}

// Passes the one id instead of relying on the selection, which holds both photos of the pair.
void CompareView::setPhotoRating(PhotoId id, int rating)
{
    if (m_core)
        m_core->setRating({id}, rating);
}

void CompareView::setPhotoFlag(PhotoId id, int flag)
{
    if (m_core)
        m_core->setFlag({id}, flag);
}

// Returning true keeps the key from the image view. Presses with Ctrl or Alt pass through to it,
// while Shift is not checked, so Shift+Left also steps back.
bool CompareView::eventFilter(QObject *watched, QEvent *event)
{
    const bool ours = watched == m_panes[0].view || watched == m_panes[1].view;
    if (ours && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (!(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            switch (key->key()) {
            case Qt::Key_Left: previousCandidate(); return true;
            case Qt::Key_Right: nextCandidate(); return true;
            case Qt::Key_Up: makeSelect(); return true;
            case Qt::Key_Down: swap(); return true;
            default: break;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace pk::ui
