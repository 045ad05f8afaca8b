// Aging Metal edges: the model-wide corner table and the value of every edge.
#include "bake/sumi_edges.h"

#include "geometry/model_ops.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace velura {

namespace {

// Three consecutive positions per valid face, objects and faces in model order. The constructor of
// TSumiCorners fills faces_ in the same order, so position p belongs to model-wide face p / 3; the
// two loops must change together.
std::vector<TDbl3D> PositionsOf(const TOBJStates& model)
{
    std::size_t total = 0;
    for (const TOBJState& object : model.CS)
        total += ValidFaceCount(object);
    std::vector<TDbl3D> positions;
    positions.reserve(3 * total);
    for (const TOBJState& object : model.CS) {
        const std::size_t c = ValidFaceCount(object);
        for (std::size_t k = 0; k < c; ++k)
            for (const TDbl3D& p : object.f[k].v)
                positions.push_back(p);
    }
    return positions;
}

// Clamps to the finite float range, since converting a double beyond it is not defined by the
// language. A NaN fails both tests and passes through.
float ToSingle(double v) noexcept
{
    if (v > FLT_MAX)
        return FLT_MAX;
    if (v < -FLT_MAX)
        return -FLT_MAX;
    return static_cast<float>(v);
}

// a < b ? a : b, as the comparison is written (a NaN b keeps b).
double MinOf(double a, double b) noexcept { return a < b ? a : b; }

} // namespace

// Only coinciding corners count: three distinct corners on one line are not caught here.
bool SumiIsDegenerate(const TObjFace& face) noexcept
{
    return SameDbl3D(face.v[0], face.v[1]) || SameDbl3D(face.v[1], face.v[2]) || SameDbl3D(face.v[2], face.v[0]);
}

// Concave neighbours take precedence over convex ones, and convex over smooth; an edge with no
// neighbour at all gets 1.
float SumiEdgeFrom(int countConvex, int countConcave, int countSmooth, double minConvex, double minConcave,
                   float SumiEdge) noexcept
{
    if (countConvex + countConcave + countSmooth == 0)
        return 1.0f;
    const double edge = SumiEdge;
    if (countConcave > 0) {
        if (edge == 0)
            return -1.5f;
        // With edge 0.5, a minConcave of 0.5 would give -0.5, 0 gives -1 and -1 gives -2: the
        // sharper the fold, the more negative, with no lower cap but the float range.
        return ToSingle(-(1 - 0.5 / edge * minConcave));
    }
    if (countConvex > 0) {
        if (edge == 0)
            return 1.0f;
        // With edge 0.5, a minConvex of 0.25 gives 0.75, while -0.5 gives 1.5 and is capped at 1.
        return ToSingle(MinOf(1 - 0.5 / edge * minConvex, 1));
    }
    // Smooth neighbours only: SumiDrawEdgeLines skips an edge of value 0.
    return 0.0f;
}

// hash_ is built from positions_, so positions_ must be declared before it. faces_ keeps pointers
// into the model, whose face storage must stay in place while they are used.
TSumiCorners::TSumiCorners(const TOBJStates& model) : positions_(PositionsOf(model)), hash_(positions_)
{
    const std::size_t total = positions_.size() / 3;
    faces_.reserve(total);
    objectStart_.reserve(model.CS.size() + 1);
    for (const TOBJState& object : model.CS) {
        objectStart_.push_back(faces_.size());
        const std::size_t c = ValidFaceCount(object);
        for (std::size_t k = 0; k < c; ++k)
            faces_.push_back(&object.f[k]);
    }
    // The closing entry gives the last object an end, so object i spans objectStart_[i] up to
    // objectStart_[i + 1], even when empty.
    objectStart_.push_back(faces_.size());
    degenerate_.resize(total);
    normals_.resize(total);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, total, 4096), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t g = r.begin(); g != r.end(); ++g) {
            degenerate_[g] = SumiIsDegenerate(*faces_[g]) ? 1 : 0;
            normals_[g] = faces_[g]->np;
        }
    });
}

float SumiEdgeValue(const TSumiCorners& corners, TDbl3D A, TDbl3D B, TDbl3D n, float SumiEdge,
                    std::vector<std::size_t>& scratch)
{
    int countConvex = 0, countConcave = 0, countSmooth = 0;
    // Only values below SumiEdge are compared with these, so the first one counted replaces the
    // start value.
    double minConvex = SumiEdge, minConcave = SumiEdge;
    const TDbl3D dir = NormalizeDbl3D(SubDbl3D(B, A));
    corners.Neighbours(A, B, scratch, [&](std::size_t g, int) {
        const TDbl3D np = corners.Normal(g);
        const double x = DotDbl3D(n, np);
        // A NaN fails this test and counts as smooth.
        if (x < SumiEdge) {
            const TDbl3D c = NormalizeDbl3D(CrossDbl3D(n, np));
            // For n = (0, 0, 1) and np = (1, 0, 0) the cross product is (0, 1, 0), so an edge
            // running along +y is convex. Any other direction counts as concave, not just the
            // opposite one.
            if (SameDbl3D(c, dir)) {
                ++countConvex;
                minConvex = MinOf(minConvex, x);
            } else {
                ++countConcave;
                minConcave = MinOf(minConcave, x);
            }
        } else {
            ++countSmooth;
        }
    });
    return SumiEdgeFrom(countConvex, countConcave, countSmooth, minConvex, minConcave, SumiEdge);
}

TSumi SumiClassifyEdges(const TSumiCorners& corners, float SumiEdge)
{
    const std::vector<std::size_t>& start = corners.ObjectStart();
    TSumi sumi(start.size() - 1);
    // All rows get their size before the parallel loop, whose tasks then write separate elements
    // without reallocating.
    for (std::size_t i = 0; i + 1 < start.size(); ++i)
        sumi[i].resize(start[i + 1] - start[i]);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, corners.FaceCount(), 512),
                      [&](const tbb::blocked_range<std::size_t>& r) {
                          // One per range, since tasks running at once must not share it.
                          std::vector<std::size_t> scratch;
                          // The object holding the range's first face: with starts 0, 3, 3, 7 and
                          // face 3, upper_bound stops at index 3, giving object 2 and passing over
                          // the empty object 1.
                          std::size_t i = static_cast<std::size_t>(
                              std::upper_bound(start.begin(), start.end(), r.begin()) - start.begin() - 1);
                          for (std::size_t g = r.begin(); g != r.end(); ++g) {
                              // A loop, not a single step, because empty objects may lie between
                              // two faces.
                              while (g >= start[i + 1])
                                  ++i;
                              TSumiFace& out = sumi[i][g - start[i]];
                              if (corners.Degenerate(g)) {
                                  out.Region = SumiDegenerate;
                                  out.EdgeValue = {0, 0, 0};
                                  continue;
                              }
                              const TObjFace& f = corners.FaceAt(g);
                              out.Region = SumiUnlabelled;
                              // Value k belongs to the edge from corner k to SumiNext(k), the
                              // pairing SumiDrawEdgeLines relies on.
                              for (int k = 0; k < 3; ++k)
                                  out.EdgeValue[static_cast<std::size_t>(k)] =
                                      SumiEdgeValue(corners, f.v[static_cast<std::size_t>(k)],
                                                    f.v[static_cast<std::size_t>(SumiNext(k))], f.np, SumiEdge,
                                                    scratch);
                          }
                      });
    return sumi;
}

} // namespace velura
