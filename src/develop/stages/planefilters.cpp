// Plane filters shared by the tone, detail, local-contrast and dehaze stages.
// Box sums run as sliding windows in double (O(1) a sample at any radius); the
// vertical passes walk rows with an accumulator per column instead of striding
// down columns, so every pass reads memory in order.
#include "develop/stages/planefilters.h"

#include "develop/stages/boxblurwide.h"
#include "develop/stages/lanes.h"
#include "develop/stages/widelanes.h"
#include "image/imagebuffer.h"
#include "image/parallelrows.h"

#include <QSize>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>
#include <span>
#include <thread>
#include <utility>
#include <vector>

namespace pk::develop::stages {

namespace {

// An intermediate buffer of width x height floats that the first pass of a
// separable filter overwrites completely. It is left uninitialised, so its
// pages are first touched by the parallel pass that fills it rather than
// zeroed on one thread beforehand (for a full-size plane that zeroing costs
// more than the pass itself).
struct Scratch
{
    pk::image::FloatVector data;
    int width = 0;

    void ensure(int w, int h)
    {
        const std::size_t n = std::size_t(w) * std::size_t(h);
        if (n > data.size())
            data.resize(n);
        width = w;
    }
    float *row(int y) { return data.data() + std::size_t(y) * std::size_t(width); }
};

// The size of plane reduced by blocks of factor x factor (the right and
// bottom blocks may be smaller).
QSize reducedSize(const Plane &plane, int factor)
{
    const qint64 f = factor;
    return QSize(int((plane.width + f - 1) / f), int((plane.height + f - 1) / f));
}

// Row j of plane reduced by blocks of factor x factor, into dst.
template <typename Reducer>
void downsampleRow(const Plane &plane, int factor, int j, float *dst, Reducer reduce)
{
    const qint64 f = factor;
    const int outWidth = int((plane.width + f - 1) / f);
    const int y0 = int(j * f);
    const int y1 = int(std::min<qint64>(j * f + f, plane.height));
    for (int i = 0; i < outWidth; ++i) {
        const int x0 = int(i * f);
        const int x1 = int(std::min<qint64>(i * f + f, plane.width));
        dst[i] = reduce(plane, x0, x1, y0, y1);
    }
}

float blockMean(const Plane &p, int x0, int x1, int y0, int y1)
{
    float sum = 0.0f;
    for (int y = y0; y < y1; ++y) {
        const float *row = p.row(y);
        for (int x = x0; x < x1; ++x)
            sum += row[x];
    }
    return sum / float((x1 - x0) * (y1 - y0));
}

float blockMin(const Plane &p, int x0, int x1, int y0, int y1)
{
    float m = p.row(y0)[x0];
    for (int y = y0; y < y1; ++y) {
        const float *row = p.row(y);
        for (int x = x0; x < x1; ++x)
            m = std::min(m, row[x]);
    }
    return m;
}

// Block reduction shared by the mean and minimum downsamplers.
template <typename Reducer>
Plane downsample(const Plane &plane, int factor, Reducer reduce)
{
    if (factor < 2 || plane.isEmpty())
        return plane;
    const QSize size = reducedSize(plane, factor);
    Plane out = Plane::uninitialised(size.width(), size.height());
    pk::image::parallelForRows(size.height(), [&](int begin, int end) {
        for (int j = begin; j < end; ++j)
            downsampleRow(plane, factor, j, out.row(j), reduce);
    });
    return out;
}

// The running sum of the horizontal pass at column 0 of one row: its first
// r + 1 samples added in order from 0.0, as every form of the pass starts.
double startingSum(const float *row, int inBase, int width, int r)
{
    double sum = 0.0;
    const int first = std::min(width - 1, r);
    for (int x = 0; x <= first; ++x)
        sum += row[x - inBase];
    return sum;
}

// The horizontal pass of the box blur for n rows (n at most 4) over the
// output columns from .. to - 1, carried on from the running sums that the
// pass from column 0 holds at column from (sum[k] for row k): a sliding
// window sum in double per row. The rows are walked side by side because a
// single row's running sum is one long chain of dependent additions; n
// independent chains keep the adder busy. Every row gets exactly the
// operations it would get alone, and a span the bits the whole row gives
// there. in[k][x - inBase] is sample x of row k and out[k][x - outBase]
// receives mean x. On return sum holds the sums at column to, and marked
// the sums at column mark when mark lies in from .. to.
void boxBlurSpanRowsPortable(const float *const *in, int inBase, float *const *out, int outBase, int n, int width,
                             int r, int from, int to, double *sum, int mark, double *marked)
{
    int count = std::min(width - 1, from + r) - std::max(0, from - r) + 1;
    for (int x = from; x < to; ++x) {
        if (x == mark)
            std::copy(sum, sum + n, marked);
        const double c = count;
        for (int k = 0; k < n; ++k)
            out[k][x - outBase] = float(sum[k] / c);
        if (x + r + 1 < width) {
            for (int k = 0; k < n; ++k)
                sum[k] += in[k][x + r + 1 - inBase];
            ++count;
        }
        if (x - r >= 0) {
            for (int k = 0; k < n; ++k)
                sum[k] -= in[k][x - r - inBase];
            --count;
        }
    }
    if (to == mark)
        std::copy(sum, sum + n, marked);
}

// The portable horizontal pass over whole rows y .. y + n - 1 (n at most 4).
void boxBlurRows(const float *const *in, float *const *out, int n, int width, int r)
{
    double sum[4];
    for (int k = 0; k < n; ++k)
        sum[k] = startingSum(in[k], 0, width, r);
    boxBlurSpanRowsPortable(in, 0, out, 0, n, width, r, 0, width, sum, -1, nullptr);
}

#if defined(__SSE2__)
// boxBlurRows over four rows with two rows to a register: the same double sums and
// divisions per row, but a division instruction serves two rows, and the
// divisions were what the pass waited for.
void boxBlurFourRows(const float *const *in, float *const *out, int width, int r)
{
    const float *in0 = in[0];
    const float *in1 = in[1];
    const float *in2 = in[2];
    const float *in3 = in[3];
    float *out0 = out[0];
    float *out1 = out[1];
    float *out2 = out[2];
    float *out3 = out[3];
    const auto pair = [](const float *a, const float *b, int x) { return _mm_set_pd(double(b[x]), double(a[x])); };
    __m128d sum01 = _mm_setzero_pd();
    __m128d sum23 = _mm_setzero_pd();
    const int first = std::min(width - 1, r);
    for (int x = 0; x <= first; ++x) {
        sum01 = _mm_add_pd(sum01, pair(in0, in1, x));
        sum23 = _mm_add_pd(sum23, pair(in2, in3, x));
    }
    int count = first + 1;
    for (int x = 0; x < width; ++x) {
        const __m128d n = _mm_set1_pd(double(count));
        const __m128 mean01 = _mm_cvtpd_ps(_mm_div_pd(sum01, n));
        const __m128 mean23 = _mm_cvtpd_ps(_mm_div_pd(sum23, n));
        _mm_store_ss(out0 + x, mean01);
        _mm_store_ss(out1 + x, _mm_shuffle_ps(mean01, mean01, 1));
        _mm_store_ss(out2 + x, mean23);
        _mm_store_ss(out3 + x, _mm_shuffle_ps(mean23, mean23, 1));
        if (x + r + 1 < width) {
            sum01 = _mm_add_pd(sum01, pair(in0, in1, x + r + 1));
            sum23 = _mm_add_pd(sum23, pair(in2, in3, x + r + 1));
            ++count;
        }
        if (x - r >= 0) {
            sum01 = _mm_sub_pd(sum01, pair(in0, in1, x - r));
            sum23 = _mm_sub_pd(sum23, pair(in2, in3, x - r));
            --count;
        }
    }
}
#endif

// One step of the vertical pass over a strip of columns: saves the row's
// values as they were, writes the mean of the window, then slides the
// window (adds the row entering, subtracts the row leaving) in one sweep
// over the accumulators. The additions happen in the same order as in
// separate sweeps, so the sums are the same.
template <bool Add, bool Subtract>
void boxBlurColumnStep(double *acc, int columns, double inverse, float *out, float *save, const float *add,
                       const float *sub)
{
    for (int c = 0; c < columns; ++c) {
        double a = acc[c];
        save[c] = out[c];
        out[c] = float(a * inverse);
        if constexpr (Add)
            a += add[c];
        if constexpr (Subtract)
            a -= sub[c];
        acc[c] = a;
    }
}

// The horizontal box blur of rows copies in[0 .. rows - 1] into out[...]:
// the four-row loops (their AVX2 form when wide) for four rows, the one-row
// loop for one. Every horizontal pass goes through here, so a row gets the
// same bits whichever pass blurs it.
void blurRowsAcross(const float *const *in, float *const *out, int rows, int width, int r, bool wide)
{
    constexpr int kRowsTogether = 4;
    if (rows == kRowsTogether && wide) {
        boxBlurFourRowsWide(in, out, width, r);
    } else if (rows == kRowsTogether) {
#if defined(__SSE2__)
        boxBlurFourRows(in, out, width, r);
#else
        boxBlurRows(in, out, kRowsTogether, width, r);
#endif
    } else {
        boxBlurRows(in, out, 1, width, r);
    }
}

// The horizontal pass of the box blur over rows begin .. end - 1 of plane,
// in place: each group of rows is copied before it is overwritten, since the
// window reaches back over values already written. prepare(y0, y1) runs on
// each group just before it is blurred (see boxBlurTogether). wide takes
// the four-row loop's AVX2 form. False when cancelled.
template <typename Prepare>
bool boxBlurRowRange(std::span<Plane *const> planes, int r, int begin, int end, std::vector<float> &copies,
                     pk::image::CancelFlag cancel, Prepare &prepare, bool wide)
{
    constexpr int kRowsTogether = 4;
    const int width = planes.front()->width;
    copies.resize(std::size_t(width) * kRowsTogether);
    const float *in[kRowsTogether];
    float *out[kRowsTogether];
    for (int y = begin; y < end;) {
        if (pk::image::isCancelled(cancel))
            return false;
        const int rows = y + kRowsTogether <= end ? kRowsTogether : 1;
        prepare(y, y + rows);
        for (Plane *plane : planes) {
            for (int k = 0; k < rows; ++k) {
                float *copy = copies.data() + std::size_t(k) * std::size_t(width);
                const float *row = plane->row(y + k);
                std::copy(row, row + width, copy);
                in[k] = copy;
                out[k] = plane->row(y + k);
            }
            blurRowsAcross(in, out, rows, width, r, wide);
        }
        y += rows;
    }
    return true;
}

// The vertical pass of the box blur over one strip of columns of a plane,
// one output row per step: an accumulator per column, and a ring of the last
// radius + 1 rows as they were before the pass wrote them, which is all that
// the window still subtracts. wide takes the step's AVX2 form.
class ColumnStrip
{
public:
    ColumnStrip(Plane &plane, int r, int c0, int c1, bool wide)
        : ColumnStrip(plane.values.data(), plane.width, plane.height, plane.height, r, c0, c1, wide)
    {
    }

