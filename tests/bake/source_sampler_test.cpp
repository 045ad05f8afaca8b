// The texel pass's sampler against SampleSource, bit for bit: every case of the interpolation
// (a pixel's centre, along a row, down a column, between four), the borders of the placement
// and beyond, flipped and empty placements, points that are not finite, and sources of one
// pixel, of one row and of random colours whose channels land on halves.
#include "bake/source_sampler.h"

#include "bake/projection_bake.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace velura {
namespace {

Bitmap RandomSource(int w, int h, unsigned seed)
{
    std::mt19937 random(seed);
    Bitmap source(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto pick = random() % 4;
            // Extremes and neighbours of them next to random colours.
            const TAlphaColor c = pick == 0 ? 0xFFFFFFFFu : pick == 1 ? 0x01FE00FFu : static_cast<TAlphaColor>(random());
            source.SetPixel(x, y, c);
        }
    return source;
}

TEST(SourceSampler, SameColoursAsSampleSource)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Bitmap> sources = {RandomSource(1, 1, 1), RandomSource(5, 1, 2), RandomSource(1, 4, 3),
                                         RandomSource(2, 2, 4), RandomSource(37, 23, 5), Bitmap()};
    const TSoRect placements[] = {{-1, -1, 2, 2},   {-0.8, -1.1, 1.7, 1.9}, {1, 1, -2, -2},
                                  {0, 0, 0, 1},     {0, 0, 1, 0},           {-1e-9, 3, 1e-9, 1e7},
                                  {0.25, 0.5, 3, 3}};
    std::mt19937_64 random(9);
    std::uniform_real_distribution<double> near(-1.5, 1.5);
    int compared = 0;
    for (const Bitmap& source : sources)
        for (const TSoRect& p : placements) {
            const TSourceSampler sample(source, p);
            std::vector<std::pair<double, double>> points;
            // Pixel centres, the lines between them and the placement's borders exactly.
            const int W = std::max(source.Width(), 1), H = std::max(source.Height(), 1);
            for (int j = -1; j <= 2 * H + 1; ++j)
                for (int i = -1; i <= 2 * W + 1; ++i)
                    points.emplace_back(p.XOffset + p.XSize * i / (2.0 * std::max(W - 1, 1)),
                                        p.YOffset + p.YSize * j / (2.0 * std::max(H - 1, 1)));
            for (int k = 0; k < 3000; ++k)
                points.emplace_back(near(random), near(random));
            for (double special : {nan, inf, -inf, 0.0, -0.0})
                points.insert(points.end(), {{special, 0.3}, {0.3, special}, {special, special}});
            for (const auto& [sx, sy] : points) {
                ASSERT_EQ(sample(sx, sy), SampleSource(source, p, sx, sy))
                    << source.Width() << "x" << source.Height() << " at " << sx << ", " << sy << " in " << p.XOffset << ", "
                    << p.YOffset << ", " << p.XSize << ", " << p.YSize;
                ++compared;
            }
        }
    EXPECT_GT(compared, 100000);
}

} // namespace
} // namespace velura
