// Live Bake: while the user places the source, the preview shows the current side's layer
// as Bake would write it with the placement of the moment. The layers are preview copies,
// never the textures; the cache of the bake's placement-independent part (bake/
// live_bake_cache.h) is built at the first placement move after anything it depends on
// changed, and each later move only samples the source again. In the window the cache is
// built on a worker thread (app/live_bake_builder.h): the move that starts it returns at
// once, the moves meanwhile show nothing new, and the first Update after the build ended
// shows the layers with the placement of that moment. A build whose key went stale
// meanwhile is stopped and its cache never shown; one build runs at a time.
//
// What it shows: nothing until the placement is moved (a drag, a key nudge, a box edit);
// from then on the live layers of the side, made again whenever the placement or the source
// changes, until Drop (a bake, the option turned off) or until the model, the side, the
// bake type or a size changes, which drops them too: the preview goes back to the textures
// until the next move.
#pragma once

#include "app/live_bake_builder.h"
#include "bake/live_bake_cache.h"
#include "bake/projection_bake.h"
#include "geometry/model.h"
#include "imaging/bitmap.h"
#include "imaging/tx_class.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velura {

// The texture's merged image (as MeargedBitmap32 with the grid) with pixels, visible, in
// place of its layer; the texture itself is left as it is.
Bitmap MergedWithLayer(const TTxClass& texture, int layer, std::shared_ptr<Bitmap> pixels, const TTextureOptions& options);

// Where the cache is built: on the thread that calls Update, which returns once it is
// there, or on a worker thread of its own while Update returns at once.
enum class TLiveBakeThread { Caller, Worker };

class TLiveBake {
public:
    explicit TLiveBake(TLiveBakeThread thread = TLiveBakeThread::Caller) noexcept : thread_(thread) {}
    // A build under way is stopped and its thread waited for (the stages stop at their next
    // face or stage).
    ~TLiveBake() = default;
    TLiveBake(const TLiveBake&) = delete;
    TLiveBake& operator=(const TLiveBake&) = delete;

    // What builds the cache (BuildLiveBakeCache unless set) and what a worker calls on its
    // own thread when a build ended (the window wakes its event loop with it). Set while no
    // build is under way.
    void SetBuild(TLiveBakeBuild build) { build_ = std::move(build); }
    void SetBuildEnded(std::function<void()> ended) { buildEnded_ = std::move(ended); }

    // The user moved the placement: the next Update shows the live layers.
    void PlacementMoved() noexcept { due_ = true; }
    // Back to the textures; the cache is kept for the next move, and so is a build under way.
    void Drop() noexcept;
    // Back to the textures and the cache's memory given back (the option turned off); a
    // build under way is stopped and its cache never taken.
    void Release() noexcept;

    // Brings the live layers up to date with the model (named by its revision), the source
    // (named by its revision) and the bake settings of the moment. True when what the
    // preview should show changed: new live layers, or none any more. A cache that cannot be
    // built (a size it refuses, no memory, no thread) shows nothing and is tried again at
    // the next move. With a worker, the model is copied when a build starts (and the copy
    // kept for the next build of the same revision); nothing else of the caller's is read
    // after Update returns.
    bool Update(const TOBJStates& model, std::uint64_t modelRevision, const Bitmap& source, std::uint64_t sourceRevision,
                const TProjectionBakeSettings& settings);

    // True from the start of a build on a worker until an Update or Drop after its end took
    // it.
    bool Building() const noexcept { return builder_ != nullptr; }
    // Waits until the build under way has ended (tests and benchmarks; the window never
    // waits); the next Update takes it.
    void WaitForBuild() const noexcept;

    bool IsShowing() const noexcept { return showing_; }
    // The side whose layer is shown live; -1 while none is.
    int Side() const noexcept { return showing_ ? shownKey_.SoDir : -1; }
    // Object i's live layer, shared; null while none is shown or for an object without one.
    std::shared_ptr<Bitmap> Layer(std::size_t object) const;

    // Object i's merged image with its live layer in the side's place, byte for byte what
    // MergedWithLayer gives; null while none is shown for the object. Kept from one call to
    // the next: when only the live layer was painted again since, only the rows the paint
    // can change are merged again. changed receives the rows (ascending) in which the image
    // may differ from what the last call gave: every row when it was merged whole (the
    // first time, after a paint of the whole layer, or when anything else of the texture,
    // its options or the last image's holder changed). The image stays the live bake's; it
    // lives until the next Update, Drop or call.
    const Bitmap* Merged(std::size_t object, const TTxClass& texture, const TTextureOptions& options,
                         std::vector<int>& changed);
    // Whoever holds the last merged images lost them (the preview's meshes were made anew):
    // the next Merged of every object counts every row as changed.
    void ForgetMerged() noexcept;

    const TLiveBakeCache& Cache() const noexcept { return cache_; }
    // How many times the cache was built (each cause of invalidation costs one).
    int CacheBuilds() const noexcept { return cacheBuilds_; }

private:
    void Paint(const Bitmap& source, const TSoRect& placement);
    void StartBuild(const TOBJStates& model, const TProjectionBakeSettings& settings, const TLiveBakeKey& key);
    void TakeEndedBuild() noexcept;

    TLiveBakeThread thread_;
    TLiveBakeBuild build_;
    std::function<void()> buildEnded_;
    std::shared_ptr<TOBJStates> modelCopy_; // what the worker builds from; changed only while no builder holds it
    std::uint64_t modelCopyRevision_ = 0;
    // What is kept per object from one update to the next.
    struct TObjectShown {
        TLivePaint paint;            // the paint's own bitmaps
        bool layerKept = false;      // the object's layer holds paint's last paint
        bool wholeSinceMerge = true; // the layer was painted whole since merged was made
        Bitmap merged;               // the last merged image, valid while mergedFrom is set
        std::optional<TTxClass> mergedFrom; // its texture, the live side's layer let go
        TTextureOptions mergedOptions;
    };

    TLiveBakeCache cache_;
    std::vector<std::shared_ptr<Bitmap>> layers_;
    std::vector<TObjectShown> shown_;
    bool due_ = false;
    // A move is waiting for the cache of waitKey_; a change of the key before it is there
    // gives the move up.
    bool waiting_ = false;
    TLiveBakeKey waitKey_;
    bool showing_ = false;
    TLiveBakeKey shownKey_;
    TSoRect shownPlacement_;
    std::uint64_t shownSource_ = 0;
    int cacheBuilds_ = 0;
    std::unique_ptr<TLiveBakeBuilder> builder_; // last: stopped and joined first
};

} // namespace velura
