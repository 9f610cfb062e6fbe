// Text typed into a field of the real window and never committed by hand is
// kept when the window ends its catalog: Ctrl+Q, the title bar's close
// button, Open Catalog of another catalog and a catalog handed over by a
// later start of the program each write it first to the photo it was typed
// for, in the catalog it was typed in, as leaving the field does.
#include "realwindow.h"

#include "catalog/catalog.h"
#include "services/workspace.h"
#include "ui/dialogs/pathprompt.h"
#include "ui/shell/singleinstance.h"

#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

using pk::test::CatalogWindow;
namespace xinput = pk::test::xinput;

namespace {

// What the catalog file holds of one field for a photo, read over a
// connection of the test's own: the title, the keywords joined by commas,
// or the stored develop settings.
QString fieldInCatalogFile(const QString &catalogPath, const QString &fileName, const QString &field)
{
    QString column = QStringLiteral("title");
    if (field == QLatin1String("keyword"))
        column = QStringLiteral("(SELECT group_concat(k.name, ',') FROM photo_keywords p "
                                "JOIN keywords k ON k.id = p.keyword_id WHERE p.photo_id = photos.id)");
    else if (field == QLatin1String("contrast"))
        column = QStringLiteral("(SELECT settings FROM photo_develop WHERE photo_id = photos.id)");
    return pk::test::photoColumn(catalogPath, fileName, column).toString();
}

// The middle of the close button the window manager draws at the right end
// of the window's title bar.
QPoint titleBarCloseButton(const QWidget *window)
{
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    const int titleHeight = inner.top() - frame.top();
    const int border = frame.right() - inner.right();
    return QPoint(frame.right() - border - titleHeight / 2, frame.top() + titleHeight / 2);
}

} // namespace

