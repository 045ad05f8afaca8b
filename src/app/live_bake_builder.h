// One build of the Live Bake cache on a worker thread of its own, so that the window keeps
// handling events (the drag goes on) while the cache of a new model, side, bake type or size
// is made. The builder reads a model it shares and nobody changes, and settings it copied;
// the cache it made is taken by its owner on the thread that owns it, once the build ended.
#pragma once

#include "bake/live_bake_cache.h"
#include "bake/projection_bake.h"
#include "bake/worker.h"
#include "geometry/model.h"

#include <atomic>
#include <functional>
#include <memory>
#include <stop_token>

namespace velura {

// How a cache is built: TLiveBakeCache::Build stopping at the token (BuildLiveBakeCache), or
// what a test puts in its place. True when the cache holds the build.
using TLiveBakeBuild = std::function<bool(const TOBJStates& model, const TProjectionBakeSettings& settings,
                                          const TLiveBakeKey& key, TLiveBakeCache& cache, std::stop_token stop)>;

bool BuildLiveBakeCache(const TOBJStates& model, const TProjectionBakeSettings& settings, const TLiveBakeKey& key,
                        TLiveBakeCache& cache, std::stop_token stop);

class TLiveBakeBuilder final : public TWorkerThread {
public:
    // ended, when set, is called on the worker thread once Ended() is true (the window wakes
    // its event loop with it, so that the idle pass takes the cache without waiting for
    // another event); it must not throw and must not touch the builder.
    TLiveBakeBuilder(std::shared_ptr<const TOBJStates> model, const TProjectionBakeSettings& settings,
                     const TLiveBakeKey& key, TLiveBakeBuild build, std::function<void()> ended);
    // Stops the build and waits for its thread.
    ~TLiveBakeBuilder() override;

    const TLiveBakeKey& Key() const noexcept { return key_; }
    // True once the build ended, whichever way; from then on Built and TakeCache may be used.
    bool Ended() const noexcept { return ended_.load(std::memory_order_acquire); }
    void WaitUntilEnded() const noexcept { ended_.wait(false, std::memory_order_acquire); }
    // Once ended: true when the cache holds the whole build and no stop was asked for;
    // false when it was refused, failed (no memory, no thread) or was stopped.
    bool Built() const noexcept { return built_ && !Terminated(); }
    // Once ended: the cache, moved out.
    TLiveBakeCache TakeCache() noexcept { return std::move(cache_); }

protected:
    void Execute() override;

private:
    std::shared_ptr<const TOBJStates> model_;
    TProjectionBakeSettings settings_;
    TLiveBakeKey key_;
    TLiveBakeBuild build_;
    std::function<void()> endedCall_;
    TLiveBakeCache cache_;
    bool built_ = false;
    std::atomic<bool> ended_{false}; // released after cache_ and built_ were written
};

} // namespace velura
