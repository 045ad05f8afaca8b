// The machinery the bakes share: the orthographic depth map of the model from a direction
// and the facing values that choose its faces, the walk over the texels of a face in texture
// space, per-object texel maps, the visibility of texels against a depth map and the
// smoothing filter every texel map goes through.
//
// Every stage here splits its output rows (depth-map rows, texture rows after wrapping) into
// bands run in parallel, each band walking the faces in model order, so the bytes never
// depend on the number of threads. Nothing here holds state between calls: the depth map,
// the facing values and the texel maps belong to the caller.
#pragma once

#include "geometry/dbl3d.h"
#include "geometry/model.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <type_traits>
#include <vector>

namespace velura {

inline constexpr double EmptyDepth = -65535.0; // a depth-map cell that no face covers
inline constexpr std::int32_t NoFace = -1;
inline constexpr double UnsetTexel = -2.0;     // a texel no face has written
// Depth-space units by which a texel may lie behind the surface in its cell and still count
// as seen.
inline constexpr double VisibilityTolerance = 0.1;

struct TViewAngles {
    double AngleX = 0, AngleZ = 0; // radians
    friend bool operator==(const TViewAngles&, const TViewAngles&) = default;
};

// The angles that turn the view of side (0 to 5) onto depth space; any other value gives
// (0, 0), the angles of side 5.
TViewAngles SideAngles(int side) noexcept;
// The angles for a light vector L pointing from the light toward the model; L = (0, 1, 0)
// gives side 0's angles. A zero vector gives atan2(0, -0) terms as the platform defines them.
TViewAngles LightAngles(TDbl3D L) noexcept;
// The unit view direction of side (from the viewer toward the model): minus the depth sign
// of its SideAxes row on its depth axis. Sides outside 0 to 5 are taken as side 5.
TDbl3D SideViewDirection(int side) noexcept;

// One facing value per face of the whole model, objects in order and faces in order within
// an object (the global face number g): DotDbl3D(D, np). A face whose value is >= 0 faces
// the viewer. Objects contribute ValidFaceCount faces.
using TDepthNormals = std::vector<double>;
// D is used as given (callers normalise it).
TDepthNormals ComputeDepthNormals(const TOBJStates& model, TDbl3D D);
std::size_t TotalFaceCount(const TOBJStates& model) noexcept;

// Turns p about z by AngleZ, then about x by AngleX, then maps each coordinate c to
// c * Scale + Half - 1. The third coordinate is the depth: larger is nearer the viewer.
TDbl3D ToDepthSpace(double AngleX, double AngleZ, double Scale, double Half, TDbl3D p) noexcept;

struct TDepthCell {
    double Depth = EmptyDepth;
    std::int32_t Face = NoFace;
    friend bool operator==(const TDepthCell&, const TDepthCell&) = default;
};

// W x W cells with W = 2 * Half - 1, cell (x, y) at x + y * W. Depths and faces lie in two
// arrays (12 bytes a cell), since the map of a 2048 bake holds 16.8 million cells.
class TDepthMap {
public:
    TDepthMap() = default;
    // Half < 1 gives an empty map.
    explicit TDepthMap(int half) { Reset(half); }

    // W x W empty cells (EmptyDepth, NoFace).
    void Reset(int half);
    // Length 0, memory given back.
    void Clear() noexcept;

    int Half() const noexcept { return half_; }
    int Width() const noexcept { return width_; }
    std::size_t CellCount() const noexcept { return static_cast<std::size_t>(width_) * width_; }
    bool IsEmpty() const noexcept { return width_ == 0; }

    double Depth(int x, int y) const noexcept { return depth_[Index(x, y)]; }
    std::int32_t Face(int x, int y) const noexcept { return face_[Index(x, y)]; }
    TDepthCell Cell(int x, int y) const noexcept { return {Depth(x, y), Face(x, y)}; }

