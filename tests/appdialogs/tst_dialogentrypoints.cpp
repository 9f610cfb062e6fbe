// The main window's dialog entry points with the real application dialogs
// installed: imports started from an accepted import dialog, and the export
// paths (the dialog, the previous settings, a preset) through runExport with
// its checks and its question about existing files, on real catalogs,
// presets and files. Dialogs, boxes and folder prompts are answered through
// the window's handlers and the path prompt.
#include "testmain.h"

#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "services/exportservice.h"
#include "services/exportsettings.h"
#include "services/importservice.h"
#include "services/jsonpresetstore.h"
#include "services/presetstore.h"
#include "services/selectionmodel.h"
#include "services/workspace.h"
#include "ui/appdialogs/aboutdialog.h"
#include "ui/appdialogs/appdialogentrypoints.h"
#include "ui/appdialogs/catalogsettingsdialog.h"
#include "ui/appdialogs/exportdialog.h"
#include "ui/appdialogs/importdialog.h"
#include "ui/dialogs/pathprompt.h"
#include "ui/shell/appdialogrunners.h"
#include "ui/shell/imodule.h"
#include "ui/shell/mainwindow.h"
#include "ui/shell/messagebox.h"
#include "ui/shell/preferencesdialog.h"
#include "ui/shell/shortcuteditordialog.h"
#include "ui/widgets/toastoverlay.h"

#include <QAction>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using pk::services::ExportSettings;
using pk::ui::MainWindow;
using pk::ui::MessageBoxSpec;

namespace {

// A window over a new catalog with photo records whose files exist.
struct Window
{
    // Members are destroyed in reverse order, so with the folder declared first the window, and
    // the workspace it owns, are gone before the temporary folder and the catalog file in it are
    // removed.
    QTemporaryDir dir;
    MainWindow window{pk::ui::defaultModuleTable()};
    QList<MessageBoxSpec> boxes;
    QList<int> answers;  // one a box, in order; the escape button once used up
    QStringList dialogs; // class names of the dialogs run
    // Stands in for the user in a dialog; what it returns is passed back as the dialog's result.
    // While it is empty, a dialog is rejected as soon as it is run, which suits the tests that
    // only look at which dialog came up.
    std::function<int(QDialog *)> answerDialog;

    // Brings the window to a known state: no previous export settings, no export presets, a new
    // catalog, and handlers in place of boxes and dialogs. The handlers are set before show(), so
    // whatever the window asks from then on is recorded.
    Window()
    {
        // QSettings outlives a single window, so a value left by another test would make
        // hasPreviousSettings() true here. The destructor removes the same key again for whoever
        // comes next.
        QSettings().remove(QStringLiteral("export/previous"));
        std::unique_ptr<pk::services::Workspace> ws =
            pk::services::Workspace::create(dir.filePath(QStringLiteral("Trip.pkcat")));
        if (ws) {
            for (pk::services::JsonPresetStore *store : {ws->presetStore()->exportPresets()}) {
                // Presets saved by an earlier test would otherwise still be found. Deleting the
                // folder changes only the disk, so the reload is needed to bring the store's own
                // list in line with it.
                QDir(store->folder()).removeRecursively();
                store->reload();
            }
        }
        // The window takes ownership here and the local pointer is null afterwards; later code has
        // to go through ws().
        window.adoptWorkspace(std::move(ws));
        window.setMessageBoxHandler([this](const MessageBoxSpec &spec) {
            boxes << spec;
            // The box is recorded before it is answered, so a test can inspect one that nobody
            // planned for. With answers {0, 3} the first box gets 0, the second 3, and a third
            // would get the index of its escape button.
            return answers.isEmpty() ? pk::ui::escapeIndex(spec) : answers.takeFirst();
        });
        window.setDialogHandler([this](QDialog *dialog) {
            // The class name comes from the meta object, so it is the full name with namespaces,
            // such as "pk::ui::AboutDialog", and the tests compare against that form.
            dialogs << QString::fromLatin1(dialog->metaObject()->className());
            return answerDialog ? answerDialog(dialog) : int(QDialog::Rejected);
        });
        window.show();
    }
    ~Window()
    {
        QSettings().remove(QStringLiteral("export/previous"));
    }
    // The window owns the workspace, so the pointer must not be kept: it is null after
    // releaseWorkspace(), as acceptedAfterTheCatalogClosed shows.
    pk::services::Workspace *ws() const { return window.workspace(); }

