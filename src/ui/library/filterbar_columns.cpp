// The filter bar's Metadata row: one to eight columns that each list one
// photo property's values with their photo counts, cascading from left to
// right, and the text of each value.
#include "filterbar.h"

#include "librarycore.h"
#include "libraryquery.h"
#include "catalogreader.h"
#include "fillslice.h"
#include "librarytexts.h"

#include "catalog/catalog.h"
#include "catalog/filtervalues.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

#include <QBrush>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLocale>
#include <QPointer>
#include <QToolButton>
#include <QThreadPool>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

using pk::catalog::FilterField;
using pk::catalog::FilterValue;

namespace pk::ui {

namespace {

constexpr int kMinColumns = 1;
constexpr int kMaxColumns = 8;
constexpr int kMarkerRole = Qt::UserRole + 1;

// The fields a column can show, in chooser order; a new column takes the
// first of them that no column uses yet.
struct ColumnField
{
    FilterField field;
    const char *text;
};

constexpr ColumnField kColumnFields[] = {
    {FilterField::CaptureDate, QT_TRANSLATE_NOOP("pk::ui::FilterBar", "Date")},
    {FilterField::Camera, QT_TRANSLATE_NOOP("pk::ui::FilterBar", "Camera")},
    {FilterField::Lens, QT_TRANSLATE_NOOP("pk::ui::FilterBar", "Lens")},
    {FilterField::Iso, QT_TRANSLATE_NOOP("pk::ui::FilterBar", "ISO")},
    {FilterField::Aperture, QT_TRANSLATE_NOOP("pk::ui::FilterBar", "Aperture")},
    {FilterField::ExposureTime, QT_TRANSLATE_NOOP("pk::ui::FilterBar", "Shutter Speed")},
    {FilterField::FocalLength, QT_TRANSLATE_NOOP("pk::ui::FilterBar", "Focal Length")},
    {FilterField::FileType, QT_TRANSLATE_NOOP("pk::ui::FilterBar", "File Type")},
    {FilterField::Keyword, QT_TRANSLATE_NOOP("pk::ui::FilterBar", "Keyword")},
    {FilterField::Label, QT_TRANSLATE_NOOP("pk::ui::FilterBar", "Label")},
    {FilterField::Rating, QT_TRANSLATE_NOOP("pk::ui::FilterBar", "Rating")},
    {FilterField::Flag, QT_TRANSLATE_NOOP("pk::ui::FilterBar", "Flag")},
    {FilterField::HasAdjustments, QT_TRANSLATE_NOOP("pk::ui::FilterBar", "Develop State")},
};

// A stored selection entry and a row's value are the same value when they
// compare equal as variants (3 and 3.0) or read the same as text (3 and "3").
bool sameValue(const QVariant &selected, const QVariant &value)
{
    return selected == value || selected.toString() == value.toString();
}

void styleCount(QTreeWidgetItem *item)
{
    item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    item->setForeground(1, Theme::color(Theme::textDim));
}

// A value row of a column. Its text, count and value are plain members
// handed out on demand rather than item data set role by role: a column
// can hold a hundred thousand keywords, and a refill then makes that many
// rows, each of which would otherwise build its own list of roles. The
// count is right-aligned in the dimmed text colour, as on the "All" row.
// The rows are read-only.
class ValueRow : public QTreeWidgetItem
{
public:
    ValueRow(QString text, int count, QVariant value)
        : QTreeWidgetItem(UserType), m_text(std::move(text)), m_value(std::move(value)), m_count(count)
    {
    }

