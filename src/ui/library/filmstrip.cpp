// The filmstrip: binding to the window's context, the header's count with
// its lazily counted unfiltered total, and the quick filters that write the
// shared Library query.
#include "ui/library/filmstrip.h"

#include "catalog/catalog.h"
#include "services/photolistmodel.h"
#include "services/selectionmodel.h"
#include "services/workspace.h"
#include "ui/library/catalogreader.h"
#include "ui/library/libraryquery.h"
#include "ui/library/photogridview.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ui/widgets/elidedlabel.h"
#include "ui/widgets/markpickers.h"
#include "ui/widgets/switchbutton.h"
#include "ui/widgets/uihelpers.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QToolButton>

namespace pk::ui {

namespace {

// The square of one colour label: a rounded bar in the label's colour on a
// transparent 32-pixel pixmap.
QIcon labelBarIcon(int label)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::labelColor(label));
    // The bar covers x 5 to 27 and y 9 to 23, which centres it in the 32-pixel square.
    painter.drawRoundedRect(QRectF(5, 9, 22, 14), 4, 4);
    // Painting has to end before the pixmap is copied into the icon, as the painter would
    // otherwise still be active on it.
    painter.end();
    return QIcon(pixmap);
}

// The buttons are connected through clicked, which setChecked() does not emit, so refreshHeader()
// can set them without writing back to the query. The name matters beyond styling: refreshHeader()
// finds the controls to enable or disable by its prefix.
QToolButton *makeFilterButton(const QIcon &icon, const QString &toolTip, const QString &name, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(icon);
    button->setToolTip(toolTip);
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setIconSize(QSize(14, 14));
    return button;
}

} // namespace

// Builds the header row and the grid below it. The closing refreshHeader() writes to the labels
// and filter controls, so it has to come after they have all been created.
FilmstripWidget::FilmstripWidget(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("filmstrip"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("filmstripHeader"));
    header->setAutoFillBackground(true);
    // The same functor is run once for the current theme and again on each theme change; with the
    // header as context object, the connection ends when the header is destroyed.
    const applyThemeBackground background{header, Theme::panelHeader};
    background();
    connect(ThemeNotifier::instance(), &ThemeNotifier::changed, header, background);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(8, 2, 8, 2);
    row->setSpacing(4);

    m_sourceLabel = new ElidedLabel(header);
    m_sourceLabel->setObjectName(QStringLiteral("filmstripSource"));
    m_sourceLabel->setMinimumWidth(80);
    row->addWidget(m_sourceLabel);
    m_countLabel = new QLabel(header);
    m_countLabel->setObjectName(QStringLiteral("filmstripCount"));
    m_countLabel->setProperty("dim", true);
    row->addWidget(m_countLabel);
    row->addStretch();
    row->addWidget(makeDimLabel(tr("Filter:"), header));

    const struct
    {
        const char *icon;
        QString toolTip;
    } flags[] = {
        {"flag-pick", tr("Show picked photos")},
        {"flag-none", tr("Show unflagged photos")},
        {"flag-reject", tr("Show rejected photos")},
    };
    // The index order pick, unflagged, rejected is relied on by refreshHeader() and
    // applyFilterControls(), which address the buttons by number.
    for (int i = 0; i < 3; ++i) {
        m_flagButtons[i] = makeFilterButton(Icons::icon(QLatin1String(flags[i].icon)), flags[i].toolTip,
                                            QStringLiteral("filmstripFlag%1").arg(i), header);
        connect(m_flagButtons[i], &QToolButton::clicked, this, &FilmstripWidget::applyFilterControls);
        row->addWidget(m_flagButtons[i]);
    }
    row->addSpacing(4);

    QLabel *atLeast = makeDimLabel(QString(QChar(0x2265)), header);
    atLeast->setToolTip(tr("Rating is at least"));
    row->addWidget(atLeast);
    m_ratingEdit = new RatingEdit(header);
    m_ratingEdit->setObjectName(QStringLiteral("filmstripRating"));
    m_ratingEdit->setToolTip(tr("Show photos with at least this rating"));
    connect(m_ratingEdit, &RatingEdit::changed, this, &FilmstripWidget::applyFilterControls);
    row->addWidget(m_ratingEdit);
    row->addSpacing(4);

    // The label number is the array index, so slot 0 gets no button and loops over the buttons
    // must start at 1.
    for (int label = 1; label <= 5; ++label) {
        m_labelButtons[label] = makeFilterButton(labelBarIcon(label),
                                                 tr("Show photos labelled %1").arg(Theme::labelName(label)),
                                                 QStringLiteral("filmstripLabel%1").arg(label), header);
        connect(m_labelButtons[label], &QToolButton::clicked, this, &FilmstripWidget::applyFilterControls);
        row->addWidget(m_labelButtons[label]);
    }
    row->addSpacing(8);

    m_filterSwitch = new SwitchButton(header);
    m_filterSwitch->setObjectName(QStringLiteral("filmstripFilterSwitch"));
    m_filterSwitch->setToolTip(tr("Filters on / off (Ctrl+L)"));
    connect(m_filterSwitch, &SwitchButton::clicked, this, [this](bool checked) {
        if (!m_updating && m_query)
            m_query->setFiltersEnabled(checked);
    });
    row->addWidget(m_filterSwitch);

    layout->addWidget(header);
    m_grid = new PhotoGridView(PhotoGridView::Filmstrip, this);
    m_grid->setObjectName(QStringLiteral("filmstripView"));
    layout->addWidget(m_grid, 1);
    m_totalReader = new CatalogReader(this);

    refreshHeader();
}

