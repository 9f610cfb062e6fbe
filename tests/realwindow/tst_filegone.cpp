// A photo whose file was moved away, in the real window: Develop shows no
// stale picture, the photo gets its missing mark and the Missing
// Photographs count at once, the grid keeps its last thumbnail, also after
// a restart, the loupe names the file, and once the file is back a read of
// it clears the mark and the count.
#include "realwindow.h"

#include "catalog/catalog.h"
#include "develop/settings/developsettings.h"
#include "services/workspace.h"
#include "ui/develop/developcanvas.h"
#include "ui/library/catalogpanel.h"
#include "ui/library/loupeview.h"
#include "ui/library/photogridview.h"
#include "ui/widgets/imageview.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>

using pk::test::CatalogWindow;
namespace xinput = pk::test::xinput;

namespace {

// The mean colour of a block at the centre of a grid cell's thumbnail.
QColor thumbnailColour(pk::ui::PhotoGridView *grid, int row)
{
    const QImage shot = grid->viewport()->grab().toImage();
    const QRect area = grid->cellLayout(row).thumbnailArea;
    const QRect block(area.center() - QPoint(8, 8), QSize(16, 16));
    qint64 r = 0, g = 0, b = 0, n = 0;
    for (int y = block.top(); y <= block.bottom(); ++y) {
        for (int x = block.left(); x <= block.right(); ++x) {
            const QColor c = shot.pixelColor(x * shot.width() / grid->viewport()->width(),
                                             y * shot.height() / grid->viewport()->height());
            r += c.red();
            g += c.green();
            b += c.blue();
            ++n;
        }
    }
    return QColor(int(r / n), int(g / n), int(b / n));
}

bool near(const QColor &a, const QColor &b, int tolerance)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
           && qAbs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

class TestFileGone : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void photoWhoseFileWentAway()
    {
        CatalogWindow w(2, 1);
        QVERIFY(w.isValid());
        pk::ui::PhotoGridView *grid = w.grid();
        const int gone = 2; // the DNG, last by capture time
        const qint64 id = w.ids().at(gone);
        QCOMPARE(w->workspace()->catalog()->photo(id).fileType, QStringLiteral("dng"));
        // The grid has drawn the DNG's thumbnail: its centre is not the
        // cell's empty colour.
        const QColor empty = thumbnailColour(grid, gone);
        QTRY_VERIFY(!near(thumbnailColour(grid, gone), empty, 6));
        const QColor thumbnail = thumbnailColour(grid, gone);

        // The first photo is opened in Develop, so its picture is the one
        // that could stay.
        QVERIFY(w.selectRow(0));
        QVERIFY(xinput::key(QStringLiteral("d")));
        QTRY_COMPARE(w->currentModule()->id(), QStringLiteral("develop"));
        auto *canvas = w.real().find<pk::ui::DevelopCanvas>(QStringLiteral("develop.canvas"));
        QVERIFY(canvas);
        QTRY_VERIFY(canvas->afterView()->hasImage());
        QVERIFY(xinput::key(QStringLiteral("g")));
        QTRY_COMPARE(w->currentModule()->id(), QStringLiteral("library"));
        QTRY_VERIFY(grid->isVisible());

        // The DNG goes away; the user selects it and presses D.
        const QString path = w.folder() + QStringLiteral("/IMG_1001.dng");
        QDir().mkpath(w.folder() + QStringLiteral("/../elsewhere"));
        QVERIFY(QFile::rename(path, w.folder() + QStringLiteral("/../elsewhere/IMG_1001.dng")));
        QVERIFY(w.selectRow(gone));
        QVERIFY(xinput::key(QStringLiteral("d")));
        QTRY_COMPARE(w->currentModule()->id(), QStringLiteral("develop"));

        // No picture on the canvas, the missing mark in the catalog.
        QTRY_VERIFY(w->workspace()->catalog()->photo(id).missing);
        QTRY_VERIFY(!canvas->afterView()->hasImage());
        pk::test::keepScreen(QStringLiteral("file-gone-develop"));
        QCOMPARE(pk::test::photoColumn(w.catalogPath(), QStringLiteral("IMG_1001.dng"), QStringLiteral("missing"))
                     .toInt(),
                 1);

        // Back in the Library: Missing Photographs counts it, the grid keeps
        // the thumbnail it had.
        QVERIFY(xinput::key(QStringLiteral("g")));
        QTRY_COMPARE(w->currentModule()->id(), QStringLiteral("library"));
        auto *catalogPanel = w.real().window()->findChild<pk::ui::CatalogPanel *>();
        QVERIFY(catalogPanel);
        QTRY_COMPARE(catalogPanel->countForRow(3), 1);
        QTRY_VERIFY(grid->isVisible());
        QVERIFY(pk::test::settle(w.real().window()));
        QTRY_VERIFY(near(thumbnailColour(grid, gone), thumbnail, 12));
        pk::test::keepScreen(QStringLiteral("file-gone-library"));
    }

