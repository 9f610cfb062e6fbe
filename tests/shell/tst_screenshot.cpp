// The reviewers' screenshot: the window program started on a catalog of 12
// photos (JPEGs written here, rows added through the catalog) writes its
// main window as a PNG, whose colours are checked at points that prove the
// shell and the Library grid are drawn; the picture is kept as
// <build>/screenshots/main-window.png. The program writes into the test's
// own folder: ctest runs this class both alone and with the whole area, at
// once, and two runs writing one file read each other's half-written
// pictures.
#include "programrun.h"
#include "shellenvironment.h"
#include "testmain.h"

#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "services/workspace.h"
#include "ui/theme/theme.h"

#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QTest>

namespace {

bool writeTrip(const QString &folder, const QString &catalogPath, int count)
{
    QDir().mkpath(folder);
    std::unique_ptr<pk::services::Workspace> ws = pk::services::Workspace::create(catalogPath);
    if (!ws)
        return false;
    const qint64 folderId = ws->catalog()->ensureFolder(folder);
    QList<pk::catalog::PhotoRecord> records;
    for (int i = 0; i < count; ++i) {
        QImage image(320, 213, QImage::Format_RGB32);
        image.fill(QColor::fromHsv((i * 30) % 360, 160, 200));
        QPainter(&image).fillRect(40, 40, 120, 80, Qt::white);
        const QString name = QStringLiteral("IMG_%1.jpg").arg(i + 1, 4, 10, QLatin1Char('0'));
        if (!image.save(folder + QLatin1Char('/') + name, "JPEG", 85))
            return false;
        pk::catalog::PhotoRecord r;
        r.folderId = folderId;
        r.fileName = name;
        r.fileType = QStringLiteral("jpg");
        r.width = image.width();
        r.height = image.height();
        r.fileSize = QFileInfo(folder + QLatin1Char('/') + name).size();
        records.append(r);
    }
    const bool ok = ws->catalog()->addPhotos(records).size() == count;
    ws->close(false);
    return ok;
}

// Replaces the kept picture in one step, so that a reader never sees a
// half-written one.
bool keepPicture(const QString &from, const QString &kept)
{
    QFile source(from);
    QSaveFile target(kept);
    return source.open(QIODevice::ReadOnly) && target.open(QIODevice::WriteOnly)
           && target.write(source.readAll()) == source.size() && target.commit();
}

bool near(QRgb pixel, const QColor &expected)
{
    const QColor c = QColor::fromRgb(pixel);
    return qAbs(c.red() - expected.red()) <= 2 && qAbs(c.green() - expected.green()) <= 2
           && qAbs(c.blue() - expected.blue()) <= 2;
}

} // namespace

class TestScreenshot : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void mainWindowScreenshot()
    {
        pk::test::ShellEnvironment env;
        const QString catalog = env.path(QStringLiteral("Trip/Trip.pkcat"));
        QVERIFY(writeTrip(env.path(QStringLiteral("Trip/photos")), catalog, 12));
        const QString png = env.path(QStringLiteral("main-window.png"));

        const pk::test::ProgramRun run = pk::test::runWindowProgram({QStringLiteral("--screenshot=") + png, catalog});
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        const QString kept = QStringLiteral(ORLENTA_SCREENSHOTS "/main-window.png");
        QDir().mkpath(QStringLiteral(ORLENTA_SCREENSHOTS));
        QVERIFY(keepPicture(png, kept));
        qInfo("screenshot run took %lld ms; picture at %s", run.elapsedMs, qPrintable(kept));
        const QImage picture(png);
        QCOMPARE(picture.size(), QSize(1440, 900));

        // The menu-bar band, left of the module picker.
        QVERIFY(near(picture.pixel(400, 4), pk::ui::Theme::colorFor(pk::ui::Theme::panelHeader, false)));
        // Inside the current "Library" segment: the picker sits in the menu
        // bar's right corner, 8 pixels from the edge, at its natural width.
        const QFontMetrics metrics(pk::ui::Theme::font());
        int widths = 0;
        for (const char *title : {"Library", "Develop", "Print", "Slideshow"})
            widths += 16 + metrics.horizontalAdvance(QLatin1String(title));
        const int libraryLeft = 1440 - 8 - widths;
        const int libraryWidth = 16 + metrics.horizontalAdvance(QStringLiteral("Library"));
        QVERIFY(near(picture.pixel(libraryLeft + 3, 6), pk::ui::Theme::colorFor(pk::ui::Theme::selection, false)));
        QVERIFY(near(picture.pixel(libraryLeft + libraryWidth - 3, 20),
                     pk::ui::Theme::colorFor(pk::ui::Theme::selection, false)));
        // The centre is the Library grid over the catalog: its cells are
        // painted in the cell colour over a good part of the centre.
        const QColor cell = pk::ui::Theme::colorFor(pk::ui::Theme::gridCell, false);
        int cellPixels = 0;
        for (int y = 100; y < 680; y += 4) {
            for (int x = 300; x < 1100; x += 4)
                cellPixels += near(picture.pixel(x, y), cell) ? 1 : 0;
        }
        QVERIFY2(cellPixels > 200 * 145 / 10, qPrintable(QString::number(cellPixels)));
        // The catalog is closed cleanly.
        QVERIFY(!QFileInfo::exists(catalog + QStringLiteral("-wal")));
    }
};

PK_TEST_CLASS(TestScreenshot)
#include "tst_screenshot.moc"
