// Facing values and the depth map: faces set up over all cores, binned by the map rows they
// cover and rasterised band by band in face order.
#include "bake/depth_map.h"

#include "bake/edge_cells.h"
#include "bake/row_bands.h"
#include "geometry/model_ops.h"
#include "platform/block_pool.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace velura {

namespace {

bool Finite(TDbl3D p) noexcept
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// One face ready for rasterising into the depth map; rows ymin > ymax when it draws nothing.
// Trivial, so that the table of 100,000 faces is not filled twice.
struct TDepthFace {
    // Corner 0 and the two edges leaving it, in depth space, so a point of the face is V0 + s e1 +
    // t e2.
    double V0x, V0y, V0z;
    double e1x, e1y, e1z, e2x, e2y, e2z;
    // Twice the signed area of the face projected on the map, the divisor of both s and t; its
    // sign depends on the winding, so only 0 is refused.
    double det;
    // Inclusive cell ranges, already clamped to 0 .. limit, so they can index the map directly.
    int xmin, xmax, ymin, ymax;
};

// The rows 0 .. -1 fail every first <= last test and leave the row loop empty, so a rejected face
// needs no flag of its own.
constexpr TDepthFace NoDepthFace{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, 0, -1};

// trunc(v) + delta within 0 .. limit; v is finite.
int ClampedBound(double v, double delta, int limit) noexcept
{
    // The clamp works on doubles because converting a value outside int's range is undefined. With
    // limit 100, v = 10.7 gives 9 for delta -1 and 11 for delta +1, while v = 1e12 gives 100.
    const double b = std::trunc(v) + delta;
    if (b <= 0)
        return 0;
    if (b >= limit)
        return limit;
    return static_cast<int>(b);
}

// Depends on nothing but its arguments, so the setup repeated for each band yields the same rows
// that the face was binned by.
TDepthFace SetUpDepthFace(const TObjFace& face, const TDepthTransform& toDepth, int limit) noexcept
{
    const TDbl3D V0 = toDepth(face.v[0]);
    const TDbl3D V1 = toDepth(face.v[1]);
    const TDbl3D V2 = toDepth(face.v[2]);
    // A corner that is not finite would make the bounds undefined: such a face draws nothing.
    if (!Finite(V0) || !Finite(V1) || !Finite(V2))
        return NoDepthFace;
    TDepthFace d;
    d.V0x = V0.x;
    d.V0y = V0.y;
    d.V0z = V0.z;
    d.e1x = V1.x - V0.x;
    d.e1y = V1.y - V0.y;
    d.e1z = V1.z - V0.z;
    d.e2x = V2.x - V0.x;
    d.e2y = V2.y - V0.y;
    d.e2z = V2.z - V0.z;
    d.det = d.e1x * d.e2y - d.e2x * d.e1y;
    // Edge-on or collapsed faces project to a line and would divide by zero. Corners (0,0), (4,0),
    // (0,3) give det = 4 * 3 - 0 * 0 = 12.
    if (d.det == 0)
        return NoDepthFace;
    // One cell of margin on each side makes up for the truncation. A face wholly beyond the left
    // edge still gets the range 0 .. 0, not an empty one.
    d.xmin = ClampedBound(std::min({V0.x, V1.x, V2.x}), -1, limit);
    d.xmax = ClampedBound(std::max({V0.x, V1.x, V2.x}), +1, limit);
    d.ymin = ClampedBound(std::min({V0.y, V1.y, V2.y}), -1, limit);
    d.ymax = ClampedBound(std::max({V0.y, V1.y, V2.y}), +1, limit);
    return d;
}

// Draws only the part of the face inside rows rowBegin .. rowEnd - 1 and writes no other row, so
// bands with separate rows can share the map without locks.
void RasteriseRows(const TDepthFace& f, std::int32_t g, int rowBegin, int rowEnd, TDepthMap& map) noexcept
{
    // The face's rows are inclusive, the band's end is not: rows 5 .. 12 in band 8 .. 16 leave 8
    // .. 12.
    const int y0 = std::max(f.ymin, rowBegin);
    const int y1 = std::min(f.ymax, rowEnd - 1);
    // s = (dx e2y - dy e2x) / det, t = (dy e1x - dx e1y) / det.
    const TEdgeCells edges(f.V0x, f.e2y, f.e2x, f.e1x, f.e1y, f.det);
    for (int y = y0; y <= y1; ++y) {
        double* depth = map.StoredDepthRow(y);
        std::int32_t* faceOf = map.StoredFaceRow(y);
        const double dy = static_cast<double>(y) - f.V0y;
        edges.Row<false>(f.xmin, f.xmax, dy, [&](int x, double s, double t) {
            const double z = f.V0z + s * f.e1z + t * f.e2z;
            // The greatest z wins. The strict test lets the earlier face keep a cell on a tie,
            // which makes the result depend on face order alone, and a NaN z changes nothing.
            if (z > depth[x]) {
                depth[x] = z;
                faceOf[x] = g;
            }
        });
    }
}

// Global face numbers of each object's first face.
std::vector<std::size_t> FaceOffsets(const TOBJStates& model)
{
    // One entry more than there are objects, the last being the total. Objects of 3, 0 and 5 faces
    // give 0, 3, 3, 8.
    std::vector<std::size_t> offsets(model.CS.size() + 1, 0);
    for (std::size_t i = 0; i < model.CS.size(); ++i)
        offsets[i + 1] = offsets[i] + ValidFaceCount(model.CS[i]);
    return offsets;
}

// Faces of a model cover a few cells each: bands of fewer rows would set most of them up
// again in every band they touch.
constexpr int DepthBandRows = 8;

// spans: storage for a span per face; bands: reset here.
bool BuildDepthMapImpl(const TOBJStates& model, const TDepthNormals& normals, const TDepthView& view, TDepthMap& map,
                       IStageControl* control, TRowSpan* spans, TRowBands& bands)
{
    const float base = control ? control->Status() : 0.0f;
    // Width 0 marks an unusable view: no face gets a span, and Reset then just clears the map.
    const int W = view.Half >= 1 ? view.Width() : 0;
    const int limit = view.LastCell();
    const std::vector<std::size_t> offsets = FaceOffsets(model);
    const std::size_t total = offsets.back();
    const TDepthTransform toDepth(view);
    for (std::size_t i = 0; i < model.CS.size(); ++i) {
        const TOBJState& object = model.CS[i];
        const std::size_t g0 = offsets[i];
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, offsets[i + 1] - g0, 1024),
                          [&](const tbb::blocked_range<std::size_t>& r) {
                              for (std::size_t k = r.begin(); k != r.end(); ++k) {
                                  TRowSpan span = NoRows;
                                  // Faces turned away from the light draw nothing, nor do those
                                  // whose value is NaN or lies past the end of a short normals
                                  // array; a value of exactly 0 still draws.
                                  if (W > 0 && g0 + k < normals.size() && normals[g0 + k] >= 0) {
                                      const TDepthFace f = SetUpDepthFace(object.f[k], toDepth, limit);
                                      span = {f.ymin, f.ymax};
                                  }
                                  // Each face writes its own slot, rejected ones included, so the
                                  // storage may arrive uninitialised.
                                  spans[g0 + k] = span;
                              }
                          });
    }
    // Only the rows some face covers are stored.
    int firstRow = W, lastRow = -1;
    for (std::size_t g = 0; g < total; ++g)
        if (spans[g].first <= spans[g].last) {
            firstRow = std::min(firstRow, spans[g].first);
            lastRow = std::max(lastRow, spans[g].last);
        }
    // Must precede the walk, which writes straight into stored rows. If no face draws, the call is
    // Reset(half, W, 0), which clamps to an empty row range.
    map.Reset(view.Half, firstRow, lastRow + 1);
    bands.Reset(W, DepthBandRows);
    bands.Bin(total, [&](std::size_t g, auto&& add) {
        if (spans[g].first <= spans[g].last)
            add(spans[g].first, spans[g].last);
    });
    std::atomic<bool> stopped{false};
    auto walk = [&](int, int rowBegin, int rowEnd, std::size_t g) {
        if (control && control->Terminated()) {
            stopped.store(true, std::memory_order_relaxed);
            return false;
        }
        // The last offset not above g names the object, which also steps over empty ones: with
        // offsets 0, 3, 3, 8, face 3 belongs to object 2, as its face 0.
        const std::size_t i = static_cast<std::size_t>(std::upper_bound(offsets.begin(), offsets.end(), g) - offsets.begin()) - 1;
        // The setup is computed again here, so that only a small row span per face has to be kept
        // between the two passes.
        RasteriseRows(SetUpDepthFace(model.CS[i].f[g - offsets[i]], toDepth, limit), static_cast<std::int32_t>(g), rowBegin,
                      rowEnd, map);
        return true;
    };
    // With no control there is nothing to report or to stop for, so all faces go in one batch.
    if (!control) {
        bands.RunBatch(total, walk);
        return true;
    }
    // Bands were binned by global face numbers, so each object's batches start from its offset. A
    // stop returns false with the map partly drawn.
    for (std::size_t i = 0; i < model.CS.size(); ++i) {
        const bool whole = RunFaceBatches(static_cast<int>(i), offsets[i + 1] - offsets[i], offsets[i], base, *control,
                                          [&](std::size_t end) {
                                              bands.RunBatch(end, walk);
                                              return !stopped.load(std::memory_order_relaxed);
                                          });
        if (!whole)
            return false;
    }
    control->SetStatus(StageEndUnits(base, model.CS.size()));
    return true;
}

} // namespace

