// The rule row of the smart collection editor and the tables it reads: the
// fields with their labels and value kinds, the operators offered per kind
// and their labels, and the fixed choices. Labels are translated in the
// generic context.
#include "rulerowwidget.h"

#include "catalog/catalog.h"
#include "catalog/collectionrecord.h"
#include "catalog/photorecord.h"
#include "catalog/keywordrecord.h"
#include "catalog/marks/photomarks.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QToolButton>

#include <array>

namespace pk::ui {

namespace {

using pk::catalog::FilterField;
using pk::catalog::FilterOp;

// Decides the operators offered, the editor built and the test for a faithful display. makeEditor
// takes it as a plain int and casts it back.
enum RuleValueKind : int { Text = 0, Integer = 1, Decimal = 2, Boolean = 3, Choice = 4, Date = 5, Reference = 6 };

// Has to match the field codes: kFields is indexed by the code, and the field combo lists 0 up to
// this count. A row too many does not compile, while a row too few leaves an empty label of kind
// Text at the end.
constexpr int kFieldCount = 29;
constexpr int kRating = int(FilterField::Rating);
constexpr int kFlag = int(FilterField::Flag);
constexpr int kLabel = int(FilterField::Label);
constexpr int kExposureTime = int(FilterField::ExposureTime);
// The operator codes double as positions in kOperators, so that table and the lists in
// operatorsFor have to keep the same numbering.
constexpr int kIsEmpty = int(FilterOp::IsEmpty);
constexpr int kIsNotEmpty = int(FilterOp::IsNotEmpty);
constexpr int kBetween = int(FilterOp::Between);
constexpr int kInLastDays = int(FilterOp::InLastDays);

struct FieldRow
{
    const char *label;
    RuleValueKind kind;
};

// By field code.
constexpr std::array<FieldRow, kFieldCount> kFields{{
    {QT_TRANSLATE_NOOP("QObject", "Any Searchable Text"), Text},
    {QT_TRANSLATE_NOOP("QObject", "File Name"), Text},
    {QT_TRANSLATE_NOOP("QObject", "Title"), Text},
    {QT_TRANSLATE_NOOP("QObject", "Caption"), Text},
    {QT_TRANSLATE_NOOP("QObject", "Keywords (text)"), Text},
    {QT_TRANSLATE_NOOP("QObject", "Copyright"), Text},
    {QT_TRANSLATE_NOOP("QObject", "Creator"), Text},
    {QT_TRANSLATE_NOOP("QObject", "Rating"), Integer},
    {QT_TRANSLATE_NOOP("QObject", "Pick Flag"), Choice},
    {QT_TRANSLATE_NOOP("QObject", "Colour Label"), Choice},
    {QT_TRANSLATE_NOOP("QObject", "Kind"), Choice},
    {QT_TRANSLATE_NOOP("QObject", "File Type"), Text},
    {QT_TRANSLATE_NOOP("QObject", "Is Raw"), Boolean},
    {QT_TRANSLATE_NOOP("QObject", "Capture Date"), Date},
    {QT_TRANSLATE_NOOP("QObject", "Import Date"), Date},
    {QT_TRANSLATE_NOOP("QObject", "Edit Date"), Date},
    {QT_TRANSLATE_NOOP("QObject", "Camera"), Text},
    {QT_TRANSLATE_NOOP("QObject", "Lens"), Text},
    {QT_TRANSLATE_NOOP("QObject", "ISO"), Integer},
    {QT_TRANSLATE_NOOP("QObject", "Aperture"), Decimal},
    {QT_TRANSLATE_NOOP("QObject", "Shutter Speed (seconds)"), Decimal},
    {QT_TRANSLATE_NOOP("QObject", "Focal Length"), Decimal},
    {QT_TRANSLATE_NOOP("QObject", "Has Adjustments"), Boolean},
    {QT_TRANSLATE_NOOP("QObject", "Has GPS Location"), Boolean},
    {QT_TRANSLATE_NOOP("QObject", "Folder"), Reference},
    {QT_TRANSLATE_NOOP("QObject", "Collection"), Reference},
    {QT_TRANSLATE_NOOP("QObject", "Keyword"), Reference},
    {QT_TRANSLATE_NOOP("QObject", "File Is Missing"), Boolean},
    {QT_TRANSLATE_NOOP("QObject", "Aspect Ratio"), Choice},
}};

// By operator code: the label, and the label for Date fields.
constexpr std::array<std::array<const char *, 2>, 14> kOperators{{
    {QT_TRANSLATE_NOOP("QObject", "contains"), nullptr},
    {QT_TRANSLATE_NOOP("QObject", "contains all"), nullptr},
    {QT_TRANSLATE_NOOP("QObject", "doesn't contain"), nullptr},
    {QT_TRANSLATE_NOOP("QObject", "starts with"), nullptr},
    {QT_TRANSLATE_NOOP("QObject", "is empty"), QT_TRANSLATE_NOOP("QObject", "is empty")},
    {QT_TRANSLATE_NOOP("QObject", "is not empty"), QT_TRANSLATE_NOOP("QObject", "is not empty")},
    {QT_TRANSLATE_NOOP("QObject", "is"), QT_TRANSLATE_NOOP("QObject", "is")},
    {QT_TRANSLATE_NOOP("QObject", "is not"), QT_TRANSLATE_NOOP("QObject", "is not")},
    {QT_TRANSLATE_NOOP("QObject", "is less than"), QT_TRANSLATE_NOOP("QObject", "is before")},
    {QT_TRANSLATE_NOOP("QObject", "is less than or equal to"), QT_TRANSLATE_NOOP("QObject", "is on or before")},
    {QT_TRANSLATE_NOOP("QObject", "is greater than"), QT_TRANSLATE_NOOP("QObject", "is after")},
    {QT_TRANSLATE_NOOP("QObject", "is greater than or equal to"), QT_TRANSLATE_NOOP("QObject", "is on or after")},
    {QT_TRANSLATE_NOOP("QObject", "is between"), QT_TRANSLATE_NOOP("QObject", "is in the range")},
    {nullptr, QT_TRANSLATE_NOOP("QObject", "is in the last (days)")},
}};

// Null stands for a label that does not exist and gives an empty string.
QString translated(const char *text)
{
    return text ? QCoreApplication::translate("QObject", text) : QString();
}

QString fieldLabel(int field)
{
    return field >= 0 && field < kFieldCount ? translated(kFields[size_t(field)].label) : QString();
}

// A code outside the table counts as Text, so callers get a usable kind even for a field this
// table does not know.
RuleValueKind fieldKind(int field)
{
    return field >= 0 && field < kFieldCount ? kFields[size_t(field)].kind : Text;
}

// The list order is the order in the combo, and its first entry becomes the operator after a
// change of field: "contains" for text, "is" for the other kinds. The numbers are positions in
// kOperators.
QList<int> operatorsFor(int field)
{
    switch (fieldKind(field)) {
    case Text:
        return {0, 1, 2, 3, 6, 7, 4, 5};
    case Integer:
    case Decimal:
        return {6, 7, 8, 9, 10, 11, 12};
    case Boolean:
        return {6};
    case Choice:
        // Of the choice fields only the colour label can also be tested for being empty.
        return field == kLabel ? QList<int>{6, 7, 4, 5} : QList<int>{6, 7};
    case Date:
        return {6, 7, 8, 9, 10, 11, 12, 13, 4, 5};
    case Reference:
        return {6, 7};
    }
    return {};
}

QString operatorLabel(int op, RuleValueKind kind)
{
    if (op < 0 || op >= int(kOperators.size()))
        return QString();
    // Dates have their own wording: operator 8 reads "is less than" for a rating but "is before"
    // for a capture date. A combination without a label gives an empty string.
    return translated(kOperators[size_t(op)][kind == Date ? 1 : 0]);
}

// The text is translated and shown; the name is what the rule stores, so a saved rule does not
// depend on the language.
struct ChoiceRow
{
    QString text;
    QString name;
};

// The first choice matters: it is what the editor selects for a missing or unknown value. Fields
// without fixed choices give an empty list.
QList<ChoiceRow> choicesFor(int field)
{
    switch (FilterField(field)) {
    case FilterField::Flag:
        return {{translated(QT_TRANSLATE_NOOP("QObject", "Picked")), QStringLiteral("pick")},
                {translated(QT_TRANSLATE_NOOP("QObject", "Unflagged")), QStringLiteral("unflagged")},
                {translated(QT_TRANSLATE_NOOP("QObject", "Rejected")), QStringLiteral("rejected")}};
    case FilterField::Label: {
        QList<ChoiceRow> rows;
        // Starts at 1, so label 0 is not offered as a choice; photos without a label are reached
        // through the empty operators.
        for (int label = 1; label <= 5; ++label)
            rows.append({Theme::labelName(label), pk::catalog::colorLabelText(pk::catalog::ColorLabel(label))});
        return rows;
    }
    case FilterField::Kind:
        return {{translated(QT_TRANSLATE_NOOP("QObject", "Original")), QStringLiteral("original")},
                {translated(QT_TRANSLATE_NOOP("QObject", "Virtual Copy")), QStringLiteral("virtual_copy")}};
    case FilterField::Aspect:
        return {{translated(QT_TRANSLATE_NOOP("QObject", "Landscape")), QStringLiteral("landscape")},
                {translated(QT_TRANSLATE_NOOP("QObject", "Portrait")), QStringLiteral("portrait")},
                {translated(QT_TRANSLATE_NOOP("QObject", "Square")), QStringLiteral("square")}};
    default:
        return {};
    }
}

// Looks at the stored type, not at what converts. The text "3" or a boolean would turn into a
// number without complaint, but neither is what the number editors write.
bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

bool isText(const QVariant &value)
{
    return value.typeId() == QMetaType::QString;
}

// A date value: a QDate as it is; text by its first 10 characters as an ISO
// date, else a year and month ("yyyy-MM") as its first day, else a year
// ("yyyy") as 1 January. ok is false (and the date today) for anything else.
QDate dateFromValue(const QVariant &value, bool *ok)
{
    *ok = true;
    // An invalid QDate falls through, ends up as empty text below and is reported as unreadable.
    if (value.typeId() == QMetaType::QDate && value.toDate().isValid())
        return value.toDate();
    const QString text = isText(value) ? value.toString() : QString();
    // Cutting at 10 characters drops a time of day: "2024-05-01T18:30:00" reads as 2024-05-01.
    QDate date = QDate::fromString(text.left(10), Qt::ISODate);
    // The exact lengths keep the shorter forms apart: "2024-05" has 7 characters and becomes
    // 2024-05-01, "2024" has 4 and becomes 2024-01-01.
    if (!date.isValid() && text.size() == 7)
        date = QDate::fromString(text + QStringLiteral("-01"), Qt::ISODate);
    if (!date.isValid() && text.size() == 4) {
        bool yearOk = false;
        const int year = text.toInt(&yearOk);
        if (yearOk)
            date = QDate(year, 1, 1);
    }
    if (date.isValid())
        return date;
    *ok = false;
    // Today gives the date editor something valid to show; only ok tells that it was not read from
    // the value.
    return QDate::currentDate();
}

// Finds the value by the editor's class, so it needs no record of the field's kind. The type
// returned is what the rule will store: text, an int, a double or the combo's item data. A null
// editor gives an invalid value.
QVariant editorValue(const QWidget *editor)
{
    if (const auto *line = qobject_cast<const QLineEdit *>(editor))
        return line->text();
    // Dates are stored as "yyyy-MM-dd" text, a form dateFromValue reads back.
    if (const auto *date = qobject_cast<const QDateEdit *>(editor))
        return date->date().toString(Qt::ISODate);
    if (const auto *spin = qobject_cast<const QSpinBox *>(editor))
        return spin->value();
    if (const auto *spin = qobject_cast<const QDoubleSpinBox *>(editor))
        return spin->value();
    if (const auto *combo = qobject_cast<const QComboBox *>(editor))
        return combo->currentData();
    return QVariant();
}

// Whether one stored value element reads back as the editor shows it.
bool elementReads(int field, int op, const QVariant &stored, const QVariant &shown)
{
    // shown is what the editor made of stored. Where a range, rounding or a fallback changed the
    // value, the two differ and the rule counts as unreadable.
    switch (fieldKind(field)) {
    case Text:
        return isText(stored) && stored.toString() == shown.toString();
    case Integer:
    case Decimal:
        // A stored rating of 7 is limited to 5 by its spin box, so 7 against 5 fails here and the
        // original rule is kept.
        return isNumber(stored) && stored.toDouble() == shown.toDouble();
    case Boolean:
        // The editor offers both booleans, so having the right type is enough.
        return stored.typeId() == QMetaType::Bool;
    case Choice:
        // makeEditor maps a numeric flag by its sign, which gives each number a matching choice.
        if (field == kFlag && isNumber(stored))
            return true;
        // An unknown name makes the combo fall back to its first choice, which then differs from
        // the stored name.
        return isText(stored) && stored.toString().compare(shown.toString(), Qt::CaseInsensitive) == 0;
    case Date:
        // A missing day count is accepted and stands for the editor's default of 30.
        if (op == kInLastDays)
            return !stored.isValid() || (isNumber(stored) && stored.toDouble() == shown.toDouble());
        {
            // Being readable is enough; the text need not be equal. "2024-05" passes, and the rule
            // then returns the full date 2024-05-01.
            bool ok = false;
            dateFromValue(stored, &ok);
            return ok;
        }
    case Reference:
        // An id that the catalog no longer has still passes, because makeEditor adds an entry
        // carrying that id. Id 0 is not accepted as a reference.
        return isNumber(stored) && stored.toLongLong() != 0 && stored.toLongLong() == shown.toLongLong();
    }
    return false;
}

} // namespace

// Builds the fixed parts: warning, field, operator, value box and remove button. The editors
// inside the value box are replaced whenever the field or operator changes. The row does not
// remove itself, it only emits removeRequested.
RuleRowWidget::RuleRowWidget(pk::catalog::Catalog *catalog, QWidget *parent)
    : QWidget(parent)
    , m_catalog(catalog)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    m_warning = new QLabel(this);
    m_warning->setObjectName(QStringLiteral("ruleUnreadable"));
    m_warning->setPixmap(Icons::icon(QStringLiteral("warning")).pixmap(16, 16));
    m_warning->setToolTip(tr("This rule could not be read; it is kept as stored unless you change it."));
    m_warning->hide();
    layout->addWidget(m_warning);

