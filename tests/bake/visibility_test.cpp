// Texel visibility against the literal oracle, with one thread and with all of them, the
// hidden, empty and clamped cells, and the masks made from the walk's bytes.
#include "bake/visibility.h"

#include "bake/visibility_mask.h"

#include "bake/support/bake_fixtures.h"
#include "bake/support/literal_visibility.h"
#include "support/model_builders.h"
#include "support/thread_modes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>

namespace velura {
namespace {

using namespace velura::test;

TEST(ComputeVisibility, MatchesLiteral)
{
    for (const auto& [name, model] : Models())
        for (const View& view : {Views()[0], Views()[2], Views()[6]}) {
            SCOPED_TRACE(std::string(name) + " " + view.name);
            const int half = 20, N = 40;
            const TDepthNormals normals = ComputeDepthNormals(model, view.D);
            const TDepthMap map = BuildDepthMap(model, normals, view.At(half));
            const LiteralDepthMap literalMap =
                LiteralBuildDepthMap(model, normals, view.angles.AngleX, view.angles.AngleZ, half, half);
            const std::vector<LiteralMap> literal =
                LiteralVisibility(model, normals, literalMap, view.angles.AngleX, view.angles.AngleZ, half, half, N);
            ForEachThreadMode([&, &model = model] {
                TTxShadowMaps maps = NewTexelMaps(model.Count, N);
                FillTexelMaps(maps, UnsetTexel);
                ComputeVisibility(model, normals, map, view.At(half), maps);
                for (std::size_t j = 0; j < maps.size(); ++j)
                    for (int x = 0; x < N; ++x)
                        for (int y = 0; y < N; ++y)
                            ASSERT_EQ(std::bit_cast<std::uint64_t>(maps[j](x, y)),
                                      std::bit_cast<std::uint64_t>(literal[j][static_cast<std::size_t>(x * N + y)]))
                                << "object " << j << " texel " << x << "," << y;
            });
        }
}

TEST(ComputeVisibility, HiddenBehindNearerSeenOnEmptyAndClampedCells)
{
    // Two faces of one object, the far one hidden behind the near one; a third face at x = 1
    // whose points project beyond the last cell and are clamped onto it; a fourth beyond the
    // map whose points land on empty cells.
    const TObjFace nearFace = Face({-0.9, -0.5, -0.9}, {0.1, -0.5, -0.9}, {-0.9, -0.5, 0.1}, {0, 0}, {0.45, 0}, {0, 0.45});
    const TObjFace farFace = Face({-0.9, 0.5, -0.9}, {0.1, 0.5, -0.9}, {-0.9, 0.5, 0.1}, {0.55, 0}, {1, 0}, {0.55, 0.45});
    const TObjFace edge = Face({1, 0, 0.5}, {1, 0, 0.9}, {0.9, 0, 0.9}, {0, 0.55}, {0.45, 0.55}, {0, 1});
    const TObjFace outside = Face({1.2, 0, -0.9}, {1.4, 0, -0.9}, {1.2, 0, -0.5}, {0.55, 0.55}, {1, 0.55}, {0.55, 1});
    TOBJStates model = ModelWithFaceNormals({Object({nearFace, farFace, edge, outside})});
    const View front = Views()[0];
    const TDepthNormals normals = ComputeDepthNormals(model, front.D);
    for (double facing : normals)
        ASSERT_GE(facing, 0);
    const TDepthMap map = BuildDepthMap(model, normals, front.At(16));
    TTxShadowMaps maps = NewTexelMaps(1, 64);
    FillTexelMaps(maps, UnsetTexel);
    ComputeVisibility(model, normals, map, front.At(16), maps);
    EXPECT_EQ(maps[0](8, 8), 1);  // near face
    EXPECT_EQ(maps[0](48, 8), 0); // hidden far face
    EXPECT_EQ(maps[0](28, 35), 1); // beyond the last cell, clamped onto it
    EXPECT_EQ(maps[0](44, 44), 1); // an empty cell counts as seen
}

TEST(ComputeObjectVisibilityMask, SameAsThresholdingTheSmoothedMap)
{
    // Textures down to one texel, where the wrapped window takes texels more than once, and
    // thresholds at the quotients' ties (9 of 10, half) and below the fill.
    struct Case {
        int N;
        double threshold;
    } cases[] = {{40, 0.9}, {40, 0.5}, {5, 0.9}, {3, 0.25}, {2, 0.9}, {1, 0.5}, {17, -0.5}, {40, 1.0}};
    for (const auto& [name, model] : Models())
        for (const View& view : {Views()[0], Views()[6]}) {
            const int half = 20;
            const TDepthNormals normals = ComputeDepthNormals(model, view.D);
            const TDepthMap map = BuildDepthMap(model, normals, view.At(half));
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(name) + " " + view.name + " N " + std::to_string(c.N) + " threshold " +
                             std::to_string(c.threshold));
                ForEachThreadMode([&, &model = model] {
                    TVisibilityBytes bytes;
                    for (std::size_t j = 0; j < model.CS.size(); ++j) {
                        TTxShadowMap smoothed(c.N);
                        FillTexelMap(smoothed, UnsetTexel);
                        ComputeObjectVisibility(model, j, normals, map, view.At(half), smoothed);
                        TTexelMask mask;
                        ComputeObjectVisibilityMask(model, j, normals, map, view.At(half), c.N, c.threshold, bytes, mask);
                        ASSERT_EQ(mask.size(), static_cast<std::size_t>(c.N * c.N));
                        for (int y = 0; y < c.N; ++y)
                            for (int x = 0; x < c.N; ++x)
                                ASSERT_EQ(mask[static_cast<std::size_t>(y * c.N + x)], smoothed(x, y) > c.threshold ? 1 : 0)
                                    << "object " << j << " texel " << x << "," << y;
                    }
                });
            }
        }
}

} // namespace
} // namespace velura
