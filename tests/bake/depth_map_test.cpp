// Depth maps, the texel walk, smoothing and visibility against the literal oracle, with one
// thread and with all of them, and the cases the oracle alone would not make plain.
#include "bake/depth_map.h"

#include "support/bake_models.h"
#include "support/literal_bake.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <bit>
#include <cmath>
#include <numbers>
#include <random>
#include <set>
#include <string>

namespace velura {
namespace {

using namespace velura::test;
constexpr double Pi = std::numbers::pi;

std::string FirstCellDifference(const TDepthMap& map, const LiteralDepthMap& literal)
{
    if (map.Width() != literal.W)
        return "widths " + std::to_string(map.Width()) + " and " + std::to_string(literal.W);
    for (int y = 0; y < literal.W; ++y)
        for (int x = 0; x < literal.W; ++x) {
            const LiteralCell& c = literal.cells[static_cast<std::size_t>(x + y * literal.W)];
            if (std::bit_cast<std::uint64_t>(map.Depth(x, y)) != std::bit_cast<std::uint64_t>(c.Depth) ||
                map.Face(x, y) != c.Face)
                return "cell " + std::to_string(x) + "," + std::to_string(y) + ": face " + std::to_string(map.Face(x, y)) +
                       " vs " + std::to_string(c.Face);
        }
    return "";
}

TEST(SideViews, AnglesTurnEachViewerOntoDepthAxis)
{
    const TDbl3D directions[6] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {0, -1, 0}, {1, 0, 0}, {0, 0, -1}};
    for (int side = 0; side < 6; ++side) {
        SCOPED_TRACE(side);
        EXPECT_EQ(SideViewDirection(side), directions[side]);
        const TViewAngles a = SideAngles(side);
        // The viewer's side of the model lands nearest, on the depth axis.
        const TDbl3D toViewer{-directions[side].x, -directions[side].y, -directions[side].z};
        const TDbl3D p = ToDepthSpace(a.AngleX, a.AngleZ, 1, 1, toViewer);
        EXPECT_NEAR(p.x, 0, 1e-12);
        EXPECT_NEAR(p.y, 0, 1e-12);
        EXPECT_NEAR(p.z, 1, 1e-12);
        // The light from the side's direction sees what the side sees.
        const TViewAngles l = LightAngles(directions[side]);
        const TDbl3D q = ToDepthSpace(l.AngleX, l.AngleZ, 1, 1, toViewer);
        EXPECT_NEAR(q.z, 1, 1e-12);
    }
    EXPECT_EQ(LightAngles({0, 1, 0}), SideAngles(0));
    EXPECT_EQ(SideAngles(0), (TViewAngles{-Pi / 2, 0}));
    EXPECT_EQ(SideAngles(7), (TViewAngles{0, 0}));
    // Scale = Half: the model's x = 1 lands one beyond the last cell.
    EXPECT_EQ(ToDepthSpace(0, 0, 16, 16, {1, 0, 0}).x, 31);
}

struct View {
    const char* name;
    TViewAngles angles;
    TDbl3D D;
};

std::vector<View> Views()
{
    std::vector<View> views;
    for (int side = 0; side < 6; ++side)
        views.push_back({"side", SideAngles(side), SideViewDirection(side)});
    const TDbl3D light = NormalizeDbl3D({0.3, 0.8, -0.5});
    views.push_back({"light", LightAngles(light), light});
    return views;
}

std::vector<std::pair<const char*, TOBJStates>> Models()
{
    std::vector<std::pair<const char*, TOBJStates>> models;
    models.emplace_back("sphere", SphereModel());
    models.emplace_back("random", ModelOf({RandomTriangles(1, 400, -0.2, 1.2)}));
    models.emplace_back("two objects", ModelOf({RandomTriangles(2, 150, 0, 1), RandomTriangles(3, 90, 0.5, 2.5)}));
    return models;
}

TEST(BuildDepthMap, MatchesLiteralOnAnyNumberOfThreads)
{
    for (const auto& [name, model] : Models())
        for (const View& view : Views())
            for (int half : {5, 24}) {
                SCOPED_TRACE(std::string(name) + " " + view.name + " half " + std::to_string(half));
                const TDepthNormals normals = ComputeDepthNormals(model, view.D);
                ASSERT_EQ(normals, LiteralDepthNormals(model, view.D));
                const LiteralDepthMap literal =
                    LiteralBuildDepthMap(model, normals, view.angles.AngleX, view.angles.AngleZ, half, half);
                for (int threads : {1, 0}) {
                    std::unique_ptr<tbb::global_control> limit;
                    if (threads == 1)
                        limit = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism, 1);
                    const TDepthMap map = BuildDepthMap(model, normals, view.angles.AngleX, view.angles.AngleZ, half, half);
                    EXPECT_EQ(FirstCellDifference(map, literal), "") << threads << " thread(s)";
                }
            }
}