class TestTypedTextAtQuit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void typedTextGoesToItsCatalog_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("ending");
        QTest::addColumn<QString>("stored");
        const QString title = QStringLiteral("Quit title");
        const QString keyword = QStringLiteral("quitword");
        const QString contrast = QStringLiteral("\"contrast\":15");
        QTest::newRow("Metadata Title, Ctrl+Q") << "title" << title << "ctrl+q" << title;
        QTest::newRow("Metadata Title, title-bar close") << "title" << title << "close button" << title;
        QTest::newRow("Metadata Title, Open Catalog") << "title" << title << "open catalog" << title;
        QTest::newRow("Keywording, Ctrl+Q") << "keyword" << keyword << "ctrl+q" << keyword;
        QTest::newRow("Keywording, title-bar close") << "keyword" << keyword << "close button" << keyword;
        QTest::newRow("Keywording, Open Catalog") << "keyword" << keyword << "open catalog" << keyword;
        QTest::newRow("Keywording, catalog handed over while another window is active")
            << "keyword" << keyword << "hand-off" << keyword;
        QTest::newRow("Develop value editor, Ctrl+Q") << "contrast" << "15" << "ctrl+q" << contrast;
        QTest::newRow("Develop value editor, Open Catalog") << "contrast" << "15" << "open catalog" << contrast;
    }
    void typedTextGoesToItsCatalog()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, ending);
        QFETCH(QString, stored);
        CatalogWindow w(2, 0);
        QVERIFY(w.isValid());
        // A second catalog of the same photos: the same file names under
        // the same ids, where text sent to the wrong catalog would land.
        const QString other = QFileInfo(w.catalogPath()).absolutePath() + QStringLiteral("/Other.pkcat");
        QVERIFY(pk::test::writeCatalog(other, w.folder()));
        QVERIFY(w.selectRow(0));
        const QString fileName = w->workspace()->catalog()->photo(w.ids().at(0)).fileName;
        const QString nextFileName = w->workspace()->catalog()->photo(w.ids().at(1)).fileName;
        pk::ui::MainWindow *window = w.real().window();

        // The user clicks the field and types; nothing commits it.
        QLineEdit *edit = nullptr;
        if (field == QLatin1String("contrast")) {
            QVERIFY(xinput::key(QStringLiteral("d")));
            QTRY_COMPARE(w->currentModule()->id(), QStringLiteral("develop"));
            QWidget *row = nullptr;
            QTRY_VERIFY((row = w.real().find<QWidget>(QStringLiteral("slider.basic.contrast"))) != nullptr
                        && row->isVisible() && row->isEnabled());
            pk::test::scrollTo(row);
            QVERIFY(pk::test::settle(window));
            QVERIFY(xinput::click(row, QPoint(row->width() - 12, row->height() / 2)));
            QTRY_VERIFY((edit = row->findChild<QLineEdit *>()) != nullptr && edit->hasFocus());
            edit->selectAll();
        } else {
            auto *target = w.real().find<QWidget>(field == QLatin1String("title") ? QStringLiteral("metadata_title")
                                                                                 : QStringLiteral("keywordTags"));
            QVERIFY(target);
            pk::test::scrollTo(target);
            QTRY_VERIFY(target->isVisible() && target->isEnabled());
            QVERIFY(xinput::click(target));
            QTRY_VERIFY(target->hasFocus() || target->isAncestorOf(QApplication::focusWidget()));
            edit = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        }
        QVERIFY(edit);
        QVERIFY(xinput::type(typed));
        QTRY_COMPARE(edit->text(), typed);
        QVERIFY(pk::test::settle(window));
        QVERIFY(!fieldInCatalogFile(w.catalogPath(), fileName, field).contains(stored));

        if (ending == QLatin1String("ctrl+q") || ending == QLatin1String("close button")) {
            if (ending == QLatin1String("ctrl+q")) {
                QVERIFY(xinput::key(QStringLiteral("ctrl+q")));
            } else {
                const QPoint button = titleBarCloseButton(window);
                QVERIFY(xinput::xdotool({QStringLiteral("mousemove"), QString::number(button.x()),
                                         QString::number(button.y()), QStringLiteral("click"),
                                         QStringLiteral("1")}));
            }
            // The program's window is gone, and the catalog with it.
            QTRY_VERIFY(!window->isVisible());
            QVERIFY(!window->workspace());
        } else if (ending == QLatin1String("open catalog")) {
            pk::ui::setPathPromptHandler(
                [other](pk::ui::PathKind, const QString &, const QString &, const QString &) { return other; });
            const bool pressed = xinput::key(QStringLiteral("ctrl+o"));
            const bool opened = QTest::qWaitFor(
                [&] { return window->workspace() && window->workspace()->catalogPath() == other; },
                pk::test::kWaitMs);
            pk::ui::setPathPromptHandler({});
            QVERIFY(pressed);
            QVERIFY(opened);
        } else {
            // The user goes to another window, where the program is started
            // again on the other catalog: it hands the catalog to this one.
            pk::ui::SingleInstance instance(pk::ui::SingleInstance::serverName());
            QVERIFY(!instance.forwardOrListen({}));
            QVERIFY(instance.isListening());
            connect(&instance, &pk::ui::SingleInstance::messageReceived, window,
                    &pk::ui::MainWindow::onInstanceMessage);
            QWidget elsewhere;
            elsewhere.setWindowTitle(QStringLiteral("Elsewhere"));
            elsewhere.resize(300, 200);
            elsewhere.show();
            QVERIFY(QTest::qWaitForWindowActive(&elsewhere, pk::test::kWaitMs));
            QVERIFY(!window->isActiveWindow());
            // The field keeps its text while its window is not the active one.
            QCOMPARE(edit->text(), typed);
            QSignalSpy received(&instance, &pk::ui::SingleInstance::messageReceived);
            QProcess later;
            later.setProcessChannelMode(QProcess::ForwardedChannels);
            later.start(QStringLiteral(ORLENTA_WINDOW_PROGRAM), {other});
            QVERIFY(later.waitForFinished(pk::test::kWaitMs));
            QCOMPARE(later.exitCode(), 0);
            QTRY_COMPARE(received.size(), 1);
            QTRY_COMPARE(window->workspace()->catalogPath(), other);
        }

        // In the catalog it was typed in, for the photo it was typed for;
        // none of it in the other catalog.
        QTRY_VERIFY2(fieldInCatalogFile(w.catalogPath(), fileName, field).contains(stored),
                     qPrintable(fieldInCatalogFile(w.catalogPath(), fileName, field)));
        QVERIFY(!fieldInCatalogFile(w.catalogPath(), nextFileName, field).contains(stored));
        QVERIFY2(!fieldInCatalogFile(other, fileName, field).contains(stored),
                 qPrintable(fieldInCatalogFile(other, fileName, field)));
    }
};

PK_TEST_CLASS(TestTypedTextAtQuit)
#include "tst_typedtextatquit.moc"