    // A strip over a plane of height rows of which only the last slots rows
    // are kept, row y in slot y mod slots (the banded guided filter's rings):
    // each row must be in its slot when a step first reads it.
    ColumnStrip(float *rows, int width, int height, int slots, int r, int c0, int c1, bool wide)
        : m_rows(rows)
        , m_width(std::size_t(width))
        , m_height(height)
        , m_slots(slots)
        , m_wide(wide)
        , m_r(r)
        , m_c0(c0)
        , m_columns(c1 - c0)
        , m_ringRows(std::min(r + 1, height))
        , m_acc(std::size_t(m_columns), 0.0)
        , m_ring(std::size_t(m_columns) * std::size_t(m_ringRows))
    {
        double *a = m_acc.data();
        const int first = std::min(height - 1, r);
        for (int y = 0; y <= first; ++y) {
            const float *in = row(y) + c0;
            for (int c = 0; c < m_columns; ++c)
                a[c] += in[c];
        }
        m_count = first + 1;
    }

    // The rows stepTogether takes at once: a step's fixed costs and its
    // wait for rows not yet in cache are shared by all of them.
    static constexpr int kStepsTogether = 8;

    // Whether rows y .. y + kStepsTogether - 1 can take stepTogether: the
    // window gains and loses a row at each, and the wide loops are in use.
    bool canStepTogether(int y) const
    {
        return m_wide && y - m_r >= 0 && y + kStepsTogether + m_r < m_height;
    }

    // step(y) .. step(y + kStepsTogether - 1) in one sweep over the strip,
    // for rows where canStepTogether(y) holds: the window's count stays, and
    // each sample gets the steps' operations in their order, so the means
    // are the same.
    void stepTogether(int y)
    {
        const std::size_t columns = std::size_t(m_columns);
        float *out[kStepsTogether];
        float *save[kStepsTogether];
        const float *add[kStepsTogether];
        const float *sub[kStepsTogether];
        for (int k = 0; k < kStepsTogether; ++k) {
            out[k] = row(y + k) + m_c0;
            save[k] = m_ring.data() + std::size_t(m_saveSlot) * columns;
            add[k] = row(y + k + m_r + 1) + m_c0;
            sub[k] = m_ring.data() + std::size_t(m_subtractSlot) * columns;
            if (++m_saveSlot == m_ringRows)
                m_saveSlot = 0;
            if (++m_subtractSlot == m_ringRows)
                m_subtractSlot = 0;
        }
        boxBlurColumnStepsWide(m_acc.data(), m_columns, 1.0 / m_count, kStepsTogether, out, save, add, sub);
        for (int k = 0; k < kStepsTogether; ++k)
            prefetchAhead(y + k);
    }

    // Writes row y's window means over the strip; rows go 0, 1, 2 ... in turn.
    // Row y as it was goes to ring slot y mod ringRows, for the step that
    // subtracts it; the slots are counted on rather than divided out, since
    // on a narrow strip a step's divisions cost as much as its columns.
    void step(int y)
    {
        const int height = m_height;
        const std::size_t columns = std::size_t(m_columns);
        const double inv = 1.0 / m_count;
        float *out = row(y) + m_c0;
        float *save = m_ring.data() + std::size_t(m_saveSlot) * columns;
        const bool add = y + m_r + 1 < height;
        const bool sub = y - m_r >= 0;
        const float *addRow = add ? row(y + m_r + 1) + m_c0 : nullptr;
        const float *subRow = sub ? m_ring.data() + std::size_t(m_subtractSlot) * columns : nullptr;
        double *a = m_acc.data();
        if (m_wide)
            boxBlurColumnStepWide(a, m_columns, inv, out, save, addRow, subRow);
        else if (add && sub)
            boxBlurColumnStep<true, true>(a, m_columns, inv, out, save, addRow, subRow);
        else if (add)
            boxBlurColumnStep<true, false>(a, m_columns, inv, out, save, addRow, subRow);
        else if (sub)
            boxBlurColumnStep<false, true>(a, m_columns, inv, out, save, addRow, subRow);
        else
            boxBlurColumnStep<false, false>(a, m_columns, inv, out, save, addRow, subRow);
        m_count += (add ? 1 : 0) - (sub ? 1 : 0);
        prefetchAhead(y);
        if (++m_saveSlot == m_ringRows)
            m_saveSlot = 0;
        // Row y - r sat in slot (y - r) mod ringRows.
        if (sub && ++m_subtractSlot == m_ringRows)
            m_subtractSlot = 0;
    }

private:
    // The strip's part of the row that the window reaches a few steps after
    // row y's is asked for now: each row lies a whole plane row after the
    // last, so the hardware does not fetch it ahead.
    void prefetchAhead(int y) const
    {
        const int ahead = y + m_r + 1 + kRowsAhead;
        if (ahead < m_height) {
            const float *next = row(ahead) + m_c0;
            for (int c = 0; c < m_columns; c += 16)
                __builtin_prefetch(next + c);
        }
    }

    float *row(int y) const
    {
        const int slot = y < m_slots ? y : y % m_slots;
        return m_rows + std::size_t(slot) * m_width;
    }

