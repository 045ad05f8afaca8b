// Texel maps filled over all cores, and the smoothing filter.
#include "bake/texel_map.h"

#include "bake/texel_walk.h"
#include "platform/memory.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>

namespace velura {

void TTxShadowMap::Reset(int n, double value)
{
    n_ = n > 0 ? n : 0;
    const std::size_t count = static_cast<std::size_t>(n_) * static_cast<std::size_t>(n_);
    data_ = std::make_unique_for_overwrite<double[]>(count);
    PreferLargePages(data_.get(), count * sizeof(double));
    FillTexelMap(*this, value);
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
    const int N = map.N();
    if (N == 0)
        return;
    // wrapped[k + 2] is texel k taken modulo N, for k from -2 to N + 1.
    std::vector<int> wrapped(static_cast<std::size_t>(N) + 4);
    for (int k = -2; k <= N + 1; ++k)
        wrapped[static_cast<std::size_t>(k + 2)] = WrapTexel(k, N);
    static constexpr double K[5] = {1, 2, 4, 2, 1};
    const auto n = static_cast<std::size_t>(N);
    // Every texel of the second map is written below, so it is not filled with fill first.
    auto data = std::make_unique_for_overwrite<double[]>(n * n);
    PreferLargePages(data.get(), n * n * sizeof(double));
    const TTxShadowMap& src = map;
    tbb::parallel_for(tbb::blocked_range<int>(0, N, 4), [&](const tbb::blocked_range<int>& rows) {
        for (int y = rows.begin(); y != rows.end(); ++y) {
            double* dst = data.get() + static_cast<std::size_t>(y) * n;
            for (int x = 0; x < N; ++x) {
                const int r = src(x, y) == UnsetTexel ? 1 : 2;
                double sum = 0, total = 0;
                for (int a = -r; a <= r; ++a) {
                    const int col = wrapped[static_cast<std::size_t>(x + a + 2)];
                    for (int b = -r; b <= r; ++b) {
                        const double v = src.Row(wrapped[static_cast<std::size_t>(y + b + 2)])[col];
                        if (v != UnsetTexel) {
                            const double w = K[a + 2] * K[b + 2];
                            sum += v * w;
                            total += w;
                        }
                    }
                }
                dst[x] = total != 0 ? sum / total : fill;
            }
        }
    });
    tbb::parallel_for(tbb::blocked_range<int>(0, N, 16), [&](const tbb::blocked_range<int>& rows) {
        for (int y = rows.begin(); y != rows.end(); ++y)
            std::copy_n(data.get() + static_cast<std::size_t>(y) * n, N, map.Row(y));
    });
}

} // namespace velura
