// The render command from outside: the built orlenta-cli over real pipes,
// rendering PNG pictures and a 24-megapixel DNG that the test writes, with
// its usage checks, settings files, catalogs and output files.
#include "clirunner.h"
#include "dngwriter.h"
#include "jpegbytes.h"
#include "testmain.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using pk::test::CliRun;
using pk::test::cliEnvironment;
using pk::test::quantisationTables;
using pk::test::runCli;

namespace {

// These texts are compared with the whole error output, the closing newline included, so a change
// of wording in the command has to be repeated here.
const QByteArray kRenderUsage = "render takes a photo and an output file: orlenta-cli render PHOTO -o OUT.jpg "
                                "[--settings FILE.json] [--size N] [--catalog FILE.pkcat]\n";
const QByteArray kOutputKind = "The output must be a .jpg or .png file.\n";
const QByteArray kSize = "--size takes the long edge in pixels, 64..4096.\n";

// Encodes a small grey picture with Qt's JPEG writer and returns its quantisation tables. The
// tables follow from the quality setting, not from the pixels, so 16 x 16 pixels are enough to
// compare with a large render.
QByteArray tablesAtQuality(int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    QImage image(16, 16, QImage::Format_RGB888);
    image.fill(Qt::gray);
    writer.write(image);
    return quantisationTables(bytes);
}

// A file that cannot be opened gives the same empty array as an empty file, so callers compare
// with expected bytes or check that the result is not empty.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// False if the file cannot be opened or takes fewer bytes than given. It is closed on return, so
// the command started next sees the full content.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// Each case works in its own folder from workFolder(), runs the command there through render() and
// checks three things: the error text, the standard output and the exit code. Code 2 stands for
// wrong usage and 1 for a failure in the work itself. Refusals are also checked for leaving no
// output file behind.
class RenderCommandTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    int m_made = 0;

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // A fresh working folder holding big.png (4000 x 3000) and notes.txt.
    QString workFolder()
    {
        // A new number for each call, so that rows can reuse names such as o.jpg without seeing an
        // earlier output. big.png is copied from the one that initTestCase() wrote, which is
        // quicker than drawing it again.
        const QString folder = path(QStringLiteral("work%1").arg(++m_made));
        QDir().mkpath(folder);
        QFile::copy(path(QStringLiteral("big.png")), folder + QStringLiteral("/big.png"));
        writeFile(folder + QStringLiteral("/notes.txt"), "not a picture\n");
        return folder;
    }

