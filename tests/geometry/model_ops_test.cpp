// Fitting into the cube, copying and turning models; models it cannot fit stay untouched.
#include "geometry/model_ops.h"
#include "support/model_builders.h"
#include "support/thread_modes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace velura {
namespace {

using test::BoxFaces;
using test::Face;
using test::Model;
using test::Object;

struct Box {
    TDbl3D lo, hi;
};

// Covers every face held in f and ignores the count c, so stale faces have to be removed before
// the call.
Box BoundsOf(const TOBJStates& model)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    // The box starts inside out, so the first corner sets both ends on each axis. A model without
    // faces would return it that way.
    Box box{{inf, inf, inf}, {-inf, -inf, -inf}};
    for (const TOBJState& object : model.CS)
        for (const TObjFace& f : object.f)
            for (const TDbl3D& p : f.v)
                for (int a = 0; a < 3; ++a) {
                    box.lo[a] = std::min(box.lo[a], p[a]);
                    box.hi[a] = std::max(box.hi[a], p[a]);
                }
    return box;
}

TEST(NormalizeModel, LongestSideRunsFromMinusOneToOneAndProportionsStay)
{
    std::vector<TObjFace> faces = BoxFaces({0, 0, 0}, {4, 2, 1});
    faces[0].n = {TDbl3D{0, 0, 1}, TDbl3D{0, 1, 0}, TDbl3D{1, 0, 0}};
    faces[0].t = {TDbl2D{0.1, 0.2}, TDbl2D{0.3, 0.4}, TDbl2D{5, -6}};
    // An empty first object has no corner to start the box from; the next one does.
    TOBJStates model = Model({Object("empty", {}), Object("box", faces)});
    NormalizeModel(model);
    const Box box = BoundsOf(model);
    // The longest side, 4, becomes 2, so everything is halved: 4 x 2 x 1 becomes 2 x 1 x 0.5,
    // centred on the origin.
    EXPECT_EQ(box.lo, (TDbl3D{-1, -0.5, -0.25}));
    EXPECT_EQ(box.hi, (TDbl3D{1, 0.5, 0.25}));
    EXPECT_EQ(model.CS[1].f[0].n, faces[0].n);
    EXPECT_EQ(model.CS[1].f[0].t, faces[0].t);
}

TEST(NormalizeModel, UsesOnlyValidFacesOfEveryObject)
{
    // Two objects make up the box; a face beyond c holds stale data and must not count.
    std::vector<TObjFace> faces = BoxFaces({-3, 1, 1}, {1, 3, 2});
    // The split leaves each object with only part of the box, so the right result needs the bounds
    // of both together: -3..1, 1..3 and 1..2, again 4 x 2 x 1.
    std::vector<TObjFace> half(faces.begin(), faces.begin() + 6), rest(faces.begin() + 6, faces.end());
    rest.push_back(Face({100, 100, 100}, {100, 100, 100}, {-100, -100, -100}));
    TOBJStates model = Model({Object("a", half), Object("b", rest)});
    // Only the first six faces count as valid. The stale seventh would stretch the box to 200 on
    // every axis if it were included, and it must also come through unscaled.
    model.CS[1].c = 6;
    NormalizeModel(model);
    EXPECT_EQ(model.CS[1].f[6].v[0], (TDbl3D{100, 100, 100}));
    // BoundsOf would count the stale face, so it goes before the measuring.
    model.CS[1].f.pop_back();
    const Box box = BoundsOf(model);
    EXPECT_EQ(box.lo, (TDbl3D{-1, -0.5, -0.25}));
    EXPECT_EQ(box.hi, (TDbl3D{1, 0.5, 0.25}));
}

TEST(NormalizeModel, LeavesModelsWithoutExtentAlone)
{
    const double big = std::numeric_limits<double>::max();
    // None of these has a usable scale. Without corners there is no box, a single point has a
    // longest side of 0 to divide by, and big - (-big) overflows to infinity.
    const struct {
        const char* name;
        TOBJStates model;
    } cases[] = {
        {"no objects", TOBJStates{}},
        {"objects without faces", Model({Object("a", {}), Object("b", {})})},
        {"one point", Model({Object("a", {Face({2, 3, 4}, {2, 3, 4}, {2, 3, 4})}), Object("b", {Face({2, 3, 4}, {2, 3, 4}, {2, 3, 4})})})},
        {"extent beyond a double", Model({Object("a", {Face({-big, 0, 0}, {big, 0, 0}, {0, 1, 0})})})},
    };
    for (const auto& c : cases) {
        TOBJStates model = c.model;
        NormalizeModel(model);
        EXPECT_EQ(model, c.model) << c.name;
    }
}

