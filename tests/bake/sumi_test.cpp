// The Aging Metal effect: classification and labelling against the all-pairs oracle on the
// models that make them differ (closed, open, folded, sculpted, duplicated, degenerate,
// random with shared corners, corners at hash cell borders), the whole pass against the
// literal pass on one thread and all, what the layer shows on the plain shapes, the greys,
// the stop, and hostile input.
#include "bake/shadow_bake.h"
#include "bake/sumi_distance.h"
#include "bake/sumi_edges.h"
#include "bake/sumi_regions.h"
#include "bake/sumi_shade.h"
#include "bake/support/bake_fixtures.h"
#include "bake/support/literal_sumi.h"
#include "geometry/normals.h"
#include "geometry/sculpt_map.h"
#include "imaging/bitmap_ops.h"
#include "support/model_builders.h"
#include "support/thread_modes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <random>
#include <string>

namespace velura {
namespace {

using namespace velura::test;

// A quad c +- t1 +- t2 as two triangles, counterclockwise seen from the side t1 x t2 points
// to (the outside), texture coordinates the rectangle uv0 .. uv1.
std::vector<TObjFace> Quad(TDbl3D c, TDbl3D t1, TDbl3D t2, TDbl2D uv0, TDbl2D uv1)
{
    // Takes a and b in -1..1 to the point c + a t1 + b t2, so t1 and t2 are half sides and c is
    // the centre of the quad.
    auto at = [&](double a, double b) { return TDbl3D{c.x + a * t1.x + b * t2.x, c.y + a * t1.y + b * t2.y, c.z + a * t1.z + b * t2.z}; };
    // The corners run (-1,-1), (1,-1), (1,1), (-1,1), which is counterclockwise about t1 x t2.
    // Both triangles start at p0 and share the diagonal p0 p2: it is edge 2 of the first and edge
    // 0 of the second. The edge values expected of the cube and the plane below rest on this
    // order.
    const TDbl3D p0 = at(-1, -1), p1 = at(1, -1), p2 = at(1, 1), p3 = at(-1, 1);
    const TDbl2D q0{uv0.u, uv0.v}, q1{uv1.u, uv0.v}, q2{uv1.u, uv1.v}, q3{uv0.u, uv1.v};
    return {Face(p0, p1, p2, q0, q1, q2), Face(p0, p2, p3, q0, q2, q3)};
}

void Append(std::vector<TObjFace>& to, const std::vector<TObjFace>& faces) { to.insert(to.end(), faces.begin(), faces.end()); }

// A cube -1..1, its six sides in a 3 x 2 atlas of the texture.
TOBJStates Cube()
{
    // In each row t1 x t2 equals c, for example (0,1,0) x (1,0,0) = (0,0,-1) for the second side.
    // A row that broke this would turn its side inside out and make its outer edges valleys
    // instead of ridges.
    const struct {
        TDbl3D c, t1, t2;
    } sides[6] = {{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}};
    std::vector<TObjFace> faces;
    for (int s = 0; s < 6; ++s) {
        // Each side gets a cell 1/3 wide and 1/2 high, less a margin of 0.02 all round. Side 4 has
        // s % 3 = 1 and s / 3 = 1, so it starts at (0.353, 0.52) and ends at (0.647, 0.98). The
        // margins keep the lines of neighbouring sides on separate texels; the layer tests below
        // read texels in that gap.
        const double u0 = (s % 3) / 3.0 + 0.02, v0 = (s / 3) / 2.0 + 0.02;
        Append(faces, Quad(sides[s].c, sides[s].t1, sides[s].t2, {u0, v0}, {u0 + 1 / 3.0 - 0.04, v0 + 0.5 - 0.04}));
    }
    return ModelWithFaceNormals({Object("Cube", faces)});
}

TOBJStates Plane()
{
    return ModelWithFaceNormals({Object("Plane", Quad({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.1, 0.1}, {0.9, 0.9}))});
}

// The plane's two triangles as two objects: their diagonal is shared across objects.
TOBJStates PlaneInTwoObjects()
{
    // The faces come from the finished plane and bring their normals along, so the plain Model
    // builder is enough here.
    const TOBJStates plane = Plane();
    return Model({Object("A", {plane.CS[0].f[0]}), Object("B", {plane.CS[0].f[1]})});
}

// Two sides meeting at a right angle along the x axis: a valley seen from above (ridge:
// false) or, mirrored in z, a ridge; both wound counterclockwise seen from above.
TOBJStates Fold(bool ridge)
{
    // With s = 1 the first side falls from z = 1 at y = -1 to z = 0 at y = 0 and the second climbs
    // back to z = 1 at y = 1. With s = -1 both heights change sign. The sides meet in space at y =
    // 0, but their texture rectangles end at u = 0.45 and start again at 0.55, so the crease is
    // drawn once in each.
    const double s = ridge ? -1 : 1;
    std::vector<TObjFace> faces = Quad({0, -0.5, 0.5 * s}, {1, 0, 0}, {0, 0.5, -0.5 * s}, {0.05, 0.1}, {0.45, 0.9});
    Append(faces, Quad({0, 0.5, 0.5 * s}, {1, 0, 0}, {0, 0.5, 0.5 * s}, {0.55, 0.1}, {0.95, 0.9}));
    return ModelWithFaceNormals({Object("Fold", faces)});
}

TOBJStates Sculpt()
{
    Bitmap image(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // The height lies between 40 (x = 32, upper rows) and 230 (x = 0, y > 40: 40 + 150 +
            // 40), so the cast to eight bits below never wraps. The product is taken before the
            // division; the other way round the integer quotient would be 0 for nearly every x.
            const int h = 40 + 150 * std::abs(x - 32) / 32 + (y > 40 ? 40 : 0); // a crease and a step
            image.SetPixel(x, y, MakeColor(static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 4),
                                           static_cast<std::uint8_t>(h), 255));
        }
    TOBJState object;
    TModelKind kind = 0;
    EXPECT_EQ(SculptMapFromImage(object, image, 1, kind), 2);
    return ModelWithFaceNormals({object});
}

// The cube with a face repeated, one repeated turned over, faces with equal corners and
// with three corners on a line, a face with a NaN corner, and a second object sharing an
// edge with the first.
TOBJStates DuplicatedAndDegenerate()
{
    std::vector<TObjFace> faces = Cube().CS[0].f;
    // An exact copy, so the edges of this triangle belong to more than the usual two faces.
    faces.push_back(faces[3]);
    TObjFace flipped = faces[5];
    // Only the corners change places, which reverses the winding; the texture coordinates stay in
    // their old order.
    std::swap(flipped.v[1], flipped.v[2]);
    faces.push_back(flipped);
    faces.push_back(Face({1, 1, 1}, {1, 1, 1}, {0, 0.5, 1}, {0.1, 0.1}, {0.2, 0.1}, {0.1, 0.2}));
    faces.push_back(Face({-1, -1, 1}, {0, -1, 1}, {1, -1, 1}, {0.3, 0.3}, {0.35, 0.3}, {0.3, 0.35})); // zero area
    // The first two corners differ by half the tolerance: not equal bit for bit, yet the same
    // corner to a comparison with tolerance. This separates the two notions of a degenerate face.
    faces.push_back(Face({1, 1, 1}, {1, 1, 1 + 0.5 * SameDbl3DTolerance}, {1, -1, 1}, {0.5, 0.5}, {0.6, 0.5}, {0.5, 0.6}));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    faces.push_back(Face({nan, 0, 0}, {1, -1, 1}, {1, 1, 1}, {0.7, 0.7}, {0.8, 0.7}, {0.7, 0.8}));
    std::vector<TObjFace> other = Quad({0, 0, 2}, {1, 0, 0}, {0, 0, 1}, {0.2, 0.6}, {0.8, 0.9}); // meets the top
    return ModelWithFaceNormals({Object("Cube", faces), Object("Fin", other)});
}

// A height field of random heights on a grid (some flat runs, some steep steps), corners
// shared through one table, each diagonal chosen at random, corners moved by up to the
// tolerance and grid lines put on cell borders of the corner hash.
TOBJStates RandomSharedCorners(std::uint32_t seed, int n)
{
    // A fixed seed makes a failing model repeatable. The draws below happen in a fixed order,
    // because declarators and braced lists are evaluated from left to right.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> level(0, 3);
    std::uniform_real_distribution<double> jitter(-SameDbl3DTolerance, SameDbl3DTolerance);
    std::vector<TDbl3D> grid(static_cast<std::size_t>((n + 1) * (n + 1)));
    // A power of two, so multiples of it are exact in a double and the rounded grid lines fall
    // precisely on whole cells. With n = 9 and i = 1, -1 + 2/9 is -3185.78 cells, rounded to
    // -3186, which gives -0.77783.
    const double cell = 1 / 4096.0;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            // Grid lines on whole cells of the hash, so jittered twins straddle a border.
            const double x = std::round((-1 + 2.0 * i / n) / cell) * cell, y = std::round((-1 + 2.0 * j / n) / cell) * cell;
            // Four heights only, 0 to 0.75 in steps of 0.25, so that neighbouring corners are
            // often level and otherwise differ by a clear step.
            grid[static_cast<std::size_t>(j * (n + 1) + i)] = {x, y, 0.25 * level(random)};
        }
    // Every call draws afresh, so the cells round one grid corner can each see a different twin of
    // it. Two twins can lie nearly twice the tolerance apart on an axis: A may match B and B match
    // C while A does not match C, which is where a hashed search and a comparison of all pairs
    // could disagree.
    auto at = [&](int i, int j) {
        TDbl3D p = grid[static_cast<std::size_t>(j * (n + 1) + i)];
        if (random() % 3 == 0)
            p = {p.x + jitter(random), p.y + jitter(random), p.z + jitter(random)};
        return p;
    };
    // Centres of an (n + 1) x (n + 1) raster: for n = 9 the coordinates run from 0.05 to 0.95 and
    // stay off the border of the texture.
    auto uv = [&](int i, int j) { return TDbl2D{(i + 0.5) / (n + 1), (j + 0.5) / (n + 1)}; };
    std::vector<TObjFace> faces;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            // Each corner is fetched once per cell, so the two triangles of a cell share their
            // diagonal exactly; only edges between cells meet jittered twins.
            const TDbl3D a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
            if (random() % 2) {
                faces.push_back(Face(a, b, c, uv(i, j), uv(i + 1, j), uv(i + 1, j + 1)));
                faces.push_back(Face(a, c, d, uv(i, j), uv(i + 1, j + 1), uv(i, j + 1)));
            } else {
                faces.push_back(Face(a, b, d, uv(i, j), uv(i + 1, j), uv(i, j + 1)));
                faces.push_back(Face(b, c, d, uv(i + 1, j), uv(i + 1, j + 1), uv(i, j + 1)));
            }
        }
    // Only the second half is shuffled. The first half keeps the order of the grid, where
    // neighbours have close numbers, and the rest has neighbours far apart in the list, so region
    // numbering is tried on both.
    std::shuffle(faces.begin() + static_cast<std::ptrdiff_t>(faces.size() / 2), faces.end(), random);
    return ModelWithFaceNormals({Object("Field", faces)});
}

