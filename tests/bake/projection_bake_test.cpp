// The projection bake: sampling of the placed source, what "Sunrays" and "X-ray" paint on
// the sphere, placements and transparent sources, overlapping layouts and shared edges,
// cancellation in each stage, progress, the worker thread, and the bytes against the
// literal oracle with one thread and with all of them.
#include "bake/projection_bake.h"

#include "bake/support/bake_fixtures.h"
#include "bake/support/literal_projection_bake.h"
#include "bake/support/literal_texel_walk.h"
#include "imaging/bitmap_ops.h"
#include "support/model_builders.h"
#include "support/thread_modes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <numbers>
#include <thread>

namespace velura {
namespace {

using namespace velura::test;

constexpr TAlphaColor Red = 0xFFFF0000;
constexpr TAlphaColor Blue = 0xFF0000FF;
constexpr TAlphaColor Old = 0xFF123456; // what every layer holds before a bake

// The rounding of each interpolated channel, held against std::round over a sweep that
// crosses every half of a channel's range (values just below, on and above k + 0.5), along
// a row of the source and between four pixels.
TEST(SampleSource, ChannelsRoundHalvesAwayFromZeroAsStdRoundDoes)
{
    // The upper row runs from 0 to 255 in each channel, so along it a channel is fu * 255, which
    // is k + 0.5 at the swept points. The lower row differs from channel to channel (0x01 to 0xFE,
    // 0xFE to 0x01, 0x80 to 0x7F, 0x40 to 0xC0), so a channel taken for another one would show.
    Bitmap source(2, 2);
    source.SetPixel(0, 0, 0x00000000);
    source.SetPixel(1, 0, 0xFFFFFFFF);
    source.SetPixel(0, 1, 0x01FE8040);
    source.SetPixel(1, 1, 0xFE017FC0);
    // A placement of 0..1 over two pixels makes the sample position itself the weight of the
    // right-hand and lower pixels.
    const TSoRect placement{0, 0, 1, 1};
    // The reference rounding: std::round, then held to 0..255. Negative values and NaN fail r > 0
    // and give 0.
    const auto byte = [](double v) {
        const double r = std::round(v);
        return r > 0 ? (r >= 255 ? 255u : static_cast<std::uint32_t>(r)) : 0u;
    };
    const auto channel = [](TAlphaColor c, int shift) { return static_cast<double>((c >> shift) & 0xFF); };
    int checked = 0;
    for (int k = 0; k < 255; ++k)
        for (const double step : {-2.0, -1.0, 0.0, 1.0, 2.0}) {
            double fu = (k + 0.5) / 255;
            // Epsilon times fu is one to two steps between neighbouring doubles at fu, so the
            // sweep looks at the nearest values on both sides of the half. For k = 0 fu is near
            // 0.00196 and for k = 254 near 0.998, so it stays inside the placement.
            fu += step * std::numeric_limits<double>::epsilon() * fu;
            // A fv of 0 stays on the upper row, 0.25 mixes all four pixels, and the last value
            // puts the vertical weight on the same half, here without the tiny shift.
            for (const double fv : {0.0, 0.25, (k + 0.5) / 255}) {
                TAlphaColor expected = 0;
                for (const int shift : {24, 16, 8, 0}) {
                    const double c00 = channel(source.Pixel(0, 0), shift), c10 = channel(source.Pixel(1, 0), shift);
                    const double c01 = channel(source.Pixel(0, 1), shift), c11 = channel(source.Pixel(1, 1), shift);
                    // At fv = 0 the two lower weights vanish and the short form gives the same
                    // value. The grouping of the products matters: this close to a half, another
                    // order of multiplication can land on the other side of it and change the byte
                    // by one.
                    const double v = fv == 0 ? (1 - fu) * c00 + fu * c10
                                             : (1 - fu) * (1 - fv) * c00 + fu * (1 - fv) * c10 + (1 - fu) * fv * c01 +
                                                   fu * fv * c11;
                    expected |= byte(v) << shift;
                }
                ASSERT_EQ(SampleSource(source, placement, fu, fv), expected) << k << " " << step << " " << fv;
                ++checked;
            }
        }
    // Shows that the sweep ran in full: 3825 samples.
    EXPECT_EQ(checked, 255 * 5 * 3);
}

TEST(SampleSource, CornersEdgesAndCentresOfThePlacement)
{
    // 3 x 2 pixels over the placement -1..1: u = sx + 1, v = (sy + 1) / 2.
    Bitmap source(3, 2);
    source.SetPixel(0, 0, 0x00000000);
    source.SetPixel(1, 0, 0xFFFFFFFF);
    source.SetPixel(2, 0, 0x11223344);
    source.SetPixel(0, 1, 0xC8C8C8C8);
    source.SetPixel(1, 1, 0x01010101);
    source.SetPixel(2, 1, 0x55667788);
    const TSoRect placement{-1, -1, 2, 2};
    // The expected colours are worked out by hand. At sx = -0.5, u is 0.5 and 127.5 rounds to 128,
    // 0x80. At sx = 0.5, u is 1.5 between 0xFFFFFFFF and 0x11223344: (255 + 34) / 2 = 144.5
    // becomes 145, 0x91. Between four pixels it is (0 + 255 + 200 + 1) / 4 = 114, 0x72. The
    // placement's edges belong to it, so 1 samples the last pixel while 1.0000001 gives 0.
    struct Case {
        const char* name;
        double sx, sy;
        TAlphaColor expected;
    } cases[] = {
        {"top-left corner", -1, -1, 0x00000000},
        {"bottom-right corner is the last pixel", 1, 1, 0x55667788},
        {"pixel centre", 0, -1, 0xFFFFFFFF},
        {"halfway across rounds halves up", -0.5, -1, 0x80808080},
        {"a quarter across", -0.75, -1, 0x40404040},
        {"halves round away from zero", 0.5, -1, 0x889199A2},
        {"halfway down", -1, 0, 0x64646464},
        {"between four pixels", -0.5, 0, 0x72727272},
        {"left of the placement", -1.0000001, 0, 0},
        {"right of the placement", 1.0000001, 0, 0},
        {"below the placement", 0, 1.0000001, 0},
        {"not a number", NAN, 0, 0},
        {"infinite", 0, INFINITY, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SampleSource(source, placement, c.sx, c.sy), c.expected) << c.name;
    // Both sampled points lie exactly on the collapsed placement, at its start on the flat axis
    // and inside it on the other. A range test alone would let them through to a division by 0, so
    // the empty size has to give 0 by itself.
    EXPECT_EQ(SampleSource(source, {-1, -1, 0, 2}, -1, 0), 0u) << "width 0";
    EXPECT_EQ(SampleSource(source, {-1, -1, 2, 0}, 0, -1), 0u) << "height 0";
    EXPECT_EQ(SampleSource(Bitmap(), placement, 0, 0), 0u) << "no source";
    // With a single pixel there is no neighbour to mix with, and a point anywhere inside the
    // placement gives that pixel's colour unchanged.
    Bitmap one(1, 1);
    one.SetPixel(0, 0, 0x80FF00FF);
    EXPECT_EQ(SampleSource(one, placement, 0.3, -0.2), 0x80FF00FFu) << "1 x 1 source";
}

void Bake(const TOBJStates& model, const Bitmap& source, std::vector<TTxClass>& textures, const TProjectionBakeSettings& s)
{
    // The control is local and its recorded progress is dropped; tests that look at progress or
    // cancel a bake call RunProjectionBake themselves.
    RecordingControl control;
    RunProjectionBake(model, source, textures, s, control);
}

// The sphere's point under texel (tx, ty): u = a / 32 around the axis, v = b / 32 from the top.
TDbl3D SpherePoint(int tx, int ty, int N)
{
    // Dividing by N - 1 puts the first and last texel on the ends of the range: for N = 64, tx 0
    // and tx 63 are the same meridian, ty 0 is the pole at z = 1 and ty 63 the one at z = -1. N
    // must be above 1.
    const double phi = 2 * std::numbers::pi * tx / (N - 1);
    const double theta = std::numbers::pi * ty / (N - 1);
    return {std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)};
}

TEST(ProjectionBake, SphereFromTheFront)
{
    constexpr int N = 64;
    const TOBJStates sphere = SphereModel();
    const Bitmap source = TwoColourSource(64, 64, Red, Blue);
    for (int bakeType : {0, 1}) {
        SCOPED_TRACE(bakeType == 0 ? "Sunrays" : "X-ray");
        std::vector<TTxClass> textures = Textures(1, N, Old);
        Bake(sphere, source, textures, ProjectionSettings(0, bakeType, N, 64));
        const TTxLayer& layer = textures[0].Tx[0];
        const Bitmap& layerBmp = *textures[0].LayerPixels(0);
        EXPECT_TRUE(layer.isVisible);
        int front = 0, back = 0;
        for (int ty = 0; ty < N; ++ty)
            for (int tx = 0; tx < N; ++tx) {
                const TDbl3D p = SpherePoint(tx, ty, N);
                // Leaves out the surroundings of the poles and a band around x = 0, where the two
                // colours meet, so that each texel checked has one plain expected colour.
                if (std::hypot(p.x, p.y) < 0.8 || std::abs(p.x) < 0.4)
                    continue;
                const TAlphaColor c = layerBmp.Pixel(tx, ty);
                // Seen from the front the source's left half lies on x < 0; through the
                // model the back shows it mirrored as seen from behind.
                const TAlphaColor expected = p.x < 0 ? Red : Blue;
                // The front viewer looks from negative y. The texels between -0.3 and 0.45, around
                // the outline seen from there, are not checked, since which of them count as lit
                // depends on fine detail of the depth test.
                if (p.y < -0.3) {
                    EXPECT_EQ(c, expected) << tx << "," << ty;
                    ++front;
                } else if (p.y > 0.45) {
                    // "Sunrays" has to leave the far side at 0, not at Old: the layer is cleared
                    // and not merely painted over. "X-ray" gives it the colour found at the same x
                    // as on the front.
                    EXPECT_EQ(c, bakeType == 1 ? expected : 0u) << tx << "," << ty;
                    ++back;
                }
            }
        // Guards against limits that skip so many texels that the checks above prove nothing.
        EXPECT_GT(front, 200);
        EXPECT_GT(back, 200);
        // The other layers are untouched.
        EXPECT_EQ(textures[0].LayerPixels(1)->Pixel(5, 5), Old);
        EXPECT_FALSE(textures[0].Tx[1].isVisible);
    }
}

TEST(ProjectionBake, PlacementsAndTransparentSources)
{
    constexpr int N = 64;
    const TOBJStates sphere = SphereModel();
    // Its alpha is 0x64, 100 of 255. The layer must take exactly this value, neither made opaque
    // nor blended with what it held before.
    constexpr TAlphaColor Faint = 0x64112233;
    struct Case {
        const char* name;
        Bitmap source;
        TSoRect placement;
        TAlphaColor left, right; // expected on the front, x < -0.6 and x > 0.5
    } cases[] = {
        {"a transparent half paints nothing, a faint one as sampled", TwoColourSource(8, 8, 0x00FF0000, Faint), {}, 0, Faint},
        {"a placement over the left half only", TwoColourSource(8, 8, Red, Red), {-1, -1, 1, 2}, Red, 0},
        {"no source leaves the layer clear", Bitmap(), {}, 0, 0},
        {"a placement of width 0", TwoColourSource(8, 8, Red, Red), {-1, -1, 0, 2}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The layers start opaque, so a 0 found afterwards was put there by the bake.
        std::vector<TTxClass> textures = Textures(1, N, Old);
        Bake(sphere, c.source, textures, ProjectionSettings(0, 0, N, 64, c.placement));
        const TTxLayer& layer = textures[0].Tx[0];
        const Bitmap& layerBmp = *textures[0].LayerPixels(0);
        // The layer is switched on even when the bake paints nothing on it.
        EXPECT_TRUE(layer.isVisible);
        for (int ty = 0; ty < N; ++ty)
            for (int tx = 0; tx < N; ++tx) {
                const TDbl3D p = SpherePoint(tx, ty, N);
                if (p.y > -0.3 || std::hypot(p.x, p.y) < 0.8)
                    continue;
                // Eight pixels over a width of 2 lie 2/7 apart, so the two halves of a source mix
                // only between x of about -0.14 and 0.14. The narrow placement ends at x = 0. Both
                // limits, -0.6 and 0.5, keep well away from either.
                if (p.x < -0.6) {
                    ASSERT_EQ(layerBmp.Pixel(tx, ty), c.left) << tx << "," << ty;
                }
                if (p.x > 0.5) {
                    ASSERT_EQ(layerBmp.Pixel(tx, ty), c.right) << tx << "," << ty;
                }
            }
        // Where nothing may be painted the whole bitmap is checked, with the poles, the outline
        // and the far side that the loop above passes over.
        if (c.left == 0 && c.right == 0) {
            for (TAlphaColor pixel : layerBmp.Pixels())
                ASSERT_EQ(pixel, 0u);
        }
    }
}

// A quad facing the front viewer at y = -0.5 over x0..x1, z -1..1, with u0..u1 across.
std::vector<TObjFace> FrontQuad(double x0, double x1, double u0, double u1)
{
    // The second face starts at the opposite corner, which gives both the same winding and so the
    // same facing. Exchanging two points of one of them would turn it away from the viewer. The
    // top, z = 1, has v = 0.
    return {Face({x0, -0.5, -1}, {x1, -0.5, -1}, {x0, -0.5, 1}, {u0, 1}, {u1, 1}, {u0, 0}),
            Face({x1, -0.5, 1}, {x0, -0.5, 1}, {x1, -0.5, -1}, {u1, 0}, {u0, 0}, {u1, 1})};
}

TEST(ProjectionBake, EachObjectPaintsOnlyItsOwnTexels)
{
    constexpr int N = 64;
    // Both quads stand in the same place on the model, and their texture ranges overlap between u
    // 0.25 and 0.5. With 64 texels the first covers columns up to about 31 and the second those
    // from about 16. Columns 20 and 25 are in both ranges, 40 only in the second and 10 only in
    // the first, so paint that strays into the other object's texture shows.
    const TOBJStates model = ModelWithFaceNormals({Object(FrontQuad(-1, 1, 0, 0.5)), Object(FrontQuad(-1, 1, 0.25, 1))});
    std::vector<TTxClass> textures = Textures(2, N, Old);
    Bake(model, TwoColourSource(8, 8, Red, Red), textures, ProjectionSettings(0, 0, N, 32));
    for (int ty = 2; ty < N - 2; ++ty) {
        EXPECT_EQ(textures[0].LayerPixels(0)->Pixel(20, ty), Red);
        EXPECT_EQ(textures[0].LayerPixels(0)->Pixel(40, ty), 0u);
        EXPECT_EQ(textures[1].LayerPixels(0)->Pixel(10, ty), 0u);
        EXPECT_EQ(textures[1].LayerPixels(0)->Pixel(25, ty), Red);
    }
}

// Each object is told once, in order, when its layer is what the bake leaves: a save may
// start from it while the later objects are painted.
TEST(ProjectionBake, EachObjectIsToldOfOnceItsLayerIsFinal)
{
    constexpr int N = 64;
    const TOBJStates model = ModelWithFaceNormals({Object(FrontQuad(-1, 1, 0, 0.5)), Object(FrontQuad(-1, 1, 0.25, 1))});
    const Bitmap source = TwoColourSource(8, 8, Red, Blue);
    for (int bakeType : {0, 1}) {
        SCOPED_TRACE(bakeType);
        std::vector<TTxClass> textures = Textures(2, N, Old);
        std::vector<std::size_t> told;
        std::vector<Bitmap> seen;
        // The null pointer stands where masks made beforehand could be passed; without them the
        // worker goes through all stages itself.
        TVELURAAeraWorker worker(model, source, textures, ProjectionSettings(0, bakeType, N, 32), nullptr,
                                 [&](std::size_t object) {
                                     told.push_back(object);
                                     // Copies the layer at the moment of the call. Comparing the
                                     // copy with the layer after the run shows that nothing wrote
                                     // to it once the object was reported.
                                     seen.push_back(*textures[object].LayerPixels(0));
                                 });
        worker.RunHere();
        ASSERT_EQ(told, (std::vector<std::size_t>{0, 1}));
        for (std::size_t k = 0; k < 2; ++k)
            EXPECT_EQ(seen[k], *textures[k].LayerPixels(0));
    }
}

TEST(ProjectionBake, TheLaterFaceWinsASharedEdge)
{
    constexpr int N = 64;
    // Two faces share their diagonal in texture space but lie apart on the model: the first
    // under the source's red half, the second under its blue half.
    const TObjFace left = Face({-1, -0.5, -1}, {-0.2, -0.5, -1}, {-1, -0.5, 1}, {0, 1}, {1, 1}, {0, 0});
    const TObjFace right = Face({1, -0.5, 1}, {0.2, -0.5, 1}, {1, -0.5, -1}, {1, 0}, {0, 0}, {1, 1});
    const Bitmap source = TwoColourSource(64, 64, Red, Blue);
    for (int bakeType : {0, 1})
        for (bool leftFirst : {true, false}) {
            SCOPED_TRACE(std::to_string(bakeType) + (leftFirst ? " left first" : " right first"));
            const TOBJStates model = ModelWithFaceNormals({Object(leftFirst ? std::vector{left, right} : std::vector{right, left})});
            // Counts how many faces reach each texel, using the literal walk and not the bake's
            // own. A count of 2 marks the shared diagonal.
            std::vector<int> covered(N * N, 0);
            for (const TObjFace& face : model.CS[0].f)
                LiteralTexelWalk(face.t, model.CS[0].UVProf, N, [&](int tx, int ty, double, double, double) { ++covered[ty * N + tx]; });
            std::vector<TTxClass> textures = Textures(1, N, Old);
            Bake(model, source, textures, ProjectionSettings(0, bakeType, N, 32));
            int shared = 0;
            for (int t = 0; t < N * N; ++t)
                if (covered[t] == 2) {
                    ++shared;
                    // With left first, right is painted last and its blue has to stay; the other
                    // order leaves red. The result follows the order of the faces in the object,
                    // so work split among threads must keep it.
                    EXPECT_EQ(textures[0].LayerPixels(0)->Pixels()[t], leftFirst ? Blue : Red) << t;
                }
            // The diagonal crosses the whole texture, so at least half of its 64 rows must give a
            // shared texel, or the comparison would have tested next to nothing.
            EXPECT_GT(shared, N / 2);
        }
}

struct CancelCase {
    const char* name;
    int bakeType;
    float stopAbove;            // progress past which the control asks to stop
    bool firstObjectFinished;   // object 0 holds its new layer
    bool secondObjectTouched;   // object 1's layer had its alpha cleared
};

TEST(ProjectionBake, CancellationLeavesWhatEachStageReached)
{
    constexpr int N = 32;
    const TOBJStates sphere = SphereModel();
    const TOBJStates model = ModelWithFaceNormals({sphere.CS[0], sphere.CS[0]});
    const Bitmap source = TwoColourSource(16, 16, Red, Blue);
    // Progress counts 100 for each object in each stage. With two objects "Sunrays" spends 0 to
    // 200 on the depth map, 200 to 300 on the texels of object 0 and 300 to 400 on those of object
    // 1. "X-ray" has no depth map, so its objects take 0 to 100 and 100 to 200. Each stopAbove is
    // therefore the start of the stretch named, or just inside it.
    const CancelCase cases[] = {
        {"during the depth map", 0, 10, false, false},
        {"in the texel pass of object 0", 0, 200, false, false},
        {"in the texel pass of object 1", 0, 300, true, true},
        {"X-ray, in the texel pass of object 0", 1, 0, false, false},
        {"X-ray, in the texel pass of object 1", 1, 100, true, true},
    };
    for (const CancelCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TTxClass> whole = Textures(2, N, Old);
        Bake(model, source, whole, ProjectionSettings(0, c.bakeType, N, 32));
        std::vector<TTxClass> textures = Textures(2, N, Old);
        RecordingControl control(c.stopAbove);
        RunProjectionBake(model, source, textures, ProjectionSettings(0, c.bakeType, N, 32), control);
        // The last progress must stay below the maximum, which shows that the stop really came
        // before the end.
        EXPECT_LT(control.Values().back(), 100.0f * (c.bakeType == 1 ? 2 : 4));
        // Object 0 is visible and has lost its alpha even after a stop in the depth map. Its
        // colours stay: 0xFF123456 becomes 0x00123456. New pixels appear only once the object is
        // finished, so a stop within its texel pass shows no half-painted layer.
        const TTxLayer& first = textures[0].Tx[0];
        EXPECT_TRUE(first.isVisible);
        if (c.firstObjectFinished)
            EXPECT_EQ(*textures[0].LayerPixels(0), *whole[0].LayerPixels(0));
        else
            for (TAlphaColor p : textures[0].LayerPixels(0)->Pixels())
                ASSERT_EQ(p, Old & 0x00FFFFFF);
        const TTxLayer& second = textures[1].Tx[0];
        EXPECT_EQ(second.isVisible, c.secondObjectTouched);
        // Object 1 is either exactly as before or wholly cleared of alpha, and is switched on only
        // in the second case.
        for (TAlphaColor p : textures[1].LayerPixels(0)->Pixels())
            ASSERT_EQ(p, c.secondObjectTouched ? Old & 0x00FFFFFF : Old);
    }
}

TEST(ProjectionBake, ProgressRunsStageByStageToTheMaximum)
{
    const TOBJStates sphere = SphereModel();
    // The last object has no faces, yet it must take its share of the progress, or the bar would
    // stop short of the maximum.
    const TOBJStates model = ModelWithFaceNormals({sphere.CS[0], RandomTriangles(3, 100, 0, 1), TOBJState{}});
    for (int bakeType : {0, 1}) {
        SCOPED_TRACE(bakeType);
        std::vector<TTxClass> textures = Textures(3, 16, Old);
        RecordingControl control;
        RunProjectionBake(model, TwoColourSource(4, 4, Red, Blue), textures, ProjectionSettings(2, bakeType, 16, 16), control);
        const std::vector<float>& v = control.Values();
        for (std::size_t k = 1; k < v.size(); ++k)
            EXPECT_LE(v[k - 1], v[k]);
        // Three objects at 100 each make 300 for the single pass of "X-ray", and 600 for "Sunrays"
        // with its depth map before the texels.
        const int max = ProjectionBakeMaxStatus(model, bakeType);
        EXPECT_EQ(max, bakeType == 1 ? 300 : 600);
        EXPECT_EQ(v.back(), static_cast<float>(max));
        // The depth map ends with the bar half full; object 0 of the texel pass ends a third on.
        EXPECT_TRUE(std::count(v.begin(), v.end(), bakeType == 1 ? 100.0f : 300.0f));
        // For "Sunrays" 300 is the end of the depth map, so object 0 of the texel pass ends at
        // 400.
        if (bakeType == 0) {
            EXPECT_TRUE(std::count(v.begin(), v.end(), 400.0f));
        }
    }
}

TEST(ProjectionBake, SameBytesAsTheLiteralBakeOnAnyNumberOfThreads)
{
    TOBJState wrapped = RandomTriangles(11, 250, -0.4, 1.6);
    wrapped.UVProf = {1.3, 0.8, 0.1, -0.2};
    TOBJStates sphere = SphereModel();
    const TOBJStates models[] = {sphere, ModelWithFaceNormals({wrapped, RandomTriangles(12, 200, 0, 1)})};
    Bitmap source(37, 23);
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x)
            source.SetPixel(x, y, MakeColor(static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(y * 11),
                                            static_cast<std::uint8_t>(x * y), static_cast<std::uint8_t>((x + y) % 5 == 0 ? 0 : 200 + x)));
    // Reaches from -0.8 to 0.9 across and from -1.1 to 0.8 down, so parts of a model spanning -1
    // to 1 fall outside it and have to stay unpainted.
    const TSoRect placement{-0.8, -1.1, 1.7, 1.9};
    for (const TOBJStates& model : models)
        for (int side : {0, 1, 2, 5})
            for (int bakeType : {0, 1}) {
                SCOPED_TRACE("side " + std::to_string(side) + " type " + std::to_string(bakeType));
                const TProjectionBakeSettings s = ProjectionSettings(side, bakeType, 48, 24, placement);
                std::vector<TTxClass> literal = Textures(model.CS.size(), 48, Old);
                // The oracle runs once for each combination; each thread mode then starts from
                // fresh textures, so no mode can pass on the result of another.
                LiteralProjectionBake(model, source, literal, s);
                ForEachThreadMode([&] {
                    std::vector<TTxClass> textures = Textures(model.CS.size(), 48, Old);
                    Bake(model, source, textures, s);
                    // All layers are compared, not only the baked side's, so a write to a wrong
                    // layer or a wrongly switched visibility is found too.
                    for (std::size_t i = 0; i < textures.size(); ++i)
                        for (int l = 0; l < TxLayerCount; ++l) {
                            ASSERT_EQ(textures[i].LayerCopy(l), literal[i].LayerCopy(l)) << "object " << i << " layer " << l;
                            ASSERT_EQ(textures[i].Tx[l].isVisible, literal[i].Tx[l].isVisible);
                        }
                });
            }
}

TEST(AeraWorker, RunsOnItsThreadAndStopsWhenAsked)
{
    const TOBJStates sphere = SphereModel();
    const Bitmap source = TwoColourSource(16, 16, Red, Blue);
    const TProjectionBakeSettings s = ProjectionSettings(0, 0, 32, 32);

    std::vector<TTxClass> here = Textures(1, 32, Old);
    TVELURAAeraWorker inline_(sphere, source, here, s);
    EXPECT_EQ(inline_.MaxStatus(), 200);
    // A worker counts as running from its construction, before anything has started it, and stops
    // counting only when its run ends. Waiting on IsRunning() makes sense only after Start().
    EXPECT_TRUE(inline_.IsRunning());
    inline_.RunHere();
    EXPECT_FALSE(inline_.IsRunning());
    EXPECT_EQ(inline_.GetProgress(), 1.0f);

    std::vector<TTxClass> threaded = Textures(1, 32, Old);
    {
        TVELURAAeraWorker worker(sphere, source, threaded, s);
        worker.Start();
        // The time limit turns a worker that does not finish into a failed expectation instead of
        // an endless loop.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (worker.IsRunning() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_FALSE(worker.IsRunning());
        EXPECT_EQ(worker.GetProgress(), 1.0f);
    }
    // Read after the block has destroyed the worker, so its thread can no longer be writing to the
    // texture.
    EXPECT_EQ(*threaded[0].LayerPixels(0), *here[0].LayerPixels(0));

    // Given the masks made beforehand: the same layer, the progress from half way to the end.
    {
        RecordingControl control;
        // The masks come from the same model and settings as the bake they are given to; the layer
        // can match the one above only because of that.
        const TTexelMasks masks = ProjectionMasks(sphere, s, control);
        std::vector<TTxClass> prepared = Textures(1, 32, Old);
        TVELURAAeraWorker worker(sphere, source, prepared, s, &masks);
        worker.RunHere();
        EXPECT_EQ(worker.GetProgress(), 1.0f);
        EXPECT_EQ(*prepared[0].LayerPixels(0), *here[0].LayerPixels(0));
    }

    // Terminated before it starts: every stage returns at its first face.
    std::vector<TTxClass> stopped = Textures(1, 32, Old);
    TVELURAAeraWorker early(sphere, source, stopped, ProjectionSettings(0, 1, 32, 32));
    EXPECT_EQ(early.MaxStatus(), 100);
    // Stopping before Start() does not prevent the run: the thread still starts, clears the
    // layer's alpha and ends without painting. That is why the loop below sees IsRunning() turn
    // false while the progress stays at 0.
    early.Terminate();
    EXPECT_TRUE(early.Terminated());
    early.Start();
    while (early.IsRunning())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(early.GetProgress(), 0.0f);
    EXPECT_EQ(stopped[0].LayerPixels(0)->Pixel(3, 3), Old & 0x00FFFFFF);

    // Freed while it runs: the destructor stops it and waits.
    std::vector<TTxClass> freed = Textures(1, 256, Old);
    {
        // The larger sizes are there to keep the bake busy when the block ends. The texture is
        // declared outside the block and so outlives the worker that writes to it.
        TVELURAAeraWorker running(sphere, source, freed, ProjectionSettings(0, 0, 256, 512));
        running.Start();
    }
    // There is no result to compare, as how far the bake came depends on timing. Getting here
    // without a hang or a crash is the test.
    SUCCEED();
}

} // namespace
} // namespace velura