    double* DepthRow(int y) noexcept { return depth_.get() + Index(0, y); }
    std::int32_t* FaceRow(int y) noexcept { return face_.get() + Index(0, y); }
    const double* DepthRow(int y) const noexcept { return depth_.get() + Index(0, y); }
    const std::int32_t* FaceRow(int y) const noexcept { return face_.get() + Index(0, y); }

private:
    std::size_t Index(int x, int y) const noexcept
    {
        return static_cast<std::size_t>(x) + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
    }

    int half_ = 0;
    int width_ = 0;
    std::unique_ptr<double[]> depth_;
    std::unique_ptr<std::int32_t[]> face_;
};

// What a face-walking stage of a worker reports to. Terminated is read from every band at
// the start of every face and must be safe from any thread; Status and SetStatus are called
// on the stage's own thread only, between batches of faces.
class IStageControl {
public:
    virtual ~IStageControl() = default;
    virtual bool Terminated() const noexcept = 0;
    virtual float Status() const noexcept = 0;
    virtual void SetStatus(float units) noexcept = 0;
};

// A control over a stop token and a progress counter (either may be absent).
class TStageControl final : public IStageControl {
public:
    TStageControl(std::stop_token stop, std::atomic<float>* status) : stop_(std::move(stop)), status_(status) {}
    bool Terminated() const noexcept override { return stop_.stop_requested(); }
    float Status() const noexcept override { return status_ ? status_->load(std::memory_order_relaxed) : 0.0f; }
    void SetStatus(float units) noexcept override
    {
        if (status_)
            status_->store(units, std::memory_order_relaxed);
    }

private:
    std::stop_token stop_;
    std::atomic<float>* status_;
};

// The progress after face k (0-based) of object i with c faces: base + (i + (k + 1) / c) x
// 100, computed in doubles, stored as a float.
float StageUnits(float base, int i, std::size_t k, std::size_t c) noexcept;
// base + 100 x count: where a stage over count objects ends.
float StageEndUnits(float base, std::size_t count) noexcept;

// Walks the c faces of object i as a face-walking stage of a worker: in batches of faces in
// order, runBatch(itemOffset + end) walking the faces before end (false when a band found
// the stop), the stop tested before each batch and the progress stored after it. False
// when stopped.
template <class RunBatch>
bool RunFaceBatches(int i, std::size_t c, std::size_t itemOffset, float base, IStageControl& control,
                    RunBatch&& runBatch)
{
    // About 8 progress steps an object, batches large enough to keep every core busy.
    const std::size_t chunk = (c + 7) / 8 > 1024 ? (c + 7) / 8 : 1024;
    for (std::size_t k0 = 0; k0 < c; k0 += chunk) {
        if (control.Terminated())
            return false;
        const std::size_t end = c - k0 < chunk ? c : k0 + chunk;
        if (!runBatch(itemOffset + end))
            return false;
        control.SetStatus(StageUnits(base, i, end - 1, c));
    }
    return true;
}

// The depth map of the model for a view: every face whose facing value is >= 0 rasterised at
// integer depth-space coordinates within the bounds 0 to 2 * Half - 2; a cell takes a face
// whose depth there is strictly greater than what it holds, so for equal depths the earlier
// face stays. normals must hold TotalFaceCount(model) values for the same view.
TDepthMap BuildDepthMap(const TOBJStates& model, const TDepthNormals& normals, double AngleX, double AngleZ,
                        double Scale, int Half);
// The worker variant: tests control.Terminated() at the start of every face and returns at
// once when it is set, leaving map partly built; stores the progress (100 units per object,
// from the status found on entry) at face boundaries, and base + 100 x Count at the end.
// Returns false when it was stopped. map is reset to W x W first.
bool BuildDepthMap(const TOBJStates& model, const TDepthNormals& normals, double AngleX, double AngleZ, double Scale,
                   int Half, TDepthMap& map, IStageControl& control);

// ---- texture space ------------------------------------------------------------------------

// a taken modulo n into 0 .. n - 1.
constexpr int WrapTexel(int a, int n) noexcept
{
    const int r = a % n;
    return r < 0 ? r + n : r;
}

// The texture-space set-up of one face for a texture of side N.
// Trivial, so that tables of 100,000 faces are filled once, in parallel.
struct TUVSetup {
    double x0, y0, dx1, dy1, dx2, dy2;
    int xmin, xmax, ymin, ymax; // not clamped: texture space repeats
    double det;
    // False when the face writes no texel: det = 0, or its texel coordinates are not finite
    // or span more than MaxUVRepeats textures (a walk that would never end).
    bool Walks;
};
inline constexpr TUVSetup NoUVSetup{0, 0, 0, 0, 0, 0, 0, -1, 0, -1, 0, false};

inline constexpr int MaxUVRepeats = 16;

// X = ((u - 0.5) * ScaleX - OffsetX + 0.5) * (N - 1), Y likewise with v; bounds are the
// truncated extremes widened by one texel.
TUVSetup UVTriangleSetup(const T3Dbl2D& t, const TUVProf& prof, int N) noexcept;

// The inside texels of row y (unwrapped) in x order: fn(tx, ty, w0, w1, w2) with the wrapped
// texel and the barycentric weights; inside means w1 >= 0, w2 >= 0, w1 + w2 <= 1.
template <class Fn>
inline void WalkTexelRow(const TUVSetup& s, int y, int ty, int N, Fn&& fn)
{
    const double dy = static_cast<double>(y) - s.y0;
    int tx = WrapTexel(s.xmin, N);
    for (int x = s.xmin; x <= s.xmax; ++x, tx = (tx + 1 == N ? 0 : tx + 1)) {
        const double dx = static_cast<double>(x) - s.x0;
        const double w1 = (dx * s.dy2 - dy * s.dx2) / s.det;
        const double w2 = (dy * s.dx1 - dx * s.dy1) / s.det;
        if (w1 >= 0 && w2 >= 0 && w1 + w2 <= 1)
            fn(tx, ty, 1 - w1 - w2, w1, w2);
    }
}

// The inside texels of the face whose wrapped row lies in rowBegin .. rowEnd - 1, in the
// order of the full walk (unwrapped y ascending, then x ascending). With 0 .. N it is the
// whole walk.
template <class Fn>
inline void WalkTexels(const TUVSetup& s, int N, int rowBegin, int rowEnd, Fn&& fn)
{
    if (!s.Walks)
        return;
    auto floorDiv = [](int a, int n) { return a >= 0 ? a / n : -((-a + n - 1) / n); };
    const int m1 = floorDiv(s.ymax, N);
    for (int m = floorDiv(s.ymin, N); m <= m1; ++m) {
        const int origin = m * N;
        const int lo = s.ymin > origin + rowBegin ? s.ymin : origin + rowBegin;
        const int hi = s.ymax < origin + rowEnd - 1 ? s.ymax : origin + rowEnd - 1;
        for (int y = lo; y <= hi; ++y)
            WalkTexelRow(s, y, y - origin, N, fn);
    }
}

// Items (faces, in order) binned by the bands of output rows they touch, so a band visits
// only its own items and in their order.
class TRowBands {
public:
    // rows output rows in bands of about rows / 256 rows (at least one).
    explicit TRowBands(int rows);
    int Rows() const noexcept { return rows_; }
    int BandCount() const noexcept { return bandCount_; }
    int BandBegin(int band) const noexcept { return band * bandHeight_; }
    int BandEnd(int band) const noexcept { return band + 1 == bandCount_ ? rows_ : (band + 1) * bandHeight_; }