struct NamedModel {
    const char* name;
    TOBJStates model;
};

// The position in this table is the test parameter, and the names become test names, so they must
// stay distinct once every character that is not a letter or digit is replaced by an underscore.
// Each call builds all the models anew.
std::vector<NamedModel> OracleModels()
{
    return {{"sphere", SphereModel()},
            {"cube", Cube()},
            {"plane", Plane()},
            {"valley", Fold(false)},
            {"ridge", Fold(true)},
            {"sculpt map", Sculpt()},
            {"duplicated and degenerate", DuplicatedAndDegenerate()},
            {"random 1", RandomSharedCorners(1, 9)},
            {"random 2", RandomSharedCorners(2, 14)},
            {"two objects", Model({SphereModel().CS[0], Cube().CS[0]})},
            {"plane in two objects", PlaneInTwoObjects()}};
}

// Describes the first difference found, or returns an empty string when there is none, so a test
// can compare with "" and print the place on failure. The sizes are compared before anything is
// indexed.
std::string SumiDifference(const TSumi& a, const TSumi& b)
{
    if (a.size() != b.size())
        return "object counts differ";
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].size() != b[i].size())
            return "face counts differ";
        for (std::size_t k = 0; k < a[i].size(); ++k) {
            if (a[i][k].Region != b[i][k].Region)
                return "object " + std::to_string(i) + " face " + std::to_string(k) + ": region "
                       + std::to_string(a[i][k].Region) + " vs " + std::to_string(b[i][k].Region);
            // Compares the bytes rather than the values: 0 and -0 count as different, and a NaN
            // equals a NaN with the same bits.
            if (std::memcmp(a[i][k].EdgeValue.data(), b[i][k].EdgeValue.data(), sizeof(float) * 3) != 0)
                return "object " + std::to_string(i) + " face " + std::to_string(k) + ": edge values "
                       + std::to_string(a[i][k].EdgeValue[0]) + ", " + std::to_string(a[i][k].EdgeValue[1]) + ", "
                       + std::to_string(a[i][k].EdgeValue[2]) + " vs " + std::to_string(b[i][k].EdgeValue[0]) + ", "
                       + std::to_string(b[i][k].EdgeValue[1]) + ", " + std::to_string(b[i][k].EdgeValue[2]);
        }
    }
    return "";
}