TEST(BuildDepthMap, FacingAndOrderRules)
{
    // A triangle facing the viewer of side 5 (looking down -z), covering the map's centre.
    const TObjFace face = Triangle({-0.5, -0.5, 0.2}, {0.5, -0.5, 0.2}, {0, 0.5, 0.2}, {0, 0}, {1, 0}, {0, 1});
    TOBJStates twice = ModelOf({ObjectOf({face, face})});
    const TViewAngles top = SideAngles(5);
    struct Case {
        const char* name;
        TDepthNormals normals;
        double secondZ;
        std::int32_t centreFace;
    } cases[] = {
        {"edge-on (0) enters", {0.0, -1.0}, 0.2, 0},
        {"negative facing stays out", {-1e-300, -1.0}, 0.2, NoFace},
        {"equal depth keeps the first face", {1.0, 1.0}, 0.2, 0},
        {"a strictly nearer face wins", {1.0, 1.0}, 0.2000001, 1},
        {"a farther face loses", {1.0, 1.0}, 0.19, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (TDbl3D& v : twice.CS[0].f[1].v)
            v.z = c.secondZ;
        const TDepthMap map = BuildDepthMap(twice, c.normals, top.AngleX, top.AngleZ, 8, 8);
        EXPECT_EQ(map.Face(7, 7), c.centreFace);
        EXPECT_EQ(map.Depth(7, 7) == EmptyDepth, c.centreFace == NoFace);
    }
    // Collinear in depth space (seen edge-on from above): det = 0 draws nothing.
    TOBJStates flat = ModelOf({ObjectOf({Triangle({-0.5, 0, 0}, {0.5, 0, 0.5}, {0, 0, 1}, {0, 0}, {1, 0}, {0, 1})})});
    const TDepthMap none = BuildDepthMap(flat, {1.0}, top.AngleX, top.AngleZ, 8, 8);
    for (int y = 0; y < none.Width(); ++y)
        for (int x = 0; x < none.Width(); ++x)
            ASSERT_EQ(none.Face(x, y), NoFace);
}

TEST(BuildDepthMap, WorkerVariantReportsPerBatchAndStopsAtAFace)
{
    const TOBJStates model = ModelOf({RandomTriangles(4, 3000, 0, 1), RandomTriangles(5, 700, 0, 1)});
    const View view = Views()[0];
    const TDepthNormals normals = ComputeDepthNormals(model, view.D);
    std::set<float> allowed;
    for (int i = 0; i < 2; ++i)
        for (std::size_t k = 0; k < static_cast<std::size_t>(model.CS[i].c); ++k)
            allowed.insert(StageUnits(40, i, k, static_cast<std::size_t>(model.CS[i].c)));

    RecordingControl whole;
    whole.SetStatus(40);
    TDepthMap map;
    ASSERT_TRUE(BuildDepthMap(model, normals, view.angles.AngleX, view.angles.AngleZ, 30, 30, map, whole));
    const std::vector<float>& values = whole.Values();
    ASSERT_GE(values.size(), 4u);
    for (std::size_t v = 1; v < values.size(); ++v) {
        EXPECT_LE(values[v - 1], values[v]);
        EXPECT_TRUE(allowed.count(values[v])) << values[v];
    }
    EXPECT_TRUE(std::count(values.begin(), values.end(), 140.0f)); // object 0 done
    EXPECT_EQ(values.back(), 240.0f);
    EXPECT_EQ(FirstCellDifference(map, LiteralBuildDepthMap(model, normals, view.angles.AngleX, view.angles.AngleZ, 30, 30)), "");

    // Stopped before the first face: nothing drawn, nothing reported.
    RecordingControl before;
    before.RequestStop();
    EXPECT_FALSE(BuildDepthMap(model, normals, view.angles.AngleX, view.angles.AngleZ, 30, 30, map, before));
    EXPECT_TRUE(before.Values().empty());
    EXPECT_EQ(FirstCellDifference(map, LiteralBuildDepthMap({}, {}, 0, 0, 30, 30)), "");

    // Stopped after the first batch: exactly the faces before the stop are drawn.
    RecordingControl after(0);
    EXPECT_FALSE(BuildDepthMap(model, normals, view.angles.AngleX, view.angles.AngleZ, 30, 30, map, after));
    ASSERT_EQ(after.Values().size(), 1u);
    const auto drawn = static_cast<std::size_t>(std::lround((after.Values()[0] / 100.0) * model.CS[0].c));
    TOBJStates prefix = model;
    prefix.CS.resize(1);
    prefix.Count = 1;
    prefix.CS[0].f.resize(drawn);
    prefix.CS[0].c = static_cast<std::int32_t>(drawn);
    EXPECT_LT(drawn, static_cast<std::size_t>(model.CS[0].c));
    EXPECT_EQ(FirstCellDifference(map, LiteralBuildDepthMap(prefix, normals, view.angles.AngleX, view.angles.AngleZ, 30, 30)),
              "");
}

TEST(UVTriangleSetup, MapsTextureCoordinatesAboutTheCentre)
{
    const TUVSetup s = UVTriangleSetup({TDbl2D{0.5, 0.25}, TDbl2D{0.75, 0.25}, TDbl2D{0.25, 0.5}}, TUVProf{1, 1, 0, 0}, 512);
    EXPECT_EQ(s.x0, 255.5);
    EXPECT_EQ(s.y0, 127.75);
    const TUVSetup scaled = UVTriangleSetup({TDbl2D{0.75, 0}, TDbl2D{0.25, 0}, TDbl2D{0.5, 1}}, TUVProf{2, 1, 0, 0}, 512);
    EXPECT_EQ(scaled.x0, 511);
    EXPECT_EQ(scaled.x0 + scaled.dx1, 0);
    EXPECT_EQ(scaled.xmin, -1);
    EXPECT_EQ(scaled.xmax, 512);
    EXPECT_TRUE(scaled.Walks);
    EXPECT_FALSE(UVTriangleSetup({TDbl2D{0, 0}, TDbl2D{0.5, 0.5}, TDbl2D{1, 1}}, TUVProf{}, 64).Walks); // det = 0
    EXPECT_FALSE(UVTriangleSetup({TDbl2D{0, 0}, TDbl2D{1e12, 0}, TDbl2D{0, 1}}, TUVProf{}, 64).Walks);
    EXPECT_FALSE(UVTriangleSetup({TDbl2D{0, 0}, TDbl2D{NAN, 0}, TDbl2D{0, 1}}, TUVProf{}, 64).Walks);
}

// Who wrote each texel last, and with which weight: the banded walk against the literal one.
struct Writes {
    std::vector<int> face;
    std::vector<double> w1;
};

Writes BandedWrites(const TOBJState& object, int N)
{
    Writes out{std::vector<int>(static_cast<std::size_t>(N) * N, -1), std::vector<double>(static_cast<std::size_t>(N) * N)};
    std::vector<TUVSetup> setups;
    for (const TObjFace& face : object.f)
        setups.push_back(UVTriangleSetup(face.t, object.UVProf, N));
    TRowBands bands(N);
    BinByWrappedRows(bands, setups, N);
    bands.RunBatch(setups.size(), [&](int, int rowBegin, int rowEnd, std::size_t k) {
        WalkTexels(setups[k], N, rowBegin, rowEnd, [&](int tx, int ty, double, double w1, double) {
            out.face[static_cast<std::size_t>(ty * N + tx)] = static_cast<int>(k);
            out.w1[static_cast<std::size_t>(ty * N + tx)] = w1;
        });
        return true;
    });
    return out;
}

Writes LiteralWrites(const TOBJState& object, int N)
{
    Writes out{std::vector<int>(static_cast<std::size_t>(N) * N, -1), std::vector<double>(static_cast<std::size_t>(N) * N)};
    for (std::size_t k = 0; k < object.f.size(); ++k)
        LiteralTexelWalk(object.f[k].t, object.UVProf, N, [&](int tx, int ty, double, double w1, double) {
            out.face[static_cast<std::size_t>(ty * N + tx)] = static_cast<int>(k);
            out.w1[static_cast<std::size_t>(ty * N + tx)] = w1;
        });
    return out;
}

TEST(TexelWalk, BandsWriteWhatTheLiteralWalkWrites)
{
    TOBJState wrapping = RandomTriangles(6, 500, -1.5, 2.5);
    TOBJState profiled = RandomTriangles(7, 300, 0, 1);
    profiled.UVProf = {1.7, 0.6, 0.2, -0.35};
    // A face four textures wide: one row writes a texel several times, the last write wins.
    wrapping.f.push_back(Triangle({}, {}, {}, {-1.6, 0.1}, {2.4, 0.3}, {0.2, 0.7}));
    // And one four textures tall: a texel row is walked once per wrap, the last wins.
    wrapping.f.push_back(Triangle({}, {}, {}, {0.1, -1.6}, {0.3, 2.4}, {0.7, 0.2}));
    for (const TOBJState* object : {&wrapping, &profiled})
        for (int N : {7, 32, 61}) {
            SCOPED_TRACE(N);
            const Writes literal = LiteralWrites(*object, N);
            for (int threads : {1, 0}) {
                std::unique_ptr<tbb::global_control> limit;
                if (threads == 1)
                    limit = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism, 1);
                const Writes banded = BandedWrites(*object, N);
                EXPECT_EQ(banded.face, literal.face);
                EXPECT_EQ(banded.w1, literal.w1);
            }
        }
}