    static constexpr int kRowsAhead = 4;
    float *m_rows;
    std::size_t m_width;
    int m_height;
    int m_slots;
    bool m_wide;
    int m_r;
    int m_c0;
    int m_columns;
    int m_ringRows;
    int m_count = 0;
    int m_saveSlot = 0;
    int m_subtractSlot = 0;
    std::vector<double> m_acc;
    std::vector<float> m_ring;
};

// Box blurs of the same radius over planes of one size, in place, in two
// sweeps over the pool for all of them instead of two for each: the guided
// filter blurs its planes in pairs and fours. prepare(y0, y1) runs before
// rows y0 .. y1 - 1 are blurred, and may fill them (a plane made from
// another one's samples is made where it is blurred, while the rows are at
// hand). finish(y, c0, c1) runs once every plane's row y is final over
// columns c0 .. c1 - 1, and may rewrite that span. Each plane gets the sums,
// their order and the divisions of a pass into a separate plane, so the
// values are those of one plane blurred alone.
template <typename Prepare, typename Finish>
void boxBlurTogether(std::span<Plane *const> planes, int radius, pk::image::CancelFlag cancel, Prepare prepare,
                     Finish finish)
{
    const Plane &first = *planes.front();
    if (radius <= 0 || first.isEmpty())
        return;
    const int width = first.width;
    const int height = first.height;
    // Clipped windows make any radius beyond the plane equal to the whole
    // plane; capping it keeps the index arithmetic far from overflow.
    const int r = std::min(radius, std::max(width, height));
    const bool wide = wideLanesInUse();

    // The rows are cut into as many ranges as parallelForRows would make,
    // but on whole groups of four, so that only the plane's last rows take
    // the one-row loop: cut anywhere, each range of a plane a few hundred
    // rows tall ended in up to three rows of it.
    const int groups = (height + 3) / 4;
    const int ranges = std::min(std::max(1, height / 16), 4 * pk::image::parallelThreads());
    pk::image::parallelForChunks(ranges, [&](int k) {
        const int begin = int(qint64(groups) * k / ranges) * 4;
        const int end = std::min(int(qint64(groups) * (k + 1) / ranges) * 4, height);
        std::vector<float> copies;
        boxBlurRowRange(planes, r, begin, end, copies, cancel, prepare, wide);
    });
    if (pk::image::isCancelled(cancel))
        return;

    // The strips are cut by hand, one a thread at most and each at least 64
    // columns, their edges on 16-column (cache-line) bounds: every step of
    // a strip reads a row it has not touched yet, so a narrow strip waits
    // on memory at each step, and two strips sharing a line would make
    // their threads write the same line.
    const int stripCount = std::clamp(width / 64, 1, pk::image::parallelThreads());
    const auto stripEdge = [&](int k) {
        return k >= stripCount ? width : int(qint64(width) * k / stripCount) / 16 * 16;
    };
    pk::image::parallelForChunks(stripCount, [&](int k) {
        const int c0 = stripEdge(k);
        const int c1 = stripEdge(k + 1);
        std::vector<ColumnStrip> strips;
        strips.reserve(planes.size());
        for (Plane *plane : planes)
            strips.emplace_back(*plane, r, c0, c1, wide);
        for (int y = 0; y < height;) {
            // The strips share the plane height and the radius: one answers
            // for all of them.
            if (strips.front().canStepTogether(y)) {
                for (ColumnStrip &strip : strips)
                    strip.stepTogether(y);
                // Each row of the planes is final once its step has run;
                // finish touches that row only.
                for (int k = 0; k < ColumnStrip::kStepsTogether; ++k)
                    finish(y + k, c0, c1);
                y += ColumnStrip::kStepsTogether;
                continue;
            }
            for (ColumnStrip &strip : strips)
                strip.step(y);
            finish(y, c0, c1);
            ++y;
        }
    });
}

// The box blur in place: the horizontal pass copies each group of rows
// before it overwrites them; the vertical pass keeps, per strip of columns,
// a ring of the last radius + 1 rows as they were. No full-size temporary
// is held beside the plane.
void boxBlurInPlace(Plane &plane, int radius, pk::image::CancelFlag cancel)
{
    if (plane.isEmpty())
        return;
    Plane *const planes[] = {&plane};
    boxBlurTogether(planes, radius, cancel, [](int, int) {}, [](int, int, int) {});
}

} // namespace

void boxBlur(Plane &plane, int radius, pk::image::CancelFlag cancel)
{
    boxBlurInPlace(plane, radius, cancel);
}

namespace {

// Rows a step of the banded filters takes on: a twelfth of the image, in
// whole groups of four rows, within 64 .. 512. Each step costs a sweep or
// two over the pool, so the steps are kept few; a ring then holds a third
// of the image's rows or less.
int guidedBandRows(int height)
{
    const int rows = (height / 12 + 3) / 4 * 4;
    return std::clamp(rows, 64, 512);
}

// Share k of chunks of the rows begin .. end - 1, cut on groups of four.
std::pair<int, int> rowShare(int begin, int end, int k, int chunks)
{
    const int groups = (end - begin + 3) / 4;
    const int from = begin + int(qint64(groups) * k / chunks) * 4;
    const int to = std::min(end, begin + int(qint64(groups) * (k + 1) / chunks) * 4);
    return {from, std::max(from, to)};
}

// The normalised taps of the Gaussian of sigma: 2r + 1 weights. A kernel
// wider than a million taps is a flat average in any plane this program
// holds; the cap keeps absurd sigmas from exhausting memory.
std::vector<float> gaussianWeights(double sigma)
{
    const int r = int(std::min(1.0e6, std::max(1.0, std::ceil(3.0 * sigma))));
    const int taps = 2 * r + 1;
    std::vector<float> weights(static_cast<std::size_t>(taps));
    double sum = 0.0;
    for (int k = -r; k <= r; ++k) {
        const double w = std::exp(-0.5 * double(k) * double(k) / (sigma * sigma));
        weights[std::size_t(k + r)] = float(w);
        sum += w;
    }
    for (float &w : weights)
        w = float(double(w) / sum);
    return weights;
}

// The Gaussian's horizontal pass over one row with replicated edges: padded
// (width + 2r samples, kept by the caller from row to row) lets the tap loop
// run without clamping and vectorise over x.
void gaussianAcross(const float *in, float *out, int width, const std::vector<float> &weights,
                    std::vector<float> &padded)
{
    const int taps = int(weights.size());
    const int r = taps / 2;
    padded.resize(std::size_t(width) + std::size_t(2 * r));
    float *p = padded.data();
    for (int i = 0; i < r; ++i)
        p[i] = in[0];
    std::copy(in, in + width, p + r);
    for (int i = 0; i < r; ++i)
        p[r + width + i] = in[width - 1];
    std::fill(out, out + width, 0.0f);
    const float *wk = weights.data();
    for (int k = 0; k < taps; ++k) {
        const float w = wk[k];
        const float *src = p + k;
        for (int x = 0; x < width; ++x)
            out[x] += w * src[x];
    }
}

// The Gaussian's vertical pass for row y of a plane of height rows whose
// horizontally blurred rows across(y') gives, with replicated edges.
template <typename Across>
void gaussianDown(int y, int height, float *out, int width, const std::vector<float> &weights, Across across)
{
    const int r = int(weights.size()) / 2;
    std::fill(out, out + width, 0.0f);
    for (int k = -r; k <= r; ++k) {
        const float w = weights[std::size_t(k + r)];
        const float *src = across(std::clamp(y + k, 0, height - 1));
        for (int x = 0; x < width; ++x)
            out[x] += src[x] * w;
    }
}

} // namespace

void gaussianBlur(Plane &plane, double sigma, pk::image::CancelFlag cancel)
{
    if (!(sigma >= 0.05) || !std::isfinite(sigma) || plane.isEmpty())
        return;
    const std::vector<float> weights = gaussianWeights(sigma);
    const int width = plane.width;
    const int height = plane.height;
    Scratch temp;
    temp.ensure(width, height);
    // Rows are handed out like forRows does (cancel polled before each row),
    // but each range keeps one padded row buffer for all its rows.
    pk::image::parallelForRows(height, [&](int begin, int end) {
        std::vector<float> padded;
        for (int y = begin; y < end; ++y) {
            if (pk::image::isCancelled(cancel))
                return;
            gaussianAcross(plane.row(y), temp.row(y), width, weights, padded);
        }
    });
    if (pk::image::isCancelled(cancel))
        return;

    forRows(height, cancel, [&](int y) {
        gaussianDown(y, height, plane.row(y), width, weights, [&](int row) { return temp.row(row); });
    });
}

bool gaussianBlurInBands(int width, int height, double sigma, const GaussianBandRows &rows,
                         pk::image::CancelFlag cancel)
{
    if (width <= 0 || height <= 0 || !(sigma >= 0.05) || !std::isfinite(sigma))
        return false;
    const std::vector<float> weights = gaussianWeights(sigma);
    const int r = int(weights.size()) / 2;
    const int band = guidedBandRows(height);
    // Row y's source lives from the step that makes it to the one that
    // hands it out, its horizontal blur until the last vertical pass that
    // reads it, its blur until the row below it is handed out: three bands
    // and the kernel's reach at most.
    const int slots = int(std::min<qint64>(height, 3 * qint64(band) + 2 * qint64(r) + 4));
    HeldRings rings(width, 3 * slots);
    Plane &store = rings.plane;
    const auto slot = [&](int ring, int y) { return store.row(ring * slots + y % slots); };
    const auto source = [&](int y) { return slot(0, y); };
    const auto across = [&](int y) { return slot(1, y); };
    const auto blurred = [&](int y) { return slot(2, y); };

    const int threads = pk::image::parallelThreads();
    const int chunks = 4 * threads;
    // Chunk k's share of the rows begin .. end - 1 made: their sources and
    // horizontal blurs.
    const auto make = [&](int k, int begin, int end, std::vector<float> &padded) {
        const auto [from, to] = rowShare(begin, end, k, chunks);
        for (int y = from; y < to; ++y) {
            if (pk::image::isCancelled(cancel))
                return;
            rows.source(y, source(y));
            gaussianAcross(source(y), across(y), width, weights, padded);
        }
    };
    // The frontiers: rows below made have their source and its horizontal
    // blur, below down their blur, below handed the final pass.
    int made = std::min(height, band + r);
    int down = 0;
    int handed = 0;
    pk::image::parallelForChunks(chunks, [&](int k) {
        std::vector<float> padded;
        make(k, 0, made, padded);
    });
    while (handed < height) {
        if (pk::image::isCancelled(cancel))
            return false;
        // One sweep over the pool a step, its pieces on rows apart: the
        // next band's blur (whose rows across, and those its kernel reaches
        // below it, the last step made), the rows the band after needs, and
        // the rows whose blur and neighbours' blurs the last step finished.
        const int downNext = std::min(height, down + band);
        const int madeNext = downNext == height ? height : std::min(height, downNext + band + r);
        const int handedNext = down == height ? height : std::max(handed, down - 1);
        pk::image::parallelForChunks(chunks, [&](int k) {
            std::vector<float> padded;
            make(k, made, madeNext, padded);
            const auto [d0, d1] = rowShare(down, downNext, k, chunks);
            for (int y = d0; y < d1; ++y) {
                if (pk::image::isCancelled(cancel))
                    return;
                gaussianDown(y, height, blurred(y), width, weights, across);
            }
            const auto [h0, h1] = rowShare(handed, handedNext, k, chunks);
            for (int y = h0; y < h1; ++y) {
                if (pk::image::isCancelled(cancel))
                    return;
                rows.apply(y, source(y), blurred(y), blurred(std::max(y - 1, 0)),
                           blurred(std::min(y + 1, height - 1)));
            }
        });
        made = madeNext;
        down = downNext;
        handed = handedNext;
    }
    return !pk::image::isCancelled(cancel);
}

Plane downsampleMean(const Plane &plane, int factor)
{
    return downsample(plane, factor, blockMean);
}

Plane downsampleMin(const Plane &plane, int factor)
{
    return downsample(plane, factor, blockMin);
}

void downsampleMeanRow(const Plane &plane, int factor, int j, float *dst)
{
    downsampleRow(plane, factor, j, dst, blockMean);
}

void downsampleMinRow(const Plane &plane, int factor, int j, float *dst)
{
    downsampleRow(plane, factor, j, dst, blockMin);
}

namespace {

// Where the guide's samples come from when its mean is not taken over from
// a plane the caller gives up: a plane to copy, or the block means of a
// larger plane by factor (2 or more). Either is read row by row where the
// guided filter's first sweep reaches the row, not in a pass of its own.
struct GuideSource
{
    const Plane *copyOf = nullptr;
    const Plane *meansOf = nullptr;
    int factor = 1;
};

// The guided model's a and b over columns c0 .. c1 - 1 of one row, from the
// means of the guide (meanI), its square (corrI), the input (meanP) and
// their product (corrIP), written over corrI (a) and meanI (b). Each sample
// reads all four at its own column before it writes, so meanP and corrIP
// may be meanI and corrI themselves (the self-guided filter).
void guidedCoefficientsRow(float *meanI, float *corrI, const float *meanP, const float *corrIP, int c0, int c1,
                           float epsilon)
{
    for (int x = c0; x < c1; ++x) {
        const float mi = meanI[x];
        const float varI = corrI[x] - mi * mi;
        const float mpi = meanP[x];
        const float ai = (corrIP[x] - mi * mpi) / (std::max(varI, 0.0f) + epsilon);
        corrI[x] = ai;
        meanI[x] = mpi - ai * mi;
    }
}

// The box-mean guided filter coefficients with meanI holding the guide's
// samples (or, when it is empty, filled from source as the first sweep
// reaches each row): they are read for the correlations first, then blurred
// into the guide's mean and turned into b, so the guide needs no copy of its
// own. A null input: the model is self-guided; else input has the guide's
// size.
//
// Four sweeps over the pool in all: the correlations are made and the
// planes blurred across together, the vertical blurs end each row with its
// a and b, and a and b are blurred together. Each sample gets the operations
// of a pass per step (products, one blur per plane, a and b, one blur each),
// so the coefficients are those passes' to the bit.
GuidedCoefficients guidedCoefficientsOver(Plane meanI, const GuideSource &source, const Plane *input, int radius,
                                          float epsilon, int scale, pk::image::CancelFlag cancel)
{
    GuidedCoefficients result;
    result.scale = scale;
    const bool selfGuided = !input;
    if (meanI.isEmpty()) {
        if (source.meansOf) {
            const QSize size = reducedSize(*source.meansOf, source.factor);
            meanI = Plane::uninitialised(size.width(), size.height());
        } else if (source.copyOf && source.copyOf->values.size()
                                        == std::size_t(source.copyOf->width) * std::size_t(source.copyOf->height)) {
            meanI = Plane::uninitialised(source.copyOf->width, source.copyOf->height);
        }
    }
    const int width = meanI.width;
    Plane corrI = Plane::uninitialised(meanI.width, meanI.height);
    Plane meanP;
    Plane corrIp;
    if (!selfGuided) {
        meanP = Plane::uninitialised(meanI.width, meanI.height);
        corrIp = Plane::uninitialised(meanI.width, meanI.height);
    }
    if (meanI.isEmpty())
        return result;

    // Each row's guide samples, the input's copy to be blurred and the
    // products, made just before the row is blurred.
    const auto prepare = [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            float *g = meanI.row(y);
            if (source.meansOf)
                downsampleRow(*source.meansOf, source.factor, y, g, blockMean);
            else if (source.copyOf)
                std::copy(source.copyOf->row(y), source.copyOf->row(y) + width, g);
            float *ci = corrI.row(y);
            for (int x = 0; x < width; ++x)
                ci[x] = g[x] * g[x];
            if (!selfGuided) {
                const float *p = input->row(y);
                float *mp = meanP.row(y);
                float *cip = corrIp.row(y);
                for (int x = 0; x < width; ++x) {
                    mp[x] = p[x];
                    cip[x] = p[x] * g[x];
                }
            }
        }
    };
    // a and b are written over corrI and meanI: every sample reads all four
    // means at its own index before writing it, so no fresh planes are needed.
    Plane &mP = selfGuided ? meanI : meanP;
    Plane &cIp = selfGuided ? corrI : corrIp;
    const auto coefficients = [&](int y, int c0, int c1) {
        guidedCoefficientsRow(meanI.row(y), corrI.row(y), mP.row(y), cIp.row(y), c0, c1, epsilon);
    };
    if (radius <= 0) {
        // Without a blur the means are the samples themselves.
        pk::image::parallelForRows(meanI.height, [&](int begin, int end) {
            prepare(begin, end);
            for (int y = begin; y < end; ++y)
                coefficients(y, 0, width);
        });
    } else if (selfGuided) {
        Plane *const planes[] = {&meanI, &corrI};
        boxBlurTogether(planes, radius, cancel, prepare, coefficients);
    } else {
        Plane *const planes[] = {&meanI, &corrI, &meanP, &corrIp};
        boxBlurTogether(planes, radius, cancel, prepare, coefficients);
    }
    if (pk::image::isCancelled(cancel))
        return result;
    meanP = Plane();
    corrIp = Plane();