// Like SumiDifference, but for the shadow layers. The loop runs over a and indexes b alongside it,
// so both must hold the same number of objects; the callers make both with the same count and
// side.
std::string LayerDifference(const std::vector<TTxClass>& a, const std::vector<TTxClass>& b)
{
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].Tx[ShadowLayer].isVisible != b[i].Tx[ShadowLayer].isVisible)
            return "object " + std::to_string(i) + ": visibility differs";
        // The layers are copied once per object, outside the pixel loops.
        const Bitmap x = a[i].LayerCopy(ShadowLayer), y = b[i].LayerCopy(ShadowLayer);
        if (x.Width() != y.Width())
            return "object " + std::to_string(i) + ": sizes differ";
        for (int py = 0; py < x.Height(); ++py)
            for (int px = 0; px < x.Width(); ++px)
                if (x.Pixel(px, py) != y.Pixel(px, py)) {
                    char text[128];
                    std::snprintf(text, sizeof text, "object %zu pixel (%d, %d): %08X vs %08X", i, px, py, x.Pixel(px, py),
                                  y.Pixel(px, py));
                    // The characters are copied into the returned string before the buffer goes
                    // out of scope.
                    return text;
                }
    }
    return "";
}

// ---- classification and labelling ----------------------------------------------------------------

// One test per model of the oracle table, so that the slow all-pairs steps run side by side.
class SumiOracle : public ::testing::TestWithParam<int> {
protected:
    // The model of the running test. The table is built on the first call and kept for the rest of
    // the process, so tests in one process share it and must not change it. Inside the fixture
    // this name hides the builder Model(...) that the other tests call.
    static const NamedModel& Model()
    {
        static const std::vector<NamedModel> models = OracleModels();
        return models[static_cast<std::size_t>(GetParam())];
    }
};

std::string OracleModelName(const ::testing::TestParamInfo<int>& info)
{
    std::string name = OracleModels()[static_cast<std::size_t>(info.param)].name;
    // Test names may hold only letters, digits and underscores: "plane in two objects" becomes
    // "plane_in_two_objects".
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
}

TEST_P(SumiOracle, ClassificationAndLabellingMatchTheAllPairsSteps)
{
    const NamedModel& m = Model();
    for (float edge : {0.75f, 0.0f, 1.0f, 0.999f}) {
        if (edge > 0.9f && m.model.CS[0].f.size() > 1000)
            continue; // the all-pairs steps are slow; the large models at two thresholds
        SCOPED_TRACE("SumiEdge " + std::to_string(edge));
        // The slow oracle runs once per threshold, outside the thread modes, and every mode is
        // compared with that one result.
        TSumi literal = LiteralSumiClassifyEdges(m.model, edge);
        const std::int32_t literalK = LiteralSumiLabelRegions(m.model, literal);
        ForEachThreadMode([&] {
            const TSumiCorners corners(m.model);
            TSumi fast = SumiClassifyEdges(corners, edge);
            // Labelling fills in the Region of the faces that classification returned, so it has
            // to run before the two results are compared.
            EXPECT_EQ(SumiLabelRegions(corners, fast), literalK);
            EXPECT_EQ(SumiDifference(fast, literal), "");
        });
    }
}

