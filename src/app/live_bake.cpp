// The live layers of the current side and when they are made again.
#include "app/live_bake.h"

#include <new>

namespace velura {

Bitmap MergedWithLayer(const TTxClass& texture, int layer, std::shared_ptr<Bitmap> pixels, const TTextureOptions& options)
{
    // A copy of a texture shares its layers' pixels: only the layer handles are copied.
    TTxClass shown = texture;
    shown.ShowInLayer(layer, std::move(pixels));
    return shown.MeargedBitmap32(true, options);
}

void TLiveBake::Drop() noexcept
{
    due_ = false;
    showing_ = false;
    layers_.clear();
    // The paint's bitmaps stay for the next move; the merged images go, and the texture's
    // layers are let go at once, so that a bake writing them copies nothing.
    for (TObjectShown& shown : shown_) {
        shown.layerKept = false;
        shown.mergedFrom.reset();
        shown.merged = Bitmap();
    }
}

void TLiveBake::Release() noexcept
{
    Drop();
    layers_.shrink_to_fit();
    shown_.clear();
    shown_.shrink_to_fit();
    cache_.Clear();
}

void TLiveBake::ForgetMerged() noexcept
{
    for (TObjectShown& shown : shown_)
        shown.mergedFrom.reset();
}

namespace {

// Whether texture merges as before apart from layer side: the same background, side and
// layers (by their pixels, which a written layer never shares with a copy) with the same
// flags.
bool SameBesides(const TTxClass& before, const TTxClass& now, int side)
{
    if (before.BkColor != now.BkColor || before.LayerSide() != now.LayerSide())
        return false;
    for (int i = 0; i < TxLayerCount; ++i) {
        if (i == side)
            continue;
        const TTxLayer& a = before.Tx[static_cast<std::size_t>(i)];
        const TTxLayer& b = now.Tx[static_cast<std::size_t>(i)];
        if (a.isVisible != b.isVisible || a.Pixels() != b.Pixels())
            return false;
    }
    return true;
}

} // namespace

const Bitmap* TLiveBake::Merged(std::size_t object, const TTxClass& texture, const TTextureOptions& options,
                                std::vector<int>& changed)
{
    changed.clear();
    if (!showing_ || object >= layers_.size() || object >= shown_.size() || !layers_[object])
        return nullptr;
    TObjectShown& shown = shown_[object];
    const int side = shownKey_.SoDir;
    TTxClass withLive = texture; // shares the layers' pixels
    withLive.ShowInLayer(side, layers_[object]);
    if (!shown.wholeSinceMerge && shown.mergedFrom && SameBesides(*shown.mergedFrom, texture, side) &&
        shown.mergedOptions.TxWidth == options.TxWidth && shown.mergedOptions.MeshTexure == options.MeshTexure) {
        const std::span<const int> rows = cache_.PaintedRows(object);
        if (withLive.MergeSpansInto(shown.merged, rows, cache_.PaintedSpanStarts(object), cache_.PaintedSpans(object), true,
                                    options)) {
            changed.assign(rows.begin(), rows.end());
            return &shown.merged;
        }
    }
    shown.mergedFrom.reset();
    shown.merged = withLive.MeargedBitmap32(true, options);
    shown.mergedFrom.emplace(texture);
    shown.mergedFrom->LayerInit(side);
    shown.mergedOptions = options;
    shown.wholeSinceMerge = false;
    changed.resize(static_cast<std::size_t>(shown.merged.Height()));
    for (std::size_t y = 0; y < changed.size(); ++y)
        changed[y] = static_cast<int>(y);
    return &shown.merged;
}

std::shared_ptr<Bitmap> TLiveBake::Layer(std::size_t object) const
{
    return showing_ && object < layers_.size() ? layers_[object] : nullptr;
}

void TLiveBake::Paint(const Bitmap& source, const TSoRect& placement)
{
    layers_.resize(cache_.ObjectCount());
    shown_.resize(layers_.size());
    for (std::size_t i = 0; i < layers_.size(); ++i) {
        std::shared_ptr<Bitmap>& layer = layers_[i];
        if (!layer || layer.use_count() > 1) {
            layer = std::make_shared<Bitmap>();
            shown_[i].layerKept = false;
        }
    }
    // Objects one after another, each on all cores: a model of many small objects still
    // keeps every core busy in the rows of the larger ones. A layer painted before from the
    // same cache is painted again only in the rows a placement can change.
    for (std::size_t i = 0; i < layers_.size(); ++i) {
        TObjectShown& shown = shown_[i];
        const bool kept = shown.layerKept;
        shown.layerKept = false; // until the paint is through
        if (cache_.Paint(i, source, placement, *layers_[i], shown.paint, kept))
            shown.wholeSinceMerge = true;
        shown.layerKept = true;
    }
}

bool TLiveBake::Update(const TOBJStates& model, std::uint64_t modelRevision, const Bitmap& source,
                       std::uint64_t sourceRevision, const TProjectionBakeSettings& settings)
{
    const TLiveBakeKey key = LiveBakeKeyOf(modelRevision, settings);
    if (!due_) {
        if (!showing_)
            return false;
        if (!(key == shownKey_)) {
            // What the layers were made from is gone: the textures show until the next move.
            Drop();
            return true;
        }
        if (settings.Placement == shownPlacement_ && sourceRevision == shownSource_)
            return false;
    }
    due_ = false;
    if (!cache_.Holds(key)) {
        bool built = false;
        try {
            built = cache_.Build(model, settings, key);
        } catch (const std::bad_alloc&) {
            built = false;
        }
        ++cacheBuilds_;
        if (!built) {
            const bool was = showing_;
            Drop();
            return was;
        }
    }
    Paint(source, settings.Placement);
    showing_ = true;
    shownKey_ = key;
    shownPlacement_ = settings.Placement;
    shownSource_ = sourceRevision;
    return true;
}

} // namespace velura
