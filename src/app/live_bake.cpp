// The live layers of the current side and when they are made again.
#include "app/live_bake.h"

#include <exception>
#include <utility>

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
    waiting_ = false;
    showing_ = false;
    layers_.clear();
    TakeEndedBuild();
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
    if (builder_)
        builder_->Terminate();
    Drop();
    layers_.shrink_to_fit();
    shown_.clear();
    shown_.shrink_to_fit();
    cache_.Clear();
    modelCopy_.reset();
}

void TLiveBake::WaitForBuild() const noexcept
{
    if (builder_)
        builder_->WaitUntilEnded();
}

void TLiveBake::StartBuild(const TOBJStates& model, const TProjectionBakeSettings& settings, const TLiveBakeKey& key)
{
    ++cacheBuilds_;
    // The cache of another key is of no use any more; its memory goes to the new one.
    cache_.Clear();
    try {
        std::shared_ptr<const TOBJStates> from;
        if (thread_ == TLiveBakeThread::Worker) {
            // The window goes on changing its model: the worker reads a copy of its own.
            // Nobody else holding the last copy, it takes the new model in its storage.
            if (!modelCopy_ || modelCopyRevision_ != key.modelRevision) {
                if (modelCopy_ && modelCopy_.use_count() == 1) {
                    *modelCopy_ = model;
                } else {
                    modelCopy_.reset();
                    modelCopy_ = std::make_shared<TOBJStates>(model);
                }
                modelCopyRevision_ = key.modelRevision;
            }
            from = modelCopy_;
        } else {
            // Not owned: the build ends before Update returns.
            from = std::shared_ptr<const TOBJStates>(std::shared_ptr<const TOBJStates>(), &model);
        }
        builder_ = std::make_unique<TLiveBakeBuilder>(std::move(from), settings, key,
                                                      build_ ? build_ : TLiveBakeBuild(BuildLiveBakeCache),
                                                      thread_ == TLiveBakeThread::Worker ? buildEnded_ : nullptr);
        if (thread_ == TLiveBakeThread::Worker)
            builder_->Start();
        else
            builder_->RunHere();
    } catch (const std::exception&) {
        // No memory for the copy, no thread: as a build that failed.
        builder_.reset();
        modelCopy_.reset(); // perhaps copied in part
        waiting_ = false;
    }
}

void TLiveBake::TakeEndedBuild() noexcept
{
    if (!builder_ || !builder_->Ended())
        return;
    if (builder_->Built())
        cache_ = builder_->TakeCache();
    else if (!builder_->Terminated() && waiting_ && waitKey_ == builder_->Key())
        waiting_ = false; // failed: the next move tries again
    builder_.reset();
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
    if (due_) {
        due_ = false;
        waiting_ = true;
        waitKey_ = key;
    } else if (waiting_ && !(waitKey_ == key)) {
        // What the move asked for is gone before its cache was there: the next move asks again.
        waiting_ = false;
    }
    // A build for another key would never be shown: it stops, and the next one starts once
    // it has ended.
    if (builder_ && !(builder_->Key() == key))
        builder_->Terminate();
    TakeEndedBuild();

    if (!waiting_) {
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
    if (!cache_.Holds(key)) {
        if (waiting_ && !builder_) {
            StartBuild(model, settings, key);
            TakeEndedBuild(); // a build on this thread has ended already
        }
        if (!cache_.Holds(key)) {
            const bool was = showing_;
            showing_ = false;
            layers_.clear();
            return was;
        }
    }
    waiting_ = false;
    Paint(source, settings.Placement);
    showing_ = true;
    shownKey_ = key;
    shownPlacement_ = settings.Placement;
    shownSource_ = sourceRevision;
    return true;
}

} // namespace velura
