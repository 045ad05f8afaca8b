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
}

void TLiveBake::Release() noexcept
{
    Drop();
    layers_.shrink_to_fit();
    scratch_.clear();
    scratch_.shrink_to_fit();
    cache_.Clear();
}

std::shared_ptr<Bitmap> TLiveBake::Layer(std::size_t object) const
{
    return showing_ && object < layers_.size() ? layers_[object] : nullptr;
}

void TLiveBake::Paint(const Bitmap& source, const TSoRect& placement)
{
    layers_.resize(cache_.ObjectCount());
    scratch_.resize(layers_.size());
    for (std::shared_ptr<Bitmap>& layer : layers_)
        if (!layer || layer.use_count() > 1)
            layer = std::make_shared<Bitmap>();
    // Objects one after another, each on all cores: a model of many small objects still
    // keeps every core busy in the rows of the larger ones.
    for (std::size_t i = 0; i < layers_.size(); ++i)
        cache_.Paint(i, source, placement, *layers_[i], scratch_[i]);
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
