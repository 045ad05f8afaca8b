// The shadow bake: the lighting models at their edges, the occlusion and shading passes and
// the whole bake against the literal oracles on one thread and on all, the geometry the maps
// must show, the progress and the stop in every stage, and hostile values.
#include "bake/shadow_bake.h"

#include "bake/ambient_occlusion.h"
#include "bake/depth_map.h"
#include "bake/lighting_models.h"
#include "bake/shade_texels.h"
#include "bake/visibility.h"
#include "bake/support/bake_fixtures.h"
#include "bake/support/literal_depth_map.h"
#include "bake/support/literal_shadow_bake.h"
#include "support/model_builders.h"
#include "support/thread_modes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string>

namespace velura {
namespace {

using namespace velura::test;

// Checks the shadow bake from its single formulas up to whole runs. A test fills one
// LiteralShadeSettings, which goes unchanged to the oracle LiteralShadowBake and through
// SettingsOf to RunShadowBake, and ShadowLayerDifference then compares the layer written into the
// textures with the oracle's pixels. The tests of single stages build the chain by hand in a fixed
// order: depth normals, a view from the light's angles, the depth map, then texel maps filled with
// UnsetTexel before the visibility or occlusion pass writes into them. RecordingControl collects
// the progress values and can also ask for a stop.
constexpr TDbl3D Up{0, 1, 0}; // the start position's light and eye: from -y toward the model

// Feeds the bake and the oracle from one set of numbers. A setting that exists on both sides must
// be copied here, or the bake would run on its own default while the oracle uses the test's value,
// and the comparison would blame the wrong code.
TShadowBakeSettings SettingsOf(const LiteralShadeSettings& s)
{
    TShadowBakeSettings b;
    // Filled by position, so the order Ka, Kd, Ks, Kp must match the order of the members in K.
    b.Shade.K = {s.Ka, s.Kd, s.Ks, s.Kp};
    b.Shade.ShadingType = s.ShadingType;
    b.Shade.LightingType = s.LightingType;
    b.Shade.SelfShadow = s.SelfShadow;
    b.Shade.AOValue = s.AOValue;
    b.Shade.TxWidth = s.TxWidth;
    b.AOWidth = s.AOWidth;
    b.AOParticle = s.AOParticle;
    b.dpWidth = s.dpWidth;
    b.Seed = s.Seed;
    return b;
}

// "" when layer 6 of every texture holds exactly the expected pixels.
std::string ShadowLayerDifference(const std::vector<TTxClass>& textures, const std::vector<std::vector<TAlphaColor>>& expected,
                                  int N)
{
    // Runs over the expected objects, not the textures, so a caller may pass a shorter list to
    // check just the first objects. There must be at least as many textures as expected entries.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Bitmap layer = textures[i].LayerCopy(ShadowLayer);
        if (!textures[i].Tx[ShadowLayer].isVisible)
            return "object " + std::to_string(i) + " invisible";
        // The expected pixels lie row by row: with N = 32, pixel (3, 2) is entry 2 * 32 + 3 = 67.
        // The first difference ends the search, so a failure names one pixel and not thousands.
        for (int y = 0; y < N; ++y)
            for (int x = 0; x < N; ++x)
                if (layer.Pixel(x, y) != expected[i][static_cast<std::size_t>(y * N + x)])
                    return "object " + std::to_string(i) + " pixel " + std::to_string(x) + "," + std::to_string(y);
    }
    return "";
}

// ---- lighting models ------------------------------------------------------------------------

TEST(LightingModels, EdgesOfEachModel)
{
    const TShadeValues k; // 0.9, 0.3, 0.1, 0
    const TDbl3D N{0, 1, 0};
    // The cosine of 45 degrees: N.H when the light lies along x and the eye along the normal.
    const double s2 = 1 / std::sqrt(2.0);
    // One row is a call and its expected result: f is the light factor handed to the model, d and
    // s the diffuse and specular parts it must return. The diffuse part is not yet clamped here:
    // Ka + Kd * 1 = 0.9 + 0.3 = 1.2. In the last row f = 0.5 leaves the Phong-Blinn specular
    // whole, 0.1 * (1/sqrt2)^2 = 0.05, and d stays at 0.9 because L.N = 0.
    struct Case {
        const char* name;
        TLightingFunction fn;
        TShadeValues k;
        double f;
        TDbl3D L, E;
        double d, s;
    } cases[] = {
        {"Lambert L.N = 1", &LightLambert, k, 1, {0, 1, 0}, {0, 1, 0}, 1.2, 0},
        {"Lambert L.N < 0", &LightLambert, k, 1, {0, -1, 0}, {0, 1, 0}, 0.9, 0},
        {"Lambert L.N = 0", &LightLambert, k, 1, {1, 0, 0}, {0, 1, 0}, 0.9, 0},
        {"Lambert in shadow", &LightLambert, k, 0, {0, 1, 0}, {0, 1, 0}, 0.9, 0},
        {"Phong-Blinn Kp 0 anywhere", &LightPhongBlinn, k, 1, {0, -1, 0}, {0, -1, 0}, 0.9, 0.1},
        {"Phong-Blinn Kp 50 N.H = 1", &LightPhongBlinn, {0.9, 0.3, 0.1, 50}, 1, {0, 1, 0}, {0, 1, 0}, 1.2, 0.1},
        {"Phong-Blinn Kp 2 N.H = 1/sqrt2", &LightPhongBlinn, {0.9, 0.3, 0.1, 2}, 0.5, {1, 0, 0}, {0, 1, 0}, 0.9,
         0.1 * std::pow(s2 * 1, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The models take the halfway vector from their caller, so it is built here from L + E. In
        // the row with the light turned away that sum is zero, which does no harm because the
        // expected Lambert result does not depend on H.
        const TDbl3D H = NormalizeDbl3D({c.L.x + c.E.x, c.L.y + c.E.y, c.L.z + c.E.z});
        const TLightValue v = c.fn(c.k, c.f, c.L, N, c.E, H);
        EXPECT_NEAR(v.d, c.d, 1e-12);
        EXPECT_NEAR(v.s, c.s, 1e-12);
    }
}

TEST(LightingModels, LambertFullyLitIsTransparentAndTurnedAwayIsAmbientBlack)
{
    // The default values give d = 0.9 + 0.3 = 1.2, more than full light. Alpha must still be
    // exactly 0 and not -0.2, so this also covers the upper clamp.
    const TShadePair lit = ShadeOf(LightLambert({}, 1, Up, Up, Up, Up));
    EXPECT_EQ(lit.alpha, 0);
    EXPECT_EQ(lit.grey, 0);
    // With L.N = -1 only the ambient 0.9 is left, so the layer darkens by 1 - 0.9 = 0.1.
    const TShadePair away = ShadeOf(LightLambert({}, 1, {0, -1, 0}, Up, Up, Up));
    EXPECT_NEAR(away.alpha, 0.1, 1e-15);
    EXPECT_EQ(away.grey, 0);
}

TEST(LightingModels, OrenNayarWithNormalLightAndEyeAlignedIsAClampedToAtMost095)
{
    // Kd acts as the roughness here. For 0.3, s2 = 0.09 and A = 1 - 0.5 * 0.09 / 0.42 = 0.893, so
    // d = 0.2 + 0.8 * 0.893 = 0.914. For 0, A would be 1 and the limit of 0.95 takes over, giving
    // d = 0.96. Both sides of the clamp are thus covered.
    for (double Kd : {0.0, 0.3, 1.0}) {
        const double s2 = Kd * Kd;
        const double A = 1 - 0.5 * s2 / (s2 + 0.33);
        const TLightValue v = LightOrenNayar({0.2, Kd, 0.1, 0}, 1, Up, Up, Up, Up);
        EXPECT_DOUBLE_EQ(v.d, 0.2 + 0.8 * std::min(A, 0.95)) << Kd;
        EXPECT_DOUBLE_EQ(v.s, 0.1);
    }
    // Turned away: cL = 1 by the absolute value, but f = 0 leaves only the ambient term; a
    // grazing light gives g = 0 raised to 0.05.
    EXPECT_DOUBLE_EQ(LightOrenNayar({0.2, 0.3, 0, 0}, 0, Up, Up, Up, Up).d, 0.2);
    EXPECT_DOUBLE_EQ(LightOrenNayar({0.2, 0.3, 0, 0}, 1, {1, 0, 0}, Up, Up, Up).d, 0.2 + 0.8 * 0.05);
}

TEST(LightingModels, CookTorranceDegenerateHalfwayAndFresnelAndBeckmann)
{
    // At N.H = 0 the Beckmann formula would divide by zero, and the function must return 1
    // instead. At N.H = 1 the exponential is 1 and 1 / (4 * 0.35^2) = 1 / 0.49 = 2.04 is left.
    EXPECT_EQ(Beckmann(0.35, 0), 1);
    EXPECT_NEAR(Beckmann(0.35, 1), 1 / (4 * 0.35 * 0.35), 1e-12);
    // c = 1: g = 20, F = 1/2 (19/21)^2 (1 + (20/20)^2) = (19/21)^2.
    EXPECT_NEAR(Fresnel(20, 1), (19.0 / 21) * (19.0 / 21), 1e-12);

    // N.H = 0: L and E opposite about N... here L = -E makes H zero, so N.H = 0 and E.H = 0.
    const TDbl3D L{1, 0, 0};
    const TDbl3D E{-1, 0, 0};
    const TDbl3D H = NormalizeDbl3D({L.x + E.x, L.y + E.y, L.z + E.z});
    // The case rests on the zero sum L + E coming out of NormalizeDbl3D with a dot product of 0.
    // If that changed, the checks below would test something else, so the test ends here.
    ASSERT_EQ(DotDbl3D(Up, H), 0);
    const TLightValue zero = LightCookTorrance({}, 1, L, Up, E, H);
    // The specular itself may be undefined at this point, so it is not compared directly. What
    // counts is that ShadeOf gives the same alpha as for a specular of exactly 1.
    EXPECT_EQ(ShadeOf(zero).alpha, ShadeOf({zero.d, 1}).alpha) << "an undefined specular becomes 1";
    // N.H = 0 with E.H != 0: D = 1 and G = 0, so s = 0 (not undefined).
    const TDbl3D H2{1, 0, 0};
    // H2 is chosen by hand and is not the real halfway vector of L and E. It is at a right angle
    // to the normal while E.H = 0.707, which separates this case from the one above, where both
    // products are 0.
    const TLightValue v = LightCookTorrance({}, 1, {1, 0, 0}, Up, NormalizeDbl3D({1, 1, 0}), H2);
    EXPECT_EQ(v.s, 0);
    // A plain highlight: finite, f scales it.
    const TDbl3D E3 = NormalizeDbl3D({0.2, 1, 0});
    // The light is Up, so E3 + L only adds 1 to y.
    const TDbl3D H3 = NormalizeDbl3D({E3.x, E3.y + 1, 0});
    const TLightValue full = LightCookTorrance({}, 1, Up, Up, E3, H3);
    const TLightValue half = LightCookTorrance({}, 0.5, Up, Up, E3, H3);
    // Without a highlight above 0 the next check would pass as 0 * 2 == 0 and say nothing about
    // the scaling.
    ASSERT_GT(full.s, 0);
    EXPECT_DOUBLE_EQ(half.s * 2, full.s);
}

TEST(LightingModels, ClampsTurnUndefinedValuesIntoOne)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Undefined on both sides gives full alpha and a middle grey. The next lines take the two
    // inputs apart: with d = 1 an infinite specular gives grey 1, and d = -inf without specular
    // gives alpha 1. The last one overshoots both ranges, d = 2 and s = -3, and must end at alpha
    // 0.
    EXPECT_EQ(ShadeOf({nan, nan}).alpha, 1);
    EXPECT_EQ(ShadeOf({nan, nan}).grey, 0.5);
    EXPECT_EQ(ShadeOf({1, inf}).grey, 1);
    EXPECT_EQ(ShadeOf({-inf, 0}).alpha, 1);
    EXPECT_EQ(ShadeOf({2, -3}).alpha, 0);
}

TEST(LightFactor, SelfShadowPercentOnAHiddenTexel)
{
    // The first argument is 0 for a hidden texel and the third says how much of that shadow
    // counts: 100 percent takes the light away, 50 leaves half, 0 leaves it whole. With the fourth
    // argument at 0 the second has no effect, as it is 0 in the third call and the result is still
    // 1. The last call turns to occlusion alone: fully visible, 0.25 open, both at 100 percent,
    // gives 0.25.
    EXPECT_EQ(LightFactor(0, 0, 100, 0), 0);
    EXPECT_EQ(LightFactor(0, 0, 50, 0), 0.5);
    EXPECT_EQ(LightFactor(0, 0, 0, 0), 1);
    EXPECT_EQ(LightFactor(1, 0.25, 100, 100), 0.25);
}

// ---- against the oracles ------------------------------------------------------------------

struct Combo {
    // The order of the members is the order of the numbers in Combos.
    int shading, lighting, selfShadow, aoValue;
};
// The rows cover lighting types 0 to 3, shading types 0 to 2, and the ways to combine the two
// percentages: shadow alone, occlusion alone, both, and neither. The last row matters because with
// both at 0 the bake skips the depth map.
constexpr Combo Combos[] = {{2, 1, 100, 0}, {0, 0, 50, 0}, {1, 2, 100, 100}, {2, 3, 0, 60}, {0, 3, 100, 100}, {2, 1, 0, 0}};

TEST(ShadowBake, MatchesLiteralOnOneThreadAndAll)
{
    const TDbl3D light = NormalizeDbl3D({0.3, 0.8, -0.5});
    const TDbl3D eye{-0.1, 1, 0.2};
    for (const auto& [name, model] : Models())
        for (const Combo& c : Combos) {
            SCOPED_TRACE(std::string(name) + " shading " + std::to_string(c.shading) + " lighting " +
                         std::to_string(c.lighting) + " shadow " + std::to_string(c.selfShadow) + " ao " +
                         std::to_string(c.aoValue));
            LiteralShadeSettings s;
            s.ShadingType = c.shading;
            s.LightingType = c.lighting;
            s.SelfShadow = c.selfShadow;
            s.AOValue = c.aoValue;
            // An exponent of 0 would make the Phong-Blinn highlight constant, as the table of
            // edges shows, and then a wrong N.H could not be noticed.
            s.Kp = 3;
            s.TxWidth = 32;
            s.dpWidth = 16;
            s.AOParticle = 4;
            s.Seed = 77;
            // Computed once, outside the thread modes, so that each mode is held against the same
            // bytes and not just against the other mode.
            const auto expected = LiteralShadowBake(model, light, eye, s);
            // The name model comes from a structured binding, which some compilers do not let a
            // lambda capture implicitly. The init-capture makes a plain reference of it.
            ForEachThreadMode([&, &model = model] {
                // Fresh textures for each mode, filled with a visible colour. A texel the bake
                // failed to write would keep 0xFF123456 and show up as a difference, not pass on
                // the previous mode's result.
                std::vector<TTxClass> textures = Textures(model.CS.size(), s.TxWidth, 0xFF123456);
                RecordingControl control;
                ASSERT_TRUE(RunShadowBake(model, light, eye, textures, SettingsOf(s), control));
                EXPECT_EQ(ShadowLayerDifference(textures, expected, s.TxWidth), "");
                // An exact match: the progress must end on the announced maximum, neither short of
                // it nor past it.
                EXPECT_EQ(control.Status(), static_cast<float>(ShadowBakeMaxStatus(model, SettingsOf(s))));
            });
        }
}

TEST(ShadowBake, ShadingTypesGouraudAndPhongGiveTheSameLayer)
{
    const TOBJStates model = SphereModel();
    auto bake = [&](int shading) {
        LiteralShadeSettings s;
        s.ShadingType = shading;
        s.TxWidth = 64;
        std::vector<TTxClass> textures = Textures(1, 64, 0);
        RecordingControl control;
        RunShadowBake(model, {0.4, 1, 0.1}, Up, textures, SettingsOf(s), control);
        return textures[0].LayerCopy(ShadowLayer);
    };
    const Bitmap gouraud = bake(1);
    EXPECT_TRUE(gouraud == bake(2));
    // Guards the check above: if the shading type were ignored altogether, types 1 and 2 would
    // agree as well, but so would type 0.
    EXPECT_FALSE(gouraud == bake(0));
}

TEST(ShadowBake, SameSeedSameBytesOtherSeedOtherOcclusion)
{
    const TOBJStates model = SphereModel();
    auto bake = [&](std::uint64_t seed) {
        LiteralShadeSettings s;
        // The self-shadow is off and occlusion counts in full, so a change of seed can only show
        // through the occlusion samples. Few particles keep their noise coarse enough to reach the
        // bytes.
        s.SelfShadow = 0;
        s.AOValue = 100;
        s.AOParticle = 2;
        s.TxWidth = 64;
        s.dpWidth = 32;
        s.Seed = seed;
        std::vector<TTxClass> textures = Textures(1, 64, 0);
        RecordingControl control;
        RunShadowBake(model, Up, Up, textures, SettingsOf(s), control);
        return textures[0].LayerCopy(ShadowLayer);
    };
    const auto [one, all] = OnOneThreadAndAll([&] { return bake(5); });
    // The random numbers of a texel must not depend on which thread takes it or in what order, or
    // the two runs would differ.
    EXPECT_TRUE(one == all);
    EXPECT_FALSE(one == bake(6));
}

// ---- what the maps show -------------------------------------------------------------------

TEST(ComputeVisibility, LitSphereHasItsFrontHemisphereLitAndItsBackInShadow)
{
    const TOBJStates model = SphereModel();
    const int N = 128, dp = 64;
    const TDepthNormals normals = ComputeDepthNormals(model, Up);
    const TDepthView view{LightAngles(Up), static_cast<double>(dp), LightDepthHalf(dp)};
    const TDepthMap map = BuildDepthMap(model, normals, view);
    TTxShadowMaps S = NewTexelMaps(1, N);
    FillTexelMaps(S, UnsetTexel);
    ComputeVisibility(model, normals, map, view, S);
    // The texel at each face's centroid: lit on faces well within y < 0, in shadow well
    // within y > 0. Facets a depth cell apart differ by about the tolerance, so a lit texel
    // may take a little shadow from a hidden cell in its smoothing window.
    int front = 0, back = 0;
    double frontSum = 0;
    const TOBJState& object = model.CS[0];
    for (const TObjFace& f : object.f) {
        const double y = (f.v[0].y + f.v[1].y + f.v[2].y) / 3;
        // Leaves out the belt around the sphere where light turns to shadow, since neither
        // expectation below would hold there reliably.
        if (std::fabs(y) < 0.6)
            continue;
        const double u = (f.t[0].u + f.t[1].u + f.t[2].u) / 3;
        const double v = (f.t[0].v + f.t[1].v + f.t[2].v) / 3;
        // Texel centres run from u = 0 at texel 0 to u = 1 at texel N - 1, so u = 0.25 with N =
        // 128 gives 31.75 and texel 32.
        const int tx = static_cast<int>(std::lround(u * (N - 1)));
        const int ty = static_cast<int>(std::lround(v * (N - 1)));
        const double value = S[0](tx, ty);
        if (y < 0) {
            EXPECT_GT(value, 0.5) << tx << "," << ty;
            frontSum += value;
            ++front;
        } else {
            EXPECT_EQ(value, 0) << tx << "," << ty;
            ++back;
        }
    }
    // Single lit texels may fall towards 0.5, but on average they must be nearly full. With no
    // front faces this would be 0 / 0, and the comparison fails on NaN too.
    EXPECT_GT(frontSum / front, 0.9);
    EXPECT_GT(front, 10);
    // Without a minimum count, a sphere with no back faces would pass the loop unchecked.
    EXPECT_GT(back, 10);
}

// A plane facing the light (at y = 0, seen from -y), texture the whole square.
std::vector<TObjFace> PlaneFaces(double y, double lo, double hi, double u0, double u1)
{
    // Two triangles that share the diagonal from (hi, lo) to (lo, hi). Both are wound so that
    // their normal points to -y, towards the light; turning the order of the corners would make
    // the plane face away.
    return {Face({lo, y, lo}, {hi, y, lo}, {lo, y, hi}, {u0, 0}, {u1, 0}, {u0, 1}),
            Face({hi, y, lo}, {hi, y, hi}, {lo, y, hi}, {u1, 0}, {u1, 1}, {u0, 1})};
}

// Runs the stages up to occlusion for light from Up and returns one map per object, where 1 is
// open and 0 fully occluded.
TTxShadowMaps Occlusion(const TOBJStates& model, int N, int dp, int particle)
{
    const TDepthNormals normals = ComputeDepthNormals(model, Up);
    const TDepthView view{LightAngles(Up), static_cast<double>(dp), LightDepthHalf(dp)};
    const TDepthMap map = BuildDepthMap(model, normals, view);
    TTxShadowMaps Q = NewTexelMaps(model.Count, N);
    FillTexelMaps(Q, UnsetTexel);
    RecordingControl control;
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
    // return the maps.
    EXPECT_TRUE(AmbientOcclusionPass(model, map, view, {25, particle, 3}, Q, control));
    return Q;
}

TEST(AmbientOcclusionPass, APlaneAloneIsOpenAndASurfaceCloseAboveOccludesIt)
{
    const int N = 32, dp = 32;
    const TOBJStates alone = ModelWithFaceNormals({Object(PlaneFaces(0, -0.8, 0.8, 0, 1))});
    const TTxShadowMaps open = Occlusion(alone, N, dp, 25);
    for (int x = 0; x < N; ++x)
        for (int y = 0; y < N; ++y)
            ASSERT_EQ(open[0](x, y), 1) << x << "," << y;

    // A lid 0.05 model units nearer the light over the plane's left part (u < 0.5).
    const TOBJStates covered = ModelWithFaceNormals(
        {Object(PlaneFaces(0, -0.8, 0.8, 0, 1)), Object(PlaneFaces(-0.05, -0.8, 0, 0, 1))});
    const TTxShadowMaps Q = Occlusion(covered, N, dp, 25);
    double under = 0, free = 0;
    // Leaves out 4 rows at each edge, so 24 rows are summed and N - 8 is the divisor below. Column
    // 6 is at x = -0.8 + 1.6 * 6 / 31 = -0.49, under the lid, and column 26 at x = 0.54, well
    // clear of it.
    for (int y = 4; y < N - 4; ++y) {
        under += Q[0](6, y);
        free += Q[0](N - 6, y);
    }
    EXPECT_LT(under / (N - 8), 0.75);
    EXPECT_EQ(free / (N - 8), 1);
}

TEST(SampleOcclusion, OneParticleGivesThirds)
{
    const TOBJStates model = SphereModel();
    const int dp = 32;
    const TDepthNormals normals = ComputeDepthNormals(model, Up);
    const TDepthView view{LightAngles(Up), static_cast<double>(dp), LightDepthHalf(dp)};
    const TDepthMap map = BuildDepthMap(model, normals, view);
    EXPECT_EQ(OcclusionSampleCount(1), 3);
    EXPECT_EQ(OcclusionSampleCount(25), 75);
    // Even 0 particles must give one sample, so that an average over the samples has something to
    // divide by.
    EXPECT_EQ(OcclusionSampleCount(0), 1);
    bool sawFraction = false;
    for (std::uint64_t t = 0; t < 400; ++t) {
        TOcclusionRandom random(9, 0, t);
        // Walks a 20 by 20 grid in x and y while z cycles through 47 to 50 in halves, so the
        // points meet the surface at various depths.
        const TDbl3D P{40.0 + static_cast<double>(t % 20), 30.0 + static_cast<double>(t / 20), 47.0 + 0.5 * static_cast<double>(t % 7)};
        const double q = SampleOcclusion(P, map, dp, {100, 1, 9}, random);
        const double thirds = q * 3;
        // Three samples, each open or occluded, allow only 0, 1/3, 2/3 and 1, so three times the
        // result must be a whole number.
        ASSERT_EQ(thirds, std::round(thirds)) << t;
        sawFraction = sawFraction || (q > 0 && q < 1);
    }
    // Results of only 0 and 1 would also pass the check on thirds, so at least one real fraction
    // must turn up.
    EXPECT_TRUE(sawFraction);
    // Outside the map every sample is occluded; over empty cells every sample is open.
    TOcclusionRandom r1(1, 0, 0);
    EXPECT_EQ(SampleOcclusion({-500, 10, 0}, map, dp, {25, 25, 1}, r1), 0);
    TOcclusionRandom r2(1, 0, 0);
    EXPECT_EQ(SampleOcclusion({3, 90, 0}, map, dp, {1, 25, 1}, r2), 1);
}

// ---- progress, stages and the stop ------------------------------------------------------------

TEST(ShadowBake, BothPercentagesZeroBuildNoDepthMapAndCountOnlyTheShading)
{
    const TOBJStates model = Models()[2].second; // two objects
    LiteralShadeSettings s;
    s.SelfShadow = 0;
    s.AOValue = 0;
    s.TxWidth = 32;
    // Progress counts 100 per object and stage: two objects with shading alone make 200. One
    // percent of self-shadow is enough to add the depth map's 200, and one percent of occlusion
    // adds 200 more.
    EXPECT_EQ(ShadowBakeMaxStatus(model, SettingsOf(s)), 200);
    std::vector<TTxClass> textures = Textures(2, 32, 0);
    RecordingControl control;
    RunShadowBake(model, Up, Up, textures, SettingsOf(s), control);
    ASSERT_FALSE(control.Values().empty());
    EXPECT_EQ(control.Values().back(), 200);
    for (float v : control.Values())
        EXPECT_LE(v, 200);
    s.SelfShadow = 1;
    EXPECT_EQ(ShadowBakeMaxStatus(model, SettingsOf(s)), 400);
    s.AOValue = 1;
    EXPECT_EQ(ShadowBakeMaxStatus(model, SettingsOf(s)), 600);
}

TEST(ShadowBake, AStopInEachStageLeavesWhatTheStagesPromise)
{
    const TOBJStates model = Models()[2].second; // two objects: stages end at 200, 400, 600
    LiteralShadeSettings s;
    s.AOValue = 100;
    s.AOParticle = 2;
    s.TxWidth = 32;
    s.dpWidth = 16;
    const auto full = LiteralShadowBake(model, Up, Up, s);
    // Tells the three outcomes apart: a finished object holds the oracle's pixels, an interrupted
    // one is cleared, and one not yet begun still has this colour.
    const TAlphaColor old = 0xFF123456;
    struct Case {
        const char* stage;
        float stopAbove;
        bool objectZeroBaked;
    } cases[] = {{"depth map", 50, false}, {"occlusion", 250, false}, {"shading", 450, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage);
        std::vector<TTxClass> textures = Textures(2, 32, old);
        RecordingControl control(c.stopAbove);
        RunShadowBake(model, Up, Up, textures, SettingsOf(s), control);
        // 100 is the share of one object in one stage, the furthest the progress may run on past
        // the threshold.
        EXPECT_LE(control.Status(), c.stopAbove + 100);
        const Bitmap zero = textures[0].LayerCopy(ShadowLayer);
        EXPECT_TRUE(textures[0].Tx[ShadowLayer].isVisible);
        if (c.objectZeroBaked) {
            // Only the first texture and its expected pixels go in, because the second object is
            // not finished and is checked on its own below.
            EXPECT_EQ(ShadowLayerDifference({textures[0]}, {full[0]}, 32), "");
            EXPECT_TRUE(textures[1].IsCleared(ShadowLayer)) << "the object in progress is cleared";
            EXPECT_TRUE(textures[1].Tx[ShadowLayer].isVisible);
        } else {
            EXPECT_TRUE(textures[0].IsCleared(ShadowLayer)) << "the object in progress is cleared";
            EXPECT_EQ(textures[1].LayerCopy(ShadowLayer).Pixel(3, 3), old) << "later objects unchanged";
        }
    }
}

// ---- hostile values ------------------------------------------------------------------------------

TEST(ShadowBake, HostileGeometryAndSettingsAtBothEndsBakeDefinedPixels)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    TOBJState bad = Object({Face({0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0.1, 0.1}, {0.5, 0.1}, {0.1, 0.5}), // degenerate
                            Face({0, 0.5, 0}, {1, 0.5, 0}, {0, 0.5, 1}, {0.5, 0.5}, {0.9, 0.5}, {0.5, 0.9}),
                            Face({-1, 0, -1}, {1, 0, -1}, {-1, 0, 1}, {0, 0}, {1, 0}, {0, 1})});
    bad.f[1].np = {nan, nan, nan};
    // The undefined value sits in a different component at each corner, so a check of x alone
    // would not catch them.
    bad.f[1].n = {TDbl3D{nan, 0, 0}, TDbl3D{0, nan, 0}, TDbl3D{0, 0, nan}};
    bad.f[2].np = {0, 1, 0};
    bad.c = 3;
    // Copied after the normals were spoiled, so this model has both the undefined normals and an
    // undefined corner.
    TOBJState nanCorner = bad;
    nanCorner.f[1].v[0].x = nan;
    const TOBJStates models[] = {Model({bad}), Model({nanCorner}), Model({Object("empty", {})}), SphereModel()};
    // The light along the plane (parallel to face 2), and along z (no z turn).
    const TDbl3D lights[] = {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}};
    // Both ends of the settings: k goes into Ka, Kd and Ks, percent into self-shadow and
    // occlusion, minimum into the occlusion's width and particles. The first end also takes the
    // path without a depth map.
    struct Ends {
        double k;
        int percent, minimum;
    } ends[] = {{0, 0, 1}, {1, 100, 100}};
    for (const TOBJStates& model : models)
        for (const TDbl3D& light : lights)
            for (const Ends& e : ends)
                for (int lighting = 0; lighting < 4; ++lighting) {
                    LiteralShadeSettings s;
                    s.Ka = s.Kd = s.Ks = e.k;
                    s.Kp = e.k * 50;
                    s.SelfShadow = s.AOValue = e.percent;
                    s.AOWidth = s.AOParticle = e.minimum;
                    s.LightingType = lighting;
                    s.ShadingType = lighting % 3;
                    s.TxWidth = 16;
                    s.dpWidth = 8;
                    std::vector<TTxClass> textures = Textures(model.CS.size(), 16, 0);
                    RecordingControl control;
                    RunShadowBake(model, light, Up, textures, SettingsOf(s), control);
                    // Checked before the skip below, so even the model with the undefined corner
                    // must run through to the end of its progress.
                    EXPECT_EQ(control.Status(), static_cast<float>(ShadowBakeMaxStatus(model, SettingsOf(s))));
                    if (&model == &models[1])
                        continue; // the oracle's cell look-up has no rule for an undefined point
                    // The oracle carries the same clamps: equal bytes show no undefined value
                    // took a path of its own.
                    EXPECT_EQ(ShadowLayerDifference(textures, LiteralShadowBake(model, light, Up, s), 16), "");
                }
}

} // namespace
} // namespace velura
