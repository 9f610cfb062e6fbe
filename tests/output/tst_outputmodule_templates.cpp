// The output module base's template operations: saving through the prompt,
// replacing, renaming, updating and deleting user templates, the built-ins,
// the failures shown over the preview, and the left column.
#include "testmain.h"

#include "outputmodulefixture.h"

#include "ui/output/templatebrowser.h"
#include "ui/widgets/panelsection.h"
#include "ui/widgets/toastoverlay.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QSignalSpy>
#include <QToolButton>
#include <QTreeWidget>

using namespace pk::ui;
using pk::test::OutputWorkspace;
using pk::test::TestOutputModule;

namespace {

// A file that cannot be opened and text that is not a JSON object both give an empty object, so a
// missing or broken template shows up as a failed value comparison in the caller rather than as a
// crash.
QJsonObject readJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The names of the template rows in tree order, groups as "[group]".
QStringList treeRows(const TemplateBrowser *browser)
{
    // The walk goes exactly two levels deep, groups and their rows. The brackets keep a group
    // apart from a template of the same name, and a group without rows would still appear, so
    // comparing the whole list also checks for stray groups.
    QStringList rows;
    const QTreeWidget *tree = browser->tree();
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        rows << QLatin1Char('[') + tree->topLevelItem(i)->text(0) + QLatin1Char(']');
        for (int j = 0; j < tree->topLevelItem(i)->childCount(); ++j)
            rows << tree->topLevelItem(i)->child(j)->text(0);
    }
    return rows;
}

// Searches the widget's descendants and returns null when there is no toast. The tests use that
// null as proof that nothing was reported over the preview.
ToastOverlay *toastOver(QWidget &widget)
{
    return widget.findChild<ToastOverlay *>();
}

} // namespace