// QObject would drop these connections itself, but only in its base destructor, when the members
// that the slots use are already gone.
FilmstripWidget::~FilmstripWidget()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
}

// Rebinds the strip to another context, or to none. The old connections go first, so that signals
// of the previous model or selection no longer arrive. Without a workspace the model and selection
// are null too, whatever else the context carries, and the header falls back to its empty state.
void FilmstripWidget::setContext(const ModuleContext &context)
{
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();

    m_context = context;
    m_workspace = context.workspace;
    m_model = m_workspace ? context.photoList : nullptr;
    m_selection = m_workspace ? m_workspace->selectionModel() : nullptr;
    m_query = LibraryQuery::forModel(m_model);
    m_unfilteredTotal = -1;
    m_totalReader->cancel();
    // The first total after binding to a catalog goes through m_totalReader, so that opening does
    // not wait for it; invalidateTotal() clears the flag and later counts run directly.
    m_readTotal = m_workspace && m_workspace->catalog();
    // A read of a catalog being closed must not hold it open.
    if (!m_readTotal)
        m_totalReader->waitForIdle();

    m_grid->setModel(m_model);
    m_grid->setSelectionModel(m_selection);

    if (m_model) {
        m_connections << connect(m_model, &pk::services::PhotoListModel::countChanged, this,
                                 &FilmstripWidget::invalidateTotal);
        m_connections << connect(m_model, &pk::services::PhotoListModel::queryRefreshed, this,
                                 &FilmstripWidget::invalidateTotal);
        m_connections << connect(m_model, &QAbstractItemModel::modelReset, this, &FilmstripWidget::invalidateTotal);
        // The query is the model's child and outlives its destroyed signal;
        // it counts as gone with the model.
        m_connections << connect(m_model, &QObject::destroyed, this, [this] {
            m_query = nullptr;
            invalidateTotal();
        });
    }
    // Everything in the query except its filter goes into the total, so a changed query makes the
    // cached number doubtful.
    if (m_query)
        m_connections << connect(m_query, &LibraryQuery::changed, this, &FilmstripWidget::invalidateTotal);
    // A selection change leaves the total valid, so it only refreshes the header and keeps the
    // cached number.
    if (m_selection)
        m_connections << connect(m_selection, &pk::services::SelectionModel::changed, this,
                                 &FilmstripWidget::refreshHeader);

    refreshHeader();
    m_grid->scrollToActive();
}

QSize FilmstripWidget::sizeHint() const
{
    return QSize(640, 132);
}

// Forgets the total and shows the header anew. The fields must be reset before refreshHeader(),
// which may ask unfilteredTotal() at once and would otherwise get the old number back.
void FilmstripWidget::invalidateTotal()
{
    // Counted again now: a read still running counts what has changed.
    m_totalReader->cancel();
    m_readTotal = false;
    m_unfilteredTotal = -1;
    refreshHeader();
}

// Returns the cached total, or obtains it by one of two ways: a direct count whose result is
// returned at once, or a background read that returns -1 now and refreshes the header when done.
// -1 also stands for no catalog or no query.
int FilmstripWidget::unfilteredTotal()
{
    pk::catalog::Catalog *catalog = m_workspace ? m_workspace->catalog() : nullptr;
    if (m_unfilteredTotal >= 0 || !catalog || !m_query)
        return m_unfilteredTotal;
    pk::catalog::Query unfiltered = m_query->toCatalogQuery();
    // Only the filter is replaced; the rest of the query still limits what is counted.
    unfiltered.filter = pk::catalog::RuleGroup();
    if (!m_readTotal) {
        // A negative result does not pass as cached in the test above, so the next call counts
        // again.
        m_unfilteredTotal = catalog->count(unfiltered);
        return m_unfilteredTotal;
    }
    // The header may refresh several times while a read is running, for example on selection
    // changes; this keeps it to one read.
    if (!m_totalReader->isPending()) {
        // The query is captured by value because the read can finish after this function has
        // returned.
        m_totalReader->read<int>(
            catalog, [unfiltered](const pk::catalog::Catalog &connection) { return connection.count(unfiltered); },
            [this](const std::optional<int> &total) {
                // Without a connection of its own, or refused, the next
                // refresh counts on the GUI thread's connection.
                m_readTotal = false;
                if (total && *total >= 0)
                    m_unfilteredTotal = *total;
                // On success this finds the cached total. On failure it comes back to
                // unfilteredTotal() with m_readTotal already cleared, which counts directly
                // instead of starting another read.
                refreshHeader();
            });
    }
    return -1;
}