TEST(NormalizeModel, FlatModelStaysFlatAtZero)
{
    TOBJStates model = Model({Object("flat", {Face({0, 0, 5}, {2, 0, 5}, {0, 1, 5})})});
    NormalizeModel(model);
    for (const TDbl3D& p : model.CS[0].f[0].v)
        EXPECT_EQ(p.z, 0);
    // The sides are 2, 1 and 0, so the scale is 2 / 2 = 1. The corner (2, 0, 5) goes to x = 2 - 1
    // = 1, y = 0 - 0.5 = -0.5 and z = 0 - 0 = 0.
    EXPECT_EQ(model.CS[0].f[0].v[1], (TDbl3D{1, -0.5, 0}));
}

struct TurnCase {
    const char* name;
    TRotation rotation;
    TDbl3D in, out;
};

// Angles are in degrees. A positive angle takes y to z about the x axis and x to y about the z
// axis, but x to z about the y axis, which is the opposite of the right-hand rule. The turns are
// applied in the order x, y, z.
const TurnCase TurnCases[] = {
    {"X90", {90, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    {"Y90", {0, 90, 0}, {1, 0, 0}, {0, 0, 1}},
    {"Z90", {0, 0, 90}, {1, 0, 0}, {0, 1, 0}},
    {"Xminus90", {-90, 0, 0}, {0, 1, 0}, {0, 0, -1}},
    {"Z180", {0, 0, 180}, {1, 2, 3}, {-1, -2, 3}},
    // x first: (0, 1, 0) -> (0, 0, 1); then y: -> (-1, 0, 0). The other order gives (0, 0, 1).
    {"XThenY", {90, 90, 0}, {0, 1, 0}, {-1, 0, 0}},
    // y then z: (0, 0, 1) -> (-1, 0, 0) -> (0, -1, 0).
    {"YThenZ", {0, 90, 90}, {0, 0, 1}, {0, -1, 0}},
};

// GoogleTest finds this function through the namespace of TurnCase, so it has to stay in the same
// one. Without it a failing case would be printed as raw bytes.
void PrintTo(const TurnCase& c, std::ostream* os) { *os << c.name; }

class RotateModelCopyTurns : public testing::TestWithParam<TurnCase> {};

TEST_P(RotateModelCopyTurns, PositionsAndNormalsButNotTextureCoordinates)
{
    const TurnCase& c = GetParam();
    TObjFace face = Face(c.in, c.in, c.in);
    face.n = {c.in, c.in, c.in};
    face.np = c.in;
    face.t = {TDbl2D{0.25, 0.5}, TDbl2D{1, 0}, TDbl2D{0, 1}};
    const TOBJStates source = Model({Object("o", {face})});
    // RotateModelCopy fills faces that already exist and does not add any, so the destination
    // needs one blank face to receive the result.
    TOBJStates destination = Model({Object("o", {TObjFace{}})});
    RotateModelCopy(source, destination, c.rotation);
    const TObjFace& out = destination.CS[0].f[0];
    // The comparison needs a tolerance because pi / 2 has no exact double: its cosine comes out
    // near 6e-17 rather than 0.
    for (const TDbl3D& p : {out.v[0], out.v[1], out.v[2], out.n[0], out.n[1], out.n[2], out.np})
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(p[a], c.out[a], 1e-15) << "axis " << a;
    EXPECT_EQ(out.t, face.t);
}

// Test names may hold only letters, digits and underscores and must be unique, hence "Xminus90"
// and not "X-90".
INSTANTIATE_TEST_SUITE_P(Cases, RotateModelCopyTurns, testing::ValuesIn(TurnCases),
                         [](const auto& info) { return std::string(info.param.name); });

TOBJStates SampleModel()
{
    std::vector<TObjFace> faces = BoxFaces({-0.3, 0.1, 0.7}, {0.9, 0.2, 1.1});
    for (std::size_t j = 0; j < faces.size(); ++j) {
        faces[j].n = {TDbl3D{0.1 * j, 1, 0}, TDbl3D{0, 0.2, 1}, TDbl3D{1, 0, 0.3}};
        faces[j].np = {0.6, 0.8, -0.0};
    }
    // The empty object in the middle shows whether a copy keeps the objects at their indices:
    // "third" has to stay at 2.
    TOBJStates model = Model({Object("first", faces), Object("empty", {}), Object("third", {faces[3], faces[5]})});
    model.CS[0].UVProf = {2, 3, 0.5, -0.25};
    return model;
}

TEST(RotateModelCopy, NoAnglesGiveAnExactCopy)
{
    const TOBJStates source = SampleModel();
    TOBJStates destination = source;
    // Blanks the faces but keeps their number, the names and the UVProf values, so the equality
    // below depends on the faces being filled in exactly.
    for (TOBJState& object : destination.CS)
        for (TObjFace& f : object.f)
            f = TObjFace{};
    RotateModelCopy(source, destination, {});
    EXPECT_EQ(destination, source);
}

TEST(RotateModelCopy, ShapesThatDifferAreCopiedAsFarAsBothReach)
{
    const TOBJStates source = SampleModel();
    TOBJStates destination = Model({Object("short", {TObjFace{}})});
    RotateModelCopy(source, destination, {0, 0, 90});
    ASSERT_EQ(destination.CS.size(), 1u);
    ASSERT_EQ(destination.CS[0].f.size(), 1u);
    // A quarter turn about z takes (x, y) to (-y, x), so the face normal (0.6, 0.8) becomes (-0.8,
    // 0.6).
    EXPECT_NEAR(destination.CS[0].f[0].np.x, -0.8, 1e-15);
}

TEST(CopyModel, DestinationTakesTheSourceShapeWhateverItHeld)
{
    const TOBJStates source = SampleModel();
    // One object too many, and face counts that differ from the source, so the copy has to drop an
    // object as well as grow and shrink face lists.
    TOBJStates destination = Model({Object("x", {Face({1, 1, 1}, {2, 2, 2}, {3, 3, 3})}), Object("y", {}),
                                    Object("z", {}), Object("w", BoxFaces({0, 0, 0}, {1, 1, 1}))});
    CopyModel(source, destination, {});
    EXPECT_EQ(destination, source);

    // This second copy goes into a destination that already has the right shape. Half a turn about
    // z negates x and y, which the last check uses.
    CopyModel(source, destination, {0, 0, 180});
    ASSERT_EQ(destination.Count, 3);
    EXPECT_EQ(destination.CS[2].name, "third");
    EXPECT_EQ(destination.CS[0].UVProf, source.CS[0].UVProf);
    EXPECT_NEAR(destination.CS[2].f[1].v[0].x, -source.CS[2].f[1].v[0].x, 1e-15);
}

TEST(CopyModel, IntoItselfTurnsInsteadOfEmptying)
{
    TOBJStates model = SampleModel();
    const TOBJStates before = model;
    // Source and destination are the same object, so emptying the destination before reading the
    // source would lose the model.
    CopyModel(model, model, {0, 0, 180});
    ASSERT_EQ(model.Count, before.Count);
    EXPECT_NEAR(model.CS[0].f[4].v[1].y, -before.CS[0].f[4].v[1].y, 1e-15);
}

// NormalizeModel as one loop over every corner, for models large enough to be cut into chunks.
void LiteralNormalize(TOBJStates& model)
{
    // The box starts from this corner, so the first object needs a face and its first corner must
    // not be NaN: no comparison could ever replace a NaN start.
    const TDbl3D start = model.CS[0].f[0].v[0];
    TDbl3D lo = start, hi = start;
    for (const TOBJState& object : model.CS)
        for (std::size_t j = 0; j < ValidFaceCount(object); ++j)
            for (const TDbl3D& p : object.f[j].v)
                for (int axis = 0; axis < 3; ++axis) {
                    // Strict comparisons keep the value met first when 0 and -0 compare equal, and
                    // they pass over NaN, since every comparison with it is false.
                    if (p[axis] > hi[axis])
                        hi[axis] = p[axis];
                    if (p[axis] < lo[axis])
                        lo[axis] = p[axis];
                }
    const TDbl3D size = SubDbl3D(hi, lo);
    const double a = std::max({size.x, size.y, size.z});
    // rel is half of each scaled side. For a 4 x 2 x 1 box it is (1, 0.5, 0.25), so lo lands on
    // -rel and hi on 2 * size / a - rel = rel.
    const TDbl3D rel{size.x / a, size.y / a, size.z / a};
    for (TOBJState& object : model.CS)
        for (std::size_t j = 0; j < ValidFaceCount(object); ++j)
            for (TDbl3D& p : object.f[j].v)
                for (int axis = 0; axis < 3; ++axis)
                    p[axis] = (p[axis] - lo[axis]) * 2 / a - rel[axis];
}

// Two objects of some 50,000 faces whose extremes are reached by 0 and -0 alike, with NaN
// corners that must never widen the box: which of equal values is kept shows in the bits.
TOBJStates SignedZeroModel()
{
    // The generator's sequence is fixed by the standard, and the calls inside the braces below run
    // from left to right, so the seed gives the same coordinates on every run.
    std::mt19937_64 rng(41);
    auto coordinate = [&] {
        switch (rng() % 8) {
        case 0: return 0.0;
        case 1: return -0.0;
        case 2: return std::numeric_limits<double>::quiet_NaN();
        default: return -static_cast<double>(rng() % 1000) / 1000.0;
        }
    };
    std::vector<TObjFace> a(50000), b(30001);
    for (auto* faces : {&a, &b})
        for (TObjFace& f : *faces)
            for (TDbl3D& p : f.v)
                p = {coordinate(), coordinate(), coordinate()};
    // Replaces whatever was drawn for the first corner, because LiteralNormalize starts its box
    // there and needs real numbers.
    a[0].v[0] = {-0.0, -0.5, 0.25};
    return Model({Object("a", a), Object("b", b)});
}

// Compares the raw bytes of the faces, because == would treat NaN as unequal to itself and 0 as
// equal to -0. The sizes are checked first so that memcmp does not read past the shorter list.
// Names and counts are not compared.
bool SameBits(const TOBJStates& x, const TOBJStates& y)
{
    if (x.CS.size() != y.CS.size())
        return false;
    for (std::size_t i = 0; i < x.CS.size(); ++i)
        if (x.CS[i].f.size() != y.CS[i].f.size()
            || std::memcmp(x.CS[i].f.data(), y.CS[i].f.data(), x.CS[i].f.size() * sizeof(TObjFace)) != 0)
            return false;
    return true;
}

TEST(NormalizeModel, ChunkedOnAllCoresGivesTheBitsOfOneLoop)
{
    const TOBJStates source = SignedZeroModel();
    TOBJStates expected = source;
    LiteralNormalize(expected);
    test::ForEachThreadMode([&] {
        // Each run takes a fresh copy, since NormalizeModel works in place and a second run would
        // start from coordinates already fitted.
        TOBJStates model = source;
        NormalizeModel(model);
        EXPECT_TRUE(SameBits(model, expected));
    });
}

TEST(TurnModel, InPlaceGivesWhatCopyModelGives)
{
    TOBJStates model = SampleModel();
    model.CS[2].c = 1; // fewer faces than held: the copy keeps only those
    TOBJStates copy;
    CopyModel(model, copy, {30, -45, 200});
    // The comparison that follows is exact, so TurnModel has to round as CopyModel does and also
    // drop the faces beyond c, leaving the third object with one face.
    TurnModel(model, {30, -45, 200});
    EXPECT_EQ(model, copy);
}

TEST(ClearModel, EmptiesEverything)
{
    TOBJStates model = SampleModel();
    ClearModel(model);
    // Count is stored apart from the vector, so both have to be reset.
    EXPECT_EQ(model.Count, 0);
    EXPECT_TRUE(model.CS.empty());
}

} // namespace
} // namespace velura
