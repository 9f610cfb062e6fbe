// The settings-group grid, the new-preset dialog and the settings-group
// dialog, shown offscreen and driven by mouse and keys.
#include "mnemonictext.h"
#include "testmain.h"

#include "develop/settings/settingsgroups.h"
#include "ui/develop/newpresetdialog.h"
#include "ui/develop/settingsgroupsdialog.h"
#include "ui/develop/settingsgroupswidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

using pk::ui::NewPresetDialog;
using pk::ui::SettingsGroupsDialog;
using pk::ui::SettingsGroupsWidget;

namespace {

// Looks the button up by object name among all descendants and gives null when there is none.
// Renaming a button in the widgets therefore breaks the tests that click it.
QPushButton *button(QWidget *parent, const char *name)
{
    return parent->findChild<QPushButton *>(QString::fromLatin1(name));
}

} // namespace

// Groups are passed around as a bit mask with one bit per check box, from 1 to 32768. The tests
// check the mask together with the number of signals, as one call can change many boxes.
class TestSettingsGroupsDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void boxesInGrid_data()
    {
        QTest::addColumn<int>("flag");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        // The boxes fill the first column from top to bottom and then the second, eight in each.
        // Bit n sits in row n % 8 and column n / 8: 2048 is bit 11, which gives row 3, column 1.
        QTest::newRow("first box") << 1 << "White Balance" << 0 << 0;
        QTest::newRow("treatment") << 16 << "Treatment & B&W Mix" << 4 << 0;
        QTest::newRow("hsl") << 32 << "HSL / Color" << 5 << 0;
        QTest::newRow("last of column 0") << 128 << "Sharpening" << 7 << 0;
        QTest::newRow("first of column 1") << 256 << "Noise Reduction" << 0 << 1;
        QTest::newRow("crop") << 2048 << "Crop" << 3 << 1;
        QTest::newRow("last box") << 32768 << "Spot Removal" << 7 << 1;
    }
    void boxesInGrid()
    {
        QFETCH(int, flag);
        QFETCH(QString, text);
        QFETCH(int, row);
        QFETCH(int, column);
        SettingsGroupsWidget widget;
        QCOMPARE(widget.findChildren<QCheckBox *>().size(), 16);
        // The object name holds the flag in decimal, for example "group.2048".
        auto *box = widget.findChild<QCheckBox *>(QStringLiteral("group.%1").arg(flag));
        QVERIFY(box);
        // The group's name shows as written: its "&" marks no mnemonic.
        QCOMPARE(pk::test::shownMnemonicText(box->text()), text);
        // Compared with the library's own name as well, so the table above and the shown text
        // cannot drift apart from it.
        QCOMPARE(pk::test::shownMnemonicText(box->text()), pk::develop::settingsGroupName(flag));
        QVERIFY(!pk::test::marksMnemonic(box->text()));
        QVERIFY(box->isChecked());
        auto *grid = widget.findChild<QGridLayout *>();
        QVERIFY(grid);
        // indexOf gives -1 for a widget that is not in this layout, and getItemPosition needs a
        // valid index.
        const int index = grid->indexOf(box);
        QVERIFY(index >= 0);
        // The spans are not checked; getItemPosition just has to have somewhere to put them.
        int r = -1, c = -1, rs = 0, cs = 0;
        grid->getItemPosition(index, &r, &c, &rs, &cs);
        QCOMPARE(r, row);
        QCOMPARE(c, column);
        // A new widget starts with all 16 boxes checked, which the signal counts in the next test
        // build on.
        QCOMPARE(widget.groups(), 0xFFFF);
    }

    void setGroupsEmitsPerChangedBox()
    {
        SettingsGroupsWidget widget;
        QSignalSpy spy(&widget, &SettingsGroupsWidget::groupsChanged);
        widget.setGroups(0x0003);
        QCOMPARE(widget.groups(), 0x0003);
        QVERIFY(widget.box(1)->isChecked());
        QVERIFY(widget.box(2)->isChecked());
        QVERIFY(!widget.box(4)->isChecked());
        // Going from 0xFFFF to 0x0003 unchecks 14 of the 16 boxes, and each sends its own signal.
        // A listener has to cope with several calls for one setGroups.
        QCOMPARE(spy.count(), 14);
        spy.clear();
        // The same mask again changes no box, so nothing is emitted.
        widget.setGroups(0x0003);
        QCOMPARE(spy.count(), 0);
    }

    void checkAllAndNoneByMouse()
    {
        SettingsGroupsWidget widget;
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        // 0x00F0 checks four boxes, those for 16, 32, 64 and 128. Check all then changes the other
        // 12, and check none after it changes all 16.
        widget.setGroups(0x00F0);
        QSignalSpy spy(&widget, &SettingsGroupsWidget::groupsChanged);
        QPushButton *all = button(&widget, "checkAll");
        QPushButton *none = button(&widget, "checkNone");
        QVERIFY(all && none);
        // Inside a dialog an auto-default button could take the Enter key away from the accept
        // button, so both have it switched off.
        QVERIFY(!all->autoDefault());
        QVERIFY(!none->autoDefault());
        QTest::mouseClick(all, Qt::LeftButton);
        QCOMPARE(widget.groups(), 0xFFFF);
        QCOMPARE(spy.count(), 12);
        spy.clear();
        QTest::mouseClick(none, Qt::LeftButton);
        QCOMPARE(widget.groups(), 0);
        QCOMPARE(spy.count(), 16);
        spy.clear();
        QTest::mouseClick(widget.box(512), Qt::LeftButton);
        // From an empty mask, one click adds exactly the bit of its own box.
        QCOMPARE(widget.groups(), 512);
        QCOMPARE(spy.count(), 1);
    }

    void newPresetGroupsCombo_data()
    {
        QTest::addColumn<QStringList>("groups");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("no groups") << QStringList() << QStringList{"User Presets"};
        QTest::newRow("user presets given after another")
            << QStringList{"Other", "User Presets"} << QStringList{"Other", "User Presets"};
        // When the list lacks "User Presets", the entry is put in front of the given ones. When it
        // is there, it keeps its place.
        QTest::newRow("user presets missing")
            << QStringList{"Portraits", "Film"} << QStringList{"User Presets", "Portraits", "Film"};
        // The comparison is case-sensitive, so "user presets" counts as a different group and both
        // are listed.
        QTest::newRow("differently cased user presets")
            << QStringList{"user presets"} << QStringList{"User Presets", "user presets"};
    }
    void newPresetGroupsCombo()
    {
        QFETCH(QStringList, groups);
        QFETCH(QStringList, entries);
        NewPresetDialog dialog(groups);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("New Develop Preset"));
        auto *combo = dialog.findChild<QComboBox *>(QStringLiteral("presetGroup"));
        QVERIFY(combo);
        QVERIFY(combo->isEditable());
        QStringList actual;
        for (int i = 0; i < combo->count(); ++i)
            actual << combo->itemText(i);
        QCOMPARE(actual, entries);
        // The first entry is preselected whatever it is, so for "Other" followed by "User Presets"
        // the dialog answers "Other".
        QCOMPARE(combo->currentIndex(), 0);
        QCOMPARE(dialog.group(), entries.first());
    }

    void newPresetDefaults()
    {
        NewPresetDialog dialog({QStringLiteral("Other")});
        auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("presetName"));
        QVERIFY(name);
        QCOMPARE(name->text(), QString());
        QCOMPARE(name->placeholderText(), QStringLiteral("Untitled Preset"));
        // 0x37FF is all 16 bits without 0x0800, 0x4000 and 0x8000. Crop (2048) and Spot Removal
        // (32768) are therefore among the groups a new preset leaves out at first.
        QCOMPARE(dialog.groups(), 0x37FF);
        QCOMPARE(dialog.buttonBox()->button(QDialogButtonBox::Ok)->text(), QStringLiteral("Create"));
        // The field itself is empty. name() supplies the same words as the placeholder, so a
        // preset is not left without a name.
        QCOMPARE(dialog.name(), QStringLiteral("Untitled Preset"));
    }

    void newPresetTypedAnswers_data()
    {
        QTest::addColumn<QString>("typedName");
        QTest::addColumn<QString>("typedGroup");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("group");
        QTest::newRow("typed and trimmed") << "  Warm look " << "  Film  " << "Warm look" << "Film";
        // Spaces alone count as nothing typed, because the text is trimmed before it is tested for
        // being empty.
        QTest::newRow("blank name and group") << "   " << "  " << "Untitled Preset" << "User Presets";
        QTest::newRow("cleared") << "" << "" << "Untitled Preset" << "User Presets";
    }
    void newPresetTypedAnswers()
    {
        QFETCH(QString, typedName);
        QFETCH(QString, typedGroup);
        QFETCH(QString, name);
        QFETCH(QString, group);
        NewPresetDialog dialog({QStringLiteral("Other")});
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QLineEdit *nameEdit = dialog.nameEdit();
        nameEdit->setFocus();
        QTest::keyClicks(nameEdit, typedName);
        QLineEdit *groupEdit = dialog.groupCombo()->lineEdit();
        QVERIFY(groupEdit);
        // The field already holds "Other", the first entry. Without deleting it the typed text
        // would not stand alone, and the cleared row would still answer "Other" and not the
        // fallback.
        groupEdit->selectAll();
        QTest::keyClick(groupEdit, Qt::Key_Delete);
        QTest::keyClicks(groupEdit, typedGroup);
        QCOMPARE(dialog.name(), name);
        QCOMPARE(dialog.group(), group);
    }

    // A preset without any groups is allowed: the button stays enabled and the mask comes back as
    // 0. The settings-group dialog below refuses the same choice.
    void newPresetCheckNoneStillCreates()
    {
        NewPresetDialog dialog({});
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTest::mouseClick(button(&dialog, "checkNone"), Qt::LeftButton);
        QPushButton *create = dialog.buttonBox()->button(QDialogButtonBox::Ok);
        QVERIFY(create->isEnabled());
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        QTest::mouseClick(create, Qt::LeftButton);
        QCOMPARE(accepted.count(), 1);
        QCOMPARE(dialog.groups(), 0);
    }

    void newPresetEnterAcceptsNotCheckAll()
    {
        NewPresetDialog dialog({});
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // One box is checked so that a wrong target for Enter would show: had the key pressed the
        // check-all button, the mask would be 0xFFFF afterwards.
        dialog.groupsWidget()->setGroups(0x0001);
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        dialog.nameEdit()->setFocus();
        QTest::keyClick(dialog.nameEdit(), Qt::Key_Return);
        QCOMPARE(accepted.count(), 1);
        QCOMPARE(dialog.groups(), 0x0001);
    }

    // An empty choice would make this dialog pointless, so its accept button follows the check
    // boxes, going off with the last group and on again with the first.
    void groupsDialogOkFollowsChoice()
    {
        SettingsGroupsDialog dialog(QStringLiteral("Copy Settings"), QStringLiteral("Choose what to copy."),
                                    QStringLiteral("Copy"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Copy Settings"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QPushButton *ok = dialog.buttonBox()->button(QDialogButtonBox::Ok);
        QCOMPARE(ok->text(), QStringLiteral("Copy"));
        dialog.groupsWidget()->setGroups(0x0010);
        QVERIFY(ok->isEnabled());
        QTest::mouseClick(button(&dialog, "checkNone"), Qt::LeftButton);
        QVERIFY(!ok->isEnabled());
        // A single box is enough to enable the button again, whether the change came from a click
        // or from setGroups.
        QTest::mouseClick(dialog.groupsWidget()->box(64), Qt::LeftButton);
        QVERIFY(ok->isEnabled());
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        QTest::mouseClick(ok, Qt::LeftButton);
        QCOMPARE(accepted.count(), 1);
        // Accepting closes the dialog but leaves the boxes alone, so the caller can still read the
        // choice afterwards.
        QCOMPARE(dialog.groupsWidget()->groups(), 64);
    }

    void groupsDialogText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("labels");
        QTest::newRow("with explanation") << "Choose what to sync." << 1;
        // An empty text creates no label at all, so no blank line is left above the grid. The
        // expected number counts every label in the dialog, so adding one elsewhere would break
        // this test.
        QTest::newRow("without explanation") << "" << 0;
    }
    void groupsDialogText()
    {
        QFETCH(QString, text);
        QFETCH(int, labels);
        SettingsGroupsDialog dialog(QStringLiteral("Sync"), text, QStringLiteral("Synchronize"));
        const auto found = dialog.findChildren<QLabel *>();
        QCOMPARE(int(found.size()), labels);
        if (labels) {
            QCOMPARE(found.first()->text(), text);
            // Wrapping lets a long explanation run over several lines and not widen the dialog.
            QVERIFY(found.first()->wordWrap());
        }
    }
};

// As the class lives in a source file, its moc output is included after it.
PK_TEST_CLASS(TestSettingsGroupsDialogs)
#include "tst_settingsgroupsdialogs.moc"
