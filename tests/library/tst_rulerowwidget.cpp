// The smart collection editor's rule row: operators per field kind, the
// value editors and their conversions, and stored rules that the row cannot
// show, which it keeps unchanged until the user edits them.
#include "libraryfixture.h"
#include "testmain.h"

#include "ui/library/rulerowwidget.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>

using pk::catalog::FilterField;
using pk::catalog::FilterOp;
using pk::catalog::Rule;
using pk::ui::RuleRowWidget;

// Lets the data tables carry a Rule inside a QVariant, for addColumn() and QFETCH. The macro has
// to stand outside any namespace and ahead of the first use of the type in a table.
Q_DECLARE_METATYPE(pk::catalog::Rule)

namespace {

// Found by object name, because a row can hold further combo boxes: the operator box and, for
// choices and references, the value editor.
QComboBox *fieldBox(RuleRowWidget &row)
{
    return row.findChild<QComboBox *>(QStringLiteral("ruleField"));
}

QComboBox *operatorBox(RuleRowWidget &row)
{
    return row.findChild<QComboBox *>(QStringLiteral("ruleOperator"));
}

// The container whose direct children are the current value editors. It stays empty for operators
// that take no value.
QWidget *valueBox(RuleRowWidget &row)
{
    return row.findChild<QWidget *>(QStringLiteral("ruleValue"));
}

// Returns the editors of one type in the row's current state. Call it again after changing the
// field, the operator or the whole rule, since the number and type of editors can change and old
// pointers may no longer be valid.
template <typename T>
QList<T *> editors(RuleRowWidget &row)
{
    // Direct children only, because Qt's own editors contain helper widgets. A spin box, for
    // example, has a line edit inside that a recursive search for QLineEdit would report.
    return valueBox(row)->findChildren<T *>(QString(), Qt::FindDirectChildrenOnly);
}

QStringList itemTexts(QComboBox *box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

// Picks the entry as a user would, by its text.
void choose(QComboBox *box, const QString &text)
{
    // The text must match exactly, including case. If it is missing, QVERIFY2 marks the test as
    // failed and returns from this helper only, leaving the selection as it was. Choosing the
    // entry that is already current emits nothing, so tests that count signals have to pick a
    // different one.
    const int index = box->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    box->setCurrentIndex(index);
}

// Without a value the rule holds an invalid QVariant, which is also what the row returns for
// operators such as "is empty".
Rule rule(FilterField field, FilterOp op, const QVariant &value = QVariant())
{
    return Rule{field, op, value};
}

} // namespace

// Drives a row in two ways: choose() and direct changes to the editors act as user edits, while
// setRule() loads a stored rule. Both are then checked through rule(), value() and
// keepsStoredRule(). Most rows get no catalog, since only reference fields need one to list their
// entries.
class TestRuleRowWidget : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaultRule()
    {
        RuleRowWidget row(nullptr);
        QCOMPARE(fieldBox(row)->count(), 29);
        // The limit is above the 29 fields, so the whole list opens without scrolling.
        QCOMPARE(fieldBox(row)->maxVisibleItems(), 30);
        QCOMPARE(fieldBox(row)->currentText(), QStringLiteral("Rating"));
        QCOMPARE(operatorBox(row)->currentText(), QStringLiteral("is greater than or equal to"));
        QCOMPARE(operatorBox(row)->minimumWidth(), 150);
        QCOMPARE(editors<QSpinBox>(row).size(), 1);
        QCOMPARE(editors<QSpinBox>(row).at(0)->value(), 1);
        QCOMPARE(editors<QSpinBox>(row).at(0)->maximum(), 5);
        QCOMPARE(row.rule(), rule(FilterField::Rating, FilterOp::GreaterOrEqual, 1));
        QVERIFY(!row.keepsStoredRule());
    }

