// The texel walk's set-up and the walk in bands of wrapped rows, in order and last first,
// against the literal walk, with one thread and with all of them.
#include "bake/texel_walk.h"

#include "bake/row_bands.h"
#include "bake/support/literal_texel_walk.h"
#include "support/model_builders.h"
#include "support/thread_modes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace velura {
namespace {

using namespace velura::test;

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

// Forward, every write kept; or last first in two batches, each texel written once and
// the texels written already passed over.
Writes BandedWrites(const TOBJState& object, int N, bool lastFirst = false)
{
    Writes out{std::vector<int>(static_cast<std::size_t>(N) * N, -1), std::vector<double>(static_cast<std::size_t>(N) * N)};
    std::vector<TUVSetup> setups;
    for (const TObjFace& face : object.f)
        setups.push_back(UVTriangleSetup(face.t, object.UVProf, N));
    TRowBands bands(N);
    BinByWrappedRows(bands, setups, N);
    auto write = [&](std::size_t k, int tx, int ty, double w1) {
        out.face[static_cast<std::size_t>(ty * N + tx)] = static_cast<int>(k);
        out.w1[static_cast<std::size_t>(ty * N + tx)] = w1;
    };
    if (!lastFirst) {
        bands.RunBatch(setups.size(), [&](int, int rowBegin, int rowEnd, std::size_t k) {
            WalkTexels(setups[k], N, rowBegin, rowEnd, [&](int tx, int ty, double, double w1, double) { write(k, tx, ty, w1); });
            return true;
        });
        return out;
    }
    auto passed = [&](int tx, int ty) { return out.face[static_cast<std::size_t>(ty * N + tx)] != -1; };
    for (std::size_t begin : {setups.size() / 2, std::size_t{0}})
        bands.RunBatchLastFirst(begin, [&](int, int rowBegin, int rowEnd, std::size_t k) {
            WalkTexelsLastFirst(setups[k], N, rowBegin, rowEnd, passed, [&](int tx, int ty, double, double w1, double) {
                EXPECT_FALSE(passed(tx, ty));
                write(k, tx, ty, w1);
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
    wrapping.f.push_back(Face({}, {}, {}, {-1.6, 0.1}, {2.4, 0.3}, {0.2, 0.7}));
    // And one four textures tall: a texel row is walked once per wrap, the last wins.
    wrapping.f.push_back(Face({}, {}, {}, {0.1, -1.6}, {0.3, 2.4}, {0.7, 0.2}));
    for (const TOBJState* object : {&wrapping, &profiled})
        for (int N : {7, 32, 61}) {
            SCOPED_TRACE(N);
            const Writes literal = LiteralWrites(*object, N);
            ForEachThreadMode([&] {
                for (bool lastFirst : {false, true}) {
                    SCOPED_TRACE(lastFirst ? "last first" : "in order");
                    const Writes banded = BandedWrites(*object, N, lastFirst);
                    EXPECT_EQ(banded.face, literal.face);
                    EXPECT_EQ(banded.w1, literal.w1);
                }
            });
        }
}

TEST(TexelWalk, WrapsAtTheBordersAndSkipsCollinearFaces)
{
    TOBJState object;
    object.f = {Face({}, {}, {}, {0.9, 0.2}, {1.2, 0.2}, {0.9, 0.5})};
    const Writes across = BandedWrites(object, 64);
    EXPECT_EQ(across.face[20 * 64 + 63], 0);
    EXPECT_EQ(across.face[20 * 64 + 0], 0);
    EXPECT_EQ(across.face[20 * 64 + 50], -1);
    object.f = {Face({}, {}, {}, {0.1, 0.1}, {0.5, 0.5}, {0.9, 0.9})};
    const Writes none = BandedWrites(object, 64);
    EXPECT_EQ(std::count(none.face.begin(), none.face.end(), 0), 0);
}

} // namespace
} // namespace velura