    m_field = new QComboBox(this);
    m_field->setObjectName(QStringLiteral("ruleField"));
    m_field->setMaxVisibleItems(30);
    // The field code is kept as item data; the selected field is read from there and not from the
    // position.
    for (int field = 0; field < kFieldCount; ++field)
        m_field->addItem(fieldLabel(field), field);
    layout->addWidget(m_field);

    m_operator = new QComboBox(this);
    m_operator->setObjectName(QStringLiteral("ruleOperator"));
    m_operator->setMinimumWidth(150);
    layout->addWidget(m_operator);

    m_valueBox = new QWidget(this);
    m_valueBox->setObjectName(QStringLiteral("ruleValue"));
    m_valueLayout = new QHBoxLayout(m_valueBox);
    m_valueLayout->setContentsMargins(0, 0, 0, 0);
    m_valueLayout->setSpacing(4);
    layout->addWidget(m_valueBox, 1);

    auto *remove = new QToolButton(this);
    remove->setObjectName(QStringLiteral("ruleRemove"));
    remove->setAutoRaise(true);
    remove->setIcon(Icons::icon(QStringLiteral("minus")));
    remove->setToolTip(tr("Remove this rule"));
    layout->addWidget(remove);
    connect(remove, &QToolButton::clicked, this, &RuleRowWidget::removeRequested);