    // Bins items 0 .. count - 1: rowsOf(i, add) calls add(first, last) for each run of rows
    // (0 .. rows - 1, inclusive) that item i touches; an item that adds nothing is left out.
    // A run may repeat bands of another run of the same item; each band holds an item once.
    template <class RowsOf>
    void Bin(std::size_t count, RowsOf&& rowsOf);

    // Calls fn(band, rowBegin, rowEnd, item) for every binned item below itemEnd not yet
    // visited, bands in parallel, each band in item order; fn returns false to end its band
    // (a stop). Batches with ascending itemEnd thus walk every item exactly once.
    template <class Fn>
    void RunBatch(std::size_t itemEnd, Fn&& fn);

private:
    void ParallelBands(const void* context, void (*band)(const void*, int));
    static void ParallelFor(std::size_t count, const void* context, void (*body)(const void*, std::size_t));
    template <class Fn>
    static void ParallelChunks(std::size_t chunks, Fn&& fn);

    int rows_;
    int bandHeight_;
    int bandCount_;
    std::vector<std::size_t> start_; // band b holds items_[start_[b] .. start_[b + 1])
    std::vector<std::uint32_t> items_;
    std::vector<std::size_t> cursor_;
};

// The rows a face touches, first to last (unwrapped for texture rows); first > last when
// it touches none. Stages keep only this per face and redo a face's set-up when a band
// visits it: a table of full set-ups for 100,000 faces costs more in fresh pages than the
// arithmetic it saves.
struct TRowSpan {
    int first, last;
};
inline constexpr TRowSpan NoRows{0, -1};
inline TRowSpan RowsOf(const TUVSetup& s) noexcept
{
    return s.Walks ? TRowSpan{s.ymin, s.ymax} : NoRows;
}

// Bins faces by the texture rows they touch after wrapping.
void BinByWrappedRows(TRowBands& bands, const TRowSpan* spans, std::size_t count, int N);
void BinByWrappedRows(TRowBands& bands, const std::vector<TUVSetup>& setups, int N);

// ---- texel maps -----------------------------------------------------------------------------

// N x N doubles indexed (x, y), x the column and y the row of the texture.
class TTxShadowMap {
public:
    TTxShadowMap() = default;
    // NewTexelMap: every value 0.
    explicit TTxShadowMap(int n) { Reset(n, 0.0); }
    void Reset(int n, double value);

