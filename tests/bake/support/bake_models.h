// Small models, sources and textures for the bake tests, and a stage control that stops
// itself when the progress first passes a given value.
#pragma once

#include "bake/depth_map.h"
#include "geometry/model.h"
#include "imaging/bitmap.h"
#include "imaging/tx_class.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace velura::test {

// The default sphere with its normals.
TOBJStates SphereModel();
// count random triangles inside the cube -1..1 with face normals, texture coordinates drawn
// from uvLo..uvHi (beyond 0..1 they wrap), a few of them collinear in texture space.
TOBJState RandomTriangles(std::uint32_t seed, int count, double uvLo, double uvHi);
TOBJStates ModelOf(std::vector<TOBJState> objects);
TOBJState ObjectOf(std::vector<TObjFace> faces);
// A triangle with the given corners and texture coordinates, face normal from CalcFaceNormals.
TObjFace Triangle(TDbl3D a, TDbl3D b, TDbl3D c, TDbl2D ta, TDbl2D tb, TDbl2D tc);
void ComputeNormals(TOBJStates& model);

// One texture per object, every layer filled with colour (so what a bake keeps shows).
std::vector<TTxClass> Textures(std::size_t count, int N, TAlphaColor colour);
// A source whose left half is one colour and right half another.
Bitmap TwoColourSource(int w, int h, TAlphaColor left, TAlphaColor right);

// Records every progress value; requests the stop once the progress exceeds stopAbove.
class RecordingControl final : public IStageControl {
public:
    explicit RecordingControl(float stopAbove = 1e30f) : stopAbove_(stopAbove) {}
    bool Terminated() const noexcept override { return stop_.load(); }
    float Status() const noexcept override { return status_; }
    void SetStatus(float units) noexcept override;
    void RequestStop() noexcept { stop_ = true; }
    const std::vector<float>& Values() const noexcept { return values_; }

private:
    float stopAbove_;
    float status_ = 0;
    std::atomic<bool> stop_{false};
    std::vector<float> values_;
};

} // namespace velura::test
