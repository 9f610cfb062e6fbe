// The filter bar's construction, its header, Text and Attribute rows, and
// the two directions between controls and query: the commits that write the
// user's choices, and the sync that redraws every control from the query.
#include "filterbar.h"

#include "catalogreader.h"
#include "librarycore.h"
#include "libraryquery.h"

#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ui/widgets/fieldtabbing.h"
#include "ui/widgets/flowlayout.h"
#include "ui/widgets/markpickers.h"
#include "ui/widgets/searchfield.h"
#include "ui/widgets/uihelpers.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>
#include <QVBoxLayout>

namespace pk::ui {

namespace {

// Delay in milliseconds before the metadata columns are refilled. Starting a running timer
// restarts it, so triggers at 0, 40 and 80 ms lead to one refill, at 140 ms.
constexpr int kRefreshMs = 60;

// A checkable, auto-raised tool button that takes focus only by tabbing, so
// that clicking it leaves the keyboard focus (and a search being typed)
// where it was.
QToolButton *makeToggle(const QString &objectName, const QString &text, const QString &tip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setText(text);
    button->setToolTip(tip);
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

// The colour-label button's mark: a filled rounded bar for labels 1..5, an
// outline only for "no label".
QIcon labelIcon(int label)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The bar is centred in the 32 by 32 pixmap: 4 + 24 + 4 across and 8 + 16 + 8 down. The margin
    // also holds the outer half of the outline's 2-pixel pen.
    const QRectF bar(4, 8, 24, 16);
    if (label >= 1 && label <= 5) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::labelColor(label));
    } else {
        painter.setPen(QPen(Theme::color(Theme::textDim), 2));
        painter.setBrush(Qt::NoBrush);
    }
    painter.drawRoundedRect(bar, 4, 4);
    // Painting has to end before the pixmap is handed to the icon, as a pixmap must not be copied
    // while a painter is active on it.
    painter.end();
    return QIcon(pixmap);
}

// A group of the Attribute row: a caption and its controls side by side.
QWidget *makeGroup(const QString &caption, QWidget *parent, QHBoxLayout **row)
{
    auto *group = new QWidget(parent);
    auto *layout = new QHBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(makeDimLabel(caption, group));
    *row = layout;
    return group;
}

} // namespace

FilterBar::FilterBar(LibraryCore *core, QWidget *parent)
    : QWidget(parent)
    , m_core(core)
{
    setObjectName(QStringLiteral("libraryFilterBar"));
    setAutoFillBackground(true);
    const applyThemeBackground background{this, Theme::panelHeader};
    background();
    connect(Theme::notifier(), &ThemeNotifier::changed, this, background);
    // With the horizontal policy Ignored, a surrounding layout takes no width from the rows, so a
    // long row cannot force the panel wider.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    auto *rows = new QVBoxLayout(this);
    rows->setContentsMargins(8, 4, 8, 4);
    rows->setSpacing(4);
    // All four rows must be built before the syncFromQuery call at the end, which uses their
    // controls without null checks. The header comes first although its Text handler uses
    // m_search, which buildTextRow creates; the handler reads the pointer only when clicked.
    rows->addWidget(buildHeader());
    rows->addWidget(buildTextRow());
    rows->addWidget(buildAttributeRow());
    rows->addWidget(buildMetadataRow());

    m_columnReader = new CatalogReader(this);
    m_refreshTimer.setSingleShot(true);
    m_refreshTimer.setInterval(kRefreshMs);
    connect(&m_refreshTimer, &QTimer::timeout, this, &FilterBar::refreshColumnValues);
    m_fillTimer.setSingleShot(true);
    // A zero interval fires on a later pass of the event loop, so input and painting get their
    // turn between two slices.
    m_fillTimer.setInterval(0);
    connect(&m_fillTimer, &QTimer::timeout, this, &FilterBar::fillSlice);

    if (m_core) {
        connect(m_core, &LibraryCore::queryChanged, this, &FilterBar::syncFromQuery);
        connect(m_core, &LibraryCore::contextChanged, this, &FilterBar::syncFromQuery);
        // A changed photo can alter the value counts but not the filter, so only the column refill
        // is asked for and the controls are left alone. With the Metadata section off the timer
        // still runs, and refreshColumnValues then returns without reading.
        connect(m_core, &LibraryCore::photosChanged, this, [this] { m_refreshTimer.start(); });
        connect(m_core, &LibraryCore::photosAddedOrRemoved, this, [this] { m_refreshTimer.start(); });
    }

    syncFromQuery();
}

