// Every dialog the real window opens, in each module: from the menu bar,
// from the module's buttons and their menus and from the context menus of
// its lists, file choosers included, and every dialog those dialogs open
// from their own buttons. The entries and buttons are found by the desktop's
// convention that a command whose name ends in an ellipsis asks something
// first; the dialogs are caught as they show, whichever code opened them.
// In each, every visible text field is clicked, given a name and left with
// Tab, Tab and the keys "3", "p", "7" and "g", which are shortcuts in the
// window behind. The dialog stays open with the keys, nothing is created or
// changed in a file chooser's folder, no photo's rating, flag or label
// changes in the catalog file, and Escape closes the dialog. A dialog or an
// entry added later is swept without a new test.
#include "realwindow.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <functional>
#include <utility>

using pk::test::CatalogWindow;
namespace xinput = pk::test::xinput;

namespace {

// What a text field is given before the Tabs: a name a file chooser would
// take for a file.
const QString kName = QStringLiteral("tabcat");

QString plain(QString text)
{
    return text.remove(QLatin1Char('&')).trimmed();
}

// A command that asks something first.
bool asksFirst(const QString &text)
{
    const QString name = plain(text);
    return name.endsWith(QChar(0x2026)) || name.endsWith(QLatin1String("..."));
}

QString describe(const QWidget *window)
{
    return QStringLiteral("%1 \"%2\"").arg(QLatin1String(window->metaObject()->className()), window->windowTitle());
}

// A folder's entries by name, each with its size and time, to tell whether
// anything in it was created or changed.
using FolderState = QMap<QString, QString>;

FolderState folderState(const QString &path)
{
    FolderState entries;
    const QFileInfoList infos =
        QDir(path).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &info : infos)
        entries.insert(info.fileName(),
                       QStringLiteral("%1 %2").arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch()));
    return entries;
}

// The entries of a menu of the menu bar and of its submenus, in menu order.
void collectEntries(QMenu *menu, QList<QPointer<QAction>> &entries)
{
    for (QAction *action : menu->actions()) {
        if (action->menu())
            collectEntries(action->menu(), entries);
        else if (!action->isSeparator())
            entries << action;
    }
}

QMenu *menuOf(QAbstractButton *button)
{
    if (auto *tool = qobject_cast<QToolButton *>(button))
        return tool->menu();
    if (auto *push = qobject_cast<QPushButton *>(button))
        return push->menu();
    return nullptr;
}

// Where a right-click on a widget with a context menu of its own lands: on
// a list's first item without children, shown first, else amid the widget.
QPoint contextPoint(QWidget *widget, QWidget **target)
{
    *target = widget;
    auto *view = qobject_cast<QAbstractItemView *>(widget);
    if (!view || !view->model())
        return widget->rect().center();
    *target = view->viewport();
    QModelIndex index = view->model()->index(0, 0);
    while (index.isValid() && view->model()->rowCount(index) > 0) {
        if (auto *tree = qobject_cast<QTreeView *>(view))
            tree->expand(index);
        index = view->model()->index(0, 0, index);
    }
    if (!index.isValid())
        return view->viewport()->rect().center();
    view->scrollTo(index);
    return view->visualRect(index).center();
}

// Catches every modal dialog that shows while it lives and sweeps it: its
// text fields, then the dialogs its own "…" buttons open, page by page of
// its pages and tabs, then Escape. A dialog of a class and title swept once
// (in this process) is only closed the next time. Popup menus that show are
// handed to the next menu step, or closed. Failures are collected; after
// the first, dialogs are only closed. GUI thread only.
class DialogSweep : public QObject
{
public:
    DialogSweep(CatalogWindow &w, const QString &module)
        : m_w(w)
        , m_module(module)
        , m_marks(pk::test::allMarksInFile(w.catalogPath()))
    {
        // Dialogs run as the program runs them.
        m_w->setDialogHandler({});
        qApp->installEventFilter(this);
    }
    ~DialogSweep() override
    {
        qApp->removeEventFilter(this);
        // The window's last questions (a backup at close) are not swept.
        m_w->setDialogHandler([](QDialog *) { return int(QDialog::Rejected); });
    }

