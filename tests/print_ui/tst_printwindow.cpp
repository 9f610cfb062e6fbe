// The Print module in the real main window: third in the module table, and
// with three photos of flat colours selected, one page each whose preview
// shows the photo's colour once its render arrives.
#include "testmain.h"

#include "printmodulefixture.h"

#include "ui/shell/mainwindow.h"
#include "ui/shell/messagebox.h"

#include <QDialog>
#include <QLabel>

using namespace pk::ui;

namespace {

// Each channel may be off by 24, so a red of 220 passes from 196 to 244. The test's colours lie
// much further apart, so one photo cannot pass for another.
bool near(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) <= 24 && std::abs(a.green() - b.green()) <= 24
        && std::abs(a.blue() - b.blue()) <= 24;
}

} // namespace

class TestPrintWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pagesOfThePhotosInTheWindow()
    {
        const QList<QColor> colours{QColor(220, 40, 40), QColor(40, 200, 60), QColor(40, 60, 220)};
        QList<pk::test::PrintPhoto> photos;
        for (const QColor &c : colours)
            photos << pk::test::PrintPhoto{c};
        pk::test::PrintWorkspace ws(photos);
        const pk::catalog::PhotoIds ids = ws.ids;

        QList<ModuleRow> rows = defaultModuleTable();
        for (ModuleRow &row : rows) {
            if (row.id == QLatin1String("print"))
                row.factory = [](MainWindow *window) { return createPrintModule(window); };
        }
        MainWindow window(rows);
        // Both handlers answer at once, so a message box or dialog cannot stop the test by waiting
        // for a user.
        window.setMessageBoxHandler([](const MessageBoxSpec &spec) { return escapeIndex(spec); });
        window.setDialogHandler([](QDialog *) { return int(QDialog::Rejected); });
        QCOMPARE(window.modules().size(), 4);
        QCOMPARE(window.modules().at(2)->id(), QStringLiteral("print"));
        auto *module = qobject_cast<PrintModule *>(window.modules().at(2)->object());
        QVERIFY(module);

        // The ids were copied and the list is released before the workspace moves into the window;
        // afterwards the fixture no longer holds it.
        ws.list.reset();
        window.adoptWorkspace(std::move(ws.workspace));
        window.resize(1400, 900);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.workspace()->selectionModel()->setSelection(ids, ids.first());
        window.switchModule(QStringLiteral("print"));
        QCOMPARE(window.currentModule(), window.modules().at(2));
        QTRY_COMPARE(module->pageLabel()->text(), QStringLiteral("Page 1 of 3"));

        PrintPreviewWidget *preview = module->preview();
        QVERIFY(preview->isVisible());
        for (int page = 0; page < 3; ++page) {
            // Renders arrive later than the page change, so the loop first waits for this photo's
            // image.
            module->showPage(page);
            QTRY_VERIFY(module->hasRenderedImage(ids.at(page)));
            QColor centre;
            // The comma expression grabs the preview anew on each try and yields the comparison as
            // its value. A single grab could still show the page before its repaint.
            QTRY_VERIFY((centre = preview->grab().toImage().pixelColor(preview->pageRect().center().toPoint()),
                         near(centre, colours.at(page))));
        }
        window.close();
    }
};

PK_TEST_CLASS(TestPrintWindow)
#include "tst_printwindow.moc"