// ColumnRows is only declared here, yet m_filling can be destroyed: a shared_ptr keeps the deleter
// from where the object was made. A unique_ptr member would need the full type at this point.
FilterBar::~FilterBar() = default;

LibraryQuery *FilterBar::query() const
{
    return m_core ? m_core->query() : nullptr;
}

QWidget *FilterBar::buildHeader()
{
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(makeDimLabel(tr("Library Filter:"), header));
    row->addStretch(1);

    m_textSwitch = makeToggle(QStringLiteral("filterText"), tr("Text"), tr("Search the text of the photos (Ctrl+F)"),
                              header);
    m_attributeSwitch = makeToggle(QStringLiteral("filterAttribute"), tr("Attribute"),
                                   tr("Filter by flag, rating, colour label and kind"), header);
    m_metadataSwitch = makeToggle(QStringLiteral("filterMetadata"), tr("Metadata"),
                                  tr("Filter by date, camera, lens and other metadata"), header);
    m_noneSwitch = makeToggle(QStringLiteral("filterNone"), tr("None"), tr("Turn every filter off"), header);
    for (QToolButton *button : {m_textSwitch, m_attributeSwitch, m_metadataSwitch, m_noneSwitch}) {
        button->setMinimumWidth(72);
        row->addWidget(button);
    }
    row->addStretch(1);

    m_enabledSwitch = makeToggle(QStringLiteral("filterEnabled"), QString(), tr("Filters on / off (Ctrl+L)"), header);
    m_enabledSwitch->setIcon(Icons::icon(QStringLiteral("filter")));
    row->addWidget(m_enabledSwitch);

    m_presetsButton = new QToolButton(header);
    m_presetsButton->setObjectName(QStringLiteral("filterPresets"));
    m_presetsButton->setText(tr("Presets"));
    m_presetsButton->setToolTip(tr("Saved filter presets"));
    m_presetsButton->setAutoRaise(true);
    m_presetsButton->setPopupMode(QToolButton::InstantPopup);
    m_presetsMenu = new QMenu(m_presetsButton);
    m_presetsButton->setMenu(m_presetsMenu);
    connect(m_presetsMenu, &QMenu::aboutToShow, this, &FilterBar::rebuildPresetsMenu);
    row->addWidget(m_presetsButton);

    m_lockSwitch = makeToggle(QStringLiteral("filterLock"), QString(),
                              tr("Lock: keep this filter when another folder or collection is chosen"), header);
    m_lockSwitch->setIcon(Icons::icon(QStringLiteral("unlock")));
    row->addWidget(m_lockSwitch);

    // The buttons use clicked, which setChecked does not emit, so syncFromQuery can set them
    // without running these handlers. The combo boxes' currentIndexChanged is also emitted for
    // changes made by code, which is why the commit functions test m_syncing.
    connect(m_textSwitch, &QToolButton::clicked, this, [this] {
        // The section is committed before the focus is moved, because the row holding the search
        // field is made visible by syncFromQuery and not by the click itself.
        commitSections();
        if (m_textSwitch->isChecked() && query())
            m_search->setFocus(Qt::OtherFocusReason);
    });
    connect(m_attributeSwitch, &QToolButton::clicked, this, &FilterBar::commitSections);
    connect(m_metadataSwitch, &QToolButton::clicked, this, &FilterBar::commitSections);
    connect(m_noneSwitch, &QToolButton::clicked, this, [this] {
        if (LibraryQuery *q = query())
            q->clearFilters();
        // Clicking None while it is already checked unchecks it, although no section is on. This
        // sync derives its state again and checks it, without relying on the query to report a
        // change.
        syncFromQuery();
    });
    connect(m_enabledSwitch, &QToolButton::clicked, this, [this](bool checked) {
        if (LibraryQuery *q = query())
            q->setFiltersEnabled(checked);
    });
    connect(m_lockSwitch, &QToolButton::clicked, this, [this](bool checked) {
        if (LibraryQuery *q = query())
            q->setLocked(checked);
    });
    return header;
}