    QVariant data(int column, int role) const override
    {
        if (column == 0) {
            switch (role) {
            case Qt::DisplayRole:
            case Qt::EditRole: return m_text;
            case Qt::UserRole: return m_value;
            case kMarkerRole: return true;
            default: break;
            }
        } else if (column == 1) {
            switch (role) {
            case Qt::DisplayRole:
            case Qt::EditRole: return QString::number(m_count);
            case Qt::TextAlignmentRole: return int(Qt::AlignRight | Qt::AlignVCenter);
            case Qt::ForegroundRole: return QBrush(Theme::color(Theme::textDim));
            default: break;
            }
        }
        return QTreeWidgetItem::data(column, role);
    }

private:
    QString m_text;
    QVariant m_value;
    int m_count = 0;
};

// A value row with its children, made outside any tree so that a column of
// many values goes into its tree in one insertion. Rows whose value is
// selected are collected, to be selected once they are in the tree.
QTreeWidgetItem *makeValueRow(int field, const FilterValue &value, const QVariantList &selected,
                              QList<QTreeWidgetItem *> &matched)
{
    auto *item = new ValueRow(filterValueText(field, value), value.count, value.value);
    if (!selected.isEmpty()
        && std::any_of(selected.cbegin(), selected.cend(),
                       [&value](const QVariant &entry) { return sameValue(entry, value.value); }))
        matched << item;
    if (!value.children.isEmpty()) {
        QList<QTreeWidgetItem *> children;
        children.reserve(value.children.size());
        for (const FilterValue &child : value.children)
            children << makeValueRow(field, child, selected, matched);
        item->addChildren(children);
    }
    return item;
}

// Frees rows that are in no tree; many of them (a column of a big catalog's
// keywords) on a pool thread, as they are plain data once out of the tree.
void disposeRows(QList<QTreeWidgetItem *> rows)
{
    constexpr qsizetype kFreeHereBelow = 256;
    if (rows.size() < kFreeHereBelow) {
        qDeleteAll(rows);
        return;
    }
    QThreadPool::globalInstance()->start([rows = std::move(rows)] { qDeleteAll(rows); });
}

} // namespace

QString filterValueText(int field, const FilterValue &value)
{
    const QVariant &v = value.value;
    switch (FilterField(field)) {
    case FilterField::Rating: {
        const int rating = v.toInt();
        return rating < 1 ? FilterBar::tr("Unrated") : QString(rating, QChar(0x2605));
    }
    case FilterField::Flag: {
        const int flag = v.toInt();
        return flag >= 1 ? FilterBar::tr("Picked") : flag < 0 ? FilterBar::tr("Rejected") : FilterBar::tr("Unflagged");
    }
    case FilterField::Label: {
        const QString name = v.toString();
        if (const int label = colorLabelFromName(name); label != 0)
            return Theme::labelName(label);
        return name.isEmpty() ? FilterBar::tr("No Label") : name;
    }
    case FilterField::FileType: {
        const QString type = v.toString();
        return type.isEmpty() ? FilterBar::tr("Unknown") : type.toUpper();
    }
    case FilterField::Iso: {
        const int iso = v.toInt();
        return iso < 1 ? FilterBar::tr("Unknown") : FilterBar::tr("ISO %1").arg(iso);
    }
    case FilterField::Aperture: {
        const double number = v.toDouble();
        return number > 0 ? FilterBar::tr("f/%1").arg(QLocale().toString(number, 'g', 3)) : FilterBar::tr("Unknown");
    }
    case FilterField::FocalLength: {
        const double number = v.toDouble();
        return number > 0 ? FilterBar::tr("%1 mm").arg(QLocale().toString(number, 'g', 4)) : FilterBar::tr("Unknown");
    }
    case FilterField::ExposureTime: {
        const double seconds = v.toDouble();
        return seconds > 0 ? shutterSpeedText(seconds) : FilterBar::tr("Unknown");
    }
    case FilterField::HasAdjustments:
        return v.toBool() ? FilterBar::tr("Edited") : FilterBar::tr("Unedited");
    default:
        break;
    }
    if (!value.label.isEmpty())
        return value.label;
    const QString text = v.toString();
    return text.isEmpty() ? FilterBar::tr("Unknown") : text;
}

QWidget *FilterBar::buildMetadataRow()
{
    m_metadataRow = new QWidget(this);
    auto *row = new QHBoxLayout(m_metadataRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    m_columnsArea = new QHBoxLayout;
    m_columnsArea->setSpacing(4);
    row->addLayout(m_columnsArea, 1);

    auto *buttons = new QVBoxLayout;
    buttons->setSpacing(4);
    auto *add = new QToolButton(m_metadataRow);
    add->setObjectName(QStringLiteral("filterAddColumn"));
    add->setIcon(Icons::icon(QStringLiteral("plus")));
    add->setToolTip(tr("Add a column"));
    add->setAutoRaise(true);
    auto *remove = new QToolButton(m_metadataRow);
    remove->setObjectName(QStringLiteral("filterRemoveColumn"));
    remove->setIcon(Icons::icon(QStringLiteral("minus")));
    remove->setToolTip(tr("Remove the last column"));
    remove->setAutoRaise(true);
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    row->addLayout(buttons);

    connect(add, &QToolButton::clicked, this, [this] { setColumnCount(int(m_columns.size()) + 1); });
    connect(remove, &QToolButton::clicked, this, [this] { setColumnCount(int(m_columns.size()) - 1); });
    return m_metadataRow;
}

void FilterBar::rebuildColumns()
{
    LibraryQuery *q = query();
    const QList<FilterColumn> columns = q ? q->columns() : QList<FilterColumn>();
    const qsizetype wanted = columns.size();

    while (m_columns.size() > wanted)
        delete m_columns.takeLast().container;

    while (m_columns.size() < wanted) {
        const int index = int(m_columns.size());
        ColumnWidgets column;
        column.container = new QWidget(m_metadataRow);
        auto *stack = new QVBoxLayout(column.container);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(2);

        column.field = new QComboBox(column.container);
        column.field->setObjectName(QStringLiteral("filterColumnField%1").arg(index));
        for (const ColumnField &entry : kColumnFields)
            column.field->addItem(tr(entry.text), int(entry.field));

        column.tree = new QTreeWidget(column.container);
        column.tree->setObjectName(QStringLiteral("filterColumn%1").arg(index));
        column.tree->setColumnCount(2);
        column.tree->setHeaderHidden(true);
        column.tree->setRootIsDecorated(true);
        column.tree->setIndentation(12);
        column.tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
        column.tree->setUniformRowHeights(true);
        column.tree->setFixedHeight(150);
        column.tree->setMinimumWidth(110);
        column.tree->header()->setStretchLastSection(false);
        column.tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
        column.tree->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
        column.tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

        stack->addWidget(column.field);
        stack->addWidget(column.tree);
        m_columnsArea->addWidget(column.container, 1);
        if (!m_metadataRow->isHidden())
            column.container->show();
        m_columns.append(column);

        connect(column.field, &QComboBox::currentIndexChanged, this, [this, index] { onColumnFieldChanged(index); });
        connect(column.tree, &QTreeWidget::itemSelectionChanged, this,
                [this, index] { onColumnSelectionChanged(index); });
    }

    for (qsizetype i = 0; i < wanted; ++i) {
        QComboBox *chooser = m_columns[i].field;
        const int item = chooser->findData(columns[i].fieldId);
        chooser->setCurrentIndex(item >= 0 ? item : 0);
    }
}

void FilterBar::setColumnCount(int count)
{
    LibraryQuery *q = query();
    if (!q)
        return;
    count = qBound(kMinColumns, count, kMaxColumns);
    QList<FilterColumn> columns = q->columns();
    while (columns.size() > count)
        columns.removeLast();
    while (columns.size() < count) {
        int field = int(FilterField::CaptureDate);
        for (const ColumnField &entry : kColumnFields) {
            const bool used = std::any_of(columns.cbegin(), columns.cend(), [&entry](const FilterColumn &column) {
                return column.fieldId == int(entry.field);
            });
            if (!used) {
                field = int(entry.field);
                break;
            }
        }
        columns.append(FilterColumn{field, {}});
    }
    q->setColumns(columns);
}

void FilterBar::onColumnFieldChanged(int column)
{
    LibraryQuery *q = query();
    if (m_syncing || !q || column >= q->columns().size() || column >= m_columns.size())
        return;
    QList<FilterColumn> columns = q->columns();
    columns[column] = FilterColumn{m_columns[column].field->currentData().toInt(), {}};
    for (qsizetype later = column + 1; later < columns.size(); ++later)
        columns[later].selected.clear();
    q->setColumns(columns);
}

void FilterBar::onColumnSelectionChanged(int column)
{
    LibraryQuery *q = query();
    if (m_syncing || !q || column >= m_columns.size())
        return;
    QVariantList values;
    bool all = false;
    const QList<QTreeWidgetItem *> selected = m_columns[column].tree->selectedItems();
    for (const QTreeWidgetItem *item : selected) {
        if (!item->data(0, kMarkerRole).toBool()) {
            all = true;
            break;
        }
        values << item->data(0, Qt::UserRole);
    }
    if (all)
        values.clear();
    q->setColumnSelection(column, values);
    m_refreshTimer.start();
}

// The rows of a whole metadata row, built away from the widgets: for each
// column its "All" row and value rows, and the rows to select once they are
// in the tree. Rows no tree took are freed with it, on a pool thread when
// there are many (a keyword column can hold a hundred thousand).
struct FilterBar::ColumnRows
{
    struct Column
    {
        QTreeWidgetItem *all = nullptr;
        QList<QTreeWidgetItem *> rows;
        QList<QTreeWidgetItem *> matched;
        bool nothingSelected = true;
        // How many of rows a tree has taken, and that tree.
        qsizetype placed = 0;
        QPointer<QTreeWidget> tree;
    };
    QList<FilterColumn> columns;
    QList<Column> built;

    ~ColumnRows()
    {
        QList<QTreeWidgetItem *> left;
        for (Column &column : built) {
            if (column.all)
                left << column.all;
            left += column.rows.mid(column.placed);
        }
        disposeRows(std::move(left));
    }
};

std::shared_ptr<FilterBar::ColumnRows>
FilterBar::buildColumnRows(const pk::catalog::Catalog &catalog, const pk::catalog::Query &base,
                           const QList<FilterColumn> &columns,
                           const QList<pk::catalog::FilterColumnRequest> &requests)
{
    auto made = std::make_shared<ColumnRows>();
    made->columns = columns;
    const QList<pk::catalog::FilterColumnResult> results = pk::catalog::filterColumnsValues(catalog, base, requests);
    made->built.resize(columns.size());
    const pk::catalog::FilterColumnResult none;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const FilterColumn &column = columns[i];
        const pk::catalog::FilterColumnResult &result = i < results.size() ? results[i] : none;
        const QList<FilterValue> &values = result.values;
        ColumnRows::Column &built = made->built[i];
        int total = 0;
        if (column.fieldId == int(FilterField::Keyword)) {
            total = result.photoCount;
        } else {
            for (const FilterValue &value : values)
                total += value.count;
        }
        built.all = new QTreeWidgetItem;
        built.all->setText(0, values.size() == 1 ? tr("All (1 value)") : tr("All (%1 values)").arg(values.size()));
        built.all->setText(1, QString::number(total));
        built.rows.reserve(values.size());
        for (const FilterValue &value : values)
            built.rows << makeValueRow(column.fieldId, value, column.selected, built.matched);
        built.nothingSelected = column.selected.isEmpty();
    }
    return made;
}

void FilterBar::refreshColumnValues()
{
    LibraryQuery *q = query();
    pk::catalog::Catalog *catalog = m_core ? m_core->catalog() : nullptr;
    if (!q || !catalog || !q->filter().metadataOn || m_columns.size() != q->columns().size())
        return;

    // The whole row in one catalog call: column i counts the photos of the
    // other filters that pass the selections of the columns before it. It
    // runs on the reader's thread over a connection of its own; a refill
    // asked for meanwhile drops this one's rows.
    const QList<FilterColumn> columns = q->columns();
    QList<pk::catalog::FilterColumnRequest> requests;
    requests.reserve(columns.size());
    for (qsizetype i = 0; i < columns.size(); ++i)
        requests.append({FilterField(columns[i].fieldId), q->columnSelectionGroup(int(i))});
    const pk::catalog::Query base = q->toCatalogQuery(0);
    m_columnReader->read<std::shared_ptr<ColumnRows>>(
        catalog,
        [base, columns, requests](const pk::catalog::Catalog &connection) {
            return buildColumnRows(connection, base, columns, requests);
        },
        [this, base, columns, requests](const std::optional<std::shared_ptr<ColumnRows>> &rows) {
            // No connection of its own: read on the GUI thread's.
            if (!rows) {
                if (pk::catalog::Catalog *own = m_core ? m_core->catalog() : nullptr)
                    fillColumns(buildColumnRows(*own, base, columns, requests));
                return;
            }
            fillColumns(*rows);
        });
}

void FilterBar::fillColumns(const std::shared_ptr<ColumnRows> &made)
{
    LibraryQuery *q = query();
    // Rows of columns that have changed since the read began are left for
    // the refill that change asked for.
    if (!made || !q || q->columns().size() != made->columns.size() || m_columns.size() != made->columns.size())
        return;
    for (qsizetype i = 0; i < made->columns.size(); ++i) {
        if (q->columns()[i].fieldId != made->columns[i].fieldId)
            return;
    }

    // A refill still being put in gives way; its rows no tree took go
    // with it.
    m_fillTimer.stop();
    m_filling.reset();
    m_syncing = true;
    for (qsizetype i = 0; i < made->columns.size(); ++i) {
        QTreeWidget *tree = m_columns[i].tree;
        ColumnRows::Column &built = made->built[i];
        disposeRows(tree->invisibleRootItem()->takeChildren());
        tree->clear();
        styleCount(built.all);
        tree->addTopLevelItem(built.all);
        if (built.nothingSelected)
            built.all->setSelected(true);
        built.all = nullptr;
        built.tree = tree;
    }
    m_syncing = false;
    m_filling = made;
    fillSlice();
}

void FilterBar::fillSlice()
{
    const std::shared_ptr<ColumnRows> made = m_filling;
    if (!made)
        return;
    // The columns were rebuilt meanwhile: the refill their change asked
    // for shows them.
    LibraryQuery *q = query();
    bool current = q && q->columns().size() == made->columns.size() && m_columns.size() == made->columns.size();
    for (qsizetype i = 0; current && i < made->columns.size(); ++i)
        current = q->columns()[i].fieldId == made->columns[i].fieldId && made->built[i].tree
            && made->built[i].tree == m_columns[i].tree;
    if (!current) {
        m_filling.reset();
        return;
    }

    FillSlice slice;
    m_syncing = true;
    for (ColumnRows::Column &built : made->built) {
        while (built.placed < built.rows.size()) {
            const qsizetype step = slice.nextStep(built.rows.size() - built.placed);
            if (step == 0) {
                m_syncing = false;
                m_fillTimer.start();
                return;
            }
            built.tree->addTopLevelItems(built.rows.mid(built.placed, step));
            built.placed += step;
        }
    }
    for (ColumnRows::Column &built : made->built) {
        for (QTreeWidgetItem *item : std::as_const(built.matched)) {
            item->setSelected(true);
            for (QTreeWidgetItem *above = item->parent(); above; above = above->parent())
                above->setExpanded(true);
        }
        built.rows.clear();
        built.placed = 0;
        built.matched.clear();
    }
    m_syncing = false;
    m_filling.reset();
    Q_EMIT columnValuesShown();
}

bool FilterBar::isColumnRefreshPending() const
{
    return m_refreshTimer.isActive() || m_columnReader->isPending() || m_filling != nullptr;
}

} // namespace pk::ui
