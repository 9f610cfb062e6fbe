// The trash: a file moves into the home trash with its info entry, and a trash
// that cannot be made leaves the file where it was and says so.
#include "platform/trash.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestTrash : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_oldDataHome = qgetenv("XDG_DATA_HOME");
        m_oldCurrent = QDir::currentPath();
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("work"))));
        QVERIFY(QDir::setCurrent(m_dir.filePath(QStringLiteral("work"))));
    }

    void cleanup()
    {
        QDir::setCurrent(m_oldCurrent);
        qputenv("XDG_DATA_HOME", m_oldDataHome);
    }

    void movesIntoTheHomeTrashWithItsInfoEntry()
    {
        const QString dataHome = m_dir.filePath(QStringLiteral("data"));
        qputenv("XDG_DATA_HOME", dataHome.toUtf8());
        const QString path = writeFile(QStringLiteral("photo one, été.jpg"));

        QVERIFY(pk::platform::moveToTrash(path));
        QVERIFY(!QFile::exists(path));
        QVERIFY(QFile::exists(dataHome + QStringLiteral("/Trash/files/photo one, été.jpg")));
        QVERIFY(QFile::exists(dataHome + QStringLiteral("/Trash/info/photo one, été.jpg.trashinfo")));
    }

    // The place of the home trash is taken by a plain file, so no trash can
    // be made: the file stays, nothing appears in the working folder.
    void aTrashThatCannotBeMadeLeavesTheFileInPlace()
    {
        const QString dataHome = m_dir.filePath(QStringLiteral("blocked"));
        QVERIFY(QDir().mkpath(dataHome));
        QFile blocker(dataHome + QStringLiteral("/Trash"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        qputenv("XDG_DATA_HOME", dataHome.toUtf8());
        const QString path = writeFile(QStringLiteral("keep.jpg"));

        QVERIFY(!pk::platform::moveToTrash(path));
        QFile kept(path);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("pixels"));
        const QDir work(m_dir.filePath(QStringLiteral("work")));
        QVERIFY(!work.exists(QStringLiteral("files")));
        QVERIFY(!work.exists(QStringLiteral("info")));
    }

    void aMissingFileIsRefused()
    {
        qputenv("XDG_DATA_HOME", m_dir.filePath(QStringLiteral("data")).toUtf8());
        QVERIFY(!pk::platform::moveToTrash(m_dir.filePath(QStringLiteral("photos/none.jpg"))));
    }

private:
    QString writeFile(const QString &name)
    {
        const QString folder = m_dir.filePath(QStringLiteral("photos"));
        QDir().mkpath(folder);
        const QString path = folder + QLatin1Char('/') + name;
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write("pixels");
        return path;
    }

    QTemporaryDir m_dir;
    QByteArray m_oldDataHome;
    QString m_oldCurrent;
};

PK_TEST_CLASS(TestTrash)
#include "tst_trash.moc"
