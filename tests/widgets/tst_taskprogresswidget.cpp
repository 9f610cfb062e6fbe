// The task indicator: rows by id, the summary (label, bar, tooltip, cancel
// button), the popup rows with their names, and cancelling by click.
#include "testmain.h"
#include "widgettesthelpers.h"
#include "windowtestenv.h"

#include "ui/theme/theme.h"
#include "ui/widgets/taskprogresswidget.h"

#include <QApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

using namespace pk::ui;

namespace {

// The widget in a window, as the status bar holds it.
struct TaskHost
{
    // Declared before the pointer because members are built in this order and the widget takes the
    // window as its parent. The window then owns the widget and deletes it, so nothing here frees
    // it.
    QWidget window;
    TaskProgressWidget *tasks;
    TaskHost()
        : tasks(new TaskProgressWidget(&window))
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addStretch(1);
        layout->addWidget(tasks, 0, Qt::AlignRight);
        window.resize(500, 300);
        window.show();
        window.activateWindow();
    }
    // Buttons are told apart by their order in the child tree: the first tool button is the tasks
    // button, the second the summary's cancel button. A tool button created ahead of them would
    // shift both lookups. value() gives a null pointer when the list is too short.
    QToolButton *tasksButton() const { return tasks->findChildren<QToolButton *>().value(0); }
    // Finds the summary's bar as the one without an object name, since the bars of the popup rows
    // are named "bar:" plus their task id. Giving the summary bar a name would make this return
    // null.
    QProgressBar *summaryBar() const
    {
        for (QProgressBar *bar : tasks->findChildren<QProgressBar *>()) {
            if (bar->objectName().isEmpty())
                return bar;
        }
        return nullptr;
    }
    QToolButton *summaryCancel() const { return tasks->findChildren<QToolButton *>().value(1); }
    // Takes the first direct child that is a QFrame. QLabel derives from QFrame, so a label placed
    // directly in the widget ahead of the popup would be found instead.
    QFrame *popup() const { return tasks->findChild<QFrame *>(QString(), Qt::FindDirectChildrenOnly); }
    // Null when no row has this id, which the tests use to show that a row is gone.
    QProgressBar *rowBar(const QString &id) const
    {
        return tasks->findChild<QProgressBar *>(QStringLiteral("bar:") + id);
    }
};

// A range of 0 to 0 is how QProgressBar is told to show a busy indicator instead of a share done.
bool busy(const QProgressBar *bar)
{
    return bar->minimum() == 0 && bar->maximum() == 0;
}

} // namespace