TEST(TexelWalk, WrapsAtTheBordersAndSkipsCollinearFaces)
{
    TOBJState object;
    object.f = {Triangle({}, {}, {}, {0.9, 0.2}, {1.2, 0.2}, {0.9, 0.5})};
    const Writes across = BandedWrites(object, 64);
    EXPECT_EQ(across.face[20 * 64 + 63], 0);
    EXPECT_EQ(across.face[20 * 64 + 0], 0);
    EXPECT_EQ(across.face[20 * 64 + 50], -1);
    object.f = {Triangle({}, {}, {}, {0.1, 0.1}, {0.5, 0.5}, {0.9, 0.9})};
    const Writes none = BandedWrites(object, 64);
    EXPECT_EQ(std::count(none.face.begin(), none.face.end(), 0), 0);
}

TEST(SmoothTexelMap, SpreadsOneTexelAcrossTheWrappedBorders)
{
    TTxShadowMap map(8);
    FillTexelMap(map, UnsetTexel);
    map(0, 0) = 1;
    SmoothTexelMap(map, 0);
    EXPECT_EQ(map(7, 0), 1);
    EXPECT_EQ(map(0, 7), 1);
    EXPECT_EQ(map(1, 1), 1);
    EXPECT_EQ(map(0, 0), 1);
    EXPECT_EQ(map(2, 0), 0);
    EXPECT_EQ(map(5, 5), 0);
}

