// The Develop module on a photo whose file has gone: the canvas names the
// file instead of showing an earlier picture, the photo gets the catalog's
// missing mark, edits are still recorded, and a damaged file that is there
// keeps its own message and no mark.
#include "testmain.h"

#include "developmodulefixture.h"
#include "windowtestenv.h"

#include "catalog/undostack.h"
#include "develop/settings/developsettings.h"
#include "services/previewcache.h"

#include <QDir>
#include <QFile>
#include <QLabel>

using pk::catalog::PhotoId;
using pk::develop::DevelopSettings;
using pk::test::DevelopPhoto;
using pk::test::ModuleFixture;

namespace {

// The after-view as a view of its size shows nothing but that placeholder.
QImage placeholderPicture(const QSize &size, const QString &text)
{
    pk::ui::ImageView reference;
    reference.setDevicePixelRatioOverride(1.0);
    reference.resize(size);
    reference.setPlaceholderText(text);
    reference.show();
    return reference.grab().toImage();
}

QString notFoundText(const QString &path)
{
    return QStringLiteral("The file of this photo cannot be found:\n") + QDir::toNativeSeparators(path);
}

} // namespace

class TestDevelopFileGone : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void canvasNamesTheGoneFile_data()
    {
        QTest::addColumn<QString>("when");
        QTest::newRow("gone before it is opened, its thumbnail in memory") << "thumbnail";
        QTest::newRow("gone while it is shown, then an edit") << "edit";
        QTest::newRow("gone, opened after another photo") << "switch";
    }
    void canvasNamesTheGoneFile()
    {
        QFETCH(QString, when);
        ModuleFixture f(pk::test::modulePhotos(3, DevelopPhoto::Dng));
        pk::catalog::Catalog *catalog = f.space->catalog();
        const PhotoId gone = f.space->ids[0];
        const QString path = f.space->pathOf(gone);
        const int steps = catalog->undoStack()->count();
        auto *zoomLabel = f.module->toolbar()->findChild<QLabel *>(QStringLiteral("develop.zoomLabel"));
        QVERIFY(zoomLabel);
        auto *latencyLabel = f.module->toolbar()->findChild<QLabel *>(QStringLiteral("develop.latency"));
        QVERIFY(latencyLabel);

        if (when == QLatin1String("thumbnail")) {
            pk::services::PreviewCache *previews = f.space->workspace->previewCache();
            previews->requestThumbnail(gone);
            QTRY_VERIFY(!previews->cachedThumbnail(gone).isNull());
            QVERIFY(QFile::remove(path));
            f.module->setContext(f.context);
            f.module->activate();
            QVERIFY(f.open(0));
        } else if (when == QLatin1String("edit")) {
            QVERIFY(f.start(0));
            QVERIFY(f.view()->hasImage());
            f.view()->setZoomRatio(3.5);
            QCOMPARE(zoomLabel->text(), QStringLiteral("350%"));
            QVERIFY(QFile::remove(path));
            QVERIFY(f.session()->applyEdit([](DevelopSettings &s) { s.exposure = 0.5; }, QStringLiteral("Exposure")));
            QVERIFY(f.settled());
        } else {
            QVERIFY(f.start(1));
            QVERIFY(f.view()->hasImage());
            f.view()->setZoomRatio(3.5);
            QCOMPARE(zoomLabel->text(), QStringLiteral("350%"));
            QVERIFY(QFile::remove(path));
            QVERIFY(f.open(0));
        }

        // No picture of any kind stays on the canvas: the view shows only
        // the message with the file's path.
        QVERIFY(!f.view()->hasImage());
        QVERIFY(f.session()->image().isNull());
        QVERIFY(f.session()->shownImage().isNull());
        QCOMPARE(f.session()->histogram().count, qint64(0));
        // No zoom is given for a picture that is not shown.
        QCOMPARE(zoomLabel->text(), QString());
        QVERIFY(!f.session()->colorAt(QPointF(0.5, 0.5)).isValid());
        const QImage painted = f.view()->grab().toImage();
        pk::test::keepScreenshot(painted, QStringLiteral("developfilegone"), when);
        QCOMPARE(painted, placeholderPicture(f.view()->size(), notFoundText(path)));
        // The readout gives the time until the message was on screen: never
        // nothing, nor another photo's figures.
        const pk::ui::RenderStats &stats = f.session()->stats();
        QCOMPARE(latencyLabel->text(), QStringLiteral("%1 ms").arg(qRound(stats.lastLatencyMs)));
        QVERIFY(latencyLabel->toolTip().endsWith(QStringLiteral("render %1 ms)").arg(qRound(stats.lastRenderMs))));

        // The catalog's missing mark, set as a search would set it.
        QVERIFY(catalog->photo(gone).missing);
        QVERIFY(!catalog->photo(f.space->ids[1]).missing);
        if (when == QLatin1String("edit")) {
            // The edit is the photo's own, recorded as one step.
            QCOMPARE(catalog->undoStack()->count(), steps + 1);
            const pk::catalog::PhotoRecord record = catalog->photo(gone);
            QCOMPARE(pk::develop::loadStoredSettings(record.developSettings, record.isRaw).exposure, 0.5);
        } else {
            QCOMPARE(catalog->undoStack()->count(), steps);
        }

        // Another photo renders as before, and the message goes with it.
        QVERIFY(f.open(2));
        QVERIFY(f.view()->hasImage());
        QVERIFY(!zoomLabel->text().isEmpty());
    }

    // The file is put back: the next render of the photo reads it, shows it
    // and clears the missing mark, with no search for missing photos.
    void fileBackIsRenderedAndLosesTheMark()
    {
        ModuleFixture f(pk::test::modulePhotos(2, DevelopPhoto::Dng));
        pk::catalog::Catalog *catalog = f.space->catalog();
        const PhotoId gone = f.space->ids[0];
        const QString path = f.space->pathOf(gone);
        QVERIFY(QFile::rename(path, path + QStringLiteral(".away")));
        QVERIFY(f.start(0));
        QVERIFY(!f.view()->hasImage());
        QVERIFY(catalog->photo(gone).missing);

        QVERIFY(QFile::rename(path + QStringLiteral(".away"), path));
        QVERIFY(f.open(1));
        QVERIFY(f.open(0));
        QVERIFY(f.view()->hasImage());
        QTRY_VERIFY(!catalog->photo(gone).missing);
        QVERIFY(!catalog->photo(f.space->ids[1]).missing);
    }

    void damagedFileKeepsItsMessageAndNoMark()
    {
        QList<DevelopPhoto> photos = pk::test::modulePhotos(2);
        photos[0].kind = DevelopPhoto::Corrupt;
        ModuleFixture f(photos);
        QVERIFY(f.start(0));
        QVERIFY(!f.view()->hasImage());
        QVERIFY(!f.space->catalog()->photo(f.space->ids[0]).missing);
        QVERIFY(f.view()->grab().toImage()
                != placeholderPicture(f.view()->size(), notFoundText(f.space->pathOf(f.space->ids[0]))));
    }
};

PK_TEST_CLASS(TestDevelopFileGone)
#include "tst_developfilegone.moc"