    // Runs the command with the given folder as its working directory, so the relative names in
    // the arguments resolve there. Its environment lives in "env" inside the same folder, which
    // listings of the folder must allow for.
    CliRun render(const QStringList &arguments, const QString &folder)
    {
        return runCli(QStringList{QStringLiteral("render")} + arguments,
                      cliEnvironment(folder + QStringLiteral("/env")), {}, folder);
    }

private Q_SLOTS:
    // Runs once before the other slots and writes the big.png that workFolder() copies. A failed
    // check here keeps the remaining slots from running.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QImage big(4000, 3000, QImage::Format_RGB888);
        // Red rises from left to right and green from top to bottom, while blue stays at 80. The
        // integer division keeps the values within a byte: the last column gives 3999 * 255 / 4000
        // = 254.
        for (int y = 0; y < big.height(); ++y) {
            // Each row is fetched by scanLine() because QImage may pad rows in memory. Within a
            // row, RGB888 packs three bytes to a pixel, hence the 3 * x.
            uchar *line = big.scanLine(y);
            for (int x = 0; x < big.width(); ++x) {
                line[3 * x] = uchar(x * 255 / 4000);
                line[3 * x + 1] = uchar(y * 255 / 3000);
                line[3 * x + 2] = 80;
            }
        }
        QImageWriter writer(path(QStringLiteral("big.png")), "png");
        // PNG is lossless at any setting, so a low compression changes the file size and the
        // writing time but not the pixels.
        writer.setCompression(1);
        QVERIFY(writer.write(big));
    }

    // Besides the single mistakes, some rows hold two at once, to fix the order in which they are
    // reported: first the usage, then the kind of output, then the size, and only then the
    // settings file.
    void wrongUsage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("err");
        QTest::newRow("a gif output") << QStringList{"big.png", "-o", "o.gif"} << kOutputKind;
        QTest::newRow("an output without suffix") << QStringList{"big.png", "-o", "out"} << kOutputKind;
        // Both the .tif suffix and the size of 1 are wrong; only the suffix may be reported.
        QTest::newRow("the output kind before the size") << QStringList{"big.png", "-o", "o.tif", "--size", "1"}
                                                         << kOutputKind;
        // This row and the next lie one step outside the range 64..4096. The ends themselves are
        // accepted in outputsAndSizes().
        QTest::newRow("--size 63") << QStringList{"big.png", "-o", "o.jpg", "--size", "63"} << kSize;
        QTest::newRow("--size 4097") << QStringList{"big.png", "-o", "o.jpg", "--size", "4097"} << kSize;
        // The value must be a whole number to its last character: "12a" is not read as 12, nor
        // "64.0" as 64.
        QTest::newRow("--size 12a") << QStringList{"big.png", "-o", "o.jpg", "--size", "12a"} << kSize;
        QTest::newRow("--size empty") << QStringList{"big.png", "-o", "o.jpg", "--size", ""} << kSize;
        QTest::newRow("--size 64.0") << QStringList{"big.png", "-o", "o.jpg", "--size", "64.0"} << kSize;
        // The leading plus sign is refused although 100 lies in the range, and the missing
        // settings file is not mentioned because the size is checked first.
        QTest::newRow("the size before the settings file")
            << QStringList{"big.png", "-o", "o.jpg", "--settings", "missing.json", "--size", "+100"} << kSize;
        // Two spellings of one option count as giving it twice, which is refused instead of
        // letting the last one win.
        QTest::newRow("-o and --output") << QStringList{"big.png", "-o", "a.jpg", "--output", "b.jpg"}
                                         << kRenderUsage;
        QTest::newRow("no output") << QStringList{"big.png"} << kRenderUsage;
        QTest::newRow("-o without value") << QStringList{"big.png", "-o"} << kRenderUsage;
        QTest::newRow("an empty output") << QStringList{"big.png", "-o", ""} << kRenderUsage;
        QTest::newRow("--settings without value") << QStringList{"big.png", "-o", "a.jpg", "--settings"}
                                                  << kRenderUsage;
        QTest::newRow("two photos") << QStringList{"big.png", "notes.txt", "-o", "a.jpg"} << kRenderUsage;
        // The only name here belongs to -o, so no photo is left over.
        QTest::newRow("no photo") << QStringList{"-o", "a.jpg"} << kRenderUsage;
        QTest::newRow("a photo beginning with --") << QStringList{"--big.png", "-o", "a.jpg"} << kRenderUsage;
        QTest::newRow("usage before the catalog") << QStringList{"-o", "a.jpg", "--catalog", "none.pkcat"}
                                                  << kRenderUsage;
    }

    void wrongUsage()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, err);
        const QString folder = workFolder();
        // Taken before the run as the reference for the comparison below. Both listings use the
        // same filter and the same default order by name, so they can be compared directly.
        const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        const CliRun run = render(arguments, folder);
        QCOMPARE(run.err, err);
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(run.exitCode, 2);
        // Nothing was written beside the inputs (the environment's folder aside).
        QStringList after = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        after.removeAll(QStringLiteral("env"));
        QCOMPARE(after, before);
    }

    // The photo's existence is checked only after the usage, the size and
    // the settings file: wrong usage is reported first whatever the photo.
    void usageBeforeAMissingPhoto_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("err");
        // The exit code is a column of its own because the rows cross the line between wrong usage
        // (2) and failed work (1).
        QTest::addColumn<int>("exitCode");
        QTest::newRow("--size 12a") << QStringList{"nosuch.jpg", "-o", "x.jpg", "--size", "12a"} << kSize << 2;
        QTest::newRow("--size 4097") << QStringList{"nosuch.jpg", "-o", "x.jpg", "--size", "4097"} << kSize << 2;
        QTest::newRow("a gif output") << QStringList{"nosuch.jpg", "-o", "x.gif"} << kOutputKind << 2;
        QTest::newRow("no output") << QStringList{"nosuch.jpg"} << kRenderUsage << 2;
        // notes.txt is there in the folder, so it is the content that is refused. That is no usage
        // mistake, hence exit code 1.
        QTest::newRow("a settings file that is not JSON")
            << QStringList{"nosuch.jpg", "-o", "x.jpg", "--settings", "notes.txt"}
            << QByteArray("notes.txt is not a develop settings JSON object.\n") << 1;
        // With a valid size and no settings file, the photo is the first thing left to fail. The
        // message quotes the name as it was typed.
        QTest::newRow("then the missing photo")
            << QStringList{"nosuch.jpg", "-o", "x.jpg", "--size", "100"} << QByteArray("\"nosuch.jpg\" does not exist.\n")
            << 1;
    }

    void usageBeforeAMissingPhoto()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, err);
        QFETCH(int, exitCode);
        const QString folder = workFolder();
        const CliRun run = render(arguments, folder);
        QCOMPARE(run.err, err);
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/x.jpg")));
    }

    // A photo or catalog path that names something other than a file is
    // refused for what it is, not for a missing catalog or a missing file;
    // a link to nothing is still missing.
    void pathsThatAreNoFiles_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("err");
        // Most rows fill %1 with a path that begins with "{folder}"; the slot replaces this with
        // the real folder, which does not exist yet when the rows are made.
        const QString special = QStringLiteral(
            "%1 is not a regular file (it is a pipe, a device or a socket), so it is not read.\n");
        const QString loop = QStringLiteral("%1 cannot be reached: its symbolic links lead round in a loop.\n");
        QTest::newRow("a FIFO") << QStringList{"pipe.png", "-o", "o.jpg"} << special.arg(QStringLiteral("{folder}/pipe.png"));
        QTest::newRow("a device") << QStringList{"/dev/null", "-o", "o.jpg"} << special.arg(QStringLiteral("/dev/null"));
        QTest::newRow("a folder") << QStringList{"album", "-o", "o.jpg"} << "{folder}/album is a folder, not a file.\n";
        QTest::newRow("a symbolic-link loop") << QStringList{"loop-a.png", "-o", "o.jpg"}
                                              << loop.arg(QStringLiteral("{folder}/loop-a.png"));
        // The link itself exists but its target does not. The answer is the one for a missing
        // photo, with the name as typed and not the full path.
        QTest::newRow("a link to nothing") << QStringList{"dangling.png", "-o", "o.jpg"}
                                           << "\"dangling.png\" does not exist.\n";
        QTest::newRow("a FIFO as the catalog")
            << QStringList{"big.png", "-o", "o.jpg", "--catalog", "pipe.pkcat"}
            << special.arg(QStringLiteral("{folder}/pipe.pkcat"));
        QTest::newRow("a symbolic-link loop as the catalog")
            << QStringList{"big.png", "-o", "o.jpg", "--catalog", "loop-a.pkcat"}
            << loop.arg(QStringLiteral("{folder}/loop-a.pkcat"));
        // The catalog is a real one that the slot makes for this row, so the refusal can only
        // concern the photo. It shows that an open catalog does not change how a FIFO is treated.
        QTest::newRow("a FIFO of a catalog's photos")
            << QStringList{"pipe.png", "-o", "o.jpg", "--catalog", "Trip.pkcat"}
            << special.arg(QStringLiteral("{folder}/pipe.png"));
    }

    void pathsThatAreNoFiles()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, err);
        const QString folder = workFolder();
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/album")));
        // A plain open of a FIFO for reading waits until something opens it for writing, and
        // nothing does here. A command that opened the path before looking at its kind would hang
        // instead of answering.
        for (const char *name : {"pipe.png", "pipe.pkcat"})
            QCOMPARE(::mkfifo(QFile::encodeName(folder + QLatin1Char('/') + QLatin1String(name)).constData(), 0600), 0);
        // loop-a points to loop-b and loop-b back to loop-a, once for each suffix. The first link
        // is made before its target exists, which symbolic links allow.
        for (const char *kind : {"png", "pkcat"}) {
            const QString a = folder + QStringLiteral("/loop-a.") + QLatin1String(kind);
            const QString b = folder + QStringLiteral("/loop-b.") + QLatin1String(kind);
            QVERIFY(QFile::link(b, a));
            QVERIFY(QFile::link(a, b));
        }
        QVERIFY(QFile::link(folder + QStringLiteral("/nowhere.png"), folder + QStringLiteral("/dangling.png")));
        // Only the last row names this catalog, so the other rows are spared the extra run. It
        // must be made before the render, which refuses a missing catalog.
        if (arguments.contains(QStringLiteral("Trip.pkcat"))) {
            QVERIFY(writeFile(folder + QStringLiteral("/make.json"),
                              QStringLiteral("[{\"tool\": \"new_catalog\", \"arguments\": {\"path\": \"%1/Trip\"}}]")
                                  .arg(folder)
                                  .toUtf8()));
            const CliRun made = runCli({QStringLiteral("run"), folder + QStringLiteral("/make.json")},
                                       cliEnvironment(folder + QStringLiteral("/env")));
            QVERIFY2(made.exitCode == 0, made.err.constData());
        }

        const CliRun run = render(arguments, folder);
        // The replacement changes the fetched copy only. The /dev/null row has no placeholder and
        // is compared as it stands.
        QCOMPARE(run.err, err.replace(QStringLiteral("{folder}"), folder).toUtf8());
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(run.exitCode, 1);
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/o.jpg")));
    }

    // Without --size the long edge becomes 2048: 4000 x 3000 is scaled by 0.512, which gives 2048
    // x 1536.
    void rendersAPictureFileTo2048Pixels()
    {
        const QString folder = workFolder();
        const CliRun run = render({QStringLiteral("big.png"), QStringLiteral("-o"), QStringLiteral("out.jpg")}, folder);
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(run.exitCode, 0);
        // The output was given as a relative name, but the command reports it as an absolute path.
        const QString out = QDir(folder).absoluteFilePath(QStringLiteral("out.jpg"));
        QCOMPARE(run.out, QStringLiteral("Rendered big.png to %1 (2048 x 1536)\n").arg(out).toUtf8());
        const QByteArray bytes = readAll(out);
        // FF D8 is the marker that begins a JPEG stream, so the content is checked and not just
        // the file's name.
        QVERIFY(bytes.startsWith("\xFF\xD8"));
        QCOMPARE(QImage::fromData(bytes).size(), QSize(2048, 1536));
        // The file does not state its quality, so the tables are compared with those of a picture
        // that Qt writes at quality 92.
        QCOMPARE(quantisationTables(bytes), tablesAtQuality(92));
        // Written through a save file: the picture and nothing else is new.
        QStringList files = QDir(folder).entryList(QDir::Files);
        QCOMPARE(files, (QStringList{QStringLiteral("big.png"), QStringLiteral("notes.txt"), QStringLiteral("out.jpg")}));
    }

    // The render command develops and writes pixels only: it loads no
    // window-system plugin, so a platform that cannot be loaded does not
    // stop it.
    void rendersWithoutAWindowSystem()
    {
        const QString folder = workFolder();
        QProcessEnvironment env = cliEnvironment(folder + QStringLiteral("/env"));
        // Qt reads this variable when a GUI application starts and aborts if it cannot load the
        // platform named there. The run can only succeed if the command never gets that far.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-platform"));
        // Calls runCli() directly because render() builds its own environment and would lose the
        // changed variable.
        const CliRun run = runCli({QStringLiteral("render"), QStringLiteral("big.png"), QStringLiteral("-o"),
                                   QStringLiteral("small.png"), QStringLiteral("--size"), QStringLiteral("64")},
                                  env, {}, folder);
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(run.exitCode, 0);
        const QString out = QDir(folder).absoluteFilePath(QStringLiteral("small.png"));
        QCOMPARE(run.out, QStringLiteral("Rendered big.png to %1 (64 x 48)\n").arg(out).toUtf8());
        QCOMPARE(QImage(out).size(), QSize(64, 48));
    }

    // The rows also vary the order of the arguments, the long form of -o and the case of the
    // suffix. The expected sizes keep the 4:3 shape of big.png: a long edge of 100 gives 100 x 75.
    void outputsAndSizes_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QByteArray>("magic");
        QTest::newRow("--size 64") << QStringList{"--size", "64", "-o", "small.jpg", "big.png"} << "small.jpg"
                                   << QSize(64, 48) << QByteArray("\xFF\xD8");
        QTest::newRow("OUT.JPG in capitals") << QStringList{"big.png", "--output", "OUT.JPG", "--size", "100"}
                                             << "OUT.JPG" << QSize(100, 75) << QByteArray("\xFF\xD8");
        // 4096 is more than the photo's long edge of 4000, and the picture is not enlarged: it
        // keeps 4000 x 3000. The folders "new" and "deeper" do not exist and are made by the
        // command.
        QTest::newRow("png into a new folder") << QStringList{"big.png", "-o", "new/deeper/p.PNG", "--size", "4096"}
                                               << "new/deeper/p.PNG" << QSize(4000, 3000) << QByteArray("\x89PNG");
    }

    void outputsAndSizes()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, output);
        QFETCH(QSize, size);
        QFETCH(QByteArray, magic);
        const QString folder = workFolder();
        const CliRun run = render(arguments, folder);
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(run.exitCode, 0);
        const QString out = QDir(folder).absoluteFilePath(output);
        QCOMPARE(run.out, QStringLiteral("Rendered big.png to %1 (%2 x %3)\n")
                              .arg(out)
                              .arg(size.width())
                              .arg(size.height())
                              .toUtf8());
        // The first bytes show which format was really written, so a JPEG saved under a .PNG name
        // would fail here.
        const QByteArray bytes = readAll(out);
        QVERIFY(bytes.startsWith(magic));
        QCOMPARE(QImage::fromData(bytes).size(), size);
    }

    // Renders the same photo three times: without settings, with a bare settings object, and with
    // the object wrapped under "settings". The two forms must give the same file.
    void settingsFiles()
    {
        const QString folder = workFolder();
        QVERIFY(writeFile(folder + QStringLiteral("/bare.json"), "{\"exposure\": 1.5}"));
        // The extra key "x" beside "settings" is accepted here, whereas an unknown key among the
        // settings themselves is refused, as settingsRefusals() shows.
        QVERIFY(writeFile(folder + QStringLiteral("/wrapped.json"), "{\"settings\": {\"exposure\": 1.5}, \"x\": 1}"));
        QByteArray outputs[3];
        // The null entry stands for the run without --settings; its index matches that of outputs.
        const char *names[3] = {nullptr, "bare.json", "wrapped.json"};
        for (int i = 0; i < 3; ++i) {
            // At --size 200 the picture is 200 x 150, so the pixel compared at the end, (100, 70),
            // lies near its middle. PNG keeps the rendered pixels exactly, with no compression
            // loss to blur the comparison.
            QStringList arguments{QStringLiteral("big.png"), QStringLiteral("-o"), QStringLiteral("o%1.png").arg(i),
                                  QStringLiteral("--size"), QStringLiteral("200")};
            if (names[i])
                arguments << QStringLiteral("--settings") << QLatin1String(names[i]);
            const CliRun run = render(arguments, folder);
            QVERIFY2(run.exitCode == 0, run.err.constData());
            outputs[i] = readAll(folder + QStringLiteral("/o%1.png").arg(i));
            QVERIFY(!outputs[i].isEmpty());
        }
        QCOMPARE(outputs[1], outputs[2]);
        // Without this check the equality above would also hold if both settings files were
        // ignored.
        QVERIFY(outputs[0] != outputs[1]);
        // Brighter with the exposure raised.
        QVERIFY(qGray(QImage::fromData(outputs[1]).pixel(100, 70)) > qGray(QImage::fromData(outputs[0]).pixel(100, 70)));
    }

    void settingsRefusals_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("err");
        QTest::newRow("a list") << QByteArray("[]") << QByteArray("s.json is not a develop settings JSON object.\n");
        QTest::newRow("not JSON") << QByteArray("{exposure") << QByteArray("s.json is not a develop settings JSON object.\n");
        // Every bad value gets its own line instead of the command stopping at the first. The
        // lines do not follow the order of the file: tint comes before exposure here.
        QTest::newRow("out of range values")
            << QByteArray("{\"settings\": {\"exposure\": 9, \"tint\": 500}}")
            << QByteArray("tint: 500 is out of range (-150 to 150)\nexposure: 9 is out of range (-5 to 5)\n");
        // Only the start of the message is given, since the list of accepted keys follows it. This
        // is why the slot compares with startsWith().
        QTest::newRow("an unknown key") << QByteArray("{\"exposur\": 1}")
                                        << QByteArray("exposur: unknown key (accepted: ");
    }

    void settingsRefusals()
    {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, err);
        const QString folder = workFolder();
        QVERIFY(writeFile(folder + QStringLiteral("/s.json"), content));
        const CliRun run = render({QStringLiteral("big.png"), QStringLiteral("-o"), QStringLiteral("o.jpg"),
                                   QStringLiteral("--settings"), QStringLiteral("s.json")},
                                  folder);
        // On a mismatch the message shows the command's actual error text, which a bare QVERIFY
        // would not.
        QVERIFY2(run.err.startsWith(err), run.err.constData());
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(run.exitCode, 1);
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/o.jpg")));
    }

    // A settings file that does not exist gets the same answer as one that holds no JSON object,
    // and exit code 1 instead of the usage code.
    void missingSettingsFileIsNoObject()
    {
        const QString folder = workFolder();
        const CliRun run = render({QStringLiteral("big.png"), QStringLiteral("-o"), QStringLiteral("o.jpg"),
                                   QStringLiteral("--settings"), QStringLiteral("gone.json")},
                                  folder);
        QCOMPARE(run.err, QByteArray("gone.json is not a develop settings JSON object.\n"));
        QCOMPARE(run.exitCode, 1);
    }

    // The stages share one folder and build on each other: a missing catalog is refused, then one
    // is made, asked for an unknown id, and finally left aside for a photo on disk.
    void catalogs()
    {
        const QString folder = workFolder();
        // A missing catalog: refused, and nothing is made.
        const QString none = folder + QStringLiteral("/none.pkcat");
        CliRun run = render({QStringLiteral("big.png"), QStringLiteral("-o"), QStringLiteral("o.jpg"),
                             QStringLiteral("--catalog"), none},
                            folder);
        QCOMPARE(run.err, QStringLiteral("There is no catalog at %1\n").arg(none).toUtf8());
        QCOMPARE(run.exitCode, 1);
        QVERIFY(!QFileInfo::exists(none));
        // The command accepts catalog names with and without the suffix, so this makes sure that
        // no second .pkcat was appended to a name that already had one.
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/none.pkcat.pkcat")));
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/o.jpg")));

        // A catalog made by the run command, named with and without suffix.
        QVERIFY(writeFile(folder + QStringLiteral("/make.json"),
                          QStringLiteral("{\"tool\": \"new_catalog\", \"arguments\": {\"path\": \"%1/Trip\"}}")
                              .arg(folder)
                              .toUtf8()));
        // make.json holds a single tool call without a surrounding list, which the run command
        // accepts as well.
        run = runCli({QStringLiteral("run"), folder + QStringLiteral("/make.json")},
                     cliEnvironment(folder + QStringLiteral("/env")));
        QVERIFY2(run.exitCode == 0, run.err.constData());
        // Both names must lead to the same catalog; the one without a suffix has .pkcat added.
        for (const QString &name : {QStringLiteral("Trip.pkcat"), QStringLiteral("Trip")}) {
            // With a catalog given, a photo argument of "5" is taken as a photo id and not as a
            // file name. The catalog was just made and is empty, so no id can be found.
            run = render({QStringLiteral("5"), QStringLiteral("-o"), QStringLiteral("o.jpg"),
                          QStringLiteral("--catalog"), folder + QLatin1Char('/') + name},
                         folder);
            QCOMPARE(run.err, QByteArray("There is no photo with id 5 in the catalog.\n"));
            QCOMPARE(run.exitCode, 1);
        }
        // A file that the catalog does not hold still renders from disk.
        run = render({QStringLiteral("big.png"), QStringLiteral("-o"), QStringLiteral("o.jpg"),
                      QStringLiteral("--size"), QStringLiteral("80"), QStringLiteral("--catalog"),
                      folder + QStringLiteral("/Trip.pkcat")},
                     folder);
        // The photo was never imported, and the catalog does not stand in the way: 4000 x 3000 at
        // a long edge of 80 gives 80 x 60.
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(run.out, QStringLiteral("Rendered big.png to %1/o.jpg (80 x 60)\n").arg(folder).toUtf8());
        QCOMPARE(run.exitCode, 0);
    }

    // One out.jpg is carried through the slot. The failed runs that name it must leave its old
    // bytes as they are, and the successful one at the end must replace them.
    void failuresKeepTheOutput()
    {
        const QString folder = workFolder();
        const QString out = folder + QStringLiteral("/out.jpg");
        // Bytes that no render could produce, so any write to the file by a failed run shows up in
        // the comparison.
        QVERIFY(writeFile(out, "old bytes"));
        CliRun run = render({QStringLiteral("notes.txt"), QStringLiteral("-o"), QStringLiteral("out.jpg")}, folder);
        // notes.txt exists, so the refusal is about its kind and names the full path, unlike the
        // message for a missing photo below.
        QCOMPARE(run.err,
                 QStringLiteral("%1/notes.txt is not a kind of image Orlenta reads.\n").arg(folder).toUtf8());
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(readAll(out), QByteArray("old bytes"));

        // A photo file that is not there is said to be missing; no catalog
        // is asked for.
        run = render({QStringLiteral("gone.png"), QStringLiteral("-o"), QStringLiteral("out.jpg")}, folder);
        QCOMPARE(run.err, QByteArray("\"gone.png\" does not exist.\n"));
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(readAll(out), QByteArray("old bytes"));

        // An output folder that cannot be made: a file is in its way.
        QVERIFY(writeFile(folder + QStringLiteral("/blocker"), "x"));
        run = render({QStringLiteral("big.png"), QStringLiteral("-o"), QStringLiteral("blocker/o.jpg"),
                      QStringLiteral("--size"), QStringLiteral("64")},
                     folder);
        // "blocker" is a plain file, so no folder of that name can be made for the output. The
        // message names the output path and not the file in the way.
        QCOMPARE(run.err, QStringLiteral("Could not write %1/blocker/o.jpg\n").arg(folder).toUtf8());
        QCOMPARE(run.exitCode, 1);

        // A success replaces the old file whole.
        run = render({QStringLiteral("big.png"), QStringLiteral("-o"), QStringLiteral("out.jpg"),
                      QStringLiteral("--size"), QStringLiteral("64")},
                     folder);
        QCOMPARE(run.exitCode, 0);
        // The picture loads and has the size asked for, 64 x 48, so nothing of the old text is
        // left in front of it.
        QCOMPARE(QImage(out).size(), QSize(64, 48));
    }

    void rendersA24MegapixelRawFile()
    {
        // 6000 x 4000, 14-bit RGGB mosaic.
        pk::test::DngSpec spec;
        // 6000 x 4000 makes the 24 million pixels, read from a file that is written here instead
        // of being kept with the tests.
        spec.width = 6000;
        spec.height = 4000;
        // The largest value of 14 bits: 2^14 - 1 = 16383.
        spec.whiteLevel = 16383;
        // The camera's response to a neutral grey. Dividing the values below by it leaves red and
        // blue equal to t and green at 0.8 t on the left, falling to 0.6 t on the right.
        spec.asShotNeutral = {0.5, 1.0, 0.7};
        spec.fill([](int x, int y) {
            // t rises from 0.1 in the top row to just under 0.7 in the bottom one. Multiplying by
            // 0.6 first makes the sum floating point, so dividing the row number does not round it
            // to zero.
            const double t = 0.1 + 0.6 * y / 4000.0;
            return std::array<double, 3>{t * 0.5, t * (0.8 - 0.2 * x / 6000.0), t * 0.7};
        });
        const QString folder = workFolder();
        // The suffix is in capitals, so the raw file must be recognised whatever the case of its
        // name.
        QVERIFY(pk::test::writeDng(folder + QStringLiteral("/IMG_0002.DNG"), spec));
        const CliRun run = render({QStringLiteral("IMG_0002.DNG"), QStringLiteral("-o"), QStringLiteral("raw.jpg")},
                                  folder);
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(run.exitCode, 0);
        // The long edge of 6000 becomes 2048, and 4000 * 2048 / 6000 = 1365.33 is given as 1365.
        QCOMPARE(run.out, QStringLiteral("Rendered IMG_0002.DNG to %1/raw.jpg (2048 x 1365)\n").arg(folder).toUtf8());
        // Read back for the size and the brightness. Row 40 of the render comes from about row 117
        // of the mosaic, where t is near 0.12, and row 1300 from about row 3810, where t is near
        // 0.67. The margin of 30 grey levels asks for a clear difference and not just a rounding
        // step.
        const QImage picture(folder + QStringLiteral("/raw.jpg"));
        QCOMPARE(picture.size(), QSize(2048, 1365));
        // Dark at the top, bright at the bottom, as the mosaic was written.
        QVERIFY(qGray(picture.pixel(1000, 1300)) > qGray(picture.pixel(1000, 40)) + 30);
    }
};

PK_TEST_CLASS(RenderCommandTest)

#include "tst_render.moc"
