// Live Bake: building the cache of the projection bake's placement-independent part for a
// 100,000-face torus (compare BM_ProjectionBake/1/0/2048/2048/0, the full bake, in the same
// run), and one live update after a placement move: the sampling into the live layer, its
// edge padding and the merge of the texture the preview takes, at texture 2048 and 512.
// From "Sunrays" side 0 the torus is seen edge on: its writes lie in the rows of the outer
// half of the tube (rows_painted, the share of the texture's rows a move paints and merges
// again), the other rows stay as they are.
#include "app/live_bake.h"
#include "bake/live_bake_cache.h"
#include "geometry/normals.h"

#include "bench_models.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

using namespace velura;
using bench::GradientSource;
using bench::Torus100k;




TProjectionBakeSettings SettingsAt(int bakeType, int tx, int dp)
{
    TProjectionBakeSettings s;
    s.SoDir = 0;
    s.CurSideAxes = SideAxes[0];
    s.BakeType = bakeType;
    s.TxWidth = tx;
    s.dpWidth = dp;
    return s;
}

// Args: bake type, texture side, depth width.
void BM_LiveBakeCacheBuild(benchmark::State& state)
{
    const TProjectionBakeSettings s =
        SettingsAt(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
    TLiveBakeCache cache;
    for (auto _ : state) {
        cache.Build(Torus100k(), s, LiveBakeKeyOf(1, s));
        benchmark::DoNotOptimize(cache.WriteCount());
    }
    state.counters["cache_MB"] = static_cast<double>(cache.MemoryBytes()) / (1 << 20);
    state.counters["writes"] = static_cast<double>(cache.WriteCount());
}
BENCHMARK(BM_LiveBakeCacheBuild)
    ->Args({0, 2048, 2048})
    ->Args({1, 2048, 2048})
    ->Args({0, 512, 1024})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// Args: texture side. "Sunrays", depth 2048 at texture 2048 and 1024 at 512; the placement
// moves a little every step, as a drag moves it.
void BM_LiveBakeUpdate(benchmark::State& state)
{
    const int N = static_cast<int>(state.range(0));
    TProjectionBakeSettings s = SettingsAt(0, N, N == 2048 ? 2048 : 1024);
    const Bitmap source = GradientSource();
    TTxClass texture(0xFFFFFFFF, N);
    TTextureOptions options;
    options.TxWidth = N;
    options.MeshTexure = true; // the grid, as the preview shows it by default
    TLiveBake live;
    live.PlacementMoved();
    live.Update(Torus100k(), 1, source, 1, s); // builds the cache
    std::vector<int> changed;
    live.Merged(0, texture, options, changed); // the first merge is whole
    int step = 0;
    for (auto _ : state) {
        s.Placement.XOffset = -1 + 0.001 * (++step % 100);
        live.PlacementMoved();
        live.Update(Torus100k(), 1, source, 1, s);
        benchmark::DoNotOptimize(live.Merged(0, texture, options, changed));
    }
    state.counters["cache_MB"] = static_cast<double>(live.Cache().MemoryBytes()) / (1 << 20);
    state.counters["rows_painted"] = static_cast<double>(changed.size()) / N;
}
BENCHMARK(BM_LiveBakeUpdate)->Arg(2048)->Arg(512)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// The two halves of BM_LiveBakeUpdate apart: the paint of the live layer (sampling and both
// rounds of padding, the rows a move changes) and the merge of the whole texture, as the
// first update after a drop takes it.
void BM_LiveBakePaint(benchmark::State& state)
{
    const int N = static_cast<int>(state.range(0));
    TProjectionBakeSettings s = SettingsAt(0, N, N == 2048 ? 2048 : 1024);
    const Bitmap source = GradientSource();
    TLiveBake live;
    live.PlacementMoved();
    live.Update(Torus100k(), 1, source, 1, s);
    int step = 0;
    for (auto _ : state) {
        s.Placement.XOffset = -1 + 0.001 * (++step % 100);
        live.PlacementMoved();
        live.Update(Torus100k(), 1, source, 1, s);
    }
}
BENCHMARK(BM_LiveBakePaint)->Arg(2048)->Arg(512)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

void BM_LiveBakeMerge(benchmark::State& state)
{
    const int N = static_cast<int>(state.range(0));
    TProjectionBakeSettings s = SettingsAt(0, N, N == 2048 ? 2048 : 1024);
    const Bitmap source = GradientSource();
    TTxClass texture(0xFFFFFFFF, N);
    TTextureOptions options;
    options.TxWidth = N;
    options.MeshTexure = true;
    TLiveBake live;
    live.PlacementMoved();
    live.Update(Torus100k(), 1, source, 1, s);
    for (auto _ : state)
        benchmark::DoNotOptimize(MergedWithLayer(texture, 0, live.Layer(0), options));
}
BENCHMARK(BM_LiveBakeMerge)->Arg(2048)->Arg(512)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

} // namespace