TEST(SumiRegions, TheShapesGiveTheirRegionsAndEdges)
{
    {
        SCOPED_TRACE("sphere: one region of its faces, one of its pole faces");
        const TOBJStates sphere = SphereModel();
        const TSumiCorners corners(sphere);
        TSumi sumi = SumiClassifyEdges(corners, 0.75f);
        const std::int32_t K = SumiLabelRegions(corners, sumi);
        std::set<std::int32_t> regular, degenerate;
        // The model has a single object, so k serves both as the number of the face within it and
        // as the index given to Degenerate.
        for (std::size_t k = 0; k < sumi[0].size(); ++k) {
            (corners.Degenerate(k) ? degenerate : regular).insert(sumi[0][k].Region);
            for (float e : sumi[0][k].EdgeValue)
                EXPECT_EQ(e, 0.0f);
        }
        EXPECT_EQ(regular.size(), 1u);
        EXPECT_EQ(degenerate.size(), 1u);
        EXPECT_NE(*regular.begin(), *degenerate.begin());
        // The pole faces come first and take 0; every number of the first pass survived, so
        // the second sweep moves the last region on once per face: 1984 faces, number 1984.
        EXPECT_EQ(*degenerate.begin(), 0);
        EXPECT_EQ(*regular.begin(), 1984);
        // The returned value is one more than the highest region number, not the number of regions
        // in use: here only 0 and 1984 occur, yet it is 1985.
        EXPECT_EQ(K, 1985);
    }
    {
        SCOPED_TRACE("cube: six regions 0..5, every outer edge a ridge of 1, diagonals smooth");
        const TOBJStates cube = Cube();
        // The sum of the corners is three times the triangle's centre and points away from the
        // origin, the middle of the cube. For the first triangle it is (1,-1,3), so an inward
        // normal (0,0,-1) gives -3.
        for (const TObjFace& f : cube.CS[0].f)
            ASSERT_LT(DotDbl3D(f.np, AddDbl3D(AddDbl3D(f.v[0], f.v[1]), f.v[2])), 0) << "normals point inward";
        const TSumiCorners corners(cube);
        TSumi sumi = SumiClassifyEdges(corners, 0.75f);
        EXPECT_EQ(SumiLabelRegions(corners, sumi), 6);
        for (std::size_t k = 0; k < 12; ++k) {
            // Cube appends two triangles per side, so faces 2s and 2s + 1 are side s, and the
            // regions are numbered in the order of the faces.
            EXPECT_EQ(sumi[0][k].Region, static_cast<int>(k / 2));
            // Edges 0 and 1 of the first triangle and 1 and 2 of the second are outer.
            const bool first = k % 2 == 0;
            EXPECT_EQ(sumi[0][k].EdgeValue[0], first ? 1.0f : 0.0f);
            EXPECT_EQ(sumi[0][k].EdgeValue[1], 1.0f);
            EXPECT_EQ(sumi[0][k].EdgeValue[2], first ? 0.0f : 1.0f);
        }
    }
    {
        SCOPED_TRACE("plane: open outer edges, smooth diagonal; fold: valley -1, ridge 1");
        const TOBJStates plane = Plane();
        const TSumiCorners corners(plane);
        const TSumi sumi = SumiClassifyEdges(corners, 0.75f);
        EXPECT_EQ(sumi[0][0].EdgeValue, (std::array<float, 3>{1, 1, 0}));
        EXPECT_EQ(sumi[0][1].EdgeValue, (std::array<float, 3>{0, 1, 1}));
        const TOBJStates split = PlaneInTwoObjects();
        const TSumiCorners splitCorners(split);
        TSumi across = SumiClassifyEdges(splitCorners, 0.75f);
        EXPECT_EQ(SumiLabelRegions(splitCorners, across), 1) << "one region across the objects";
        // Face 0 of the second object is the plane's second triangle, so it must get the values
        // sumi[0][1] had above. A search confined to one object would have found its diagonal open
        // and given 1 instead of 0.
        EXPECT_EQ(across[1][0].EdgeValue, (std::array<float, 3>{0, 1, 1}));
        EXPECT_EQ(across[1][0].Region, 0);
        for (bool ridge : {false, true}) {
            const TOBJStates fold = Fold(ridge);
            const TSumiCorners c(fold);
            const TSumi s = SumiClassifyEdges(c, 0.75f);
            // Counts the edge values other than 0 and 1. The valley's crease appears in one
            // triangle of each side, hence 2; the ridge's crease is exactly 1 and cannot be told
            // from an open edge, hence 0.
            int shared = 0;
            for (const TSumiFace& f : s[0])
                for (float e : f.EdgeValue)
                    if (e != 0 && e != 1) {
                        EXPECT_EQ(e, ridge ? 1.0f : -1.0f);
                        ++shared;
                    }
            EXPECT_EQ(shared, ridge ? 0 : 2) << "a ridge of a right angle is 1, like an open edge";
        }
    }
}

TEST(SumiRegions, AThresholdOfZeroKeepsSharpEdgesFinite)
{
    // Faces folded back on each other: the crease formula would divide by the threshold.
    for (const TOBJStates& model : {Fold(false), Fold(true), Cube()}) {
        TOBJStates folded = model;
        const TSumiCorners corners(folded);
        const TSumi sumi = SumiClassifyEdges(corners, 0.0f);
        for (const TSumiFace& f : sumi[0])
            for (float e : f.EdgeValue) {
                EXPECT_TRUE(std::isfinite(e));
                // At a threshold of 0 the scaled crease value gives way to the fixed -1.5, so no
                // other values can occur.
                EXPECT_TRUE(e == 0 || e == 1 || e == -1.5f) << e;
            }
    }
    EXPECT_EQ(SumiEdgeFrom(0, 1, 0, 0, -0.5, 0.0f), -1.5f);
    EXPECT_EQ(SumiEdgeFrom(1, 0, 0, -0.5, 0, 0.0f), 1.0f);
    // A threshold in the denormals: held within the singles.
    EXPECT_EQ(SumiEdgeFrom(0, 1, 0, 0, -1, std::numeric_limits<float>::denorm_min()),
              -std::numeric_limits<float>::max());
    // With no neighbour counted at all the edge is open and gets 1; with only the third count
    // above zero it is smooth and gets 0.
    EXPECT_EQ(SumiEdgeFrom(0, 0, 0, 0, 0, 0.75f), 1.0f);
    EXPECT_EQ(SumiEdgeFrom(0, 0, 3, 0, 0, 0.75f), 0.0f);
    // The crease formula runs from about -0.5 just below the threshold to -1 at 0, the value of
    // the right-angled valley above, and on past -1 for sharper folds.
    EXPECT_EQ(SumiEdgeFrom(0, 1, 0, 0, 0.75 - 1e-9, 0.75f), static_cast<float>(-(1 - 0.5 / 0.75 * (0.75 - 1e-9))));
}

