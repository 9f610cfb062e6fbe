// Which image format plugins the render command loads, as the dynamic loader
// reports them: a raw file or a PNG picture needs none to be read, so only
// the plugin of the output's format is loaded (none for PNG, built into Qt),
// while a picture whose format a plugin reads still renders.
#include "clirunner.h"
#include "dngwriter.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using pk::test::CliRun;
using pk::test::cliEnvironment;
using pk::test::runCli;

class RenderPluginsTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    int m_runs = 0;

    // Renders photo to output in a fresh folder with the loader's file log
    // on; the names of the image format plugins loaded ("libqjpeg.so").
    QStringList pluginsLoaded(const QString &photo, const QString &output, CliRun &run)
    {
        const QString folder = m_dir.filePath(QStringLiteral("run%1").arg(++m_runs));
        QDir().mkpath(folder);
        QProcessEnvironment env = cliEnvironment(folder + QStringLiteral("/env"));
        env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
        env.insert(QStringLiteral("LD_DEBUG_OUTPUT"), folder + QStringLiteral("/loader"));
        run = runCli({QStringLiteral("render"), photo, QStringLiteral("-o"), output, QStringLiteral("--size"),
                      QStringLiteral("64")},
                     env, {}, folder);
        QSet<QString> names;
        const QRegularExpression loaded(QStringLiteral("file=(\\S*/imageformats/(lib[^/\\s]+\\.so))\\s"));
        for (const QFileInfo &log : QDir(folder).entryInfoList({QStringLiteral("loader*")}, QDir::Files)) {
            QFile file(log.absoluteFilePath());
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QString text = QString::fromLocal8Bit(file.readAll());
            for (auto match = loaded.globalMatch(text); match.hasNext();)
                names.insert(match.next().captured(2));
        }
        QStringList list = names.values();
        list.sort();
        return list;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        pk::test::DngSpec spec;
        spec.width = 128;
        spec.height = 96;
        spec.fill([](int x, int y) {
            return std::array<double, 3>{0.2 + 0.002 * x, 0.3, 0.2 + 0.003 * y};
        });
        QVERIFY(pk::test::writeDng(m_dir.filePath(QStringLiteral("photo.dng")), spec));
        QVERIFY(pk::test::writeImage(m_dir.filePath(QStringLiteral("picture.png")), 128, 96, "png"));
        QVERIFY(pk::test::writeImage(m_dir.filePath(QStringLiteral("picture.jpg")), 128, 96, "jpeg"));
    }

    void onlyTheOutputsPlugin_data()
    {
        QTest::addColumn<QString>("photo");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QStringList>("plugins");
        const QStringList none;
        const QStringList jpeg{QStringLiteral("libqjpeg.so")};
        QTest::newRow("raw to PNG") << "photo.dng" << "out.png" << none;
        QTest::newRow("raw to JPEG") << "photo.dng" << "out.jpg" << jpeg;
        QTest::newRow("PNG to PNG") << "picture.png" << "out.png" << none;
        QTest::newRow("PNG to JPEG") << "picture.png" << "out.jpeg" << jpeg;
    }

    void onlyTheOutputsPlugin()
    {
        QFETCH(QString, photo);
        QFETCH(QString, output);
        QFETCH(QStringList, plugins);
        CliRun run;
        const QStringList loaded = pluginsLoaded(m_dir.filePath(photo), output, run);
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.out.startsWith("Rendered "));
        QCOMPARE(loaded, plugins);
    }

    // A JPEG is read through its plugin; the log shows it, so an empty log
    // is not mistaken for a lazy program.
    void aJpegPictureIsReadThroughItsPlugin()
    {
        CliRun run;
        const QStringList loaded = pluginsLoaded(m_dir.filePath(QStringLiteral("picture.jpg")),
                                                 QStringLiteral("out.png"), run);
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(loaded.contains(QStringLiteral("libqjpeg.so")), qPrintable(loaded.join(QLatin1Char(' '))));
    }
};

PK_TEST_CLASS(RenderPluginsTest)
#include "tst_renderplugins.moc"
