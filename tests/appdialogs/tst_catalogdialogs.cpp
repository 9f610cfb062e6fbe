// The catalog settings dialog on a real catalog, and the about dialog.
#include "testmain.h"
#include "windowtestenv.h"

#include "catalog/catalog.h"
#include "services/workspace.h"
#include "ui/appdialogs/aboutdialog.h"
#include "ui/appdialogs/catalogsettingsdialog.h"
#include "ui/dialogs/backuppromptdialog.h"
#include "ui/theme/theme.h"
#include "ui/widgets/uihelpers.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

using namespace pk::ui;
using pk::services::Workspace;

namespace {

// Checks the catalog settings and about dialogs, and the backup prompt's folder field, by clicking
// buttons and reading labels found by object name. Before each test init creates a catalog in a
// new numbered folder, and cleanup closes it, so counts and settings do not carry over. A missing
// label reads as a marker text with its name, which then appears in the failed comparison. Dialogs
// borrow the workspace pointer and are locals of the test, so they are gone before cleanup
// releases it.
QString labelText(QWidget *dialog, const char *name)
{
    auto *label = dialog->findChild<QLabel *>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<no label %1>").arg(QLatin1String(name));
}

// A failed QVERIFY2 returns from this helper only: the test is marked as failed, but the caller
// runs on after the click that did not happen.
void click(QWidget *dialog, const char *name)
{
    auto *button = dialog->findChild<QPushButton *>(QString::fromLatin1(name));
    QVERIFY2(button, name);
    button->click();
}

// Catches the URLs handed to the desktop for "file".
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public Q_SLOTS:
    // setUrlHandler is given this method's name as text and invokes it through the meta-object, so
    // it must stay a slot named open that takes one QUrl.
    void open(const QUrl &url) { urls.append(url); }
};

} // namespace

class TestCatalogDialogs : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Declared after m_dir and therefore destroyed before it, so the catalog is closed by the time
    // its temporary folder is removed.
    std::unique_ptr<Workspace> m_workspace;

    void openFresh()
    {
        // Releases the old workspace before the new one is created; the assignment below alone
        // would keep both open for a moment.
        m_workspace.reset();
        // The serial is raised first, so the first test uses Cat1/Cat.pkcat. Its folder is made
        // before the catalog is created in it.
        const QString path = m_dir.filePath(QStringLiteral("Cat%1/Cat.pkcat").arg(++m_serial));
        QDir().mkpath(QFileInfo(path).absolutePath());
        QString error;
        m_workspace = Workspace::create(path, &error);
        QVERIFY2(m_workspace, qPrintable(error));
    }
    int m_serial = 0;