    // An edited photo whose file went away: the loupe names the file and
    // waits for nothing; after a restart grid and filmstrip still show its
    // last thumbnail and Develop's readout gives the time of its message;
    // once the file is back Develop's render clears the mark and the count,
    // with no search for missing photos.
    void editedPhotoGoneAcrossARestartAndBack()
    {
        CatalogWindow w(2, 1);
        QVERIFY(w.isValid());
        const qint64 id = w.ids().at(2); // the DNG, last by capture time
        pk::ui::PhotoGridView *grid = w.grid();
        const QColor empty = thumbnailColour(grid, 2);
        QTRY_VERIFY(!near(thumbnailColour(grid, 2), empty, 6));
        const QColor plain = thumbnailColour(grid, 2);

        // Edited: a brighter thumbnail under the new settings.
        pk::develop::DevelopSettings settings =
            pk::develop::DevelopSettings::defaults(true);
        settings.exposure = 1.5;
        QVERIFY(w->workspace()->catalog()->setDevelopSettings({id}, pk::develop::settingsBlob(settings),
                                                              QStringLiteral("brighter"), true,
                                                              QStringLiteral("Exposure")));
        QTRY_VERIFY(!near(thumbnailColour(grid, 2), plain, 12) && !near(thumbnailColour(grid, 2), empty, 6));
        QVERIFY(pk::test::settle(w.real().window()));
        const QColor edited = thumbnailColour(grid, 2);

        // The file goes away; the user selects the photo and presses E.
        const QString path = w.folder() + QStringLiteral("/IMG_1001.dng");
        const QString away = w.folder() + QStringLiteral("/../IMG_1001.dng");
        QVERIFY(QFile::rename(path, away));
        QVERIFY(w.selectRow(2));
        QVERIFY(xinput::key(QStringLiteral("e")));
        auto *loupe = w.real().find<pk::ui::LoupeView>(QStringLiteral("libraryLoupe"));
        QVERIFY(loupe);
        QTRY_VERIFY(loupe->isVisible());
        QTRY_VERIFY(w->workspace()->catalog()->photo(id).missing);
        const QStringList note{QStringLiteral("The file of this photo cannot be found:"), QDir::toNativeSeparators(path)};
        QTRY_COMPARE(loupe->infoLines().mid(0, 2), note);
        QTRY_VERIFY(!loupe->imageView()->isBusy());
        pk::test::keepScreen(QStringLiteral("file-gone-loupe"));
        QVERIFY(xinput::key(QStringLiteral("g")));
        QTRY_VERIFY(grid->isVisible());
        QVERIFY(pk::test::settle(w.real().window()));
        QTRY_VERIFY(near(thumbnailColour(grid, 2), edited, 12));

        // The next start: grid and filmstrip show the last thumbnail.
        QVERIFY(w.restart());
        QCOMPARE(w.ids().at(2), id);
        QVERIFY(w->workspace()->catalog()->photo(id).missing);
        grid = w.grid();
        QVERIFY(pk::test::settle(w.real().window()));
        QTRY_VERIFY(near(thumbnailColour(grid, 2), edited, 12));
        auto *strip = w.real().find<QWidget>(QStringLiteral("filmstrip"))->findChild<pk::ui::PhotoGridView *>();
        QVERIFY(strip);
        QTRY_VERIFY(near(thumbnailColour(strip, 2), edited, 12));
        pk::test::keepScreen(QStringLiteral("file-gone-restarted"));

        // Develop on it: the message, and the readout gives its time.
        QVERIFY(w.selectRow(2));
        QVERIFY(xinput::key(QStringLiteral("d")));
        QTRY_COMPARE(w->currentModule()->id(), QStringLiteral("develop"));
        auto *canvas = w.real().find<pk::ui::DevelopCanvas>(QStringLiteral("develop.canvas"));
        auto *latency = w.real().find<QLabel>(QStringLiteral("develop.latency"));
        QVERIFY(canvas && latency);
        QTRY_VERIFY(QRegularExpression(QStringLiteral("^\\d+ ms$")).match(latency->text()).hasMatch());
        QVERIFY(!canvas->afterView()->hasImage());
        pk::test::keepScreen(QStringLiteral("file-gone-develop-readout"));

        // The file is back: Develop's render reads it, the mark and the
        // count go.
        QVERIFY(QFile::rename(away, path));
        QVERIFY(xinput::key(QStringLiteral("g")));
        QTRY_COMPARE(w->currentModule()->id(), QStringLiteral("library"));
        QTRY_VERIFY(grid->isVisible());
        QVERIFY(xinput::key(QStringLiteral("d")));
        QTRY_COMPARE(w->currentModule()->id(), QStringLiteral("develop"));
        QTRY_VERIFY(canvas->afterView()->hasImage());
        QTRY_VERIFY(!w->workspace()->catalog()->photo(id).missing);
        QCOMPARE(pk::test::photoColumn(w.catalogPath(), QStringLiteral("IMG_1001.dng"), QStringLiteral("missing"))
                     .toInt(),
                 0);
        QVERIFY(xinput::key(QStringLiteral("g")));
        QTRY_COMPARE(w->currentModule()->id(), QStringLiteral("library"));
        auto *catalogPanel = w.real().window()->findChild<pk::ui::CatalogPanel *>();
        QVERIFY(catalogPanel);
        QTRY_COMPARE(catalogPanel->countForRow(3), 0);
        QTRY_VERIFY(grid->isVisible());
        QVERIFY(pk::test::settle(w.real().window()));
        QTRY_VERIFY(near(thumbnailColour(grid, 2), edited, 12));
        pk::test::keepScreen(QStringLiteral("file-back-library"));
    }
};

PK_TEST_CLASS(TestFileGone)
#include "tst_filegone.moc"
