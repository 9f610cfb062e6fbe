// The Preferences dialog: its pages and controls, loading and reading back
// the preferences, the catalog options written to a real catalog, the
// preview-cache measurement and purge, and the window's use of the dialog.
#include "shellfixture.h"
#include "testmain.h"

#include "catalog/catalog.h"
#include "services/previewcache.h"
#include "services/workspace.h"
#include "ui/dialogs/pathprompt.h"
#include "ui/shell/preferencesdialog.h"
#include "ui/widgets/uihelpers.h"
#include "workspacetestaccess.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSemaphore>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <algorithm>

using pk::ui::AppPreferences;
using pk::ui::PreferencesDialog;

namespace {

// Looks up a child by type and object name; without a type argument any QWidget fits. Most callers
// use the result unchecked, so the warning names the missing control before a null pointer ends
// the run.
template<typename T = QWidget>
T *control(QWidget &dialog, const char *name)
{
    T *found = dialog.findChild<T *>(QLatin1String(name));
    if (!found)
        qWarning("no control %s", name);
    return found;
}

// Takes the first button box found in the dialog, and gives null when there is no box or the box
// lacks that button.
QPushButton *standardButton(QWidget &dialog, QDialogButtonBox::StandardButton which)
{
    auto *box = dialog.findChild<QDialogButtonBox *>();
    return box ? box->button(which) : nullptr;
}

// Makes the parent folders first, because QFile does not create them. The file is exactly the
// given number of bytes long, which lets the cache tests add up sizes. A failing QVERIFY leaves
// only this helper: the test is marked failed, but its caller carries on.
void writeFile(const QString &path, int bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(bytes, 'x'));
}

// Preview files of every size for the ids, in the cache's layout, plus one
// file the cache does not own.
QStringList fillCache(const QString &root, const QList<qint64> &ids)
{
    // Collects just the preview paths written here, so a test can check afterwards which of them a
    // purge left.
    QStringList files;
    for (qint64 id : ids) {
        // The folder comes from the SHA-1 of the id written in decimal: the first two hex digits,
        // then the next two. Id 1 hashes to 356a..., so its files go to 35/6a, for example
        // 35/6a/1_default_s.jpg. A purge finds the files only if this matches the cache's own
        // layout.
        const QByteArray hex = QCryptographicHash::hash(QByteArray::number(id), QCryptographicHash::Sha1).toHex();
        const QString folder = root + QLatin1Char('/') + QString::fromLatin1(hex.left(2)) + QLatin1Char('/')
            + QString::fromLatin1(hex.mid(2, 2));
        // Each id gets three files of 100 bytes, so three ids make 900 bytes in nine files.
        for (const char *letter : {"s", "f", "t"}) {
            const QString path = folder + QStringLiteral("/%1_default_%2.jpg").arg(id).arg(QLatin1String(letter));
            writeFile(path, 100);
            files << path;
        }
    }
    return files;
}

} // namespace

