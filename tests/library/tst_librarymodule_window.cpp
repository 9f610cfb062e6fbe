// The Library module inside the real main window, as the window program
// builds it: the menus its contributions make, the shortcut scopes, keys
// pressed on the window, global view actions from another module, the
// local actions the window keeps disabled there, and text typed in its
// panels that the window commits to its catalog before it lets it go.
#include "testmain.h"

#include "catalog/catalog.h"
#include "catalog/keywordrecord.h"
#include "catalog/photorecord.h"
#include "services/selectionmodel.h"
#include "services/taskmanager.h"
#include "services/workspace.h"
#include "ui/library/filmstrip.h"
#include "ui/library/librarycore.h"
#include "ui/library/librarymodule.h"
#include "ui/shell/mainwindow.h"
#include "ui/shell/messagebox.h"
#include "ui/shell/shortcutregistry.h"

#include "libraryfixture.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

using pk::catalog::PhotoIds;
using pk::ui::LibraryModule;
using pk::ui::MainWindow;
using pk::ui::ViewMode;

namespace {

// A catalog file with count JPEG photos beside it, closed again.
QString writeCatalog(const QTemporaryDir &dir, int count)
{
    const QString path = dir.filePath(QStringLiteral("Trip.pkcat"));
    std::unique_ptr<pk::services::Workspace> ws = pk::services::Workspace::create(path);
    if (!ws)
        return QString();
    const QString folder = dir.filePath(QStringLiteral("photos"));
    QDir().mkpath(folder);
    const qint64 folderId = ws->catalog()->ensureFolder(folder);
    QList<pk::catalog::PhotoRecord> records;
    for (int i = 0; i < count; ++i) {
        QImage image(240, 160, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(i * 40 % 360, 150, 200));
        const QString name = QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
        if (!image.save(folder + QLatin1Char('/') + name, "JPEG", 90))
            return QString();
        pk::catalog::PhotoRecord r;
        r.folderId = folderId;
        r.fileName = name;
        r.fileType = QStringLiteral("JPG");
        r.width = image.width();
        r.height = image.height();
        r.captureTime = QDateTime(QDate(2024, 5, 1), QTime(10, i), QTimeZone::utc());
        records << r;
    }
    const bool ok = ws->catalog()->addPhotos(records).size() == count;
    ws->close(false);
    return ok ? path : QString();
}

// The window program's table: the Library's own module first, the others
// placeholders, and the filmstrip.
QList<pk::ui::ModuleRow> moduleTable()
{
    QList<pk::ui::ModuleRow> rows = pk::ui::defaultModuleTable();
    rows[0].factory = &pk::ui::createLibraryModule;
    return rows;
}

// The main window over a catalog of five photos, with the Library current.
struct WindowFixture
{
    WindowFixture()
        : path(writeCatalog(dir, 5))
        , window(moduleTable(), [](MainWindow *w) { return pk::ui::createFilmstrip(w); })
    {
        window.setMessageBoxHandler([](const pk::ui::MessageBoxSpec &spec) { return pk::ui::escapeIndex(spec); });
        window.setDialogHandler([](QDialog *) { return int(QDialog::Rejected); });
        window.resize(1280, 800);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            qWarning("the main window was not exposed");
        QString error;
        if (!window.openCatalogAt(path, &error))
            qFatal("catalog: %s", qPrintable(error));
        window.switchModule(QStringLiteral("library"));
        module = dynamic_cast<LibraryModule *>(window.currentModule());
    }

    pk::ui::LibraryCore *core() const { return module->core(); }
    pk::services::SelectionModel *selection() const { return core()->selectionModel(); }
    PhotoIds ids() const { return core()->listModel()->ids(); }
    QAction *action(const char *name) const { return window.action(QLatin1String(name)); }
    QMenu *menu(const char *key) const
    {
        return window.menuBar()->findChild<QMenu *>(QStringLiteral("menu.") + QLatin1String(key));
    }
    // Presses a key on the window itself, as the keyboard would.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWindow *handle = window.windowHandle();
        if (modifiers.testFlag(Qt::ShiftModifier))
            QTest::keyPress(handle, Qt::Key_Shift, Qt::ShiftModifier);
        QTest::keyClick(handle, key, modifiers);
        if (modifiers.testFlag(Qt::ShiftModifier))
            QTest::keyRelease(handle, Qt::Key_Shift, Qt::NoModifier);
    }