    QStringList failures;
    // Every dialog that showed: class and title.
    QStringList shown;
    // The titles of every dialog shown while any sweep lived in this
    // process: a dialog swept in one module is only closed in the next, and
    // so are the dialogs it opens.
    static QSet<QString> &reached()
    {
        static QSet<QString> titles;
        return titles;
    }

    // Runs open, which may open dialogs and menus, and waits until every
    // window it opened is closed; then checks what a dialog must not have
    // touched.
    void run(const QString &what, const std::function<void()> &open)
    {
        if (!failures.isEmpty())
            return;
        m_what = what;
        open();
        if (!QTest::qWaitFor([] { return !QApplication::activeModalWidget() && !QApplication::activePopupWidget(); },
                             pk::test::kWaitMs))
            fail(QStringLiteral("a window it opened stays open"));
        const QString problem = checkWindow();
        if (!problem.isEmpty())
            fail(problem);
    }

    // How a popup menu is opened: open shows it, from its own event loop or
    // by a click that over receives (null: none to wait for).
    struct Opener
    {
        std::function<void()> open;
        QPointer<QWidget> over;
    };

    // The enabled "…" entries of the popup menu that opener shows (none
    // when it shows none); the menu is closed again.
    QStringList popupEntries(const Opener &opener)
    {
        QStringList entries;
        bool seen = false;
        m_onMenu = [&entries, &seen](QMenu *menu) {
            seen = true;
            for (QAction *action : menu->actions()) {
                if (!action->menu() && action->isVisible() && action->isEnabled() && asksFirst(action->text()))
                    entries << action->text();
            }
            menu->close();
        };
        opener.open();
        // A click's menu shows while the click is handled; the menu is up
        // once the pointer move after the click arrived.
        if (opener.over)
            pk::test::settle(opener.over);
        // Not every widget shows a menu: none is no fault.
        static_cast<void>(QTest::qWaitFor([&seen] { return seen; }, 300));
        m_onMenu = {};
        return entries;
    }

    // Opens the popup menu with opener and clicks its entry of that text,
    // as a user does; whatever the entry opens is swept meanwhile.
    void choosePopupEntry(const Opener &opener, const QString &entry)
    {
        bool chosen = false;
        m_onMenu = [entry, &chosen](QMenu *menu) {
            chosen = true;
            for (QAction *action : menu->actions()) {
                if (action->text() == entry) {
                    xinput::click(menu, menu->actionGeometry(action).center());
                    return;
                }
            }
            menu->close();
        };
        opener.open();
        if (!QTest::qWaitFor([&chosen] { return chosen && !QApplication::activePopupWidget(); }, pk::test::kWaitMs))
            fail(QStringLiteral("the menu with %1 did not open and close").arg(entry));
        m_onMenu = {};
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto *window = static_cast<QWidget *>(watched);
        if (!window->isWindow())
            return false;
        if (auto *menu = qobject_cast<QMenu *>(window)) {
            // Handled once it is up, from its own event loop.
            QPointer<QMenu> shownMenu = menu;
            std::function<void(QMenu *)> use = std::exchange(m_onMenu, {});
            QTimer::singleShot(0, this, [shownMenu, use] {
                if (!shownMenu)
                    return;
                if (use)
                    use(shownMenu);
                else
                    shownMenu->close();
            });
            return false;
        }
        auto *dialog = qobject_cast<QDialog *>(window);
        if (!dialog || !dialog->isModal())
            return false;
        shown << describe(dialog);
        reached().insert(dialog->windowTitle());
        if (!m_typing.isEmpty())
            fail(QStringLiteral("the keys typed into %1 opened %2").arg(m_typing, describe(dialog)));
        QPointer<QDialog> opened = dialog;
        QTimer::singleShot(0, this, [this, opened] {
            if (opened && opened->isVisible())
                sweep(opened);
        });
        return false;
    }

private:
    static QSet<QString> &swept()
    {
        static QSet<QString> dialogs;
        return dialogs;
    }

    void fail(const QString &what)
    {
        failures << QStringLiteral("%1 (%2): %3").arg(m_what, m_module, what);
    }