    Plane *const ab[] = {&corrI, &meanI};
    boxBlurTogether(ab, radius, cancel, [](int, int) {}, [](int, int, int) {});
    result.a = std::move(corrI);
    result.b = std::move(meanI);
    return result;
}

} // namespace

GuidedCoefficients guidedCoefficients(const Plane &guide, const Plane &input, int radius,
                                      float epsilon, int scale, pk::image::CancelFlag cancel)
{
    // The model pairs samples by position: a guide and input of different
    // sizes have no meaningful pairing (and would read past the smaller one).
    if (guide.width != input.width || guide.height != input.height
        || guide.values.size() != input.values.size()) {
        GuidedCoefficients result;
        result.scale = scale;
        return result;
    }
    return guidedCoefficientsOver(Plane(), GuideSource{&guide, nullptr, 1}, &input == &guide ? nullptr : &input,
                                  radius, epsilon, scale, cancel);
}

GuidedCoefficients guidedModelTaking(Plane input, double radius, float epsilon, bool fast,
                                     pk::image::CancelFlag cancel)
{
    const GuidedGeometry geometry = guidedGeometry(radius, fast);
    if (geometry.factor > 1) {
        // The input goes before the model's planes are made: the reduced
        // guide is taken over rather than copied.
        Plane small = downsampleMean(input, geometry.factor);
        input = Plane();
        return guidedCoefficientsOver(std::move(small), GuideSource(), nullptr, geometry.radius, epsilon,
                                      geometry.factor, cancel);
    }
    return guidedCoefficientsOver(std::move(input), GuideSource(), nullptr, geometry.radius, epsilon, 1, cancel);
}