// ---- lines and rings -------------------------------------------------------------------------------

TEST(SumiLines, BresenhamWalkIsTheErrorTermLoopClippedToTheMap)
{
    std::mt19937 random(5);
    // The range reaches well past the map of 32 on both sides, so lines start inside, cross it
    // from outside, or miss it altogether.
    std::uniform_int_distribution<int> coordinate(-40, 70);
    const int N = 32;
    for (int trial = 0; trial < 3000; ++trial) {
        const int x1 = coordinate(random), y1 = coordinate(random), x2 = coordinate(random), y2 = coordinate(random);
        std::vector<std::pair<int, int>> expected, got;
        // The loop as written, every texel kept that lies in the map.
        const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1), sx = x2 >= x1 ? 1 : -1, sy = y2 >= y1 ? 1 : -1;
        const bool xMajor = dx >= dy;
        const int dM = xMajor ? dx : dy, dm = xMajor ? dy : dx;
        // The minor axis steps whenever e is not negative, so a tie steps at once. From (0,0) to
        // (4,2), e starts at 2 x 2 - 4 = 0 and the texels are (0,0), (1,1), (2,1), (3,2), (4,2).
        int M = xMajor ? x1 : y1, m = xMajor ? y1 : x1, e = 2 * dm - dM;
        for (int i = 0; i <= dM; ++i) {
            const int x = xMajor ? M : m, y = xMajor ? m : M;
            if (x >= 0 && x < N && y >= 0 && y < N)
                expected.emplace_back(x, y);
            if (e >= 0) {
                m += xMajor ? sy : sx;
                e -= 2 * dM;
            }
            e += 2 * dm;
            M += xMajor ? sx : sy;
        }
        SumiLineTexels(x1, y1, x2, y2, N, [&](int x, int y) { got.emplace_back(x, y); });
        // Comparing the whole lists checks the order of the texels as well as the set.
        ASSERT_EQ(got, expected) << x1 << "," << y1 << " to " << x2 << "," << y2;
    }
    // Far ends cost only the texels inside; not a number or beyond 2^29 is no line.
    int visited = 0;
    // The unclipped loop would take 2^30 + 1 steps here. Rows 5 and 6 both lie in the map, so
    // exactly one texel is seen in each of the N columns.
    SumiLineTexels(-(std::int64_t{1} << 29), 5, std::int64_t{1} << 29, 6, N, [&](int, int) { ++visited; });
    EXPECT_EQ(visited, N);
    std::int64_t t = 0;
    EXPECT_FALSE(SumiLineEnd(std::numeric_limits<double>::quiet_NaN(), N, t));
    EXPECT_FALSE(SumiLineEnd(1e12, N, t));
    // The coordinate is scaled by N - 1 = 31, which gives -0.5. Rounding half to even would give 0
    // and draw a line inside the map that belongs just outside it.
    EXPECT_TRUE(SumiLineEnd(-0.5 / 31, N, t));
    EXPECT_EQ(t, -1) << "half away from zero";
}

TEST(SumiLines, LinesAndRingsMatchTheRingByRingOracle)
{
    for (const NamedModel& m : OracleModels()) {
        for (int N : {16, 40}) {
            SCOPED_TRACE(std::string(m.name) + " at " + std::to_string(N));
            // A copy, because the profile set below must not carry over to the other size.
            TOBJStates model = m.model;
            if (N == 40) // a profile moves the faces' texels, not the lines
                for (TOBJState& o : model.CS)
                    o.UVProf = {1.5, 0.8, 0.1, -0.2};
            const TSumiCorners corners(model);
            TSumi sumi = SumiClassifyEdges(corners, 0.75f);
            const std::int32_t K = SumiLabelRegions(corners, sumi);
            for (std::size_t i = 0; i < model.CS.size(); ++i) {
                std::vector<double> literal(static_cast<std::size_t>(N * N));
                LiteralSumiDrawEdgeLines(model.CS[i], sumi[i], N, literal);
                LiteralSumiDistance(K, model.CS[i], sumi[i], N, literal);
                TTxShadowMap Dm(N);
                // The lines go first: SumiDistance grows its rings from the texels they leave in
                // the same map.
                SumiDrawEdgeLines(model.CS[i], sumi[i], Dm);
                SumiDistance(K, model.CS[i], sumi[i], Dm);
                for (int x = 0; x < N; ++x)
                    for (int y = 0; y < N; ++y)
                        ASSERT_EQ(std::bit_cast<std::uint64_t>(Dm(x, y)),
                                  std::bit_cast<std::uint64_t>(literal[static_cast<std::size_t>(x * N + y)]))
                            << "object " << i << " texel " << x << ", " << y << ": " << Dm(x, y) << " vs "
                            << literal[static_cast<std::size_t>(x * N + y)];
            }
        }
    }
}