    // What a dialog must have left as it was; empty when all is.
    QString checkWindow()
    {
        if (pk::test::allMarksInFile(m_w.catalogPath()) != m_marks)
            return QStringLiteral("a photo's rating, flag or label changed in the catalog file");
        if (!m_w->currentModule() || m_w->currentModule()->id() != m_module)
            return QStringLiteral("the module changed");
        for (auto known = m_folders.cbegin(); known != m_folders.cend(); ++known) {
            QStringList changed;
            const FolderState now = folderState(known.key());
            for (auto entry = now.cbegin(); entry != now.cend(); ++entry) {
                if (known.value().value(entry.key()) != entry.value())
                    changed << entry.key();
            }
            if (!changed.isEmpty())
                return QStringLiteral("in the chooser's folder %1, created or changed: %2")
                    .arg(known.key(), changed.join(QStringLiteral(", ")));
        }
        return QString();
    }

    void sweep(QDialog *dialog)
    {
        const QString name = describe(dialog);
        QPointer<QDialog> alive = dialog;
        if (!QTest::qWaitForWindowActive(dialog, pk::test::kWaitMs)) {
            fail(name + QStringLiteral(" was never the active window"));
            if (alive)
                alive->reject();
            return;
        }
        if (failures.isEmpty() && !swept().contains(name)) {
            swept().insert(name);
            if (auto *chooser = qobject_cast<QFileDialog *>(dialog)) {
                const QString folder = chooser->directory().absolutePath();
                if (!m_folders.contains(folder))
                    m_folders.insert(folder, folderState(folder));
            }
            sweepPages(dialog, name);
            // The dialog as the keys left it, for reviewers.
            if (alive && failures.isEmpty())
                pk::test::keepScreen(QStringLiteral("dialog ") + alive->windowTitle().remove(QLatin1Char('/')));
        }
        close(alive, name);
    }

    // The dialog's fields and "…" buttons as shown, then those of each page
    // of its pages and tabs in turn; then the pages first shown again.
    void sweepPages(QDialog *dialog, const QString &name)
    {
        QSet<const QWidget *> done;
        QSet<QPair<const QStackedWidget *, int>> shownPages;
        QList<QPair<QPointer<QStackedWidget>, int>> firstPages;
        QPointer<QDialog> alive = dialog;
        while (alive && failures.isEmpty() && sweepFields(alive, name, done)) {
            openNested(alive, name, done);
            QList<QStackedWidget *> stacks;
            for (QStackedWidget *stack : alive->findChildren<QStackedWidget *>()) {
                if (stack->window() == alive && stack->isVisible()) {
                    stacks << stack;
                    if (std::none_of(firstPages.cbegin(), firstPages.cend(),
                                     [stack](const auto &first) { return first.first == stack; }))
                        firstPages.append({stack, stack->currentIndex()});
                    shownPages.insert({stack, stack->currentIndex()});
                }
            }
            QStackedWidget *next = nullptr;
            int page = -1;
            for (QStackedWidget *stack : std::as_const(stacks)) {
                for (int i = 0; i < stack->count() && !next; ++i) {
                    if (!shownPages.contains({stack, i})) {
                        next = stack;
                        page = i;
                    }
                }
            }
            if (!next)
                break;
            next->setCurrentIndex(page);
            QCoreApplication::processEvents();
        }
        for (const auto &[stack, page] : std::as_const(firstPages)) {
            if (stack)
                stack->setCurrentIndex(page);
        }
    }

