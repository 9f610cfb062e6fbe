// The helpers the window layers share: byte counts in the default locale,
// a background that follows the theme, the dim caption label and data
// texts made safe for buttons and menus.
#include "mnemonictext.h"
#include "testmain.h"

#include "ui/theme/theme.h"
#include "ui/widgets/uihelpers.h"

#include <QCheckBox>
#include <QLabel>
#include <QPalette>

using namespace pk::ui;

// Checks each helper against literal results and, where a widget takes part, against its live
// palette, text or check state. Slots ending in _data fill a table, and Qt Test runs the slot of
// the same base name once per row, which fetches the columns by name. The theme is shared by the
// whole application: the background test leaves it applied with true, and cleanupTestCase applies
// false again after the last test.
class TestUiHelpers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanupTestCase() { Theme::apply(*qApp, false); }

    void dataSize_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        // One below the first step of 1024, so still plain bytes; the comma needs a default locale
        // that groups thousands this way.
        QTest::newRow("below 1024: bytes") << qint64(1023) << QStringLiteral("1,023 bytes");
        QTest::newRow("1.5 kB") << qint64(1536) << QStringLiteral("1.5 kB");
        // The first factor is qint64, so the product 5368709120, too large for 32 bits, does not
        // overflow. Powers of 1000 would give 5.4 instead of 5.0.
        QTest::newRow("powers of 1024") << qint64(5) * 1024 * 1024 * 1024 << QStringLiteral("5.0 GB");
        QTest::newRow("0") << qint64(0) << QStringLiteral("0 bytes");
    }
    void dataSize()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(formatDataSize(bytes), text);
    }

    void backgroundFollowsTheTheme()
    {
        Theme::apply(*qApp, false);
        QWidget widget;
        widget.setAutoFillBackground(true);
        const applyThemeBackground paint{&widget, Theme::panelHeader};
        paint();
        // The widget as context ends the connection with it, so the later apply in cleanupTestCase
        // does not call the copied functor on a dead pointer.
        QObject::connect(Theme::notifier(), &ThemeNotifier::changed, &widget, paint);
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            QCOMPARE(widget.palette().color(group, QPalette::Window), Theme::colorFor(Theme::panelHeader, false));
        Theme::apply(*qApp, true);
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            QCOMPARE(widget.palette().color(group, QPalette::Window), Theme::colorFor(Theme::panelHeader, true));
        // Were both colours equal, the second loop would pass without any repaint.
        QVERIFY(Theme::colorFor(Theme::panelHeader, true) != Theme::colorFor(Theme::panelHeader, false));
        // A null widget has to be accepted; the call passes by returning.
        applyThemeBackground{nullptr, Theme::panel}();
    }

    // A name from data shows as written on a check box and never marks a
    // mnemonic: Alt with one of its letters does not toggle the box.
    void escapeMnemonicsShowsTheText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("escaped");
        QTest::newRow("settings group") << "Treatment & B&W Mix" << "Treatment && B&&W Mix";
        QTest::newRow("name with a letter after &") << "R&D" << "R&&D";
        // Each ampersand is doubled by itself, so an existing pair becomes four and still shows as
        // two.
        QTest::newRow("already doubled") << "A&&B" << "A&&&&B";
        QTest::newRow("trailing &") << "Salt &" << "Salt &&";
        QTest::newRow("no &") << "Sunset" << "Sunset";
        QTest::newRow("empty") << "" << "";
    }
    void escapeMnemonicsShowsTheText()
    {
        QFETCH(QString, text);
        QFETCH(QString, escaped);
        QCOMPARE(escapeMnemonics(text), escaped);
        QCOMPARE(pk::test::shownMnemonicText(escapeMnemonics(text)), text);
        QVERIFY(!pk::test::marksMnemonic(escapeMnemonics(text)));

        QWidget window;
        auto *box = new QCheckBox(escapeMnemonics(text), &window);
        window.show();
        window.activateWindow();
        // Shortcuts fire only in the active window; without this wait the key presses could miss
        // and the check below would prove nothing.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        for (const QChar c : text) {
            // "R&D" sends Alt+R and Alt+D. Upper case is needed because Qt's key codes for Latin
            // letters equal the capitals.
            if (c.isLetter())
                QTest::keyClick(&window, Qt::Key(c.toUpper().unicode()), Qt::AltModifier);
        }
        QVERIFY(!box->isChecked());
    }

    void dimLabel()
    {
        QWidget parent;
        QLabel *label = makeDimLabel(QStringLiteral("Sort:"), &parent);
        QCOMPARE(label->parent(), &parent);
        QCOMPARE(label->text(), QStringLiteral("Sort:"));
        QCOMPARE(label->property("dim").toBool(), true);
    }
};

PK_TEST_CLASS(TestUiHelpers)
#include "tst_uihelpers.moc"
