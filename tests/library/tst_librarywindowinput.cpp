// Typing and the wheel in the Library's panels inside the real main window:
// keys typed into the Metadata and keyword fields stay there and run no
// window or module shortcut, Tab walks from field to field, Ctrl shortcuts
// still run, and the wheel scrolls the right panel without changing the
// Quick Develop values it passes.
#include "testmain.h"
#include "wheelinput.h"

#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "services/selectionmodel.h"
#include "services/workspace.h"
#include "ui/library/filmstrip.h"
#include "ui/library/librarycore.h"
#include "ui/library/librarymodule.h"
#include "ui/shell/mainwindow.h"
#include "ui/shell/messagebox.h"
#include "ui/shell/shortcutregistry.h"
#include "ui/widgets/panelcolumn.h"
#include "ui/widgets/tagedit.h"
#include "ui/widgets/wheelguard.h"

#include "libraryfixture.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>

using pk::catalog::PhotoIds;
using pk::ui::LibraryModule;
using pk::ui::MainWindow;
using pk::ui::ViewMode;

// QTest::addColumn and QFETCH need types known to Qt's meta-type system; the table of
// fieldKeysRunNoShortcut has a column of each of these two.
Q_DECLARE_METATYPE(Qt::Key)
Q_DECLARE_METATYPE(Qt::KeyboardModifiers)

namespace {

// A catalog file of count JPEG photos, closed again.
QString inputTestCatalog(const QTemporaryDir &dir, int count)
{
    const QString path = dir.filePath(QStringLiteral("Harbour.pkcat"));
    std::unique_ptr<pk::services::Workspace> ws = pk::services::Workspace::create(path);
    // An empty path is this helper's sign of failure: no workspace, an image that could not be
    // saved, or fewer records added than asked for.
    if (!ws)
        return QString();
    // QImage::save does not create missing directories, so the folder has to exist on disk before
    // the loop writes into it.
    const QString folder = dir.filePath(QStringLiteral("photos"));
    QDir().mkpath(folder);
    const qint64 folderId = ws->catalog()->ensureFolder(folder);
    QList<pk::catalog::PhotoRecord> records;
    for (int i = 0; i < count; ++i) {
        QImage image(240, 160, QImage::Format_RGB32);
        // The hue steps by 50 degrees, so five photos get 0, 50, 100, 150 and 200 and no two look
        // alike.
        image.fill(QColor::fromHsv(i * 50 % 360, 140, 210));
        // The number is padded to four digits: the first photo is HBR_0000.jpg, the fifth
        // HBR_0004.jpg.
        const QString name = QStringLiteral("HBR_%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
        if (!image.save(folder + QLatin1Char('/') + name, "JPEG", 90))
            return QString();
        pk::catalog::PhotoRecord r;
        r.folderId = folderId;
        r.fileName = name;
        r.fileType = QStringLiteral("JPG");
        r.width = image.width();
        r.height = image.height();
        // Rating and label start away from their empty values, so that a stray key has something
        // to change: 0 would drop the 2, ] would raise it, and 6 or 9 would replace green. An
        // unrated photo would hide a stray 0.
        r.rating = 2;
        r.label = QStringLiteral("green");
        // The index is the minute, giving 09:00 to 09:04 for five photos. QTime accepts minutes up
        // to 59, so a count above 60 would produce invalid times.
        r.captureTime = QDateTime(QDate(2024, 6, 2), QTime(9, i), QTimeZone::utc());
        records << r;
    }
    // The result is kept in a variable because the workspace is closed on success and failure
    // alike before the path is handed over; the main window then opens the same file itself.
    const bool ok = ws->catalog()->addPhotos(records).size() == count;
    ws->close(false);
    return ok ? path : QString();
}

// Takes the default module table and swaps only the factory of row 0. That row has to be the
// Library's, because InputWindow switches to "library" and casts the current module to
// LibraryModule.
QList<pk::ui::ModuleRow> inputTestModules()
{
    QList<pk::ui::ModuleRow> rows = pk::ui::defaultModuleTable();
    rows[0].factory = &pk::ui::createLibraryModule;
    return rows;
}

// Counts the key presses of one key that reach a widget.
class KeyArrivals : public QObject
{
public:
    // An event filter sees an event before the widget does. Qt drops the filter by itself when
    // this object is destroyed, so a counter local to one test row leaves nothing behind on a
    // shared window.
    KeyArrivals(QWidget *widget, int key)
        : m_key(key)
    {
        widget->installEventFilter(this);
    }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Qt offers a key to the focus widget as a ShortcutOverride before it sends the KeyPress.
        // Only the KeyPress counts, so a key that a shortcut took in between leaves the count at
        // 0.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == m_key)
            ++count;
        // The event is passed on, so the field still handles the key and any effect of that
        // handling shows up in the state compared afterwards.
        return false;
    }

private:
    int m_key;
};

// What a stray shortcut would change: the photos' marks, the view, the
// window's panels and stages, and the current module.
struct WindowState
{
    // One string per photo in list order, built in InputWindow::state(); a change to a single
    // photo is enough to make two states differ.
    QStringList marks;
    ViewMode view = ViewMode::Grid;
    QList<bool> panels;
    int fullScreen = 0;
    int lightsOut = 0;
    QString module;
    PhotoIds selected;