    QTemporaryDir dir;
    QString path;
    MainWindow window;
    LibraryModule *module = nullptr;
};

// The objectNames of a menu's entries, separators as "-", submenus as their
// title followed by ">".
QStringList entryNames(const QMenu *menu)
{
    QStringList names;
    for (QAction *a : menu->actions()) {
        if (a->isSeparator())
            names << QStringLiteral("-");
        else if (a->menu())
            names << a->text().remove(QLatin1Char('&')) + QLatin1Char('>');
        else
            names << a->objectName();
    }
    return names;
}

// What a catalog holds of a panel's field for a photo: the title, the
// caption, or the photo's keywords joined by commas.
QString fieldOfPhoto(const pk::catalog::Catalog &catalog, qint64 photo, const QString &field)
{
    if (field == QLatin1String("metadata_title"))
        return catalog.photo(photo).title;
    if (field == QLatin1String("metadataCaption"))
        return catalog.photo(photo).caption;
    QStringList names;
    for (const pk::catalog::KeywordRecord &keyword : catalog.keywordsForPhoto(photo, false))
        names << keyword.name;
    return names.join(QLatin1Char(','));
}

// Gives a panel's field of the window the focus, as a click does, and
// types text into it; false when the field never took the focus.
bool typeIntoField(MainWindow &window, const QString &field, const QString &text)
{
    auto *target = window.findChild<QWidget *>(field);
    if (!target
        || !QTest::qWaitFor([target] { return target->isVisible() && target->isEnabled(); }, pk::test::kWaitMs))
        return false;
    target->setFocus(Qt::MouseFocusReason);
    QWidget *focus = QApplication::focusWidget();
    if (!focus || !(focus == target || target->isAncestorOf(focus)))
        return false;
    QTest::keyClicks(focus, text);
    return true;
}

} // namespace

class TestLibraryModuleWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { pk::test::useTestSettings(); }

    void placedInTheWindow()
    {
        WindowFixture f;
        QVERIFY(f.module);
        QCOMPARE(f.module->object()->parent(), static_cast<QObject *>(&f.window));
        auto *center = qobject_cast<QStackedWidget *>(f.module->centerWidget());
        QVERIFY(center->isVisible());
        QVERIFY(f.window.isAncestorOf(center));
        QCOMPARE(center->currentIndex(), 0);
        QVERIFY(f.module->isActive());
        QVERIFY(f.window.findChild<pk::ui::FilmstripWidget *>());
        QTRY_COMPARE(f.core()->listModel()->rowCount(), 5);
    }

    void menusTakeTheContributions()
    {
        WindowFixture f;
        // The View menu holds the Library's entries from the view modes to
        // the filter bar, then the Sort submenu.
        const QStringList view = entryNames(f.menu("View"));
        const int grid = view.indexOf(QStringLiteral("library.viewGrid"));
        QVERIFY(grid >= 0);
        QCOMPARE(view.mid(grid, 4), QStringList({"library.viewGrid", "library.viewLoupe", "library.viewCompare",
                                                 "library.viewSurvey"}));
        const int filterBar = view.indexOf(QStringLiteral("library.toggleFilterBar"));
        QCOMPARE(view.at(filterBar + 1), QStringLiteral("Sort>"));
        QMenu *sort = nullptr;
        for (QAction *a : f.menu("View")->actions()) {
            if (a->menu() && a->text().remove(QLatin1Char('&')) == QLatin1String("Sort"))
                sort = a->menu();
        }
        QVERIFY(sort);
        const QStringList sortEntries = entryNames(sort);
        QCOMPARE(sortEntries.size(), 12);
        QCOMPARE(sortEntries.first(), QStringLiteral("library.sort.capture_time"));
        QCOMPARE(sortEntries.at(10), QStringLiteral("-"));
        QCOMPARE(sortEntries.last(), QStringLiteral("library.sortDirection"));

        // The Photo menu has one submenu of each shared title.
        const QStringList photo = entryNames(f.menu("Photo"));
        for (const char *title : {"Set Rating>", "Set Flag>", "Set Colour Label>", "Stacking>", "Develop Settings>"})
            QCOMPARE(photo.count(QLatin1String(title)), 1);
        // The Library menu: filters and find, then the collection entries.
        const QStringList library = entryNames(f.menu("Library"));
        const int filters = library.indexOf(QStringLiteral("library.enableFilters"));
        QVERIFY(filters >= 0);
        QCOMPARE(library.at(filters + 1), QStringLiteral("library.findText"));
        QVERIFY(library.indexOf(QStringLiteral("library.newCollection")) > filters);
        QVERIFY(entryNames(f.menu("Edit")).contains(QStringLiteral("library.selectAll")));
        QVERIFY(entryNames(f.menu("Metadata")).contains(QStringLiteral("library.saveMetadata")));
    }

    void shortcutScopes()
    {
        WindowFixture f;
        pk::ui::ShortcutRegistry *registry = f.window.shortcutRegistry();
        int registered = 0;
        for (const QString &name : f.module->actionNames()) {
            const pk::ui::ShortcutRegistry::Entry *entry = registry->find(name);
            QVERIFY2(entry, qPrintable(name));
            ++registered;
            const bool global = name.startsWith(QLatin1String("library.view"));
            QCOMPARE(entry->scope, global ? QString() : QStringLiteral("library"));
            QCOMPARE(entry->defaults, f.module->action(name)->shortcuts());
        }
        QCOMPARE(registered, 91);
        QCOMPARE(registry->find(QStringLiteral("library.setRating5"))->menuPath,
                 QStringLiteral("Photo > Set Rating > 5 Stars"));
    }

    void shiftFiveRatesAndMovesOn()
    {
        WindowFixture f;
        const PhotoIds ids = f.ids();
        QCOMPARE(ids.size(), 5);
        f.selection()->select(ids.at(1));
        f.press(Qt::Key_5, Qt::ShiftModifier);
        QCOMPARE(f.core()->catalog()->photo(ids.at(1)).rating, 5);
        QCOMPARE(f.selection()->selectedIds(), PhotoIds({ids.at(2)}));
        // Without Shift the selection stays.
        f.press(Qt::Key_3);
        QCOMPARE(f.core()->catalog()->photo(ids.at(2)).rating, 3);
        QCOMPARE(f.selection()->selectedIds(), PhotoIds({ids.at(2)}));
        // 9 sets Blue.
        f.press(Qt::Key_9);
        QCOMPARE(f.core()->catalog()->photo(ids.at(2)).label, QStringLiteral("blue"));
    }

    void viewActionFromAnotherModule()
    {
        WindowFixture f;
        const PhotoIds ids = f.ids();
        f.selection()->setSelection({ids.at(0), ids.at(1)}, ids.at(0));
        f.window.switchModule(QStringLiteral("develop"));
        QVERIFY(!f.module->isActive());
        QVERIFY(!f.action("library.setRating3")->isEnabled());
        QVERIFY(!f.action("library.selectAll")->isEnabled());
        for (const char *name : {"library.viewGrid", "library.viewLoupe", "library.viewCompare", "library.viewSurvey"})
            QVERIFY(f.action(name)->isEnabled());
        // Key 3 does nothing there.
        f.press(Qt::Key_3);
        QCOMPARE(f.core()->catalog()->photo(ids.at(0)).rating, 0);
        // C, the compare key, brings the Library back in compare.
        f.press(Qt::Key_C);
        QCOMPARE(f.window.currentModule(), static_cast<pk::ui::IModule *>(f.module));
        QVERIFY(f.module->isActive());
        QCOMPARE(f.core()->viewMode(), ViewMode::Compare);
        QCOMPARE(qobject_cast<QStackedWidget *>(f.module->centerWidget())->currentIndex(), 2);
        QVERIFY(f.action("library.setRating3")->isEnabled());
    }

    void findFromAnotherModule()
    {
        WindowFixture f;
        f.window.switchModule(QStringLiteral("print"));
        // Find is local: the window keeps it disabled while Print is current.
        QVERIFY(!f.action("library.findText")->isEnabled());
        f.window.switchModule(QStringLiteral("library"));
        QVERIFY(f.action("library.findText")->isEnabled());
        f.action("library.findText")->trigger();
        QTRY_VERIFY(qobject_cast<QLineEdit *>(QApplication::focusWidget()));
        QVERIFY(f.module->topBar()->isAncestorOf(QApplication::focusWidget()));
    }

    void closingTheWindowDeletesNothingTwice()
    {
        // Deleting the window deletes its shell with the module's widgets,
        // then the module; the sanitizer reports any double delete.
        auto f = std::make_unique<WindowFixture>();
        f->press(Qt::Key_E);
        QCOMPARE(f->core()->viewMode(), ViewMode::Loupe);
        f.reset();
    }

    // Text typed in a field and neither left nor confirmed: closing the
    // window and opening another catalog first write it to the photo it was
    // typed for, in its catalog, also when the window was left for another
    // (the keyword field keeps its text for the user's return then).
    void typedTextGoesToItsCatalogFirst_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("ending");
        QTest::addColumn<bool>("leftForAnother");
        QTest::newRow("title, window closed") << "metadata_title" << "Closing title" << "close" << false;
        QTest::newRow("caption, window closed") << "metadataCaption" << "Closing caption" << "close" << false;
        QTest::newRow("keyword, window closed") << "keywordTags" << "closingword" << "close" << false;
        QTest::newRow("keyword, window left for another, closed") << "keywordTags" << "closingword" << "close"
                                                                  << true;
        QTest::newRow("title, another catalog opened") << "metadata_title" << "Closing title" << "switch" << false;
        QTest::newRow("keyword, another catalog opened") << "keywordTags" << "closingword" << "switch" << false;
        QTest::newRow("keyword, window left for another, catalog handed over")
            << "keywordTags" << "closingword" << "hand-off" << true;
    }
    void typedTextGoesToItsCatalogFirst()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, ending);
        QFETCH(bool, leftForAnother);
        WindowFixture f;
        // The same photos under the same ids in a second catalog.
        QTemporaryDir otherDir;
        const QString other = writeCatalog(otherDir, 5);
        QVERIFY(!other.isEmpty());
        f.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        QTRY_COMPARE(f.ids().size(), 5);
        const qint64 photo = f.ids().at(0);
        const qint64 next = f.ids().at(1);
        f.selection()->select(photo);
        QVERIFY(typeIntoField(f.window, field, typed));
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);

        QWidget elsewhere;
        if (leftForAnother) {
            elsewhere.resize(200, 100);
            elsewhere.show();
            elsewhere.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
            QVERIFY(!f.window.isActiveWindow());
            // The keyword field keeps what was typed while its window waits.
            QCOMPARE(qobject_cast<QLineEdit *>(focus)->text(), typed);
        }
        QCOMPARE(fieldOfPhoto(*f.core()->catalog(), photo, field), QString());

        if (ending == QLatin1String("close")) {
            QVERIFY(f.window.close());
            QVERIFY(!f.window.workspace());
        } else if (ending == QLatin1String("switch")) {
            QVERIFY(f.window.openCatalogAt(other));
        } else {
            f.window.onInstanceMessage({other});
        }
        if (ending != QLatin1String("close")) {
            QCOMPARE(f.window.workspace()->catalogPath(), other);
            QCOMPARE(fieldOfPhoto(*f.window.workspace()->catalog(), photo, field), QString());
        }
        QString error;
        const std::unique_ptr<pk::catalog::Catalog> first = pk::catalog::Catalog::openReadOnly(f.path, &error);
        QVERIFY2(first, qPrintable(error));
        QCOMPARE(fieldOfPhoto(*first, photo, field), typed);
        QCOMPARE(fieldOfPhoto(*first, next, field), QString());
    }

    // Keeping on working when the quit asks about running tasks finds the
    // typed title committed, as leaving its field commits it, and the
    // catalog still open.
    void keepingOnWorkingAtQuitFindsTheTitleCommitted()
    {
        WindowFixture f;
        f.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        QTRY_COMPARE(f.ids().size(), 5);
        const qint64 photo = f.ids().at(0);
        f.selection()->select(photo);
        QVERIFY(typeIntoField(f.window, QStringLiteral("metadata_title"), QStringLiteral("Kept title")));
        auto *title = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(title);
        f.window.workspace()->taskManager()->add(QStringLiteral("Importing photos"), false);
        QStringList asked;
        f.window.setMessageBoxHandler([&asked](const pk::ui::MessageBoxSpec &spec) {
            asked << spec.objectName;
            return 2; // Keep Working
        });

        QVERIFY(!f.window.close());
        QCOMPARE(asked, QStringList{QStringLiteral("closeWithTasks")});
        QVERIFY(f.window.isVisible());
        QVERIFY(f.window.workspace());
        QCOMPARE(f.core()->catalog()->photo(photo).title, QStringLiteral("Kept title"));
        QCOMPARE(title->text(), QStringLiteral("Kept title"));
    }
};

PK_TEST_CLASS(TestLibraryModuleWindow)
#include "tst_librarymodule_window.moc"
