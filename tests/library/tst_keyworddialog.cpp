// The keyword dialog: its fields filled from the initial values, when Save
// is enabled and how the synonyms line is split.
#include "testmain.h"

#include "ui/library/keyworddialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>

using pk::ui::KeywordDialog;
using pk::ui::KeywordFields;

class TestKeywordDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void synonyms_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("synonyms");
        // Splitting at the commas gives " a ", " ", " b", "" and " c ". Trimming each part and
        // dropping the blank ones leaves a, b and c.
        QTest::newRow("blank and empty parts dropped") << " a , , b,, c " << QStringList{"a", "b", "c"};
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("only commas") << " , ,," << QStringList{};
        // Only the ends of a part are trimmed, so a synonym can consist of several words.
        QTest::newRow("inner spaces kept") << "New York ,Big Apple" << QStringList{"New York", "Big Apple"};
    }
    void synonyms()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, synonyms);
        KeywordDialog dialog(QStringLiteral("Edit Keyword"), KeywordFields{QStringLiteral("City"), {}, true});
        dialog.findChild<QLineEdit *>(QStringLiteral("keywordSynonyms"))->setText(text);
        // result() reads the fields as they are now; the dialog need not be shown or accepted
        // first.
        QCOMPARE(dialog.result().synonyms, synonyms);
    }

    void initialValuesAndSave()
    {
        KeywordDialog dialog(QStringLiteral("Edit Keyword"),
                             KeywordFields{QStringLiteral("Dog"), {QStringLiteral("hound"), QStringLiteral("pup")}, false});
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Edit Keyword"));
        auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("keywordName"));
        auto *synonyms = dialog.findChild<QLineEdit *>(QStringLiteral("keywordSynonyms"));
        auto *exported = dialog.findChild<QCheckBox *>(QStringLiteral("keywordIncludeOnExport"));
        QCOMPARE(name->text(), QStringLiteral("Dog"));
        // The list is joined with a comma and a space, a form that the splitting turns back into
        // the same two synonyms.
        QCOMPARE(synonyms->text(), QStringLiteral("hound, pup"));
        QCOMPARE(synonyms->placeholderText(), QStringLiteral("Separated by commas"));
        QVERIFY(!exported->isChecked());
        QPushButton *ok = dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
        QCOMPARE(ok->text(), QStringLiteral("Save"));
        // Enabled from the start with a name.
        QVERIFY(ok->isEnabled());
        // Real key events from here on, so the button is tested through the same signals as
        // typing.
        name->selectAll();
        QTest::keyClick(name, Qt::Key_Backspace);
        QVERIFY(!ok->isEnabled());
        // Spaces alone count as no name. They stay in the field, so the next keys make it "  Cat",
        // and result() must return it trimmed.
        QTest::keyClicks(name, QStringLiteral("  "));
        QVERIFY(!ok->isEnabled());
        QTest::keyClicks(name, QStringLiteral("Cat"));
        QVERIFY(ok->isEnabled());
        // Aimed at the box near the left edge, since the middle of a wide check box can lie beyond
        // its label, where a click does nothing.
        QTest::mouseClick(exported, Qt::LeftButton, {}, QPoint(6, exported->height() / 2));
        const KeywordFields fields = dialog.result();
        QCOMPARE(fields.name, QStringLiteral("Cat"));
        QCOMPARE(fields.synonyms, (QStringList{QStringLiteral("hound"), QStringLiteral("pup")}));
        QCOMPARE(fields.includeOnExport, true);
    }

    void newKeywordStartsDisabled()
    {
        KeywordDialog dialog(QStringLiteral("Create Keyword"), KeywordFields{});
        QVERIFY(!dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->isEnabled());
        // Default fields have no name, which disables Save, but do include the keyword on export.
        QVERIFY(dialog.findChild<QCheckBox *>(QStringLiteral("keywordIncludeOnExport"))->isChecked());
    }
};

PK_TEST_CLASS(TestKeywordDialog)
#include "tst_keyworddialog.moc"