bool FilterBar::focusNextPrevChild(bool next)
{
    // A true result means the key has been dealt with and the focus must not move on; otherwise
    // Qt's usual focus chain applies.
    if (tabAmongTextFields(this, next, [this](QWidget *) { m_search->search(); }))
        return true;
    return QWidget::focusNextPrevChild(next);
}

QWidget *FilterBar::buildTextRow()
{
    m_textRow = new QWidget(this);
    auto *row = new QHBoxLayout(m_textRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(makeDimLabel(tr("Text"), m_textRow));

    m_textField = new QComboBox(m_textRow);
    m_textField->setObjectName(QStringLiteral("filterTextField"));
    // The position of an item is its meaning: commitTextFilter turns the index into a TextField
    // and syncFromQuery turns it back, so "File Name" is choice 1. Reordering or inserting items
    // needs the same change in the enum. The other fixed lists in the Text and Attribute rows work
    // the same way.
    m_textField->addItems({tr("Any Searchable Field"), tr("File Name"), tr("Title"), tr("Caption"), tr("Keywords")});
    row->addWidget(m_textField);

    m_textRule = new QComboBox(m_textRow);
    m_textRule->setObjectName(QStringLiteral("filterTextRule"));
    m_textRule->addItems({tr("Contains"), tr("Contains All"), tr("Doesn't Contain"), tr("Starts With")});
    row->addWidget(m_textRule);

    m_search = new SearchField(m_textRow);
    m_search->setObjectName(QStringLiteral("filterSearch"));
    m_search->setSearchPlaceholder(tr("Search"));
    row->addWidget(m_search, 1);

    // Connected only after the lists are filled. Adding items to an empty combo box moves its
    // index from -1 to 0 and emits currentIndexChanged, and commitTextFilter would then run with a
    // query present but m_search still null.
    connect(m_textField, &QComboBox::currentIndexChanged, this, &FilterBar::commitTextFilter);
    connect(m_textRule, &QComboBox::currentIndexChanged, this, &FilterBar::commitTextFilter);
    connect(m_search, &SearchField::searchChanged, this, &FilterBar::commitTextFilter);
    return m_textRow;
}

QWidget *FilterBar::buildAttributeRow()
{
    m_attributeRow = new QWidget(this);
    auto *flow = new FlowLayout(m_attributeRow, 0, 24, 4);
    QHBoxLayout *row = nullptr;

    flow->addWidget(makeGroup(tr("Flag"), m_attributeRow, &row));
    // The layout's parent widget is the group that makeGroup has just created, so the controls
    // below become children of the group and not of the whole row.
    QWidget *flagGroup = row->parentWidget();
    m_flagPick = makeToggle(QStringLiteral("filterFlagPick"), QString(), tr("Picked photos"), flagGroup);
    m_flagPick->setIcon(Icons::icon(QStringLiteral("flag-pick")));
    m_flagNone = makeToggle(QStringLiteral("filterFlagNone"), QString(), tr("Unflagged photos"), flagGroup);
    m_flagNone->setIcon(Icons::icon(QStringLiteral("flag-none")));
    m_flagReject = makeToggle(QStringLiteral("filterFlagReject"), QString(), tr("Rejected photos"), flagGroup);
    m_flagReject->setIcon(Icons::icon(QStringLiteral("flag-reject")));
    for (QToolButton *button : {m_flagPick, m_flagNone, m_flagReject}) {
        row->addWidget(button);
        connect(button, &QToolButton::clicked, this, &FilterBar::commitAttributeFilter);
    }

    flow->addWidget(makeGroup(tr("Rating"), m_attributeRow, &row));
    QWidget *ratingGroup = row->parentWidget();
    m_ratingOp = new QComboBox(ratingGroup);
    m_ratingOp->setObjectName(QStringLiteral("filterRatingOp"));
    m_ratingOp->addItems({QStringLiteral("≥"), QStringLiteral("="), QStringLiteral("≤")});
    m_ratingOp->setToolTip(tr("Rating is greater than or equal to / equal to / less than or equal to"));
    row->addWidget(m_ratingOp);
    m_rating = new RatingEdit(ratingGroup);
    m_rating->setObjectName(QStringLiteral("filterRating"));
    row->addWidget(m_rating);
    // These connections also wait until the items are in: commitAttributeFilter reads the label
    // buttons and the Kind and Edited boxes, which do not exist yet when the rating list is
    // filled.
    connect(m_ratingOp, &QComboBox::currentIndexChanged, this, &FilterBar::commitAttributeFilter);
    connect(m_rating, &RatingEdit::changed, this, &FilterBar::commitAttributeFilter);

    flow->addWidget(makeGroup(tr("Label"), m_attributeRow, &row));
    QWidget *labelGroup = row->parentWidget();
    // The no-label button comes last on screen but is stored under index 0, so m_labels is always
    // indexed by label number and not by position.
    for (int label : {1, 2, 3, 4, 5, 0}) {
        const QString tip = label == 0 ? tr("Photos without a colour label") : Theme::labelName(label);
        QToolButton *button
            = makeToggle(QStringLiteral("filterLabel%1").arg(label), QString(), tip, labelGroup);
        button->setIcon(labelIcon(label));
        row->addWidget(button);
        connect(button, &QToolButton::clicked, this, &FilterBar::commitAttributeFilter);
        m_labels[size_t(label)] = button;
    }

    flow->addWidget(makeGroup(tr("Kind"), m_attributeRow, &row));
    QWidget *kindGroup = row->parentWidget();
    m_kind = new QComboBox(kindGroup);
    m_kind->setObjectName(QStringLiteral("filterKind"));
    m_kind->addItems({tr("All"), tr("Originals"), tr("Virtual Copies")});
    row->addWidget(m_kind);
    m_edited = new QComboBox(kindGroup);
    m_edited->setObjectName(QStringLiteral("filterEdited"));
    m_edited->addItems({tr("Edited or Not"), tr("Edited"), tr("Unedited")});
    row->addWidget(m_edited);
    connect(m_kind, &QComboBox::currentIndexChanged, this, &FilterBar::commitAttributeFilter);
    connect(m_edited, &QComboBox::currentIndexChanged, this, &FilterBar::commitAttributeFilter);
    return m_attributeRow;
}

void FilterBar::focusTextSearch()
{
    LibraryQuery *q = query();
    if (!q)
        return;
    // A hidden bar cannot take the keyboard focus, so it is shown first.
    show();
    q->setFilterSections(true, q->filter().attributeOn, q->filter().metadataOn);
    // Called directly so that the Text row is visible before the search field is focused, even if
    // the section was already on.
    syncFromQuery();
    m_search->setFocus(Qt::ShortcutFocusReason);
    m_search->selectAll();
}

// Sends the three section switches together. None is not sent, as syncFromQuery works it out from
// the other three.
void FilterBar::commitSections()
{
    LibraryQuery *q = query();
    if (m_syncing || !q)
        return;
    q->setFilterSections(m_textSwitch->isChecked(), m_attributeSwitch->isChecked(), m_metadataSwitch->isChecked());
}

void FilterBar::commitTextFilter()
{
    LibraryQuery *q = query();
    // Each control sends the whole text filter, so a commit in the middle of a sync would mix old
    // and new values. If the query holds File Name, Starts With and "sea" while the bar shows the
    // first choices and no text, setting the field box alone would write File Name, Contains and
    // an empty text over it.
    if (m_syncing || !q)
        return;
    q->setTextFilter(TextFilter{choiceAt<TextField>(m_textField->currentIndex()),
                                choiceAt<TextRule>(m_textRule->currentIndex()), m_search->text()});
}

void FilterBar::commitAttributeFilter()
{
    LibraryQuery *q = query();
    if (m_syncing || !q)
        return;
    // The filter is built afresh from the controls, not changed in place, so a member that is not
    // read below goes back to its default on every commit.
    AttributeFilter attribute;
    attribute.pick = m_flagPick->isChecked();
    attribute.unflagged = m_flagNone->isChecked();
    attribute.rejected = m_flagReject->isChecked();
    attribute.rating = m_rating->rating();
    attribute.ratingOp = choiceAt<RatingOp>(m_ratingOp->currentIndex());
    // Labels are added in button order whatever the order of the clicks: with 2, 5 and no-label
    // checked, 2, 5 and then 0 are added.
    for (int label = 1; label <= 5; ++label) {
        if (m_labels[size_t(label)]->isChecked())
            attribute.labels << label;
    }
    if (m_labels[0]->isChecked())
        attribute.labels << 0;
    attribute.kind = choiceAt<KindChoice>(m_kind->currentIndex());
    attribute.edited = choiceAt<EditedChoice>(m_edited->currentIndex());
    q->setAttributeFilter(attribute);
}

void FilterBar::syncFromQuery()
{
    LibraryQuery *q = query();
    setEnabled(q != nullptr);
    // The flag is a plain bool, so nothing may return between here and its reset below; left set,
    // it would silence the commit handlers from then on.
    m_syncing = true;

    const LibraryFilter filter = q ? q->filter() : LibraryFilter();
    const bool textOn = q && filter.textOn;
    const bool attributeOn = q && filter.attributeOn;
    const bool metadataOn = q && filter.metadataOn;
    m_textSwitch->setChecked(textOn);
    m_attributeSwitch->setChecked(attributeOn);
    m_metadataSwitch->setChecked(metadataOn);
    m_noneSwitch->setChecked(q && !textOn && !attributeOn && !metadataOn);
    m_textRow->setVisible(textOn);
    m_attributeRow->setVisible(attributeOn);
    m_metadataRow->setVisible(metadataOn);

    m_enabledSwitch->setChecked(q && q->filtersEnabled());
    const bool locked = q && q->locked();
    m_lockSwitch->setChecked(locked);
    m_lockSwitch->setIcon(Icons::icon(locked ? QStringLiteral("lock") : QStringLiteral("unlock")));

    // Without a query these controls keep their last values, out of sight because their rows are
    // hidden. With one they are set even for sections that are off, so a section shows the stored
    // settings when it is switched on.
    if (q) {
        m_textField->setCurrentIndex(choiceIndex(filter.textField));
        m_textRule->setCurrentIndex(choiceIndex(filter.textRule));
        // Because a focused field is skipped, its text can differ from the query's until a later
        // sync finds the focus elsewhere.
        if (m_search->text() != filter.text && !m_search->hasFocus())
            m_search->setText(filter.text);

        const AttributeFilter &a = filter.attribute;
        m_flagPick->setChecked(a.pick);
        m_flagNone->setChecked(a.unflagged);
        m_flagReject->setChecked(a.rejected);
        m_ratingOp->setCurrentIndex(choiceIndex(a.ratingOp));
        m_rating->setRating(a.rating);
        for (int label = 0; label <= 5; ++label)
            m_labels[size_t(label)]->setChecked(a.labels.contains(label));
        m_kind->setCurrentIndex(choiceIndex(a.kind));
        m_edited->setCurrentIndex(choiceIndex(a.edited));
    }
    // This has to run while m_syncing is set: it moves the field choosers, and
    // onColumnFieldChanged would otherwise clear the selections of that column and the later ones
    // in the query. Without a query it removes all column widgets.
    rebuildColumns();

    m_syncing = false;
    // Started after the columns are rebuilt, since refreshColumnValues does nothing unless there
    // are as many column widgets as columns in the query.
    if (metadataOn)
        m_refreshTimer.start();
    // Showing or hiding rows changes the height the bar asks for, and this has the parent layout
    // ask again.
    updateGeometry();
}

} // namespace pk::ui