class TestTaskProgressWidget : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The theme sets the application's font and style sheet, so it has to be in place before any
    // widget is built and measured.
    void initTestCase() { Theme::apply(*qApp, false); }

    void hiddenWithoutTasks()
    {
        TaskHost host;
        QVERIFY(QTest::qWaitForWindowExposed(&host.window));
        QVERIFY(host.tasks->isHidden());
        // An empty id adds no task: the widget stays hidden, as it would not for a real one.
        host.tasks->addTask(QString(), QStringLiteral("Nothing"), true);
        QVERIFY(host.tasks->isHidden());
        // Updating or removing an id that was never added is ignored, and in particular does not
        // create the task.
        host.tasks->updateTask(QStringLiteral("9"), 0.5, QStringLiteral("x"));
        host.tasks->removeTask(QStringLiteral("9"));
        QVERIFY(host.tasks->isHidden());
        // Clicking the tasks button with nothing listed never opens the popup.
        host.tasksButton()->click();
        QVERIFY(!host.popup()->isVisible());

        host.tasks->addTask(QStringLiteral("1"), QStringLiteral("Import"), true);
        // The first task shows the widget and removing the last one hides it again. isVisible()
        // also needs the window to be shown, which the host's constructor has done.
        QVERIFY(host.tasks->isVisible());
        host.tasks->removeTask(QStringLiteral("1"));
        QVERIFY(host.tasks->isHidden());
        host.tasks->addTask(QStringLiteral("1"), QStringLiteral("Import"), true);
        host.tasks->addTask(QStringLiteral("2"), QStringLiteral("Export"), true);
        host.tasks->clearTasks();
        QVERIFY(host.tasks->isHidden());
        // Clearing must take the rows out of the child tree at once. A row merely hidden, or
        // waiting for deletion while still a child, would be found here.
        QVERIFY(host.rowBar(QStringLiteral("1")) == nullptr);
    }

    // Each row gives the progress passed in, whether the bars must turn busy, and the value
    // expected out of 1000. For a busy row the value is a filler that is not compared.
    void progressIsClampedOnEveryBar_data()
    {
        QTest::addColumn<double>("progress");
        QTest::addColumn<bool>("isBusy");
        QTest::addColumn<int>("value");
        QTest::newRow("1.7 shows 1000 of 1000") << 1.7 << false << 1000;
        QTest::newRow("-0.2 is busy") << -0.2 << true << 0;
        // 0.4996 * 1000 is 499.6, which cutting off the fraction would turn into 499. The next row
        // lands exactly on a half: 0.0005 * 1000 is 0.5 and must give 1.
        QTest::newRow("0.4996 rounds to 500") << 0.4996 << false << 500;
        QTest::newRow("0.0005 rounds half away from zero") << 0.0005 << false << 1;
        QTest::newRow("0 is not busy") << 0.0 << false << 0;
    }
    void progressIsClampedOnEveryBar()
    {
        QFETCH(double, progress);
        QFETCH(bool, isBusy);
        QFETCH(int, value);
        TaskHost host;
        host.tasks->addTask(QStringLiteral("7"), QStringLiteral("Render"), true);
        // A task has no known progress until its first update, so both bars start busy. This also
        // makes the rows that expect a value prove that the update leaves the busy state.
        QVERIFY(busy(host.summaryBar()));
        QVERIFY(busy(host.rowBar(QStringLiteral("7"))));
        host.tasks->updateTask(QStringLiteral("7"), progress, QString());
        // With a single task the average is that task's own progress, so the summary and the row
        // must show the same.
        for (QProgressBar *bar : {host.summaryBar(), host.rowBar(QStringLiteral("7"))}) {
            QCOMPARE(busy(bar), isBusy);
            if (!isBusy) {
                QCOMPARE(bar->maximum(), 1000);
                QCOMPARE(bar->value(), value);
            }
        }
    }

    void averageOfSeveralTasks()
    {
        TaskHost host;
        host.tasks->addTask(QStringLiteral("1"), QStringLiteral("Import"), true);
        host.tasks->addTask(QStringLiteral("2"), QStringLiteral("Export"), true);
        // The summary is busy only while no task has reported progress; one known value is enough
        // to give it a real range.
        QVERIFY(busy(host.summaryBar()));
        host.tasks->updateTask(QStringLiteral("1"), 0.5, QString());
        QCOMPARE(host.summaryBar()->maximum(), 1000);
        // A task without progress counts as 0 in the average: (0.5 + 0) / 2 is 0.25, shown as 250.
        // Once the second reports 0.3, (0.5 + 0.3) / 2 gives 400.
        QCOMPARE(host.summaryBar()->value(), 250);
        host.tasks->updateTask(QStringLiteral("2"), 0.3, QString());
        QCOMPARE(host.summaryBar()->value(), 400);
        // With several tasks the summary's button could not tell which one is meant, so it is
        // hidden and cancelling is left to the popup rows.
        QVERIFY(host.summaryCancel()->isHidden());
        QCOMPARE(host.tasksButton()->toolTip(), QStringLiteral("Show all background tasks"));
        host.tasks->addTask(QStringLiteral("3"), QStringLiteral("Previews"), true);
        QCOMPARE(host.tasksButton()->text(), QStringLiteral("3 tasks\u2026"));
    }

    void singleTaskSummary()
    {
        TaskHost host;
        const QString title = QStringLiteral("Exporting 12 photos");
        host.tasks->addTask(QStringLiteral("4"), title, true);
        QCOMPARE(host.tasksButton()->text(), title);
        QCOMPARE(host.tasksButton()->toolTip(), title);
        QVERIFY(host.summaryCancel()->isVisible());
        host.tasks->updateTask(QStringLiteral("4"), 0.2, QStringLiteral("IMG_0001.jpg"));
        QCOMPARE(host.tasksButton()->toolTip(), title + QStringLiteral(" - IMG_0001.jpg"));
        QCOMPARE(host.tasks->findChild<QLabel *>(QStringLiteral("detail:4"))->text(), QStringLiteral("IMG_0001.jpg"));
        // The dynamic property is what the theme's style sheet matches with QLabel[dim="true"] to
        // paint the detail in the dimmer text colour.
        QCOMPARE(host.tasks->findChild<QLabel *>(QStringLiteral("detail:4"))->property("dim").toBool(), true);

        // Added again with another title: same place, progress and detail.
        host.tasks->addTask(QStringLiteral("5"), QStringLiteral("Second"), false);
        host.tasks->addTask(QStringLiteral("4"), QStringLiteral("Renamed"), true);
        // With the other task gone, the fourth is alone again and the summary goes back from a
        // count to its title, tooltip and own progress. The 0.2 set before the second add must
        // still show as 200.
        host.tasks->removeTask(QStringLiteral("5"));
        QCOMPARE(host.tasksButton()->text(), QStringLiteral("Renamed"));
        QCOMPARE(host.tasksButton()->toolTip(), QStringLiteral("Renamed - IMG_0001.jpg"));
        QCOMPARE(host.summaryBar()->value(), 200);

        // A task that cannot be cancelled shows no cancel button.
        host.tasks->addTask(QStringLiteral("4"), QStringLiteral("Renamed"), false);
        QVERIFY(host.summaryCancel()->isHidden());
        // The row keeps its cancel button and only hides it, so the lookup by name still finds
        // one.
        QVERIFY(host.tasks->findChild<QToolButton *>(QStringLiteral("cancel:4"))->isHidden());

        // A long title is elided at 220 pixels of the theme font.
        const QString longTitle = QStringLiteral("Building previews for a very long folder name that goes on and on");
        host.tasks->addTask(QStringLiteral("4"), longTitle, true);
        QCOMPARE(host.tasksButton()->text(), QFontMetrics(Theme::font()).elidedText(longTitle, Qt::ElideRight, 220));
        // Makes sure the title really is wider than the limit; otherwise the comparison with
        // elidedText() would hold without any eliding.
        QVERIFY(host.tasksButton()->text() != longTitle);
    }

    void updatesTouchPopupRowsInPlace()
    {
        TaskHost host;
        host.tasks->addTask(QStringLiteral("1"), QStringLiteral("Import"), true);
        host.tasks->addTask(QStringLiteral("2"), QStringLiteral("Export"), true);
        // Kept to compare addresses after the update: the same pointer means the row was changed
        // and not built again. It must not be used after the next add, which rebuilds the rows.
        QProgressBar *bar = host.rowBar(QStringLiteral("2"));
        host.tasks->updateTask(QStringLiteral("2"), 0.75, QStringLiteral("b.jpg"));
        QCOMPARE(host.rowBar(QStringLiteral("2")), bar);
        QCOMPARE(bar->value(), 750);
        // Adding rebuilds the rows from the stored values, in first-added order.
        host.tasks->addTask(QStringLiteral("3"), QStringLiteral("Previews"), true);
        QCOMPARE(host.rowBar(QStringLiteral("2"))->value(), 750);
        auto *layout = host.popup()->layout();
        // The layout holds one item per row and nothing else, so an item's index is the task's
        // place in the list.
        QCOMPARE(layout->count(), 3);
        QVERIFY(layout->itemAt(0)->widget()->findChild<QProgressBar *>(QStringLiteral("bar:1")));
        QVERIFY(layout->itemAt(2)->widget()->findChild<QProgressBar *>(QStringLiteral("bar:3")));
    }

    void popupOpensAboveAndCancelsByClick()
    {
        TaskHost host;
        QVERIFY(QTest::qWaitForWindowActive(&host.window));
        host.tasks->addTask(QStringLiteral("11"), QStringLiteral("Import"), true);
        host.tasks->addTask(QStringLiteral("12"), QStringLiteral("Export"), true);
        QTRY_VERIFY(host.tasksButton()->isVisible());
        // One spy serves both ways of cancelling below, so its count runs on from 1 to 2.
        QSignalSpy cancel(host.tasks, &TaskProgressWidget::cancelRequested);

        QTest::mouseClick(host.tasksButton(), Qt::LeftButton, {}, host.tasksButton()->rect().center());
        QFrame *popup = host.popup();
        QTRY_VERIFY(popup->isVisible());
        QVERIFY(popup->width() >= 300);
        // The top right corner of the widget on the screen, the point the popup is placed from.
        const QPoint corner = host.tasks->mapToGlobal(QPoint(host.tasks->width(), 0));
        // Placed by its frame position (the platform may add a frame around a
        // popup): right-aligned with the widget, 2 pixels above it.
        const QMargins frame = popup->windowHandle()->frameMargins();
        // geometry() leaves out the window frame, so the margins are taken off to get the frame's
        // corner. With the widget's corner at (800, 600) and a popup of 300 by 80, the expected
        // place is (500, 518).
        QCOMPARE(popup->geometry().topLeft() - QPoint(frame.left(), frame.top()),
                 QPoint(corner.x() - popup->width(), corner.y() - popup->height() - 2));
        pk::test::keepScreenshot(popup->grab().toImage(), QStringLiteral("taskprogresswidget"), QStringLiteral("popup"));

        auto *rowCancel = popup->findChild<QToolButton *>(QStringLiteral("cancel:12"));
        QVERIFY(rowCancel && rowCancel->isVisible());
        // The title is part of the text because the buttons of all rows would otherwise read the
        // same, to a screen reader as well.
        QCOMPARE(rowCancel->toolTip(), QStringLiteral("Cancel Export"));
        QCOMPARE(rowCancel->accessibleName(), QStringLiteral("Cancel Export"));
        QTest::mouseClick(rowCancel, Qt::LeftButton, {}, rowCancel->rect().center());
        QCOMPARE(cancel.count(), 1);
        // The signal carries the id the task was added with, not its title.
        QCOMPARE(cancel.at(0).at(0).toString(), QStringLiteral("12"));
        // The widget changes nothing itself: the row stays until the owner removes it.
        QVERIFY(host.rowBar(QStringLiteral("12")));

        host.tasks->removeTask(QStringLiteral("12"));
        // One task is left, so the popup stays open while its rows are rebuilt without the removed
        // one.
        QTRY_VERIFY(popup->isVisible());
        QVERIFY(host.rowBar(QStringLiteral("12")) == nullptr);
        // The tasks button closes an open popup.
        host.tasksButton()->click();
        QVERIFY(!popup->isVisible());

        // With exactly one task the summary cancel button asks for it.
        QTRY_VERIFY(host.summaryCancel()->isVisible());
        QTest::mouseClick(host.summaryCancel(), Qt::LeftButton, {}, host.summaryCancel()->rect().center());
        QCOMPARE(cancel.count(), 2);
        QCOMPARE(cancel.at(1).at(0).toString(), QStringLiteral("11"));
        host.tasks->removeTask(QStringLiteral("11"));
        // The popup was closed before, so this checks that removing the last task does not bring
        // it back.
        QVERIFY(!popup->isVisible());
    }
};

PK_TEST_CLASS(TestTaskProgressWidget)
#include "tst_taskprogresswidget.moc"
