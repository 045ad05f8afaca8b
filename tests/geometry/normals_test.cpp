// Face normals, degenerate-face repair and corner smoothing, the fast smoothing checked bit
// for bit against the all-pairs loop on inputs chosen to sit on every edge of its hash.
#include "geometry/corner_hash.h"
#include "geometry/normals.h"
#include "geometry/sphere.h"
#include "geometry/support/all_pairs_normals.h"
#include "support/model_builders.h"
#include "support/thread_modes.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <thread>

namespace velura {
namespace {

using test::Face;
using test::FirstBitDifference;
using test::Model;
using test::Object;

constexpr double Tol = SameDbl3DTolerance;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// ---- face normals and their repair -------------------------------------------------------

TEST(CalcFaceNormals, PointsAgainstTheCounterclockwiseSideAndIsZeroWhenDegenerate)
{
    TOBJStates model = Model({Object("o", {Face({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), Face({0, 0, 0}, {0, 1, 0}, {1, 0, 0}),
                                           Face({0, 0, 0}, {2, 0, 0}, {0, 0, 0}), Face({1, 1, 1}, {1, 1, 1}, {1, 1, 1}),
                                           Face({NaN, 0, 0}, {1, 0, 0}, {0, 1, 0})})});
    model.CS[0].f[0].n = {TDbl3D{9, 9, 9}, TDbl3D{8, 8, 8}, TDbl3D{7, 7, 7}};
    CalcFaceNormals(model);
    const auto& f = model.CS[0].f;
    EXPECT_EQ(f[0].np, (TDbl3D{0, 0, -1}));
    EXPECT_EQ(f[1].np, (TDbl3D{0, 0, 1}));
    EXPECT_EQ(f[2].np, ZeroDbl3D);
    EXPECT_EQ(f[3].np, ZeroDbl3D);
    EXPECT_EQ(f[4].np, ZeroDbl3D);
    EXPECT_EQ(f[0].n[0], (TDbl3D{9, 9, 9})) << "corner normals are not face normals' business";
}

struct DegenerateCase {
    const char* name;
    TDbl3D v0, v1, v2;
    TDbl3D expected;
};

// n0 = (1, 0, 0), n1 = (0, 0, 1), n2 = (0, 1, 0), np before = (7, 7, 7).
const DegenerateCase DegenerateCases[] = {
    {"FirstTwoWithinTolerance", {0, 0, 0}, {Tol, 0, 0}, {0, 1, 0}, {0.5, 0.5, 0}},
    {"LastTwoEqual", {0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0.5, 0.5, 0}},
    {"LastAndFirstEqual", {0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {0.5, 0, 0.5}},
    {"AllThreeEqual", {2, 2, 2}, {2, 2, 2}, {2, 2, 2}, {1, 0, 0}},
    // v0~v1 and v2~v0 but v1, v2 too far apart: the v0~v1 rule comes first.
    {"ChainWithoutLastPair", {0, 0, 0}, {0.8 * Tol, 0, 0}, {-0.8 * Tol, 0, 0}, {0.5, 0.5, 0}},
    {"NotDegenerate", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {7, 7, 7}},
    {"JustBeyondTolerance", {0, 0, 0}, {2 * Tol, 0, 0}, {0, 1, 0}, {7, 7, 7}},
};

void PrintTo(const DegenerateCase& c, std::ostream* os) { *os << c.name; }

class FixDegenerate : public testing::TestWithParam<DegenerateCase> {};

TEST_P(FixDegenerate, TakesTheMeanOfTheRightCornerNormals)
{
    const DegenerateCase& c = GetParam();
    TOBJStates model = Model({Object("o", {Face(c.v0, c.v1, c.v2)})});
    TObjFace& face = model.CS[0].f[0];
    face.n = {TDbl3D{1, 0, 0}, TDbl3D{0, 0, 1}, TDbl3D{0, 1, 0}};
    face.np = {7, 7, 7};
    FixDegenerateNormals(model);
    EXPECT_EQ(model.CS[0].f[0].np, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, FixDegenerate, testing::ValuesIn(DegenerateCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CalcFaceAndFixNormals, KeepsCornerNormalsAndRepairsFromThem)
{
    TOBJStates model = Model({Object("o", {Face({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), Face({0, 0, 0}, {0, 0, 0}, {0, 1, 0})})});
    for (TObjFace& face : model.CS[0].f)
        face.n = {TDbl3D{0, 0, 1}, TDbl3D{0, 1, 0}, TDbl3D{1, 0, 0}};
    const auto cornersBefore = model.CS[0].f[1].n;
    CalcFaceAndFixNormals(model);
    EXPECT_EQ(model.CS[0].f[0].np, (TDbl3D{0, 0, -1}));
    EXPECT_EQ(model.CS[0].f[1].np, (TDbl3D{0.5, 0, 0.5}));
    EXPECT_EQ(model.CS[0].f[1].n, cornersBefore);
}

// ---- smoothing: what the user sees --------------------------------------------------------

TEST(CalcSmoothNormals, SharedCornersGetTheSumOfTheirFacesOthersTheirOwn)
{
    // Two triangles folded along the edge (0,0,0)-(0,1,0).
    TOBJStates model = Model({Object("o", {Face({0, 0, 0}, {0, 1, 0}, {1, 0, 0}), Face({0, 0, 0}, {0, 0, 1}, {0, 1, 0})})});
    NullProgress progress;
    CalcSmoothNormals(model, progress);
    const auto& f = model.CS[0].f;
    const TDbl3D shared = NormalizeDbl3D(AddDbl3D(f[0].np, f[1].np));
    EXPECT_EQ(f[0].np, (TDbl3D{0, 0, 1}));
    EXPECT_EQ(f[1].np, (TDbl3D{1, 0, 0}));
    EXPECT_EQ(f[0].n[0], shared);
    EXPECT_EQ(f[0].n[1], shared);
    EXPECT_EQ(f[0].n[2], f[0].np);
    EXPECT_EQ(f[1].n[0], shared);
    EXPECT_EQ(f[1].n[1], f[1].np);
    EXPECT_EQ(f[1].n[2], shared);
}

TEST(CalcSmoothNormals, MatchingIsNotTransitive)
{
    // a~b and b~c, but a and c are 1.6 tolerances apart.
    const double xs[] = {0, 0.8 * Tol, 1.6 * Tol};
    const TDbl3D dirs[][2] = {{{1, 0, 0}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, 1}}, {{0, 0, 1}, {1, 0, 0}}};
    std::vector<TObjFace> faces;
    for (int i = 0; i < 3; ++i) {
        const TDbl3D p{xs[i], 0, 0};
        faces.push_back(Face(p, AddDbl3D(p, dirs[i][0]), AddDbl3D(p, dirs[i][1])));
    }
    TOBJStates model = Model({Object("chain", std::move(faces))});
    NullProgress progress;
    CalcSmoothNormals(model, progress);
    const auto& f = model.CS[0].f;
    EXPECT_EQ(f[0].n[0], NormalizeDbl3D(AddDbl3D(f[0].np, f[1].np)));
    EXPECT_EQ(f[1].n[0], NormalizeDbl3D(AddDbl3D(AddDbl3D(f[0].np, f[1].np), f[2].np)));
    EXPECT_EQ(f[2].n[0], NormalizeDbl3D(AddDbl3D(f[1].np, f[2].np)));
}

// ---- smoothing against the all-pairs loop ---------------------------------------------------

// A fan of two faces around p with random spokes, so that p has a face normal to add.
void AddFan(std::vector<TObjFace>& faces, TDbl3D p, std::mt19937_64& rng)
{
    auto spoke = [&] {
        auto unit = [&] { return static_cast<double>(rng() >> 11) * 0x1p-53 - 0.5; };
        return TDbl3D{0.1 * unit(), 0.1 * unit(), 0.1 * unit()};
    };
    const TDbl3D a = AddDbl3D(p, spoke()), b = AddDbl3D(p, spoke()), c = AddDbl3D(p, spoke());
    faces.push_back(Face(p, a, b));
    faces.push_back(Face(c, p, a));
}

TOBJStates FromPoints(const std::vector<TDbl3D>& points, std::uint64_t seed)
{
    std::mt19937_64 rng(seed);
    std::vector<TObjFace> faces;
    for (const TDbl3D& p : points)
        AddFan(faces, p, rng);
    // Faces made only of the listed points, so that matching corners also meet inside one face.
    for (std::size_t i = 0; i + 2 < points.size(); i += 2)
        faces.push_back(Face(points[i], points[i + 1], points[i + 2]));
    return Model({Object("points", std::move(faces))});
}

TOBJStates DefaultSphere()
{
    TOBJStates model;
    SetDefaultSphere(model);
    return model;
}

TOBJStates RandomSharedCorners()
{
    std::mt19937_64 rng(20240611);
    auto unit = [&] { return static_cast<double>(rng() >> 11) * 0x1p-53; };
    const double offsets[] = {0, Tol, -Tol, 0.5 * Tol, 1.5 * Tol, -0.9 * Tol, 2 * Tol};
    std::vector<TDbl3D> pool;
    for (int i = 0; i < 300; ++i) {
        const TDbl3D base{2 * unit() - 1, 2 * unit() - 1, 2 * unit() - 1};
        pool.push_back(base);
        for (int variant = 0; variant < 3; ++variant) {
            TDbl3D p = base;
            p[static_cast<int>(rng() % 3)] += offsets[rng() % std::size(offsets)];
            p[static_cast<int>(rng() % 3)] += offsets[rng() % std::size(offsets)];
            pool.push_back(p);
        }
    }
    std::vector<TObjFace> faces;
    for (int i = 0; i < 2500; ++i)
        faces.push_back(Face(pool[rng() % pool.size()], pool[rng() % pool.size()], pool[rng() % pool.size()]));
    return Model({Object("random", std::move(faces))});
}

// For each base, the point just inside the tolerance and the first one outside, on each axis
// and on both sides.
TOBJStates ToleranceEdges()
{
    std::vector<TDbl3D> points;
    for (double x0 : {0.0, 0.3, -0.7, 1.0, 0.123456789, -1e-6}) {
        for (int axis = 0; axis < 3; ++axis) {
            TDbl3D base{0.25, -0.5, 0.75};
            base[axis] = x0;
            points.push_back(base);
            for (int sign : {1, -1}) {
                const double inside = sign > 0 ? test::LargestWithinTolerance(x0) : -test::LargestWithinTolerance(-x0);
                TDbl3D in = base, out = base;
                in[axis] = inside;
                out[axis] = std::nextafter(inside, sign * Inf);
                points.push_back(in);
                points.push_back(out);
            }
        }
    }
    return FromPoints(points, 1);
}

TOBJStates Chains()
{
    std::vector<TDbl3D> points;
    for (int i = 0; i < 6; ++i) {
        const double d = 0.8 * Tol * i;
        points.push_back({0.5 + d, 0.5, 0.5});
        points.push_back({-0.5 + d, -0.5 + d, -0.5 + d});
    }
    return FromPoints(points, 2);
}

// Corners on, just below and a tolerance away from the cell walls of the hash, including the
// wall at 0 where signs change.
TOBJStates CellWalls()
{
    std::vector<TDbl3D> points;
    for (int k : {-3, -1, 0, 1, 2, 4095, 4096}) {
        const double wall = k / TCornerHash::CellsPerUnit;
        for (double x : {wall, std::nextafter(wall, -Inf), std::nextafter(wall, Inf), test::LargestWithinTolerance(wall),
                         -test::LargestWithinTolerance(-wall), wall + 1.5 * Tol, wall - 0.5 * Tol}) {
            points.push_back({x, 0.1, 0.1});
            points.push_back({x, x, x});
            points.push_back({-0.2, wall, x});
        }
    }
    return FromPoints(points, 3);
}

// NaN and infinities match nothing, huge values only themselves; cell numbers of such values
// overflow 64 bits.
TOBJStates NonFiniteAndHuge()
{
    const double big40 = 0x1p40;
    std::vector<TDbl3D> points = {
        {NaN, 0, 0}, {NaN, 0, 0}, {0, NaN, NaN}, {Inf, 0, 0}, {Inf, 0, 0}, {-Inf, 1, 1}, {1, 1, -Inf},
        {1e300, 1e300, 1e300}, {1e300, 1e300, 1e300}, {-1e300, 0, 1}, {DBL_MAX, DBL_MAX, 0}, {DBL_MAX, DBL_MAX, 0},
        {-DBL_MAX, 0, 0}, {1.7e305, 0, 0}, {1.7e305, 0, 0}, {2.3e15, 0, 0}, {2.3e15, 0, 0}, {-9.3e18, 0, 0},
        {big40, 0, 0}, {std::nextafter(big40, 0), 0, 0}, {std::nextafter(big40, Inf), 0, 0},
        {std::nextafter(std::nextafter(big40, 0), 0), 0, 0}, {0x1p39 + 0.5, 0, 0}, {0x1p39 + 0.5 - 0x1p-13, 0, 0},
        {4.9e-324, 0, 0}, {-4.9e-324, 0, 0}, {-0.0, -0.0, -0.0}, {0.0, 0.0, 0.0}, {DBL_MIN, 0, 0},
        {0.5, 0.5, 1e300}, {0.5 + 0.5 * Tol, 0.5, 1e300}};
    return FromPoints(points, 4);
}

TOBJStates SeveralObjects()
{
    const std::vector<TObjFace> folded = {Face({0, 0, 0}, {0, 1, 0}, {1, 0, 0}), Face({0, 0, 0}, {0, 0, 1}, {0, 1, 0})};
    // The same edge again in another object, with faces turned another way.
    const std::vector<TObjFace> other = {Face({0, 0, 0}, {-1, 0, 0}, {0, 1, 0}), Face({0, 1, 0}, {0, 0, 0}, {0, 0, -1})};
    TOBJStates model = Model({Object("empty", {}), Object("a", folded), Object("b", other), Object("empty2", {}),
                              test::Torus(12, 8), Object("a again", folded)});
    return model;
}

TOBJStates DegenerateFaces()
{
    const TDbl3D p{0.1, 0.2, 0.3}, q{0.4, 0.1, 0.2}, r{0.3, 0.5, 0.1};
    const TDbl3D pNear{0.1 + 0.5 * Tol, 0.2, 0.3};
    return Model({Object("degenerate", {Face(p, q, r), Face(p, pNear, q), Face(p, p, p), Face(q, r, q),
                                        Face(r, p, pNear), Face(q, p, r), Face(pNear, q, r)})});
}

// Hundreds of corners at one place (a fan about its hub, a flat map whose corners all
// coincide), with neighbours within the tolerance of the hub and a hub spelled -0.0.
TOBJStates CrowdedPositions()
{
    std::vector<TObjFace> faces;
    const TDbl3D hub{0, 0, 0}, negativeHub{-0.0, 0, -0.0}, nearHub{0.5 * Tol, 0, 0};
    for (int i = 0; i < 300; ++i) {
        const double a = i * 0.021, b = (i + 1) * 0.021;
        const TDbl3D centre = i % 7 == 0 ? nearHub : (i % 11 == 0 ? negativeHub : hub);
        faces.push_back(Face(centre, {std::cos(a), std::sin(a), 0.1 * (i % 3)}, {std::cos(b), std::sin(b), 0}));
    }
    const TDbl3D flat{0.25, 0.25, 0.25};
    for (int i = 0; i < 100; ++i)
        faces.push_back(Face(flat, flat, i % 2 ? flat : TDbl3D{0.25, 0.25, 0.25 + 2 * Tol}));
    return Model({Object("crowded", faces)});
}

struct OracleCase {
    const char* name;
    TOBJStates (*make)();
};

const OracleCase OracleCases[] = {
    {"DefaultSphere", DefaultSphere},       {"RandomSharedCorners", RandomSharedCorners},
    {"ToleranceEdges", ToleranceEdges},     {"Chains", Chains},
    {"CellWalls", CellWalls},               {"NonFiniteAndHuge", NonFiniteAndHuge},
    {"SeveralObjects", SeveralObjects},     {"DegenerateFaces", DegenerateFaces},
    {"CrowdedPositions", CrowdedPositions},
};

void PrintTo(const OracleCase& c, std::ostream* os) { *os << c.name; }

class SmoothNormalsOracle : public testing::TestWithParam<OracleCase> {};

TEST_P(SmoothNormalsOracle, EqualsTheAllPairsLoopBitForBit)
{
    TOBJStates fast = GetParam().make();
    TOBJStates slow = fast;
    NullProgress progress;
    CalcSmoothNormals(fast, progress);
    test::AllPairsSmoothNormals(slow);
    EXPECT_EQ(FirstBitDifference(fast, slow), "");
}

TEST_P(SmoothNormalsOracle, HashFindsExactlyTheCornersSameDbl3DTakes)
{
    const TOBJStates model = GetParam().make();
    std::vector<std::size_t> got, expected;
    for (const TOBJState& object : model.CS) {
        const std::size_t corners = 3 * object.f.size();
        const TCornerHash hash(object.f, object.f.size());
        for (std::size_t a = 0; a < corners; ++a) {
            const TDbl3D p = object.f[a / 3].v[a % 3];
            expected.clear();
            for (std::size_t b = 0; b < corners; ++b)
                if (SameDbl3D(p, object.f[b / 3].v[b % 3]))
                    expected.push_back(b);
            hash.Matches(p, got);
            ASSERT_EQ(got, expected) << object.name << " corner " << a << " at " << p.x << ", " << p.y << ", " << p.z;
        }
    }
}

// The face normals alone: every one as the full smoothing leaves it, and the corner normals
// of exactly the degenerate faces (which their repair reads); the others stay as read.
TEST_P(SmoothNormalsOracle, FaceNormalsAloneAreTheAllPairsOnesBitForBit)
{
    TOBJStates read = GetParam().make();
    for (TOBJState& object : read.CS)
        for (TObjFace& face : object.f)
            face.n = {TDbl3D{9, 8, 7}, TDbl3D{6, 5, 4}, TDbl3D{3, 2, 1}};
    TOBJStates expected = read;
    test::AllPairsSmoothNormals(expected);
    for (std::size_t i = 0; i < expected.CS.size(); ++i)
        for (std::size_t j = 0; j < expected.CS[i].f.size(); ++j) {
            const T3Dbl3D& v = expected.CS[i].f[j].v;
            if (!SameDbl3D(v[0], v[1]) && !SameDbl3D(v[1], v[2]) && !SameDbl3D(v[2], v[0]))
                expected.CS[i].f[j].n = read.CS[i].f[j].n;
        }
    test::ForEachThreadMode([&] {
        TOBJStates fast = read;
        CalcSmoothFaceNormals(fast);
        EXPECT_EQ(FirstBitDifference(fast, expected), "");
    });
}

INSTANTIATE_TEST_SUITE_P(Cases, SmoothNormalsOracle, testing::ValuesIn(OracleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A single object large enough to be smoothed slice by slice between progress reports: a
// torus with the hard cases of the small models spliced in (crowded cells, cell walls,
// NaN and huge values). The all-pairs loop over the whole object is too slow for a test,
// so it is taken corner by corner at a spread of corners; every corner must get a normal.
TEST(CalcSmoothNormals, LargeObjectEqualsTheAllPairsSumAtEachCornerChecked)
{
    // 132,000 positions: more cells than one slice takes.
    std::vector<TObjFace> faces = test::Torus(400, 330).f;
    const std::size_t torusFaces = faces.size();
    for (TOBJStates (*make)() : {CrowdedPositions, CellWalls, NonFiniteAndHuge}) {
        const TOBJStates part = make();
        faces.insert(faces.end(), part.CS[0].f.begin(), part.CS[0].f.end());
    }
    const TDbl3D unset{NaN, NaN, NaN};
    for (TObjFace& face : faces)
        face.n = {unset, unset, unset};
    TOBJStates model = Model({Object("large", std::move(faces))});
    // The sums take the face normals as computed, before degenerate faces are repaired.
    TOBJStates faceNormals = model;
    CalcFaceNormals(faceNormals);
    NullProgress progress;
    CalcSmoothNormals(model, progress);

    const std::vector<TObjFace>& f = model.CS[0].f;
    const std::vector<TObjFace>& np = faceNormals.CS[0].f;
    const std::size_t corners = 3 * f.size();
    std::vector<TDbl3D> positions;
    for (const TObjFace& face : f)
        positions.insert(positions.end(), face.v.begin(), face.v.end());
    for (std::size_t e = 0; e < corners; e += e < 3 * torusFaces ? 7919 : 11) {
        TDbl3D s = ZeroDbl3D;
        for (std::size_t other = 0; other < corners; ++other)
            if (SameDbl3D(positions[e], positions[other]))
                s = AddDbl3D(s, np[other / 3].np);
        const TDbl3D expected = NormalizeDbl3D(s), got = f[e / 3].n[e % 3];
        ASSERT_EQ(std::memcmp(&got, &expected, sizeof(TDbl3D)), 0)
            << "corner " << e << ": " << got.x << ", " << got.y << ", " << got.z << " instead of " << expected.x << ", "
            << expected.y << ", " << expected.z;
    }
    for (std::size_t e = 0; e < corners; ++e)
        ASSERT_FALSE(std::isnan(f[e / 3].n[e % 3].x)) << "corner " << e << " was never given a normal";
}

TEST(CalcSmoothNormals, ObjectCountBeyondFacesHeldIsSafe)
{
    // c larger than the face array: only the faces that exist are touched.
    TOBJStates model = Model({Object("o", {Face({0, 0, 0}, {0, 1, 0}, {1, 0, 0})})});
    model.CS[0].c = 5;
    NullProgress progress;
    CalcSmoothNormals(model, progress);
    EXPECT_EQ(model.CS[0].f[0].n[0], (TDbl3D{0, 0, 1}));
}

TEST(CalcSmoothNormals, OneThreadGivesTheSameBitsAsAll)
{
    const TOBJStates model = Model({test::Torus(200, 100), Object("empty", {}), test::Torus(30, 7)});
    const auto [serial, all] = test::OnOneThreadAndAll([&] {
        TOBJStates normals = model;
        NullProgress progress;
        CalcSmoothNormals(normals, progress);
        return normals;
    });
    EXPECT_EQ(FirstBitDifference(all, serial), "");
}

// ---- progress --------------------------------------------------------------------------------

class RecordingProgress final : public IProgress {
public:
    void SetMax(int max) override
    {
        Note();
        maxima.push_back(max);
    }
    void SetValue(int value) override
    {
        Note();
        values.push_back(value);
        valueSinceEvents = true;
    }
    void ProcessEvents() override
    {
        Note();
        if (valueSinceEvents)
            ++eventsAfterValue;
        valueSinceEvents = false;
    }

    std::vector<int> maxima, values;
    int eventsAfterValue = 0;
    bool foreignThread = false;

private:
    void Note()
    {
        if (std::this_thread::get_id() != owner_)
            foreignThread = true;
    }
    std::thread::id owner_ = std::this_thread::get_id();
    bool valueSinceEvents = false;
};

TEST(CalcSmoothNormals, ReportsTwentyStepsPerObjectFromTheCallingThread)
{
    std::vector<TObjFace> five;
    for (int i = 0; i < 5; ++i)
        five.push_back(Face({double(i), 0, 0}, {double(i), 1, 0}, {double(i), 0, 1}));
    TOBJStates model = DefaultSphere();
    model.CS.insert(model.CS.begin(), {Object("five", five), Object("empty", {})});
    // Large enough to be smoothed a slice at a time between its reports.
    model.CS.push_back(test::Torus(400, 330));
    model.Count = 4;

    RecordingProgress progress;
    CalcSmoothNormals(model, progress);

    EXPECT_EQ(progress.maxima, std::vector<int>{80});
    // Five faces report after faces 2, 3 and 4; the sphere's 2048 after every 102nd, as
    // object 2 (values from 40 on); the torus's 264,000 after every 13,200th but the last.
    std::vector<int> expected = {0, 8, 12, 16};
    for (int v = 41; v <= 60; ++v)
        expected.push_back(v);
    for (int v = 61; v <= 79; ++v)
        expected.push_back(v);
    expected.push_back(0);
    EXPECT_EQ(progress.values, expected);
    EXPECT_EQ(progress.eventsAfterValue, static_cast<int>(expected.size()));
    EXPECT_FALSE(progress.foreignThread);
}

} // namespace
} // namespace velura