    // Photo records with real JPEG files "IMG_0001.jpg"... in "photos",
    // all selected.
    pk::catalog::PhotoIds addPhotos(int count)
    {
        const QString folderPath = dir.filePath(QStringLiteral("photos"));
        QDir().mkpath(folderPath);
        const qint64 folder = ws()->catalog()->ensureFolder(folderPath);
        QList<pk::catalog::PhotoRecord> records;
        for (int i = 1; i <= count; ++i) {
            pk::catalog::PhotoRecord r;
            r.folderId = folder;
            // The number is padded with zeros to four digits, so 1 gives IMG_0001.jpg. Tests build
            // the names of existing and exported files by the same pattern, so both have to change
            // together.
            r.fileName = QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
            r.fileType = QStringLiteral("jpg");
            // Width and height have to match the image written below, since the record is filled
            // in by hand and not read from the file.
            r.width = 32;
            r.height = 24;
            QImage image(32, 24, QImage::Format_RGB32);
            image.fill(QColor(200, 40, 40));
            image.save(folderPath + QLatin1Char('/') + r.fileName, "JPEG");
            records.append(r);
        }
        const pk::catalog::PhotoIds ids = ws()->catalog()->addPhotos(records);
        // Needs a count of at least 1, because first() on an empty list is not allowed. The first
        // photo also becomes the active one of the selection.
        ws()->selectionModel()->setSelection(ids, ids.first());
        return ids;
    }

    // Sets only the folder and the quality and leaves the rest at the defaults, so a test states
    // just the fields it is about. An empty folder is allowed and is used both for invalid
    // settings and for a preset without a destination.
    ExportSettings settingsInto(const QString &folder) const
    {
        ExportSettings s;
        s.folder = folder;
        s.quality = 80;
        return s;
    }

    // Returns an empty string both when there is no overlay and when it is hidden, so comparing
    // with QString() means that no toast is showing at that moment.
    QString toast()
    {
        QWidget *center = window.findChild<QWidget *>(QStringLiteral("shell.center"));
        auto *overlay = center ? center->findChild<pk::ui::ToastOverlay *>(QStringLiteral("pkToastOverlay"),
                                                                          Qt::FindDirectChildrenOnly)
                               : nullptr;
        return overlay && overlay->isVisible() ? overlay->text() : QString();
    }

    // Listens only from the moment of the call, so it has to follow the start directly, before the
    // event loop runs. A signal emitted earlier would be missed and the wait would time out with
    // false.
    bool waitForExport()
    {
        QSignalSpy finished(ws()->exportService(), &pk::services::ExportService::exportFinished);
        return finished.wait(pk::test::kWaitMs);
    }
};

// Creates the parent folders as well. The three bytes written are not an image, so the file merely
// occupies a name that an export would want to use.
void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write("old");
}

// Reduces a file to a value that shows whether its bytes changed. A file that can't be opened
// gives an empty array, which differs from the hash of an existing but empty file.
QByteArray digest(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1)
                                          : QByteArray();
}

} // namespace

