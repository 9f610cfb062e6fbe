// Defaults, validity and copying of render requests and results.
#include "services/renderrequest.h"
#include "testmain.h"

#include <QTest>

using pk::services::PreviewSize;
using pk::services::RenderRequest;
using pk::services::RenderResult;

// Checks the plain value types that carry a render order and its answer, without running a render.
// The default tests pin the state a caller gets by filling in nothing, so a changed default shows
// up here first. The validity rows set an image and an error text independently and compare
// isValid with the expected answer. The copy, move and QVariant tests then show that a request or
// result keeps its contents when it is handed on by value.
class RenderRequestTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void requestDefaults()
    {
        const RenderRequest request;
        QCOMPARE(request.photo, pk::catalog::PhotoId(0));
        QVERIFY(request.filePath.isEmpty());
        QVERIFY(!request.settings.has_value());
        QVERIFY(!request.targetSize.isValid());
        QVERIFY(request.region.isNull());
        QCOMPARE(request.previewSize, PreviewSize::Standard);
        QVERIFY(!request.uncropped);
        QCOMPARE(request.priority, 1);
        QVERIFY(request.tag.isEmpty());
        QVERIFY(request.withHistogram);
        QVERIFY(request.allowPreliminary);
        QVERIFY(request.cacheDecode);
    }

    // The numbers matter because PreviewSize is also built from an int, as the render service
    // tests do with a data column and with i % 3. Reordering the names would silently change which
    // size such code asks for.
    void previewSizeValues()
    {
        QCOMPARE(int(PreviewSize::Thumbnail), 0);
        QCOMPARE(int(PreviewSize::Standard), 1);
        QCOMPARE(int(PreviewSize::Full), 2);
    }

    void resultDefaults()
    {
        const RenderResult result;
        QCOMPARE(result.jobId, quint64(0));
        QCOMPARE(result.photo, pk::catalog::PhotoId(0));
        QVERIFY(result.image.isNull());
        QVERIFY(!result.outputSize.isValid());
        QVERIFY(result.region.isNull());
        QCOMPARE(result.histogram.count, qint64(0));
        QCOMPARE(result.histogram.luma[0], quint32(0));
        QVERIFY(!result.fromEmbeddedPreview);
        QVERIFY(!result.preliminary);
        QVERIFY(result.error.isEmpty());
    }

    void resultValidity_data()
    {
        QTest::addColumn<bool>("withImage");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("valid");
        QTest::newRow("default result is not valid") << false << QString() << false;
        QTest::newRow("image without error is valid") << true << QString() << true;
        // An error outweighs a picture: this row has both and must still come out as not valid.
        QTest::newRow("image with an error is not valid") << true << QStringLiteral("Cancelled.") << false;
        QTest::newRow("no image and no error is not valid") << false << QStringLiteral("") << false;
    }

    void resultValidity()
    {
        QFETCH(bool, withImage);
        QFETCH(QString, error);
        QFETCH(bool, valid);
        RenderResult result;
        if (withImage) {
            result.image = QImage(4, 3, QImage::Format_RGB888);
            // QImage leaves its pixels uninitialised after construction, so the fill gives the
            // image defined contents.
            result.image.fill(Qt::gray);
        }
        result.error = error;
        QCOMPARE(result.isValid(), valid);
    }

    void copyWithoutSettingsHasNone()
    {
        RenderRequest request;
        request.photo = 12;
        request.tag = QStringLiteral("develop-canvas");
        const RenderRequest copy = request;
        QVERIFY(!copy.settings.has_value());
        QCOMPARE(copy.photo, pk::catalog::PhotoId(12));
        QCOMPARE(copy.tag, request.tag);
    }

    void copyWithSettingsIsIndependent()
    {
        RenderRequest request;
        pk::develop::DevelopSettings settings;
        settings.exposure = 1.5;
        request.settings = settings;
        RenderRequest copy = request;
        QVERIFY(copy.settings.has_value());
        QCOMPARE(copy.settings->exposure, 1.5);
        // Writing through the copy must leave the source alone: the copy goes to -2.0 while the
        // original stays at 1.5. Settings shared between the two would fail the next line.
        copy.settings->exposure = -2.0;
        QCOMPARE(request.settings->exposure, 1.5);
        QVERIFY(!(*copy.settings == *request.settings));
    }

    void movedRequestCarriesEverything()
    {
        RenderRequest request;
        request.filePath = QStringLiteral("/photos/a.dng");
        request.tag = QStringLiteral("develop-detail");
        request.settings = pk::develop::DevelopSettings::defaults(true);
        request.region = QRectF(0.25, 0.25, 0.5, 0.5);
        request.previewSize = PreviewSize::Full;
        request.priority = 0;
        // Only the target is looked at from here on, because a moved-from object need not keep its
        // old values.
        const RenderRequest moved = std::move(request);
        QCOMPARE(moved.filePath, QStringLiteral("/photos/a.dng"));
        QCOMPARE(moved.tag, QStringLiteral("develop-detail"));
        QVERIFY(moved.settings.has_value());
        // This compares with a second call of defaults(true), so it also relies on that function
        // giving equal settings each time.
        QVERIFY(*moved.settings == pk::develop::DevelopSettings::defaults(true));
        QCOMPARE(moved.region, QRectF(0.25, 0.25, 0.5, 0.5));
        QCOMPARE(moved.previewSize, PreviewSize::Full);
        QCOMPARE(moved.priority, 0);
    }

    // Results travel by value through queued signals.
    void resultTravelsAsVariant()
    {
        // A queued connection stores its arguments by their registered meta type, so the type has
        // to be known to Qt before a result can cross threads.
        qRegisterMetaType<pk::services::RenderResult>();
        RenderResult result;
        result.jobId = 7;
        result.image = QImage(2, 2, QImage::Format_RGB888);
        result.image.fill(Qt::white);
        result.region = QRectF(0, 0, 1, 1);
        const QVariant variant = QVariant::fromValue(result);
        const RenderResult back = variant.value<RenderResult>();
        QCOMPARE(back.jobId, quint64(7));
        // QImage compares pixel contents here, which is why the image was filled before it was
        // wrapped.
        QCOMPARE(back.image, result.image);
        QVERIFY(back.isValid());
    }
};

PK_TEST_CLASS(RenderRequestTest)
#include "tst_renderrequest.moc"