// Sums the same counts as FaceOffsets, so storage of this size has a slot for every global face
// number.
std::size_t TotalFaceCount(const TOBJStates& model) noexcept
{
    std::size_t total = 0;
    for (const TOBJState& object : model.CS)
        total += ValidFaceCount(object);
    return total;
}

TDepthNormals ComputeDepthNormals(const TOBJStates& model, TDbl3D D)
{
    TDepthNormals normals;
    ComputeDepthNormals(model, D, normals);
    return normals;
}

// The value is the dot product of D with the face's np, stored under the global face number that
// the depth map build looks it up by. Resizing reuses the caller's storage where it suffices.
void ComputeDepthNormals(const TOBJStates& model, TDbl3D D, TDepthNormals& normals)
{
    const std::vector<std::size_t> offsets = FaceOffsets(model);
    normals.resize(offsets.back());
    for (std::size_t i = 0; i < model.CS.size(); ++i) {
        const TOBJState& object = model.CS[i];
        const std::size_t g0 = offsets[i];
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, offsets[i + 1] - g0, 4096),
                          [&](const tbb::blocked_range<std::size_t>& r) {
                              for (std::size_t k = r.begin(); k != r.end(); ++k)
                                  normals[g0 + k] = DotDbl3D(D, object.f[k].np);
                          });
    }
}