namespace {

// The coefficient position (i + 0.5) / scale - 0.5, clamped to the plane,
// taken as the exact fraction num / (2 scale): the weights then depend only
// on i modulo the scale, never on how far the plane reaches, so a part of a
// picture laid on the block grid is upsampled exactly as the same pixels of
// the whole.
GuidedUpsampling::Tap upsamplingTap(qint64 twice, int i, int size)
{
    const int last = std::max(size - 2, 0);
    const int second = std::min(size - 1, 1);
    const qint64 num = 2 * qint64(i) + 1 - twice / 2;
    if (num <= 0 || size < 2)
        return {0, second, 0.0f};
    const qint64 whole = num / twice;
    if (whole >= size - 1)
        return {last, size - 1, 1.0f};
    return {int(whole), int(whole) + 1, float(num - whole * twice) / float(twice)};
}

} // namespace

GuidedUpsampling::GuidedUpsampling(const GuidedCoefficients &model, int guideWidth)
    : coefficients(model)
    , width(guideWidth)
    , columns(static_cast<std::size_t>(std::max(guideWidth, 0)))
{
    const qint64 twice = 2 * qint64(model.scale);
    for (int i = 0; i < guideWidth; ++i)
        columns[std::size_t(i)] = upsamplingTap(twice, i, model.a.width);
}

GuidedUpsampling::Tap GuidedUpsampling::rowTap(int y) const
{
    return upsamplingTap(2 * qint64(coefficients.scale), y, coefficients.a.height);
}

GuidedRows::GuidedRows(const GuidedUpsampling &upsampling)
    : m_up(upsampling)
    , m_spans(4 * std::size_t(std::max(upsampling.width, 0)))
{
}

// Neighbouring output rows between the same two coefficient rows share the
// horizontal interpolations (they do not depend on the row's own weight), so
// they are kept for the pair the rows are on and every row only blends them,
// in a loop the compiler can vectorise. The sums are formed as for a lone
// pixel, so the values are the same.
void GuidedRows::apply(int y, const float *guide, float *out)
{
    apply(y, guide, out, 0, m_up.width);
}

void GuidedRows::apply(int y, const float *guide, float *out, int c0, int c1)
{
    const std::size_t n = std::size_t(m_up.width);
    float *const topA = m_spans.data();
    float *const bottomA = topA + n;
    float *const topB = bottomA + n;
    float *const bottomB = topB + n;
    const GuidedUpsampling::Tap row = m_up.rowTap(y);
    if (row.i0 != m_top || row.i1 != m_bottom || c0 != m_c0 || c1 != m_c1) {
        m_top = row.i0;
        m_bottom = row.i1;
        m_c0 = c0;
        m_c1 = c1;
        const Plane &a = m_up.coefficients.a;
        const Plane &b = m_up.coefficients.b;
        const float *a0 = a.row(row.i0);
        const float *a1 = a.row(row.i1);
        const float *b0 = b.row(row.i0);
        const float *b1 = b.row(row.i1);
        const GuidedUpsampling::Tap *cols = m_up.columns.data();
        for (int x = c0; x < c1; ++x) {
            const GuidedUpsampling::Tap c = cols[x];
            topA[x] = a0[c.i0] + (a0[c.i1] - a0[c.i0]) * c.f;
            bottomA[x] = a1[c.i0] + (a1[c.i1] - a1[c.i0]) * c.f;
            topB[x] = b0[c.i0] + (b0[c.i1] - b0[c.i0]) * c.f;
            bottomB[x] = b1[c.i0] + (b1[c.i1] - b1[c.i0]) * c.f;
        }
    }
    const float fy = row.f;
    for (int x = c0; x < c1; ++x) {
        const float va = (bottomA[x] - topA[x]) * fy + topA[x];
        const float vb = (bottomB[x] - topB[x]) * fy + topB[x];
        out[x] = va * guide[x] + vb;
    }
}

bool guidedUpsamples(const GuidedCoefficients &coefficients, const Plane &guide)
{
    const Plane &a = coefficients.a;
    const Plane &b = coefficients.b;
    return coefficients.scale > 1 && !a.isEmpty() && !guide.isEmpty() && b.width == a.width
        && b.height == a.height && b.values.size() == a.values.size();
}

GuidedCoefficients guidedModel(const Plane &input, double radius, float epsilon, bool fast,
                               pk::image::CancelFlag cancel)
{
    const GuidedGeometry geometry = guidedGeometry(radius, fast);
    if (geometry.factor <= 1)
        return guidedCoefficients(input, input, geometry.radius, epsilon, 1, cancel);
    return guidedCoefficientsOver(Plane(), GuideSource{nullptr, &input, geometry.factor}, nullptr, geometry.radius,
                                  epsilon, geometry.factor, cancel);
}

