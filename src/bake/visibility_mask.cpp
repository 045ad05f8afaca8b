// Visibility masks from the walk's bytes: a column pass and a row pass of whole numbers, and
// a table of the quotients that pass the threshold.
#include "bake/visibility_mask.h"

#include "bake/texel_walk.h"
#include "bake/visibility_walk.h"
#include "platform/block_pool.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>

namespace velura {

namespace {

// What the walk writes: bit 0 for a written texel, bit 1 for a seen one.
constexpr std::uint8_t WrittenBit = 1;
constexpr std::uint8_t SeenBits = 3;

// A texel's two counts side by side in 16 bits: written in the low byte, seen in the high
// one. Every sum below stays under 256 in each byte (the weights of a 5 x 5 window total
// 100), so the two never mix and one addition serves both.
constexpr std::uint16_t Pair(std::uint8_t b) noexcept
{
    return static_cast<std::uint16_t>((b & 1u) | ((b & 2u) << 7));
}

// The smoothing's 1-2-4-2-1 kernel: a written texel takes the whole window, an unset one
// the middle 3 x 3.
constexpr int K[5] = {1, 2, 4, 2, 1};
constexpr int MaxTotal = 100;
constexpr std::size_t PairCount = MaxTotal + 1 + (MaxTotal << 8);

// passes[written | seen << 8]: whether seen / written, as the smoothing divides them in
// doubles, is above threshold; a window with nothing written takes the fill, 0.
std::vector<std::uint8_t> PassTable(double threshold)
{
    std::vector<std::uint8_t> passes(PairCount, 0);
    for (int total = 1; total <= MaxTotal; ++total)
        for (int sum = 0; sum <= total; ++sum)
            passes[static_cast<std::size_t>(total | (sum << 8))] =
                static_cast<double>(sum) / static_cast<double>(total) > threshold ? 1 : 0;
    passes[0] = 0.0 > threshold ? 1 : 0;
    return passes;
}

} // namespace

void TVisibilityBytes::Reset(int n)
{
    n_ = n > 0 ? n : 0;
    const std::size_t count = static_cast<std::size_t>(n_) * static_cast<std::size_t>(n_);
    if (count > capacity_) {
        bytes_.reset();
        bytes_ = MakeBlockArray<std::uint8_t>(count);
        capacity_ = count;
    }
    tbb::parallel_for(tbb::blocked_range<int>(0, n_, 64), [&](const tbb::blocked_range<int>& r) {
        std::fill(Row(r.begin()), Row(r.end() - 1) + n_, std::uint8_t{0});
    });
}

void ComputeObjectVisibilityMask(const TOBJStates& model, std::size_t j, const TDepthNormals& normals,
                                 const TDepthMap& depthMap, const TDepthView& view, int N, double threshold,
                                 TVisibilityBytes& scratch, TTexelMask& mask)
{
    if (N < 1 || j >= model.CS.size()) {
        mask.clear();
        return;
    }
    scratch.Reset(N);
    // Only the last write to a texel counts: the walk goes last first and writes each once.
    WalkObjectVisibilityLastWrite(
        model, j, normals, depthMap, view, N, [&](int tx, int ty) { return scratch.Row(ty)[tx] != 0; },
        [&](int tx, int ty, bool seen) { scratch.Row(ty)[tx] = seen ? SeenBits : WrittenBit; });

    const std::vector<std::uint8_t> passes = PassTable(threshold);
    // wrapped[k + 2] is texel k taken modulo N, for k from -2 to N + 1.
    std::vector<int> wrapped(static_cast<std::size_t>(N) + 4);
    for (int k = -2; k <= N + 1; ++k)
        wrapped[static_cast<std::size_t>(k + 2)] = WrapTexel(k, N);
    mask.resize(static_cast<std::size_t>(N) * static_cast<std::size_t>(N));
    const TVisibilityBytes& bytes = scratch;
    tbb::parallel_for(tbb::blocked_range<int>(0, N, 8), [&](const tbb::blocked_range<int>& rows) {
        // Per column, the five rows around y weighted 1-2-4-2-1 and the middle three 2-4-2.
        std::vector<std::uint16_t> five(static_cast<std::size_t>(N)), three(static_cast<std::size_t>(N)),
            pairs(static_cast<std::size_t>(N));
        for (int y = rows.begin(); y != rows.end(); ++y) {
            std::array<const std::uint8_t*, 5> row{};
            for (int b = 0; b < 5; ++b)
                row[static_cast<std::size_t>(b)] = bytes.Row(wrapped[static_cast<std::size_t>(y + b)]);
            {
                const std::uint8_t* __restrict r0 = row[0];
                const std::uint8_t* __restrict r1 = row[1];
                const std::uint8_t* __restrict r2 = row[2];
                const std::uint8_t* __restrict r3 = row[3];
                const std::uint8_t* __restrict r4 = row[4];
                std::uint16_t* __restrict f = five.data();
                std::uint16_t* __restrict t = three.data();
                for (int x = 0; x < N; ++x) {
                    const auto middle = static_cast<std::uint16_t>(2 * Pair(r1[x]) + 4 * Pair(r2[x]) + 2 * Pair(r3[x]));
                    t[x] = middle;
                    f[x] = static_cast<std::uint16_t>(middle + Pair(r0[x]) + Pair(r4[x]));
                }
            }
            // The window's pair per texel: the whole window's for a written centre, the middle
            // 3 x 3's for an unset one; away from the borders without a branch.
            const std::uint8_t* __restrict centre = row[2];
            const std::uint16_t* __restrict f = five.data();
            const std::uint16_t* __restrict t = three.data();
            std::uint16_t* __restrict p = pairs.data();
            for (int x = 2; x < N - 2; ++x) {
                const auto whole = static_cast<std::uint16_t>(f[x - 2] + 2 * f[x - 1] + 4 * f[x] + 2 * f[x + 1] + f[x + 2]);
                const auto middle = static_cast<std::uint16_t>(2 * t[x - 1] + 4 * t[x] + 2 * t[x + 1]);
                const auto pick = static_cast<std::uint16_t>(-(centre[x] & WrittenBit));
                p[x] = static_cast<std::uint16_t>((whole & pick) | (middle & ~pick));
            }
            for (int x : {0, 1, N - 2, N - 1}) {
                if (x < 0 || x >= N || (x >= 2 && x < N - 2))
                    continue;
                int sum = 0;
                if (centre[x] & WrittenBit) {
                    for (int a = 0; a < 5; ++a)
                        sum += K[a] * f[wrapped[static_cast<std::size_t>(x + a)]];
                } else {
                    for (int a = 1; a < 4; ++a)
                        sum += K[a] * t[wrapped[static_cast<std::size_t>(x + a)]];
                }
                p[x] = static_cast<std::uint16_t>(sum);
            }
            std::uint8_t* out = mask.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(N);
            for (int x = 0; x < N; ++x)
                out[x] = passes[p[x]];
        }
    });
}

} // namespace velura