TEST(SumiLines, RingsOfLargeRegionsInBandsMatchTheOracleOnOneThreadAndAll)
{
    // Large enough that the few faces of these models cover thousands of texels each, so the work
    // within one region can be divided among threads.
    const int N = 256;
    for (const TOBJStates& model : {Plane(), Fold(false), RandomSharedCorners(3, 6)}) {
        const TSumiCorners corners(model);
        TSumi sumi = SumiClassifyEdges(corners, 0.75f);
        const std::int32_t K = SumiLabelRegions(corners, sumi);
        std::vector<double> literal(static_cast<std::size_t>(N * N));
        LiteralSumiDrawEdgeLines(model.CS[0], sumi[0], N, literal);
        LiteralSumiDistance(K, model.CS[0], sumi[0], N, literal);
        ForEachThreadMode([&] {
            TTxShadowMap Dm(N);
            SumiDrawEdgeLines(model.CS[0], sumi[0], Dm);
            SumiDistance(K, model.CS[0], sumi[0], Dm);
            for (int x = 0; x < N; ++x)
                for (int y = 0; y < N; ++y)
                    ASSERT_EQ(std::bit_cast<std::uint64_t>(Dm(x, y)),
                              std::bit_cast<std::uint64_t>(literal[static_cast<std::size_t>(x * N + y)]))
                        << "texel " << x << ", " << y;
        });
    }
}

TEST(SumiLines, RingsStopAtHalfTheMapAndARegionWithoutLinesStaysUnset)
{
    const int N = 16;
    // One texel of line at a corner of a face covering the whole map: rings reach N / 2.
    TOBJState object = Object({Face({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-0.1, -0.1}, {2.2, -0.1}, {-0.1, 2.2})});
    // The long side of the triangle lies on u + v = 2.1, beyond the far corner (1,1) of the
    // texture, so the face covers every texel.
    std::vector<TSumiFace> sumi(1);
    sumi[0].Region = 0;
    TTxShadowMap Dm(N);
    // SumiDrawEdgeLines is skipped in this first half, so the map has to be cleared by hand before
    // the one line texel is set.
    FillTexelMap(Dm, UnsetTexel);
    Dm(0, 0) = 0;
    SumiDistance(0, object, sumi, Dm);
    EXPECT_EQ(Dm(0, 0), 0);
    EXPECT_EQ(Dm(1, 1), 1 / 16.0) << "distance 1 of 8 rings, scaled by 2 b";
    // The rings are squares round the line texel, so (8,8) is on ring 8 just as (1,1) is on ring
    // 1: 8 / (2 x 8) = 0.5, the largest distance.
    EXPECT_EQ(Dm(8, 8), 0.5);
    // No line at all: every texel keeps -2.
    SumiDrawEdgeLines(object, {TSumiFace{0, {0, 0, 0}}}, Dm);
    SumiDistance(0, object, sumi, Dm);
    for (int x = 0; x < N; ++x)
        for (int y = 0; y < N; ++y)
            ASSERT_EQ(Dm(x, y), UnsetTexel);
}

// ---- the pass --------------------------------------------------------------------------------------

TEST_P(SumiOracle, ThePassMatchesTheLiteralPassByteForByteOnOneThreadAndAll)
{
    struct Case {
        const char* name;
        TSumiSettings s;
        int N;
    };
    const Case cases[] = {
        {"defaults", {}, 32},
        {"thick lines, wide strong band", {3, 1, 1, 0.9f, 0.3f, 0.7f}, 48},
        {"no band, edge 0", {1, 0, 0, 0, 1, 1}, 24},
    };
    const NamedModel& m = Model();
    for (const Case& c : cases) {
        // Every model runs the first case. The other two are skipped when the first object has
        // more than 1000 faces, except for the sculpt map; this leaves out "two objects" as well,
        // since its first object is the sphere.
        if (&c != cases && m.model.CS[0].f.size() > 1000 && std::string(m.name) != "sculpt map")
            continue; // the sphere once is enough
        SCOPED_TRACE(c.name);
        std::vector<TTxClass> literal = Textures(m.model.CS.size(), c.N, 0xFF112233);
        LiteralSumiShade(m.model, c.s, c.N, literal);
        ForEachThreadMode([&] {
            std::vector<TTxClass> fast = Textures(m.model.CS.size(), c.N, 0xFF112233);
            RecordingControl control;
            EXPECT_TRUE(SumiShade(m.model, c.s, c.N, fast, control));
            EXPECT_EQ(LayerDifference(fast, literal), "");
            // Each object contributes 100 units, whichever thread mode runs the pass.
            EXPECT_FLOAT_EQ(control.Status(), 100.0f * m.model.CS.size());
        });
    }
}

// Both parameterised tests above run for each model. The index range and the names come from the
// same table, so a model added there is picked up without a change here.
INSTANTIATE_TEST_SUITE_P(Models, SumiOracle, ::testing::Range(0, static_cast<int>(OracleModels().size())), OracleModelName);