    // One field stands for each kind of value. The order of the operators matters, because the
    // lists are compared in order and a newly chosen field selects the first entry.
    void operatorsPerField_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QStringList>("operators");
        QTest::newRow("text") << "Title"
                              << QStringList{"contains", "contains all", "doesn't contain", "starts with", "is",
                                             "is not", "is empty", "is not empty"};
        QTest::newRow("integer") << "ISO"
                                 << QStringList{"is", "is not", "is less than", "is less than or equal to",
                                                "is greater than", "is greater than or equal to", "is between"};
        QTest::newRow("decimal") << "Aperture"
                                 << QStringList{"is", "is not", "is less than", "is less than or equal to",
                                                "is greater than", "is greater than or equal to", "is between"};
        QTest::newRow("boolean") << "Is Raw" << QStringList{"is"};
        QTest::newRow("colour label") << "Colour Label" << QStringList{"is", "is not", "is empty", "is not empty"};
        QTest::newRow("other choice") << "Aspect Ratio" << QStringList{"is", "is not"};
        QTest::newRow("date") << "Capture Date"
                              << QStringList{"is", "is not", "is before", "is on or before", "is after",
                                             "is on or after", "is in the range", "is in the last (days)", "is empty",
                                             "is not empty"};
        QTest::newRow("reference") << "Keyword" << QStringList{"is", "is not"};
    }
    void operatorsPerField()
    {
        QFETCH(QString, field);
        QFETCH(QStringList, operators);
        RuleRowWidget row(nullptr);
        QSignalSpy changed(&row, &RuleRowWidget::changed);
        // No field in the table is Rating, the initial one, so this always changes the selection.
        choose(fieldBox(row), field);
        QCOMPARE(itemTexts(operatorBox(row)), operators);
        QCOMPARE(operatorBox(row)->currentIndex(), 0);
        // Changing the field refills the operators and replaces the value editor, but listeners
        // must hear of it only once.
        QCOMPARE(changed.size(), 1);
    }

    void choices_data()
    {
        // The texts are what the user sees; the names are the item data, which is what a rule
        // stores. Both lists run in parallel, so their order has to match.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("pick flag") << "Pick Flag" << QStringList{"Picked", "Unflagged", "Rejected"}
                                   << QStringList{"pick", "unflagged", "rejected"};
        QTest::newRow("colour label") << "Colour Label" << QStringList{"Red", "Yellow", "Green", "Blue", "Purple"}
                                      << QStringList{"red", "yellow", "green", "blue", "purple"};
        QTest::newRow("kind") << "Kind" << QStringList{"Original", "Virtual Copy"}
                              << QStringList{"original", "virtual_copy"};
        QTest::newRow("aspect") << "Aspect Ratio" << QStringList{"Landscape", "Portrait", "Square"}
                                << QStringList{"landscape", "portrait", "square"};
        QTest::newRow("boolean") << "Has GPS Location" << QStringList{"true", "false"} << QStringList{"true", "false"};
    }
    void choices()
    {
        QFETCH(QString, field);
        QFETCH(QStringList, texts);
        QFETCH(QStringList, names);
        RuleRowWidget row(nullptr);
        choose(fieldBox(row), field);
        QCOMPARE(editors<QComboBox>(row).size(), 1);
        QComboBox *box = editors<QComboBox>(row).at(0);
        QCOMPARE(itemTexts(box), texts);
        for (int i = 0; i < box->count(); ++i)
            QCOMPARE(box->itemData(i).toString(), names.at(i));
        // Compared as text so that the boolean row can share this table: a QVariant holding true
        // converts to "true". For "Pick Flag" the first entry gives "pick".
        QCOMPARE(row.value().toString(), names.at(0));
    }

    void captureDateStartsToday()
    {
        RuleRowWidget row(nullptr);
        choose(fieldBox(row), QStringLiteral("Capture Date"));
        QCOMPARE(operatorBox(row)->count(), 10);
        QCOMPARE(operatorBox(row)->currentText(), QStringLiteral("is"));
        QCOMPARE(editors<QDateEdit>(row).size(), 1);
        QCOMPARE(editors<QDateEdit>(row).at(0)->date(), QDate::currentDate());
        QCOMPARE(editors<QDateEdit>(row).at(0)->displayFormat(), QStringLiteral("yyyy-MM-dd"));
        // The value is a string in ISO form, not a QDate.
        QCOMPARE(row.value(), QVariant(QDate::currentDate().toString(Qt::ISODate)));
    }

    void isoBetweenAndBack()
    {
        RuleRowWidget row(nullptr);
        choose(fieldBox(row), QStringLiteral("ISO"));
        editors<QSpinBox>(row).at(0)->setValue(400);
        choose(operatorBox(row), QStringLiteral("is between"));
        QList<QSpinBox *> spins = editors<QSpinBox>(row);
        QCOMPARE(spins.size(), 2);
        // The 400 entered for the single value is not taken over into the range; both ends start
        // at 0.
        QCOMPARE(spins.at(0)->value(), 0);
        QCOMPARE(spins.at(1)->value(), 0);
        QCOMPARE(spins.at(0)->maximum(), 10000000);
        QCOMPARE(editors<QLabel>(row).size(), 1);
        QCOMPARE(editors<QLabel>(row).at(0)->text(), QStringLiteral("and"));
        spins.at(1)->setValue(800);
        // A range is stored as a list of two values, lower end first.
        QCOMPARE(row.rule(), rule(FilterField::Iso, FilterOp::Between, QVariantList{0, 800}));
        choose(operatorBox(row), QStringLiteral("is"));
        // No event loop runs between the switch and this check, so replaced editors have to leave
        // the container at once. Editors that were only scheduled for deletion would still be
        // found here, and so would the label checked below.
        QCOMPARE(editors<QSpinBox>(row).size(), 1);
        QCOMPARE(editors<QSpinBox>(row).at(0)->value(), 0);
        QVERIFY(editors<QLabel>(row).isEmpty());
        // A value carries over between single-value operators.
        editors<QSpinBox>(row).at(0)->setValue(1600);
        // Both operators take one value, so 1600 stays, in contrast to the switches to and from a
        // range above.
        choose(operatorBox(row), QStringLiteral("is less than"));
        QCOMPARE(editors<QSpinBox>(row).at(0)->value(), 1600);
    }

    void isEmptyHasNoEditor()
    {
        RuleRowWidget row(nullptr);
        choose(fieldBox(row), QStringLiteral("Title"));
        QCOMPARE(editors<QLineEdit>(row).size(), 1);
        QCOMPARE(editors<QLineEdit>(row).at(0)->minimumWidth(), 180);
        QTest::keyClicks(editors<QLineEdit>(row).at(0), QStringLiteral("sea"));
        QCOMPARE(row.rule(), rule(FilterField::Title, FilterOp::Contains, QStringLiteral("sea")));
        choose(operatorBox(row), QStringLiteral("is empty"));
        // Searches recursively, so nothing at all may remain in the container.
        QVERIFY(valueBox(row)->findChildren<QWidget *>().isEmpty());
        QVERIFY(!row.value().isValid());
        const Rule saved = row.rule();
        QCOMPARE(saved.op, FilterOp::IsEmpty);
        // The text typed before must not leak into the saved rule: "sea" is dropped together with
        // its editor.
        QVERIFY(!saved.value.isValid());
    }

    // Covers the two ways to reach this operator without a usable number of days. They start
    // differently: 1, the editor's minimum, after a switch, and 30 for a stored rule that has no
    // value.
    void lastDays_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<int>("shown");
        QTest::newRow("switched from a date shows 1") << false << 1;
        QTest::newRow("stored without value shows 30") << true << 30;
    }
    void lastDays()
    {
        QFETCH(bool, stored);
        QFETCH(int, shown);
        RuleRowWidget row(nullptr);
        if (stored) {
            row.setRule(rule(FilterField::CaptureDate, FilterOp::InLastDays));
        } else {
            choose(fieldBox(row), QStringLiteral("Capture Date"));
            choose(operatorBox(row), QStringLiteral("is in the last (days)"));
        }
        QCOMPARE(editors<QSpinBox>(row).size(), 1);
        QCOMPARE(editors<QSpinBox>(row).at(0)->minimum(), 1);
        QCOMPARE(editors<QSpinBox>(row).at(0)->maximum(), 36500);
        QCOMPARE(editors<QSpinBox>(row).at(0)->value(), shown);
        // A missing value counts as readable here and is replaced by the default, while a
        // reference without an id is kept as stored.
        QVERIFY(!row.keepsStoredRule());
        QCOMPARE(row.rule(), rule(FilterField::CaptureDate, FilterOp::InLastDays, shown));
    }

    // Stored values that the row reads and saves in its own form.
    void readsStoredValues_data()
    {
        // Here "shown" is the text of the first editor only, and "saved" is what rule() returns
        // afterwards without any edit. The second end of a range is therefore checked only through
        // "saved".
        QTest::addColumn<Rule>("stored");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<Rule>("saved");
        // Flags may be stored as the numbers -1, 0 and 1. The row reads them, here even as a
        // floating-point number, and saves the matching name.
        QTest::newRow("flag -1 is Rejected") << rule(FilterField::Flag, FilterOp::Equals, -1.0) << "Rejected"
                                             << rule(FilterField::Flag, FilterOp::Equals, QStringLiteral("rejected"));
        QTest::newRow("flag 0 is Unflagged") << rule(FilterField::Flag, FilterOp::NotEquals, 0) << "Unflagged"
                                             << rule(FilterField::Flag, FilterOp::NotEquals, QStringLiteral("unflagged"));
        QTest::newRow("flag 1 is Picked") << rule(FilterField::Flag, FilterOp::Equals, 1) << "Picked"
                                          << rule(FilterField::Flag, FilterOp::Equals, QStringLiteral("pick"));
        QTest::newRow("choice in capitals") << rule(FilterField::Label, FilterOp::Equals, QStringLiteral("BLUE"))
                                            << "Blue"
                                            << rule(FilterField::Label, FilterOp::Equals, QStringLiteral("blue"));
        // An incomplete date is filled up with the first month or day: "2021-06" becomes
        // 2021-06-01, and "2021" in the next row becomes 2021-01-01.
        QTest::newRow("month") << rule(FilterField::CaptureDate, FilterOp::Equals, QStringLiteral("2021-06"))
                               << "2021-06-01"
                               << rule(FilterField::CaptureDate, FilterOp::Equals, QStringLiteral("2021-06-01"));
        QTest::newRow("year") << rule(FilterField::ImportDate, FilterOp::Less, QStringLiteral("2021")) << "2021-01-01"
                              << rule(FilterField::ImportDate, FilterOp::Less, QStringLiteral("2021-01-01"));
        // Each end is completed on its own: the full date stays as it is, and "2020-03" becomes
        // 2020-03-01.
        QTest::newRow("date range")
            << rule(FilterField::EditDate, FilterOp::Between, QVariantList{QStringLiteral("2020-02-03"), QStringLiteral("2020-03")})
            << "2020-02-03"
            << rule(FilterField::EditDate, FilterOp::Between,
                    QVariantList{QStringLiteral("2020-02-03"), QStringLiteral("2020-03-01")});
        QTest::newRow("json number for rating") << rule(FilterField::Rating, FilterOp::Equals, 3.0) << "3"
                                                << rule(FilterField::Rating, FilterOp::Equals, 3);
        // 0.00025 needs all five decimals. An editor with fewer would round it and save a
        // different exposure time.
        QTest::newRow("shutter speed keeps 5 decimals")
            << rule(FilterField::ExposureTime, FilterOp::Less, 0.00025) << "0.00025"
            << rule(FilterField::ExposureTime, FilterOp::Less, 0.00025);
        QTest::newRow("boolean false") << rule(FilterField::HasGps, FilterOp::Equals, false) << "false"
                                       << rule(FilterField::HasGps, FilterOp::Equals, false);
        // Nothing is shown because there is no editor, and the superfluous "x" is not written
        // back.
        QTest::newRow("is empty drops a value") << rule(FilterField::Title, FilterOp::IsEmpty, QStringLiteral("x"))
                                                << "" << rule(FilterField::Title, FilterOp::IsEmpty);
    }
    void readsStoredValues()
    {
        QFETCH(Rule, stored);
        QFETCH(QString, shown);
        QFETCH(Rule, saved);
        RuleRowWidget row(nullptr);
        QSignalSpy changed(&row, &RuleRowWidget::changed);
        row.setRule(stored);
        // Loading sets field, operator and value in one call, yet emits a single signal.
        QCOMPARE(changed.size(), 1);
        QVERIFY(!row.keepsStoredRule());
        // Tests isHidden() because this row is never shown: isVisible() would be false for the
        // mark in any case and prove nothing.
        QVERIFY(row.findChild<QLabel *>(QStringLiteral("ruleUnreadable"))->isHidden());
        // value(0) gives null when there are no editors. All casts below then fail and the text
        // stays empty, as the "is empty" row expects.
        QWidget *first = valueBox(row)->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly).value(0);
        QString text;
        if (auto *combo = qobject_cast<QComboBox *>(first))
            text = combo->currentText();
        else if (auto *date = qobject_cast<QDateEdit *>(first))
            text = date->date().toString(Qt::ISODate);
        else if (auto *spin = qobject_cast<QSpinBox *>(first))
            text = QString::number(spin->value());
        else if (auto *spin = qobject_cast<QDoubleSpinBox *>(first))
            text = QString::number(spin->value());
        QCOMPARE(text, shown);
        QCOMPARE(row.rule(), saved);
    }

    void references()
    {
        // Reference fields list entries from a catalog, so this test needs a real one. It is
        // declared before the row and therefore outlives it.
        pk::test::LibraryWorkspace env;
        pk::catalog::Catalog *catalog = env.catalog();
        const qint64 animals = catalog->createKeyword(QStringLiteral("Animals"), 0);
        // Created below "Animals", so its entry shows the whole path.
        const qint64 dog = catalog->createKeyword(QStringLiteral("Dog"), animals);
        QVERIFY(animals && dog);
        const qint64 trips = catalog->createCollection(QStringLiteral("Trips"), 0, 0);
        QVERIFY(trips);

        RuleRowWidget row(catalog);
        row.setRule(rule(FilterField::Keyword, FilterOp::Equals, dog));
        QComboBox *box = editors<QComboBox>(row).at(0);
        QCOMPARE(itemTexts(box), (QStringList{"Animals", "Animals > Dog"}));
        QCOMPARE(box->currentText(), QStringLiteral("Animals > Dog"));
        QCOMPARE(box->minimumWidth(), 220);
        QCOMPARE(box->maxVisibleItems(), 24);

        // A keyword that is gone keeps its id.
        row.setRule(rule(FilterField::Keyword, FilterOp::NotEquals, 987654.0));
        // Fetched again after each setRule(), since the box from the previous rule may have been
        // replaced.
        box = editors<QComboBox>(row).at(0);
        QCOMPARE(box->currentText(), QStringLiteral("(no longer in the catalog)"));
        // The two existing keywords plus the placeholder for the missing one.
        QCOMPARE(box->count(), 3);
        // The placeholder carries the id, so the rule can be shown and saved normally and needs no
        // warning mark.
        QVERIFY(!row.keepsStoredRule());
        QCOMPARE(row.rule().value.toLongLong(), 987654);

        row.setRule(rule(FilterField::Collection, FilterOp::Equals, trips));
        box = editors<QComboBox>(row).at(0);
        QVERIFY(itemTexts(box).contains(QStringLiteral("Trips")));
        QCOMPARE(box->currentText(), QStringLiteral("Trips"));
        QCOMPARE(row.rule().value.toLongLong(), trips);

        row.setRule(rule(FilterField::Folder, FilterOp::Equals, env.folderId));
        box = editors<QComboBox>(row).at(0);
        // Folders appear with their full path.
        QCOMPARE(box->currentText(), env.dir.filePath(QStringLiteral("shoot")));
        QCOMPARE(row.rule().value.toLongLong(), env.folderId);
    }

    // Stored rules the row cannot show: kept as stored, with a warning mark.
    void keepsWhatItCannotShow_data()
    {
        // The cases fail at different points: an unknown field or operator code, an operator that
        // the field does not offer, and values of the wrong type, form or range. The test fetches
        // only the stored rule, because the expected result is always that same rule.
        QTest::addColumn<Rule>("stored");
        QTest::newRow("unknown field code") << Rule{FilterField(99), FilterOp::Equals, 3};
        QTest::newRow("unknown operator code") << Rule{FilterField::Rating, FilterOp(42), 3};
        QTest::newRow("operator not offered for the field") << rule(FilterField::Rating, FilterOp::Contains, 3);
        // Has the shape of a date, but there is no month 13.
        QTest::newRow("corrupt date") << rule(FilterField::CaptureDate, FilterOp::Equals, QStringLiteral("2021-13-45"));
        QTest::newRow("date of another type") << rule(FilterField::CaptureDate, FilterOp::Less, 20210101);
        QTest::newRow("rating as text") << rule(FilterField::Rating, FilterOp::Equals, QStringLiteral("abc"));
        // The rating editor ends at 5 and a spin box clamps what it is given, so showing this rule
        // would silently turn 7 into 5.
        QTest::newRow("rating out of range") << rule(FilterField::Rating, FilterOp::Equals, 7);
        // A range needs exactly two values; the next row has a single number in place of the list.
        QTest::newRow("range of three") << rule(FilterField::Iso, FilterOp::Between, QVariantList{100, 200, 300});
        QTest::newRow("range that is no list") << rule(FilterField::Iso, FilterOp::Between, 100);
        QTest::newRow("boolean as text") << rule(FilterField::IsRaw, FilterOp::Equals, QStringLiteral("yes"));
        QTest::newRow("unknown choice") << rule(FilterField::Aspect, FilterOp::Equals, QStringLiteral("panorama"));
        QTest::newRow("days as text") << rule(FilterField::CaptureDate, FilterOp::InLastDays, QStringLiteral("week"));
        // No default makes sense for a missing id, so the rule is kept instead of pointing at some
        // arbitrary entry.
        QTest::newRow("reference without id") << rule(FilterField::Keyword, FilterOp::Equals);
        QTest::newRow("text that is a list") << rule(FilterField::Title, FilterOp::Contains, QVariantList{1, 2});
    }
    void keepsWhatItCannotShow()
    {
        QFETCH(Rule, stored);
        QWidget parent;
        // Owned by the parent widget, which deletes it when the test function ends.
        auto *row = new RuleRowWidget(nullptr, &parent);
        row->setRule(stored);
        parent.show();
        // The mark is tested with isVisible(), which requires all its ancestors to be shown too.
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        QVERIFY(row->keepsStoredRule());
        auto *mark = row->findChild<QLabel *>(QStringLiteral("ruleUnreadable"));
        QVERIFY(mark->isVisible());
        QCOMPARE(mark->toolTip(),
                 QStringLiteral("This rule could not be read; it is kept as stored unless you change it."));
        QCOMPARE(row->rule(), stored);
        // Reloading an unchanged row keeps it again.
        row->setRule(row->rule());
        QCOMPARE(row->rule(), stored);

        // An edit of the row saves what it shows.
        QSignalSpy changed(row, &RuleRowWidget::changed);
        // No stored rule in the table uses this field, so the choice is a real change. It ends the
        // keeping of the stored rule and hides the mark.
        choose(fieldBox(*row), QStringLiteral("Camera"));
        QCOMPARE(changed.size(), 1);
        QVERIFY(!row->keepsStoredRule());
        QVERIFY(!mark->isVisible());
        // After the edit nothing of the stored rule is left: a text field starts with its first
        // operator and an empty string, which is a valid value, unlike that of "is empty".
        QCOMPARE(row->rule(), rule(FilterField::Camera, FilterOp::Contains, QString()));
    }

    // Complements the test above, where the field was changed: here an edit of the value alone has
    // to be enough to give up the stored rule.
    void valueEditKeepsNothingStored()
    {
        RuleRowWidget row(nullptr);
        row.setRule(rule(FilterField::CaptureDate, FilterOp::Greater, QStringLiteral("not a date")));
        QVERIFY(row.keepsStoredRule());
        QDateEdit *date = editors<QDateEdit>(row).at(0);
        // The editor needs some date to show and takes today's. While the stored rule is kept,
        // this date is not what rule() returns.
        QCOMPARE(date->date(), QDate::currentDate());
        // A date edit signals only real changes, so the new date must differ from today's; one in
        // the past always does.
        date->setDate(QDate(2020, 1, 2));
        QVERIFY(!row.keepsStoredRule());
        // The field and the operator come from the loaded rule; only the unreadable value is
        // replaced.
        QCOMPARE(row.rule(), rule(FilterField::CaptureDate, FilterOp::Greater, QStringLiteral("2020-01-02")));
    }

    // A click only emits the request. Taking the row out of its group is left to the receiver, and
    // here nothing but the spy is connected.
    void removeButton()
    {
        RuleRowWidget row(nullptr);
        row.show();
        QSignalSpy remove(&row, &RuleRowWidget::removeRequested);
        auto *button = row.findChild<QWidget *>(QStringLiteral("ruleRemove"));
        QCOMPARE(button->toolTip(), QStringLiteral("Remove this rule"));
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(remove.size(), 1);
    }
};

PK_TEST_CLASS(TestRuleRowWidget)
#include "tst_rulerowwidget.moc"