    connect(m_field, &QComboBox::currentIndexChanged, this, &RuleRowWidget::onFieldChanged);
    connect(m_operator, &QComboBox::currentIndexChanged, this, &RuleRowWidget::onOperatorChanged);

    // Gives the row its operators and an editor from the start. Nobody can be connected yet, so
    // the changed it emits goes unheard.
    setRule(pk::catalog::Rule{FilterField::Rating, FilterOp::GreaterOrEqual, 1});
}

// Shows the rule as well as the widgets can, then checks whether they give the same rule back. If
// not, the original is kept in m_stored and the warning appears, so opening and saving a
// collection does not alter a rule this editor cannot express.
void RuleRowWidget::setRule(const pk::catalog::Rule &rule)
{
    // The old value is put back instead of false, so that a nested guard, such as the one in
    // rebuildOperators, does not end the outer one early.
    const bool wasUpdating = m_updating;
    m_updating = true;
    const int fieldIndex = m_field->findData(int(rule.field));
    m_field->setCurrentIndex(fieldIndex < 0 ? 0 : fieldIndex);
    // The order matters: the operators depend on the chosen field, and the editor on both field
    // and operator.
    rebuildOperators();
    const int opIndex = m_operator->findData(int(rule.op));
    m_operator->setCurrentIndex(opIndex < 0 ? 0 : opIndex);
    rebuildValueEditor(rule.value);
    m_updating = wasUpdating;

    // Only possible once the editors exist, since the test compares the rule with what they show.
    if (showsFaithfully(rule))
        m_stored.reset();
    else
        m_stored = rule;
    m_warning->setVisible(m_stored.has_value());
    Q_EMIT changed();
}