GuidedCoefficients guidedModelOfRows(int width, int height, const std::function<void(int y, float *out)> &row,
                                     double radius, float epsilon, bool fast, pk::image::CancelFlag cancel)
{
    const GuidedGeometry geometry = guidedGeometry(radius, fast);
    if (width <= 0 || height <= 0) {
        GuidedCoefficients empty;
        empty.scale = geometry.factor;
        return empty;
    }
    const int factor = geometry.factor;
    if (factor <= 1) {
        Plane whole = Plane::uninitialised(width, height);
        forRows(height, cancel, [&](int y) { row(y, whole.row(y)); });
        if (pk::image::isCancelled(cancel)) {
            GuidedCoefficients empty;
            empty.scale = 1;
            return empty;
        }
        return guidedModelTaking(std::move(whole), radius, epsilon, fast, cancel);
    }
    // Each reduced row is the block means of factor rows of the plane, made
    // in a block of their own and reduced as downsampleMean reduces them.
    const QSize size(int((qint64(width) + factor - 1) / factor), int((qint64(height) + factor - 1) / factor));
    Plane small = Plane::uninitialised(size.width(), size.height());
    pk::image::parallelForRows(size.height(), [&](int begin, int end) {
        Plane block = Plane::uninitialised(width, factor);
        for (int j = begin; j < end; ++j) {
            if (pk::image::isCancelled(cancel))
                return;
            const int y0 = int(qint64(j) * factor);
            const int rows = int(std::min<qint64>(factor, height - y0));
            block.height = rows;
            for (int k = 0; k < rows; ++k)
                row(y0 + k, block.row(k));
            downsampleRow(block, factor, 0, small.row(j), blockMean);
        }
    });
    if (pk::image::isCancelled(cancel)) {
        GuidedCoefficients empty;
        empty.scale = factor;
        return empty;
    }
    return guidedCoefficientsOver(std::move(small), GuideSource(), nullptr, geometry.radius, epsilon, factor, cancel);
}

GuidedCoefficients guidedSlopeModel(const GuidedCoefficients &model)
{
    // Applying (0, a) to any guide gives the slope a, upsampled.
    GuidedCoefficients slope;
    slope.a = Plane(model.a.width, model.a.height);
    slope.b = model.a;
    slope.scale = model.scale;
    return slope;
}

Plane guidedApply(const GuidedCoefficients &coefficients, const Plane &guide,
                  pk::image::CancelFlag cancel)
{
    const Plane &a = coefficients.a;
    const Plane &b = coefficients.b;
    if (a.isEmpty() || guide.isEmpty()
        || b.width != a.width || b.height != a.height || b.values.size() != a.values.size()
        || (coefficients.scale <= 1 && (a.width != guide.width || a.height != guide.height)))
        return Plane(guide.width, guide.height);

    // Every sample is written below (unless cancelled, when the caller
    // discards the plane).
    Plane out = Plane::uninitialised(guide.width, guide.height);
    const int width = guide.width;
    if (coefficients.scale <= 1) {
        forRows(guide.height, cancel, [&](int y) {
            const float *g = guide.row(y);
            const float *ra = a.row(y);
            const float *rb = b.row(y);
            float *o = out.row(y);
            for (int x = 0; x < width; ++x)
                o[x] = ra[x] * g[x] + rb[x];
        });
        return out;
    }

    // The column positions are shared by all rows, so they are computed
    // once; each range of rows keeps its own spans.
    const GuidedUpsampling upsampling(coefficients, width);
    pk::image::parallelForRows(guide.height, [&](int begin, int end) {
        GuidedRows rows(upsampling);
        for (int y = begin; y < end; ++y) {
            if (pk::image::isCancelled(cancel))
                return;
            rows.apply(y, guide.row(y), out.row(y));
        }
    });
    return out;
}

GuidedGeometry guidedGeometry(double radius, bool fast)
{
    // Factor and reduced radius are worked out in double and bounded before
    // they become ints, so a NaN or huge radius cannot overflow.
    double factor = std::trunc(fast ? radius / 2.0 : radius / 4.0);
    if (!(factor >= 1.0))
        factor = 1.0;
    factor = std::min(factor, 32.0);
    double reduced = std::round(radius / factor);
    if (!(reduced >= 1.0))
        reduced = 1.0;
    return {int(factor), int(std::min(reduced, 1.0e9))};
}

Plane guidedFilter(const Plane &input, double radius, float epsilon, bool fast,
                   pk::image::CancelFlag cancel, Plane *slope)
{
    const GuidedGeometry geometry = guidedGeometry(radius, fast);
    const int d = geometry.factor;
    const int r = geometry.radius;

    GuidedCoefficients coefficients;
    if (d > 1) {
        coefficients = guidedCoefficientsOver(Plane(), GuideSource{nullptr, &input, d}, nullptr, r, epsilon, d, cancel);
    } else {
        coefficients = guidedCoefficients(input, input, r, epsilon, 1, cancel);
    }

    // A fresh full-size plane is expensive to fault in, so none is made that
    // is not needed: without reduction the model is applied in place over the
    // offset plane b (which is not used afterwards); with reduction
    // guidedApply builds the output; a zero plane only when nothing applies.
    Plane out;
    if (coefficients.a.isEmpty()) {
        out = Plane(input.width, input.height);
    } else if (coefficients.scale <= 1 && coefficients.b.width == input.width
               && coefficients.b.height == input.height && coefficients.b.values.size() == input.values.size()
               && coefficients.a.values.size() == input.values.size()) {
        const int width = input.width;
        forRows(input.height, cancel, [&](int y) {
            const float *g = input.row(y);
            const float *ra = coefficients.a.row(y);
            float *rb = coefficients.b.row(y);
            for (int x = 0; x < width; ++x)
                rb[x] = ra[x] * g[x] + rb[x];
        });
        out = std::move(coefficients.b);
    } else {
        out = guidedApply(coefficients, input, cancel);
    }

    if (slope && !coefficients.a.isEmpty()) {
        // Applying (0, a) to the input upsamples the slope plane to its size.
        GuidedCoefficients slopeModel;
        slopeModel.a = Plane(coefficients.a.width, coefficients.a.height);
        slopeModel.b = std::move(coefficients.a);
        slopeModel.scale = coefficients.scale;
        *slope = guidedApply(slopeModel, input, cancel);
    }
    return out;
}

namespace {

// The horizontal pass over a span of n rows (see boxBlurSpanRowsPortable),
// in its AVX2 form for four rows when wide.
void boxBlurSpanRows(const float *const *in, int inBase, float *const *out, int outBase, int n, int width, int r,
                     int from, int to, double *sum, int mark, double *marked, bool wide)
{
    if (n == 4 && wide)
        boxBlurSpanFourRowsWide(in, inBase, out, outBase, width, r, from, to, sum, mark, marked);
    else
        boxBlurSpanRowsPortable(in, inBase, out, outBase, n, width, r, from, to, sum, mark, marked);
}

// What strip k of the guided filter hands to strip k + 1, row by row: the
// guide over the columns left of strip k + 1 that its first pass reads (from
// edge on), and the running sums of both horizontal passes where strip
// k + 1's spans start. The counts say how many rows are handed over; they
// only grow, and everything of a row is written before its count passes it.
struct StripHandover
{
    int edge = 0;
    int edgeWidth = 0;
    std::vector<float> guide;
    // Per row: the guide's and its square's sums, then a's and b's.
    std::vector<double> firstSums;
    std::vector<double> secondSums;
    std::atomic<int> firstRows{0};
    std::atomic<int> secondRows{0};
};

// Steps two strips over the same columns and rows at row y: n rows in one
// sweep (n is ColumnStrip::kStepsTogether) or one.
void stepPair(ColumnStrip &first, ColumnStrip &second, int y, int n)
{
    if (n == ColumnStrip::kStepsTogether) {
        first.stepTogether(y);
        second.stepTogether(y);
    } else {
        first.step(y);
        second.step(y);
    }
}

// Waits until ready() holds, spinning a while before it gives up its turn
// now and then; false when the render is cancelled or the filter has
// failed first.
template <typename Ready>
bool waitFor(Ready ready, pk::image::CancelFlag cancel, const std::atomic<bool> &failed)
{
    for (int spins = 0; !ready(); ++spins) {
        if (pk::image::isCancelled(cancel) || failed.load(std::memory_order_relaxed))
            return false;
        if (spins < 2048) {
#if defined(__SSE2__)
            _mm_pause();
#endif
        } else {
            std::this_thread::yield();
        }
    }
    return true;
}

} // namespace

namespace {

// The innermost BandScope open on this thread.
thread_local BandScope *t_bandScope = nullptr;

} // namespace

bool inBands(int width, int height)
{
    return t_bandScope && qint64(width) * qint64(height) >= (qint64(1) << 18);
}

