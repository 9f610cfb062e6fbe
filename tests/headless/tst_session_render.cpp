// Seeing photos through the session: render_image, histogram and the render
// to a file, over real image files the tests write (PNG pictures and a
// 24-megapixel DNG), the real render service, pipeline and LibRaw, and real
// catalogs; render_image also through the MCP server's dispatch.
#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "catalog/undostack.h"
#include "develop/settings/developsettings.h"
#include "dngwriter.h"
#include "headless/mcp/mcpserver.h"
#include "headless/mcp/toolresult.h"
#include "headless/session/session.h"
#include "jpegbytes.h"
#include "services/developcontroller.h"
#include "services/workspace.h"
#include "permissionbits.h"
#include "sessionfixture.h"
#include "smalldisk.h"
#include "testmain.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <cmath>

#include <sys/stat.h>

using namespace pk::headless;
using pk::test::compact;
using pk::test::dataOf;
using pk::test::kNoCatalog;
using pk::test::jsonObject;
using pk::test::quantisationTables;

namespace {

// These texts are compared whole with Session's errors and, in refusals(), with the MCP tool's
// answer, so both have to keep the same wording.
const char *const kMaxSize = "\"max_size\" must be from 64 to 4096 pixels (the long edge of the picture).";
const char *const kRegion = "\"region\" must be [x, y, width, height] as fractions of the picture (0..1), e.g. "
                            "[0.25, 0.25, 0.5, 0.5].";
const char *const kBeforeAfter = "\"before_after\" must be \"after\" (default), \"before\" or \"side_by_side\".";
const char *const kFormat = "\"format\" must be \"jpeg\" (default) or \"png\".";
const char *const kQuality = "\"quality\" must be from 1 to 100.";
const char *const kSettings = "\"settings\" must be a develop settings object (it is merged onto the stored "
                              "settings and not stored).";
const char *const kPhoto = "\"photo\" is required: a photo id, or the path of a photo or image file.";
const char *const kBins = "\"bins\" must be 16, 32, 64 or 256.";

// A size as the info objects give it: [width, height].
QJsonArray pair(int a, int b)
{
    return QJsonArray{a, b};
}

// Encodes a picture at a known quality to get reference quantisation tables. Those tables follow
// from the quality and not from the pixels, so comparing them with the tables of a JPEG under test
// shows the quality it was written at.
QByteArray jpegAt(const QImage &image, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

// The fill colour of side-by-side pictures, tested exactly on each channel; it holds for
// uncompressed or PNG pixels, not for JPEG ones.
bool isGrey32(QRgb pixel)
{
    return qRed(pixel) == 32 && qGreen(pixel) == 32 && qBlue(pixel) == 32;
}

// max_size limits this edge, whichever of the two it is.
int longEdge(const QImage &image)
{
    return std::max(image.width(), image.height());
}

} // namespace

// Most tests here start a bare Session without a catalog and render a picture file straight from
// disk; those about stored settings or searches build a real catalog first. Session is called
// directly where the pixels and the info are of interest, and through McpServer where the tool's
// envelope is: base64 data, error flag and key checks. initTestCase writes the shared picture
// files once, and the tests only read them, so each test can rely on their exact sizes and
// colours.
class SessionRenderTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<pk::test::SessionEnvironment> environment;
    // The folder of the shared pictures. addPhoto registers this same folder in a catalog, so the
    // records point at files that exist.
    QString images;
    QString scene;  // 600 x 400 PNG, colour gradients
    QString halves; // 200 x 100 PNG, black left half, white right half
    QString notes;  // a text file
    // One counter for all the prefixes, so a name is never handed out twice in a run.
    int made = 0;

    QString uniqueName(const QString &prefix) { return prefix + QString::number(++made); }

    // A catalog with the scene picture as a photo: stored exposure +1.
    struct CatalogPhoto
    {
        std::unique_ptr<pk::test::SessionSetup> setup;
        // Stays 0 when the photo could not be added or its settings not stored; tests check this
        // before they use it.
        pk::catalog::PhotoId id = 0;
    };

    // Adds a record only: the file has to be in the images folder already, and width and height
    // are the caller's word for it. The day falls in March 2026 and decides where the photo stands
    // in capture order, which searchRendersItsFirstPhoto relies on.
    pk::catalog::PhotoId addPhoto(pk::test::SessionSetup &setup, const QString &fileName, int width, int height,
                                  int day)
    {
        pk::catalog::Catalog *catalog = setup.catalog();
        pk::catalog::PhotoRecord record;
        record.folderId = catalog->ensureFolder(images);
        record.fileName = fileName;
        record.fileType = QStringLiteral("PNG");
        record.width = width;
        record.height = height;
        record.captureTime = QDateTime(QDate(2026, 3, day), QTime(12, 0), QTimeZone::utc());
        return catalog->addPhoto(record);
    }

    // Reports failure through the returned value, a setup that is not ok or an id of 0, because
    // QVERIFY returns without a value and cannot be used in a function that has to return one.
    CatalogPhoto catalogWithScene()
    {
        // This local hides the member counter of the same name; uniqueName still counts with the
        // member.
        CatalogPhoto made;
        made.setup = std::make_unique<pk::test::SessionSetup>(*environment, uniqueName(QStringLiteral("cat")), 0);
        if (!made.setup->ok())
            return made;
        made.id = addPhoto(*made.setup, QStringLiteral("scene.png"), 600, 400, 10);
        // The stored settings are the defaults with one change, so the before and after pictures
        // differ by the exposure alone.
        pk::develop::DevelopSettings settings = pk::develop::DevelopSettings::defaults(false);
        settings.exposure = 1.0;
        // setSettings answers with the number of photos it changed; anything but 1 means the photo
        // is not in the state the tests need.
        if (made.setup->session.workspace()->developController()->setSettings({made.id}, settings,
                                                                              QStringLiteral("Exposure"))
            != 1)
            made.id = 0;
        return made;
    }

    // The render_image arguments with "photo" set to `photo`.
    static QJsonObject withPhoto(const QString &photo, QJsonObject arguments = {})
    {
        // Replaces a "photo" that may already be in the arguments. They are taken by value, so the
        // caller's object keeps its own.
        arguments.insert(QStringLiteral("photo"), photo);
        return arguments;
    }

private Q_SLOTS:
    void initTestCase()
    {
        environment = std::make_unique<pk::test::SessionEnvironment>();
        QVERIFY(environment->isValid());
        images = environment->path(QStringLiteral("images"));
        QVERIFY(QDir().mkpath(images));

        QImage picture(600, 400, QImage::Format_RGB888);
        // Red grows from left to right and green from top to bottom, with blue fixed at 90, so a
        // pixel's colour tells its place. At x = 10 red is 10 * 255 / 600 = 4, at x = 590 it is
        // 250.
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, qRgb(x * 255 / 600, y * 255 / 400, 90));
        scene = images + QStringLiteral("/scene.png");
        QVERIFY(picture.save(scene));