// Most tests build the dialog from an AppPreferences record and a workspace, or null for no
// catalog, then read it back through preferences() and catalogOptions(). Those two only report;
// the catalog changes when applyTo is called on the options. Two tests go through the window
// instead, which does the storing itself when the dialog is applied. The ShellEnvironment is
// declared before the dialog or window in each test, so it outlives them.
class TestPreferencesDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The order matters beyond its looks: other tests here reach the Previews page as row 2.
    void pagesInOrder()
    {
        pk::test::ShellEnvironment env;
        PreferencesDialog dialog(AppPreferences(), nullptr);
        QCOMPARE(dialog.objectName(), QStringLiteral("preferencesDialog"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Preferences"));
        QCOMPARE(dialog.size(), QSize(760, 500));
        auto *pages = control<QListWidget>(dialog, "prefs.pages");
        QVERIFY(pages);
        QStringList titles;
        for (int i = 0; i < pages->count(); ++i)
            titles << pages->item(i)->text();
        QCOMPARE(titles, QStringList({"General", "Catalog", "Previews", "External Editing", "Performance",
                                      "File Handling", "Interface", "Updates"}));
        // Each item's user data is a key apart from the visible title; this one shows that row 2
        // is the previews page.
        QCOMPARE(pages->item(2)->data(Qt::UserRole).toString(), QStringLiteral("previews"));
        QCOMPARE(pages->currentRow(), 0);
        QCOMPARE(pages->width(), 170);
        // The language choice is on the page but cannot be changed.
        QVERIFY(!control(dialog, "prefs.language")->isEnabled());
    }

    // The Updates page says what happens to a package here: it is
    // downloaded and verified, then shown for the system's package manager;
    // the program never installs it.
    void updatesPageSaysWhatHappensToAPackage()
    {
        pk::test::ShellEnvironment env;
        PreferencesDialog dialog(AppPreferences(), nullptr);
        QStringList hints;
        for (const QLabel *label : dialog.findChildren<QLabel *>()) {
            if (label->text().startsWith(QLatin1String("Updates are downloaded")))
                hints << label->text();
        }
        // Exactly one label may open with these words, so a second, differing hint elsewhere in
        // the dialog fails too.
        QCOMPARE(hints.size(), 1);
        QCOMPARE(hints.first(),
                 QStringLiteral("Updates are downloaded over HTTPS from updates.pelkamor.com and verified. Orlenta then "
                                "shows the package in the file manager; install it with your system's package manager."));
        // The text tells the user to install the package, which passes; the longer word would
        // claim that the program had done it.
        QVERIFY(!hints.first().contains(QLatin1String("installed")));
    }

    // With a null workspace the catalog controls still show default values, but all are disabled,
    // so nothing can be entered that has no catalog to go to.
    void withoutCatalog()
    {
        pk::test::ShellEnvironment env;
        PreferencesDialog dialog(AppPreferences(), nullptr);
        auto *policy = control<QComboBox>(dialog, "prefs.backupPolicy");
        QCOMPARE(policy->currentText(), QStringLiteral("Once a week, when Orlenta closes"));
        QCOMPARE(control<QLineEdit>(dialog, "prefs.backupFolder")->text(), QString());
        QVERIFY(!control<QCheckBox>(dialog, "prefs.autoWriteXmp")->isChecked());
        QVERIFY(!policy->isEnabled());
        QVERIFY(!control(dialog, "prefs.backupFolder")->isEnabled());
        QVERIFY(!control(dialog, "prefs.autoWriteXmp")->isEnabled());
        // The chooser button is found through the parent it shares with the path field. It has to
        // be off along with the field.
        auto *choose = control(dialog, "prefs.backupFolder")->parentWidget()->findChild<QPushButton *>();
        QVERIFY(choose && !choose->isEnabled());
        // Turning to the page refreshes the cache line. With no catalog there is nothing to
        // measure, so the text is there at once and needs no waiting.
        control<QListWidget>(dialog, "prefs.pages")->setCurrentRow(2);
        QCOMPARE(control<QLabel>(dialog, "prefs.cacheInfo")->text(), QStringLiteral("No catalog is open."));
        QVERIFY(!control(dialog, "prefs.purgeCache")->isEnabled());
        bool lineFound = false;
        for (QLabel *label : dialog.findChildren<QLabel *>())
            lineFound = lineFound || label->text() == QLatin1String("<b>This catalog</b> (no catalog is open)");
        QVERIFY(lineFound);
        // 2 is the number behind the "Once a week" entry checked above.
        QCOMPARE(dialog.catalogOptions().backupPolicy, 2);
    }

    // The size list has 7 entries of its own. A stored 2048 is one of them; a stored 1024 is not,
    // and gets an eighth entry so the dialog can show it. A quality without a named level, such as
    // 90, is shown as Custom (90).
    void storedValuesOutsideTheLists_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("quality");
        QTest::addColumn<QString>("sizeText");
        QTest::addColumn<QString>("qualityText");
        QTest::addColumn<int>("sizeItems");
        QTest::newRow("listed") << 2048 << 95 << "2048 pixels" << "High" << 7;
        QTest::newRow("size 1024, quality 90") << 1024 << 90 << "1024 pixels" << "Custom (90)" << 8;
    }
    void storedValuesOutsideTheLists()
    {
        QFETCH(int, size);
        QFETCH(int, quality);
        QFETCH(QString, sizeText);
        QFETCH(QString, qualityText);
        QFETCH(int, sizeItems);
        pk::test::ShellEnvironment env;
        AppPreferences p;
        p.previewStandardSize = size;
        p.previewQuality = quality;
        PreferencesDialog dialog(p, nullptr);
        auto *sizes = control<QComboBox>(dialog, "prefs.standardPreviewSize");
        QCOMPARE(sizes->count(), sizeItems);
        QCOMPARE(sizes->currentText(), sizeText);
        QCOMPARE(control<QComboBox>(dialog, "prefs.previewQuality")->currentText(), qualityText);
        // Loading the same values again adds no second extra item.
        dialog.setPreferences(p);
        QCOMPARE(sizes->count(), sizeItems);
        // Reading back gives the unlisted numbers unchanged, so opening the dialog and pressing OK
        // does not move them to a listed neighbour.
        QCOMPARE(dialog.preferences().previewStandardSize, size);
        QCOMPARE(dialog.preferences().previewQuality, quality);
    }

    // The one table of whole-number preferences drives both sides: load
    // forces a stored value into the row's range (an absent key gives the
    // row's default, as a new record does), and the dialog's spin boxes and
    // slider offer that range.
    void numberTableDrivesLoadAndTheDialog_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("upTo");
        // The table holds pointers, so the search compares addresses and finds the very row, not
        // one with equal contents. The row travels as its index, and the test body looks it up
        // again.
        const auto add = [](const pk::ui::NumberPreference &row, const char *control, bool upTo) {
            const auto &rows = pk::ui::preferences::numbers;
            const int index = int(std::find(rows.begin(), rows.end(), &row) - rows.begin());
            QTest::newRow(row.key) << index << QString::fromLatin1(control) << upTo;
        };
        namespace rows = pk::ui::preferences;
        // The two combo boxes offer fixed lists; thread counts go up to the
        // machine's, so only their lower end is the row's.
        add(rows::previewStandardSize, "", false);
        // An empty control name ends the test after the load checks, since a combo box has no
        // range to compare.
        add(rows::previewQuality, "", false);
        add(rows::discardFullPreviewDays, "prefs.discardFullPreviewsDays", true);
        add(rows::renderThreads, "prefs.renderThreads", false);
        add(rows::decodeCacheMb, "prefs.decodeCacheMb", true);
        add(rows::lightsOutDim, "prefs.lightsOutDimLevel", true);
    }
    void numberTableDrivesLoadAndTheDialog()
    {
        QFETCH(int, row);
        QFETCH(QString, control);
        QFETCH(bool, upTo);
        // A preference added to the table changes this count, a reminder to give it a data row and
        // an entry in the hash below.
        QCOMPARE(int(pk::ui::preferences::numbers.size()), 6);
        const pk::ui::NumberPreference &number = *pk::ui::preferences::numbers.at(size_t(row));
        // Maps each settings key to the record's member, so one test body can read whichever field
        // the row is about.
        const QHash<QString, int AppPreferences::*> fields{
            {QStringLiteral("previews/standardSize"), &AppPreferences::previewStandardSize},
            {QStringLiteral("previews/quality"), &AppPreferences::previewQuality},
            {QStringLiteral("previews/discardFullDays"), &AppPreferences::discardFullPreviewDays},
            {QStringLiteral("performance/renderThreads"), &AppPreferences::renderThreads},
            {QStringLiteral("performance/decodeCacheMb"), &AppPreferences::decodeCacheMb},
            {QStringLiteral("interface/lightsOutDim"), &AppPreferences::lightsOutDim},
        };
        const QString key = QLatin1String(number.key);
        QVERIFY(fields.contains(key));
        const auto field = fields.value(key);
        pk::test::ShellEnvironment env;
        QCOMPARE(AppPreferences().*field, number.defaultValue);
        // Nothing has been stored under the key yet, so load has to fall back on the row's
        // default.
        QCOMPARE(AppPreferences::load().*field, number.defaultValue);
        // One step outside each end is forced back to that end, not to the default.
        QSettings().setValue(key, number.minimum - 1);
        QCOMPARE(AppPreferences::load().*field, number.minimum);
        QSettings().setValue(key, number.maximum + 1);
        QCOMPARE(AppPreferences::load().*field, number.maximum);
        // The maximum itself is kept, so the range includes its ends.
        QSettings().setValue(key, number.maximum);
        QCOMPARE(AppPreferences::load().*field, number.maximum);
        if (control.isEmpty())
            return;
        // Built from a fresh record, so the values just stored do not affect the ranges it offers.
        PreferencesDialog dialog(AppPreferences(), nullptr);
        QWidget *widget = dialog.findChild<QWidget *>(control);
        QVERIFY(widget);
        int minimum = 0;
        int maximum = 0;
        if (auto *spin = qobject_cast<QSpinBox *>(widget)) {
            minimum = spin->minimum();
            maximum = spin->maximum();
        } else if (auto *slider = qobject_cast<QSlider *>(widget)) {
            minimum = slider->minimum();
            maximum = slider->maximum();
        } else {
            QFAIL("not a spin box or slider");
        }
        // The lower end has to match for each control; the upper one only where the row, not the
        // machine, sets it.
        QCOMPARE(minimum, number.minimum);
        if (upTo)
            QCOMPARE(maximum, number.maximum);
    }

    // The second row stores more threads than the machine has: with 8 threads it is 8 + 5 = 13,
    // and 13 has to be shown, not cut down to 8. The floor of 2 covers machines that report a
    // single thread or fewer.
    void renderThreads_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("automatic") << 0 << "Automatic";
        QTest::newRow("above the machine") << std::max(2, QThread::idealThreadCount()) + 5
                                           << QString::number(std::max(2, QThread::idealThreadCount()) + 5);
    }
    void renderThreads()
    {
        QFETCH(int, stored);
        QFETCH(QString, shown);
        pk::test::ShellEnvironment env;
        AppPreferences p;
        p.renderThreads = stored;
        PreferencesDialog dialog(p, nullptr);
        auto *spin = control<QSpinBox>(dialog, "prefs.renderThreads");
        QCOMPARE(spin->text(), shown);
        // The range has to reach both the machine's thread count and the stored value. With 8
        // threads and 13 stored, a maximum of 8 would make the spin box clamp the value, and
        // reading it back would lose it.
        QVERIFY(spin->maximum() >= std::max(stored, std::max(2, QThread::idealThreadCount())));
        QCOMPARE(dialog.preferences().renderThreads, stored);
    }

    // Fills the record, loads it into the dialog and reads it back with nothing edited, so any
    // difference is a value lost on the way in or out. A new preference is covered only when it is
    // both set and compared here.
    void everyValueRoundTrips()
    {
        pk::test::ShellEnvironment env;
        AppPreferences p;
        p.theme = QStringLiteral("light");
        p.autoCheckUpdates = false;
        p.catalogStart = AppPreferences::StartSpecific;
        p.catalogSpecific = QStringLiteral("/photos/Main.pkcat");
        p.previewStandardSize = 3840;
        p.previewQuality = 70;
        p.discardFullPreviewDays = 0;
        p.externalEditorPath = QStringLiteral("/opt/editor/run");
        p.externalEditorBitDepth = 8;
        p.externalEditorColorSpace = QStringLiteral("srgb");
        p.decodeCacheMb = 2048;
        p.pairRawAndJpeg = false;
        p.illegalCharacterReplacement = QStringLiteral("_");
        p.panelFontSize = QStringLiteral("small");
        p.lightsOutDim = 42;
        p.gridCellExtras = false;
        p.updateChannel = QStringLiteral("beta");
        PreferencesDialog dialog(p, nullptr);
        // Zero days is shown as a word, because it means the previews are not discarded.
        QCOMPARE(control<QSpinBox>(dialog, "prefs.discardFullPreviewsDays")->text(), QStringLiteral("Never"));
        const AppPreferences back = dialog.preferences();
        QCOMPARE(back.theme, p.theme);
        QCOMPARE(back.autoCheckUpdates, p.autoCheckUpdates);
        QCOMPARE(back.catalogStart, p.catalogStart);
        QCOMPARE(back.catalogSpecific, p.catalogSpecific);
        QCOMPARE(back.previewStandardSize, p.previewStandardSize);
        QCOMPARE(back.previewQuality, p.previewQuality);
        QCOMPARE(back.discardFullPreviewDays, p.discardFullPreviewDays);
        QCOMPARE(back.externalEditorPath, p.externalEditorPath);
        QCOMPARE(back.externalEditorBitDepth, p.externalEditorBitDepth);
        QCOMPARE(back.externalEditorColorSpace, p.externalEditorColorSpace);
        QCOMPARE(back.decodeCacheMb, p.decodeCacheMb);
        QCOMPARE(back.pairRawAndJpeg, p.pairRawAndJpeg);
        QCOMPARE(back.illegalCharacterReplacement, p.illegalCharacterReplacement);
        QCOMPARE(back.panelFontSize, p.panelFontSize);
        QCOMPARE(back.lightsOutDim, p.lightsOutDim);
        QCOMPARE(back.gridCellExtras, p.gridCellExtras);
        QCOMPARE(back.updateChannel, p.updateChannel);
        // The percentage label is the one beside the slider. It has to be right on loading, 42,
        // and follow each later move, 77.
        auto *slider = control<QSlider>(dialog, "prefs.lightsOutDimLevel");
        auto *value = slider->parentWidget()->findChild<QLabel *>();
        QCOMPARE(value->text(), QStringLiteral("42 %"));
        slider->setValue(77);
        QCOMPARE(value->text(), QStringLiteral("77 %"));
    }

    // The specific-catalog field is enabled only while that start choice is selected. Its path
    // survives a change to another choice, so going back does not mean entering it again.
    void startChoiceAndPaths()
    {
        pk::test::ShellEnvironment env;
        AppPreferences p;
        p.catalogStart = AppPreferences::StartSpecific;
        PreferencesDialog dialog(p, nullptr);
        auto *start = control<QComboBox>(dialog, "prefs.startCatalog");
        auto *specific = control<QLineEdit>(dialog, "prefs.specificCatalog");
        QVERIFY(specific->isEnabled());
        // Blanks and tabs around typed paths are dropped on reading back.
        specific->setText(QStringLiteral("  /photos/Main.pkcat  "));
        control<QLineEdit>(dialog, "prefs.vantrelPath")->setText(QStringLiteral("\t/opt/editor/run "));
        start->setCurrentIndex(start->findText(QStringLiteral("Ask which catalog to open")));
        QVERIFY(!specific->isEnabled());
        const AppPreferences back = dialog.preferences();
        QCOMPARE(back.catalogStart, int(AppPreferences::StartPrompt));
        QCOMPARE(back.catalogSpecific, QStringLiteral("/photos/Main.pkcat"));
        QCOMPARE(back.externalEditorPath, QStringLiteral("/opt/editor/run"));
    }

    void choosersGoThroughThePathPrompt()
    {
        pk::test::ShellEnvironment env;
        QStringList asked;
        pk::ui::setPathPromptHandler([&asked](pk::ui::PathKind kind, const QString &title, const QString &,
                                              const QString &filter) {
            // The two texts go in with one arg call, which fills both places in a single pass; a
            // percent sign in the title could not be taken for a placeholder.
            asked << QStringLiteral("%1|%2|%3").arg(int(kind)).arg(title, filter);
            return kind == pk::ui::PathKind::Folder ? QString() : QStringLiteral("/usr/bin/editor");
        });
        AppPreferences p;
        // This start choice enables the specific-catalog row, whose chooser is clicked below.
        p.catalogStart = AppPreferences::StartSpecific;
        PreferencesDialog dialog(p, nullptr);
        auto *editor = control<QLineEdit>(dialog, "prefs.vantrelPath");
        QTest::mouseClick(editor->parentWidget()->findChild<QPushButton *>(), Qt::LeftButton);
        auto *specific = control<QLineEdit>(dialog, "prefs.specificCatalog");
        QTest::mouseClick(specific->parentWidget()->findChild<QPushButton *>(), Qt::LeftButton);
        // The handler keeps a reference to the local list, so it is removed as soon as the clicks
        // are done.
        pk::ui::setPathPromptHandler({});
        QCOMPARE(editor->text(), QStringLiteral("/usr/bin/editor"));
        QCOMPARE(specific->text(), QStringLiteral("/usr/bin/editor"));
        // One line for each click, in order: kind, title and filter. The editor chooser passes no
        // filter; the catalog chooser limits the list to catalog files.
        QCOMPARE(asked, QStringList({"0|Pelkamor Vantrel|", "0|Catalog|Orlenta catalogs (*.pkcat)"}));
    }

    // Apply announces the changes and leaves the dialog open, OK announces them once and closes
    // it, and Cancel closes it without a signal.
    void appliedSignal_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("emitted");
        QTest::addColumn<bool>("open");
        QTest::newRow("Apply") << int(QDialogButtonBox::Apply) << 1 << true;
        QTest::newRow("OK") << int(QDialogButtonBox::Ok) << 1 << false;
        QTest::newRow("Cancel") << int(QDialogButtonBox::Cancel) << 0 << false;
    }
    void appliedSignal()
    {
        QFETCH(int, button);
        QFETCH(int, emitted);
        QFETCH(bool, open);
        pk::test::ShellEnvironment env;
        PreferencesDialog dialog(AppPreferences(), nullptr);
        // The spy has to be in place before the click, since it records only what is emitted after
        // it connects.
        QSignalSpy applied(&dialog, &PreferencesDialog::applied);
        dialog.show();
        // The dialog must be on screen first, both to take the mouse click and to make the
        // visibility check after it mean something.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTest::mouseClick(standardButton(dialog, QDialogButtonBox::StandardButton(button)), Qt::LeftButton);
        QCOMPARE(applied.count(), emitted);
        QCOMPARE(dialog.isVisible(), open);
    }

    void catalogOptionsWithCatalog()
    {
        pk::test::ShellEnvironment env;
        auto ws = pk::services::Workspace::create(env.path(QStringLiteral("Trip.pkcat")));
        QVERIFY(ws);
        // Policy and folder are set before the dialog is built, because its constructor loads them
        // from the workspace.
        ws->setBackupPolicy(pk::services::Workspace::Daily);
        ws->setBackupFolder(env.path(QStringLiteral("Safe")));
        PreferencesDialog dialog(AppPreferences(), ws.get());
        QCOMPARE(control<QComboBox>(dialog, "prefs.backupPolicy")->currentData().toInt(), 1);
        QVERIFY(control(dialog, "prefs.backupPolicy")->isEnabled());
        auto *folder = control<QLineEdit>(dialog, "prefs.backupFolder");
        QCOMPARE(folder->text(), env.path(QStringLiteral("Safe")));
        bool lineFound = false;
        for (QLabel *label : dialog.findChildren<QLabel *>())
            lineFound = lineFound || label->text() == QLatin1String("<b>This catalog</b> (Trip)");
        QVERIFY(lineFound);

        // An emptied folder field keeps the catalog's folder.
        folder->setText(QStringLiteral("   "));
        control<QCheckBox>(dialog, "prefs.autoWriteXmp")->setChecked(true);
        auto *policy = control<QComboBox>(dialog, "prefs.backupPolicy");
        // The entry is picked by its stored number, 3 for EveryTime, so the test does not depend
        // on the order of the list.
        policy->setCurrentIndex(policy->findData(3));
        QVERIFY(dialog.catalogOptions().applyTo(ws.get()));
        QCOMPARE(ws->backupFolder(), env.path(QStringLiteral("Safe")));
        QCOMPARE(ws->backupPolicy(), int(pk::services::Workspace::EveryTime));
        QVERIFY(ws->autoWriteXmp());
        // A real path replaces the old folder, without the blanks around it.
        folder->setText(QStringLiteral(" ") + env.path(QStringLiteral("Other")) + QStringLiteral(" "));
        QVERIFY(dialog.catalogOptions().applyTo(ws.get()));
        QCOMPARE(ws->backupFolder(), env.path(QStringLiteral("Other")));
        // With no workspace there is nothing to write, and that counts as success.
        QVERIFY(PreferencesDialog::CatalogOptions().applyTo(nullptr));
        ws->close(false);
    }

    void readOnlyCatalog()
    {
        pk::test::ShellEnvironment env;
        const QString path = env.path(QStringLiteral("Trip.pkcat"));
        // The catalog is first made as a normal file, since opening it read-only needs one that
        // exists.
        QVERIFY(pk::test::makeCatalog(path, 1));
        auto ws = pk::services::WorkspaceTestAccess::adopt(pk::catalog::Catalog::openReadOnly(path));
        QVERIFY(ws);
        PreferencesDialog dialog(AppPreferences(), ws.get());
        // Unchanged options write nothing, so a read-only catalog has nothing to refuse.
        QVERIFY(dialog.catalogOptions().applyTo(ws.get()));
        auto *policy = control<QComboBox>(dialog, "prefs.backupPolicy");
        // Now the policy differs from the catalog's, so a write is tried and refused. applyTo
        // reports that as false, and the reason stays in the catalog's lastError.
        policy->setCurrentIndex(policy->findData(0));
        QVERIFY(!dialog.catalogOptions().applyTo(ws.get()));
        QVERIFY(!ws->catalog()->lastError().isEmpty());
        ws->close(false);
    }

    void windowShowsARefusedWrite()
    {
        pk::test::ShellEnvironment env;
        const QString path = env.path(QStringLiteral("Trip.pkcat"));
        QVERIFY(pk::test::makeCatalog(path, 1));
        // The probes are given the log's address, so it is declared before the window and outlives
        // it.
        pk::test::ProbeLog log;
        pk::ui::MainWindow window(pk::test::fourProbes(&log));
        window.adoptWorkspace(pk::services::WorkspaceTestAccess::adopt(pk::catalog::Catalog::openReadOnly(path)));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The handler runs in place of the modal dialog and its return value stands for the
        // dialog's result. It has to be set before the command, which would otherwise wait for a
        // user.
        window.setDialogHandler([](QDialog *dialog) {
            auto *policy = dialog->findChild<QComboBox *>(QStringLiteral("prefs.backupPolicy"));
            policy->setCurrentIndex(policy->findData(0));
            standardButton(*dialog, QDialogButtonBox::Apply)->click();
            // Rejected after Apply is what closing by Cancel gives. The refused write must have
            // been shown by then, as it belongs to the Apply.
            return int(QDialog::Rejected);
        });
        window.runCommand(QStringLiteral("preferences"));
        QVERIFY(!pk::test::toastText(window).isEmpty());
        // The toast carries the catalog's own error text, not a general message.
        QCOMPARE(pk::test::toastText(window), window.workspace()->catalog()->lastError());
    }

    // Applies twice in one opening of the dialog: the quality with Apply, then the backup folder
    // with OK. Both have to arrive, one in the preferences and one in the catalog.
    void windowAppliesEachTime()
    {
        pk::test::ShellEnvironment env;
        const QString path = env.path(QStringLiteral("Trip.pkcat"));
        QVERIFY(pk::test::makeCatalog(path, 1));
        pk::test::ProbeLog log;
        pk::ui::MainWindow window(pk::test::fourProbes(&log));
        QVERIFY(window.openCatalogAt(path));
        int runs = 0;
        window.setDialogHandler([&runs, &env](QDialog *dialog) {
            ++runs;
            auto *quality = dialog->findChild<QComboBox *>(QStringLiteral("prefs.previewQuality"));
            quality->setCurrentIndex(quality->findData(70));
            standardButton(*dialog, QDialogButtonBox::Apply)->click();
            // Looks into the settings while the dialog is still open, which shows that Apply
            // stores at once. If it did not, the handler leaves early, the folder is never set,
            // and the comparison after the command fails.
            if (QSettings().value(QStringLiteral("previews/quality")).toInt() != 70)
                return int(QDialog::Rejected);
            dialog->findChild<QLineEdit *>(QStringLiteral("prefs.backupFolder"))->setText(env.path(QStringLiteral("B")));
            standardButton(*dialog, QDialogButtonBox::Ok)->click();
            return dialog->result();
        });
        window.runCommand(QStringLiteral("preferences"));
        QCOMPARE(runs, 1);
        QCOMPARE(window.preferences().previewQuality, 70);
        QCOMPARE(window.workspace()->backupFolder(), env.path(QStringLiteral("B")));
        // Command names are case-sensitive: with a capital P nothing opens, so the count stays at
        // 1.
        window.runCommand(QStringLiteral("Preferences"));
        QCOMPARE(runs, 1);
    }

    void cacheMeasureAndPurge()
    {
        pk::test::ShellEnvironment env;
        auto ws = pk::services::Workspace::create(env.path(QStringLiteral("Trip.pkcat")));
        QVERIFY(ws);
        const pk::catalog::PhotoIds ids = pk::test::addPhotoRows(ws->catalog(), 2);
        QVERIFY(ws->previewCache());
        const QString root = ws->previewCache()->rootFolder();
        QVERIFY(!root.isEmpty());
        // Two photos of the catalog and one that is gone.
        const QStringList files = fillCache(root, {ids[0], ids[1], 999999});
        // A file that is no preview. It counts in the measured size but a purge must leave it
        // alone.
        writeFile(root + QStringLiteral("/notes.bin"), 1000);
        PreferencesDialog dialog(AppPreferences(), ws.get());
        auto *info = control<QLabel>(dialog, "prefs.cacheInfo");
        const QString shown = QDir::toNativeSeparators(root);
        // Turning to the page starts the measurement, which ends in the background. The label
        // shows the waiting text first, and the total arrives through the event loop, hence the
        // retrying comparison.
        control<QListWidget>(dialog, "prefs.pages")->setCurrentRow(2);
        QCOMPARE(info->text(), shown + QStringLiteral("\nMeasuring..."));
        // Nine previews of 100 bytes and the 1000 bytes of notes.bin make 1900.
        QTRY_COMPARE(info->text(), shown + QStringLiteral("\n") + pk::ui::formatDataSize(1900) + QStringLiteral(" on disk"));

        auto *purge = control<QPushButton>(dialog, "prefs.purgeCache");
        QVERIFY(purge->isEnabled());
        purge->click();
        QCOMPARE(info->text(), shown + QStringLiteral("\nMeasuring..."));
        // The purge removes the s and f files of all three ids, 600 bytes, and the t file of the
        // id the catalog does not know, 100 more: 1900 - 700 = 1200. A new measurement follows
        // without being asked for.
        QTRY_COMPARE(info->text(), shown + QStringLiteral("\n") + pk::ui::formatDataSize(1200) + QStringLiteral(" on disk"));
        // Standard and 1:1 previews are gone; the orphan's thumbnail too.
        QStringList left;
        for (const QString &file : files) {
            if (QFile::exists(file))
                left << QFileInfo(file).fileName();
        }
        // The two files left are the thumbnails of the two photos in the catalog.
        QCOMPARE(left.size(), 2);
        for (const QString &name : left)
            QVERIFY2(name.endsWith(QLatin1String("_t.jpg")) && !name.startsWith(QLatin1String("999999_")),
                     qPrintable(name));
        ws->close(false);
    }

    void missingCacheFolderMeasuresNothing()
    {
        pk::test::ShellEnvironment env;
        auto ws = pk::services::Workspace::create(env.path(QStringLiteral("Trip.pkcat")));
        QVERIFY(ws);
        const QString root = ws->previewCache()->rootFolder();
        // The folder goes after the workspace has set it up, so the measurement meets a path that
        // no longer exists. It has to report a size of zero, not an error or an endless wait.
        QDir(root).removeRecursively();
        PreferencesDialog dialog(AppPreferences(), ws.get());
        dialog.updateCacheInfo();
        auto *info = control<QLabel>(dialog, "prefs.cacheInfo");
        QTRY_COMPARE(info->text(), QDir::toNativeSeparators(root) + QStringLiteral("\n")
                                       + pk::ui::formatDataSize(0) + QStringLiteral(" on disk"));
        ws->close(false);
    }

    // A measurement that ends after a newer one never writes the label.
    void anOlderMeasurementNeverWins()
    {
        // Two measurements overlap, and the older one is made to report last. Semaphores and a
        // pool cut to one thread fix the order: first blocker, older run, second blocker, newer
        // run.
        pk::test::ShellEnvironment env;
        auto ws = pk::services::Workspace::create(env.path(QStringLiteral("Trip.pkcat")));
        QVERIFY(ws);
        const QString root = ws->previewCache()->rootFolder();
        writeFile(root + QStringLiteral("/a.bin"), 500);
        PreferencesDialog dialog(AppPreferences(), ws.get());
        auto *info = control<QLabel>(dialog, "prefs.cacheInfo");
        const QString shown = QDir::toNativeSeparators(root);

        QThreadPool *pool = QThreadPool::globalInstance();
        const int maxThreads = pool->maxThreadCount();
        pool->setMaxThreadCount(1);
        QSemaphore first, second;
        // Holds the only thread, so the measurement requested next stays queued until the release.
        pool->start([&first] { first.acquire(); });
        dialog.updateCacheInfo();
        auto watchers = dialog.findChildren<QFutureWatcher<qint64> *>();
        QCOMPARE(watchers.size(), 1);
        // Kept in a QPointer because the watcher belongs to the dialog; it would turn null if the
        // dialog deleted it.
        QPointer<QFutureWatcher<qint64>> older = watchers.first();
        // Keeps the dialog from hearing that this run has finished. Its report is sent by hand at
        // the end.
        older->blockSignals(true);
        // Queued between the two measurements, so the newer one cannot start before the second
        // file is written.
        pool->start([&second] { second.acquire(); });
        dialog.updateCacheInfo();
        first.release();
        // The older run is over here and has seen only a.bin, 500 bytes. The newer one still waits
        // behind the second blocker and will see 500 + 300 = 800.
        QTRY_VERIFY(older->isFinished());
        writeFile(root + QStringLiteral("/b.bin"), 300);
        second.release();
        QTRY_COMPARE(info->text(), shown + QStringLiteral("\n") + pk::ui::formatDataSize(800) + QStringLiteral(" on disk"));
        // The global pool is shared by the whole process, so its thread count is put back once the
        // queue is empty.
        pool->waitForDone(-1);
        pool->setMaxThreadCount(maxThreads);
        // The older run reports late, with its smaller figure.
        QCOMPARE(older->result(), qint64(500));
        older->blockSignals(false);
        // Delivers the late report. The dialog has to notice that a newer run replaced this one
        // and leave 800 on the label.
        Q_EMIT older->finished();
        QCOMPARE(info->text(), shown + QStringLiteral("\n") + pk::ui::formatDataSize(800) + QStringLiteral(" on disk"));
        ws->close(false);
    }
};

PK_TEST_CLASS(TestPreferencesDialog)
#include "tst_preferencesdialog.moc"
