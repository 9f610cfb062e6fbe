// The action builder every module declares its actions with, and how the
// window scopes a module's actions: real QActions, a real main window with
// two modules whose actions come from builders.
#include "shellenvironment.h"
#include "shellfixture.h"
#include "testmain.h"

#include "ui/shell/actionbuilder.h"
#include "ui/shell/mainwindow.h"
#include "ui/shell/shortcutregistry.h"
#include "ui/shell/windowactions.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

using pk::test::ProbeLog;
using pk::test::ProbeModule;
using pk::ui::ActionBuilder;
using pk::ui::MainWindow;
using pk::ui::MenuContribution;
namespace menus = pk::ui::menus;

namespace {

// PortableText spells a key the same on each platform, so the result can be compared directly with
// the string lists in the test data. The order of the sequences is kept.
QStringList builderKeyTexts(const QList<QKeySequence> &sequences)
{
    QStringList texts;
    for (const QKeySequence &sequence : sequences)
        texts << sequence.toString(QKeySequence::PortableText);
    return texts;
}

// A probe module whose one local action "<id>.act" and one global action
// "<id>.everywhere" come from its builder, in the menu "Tools".
class BuilderModule : public ProbeModule
{
public:
    // The member list passes the module itself as owner of the actions and the id plus a dot as
    // prefix. With id "alpha" the short id "act" therefore becomes the name "alpha.act".
    BuilderModule(const QString &id, ProbeLog *log, QObject *parent)
        : ProbeModule(id, log, {}, parent)
        , m_actions(this, id + QLatin1Char('.'))
    {
        // The two declarations differ only in the closing global() call, so a difference in how
        // the window treats them comes from that call. The text is also the last part of the menu
        // path, which groupScoping checks as "Tools > alpha act".
        m_actions.add(QStringLiteral("act"), id + QStringLiteral(" act")).menu(menus::Tools);
        m_actions.add(QStringLiteral("everywhere"), id + QStringLiteral(" everywhere")).menu(menus::Tools).global();
    }
    QList<MenuContribution> menuContributions() override { return m_actions.contributions(); }
    // Lookup takes the short id, since the builder puts its own prefix in front. An id that was
    // not declared gives null.
    QAction *local() const { return m_actions.action(QStringLiteral("act")); }
    QAction *global() const { return m_actions.action(QStringLiteral("everywhere")); }

private:
    // Kept as a member because the accessors and menuContributions() ask it again long after the
    // constructor has run.
    ActionBuilder m_actions;
};

// The factory copies the id but holds the log by pointer, so the log has to outlive the modules
// made from this row. The window is passed on as the module's parent.
pk::ui::ModuleRow builderRow(const QString &id, ProbeLog *log)
{
    return {id, id, [id, log](MainWindow *window) -> pk::ui::IModule * { return new BuilderModule(id, log, window); }};
}

// Gives null both for an unknown id and for a module of another type, so a caller must check the
// result before using it.
BuilderModule *builderModule(MainWindow &window, const QString &id)
{
    return dynamic_cast<BuilderModule *>(window.moduleById(id));
}

} // namespace