// Returns an invalid value without an editor, a list of two for a range, and a single value
// otherwise. A range from 2 to 4 gives the list 2, 4.
QVariant RuleRowWidget::value() const
{
    if (!m_first)
        return QVariant();
    if (m_second)
        return QVariantList{editorValue(m_first), editorValue(m_second)};
    return editorValue(m_first);
}

pk::catalog::Rule RuleRowWidget::rule() const
{
    // The kept original wins over the widgets, which show only an approximation of it, until an
    // edit drops it.
    if (m_stored)
        return *m_stored;
    pk::catalog::Rule rule;
    rule.field = FilterField(m_field->currentData().toInt());
    rule.op = FilterOp(m_operator->currentData().toInt());
    // The empty operators take no operand, so the value stays invalid.
    if (rule.op != FilterOp::IsEmpty && rule.op != FilterOp::IsNotEmpty)
        rule.value = value();
    return rule;
}

bool RuleRowWidget::showsFaithfully(const pk::catalog::Rule &stored) const
{
    const int field = int(stored.field);
    const int op = int(stored.op);
    // An unknown field, or an operator not offered for the field, left its combo on the first
    // entry; the codes then differ.
    if (m_field->currentData().toInt() != field || m_operator->currentData().toInt() != op)
        return false;
    if (op == kIsEmpty || op == kIsNotEmpty)
        return true;
    // A range has to be stored as a list of exactly two parts, and each part has to read back by
    // itself. A single value would show two default editors and is therefore refused.
    if (op == kBetween && fieldKind(field) != Text) {
        if (stored.value.typeId() != QMetaType::QVariantList)
            return false;
        const QVariantList parts = stored.value.toList();
        const QVariantList shown = value().toList();
        return parts.size() == 2 && shown.size() == 2 && elementReads(field, op, parts.at(0), shown.at(0))
            && elementReads(field, op, parts.at(1), shown.at(1));
    }
    return elementReads(field, op, stored.value, value());
}

