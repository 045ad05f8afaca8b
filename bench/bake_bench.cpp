// The projection bake and the side-view silhouette: the default sphere and a 100,000-face
// torus, "Sunrays" and "X-ray", texture 512 / depth 1024 and 2048 / 2048, each on every core
// and on one thread so that the speed-up shows.
#include "bake/projection_bake.h"
#include "bake/silhouette.h"
#include "geometry/normals.h"
#include "geometry/sphere.h"
#include "platform/progress.h"

#include "bench_models.h"

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace {

using namespace velura;
using bench::DefaultSphere;
using bench::GradientSource;
using bench::Torus100k;





// Args: model (0 sphere, 1 torus), bake type, texture side, depth width, threads (0 all).
void BM_ProjectionBake(benchmark::State& state)
{
    // The models live in function statics, so the first call builds one here, before the timed
    // loop, and later runs with the same model reuse it.
    const TOBJStates& model = state.range(0) == 0 ? DefaultSphere() : Torus100k();
    TProjectionBakeSettings s;
    s.SoDir = 0;
    s.CurSideAxes = SideAxes[0];
    s.BakeType = static_cast<int>(state.range(1));
    s.TxWidth = static_cast<int>(state.range(2));
    s.dpWidth = static_cast<int>(state.range(3));
    // A global_control holds its limit only while the object lives. It is therefore declared
    // outside the if so that it lasts through the loop, and it goes with the function so that the
    // next run gets all cores back. With 0 threads the pointer stays null and no limit is set.
    std::unique_ptr<tbb::global_control> limit;
    if (state.range(4) > 0)
        limit = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism,
                                                      static_cast<std::size_t>(state.range(4)));
    const Bitmap source = GradientSource();
    std::vector<TTxClass> textures;
    textures.emplace_back(0xFFFFFFFF, s.TxWidth);
    for (auto _ : state) {
        // The worker is built anew in each iteration, so its construction is timed with the bake,
        // while the source and the texture list are made once above and are not.
        TVELURAAeraWorker worker(model, source, textures, s);
        worker.RunHere();
        benchmark::DoNotOptimize(textures[0].LayerPixels(0));
    }
    state.SetLabel(std::string(state.range(0) == 0 ? "sphere " : "torus100k ") + (s.BakeType == 1 ? "X-ray" : "Sunrays") +
                   (state.range(4) == 1 ? " 1 thread" : " all cores"));
}

void BakeArgs(benchmark::internal::Benchmark* b)
{
    // Two models, two types, two size pairs and two thread settings make 16 runs. Texture and
    // depth vary together as a pair, and the order given to Args must match the state.range
    // indices read in BM_ProjectionBake.
    for (int model : {0, 1})
        for (int type : {0, 1})
            for (auto [tx, dp] : {std::pair{512, 1024}, std::pair{2048, 2048}})
                for (int threads : {0, 1})
                    b->Args({model, type, tx, dp, threads});
}
// Real time shows the speed-up across cores. Process CPU time counts the work of all threads,
// which the main thread's own clock would miss.
BENCHMARK(BM_ProjectionBake)->Apply(BakeArgs)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// Args: threads (0 all).
void BM_DrawSilhouette(benchmark::State& state)
{
    std::unique_ptr<tbb::global_control> limit;
    if (state.range(0) > 0)
        limit = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism,
                                                      static_cast<std::size_t>(state.range(0)));
    const TOBJStates& model = Torus100k();
    for (auto _ : state) {
        Bitmap image = DrawSilhouette(model, 0, 128);
        benchmark::DoNotOptimize(image.Pixels().data());
    }
    state.SetLabel(state.range(0) == 1 ? "torus100k 255x255 1 thread" : "torus100k 255x255 all cores");
}
BENCHMARK(BM_DrawSilhouette)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

} // namespace
