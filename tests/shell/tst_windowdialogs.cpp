// The window's dialogs on their own, under a plain widget with a real
// shortcut registry and real catalogs: every question goes to the installed
// handlers, and what the window must do (a toast, a module, preferences, the
// export actions) is asked for by signals, in the order the work needs it.
#include "shellfixture.h"
#include "testmain.h"

#include "services/exportservice.h"
#include "services/exportsettings.h"
#include "services/workspace.h"
#include "ui/shell/apppreferences.h"
#include "ui/shell/messagebox.h"
#include "ui/shell/shortcutregistry.h"
#include "ui/shell/windowdialogs.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QUrl>

using pk::ui::MessageBoxSpec;
using pk::ui::WindowDialogs;

namespace {

// The dialogs' part under a plain widget, with what it asks for recorded as
// "<signal>:<argument>" in order.
struct DialogsAlone
{
    QWidget window;
    pk::ui::AppPreferences preferences;
    pk::ui::ShortcutRegistry *registry = new pk::ui::ShortcutRegistry(&window);
    WindowDialogs dialogs{window, preferences, *registry};
    QStringList asked;
    QList<MessageBoxSpec> boxes;

    DialogsAlone()
    {
        QObject::connect(&dialogs, &WindowDialogs::toastRequested, &window,
                         [this](const QString &text) { asked << QStringLiteral("toast:") + text; });
        QObject::connect(&dialogs, &WindowDialogs::moduleRequested, &window,
                         [this](const QString &id) { asked << QStringLiteral("module:") + id; });
        QObject::connect(&dialogs, &WindowDialogs::exportStateChanged, &window,
                         [this] { asked << QStringLiteral("exportState"); });
        dialogs.setMessageBoxHandler([this](const MessageBoxSpec &spec) {
            boxes << spec;
            return pk::ui::escapeIndex(spec);
        });
    }
};

} // namespace

class TestWindowDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyQuestionGoesToTheHandlers()
    {
        pk::test::ShellEnvironment env;
        DialogsAlone alone;
        MessageBoxSpec spec;
        spec.objectName = QStringLiteral("probe");
        spec.buttons = {QStringLiteral("A"), QStringLiteral("B")};
        QCOMPARE(alone.dialogs.messageBox(spec), 1);
        QCOMPARE(alone.boxes.size(), 1);
        QDialog *ran = nullptr;
        alone.dialogs.setDialogHandler([&ran](QDialog *dialog) {
            ran = dialog;
            return int(QDialog::Accepted);
        });
        QDialog dialog;
        QCOMPARE(alone.dialogs.execDialog(&dialog), int(QDialog::Accepted));
        QCOMPARE(ran, &dialog);
        QCOMPARE(alone.dialogs.execDialog(nullptr), int(QDialog::Rejected));
        QList<QUrl> opened;
        alone.dialogs.setUrlHandler([&opened](const QUrl &url) { opened << url; });
        alone.dialogs.openExternalUrl(QUrl(QStringLiteral("https://example.org/")));
        QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("https://example.org/"))});
    }

    // The workspace is the one the catalog's part hands over; without one the
    // entry points only ask for a toast.
    void theWorkspaceIsTheOneHandedOver()
    {
        pk::test::ShellEnvironment env;
        std::unique_ptr<pk::services::Workspace> workspace =
            pk::services::Workspace::create(env.path(QStringLiteral("Dialogs.pkcat")));
        QVERIFY(workspace);
        DialogsAlone alone;
        alone.dialogs.showImportDialog({});
        alone.dialogs.showCatalogSettings();
        QVERIFY(alone.dialogs.photosToExport().isEmpty());
        QCOMPARE(alone.asked, (QStringList{QStringLiteral("toast:Open a catalog before importing photos"),
                                           QStringLiteral("toast:No catalog is open")}));

        alone.asked.clear();
        alone.dialogs.setWorkspace(workspace.get());
        QVERIFY(alone.dialogs.photosToExport().isEmpty());
        QCOMPARE(alone.asked, QStringList{QStringLiteral("toast:Select the photos to export first")});
        // Settings that cannot be used are a warning box, and nothing starts.
        alone.asked.clear();
        pk::services::ExportSettings settings;
        settings.destination = pk::services::ExportSettings::DestinationFolder;
        settings.folder.clear();
        QVERIFY(!settings.validate().isEmpty());
        QVERIFY(!alone.dialogs.runExport({1}, {settings}));
        QCOMPARE(alone.boxes.size(), 1);
        QCOMPARE(alone.boxes.first().objectName, QStringLiteral("exportInvalid"));
        QVERIFY(alone.asked.isEmpty());

        alone.dialogs.setWorkspace(nullptr);
        alone.dialogs.showCatalogSettings();
        QCOMPARE(alone.asked, QStringList{QStringLiteral("toast:No catalog is open")});
        workspace->close(false);
    }

    // An export's report first lets the export actions follow, then shows
    // its toast.
    void anExportReportAsksForTheActionsFirst()
    {
        pk::test::ShellEnvironment env;
        DialogsAlone alone;
        pk::services::ExportReport report;
        report.exported = {{1, QStringLiteral("a.jpg"), 0}, {2, QStringLiteral("b.jpg"), 0}};
        alone.dialogs.showExportReport(report);
        QCOMPARE(alone.asked, (QStringList{QStringLiteral("exportState"), QStringLiteral("toast:2 photos exported")}));
    }

    void appliedPreferencesAreHandedOn()
    {
        pk::test::ShellEnvironment env;
        DialogsAlone alone;
        QList<int> qualities;
        QObject::connect(&alone.dialogs, &WindowDialogs::preferencesApplied, &alone.window,
                         [&qualities](const pk::ui::AppPreferences &applied) { qualities << applied.previewQuality; });
        alone.dialogs.setDialogHandler([](QDialog *dialog) {
            auto *quality = dialog->findChild<QComboBox *>(QStringLiteral("prefs.previewQuality"));
            quality->setCurrentIndex(quality->findData(70));
            dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Apply)->click();
            return int(QDialog::Rejected);
        });
        alone.dialogs.showPreferences();
        QCOMPARE(qualities, QList<int>{70});
    }
};

PK_TEST_CLASS(TestWindowDialogs)
#include "tst_windowdialogs.moc"