void RuleRowWidget::rebuildOperators()
{
    const bool wasUpdating = m_updating;
    // Clearing and filling the combo changes its index several times. Without the guard,
    // onOperatorChanged would rebuild the editor for each step and drop the stored rule.
    m_updating = true;
    const int field = m_field->currentData().toInt();
    const RuleValueKind kind = fieldKind(field);
    m_operator->clear();
    for (int op : operatorsFor(field))
        m_operator->addItem(operatorLabel(op, kind), op);
    m_operator->setCurrentIndex(0);
    m_updating = wasUpdating;
}

// Makes one editor and sets its value before connecting it, so the initial value does not count as
// an edit. The field comes from the combo, which must be set first. The value box owns the editor;
// the caller places it in the layout.
QWidget *RuleRowWidget::makeEditor(int kind, int op, const QVariant &value)
{
    const int field = m_field->currentData().toInt();
    QWidget *editor = nullptr;
    switch (RuleValueKind(kind)) {
    case Text: {
        auto *line = new QLineEdit(value.toString(), m_valueBox);
        line->setMinimumWidth(180);
        connect(line, &QLineEdit::textChanged, this, &RuleRowWidget::onEditorChanged);
        editor = line;
        break;
    }
    case Integer: {
        auto *spin = new QSpinBox(m_valueBox);
        // Ratings end at 5 stars. The spin box pulls a value outside the range to the nearest end,
        // which showsFaithfully then detects.
        spin->setRange(0, field == kRating ? 5 : 10000000);
        spin->setValue(value.isValid() ? value.toInt() : spin->minimum());
        connect(spin, &QSpinBox::valueChanged, this, &RuleRowWidget::onEditorChanged);
        editor = spin;
        break;
    }
    case Decimal: {
        auto *spin = new QDoubleSpinBox(m_valueBox);
        spin->setRange(0.0, 100000.0);
        // Set before the value, because the spin box rounds to its decimals. Shutter speeds need
        // five: 1/250 second is 0.004 and would show as 0.00 with two. An aperture stored as 2.875
        // is rounded, no longer matches and is kept as stored.
        spin->setDecimals(field == kExposureTime ? 5 : 2);
        spin->setValue(value.isValid() ? value.toDouble() : spin->minimum());
        connect(spin, &QDoubleSpinBox::valueChanged, this, &RuleRowWidget::onEditorChanged);
        editor = spin;
        break;
    }
    case Boolean: {
        auto *combo = new QComboBox(m_valueBox);
        combo->addItem(tr("true"), true);
        combo->addItem(tr("false"), false);
        // Only a value that is present and false selects "false"; a missing one gives "true".
        combo->setCurrentIndex(value.isValid() && !value.toBool() ? 1 : 0);
        connect(combo, &QComboBox::currentIndexChanged, this, &RuleRowWidget::onEditorChanged);
        editor = combo;
        break;
    }
    case Choice: {
        auto *combo = new QComboBox(m_valueBox);
        for (const ChoiceRow &choice : choicesFor(field))
            combo->addItem(choice.text, choice.name);
        QString name = value.toString().toLower();
        // Flags may be stored as numbers as well as names: -1 selects "rejected", 0 "unflagged"
        // and 1 "pick".
        if (field == kFlag && value.isValid() && !isText(value)) {
            const int flag = value.toInt();
            name = flag < 0 ? QStringLiteral("rejected") : flag == 0 ? QStringLiteral("unflagged") : QStringLiteral("pick");
        }
        // A fixed string match ignores case and compares the whole name. No match selects the
        // first choice.
        const int index = combo->findData(name, Qt::UserRole, Qt::MatchFixedString);
        combo->setCurrentIndex(index < 0 ? 0 : index);
        connect(combo, &QComboBox::currentIndexChanged, this, &RuleRowWidget::onEditorChanged);
        editor = combo;
        break;
    }
    case Date: {
        if (op == kInLastDays) {
            // This operator counts days, so a date field gets a number editor here. A new rule
            // starts at 30 days, and at least 1 is required.
            auto *spin = new QSpinBox(m_valueBox);
            spin->setRange(1, 36500);
            spin->setValue(value.isValid() ? value.toInt() : 30);
            connect(spin, &QSpinBox::valueChanged, this, &RuleRowWidget::onEditorChanged);
            editor = spin;
            break;
        }
        auto *date = new QDateEdit(m_valueBox);
        date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        date->setCalendarPopup(true);
        bool ok = false;
        // ok is not needed here: an unreadable value shows today's date, and elementReads parses
        // the stored value again to raise the warning.
        date->setDate(dateFromValue(value, &ok));
        connect(date, &QDateEdit::dateChanged, this, &RuleRowWidget::onEditorChanged);
        editor = date;
        break;
    }
    case Reference: {
        auto *combo = new QComboBox(m_valueBox);
        combo->setMinimumWidth(220);
        combo->setMaxVisibleItems(24);
        // Without a catalog the list stays empty, yet a stored id still gets its entry below.
        if (m_catalog) {
            if (field == int(FilterField::Folder)) {
                for (const pk::catalog::FolderRecord &folder : m_catalog->folders())
                    combo->addItem(folder.path, folder.id);
            } else if (field == int(FilterField::Collection)) {
                for (const pk::catalog::CollectionRecord &collection : m_catalog->collections())
                    combo->addItem(collection.name, collection.id);
            } else {
                for (const pk::catalog::KeywordRecord &keyword : m_catalog->keywords()) {
                    // The path tells apart keywords of the same name under different parents; its
                    // separator is replaced for display, so "Places|Italy" shows as "Places >
                    // Italy".
                    combo->addItem(m_catalog->keywordPath(keyword.id).replace(QLatin1Char('|'), QStringLiteral(" > ")),
                                   keyword.id);
                }
            }
        }
        const qint64 id = value.toLongLong();
        int index = value.isValid() ? combo->findData(id) : -1;
        // Keeps a reference to something deleted. Without this entry the combo would fall back to
        // its first item and the rule would silently point to another folder, collection or
        // keyword.
        if (index < 0 && value.isValid() && id != 0) {
            combo->addItem(tr("(no longer in the catalog)"), id);
            index = combo->count() - 1;
        }
        combo->setCurrentIndex(index < 0 ? 0 : index);
        connect(combo, &QComboBox::currentIndexChanged, this, &RuleRowWidget::onEditorChanged);
        editor = combo;
        break;
    }
    }
    return editor;
}

