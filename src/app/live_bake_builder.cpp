// The Live Bake cache built on a worker thread: the build, its stop and its end.
#include "app/live_bake_builder.h"

#include "bake/stage_control.h"

#include <utility>

namespace velura {

bool BuildLiveBakeCache(const TOBJStates& model, const TProjectionBakeSettings& settings, const TLiveBakeKey& key,
                        TLiveBakeCache& cache, std::stop_token stop)
{
    TStageControl control(std::move(stop), nullptr);
    return cache.Build(model, settings, key, control);
}

TLiveBakeBuilder::TLiveBakeBuilder(std::shared_ptr<const TOBJStates> model, const TProjectionBakeSettings& settings,
                                   const TLiveBakeKey& key, TLiveBakeBuild build, std::function<void()> ended)
    : TWorkerThread(0), model_(std::move(model)), settings_(settings), key_(key), build_(std::move(build)),
      endedCall_(std::move(ended))
{
}

TLiveBakeBuilder::~TLiveBakeBuilder()
{
    StopAndJoin();
}

void TLiveBakeBuilder::Execute()
{
    // Every failure ends the build as one that made nothing: the owner shows nothing and
    // tries again at the next move.
    try {
        built_ = build_(*model_, settings_, key_, cache_, StopToken());
    } catch (...) {
        built_ = false;
        cache_.Clear();
    }
    ended_.store(true, std::memory_order_release);
    ended_.notify_all();
    if (endedCall_)
        endedCall_();
}

} // namespace velura
