// The create-collection dialog for collections and collection sets: its
// boxes, when Create is enabled and the result it returns.
#include "testmain.h"

#include "ui/library/createcollectiondialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

using pk::ui::CreateCollectionDialog;

// The first constructor argument picks a collection (false) or a collection set (true), the second
// is the number of selected photos. Every test builds its own dialog and finds the name field and
// the boxes by object name, so a renamed widget makes findChild return null here.
class TestCreateCollectionDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void includeBox_data()
    {
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("on");
        QTest::newRow("nothing selected") << 0 << "Include the selected photos (0)" << false;
        QTest::newRow("four selected") << 4 << "Include the selected photos (4)" << true;
    }
    void includeBox()
    {
        QFETCH(int, selected);
        QFETCH(QString, text);
        QFETCH(bool, on);
        CreateCollectionDialog dialog(false, selected);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Create Collection"));
        auto *include = dialog.findChild<QCheckBox *>(QStringLiteral("collectionIncludeSelected"));
        auto *target = dialog.findChild<QCheckBox *>(QStringLiteral("collectionSetAsTarget"));
        QVERIFY(include && target);
        QCOMPARE(include->text(), text);
        QCOMPARE(include->isChecked(), on);
        QCOMPARE(include->isEnabled(), on);
        QCOMPARE(target->text(), QStringLiteral("Set as target collection"));
        QVERIFY(!target->isChecked());
        auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("collectionName"));
        QCOMPARE(name->placeholderText(), QStringLiteral("Collection name"));
        // The result is read from a dialog that was neither shown nor accepted: it follows the
        // widgets as they stand, so the starting state of the boxes can be compared directly.
        QCOMPARE(dialog.result().includeSelected, on);
        QCOMPARE(dialog.result().setAsTarget, false);
    }

    void createNeedsAName_data()
    {
        QTest::addColumn<bool>("set");
        QTest::newRow("collection") << false;
        QTest::newRow("collection set") << true;
    }
    void createNeedsAName()
    {
        QFETCH(bool, set);
        CreateCollectionDialog dialog(set, 3);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QPushButton *ok = dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
        QCOMPARE(ok->text(), QStringLiteral("Create"));
        QVERIFY(!ok->isEnabled());
        auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("collectionName"));
        // Three blanks make the field non-empty, yet Create must stay off, because the name counts
        // only once it is trimmed.
        QTest::keyClicks(name, QStringLiteral("   "));
        QVERIFY(!ok->isEnabled());
        // The keys go in after the blanks, so the field now holds "   Trip " and the result must
        // lose the blanks at both ends.
        QTest::keyClicks(name, QStringLiteral("Trip "));
        QVERIFY(ok->isEnabled());
        QCOMPARE(dialog.result().name, QStringLiteral("Trip"));
        name->clear();
        QVERIFY(!ok->isEnabled());
    }

    void setHasNoBoxes()
    {
        CreateCollectionDialog dialog(true, 5);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Create Collection Set"));
        // The dialog was told of five selected photos, but a set offers no boxes, so both flags in
        // the result below must be false.
        QVERIFY(dialog.findChildren<QCheckBox *>().isEmpty());
        QCOMPARE(dialog.findChild<QLineEdit *>(QStringLiteral("collectionName"))->placeholderText(),
                 QStringLiteral("Collection set name"));
        dialog.findChild<QLineEdit *>(QStringLiteral("collectionName"))->setText(QStringLiteral(" Travel "));
        const pk::ui::NewCollectionFields fields = dialog.result();
        QCOMPARE(fields.name, QStringLiteral("Travel"));
        QCOMPARE(fields.includeSelected, false);
        QCOMPARE(fields.setAsTarget, false);
    }

    void boxesTravelToTheResult()
    {
        CreateCollectionDialog dialog(false, 2);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *include = dialog.findChild<QCheckBox *>(QStringLiteral("collectionIncludeSelected"));
        auto *target = dialog.findChild<QCheckBox *>(QStringLiteral("collectionSetAsTarget"));
        // The click lands 6 pixels from the left edge, on the box itself. The default position is
        // the widget's centre, which in a stretched check box can lie beyond its text, where a
        // click toggles nothing. With two photos selected this box starts checked, so the click
        // clears it, while the next one checks the target box: both end up opposite to their
        // defaults.
        QTest::mouseClick(include, Qt::LeftButton, {}, QPoint(6, include->height() / 2));
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(6, target->height() / 2));
        QTest::keyClicks(dialog.findChild<QLineEdit *>(QStringLiteral("collectionName")), QStringLiteral("Best"));
        // The spy has to exist before Create is clicked, since the signal is emitted during the
        // click.
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        QTest::mouseClick(dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        QCOMPARE(accepted.size(), 1);
        // Accepting hides the dialog but keeps its widgets, so the fields can still be read.
        const pk::ui::NewCollectionFields fields = dialog.result();
        QCOMPARE(fields.name, QStringLiteral("Best"));
        QCOMPARE(fields.includeSelected, false);
        QCOMPARE(fields.setAsTarget, true);
    }
};

PK_TEST_CLASS(TestCreateCollectionDialog)
#include "tst_createcollectiondialog.moc"