// Brings the whole header in line with the model, selection and query. While m_updating is set,
// the control handlers return without touching the query, so every way out of this method must
// clear it.
void FilmstripWidget::refreshHeader()
{
    m_updating = true;
    const bool bound = m_model && m_query;
    static const QRegularExpression controls(QStringLiteral("^filmstrip(Flag|Rating|Label|FilterSwitch)"));
    for (QWidget *child : findChildren<QWidget *>()) {
        if (controls.match(child->objectName()).hasMatch())
            child->setEnabled(bound);
    }

    if (!m_model) {
        m_sourceLabel->setText(tr("No catalog open"));
        m_countLabel->clear();
        m_updating = false;
        return;
    }

    m_sourceLabel->setText(m_query ? m_query->sourceName() : QString());
    const int n = m_model->rowCount();
    const int selected = m_selection ? m_selection->count() : 0;
    QString text;
    // The total is asked for only while a filter applies. With 12 rows, a total of 340 and 3
    // selected, the label reads "12 of 340 photos  /  3 selected".
    if (m_query && m_query->isFiltering()) {
        // A count the catalog refused, or one still being read, leaves the
        // plain count; the next refresh tries again.
        const int total = unfilteredTotal();
        if (total >= 0)
            text = tr("%1 of %2 photos").arg(QString::number(n), QString::number(total));
    }
    if (text.isEmpty())
        text = n == 1 ? tr("1 photo") : tr("%1 photos").arg(QString::number(n));
    if (selected > 0)
        text += tr("  /  %1 selected").arg(QString::number(selected));
    m_countLabel->setText(text);

    if (m_query) {
        const LibraryFilter &filter = m_query->filter();
        const AttributeFilter &attribute = filter.attribute;
        // With the attribute section off, the controls show nothing chosen, even if the filter
        // still holds criteria.
        const bool on = filter.attributeOn;
        m_flagButtons[0]->setChecked(on && attribute.pick);
        m_flagButtons[1]->setChecked(on && attribute.unflagged);
        m_flagButtons[2]->setChecked(on && attribute.rejected);
        // The control can express only a minimum rating, so a filter with another operator shows
        // as 0.
        m_ratingEdit->setRating(on && attribute.ratingOp == RatingOp::AtLeast ? attribute.rating : 0);
        for (int label = 1; label <= 5; ++label)
            m_labelButtons[label]->setChecked(on && attribute.labels.contains(label));
        m_filterSwitch->setChecked(m_query->filtersEnabled());
    }
    m_updating = false;
}

void FilmstripWidget::applyFilterControls()
{
    if (m_updating || !m_query)
        return;
    // Starting from the active filter carries over what has no control here. If the section is
    // off, a blank filter is used, so criteria the header did not show do not come back with the
    // first click.
    AttributeFilter f = m_query->filter().attributeOn ? m_query->filter().attribute : AttributeFilter();
    f.pick = m_flagButtons[0]->isChecked();
    f.unflagged = m_flagButtons[1]->isChecked();
    f.rejected = m_flagButtons[2]->isChecked();
    f.rating = m_ratingEdit->rating();
    f.ratingOp = RatingOp::AtLeast;
    // Label 0 (photos without a label) has no button here; a choice of it
    // made in the filter bar is kept.
    const bool withoutLabel = f.labels.contains(0);
    // The labels are rebuilt from the buttons: with 0 and 2 stored and button 4 newly pressed, the
    // result is 2, 4 and 0.
    f.labels.clear();
    for (int label = 1; label <= 5; ++label) {
        if (m_labelButtons[label]->isChecked())
            f.labels << label;
    }
    if (withoutLabel)
        f.labels << 0;

    // Changing the query below refreshes the header, which sets the
    // controls; f already holds what they showed.
    QPointer<LibraryQuery> query = m_query;
    // Choosing a filter while filters are switched off turns them on, so that the choice takes
    // effect. Slots run by each call could destroy the query, hence the renewed tests of the
    // QPointer.
    if (!query->filtersEnabled())
        query->setFiltersEnabled(true);
    // Releasing the last control switches the attribute section off and leaves the text and
    // metadata sections as they were.
    if (query && f.isEmpty() && query->filter().attributeOn)
        query->setFilterSections(query->filter().textOn, false, query->filter().metadataOn);
    if (query)
        query->setAttributeFilter(f);
}

} // namespace pk::ui
