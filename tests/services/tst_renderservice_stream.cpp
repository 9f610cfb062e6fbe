// The Develop canvas stream of the render service keeps the stage inputs of
// its last render: a sequence of edits gives the same pictures as renders
// without them, through synchronous renders and through queued jobs, also
// after the decode is evicted or the cache limit changes.
#include "develop/settings/developsettings.h"
#include "services/renderservice.h"
#include "testmain.h"

#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace pk::services;
using pk::develop::DevelopSettings;

namespace {

// A JPEG with gradients and a fine pattern, so neighbourhood stages have
// something to work on.
QString writeTexturedJpeg(const QString &path, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Cells of 3 x 5 pixels alternate like a chessboard: (0, 0) gets -12 and (3, 0) gets
            // +12.
            const int pattern = ((x / 3 + y / 5) % 2) ? 12 : -12;
            // Blue takes the pattern with the opposite sign, so the cells differ in colour as well
            // as in brightness. At 600 x 400 red stays between 28 and 231, so the pattern isn't
            // flattened by the clamps.
            image.setPixelColor(x, y, QColor(std::clamp(40 + x * 180 / width + pattern, 0, 255),
                                             std::clamp(30 + y * 160 / height + pattern, 0, 255),
                                             std::clamp(90 + (x + y) * 60 / (width + height) - pattern, 0, 255)));
        }
    image.save(path, "JPEG", 92);
    return path;
}

// Sets values for lens, noise reduction, sharpening, tone and grain together, so that an edit to
// one of them is rendered with the others in play.
DevelopSettings startingEdit()
{
    DevelopSettings s = DevelopSettings::defaults(false);
    s.whiteBalance = pk::develop::WhiteBalanceMode::Custom;
    s.temperature = 6000.0;
    s.lens.vignetteAmount = 15.0;
    s.detail.luminanceNoise = 20.0;
    s.detail.sharpenAmount = 40.0;
    s.exposure = 0.2;
    s.highlights = -30.0;
    s.shadows = 25.0;
    s.clarity = 10.0;
    s.dehaze = 8.0;
    s.vibrance = 12.0;
    s.effects.grainAmount = 10.0;
    return s;
}

using Edit = std::function<void(DevelopSettings &)>;

// The edits build on each other, as callers apply them in turn to the same settings: by "lens
// vignette" the exposure is 0.6, dehaze 20 and shadows 40. Exposure comes back between the other
// edits, so a kept input that is out of date would show as a different picture.
QList<std::pair<const char *, Edit>> edits()
{
    return {
        {"exposure 0.4", [](DevelopSettings &s) { s.exposure = 0.4; }},
        {"exposure 0.6", [](DevelopSettings &s) { s.exposure = 0.6; }},
        {"dehaze 20", [](DevelopSettings &s) { s.dehaze = 20.0; }},
        {"shadows 40 after dehaze", [](DevelopSettings &s) { s.shadows = 40.0; }},
        {"lens vignette", [](DevelopSettings &s) { s.lens.vignetteAmount = 30.0; }},
        {"exposure 0.8", [](DevelopSettings &s) { s.exposure = 0.8; }},
        {"crop", [](DevelopSettings &s) {
             s.crop.enabled = true;
             s.crop.right = 0.7;
             s.crop.bottom = 0.8;
         }},
        {"exposure 1.0", [](DevelopSettings &s) { s.exposure = 1.0; }},
    };
}

// The tag is what sets the two renders of a comparison apart: "develop-canvas" names the canvas
// stream, and an empty tag gives the plain render it is measured against.
RenderRequest requestFor(const QString &path, const DevelopSettings &settings, const QString &tag)
{
    RenderRequest request;
    request.filePath = path;
    request.settings = settings;
    request.targetSize = QSize(200, 200);
    request.tag = tag;
    // With preliminary pictures off, the queued test can take the finished signal it waits for as
    // the final picture.
    request.allowPreliminary = false;
    return request;
}

} // namespace

class TestRenderServiceStream : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_jpeg;

private Q_SLOTS:
    // The tests share this one file, but each makes its own service, so no kept stage inputs pass
    // from one test to the next.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_jpeg = writeTexturedJpeg(m_dir.filePath("textured.jpg"), 600, 400);
    }

    void canvasEditsGiveTheSamePictures()
    {
        RenderService service(nullptr);
        DevelopSettings settings = startingEdit();
        int step = 0;
        // Holds the settings by reference, so each call renders the edits made so far. A failed
        // check returns from the lambda before the step is counted; step is therefore the number
        // of comparisons passed, with "start" as 1.
        const auto compare = [&](const char *name) {
            const RenderResult canvas = service.render(requestFor(m_jpeg, settings, "develop-canvas"));
            const RenderResult plain = service.render(requestFor(m_jpeg, settings, QString()));
            QVERIFY2(canvas.isValid(), qPrintable(canvas.error));
            QVERIFY2(plain.isValid(), qPrintable(plain.error));
            // The 600 x 400 photo fits the 200 x 200 box by its width. The crop has to keep the
            // width as the longer side for this to hold.
            QCOMPARE(canvas.image.width(), 200);
            QVERIFY2(canvas.image == plain.image, name);
            ++step;
        };
        compare("start");
        // Step 6 is reached after "lens vignette", so "exposure 0.8" is the first picture after
        // the eviction. Step 8 is reached after "crop", so "exposure 1.0" is the first under the
        // new cache limit.
        for (const auto &[name, edit] : edits()) {
            edit(settings);
            compare(name);
            // The checks in compare leave the lambda but not this function, so the loop has to
            // stop itself after a failure.
            if (QTest::currentTestFailed())
                return;
            // A dropped decode and a new cache limit take the kept inputs
            // with them; the next pictures are still the same.
            if (step == 6)
                service.evictFile(m_jpeg);
            if (step == 8)
                service.setCacheLimit(qint64(512) * 1048576);
        }
    }

    // Here the canvas pictures go through the job queue, while the plain ones are still rendered
    // by a direct call. Each job is waited for before the next edit, so the jobs don't replace one
    // another.
    void queuedCanvasJobsGiveTheSamePictures()
    {
        RenderService service(nullptr);
        QSignalSpy finished(&service, &RenderService::renderFinished);
        DevelopSettings settings = startingEdit();
        for (const auto &[name, edit] : edits()) {
            edit(settings);
            const quint64 id = service.request(requestFor(m_jpeg, settings, "develop-canvas"));
            QVERIFY(id != 0);
            QVERIFY(finished.wait(pk::test::kWaitMs));
            // Taking the entry out of the spy leaves no old result behind, and the job id then
            // ties the picture to this request.
            const RenderResult canvas = finished.takeLast().at(0).value<RenderResult>();
            QCOMPARE(canvas.jobId, id);
            const RenderResult plain = service.render(requestFor(m_jpeg, settings, QString()));
            QVERIFY2(canvas.isValid(), qPrintable(canvas.error));
            QVERIFY2(canvas.image == plain.image, name);
        }
    }
};

PK_TEST_CLASS(TestRenderServiceStream)
#include "tst_renderservice_stream.moc"
