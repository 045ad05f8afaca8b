// What one step of the undo history keeps of the Workspace: the parts its command changes,
// as they were before it and as they are after it. A state is captured in two phases: while
// its command runs, the texture layers are held by reference (a layer written meanwhile gets
// its own pixels, so the reference keeps the old ones); settling a before and after pair then
// drops the layers that did not change and packs the rest, each pixel set once however many
// layers share it.
#pragma once

#include "app/packed_bitmap.h"
#include "geometry/model.h"
#include "geometry/side_axes.h"
#include "imaging/tx_class.h"

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velura {

class Workspace;

// Which parts a step keeps.
struct THistoryParts {
    bool placements = false;
    // Sides whose source (and its preview) a step keeps.
    std::vector<int> sources{};
    // Layers 0..6 of every object's texture.
    std::vector<int> layers{};
    // The texture side (TxWidth) and the textures' layout; a change of it makes the textures anew.
    bool textureShape = false;
    // The UV profiles of CS and CSOrg.
    bool profiles = false;
    bool rotation = false;
};

class THistoryState {
public:
    // The parts of the Workspace as they stand now.
    static THistoryState Capture(const Workspace& ws, const THistoryParts& parts);
    // Drops the layers before and after agree on, packs the others and lets go of the
    // Workspace's pixels. Both come from Capture with the same parts.
    static void Settle(THistoryState& before, THistoryState& after);

    // Puts the parts back into the Workspace (a settled state) and asks for the views that
    // show them to be rebuilt.
    void Apply(Workspace& ws) const;

    // After Settle: whether the two states differ in anything they keep.
    static bool Differ(const THistoryState& a, const THistoryState& b);
    // The bytes kept, counting a pixel set shared with other states of the same step once
    // (pass the packed sets already counted).
    std::size_t Bytes(std::vector<const TPackedBitmap*>& counted) const;

    std::optional<TSoRects> placements;
    std::optional<std::array<double, 3>> rotation;
    // CS is still the copy made when the model was opened (turned, not normalised), not yet
    // made again by a rotation edit.
    bool modelAsOpened = false;

private:
    struct TSource {
        int side;
        TPackedBitmap bitmap, preview;
    };
    struct TShape {
        int txWidth;
        std::vector<int> sides;
        std::vector<TAlphaColor> backgrounds;
        friend bool operator==(const TShape&, const TShape&) = default;
    };
    struct TLayer {
        int object;
        int layer;
        bool visible;
        // Only the visible flag changed: the pixels stay as they are.
        bool visibleOnly = false;
        // Null for a cleared layer.
        std::shared_ptr<const TPackedBitmap> pixels;
        // While the command runs: the layer itself.
        std::optional<TTxLayer> live;
    };

    std::vector<TSource> sources_;
    std::optional<TShape> shape_;
    std::vector<TLayer> layers_;
    std::optional<std::vector<TUVProf>> profilesCS_, profilesOrg_;
    std::string srName_, txName_;
};

} // namespace velura
