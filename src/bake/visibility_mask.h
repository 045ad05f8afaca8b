// The projection bake's masks: per texel of an object, whether its smoothed visibility from a
// depth map exceeds a threshold, made without the map of doubles.
//
// The visibility walk writes only 1 (seen) and 0 (hidden) over unset texels, so the smoothing
// of visibility.h (SmoothTexelMap with fill 0) divides two sums of small whole numbers: the
// weights of the seen texels in the window by those of every written one. Both are exact in
// any order, so one byte a texel and integer sums give the very mask that thresholding the
// smoothed doubles gives, at a sixteenth of the memory. Runs over all cores; the same bytes on
// any number of threads.
#pragma once

#include "bake/depth_map.h"
#include "bake/depth_view.h"
#include "geometry/model.h"
#include "platform/block_pool.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace velura {

// One byte per texel of an N x N texture, kept by a caller that makes mask after mask.
class TVisibilityBytes {
public:
    // n x n bytes, every one 0; the storage stays while it is large enough.
    void Reset(int n);
    int N() const noexcept { return n_; }
    std::uint8_t* Row(int y) noexcept { return bytes_.get() + static_cast<std::size_t>(y) * static_cast<std::size_t>(n_); }
    const std::uint8_t* Row(int y) const noexcept
    {
        return bytes_.get() + static_cast<std::size_t>(y) * static_cast<std::size_t>(n_);
    }

private:
    int n_ = 0;
    std::size_t capacity_ = 0;
    TBlockArray<std::uint8_t> bytes_; // a kept block
};

// Per object, the texels the texel pass may paint: N x N bytes, row-major. A kept block
// (platform/block_pool.h), since a bake makes one per object and writes every byte.
using TTexelMask = std::vector<std::uint8_t, TZeroedAllocator<std::uint8_t>>;

// mask (made N x N, row-major) holds 1 where the visibility of object j's texel, as
// ComputeObjectVisibility makes it over a map of UnsetTexel and smooths it, is above
// threshold, 0 elsewhere. scratch holds the walk's bytes meanwhile. N < 1, or j beyond the
// model, gives an empty mask.
void ComputeObjectVisibilityMask(const TOBJStates& model, std::size_t j, const TDepthNormals& normals,
                                 const TDepthMap& depthMap, const TDepthView& view, int N, double threshold,
                                 TVisibilityBytes& scratch, TTexelMask& mask);

} // namespace velura