        QImage split(200, 100, QImage::Format_RGB888);
        split.fill(Qt::black);
        // Exactly half of the 20,000 pixels turn white; the histogram test counts on 50 percent
        // each.
        for (int y = 0; y < split.height(); ++y)
            for (int x = 100; x < split.width(); ++x)
                split.setPixel(x, y, qRgb(255, 255, 255));
        halves = images + QStringLiteral("/halves.png");
        QVERIFY(split.save(halves));

        notes = images + QStringLiteral("/notes.txt");
        QFile text(notes);
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not a picture\n");

        // Things at a path that are no file: a FIFO, two links that point
        // at each other, and a link to nothing.
        QCOMPARE(::mkfifo(QFile::encodeName(images + QStringLiteral("/pipe.png")).constData(), 0600), 0);
        // QFile::link takes the target first and the link's name second. The target need not exist
        // yet, which is what lets the two links point at each other.
        QVERIFY(QFile::link(images + QStringLiteral("/loop-b.png"), images + QStringLiteral("/loop-a.png")));
        QVERIFY(QFile::link(images + QStringLiteral("/loop-a.png"), images + QStringLiteral("/loop-b.png")));
        QVERIFY(QFile::link(images + QStringLiteral("/nowhere.png"), images + QStringLiteral("/dangling.png")));
    }

    void cleanupTestCase() { environment.reset(); }

    // Each row holds the arguments without "photo", which refusals() adds, so the one thing wrong
    // is what the row names. The rows with two bad values fix the order of the checks: settings,
    // then max_size, then format, then quality.
    void refusals_data()
    {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("message");
        // 64.5 lies within the range but is not whole, and it gets the same message as a number
        // out of range.
        QTest::newRow("max_size 64.5") << "{\"max_size\": 64.5}" << kMaxSize;
        QTest::newRow("max_size 63") << "{\"max_size\": 63}" << kMaxSize;
        QTest::newRow("max_size 4097") << "{\"max_size\": 4097}" << kMaxSize;
        QTest::newRow("max_size as text") << "{\"max_size\": \"1024\"}" << kMaxSize;
        QTest::newRow("max_size null") << "{\"max_size\": null}" << kMaxSize;
        // 0.5 + 0.6 = 1.1 reaches well past the right edge. A tiny overshoot is clipped instead;
        // see sizesAndRegions_data.
        QTest::newRow("region past the edge") << "{\"region\": [0.5, 0.5, 0.6, 0.5]}" << kRegion;
        QTest::newRow("region of three") << "{\"region\": [0, 0, 1]}" << kRegion;
        // A width of 0 would leave no picture at all.
        QTest::newRow("region without width") << "{\"region\": [0, 0, 0, 1]}" << kRegion;
        QTest::newRow("region left of 0") << "{\"region\": [-0.1, 0, 0.5, 0.5]}" << kRegion;
        QTest::newRow("region with text") << "{\"region\": [\"0\", 0, 0.5, 0.5]}" << kRegion;
        QTest::newRow("region as an object") << "{\"region\": {\"x\": 0}}" << kRegion;
        // The words are matched exactly, so a capital letter is refused, as it is for "format"
        // below.
        QTest::newRow("before_after After") << "{\"before_after\": \"After\"}" << kBeforeAfter;
        QTest::newRow("format gif") << "{\"format\": \"gif\"}" << kFormat;
        QTest::newRow("format PNG") << "{\"format\": \"PNG\"}" << kFormat;
        // The quality is checked even when the format is PNG.
        QTest::newRow("png with quality 0") << "{\"format\": \"png\", \"quality\": 0}" << kQuality;
        QTest::newRow("quality 100.5") << "{\"quality\": 100.5}" << kQuality;
        QTest::newRow("quality as text") << "{\"quality\": \"85\"}" << kQuality;
        QTest::newRow("max_size is checked before format") << "{\"max_size\": 1, \"format\": \"gif\"}" << kMaxSize;
        QTest::newRow("format is checked before quality") << "{\"format\": \"gif\", \"quality\": 0}" << kFormat;
        QTest::newRow("settings as a list") << "{\"settings\": []}" << kSettings;
        QTest::newRow("settings null") << "{\"settings\": null}" << kSettings;
        QTest::newRow("settings before max_size") << "{\"settings\": 1, \"max_size\": 1}" << kSettings;
        QTest::newRow("an unknown key")
            << "{\"size\": 5}"
            << "Unknown key \"size\" in render_image. Accepted: photo, settings, max_size, region, format, quality, "
               "before_after.";
        // For Session the mere presence of "bins" selects the histogram's set of keys, so a key
        // that render_image would take is unknown here.
        QTest::newRow("bins makes it a histogram call")
            << "{\"bins\": 16, \"max_size\": 100}"
            << "Unknown key \"max_size\" in histogram. Accepted: photo, settings, bins, channels.";
    }

    // Checks each refusal twice, on Session directly and through the tool, so the two cannot drift
    // apart. The picture must be null whenever there is an error.
    void refusals()
    {
        QFETCH(QString, arguments);
        QFETCH(QString, message);
        Session session;
        const RenderedImage rendered = session.renderImage(withPhoto(scene, jsonObject(arguments)));
        QVERIFY(rendered.image.isNull());
        QCOMPARE(rendered.error, message);
        // The tool answers the same, except where its own key check comes
        // first: render_image never takes "bins".
        McpServer server(&session);
        const ToolResult result = server.callTool(QStringLiteral("render_image"), withPhoto(scene, jsonObject(arguments)));
        QVERIFY(isToolError(result));
        // A refusal carries its text alone, without an empty picture beside it.
        QCOMPARE(result.value(QStringLiteral("content")).toArray().size(), 1);
        if (!arguments.contains(QLatin1String("bins")))
            QCOMPARE(resultText(result), message);
        else
            QVERIFY(resultText(result).startsWith(QLatin1String("Unknown key \"bins\" in render_image.")));
    }

    // {images} and {shut} are filled in by photoRefusals, since the second folder is made anew for
    // each row. "catalogOpen" chooses between a session with an empty catalog and one with none;
    // several rows come in both forms because the answer must not depend on it.
    void photoRefusals_data()
    {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("catalogOpen");
        QTest::newRow("no photo") << "{}" << kPhoto << false;
        QTest::newRow("photo null") << "{\"photo\": null}" << kPhoto << false;
        QTest::newRow("an id without a catalog") << "{\"photo\": 3}" << kNoCatalog << false;
        // Without a catalog a path that leads to nothing gets the same answer as an id: there is
        // no catalog to look it up in.
        QTest::newRow("a missing file without a catalog") << "{\"photo\": \"{images}/gone.png\"}" << kNoCatalog
                                                          << false;
        // What is there but is no file is named for what it is, with or
        // without a catalog; a link to nothing is as missing as no file.
        const QString folder = QStringLiteral("{images} is a folder, not a file.");
        // A template: each row puts its own path in place of %1, and that path may still hold
        // {images}, which is replaced later.
        const QString special = QStringLiteral(
            "%1 is not a regular file (it is a pipe, a device or a socket), so it is not read.");
        const QString loop = QStringLiteral("{images}/loop-a.png cannot be reached: its symbolic links lead round in a "
                                            "loop.");
        QTest::newRow("a folder without a catalog") << "{\"photo\": \"{images}\"}" << folder << false;
        QTest::newRow("a folder with a catalog") << "{\"photo\": \"{images}\"}" << folder << true;
        QTest::newRow("a FIFO without a catalog")
            << "{\"photo\": \"{images}/pipe.png\"}" << special.arg(QStringLiteral("{images}/pipe.png")) << false;
        QTest::newRow("a FIFO with a catalog")
            << "{\"photo\": \"{images}/pipe.png\"}" << special.arg(QStringLiteral("{images}/pipe.png")) << true;
        QTest::newRow("/dev/null without a catalog")
            << "{\"photo\": \"/dev/null\"}" << special.arg(QStringLiteral("/dev/null")) << false;
        QTest::newRow("a symbolic-link loop without a catalog") << "{\"photo\": \"{images}/loop-a.png\"}" << loop
                                                               << false;
        QTest::newRow("a symbolic-link loop with a catalog") << "{\"photo\": \"{images}/loop-a.png\"}" << loop
                                                            << true;
        QTest::newRow("a link to nothing without a catalog") << "{\"photo\": \"{images}/dangling.png\"}" << kNoCatalog
                                                            << false;
        QTest::newRow("a NUL in the path")
            << "{\"photo\": \"{images}/scene.png\\u0000.txt\"}"
            << "The path holds a NUL character, which no file name can have." << false;
        // What may not be reached is neither missing nor a catalog matter.
        const QString denied = QStringLiteral("Cannot open {shut}/scene.png: Permission denied");
        QTest::newRow("a photo in a folder that may not be searched, without a catalog")
            << "{\"photo\": \"{shut}/scene.png\"}" << denied << false;
        QTest::newRow("a photo in a folder that may not be searched, with a catalog")
            << "{\"photo\": \"{shut}/scene.png\"}" << denied << true;
        // Digits given as text are taken as an id, not as a file name.
        QTest::newRow("an unknown id") << "{\"photo\": \"77\"}" << "There is no photo with id 77 in the catalog."
                                       << true;
        // An object is a search. The catalog of this row is empty, so nothing can match.
        QTest::newRow("a search without matches")
            << "{\"photo\": {\"rating\": 5}}" << "No photo matches the search." << true;
    }

    // Builds the row's session and folders, fills in the placeholders and renders once. Besides
    // the message it checks that a refusal without a catalog has not opened one.
    void photoRefusals()
    {
        QFETCH(QString, arguments);
        QFETCH(QString, message);
        QFETCH(bool, catalogOpen);
        pk::test::SessionSetup setup(*environment, uniqueName(QStringLiteral("refuse")), 0);
        QVERIFY2(setup.ok(), qPrintable(setup.error));
        Session bare;
        // The setup is built for the rows without a catalog too; they simply use the bare session
        // instead.
        Session &session = catalogOpen ? setup.session : bare;
        const QString shut = environment->path(uniqueName(QStringLiteral("shut")));
        QVERIFY(QDir().mkpath(shut));
        // The copy has to be made before the folder's permissions change, since afterwards nothing
        // in it can be reached. The picture is a good one, so the denied folder is the only reason
        // left for a refusal.
        QVERIFY(QFile::copy(scene, shut + QStringLiteral("/scene.png")));
        const pk::test::PermissionsChange unsearchable(shut, pk::test::kUnsearchable);
        QVERIFY(unsearchable.changed());
        arguments.replace(QStringLiteral("{images}"), images);
        arguments.replace(QStringLiteral("{shut}"), shut);
        RenderedImage rendered;
        {
            // Bound as any user is, root included; every refusal comes
            // before anything leaves this thread.
            const pk::test::PermissionBitsBind bound;
            QVERIFY(bound.active());
            rendered = session.renderImage(jsonObject(arguments));
        }
        QVERIFY(rendered.image.isNull());
        // Messages show paths with native separators, while the arguments were filled in with Qt's
        // own.
        QCOMPARE(rendered.error, QString(message)
                                     .replace(QStringLiteral("{images}"), QDir::toNativeSeparators(images))
                                     .replace(QStringLiteral("{shut}"), QDir::toNativeSeparators(shut)));
        // Not even the temporary catalog of a loose file may be there after a refusal.
        if (!catalogOpen)
            QVERIFY(session.workspace() == nullptr);
    }

    // An existing, readable file whose kind is not an image. It is refused before the temporary
    // catalog is set up, which would be wasted work.
    void fileOfAnotherKindIsRefusedBeforeAnyCatalogOpens()
    {
        Session session;
        const RenderedImage rendered = session.renderImage(withPhoto(notes));
        QCOMPARE(rendered.error, QStringLiteral("%1 is not a kind of image Orlenta reads.")
                                     .arg(QDir::toNativeSeparators(notes)));
        QVERIFY(session.workspace() == nullptr);
    }

    // The expected text is not written out here but taken from applyJson, the settings reader
    // itself. The test thus fixes that Session hands on each of the reader's lines, joined by line
    // breaks, and not how they are worded.
    void trialSettingsOutOfRangeGiveTheReadersLines()
    {
        const QJsonObject trial = jsonObject(QStringLiteral("{\"exposure\": 9, \"contrast\": -400}"));
        QStringList problems;
        pk::develop::DevelopSettings::applyJson(pk::develop::DevelopSettings::defaults(false), trial, &problems, false);
        // Both values must be reported, not just the first. The count also makes sure that the
        // text compared below is not empty.
        QCOMPARE(problems.size(), 2);
        Session session;
        QJsonObject arguments = withPhoto(scene);
        arguments.insert(QStringLiteral("settings"), trial);
        const RenderedImage rendered = session.renderImage(arguments);
        QVERIFY(rendered.image.isNull());
        QCOMPARE(rendered.error, problems.join(QLatin1Char('\n')));
    }

    // Renders a picture that belongs to no catalog and goes through the whole info object, then
    // looks at what the render left behind in the session.
    void looseFileRendersThroughTheTemporaryCatalog()
    {
        Session session;
        // Server and session are one pair: what renderImage changes in the session is visible to
        // the tool calls below.
        McpServer server(&session);
        // Blanks around the path are dropped before the file is looked up.
        const RenderedImage rendered = session.renderImage(withPhoto(QStringLiteral("  %1  ").arg(scene)));
        QVERIFY2(rendered.error.isEmpty(), qPrintable(rendered.error));
        // Never enlarged: the picture keeps the photo's own 600 x 400.
        QCOMPARE(rendered.image.size(), QSize(600, 400));
        const QJsonObject &info = rendered.info;
        QCOMPARE(info.value(QStringLiteral("file")).toString(), QDir::toNativeSeparators(scene));
        // The info names a loose file by "file" and a catalog photo by "photo", never both.
        QVERIFY(!info.contains(QStringLiteral("photo")));
        QCOMPARE(info.value(QStringLiteral("shows")).toString(), QStringLiteral("after"));
        QCOMPARE(info.value(QStringLiteral("size")).toArray(), pair(600, 400));
        QCOMPARE(info.value(QStringLiteral("developed_size")).toArray(), pair(600, 400));
        QCOMPARE(info.value(QStringLiteral("settings")).toString(), QStringLiteral("stored settings"));
        QCOMPARE(info.value(QStringLiteral("has_adjustments")), QJsonValue(false));
        QCOMPARE(info.value(QStringLiteral("histogram")).toObject().value(QStringLiteral("luminance")).toArray().size(),
                 16);
        for (const char *absent : {"region", "layout", "each_size"})
            QVERIFY(!info.contains(QLatin1String(absent)));
        // file, shows, size, developed_size, settings, has_adjustments and histogram. The count
        // catches a key added by accident.
        QCOMPARE(info.size(), 7);
        // The colours come through: left dark red, right bright red.
        QVERIFY(qRed(rendered.image.pixel(590, 10)) > qRed(rendered.image.pixel(10, 10)) + 150);

        // Unlike renderToFile, renderImage sets up a temporary catalog for a loose file.
        QVERIFY(session.isTemporaryCatalog());
        const QJsonObject summary = dataOf(server.callTool(QStringLiteral("catalog_info"), {}));
        QCOMPARE(summary.value(QStringLiteral("temporary")), QJsonValue(true));
        // The picture was rendered without being added: the temporary catalog holds no photos.
        QCOMPARE(summary.value(QStringLiteral("photos")), QJsonValue(0));
        // Other tools still see no catalog.
        QCOMPARE(resultText(server.callTool(QStringLiteral("undo"), {})), QString::fromLatin1(kNoCatalog));
    }

    // The source is 600 x 400. An empty region text means that the info must not mention a region.
    void sizesAndRegions_data()
    {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("region");
        QTest::newRow("max_size 4096 is accepted") << "{\"max_size\": 4096}" << QSize(600, 400) << "";
        // 64 * 400 / 600 = 42.67, which rounds to 43. Writing 64.0 is as good as 64, and 64 is the
        // smallest size allowed.
        QTest::newRow("max_size 64") << "{\"max_size\": 64.0}" << QSize(64, 43) << "";
        // 0.5 + 0.50005 = 1.00005 is past the edge by a hair, as happens with rounded fractions,
        // so the width is cut back to 0.5 and not refused. Half of 600 x 400 gives 300 x 200.
        QTest::newRow("a region is clipped to the picture")
            << "{\"region\": [0.5, 0.5, 0.50005, 0.5]}" << QSize(300, 200) << "[0.5,0.5,0.5,0.5]";
        // max_size applies to the part shown, not to the whole photo: the 300 x 200 region is
        // scaled to 100 wide and 66.67, so 67, high.
        QTest::newRow("a region fills max_size")
            << "{\"region\": [0, 0, 0.5, 0.5], \"max_size\": 100}" << QSize(100, 67) << "[0,0,0.5,0.5]";
        // A quarter of each edge is 150 x 100 pixels. Those are all the pixels there are, so
        // max_size 1024 changes nothing.
        QTest::newRow("a region of a small photo is not enlarged")
            << "{\"region\": [0.25, 0.25, 0.25, 0.25], \"max_size\": 1024}" << QSize(150, 100)
            << "[0.25,0.25,0.25,0.25]";
    }

    // The long edge must be exact; the height may be one pixel off, which leaves room for how the
    // short edge is rounded. Each row's picture is wider than high, so the height is the short
    // edge.
    void sizesAndRegions()
    {
        QFETCH(QString, arguments);
        QFETCH(QSize, size);
        QFETCH(QString, region);
        Session session;
        const RenderedImage rendered = session.renderImage(withPhoto(scene, jsonObject(arguments)));
        QVERIFY2(rendered.error.isEmpty(), qPrintable(rendered.error));
        QCOMPARE(longEdge(rendered.image), std::max(size.width(), size.height()));
        QVERIFY2(std::abs(rendered.image.height() - size.height()) <= 1, qPrintable(QString::number(rendered.image.height())));
        // The reported size is compared with the picture itself and not with the row, so it must
        // be true even where rounding differs by a pixel.
        QCOMPARE(rendered.info.value(QStringLiteral("size")).toArray(),
                 pair(rendered.image.width(), rendered.image.height()));
        if (region.isEmpty())
            QVERIFY(!rendered.info.contains(QStringLiteral("region")));
        else
            QCOMPARE(compact(QJsonObject{{QStringLiteral("r"), rendered.info.value(QStringLiteral("region"))}}),
                     QStringLiteral("{\"r\":%1}").arg(region));
    }

    // Compares a region with the same place in the whole picture. Both are shown at full scale, so
    // the region starts at pixel (300, 200) and its pixel (1, 1) is (301, 201) of the whole.
    void regionShowsThatPartOfThePicture()
    {
        Session session;
        QJsonObject arguments = withPhoto(scene);
        arguments.insert(QStringLiteral("region"), QJsonArray{0.5, 0.5, 0.5, 0.5});
        const RenderedImage quarter = session.renderImage(arguments);
        QVERIFY2(quarter.error.isEmpty(), qPrintable(quarter.error));
        const RenderedImage whole = session.renderImage(withPhoto(scene));
        // The quarter's top-left pixel is the whole picture's centre.
        const QRgb a = quarter.image.pixel(1, 1);
        const QRgb b = whole.image.pixel(301, 201);
        // Red changes by less than half a level per pixel in the source, so a difference of 3
        // allows for rendering noise but not for a wrong quarter. Blue is the same everywhere and
        // would show nothing.
        QVERIFY2(std::abs(qRed(a) - qRed(b)) <= 3 && std::abs(qGreen(a) - qGreen(b)) <= 3,
                 qPrintable(QStringLiteral("%1 %2").arg(a, 0, 16).arg(b, 0, 16)));
    }

    // A value that is not text counts as the default, whereas a wrong word is refused (see the
    // "After" row of refusals_data). Undefined stands for a key left out.
    void beforeAfterWords_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("shows");
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << "after";
        QTest::newRow("3 counts as after") << QJsonValue(3) << "after";
        QTest::newRow("null counts as after") << QJsonValue(QJsonValue::Null) << "after";
        QTest::newRow("before") << QJsonValue(QStringLiteral("before")) << "before";
    }

    void beforeAfterWords()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QString, shows);
        Session session;
        QJsonObject arguments = withPhoto(scene);
        if (!value.isUndefined())
            arguments.insert(QStringLiteral("before_after"), value);
        const RenderedImage rendered = session.renderImage(arguments);
        QVERIFY2(rendered.error.isEmpty(), qPrintable(rendered.error));
        QCOMPARE(rendered.info.value(QStringLiteral("shows")).toString(), shows);
    }

    // Takes the joined picture apart: its left side must equal a before picture rendered alone, a
    // gap of 8 pixels follows, then the after side, with grey wherever the lower picture ends.
    void sideBySideJoinsBeforeAndAfter()
    {
        Session session;
        // The trial turns the after side upright, so the two differ in shape.
        QJsonObject arguments = withPhoto(scene, jsonObject(QStringLiteral(
            "{\"before_after\": \"side_by_side\", \"settings\": {\"crop\": {\"orientation\": 90}}}")));
        const RenderedImage joined = session.renderImage(arguments);
        QVERIFY2(joined.error.isEmpty(), qPrintable(joined.error));

        QJsonObject beforeArguments = withPhoto(scene);
        beforeArguments.insert(QStringLiteral("before_after"), QStringLiteral("before"));
        // Without a max_size each side of the joined picture gets a long edge of 512, so the lone
        // picture has to be asked for at that size to match pixel for pixel.
        beforeArguments.insert(QStringLiteral("max_size"), 512);
        // Brought to the joined picture's format, since images of different formats do not compare
        // as equal.
        const QImage before = session.renderImage(beforeArguments).image.convertToFormat(QImage::Format_RGB888);
        QCOMPARE(longEdge(before), 512);
        const QJsonArray each = joined.info.value(QStringLiteral("each_size")).toArray();
        // "each_size" gives the after side's size. The 90 degree turn makes it higher than wide,
        // while the before side stays wider than high, so the space below the before side really
        // is there to be tested.
        const QSize after(each.at(0).toInt(), each.at(1).toInt());
        QCOMPARE(std::max(after.width(), after.height()), 512);
        QVERIFY(after.height() > after.width());

        QCOMPARE(joined.image.format(), QImage::Format_RGB888);
        QCOMPARE(joined.image.width(), before.width() + 8 + after.width());
        QCOMPARE(joined.image.height(), std::max(before.height(), after.height()));
        QCOMPARE(joined.info.value(QStringLiteral("size")).toArray(), pair(joined.image.width(), joined.image.height()));
        // The left part is the before picture itself.
        QCOMPARE(joined.image.copy(0, 0, before.width(), before.height()), before);
        // The gap, and the space below the lower (before) picture, are dark grey.
        for (int y = 0; y < joined.image.height(); y += 7)
            for (int x = before.width(); x < before.width() + 8; ++x)
                QVERIFY(isGrey32(joined.image.pixel(x, y)));
        for (int y = before.height(); y < joined.image.height(); y += 5)
            for (int x = 0; x < before.width(); x += 5)
                QVERIFY(isGrey32(joined.image.pixel(x, y)));
        // Two pixels into the after side the picture must have begun; a gap that is too wide would
        // still be grey here.
        QVERIFY(!isGrey32(joined.image.pixel(before.width() + 8 + 2, 2)));

        const QJsonObject &info = joined.info;
        QCOMPARE(info.value(QStringLiteral("layout")).toString(), QStringLiteral("before on the left, after on the right"));
        QCOMPARE(info.value(QStringLiteral("shows")).toString(), QStringLiteral("side_by_side"));
        QCOMPARE(info.value(QStringLiteral("settings")).toString(),
                 QStringLiteral("stored settings with your override (not stored)"));
        QCOMPARE(info.value(QStringLiteral("has_adjustments")), QJsonValue(true));
        // The size of the developed after picture, turned from 600 x 400, before it is scaled down
        // to 512.
        QCOMPARE(info.value(QStringLiteral("developed_size")).toArray(), pair(400, 600));
        const QJsonObject histograms = info.value(QStringLiteral("histogram")).toObject();
        // Side by side has one histogram for each side. keys() is sorted, hence "after" first.
        QCOMPARE(histograms.keys(), (QStringList{QStringLiteral("after"), QStringLiteral("before")}));
        QCOMPARE(histograms.value(QStringLiteral("before")).toObject().value(QStringLiteral("luminance")).toArray().size(),
                 16);
    }

    void sideBySideOfASmallMaxSize()
    {
        Session session;
        const RenderedImage joined = session.renderImage(
            withPhoto(scene, jsonObject(QStringLiteral("{\"before_after\": \"side_by_side\", \"max_size\": 100}"))));
        QVERIFY2(joined.error.isEmpty(), qPrintable(joined.error));
        // 100 / 2 = 50, raised to 64 a side.
        const QJsonArray each = joined.info.value(QStringLiteral("each_size")).toArray();
        QCOMPARE(std::max(each.at(0).toInt(), each.at(1).toInt()), 64);
        // The minimum of 64 a side wins over max_size: the joined picture is 136 wide although 100
        // was asked for.
        QCOMPARE(joined.image.width(), 64 + 8 + 64);
        QVERIFY(joined.image.height() <= 64);
    }

    // Shows that a catalog photo is rendered with what is stored for it, however it is named, and
    // that trial settings leave neither a stored change nor an undo step.
    void catalogPhotoUsesItsStoredSettings()
    {
        CatalogPhoto photo = catalogWithScene();
        QVERIFY(photo.setup && photo.setup->ok() && photo.id != 0);
        Session &session = photo.setup->session;
        pk::catalog::Catalog *catalog = photo.setup->catalog();
        // Both are noted before the first render, to be compared after the last one.
        const QString undoText = catalog->undoStack()->undoText();
        const pk::develop::DevelopSettings stored = session.workspace()->developController()->settings(photo.id);

        // The id as a number, the id as text, and the path of the file. The path leads to the
        // catalog's photo and its stored settings, so the info gives the photo's id and no "file",
        // unlike the same path in a session without a catalog.
        for (const QJsonValue &name : {QJsonValue(photo.id), QJsonValue(QString::number(photo.id)), QJsonValue(scene)}) {
            QJsonObject arguments{{QStringLiteral("photo"), name}};
            const RenderedImage rendered = session.renderImage(arguments);
            QVERIFY2(rendered.error.isEmpty(), qPrintable(rendered.error));
            QCOMPARE(rendered.info.value(QStringLiteral("photo")), QJsonValue(photo.id));
            QVERIFY(!rendered.info.contains(QStringLiteral("file")));
            QCOMPARE(rendered.info.value(QStringLiteral("has_adjustments")), QJsonValue(true));
            QCOMPARE(rendered.info.value(QStringLiteral("settings")).toString(), QStringLiteral("stored settings"));
        }

        // Before is the defaults, after the stored +1 exposure: brighter.
        const auto meanOf = [&session, &photo](const char *shows) {
            const RenderedImage rendered = session.renderImage(
                QJsonObject{{QStringLiteral("photo"), photo.id}, {QStringLiteral("before_after"), QLatin1String(shows)}});
            return rendered.info.value(QStringLiteral("histogram")).toObject().value(QStringLiteral("mean")).toObject()
                .value(QStringLiteral("luminance")).toDouble();
        };
        // The margin of 20 levels keeps rounding from passing for the effect of the exposure.
        QVERIFY(meanOf("after") > meanOf("before") + 20);

        // Trial settings, even empty ones, are reported and never stored.
        const RenderedImage trial = session.renderImage(
            QJsonObject{{QStringLiteral("photo"), photo.id}, {QStringLiteral("settings"), QJsonObject()}});
        // An empty object changes nothing in the picture but still counts as an override in the
        // text.
        QCOMPARE(trial.info.value(QStringLiteral("settings")).toString(),
                 QStringLiteral("stored settings with your override (not stored)"));
        // A trial that really alters the picture, so that the two checks below have something that
        // could have been stored.
        const RenderedImage darker = session.renderImage(
            QJsonObject{{QStringLiteral("photo"), photo.id},
                        {QStringLiteral("settings"), jsonObject(QStringLiteral("{\"exposure\": -1}"))}});
        QVERIFY2(darker.error.isEmpty(), qPrintable(darker.error));
        QCOMPARE(session.workspace()->developController()->settings(photo.id), stored);
        QCOMPARE(catalog->undoStack()->undoText(), undoText);
    }

    // The photo taken later is added first and so comes first by order of adding. The search must
    // still give the one taken on the 5th, which shows that its first match goes by capture time.
    void searchRendersItsFirstPhoto()
    {
        pk::test::SessionSetup setup(*environment, uniqueName(QStringLiteral("search")), 0);
        QVERIFY2(setup.ok(), qPrintable(setup.error));
        const pk::catalog::PhotoId later = addPhoto(setup, QStringLiteral("scene.png"), 600, 400, 20);
        const pk::catalog::PhotoId earlier = addPhoto(setup, QStringLiteral("halves.png"), 200, 100, 5);
        QVERIFY(later != 0 && earlier != 0);
        // "png" in small letters finds the records stored with "PNG".
        const RenderedImage rendered = setup.session.renderImage(
            QJsonObject{{QStringLiteral("photo"), jsonObject(QStringLiteral("{\"file_type\": \"png\"}"))}});
        QVERIFY2(rendered.error.isEmpty(), qPrintable(rendered.error));
        QCOMPARE(rendered.info.value(QStringLiteral("photo")), QJsonValue(earlier));
        // Only halves.png is 200 x 100, so the size proves that the right file was rendered and
        // not just the right id reported.
        QCOMPARE(rendered.image.size(), QSize(200, 100));
    }

    // An empty error marks a row that must succeed. In the other rows the bins and colours columns
    // are not looked at.
    void histogramTool_data()
    {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("bins");
        QTest::addColumn<bool>("colours");
        QTest::newRow("no bins gives 16") << "{}" << "" << 16 << false;
        QTest::newRow("bins 64") << "{\"bins\": 64}" << "" << 64 << false;
        QTest::newRow("bins 256 with channels") << "{\"bins\": 256, \"channels\": true}" << "" << 256 << true;
        // Only a real true switches the colours on; other values are passed over, while a wrong
        // "bins" is refused.
        QTest::newRow("channels as text lists no colours") << "{\"channels\": \"yes\"}" << "" << 16 << false;
        // 128 would fit between 64 and 256, but the four listed counts are the only ones taken.
        QTest::newRow("bins 128") << "{\"bins\": 128}" << kBins << 0 << false;
        QTest::newRow("bins 16.5") << "{\"bins\": 16.5}" << kBins << 0 << false;
        QTest::newRow("bins as text") << "{\"bins\": \"16\"}" << kBins << 0 << false;
        QTest::newRow("bins null") << "{\"bins\": null}" << kBins << 0 << false;
        QTest::newRow("max_size is no key of it")
            << "{\"max_size\": 100}" << "Unknown key \"max_size\" in histogram. Accepted: photo, settings, bins, channels."
            << 0 << false;
        QTest::newRow("trial settings are checked")
            << "{\"settings\": 5}" << kSettings << 0 << false;
    }

    // The histogram's parts stand at the top level of the answer, beside the photo's name and
    // settings, without the picture's own keys.
    void histogramTool()
    {
        QFETCH(QString, arguments);
        QFETCH(QString, error);
        QFETCH(int, bins);
        QFETCH(bool, colours);
        Session session;
        McpServer server(&session);
        const ToolResult result = server.callTool(QStringLiteral("histogram"), withPhoto(scene, jsonObject(arguments)));
        if (!error.isEmpty()) {
            QVERIFY(isToolError(result));
            QCOMPARE(resultText(result), error);
            return;
        }
        QVERIFY2(!isToolError(result), qPrintable(resultText(result)));
        const QJsonObject data = dataOf(result);
        QCOMPARE(data.value(QStringLiteral("luminance")).toArray().size(), bins);
        // Luminance is there in each case; the colour channels are listed only on request, with as
        // many bins as the luminance.
        QCOMPARE(data.contains(QStringLiteral("red")), colours);
        QCOMPARE(data.contains(QStringLiteral("blue")), colours);
        if (colours)
            QCOMPARE(data.value(QStringLiteral("green")).toArray().size(), bins);
        QCOMPARE(data.value(QStringLiteral("file")).toString(), QDir::toNativeSeparators(scene));
        QCOMPARE(data.value(QStringLiteral("settings")).toString(), QStringLiteral("stored settings"));
        for (const char *absent : {"photo", "size", "shows", "histogram", "developed_size", "has_adjustments"})
            QVERIFY(!data.contains(QLatin1String(absent)));
    }

    // The picture is rendered at its own size with default settings, so no blended greys arise
    // along the edge and the numbers can be exact. Counting up from black, the first half of the
    // pixels reaches the 50th percentile at 0, and the 95th falls among the white ones at 255.
    void histogramOfAHalfBlackHalfWhitePicture()
    {
        Session session;
        const Session::Result result = session.histogram(withPhoto(halves));
        QVERIFY2(result.ok(), qPrintable(result.error));
        const QJsonObject percentiles = result.data.value(QStringLiteral("percentiles")).toObject();
        QCOMPARE(percentiles.value(QStringLiteral("p50")).toInt(), 0);
        QCOMPARE(percentiles.value(QStringLiteral("p95")).toInt(), 255);
        const QJsonObject clipped = result.data.value(QStringLiteral("clipped")).toObject();
        // Clipped shares are percentages of the pixels: 10,000 of 20,000 at either end.
        QCOMPARE(clipped.value(QStringLiteral("shadows")).toDouble(), 50.0);
        QCOMPARE(clipped.value(QStringLiteral("highlights")).toDouble(), 50.0);
    }

    // The same tool on a catalog photo: it is named by id instead of by file, and an empty
    // settings object is reported as an override here too.
    void histogramOfACatalogPhoto()
    {
        CatalogPhoto photo = catalogWithScene();
        QVERIFY(photo.setup && photo.setup->ok() && photo.id != 0);
        const ToolResult result = photo.setup->call(QStringLiteral("histogram"),
                                                    QStringLiteral("{\"photo\": %1, \"settings\": {}}").arg(photo.id));
        QVERIFY2(!isToolError(result), qPrintable(resultText(result)));
        const QJsonObject data = dataOf(result);
        QCOMPARE(data.value(QStringLiteral("photo")), QJsonValue(photo.id));
        QVERIFY(!data.contains(QStringLiteral("file")));
        QCOMPARE(data.value(QStringLiteral("settings")).toString(),
                 QStringLiteral("stored settings with your override (not stored)"));
    }

    // "quality" is the value the JPEG must have been written at. The PNG row has no such thing, so
    // its 0 is not looked at.
    void mcpResultCarriesThePicture_data()
    {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("mimeType");
        QTest::addColumn<int>("quality");
        QTest::newRow("JPEG at 85 by default") << "{}" << "image/jpeg" << 85;
        QTest::newRow("JPEG at quality 40") << "{\"quality\": 40}" << "image/jpeg" << 40;
        QTest::newRow("format jpeg at 100") << "{\"format\": \"jpeg\", \"quality\": 100.0}" << "image/jpeg" << 100;
        QTest::newRow("PNG") << "{\"format\": \"png\", \"quality\": 10}" << "image/png" << 0;
    }

    // Takes the tool's answer apart: first the picture as base64, then the info as text. The
    // picture is decoded again to prove that it is whole and encoded as asked.
    void mcpResultCarriesThePicture()
    {
        QFETCH(QString, arguments);
        QFETCH(QString, mimeType);
        QFETCH(int, quality);
        Session session;
        McpServer server(&session);
        const QJsonObject request = withPhoto(scene, jsonObject(arguments));
        const ToolResult result = server.callTool(QStringLiteral("render_image"), request);
        QVERIFY2(!isToolError(result), qPrintable(resultText(result)));
        // A success leaves "isError" out altogether, not set to false.
        QVERIFY(!result.contains(QStringLiteral("isError")));
        const QJsonArray content = result.value(QStringLiteral("content")).toArray();
        QCOMPARE(content.size(), 2);
        const QJsonObject image = content.at(0).toObject();
        QCOMPARE(image.value(QStringLiteral("type")).toString(), QStringLiteral("image"));
        QCOMPARE(image.value(QStringLiteral("mimeType")).toString(), mimeType);
        // With this option a stray character gives an empty result instead of being skipped.
        // Encoding the bytes again must then give back the same text, which also settles the
        // padding.
        const QByteArray bytes = QByteArray::fromBase64(image.value(QStringLiteral("data")).toString().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
        QVERIFY(!bytes.isEmpty());
        QCOMPARE(image.value(QStringLiteral("data")).toString(), QString::fromLatin1(bytes.toBase64()));
        QCOMPARE(content.at(1).toObject().value(QStringLiteral("type")).toString(), QStringLiteral("text"));

        // The text is the info alone, with the encoded size.
        const QJsonObject info = dataOf(result);
        // The count is of the encoded picture itself, not of the longer base64 text.
        QCOMPARE(info.value(QStringLiteral("bytes")).toInteger(), bytes.size());
        QCOMPARE(info.value(QStringLiteral("size")).toArray(), pair(600, 400));
        QCOMPARE(info.value(QStringLiteral("file")).toString(), QDir::toNativeSeparators(scene));

        const QImage decoded = QImage::fromData(bytes);
        QCOMPARE(decoded.size(), QSize(600, 400));
        if (mimeType == QLatin1String("image/png")) {
            QVERIFY(bytes.startsWith("\x89PNG"));
            // Lossless: the very picture the session rendered.
            QCOMPARE(decoded.convertToFormat(QImage::Format_RGB888), session.renderImage(request).image);
        } else {
            // The two bytes with which a JPEG file starts.
            QVERIFY(bytes.startsWith("\xFF\xD8"));
            // The decoded picture serves only as something to encode: equal tables mean equal
            // quality, so this tells the default 85 from the 40 or 100 of the other rows.
            QCOMPARE(quantisationTables(bytes), quantisationTables(jpegAt(decoded, quality)));
        }
    }

    // The suffix picks the format with case ignored. The first bytes of the file show that the
    // content agrees with the name.
    void renderToFile_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QByteArray>("magic");
        QTest::newRow("JPG in capitals") << "out/A.JPG" << QByteArray("\xFF\xD8");
        QTest::newRow("jpeg") << "out/b.jpeg" << QByteArray("\xFF\xD8");
        QTest::newRow("png in a folder still to make") << "out/new/deeper/c.Png" << QByteArray("\x89PNG");
    }

    // Checks the written file against the answer, then what the call left around it: no stray
    // files in the folder and no catalog in the session.
    void renderToFile()
    {
        QFETCH(QString, output);
        QFETCH(QByteArray, magic);
        Session session;
        // A folder of its own for each row, so the listing below can expect exactly one file. None
        // of the folders in the path exist yet; renderToFile has to make them.
        const QString path = environment->path(uniqueName(QStringLiteral("file")) + QLatin1Char('/') + output);
        const Session::Result result = session.renderToFile(withPhoto(scene), path);
        QVERIFY2(result.ok(), qPrintable(result.error));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.startsWith(magic));
        QCOMPARE(result.data.value(QStringLiteral("path")).toString(), QDir::toNativeSeparators(path));
        QCOMPARE(result.data.value(QStringLiteral("bytes")).toInteger(), bytes.size());
        QCOMPARE(result.data.value(QStringLiteral("size")).toArray(), pair(600, 400));
        QCOMPARE(result.data.value(QStringLiteral("file")).toString(), QDir::toNativeSeparators(scene));
        // Files are written at quality 92 by default, not at the 85 of the MCP picture.
        if (magic.startsWith("\xFF"))
            QCOMPARE(quantisationTables(bytes), quantisationTables(jpegAt(QImage::fromData(bytes), 92)));
        // Nothing but the picture was left in its folder.
        QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files), QStringList{QFileInfo(path).fileName()});
        // A loose file is rendered without a catalog, and without the
        // histogram that nobody sees, to the same pixels as render_image.
        QVERIFY(session.workspace() == nullptr);
        QVERIFY(!session.isTemporaryCatalog());
        QVERIFY(!result.data.contains(QStringLiteral("histogram")));
        // Only the PNG can be compared pixel by pixel, as JPEG loses detail.
        if (magic.startsWith("\x89")) {
            // A second session, since renderImage opens a temporary catalog and the first one was
            // just shown to have none.
            Session other;
            const RenderedImage shown = other.renderImage(withPhoto(scene));
            QVERIFY2(shown.error.isEmpty(), qPrintable(shown.error));
            // The file is read back in whatever format the PNG reader picks, so both pictures are
            // brought to the same one before they are compared.
            QCOMPARE(QImage(path).convertToFormat(QImage::Format_RGB32),
                     shown.image.convertToFormat(QImage::Format_RGB32));
        }
    }

    // Covers an unknown suffix, a folder that cannot be made and a render that fails over an
    // existing file. The last part then writes that same file successfully, which shows that the
    // name itself was no obstacle.
    void renderToFileRefusals()
    {
        Session session;
        const QString folder = environment->path(uniqueName(QStringLiteral("refusals")));
        QVERIFY(QDir().mkpath(folder));

        // The suffix is checked before anything is rendered.
        Session::Result result = session.renderToFile(withPhoto(scene), folder + QStringLiteral("/x.tif"));
        QCOMPARE(result.error, QStringLiteral("The output must be a .jpg or .png file."));
        QVERIFY(session.workspace() == nullptr);
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/x.tif")));

        // A folder that cannot be made: a file stands in its place.
        QFile blocker(folder + QStringLiteral("/blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // The path runs through a regular file, so neither the folder nor the output can be
        // created, whoever runs the test.
        const QString unwritable = folder + QStringLiteral("/blocker/out.jpg");
        result = session.renderToFile(withPhoto(scene), unwritable);
        QCOMPARE(result.error, QStringLiteral("Could not write %1").arg(QDir::toNativeSeparators(unwritable)));

        // A failed render leaves an existing output as it was.
        const QString existing = folder + QStringLiteral("/kept.jpg");
        QFile old(existing);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old bytes");
        old.close();
        // The text file cannot be rendered. The output was there before, so a writer that opened
        // or emptied it before rendering would lose the old bytes.
        result = session.renderToFile(withPhoto(notes), existing);
        QVERIFY(!result.ok());
        QFile check(existing);
        QVERIFY(check.open(QIODevice::ReadOnly));
        QCOMPARE(check.readAll(), QByteArray("old bytes"));
        check.close();
        // A successful one replaces it whole.
        result = session.renderToFile(withPhoto(scene), existing);
        QVERIFY2(result.ok(), qPrintable(result.error));
        // Had the old content been kept in part, the file would no longer read as a 600 x 400
        // picture.
        QCOMPARE(QImage(existing).size(), QSize(600, 400));
    }

    // A full disk: the render fails with the system's reason and the file it
    // would replace keeps its bytes, with nothing left beside it.
    void renderToFileOnAFullDisk_data()
    {
        // One row for each format, as both writers have to pass on a failed write.
        QTest::addColumn<QString>("name");
        QTest::newRow("jpeg") << "out.jpg";
        QTest::newRow("png") << "out.png";
    }
    void renderToFileOnAFullDisk()
    {
        QFETCH(QString, name);
        const QString folder = environment->path(uniqueName(QStringLiteral("full")));
        // A very small file system of its own, so that it can be filled without touching the real
        // disk.
        const pk::test::SmallDisk disk(folder, "64k");
        // Skipped, not failed: mounting depends on the rights of whoever runs the tests.
        if (!disk.mounted())
            QSKIP("a tmpfs cannot be mounted here (needs root)");
        const QString path = folder + QLatin1Char('/') + name;
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // The old file is written while there is still room; disk.fill() then takes the rest. In
        // the other order there would be nothing to preserve.
        QCOMPARE(old.write("old bytes"), 9);
        old.close();
        QVERIFY(disk.fill());

        Session session;
        const Session::Result result = session.renderToFile(withPhoto(scene), path);
        QVERIFY(!result.ok());
        QCOMPARE(result.error,
                 QStringLiteral("Could not write %1: No space left on device").arg(QDir::toNativeSeparators(path)));
        QFile check(path);
        QVERIFY(check.open(QIODevice::ReadOnly));
        QCOMPARE(check.readAll(), QByteArray("old bytes"));
        // The half-written picture must not stay behind under another name.
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{name});
    }

    // Takes a full-size raw file through the tool and then to a file. The checks are on sizes and
    // rough brightness only, because exact pixels depend on the raw development.
    void rawFileOf24Megapixels()
    {
        // 6000 x 4000, 14-bit RGGB mosaic, as a camera would write it.
        pk::test::DngSpec spec;
        spec.width = 6000;
        spec.height = 4000;
        // 16383 is 2^14 - 1, so together with a black level of 0 the mosaic uses the full 14-bit
        // range.
        spec.whiteLevel = 16383;
        spec.blackLevel = 0;
        spec.asShotNeutral = {0.5, 1.0, 0.7};
        // The brightness t rises from 0.15 at the left edge to 0.65 at the right. Red and blue are
        // scaled by the same 0.5 and 0.7 as the neutral above, so after white balance both come
        // out at t, while green runs from 0.6 to 0.9 of it down the picture.
        spec.fill([](int x, int y) {
            const double t = 0.15 + 0.5 * x / 6000.0;
            return std::array<double, 3>{t * 0.5, t * (0.6 + 0.3 * y / 4000.0), t * 0.7};
        });
        const QString raw = images + QStringLiteral("/IMG_0001.dng");
        QVERIFY(pk::test::writeDng(raw, spec));

        Session session;
        McpServer server(&session);
        const ToolResult result = server.callTool(
            QStringLiteral("render_image"),
            withPhoto(raw, jsonObject(QStringLiteral("{\"before_after\": \"side_by_side\", \"max_size\": 2048}"))));
        QVERIFY2(!isToolError(result), qPrintable(resultText(result)));
        const QJsonObject info = dataOf(result);
        QCOMPARE(info.value(QStringLiteral("file")).toString(), QDir::toNativeSeparators(raw));
        QCOMPARE(info.value(QStringLiteral("developed_size")).toArray(), pair(6000, 4000));
        // Half of max_size 2048 for each side. The height is 1024 * 4000 / 6000 = 682.67, and 682
        // is expected here to the pixel.
        QCOMPARE(info.value(QStringLiteral("each_size")).toArray(), pair(1024, 682));
        QCOMPARE(info.value(QStringLiteral("size")).toArray(), pair(1024 + 8 + 1024, 682));
        // The raw defaults are no adjustment.
        QCOMPARE(info.value(QStringLiteral("has_adjustments")), QJsonValue(false));
        const QJsonObject after = info.value(QStringLiteral("histogram")).toObject().value(QStringLiteral("after")).toObject();
        const double mean = after.value(QStringLiteral("mean")).toObject().value(QStringLiteral("luminance")).toDouble();
        // Wide bounds that only rule out a picture that came out nearly black or nearly white.
        QVERIFY2(mean > 20 && mean < 235, qPrintable(QString::number(mean)));
        // Left dark, right bright: the mosaic was developed, not guessed.
        const QImage picture = QImage::fromData(QByteArray::fromBase64(
            result.value(QStringLiteral("content")).toArray().at(0).toObject().value(QStringLiteral("data")).toString().toLatin1()));
        // Both pixels lie in the left, "before" half, which is 1024 wide: x = 20 is near its dark
        // edge and x = 1000 near its bright one.
        QVERIFY(qGray(picture.pixel(1000, 300)) > qGray(picture.pixel(20, 300)) + 20);

        const QString output = environment->path(QStringLiteral("raw-out/IMG_0001.png"));
        // max_size works for files as well: 6000 x 4000 becomes 300 x 200. The folder raw-out is
        // made by the call.
        const Session::Result written =
            session.renderToFile(QJsonObject{{QStringLiteral("photo"), raw}, {QStringLiteral("max_size"), 300}}, output);
        QVERIFY2(written.ok(), qPrintable(written.error));
        QCOMPARE(QImage(output).size(), QSize(300, 200));
    }
};

PK_TEST_CLASS(SessionRenderTest)

#include "tst_session_render.moc"