// Each test function builds its own Window, so no catalog or selection carries over. What is
// shared is static: the dialog runners, the volume lister, the path prompt handler and the
// previous export settings, and each of these has to be put back after use.
class TestDialogEntryPoints : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        pk::ui::installAppDialogs();
        // With a lister that finds no volumes, the import dialog doesn't depend on the cards and
        // drives of the machine running the tests.
        pk::ui::ImportDialog::setVolumeLister([] { return QList<pk::services::ImportVolume>(); });
    }
    // Both hooks live outside any window and would otherwise outlast this class, so they are reset
    // to empty ones.
    void cleanupTestCase()
    {
        pk::ui::setAppDialogRunners({});
        pk::ui::ImportDialog::setVolumeLister({});
    }

    void commandsRunTheirDialogs_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("dialog");
        QTest::newRow("preferences") << "preferences" << "pk::ui::PreferencesDialog";
        QTest::newRow("catalogSettings") << "catalogSettings" << "pk::ui::CatalogSettingsDialog";
        QTest::newRow("shortcuts") << "shortcuts" << "pk::ui::ShortcutEditorDialog";
        QTest::newRow("about") << "about" << "pk::ui::AboutDialog";
        QTest::newRow("import") << "import" << "pk::ui::ImportDialog";
        QTest::newRow("export") << "export" << "pk::ui::ExportDialog";
        // Only the first letter differs from the "about" row, and no dialog is expected: command
        // names are matched with regard to case.
        QTest::newRow("other case") << "About" << "";
    }
    void commandsRunTheirDialogs()
    {
        QFETCH(QString, command);
        QFETCH(QString, dialog);
        Window w;
        // Gives the export command a selected photo to work on; the other commands run under the
        // same conditions.
        w.addPhotos(1);
        w.window.runCommand(command);
        // An empty name in the row stands for no dialog at all, so it is turned into an empty list
        // and not into a list holding an empty string.
        QCOMPARE(w.dialogs, dialog.isEmpty() ? QStringList() : QStringList{dialog});
        QVERIFY(w.boxes.isEmpty());
    }

    void importStartsFromTheTickedCandidates_data()
    {
        QTest::addColumn<int>("files");
        QTest::addColumn<QString>("toast");
        QTest::newRow("three") << 3 << "Importing 3 photos...";
        // One file is a row of its own because the toast switches to the singular.
        QTest::newRow("one") << 1 << "Importing 1 photo...";
    }
    void importStartsFromTheTickedCandidates()
    {
        QFETCH(int, files);
        QFETCH(QString, toast);
        Window w;
        const QString source = w.dir.filePath(QStringLiteral("card"));
        QDir().mkpath(source);
        for (int i = 0; i < files; ++i) {
            QImage image(16, 16, QImage::Format_RGB32);
            image.fill(Qt::blue);
            // The files go into a folder outside the catalog's "photos", so none of them is known
            // to the catalog yet.
            QVERIFY(image.save(source + QStringLiteral("/P%1.png").arg(i), "PNG"));
        }
        // Leaves the library on purpose. Otherwise the later check for the library module would
        // hold even if starting an import didn't switch to it.
        w.window.switchModule(QStringLiteral("develop"));
        w.answerDialog = [files](QDialog *dialog) {
            auto *import = qobject_cast<pk::ui::ImportDialog *>(dialog);
            // The candidates may arrive after the dialog has opened, so the event loop runs until
            // as many are ticked as there are files. If that takes longer than kWaitMs the dialog
            // is rejected, no import starts, and the checks after it fail.
            if (!import || !QTest::qWaitFor([&] { return import->checkedCandidates().size() == files; },
                                            pk::test::kWaitMs))
                return int(QDialog::Rejected);
            return int(QDialog::Accepted);
        };
        w.window.showImportDialog({source});
        QCOMPARE(w.dialogs, QStringList{"pk::ui::ImportDialog"});
        QCOMPARE(w.window.currentModule()->id(), QStringLiteral("library"));
        QCOMPARE(w.toast(), toast);
        QVERIFY(w.boxes.isEmpty());
    }

    // Covers an import service that declines the start after the dialog was accepted: the reason
    // it gives has to reach the user in a box, and no toast may announce an import.
    void refusedImportIsShown()
    {
        Window w;
        const QString source = w.dir.filePath(QStringLiteral("card"));
        QDir().mkpath(source);
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QVERIFY(image.save(source + QStringLiteral("/P.png"), "PNG"));
        w.answerDialog = [&w](QDialog *dialog) {
            auto *import = qobject_cast<pk::ui::ImportDialog *>(dialog);
            if (!import || !QTest::qWaitFor([&] { return import->checkedCandidates().size() == 1; }, pk::test::kWaitMs))
                return int(QDialog::Rejected);
            // The service is shut down only once the candidate is ticked, so the dialog itself
            // works normally and the refusal comes from the start that follows the accept.
            w.ws()->importService()->shutdown();
            return int(QDialog::Accepted);
        };
        w.window.showImportDialog({source});
        QCOMPARE(w.boxes.size(), 1);
        QCOMPARE(w.boxes[0].objectName, QStringLiteral("importFailed"));
        QCOMPARE(w.boxes[0].text, QStringLiteral("The import could not be started."));
        QCOMPARE(w.boxes[0].informativeText, QStringLiteral("The catalog is being closed."));
        QCOMPARE(w.toast(), QString());
    }

    void acceptedAfterTheCatalogClosed_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("import") << "import";
        QTest::newRow("export") << "export";
    }
    // The catalog goes away while a dialog is still open. An accept that arrives then has to be
    // dropped quietly: no box, no crash on the missing workspace, and no settings stored as the
    // previous export.
    void acceptedAfterTheCatalogClosed()
    {
        QFETCH(QString, command);
        Window w;
        w.addPhotos(1);
        w.answerDialog = [&w](QDialog *) {
            // Runs inside the dialog's handler, so the code that called the dialog finds no
            // workspace when control returns to it.
            w.window.releaseWorkspace();
            return int(QDialog::Accepted);
        };
        w.window.runCommand(command);
        QCOMPARE(w.dialogs.size(), 1);
        QVERIFY(!w.window.workspace());
        QVERIFY(w.boxes.isEmpty());
        QVERIFY(!pk::services::ExportService::hasPreviousSettings());
    }

    void invalidSettingsShowEachProblemOnce()
    {
        Window w;
        const pk::catalog::PhotoIds ids = w.addPhotos(1);
        // The missing folder is what makes these settings invalid; the next line makes sure that
        // validate() really objects, or the rest would prove nothing.
        ExportSettings bad = w.settingsInto(QString());
        QVERIFY(!bad.validate().isEmpty());
        // The same faulty settings are passed twice, yet the box must list what a single
        // validate() returns. A problem shared by both records therefore shows as one line, not
        // two.
        QVERIFY(!w.window.runExport(ids, {bad, bad}));
        QCOMPARE(w.boxes.size(), 1);
        QCOMPARE(w.boxes[0].objectName, QStringLiteral("exportInvalid"));
        QCOMPARE(w.boxes[0].text, QStringLiteral("These export settings can't be used as they are."));
        QCOMPARE(w.boxes[0].informativeText, bad.validate().join(QLatin1Char('\n')));
        QVERIFY(!pk::services::ExportService::hasPreviousSettings());
        // Without photos, or without any settings, runExport returns false and stays silent, so
        // the number of boxes is still 1 at the end.
        QVERIFY(!w.window.runExport({}, {w.settingsInto(w.dir.filePath(QStringLiteral("out")))}));
        QVERIFY(!w.window.runExport(ids, {}));
        QCOMPARE(w.boxes.size(), 1);
    }

    // Eight is the longest list of files shown in full. The rows lie on both sides of that limit,
    // and the first one covers the singular wording.
    void conflictQuestion_data()
    {
        QTest::addColumn<int>("existing");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("dots");
        QTest::newRow("one") << 1 << "1 file with the same name already exists in the destination." << false;
        QTest::newRow("eight") << 8 << "8 files with the same name already exist in the destination." << false;
        QTest::newRow("nine") << 9 << "9 files with the same name already exist in the destination." << true;
    }
    void conflictQuestion()
    {
        QFETCH(int, existing);
        QFETCH(QString, text);
        QFETCH(bool, dots);
        Window w;
        // Nine photos are exported in every row, so the number in the question has to come from
        // the files found in the destination and not from the size of the selection.
        const pk::catalog::PhotoIds ids = w.addPhotos(9);
        const QString out = w.dir.filePath(QStringLiteral("out"));
        for (int i = 1; i <= existing; ++i)
            touch(out + QStringLiteral("/IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
        ExportSettings s = w.settingsInto(out);
        s.conflict = ExportSettings::ConflictAsk;
        // No answers are queued, so the box gets its escape index, 3, which is Cancel, and
        // runExport returns false.
        QVERIFY(!w.window.runExport(ids, {s}));
        QCOMPARE(w.boxes.size(), 1);
        const MessageBoxSpec box = w.boxes[0];
        QCOMPARE(box.objectName, QStringLiteral("exportConflicts"));
        QCOMPARE(box.text, text);
        QCOMPARE(box.buttons, QStringList({"Use New Names", "Overwrite", "Skip Those", "Cancel"}));
        QCOMPARE(box.defaultButton, 0);
        QCOMPARE(pk::ui::escapeIndex(box), 3);
        const QStringList lines = box.informativeText.split(QLatin1Char('\n'));
        // For 9 existing files this is 8 paths plus the line of dots, 9 lines in all; for 8 it is
        // 8 lines without dots, and for 1 a single line.
        QCOMPARE(lines.size(), std::min(existing, 8) + (dots ? 1 : 0));
        QCOMPARE(lines.last() == QLatin1String("..."), dots);
        QCOMPARE(lines.first(), QDir::toNativeSeparators(out + QStringLiteral("/IMG_0001.jpg")));
        QVERIFY(!pk::services::ExportService::hasPreviousSettings());
    }

    // The questions for all records are settled before any export starts. Cancelling at the second
    // one therefore also drops the first, although that one already has its answer.
    void cancelAfterAnAnsweredRecordExportsNothing()
    {
        Window w;
        const pk::catalog::PhotoIds ids = w.addPhotos(1);
        const QString a = w.dir.filePath(QStringLiteral("a"));
        const QString b = w.dir.filePath(QStringLiteral("b"));
        touch(a + QStringLiteral("/IMG_0001.jpg"));
        touch(b + QStringLiteral("/IMG_0001.jpg"));
        ExportSettings first = w.settingsInto(a);
        first.conflict = ExportSettings::ConflictAsk;
        ExportSettings second = w.settingsInto(b);
        second.conflict = ExportSettings::ConflictAsk;
        // 0 is "Use New Names" for folder a, 3 is "Cancel" for folder b.
        w.answers = {0, 3};
        QVERIFY(!w.window.runExport(ids, {first, second}));
        QCOMPARE(w.boxes.size(), 2);
        QVERIFY(!pk::services::ExportService::hasPreviousSettings());
        // Only the file placed there beforehand is left. Had the first record been exported under
        // a new name, there would be two.
        QCOMPARE(QDir(a).entryList(QDir::Files).size(), 1);
    }

    void overwriteNeverReplacesAnOriginal()
    {
        Window w;
        const pk::catalog::PhotoIds ids = w.addPhotos(1);
        // The destination is the folder of the originals, so the file in the way of the export is
        // the very photo being exported.
        const QString folder = w.dir.filePath(QStringLiteral("photos"));
        const QString original = folder + QStringLiteral("/IMG_0001.jpg");
        const QByteArray before = digest(original);
        QVERIFY(!w.window.action(QStringLiteral("app.exportPrevious"))->isEnabled());
        ExportSettings s = w.settingsInto(folder);
        s.conflict = ExportSettings::ConflictAsk;
        // 1 is "Overwrite". The export must still go to another name when the existing file is an
        // original of the catalog.
        w.answers = {1};
        // Set up before the start, since the action is checked before the wait and the signal must
        // not slip by in between.
        QSignalSpy finished(w.ws()->exportService(), &pk::services::ExportService::exportFinished);
        QVERIFY(w.window.runExport(ids, {s}));
        QCOMPARE(w.boxes.size(), 1);
        QCOMPARE(w.boxes[0].objectName, QStringLiteral("exportConflicts"));
        // The settings count as previous as soon as the export has started, so the action is
        // enabled before the export finishes.
        QVERIFY(w.window.action(QStringLiteral("app.exportPrevious"))->isEnabled());
        QVERIFY(finished.wait(pk::test::kWaitMs));
        QCOMPARE(digest(original), before);
        // The untouched original and the exported copy beside it.
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 2);
        // What is stored is the answer given in the box, not ConflictAsk, so repeating this export
        // carries the decision with it.
        QCOMPARE(pk::services::ExportService::previousSettings().conflict, int(ExportSettings::ConflictOverwrite));
    }

    void refusedStartIsShown()
    {
        Window w;
        const pk::catalog::PhotoIds ids = w.addPhotos(1);
        // The settings are valid and nothing is in the way, so the only thing left to stop the
        // export is the service, which takes no new work after its shutdown.
        w.ws()->exportService()->shutdown();
        QVERIFY(!w.window.runExport(ids, {w.settingsInto(w.dir.filePath(QStringLiteral("out")))}));
        QCOMPARE(w.boxes.size(), 1);
        QCOMPARE(w.boxes[0].objectName, QStringLiteral("exportFailed"));
        QCOMPARE(w.boxes[0].text, QStringLiteral("The export could not be started."));
        QCOMPARE(w.boxes[0].informativeText, QStringLiteral("The catalog is being closed."));
    }

    void exportPrevious()
    {
        Window w;
        w.addPhotos(1);
        // Without previous settings the export dialog opens instead.
        QVERIFY(!w.window.exportWithPrevious());
        QCOMPARE(w.dialogs, QStringList{"pk::ui::ExportDialog"});
        ExportSettings s = w.settingsInto(w.dir.filePath(QStringLiteral("out")));
        // Writes the stored form directly: the settings as JSON text under the key that the
        // service reads. That way the test needs no earlier export to have previous settings.
        QSettings().setValue(QStringLiteral("export/previous"), QString::fromUtf8(QJsonDocument(s.toJson()).toJson()));
        QVERIFY(pk::services::ExportService::hasPreviousSettings());
        QVERIFY(w.window.exportWithPrevious());
        QVERIFY(w.waitForExport());
        QVERIFY(QFile::exists(w.dir.filePath(QStringLiteral("out/IMG_0001.jpg"))));
        // Still the one dialog from the first call; the second export went ahead without asking.
        QCOMPARE(w.dialogs.size(), 1);
    }

    void exportWithoutSelection()
    {
        Window w;
        w.addPhotos(1);
        w.ws()->selectionModel()->setSelection({}, 0);
        // No preset has this id, yet the toast speaks of the selection, so an empty selection is
        // what the user hears about first.
        QVERIFY(!w.window.exportWithPreset(QStringLiteral("anything")));
        QCOMPARE(w.toast(), QStringLiteral("Select the photos to export first"));
        QVERIFY(w.dialogs.isEmpty());
    }

    void presetFolder_data()
    {
        QTest::addColumn<bool>("previous");
        QTest::addColumn<QString>("prompted");
        QTest::addColumn<bool>("started");
        QTest::newRow("previous export's folder") << true << "" << true;
        QTest::newRow("folder prompt answered") << false << "chosen" << true;
        QTest::newRow("folder prompt cancelled") << false << "" << false;
    }
    // The preset is saved without a folder, so exportWithPreset has to find one: it takes the
    // folder of the previous export if there is one and otherwise asks for it. Cancelling the
    // prompt ends the export.
    void presetFolder()
    {
        QFETCH(bool, previous);
        QFETCH(QString, prompted);
        QFETCH(bool, started);
        Window w;
        const pk::catalog::PhotoIds ids = w.addPhotos(1);
        ExportSettings s = w.settingsInto(QString());
        const QString id = w.ws()->presetStore()->exportPresets()->save(QStringLiteral("Mine"), QStringLiteral("Web"),
                                                                         s.toJson());
        QVERIFY(!id.isEmpty());
        const QString previousFolder = w.dir.filePath(QStringLiteral("before"));
        if (previous) {
            ExportSettings p = w.settingsInto(previousFolder);
            QSettings().setValue(QStringLiteral("export/previous"),
                                 QString::fromUtf8(QJsonDocument(p.toJson()).toJson()));
        }
        QStringList asked;
        // An empty string is what the prompt returns on cancel, so it must stay empty and not be
        // joined to the temporary folder.
        const QString answer = prompted.isEmpty() ? QString() : w.dir.filePath(prompted);
        pk::ui::setPathPromptHandler([&](pk::ui::PathKind kind, const QString &title, const QString &start,
                                         const QString &) {
            asked << QStringLiteral("%1|%2|%3").arg(int(kind)).arg(title, start);
            return answer;
        });
        const bool result = w.window.exportWithPreset(id);
        // Removed before the checks, because a failing QCOMPARE leaves the function at once and
        // the handler refers to local variables that would then be gone.
        pk::ui::setPathPromptHandler({});
        QCOMPARE(result, started);
        if (previous) {
            QVERIFY(asked.isEmpty());
            QCOMPARE(pk::services::ExportService::previousSettings().folder, previousFolder);
        } else {
            // One prompt is expected, starting in the user's pictures folder. The leading 2 is the
            // numeric value of the PathKind, so reordering that enum changes this text.
            QCOMPARE(asked, QStringList{QStringLiteral("2|Export Folder|%1")
                                            .arg(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation))});
            // A cancelled prompt must not leave previous settings behind; a started export must.
            QCOMPARE(pk::services::ExportService::hasPreviousSettings(), started);
        }
        if (started) {
            QVERIFY(w.waitForExport());
            QVERIFY(QFile::exists((previous ? previousFolder : answer) + QStringLiteral("/IMG_0001.jpg")));
        }
        QVERIFY(!w.window.exportWithPreset(QStringLiteral("no/such preset")));
        Q_UNUSED(ids)
    }

    void presetWithWrongTypesUsesDefaults()
    {
        Window w;
        w.addPhotos(1);
        QJsonObject json;
        json.insert(QStringLiteral("folder"), w.dir.filePath(QStringLiteral("out")));
        json.insert(QStringLiteral("quality"), QStringLiteral("very high"));
        // Neither value is usable: quality is text where a number belongs, and 17 is no known way
        // to handle conflicts. The export still has to start, with the quality at its default.
        json.insert(QStringLiteral("conflict"), 17);
        const QString id = w.ws()->presetStore()->exportPresets()->save(QString(), QStringLiteral("Odd"), json);
        QVERIFY(w.window.exportWithPreset(id));
        QCOMPARE(pk::services::ExportService::previousSettings().quality, ExportSettings().quality);
        QVERIFY(w.waitForExport());
    }

    void presetOpeningAProgramAsksFirst_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("started");
        QTest::addColumn<int>("postAction");
        QTest::newRow("Export Only") << 1 << true << int(ExportSettings::PostNone);
        // The -1 is never compared, because nothing is stored when the export is cancelled.
        QTest::newRow("Cancel") << 2 << false << -1;
    }
    void presetOpeningAProgramAsksFirst()
    {
        QFETCH(int, answer);
        QFETCH(bool, started);
        QFETCH(int, postAction);
        Window w;
        w.addPhotos(1);
        ExportSettings s = w.settingsInto(w.dir.filePath(QStringLiteral("out")));
        s.postAction = ExportSettings::PostApplication;
        // Neither row chooses index 0, "Export and Open", so the program isn't meant to be
        // launched by this test.
        s.postApplication = QStringLiteral("/usr/bin/true");
        const QString id =
            w.ws()->presetStore()->exportPresets()->save(QString(), QStringLiteral("Open It"), s.toJson());
        w.answers = {answer};
        QCOMPARE(w.window.exportWithPreset(id), started);
        QCOMPARE(w.boxes.size(), 1);
        const MessageBoxSpec box = w.boxes[0];
        QCOMPARE(box.objectName, QStringLiteral("exportPostApplication"));
        QCOMPARE(box.text, QStringLiteral("The preset \"Open It\" opens the exported files in /usr/bin/true."));
        QCOMPARE(box.informativeText, QStringLiteral("Only go on if you chose that program yourself."));
        QCOMPARE(box.buttons, QStringList({"Export and Open", "Export Only", "Cancel"}));
        QCOMPARE(pk::services::ExportService::hasPreviousSettings(), started);
        if (started) {
            // "Export Only" removes the opening step from the settings that are stored, so a later
            // repeat of the export won't open the program either.
            QCOMPARE(pk::services::ExportService::previousSettings().postAction, postAction);
            QVERIFY(w.waitForExport());
        }
    }
};

PK_TEST_CLASS(TestDialogEntryPoints)
#include "tst_dialogentrypoints.moc"