    // Every shown text field of the dialog not swept before: clicked,
    // named, left with Tab, Tab and typed into. False at the first fault.
    bool sweepFields(QDialog *dialog, const QString &name, QSet<const QWidget *> &done)
    {
        QList<QPointer<QWidget>> fields;
        for (QWidget *widget : dialog->findChildren<QWidget *>()) {
            if (widget->window() == dialog && pk::test::isClickableTextField(widget) && !done.contains(widget))
                fields << widget;
        }
        QPointer<QDialog> alive = dialog;
        for (const QPointer<QWidget> &field : std::as_const(fields)) {
            if (!alive || !field || !pk::test::isClickableTextField(field))
                continue;
            done.insert(field);
            const QString where = name + QStringLiteral(", ") + pk::test::widgetName(field);
            pk::test::scrollTo(field);
            if (!xinput::click(field)
                || !QTest::qWaitFor([&field] { return !field || field->hasFocus(); }, pk::test::kWaitMs) || !field) {
                fail(where + QStringLiteral(": a click gave it no focus"));
                return false;
            }
            m_typing = where;
            const bool typed =
                xinput::key(QStringLiteral("ctrl+a")) && xinput::type(kName) && pk::test::tabsAndShortcutKeys();
            // The keys are all in when the pointer moved after them arrives.
            const bool settled = alive && pk::test::settle(alive);
            m_typing.clear();
            // A window the keys opened is the fault already told.
            if (!failures.isEmpty())
                return false;
            QString problem;
            if (!typed || !settled)
                problem = QStringLiteral("the keys could not be sent");
            else if (!alive || !alive->isVisible() || alive->result() != 0)
                problem = QStringLiteral("the keys closed the dialog");
            else if (QApplication::activeModalWidget() != alive)
                problem = QStringLiteral("the keys went to another window");
            else if (!QApplication::focusWidget() || QApplication::focusWidget()->window() != alive)
                problem = QStringLiteral("the keys left the dialog");
            else
                problem = checkWindow();
            if (!problem.isEmpty()) {
                fail(where + QStringLiteral(": ") + problem);
                return false;
            }
        }
        return true;
    }

    // The dialogs the dialog opens from its own "…" buttons, each swept as
    // it shows.
    void openNested(QDialog *dialog, const QString &name, QSet<const QWidget *> &done)
    {
        QList<QPointer<QAbstractButton>> buttons;
        for (QAbstractButton *button : dialog->findChildren<QAbstractButton *>()) {
            if (button->window() == dialog && button->isVisible() && button->isEnabled() && asksFirst(button->text())
                && !done.contains(button))
                buttons << button;
        }
        QPointer<QDialog> alive = dialog;
        for (const QPointer<QAbstractButton> &button : std::as_const(buttons)) {
            if (!failures.isEmpty() || !alive || !button || !button->isVisible() || !button->isEnabled())
                continue;
            done.insert(button);
            const QString what = name + QStringLiteral(", ") + plain(button->text());
            button->click();
            if (!QTest::qWaitFor([&alive] { return !alive || QApplication::activeModalWidget() == alive; },
                                 pk::test::kWaitMs)
                || !alive || !alive->isVisible())
                fail(what + QStringLiteral(": the dialog it opened did not give the keys back"));
        }
    }

    // Escape, as a user closes a dialog; a field may take the first (a search
    // field empties itself first).
    void close(const QPointer<QDialog> &dialog, const QString &name)
    {
        for (int i = 0; i < 3 && dialog && dialog->isVisible(); ++i) {
            if (QApplication::activeModalWidget() == dialog)
                xinput::key(QStringLiteral("Escape"));
            static_cast<void>(QTest::qWaitFor([&dialog] { return !dialog || !dialog->isVisible(); }, 1000));
        }
        if (dialog && dialog->isVisible()) {
            fail(name + QStringLiteral(": Escape did not close it"));
            dialog->reject();
        }
    }

    CatalogWindow &m_w;
    QString m_module;
    QString m_marks;
    // The step that is running, for failure messages.
    QString m_what;
    // The field the keys are being typed into; a dialog that shows then is
    // one the keys opened.
    QString m_typing;
    std::function<void(QMenu *)> m_onMenu;
    // The file choosers' folders as they were when first shown.
    QMap<QString, FolderState> m_folders;
};

} // namespace

