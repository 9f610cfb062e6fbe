// The application dialogs: one watermark preview render with its delivery to
// the screen, opening the catalog settings on a large catalog, and the export
// dialog's summary refresh and opening.
#include "benchcatalog.h"
#include "benchmain.h"

#include "image/imagebuffer.h"
#include "services/watermark.h"
#include "services/workspace.h"
#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "services/jsonpresetstore.h"
#include "services/presetstore.h"
#include "ui/appdialogs/catalogsettingsdialog.h"
#include "ui/appdialogs/exportdialog.h"
#include "ui/appdialogs/watermarkeditordialog.h"
#include "ui/theme/theme.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

#include <benchmark/benchmark.h>

namespace {

QImage sample520()
{
    QImage image(520, 346, QImage::Format_RGB888);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
    }
    return image;
}

pk::services::Watermark textMark()
{
    pk::services::Watermark mark;
    mark.kind = pk::services::Watermark::Text;
    mark.text = QStringLiteral("© Pelkamor 2026");
    return mark;
}

// The work of one preview job: the sample into a buffer, the mark drawn, the
// buffer back into an image (what runs on the pool).
void BM_WatermarkPreviewJob(benchmark::State &state)
{
    const QImage sample = sample520();
    const pk::services::Watermark mark = textMark();
    for (auto _ : state) {
        pk::image::ImageBuffer buffer = pk::image::ImageBuffer::fromQImage(sample);
        mark.applyTo(buffer);
        QImage out = buffer.toQImage();
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_WatermarkPreviewJob)->Unit(benchmark::kMillisecond);

// One edit in the editor until its preview is on screen: the 40 ms timer,
// the pool job and the delivery on the GUI thread.
void BM_WatermarkEditToPreview(benchmark::State &state)
{
    pk::ui::WatermarkEditorDialog dialog(textMark(), sample520(), nullptr);
    auto *text = dialog.findChild<QLineEdit *>(QStringLiteral("watermark.text"));
    QEventLoop loop;
    QObject::connect(&dialog, &pk::ui::WatermarkEditorDialog::previewRendered, &loop,
                     &QEventLoop::quit);
    loop.exec();
    int i = 0;
    for (auto _ : state) {
        text->setText(QStringLiteral("© Pelkamor %1").arg(++i));
        loop.exec();
    }
}
BENCHMARK(BM_WatermarkEditToPreview)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the GUI thread does with a finished preview: the pixmap for the label.
void BM_WatermarkPreviewDelivery(benchmark::State &state)
{
    const QImage preview = sample520();
    QLabel label;
    for (auto _ : state)
        label.setPixmap(QPixmap::fromImage(preview));
}
BENCHMARK(BM_WatermarkPreviewDelivery)->Unit(benchmark::kMillisecond);

void BM_CatalogSettingsOpen(benchmark::State &state)
{
    auto generated = pk::bench::generateCatalog(int(state.range(0)));
    if (!generated) {
        state.SkipWithError("no catalog");
        return;
    }
    const QString path = generated->dir.filePath(QStringLiteral("bench.pkcat"));
    generated->catalog.reset();
    QString error;
    auto workspace = pk::services::Workspace::open(path, &error);
    if (!workspace) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    for (auto _ : state) {
        pk::ui::CatalogSettingsDialog dialog(workspace.get());
        benchmark::DoNotOptimize(&dialog);
    }
}
BENCHMARK(BM_CatalogSettingsOpen)->Arg(500000)->Unit(benchmark::kMillisecond)->Iterations(10);

// A workspace in a scratch folder whose preset stores live there too (the
// data folder is pointed there while it is made and used), with photoCount
// catalog records of 6000 x 4000 and markCount watermark presets.
struct ExportBenchFixture
{
    QTemporaryDir dir;
    QByteArray oldDataHome = qgetenv("XDG_DATA_HOME");
    std::unique_ptr<pk::services::Workspace> workspace;
    pk::catalog::PhotoIds photos;

    ExportBenchFixture(int photoCount, int markCount)
    {
        qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
        workspace = pk::services::Workspace::create(dir.filePath(QStringLiteral("bench.pkcat")));
        if (!workspace)
            return;
        const qint64 folder = workspace->catalog()->ensureFolder(dir.filePath(QStringLiteral("photos")));
        QList<pk::catalog::PhotoRecord> records;
        for (int i = 0; i < photoCount; ++i) {
            pk::catalog::PhotoRecord r;
            r.folderId = folder;
            r.fileName = QStringLiteral("IMG_%1.jpg").arg(i, 5, 10, QLatin1Char('0'));
            r.fileType = QStringLiteral("jpg");
            r.width = 6000;
            r.height = 4000;
            records.append(r);
        }
        photos = workspace->catalog()->addPhotos(records);
        pk::services::JsonPresetStore *marks = workspace->presetStore()->watermarks();
        for (int i = 0; i < markCount; ++i) {
            pk::services::Watermark mark = textMark();
            mark.text = QStringLiteral("Mark %1").arg(i);
            marks->save(QStringLiteral("Bench"), mark.text, mark.toJson());
        }
    }
    ~ExportBenchFixture()
    {
        workspace.reset();
        if (oldDataHome.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", oldDataHome);
    }
};

// One summary refresh of an export dialog whose active custom watermark is
// compared with 50 stored watermark presets.
void BM_ExportDialogSummary(benchmark::State &state)
{
    ExportBenchFixture fixture(20, 50);
    if (!fixture.workspace || fixture.photos.size() != 20) {
        state.SkipWithError("no workspace");
        return;
    }
    pk::ui::ExportDialog dialog(fixture.workspace.get(), fixture.photos);
    pk::services::ExportSettings settings = dialog.settings();
    settings.watermark = textMark();
    settings.watermark.text = QStringLiteral("Not stored");
    settings.resize = pk::services::ExportSettings::ResizeLongEdge;
    dialog.setSettings(settings);
    for (auto _ : state)
        dialog.updateSummary();
}
BENCHMARK(BM_ExportDialogSummary)->Unit(benchmark::kMillisecond);

// Building the export dialog for 10,000 photos (only the sample photo is
// read from the catalog).
void BM_ExportDialogOpen(benchmark::State &state)
{
    ExportBenchFixture fixture(int(state.range(0)), 10);
    if (!fixture.workspace || fixture.photos.size() != state.range(0)) {
        state.SkipWithError("no workspace");
        return;
    }
    for (auto _ : state) {
        pk::ui::ExportDialog dialog(fixture.workspace.get(), fixture.photos);
        benchmark::DoNotOptimize(&dialog);
    }
}
BENCHMARK(BM_ExportDialogOpen)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    pk::ui::Theme::apply(app, false);
    return pk::bench::runBenchmarks(argc, argv);
}