// What the layer shows on the plain shapes at the default settings.
TEST(SumiShade, ThePlainShapesShowTheirEdges)
{
    const int N = 64;
    const TSumiSettings defaults;
    RecordingControl control;
    {
        SCOPED_TRACE("sphere: no lines, no band, fully transparent");
        std::vector<TTxClass> t = Textures(1, N, 0xFF112233);
        SumiShade(SphereModel(), defaults, N, t, control);
        const Bitmap layer = t[0].LayerCopy(ShadowLayer);
        EXPECT_TRUE(t[0].Tx[ShadowLayer].isVisible);
        for (TAlphaColor p : layer.Pixels())
            ASSERT_EQ(p >> 24, 0u);
    }
    {
        SCOPED_TRACE("cube: white lines, dark bands inside the sides, clear between them");
        std::vector<TTxClass> t = Textures(1, N, 0xFF112233);
        SumiShade(Cube(), defaults, N, t, control);
        const Bitmap layer = t[0].LayerCopy(ShadowLayer);
        // The left edge of side 0 lies at u = 0.02: texel 1 (63 x 0.02 = 1.26).
        EXPECT_EQ(layer.Pixel(1, 10), MakeColor(255, 255, 255, 255)) << "grey 255 reads 1.008: opaque white";
        const TAlphaColor inside = layer.Pixel(4, 10);
        EXPECT_EQ(inside & 0xFFFFFFu, 0u) << "black near the line";
        EXPECT_GT(inside >> 24, 8u);
        // Side 0 spans u from 0.02 to 0.313, texels 1 to 20, and v from 0.02 to 0.48, texels 1 to
        // 30, so (11, 16) is about its middle.
        EXPECT_EQ(layer.Pixel(11, 16) >> 24, 0u) << "the middle of the side is beyond the band";
        // In the lower row of the atlas one side ends at 63 x 0.313 = 19.7, texel 20, and the next
        // begins at 63 x 0.353 = 22.3, texel 22. Column 21 belongs to neither.
        EXPECT_EQ(layer.Pixel(21, 40) >> 24, 0u) << "between the sides: transparent";
    }
    {
        SCOPED_TRACE("plane: white outer edges, nothing on the diagonal");
        std::vector<TTxClass> t = Textures(1, N, 0xFF112233);
        SumiShade(Plane(), defaults, N, t, control);
        const Bitmap layer = t[0].LayerCopy(ShadowLayer);
        // The plane begins at u = v = 0.1, and 63 x 0.1 = 6.3 puts its left and first outer edges
        // on texel 6.
        EXPECT_EQ(layer.Pixel(6, 30), MakeColor(255, 255, 255, 255));
        EXPECT_EQ(layer.Pixel(30, 6), MakeColor(255, 255, 255, 255));
        EXPECT_EQ(layer.Pixel(31, 31) >> 24, 0u) << "the diagonal's middle is far from the outer edges";
    }
    {
        SCOPED_TRACE("strength 0: only ridges and open edges remain");
        TSumiSettings s;
        s.SumiStrength = 0;
        for (const TOBJStates& model : {Fold(false), Cube()}) {
            std::vector<TTxClass> t = Textures(1, N, 0xFF112233);
            SumiShade(model, s, N, t, control);
            const Bitmap layer = t[0].LayerCopy(ShadowLayer);
            for (int y = 0; y < N; ++y)
                for (int x = 0; x < N; ++x) {
                    const TAlphaColor p = layer.Pixel(x, y);
                    // A pixel must be fully transparent or pure white: neither the valley's crease
                    // nor a dark band may leave any black behind.
                    ASSERT_TRUE(p >> 24 == 0 || (p & 0xFFFFFFu) == 0xFFFFFFu) << std::hex << p << " at " << std::dec << x << ", " << y;
                }
        }
    }
}

TEST(SumiShade, GreysOfLinesAndBand)
{
    const TSumiSettings d;
    const struct {
        float e;
        int grey;
    } lines[] = {{1, 255}, {0.5f, 128}, {-0.5f, 64}, {-1, 76}, {-1.5f, 89}};
    for (const auto& l : lines)
        EXPECT_EQ(SumiLineGrey(l.e, d), l.grey) << l.e;
    TSumiSettings dim = d;
    dim.SumiWhite = 0.5f;
    EXPECT_EQ(SumiLineGrey(1, dim), 128);
    // A threshold near 0 makes deep creases: the grey keeps its low byte.
    EXPECT_EQ(SumiLineGrey(-11, d), 330 - 256) << "127 + 63.5 x 3.2, low byte";
    EXPECT_EQ(SumiBaseGrey(1, d), 127);
    EXPECT_EQ(SumiBaseGrey(0.25, d), 127) << "the band ends at SumiArea / 2";
    EXPECT_EQ(SumiBaseGrey(0, d), 63) << "127 - 63.5 rounded away from zero";
    EXPECT_EQ(SumiBaseGrey(0.125, d), 127 - 16) << "t = 0.5: 63.5 x 0.25 = 15.875";
    // A grey g enters as (g - 127) / 127: the sign chooses white or black and the size becomes the
    // opacity. Grey 255 gives 1.008, held at 255; grey 64 gives -0.496, and 0.496 x 255 = 126.5
    // ends as 126.
    EXPECT_EQ(SumiFinalPixel((255 - 127) / 127.0, 0), MakeColor(255, 255, 255, 255));
    EXPECT_EQ(SumiFinalPixel((64 - 127) / 127.0, 0), MakeColor(0, 0, 0, 126));
    EXPECT_EQ(SumiFinalPixel(0, 0), MakeColor(255, 255, 255, 0));
    EXPECT_EQ(SumiFinalPixel(-1, 0.5), MakeColor(255, 255, 255, 0));
}

