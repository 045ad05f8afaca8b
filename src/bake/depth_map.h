// The orthographic depth map of the whole model from a view, and the facing values that
// choose which faces enter it.
//
// Faces are numbered over the whole model (the global face number g): objects in order,
// faces in order within an object, each object contributing ValidFaceCount faces.
// Sizes: a map of half-size h has (2h - 1)^2 cells of 12 bytes (50 MB for h = 1024, 200 MB
// for h = 2048, 453 MB for the light's map of a 2048 shadow bake, h = 3072) of which only the
// rows the model covers are held; building it also keeps 8 bytes per face. Building runs over all cores and
// gives the same cells on any number of threads. Nothing here holds state between calls:
// the map and the facing values belong to the caller; distinct maps may be built from
// distinct threads at once (the side view builds its own while a bake runs).
#pragma once

#include "bake/depth_view.h"
#include "bake/row_bands.h"
#include "bake/stage_control.h"
#include "geometry/model.h"
#include "platform/block_pool.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace velura {

inline constexpr double EmptyDepth = -65535.0; // a depth-map cell that no face covers
inline constexpr std::int32_t NoFace = -1;

// One facing value per face of the whole model, indexed by g: DotDbl3D(D, np). A face whose
// value is >= 0 faces the viewer.
using TDepthNormals = std::vector<double>;
// D is used as given (callers normalise it).
TDepthNormals ComputeDepthNormals(const TOBJStates& model, TDbl3D D);
// The same values into normals, whose storage is reused when it is large enough.
void ComputeDepthNormals(const TOBJStates& model, TDbl3D D, TDepthNormals& normals);
std::size_t TotalFaceCount(const TOBJStates& model) noexcept;

struct TDepthCell {
    double Depth = EmptyDepth;
    std::int32_t Face = NoFace;
    friend bool operator==(const TDepthCell&, const TDepthCell&) = default;
};

// W x W cells with W = 2 * Half - 1, cell (x, y) at x + y * W. Depths and faces lie in two
// arrays (12 bytes a cell), since the map of a 2048 bake holds 37.7 million cells. Only a band
// of rows is stored (the rows some face covers, when built from a model); every cell outside
// it reads as empty, so the memory follows the model's extent across the view rather than
// the whole square.
class TDepthMap {
public:
    TDepthMap() = default;
    // Half < 1 gives an empty map.
    explicit TDepthMap(int half) { Reset(half); }

    // W x W empty cells (EmptyDepth, NoFace), every row stored. The storage is kept while the
    // half-size stays and it holds the rows asked for.
    void Reset(int half) { Reset(half, 0, 2 * half - 1); }
    // W x W empty cells of which rows rowBegin .. rowEnd - 1 (kept within 0 .. W) are stored
    // and may be written.
    void Reset(int half, int rowBegin, int rowEnd);
    // Length 0, memory given back.
    void Clear() noexcept;

    int Half() const noexcept { return half_; }
    int Width() const noexcept { return width_; }
    std::size_t CellCount() const noexcept { return static_cast<std::size_t>(width_) * static_cast<std::size_t>(width_); }
    // The cells held in memory: W per stored row.
    std::size_t StoredCellCount() const noexcept
    {
        return static_cast<std::size_t>(width_) * static_cast<std::size_t>(rowCount_);
    }
    bool IsEmpty() const noexcept { return width_ == 0; }

    double Depth(int x, int y) const noexcept { return DepthRow(y)[x]; }
    std::int32_t Face(int x, int y) const noexcept { return FaceRow(y)[x]; }
    TDepthCell Cell(int x, int y) const noexcept { return {Depth(x, y), Face(x, y)}; }

    // Rows to write: y must be a stored row.
    double* StoredDepthRow(int y) noexcept { return depth_.get() + Offset(y); }
    std::int32_t* StoredFaceRow(int y) noexcept { return face_.get() + Offset(y); }
    // Any row 0 .. W - 1; one outside the stored band is a row of empty cells.
    const double* DepthRow(int y) const noexcept { return IsStored(y) ? depth_.get() + Offset(y) : emptyDepth_.get(); }
    const std::int32_t* FaceRow(int y) const noexcept { return IsStored(y) ? face_.get() + Offset(y) : emptyFace_.get(); }

private:
    bool IsStored(int y) const noexcept { return static_cast<unsigned>(y - rowBegin_) < static_cast<unsigned>(rowCount_); }
    std::size_t Offset(int y) const noexcept
    {
        return static_cast<std::size_t>(y - rowBegin_) * static_cast<std::size_t>(width_);
    }

    int half_ = 0;
    int width_ = 0;
    int rowBegin_ = 0;
    int rowCount_ = 0;
    std::size_t capacity_ = 0; // cells depth_ and face_ can hold
    // Kept blocks (platform/block_pool.h): a map is built and dropped at every bake.
    TBlockArray<double> depth_;
    TBlockArray<std::int32_t> face_;
    std::unique_ptr<double[]> emptyDepth_; // one row of empty cells
    std::unique_ptr<std::int32_t[]> emptyFace_;
};

// The depth map of the model for view: every face whose facing value is >= 0 rasterised at
// integer depth-space coordinates within the bounds 0 to view.LastCell(); a cell takes a face
// whose depth there is strictly greater than what it holds, so for equal depths the earlier
// face stays. normals must hold TotalFaceCount(model) values for the same view (a face
// beyond them is left out).
TDepthMap BuildDepthMap(const TOBJStates& model, const TDepthNormals& normals, const TDepthView& view);

// What a build needs besides the map: a row span per face and the faces binned by bands.
// A caller that builds map after map (the side view's silhouette at every redraw) keeps one,
// so that nothing large is allocated once the largest model has been built.
struct TDepthMapScratch {
    std::vector<TRowSpan> spans;
    TRowBands bands{0};
};
// The same cells into map (reset to W x W first, its storage kept when the size stays).
void BuildDepthMap(const TOBJStates& model, const TDepthNormals& normals, const TDepthView& view, TDepthMap& map,
                   TDepthMapScratch& scratch);
// The worker variant: tests control.Terminated() at the start of every face and returns at
// once when it is set, leaving map partly built; stores the progress (100 units per object,
// from the status found on entry) after batches of faces, and base + 100 x Count at the end.
// Returns false when it was stopped. map is reset to W x W first.
bool BuildDepthMap(const TOBJStates& model, const TDepthNormals& normals, const TDepthView& view, TDepthMap& map,
                   IStageControl& control);

} // namespace velura