class TestDialogSweep : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // A file chooser whose start folder does not exist starts in the
        // working folder: a faulty chooser writes here, not in the build.
        QVERIFY(m_work.isValid());
        m_before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_work.path()));
    }
    void cleanupTestCase() { QDir::setCurrent(m_before); }

    void keysAfterTabsStayInEveryDialog_data() { pk::test::addModuleRows(); }

    void keysAfterTabsStayInEveryDialog()
    {
        QFETCH(QString, module);
        CatalogWindow w(3, 0);
        QVERIFY(w.isValid());
        QVERIFY(w.selectAll());
        QWidget *window = w.real().window();
        w->switchModule(module);
        QTRY_COMPARE(w->currentModule()->id(), module);
        pk::test::expandSections(window);
        QVERIFY(pk::test::settle(window));
        const QString before = pk::test::allMarksInFile(w.catalogPath());
        QVERIFY(!before.isEmpty());

        // Dialogs run as the program runs them, the file choosers too; the
        // window's message boxes are answered with their escape button.
        DialogSweep sweep(w, module);
        // The menu bar.
        QList<QPointer<QAction>> entries;
        for (QAction *menu : w->menuBar()->actions()) {
            if (menu->menu())
                collectEntries(menu->menu(), entries);
        }
        for (const QPointer<QAction> &entry : std::as_const(entries)) {
            if (entry && entry->isVisible() && entry->isEnabled() && asksFirst(entry->text()))
                sweep.run(QStringLiteral("menu entry ") + plain(entry->text()), [&entry] {
                    if (entry)
                        entry->trigger();
                });
        }
        // The module's buttons, and the entries of the menus they open.
        QList<QPointer<QAbstractButton>> buttons;
        for (QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
            if (button->window() == window)
                buttons << button;
        }
        for (const QPointer<QAbstractButton> &button : std::as_const(buttons)) {
            if (!button || !button->isVisible() || !button->isEnabled())
                continue;
            const QString name = pk::test::widgetName(button) + QLatin1Char(' ') + plain(button->text());
            if (menuOf(button)) {
                // Shown from the button's own event loop, as its click shows it.
                const DialogSweep::Opener opener{[&button] {
                                                     if (auto *tool = qobject_cast<QToolButton *>(button.data()))
                                                         tool->showMenu();
                                                     else if (auto *push = qobject_cast<QPushButton *>(button.data()))
                                                         push->showMenu();
                                                 },
                                                 nullptr};
                for (const QString &entry : sweep.popupEntries(opener))
                    sweep.run(QStringLiteral("button %1, entry %2").arg(name, plain(entry)),
                              [&] { sweep.choosePopupEntry(opener, entry); });
            } else if (asksFirst(button->text())) {
                sweep.run(QStringLiteral("button ") + name, [&button] {
                    if (button)
                        button->click();
                });
            }
        }
        // The context menus of the module's lists and other widgets.
        QList<QPointer<QWidget>> withMenus;
        for (QWidget *widget : window->findChildren<QWidget *>()) {
            if (widget->window() == window && widget->contextMenuPolicy() == Qt::CustomContextMenu)
                withMenus << widget;
        }
        for (const QPointer<QWidget> &widget : std::as_const(withMenus)) {
            if (!widget || !widget->isVisible())
                continue;
            pk::test::scrollTo(widget);
            QWidget *target = nullptr;
            const QPoint at = contextPoint(widget, &target);
            const QPointer<QWidget> over = target;
            const DialogSweep::Opener opener{[over, at] {
                                                 if (over)
                                                     xinput::click(over, at, 3);
                                             },
                                             over};
            const QString name = pk::test::widgetName(widget);
            for (const QString &entry : sweep.popupEntries(opener))
                sweep.run(QStringLiteral("context menu of %1, entry %2").arg(name, plain(entry)),
                          [&] { sweep.choosePopupEntry(opener, entry); });
        }

        QVERIFY2(sweep.failures.isEmpty(), qPrintable(sweep.failures.join(QLatin1Char('\n'))));
        // The sweep reached what it must reach: the file choosers of the
        // window's own dialogs and of this module.
        QStringList choosers{QStringLiteral("New Catalog"),   QStringLiteral("Open Catalog"),
                             QStringLiteral("Import from Folder"), QStringLiteral("Import Files"),
                             QStringLiteral("Export Folder"), QStringLiteral("Pelkamor Vantrel")};
        if (module == QLatin1String("develop"))
            choosers << QStringLiteral("Import Presets") << QStringLiteral("Export Preset");
        if (module == QLatin1String("print"))
            choosers << QStringLiteral("Print to PDF File");
        for (const QString &title : std::as_const(choosers))
            QVERIFY2(DialogSweep::reached().contains(title),
                     qPrintable(title + QStringLiteral(" was not reached; shown: ") + sweep.shown.join(QStringLiteral(", "))));
        QCOMPARE(pk::test::allMarksInFile(w.catalogPath()), before);
        QCOMPARE(w->currentModule()->id(), module);
    }
private:
    QTemporaryDir m_work;
    QString m_before;
};

PK_TEST_CLASS(TestDialogSweep)
#include "tst_dialogsweep.moc"
