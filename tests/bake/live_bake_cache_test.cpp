// The live bake's cache: painted through any placement it gives the layer the projection
// bake writes, byte for byte, over the bake's own cases (both bake types, transparent and
// missing sources, half and empty placements, overlapping and wrapping texture layouts,
// several objects and sides), on one thread and on all; what it holds and when it refuses.
#include "bake/live_bake_cache.h"

#include "bake/projection_bake.h"
#include "bake/support/bake_fixtures.h"
#include "imaging/support/noise.h"
#include "imaging/bitmap_ops.h"
#include "support/model_builders.h"
#include "support/thread_modes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <span>
#include <string>
#include <vector>

namespace velura {
namespace {

using namespace velura::test;

constexpr TAlphaColor Red = 0xFFFF0000;
constexpr TAlphaColor Blue = 0xFF0000FF;
constexpr TAlphaColor Old = 0xFF123456;

Bitmap Gradient()
{
    Bitmap source(37, 23);
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x)
            source.SetPixel(x, y, MakeColor(static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(y * 11),
                                            static_cast<std::uint8_t>(x * y),
                                            static_cast<std::uint8_t>((x + y) % 5 == 0 ? 0 : 200 + x)));
    return source;
}

// Two faces that share their diagonal in texture space but lie apart on the model.
TOBJStates SharedEdge()
{
    const TObjFace left = Face({-1, -0.5, -1}, {-0.2, -0.5, -1}, {-1, -0.5, 1}, {0, 1}, {1, 1}, {0, 0});
    const TObjFace right = Face({1, -0.5, 1}, {0.2, -0.5, 1}, {1, -0.5, -1}, {1, 0}, {0, 0}, {1, 1});
    return ModelWithFaceNormals({Object({left, right})});
}

TEST(LiveBakeCache, PaintsTheBakesLayerByteForByte)
{
    TOBJStates withEmpty = SphereModel(); // and an object without faces: no writes at all
    withEmpty.CS.emplace_back();
    withEmpty.Count = 2;
    TOBJState wrapped = RandomTriangles(11, 250, -0.4, 1.6);
    wrapped.UVProf = {1.3, 0.8, 0.1, -0.2};
    const std::pair<const char*, TOBJStates> models[] = {
        {"sphere and an empty object", withEmpty},
        {"wrapping and overlapping objects", ModelWithFaceNormals({wrapped, RandomTriangles(12, 200, 0, 1)})},
        {"shared edge", SharedEdge()},
    };
    struct Source {
        const char* name;
        Bitmap image;
        TSoRect placement;
    };
    const Source sources[] = {
        {"gradient", Gradient(), {-0.8, -1.1, 1.7, 1.9}},
        {"whole cube", TwoColourSource(64, 64, Red, Blue), {}},
        {"left half", TwoColourSource(8, 8, Red, Red), {-1, -1, 1, 2}},
        {"transparent half and a faint one", TwoColourSource(8, 8, 0x00FF0000, 0x64112233), {}},
        {"width 0", TwoColourSource(8, 8, Red, Red), {-1, -1, 0, 2}},
        {"beside the model", Gradient(), {1.5, 1.5, 0.4, 0.4}},
        {"no source", Bitmap(), {}},
    };
    for (const auto& entry : models)
        for (int side : {0, 1, 2, 5})
            for (int bakeType : {0, 1}) {
                const char* modelName = entry.first;
                const TOBJStates& model = entry.second;
                const TProjectionBakeSettings base = ProjectionSettings(side, bakeType, 48, 24);
                ForEachThreadMode([&] {
                    TLiveBakeCache cache;
                    ASSERT_TRUE(cache.Build(model, base, LiveBakeKeyOf(1, base)));
                    ASSERT_EQ(cache.ObjectCount(), model.CS.size());
                    // One cache for every placement and source: only the sampling changes.
                    for (const Source& source : sources) {
                        SCOPED_TRACE(std::string(modelName) + ", side " + std::to_string(side) + ", type " +
                                     std::to_string(bakeType) + ", " + source.name);
                        TProjectionBakeSettings s = base;
                        s.Placement = source.placement;
                        std::vector<TTxClass> textures = Textures(model.CS.size(), 48, Old);
                        RecordingControl control;
                        RunProjectionBake(model, source.image, textures, s, control);
                        Bitmap layer(3, 3); // any size: the paint makes it the texture's
                        for (std::size_t i = 0; i < model.CS.size(); ++i) {
                            cache.Paint(i, source.image, source.placement, layer);
                            ASSERT_EQ(layer, textures[i].LayerCopy(side)) << "object " << i;
                        }
                    }
                });
            }
}

// A drag paints again only the rows a placement can change, over the bitmaps of the last
// paint: after each step of a sequence (moving away from rows, shrinking, off the model,
// back, a source with holes) the layer is still the bake's, byte for byte.
TEST(LiveBakeCache, KeptPaintsFollowASequenceOfPlacementsByteForByte)
{
    TOBJState wrapped = RandomTriangles(11, 250, -0.4, 1.6);
    wrapped.UVProf = {1.3, 0.8, 0.1, -0.2};
    // Two small faces in the same texture rows, far apart, one across the right edge.
    const TOBJState apart = Object({Face({-1, -0.5, -1}, {-0.2, -0.5, -1}, {-1, -0.5, 1}, {0.4, 0.2}, {0.45, 0.2}, {0.4, 0.3}),
                                    Face({1, -0.5, 1}, {0.2, -0.5, 1}, {1, -0.5, -1}, {1.05, 0.3}, {0.95, 0.3}, {1.05, 0.2})});
    TOBJStates model = ModelWithFaceNormals({SphereModel().CS[0], wrapped, TOBJState{}, apart});
    const Bitmap gradient = Gradient();
    const Bitmap holes = TwoColourSource(8, 8, 0x00FF0000, Blue);
    struct Step {
        const char* name;
        const Bitmap* source;
        TSoRect placement;
    };
    const Step steps[] = {
        {"whole", &gradient, {}},
        {"upper half", &gradient, {-1, -1, 2, 1}},
        {"lower left, small", &gradient, {-1, 0.3, 0.5, 0.4}},
        {"off the model", &gradient, {1.5, 1.5, 0.4, 0.4}},
        {"back", &gradient, {}},
        {"transparent half", &holes, {-0.8, -1.1, 1.7, 1.9}},
        {"width 0", &gradient, {-1, -1, 0, 2}},
        {"back again", &gradient, {-0.9, -1, 2, 2}},
    };
    // At 160 the rows of the scattered triangles split into several spans of columns, some
    // of them wrapping around the texture's edge.
    struct Size {
        int side, N;
    };
    for (const Size& size : {Size{0, 48}, Size{2, 48}, Size{0, 160}})
        for (int bakeType : {0, 1})
        ForEachThreadMode([&] {
            const int side = size.side, N = size.N;
            const TProjectionBakeSettings base = ProjectionSettings(side, bakeType, N, 24);
            TLiveBakeCache cache;
            ASSERT_TRUE(cache.Build(model, base, LiveBakeKeyOf(1, base)));
            std::vector<Bitmap> layers(model.CS.size());
            std::vector<TLivePaint> kept(model.CS.size());
            bool first = true;
            for (const Step& step : steps) {
                SCOPED_TRACE("side " + std::to_string(side) + ", type " + std::to_string(bakeType) + ", " + step.name);
                TProjectionBakeSettings s = base;
                s.Placement = step.placement;
                std::vector<TTxClass> textures = Textures(model.CS.size(), N, Old);
                RecordingControl control;
                RunProjectionBake(model, *step.source, textures, s, control);
                for (std::size_t i = 0; i < model.CS.size(); ++i) {
                    EXPECT_EQ(cache.Paint(i, *step.source, step.placement, layers[i], kept[i], !first), first);
                    ASSERT_EQ(layers[i], textures[i].LayerCopy(side)) << "object " << i;
                    // Every row outside the painted ones is 0.
                    const std::span<const int> rows = cache.PaintedRows(i);
                    for (int y = 0; y < N; ++y)
                        if (!std::binary_search(rows.begin(), rows.end(), y))
                            for (int x = 0; x < N; ++x)
                                ASSERT_EQ(layers[i].Pixel(x, y), 0u) << "object " << i << " at " << x << ", " << y;
                }
                first = false;
            }
            if (N == 160)
                EXPECT_GT(cache.PaintedSpans(3).size(), cache.PaintedRows(3).size());
            // The sphere seen from above leaves the rows of its lower half unpainted, the
            // empty object all of them.
            if (side == 2 && bakeType == 0)
                EXPECT_LT(cache.PaintedRows(0).size(), 40u);
            EXPECT_TRUE(cache.PaintedRows(2).empty());

            // What does not hold this build's last paint is painted whole: a layer the caller
            // did not keep, bitmaps of another object, a cache built again.
            Bitmap other = testing::Noise(N, N, 3);
            EXPECT_TRUE(cache.Paint(0, gradient, {}, other, kept[0], false));
            EXPECT_TRUE(cache.Paint(0, gradient, {}, layers[0], kept[1], true));
            ASSERT_TRUE(cache.Build(model, base, LiveBakeKeyOf(1, base)));
            EXPECT_TRUE(cache.Paint(0, gradient, {}, layers[0], kept[0], true));
            EXPECT_EQ(layers[0], other);
            // A cache built by another one and moved in, as a worker's is, holds no earlier paint
            // either, even where each was the first build of its own.
            TLiveBakeCache one, another;
            ASSERT_TRUE(one.Build(model, base, LiveBakeKeyOf(1, base)));
            TLivePaint keptOfOne;
            EXPECT_TRUE(one.Paint(0, gradient, {}, layers[0], keptOfOne, false));
            ASSERT_TRUE(another.Build(model, base, LiveBakeKeyOf(1, base)));
            one = std::move(another);
            EXPECT_TRUE(one.Paint(0, gradient, {}, layers[0], keptOfOne, true));
        });
}

TEST(LiveBakeCache, HoldsItsKeyAndRefusesWhatTheBakeWouldNotPaint)
{
    const TOBJStates sphere = SphereModel();
    TLiveBakeCache cache;
    const TProjectionBakeSettings s = ProjectionSettings(0, 0, 64, 32);
    const TLiveBakeKey key = LiveBakeKeyOf(7, s);
    ASSERT_TRUE(cache.Build(sphere, s, key));
    EXPECT_TRUE(cache.Holds(key));
    // Every cause that changes the cached part names another key.
    TLiveBakeKey other = key;
    other.modelRevision = 8;
    EXPECT_FALSE(cache.Holds(other));
    for (const TProjectionBakeSettings& changed :
         {ProjectionSettings(1, 0, 64, 32), ProjectionSettings(0, 1, 64, 32), ProjectionSettings(0, 0, 128, 32), ProjectionSettings(0, 0, 64, 64)})
        EXPECT_FALSE(cache.Holds(LiveBakeKeyOf(7, changed)));
    // The placement is not part of it.
    EXPECT_TRUE(cache.Holds(LiveBakeKeyOf(7, ProjectionSettings(0, 0, 64, 32, {0, 0, 1, 1}))));

    // "Sunrays" keeps the front's writes only: fewer than "X-ray", which writes through.
    const std::size_t sunrays = cache.WriteCount();
    ASSERT_TRUE(cache.Build(sphere, ProjectionSettings(0, 1, 64, 32), key));
    EXPECT_GT(cache.WriteCount(), sunrays + sunrays / 2);
    EXPECT_GE(cache.MemoryBytes(), cache.WriteCount() * 18);

    for (const TProjectionBakeSettings& bad : {ProjectionSettings(0, 0, 0, 32), ProjectionSettings(0, 0, 70000, 32)}) {
        EXPECT_FALSE(cache.Build(sphere, bad, LiveBakeKeyOf(7, bad)));
        EXPECT_FALSE(cache.IsBuilt());
        Bitmap layer(4, 4);
        cache.Paint(0, TwoColourSource(8, 8, Red, Red), {}, layer);
        EXPECT_TRUE(layer.IsEmpty());
    }
    TProjectionBakeSettings side7 = s;
    side7.SoDir = 7;
    EXPECT_FALSE(cache.Build(sphere, side7, key));
}

// Answers Terminated() true from its call number `from` (0-based) on, from any thread.
class StopAtCall final : public IStageControl {
public:
    explicit StopAtCall(long from) : from_(from) {}
    bool Terminated() const noexcept override { return calls_.fetch_add(1) >= from_; }
    float Status() const noexcept override { return 0; }
    void SetStatus(float) noexcept override {}
    long Calls() const noexcept { return calls_.load(); }

private:
    long from_;
    mutable std::atomic<long> calls_{0};
};

TEST(LiveBakeCache, AStoppedBuildHoldsNothing)
{
    const TOBJStates model = ModelWithFaceNormals({SphereModel().CS[0], RandomTriangles(12, 200, 0, 1)});
    const Bitmap source = Gradient();
    for (int bakeType : {0, 1}) {
        SCOPED_TRACE("type " + std::to_string(bakeType));
        const TProjectionBakeSettings s = ProjectionSettings(0, bakeType, 48, 24);
        const TLiveBakeKey key = LiveBakeKeyOf(3, s);
        TLiveBakeCache whole;
        StopAtCall never(std::numeric_limits<long>::max());
        ASSERT_TRUE(whole.Build(model, s, key, never));
        const long calls = never.Calls();
        // A stop at the first test, in the middle and at the last: never a part held as built.
        for (long from : {0L, 1L, calls / 2, calls - 1}) {
            SCOPED_TRACE("stop from test " + std::to_string(from) + " of " + std::to_string(calls));
            TLiveBakeCache cache;
            StopAtCall stop(from);
            if (cache.Build(model, s, key, stop)) {
                ADD_FAILURE() << "a build that saw the stop passed for whole";
                continue;
            }
            EXPECT_FALSE(cache.IsBuilt());
            EXPECT_EQ(cache.ObjectCount(), 0u);
            EXPECT_EQ(cache.WriteCount(), 0u);
        }
        // The control's build is the plain one.
        TLiveBakeCache plain;
        ASSERT_TRUE(plain.Build(model, s, key));
        for (std::size_t i = 0; i < model.CS.size(); ++i) {
            Bitmap a, b;
            plain.Paint(i, source, {-0.8, -1.1, 1.7, 1.9}, a);
            whole.Paint(i, source, {-0.8, -1.1, 1.7, 1.9}, b);
            EXPECT_EQ(a, b);
        }
    }
}

} // namespace
} // namespace velura