class TestOutputModuleTemplates : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs without a context: the column, its section and the button have to exist before the
    // module is given a workspace.
    void theLeftColumn()
    {
        TestOutputModule module;
        QWidget *left = module.leftPanel();
        QVERIFY(left);
        QCOMPARE(left->objectName(), QStringLiteral("test.leftPanel"));
        auto *section = left->findChild<PanelSection *>();
        QVERIFY(section);
        QCOMPARE(section->title(), QStringLiteral("Template Browser"));
        QCOMPARE(section->stateKey(), QStringLiteral("templates"));
        QCOMPARE(section->content(), module.templateBrowser());
        auto *button = left->findChild<QToolButton *>(QStringLiteral("test.newTemplateButton"));
        QVERIFY(button);
        QVERIFY(button->autoRaise());
        QVERIFY(!button->icon().isNull());
        QCOMPARE(button->toolTip(), QStringLiteral("Save the current settings as a new template"));
        QVERIFY(!module.rightPanel());
        QVERIFY(!module.topBar());
        QVERIFY(!module.toolbar());
        QVERIFY(module.wantsFilmstrip());
        QVERIFY(module.menuContributions().isEmpty());
        QCOMPARE(module.object(), &module);

        // The short name "go" becomes the object name "test.go", with the same prefix as the panel
        // and the button. The empty key sequence must arrive as no shortcut, and the module as
        // parent means the action is deleted with it.
        QAction *action = module.createAction(QStringLiteral("go"), QStringLiteral("Go"), QKeySequence());
        QCOMPARE(action->objectName(), QStringLiteral("test.go"));
        QVERIFY(action->shortcut().isEmpty());
        QCOMPARE(action->parent(), &module);

        // The label starts without a parent. Being found below the column proves that the call
        // reparented it, so the column now owns and deletes it.
        auto *extra = new QLabel(QStringLiteral("extra"));
        module.addLeftPanelWidget(extra);
        QVERIFY(left->isAncestorOf(extra));
    }

    // Checks who owns the left column. It belongs to the module until another widget becomes its
    // parent, and from then on the module's destructor must leave it alone. QPointer turns null
    // when its widget is deleted, which makes both outcomes visible.
    void aColumnTheWindowAdoptedIsNotDeletedByTheModule()
    {
        // Declared outside the inner block so that it outlives the module; otherwise the column
        // would go down with its new parent and the check would say nothing.
        QWidget window;
        QPointer<QWidget> left;
        {
            TestOutputModule module;
            left = module.leftPanel();
            left->setParent(&window);
        }
        QVERIFY(left);
        // The opposite case: a column nobody adopted has to be deleted with the module, or it
        // would leak.
        QPointer<QWidget> orphan;
        {
            TestOutputModule module;
            orphan = module.leftPanel();
        }
        QVERIFY(!orphan);
    }

    // Follows one save from end to end: the button click asks for a name, the answer becomes a
    // file, a toast, the current id in module and browser and a new tree row, and the state is
    // written later by the save timer.
    void newTemplateSavesAFile()
    {
        OutputWorkspace ws;
        const QString folder = pk::test::freshTemplateFolder(ws);
        TestOutputModule module;
        module.setContext(ws.context());
        QStringList asked;
        // Stands in for the dialog, so the click returns at once with a fixed answer while the
        // offered title, label and default text are recorded for comparison.
        module.setPromptText([&asked](QWidget *, const QString &title, const QString &label, const QString &text) {
            asked << title << label << text;
            return QStringLiteral("Portraits");
        });
        module.setValue(12);
        module.note = QStringLiteral("not in templates");
        // Saving here clears the dirty flag left by the setup, so the dirty check further down can
        // be credited to the new template alone.
        module.saveState();

        auto *button = module.leftPanel()->findChild<QToolButton *>(QStringLiteral("test.newTemplateButton"));
        button->click();
        QCOMPARE(asked, (QStringList{QStringLiteral("New Template"), QStringLiteral("Template name:"),
                                     QStringLiteral("Untitled Template")}));
        // The path and the id are built from the same two parts: group "User Templates" and name
        // "Portraits" give "User Templates/Portraits.pktest" on disk and "user:User
        // Templates/Portraits" as id.
        const QString file = folder + QStringLiteral("/User Templates/Portraits.pktest");
        QVERIFY(QFileInfo::exists(file));
        const QJsonObject json = readJson(file);
        QCOMPARE(json.value(QStringLiteral("name")).toString(), QStringLiteral("Portraits"));
        QCOMPARE(json.value(QStringLiteral("group")).toString(), QStringLiteral("User Templates"));
        // The whole object is compared, not just the value, so a note that slipped into the
        // settings would fail here.
        QCOMPARE(json.value(QStringLiteral("settings")).toObject(),
                 (QJsonObject{{QStringLiteral("options"), QJsonObject{{QStringLiteral("value"), 12}}}}));
        QCOMPARE(ws.toasts, QStringList{QStringLiteral("Template “Portraits” saved")});
        QCOMPARE(module.currentTemplateId(), QStringLiteral("user:User Templates/Portraits"));
        QCOMPARE(module.templateBrowser()->currentTemplate(), QStringLiteral("user:User Templates/Portraits"));
        QCOMPARE(treeRows(module.templateBrowser()),
                 (QStringList{QStringLiteral("[Orlenta Templates]"), QStringLiteral("One"), QStringLiteral("Two"),
                              QStringLiteral("[User Templates]"), QStringLiteral("Portraits")}));
        QVERIFY(module.isStateDirty());
        // The stored state is read only after the timer has fired. The wait runs the event loop,
        // without which the timeout could not be delivered, and the template id has to be in the
        // stored state by the time it returns.
        QSignalSpy saved(&module.saveTimer(), &QTimer::timeout);
        QVERIFY(saved.wait(pk::test::kWaitMs));
        QCOMPARE(ws.storedState(QStringLiteral("test")).value(QStringLiteral("template")).toString(),
                 QStringLiteral("user:User Templates/Portraits"));

        // The same name again replaces the template.
        module.setValue(13);
        // The blanks around the name are trimmed before the id is formed, so "  Portraits " meets
        // the existing template. One entry in the group and 13 instead of 12 in the file show a
        // replacement, not a second copy.
        QCOMPARE(module.saveTemplate(QStringLiteral("  Portraits ")), QStringLiteral("user:User Templates/Portraits"));
        QCOMPARE(module.templateStore()->presetsInGroup(QStringLiteral("User Templates")).size(), 1);
        QCOMPARE(readJson(file).value(QStringLiteral("settings")).toObject().value(QStringLiteral("options"))
                     .toObject().value(QStringLiteral("value")).toInt(),
                 13);
    }

    // A null string is what a cancelled prompt returns. Three blanks are not empty as they stand,
    // so that row fails unless the name is trimmed before it is tested.
    void emptyNamesSaveNothing_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("cancelled") << QString();
        QTest::newRow("only blanks") << QStringLiteral("   ");
    }

    void emptyNamesSaveNothing()
    {
        QFETCH(QString, answer);
        OutputWorkspace ws;
        const QString folder = pk::test::freshTemplateFolder(ws);
        TestOutputModule module;
        module.setContext(ws.context());
        module.setPromptText([answer](QWidget *, const QString &, const QString &, const QString &) { return answer; });
        // Tries both ways in, the prompt and the direct call. Neither may leave a trace: no group
        // folder, no toast and no dirty state.
        module.newTemplate();
        QVERIFY(module.saveTemplate(answer).isEmpty());
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/User Templates")));
        QVERIFY(ws.toasts.isEmpty());
        QVERIFY(!module.isStateDirty());
    }

    void aFolderThatCannotBeWrittenIsReported()
    {
        OutputWorkspace ws;
        const QString folder = pk::test::freshTemplateFolder(ws);
        // Creates just the parent, because opening a file for writing does not create missing
        // directories. The template path itself must still be free, so that a plain file can take
        // its place and make creating the folder fail.
        QDir().mkpath(QFileInfo(folder).path());
        {
            QFile blocker(folder);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            blocker.write("a file where the folder would be");
        }
        TestOutputModule module;
        module.setContext(ws.context());
        module.setPromptText([](QWidget *, const QString &, const QString &, const QString &) {
            return QStringLiteral("Portraits");
        });
        module.newTemplate();
        // Success and failure take different routes: the workspace collects the toast of a
        // successful save, while a failure appears in an overlay on the preview.
        QVERIFY(ws.toasts.isEmpty());
        ToastOverlay *toast = toastOver(module.preview);
        QVERIFY(toast);
        QVERIFY2(toast->text().startsWith(QStringLiteral("The template could not be saved: ")),
                 qPrintable(toast->text()));
        // Text longer than the prefix means that a reason follows it. The reason itself is not
        // compared.
        QVERIFY(toast->text().size() > QStringLiteral("The template could not be saved: ").size());
        QCOMPARE(toast->kind(), 2);
        // A failed save must not make the template current or mark the state as changed, since
        // there is no file the id could refer to.
        QVERIFY(module.currentTemplateId().isEmpty());
        QVERIFY(!module.isStateDirty());
        // Takes the blocking file away, so that the path can become a folder again.
        QFile::remove(folder);
    }

    // Takes one user template through its whole life. Each request comes in as a signal of the
    // browser, as if the user had made it there, and the checks right after each emit rely on the
    // module handling it before the emit returns.
    void renameUpdateAndDelete()
    {
        OutputWorkspace ws;
        const QString folder = pk::test::freshTemplateFolder(ws);
        TestOutputModule module;
        module.setContext(ws.context());
        module.setValue(1);
        const QString id = module.saveTemplate(QStringLiteral("Portraits"));
        QVERIFY(!id.isEmpty());

        // Rename through the browser's request and the prompt.
        QStringList asked;
        module.setPromptText([&asked](QWidget *, const QString &title, const QString &label, const QString &text) {
            asked << title << label << text;
            return QStringLiteral("Faces");
        });
        Q_EMIT module.templateBrowser()->renameRequested(id);
        // The prompt is offered the present name, "Portraits", unlike a new template, which starts
        // from "Untitled Template".
        QCOMPARE(asked, (QStringList{QStringLiteral("Rename Template"), QStringLiteral("Template name:"),
                                     QStringLiteral("Portraits")}));
        // The id contains the name, so a rename changes the id as well. Module and browser must
        // both move to the new one, or they would point to a template that no longer exists.
        const QString renamed = QStringLiteral("user:User Templates/Faces");
        QCOMPARE(module.currentTemplateId(), renamed);
        QCOMPARE(module.templateBrowser()->currentTemplate(), renamed);
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/User Templates/Faces.pktest")));
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/User Templates/Portraits.pktest")));

        // Built-ins, unknown ids and blank names are left alone.
        QVERIFY(module.renameTemplate(QStringLiteral("builtin.test.one"), QStringLiteral("Mine")).isEmpty());
        QVERIFY(module.renameTemplate(QStringLiteral("user:User Templates/None"), QStringLiteral("Mine")).isEmpty());
        QVERIFY(module.renameTemplate(renamed, QStringLiteral("  ")).isEmpty());
        QVERIFY(!module.updateTemplate(QStringLiteral("builtin.test.one")));
        QVERIFY(!module.deleteTemplate(QStringLiteral("builtin.test.one")));
        // These refusals are silent. A toast is expected only when a permitted request fails in
        // the store, as in storeRefusalsAreShown.
        QVERIFY(!toastOver(module.preview));

        // Update writes the current settings into the template.
        module.setValue(44);
        // The file was saved with the value 1, so reading 44 afterwards proves that the update
        // took the module's present settings.
        Q_EMIT module.templateBrowser()->updateRequested(renamed);
        QCOMPARE(readJson(folder + QStringLiteral("/User Templates/Faces.pktest"))
                     .value(QStringLiteral("settings")).toObject().value(QStringLiteral("options")).toObject()
                     .value(QStringLiteral("value")).toInt(),
                 44);

        // Deleting the current template clears it and the selection.
        Q_EMIT module.templateBrowser()->deleteRequested(renamed);
        QVERIFY(module.currentTemplateId().isEmpty());
        QVERIFY(module.templateBrowser()->currentTemplate().isEmpty());
        QVERIFY(module.templateBrowser()->tree()->selectedItems().isEmpty());
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/User Templates/Faces.pktest")));
        // The stored state carries the current template's id, so once the id is cleared the state
        // has to be waiting for another save.
        QVERIFY(module.isStateDirty());
    }

    // Saving makes a template current, so after the two saves "Second" is the current one.
    // Applying "First" is needed before the deletion, or the test would repeat the case of
    // deleting the current template.
    void deletingAnotherTemplateKeepsTheCurrentOne()
    {
        OutputWorkspace ws;
        pk::test::freshTemplateFolder(ws);
        TestOutputModule module;
        module.setContext(ws.context());
        const QString first = module.saveTemplate(QStringLiteral("First"));
        const QString second = module.saveTemplate(QStringLiteral("Second"));
        QVERIFY(module.applyTemplate(first));
        QVERIFY(module.deleteTemplate(second));
        QCOMPARE(module.currentTemplateId(), first);
        QCOMPARE(module.templateBrowser()->currentTemplate(), first);
    }

    // One row for each operation that can fail in the store, with the opening words its message
    // must have.
    void storeRefusalsAreShown_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("message");
        QTest::newRow("rename onto another template's file")
            << QStringLiteral("rename") << QStringLiteral("The template could not be renamed: ");
        QTest::newRow("update of a file that became a folder")
            << QStringLiteral("update") << QStringLiteral("The template could not be updated: ");
        QTest::newRow("delete of a file that became a folder")
            << QStringLiteral("delete") << QStringLiteral("The template could not be deleted: ");
    }

    void storeRefusalsAreShown()
    {
        QFETCH(QString, operation);
        QFETCH(QString, message);
        OutputWorkspace ws;
        const QString folder = pk::test::freshTemplateFolder(ws);
        TestOutputModule module;
        module.setContext(ws.context());
        // "A-B" exists to be in the way: renaming "Other" to "A:B" asks for a different name that
        // leads to the same file, so comparing names alone would not catch the clash.
        const QString taken = module.saveTemplate(QStringLiteral("A-B"));
        const QString id = module.saveTemplate(QStringLiteral("Other"));
        QVERIFY(!taken.isEmpty() && !id.isEmpty());
        // Saving the two templates left the state dirty. It is cleaned here so that the final
        // check shows whether the refused operation touched it.
        module.saveState();
        const QString file = folder + QStringLiteral("/User Templates/Other.pktest");
        // Replaces the template's file with a folder that is not empty. Such a path can neither be
        // opened for writing nor removed as a file, so update and delete fail without relying on
        // file permissions.
        if (operation != QLatin1String("rename")) {
            QVERIFY(QFile::remove(file));
            QVERIFY(QDir().mkpath(file + QStringLiteral("/inside")));
        }
        bool done = true;
        if (operation == QLatin1String("rename"))
            done = !module.renameTemplate(id, QStringLiteral("A:B")).isEmpty();
        else if (operation == QLatin1String("update"))
            done = module.updateTemplate(id);
        else
            done = module.deleteTemplate(id);
        QVERIFY(!done);
        ToastOverlay *toast = toastOver(module.preview);
        QVERIFY(toast);
        QVERIFY2(toast->text().startsWith(message), qPrintable(toast->text()));
        QVERIFY(toast->text().size() > message.size());
        QCOMPARE(toast->kind(), 2);
        // "Other" was saved last and is therefore current. A refusal must keep it current, even
        // when its file could not be deleted.
        QCOMPARE(module.currentTemplateId(), id);
        QVERIFY(!module.isStateDirty());
        QVERIFY(ws.toasts.isEmpty());
    }

    // No context is set, so there is no workspace to take the toast. The plain note then falls
    // back to the overlay on the preview with kind 0, where the failures above have kind 2.
    void messagesWithoutToastOrPreview()
    {
        TestOutputModule module;
        module.showMessage(QStringLiteral("note"), false);
        ToastOverlay *toast = toastOver(module.preview);
        QVERIFY(toast);
        QCOMPARE(toast->text(), QStringLiteral("note"));
        QCOMPARE(toast->kind(), 0);

        TestOutputModule bare;
        // With the preview withheld as well, the message has nowhere to go. It must be dropped
        // without an overlay being created.
        bare.noPreview = true;
        bare.showMessage(QStringLiteral("lost"), true);
        QVERIFY(!toastOver(bare.preview));
    }

    void templateSettingsKeepOnlyTheTemplateKeys()
    {
        TestOutputModule module;
        // Sets the fields directly, with no context and no saving involved, to look at the filter
        // alone: the value appears under "options" and the note is left out.
        module.value = 5;
        module.note = QStringLiteral("n");
        QCOMPARE(module.templateSettings(),
                 (QJsonObject{{QStringLiteral("options"), QJsonObject{{QStringLiteral("value"), 5}}}}));
    }

    void corruptTemplateFilesAreSkipped()
    {
        OutputWorkspace ws;
        const QString folder = pk::test::freshTemplateFolder(ws);
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/User Templates")));
        QFile bad(folder + QStringLiteral("/User Templates/Broken.pktest"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("{ not json");
        // Closing flushes the text to disk before the module looks at the folder. The file has to
        // be there before setContext, after which the tree is expected to be complete.
        bad.close();
        TestOutputModule module;
        module.setContext(ws.context());
        // The unreadable file takes its group with it: a "[User Templates]" row without a usable
        // template must not appear either.
        QCOMPARE(treeRows(module.templateBrowser()),
                 (QStringList{QStringLiteral("[Orlenta Templates]"), QStringLiteral("One"), QStringLiteral("Two")}));
    }

    void clickingATemplateAppliesIt()
    {
        OutputWorkspace ws;
        pk::test::freshTemplateFolder(ws);
        TestOutputModule module;
        module.setContext(ws.context());
        QWidget *left = module.leftPanel();
        left->resize(260, 400);
        left->show();
        // The item's rectangle is meaningful only once the tree has been shown and laid out, so
        // the click has to wait for the window.
        QVERIFY(QTest::qWaitForWindowExposed(left));
        QTreeWidget *tree = module.templateBrowser()->tree();
        QTreeWidgetItem *two = tree->topLevelItem(0)->child(1);
        // visualItemRect answers in viewport coordinates, so the click goes to the viewport and
        // not to the tree, whose frame would shift the position. The row is "Two", the second
        // child of the first group.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(two).center());
        QCOMPARE(module.value, 2);
        QCOMPARE(module.currentTemplateId(), QStringLiteral("builtin.test.two"));
    }
};

PK_TEST_CLASS(TestOutputModuleTemplates)
#include "tst_outputmodule_templates.moc"