// The first tests drive a builder alone, with a plain QObject as owner. Only groupScoping builds a
// whole window, because holding actions back is the window's work and not the builder's. Each test
// makes its own objects, so the tests do not depend on their order.
class TestActionBuilder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void declaresAction_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("submenu");
        QTest::addColumn<QString>("objectName");

        // Both keys have to survive in this order. "Ctrl++" is the harder one, as the plus sign is
        // both the separator and the key.
        QTest::newRow("prefixed, two keys, top level")
            << "library." << "zoomIn" << QStringList{"Ctrl+=", "Ctrl++"} << QString(menus::View) << QString()
            << "library.zoomIn";
        // An empty prefix adds nothing, so an id that already contains a dot is kept whole as the
        // object name.
        QTest::newRow("no prefix, in a submenu")
            << QString() << "develop.flagPick" << QStringList{"P"} << QString(menus::Photo) << "Set Flag"
            << "develop.flagPick";
        // A comma also separates the chords of a multi-key sequence in Qt's text form, so the last
        // key must still be read as one key press.
        QTest::newRow("keys that name punctuation")
            << "print." << "nudge" << QStringList{"\\", "Shift+[", "Ctrl+Alt+,"} << QString(menus::Print)
            << QString() << "print.nudge";
        // An empty key list must leave the action with no shortcuts at all, not with one empty
        // sequence.
        QTest::newRow("no shortcut") << "slideshow." << "exportPdf" << QStringList() << QString(menus::Play)
                                     << QString() << "slideshow.exportPdf";
    }
    void declaresAction()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, id);
        QFETCH(QStringList, keys);
        QFETCH(QString, menu);
        QFETCH(QString, submenu);
        QFETCH(QString, objectName);

        // Declared before the builder and so destroyed after it. The actions are children of this
        // object and live until it goes.
        QObject owner;
        ActionBuilder builder(&owner, prefix);
        int triggered = 0;
        // The chain converts to a plain QAction pointer at its end. The handler counts through a
        // reference, so the counter must exist for as long as the action can be triggered.
        QAction *action = builder.add(id, QStringLiteral("Text"))
                              .keys(keys)
                              .menu(menu, submenu)
                              .onTriggered([&triggered] { ++triggered; });
        QVERIFY(action);
        QCOMPARE(action->parent(), &owner);
        QCOMPARE(action->objectName(), objectName);
        QCOMPARE(action->text(), QStringLiteral("Text"));
        // The texts go through QKeySequence and back, so a key that was misread, dropped or
        // reordered shows up as a different list.
        QCOMPARE(builderKeyTexts(action->shortcuts()), keys);
        for (const QKeySequence &sequence : action->shortcuts())
            QVERIFY(!sequence.isEmpty());
        // This is the context when context() is not called; declaresTheRest sets another one.
        QCOMPARE(action->shortcutContext(), Qt::WindowShortcut);
        // Only a global action carries the property at all.
        QVERIFY(!action->property("global").isValid());

        // action() takes the id without prefix, while named() and byName() take the full name:
        // "zoomIn" against "library.zoomIn" in the first row.
        QCOMPARE(builder.action(id), action);
        QCOMPARE(builder.named(objectName), action);
        QCOMPARE(builder.byName().value(objectName), action);
        QCOMPARE(builder.names(), QStringList{objectName});
        QCOMPARE(builder.contributions().size(), 1);
        QCOMPARE(builder.contributions().first().menu, menu);
        QCOMPARE(builder.contributions().first().submenu, submenu);
        QCOMPARE(builder.contributions().first().action, action);

        // The handler runs inside trigger(), so the count can be read right after it without an
        // event loop.
        action->trigger();
        QCOMPARE(triggered, 1);
    }

    void declaresTheRest()
    {
        QObject owner;
        ActionBuilder builder(&owner, QStringLiteral("m."));
        QList<bool> toggles;
        QAction *first = builder.add(QStringLiteral("first"), QStringLiteral("First")).menu(menus::Edit);
        // A separator takes its own entry in the contribution list, between its neighbours, with a
        // null action. The order of the calls is therefore the order in the menu list.
        builder.addSeparator(menus::Edit);
        // checkable(true) makes the action checkable and sets it checked at once. That first state
        // is not reported to the handler: the list of toggles holds only the two triggers at the
        // end.
        QAction *check = builder.add(QStringLiteral("check"), QStringLiteral("Check"))
                             .menu(menus::Edit, QStringLiteral("Sub"))
                             .checkable(true)
                             .context(Qt::WidgetWithChildrenShortcut)
                             .toolTip(QStringLiteral("Tip"))
                             .global()
                             .onToggled([&toggles](bool on) { toggles << on; });
        builder.addSeparator(menus::Edit, QStringLiteral("Sub"));
        // Declared without menu place: no contribution.
        QAction *hidden = builder.add(QStringLiteral("hidden"), QStringLiteral("Hidden"));

        // Three names but four contributions: separators have no name, and the action without a
        // menu place has no contribution. The list is first, separator, check, separator.
        QCOMPARE(builder.names(), (QStringList{"m.first", "m.check", "m.hidden"}));
        const QList<MenuContribution> &list = builder.contributions();
        QCOMPARE(list.size(), 4);
        QCOMPARE(list.at(0).action, first);
        QCOMPARE(list.at(1).action, nullptr);
        QCOMPARE(list.at(1).menu, QString(menus::Edit));
        QCOMPARE(list.at(1).submenu, QString());
        QCOMPARE(list.at(2).action, check);
        QCOMPARE(list.at(3).action, nullptr);
        QCOMPARE(list.at(3).submenu, QStringLiteral("Sub"));
        QVERIFY(check->isCheckable());
        QVERIFY(check->isChecked());
        QCOMPARE(check->shortcutContext(), Qt::WidgetWithChildrenShortcut);
        QCOMPARE(check->toolTip(), QStringLiteral("Tip"));
        QCOMPARE(check->property("global").toBool(), true);
        QVERIFY(!first->property("global").isValid());
        QCOMPARE(builder.action(QStringLiteral("hidden")), hidden);
        QCOMPARE(builder.action(QStringLiteral("missing")), nullptr);

        // The action starts checked, so the first trigger reports false and the second true.
        check->trigger();
        check->trigger();
        QCOMPARE(toggles, (QList<bool>{false, true}));
    }

    // The keys modules and the window place their actions with are the
    // standard menus, spelled once.
    void menuKeys()
    {
        // The list is compared as a whole, so the order of the menus counts as well as their
        // names.
        const QStringList keys{menus::File,    menus::Edit,  menus::Library, menus::Photo,
                               menus::Metadata, menus::Develop, menus::Settings, menus::Print,
                               menus::Play,    menus::Tools, menus::View};
        QCOMPARE(pk::ui::standardMenuOrder(), keys);
        // Window and Help are not part of the standard order but still need a title.
        for (const QString &key : keys + QStringList{menus::Window, menus::Help}) {
            // The title must differ from its key, which proves that it carries a mnemonic. The
            // next check alone would also pass for a title without an ampersand.
            QVERIFY2(pk::ui::menuTitle(key) != key, qPrintable(key));
            QCOMPARE(pk::ui::menuTitle(key).remove(QLatin1Char('&')), key);
        }
    }

    // A module's local actions work only while it is current; the enabled
    // state it gave an action stays its own across switches.
    void groupScoping_data()
    {
        QTest::addColumn<bool>("disableWhileCurrent");
        QTest::addColumn<bool>("disableWhileAway");
        QTest::addColumn<bool>("enableWhileAway");
        QTest::addColumn<bool>("enabledOnReturn");

        QTest::newRow("untouched action comes back enabled") << false << false << false << true;
        QTest::newRow("disabled while current stays disabled") << true << false << false << false;
        QTest::newRow("disabled while away stays disabled") << false << true << false << false;
        // Here the module disables its action first and enables it again while beta shows. The
        // wish is kept and takes effect only on return.
        QTest::newRow("enabled while away comes back enabled") << true << false << true << true;
    }
    void groupScoping()
    {
        QFETCH(bool, disableWhileCurrent);
        QFETCH(bool, disableWhileAway);
        QFETCH(bool, enableWhileAway);
        QFETCH(bool, enabledOnReturn);

        pk::test::ShellEnvironment env;
        ProbeLog log;
        // The first row becomes the current module, so alpha starts active and beta held back. The
        // environment and the log are declared earlier and outlive the window.
        MainWindow window({builderRow(QStringLiteral("alpha"), &log), builderRow(QStringLiteral("beta"), &log)});
        BuilderModule *alpha = builderModule(window, QStringLiteral("alpha"));
        BuilderModule *beta = builderModule(window, QStringLiteral("beta"));
        QVERIFY(alpha && beta);
        QCOMPARE(window.currentModule(), alpha);
        QCOMPARE(window.action(QStringLiteral("alpha.act")), alpha->local());
        // A local action is registered under its module's id, a global one under an empty scope.
        QCOMPARE(window.shortcutRegistry()->find(QStringLiteral("alpha.act"))->scope, QStringLiteral("alpha"));
        QCOMPARE(window.shortcutRegistry()->find(QStringLiteral("alpha.act"))->menuPath,
                 QStringLiteral("Tools > alpha act"));
        QCOMPARE(window.shortcutRegistry()->find(QStringLiteral("alpha.everywhere"))->scope, QString());

        QVERIFY(alpha->local()->isEnabled());
        QVERIFY(!beta->local()->isEnabled());
        QVERIFY(alpha->global()->isEnabled());
        QVERIFY(beta->global()->isEnabled());

        if (disableWhileCurrent)
            alpha->local()->setEnabled(false);
        window.switchModule(QStringLiteral("beta"));
        // Another module shows: alpha's actions are held back, beta's work.
        QVERIFY(!alpha->local()->isEnabled());
        QVERIFY(beta->local()->isEnabled());
        QVERIFY(alpha->global()->isEnabled());
        if (disableWhileAway)
            alpha->local()->setEnabled(false);
        if (enableWhileAway)
            alpha->local()->setEnabled(true);
        // Even a setEnabled(true) made while away must not make the action work before its module
        // is current again.
        QVERIFY(!alpha->local()->isEnabled());

        window.switchModule(QStringLiteral("alpha"));
        QCOMPARE(alpha->local()->isEnabled(), enabledOnReturn);
        QVERIFY(!beta->local()->isEnabled());
        QVERIFY(beta->global()->isEnabled());

        // Leaving and entering once more changes nothing.
        window.switchModule(QStringLiteral("beta"));
        // The second round catches a window that takes the disabled state it imposed itself for
        // the module's own wish: an untouched action would then stay disabled.
        window.switchModule(QStringLiteral("alpha"));
        QCOMPARE(alpha->local()->isEnabled(), enabledOnReturn);
    }
};

PK_TEST_CLASS(TestActionBuilder)
#include "tst_actionbuilder.moc"