    int N() const noexcept { return n_; }
    double& operator()(int x, int y) noexcept { return data_[Index(x, y)]; }
    double operator()(int x, int y) const noexcept { return data_[Index(x, y)]; }
    double* Row(int y) noexcept { return data_.get() + Index(0, y); }
    const double* Row(int y) const noexcept { return data_.get() + Index(0, y); }
    void swap(TTxShadowMap& other) noexcept;

private:
    std::size_t Index(int x, int y) const noexcept
    {
        return static_cast<std::size_t>(x) + static_cast<std::size_t>(y) * static_cast<std::size_t>(n_);
    }

    int n_ = 0;
    std::unique_ptr<double[]> data_;
};
using TTxShadowMaps = std::vector<TTxShadowMap>;

TTxShadowMap NewTexelMap(int n);
void FillTexelMap(TTxShadowMap& map, double value);
void FreeTexelMap(TTxShadowMap& map) noexcept;
TTxShadowMaps NewTexelMaps(int count, int n);
void FillTexelMaps(TTxShadowMaps& maps, double value);
void FreeTexelMaps(TTxShadowMaps& maps) noexcept;

// Blurs every written texel over the 5 x 5 kernel 1-2-4-2-1 squared (an unset texel over
// 3 x 3), wrapping at the borders; a texel with no written neighbour takes fill. Sums run
// over a (x offset) outer and b (y offset) inner, from -r to r.
void SmoothTexelMap(TTxShadowMap& map, double fill);

// The visibility of the texels of object j (1 seen, 0 hidden) from the view of depthMap,
// written over map (which should hold UnsetTexel), then smoothed with fill 0. Faces whose
// facing value is < 0 write nothing. Runs to its end: it has no cancellation test.
void ComputeObjectVisibility(const TOBJStates& model, std::size_t j, const TDepthNormals& normals,
                             const TDepthMap& depthMap, double AngleX, double AngleZ, double Scale, int Half,
                             TTxShadowMap& map);
// The same for every object into maps[j] (one map per object).
void ComputeVisibility(const TOBJStates& model, const TDepthNormals& normals, const TDepthMap& depthMap,
                       double AngleX, double AngleZ, double Scale, int Half, TTxShadowMaps& maps);

// ---- template members -----------------------------------------------------------------------

template <class RowsOf>
void TRowBands::Bin(std::size_t count, RowsOf&& rowsOf)
{
    // Items are cut into consecutive chunks binned in parallel; each band takes the chunks'
    // items in chunk order, so within a band the items stay in order.
    const std::size_t chunkCount = count < 4096 ? 1 : (count < 65536 ? 16 : 64);
    const std::size_t bands = static_cast<std::size_t>(bandCount_);
    std::vector<std::size_t> counts(chunkCount * bands, 0); // [chunk][band]
    auto forChunkItems = [&](std::size_t chunk, auto&& place) {
        std::vector<std::size_t> last(bands, static_cast<std::size_t>(-1));
        const std::size_t begin = count * chunk / chunkCount;
        const std::size_t end = count * (chunk + 1) / chunkCount;
        for (std::size_t i = begin; i < end; ++i)
            rowsOf(i, [&](int first, int lastRow) {
                const int b1 = lastRow / bandHeight_ < bandCount_ ? lastRow / bandHeight_ : bandCount_ - 1;
                for (int b = first / bandHeight_; b <= b1; ++b) {
                    std::size_t& seen = last[static_cast<std::size_t>(b)];
                    if (seen == i)
                        continue;
                    seen = i;
                    place(static_cast<std::size_t>(b), i);
                }
            });
    };
    ParallelChunks(chunkCount, [&](std::size_t chunk) {
        std::size_t* row = counts.data() + chunk * bands;
        forChunkItems(chunk, [&](std::size_t b, std::size_t) { ++row[b]; });
    });
    // Offsets in band-major, chunk-minor order.
    start_.assign(bands + 1, 0);
    std::size_t at = 0;
    for (std::size_t b = 0; b < bands; ++b) {
        start_[b] = at;
        for (std::size_t chunk = 0; chunk < chunkCount; ++chunk) {
            const std::size_t n = counts[chunk * bands + b];
            counts[chunk * bands + b] = at;
            at += n;
        }
    }
    start_[bands] = at;
    items_.resize(at);
    ParallelChunks(chunkCount, [&](std::size_t chunk) {
        std::size_t* next = counts.data() + chunk * bands;
        forChunkItems(chunk, [&](std::size_t b, std::size_t i) { items_[next[b]++] = static_cast<std::uint32_t>(i); });
    });
    cursor_.assign(start_.begin(), start_.end() - 1);
}

template <class Fn>
void TRowBands::ParallelChunks(std::size_t chunks, Fn&& fn)
{
    struct Context {
        std::remove_reference_t<Fn>* fn;
    } context{&fn};
    ParallelFor(chunks, &context, [](const void* p, std::size_t chunk) { (*static_cast<const Context*>(p)->fn)(chunk); });
}

template <class Fn>
void TRowBands::RunBatch(std::size_t itemEnd, Fn&& fn)
{
    struct Context {
        TRowBands* self;
        std::size_t itemEnd;
        std::remove_reference_t<Fn>* fn;
    } context{this, itemEnd, &fn};
    ParallelBands(&context, [](const void* p, int band) {
        const auto& c = *static_cast<const Context*>(p);
        TRowBands& self = *c.self;
        std::size_t& at = self.cursor_[static_cast<std::size_t>(band)];
        const std::size_t end = self.start_[static_cast<std::size_t>(band) + 1];
        const int rowBegin = self.BandBegin(band);
        const int rowEnd = self.BandEnd(band);
        while (at < end && self.items_[at] < c.itemEnd) {
            if (!(*c.fn)(band, rowBegin, rowEnd, static_cast<std::size_t>(self.items_[at])))
                break;
            ++at;
        }
    });
}

} // namespace velura
