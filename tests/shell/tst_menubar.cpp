// The real window's whole menu bar, with the window program's module table,
// compared line by line with the golden file tests/data/shell/menubar.txt:
// every entry's path, object name, shortcuts and scope, and every key that
// more than one action holds. A change to a menu shows as a change to that
// file, which a reviewer reads instead of the code that builds the menus.
#include "menubarfile.h"
#include "moduletable.h"
#include "shellfixture.h"
#include "testmain.h"

#include "ui/shell/mainwindow.h"
#include "ui/shell/shortcutregistry.h"

#include <QAction>
#include <QFile>
#include <QKeySequence>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

namespace {

QString keysText(const QList<QKeySequence> &keys)
{
    QStringList texts;
    for (const QKeySequence &key : keys)
        texts << key.toString(QKeySequence::PortableText);
    return texts.join(QStringLiteral("; "));
}

// One line an entry: "path | object name | shortcuts | scope", a separator
// as "path > --", a submenu as "path >" (and its object name, when it has
// one) before its entries.
void describeMenu(const QMenu *menu, const QString &path, const pk::ui::ShortcutRegistry *registry,
                  QStringList *lines, QMap<QString, QStringList> *holders)
{
    for (const QAction *entry : menu->actions()) {
        if (entry->isSeparator()) {
            *lines << path + QStringLiteral(" > --");
            continue;
        }
        const QString here = path + QStringLiteral(" > ") + entry->text();
        if (entry->menu()) {
            const QString name = entry->menu()->objectName();
            *lines << here + QStringLiteral(" >") + (name.isEmpty() ? QString() : QStringLiteral(" | ") + name);
            describeMenu(entry->menu(), here, registry, lines, holders);
            continue;
        }
        const pk::ui::ShortcutRegistry::Entry *registered = registry->find(entry->objectName());
        const QString scope = !registered ? QStringLiteral("-")
                              : registered->scope.isEmpty() ? QStringLiteral("window")
                                                            : registered->scope;
        *lines << QStringList{here, entry->objectName(), keysText(entry->shortcuts()), scope}.join(
            QStringLiteral(" | "));
        for (const QKeySequence &key : entry->shortcuts())
            (*holders)[key.toString(QKeySequence::PortableText)]
                << QStringLiteral("%1 (%2)").arg(entry->objectName(), scope);
    }
}

QStringList describeMenuBar(const pk::ui::MainWindow &window)
{
    QStringList lines;
    QMap<QString, QStringList> holders;
    for (const QAction *top : window.menuBar()->actions()) {
        lines << top->text() + QStringLiteral(" | ") + top->menu()->objectName();
        describeMenu(top->menu(), top->text(), window.shortcutRegistry(), &lines, &holders);
    }
    lines << QString() << QStringLiteral("# Keys that more than one action holds:");
    for (auto it = holders.cbegin(); it != holders.cend(); ++it) {
        if (it.value().size() > 1)
            lines << it.key() + QStringLiteral(" | ") + it.value().join(QStringLiteral("; "));
    }
    return lines;
}

} // namespace

class TestMenuBar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void menuBarMatchesTheGoldenFile()
    {
        pk::test::ShellEnvironment env;
        pk::ui::MainWindow window(pk::app::moduleTable(), &pk::app::makeFilmstrip);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QStringList actual = describeMenuBar(window);
        const QStringList golden = pk::test::menuBarFileLines();
        // ORLENTA_MENUBAR_OUT names a file to receive the whole new text, to
        // read against the golden file when they differ.
        if (qEnvironmentVariableIsSet("ORLENTA_MENUBAR_OUT")) {
            QFile out(qEnvironmentVariable("ORLENTA_MENUBAR_OUT"));
            if (out.open(QIODevice::WriteOnly | QIODevice::Text))
                out.write(actual.join(QLatin1Char('\n')).toUtf8() + '\n');
        }
        QVERIFY2(!golden.isEmpty(), qPrintable(pk::test::menuBarFilePath()));
        for (int i = 0; i < qMin(actual.size(), golden.size()); ++i)
            QCOMPARE(actual.at(i), golden.at(i));
        QCOMPARE(actual.size(), golden.size());
    }
};

PK_TEST_CLASS(TestMenuBar)
#include "tst_menubar.moc"
