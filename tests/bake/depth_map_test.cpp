// The depth map and its facing values against the literal oracle, with one thread and with
// all of them, the facing and order rules, and the worker variant's progress and stop.
#include "bake/depth_map.h"

#include "bake/support/bake_fixtures.h"
#include "bake/support/literal_depth_map.h"
#include "support/model_builders.h"
#include "support/thread_modes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <set>
#include <string>

namespace velura {
namespace {

using namespace velura::test;

// Checks depth maps built from small models cell by cell against a literal reference build of the
// same model and view. Each comparison runs through this helper, which returns an empty string
// when the maps agree and otherwise names the widths or the first differing cell in row order, so
// a failed test prints the place. The tests first compute one facing value per face, then hand the
// same values to both builds, so a difference can only come from the building of the map. The last
// test reuses one map through a full and two stopped runs.
std::string FirstCellDifference(const TDepthMap& map, const LiteralDepthMap& literal)
{
    // Widths must agree first, because the loops below index both maps with the literal's width.
    if (map.Width() != literal.W)
        return "widths " + std::to_string(map.Width()) + " and " + std::to_string(literal.W);
    for (int y = 0; y < literal.W; ++y)
        for (int x = 0; x < literal.W; ++x) {
            const LiteralCell& c = literal.cells[static_cast<std::size_t>(x + y * literal.W)];
            // Depths are compared as bit patterns, so even a last-digit difference or 0.0 against
            // -0.0 counts as a mismatch.
            if (std::bit_cast<std::uint64_t>(map.Depth(x, y)) != std::bit_cast<std::uint64_t>(c.Depth) ||
                map.Face(x, y) != c.Face)
                return "cell " + std::to_string(x) + "," + std::to_string(y) + ": face " + std::to_string(map.Face(x, y)) +
                       " vs " + std::to_string(c.Face);
        }
    return "";
}

TEST(BuildDepthMap, MatchesLiteralOnAnyNumberOfThreads)
{
    for (const auto& [name, model] : Models())
        for (const View& view : Views())
            for (int half : {5, 24}) {
                SCOPED_TRACE(std::string(name) + " " + view.name + " half " + std::to_string(half));
                const TDepthNormals normals = ComputeDepthNormals(model, view.D);
                // A mismatch in the facing values ends the test here, before it could show up as a
                // confusing map difference.
                ASSERT_EQ(normals, LiteralDepthNormals(model, view.D));
                const LiteralDepthMap literal =
                    LiteralBuildDepthMap(model, normals, view.angles.AngleX, view.angles.AngleZ, half, half);
                // The name model is a structured binding; the init-capture gives the lambda an
                // ordinary reference to it.
                ForEachThreadMode([&, &model = model] {
                    const TDepthMap map = BuildDepthMap(model, normals, view.At(half));
                    EXPECT_EQ(FirstCellDifference(map, literal), "");
                });
            }
}

TEST(BuildDepthMap, HoldsOnlyTheRowsTheModelCovers)
{
    // A thin strip across the view of side 5: a few rows of the 59 stored, every other cell
    // reading as empty; a model drawing nothing stores no row.
    const TOBJStates strip = ModelWithFaceNormals({Object(
        {Face({-0.9, -0.05, 0.2}, {0.9, -0.05, 0.2}, {0.9, 0.05, 0.2}, {0, 0}, {1, 0}, {1, 1})})});
    const TDepthView view = SideDepthView(5, 30);
    const TDepthNormals normals = ComputeDepthNormals(strip, SideViewDirection(5));
    const TDepthMap map = BuildDepthMap(strip, normals, view);
    EXPECT_GT(map.StoredCellCount(), 0u);
    // With half 30 the strip's y of -0.05 to 0.05 spans about 3 rows, while a quarter of the 59 x
    // 59 cells is roughly 14 rows.
    EXPECT_LT(map.StoredCellCount(), map.CellCount() / 4);
    EXPECT_EQ(FirstCellDifference(map, LiteralBuildDepthMap(strip, normals, view.Angles.AngleX, view.Angles.AngleZ, 30, 30)),
              "");
    const TDepthMap none = BuildDepthMap({}, {}, view);
    EXPECT_EQ(none.StoredCellCount(), 0u);
    // The angles can be 0 here, since a model without faces gives the same empty map from every
    // view.
    EXPECT_EQ(FirstCellDifference(none, LiteralBuildDepthMap({}, {}, 0, 0, 30, 30)), "");
}

TEST(BuildDepthMap, FacingAndOrderRules)
{
    // A triangle facing the viewer of side 5 (looking down -z), covering the map's centre.
    const TObjFace face = Face({-0.5, -0.5, 0.2}, {0.5, -0.5, 0.2}, {0, 0.5, 0.2}, {0, 0}, {1, 0}, {0, 1});
    TOBJStates twice = ModelWithFaceNormals({Object({face, face})});
    const TDepthView top = SideDepthView(5, 8);
    struct Case {
        const char* name;
        // One value for each of the two copies of the face. A second value of -1.0 keeps copy 1
        // out, so only copy 0 decides the cell.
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
        // Only copy 1 moves; copy 0 stays at z = 0.2. The viewer looks down -z, so a larger z is
        // nearer. The model is shared by the cases, so each one sets z afresh.
        for (TDbl3D& v : twice.CS[0].f[1].v)
            v.z = c.secondZ;
        const TDepthMap map = BuildDepthMap(twice, c.normals, top);
        // Half 8 gives 15 cells a side, and the model's origin lands on cell 7, inside the
        // triangle.
        EXPECT_EQ(map.Face(7, 7), c.centreFace);
        EXPECT_EQ(map.Depth(7, 7) == EmptyDepth, c.centreFace == NoFace);
    }
    // Collinear in depth space (seen edge-on from above): det = 0 draws nothing.
    TOBJStates flat = ModelWithFaceNormals({Object({Face({-0.5, 0, 0}, {0.5, 0, 0.5}, {0, 0, 1}, {0, 0}, {1, 0}, {0, 1})})});
    // The facing value 1.0 lets the face in, so only its zero determinant can keep it from
    // drawing.
    const TDepthMap none = BuildDepthMap(flat, {1.0}, top);
    for (int y = 0; y < none.Width(); ++y)
        for (int x = 0; x < none.Width(); ++x)
            ASSERT_EQ(none.Face(x, y), NoFace);
}

TEST(BuildDepthMap, WorkerVariantReportsPerBatchAndStopsAtAFace)
{
    const TOBJStates model = ModelWithFaceNormals({RandomTriangles(4, 3000, 0, 1), RandomTriangles(5, 700, 0, 1)});
    const View view = Views()[0];
    const TDepthNormals normals = ComputeDepthNormals(model, view.D);
    // Holds the progress value of every face of both objects, so a reported number must match one
    // of them exactly as a float.
    std::set<float> allowed;
    for (int i = 0; i < 2; ++i)
        for (std::size_t k = 0; k < static_cast<std::size_t>(model.CS[i].c); ++k)
            allowed.insert(StageUnits(40, i, k, static_cast<std::size_t>(model.CS[i].c)));

    RecordingControl whole;
    whole.SetStatus(40);
    TDepthMap map;
    ASSERT_TRUE(BuildDepthMap(model, normals, view.At(30), map, whole));
    const std::vector<float>& values = whole.Values();
    ASSERT_GE(values.size(), 4u);
    for (std::size_t v = 1; v < values.size(); ++v) {
        EXPECT_LE(values[v - 1], values[v]);
        EXPECT_TRUE(allowed.count(values[v])) << values[v];
    }
    EXPECT_TRUE(std::count(values.begin(), values.end(), 140.0f)); // object 0 done
    // Each object adds 100 units to the starting 40: 140 after the first, 240 after the second.
    EXPECT_EQ(values.back(), 240.0f);
    EXPECT_EQ(FirstCellDifference(map, LiteralBuildDepthMap(model, normals, view.angles.AngleX, view.angles.AngleZ, 30, 30)), "");

    // Stopped before the first face: nothing drawn, nothing reported.
    RecordingControl before;
    before.RequestStop();
    EXPECT_FALSE(BuildDepthMap(model, normals, view.At(30), map, before));
    EXPECT_TRUE(before.Values().empty());
    // The map still held the finished build, so this also shows that a stopped call replaces old
    // contents with an empty map of full width.
    EXPECT_EQ(FirstCellDifference(map, LiteralBuildDepthMap({}, {}, 0, 0, 30, 30)), "");

    // Stopped after the first batch: exactly the faces before the stop are drawn.
    RecordingControl after(0);
    EXPECT_FALSE(BuildDepthMap(model, normals, view.At(30), map, after));
    ASSERT_EQ(after.Values().size(), 1u);
    // Without a starting status the value is the percentage of object 0 done: 10 would mean 300 of
    // its 3000 faces. Rounding absorbs the float error.
    const auto drawn = static_cast<std::size_t>(std::lround((after.Values()[0] / 100.0) * model.CS[0].c));
    TOBJStates prefix = model;
    prefix.CS.resize(1);
    // Count and c must be cut along with their vectors, so that the shortened model stays
    // consistent.
    prefix.Count = 1;
    prefix.CS[0].f.resize(drawn);
    prefix.CS[0].c = static_cast<std::int32_t>(drawn);
    // Makes sure the stop fell inside object 0; otherwise the prefix would prove nothing about
    // stopping midway.
    EXPECT_LT(drawn, static_cast<std::size_t>(model.CS[0].c));
    EXPECT_EQ(FirstCellDifference(map, LiteralBuildDepthMap(prefix, normals, view.angles.AngleX, view.angles.AngleZ, 30, 30)),
              "");
}

} // namespace
} // namespace velura
