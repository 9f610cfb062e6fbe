// Box and Gaussian blur, block reduction, the guided filter, the 3 x 3
// minimum and the encoded norm, checked against direct computations.
#include "develop/stages/planefilters.h"
#include "develop/stages/widelanes.h"
#include "image/imagebuffer.h"
#include "image/parallelrows.h"
#include "testmain.h"

#include <QRandomGenerator>
#include <QSemaphore>
#include <QThreadPool>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

using namespace pk::develop::stages;

namespace {

Plane randomPlane(int width, int height, quint32 seed)
{
    Plane p(width, height);
    QRandomGenerator rng(seed);
    for (float &v : p.values)
        v = float(rng.generateDouble());
    return p;
}

// Sets the pool's thread count for as long as it lives, which the pixel
// loops spread their work over, then puts the old count back.
class PoolThreads
{
public:
    explicit PoolThreads(int threads)
        : m_pool(QThreadPool::globalInstance())
        , m_saved(m_pool->maxThreadCount())
    {
        m_pool->setMaxThreadCount(threads);
    }
    ~PoolThreads() { m_pool->setMaxThreadCount(m_saved); }
    PoolThreads(const PoolThreads &) = delete;
    PoolThreads &operator=(const PoolThreads &) = delete;

    void set(int threads) { m_pool->setMaxThreadCount(threads); }
    int saved() const { return m_saved; }

private:
    QThreadPool *m_pool;
    int m_saved;
};

// The box mean over the clipped window, computed directly.
float boxReference(const Plane &p, int x, int y, int r)
{
    double sum = 0.0;
    int count = 0;
    for (int yy = std::max(0, y - r); yy <= std::min(p.height - 1, y + r); ++yy)
        for (int xx = std::max(0, x - r); xx <= std::min(p.width - 1, x + r); ++xx) {
            sum += p.values[std::size_t(yy * p.width + xx)];
            ++count;
        }
    return float(sum / count);
}

// Half-width of the non-zero footprint of a blurred single impulse.
int impulseReach(const Plane &p, int cx, int cy)
{
    int reach = 0;
    for (int x = 0; x < p.width; ++x)
        if (p.values[std::size_t(cy * p.width + x)] != 0.0f)
            reach = std::max(reach, std::abs(x - cx));
    return reach;
}

// The guided filter's coefficients worked out one pass at a time, each plane
// blurred on its own: the means of the guide, its square, the input and
// their product, a and b from them, and a and b blurred.
GuidedCoefficients coefficientsByPasses(const Plane &guide, const Plane &input, int radius, float epsilon)
{
    Plane meanI = guide;
    Plane corrI = guide;
    Plane meanP = input;
    Plane corrIp = input;
    for (std::size_t i = 0; i < guide.values.size(); ++i) {
        corrI.values[i] = guide.values[i] * guide.values[i];
        corrIp.values[i] = input.values[i] * guide.values[i];
    }
    for (Plane *plane : {&meanI, &corrI, &meanP, &corrIp})
        boxBlur(*plane, radius, nullptr);
    GuidedCoefficients out{Plane(guide.width, guide.height), Plane(guide.width, guide.height), 1};
    for (std::size_t i = 0; i < guide.values.size(); ++i) {
        const float mi = meanI.values[i];
        const float varI = corrI.values[i] - mi * mi;
        const float a = (corrIp.values[i] - mi * meanP.values[i]) / (std::max(varI, 0.0f) + epsilon);
        out.a.values[i] = a;
        out.b.values[i] = meanP.values[i] - a * mi;
    }
    boxBlur(out.a, radius, nullptr);
    boxBlur(out.b, radius, nullptr);
    return out;
}

bool sameBits(const Plane &x, const Plane &y)
{
    return x.width == y.width && x.height == y.height && x.values.size() == y.values.size()
        && std::memcmp(x.values.data(), y.values.data(), x.values.size() * sizeof(float)) == 0;
}

// The box blur of input and the guided coefficients of input under guide,
// both at radius, as the pool and the lanes are set up now.
struct BlurAndModel
{
    Plane blurred;
    GuidedCoefficients model;
};

BlurAndModel blurAndModel(const Plane &guide, const Plane &input, int radius)
{
    BlurAndModel out{input, {}};
    boxBlur(out.blurred, radius, nullptr);
    out.model = guidedCoefficients(guide, input, radius, 0.01f, 1, nullptr);
    return out;
}

// Whether two set-ups gave the same bits, and the blur changed the input.
bool sameBlurBits(const BlurAndModel &x, const BlurAndModel &y, const Plane &input)
{
    return !sameBits(x.blurred, input) && sameBits(x.blurred, y.blurred) && sameBits(x.model.a, y.model.a)
        && sameBits(x.model.b, y.model.b);
}

} // namespace

class PlaneFiltersTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void planeConstruction()
    {
        const Plane p(4, 3, 0.5f);
        QCOMPARE(p.values.size(), std::size_t(12));
        QCOMPARE(p.values[11], 0.5f);
        QVERIFY(Plane(0, 5).isEmpty());
        QVERIFY(Plane(-2, 5).isEmpty());
        Plane source(2, 2, 1.0f);
        const Plane taken = std::move(source);
        QCOMPARE(taken.values.size(), std::size_t(4));
        QVERIFY(source.values.empty()); // NOLINT: moved-from state is specified
        QCOMPARE(source.width, 2);
    }

    void forRowsCoversEveryRowOnce()
    {
        std::vector<std::atomic<int>> hits(257);
        forRows(257, nullptr, [&](int y) { hits[std::size_t(y)].fetch_add(1); });
        for (const auto &h : hits)
            QCOMPARE(h.load(), 1);
        std::atomic<bool> cancel{true};
        std::atomic<int> calls{0};
        forRows(257, &cancel, [&](int) { calls.fetch_add(1); });
        QCOMPARE(calls.load(), 0);
    }

    void boxBlurMatchesWindowMean_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("radius");
        QTest::newRow("radius 1 on 17 x 11") << 17 << 11 << 1;
        QTest::newRow("radius 3 on 40 x 23") << 40 << 23 << 3;
        QTest::newRow("radius wider than a row") << 5 << 30 << 7;
        QTest::newRow("radius larger than the plane") << 6 << 4 << 50;
        QTest::newRow("single column") << 1 << 19 << 2;
        QTest::newRow("huge radius") << 9 << 7 << 2000000000;
        // The blur runs in place: the rows its windows still subtract are
        // kept aside, in a ring that wraps many times on a tall plane.
        QTest::newRow("tall plane, radius 5") << 37 << 160 << 5;
        QTest::newRow("radius one short of the height") << 23 << 9 << 8;
        QTest::newRow("wide plane in many column strips") << 300 << 40 << 2;
        QTest::newRow("strips cut on 16-column edges") << 1003 << 24 << 3;
    }
    void boxBlurMatchesWindowMean()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, radius);
        const Plane source = randomPlane(width, height, 7);
        Plane blurred = source;
        boxBlur(blurred, radius, nullptr);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                QVERIFY2(std::abs(blurred.values[std::size_t(y * width + x)]
                                  - boxReference(source, x, y, std::min(radius, 1000)))
                             < 1e-5f,
                         qPrintable(QStringLiteral("at %1,%2").arg(x).arg(y)));
    }

    void boxBlurKeepsConstantsAtTheBorders()
    {
        Plane p(23, 9, 0.37f);
        boxBlur(p, 4, nullptr);
        for (float v : p.values)
            QVERIFY(std::abs(v - 0.37f) < 1e-6f);
    }

    void boxBlurNoOps_data()
    {
        QTest::addColumn<int>("radius");
        QTest::addColumn<bool>("cancelled");
        QTest::newRow("radius 0") << 0 << false;
        QTest::newRow("negative radius") << -3 << false;
        QTest::newRow("cancelled before the first pass") << 2 << true;
    }
    void boxBlurNoOps()
    {
        QFETCH(int, radius);
        QFETCH(bool, cancelled);
        const Plane source = randomPlane(12, 8, 3);
        Plane p = source;
        std::atomic<bool> cancel{cancelled};
        boxBlur(p, radius, &cancel);
        QCOMPARE(p.values, source.values);
        Plane empty;
        boxBlur(empty, 3, nullptr);
        QVERIFY(empty.isEmpty());
    }

    void gaussianRadius_data()
    {
        QTest::addColumn<double>("sigma");
        QTest::addColumn<int>("reach");
        QTest::newRow("sigma 0.04 changes nothing") << 0.04 << 0;
        QTest::newRow("sigma 0.3 uses radius 1") << 0.3 << 1;
        QTest::newRow("sigma 1.0 uses radius 3") << 1.0 << 3;
        QTest::newRow("sigma 1.5 uses radius 5") << 1.5 << 5;
        QTest::newRow("NaN sigma changes nothing") << double(NAN) << 0;
    }
    void gaussianRadius()
    {
        QFETCH(double, sigma);
        QFETCH(int, reach);
        Plane p(21, 21);
        p.values[10 * 21 + 10] = 1.0f;
        gaussianBlur(p, sigma, nullptr);
        QCOMPARE(impulseReach(p, 10, 10), reach);
        double sum = 0.0;
        for (float v : p.values)
            sum += v;
        QVERIFY(std::abs(sum - 1.0) < 1e-5);
        if (reach > 0) {
            // The centre weight is the normalised Gaussian at 0, squared
            // (separable), and the plane stays symmetric.
            double norm = 0.0;
            for (int k = -reach; k <= reach; ++k)
                norm += std::exp(-0.5 * k * k / (sigma * sigma));
            QVERIFY(std::abs(p.values[10 * 21 + 10] - 1.0 / (norm * norm)) < 1e-5);
            QCOMPARE(p.values[10 * 21 + 9], p.values[10 * 21 + 11]);
            QCOMPARE(p.values[9 * 21 + 10], p.values[11 * 21 + 10]);
        }
    }

    void gaussianReplicatesEdges()
    {
        // A step at the left border: replicated edges keep the border sample
        // of a constant region exactly constant.
        Plane p(16, 4, 2.0f);
        for (int y = 0; y < 4; ++y)
            for (int x = 8; x < 16; ++x)
                p.values[std::size_t(y * 16 + x)] = 0.0f;
        gaussianBlur(p, 1.0, nullptr);
        for (int y = 0; y < 4; ++y) {
            QVERIFY(std::abs(p.values[std::size_t(y * 16)] - 2.0f) < 1e-5f);
            QVERIFY(std::abs(p.values[std::size_t(y * 16 + 15)]) < 1e-6f);
            QVERIFY(p.values[std::size_t(y * 16 + 7)] < 2.0f);
            QVERIFY(p.values[std::size_t(y * 16 + 8)] > 0.0f);
        }
    }

    void downsampling()
    {
        Plane p(5, 3);
        for (int i = 0; i < 15; ++i)
            p.values[std::size_t(i)] = float(i);
        const Plane mean = downsampleMean(p, 2);
        QCOMPARE(mean.width, 3);
        QCOMPARE(mean.height, 2);
        // Block (0,0): samples 0 1 5 6; last column: 4 and 9; last row: 10 11;
        // corner: 14 alone.
        QCOMPARE(mean.values, (pk::image::FloatVector{3.0f, 5.0f, 6.5f, 10.5f, 12.5f, 14.0f}));
        const Plane minimum = downsampleMin(p, 2);
        QCOMPARE(minimum.values, (pk::image::FloatVector{0.0f, 2.0f, 4.0f, 10.0f, 12.0f, 14.0f}));
        const Plane whole = downsampleMean(p, 100);
        QCOMPARE(whole.width, 1);
        QCOMPARE(whole.values, pk::image::FloatVector{7.0f});
    }

    // The row reducers are what a caller uses to reduce a plane a band at
    // a time: each row must be the matching row of the whole reduction, to
    // the bit, including the narrower right and bottom blocks.
    void downsampleRowsMatchWholeReduction_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("factor");
        QTest::newRow("blocks of 2, odd sizes") << 13 << 9 << 2;
        QTest::newRow("blocks of 6, partial edges") << 40 << 23 << 6;
        QTest::newRow("blocks larger than the plane") << 5 << 3 << 8;
        QTest::newRow("blocks of 1") << 7 << 4 << 1;
    }
    void downsampleRowsMatchWholeReduction()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, factor);
        const Plane p = randomPlane(width, height, quint32(width * 31 + factor));
        const Plane mean = downsampleMean(p, factor);
        const Plane minimum = downsampleMin(p, factor);
        QCOMPARE(mean.height, (height + factor - 1) / factor);
        std::vector<float> row(std::size_t(mean.width), -1.0f);
        for (int j = 0; j < mean.height; ++j) {
            downsampleMeanRow(p, factor, j, row.data());
            QVERIFY(std::memcmp(row.data(), mean.row(j), row.size() * sizeof(float)) == 0);
            downsampleMinRow(p, factor, j, row.data());
            QVERIFY(std::memcmp(row.data(), minimum.row(j), row.size() * sizeof(float)) == 0);
        }
    }

    void downsampleBelowTwoCopies_data()
    {
        QTest::addColumn<int>("factor");
        QTest::newRow("factor 1") << 1;
        QTest::newRow("factor 0") << 0;
        QTest::newRow("negative factor") << -4;
    }
    void downsampleBelowTwoCopies()
    {
        QFETCH(int, factor);
        const Plane p = randomPlane(7, 5, 11);
        QCOMPARE(downsampleMean(p, factor).values, p.values);
        QCOMPARE(downsampleMin(p, factor).values, p.values);
        QCOMPARE(downsampleMin(p, factor).width, 7);
        QVERIFY(downsampleMean(Plane(), 3).isEmpty());
    }

    void guidedFactorAndRadius_data()
    {
        QTest::addColumn<double>("radius");
        QTest::addColumn<bool>("fast");
        QTest::addColumn<int>("factor");
        QTest::addColumn<int>("reducedRadius");
        QTest::newRow("R 8 fast: factor 4, radius 2") << 8.0 << true << 4 << 2;
        QTest::newRow("R 8: factor 2, radius 4") << 8.0 << false << 2 << 4;
        QTest::newRow("R 3: no reduction, radius 3") << 3.0 << false << 1 << 3;
        QTest::newRow("R 400: factor 32, radius 13") << 400.0 << false << 32 << 13;
        QTest::newRow("R 0.2: factor 1, radius 1") << 0.2 << false << 1 << 1;
    }
    void guidedFactorAndRadius()
    {
        QFETCH(double, radius);
        QFETCH(bool, fast);
        QFETCH(int, factor);
        QFETCH(int, reducedRadius);
        const Plane input = randomPlane(200, 130, 5);
        Plane slope;
        const Plane out = guidedFilter(input, radius, 0.01f, fast, nullptr, &slope);

        const Plane small = factor > 1 ? downsampleMean(input, factor) : input;
        const GuidedCoefficients c = guidedCoefficients(small, small, reducedRadius, 0.01f, factor, nullptr);
        const Plane expected = guidedApply(c, input, nullptr);
        QCOMPARE(out.width, 200);
        QCOMPARE(out.height, 130);
        QCOMPARE(out.values, expected.values);
        GuidedCoefficients slopeModel{Plane(c.a.width, c.a.height), c.a, factor};
        QCOMPARE(slope.values, guidedApply(slopeModel, input, nullptr).values);
    }

    void guidedFollowsALinearRamp()
    {
        // With a tiny epsilon a smooth ramp is its own best linear model:
        // slope 1 and the ramp itself come back.
        Plane ramp(64, 48);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                ramp.values[std::size_t(y * 64 + x)] = float(x + y) / 112.0f;
        Plane slope;
        const Plane out = guidedFilter(ramp, 8.0, 1e-8f, false, nullptr, &slope);
        for (std::size_t i = 0; i < out.values.size(); ++i) {
            QVERIFY(std::abs(out.values[i] - ramp.values[i]) < 2e-3f);
            QVERIFY(std::abs(slope.values[i] - 1.0f) < 2e-2f);
        }
    }

    void guidedFlattensConstantGuide()
    {
        const Plane guide(30, 20, 0.25f);
        const Plane input = randomPlane(30, 20, 9);
        const GuidedCoefficients c = guidedCoefficients(guide, input, 2, 0.01f, 1, nullptr);
        Plane mean = input;
        boxBlur(mean, 2, nullptr);
        boxBlur(mean, 2, nullptr);
        for (std::size_t i = 0; i < c.a.values.size(); ++i) {
            QVERIFY(std::abs(c.a.values[i]) < 1e-4f);
            QVERIFY(std::abs(c.b.values[i] - mean.values[i]) < 1e-4f);
        }
    }

    void guidedRefusesMismatchedSizes()
    {
        const Plane guide = randomPlane(30, 20, 1);
        const Plane input = randomPlane(10, 10, 2);
        const GuidedCoefficients c = guidedCoefficients(guide, input, 2, 0.01f, 1, nullptr);
        QVERIFY(c.a.isEmpty());
        QVERIFY(c.b.isEmpty());
    }

    void guidedApplyEmptyGivesZeros()
    {
        const Plane guide = randomPlane(9, 4, 1);
        const Plane out = guidedApply(GuidedCoefficients{}, guide, nullptr);
        QCOMPARE(out.width, 9);
        QCOMPARE(out.height, 4);
        QCOMPARE(out.values, pk::image::FloatVector(36, 0.0f));
    }

    void guidedApplyUpsamplesBilinearly()
    {
        // b = [[0, 1], [2, 3]] at scale 2 on a 4 x 4 guide: column positions
        // -0.25, 0.25, 0.75, 1.25 clamp to 0, 0.25, 0.75, 1.
        GuidedCoefficients c{Plane(2, 2), Plane(2, 2), 2};
        c.b.values = {0.0f, 1.0f, 2.0f, 3.0f};
        const Plane out = guidedApply(c, Plane(4, 4, 5.0f), nullptr);
        const pk::image::FloatVector expected{0.0f, 0.25f, 0.75f, 1.0f,  0.5f, 0.75f, 1.25f, 1.5f,
                                          1.5f, 1.75f, 2.25f, 2.5f, 2.0f, 2.25f, 2.75f, 3.0f};
        QCOMPARE(out.values, expected);
        c.a.values = {1.0f, 1.0f, 1.0f, 1.0f};
        const Plane withSlope = guidedApply(c, Plane(4, 4, 5.0f), nullptr);
        QCOMPARE(withSlope.values[5], 5.75f);
    }

    void guidedCancelled()
    {
        std::atomic<bool> cancel{true};
        const Plane input = randomPlane(40, 30, 3);
        Plane slope(1, 1, 7.0f);
        const Plane out = guidedFilter(input, 8.0, 0.01f, false, &cancel, &slope);
        QCOMPARE(out.values, pk::image::FloatVector(1200, 0.0f));
        QCOMPARE(slope.values, pk::image::FloatVector{7.0f});
        QVERIFY(guidedCoefficients(input, input, 2, 0.01f, 1, &cancel).a.isEmpty());
    }

    void guidedFilterBadRadius_data()
    {
        QTest::addColumn<double>("radius");
        QTest::newRow("NaN radius") << double(NAN);
        QTest::newRow("negative radius") << -5.0;
        QTest::newRow("huge radius") << 1e300;
    }
    void guidedFilterBadRadius()
    {
        const Plane input(16, 12, 0.5f);
        QFETCH(double, radius);
        const Plane out = guidedFilter(input, radius, 0.01f, false, nullptr);
        for (float v : out.values)
            QVERIFY(std::abs(v - 0.5f) < 1e-5f);
        QVERIFY(guidedFilter(Plane(), radius, 0.01f, true, nullptr).isEmpty());
    }

    // Applied one row at a time (ranges starting anywhere, as threads take
    // them), the upsampled model gives guidedApply's values bit for bit.
    void guidedRowsMatchGuidedApply_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("scale");
        QTest::newRow("scale 2, even sides") << 64 << 48 << 2;
        QTest::newRow("scale 3, sides not on the grid") << 67 << 50 << 3;
        QTest::newRow("scale 10, a few coefficient rows") << 95 << 41 << 10;
        QTest::newRow("scale 6, one column of coefficients") << 5 << 30 << 6;
    }

    void guidedRowsMatchGuidedApply()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, scale);
        const Plane guide = randomPlane(width, height, 11);
        const Plane small = downsampleMean(guide, scale);
        const GuidedCoefficients model = guidedCoefficients(small, small, 2, 0.01f, scale, nullptr);
        QVERIFY(guidedUpsamples(model, guide));
        const Plane expected = guidedApply(model, guide, nullptr);

        const GuidedUpsampling upsampling(model, width);
        Plane rows(width, height);
        // Two ranges, the second starting between two coefficient rows.
        const int split = height / 2 + 1;
        for (const auto &[begin, end] : {std::pair(split, height), std::pair(0, split)}) {
            GuidedRows range(upsampling);
            for (int y = begin; y < end; ++y)
                range.apply(y, guide.row(y), rows.row(y));
        }
        QVERIFY(std::memcmp(rows.values.data(), expected.values.data(), expected.values.size() * sizeof(float)) == 0);

        // The slope model gives guidedFilter's slope.
        Plane slope;
        guidedFilter(guide, 2.5 * scale * 2, 0.01f, true, nullptr, &slope);
        const GuidedCoefficients fromFilter = guidedModel(guide, 2.5 * scale * 2, 0.01f, true, nullptr);
        const Plane slopeApplied = guidedApply(guidedSlopeModel(fromFilter), guide, nullptr);
        QCOMPARE(slopeApplied.values.size(), slope.values.size());
        QVERIFY(std::memcmp(slopeApplied.values.data(), slope.values.data(), slope.values.size() * sizeof(float)) == 0);
    }

    // guidedModel, and guidedModelTaking which blurs the input's own samples
    // into the guide's mean, give guidedFilter's model: applied to the
    // guide, guidedFilter's values bit for bit, at a factor of 1 and above.
    void guidedModelsMatchGuidedFilter_data()
    {
        QTest::addColumn<double>("radius");
        QTest::addColumn<bool>("fast");
        QTest::newRow("radius 3, factor 1") << 3.0 << false;
        QTest::newRow("radius 7.5, factor 1") << 7.5 << false;
        QTest::newRow("radius 7.5 fast, factor 3") << 7.5 << true;
        QTest::newRow("radius 40, factor 10") << 40.0 << false;
    }

    void guidedModelsMatchGuidedFilter()
    {
        QFETCH(double, radius);
        QFETCH(bool, fast);
        const Plane input = randomPlane(83, 61, 5);
        const Plane expected = guidedFilter(input, radius, 0.004f, fast, nullptr);
        const auto applied = [&](const GuidedCoefficients &model) {
            if (model.scale > 1)
                return guidedApply(model, input, nullptr);
            // guidedFilter's own form at a factor of 1.
            Plane out(input.width, input.height);
            for (std::size_t i = 0; i < out.values.size(); ++i)
                out.values[i] = model.a.values[i] * input.values[i] + model.b.values[i];
            return out;
        };
        const Plane viaModel = applied(guidedModel(input, radius, 0.004f, fast, nullptr));
        Plane taken = input;
        const Plane viaTaking = applied(guidedModelTaking(std::move(taken), radius, 0.004f, fast, nullptr));
        for (const Plane *plane : {&viaModel, &viaTaking}) {
            QCOMPARE(plane->values.size(), expected.values.size());
            QVERIFY(std::memcmp(plane->values.data(), expected.values.data(), expected.values.size() * sizeof(float))
                    == 0);
        }
    }

    // The banded guided filter keeps only a few dozen rows of each strip of
    // columns, yet every value it hands out must be guidedFilter's to the
    // bit (its vertical sums are carried down the whole height, its
    // horizontal ones across every strip), every row's every column applied
    // once, with the guide's row when it is kept: planes of one strip and of
    // one a thread, strips at their narrowest for the radius, planes whose
    // rows wrap round the rings several times, fewer rows than the radius,
    // one row, and rings passed on from a filter of another radius. The
    // strips wait for the ones to their left, so they must also finish when
    // a single thread runs them all in turn.
    void bandedGuidedFilterMatchesGuidedFilter_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<double>("radius");
        QTest::addColumn<bool>("keepGuide");
        QTest::addColumn<int>("threads");
        QTest::addColumn<bool>("poolBusy");
        QTest::newRow("one strip") << 83 << 61 << 3.0 << true << 8 << false;
        QTest::newRow("rows wrap the rings, a strip a thread") << 2091 << 700 << 7.5 << false << 8 << false;
        QTest::newRow("three strips") << 1000 << 300 << 7.5 << true << 3 << false;
        QTest::newRow("one thread") << 1000 << 300 << 7.5 << true << 1 << false;
        QTest::newRow("strips at their narrowest for the radius") << 130 << 90 << 7.5 << false << 8 << false;
        QTest::newRow("narrow and tall") << 40 << 1500 << 2.5 << true << 8 << false;
        QTest::newRow("fewer rows than the radius") << 150 << 5 << 7.5 << false << 8 << false;
        QTest::newRow("one row") << 300 << 1 << 3.0 << true << 8 << false;
        QTest::newRow("eight strips in turn on the caller") << 1100 << 260 << 7.5 << true << 8 << true;
    }

    void bandedGuidedFilterMatchesGuidedFilter()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(double, radius);
        QFETCH(bool, keepGuide);
        QFETCH(int, threads);
        QFETCH(bool, poolBusy);
        const GuidedGeometry geometry = guidedGeometry(radius, false);
        QCOMPARE(geometry.factor, 1);
        const Plane input = randomPlane(width, height, 77);
        const Plane expected = guidedFilter(input, radius, 0.004f, false, nullptr);
        Plane out(width, height, -1.0f);
        std::vector<std::atomic<int>> applied(std::size_t(width) * std::size_t(height));
        std::atomic<bool> guideMismatch{false};
        GuidedBandRows rows;
        rows.keepGuide = keepGuide;
        rows.guide = [&](int y, int c0, int c1, float *g) { std::copy(input.row(y) + c0, input.row(y) + c1, g + c0); };
        rows.apply = [&](int y, int c0, int c1, const float *g, const float *a, const float *b) {
            if (keepGuide != (g != nullptr) || (g && std::memcmp(g + c0, input.row(y) + c0, (c1 - c0) * sizeof(float))))
                guideMismatch = true;
            for (int x = c0; x < c1; ++x) {
                out.row(y)[x] = a[x] * input.row(y)[x] + b[x];
                ++applied[std::size_t(y) * std::size_t(width) + std::size_t(x)];
            }
        };

        const PoolThreads poolThreads(threads);
        QThreadPool *pool = QThreadPool::globalInstance();
        // With the pool's every thread taken and the team set aside, the
        // filter's call finds no worker and runs its strips on the caller.
        QSemaphore release;
        std::optional<pk::image::PoolOnlyScope> poolOnly;
        if (poolBusy) {
            QSemaphore started;
            for (int i = 0; i < threads; ++i)
                pool->start([&] {
                    started.release();
                    release.acquire();
                });
            started.acquire(threads);
            poolOnly.emplace();
        }

        // Rings left by a filter of a smaller radius are taken over.
        GuidedBandRings rings;
        GuidedBandRows idle;
        idle.guide = rows.guide;
        idle.apply = [](int, int, int, const float *, const float *, const float *) {};
        const bool first = guidedFilterInBands(width, height, 1, 0.004f, idle, nullptr, &rings);
        const bool second = guidedFilterInBands(width, height, geometry.radius, 0.004f, rows, nullptr, &rings);
        release.release(threads);
        pool->waitForDone();
        QVERIFY(first);
        QVERIFY(second);
        QVERIFY(!guideMismatch);
        QVERIFY(std::all_of(applied.begin(), applied.end(), [](const std::atomic<int> &n) { return n == 1; }));
        QVERIFY(std::memcmp(out.values.data(), expected.values.data(), expected.values.size() * sizeof(float)) == 0);
    }

    // A render cancelled while the strips run ends the filter: no strip is
    // left waiting for a neighbour that stopped, and false comes back.
    void bandedGuidedFilterStopsWhenCancelled_data()
    {
        QTest::addColumn<int>("cancelAfter");
        QTest::newRow("before the first row") << 0;
        QTest::newRow("on the way down") << 300;
    }

    void bandedGuidedFilterStopsWhenCancelled()
    {
        QFETCH(int, cancelAfter);
        const PoolThreads poolThreads(8);
        const int width = 1200;
        const int height = 400;
        const Plane input = randomPlane(width, height, 5);
        std::atomic<bool> cancel{cancelAfter == 0};
        std::atomic<int> appliedRows{0};
        GuidedBandRows rows;
        rows.guide = [&](int y, int c0, int c1, float *g) { std::copy(input.row(y) + c0, input.row(y) + c1, g + c0); };
        rows.apply = [&](int, int, int, const float *, const float *, const float *) {
            if (appliedRows.fetch_add(1) + 1 >= cancelAfter)
                cancel = true;
        };
        QVERIFY(!guidedFilterInBands(width, height, 8, 0.01f, rows, &cancel));
        // Each strip stops at its next row once the flag is up.
        QVERIFY(appliedRows.load() < height * 8);
    }

    // A model made from rows handed over one at a time (reduced a block at
    // a time, or gathered into a plane at a factor of 1) is guidedModel's to
    // the bit, also when the last block is cut short; and GuidedRows over
    // spans of columns, one object a span, gives guidedApply's values.
    void guidedModelOfRowsMatchesGuidedModel_data()
    {
        QTest::addColumn<double>("radius");
        QTest::addColumn<bool>("fast");
        QTest::newRow("factor 1") << 3.0 << false;
        QTest::newRow("factor 3, short last block") << 7.5 << true;
        QTest::newRow("factor 10") << 40.0 << false;
    }

    void guidedModelOfRowsMatchesGuidedModel()
    {
        QFETCH(double, radius);
        QFETCH(bool, fast);
        const Plane input = randomPlane(83, 61, 9);
        const GuidedCoefficients expected = guidedModel(input, radius, 0.004f, fast, nullptr);
        const GuidedCoefficients model = guidedModelOfRows(
            input.width, input.height, [&](int y, float *out) { std::copy(input.row(y), input.row(y) + input.width, out); },
            radius, 0.004f, fast, nullptr);
        QCOMPARE(model.scale, expected.scale);
        for (const auto &[got, want] : {std::pair{&model.a, &expected.a}, std::pair{&model.b, &expected.b}}) {
            QCOMPARE(got->values.size(), want->values.size());
            QVERIFY(std::memcmp(got->values.data(), want->values.data(), want->values.size() * sizeof(float)) == 0);
        }
        if (model.scale <= 1)
            return;
        const Plane whole = guidedApply(model, input, nullptr);
        const GuidedUpsampling upsampling(model, input.width);
        Plane spans(input.width, input.height, -1.0f);
        for (const auto &[c0, c1] : {std::pair{0, 16}, std::pair{16, 48}, std::pair{48, 83}}) {
            GuidedRows rows(upsampling);
            for (int y = 0; y < input.height; ++y)
                rows.apply(y, input.row(y), spans.row(y), c0, c1);
        }
        QVERIFY(std::memcmp(spans.values.data(), whole.values.data(), whole.values.size() * sizeof(float)) == 0);
    }

    // The banded Gaussian hands every row out once, with the row it was
    // given, gaussianBlur's blur of it to the bit and the blur's rows above
    // and below (repeated at the edges): one band, rows that wrap round the
    // rings, a kernel taller than the plane, a single row.
    void bandedGaussianMatchesGaussianBlur_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<double>("sigma");
        QTest::newRow("one band") << 83 << 61 << 1.0;
        QTest::newRow("rows wrap the rings") << 300 << 900 << 2.2;
        QTest::newRow("kernel taller than the plane") << 50 << 3 << 3.0;
        QTest::newRow("one row") << 64 << 1 << 0.7;
    }

    void bandedGaussianMatchesGaussianBlur()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(double, sigma);
        const Plane input = randomPlane(width, height, 55);
        Plane expected = input;
        gaussianBlur(expected, sigma, nullptr);
        std::vector<std::atomic<int>> handed(static_cast<std::size_t>(height));
        std::atomic<int> mismatches{0};
        const auto same = [width](const float *a, const float *b) {
            return std::memcmp(a, b, std::size_t(width) * sizeof(float)) == 0;
        };
        GaussianBandRows rows;
        rows.source = [&](int y, float *out) { std::copy(input.row(y), input.row(y) + width, out); };
        rows.apply = [&](int y, const float *plane, const float *blur, const float *above, const float *below) {
            ++handed[std::size_t(y)];
            if (!same(plane, input.row(y)) || !same(blur, expected.row(y))
                || !same(above, expected.row(std::max(y - 1, 0)))
                || !same(below, expected.row(std::min(y + 1, height - 1))))
                ++mismatches;
        };
        QVERIFY(gaussianBlurInBands(width, height, sigma, rows, nullptr));
        QCOMPARE(mismatches.load(), 0);
        QVERIFY(std::all_of(handed.begin(), handed.end(), [](const std::atomic<int> &n) { return n == 1; }));
        int calls = 0;
        GaussianBandRows counted;
        counted.source = [&](int, float *) { ++calls; };
        counted.apply = [&](int, const float *, const float *, const float *, const float *) { ++calls; };
        QVERIFY(!gaussianBlurInBands(width, height, 0.01, counted, nullptr));
        QVERIFY(!gaussianBlurInBands(0, height, sigma, counted, nullptr));
        QCOMPARE(calls, 0);
    }

    // Stages go down an image in bands while a scope is open on their
    // thread, from a quarter megapixel on; a scope ended gives back what was
    // there before it.
    void bandsInAScopeFromAQuarterMegapixel_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("scopes");
        QTest::addColumn<bool>("bands");
        QTest::newRow("a small view's 500 x 400") << 500 << 400 << 1 << false;
        QTest::newRow("just under") << 511 << 512 << 1 << false;
        QTest::newRow("a quarter megapixel") << 512 << 512 << 1 << true;
        QTest::newRow("a cut part of 1620 x 1020") << 1620 << 1020 << 1 << true;
        QTest::newRow("a region's part") << 2091 << 1511 << 1 << true;
        QTest::newRow("a region's part, nested scopes") << 2091 << 1511 << 2 << true;
        QTest::newRow("a whole render's frame, no scope") << 6000 << 4000 << 0 << false;
        QTest::newRow("beyond int pixel counts") << 100000 << 100000 << 1 << true;
    }

    void bandsInAScopeFromAQuarterMegapixel()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, scopes);
        QFETCH(bool, bands);
        {
            std::vector<std::unique_ptr<BandScope>> open;
            for (int i = 0; i < scopes; ++i)
                open.push_back(std::make_unique<BandScope>());
            QCOMPARE(inBands(width, height), bands);
            // The scope is this thread's: another thread's stages keep
            // their planes.
            bool elsewhere = true;
            std::thread other([&] { elsewhere = inBands(width, height); });
            other.join();
            QVERIFY(!elsewhere);
            if (scopes > 1) {
                open.pop_back();
                QCOMPARE(inBands(width, height), bands);
            }
        }
        QVERIFY(!inBands(width, height));
    }

    // A band scope keeps the largest rings handed back to it and gives them
    // out again for any request they cover, without a new block; a larger
    // request takes a new block. Its home starts and ends with the block.
    void bandScopeReusesItsRings_data()
    {
        QTest::addColumn<int>("firstRows");
        QTest::addColumn<int>("nextRows");
        QTest::addColumn<bool>("same");
        QTest::newRow("smaller") << 300 << 120 << true;
        QTest::newRow("the same") << 300 << 300 << true;
        QTest::newRow("larger") << 120 << 300 << false;
    }

    void bandScopeReusesItsRings()
    {
        QFETCH(int, firstRows);
        QFETCH(int, nextRows);
        QFETCH(bool, same);
        const int width = 700;
        std::shared_ptr<Plane> home;
        const float *firstBlock = nullptr;
        const float *lastBlock = nullptr;
        {
            const BandScope scope(&home);
            {
                HeldRings rings(width, firstRows);
                QCOMPARE(rings.plane.width, width);
                QCOMPARE(rings.plane.height, firstRows);
                QCOMPARE(rings.plane.values.size(), std::size_t(width) * std::size_t(firstRows));
                firstBlock = rings.plane.values.data();
            }
            HeldRings rings(width, nextRows);
            QCOMPARE(rings.plane.values.size(), std::size_t(width) * std::size_t(nextRows));
            // A block given out again keeps its first size; a new one has
            // the request's (it may lie where the one let go lay).
            QCOMPARE(rings.plane.values.capacity(), std::size_t(width) * std::size_t(same ? firstRows : nextRows));
            if (same)
                QCOMPARE(rings.plane.values.data(), firstBlock);
            lastBlock = rings.plane.values.data();
        }
        // The scope left the block it kept at home; the next scope starts
        // from it.
        QVERIFY(home);
        QCOMPARE(home->values.data(), lastBlock);
        {
            const BandScope scope(&home);
            QVERIFY(!home);
            HeldRings rings(width, std::min(firstRows, nextRows));
            QCOMPARE(rings.plane.values.data(), lastBlock);
        }
        // Without a scope, rings are the caller's own and go when done.
        QCOMPARE(home->values.data(), lastBlock);
        HeldRings loose(width, 10);
        QCOMPARE(loose.plane.values.size(), std::size_t(width) * 10);
        QVERIFY(loose.plane.values.data() != lastBlock);
    }

    // Sizes and radii the banded filter cannot take do nothing.
    void bandedGuidedFilterRefusesBadInput_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("radius");
        QTest::newRow("no radius") << 20 << 20 << 0;
        QTest::newRow("no width") << 0 << 20 << 2;
        QTest::newRow("no height") << 20 << 0 << 2;
    }

    void bandedGuidedFilterRefusesBadInput()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, radius);
        int calls = 0;
        GuidedBandRows rows;
        rows.guide = [&](int, int, int, float *) { ++calls; };
        rows.apply = [&](int, int, int, const float *, const float *, const float *) { ++calls; };
        QVERIFY(!guidedFilterInBands(width, height, radius, 0.01f, rows, nullptr));
        QCOMPARE(calls, 0);
    }

    // The guided filter makes its products, blurs its planes together and
    // works out a and b as the rows come final; each coefficient must still
    // be, bit for bit, what separate passes give, self-guided or with an
    // input of its own, reduced from a larger plane or not, and whether or
    // not the plane is wide enough to be split over the pool.
    void guidedCoefficientsMatchSeparatePasses_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<double>("radius");
        QTest::addColumn<bool>("reduced");
        QTest::addColumn<bool>("selfGuided");
        QTest::newRow("self-guided, radius 2") << 83 << 61 << 2.0 << false << true;
        QTest::newRow("self-guided, radius beyond the plane") << 20 << 9 << 30.0 << false << true;
        QTest::newRow("self-guided, no blur") << 17 << 13 << 0.0 << false << true;
        QTest::newRow("guide and input, radius 4, split over the pool") << 301 << 157 << 4.0 << false << false;
        QTest::newRow("guide and input, one column") << 1 << 40 << 3.0 << false << false;
        QTest::newRow("reduced by 3 from a plane off the grid") << 256 << 131 << 6.0 << true << true;
        QTest::newRow("reduced by 10") << 95 << 410 << 20.0 << true << true;
    }

    void guidedCoefficientsMatchSeparatePasses()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(double, radius);
        QFETCH(bool, reduced);
        QFETCH(bool, selfGuided);
        const Plane guide = randomPlane(width, height, 21);
        const Plane input = selfGuided ? guide : randomPlane(width, height, 22);
        GuidedCoefficients model;
        Plane small = guide;
        int reducedRadius = int(radius);
        int factor = 1;
        if (reduced) {
            // guidedModel reduces the guide itself (fast geometry: R / 2).
            const GuidedGeometry geometry = guidedGeometry(radius, true);
            QVERIFY(geometry.factor > 1);
            factor = geometry.factor;
            reducedRadius = geometry.radius;
            model = guidedModel(guide, radius, 0.01f, true, nullptr);
            small = downsampleMean(guide, factor);
        } else {
            model = selfGuided ? guidedCoefficients(guide, guide, reducedRadius, 0.01f, 1, nullptr)
                               : guidedCoefficients(guide, input, reducedRadius, 0.01f, 1, nullptr);
        }
        const GuidedCoefficients expected =
            coefficientsByPasses(small, selfGuided ? small : input, reducedRadius, 0.01f);
        QCOMPARE(model.scale, factor);
        QVERIFY(sameBits(model.a, expected.a));
        QVERIFY(sameBits(model.b, expected.b));
    }

    void minimumFilter()
    {
        Plane p(5, 4, 1.0f);
        p.values[0] = -1.0f;        // corner
        p.values[2 * 5 + 3] = 0.5f; // interior
        minFilter3x3(p);
        const pk::image::FloatVector expected{-1, -1, 1, 1, 1, -1, -1, 0.5f, 0.5f, 0.5f,
                                          1,  1,  0.5f, 0.5f, 0.5f, 1, 1, 0.5f, 0.5f, 0.5f};
        QCOMPARE(p.values, expected);
        Plane empty;
        minFilter3x3(empty);
        QVERIFY(empty.isEmpty());
    }

    // Planes large enough to be split over the pool give, bit for bit, the
    // minimum of the nine clamped neighbours worked out sample by sample,
    // NaNs where std::min passes them on included.
    void minimumFilterMatchesNeighbourMinimum_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("one sample") << 1 << 1;
        QTest::newRow("one column of many rows") << 1 << 97;
        QTest::newRow("narrow, rows split over the pool") << 7 << 160;
        QTest::newRow("wide, rows split over the pool") << 333 << 170;
    }
    void minimumFilterMatchesNeighbourMinimum()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        Plane p(width, height);
        QRandomGenerator random(width * 1000 + height);
        for (float &v : p.values)
            v = float(random.generateDouble() * 2.0 - 0.5);
        for (std::size_t i = 5; i < p.values.size(); i += 211)
            p.values[i] = std::nanf("");
        const Plane original = p;
        const auto at = [&](int x, int y) {
            return original.values[std::size_t(std::clamp(y, 0, height - 1)) * std::size_t(width)
                                   + std::size_t(std::clamp(x, 0, width - 1))];
        };
        minFilter3x3(p);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const auto across = [&](int row) {
                    return std::min(at(x, row), std::min(at(x - 1, row), at(x + 1, row)));
                };
                const float expected = std::min(across(y), std::min(across(y - 1), across(y + 1)));
                const float got = p.values[std::size_t(y) * std::size_t(width) + std::size_t(x)];
                QVERIFY2(std::memcmp(&expected, &got, sizeof(float)) == 0,
                         qPrintable(QStringLiteral("at %1, %2").arg(x).arg(y)));
            }
        }
    }

    void encodedNorm_data()
    {
        QTest::addColumn<float>("r");
        QTest::addColumn<float>("g");
        QTest::addColumn<float>("b");
        QTest::addColumn<float>("expected");
        QTest::newRow("pure red") << 1.0f << 0.0f << 0.0f << std::sqrt((0.2126f + 1.0f) * 0.5f);
        QTest::newRow("grey 0.25") << 0.25f << 0.25f << 0.25f << 0.5f;
        QTest::newRow("negative channel counts as it is")
            << 0.5f << -0.1f << 0.5f << std::sqrt((0.2126f * 0.5f - 0.7152f * 0.1f + 0.0722f * 0.5f + 0.5f) * 0.5f);
        QTest::newRow("negative mean gives 0") << -1.0f << -1.0f << -1.0f << 0.0f;
        QTest::newRow("NaN gives 0") << float(NAN) << 0.0f << 0.0f << 0.0f;
    }
    void encodedNorm()
    {
        QFETCH(float, r);
        QFETCH(float, g);
        QFETCH(float, b);
        QFETCH(float, expected);
        // Nine pixels a row: a group of four, a second group and a tail.
        pk::image::ImageBuffer image(9, 2);
        float *px = image.data();
        for (int i = 0; i < 18; ++i) {
            px[3 * i] = r;
            px[3 * i + 1] = g;
            px[3 * i + 2] = b;
        }
        const Plane n = encodedNormPlane(image, nullptr);
        QCOMPARE(n.width, 9);
        QCOMPARE(n.height, 2);
        for (float v : n.values)
            QVERIFY2(std::abs(v - expected) < 1e-6f, qPrintable(QString::number(v)));
        QVERIFY(encodedNormPlane(pk::image::ImageBuffer(), nullptr).isEmpty());
    }

    // Rows are worked four pixels at a time: each sample has the bits of
    // its pixel's norm taken alone, whatever the pixel holds.
    void encodedNormGivesEachPixelItsOwnBits()
    {
        const int width = 37;
        pk::image::ImageBuffer image(width, 3);
        const float odd[] = {0.0f, -0.0f, -0.4f, float(NAN), float(INFINITY), -float(INFINITY), 1e-40f, 3e38f};
        QRandomGenerator rng(77);
        float *px = image.data();
        for (qint64 i = 0; i < image.pixelCount() * 3; ++i)
            px[i] = rng.bounded(6) == 0 ? odd[rng.bounded(8)] : float(rng.generateDouble() * 2.5 - 0.5);
        const Plane n = encodedNormPlane(image, nullptr);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < width; ++x) {
                pk::image::ImageBuffer single(1, 1);
                std::copy(image.constRow(y) + 3 * x, image.constRow(y) + 3 * x + 3, single.data());
                const float alone = encodedNormPlane(single, nullptr).values[0];
                const float inRow = n.row(y)[x];
                QVERIFY2(std::memcmp(&alone, &inRow, sizeof(float)) == 0,
                         qPrintable(QStringLiteral("pixel %1, %2: %3 alone, %4 in the row").arg(x).arg(y).arg(alone).arg(inRow)));
            }
        }
    }

    // The box blur's AVX2 loops (where the processor has them) and the
    // portable loops must give the same bits: for a plane alone, and for the
    // guided filter's planes blurred together, with a row count that leaves
    // single rows after the groups of four and strips whose widths are not
    // multiples of four columns.
    void wideAndPortableBlursGiveTheSameBits_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("radius");
        QTest::newRow("radius 2, a single row after the groups") << 83 << 61 << 2;
        QTest::newRow("radius beyond the plane") << 20 << 9 << 30;
        QTest::newRow("one column") << 1 << 40 << 3;
        QTest::newRow("three columns") << 3 << 17 << 1;
        QTest::newRow("split into strips over the pool") << 1001 << 157 << 7;
        // The wide vertical pass takes eight rows in one sweep between the
        // plane's edges: with radius 1 a row saved in the sweep is taken
        // back out two steps on, with radius 12 the sweeps run inside the
        // ring, and the last rows before the edge go one at a time.
        QTest::newRow("radius 1, the ring's two slots reused within a sweep") << 50 << 67 << 1;
        QTest::newRow("radius 12, sweeps inside the ring") << 40 << 200 << 12;
        QTest::newRow("rows left over after the last sweep") << 33 << 45 << 4;
    }

    void wideAndPortableBlursGiveTheSameBits()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, radius);
        if (!wideLanesSupported())
            QSKIP("this processor has no AVX2 form");
        struct Restored
        {
            ~Restored() { setWideLanesAllowed(true); }
        } restore;
        const Plane guide = randomPlane(width, height, 31);
        const Plane input = randomPlane(width, height, 32);

        setWideLanesAllowed(false);
        const BlurAndModel portable = blurAndModel(guide, input, radius);
        setWideLanesAllowed(true);
        QVERIFY(wideLanesInUse());
        const BlurAndModel wide = blurAndModel(guide, input, radius);
        QVERIFY(sameBlurBits(wide, portable, input));
    }

    // However the pool's threads cut the work (one range of rows and one
    // strip of columns on one thread, or many of each), the blur and the
    // guided coefficients get the same bits. Heights leave one, two and
    // three rows after the last group of four.
    void blurBitsDoNotDependOnTheThreads_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("radius");
        QTest::newRow("one row left over") << 131 << 157 << 3;
        QTest::newRow("two rows left over") << 97 << 402 << 8;
        QTest::newRow("three rows left over") << 260 << 1003 << 5;
        QTest::newRow("whole groups") << 64 << 512 << 2;
    }

    void blurBitsDoNotDependOnTheThreads()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, radius);
        PoolThreads poolThreads(1);
        const Plane guide = randomPlane(width, height, 41);
        const Plane input = randomPlane(width, height, 42);

        const BlurAndModel alone = blurAndModel(guide, input, radius);
        poolThreads.set(std::max(poolThreads.saved(), 3));
        const BlurAndModel shared = blurAndModel(guide, input, radius);
        QVERIFY(sameBlurBits(shared, alone, input));
    }
};

PK_TEST_CLASS(PlaneFiltersTest)
#include "tst_planefilters.moc"