    // Compares all the fields. A field added to the struct has to be added here and filled in
    // InputWindow::state() as well, or a change to it passes unnoticed.
    bool operator==(const WindowState &other) const
    {
        return marks == other.marks && view == other.view && panels == other.panels
            && fullScreen == other.fullScreen && lightsOut == other.lightsOut && module == other.module
            && selected == other.selected;
    }
};

// The main window over a catalog of five photos, the Library current, the
// first photo selected, every shortcut action watched.
struct InputWindow
{
    InputWindow()
        : path(inputTestCatalog(dir, 5))
        , window(inputTestModules(), [](MainWindow *w) { return pk::ui::createFilmstrip(w); })
    {
        // Nobody is there to answer a modal box, and one left open would block the test. Message
        // boxes get their escape answer and dialogs are rejected.
        window.setMessageBoxHandler([](const pk::ui::MessageBoxSpec &spec) { return pk::ui::escapeIndex(spec); });
        window.setDialogHandler([](QDialog *) { return int(QDialog::Rejected); });
        window.resize(1280, 800);
        window.show();
        window.activateWindow();
        // Keyboard focus belongs to the active window, and the focus checks below depend on it. A
        // timeout only warns, and the set-up goes on.
        if (!QTest::qWaitForWindowActive(&window))
            qWarning("the main window did not become active");
        QString error;
        // qFatal ends the whole test program, since no test here can do anything without an open
        // catalog.
        if (!window.openCatalogAt(path, &error))
            qFatal("catalog: %s", qPrintable(error));
        window.switchModule(QStringLiteral("library"));
        // The cast gives null if the current module is not a LibraryModule; core(), and through it
        // ids() and state(), relies on it having succeeded.
        module = dynamic_cast<LibraryModule *>(window.currentModule());
        // The registry is read once, after the Library has become current, so an action registered
        // later is not recorded. Entries without a live action are skipped.
        for (const pk::ui::ShortcutRegistry::Entry &entry : window.shortcutRegistry()->entries()) {
            if (QAction *action = entry.action.data()) {
                // The id is copied into the lambda because entry lasts for just one turn of the
                // loop. The ids collect in triggered in the order in which the actions fire.
                QObject::connect(action, &QAction::triggered, &window,
                                 [this, id = entry.id] { triggered << id; });
            }
        }
    }

    pk::ui::LibraryCore *core() const { return module->core(); }
    PhotoIds ids() const { return core()->listModel()->ids(); }
    pk::ui::PanelColumn *rightColumn() const
    {
        return window.findChild<pk::ui::PanelColumn *>(QStringLiteral("libraryRightPanel"));
    }

    bool selectFirst()
    {
        // Waits for the list to hold all five photos before taking the first; on a timeout it
        // returns false, so at(0) is not reached on an empty list.
        if (!QTest::qWaitFor([this] { return ids().size() == 5; }, pk::test::kWaitMs))
            return false;
        core()->selectionModel()->select(ids().at(0));
        return true;
    }

    WindowState state() const
    {
        WindowState s;
        for (pk::catalog::PhotoId id : ids()) {
            const pk::catalog::PhotoRecord r = core()->catalog()->photo(id);
            // A photo as created reads "2 green" followed by its flag value and whether it has
            // adjustments.
            s.marks << QStringLiteral("%1 %2 %3 %4").arg(r.rating).arg(r.label).arg(flagValue(r.flag)).arg(r.hasAdjustments);
        }
        s.view = core()->viewMode();
        for (int panel = 0; panel < 4; ++panel)
            s.panels << window.isPanelExpanded(panel);
        s.fullScreen = window.fullScreenStage();
        s.lightsOut = window.lightsOutLevel();
        s.module = window.currentModule() ? window.currentModule()->id() : QString();
        s.selected = core()->selectionModel()->selectedIds();
        return s;
    }

