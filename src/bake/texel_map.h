// Per-object maps of one double per texel (visibility, shading, occlusion) and the
// smoothing filter every such map goes through.
//
// Sizes: a map of side N holds N x N doubles (8 N^2 bytes: 2 MB at 512, 32 MB at 2048),
// taken uninitialised and filled over all cores. A map belongs to the stage that makes it;
// distinct maps may be used from distinct threads, one map from one thread (or one stage)
// at a time.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace velura {

inline constexpr double UnsetTexel = -2.0; // a texel no face has written

// N x N doubles indexed (x, y), x the column and y the row of the texture.
class TTxShadowMap {
public:
    TTxShadowMap() = default;
    // NewTexelMap: every value 0.
    explicit TTxShadowMap(int n) { Reset(n, 0.0); }
    // n x n texels (none for n < 1), every one value.
    void Reset(int n, double value);
    // n x n texels left unwritten, for a caller that writes every one.
    void ResetUnfilled(int n);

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
// One map per object, index = object index.
using TTxShadowMaps = std::vector<TTxShadowMap>;

TTxShadowMap NewTexelMap(int n);
void FillTexelMap(TTxShadowMap& map, double value);
// Length 0, memory given back.
void FreeTexelMap(TTxShadowMap& map) noexcept;
TTxShadowMaps NewTexelMaps(int count, int n);
void FillTexelMaps(TTxShadowMaps& maps, double value);
void FreeTexelMaps(TTxShadowMaps& maps) noexcept;

// Blurs every written texel over the 5 x 5 kernel 1-2-4-2-1 squared (an unset texel over
// 3 x 3), wrapping at the borders; a texel with no written neighbour takes fill. Sums run
// over a (x offset) outer and b (y offset) inner, from -r to r. Needs a second N x N map
// for the time of the call.
void SmoothTexelMap(TTxShadowMap& map, double fill);
// The same with the second map given: it is made N x N when it is not, and ends holding the
// map's former values, ready for the next call.
void SmoothTexelMap(TTxShadowMap& map, double fill, TTxShadowMap& scratch);

} // namespace velura
