// Typing in a text field of the real window: the keys a field uses for
// typing, editing and moving focus reach the field through the X server and
// the window manager, never a window or module shortcut. Tab moves on
// within the panel; ratings, labels, flags, the view and the panels stay.
#include "realwindow.h"

#include "catalog/catalog.h"
#include "services/workspace.h"
#include "ui/library/photogridview.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

using pk::test::CatalogWindow;
namespace xinput = pk::test::xinput;

namespace {


struct Marks
{
    int rating = 0;
    int flag = 0;
    QString label;
    bool operator==(const Marks &other) const
    {
        return rating == other.rating && flag == other.flag && label == other.label;
    }
};

QList<Marks> marksOf(CatalogWindow &w)
{
    QList<Marks> marks;
    for (qint64 id : w.ids()) {
        const pk::catalog::PhotoRecord photo = w->workspace()->catalog()->photo(id);
        marks.append({photo.rating, flagValue(photo.flag), photo.label});
    }
    return marks;
}

} // namespace

class TestTypingKeys : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void typingInAFieldRunsNoShortcut_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("leaveWith");
        QTest::newRow("title, Tab") << "metadata_title" << "title" << "Tab";
        QTest::newRow("copyright, Tab") << "metadata_copyright" << "copyright" << "Tab";
        QTest::newRow("copyright, Shift+Tab") << "metadata_copyright" << "copyright" << "shift+Tab";
        QTest::newRow("creator, Return") << "metadata_creator" << "creator" << "Return";
    }

    void typingInAFieldRunsNoShortcut()
    {
        QFETCH(QString, field);
        QFETCH(QString, column);
        QFETCH(QString, leaveWith);
        CatalogWindow w(3, 0);
        QVERIFY(w.isValid());
        QVERIFY(w.selectRow(1));
        const QList<Marks> before = marksOf(w);
        const QString viewBefore = w->currentModule()->id();

        auto *edit = w.real().find<QLineEdit>(field);
        QVERIFY(edit);
        pk::test::scrollTo(edit);
        QTRY_VERIFY(edit->isVisible());
        QVERIFY(xinput::click(edit));
        QTRY_VERIFY(edit->hasFocus());
        // Shortcut keys of the window and the Library among the text: 1-9
        // rate and label, P X U flag, G E D switch views and modules, T the
        // toolbar, F full screen, Tab the panels.
        const QString text = QStringLiteral("(c) Tester 1-9 PXU GED TF");
        QVERIFY(xinput::type(text));
        QTRY_COMPARE(edit->text(), text);
        QVERIFY(xinput::key(leaveWith));
        if (leaveWith != QLatin1String("Return"))
            QTRY_VERIFY(!edit->hasFocus());
        QVERIFY(pk::test::settle(w.real().window()));

        // The text is stored, nothing else changed.
        QTRY_COMPARE(pk::test::photoColumn(w.catalogPath(),
                                           w->workspace()->catalog()->photo(w.ids().at(1)).fileName, column)
                         .toString(),
                     text);
        QCOMPARE(marksOf(w), before);
        QCOMPARE(w->currentModule()->id(), viewBefore);
        QVERIFY(w.grid()->isVisible());
        QVERIFY(w->isPanelExpanded(2));
        QVERIFY(w->isPanelExpanded(3));
        QCOMPARE(w->fullScreenStage(), 0);
        QVERIFY(!w->isFullScreen());
        // Tab and Shift+Tab move on within the Metadata panel.
        if (leaveWith != QLatin1String("Return")) {
            QWidget *focus = QApplication::focusWidget();
            QVERIFY(focus);
            QWidget *panel = w.real().find<QWidget>(QStringLiteral("libraryRightPanel"));
            QVERIFY2(panel && panel->isAncestorOf(focus), qPrintable(focus->objectName()));
        }
    }
};

PK_TEST_CLASS(TestTypingKeys)
#include "tst_typingkeys.moc"