BandScope::BandScope(std::shared_ptr<Plane> *home)
    : m_outer(t_bandScope)
    , m_home(home)
{
    // A block that copies of the home still share is left to them.
    if (home && *home && home->use_count() == 1) {
        m_kept = std::move(**home);
        home->reset();
    }
    t_bandScope = this;
}

BandScope::~BandScope()
{
    t_bandScope = m_outer;
    if (m_home && m_kept.values.capacity() > 0)
        *m_home = std::make_shared<Plane>(std::move(m_kept));
}

Plane BandScope::takeRings(int width, int height)
{
    BandScope *scope = t_bandScope;
    const std::size_t samples = width > 0 && height > 0 ? std::size_t(width) * std::size_t(height) : 0;
    if (!scope || samples == 0 || scope->m_kept.values.capacity() < samples) {
        if (scope)
            scope->m_kept = Plane();
        return Plane::uninitialised(width, height);
    }
    Plane rings = std::move(scope->m_kept);
    scope->m_kept = Plane();
    rings.width = width;
    rings.height = height;
    // Within the capacity: no new block, and the allocator leaves the
    // samples uninitialised.
    rings.values.resize(samples);
    return rings;
}

void BandScope::keepRings(Plane &&rings)
{
    BandScope *scope = t_bandScope;
    Plane done = std::move(rings);
    rings = Plane();
    if (scope && done.values.capacity() > scope->m_kept.values.capacity())
        std::swap(scope->m_kept, done);
}

GuidedBandRings::~GuidedBandRings()
{
    BandScope::keepRings(std::move(store));
}

bool guidedFilterInBands(int width, int height, int radius, float epsilon, const GuidedBandRows &rows,
                         pk::image::CancelFlag cancel, GuidedBandRings *kept)
{
    if (width <= 0 || height <= 0 || radius < 1)
        return false;
    const int r = std::min(radius, std::max(width, height));
    const bool wide = wideLanesInUse();

    // The image is cut into strips of columns, one a thread at most, and
    // each strip is filtered down the image by one thread, every pass of it
    // on the strip's own columns plus the reach of the passes after it: the
    // rows a thread writes are the ones it reads next, in its own cache,
    // where strips for the vertical passes and rows for the horizontal ones
    // handed every sample from thread to thread. Each column's vertical sums
    // run from row 0 in one strip, as in the whole plane. A row's horizontal
    // sums run from column 0 across the strips: each strip hands the next
    // one its running sums where that one's spans start, so every sample
    // gets the operations of the whole row's pass in their order, and the
    // bits are guidedFilter's. Strip k + 1 trails strip k by a few rows.
    //
    // Strips are at least 64 columns, and wide enough that the 2r columns of
    // guide that the next strip reads left of itself lie within them; their
    // edges sit on 16-column bounds.
    const int minimumWidth = std::max(64, 2 * r + 32);
    const int strips = std::clamp(width / minimumWidth, 1, pk::image::parallelThreads());
    const auto stripEdge = [&](int k) {
        return k >= strips ? width : int(qint64(width) * k / strips) / 16 * 16;
    };
    int widest = 0;
    for (int k = 0; k < strips; ++k)
        widest = std::max(widest, stripEdge(k + 1) - stripEdge(k));

    // Rows a strip keeps, in rings (row y in slot y mod slots): the guide
    // (only for the rows being blurred across, unless apply wants it back),
    // the first pass's means over the strip's reach, and the second pass's
    // over its own columns. Each ring holds the rows between the pass that
    // writes them and the one that reads them last, plus a batch.
    constexpr int kGroup = 4;
    constexpr int kBatch = ColumnStrip::kStepsTogether;
    const int slotsFirst = r + 4 + kBatch + 2 * kGroup;
    const int slotsSecond = r + 4 + kBatch + 2 * kGroup;
    const int slotsGuide = rows.keepGuide ? 2 * r + 8 + 2 * kBatch + 4 * kGroup : kGroup;
    const int reach = std::min(width, widest + 2 * r + 1);
    const std::size_t rowFloats = std::size_t(width);
    const std::size_t perStrip = (std::size_t(slotsGuide) + kGroup + 2 * std::size_t(slotsSecond)) * rowFloats
                                 + 2 * std::size_t(slotsFirst) * std::size_t(reach);
    GuidedBandRings own;
    GuidedBandRings &rings = kept ? *kept : own;
    if (rings.store.values.size() < perStrip * std::size_t(strips)) {
        BandScope::keepRings(std::move(rings.store));
        rings.store = BandScope::takeRings(int(perStrip), strips);
    }

    // What each strip hands the next one.
    std::vector<StripHandover> handovers(static_cast<std::size_t>(std::max(0, strips - 1)));
    for (int k = 0; k + 1 < strips; ++k) {
        StripHandover &h = handovers[std::size_t(k)];
        const int next = stripEdge(k + 1);
        h.edge = std::max(0, next - 2 * r);
        h.edgeWidth = next - h.edge;
        h.guide.resize(std::size_t(h.edgeWidth) * std::size_t(height));
        h.firstSums.resize(2 * std::size_t(height));
        h.secondSums.resize(2 * std::size_t(height));
    }
    // Set by a strip that finds no step open, which the rings' sizes rule
    // out; the strips waiting for it then stop too.
    std::atomic<bool> stuck{false};

    const auto filterStrip = [&](int k) {
        const int c0 = stripEdge(k);
        const int c1 = stripEdge(k + 1);
        // a and b are needed over a0 .. a1 - 1 (the second pass's reach, and
        // the sample that its sums take last), the guide over g0 .. g1 - 1.
        const int a0 = std::max(0, c0 - r);
        const int a1 = std::min(width, c1 + r + 1);
        const int g0 = std::max(0, a0 - r);
        // The guide is asked for from c0 (a multiple of 16) to a multiple
        // of four or the row's end, as a whole row groups its columns.
        const int g1 = std::min(width, (std::min(width, a1 + r + 1) + 3) / 4 * 4);
        StripHandover *from = k > 0 ? &handovers[std::size_t(k) - 1] : nullptr;
        StripHandover *to = k + 1 < strips ? &handovers[std::size_t(k)] : nullptr;
        const int nextStart = std::max(0, c1 - r);

        float *const store = rings.store.values.data() + perStrip * std::size_t(k);
        float *const guides = store;
        float *const squares = guides + std::size_t(slotsGuide) * rowFloats;
        float *const means = squares + kGroup * rowFloats;
        float *const correlations = means + std::size_t(slotsFirst) * std::size_t(reach);
        float *const slopes = correlations + std::size_t(slotsFirst) * std::size_t(reach);
        float *const offsets = slopes + std::size_t(slotsSecond) * rowFloats;
        const auto guideRow = [&](int y) { return guides + std::size_t(y % slotsGuide) * rowFloats; };
        // The first pass's rings hold columns a0 .. a1 - 1 from their start.
        const auto firstRow = [&](float *ring, int y) {
            return ring + std::size_t(y % slotsFirst) * std::size_t(reach);
        };
        const auto secondRow = [&](float *ring, int y) { return ring + std::size_t(y % slotsSecond) * rowFloats; };

        std::optional<ColumnStrip> meanDown;
        std::optional<ColumnStrip> correlationDown;
        std::optional<ColumnStrip> slopeDown;
        std::optional<ColumnStrip> offsetDown;
        // The frontiers: rows below across are blurred across, below down
        // down the first pass (with a and b made), below second across the
        // second pass, below applied down it and applied.
        int across = 0;
        int down = 0;
        int second = 0;
        int applied = 0;

        // The second horizontal pass for rows y .. y + n - 1 (n is 1 or 4).
        const auto secondAcross = [&](int y, int n) -> bool {
            const auto handed = [&] { return from->secondRows.load(std::memory_order_acquire) >= y + n; };
            if (from && !waitFor(handed, cancel, stuck))
                return false;
            float *const planes[2][2] = {{correlations, slopes}, {means, offsets}};
            for (int p = 0; p < 2; ++p) {
                const float *in[kGroup];
                float *out[kGroup];
                double sums[kGroup];
                double marked[kGroup];
                for (int i = 0; i < n; ++i) {
                    in[i] = firstRow(planes[p][0], y + i);
                    out[i] = secondRow(planes[p][1], y + i);
                    sums[i] = from ? from->secondSums[2 * std::size_t(y + i) + std::size_t(p)]
                                   : startingSum(in[i], a0, width, r);
                }
                boxBlurSpanRows(in, a0, out, 0, n, width, r, c0, c1, sums, to ? c1 : -1, marked, wide);
                if (to) {
                    for (int i = 0; i < n; ++i)
                        to->secondSums[2 * std::size_t(y + i) + std::size_t(p)] = marked[i];
                }
            }
            if (to)
                to->secondRows.store(y + n, std::memory_order_release);
            return true;
        };

        // How many rows a vertical pass at row y can step, given the rows
        // its source has up to ready (0: none yet). Steps go eight at a time
        // where the window both gains and loses rows, one at a time near the
        // plane's ends.
        const auto stepsAt = [&](const ColumnStrip &strip, int y, int ready) {
            if (y >= ready || (ready < height && ready < y + r + 2))
                return 0;
            if (strip.canStepTogether(y))
                return ready >= y + kBatch + r + 1 ? kBatch : 0;
            return 1;
        };

        while (applied < height) {
            if (pk::image::isCancelled(cancel))
                return;
            // The second vertical pass and the application.
            if (second >= std::min(height, r + 1)) {
                if (!slopeDown) {
                    slopeDown.emplace(slopes, width, height, slotsSecond, r, c0, c1, wide);
                    offsetDown.emplace(offsets, width, height, slotsSecond, r, c0, c1, wide);
                }
                if (const int n = stepsAt(*slopeDown, applied, second)) {
                    stepPair(*slopeDown, *offsetDown, applied, n);
                    for (const int end = applied + n; applied < end; ++applied)
                        rows.apply(applied, c0, c1, rows.keepGuide ? guideRow(applied) : nullptr,
                                   secondRow(slopes, applied), secondRow(offsets, applied));
                    continue;
                }
            }
            // The second pass across, four rows at a time but for the last.
            if (second < down && (down - second >= kGroup || down == height)) {
                const int n = down - second >= kGroup ? kGroup : 1;
                if (second + n - applied > slotsSecond) {
                    stuck = true;
                    return;
                }
                if (!secondAcross(second, n))
                    return;
                second += n;
                continue;
            }
            // The first vertical pass, then a and b.
            if (across >= std::min(height, r + 1)) {
                if (!meanDown) {
                    meanDown.emplace(means, reach, height, slotsFirst, r, 0, a1 - a0, wide);
                    correlationDown.emplace(correlations, reach, height, slotsFirst, r, 0, a1 - a0, wide);
                }
                if (const int n = stepsAt(*meanDown, down, across)) {
                    stepPair(*meanDown, *correlationDown, down, n);
                    // a and b over the means, as guidedCoefficientsOver makes them.
                    for (const int end = down + n; down < end; ++down) {
                        float *mI = firstRow(means, down);
                        float *cI = firstRow(correlations, down);
                        guidedCoefficientsRow(mI, cI, mI, cI, 0, a1 - a0, epsilon);
                    }
                    continue;
                }
            }
            // The guide and its square for the next rows, blurred across.
            const int n = std::min(kGroup, height - across);
            if (across >= height || across + n - second > slotsFirst
                || (rows.keepGuide && across + n - applied > slotsGuide)) {
                // The rings' sizes leave one of the steps above always open.
                stuck = true;
                return;
            }
            const auto handed = [&] { return from->firstRows.load(std::memory_order_acquire) >= across + n; };
            if (from && !waitFor(handed, cancel, stuck))
                return;
            const float *in[kGroup];
            const float *inSquares[kGroup];
            float *out[kGroup];
            float *outSquares[kGroup];
            double sums[kGroup];
            double squareSums[kGroup];
            for (int i = 0; i < n; ++i) {
                const int y = across + i;
                float *g = guideRow(y);
                rows.guide(y, c0, g1, g);
                if (from)
                    std::copy_n(from->guide.data() + std::size_t(y) * std::size_t(from->edgeWidth), from->edgeWidth,
                                g + from->edge);
                if (to)
                    std::copy_n(g + to->edge, to->edgeWidth,
                                to->guide.data() + std::size_t(y) * std::size_t(to->edgeWidth));
                float *sq = squares + std::size_t(i) * rowFloats;
                for (int x = g0; x < g1; ++x)
                    sq[x] = g[x] * g[x];
                in[i] = g;
                inSquares[i] = sq;
                out[i] = firstRow(means, y);
                outSquares[i] = firstRow(correlations, y);
                sums[i] = from ? from->firstSums[2 * std::size_t(y)] : startingSum(g, 0, width, r);
                squareSums[i] = from ? from->firstSums[2 * std::size_t(y) + 1] : startingSum(sq, 0, width, r);
            }
            double marked[kGroup];
            double squareMarked[kGroup];
            const int mark = to ? nextStart : -1;
            boxBlurSpanRows(in, 0, out, a0, n, width, r, a0, a1, sums, mark, marked, wide);
            boxBlurSpanRows(inSquares, 0, outSquares, a0, n, width, r, a0, a1, squareSums, mark, squareMarked, wide);
            if (to) {
                for (int i = 0; i < n; ++i) {
                    to->firstSums[2 * std::size_t(across + i)] = marked[i];
                    to->firstSums[2 * std::size_t(across + i) + 1] = squareMarked[i];
                }
                to->firstRows.store(across + n, std::memory_order_release);
            }
            across += n;
        }
    };
    // Strip k waits only for strip k - 1, which an earlier chunk holds: run
    // on fewer threads, or on one, the strips still finish in turn.
    pk::image::parallelForChunks(strips, filterStrip);
    Q_ASSERT(!stuck);
    return !stuck && !pk::image::isCancelled(cancel);
}

