// The session's temporary catalog beside the user's recent catalogs: a loose
// picture rendered with no catalog open leaves a full recent list whole, and
// only the temporary catalog gives up waiting for the disk.
#include "catalog/catalog.h"
#include "headless/session/renderedimage.h"
#include "headless/session/session.h"
#include "services/workspace.h"
#include "sessionfixture.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonObject>
#include <QSettings>
#include <QTest>

using pk::headless::Session;

// Both tests seed the settings with a full list of twelve catalogs, drive a Session, then read the
// stored list back and compare it with the seed. One renders a loose picture and expects the list
// unchanged while the temporary catalog is open and after its session is gone. The other runs once
// per data row and expects a new or opened user catalog to push itself onto the front. The
// environment made in initTestCase supplies every path, so it has to exist before a test runs.
class SessionTemporaryTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<pk::test::SessionEnvironment> environment;

    // Twelve existing catalog files as the stored recent list, newest first.
    QStringList fullRecentList(const QString &folder)
    {
        QStringList files;
        for (int i = 0; i < 12; ++i) {
            // With the folder "full" this gives full/c0.pkcat to full/c11.pkcat. The files hold
            // one byte and are no real catalogs, so they may be listed but not opened.
            files << environment->path(QStringLiteral("%1/c%2.pkcat").arg(folder).arg(i));
            QDir().mkpath(QFileInfo(files.last()).absolutePath());
            QFile file(files.last());
            if (file.open(QIODevice::WriteOnly))
                file.write("x");
        }
        // Overwrites whatever list was stored before, so call it after any setup step that opens a
        // catalog of its own.
        QSettings().setValue(QStringLiteral("catalogs/recent"), files);
        return files;
    }

    static QStringList storedRecent() { return QSettings().value(QStringLiteral("catalogs/recent")).toStringList(); }

private Q_SLOTS:
    void initTestCase()
    {
        environment = std::make_unique<pk::test::SessionEnvironment>();
        QVERIFY(environment->isValid());
    }

    void cleanupTestCase() { environment.reset(); }

    void renderingALooseFileKeepsAFullRecentList()
    {
        const QStringList earlier = fullRecentList(QStringLiteral("full"));
        // The picture goes into the folder that fullRecentList has just created; QImage::save
        // makes no directories, so the order of these steps matters.
        const QString picture = environment->path(QStringLiteral("full/loose.png"));
        QImage image(80, 60, QImage::Format_RGB888);
        image.fill(QColor(90, 140, 200));
        QVERIFY(image.save(picture));

        // Declared outside the block because the path is needed after the session has been
        // destroyed.
        QString temporary;
        {
            Session session;
            const pk::headless::RenderedImage rendered =
                session.renderImage(QJsonObject{{QStringLiteral("photo"), picture}, {QStringLiteral("max_size"), 64}});
            QVERIFY2(rendered.error.isEmpty(), qPrintable(rendered.error));
            // The longer side shrinks from 80 to 64, a factor of 0.8, so 60 becomes 48.
            QCOMPARE(rendered.image.size(), QSize(64, 48));
            QVERIFY(session.isTemporaryCatalog());
            temporary = session.workspace()->catalogPath();
            QVERIFY(!session.workspace()->catalog()->waitsForDisk());
            QCOMPARE(storedRecent(), earlier);
        }
        // Ending the block destroyed the session, and its temporary catalog file must go with it.
        QVERIFY(!QFileInfo::exists(temporary));
        QCOMPARE(storedRecent(), earlier);
    }

    void catalogsOfTheUserWaitForTheDisk_data()
    {
        QTest::addColumn<bool>("create");
        QTest::newRow("new_catalog") << true;
        QTest::newRow("open_catalog") << false;
    }

    void catalogsOfTheUserWaitForTheDisk()
    {
        QFETCH(bool, create);
        const QString name = create ? QStringLiteral("user/New") : QStringLiteral("user/Opened");
        const QString file = environment->path(name + QStringLiteral(".pkcat"));
        // The catalog to open must already exist. Its maker is destroyed at the end of this block,
        // before the second session opens the file, and before the recent list is seeded.
        if (!create) {
            Session maker;
            QVERIFY(maker.newCatalog(environment->path(name)).ok());
        }
        const QStringList earlier = fullRecentList(name + QStringLiteral("-earlier"));
        Session session;
        // First the temporary catalog, then the user's catalog replaces it.
        QVERIFY(session.openTemporaryCatalog().ok());
        QCOMPARE(storedRecent(), earlier);
        const Session::Result result =
            create ? session.newCatalog(environment->path(name)) : session.openCatalog(file);
        QVERIFY2(result.ok(), qPrintable(result.error));
        QVERIFY(!session.isTemporaryCatalog());
        QCOMPARE(session.workspace()->catalogPath(), file);
        QVERIFY(session.workspace()->catalog()->waitsForDisk());
        // The user's catalog takes the first place and c0 to c10 follow; c11 drops off, which
        // keeps the list at twelve.
        QCOMPARE(storedRecent(), QStringList{file} + earlier.mid(0, 11));
    }
};

PK_TEST_CLASS(SessionTemporaryTest)
#include "tst_session_temporary.moc"
