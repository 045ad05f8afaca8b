// The orthographic depth map of the whole model from a view, and the facing values that
// choose which faces enter it.
//
// Faces are numbered over the whole model (the global face number g): objects in order,
// faces in order within an object, each object contributing ValidFaceCount faces.
// Sizes: a map of half-size h holds (2h - 1)^2 cells of 12 bytes (50 MB for h = 1024, 200 MB
// for h = 2048); building it also keeps 8 bytes per face. Building runs over all cores and
// gives the same cells on any number of threads. Nothing here holds state between calls:
// the map and the facing values belong to the caller; distinct maps may be built from
// distinct threads at once (the side view builds its own while a bake runs).
#pragma once

#include "bake/depth_view.h"
#include "bake/row_bands.h"
#include "bake/stage_control.h"
#include "geometry/model.h"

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
// arrays (12 bytes a cell), since the map of a 2048 bake holds 16.8 million cells.
class TDepthMap {
public:
    TDepthMap() = default;
    // Half < 1 gives an empty map.
    explicit TDepthMap(int half) { Reset(half); }

    // W x W empty cells (EmptyDepth, NoFace). The storage is kept when the half-size stays.
    void Reset(int half);
    // Length 0, memory given back.
    void Clear() noexcept;

    int Half() const noexcept { return half_; }
    int Width() const noexcept { return width_; }
    std::size_t CellCount() const noexcept { return static_cast<std::size_t>(width_) * static_cast<std::size_t>(width_); }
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