TEST(SmoothTexelMap, MatchesLiteralOnRandomMaps)
{
    for (int N : {1, 3, 16, 37}) {
        SCOPED_TRACE(N);
        TTxShadowMap map(N);
        LiteralMap literal(static_cast<std::size_t>(N) * N);
        // Full-precision values, so that a different order of the sums shows in the bits.
        std::mt19937_64 random(12345);
        std::uniform_real_distribution<double> value(0, 1);
        for (int x = 0; x < N; ++x)
            for (int y = 0; y < N; ++y) {
                const double v = random() % 3 == 0 ? UnsetTexel : value(random);
                map(x, y) = v;
                literal[static_cast<std::size_t>(x * N + y)] = v;
            }
        SmoothTexelMap(map, 0.25);
        LiteralSmooth(literal, N, 0.25);
        for (int x = 0; x < N; ++x)
            for (int y = 0; y < N; ++y)
                ASSERT_EQ(std::bit_cast<std::uint64_t>(map(x, y)),
                          std::bit_cast<std::uint64_t>(literal[static_cast<std::size_t>(x * N + y)]))
                    << x << "," << y;
    }
}

TEST(ComputeVisibility, MatchesLiteral)
{
    for (const auto& [name, model] : Models())
        for (const View& view : {Views()[0], Views()[2], Views()[6]}) {
            SCOPED_TRACE(std::string(name) + " " + view.name);
            const int half = 20, N = 40;
            const TDepthNormals normals = ComputeDepthNormals(model, view.D);
            const TDepthMap map = BuildDepthMap(model, normals, view.angles.AngleX, view.angles.AngleZ, half, half);
            const LiteralDepthMap literalMap =
                LiteralBuildDepthMap(model, normals, view.angles.AngleX, view.angles.AngleZ, half, half);
            const std::vector<LiteralMap> literal =
                LiteralVisibility(model, normals, literalMap, view.angles.AngleX, view.angles.AngleZ, half, half, N);
            TTxShadowMaps maps = NewTexelMaps(model.Count, N);
            FillTexelMaps(maps, UnsetTexel);
            ComputeVisibility(model, normals, map, view.angles.AngleX, view.angles.AngleZ, half, half, maps);
            for (std::size_t j = 0; j < maps.size(); ++j)
                for (int x = 0; x < N; ++x)
                    for (int y = 0; y < N; ++y)
                        ASSERT_EQ(std::bit_cast<std::uint64_t>(maps[j](x, y)),
                                  std::bit_cast<std::uint64_t>(literal[j][static_cast<std::size_t>(x * N + y)]))
                            << "object " << j << " texel " << x << "," << y;
        }
}

