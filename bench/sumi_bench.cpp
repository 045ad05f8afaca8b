// The Aging Metal effect: the whole pass on the default sphere, a 100,000-face and a
// 1,000,000-face closed mesh with creases, on every core and on one thread; classification
// and labelling alone against the all-pairs steps on the sphere, and their growth from 25,000
// to 100,000 faces.
#include "bake/sumi_edges.h"
#include "bake/sumi_regions.h"
#include "bake/sumi_shade.h"
#include "geometry/normals.h"
#include "geometry/sphere.h"
#include "platform/progress.h"

#include "literal_sumi.h"

#include "bench_models.h"

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <cmath>
#include <map>
#include <memory>
#include <numbers>

namespace {

using namespace velura;
using bench::DefaultSphere;

// A torus of rings x segments quads (2 rings segments faces) whose tube has ten creases
// along it (its radius follows |sin 5 v|), so the effect has regions, lines and bands to
// draw; texture wrapped once around each way, corners shared by position.
TOBJStates CreasedTorus(int rings, int segments)
{
    return bench::TorusMesh(rings, segments, [&](int r, int s) {
        r %= rings;
        s %= segments;
        const double u = 2 * std::numbers::pi * r / rings, v = 2 * std::numbers::pi * s / segments;
        const double tube = 0.3 * (1 + 0.15 * std::fabs(std::sin(5 * v)));
        return TDbl3D{(0.7 + tube * std::cos(v)) * std::cos(u), (0.7 + tube * std::cos(v)) * std::sin(u), tube * std::sin(v)};
    });
}


// Faces (thousands) -> the creased torus of about that many faces.
const TOBJStates& Torus(int thousands)
{
    static std::map<int, TOBJStates> models;
    auto it = models.find(thousands);
    if (it == models.end()) {
        const int segments = thousands >= 1000 ? 500 : 100;
        it = models.emplace(thousands, CreasedTorus(thousands * 1000 / (2 * segments), segments)).first;
    }
    return it->second;
}

const TOBJStates& ModelOf(int thousands) { return thousands == 0 ? DefaultSphere() : Torus(thousands); }

class NoStop final : public IStageControl {
public:
    bool Terminated() const noexcept override { return false; }
    float Status() const noexcept override { return 0; }
    void SetStatus(float) noexcept override {}
};

std::unique_ptr<tbb::global_control> Threads(std::int64_t threads)
{
    if (threads == 0)
        return nullptr;
    return std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism,
                                                 static_cast<std::size_t>(threads));
}

// Args: model (0 the sphere, else thousands of faces of the torus), texture side, threads (0
// all), the edge threshold in hundredths (75 the default; 100 makes almost every edge sharp,
// so every edge draws its line).
void BM_SumiShade(benchmark::State& state)
{
    const TOBJStates& model = ModelOf(static_cast<int>(state.range(0)));
    const int N = static_cast<int>(state.range(1));
    const auto limit = Threads(state.range(2));
    std::vector<TTxClass> textures;
    textures.emplace_back(0xFFFFFFFF, N);
    NoStop control;
    TSumiSettings settings;
    settings.SumiEdge = static_cast<float>(state.range(3)) / 100;
    for (auto _ : state) {
        SumiShade(model, settings, N, textures, control);
        benchmark::ClobberMemory();
    }
    state.counters["faces"] = static_cast<double>(model.CS[0].f.size());
}
BENCHMARK(BM_SumiShade)
    ->Args({0, 512, 0, 75})
    ->Args({0, 512, 1, 75})
    ->Args({100, 512, 0, 75})
    ->Args({100, 512, 1, 75})
    ->Args({100, 1024, 0, 75})
    ->Args({1000, 1024, 0, 75})
    ->Args({100, 1024, 0, 100})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// Classification and labelling as the pass runs them. Args: model, threads (0 all).
void BM_SumiRegions(benchmark::State& state)
{
    const TOBJStates& model = ModelOf(static_cast<int>(state.range(0)));
    const auto limit = Threads(state.range(1));
    for (auto _ : state) {
        const TSumiCorners corners(model);
        TSumi sumi = SumiClassifyEdges(corners, 0.75f);
        benchmark::DoNotOptimize(SumiLabelRegions(corners, sumi));
    }
    state.counters["faces"] = static_cast<double>(model.CS[0].f.size());
}
BENCHMARK(BM_SumiRegions)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({25, 0})
    ->Args({100, 0})
    ->Args({25, 1})
    ->Args({100, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// The all-pairs steps on the sphere (one thread, as they are written).
void BM_SumiRegionsLiteral(benchmark::State& state)
{
    const TOBJStates& model = DefaultSphere();
    for (auto _ : state) {
        TSumi sumi = test::LiteralSumiClassifyEdges(model, 0.75f);
        benchmark::DoNotOptimize(test::LiteralSumiLabelRegions(model, sumi));
    }
}
BENCHMARK(BM_SumiRegionsLiteral)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

} // namespace