    // The field's widget that takes the typing, shown in its panel; null
    // when the field is unknown.
    QWidget *field(const QString &name) const
    {
        // The names match those in fieldKeysRunNoShortcut_data. A name added there without a
        // branch here gives null and fails the QVERIFY on the target.
        QWidget *widget = nullptr;
        if (name == QLatin1String("Title"))
            widget = window.findChild<QLineEdit *>(QStringLiteral("metadata_title"));
        else if (name == QLatin1String("Caption"))
            widget = window.findChild<QPlainTextEdit *>(QStringLiteral("metadataCaption"));
        else if (name == QLatin1String("Copyright"))
            widget = window.findChild<QLineEdit *>(QStringLiteral("metadata_copyright"));
        else if (name == QLatin1String("Keywording")) {
            // The tag editor is a compound widget. Its inner input is returned, because clickInto
            // compares the focus widget with exactly what it was given.
            if (auto *tags = window.findChild<pk::ui::TagEdit *>(QStringLiteral("keywordTags")))
                widget = tags->input();
        }
        else if (name == QLatin1String("Keyword List filter"))
            widget = window.findChild<QLineEdit *>(QStringLiteral("keywordFilter"));
        if (widget)
            rightColumn()->ensureWidgetVisible(widget);
        return widget;
    }

    // Clicks into a field, as the user does.
    bool clickInto(QWidget *widget)
    {
        // The panels fill and enable their fields a moment after the
        // selection changes.
        if (!widget || !QTest::qWaitFor([widget] { return widget->isVisible() && widget->isEnabled(); },
                                        pk::test::kWaitMs))
            return false;
        QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(8, widget->height() / 2));
        // Judged by the focus and not by the click: focus that lands on a child or a neighbour
        // counts as a failure.
        return QApplication::focusWidget() == widget;
    }

    // Presses a key on the window, as the keyboard does.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The key goes to the QWindow and not to a chosen widget, so Qt's own shortcut handling
        // and focus decide where it ends up, which is the very thing under test.
        QTest::keyClick(window.windowHandle(), key, modifiers);
    }

    // The order of these members matters. They are built as declared, so dir exists when path is
    // made inside it and path is ready before the window. Destruction runs backwards, so the
    // window is gone before the directory is deleted.
    QTemporaryDir dir;
    QString path;
    MainWindow window;
    LibraryModule *module = nullptr;
    QStringList triggered;
};

// One key press of the table; the name is joined to the field's name to form the row's tag, as in
// "Title, E (loupe)".
struct KeyRow
{
    const char *name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

// Keys a field types or moves with, each also a window or Library shortcut.
const KeyRow kFieldKeys[] = {
    {"T (tool bar)", Qt::Key_T, Qt::NoModifier},
    {"6 (red label)", Qt::Key_6, Qt::NoModifier},
    {"9 (blue label)", Qt::Key_9, Qt::NoModifier},
    {"0 (no rating)", Qt::Key_0, Qt::NoModifier},
    {"Shift+3 (rate and move on)", Qt::Key_3, Qt::ShiftModifier},
    {"] (raise rating)", Qt::Key_BracketRight, Qt::NoModifier},
    {"P (flag)", Qt::Key_P, Qt::NoModifier},
    {"X (reject)", Qt::Key_X, Qt::NoModifier},
    {"E (loupe)", Qt::Key_E, Qt::NoModifier},
    {"D (Develop)", Qt::Key_D, Qt::NoModifier},
    {"F (full screen)", Qt::Key_F, Qt::NoModifier},
    {"L (lights out)", Qt::Key_L, Qt::NoModifier},
    {"Tab (side panels)", Qt::Key_Tab, Qt::NoModifier},
    {"Shift+Tab (all panels)", Qt::Key_Backtab, Qt::ShiftModifier},
    {"Delete (remove photo)", Qt::Key_Delete, Qt::NoModifier},
    {"Backspace", Qt::Key_Backspace, Qt::NoModifier},
    {"Left", Qt::Key_Left, Qt::NoModifier},
    {"Down", Qt::Key_Down, Qt::NoModifier},
    {"Home", Qt::Key_Home, Qt::NoModifier},
    {"Return", Qt::Key_Return, Qt::NoModifier},
    {"Escape", Qt::Key_Escape, Qt::NoModifier},
};

} // namespace

