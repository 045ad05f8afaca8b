// What the bake tests feed the bakes besides models: the views and models the oracles are
// checked over, textures and sources, and a stage control that records the progress and
// stops itself when it first passes a given value.
#pragma once

#include "bake/depth_view.h"
#include "bake/projection_bake.h"
#include "bake/stage_control.h"
#include "geometry/model.h"
#include "imaging/bitmap.h"
#include "imaging/tx_class.h"

#include <atomic>
#include <cstddef>
#include <utility>
#include <vector>

namespace velura::test {

// A view direction D (from the viewer toward the model) with the angles that turn it onto
// depth space.
struct View {
    const char* name;
    TViewAngles angles;
    TDbl3D D;
    // The depth view at Scale = Half = half.
    TDepthView At(int half) const noexcept { return {angles, static_cast<double>(half), half}; }
};
// The six sides, then a light from an oblique direction.
std::vector<View> Views();
// The sphere, random triangles wrapping in texture space, and two objects.
std::vector<std::pair<const char*, TOBJStates>> Models();

// The projection bake's settings from side, bake type, texture side N, depth-map width dp
// and placement.
TProjectionBakeSettings ProjectionSettings(int side, int bakeType, int N, int dp, TSoRect placement = {});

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
