// Texel maps filled over all cores, and the smoothing filter.
#include "bake/texel_map.h"

#include "bake/texel_walk.h"
#include "platform/memory.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>

namespace velura {

void TTxShadowMap::Reset(int n, double value)
{
    ResetUnfilled(n);
    FillTexelMap(*this, value);
}

void TTxShadowMap::ResetUnfilled(int n)
{
    data_.reset();
    n_ = n > 0 ? n : 0;
    const std::size_t count = static_cast<std::size_t>(n_) * static_cast<std::size_t>(n_);
    data_ = std::make_unique_for_overwrite<double[]>(count);
    PreferLargePages(data_.get(), count * sizeof(double));
}

void TTxShadowMap::swap(TTxShadowMap& other) noexcept
{
    std::swap(n_, other.n_);
    std::swap(data_, other.data_);
}

TTxShadowMap NewTexelMap(int n)
{
    return TTxShadowMap(n);
}

void FillTexelMap(TTxShadowMap& map, double value)
{
    const int N = map.N();
    tbb::parallel_for(tbb::blocked_range<int>(0, N, 16), [&](const tbb::blocked_range<int>& r) {
        for (int y = r.begin(); y != r.end(); ++y)
            std::fill(map.Row(y), map.Row(y) + N, value);
    });
}

void FreeTexelMap(TTxShadowMap& map) noexcept
{
    TTxShadowMap().swap(map);
}

TTxShadowMaps NewTexelMaps(int count, int n)
{
    TTxShadowMaps maps;
    maps.reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        maps.emplace_back(n);
    return maps;
}

void FillTexelMaps(TTxShadowMaps& maps, double value)
{
    for (TTxShadowMap& map : maps)
        FillTexelMap(map, value);
}

void FreeTexelMaps(TTxShadowMaps& maps) noexcept
{
    maps.clear();
    maps.shrink_to_fit();
}

void SmoothTexelMap(TTxShadowMap& map, double fill)
{
    TTxShadowMap scratch;
    SmoothTexelMap(map, fill, scratch);
}

void SmoothTexelMap(TTxShadowMap& map, double fill, TTxShadowMap& scratch)
{
    const int N = map.N();
    if (N == 0)
        return;
    // wrapped[k + 2] is texel k taken modulo N, for k from -2 to N + 1.
    std::vector<int> wrapped(static_cast<std::size_t>(N) + 4);
    for (int k = -2; k <= N + 1; ++k)
        wrapped[static_cast<std::size_t>(k + 2)] = WrapTexel(k, N);
    static constexpr double K[5] = {1, 2, 4, 2, 1};
    // The kernel's weights, weight[a][b] = K[a] K[b] (exact: small whole numbers).
    static constexpr auto weight = [] {
        std::array<std::array<double, 5>, 5> w{};
        for (int a = 0; a < 5; ++a)
            for (int b = 0; b < 5; ++b)
                w[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)] = K[a] * K[b];
        return w;
    }();
    // Every texel of the second map is written below, so it is not filled with fill first.
    if (scratch.N() != N)
        scratch.ResetUnfilled(N);
    const TTxShadowMap& src = map;
    tbb::parallel_for(tbb::blocked_range<int>(0, N, 4), [&](const tbb::blocked_range<int>& rows) {
        // The sums of the whole 5 x 5 window for the texels two or more columns from either
        // border, gathered column offset by column offset over the row at once, each texel's
        // terms still added in the order a (x offset) outer, b (y offset) inner. An unset
        // value joins with the weight 0: it adds -0 to the sum and 0 to the total, which
        // changes neither, so the loop needs no branch and runs on vector lanes.
        const int inner0 = 2, inner1 = N - 2;
        std::vector<double> sums(static_cast<std::size_t>(N)), totals(static_cast<std::size_t>(N)),
            columnTotals(static_cast<std::size_t>(N));
        for (int y = rows.begin(); y != rows.end(); ++y) {
            // The five rows around y and, per texel, the five columns around x, wrapped.
            std::array<const double*, 5> row{};
            for (int b = 0; b < 5; ++b)
                row[static_cast<std::size_t>(b)] = src.Row(wrapped[static_cast<std::size_t>(y + b)]);
            double* dst = scratch.Row(y);
            if (inner1 > inner0) {
                double* __restrict sum = sums.data();
                double* __restrict total = totals.data();
                std::fill(sum + inner0, sum + inner1, 0.0);
                for (int a = 0; a < 5; ++a)
                    for (int b = 0; b < 5; ++b) {
                        const double w = weight[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)];
                        const double* __restrict in = row[static_cast<std::size_t>(b)] + (a - 2);
                        for (int x = inner0; x < inner1; ++x) {
                            const double v = in[x];
                            sum[x] += v * (v != UnsetTexel ? w : 0.0);
                        }
                    }
                // The total of the weights is a sum of small whole numbers, exact in any order,
                // so it is gathered a column of five rows at a time and then over five columns.
                double* __restrict column = columnTotals.data();
                std::fill(column, column + N, 0.0);
                for (int b = 0; b < 5; ++b) {
                    const double k = K[b];
                    const double* __restrict in = row[static_cast<std::size_t>(b)];
                    for (int x = 0; x < N; ++x)
                        column[x] += in[x] != UnsetTexel ? k : 0.0;
                }
                for (int x = inner0; x < inner1; ++x)
                    total[x] = column[x - 2] + 2 * column[x - 1] + 4 * column[x] + 2 * column[x + 1] + column[x + 2];
            }
            for (int x = 0; x < N; ++x) {
                const bool unset = row[2][x] == UnsetTexel;
                if (!unset && x >= inner0 && x < inner1) {
                    const double total = totals[static_cast<std::size_t>(x)];
                    dst[x] = total != 0 ? sums[static_cast<std::size_t>(x)] / total : fill;
                    continue;
                }
                std::array<int, 5> col{};
                if (x >= 2 && x + 2 < N) {
                    for (int a = 0; a < 5; ++a)
                        col[static_cast<std::size_t>(a)] = x - 2 + a;
                } else {
                    for (int a = 0; a < 5; ++a)
                        col[static_cast<std::size_t>(a)] = wrapped[static_cast<std::size_t>(x + a)];
                }
                // Offsets -r .. r, a (x offset) outer, b (y offset) inner.
                const int from = unset ? 1 : 0;
                const int to = 4 - from;
                double sum = 0, total = 0;
                for (int a = from; a <= to; ++a) {
                    const int c = col[static_cast<std::size_t>(a)];
                    for (int b = from; b <= to; ++b) {
                        const double v = row[static_cast<std::size_t>(b)][c];
                        if (v != UnsetTexel) {
                            const double w = weight[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)];
                            sum += v * w;
                            total += w;
                        }
                    }
                }
                dst[x] = total != 0 ? sum / total : fill;
            }
        }
    });
    map.swap(scratch);
}

} // namespace velura
