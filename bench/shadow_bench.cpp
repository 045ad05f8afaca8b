// The shadow bake on a 100,000-face torus with smooth corner normals: ambient occlusion alone
// (75 samples a texel) at texture 512 and 2048, and the full default bake (Phong, Phong-Blinn,
// self-shadow 100) at texture 2048 with depth 2048, each on every core and on one thread.
#include "bake/shadow_bake.h"
#include "geometry/normals.h"
#include "platform/progress.h"

#include "bench_models.h"

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <cmath>
#include <numbers>
#include <optional>

namespace {

using namespace velura;

const TOBJStates& Torus100k()
{
    static const TOBJStates model = [] {
        TOBJStates m = bench::UvTorus(250, 200); // 100,000 faces
        NullProgress progress;
        CalcSmoothNormals(m, progress);
        return m;
    }();
    return model;
}

class NoStop final : public IStageControl {
public:
    bool Terminated() const noexcept override { return false; }
    float Status() const noexcept override { return status_; }
    void SetStatus(float units) noexcept override { status_ = units; }

private:
    float status_ = 0;
};

void RunBake(benchmark::State& state, const TShadowBakeSettings& settings, int threads)
{
    std::optional<tbb::global_control> limit;
    if (threads > 0)
        limit.emplace(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
    const TOBJStates& model = Torus100k();
    std::vector<TTxClass> textures;
    textures.emplace_back(0xFFFFFFFFu, settings.Shade.TxWidth);
    for (auto _ : state) {
        NoStop control;
        RunShadowBake(model, {0, 5, 0}, {0, 5, 0}, textures, settings, control);
        benchmark::DoNotOptimize(textures[0].LayerPixels(ShadowLayer));
    }
}

// Args: texture side, threads (0 all).
void BM_ShadowAmbientOcclusion(benchmark::State& state)
{
    TShadowBakeSettings s;
    s.Shade.SelfShadow = 0;
    s.Shade.AOValue = 100;
    s.AOParticle = 25;
    s.Shade.TxWidth = static_cast<int>(state.range(0));
    s.dpWidth = 1024;
    s.Seed = 1;
    RunBake(state, s, static_cast<int>(state.range(1)));
}
BENCHMARK(BM_ShadowAmbientOcclusion)->Args({512, 0})->Args({2048, 0})->Args({512, 1})->Unit(benchmark::kMillisecond)->UseRealTime();

// Args: threads (0 all). The defaults: Phong shading, Phong-Blinn lighting, self-shadow 100.
void BM_ShadowDefault2048(benchmark::State& state)
{
    TShadowBakeSettings s;
    s.Shade.TxWidth = 2048;
    s.dpWidth = 2048;
    RunBake(state, s, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_ShadowDefault2048)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