void TDepthMap::Reset(int half, int rowBegin, int rowEnd)
{
    // The blank rows are as wide as the map, so a new size drops everything; a half below 1 leaves
    // the map cleared.
    if (half < 1 || half != half_) {
        Clear();
        if (half < 1)
            return;
    }
    // An odd width with a middle cell: half = 4 gives W = 7.
    const int W = 2 * half - 1;
    rowBegin = std::clamp(rowBegin, 0, W);
    // Clamped against the already clamped rowBegin, so an inverted range becomes empty and the
    // cell count can't go negative.
    rowEnd = std::clamp(rowEnd, rowBegin, W);
    const std::size_t cells = static_cast<std::size_t>(W) * static_cast<std::size_t>(rowEnd - rowBegin);
    const auto w = static_cast<std::size_t>(W);
    if (!emptyDepth_) {
        emptyDepth_ = std::make_unique_for_overwrite<double[]>(w);
        emptyFace_ = std::make_unique_for_overwrite<std::int32_t[]>(w);
        std::fill_n(emptyDepth_.get(), w, EmptyDepth);
        std::fill_n(emptyFace_.get(), w, NoFace);
    }
    // The storage stays while it holds the rows asked for.
    if (cells > capacity_) {
        // The old rows are released before the new ones are allocated, so both are not held at
        // once; their content is refilled below anyway.
        depth_.reset();
        face_.reset();
        depth_ = MakeBlockArray<double>(cells);
        face_ = MakeBlockArray<std::int32_t>(cells);
        capacity_ = cells;
    }
    half_ = half;
    width_ = W;
    rowBegin_ = rowBegin;
    rowCount_ = rowEnd - rowBegin;
    // Covers just the cells in use, which may be fewer than capacity_, and wipes whatever an
    // earlier build left in kept storage.
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, cells, 1 << 16), [&](const tbb::blocked_range<std::size_t>& r) {
        std::fill(depth_.get() + r.begin(), depth_.get() + r.end(), EmptyDepth);
        std::fill(face_.get() + r.begin(), face_.get() + r.end(), NoFace);
    });
}

void TDepthMap::Clear() noexcept
{
    depth_.reset();
    face_.reset();
    emptyDepth_.reset();
    emptyFace_.reset();
    half_ = 0;
    width_ = 0;
    rowBegin_ = 0;
    rowCount_ = 0;
    // Together with the null pointers this makes the next Reset allocate afresh.
    capacity_ = 0;
}

namespace {

// A build with storage of its own, given back at the end.
bool BuildDepthMapOnce(const TOBJStates& model, const TDepthNormals& normals, const TDepthView& view, TDepthMap& map,
                       IStageControl* control)
{
    const auto spans = std::make_unique_for_overwrite<TRowSpan[]>(TotalFaceCount(model));
    // The size given here doesn't matter, as the build resets the bands to the map's width.
    TRowBands bands(0);
    return BuildDepthMapImpl(model, normals, view, map, control, spans.get(), bands);
}

} // namespace

TDepthMap BuildDepthMap(const TOBJStates& model, const TDepthNormals& normals, const TDepthView& view)
{
    TDepthMap map;
    // The result can be ignored: without a control the build has no way to stop early.
    BuildDepthMapOnce(model, normals, view, map, nullptr);
    return map;
}

bool BuildDepthMap(const TOBJStates& model, const TDepthNormals& normals, const TDepthView& view, TDepthMap& map,
                   IStageControl& control)
{
    return BuildDepthMapOnce(model, normals, view, map, &control);
}

void BuildDepthMap(const TOBJStates& model, const TDepthNormals& normals, const TDepthView& view, TDepthMap& map,
                   TDepthMapScratch& scratch)
{
    const std::size_t total = TotalFaceCount(model);
    // The spans only grow, so repeated builds stop allocating them; entries past total are stale
    // and go unread. Builds running at the same time need separate scratches.
    if (scratch.spans.size() < total)
        scratch.spans.resize(total);
    BuildDepthMapImpl(model, normals, view, map, nullptr, scratch.spans.data(), scratch.bands);
}

} // namespace velura