// Replaces the contents of the value box to suit the current field and operator, handing in the
// value to start from. An invalid value gives the editor's default. It is not called from
// onEditorChanged, so typing in an editor does not delete it.
void RuleRowWidget::rebuildValueEditor(const QVariant &value)
{
    const bool wasUpdating = m_updating;
    m_updating = true;
    // Children go at once, so that value() never reads a dying editor.
    while (QLayoutItem *item = m_valueLayout->takeAt(0)) {
        // Stretch items have no widget, and deleting the null pointer does nothing. The item has
        // already left the layout, so nothing there still refers to it.
        delete item->widget();
        delete item;
    }
    // Cleared because the editors they pointed to are gone; value() tests these pointers to learn
    // what exists.
    m_first = nullptr;
    m_second = nullptr;

    const int field = m_field->currentData().toInt();
    const int op = m_operator->currentData().toInt();
    const RuleValueKind kind = fieldKind(field);
    // No editor at all: m_first stays null, and the stretch keeps the space.
    if (op == kIsEmpty || op == kIsNotEmpty) {
        m_valueLayout->addStretch(1);
    } else if (kind == Text || kind == Reference) {
        // Text and references take the full width, while the other kinds keep their natural size
        // and are followed by a stretch.
        m_first = makeEditor(kind, op, value);
        m_valueLayout->addWidget(m_first, 1);
    } else if (op == kBetween && (kind == Integer || kind == Decimal || kind == Date)) {
        // Anything but a list gives two invalid parts, and so does a list that is too short for
        // the part it lacks; makeEditor then uses its defaults.
        const QVariantList parts = value.typeId() == QMetaType::QVariantList ? value.toList() : QVariantList();
        m_first = makeEditor(kind, op, parts.value(0));
        m_second = makeEditor(kind, op, parts.value(1));
        m_valueLayout->addWidget(m_first);
        m_valueLayout->addWidget(new QLabel(tr("and"), m_valueBox));
        m_valueLayout->addWidget(m_second);
        m_valueLayout->addStretch(1);
    } else {
        m_first = makeEditor(kind, op, value);
        m_valueLayout->addWidget(m_first);
        m_valueLayout->addStretch(1);
    }
    m_updating = wasUpdating;
}

// Called on each edit by the user: from then on rule() is built from the widgets, and the original
// cannot be brought back here.
void RuleRowWidget::dropStoredRule()
{
    m_stored.reset();
    m_warning->hide();
}

void RuleRowWidget::onFieldChanged()
{
    if (m_updating)
        return;
    dropStoredRule();
    rebuildOperators();
    // The old value belongs to another field and may be of another kind, so the new editor starts
    // from its default.
    rebuildValueEditor(QVariant());
    Q_EMIT changed();
}

void RuleRowWidget::onOperatorChanged()
{
    if (m_updating)
        return;
    dropStoredRule();
    // The value is read before the rebuild deletes the editors. This carries it over: a rating of
    // 3 stays 3 when "is" becomes "is less than". After an empty operator there is no editor to
    // read, and the default appears.
    rebuildValueEditor(value());
    Q_EMIT changed();
}

// Both editors of a range report here too. The displayed values are left alone; only the kept
// original is dropped before listeners ask for the new rule.
void RuleRowWidget::onEditorChanged()
{
    if (m_updating)
        return;
    dropStoredRule();
    Q_EMIT changed();
}

} // namespace pk::ui