TEST(SumiShade, AStopTakesEffectOnlyInTheMask)
{
    const int N = 32;
    // The torus has more than one batch of faces, so a stop can fall inside its mask.
    const TOBJStates model = ModelWithFaceNormals({Cube().CS[0], Torus(24, 22), Plane().CS[0]});
    const TSumiSettings s;
    struct Case {
        const char* name;
        // The cube ends at exactly 100, which is not past the limit, so the first progress above
        // it comes from the torus. The 1e30 of the other case is never reached.
        float stopAbove;  // the control stops itself once past this
        bool stopAtOnce;  // stopped before the pass begins
        int literalObject;
    } cases[] = {{"stopped before the pass", 1e30f, true, 0}, {"stopped in the torus's mask", 100, false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TTxClass> literal = Textures(3, N, 0xFF00FF00);
        LiteralSumiShade(model, s, N, literal, c.literalObject, 0);
        // Filled like the literal textures, so objects the pass never reaches still compare equal.
        std::vector<TTxClass> fast = Textures(3, N, 0xFF00FF00);
        RecordingControl control(c.stopAbove);
        if (c.stopAtOnce)
            control.RequestStop();
        EXPECT_FALSE(SumiShade(model, s, N, fast, control));
        EXPECT_EQ(LayerDifference(fast, literal), "");
        const Bitmap grey = fast[static_cast<std::size_t>(c.literalObject)].LayerCopy(ShadowLayer);
        // The mask is the step that turns grey into opacity, so an object stopped before or in it
        // still has an alpha of 255 everywhere.
        for (TAlphaColor p : grey.Pixels())
            ASSERT_EQ(p >> 24, 255u) << "the object in progress keeps its opaque grey image";
        EXPECT_EQ(fast[2].LayerCopy(ShadowLayer).Pixel(3, 3), 0xFF00FF00u) << "later objects unchanged";
        EXPECT_FALSE(fast[2].Tx[ShadowLayer].isVisible);
    }
}

TEST(SumiShade, TheShadowBakeRunsItWithItsOwnProgress)
{
    const TOBJStates model = Model({Cube().CS[0], Plane().CS[0]});
    TShadowBakeSettings settings;
    settings.Shade.ShadingType = ShadingSumi;
    settings.Shade.TxWidth = 32;
    // Self shadow and ambient occlusion are switched on to show that this shading type ignores
    // them: the maximum stays at 100 for each of the two objects.
    settings.Shade.SelfShadow = 100;
    settings.Shade.AOValue = 50;
    // Not the default, so the comparison below fails if the bake does not hand its own Sumi
    // settings to the pass.
    settings.Sumi.SumiLine = 2;
    EXPECT_EQ(ShadowBakeMaxStatus(model, settings), 200) << "the maps of the light are not made for it";
    std::vector<TTxClass> baked = Textures(2, 32, 0xFF00FF00), literal = Textures(2, 32, 0xFF00FF00);
    RecordingControl control;
    EXPECT_TRUE(RunShadowBake(model, {0, 5, 0}, {0, 5, 0}, baked, settings, control));
    LiteralSumiShade(model, settings.Sumi, 32, literal);
    EXPECT_EQ(LayerDifference(baked, literal), "");
    EXPECT_FLOAT_EQ(control.Status(), 200);
}

// ---- hostile input -----------------------------------------------------------------------------------

TEST(SumiShade, HostileInputStaysInsideTheLayerInBoundedTime)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    std::vector<TObjFace> faces = Cube().CS[0].f;
    faces.push_back(Face({0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0.1, 0.1}, {0.9, 0.1}, {0.1, 0.9}));   // one point
    faces.push_back(Face({nan, 0, 0}, {1, nan, 0}, {0, 0, inf}, {0.2, 0.2}, {0.3, 0.2}, {0.2, 0.3})); // not numbers
    faces.push_back(Face({2, 2, 2}, {3, 2, 2}, {2, 3, 2}, {-3.7, 0.5}, {5.2, 0.6}, {0.5, 7.9}));   // beyond 0..1
    faces.push_back(Face({4, 2, 2}, {5, 2, 2}, {4, 3, 2}, {1e300, 0.5}, {nan, 0.6}, {-1e300, inf})); // far and NaN
    faces.push_back(Face({6, 2, 2}, {7, 2, 2}, {6, 3, 2}, {0.4, 0.4}, {0.5, 0.5}, {0.6, 0.6}));    // collinear
    TOBJStates model = ModelWithFaceNormals({Object("Bad", faces), Object("Empty", {})});
    // The second face from the end is the one with far and NaN texture coordinates. Its normal is
    // set here because the model builder computes the normals and would have replaced one set
    // earlier.
    model.CS[0].f[faces.size() - 2].np = {nan, nan, nan};
    TSumiSettings s;
    s.SumiLine = 10;
    // A threshold of 0 is the case in which the crease formula would divide by zero; here it meets
    // normals that are not numbers.
    s.SumiEdge = 0;
    const auto start = std::chrono::steady_clock::now();
    std::vector<TTxClass> t = Textures(2, 512, 0xFF00FF00);
    RecordingControl control;
    EXPECT_TRUE(SumiShade(model, s, 512, t, control));
    // A generous limit for slow builds. It is there to catch a walk whose length follows the
    // coordinates, which at 1e300 would not end.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    EXPECT_EQ(t[0].LayerCopy(ShadowLayer).Width(), 512);
    EXPECT_TRUE(t[1].Tx[ShadowLayer].isVisible);
    const Bitmap empty = t[1].LayerCopy(ShadowLayer);
    for (TAlphaColor p : empty.Pixels())
        ASSERT_EQ(p, MakeColor(255, 255, 255, 0)) << "an object without faces is all transparent";
    // A model without any face, and a texture side of 1.
    std::vector<TTxClass> none = Textures(1, 1, 0xFF00FF00);
    // With a side of 1 the scale N - 1 is 0, so nothing may divide by it.
    EXPECT_TRUE(SumiShade(Model({Object("Nothing", {})}), s, 1, none, control));
    // No objects at all, while the list still holds one texture of another size: the pass has
    // nothing to do and still reports success.
    EXPECT_TRUE(SumiShade(Model({}), s, 16, none, control));
}

} // namespace
} // namespace velura