void minFilter3x3(Plane &plane)
{
    if (plane.isEmpty())
        return;
    const int width = plane.width;
    const int height = plane.height;
    Plane temp = Plane::uninitialised(width, height);
    // Both passes spread their rows over the pool: the plane is a reduced
    // one, but a render waited for it on one thread.
    pk::image::parallelForRows(height, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const float *in = plane.row(y);
            float *out = temp.row(y);
            for (int x = 0; x < width; ++x) {
                const float left = in[std::max(x - 1, 0)];
                const float right = in[std::min(x + 1, width - 1)];
                out[x] = std::min(in[x], std::min(left, right));
            }
        }
    });
    pk::image::parallelForRows(height, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const float *up = temp.row(std::max(y - 1, 0));
            const float *mid = temp.row(y);
            const float *down = temp.row(std::min(y + 1, height - 1));
            float *out = plane.row(y);
            for (int x = 0; x < width; ++x)
                out[x] = std::min(mid[x], std::min(up[x], down[x]));
        }
    });
}

Plane encodedNormPlane(const pk::image::ImageBuffer &image, pk::image::CancelFlag cancel)
{
    Plane out = Plane::uninitialised(image.width(), image.height());
    if (out.isEmpty())
        return out;
    const int width = out.width;
    forRows(out.height, cancel, [&](int y) { encodedNormRow(image.constRow(y), out.row(y), width); });
    return out;
}

void encodedNormRow(const float *px, float *o, int width)
{
    int x = 0;
#if defined(__SSE2__)
    // Four pixels at a time: the square root keeps the compiler from
    // vectorising the loop.
    for (; x + 4 <= width; x += 4) {
        const auto [r, g, b] = loadRgbLanes(px + 3 * x);
        const Lanes mean = (lanes(0.2126f) * r + lanes(0.7152f) * g + lanes(0.0722f) * b + maxOf(r, maxOf(g, b)))
                           * lanes(0.5f);
        storeLanes(o + x, sqrtOf(maxOf(lanes(0.0f), mean)));
    }
#endif
    for (; x < width; ++x) {
        const float r = px[3 * x];
        const float g = px[3 * x + 1];
        const float b = px[3 * x + 2];
        const float mean = (0.2126f * r + 0.7152f * g + 0.0722f * b + std::max(r, std::max(g, b))) * 0.5f;
        o[x] = std::sqrt(std::max(0.0f, mean));
    }
}

} // namespace pk::develop::stages
