// The Library on a photo whose file has gone: the first read that finds it
// gone gives the photo the catalog's missing mark, so Missing Photographs
// counts it at once, its grid cell keeps the thumbnail it showed, with the
// missing badge, instead of turning into an empty box, and the loupe names
// the file. A read once the file is back clears the mark.
#include "librarymodulefixture.h"
#include "testmain.h"
#include "windowtestenv.h"

#include "develop/settings/developsettings.h"
#include "ui/library/sourcetree.h"
#include "ui/theme/theme.h"
#include "ui/widgets/imageview.h"

#include <QDir>
#include <QFile>

using pk::catalog::PhotoId;
using pk::test::ModuleFixture;
using pk::ui::PhotoGridView;
namespace Theme = pk::ui::Theme;

namespace {

// The count shown beside Missing Photographs.
QString missingCount(const ModuleFixture &f)
{
    const auto *tree = f.find<pk::ui::SourceTree>(QStringLiteral("catalogSources"));
    return tree ? tree->topLevelItem(3)->text(1) : QStringLiteral("no tree");
}

// Where the row's 300 x 200 thumbnail lies in the grid.
QRect fittedCell(PhotoGridView &grid, int row)
{
    return PhotoGridView::fitRect(grid.cellLayout(row).thumbnailArea, 1.5);
}

// Whether the grid paints the thumbnail's colour in the middle of the row's
// cell and the missing badge (the warning colour) at its top right.
bool keepsThumbnailWithBadge(PhotoGridView &grid, int row)
{
    const QImage image = pk::test::grabViewport(grid);
    const QRect fitted = fittedCell(grid, row);
    return pk::test::near(image.pixelColor(fitted.center()), pk::test::kThumbnailColor, 12)
           && pk::test::anyPixelNear(image, QRect(fitted.right() - 16, fitted.top() + 3, 14, 14),
                                     Theme::color(Theme::warning), 40);
}

QString notFoundText(const QString &path)
{
    return QStringLiteral("The file of this photo cannot be found:\n") + QDir::toNativeSeparators(path);
}

// A bare view of that size showing only the placeholder text.
QImage placeholderPicture(const QSize &size, const QString &text)
{
    pk::ui::ImageView reference;
    reference.setDevicePixelRatioOverride(1.0);
    reference.resize(size);
    reference.setPlaceholderText(text);
    reference.show();
    return reference.grab().toImage();
}

} // namespace

class TestLibraryGoneFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstFailedReadMarksAndKeepsTheThumbnail_data()
    {
        QTest::addColumn<QString>("read");
        QTest::newRow("an edit asks for a new thumbnail") << "edit";
        QTest::newRow("the loupe asks for the standard preview") << "loupe";
    }
    void firstFailedReadMarksAndKeepsTheThumbnail()
    {
        QFETCH(QString, read);
        ModuleFixture f;
        f.start();
        PhotoGridView *grid = f.grid();
        QVERIFY(grid);
        QVERIFY(f.data.waitForThumbnails());
        const PhotoId gone = f.data.ids.at(0);
        const int row = f.data.model->rowOf(gone);
        QTRY_VERIFY(pk::test::near(pk::test::grabViewport(*grid).pixelColor(fittedCell(*grid, row).center()),
                                   pk::test::kThumbnailColor, 12));
        QTRY_COMPARE(missingCount(f), QStringLiteral("0"));
        const QString path = f.record(gone).filePath();
        QVERIFY(QFile::remove(path));
        // Nothing has read the file yet: nothing is known.
        QVERIFY(!f.record(gone).missing);

        if (read == QLatin1String("edit")) {
            pk::develop::DevelopSettings settings;
            settings.exposure = 0.5;
            QVERIFY(f.catalog()->setDevelopSettings({gone}, pk::develop::settingsBlob(settings),
                                                    QStringLiteral("edited"), true, QStringLiteral("Exposure")));
        } else {
            f.selection()->select(gone);
            f.core()->setViewMode(pk::ui::ViewMode::Loupe);
        }
        QTRY_VERIFY(f.record(gone).missing);
        QCOMPARE(missingCount(f), QStringLiteral("1"));
        for (PhotoId other : f.data.ids.mid(1))
            QVERIFY(!f.record(other).missing);

        f.core()->setViewMode(pk::ui::ViewMode::Grid);
        QTRY_VERIFY(keepsThumbnailWithBadge(*grid, row));
        pk::test::keepScreenshot(pk::test::grabViewport(*grid), QStringLiteral("librarygonefile"), read);
        // The other photos keep their thumbnails and get no badge.
        const QImage image = pk::test::grabViewport(*grid);
        const QRect other = fittedCell(*grid, f.data.model->rowOf(f.data.ids.at(1)));
        QVERIFY(pk::test::near(image.pixelColor(other.center()), pk::test::kThumbnailColor, 12));
        QVERIFY(!pk::test::anyPixelNear(image, QRect(other.right() - 16, other.top() + 3, 14, 14),
                                        Theme::color(Theme::warning), 40));
    }

    // The loupe on a photo whose file is gone stops waiting and says so as
    // Develop does: alone in the middle when it has no picture of the photo
    // (a picture of the photo shown before goes), above the picture it has.
    void loupeNamesTheGoneFile_data()
    {
        QTest::addColumn<QString>("before");
        QTest::newRow("never shown: the note alone") << "never";
        QTest::newRow("after another photo: nothing of that one stays") << "other";
        QTest::newRow("its thumbnail shown: the note over it") << "thumbnail";
    }
    void loupeNamesTheGoneFile()
    {
        QFETCH(QString, before);
        ModuleFixture f;
        const PhotoId gone = f.data.ids.at(0);
        const QString path = f.record(gone).filePath();
        if (before == QLatin1String("thumbnail")) {
            f.start();
            QVERIFY(f.data.waitForThumbnails());
            QVERIFY(QFile::remove(path));
        } else {
            QVERIFY(QFile::remove(path));
            f.start();
            // The grid's read of its thumbnail found the file gone.
            QTRY_VERIFY(f.record(gone).missing);
        }
        pk::ui::LoupeView *loupe = f.loupe();
        QVERIFY(loupe);
        loupe->setInfoMode(pk::ui::LoupeView::NoInfo);
        pk::ui::ImageView *view = loupe->imageView();
        if (before == QLatin1String("other")) {
            f.selection()->select(f.data.ids.at(1));
            f.core()->setViewMode(pk::ui::ViewMode::Loupe);
            QTRY_VERIFY(view->hasImage());
        }
        f.selection()->select(gone);
        f.core()->setViewMode(pk::ui::ViewMode::Loupe);
        QTRY_VERIFY(f.record(gone).missing);
        QTRY_VERIFY(!view->isBusy());
        if (before == QLatin1String("thumbnail")) {
            QTRY_COMPARE(loupe->infoLines(), (QStringList{QStringLiteral("The file of this photo cannot be found:"),
                                                          QDir::toNativeSeparators(path)}));
            QVERIFY(view->hasImage());
            QVERIFY(pk::test::near(view->image().pixelColor(view->image().rect().center()), pk::test::kThumbnailColor,
                                   12));
        } else {
            QTRY_VERIFY(!view->hasImage());
            QVERIFY(loupe->infoLines().isEmpty());
            QCOMPARE(view->grab().toImage(), placeholderPicture(view->size(), notFoundText(path)));
        }
        pk::test::keepScreenshot(view->grab().toImage(), QStringLiteral("librarygonefile-loupe"), before);
    }

    // The file is put back: a read of it (the loupe's preview, a thumbnail
    // made anew after an edit) clears the missing mark and the count, with
    // no search for missing photos.
    void fileBackClearsTheMark_data()
    {
        QTest::addColumn<QString>("read");
        QTest::newRow("the loupe shows it again") << "loupe";
        QTest::newRow("an edit makes its thumbnail anew") << "edit";
    }
    void fileBackClearsTheMark()
    {
        QFETCH(QString, read);
        ModuleFixture f;
        f.start();
        QVERIFY(f.data.waitForThumbnails());
        const PhotoId gone = f.data.ids.at(0);
        const QString path = f.record(gone).filePath();
        QVERIFY(QFile::rename(path, path + QStringLiteral(".away")));
        f.loupe()->setInfoMode(pk::ui::LoupeView::NoInfo);
        f.selection()->select(gone);
        f.core()->setViewMode(pk::ui::ViewMode::Loupe);
        QTRY_VERIFY(f.record(gone).missing);
        QTRY_COMPARE(missingCount(f), QStringLiteral("1"));
        f.core()->setViewMode(pk::ui::ViewMode::Grid);

        QVERIFY(QFile::rename(path + QStringLiteral(".away"), path));
        if (read == QLatin1String("loupe")) {
            f.core()->setViewMode(pk::ui::ViewMode::Loupe);
        } else {
            pk::develop::DevelopSettings settings;
            settings.exposure = 0.5;
            QVERIFY(f.catalog()->setDevelopSettings({gone}, pk::develop::settingsBlob(settings),
                                                    QStringLiteral("edited"), true, QStringLiteral("Exposure")));
        }
        QTRY_VERIFY(!f.record(gone).missing);
        QTRY_COMPARE(missingCount(f), QStringLiteral("0"));
        if (read == QLatin1String("loupe")) {
            // The picture of the file, and no note over it.
            QTRY_VERIFY(f.loupe()->imageView()->hasImage() && !f.loupe()->imageView()->isBusy());
            QVERIFY(f.loupe()->infoLines().isEmpty());
        }
    }

    // A photo marked missing that this grid never showed has no thumbnail
    // to keep: its cell is the placeholder, with the badge.
    void neverShownMissingPhotoIsAPlaceholder()
    {
        QList<pk::test::GridPhoto> photos = pk::test::moduleTestPhotos(2);
        photos[0].missing = true;
        ModuleFixture f(photos);
        f.start();
        PhotoGridView *grid = f.grid();
        QVERIFY(grid);
        QVERIFY(f.data.waitForThumbnails(1, 1));
        const int row = f.data.model->rowOf(f.data.ids.at(0));
        QTRY_VERIFY(pk::test::anyPixelNear(pk::test::grabViewport(*grid),
                                           QRect(fittedCell(*grid, row).right() - 16, fittedCell(*grid, row).top() + 3,
                                                 14, 14),
                                           Theme::color(Theme::warning), 40));
        const QImage image = pk::test::grabViewport(*grid);
        QCOMPARE(image.pixelColor(fittedCell(*grid, row).center()).rgb(), Theme::color(Theme::gridBackground).rgb());
    }
};

PK_TEST_CLASS(TestLibraryGoneFile)
#include "tst_librarygonefile.moc"