private Q_SLOTS:
    void initTestCase()
    {
        Theme::apply(*qApp, false);
        // The about dialog test expects this version in its label, so it is set before any dialog
        // is built.
        QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    }

    void init() { openFresh(); }
    void cleanup() { m_workspace.reset(); }

    void freshCatalogFacts()
    {
        CatalogSettingsDialog dialog(m_workspace.get());
        QCOMPARE(dialog.objectName(), QStringLiteral("catalogSettingsDialog"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Catalog Settings"));
        QCOMPARE(labelText(&dialog, "catalogPath"), m_workspace->catalogPath());
        QCOMPARE(labelText(&dialog, "catalogSize"),
                 formatDataSize(QFileInfo(m_workspace->catalogPath()).size()));
        QCOMPARE(labelText(&dialog, "catalogCounts"), QStringLiteral("0 photos · 0 missing"));
        QCOMPARE(labelText(&dialog, "catalogLastBackup"), QStringLiteral("Never"));
        QCOMPARE(labelText(&dialog, "catalogLastOptimize"), QStringLiteral("Never"));
        QVERIFY(labelText(&dialog, "catalogResult").isEmpty());
        pk::test::keepScreenshot(dialog.grab().toImage(), QStringLiteral("appdialogs"),
                                 QStringLiteral("catalogSettings"));
    }

    void garbageLastOptimizeReadsNever()
    {
        // A stored value that does not parse as a time must read like one that was never set, not
        // as an empty or invalid date.
        QVERIFY(m_workspace->catalog()->setSetting(QStringLiteral("shell/lastOptimize"),
                                                   QStringLiteral("yesterday-ish")));
        CatalogSettingsDialog dialog(m_workspace.get());
        QCOMPARE(labelText(&dialog, "catalogLastOptimize"), QStringLiteral("Never"));
    }

    void countsUseDigitGrouping()
    {
        pk::catalog::Catalog *catalog = m_workspace->catalog();
        const qint64 folder = catalog->ensureFolder(m_dir.filePath(QStringLiteral("Photos")));
        QVERIFY(folder > 0);
        QList<pk::catalog::PhotoRecord> records;
        // 1204 records are just enough to need a thousands separator. The number is padded to four
        // digits, so 7 gives IMG_0007.jpg and the last, 1203, gives IMG_1203.jpg; every name in
        // the folder is unique.
        for (int i = 0; i < 1204; ++i) {
            pk::catalog::PhotoRecord record;
            record.folderId = folder;
            record.fileName = QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
            record.fileType = QStringLiteral("jpg");
            records.append(record);
        }
        const auto ids = catalog->addPhotos(records);
        QCOMPARE(ids.size(), 1204);
        // Marks the first, a middle and the last record. Missing photos still count in the total,
        // so the label reads 1,204 and not 1,201.
        QVERIFY(catalog->setMissing({ids.at(0), ids.at(500), ids.at(1203)}, true));
        CatalogSettingsDialog dialog(m_workspace.get());
        QCOMPARE(labelText(&dialog, "catalogCounts"), QStringLiteral("1,204 photos · 3 missing"));
    }

    void optimiseRecordsTheTime()
    {
        CatalogSettingsDialog dialog(m_workspace.get());
        // One second of slack, because ISO text with whole seconds cuts off the fraction: a click
        // at 10:00:05.7 may be stored as 10:00:05, which is earlier than the click but later than
        // 10:00:04.7.
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
        click(&dialog, "catalogOptimize");
        const QString stored =
            m_workspace->catalog()->setting(QStringLiteral("shell/lastOptimize")).toString();
        const QDateTime when = QDateTime::fromString(stored, Qt::ISODate);
        QVERIFY2(when.isValid(), qPrintable(stored));
        // Text without a zone mark would parse as local time and fail here, so the stored time has
        // to say that it is UTC.
        QCOMPARE(when.timeSpec(), Qt::UTC);
        QVERIFY(when >= before);
        // Measured after the click, since optimising can change the file's size and the message
        // must give the new one.
        const QString size = formatDataSize(QFileInfo(m_workspace->catalogPath()).size());
        QVERIFY2(labelText(&dialog, "catalogResult").startsWith(QStringLiteral("The catalog was optimised (")),
                 qPrintable(labelText(&dialog, "catalogResult")));
        QVERIFY(labelText(&dialog, "catalogResult").endsWith(QStringLiteral(", %1 now).").arg(size)));
        QCOMPARE(labelText(&dialog, "catalogLastOptimize"),
                 QLocale().toString(when.toLocalTime(), QLocale::ShortFormat));
        // An override cursor applies to the whole application, so none may be left behind once the
        // work ends; the failure path is held to the same rule.
        QVERIFY(!QApplication::overrideCursor());
    }

    void failedOptimiseKeepsTheSetting()
    {
        const QString old = QStringLiteral("2024-05-01T10:00:00Z");
        QVERIFY(m_workspace->catalog()->setSetting(QStringLiteral("shell/lastOptimize"), old));
        CatalogSettingsDialog dialog(m_workspace.get());
        {
            // Another connection holds the catalog's write lock.
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"),
                                                           QStringLiteral("holder"));
            other.setDatabaseName(m_workspace->catalogPath());
            // With no busy timeout the holder's own BEGIN fails at once if the catalog is in use,
            // instead of waiting. Connect options take effect only when set before open.
            other.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
            QVERIFY(other.open());
            QSqlQuery hold(other);
            QVERIFY(hold.exec(QStringLiteral("BEGIN EXCLUSIVE")));
            click(&dialog, "catalogOptimize");
            // Gives the lock back before the label and the stored setting are checked.
            QVERIFY(hold.exec(QStringLiteral("ROLLBACK")));
            hold.finish();
            other.close();
        }
        // The inner block has ended by now, so no QSqlDatabase or QSqlQuery object refers to the
        // connection any more; removing it while one did would make Qt warn that it is still in
        // use.
        QSqlDatabase::removeDatabase(QStringLiteral("holder"));
        QCOMPARE(labelText(&dialog, "catalogResult"),
                 QStringLiteral("The catalog could not be optimised. Background tasks may still be "
                                "using it; try again when they are done."));
        QCOMPARE(m_workspace->catalog()->setting(QStringLiteral("shell/lastOptimize")).toString(), old);
        QVERIFY(!QApplication::overrideCursor());
    }

    void backUpNow()
    {
        const QString folder = m_dir.filePath(QStringLiteral("Backups %1").arg(m_serial));
        m_workspace->setBackupFolder(folder);
        CatalogSettingsDialog dialog(m_workspace.get());
        click(&dialog, "catalogBackupNow");
        const QString result = labelText(&dialog, "catalogResult");
        QVERIFY2(result.startsWith(QStringLiteral("Backed up to ") + folder + QLatin1Char('/')),
                 qPrintable(result));
        // "Backed up to " is 13 characters long, so the rest of the message is the path of the
        // backup, which must exist as a file.
        QVERIFY(QFileInfo(result.mid(13)).isFile());
        QVERIFY(labelText(&dialog, "catalogLastBackup") != QStringLiteral("Never"));

        // No folder can be created below /proc, so this backup fails whatever rights the user has.
        // The dialog is already open, which also shows that it takes the folder at the time of the
        // click.
        m_workspace->setBackupFolder(QStringLiteral("/proc/pk-none/b"));
        click(&dialog, "catalogBackupNow");
        QCOMPARE(labelText(&dialog, "catalogResult"),
                 QStringLiteral("The backup could not be written to /proc/pk-none/b."));
    }

    void checkIntegrity()
    {
        CatalogSettingsDialog dialog(m_workspace.get());
        click(&dialog, "catalogCheckIntegrity");
        QCOMPARE(labelText(&dialog, "catalogResult"),
                 QStringLiteral("The catalog passed the integrity check."));
        QVERIFY(!QApplication::overrideCursor());
    }

    void showFolderOpensTheCatalogFolder()
    {
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
        CatalogSettingsDialog dialog(m_workspace.get());
        click(&dialog, "catalogShowFolder");
        // The handler is global to the process. It is removed before the comparisons because a
        // failed QCOMPARE returns at once and would skip this line.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCOMPARE(catcher.urls.size(), 1);
        QCOMPARE(catcher.urls.first(),
                 QUrl::fromLocalFile(QFileInfo(m_workspace->catalogPath()).absolutePath()));
    }

    void backupFolderWithBlanksIsTrimmed()
    {
        pk::ui::BackupPromptDialog prompt(QStringLiteral("Cat"), QString());
        const QString folder = m_dir.filePath(QStringLiteral("My Backups"));
        // The outer blanks must go while the one inside "My Backups" stays.
        prompt.findChild<QLineEdit *>(QStringLiteral("backupFolder"))
            ->setText(QStringLiteral("  ") + folder + QStringLiteral("  "));
        QCOMPARE(prompt.backupFolder(), folder);
    }

    void aboutDialog()
    {
        AboutDialog dialog;
        QCOMPARE(dialog.objectName(), QStringLiteral("aboutDialog"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("About Pelkamor Orlenta"));
        QCOMPARE(labelText(&dialog, "aboutVersion"), QStringLiteral("Version 1.0.0"));
        QCOMPARE(labelText(&dialog, "aboutCredits"),
                 QStringLiteral("Built with Qt, LibRaw (CDDL) and Little CMS."));
    }

    void aboutLinks()
    {
        const QDir programDir(QCoreApplication::applicationDirPath());
        const QString licence = programDir.filePath(QStringLiteral("LICENSE.txt"));
        const QString notices = programDir.filePath(QStringLiteral("THIRD-PARTY-NOTICES.txt"));
        // The dialog looks for both files beside the test program, so the test can only start when
        // neither is there.
        QVERIFY(!QFileInfo::exists(licence));
        QVERIFY(!QFileInfo::exists(notices));
        {
            AboutDialog dialog;
            const QString links = labelText(&dialog, "aboutLinks");
            // Without the files one link remains, and no separator may be left over next to it.
            QCOMPARE(links.count(QStringLiteral("<a ")), 1);
            QVERIFY(!links.contains(QStringLiteral("&nbsp;")));
        }
        for (const QString &path : {licence, notices}) {
            // The file object closes at the end of each round, so the text is on disk before the
            // dialog is built.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("terms\n");
        }
        AboutDialog dialog;
        // The links were decided when the dialog was constructed, so the files can go now.
        // Removing them before the checks keeps a failed check from leaving them behind for the
        // next run.
        QFile::remove(licence);
        QFile::remove(notices);
        pk::test::keepScreenshot(dialog.grab().toImage(), QStringLiteral("appdialogs"),
                                 QStringLiteral("about"));
        const QString links = labelText(&dialog, "aboutLinks");
        // Two separators give three parts: the licence, the notices and the link that is shown
        // even without the files.
        const QStringList parts = links.split(QStringLiteral(" &nbsp;·&nbsp; "));
        QCOMPARE(parts.size(), 3);
        QVERIFY(parts.at(0).contains(QUrl::fromLocalFile(licence).toString()));
        QVERIFY(parts.at(0).contains(QStringLiteral(">License Agreement</a>")));
        QVERIFY(parts.at(1).contains(QStringLiteral(">Third-Party Notices</a>")));
    }
};

PK_TEST_CLASS(TestCatalogDialogs)
#include "tst_catalogdialogs.moc"
