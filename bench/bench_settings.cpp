// Speed of the develop-settings JSON: the stored form plus its hash, and the
// strict reader applying that document, for a record with ten masks of three
// components each.
#include "develop/settings/developsettings.h"

#include <QJsonObject>

#include <benchmark/benchmark.h>

using namespace pk::develop;

namespace {

// Takes no input and uses no random values, so every benchmark here works on the same record and
// their times can be compared.
DevelopSettings busyRecord()
{
    DevelopSettings s;
    s.exposure = 0.35;
    s.contrast = 12;
    s.highlights = -40;
    s.shadows = 25;
    s.toneCurve.rgb = {QPointF(0, 0), QPointF(0.25, 0.2), QPointF(0.75, 0.8), QPointF(1, 1)};
    s.hsl[1].saturation = -10;
    s.colorGrading.shadows.hue = 210;
    s.colorGrading.shadows.saturation = 12;
    s.detail.sharpenAmount = 40;
    s.crop.enabled = true;
    s.crop.left = 0.05;
    s.crop.right = 0.95;
    for (int i = 0; i < 10; ++i) {
        Mask mask;
        mask.id = QStringLiteral("mask-%1").arg(i);
        mask.name = QStringLiteral("Mask %1").arg(i);
        // Both values grow with the index: mask 0 keeps exposure 0 and clarity 0, while mask 9
        // gets 0.9 and 45.
        mask.adjust.exposure = 0.1 * i;
        mask.adjust.clarity = 5.0 * i;
        for (int j = 0; j < 3; ++j) {
            MaskComponent component;
            // The index is cast straight to the enum, so the components take the shapes with
            // values 0, 1 and 2. Reordering the enum changes what is measured.
            component.shape = MaskShape(j);
            // The first component adds an area and the other two subtract from it.
            component.combine = j == 0 ? MaskCombine::Add : MaskCombine::Subtract;
            component.p0 = QPointF(0.1 * j, 0.2);
            component.center = QPointF(0.4, 0.1 * j + 0.3);
            component.radiusX = 0.2;
            // Only a brush component gets dabs: five in a row, x from 0 to 0.4 at y 0.5.
            if (component.shape == MaskShape::Brush) {
                for (int k = 0; k < 5; ++k) {
                    BrushDab dab;
                    dab.x = 0.1 * k;
                    dab.y = 0.5;
                    component.dabs.append(dab);
                }
            }
            mask.components.append(component);
        }
        s.masks.append(mask);
    }
    return s;
}

void BM_ToJsonAndHash(benchmark::State &state)
{
    const DevelopSettings s = busyRecord();
    for (auto _ : state) {
        QJsonObject object = s.toJson();
        // The hash call is not given the object built above, so each iteration pays for both calls
        // in full.
        QByteArray hash = s.hash();
        benchmark::DoNotOptimize(object);
        benchmark::DoNotOptimize(hash);
    }
}
BENCHMARK(BM_ToJsonAndHash)->Unit(benchmark::kMicrosecond);

void BM_Hash(benchmark::State &state)
{
    const DevelopSettings s = busyRecord();
    for (auto _ : state) {
        QByteArray hash = s.hash();
        benchmark::DoNotOptimize(hash);
    }
}
BENCHMARK(BM_Hash)->Unit(benchmark::kMicrosecond);

void BM_ToJson(benchmark::State &state)
{
    const DevelopSettings s = busyRecord();
    for (auto _ : state) {
        QJsonObject object = s.toJson();
        benchmark::DoNotOptimize(object);
    }
}
BENCHMARK(BM_ToJson)->Unit(benchmark::kMicrosecond);

void BM_StrictApplyJson(benchmark::State &state)
{
    const DevelopSettings s = busyRecord();
    const QJsonObject object = s.toJson();
    // Each iteration applies the document to this same default record, so no result feeds into the
    // next one.
    const DevelopSettings base;
    for (auto _ : state) {
        // A new list for each iteration keeps messages from piling up. Creating it is part of the
        // measured time.
        QStringList problems;
        DevelopSettings read = DevelopSettings::applyJson(base, object, &problems, false);
        benchmark::DoNotOptimize(read);
        // One reported problem turns the whole result into an error, so a time is not shown for a
        // document the strict reader objected to.
        if (!problems.isEmpty())
            state.SkipWithError("the document raised problems");
    }
}
BENCHMARK(BM_StrictApplyJson)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
