// Preferences set in the real window's dialog by clicks and keys reach the
// widgets already shown: the Small panel font shrinks the open panels.
#include "realwindow.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

using pk::test::CatalogWindow;
namespace xinput = pk::test::xinput;

namespace {

// Gives the first shown label under the widget whose text matches exactly, or null, so callers
// check it. Hidden labels are skipped because their fonts would say nothing about the shown
// panels.
QLabel *labelWithText(QWidget *in, const QString &text)
{
    for (QLabel *label : in->findChildren<QLabel *>()) {
        if (label->text() == text && label->isVisible())
            return label;
    }
    return nullptr;
}

} // namespace

class TestPreferences : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void smallPanelFontReachesShownPanels()
    {
        CatalogWindow w(1, 0);
        QVERIFY(w.isValid());
        QVERIFY(w.selectRow(0));
        QWidget *panel = w.real().find<QWidget>(QStringLiteral("libraryRightPanel"));
        QVERIFY(panel);
        QLabel *label = labelWithText(panel, QStringLiteral("Keyword Tags"));
        QVERIFY(label);
        // Both measures are taken before the dialog opens, as the label's own font is what
        // changes. QFontInfo gives the size really used, in points even where the font was set in
        // pixels.
        const QFontInfo before(label->font());
        const int heightBefore = QFontMetrics(label->font()).height();

        // Set before the shortcut is pressed, so that it is in place when the dialog opens. A
        // failed check in here leaves only the lambda; the test function itself runs on.
        w.real().setDialogDriver([](QDialog *dialog) {
            auto *pages = dialog->findChild<QListWidget *>(QStringLiteral("prefs.pages"));
            QVERIFY(pages);
            const QList<QListWidgetItem *> items = pages->findItems(QStringLiteral("Interface"), Qt::MatchExactly);
            QCOMPARE(items.size(), 1);
            // visualItemRect() is in viewport coordinates, so the click goes to the viewport.
            QVERIFY(xinput::click(pages->viewport(), pages->visualItemRect(items.first()).center()));
            auto *size = dialog->findChild<QComboBox *>(QStringLiteral("prefs.panelFontSize"));
            QVERIFY(size);
            QTRY_VERIFY(size->isVisible());
            QVERIFY(xinput::click(size));
            QTRY_VERIFY(size->view()->isVisible());
            // Home reaches the first entry whichever one was current; the check on the data below
            // proves that it is the small one.
            QVERIFY(xinput::key(QStringLiteral("Home")));
            QVERIFY(xinput::key(QStringLiteral("Return")));
            QTRY_COMPARE(size->currentData().toString(), QStringLiteral("small"));
            auto *buttons = dialog->findChild<QDialogButtonBox *>();
            QVERIFY(buttons);
            QVERIFY(xinput::click(buttons->button(QDialogButtonBox::Ok)));
        });
        QVERIFY(xinput::key(QStringLiteral("ctrl+comma")));
        QTRY_COMPARE(w.real().dialogsRun(), 1);
        QTRY_COMPARE(w->preferences().panelFontSize, QStringLiteral("small"));
        // The label is the one found before the dialog opened, so a smaller font here means the
        // existing widget was updated.
        QTRY_VERIFY(QFontInfo(label->font()).pointSizeF() < before.pointSizeF());
        QVERIFY(QFontMetrics(label->font()).height() < heightBefore);
        pk::test::keepScreen(QStringLiteral("small-panel-font"));
    }
};

PK_TEST_CLASS(TestPreferences)
#include "tst_preferences.moc"