// The data-driven test shares one InputWindow across its rows to save building a window for each;
// the other tests build their own as a local variable.
class TestLibraryWindowInput : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // init() runs before each row too, so the shared window survives from row to row and is
        // dropped for any other test, which then has the focus to itself. The test is matched by
        // name: renaming it without changing this string would cost a new window per row.
        if (qstrcmp(QTest::currentTestFunction(), "fieldKeysRunNoShortcut") != 0)
            m_shared.reset();
        pk::test::useTestSettings();
    }

    // Five fields times 21 keys give 105 rows.
    void fieldKeysRunNoShortcut_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        for (const char *field : {"Title", "Caption", "Copyright", "Keywording", "Keyword List filter"}) {
            for (const KeyRow &row : kFieldKeys) {
                QTest::addRow("%s, %s", field, row.name)
                    << QString::fromLatin1(field) << row.key << row.modifiers;
            }
        }
    }

    void fieldKeysRunNoShortcut()
    {
        QFETCH(QString, field);
        QFETCH(Qt::Key, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        // One window serves the rows: each row checks that nothing about it
        // changed, so a stray shortcut fails the row it came from, and the
        // next row starts on a new window.
        if (!m_shared || !m_sharedClean) {
            // The old window is destroyed first; assigning the new one directly would keep both
            // alive while the new one is being set up.
            m_shared.reset();
            m_shared = std::make_unique<InputWindow>();
            QVERIFY(m_shared->selectFirst());
        }
        // Set before the checks, because a failing QVERIFY or QCOMPARE returns at once. Only a row
        // that reaches its last line sets the flag back to true.
        m_sharedClean = false;
        InputWindow &w = *m_shared;
        w.triggered.clear();
        QWidget *target = w.field(field);
        QVERIFY(target);
        // Characters typed by earlier rows would otherwise pile up in the shared window's fields.
        if (auto *line = qobject_cast<QLineEdit *>(target))
            line->clear();
        else if (auto *plain = qobject_cast<QPlainTextEdit *>(target))
            plain->clear();
        QVERIFY(w.clickInto(target));
        // Taken after the click, so that anything the click itself does is not blamed on the key.
        const WindowState before = w.state();
        KeyArrivals arrivals(target, key);

        w.press(key, modifiers);

        // Exactly one press has to reach the target: 0 means that something else took the key.
        QCOMPARE(arrivals.count, 1);
        QCOMPARE(w.triggered, QStringList());
        // Also catches a change made without a registered action, for instance by a key handler of
        // the window or of a panel.
        QVERIFY(w.state() == before);
        m_sharedClean = true;
    }

    // Needed when the shared rows are the last to run, for example when that test is started
    // alone: no further init() comes to drop the window.
    void cleanupTestCase() { m_shared.reset(); }

    void tabWalksTheMetadataFields()
    {
        InputWindow w;
        QVERIFY(w.selectFirst());
        QWidget *title = w.field(QStringLiteral("Title"));
        QWidget *caption = w.field(QStringLiteral("Caption"));
        QWidget *copyright = w.field(QStringLiteral("Copyright"));
        QVERIFY(w.clickInto(title));
        const WindowState before = w.state();

        w.press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), caption);
        // A QPlainTextEdit inserts a tab character by default, so this step passes only if the
        // Caption gives Tab up to the focus chain.
        w.press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), copyright);
        // Qt reports Shift+Tab as Key_Backtab with Shift still held, so both are sent.
        w.press(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), caption);
        w.press(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), title);

        QCOMPARE(w.triggered, QStringList());
        QVERIFY(w.state() == before);
        // Equal states would also pass with panels that were closed from the start; this makes
        // sure all four are open.
        for (int panel = 0; panel < 4; ++panel)
            QVERIFY(w.window.isPanelExpanded(panel));
    }

    void typedCopyrightStaysInTheField()
    {
        InputWindow w;
        QVERIFY(w.selectFirst());
        const PhotoIds ids = w.ids();
        auto *copyright = static_cast<QLineEdit *>(w.field(QStringLiteral("Copyright")));
        QVERIFY(w.clickInto(copyright));
        const WindowState before = w.state();

        // Sent one by one through the window, like real typing. The text contains T and e, which
        // are also the keys for the tool bar and the loupe in the table above.
        for (const char c : QByteArrayLiteral("(c) Tester"))
            QTest::keyClick(w.window.windowHandle(), c);
        QCOMPARE(copyright->text(), QStringLiteral("(c) Tester"));
        w.press(Qt::Key_Return);

        QTRY_COMPARE(w.core()->catalog()->photo(ids.at(0)).copyright, QStringLiteral("(c) Tester"));
        QCOMPARE(w.core()->catalog()->photo(ids.at(1)).copyright, QString());
        QCOMPARE(w.triggered, QStringList());
        QVERIFY(w.state() == before);
    }

    void commandKeysStillReachTheWindow()
    {
        InputWindow w;
        QVERIFY(w.selectFirst());
        QWidget *title = w.field(QStringLiteral("Title"));
        QVERIFY(w.clickInto(title));

        // Ctrl+L, which a line edit does not use, turns the filters on.
        w.press(Qt::Key_L, Qt::ControlModifier);
        QCOMPARE(w.triggered, QStringList({QStringLiteral("library.enableFilters")}));
        // F5 is no typing key: the top bar goes.
        QVERIFY(w.clickInto(title));
        w.press(Qt::Key_F5);
        // The list is not cleared in between, so F5 is the second entry. value(1) gives an empty
        // string instead of asserting if nothing was added.
        QCOMPARE(w.triggered.value(1), QStringLiteral("app.toggleTop"));
        QVERIFY(!w.window.isPanelExpanded(0));
        // Ctrl+A is the field's own: its text is selected, the photos are not.
        auto *edit = static_cast<QLineEdit *>(title);
        QVERIFY(w.clickInto(edit));
        // setText leaves nothing selected, so the selection found below can only come from Ctrl+A.
        edit->setText(QStringLiteral("Harbour at dawn"));
        w.press(Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(edit->selectedText(), QStringLiteral("Harbour at dawn"));
        // Selecting all photos would make this 5.
        QCOMPARE(w.core()->selectionModel()->selectedIds().size(), 1);
        QCOMPARE(w.triggered.size(), 2);
    }

    void wheelOverQuickDevelopScrollsThePanel()
    {
        InputWindow w;
        QVERIFY(w.selectFirst());
        pk::ui::PanelColumn *column = w.rightColumn();
        // A short panel, so that it has something to scroll.
        w.window.resize(1280, 520);
        // The scroll range follows the resize only once the layout has run, hence the wait.
        QTRY_VERIFY(column->verticalScrollBar()->maximum() > 0);
        column->verticalScrollBar()->setValue(0);
        auto *presets = w.window.findChild<QComboBox *>(QStringLiteral("quickPreset"));
        auto *balance = w.window.findChild<QComboBox *>(QStringLiteral("quickWhiteBalance"));
        QVERIFY(presets && balance);
        QVERIFY(presets->isVisible() && balance->isVisible());
        QVERIFY(w.clickInto(w.field(QStringLiteral("Title"))));
        // field() scrolled the panel to bring the Title into view, so the bar goes back to the
        // top. The focus stays in the Title, and the combo boxes are passed without having it.
        column->verticalScrollBar()->setValue(0);
        const WindowState before = w.state();
        const int preset = presets->currentIndex();
        const int mode = balance->currentIndex();

        for (QComboBox *combo : {presets, balance}) {
            // WheelFocus is the usual policy of a QComboBox. With it, turning the wheel over the
            // box would be enough to pull the focus out of the field.
            QVERIFY(combo->focusPolicy() != Qt::WheelFocus);
            column->verticalScrollBar()->setValue(0);
            QVERIFY(pk::test::turnWheel(combo, -2));
        }

        // The bar was put back to 0 before each turn, so a value above 0 comes from the turn just
        // made.
        QVERIFY(column->verticalScrollBar()->value() > 0);
        QCOMPARE(presets->currentIndex(), preset);
        QCOMPARE(balance->currentIndex(), mode);
        QVERIFY(w.state() == before);
        QCOMPARE(w.triggered, QStringList());
    }

    void noPanelValueTakesTheWheelFocus()
    {
        InputWindow w;
        QVERIFY(w.selectFirst());
        int guarded = 0;
        // Searches the whole window at every depth, so a guarded widget added to any panel later
        // is covered without a change here.
        const QList<QWidget *> widgets = w.window.findChildren<QWidget *>();
        for (QWidget *widget : widgets) {
            if (!widget->isVisible() || !pk::ui::WheelGuard::isGuarded(widget))
                continue;
            ++guarded;
            QVERIFY2(widget->focusPolicy() != Qt::WheelFocus, qPrintable(widget->objectName()));
        }
        // Without this the test would pass even if the loop had found no guarded widget at all.
        QVERIFY(guarded > 0);
    }

private:
    std::unique_ptr<InputWindow> m_shared;
    // True only between a shared row that passed and the start of the next one.
    bool m_sharedClean = false;
};

PK_TEST_CLASS(TestLibraryWindowInput)
#include "tst_librarywindowinput.moc"
