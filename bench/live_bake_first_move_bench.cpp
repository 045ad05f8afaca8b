// Live Bake: what the GUI thread spends in Update at the first placement move after the
// model changed, for a 100,000-face torus at texture 2048 and depth 2048 ("Sunrays"). With
// the cache built on the calling thread that move builds it and paints; with a worker it
// copies the model (when that changed) and starts the thread, and the pass after the build
// ended (pickup_ms) paints as any later move does.
#include "app/live_bake.h"

#include "bench_models.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using namespace velura;
using bench::Torus100k;

// Args: 0 the cache built on the calling thread after a change of the model, 1 on a worker
// after a change of the model (which the worker copies), 2 on a worker after a change of the
// depth map's size only (the copy of the model is kept).
void BM_LiveBakeFirstMove(benchmark::State& state)
{
    const auto thread = state.range(0) == 0 ? TLiveBakeThread::Caller : TLiveBakeThread::Worker;
    const bool modelChanges = state.range(0) < 2;
    TProjectionBakeSettings s;
    s.SoDir = 0;
    s.CurSideAxes = SideAxes[0];
    s.BakeType = 0;
    s.TxWidth = 2048;
    s.dpWidth = 2048;
    s.Placement = {-1, -1, 2, 2};
    Bitmap source(512, 512);
    source.Clear(0xFF804020u);
    TLiveBake live(thread);
    std::uint64_t revision = 0;
    double pickup = 0;
    for (auto _ : state) {
        // The next move needs a new cache.
        if (modelChanges || revision == 0)
            ++revision;
        else
            s.dpWidth = s.dpWidth == 2048 ? 2040 : 2048;
        live.PlacementMoved();
        benchmark::DoNotOptimize(live.Update(Torus100k(), revision, source, 1, s));
        state.PauseTiming();
        if (live.Building()) {
            live.WaitForBuild();
            const auto start = std::chrono::steady_clock::now();
            live.Update(Torus100k(), revision, source, 1, s);
            pickup += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        }
        if (!live.IsShowing())
            state.SkipWithError("the live layers were not shown");
        state.ResumeTiming();
    }
    state.counters["pickup_ms"] = pickup / static_cast<double>(state.iterations());
}
// A fixed count: the untimed rest of each step (the build, the pickup) is a hundred times the
// timed part on a worker.
BENCHMARK(BM_LiveBakeFirstMove)->Arg(0)->Arg(1)->Arg(2)->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
