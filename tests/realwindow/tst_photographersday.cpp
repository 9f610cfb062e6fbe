// One short day of a photographer in the real window, every step by real
// keys and clicks: a folder imported, a photo rated and labelled, a keyword
// added in the Keywording panel, a caption typed in the Metadata panel and
// left with Tab, the exposure raised in Develop, two photos exported, full
// screen and back with F; then the program quits and starts again on the
// same catalog and finds it all there, in the window, in the catalog file
// and on disk.
#include "realwindow.h"

#include "windowtestenv.h"

#include "catalog/catalog.h"
#include "catalog/keywordrecord.h"
#include "services/photolistmodel.h"
#include "services/selectionmodel.h"
#include "services/workspace.h"
#include "ui/library/librarymodule.h"
#include "ui/library/photogridview.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

using pk::test::RealWindow;
namespace xinput = pk::test::xinput;

namespace {



QStringList keywordNames(const pk::catalog::Catalog *catalog, pk::catalog::PhotoId photo)
{
    QStringList names;
    for (const pk::catalog::KeywordRecord &keyword : catalog->keywordsForPhoto(photo, false))
        names << keyword.name;
    return names;
}

} // namespace

class TestPhotographersDay : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void oneDay()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("2024-05-01"));
        const QStringList names = pk::test::writePhotoFolder(folder, 3, 1);
        QCOMPARE(names.size(), 4);
        const QString catalogPath = dir.filePath(QStringLiteral("Day/Day.pkcat"));
        QDir().mkpath(dir.filePath(QStringLiteral("Day")));
        {
            std::unique_ptr<pk::services::Workspace> ws = pk::services::Workspace::create(catalogPath);
            QVERIFY(ws);
            ws->close(false);
        }

        auto window = std::make_unique<RealWindow>();
        RealWindow &w = *window;
        QVERIFY(w.openStartupCatalog(catalogPath));
        QVERIFY(w.showActive());

        // Import: the folder dropped on the window opens the import dialog,
        // whose Import button is clicked once it lists the four photos.
        w.setDialogDriver([](QDialog *dialog) {
            auto *start = dialog->findChild<QPushButton *>(QStringLiteral("import.start"));
            QVERIFY(start);
            QTRY_VERIFY(start->isEnabled());
            pk::test::keepScreen(QStringLiteral("import"));
            QVERIFY(xinput::click(start));
        });
        w->openPaths({folder});
        QCOMPARE(w.dialogsRun(), 1);
        QTRY_COMPARE(w->photoList()->rowCount(), 4);
        auto *grid = w.find<pk::ui::PhotoGridView>(QStringLiteral("libraryGrid"));
        QVERIFY(grid);
        QTRY_VERIFY(grid->isVisible());
        const pk::catalog::PhotoIds ids = w->photoList()->ids();
        const auto fileOf = [&](int row) {
            return w->workspace()->catalog()->photo(ids.at(row)).fileName;
        };
        const QString first = fileOf(0);
        const QString second = fileOf(1);

        // Rate and label the first photo with keys.
        QVERIFY(xinput::click(grid->viewport(), grid->cellRect(0).center()));
        QTRY_COMPARE(w->workspace()->selectionModel()->selectedIds(), pk::catalog::PhotoIds{ids.at(0)});
        QVERIFY(xinput::key(QStringLiteral("3")));
        QTRY_COMPARE(w->workspace()->catalog()->photo(ids.at(0)).rating, 3);
        QVERIFY(xinput::key(QStringLiteral("6")));
        QTRY_COMPARE(w->workspace()->catalog()->photo(ids.at(0)).label, QStringLiteral("red"));

        // A keyword typed into the Keywording panel's field.
        auto *tags = w.find<QWidget>(QStringLiteral("keywordTags"));
        QVERIFY(tags);
        pk::test::scrollTo(tags);
        QTRY_VERIFY(tags->isVisible());
        QVERIFY(xinput::click(tags));
        QTRY_VERIFY(tags->hasFocus() || tags->isAncestorOf(QApplication::focusWidget()));
        QVERIFY(xinput::type(QStringLiteral("harbour")));
        QVERIFY(xinput::key(QStringLiteral("Return")));
        QTRY_COMPARE(keywordNames(w->workspace()->catalog(), ids.at(0)), QStringList{QStringLiteral("harbour")});

        // A caption typed into the Metadata panel and left with Tab: the
        // panels stay, the caption is stored.
        auto *caption = w.find<QPlainTextEdit>(QStringLiteral("metadataCaption"));
        QVERIFY(caption);
        pk::test::scrollTo(caption);
        QTRY_VERIFY(caption->isVisible());
        QVERIFY(xinput::click(caption));
        QTRY_VERIFY(caption->hasFocus());
        QVERIFY(xinput::type(QStringLiteral("Boats at dawn")));
        QVERIFY(xinput::key(QStringLiteral("Tab")));
        QTRY_VERIFY(!caption->hasFocus());
        QTRY_COMPARE(w->workspace()->catalog()->photo(ids.at(0)).caption, QStringLiteral("Boats at dawn"));
        QVERIFY(w->isPanelExpanded(2));
        QVERIFY(w->isPanelExpanded(3));
        pk::test::keepScreen(QStringLiteral("library"));

        // Develop: back on the photo, D, and the exposure typed into its
        // slider row's value.
        QVERIFY(xinput::click(grid->viewport(), grid->cellRect(0).center()));
        QTRY_VERIFY(grid->hasFocus());
        QVERIFY(xinput::key(QStringLiteral("d")));
        QTRY_COMPARE(w->currentModule()->id(), QStringLiteral("develop"));
        auto *exposure = w.find<QWidget>(QStringLiteral("slider.basic.exposure"));
        QVERIFY(exposure);
        QTRY_VERIFY(exposure->isVisible());
        pk::test::scrollTo(exposure);
        QVERIFY(xinput::click(exposure, QPoint(exposure->width() - 12, exposure->height() / 2)));
        QLineEdit *editor = nullptr;
        QTRY_VERIFY((editor = exposure->findChild<QLineEdit *>()) != nullptr && editor->hasFocus());
        QVERIFY(xinput::type(QStringLiteral("1.5")));
        QVERIFY(xinput::key(QStringLiteral("Return")));
        QTRY_VERIFY(w->workspace()->catalog()->photo(ids.at(0)).developSettings.contains("\"exposure\":1.5"));
        pk::test::keepScreen(QStringLiteral("develop"));

        // Back in the Library, two photos exported into a folder.
        QVERIFY(xinput::key(QStringLiteral("g")));
        QTRY_COMPARE(w->currentModule()->id(), QStringLiteral("library"));
        QTRY_VERIFY(grid->isVisible());
        QVERIFY(xinput::click(grid->viewport(), grid->cellRect(0).center()));
        QVERIFY(xinput::xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl")}));
        QVERIFY(xinput::click(grid->viewport(), grid->cellRect(1).center()));
        QVERIFY(xinput::xdotool({QStringLiteral("keyup"), QStringLiteral("ctrl")}));
        QTRY_COMPARE(w->workspace()->selectionModel()->selectedIds().size(), 2);
        const QString exportFolder = dir.filePath(QStringLiteral("Exported"));
        w.setDialogDriver([&exportFolder](QDialog *dialog) {
            auto *folderField = dialog->findChild<QLineEdit *>(QStringLiteral("export.folder"));
            QVERIFY(folderField);
            QScrollArea *sections = dialog->findChild<QScrollArea *>(QStringLiteral("export.sections"));
            if (sections)
                sections->ensureWidgetVisible(folderField);
            QVERIFY(xinput::click(folderField));
            QTRY_VERIFY(folderField->hasFocus());
            QVERIFY(xinput::key(QStringLiteral("ctrl+a")));
            QVERIFY(xinput::type(exportFolder));
            QTRY_COMPARE(folderField->text(), exportFolder);
            pk::test::keepScreen(QStringLiteral("export"));
            auto *start = dialog->findChild<QPushButton *>(QStringLiteral("export.start"));
            QVERIFY(start);
            QVERIFY(xinput::click(start));
        });
        QVERIFY(xinput::key(QStringLiteral("ctrl+shift+e")));
        QTRY_COMPARE(w.dialogsRun(), 2);
        QTRY_COMPARE(QDir(exportFolder).entryList(QDir::Files).size(), 2);

        // Full screen and back with F, three presses.
        QVERIFY(xinput::key(QStringLiteral("f")));
        QTRY_VERIFY(w->isFullScreen());
        QVERIFY(w->action(QStringLiteral("app.fullScreen"))->isChecked());
        QVERIFY(xinput::key(QStringLiteral("f")));
        QTRY_COMPARE(w->fullScreenStage(), 2);
        QVERIFY(xinput::key(QStringLiteral("f")));
        QTRY_COMPARE(w->fullScreenStage(), 0);
        QTRY_VERIFY(!w->isFullScreen());
        QVERIFY(!w->action(QStringLiteral("app.fullScreen"))->isChecked());

        // Quit with Ctrl+Q; the catalog file holds the day's work.
        QVERIFY(w.quit());
        window.reset();
        QCOMPARE(pk::test::photoColumn(catalogPath, first, QStringLiteral("rating")).toInt(), 3);
        QCOMPARE(pk::test::photoColumn(catalogPath, first, QStringLiteral("label")).toString(), QStringLiteral("red"));
        QCOMPARE(pk::test::photoColumn(catalogPath, first, QStringLiteral("caption")).toString(),
                 QStringLiteral("Boats at dawn"));
        QVERIFY(pk::test::photoColumn(catalogPath, first,
                                      QStringLiteral("(SELECT settings FROM photo_develop WHERE photo_id = photos.id)"))
                    .toByteArray()
                    .contains("\"exposure\":1.5"));
        QCOMPARE(pk::test::photoColumn(catalogPath, first,
                                       QStringLiteral("(SELECT group_concat(k.name) FROM photo_keywords p "
                                                      "JOIN keywords k ON k.id = p.keyword_id "
                                                      "WHERE p.photo_id = photos.id)"))
                     .toString(),
                 QStringLiteral("harbour"));
        QCOMPARE(pk::test::photoColumn(catalogPath, second, QStringLiteral("rating")).toInt(), 0);

        // Start again: the last catalog opens with it all.
        RealWindow again(RealWindow::KeptSettings);
        QVERIFY(again.openStartupCatalog(QString()));
        QVERIFY(again.showActive());
        QVERIFY(again->workspace());
        QCOMPARE(QFileInfo(again->workspace()->catalog()->path()).canonicalFilePath(),
                 QFileInfo(catalogPath).canonicalFilePath());
        QTRY_COMPARE(again->photoList()->rowCount(), 4);
        const pk::catalog::PhotoRecord kept = again->workspace()->catalog()->photo(ids.at(0));
        QCOMPARE(kept.rating, 3);
        QCOMPARE(kept.label, QStringLiteral("red"));
        QCOMPARE(kept.caption, QStringLiteral("Boats at dawn"));
        QCOMPARE(keywordNames(again->workspace()->catalog(), ids.at(0)), QStringList{QStringLiteral("harbour")});
        QVERIFY(kept.hasAdjustments);
        QCOMPARE(QDir(exportFolder).entryList(QDir::Files).size(), 2);
        pk::test::keepScreen(QStringLiteral("restarted"));
        QVERIFY(again.quit());
    }
};

PK_TEST_CLASS(TestPhotographersDay)
#include "tst_photographersday.moc"