TEST(ComputeVisibility, HiddenBehindNearerSeenOnEmptyAndClampedCells)
{
    // Two faces of one object, the far one hidden behind the near one; a third face at x = 1
    // whose points project beyond the last cell and are clamped onto it; a fourth beyond the
    // map whose points land on empty cells.
    const TObjFace nearFace = Triangle({-0.9, -0.5, -0.9}, {0.1, -0.5, -0.9}, {-0.9, -0.5, 0.1}, {0, 0}, {0.45, 0}, {0, 0.45});
    const TObjFace farFace = Triangle({-0.9, 0.5, -0.9}, {0.1, 0.5, -0.9}, {-0.9, 0.5, 0.1}, {0.55, 0}, {1, 0}, {0.55, 0.45});
    const TObjFace edge = Triangle({1, 0, 0.5}, {1, 0, 0.9}, {0.9, 0, 0.9}, {0, 0.55}, {0.45, 0.55}, {0, 1});
    const TObjFace outside = Triangle({1.2, 0, -0.9}, {1.4, 0, -0.9}, {1.2, 0, -0.5}, {0.55, 0.55}, {1, 0.55}, {0.55, 1});
    TOBJStates model = ModelOf({ObjectOf({nearFace, farFace, edge, outside})});
    const View front = Views()[0];
    const TDepthNormals normals = ComputeDepthNormals(model, front.D);
    for (double facing : normals)
        ASSERT_GE(facing, 0);
    const TDepthMap map = BuildDepthMap(model, normals, front.angles.AngleX, front.angles.AngleZ, 16, 16);
    TTxShadowMaps maps = NewTexelMaps(1, 64);
    FillTexelMaps(maps, UnsetTexel);
    ComputeVisibility(model, normals, map, front.angles.AngleX, front.angles.AngleZ, 16, 16, maps);
    EXPECT_EQ(maps[0](8, 8), 1);  // near face
    EXPECT_EQ(maps[0](48, 8), 0); // hidden far face
    EXPECT_EQ(maps[0](28, 35), 1); // beyond the last cell, clamped onto it
    EXPECT_EQ(maps[0](44, 44), 1); // an empty cell counts as seen
}

} // namespace
} // namespace velura
