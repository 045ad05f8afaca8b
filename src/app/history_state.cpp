// Capturing, settling and putting back the parts of the Workspace a step keeps.
#include "app/history_state.h"

#include "app/workspace.h"
#include "geometry/model_ops.h"

#include <algorithm>
#include <map>

namespace velura {

namespace {

std::vector<TUVProf> ProfilesOf(const TOBJStates& model)
{
    std::vector<TUVProf> profiles;
    profiles.reserve(model.CS.size());
    for (const TOBJState& object : model.CS)
        profiles.push_back(object.UVProf);
    return profiles;
}

void PutProfiles(TOBJStates& model, const std::vector<TUVProf>& profiles)
{
    // Profiles are matched to objects by index alone, and the shorter of the two lists ends the
    // loop.
    for (std::size_t i = 0; i < model.CS.size() && i < profiles.size(); ++i)
        model.CS[i].UVProf = profiles[i];
}

// Compares the addresses of the bitmaps, not their pixels: two layers without a bitmap are the
// same, two equal bitmaps at different addresses are not.
bool SameLayer(const TTxLayer& a, const TTxLayer& b) { return a.Pixels() == b.Pixels(); }

} // namespace

THistoryState THistoryState::Capture(const Workspace& ws, const THistoryParts& parts)
{
    THistoryState state;
    // The two names are kept whatever parts says, so Apply can put them back for each kind of
    // step.
    state.srName_ = ws.SrName;
    state.txName_ = ws.TxName;
    if (parts.placements)
        state.placements = ws.SoRect;
    if (parts.rotation) {
        state.rotation = std::array<double, 3>{ws.Settings.RotateX, ws.Settings.RotateY, ws.Settings.RotateZ};
        state.modelAsOpened = ws.History.ModelAsOpened();
    }
    for (const int side : parts.sources) {
        const auto s = static_cast<std::size_t>(side);
        state.sources_.push_back({side, TPackedBitmap(ws.SoBmp[s]), TPackedBitmap(ws.SoPreview[s])});
    }
    if (parts.textureShape) {
        TShape shape{ws.Settings.TxWidth, {}, {}};
        for (const TTxClass& texture : ws.Textures) {
            shape.sides.push_back(texture.LayerSide());
            shape.backgrounds.push_back(texture.BkColor);
        }
        state.shape_ = std::move(shape);
    }
    for (std::size_t object = 0; object < ws.Textures.size(); ++object)
        for (const int layer : parts.layers) {
            // Kept as a live copy for now: packing waits until Settle knows which layers changed.
            // Two textures and layers {0, 6} give four entries, texture by texture, and a second
            // capture with the same parts lists them in the same order.
            const TTxLayer& live = ws.Textures[object].Tx[static_cast<std::size_t>(layer)];
            state.layers_.push_back({static_cast<int>(object), layer, live.isVisible, false, nullptr, live});
        }
    if (parts.profiles) {
        state.profilesCS_ = ProfilesOf(ws.CS);
        state.profilesOrg_ = ProfilesOf(ws.CSOrg);
    }
    return state;
}

// Drops the layers the edit left alone and packs the rest. Both states must come fresh from
// Capture, with live set in each layer, and be settled only once, since this empties live.
void THistoryState::Settle(THistoryState& before, THistoryState& after)
{
    // A layer is (object, layer); both states list the same ones unless the texture set
    // changed its count, in which case every layer is kept whole.
    const bool paired = before.layers_.size() == after.layers_.size();
    // One map serves both states, so a bitmap that several layers share is packed once, and the
    // shared pointer lets Apply share it again.
    std::map<const Bitmap*, std::shared_ptr<const TPackedBitmap>> packed;
    const auto pack = [&packed](TLayer& layer) {
        // A layer without a bitmap keeps pixels null, which Apply puts back as a layer without
        // one.
        const Bitmap* pixels = layer.live->Pixels();
        if (pixels) {
            auto& entry = packed[pixels];
            if (!entry)
                entry = std::make_shared<const TPackedBitmap>(*pixels);
            layer.pixels = entry;
        }
        layer.live.reset();
    };
    std::vector<TLayer> keptBefore, keptAfter;
    for (std::size_t i = 0; i < std::max(before.layers_.size(), after.layers_.size()); ++i) {
        TLayer* b = i < before.layers_.size() ? &before.layers_[i] : nullptr;
        TLayer* a = i < after.layers_.size() ? &after.layers_[i] : nullptr;
        if (paired) {
            const bool samePixels = SameLayer(*b->live, *a->live);
            if (samePixels && b->visible == a->visible)
                continue;
            if (samePixels) {
                // Only the visibility changed, so no pixels are stored and Apply leaves those of
                // the layer alone.
                b->visibleOnly = a->visibleOnly = true;
                b->live.reset();
                a->live.reset();
            } else {
                pack(*b);
                pack(*a);
            }
            keptBefore.push_back(std::move(*b));
            keptAfter.push_back(std::move(*a));
            continue;
        }
        // With different counts the same index may mean different layers, so nothing is compared:
        // lists of 2 and 3 layers keep all five.
        if (b) {
            pack(*b);
            keptBefore.push_back(std::move(*b));
        }
        if (a) {
            pack(*a);
            keptAfter.push_back(std::move(*a));
        }
    }
    before.layers_ = std::move(keptBefore);
    after.layers_ = std::move(keptAfter);
}

bool THistoryState::Differ(const THistoryState& a, const THistoryState& b)
{
    // After Settle a listed layer is a changed one, so a step that holds layers does not become
    // obsolete through a merge.
    if (!a.layers_.empty() || !b.layers_.empty())
        return true;
    if (a.placements != b.placements || a.rotation != b.rotation || a.modelAsOpened != b.modelAsOpened
        || a.shape_ != b.shape_
        || a.profilesCS_ != b.profilesCS_ || a.profilesOrg_ != b.profilesOrg_ || a.srName_ != b.srName_
        || a.txName_ != b.txName_ || a.sources_.size() != b.sources_.size())
        return true;
    for (std::size_t i = 0; i < a.sources_.size(); ++i)
        if (a.sources_[i].bitmap != b.sources_[i].bitmap || a.sources_[i].preview != b.sources_[i].preview)
            return true;
    return false;
}

std::size_t THistoryState::Bytes(std::vector<const TPackedBitmap*>& counted) const
{
    std::size_t total = sizeof(*this) + srName_.size() + txName_.size();
    for (const TSource& source : sources_)
        total += source.bitmap.Bytes() + source.preview.Bytes();
    for (const TLayer& layer : layers_) {
        total += sizeof(layer);
        const TPackedBitmap* pixels = layer.pixels.get();
        // The caller passes the same list for the next state, so pixels that both states share add
        // to the total once.
        if (pixels && std::find(counted.begin(), counted.end(), pixels) == counted.end()) {
            counted.push_back(pixels);
            total += pixels->Bytes();
        }
    }
    // Capture sets both profile lists together, so testing one covers the other.
    if (profilesCS_)
        total += (profilesCS_->size() + profilesOrg_->size()) * sizeof(TUVProf);
    if (shape_)
        total += shape_->sides.size() * (sizeof(int) + sizeof(TAlphaColor));
    return total;
}

void THistoryState::Apply(Workspace& ws) const
{
    // The shape comes first because the layers below index into Textures. When count, sides and
    // backgrounds already match, the textures are not rebuilt, and layers this state does not hold
    // stay as they are.
    if (shape_) {
        ws.Settings.TxWidth = shape_->txWidth;
        bool same = ws.Textures.size() == shape_->sides.size();
        for (std::size_t i = 0; same && i < ws.Textures.size(); ++i)
            same = ws.Textures[i].LayerSide() == shape_->sides[i] && ws.Textures[i].BkColor == shape_->backgrounds[i];
        if (!same) {
            std::vector<TTxClass> textures;
            textures.reserve(shape_->sides.size());
            for (std::size_t i = 0; i < shape_->sides.size(); ++i)
                textures.emplace_back(shape_->backgrounds[i], shape_->sides[i]);
            ws.Textures = std::move(textures);
            ws.TextureCount = static_cast<std::int32_t>(ws.Textures.size());
        }
    }
    // Layers that shared their pixels when they were kept share them again.
    std::map<const TPackedBitmap*, std::shared_ptr<Bitmap>> unpacked;
    for (const TLayer& layer : layers_) {
        // A layer whose texture is not there now is skipped.
        if (layer.object < 0 || static_cast<std::size_t>(layer.object) >= ws.Textures.size())
            continue;
        TTxLayer& target = ws.Textures[static_cast<std::size_t>(layer.object)].Tx[static_cast<std::size_t>(layer.layer)];
        if (layer.visibleOnly) {
            target.isVisible = layer.visible;
            continue;
        }
        std::shared_ptr<Bitmap> pixels;
        if (layer.pixels) {
            auto& entry = unpacked[layer.pixels.get()];
            if (!entry)
                entry = std::make_shared<Bitmap>(layer.pixels->Unpack());
            pixels = entry;
        }
        // The layer gets a bitmap of its own making instead of having the old one written over,
        // which another layer may still share.
        target = TTxLayer::Holding(std::move(pixels), layer.visible);
        ws.LiveBakeLayerChanged(layer.layer);
    }
    for (const TSource& source : sources_) {
        const auto side = static_cast<std::size_t>(source.side);
        ws.SoBmp[side] = source.bitmap.Unpack();
        ws.SoPreview[side] = source.preview.Unpack();
        // Counts up on undo as well, so an older revision number does not come back with the older
        // picture.
        ++ws.SourceRevision[side];
    }
    if (placements)
        ws.SoRect = *placements;
    if (profilesCS_) {
        PutProfiles(ws.CS, *profilesCS_);
        PutProfiles(ws.CSOrg, *profilesOrg_);
    }
    if (rotation) {
        // The angles are written before the model is made again, because the rotation passed to
        // CopyModel is read from them.
        ws.Settings.RotateX = (*rotation)[0];
        ws.Settings.RotateY = (*rotation)[1];
        ws.Settings.RotateZ = (*rotation)[2];
        // The first rotation after opening a model has the flag true before and false after, so
        // its undo goes through CopyModel and its redo through ApplyRotation. A rotation made on
        // top of it uses ApplyRotation both ways.
        if (modelAsOpened) {
            CopyModel(ws.CSOrg, ws.CS, TRotation{ws.Settings.RotateX, ws.Settings.RotateY, ws.Settings.RotateZ});
            ws.isUpdateModel = true;
        } else {
            ws.ApplyRotation();
        }
    }
    ws.SrName = srName_;
    ws.TxName = txName_;
    ws.UpdateStatusBar();
    // These are raised whatever parts the state held, so even a step that only changes visibility
    // asks for all three updates.
    ws.isUpdateImage1 = true;
    ws.isModPlane = true;
    ws.isUpdateTexture = true;
}

} // namespace velura
