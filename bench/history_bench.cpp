// Undo and redo of a projection bake on a 2048 x 2048 texture: the step keeps the layer as
// it was and as the bake left it, both packed; undo and redo each unpack one of them into
// the texture. Measured beside a plain copy of such a layer and the bake itself, with and
// without the step being recorded. Wall-clock time, all cores.
#include "app/workspace.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

namespace velura {
namespace {

constexpr int Side = 2048;

Bitmap NoisySource(std::uint32_t seed)
{
    Bitmap source(512, 512);
    std::mt19937 rng(seed);
    for (int y = 0; y < source.Height(); ++y)
        for (int x = 0; x < source.Width(); ++x)
            source.SetPixel(x, y, 0xFF000000u | static_cast<TAlphaColor>((x / 2) << 16 | (y / 2) << 8) | (rng() & 0x3Fu));
    return source;
}

// A 2048 texture with one bake on layer 0 and, over it, a second bake of another source,
// which the history keeps as one step.
struct TBakedTwice {
    TBakedTwice() : ws(std::filesystem::temp_directory_path() / "velura-bench-settings")
    {
        ws.FormCreate();
        ws.SetTextureSize(Side);
        ws.SoBmp[0] = NoisySource(1);
        ws.History.enabled = false;
        ws.Bake();
        ws.History.enabled = true;
        ws.History.Clear(ws.Settings);
        ws.SoBmp[0] = NoisySource(2);
        ws.Bake();
    }
    Workspace ws;
};

void BM_UndoBake_2048(benchmark::State& state)
{
    TBakedTwice baked;
    for (auto _ : state) {
        baked.ws.Undo();
        state.PauseTiming();
        baked.ws.Redo();
        state.ResumeTiming();
    }
    state.counters["step_MiB"] = static_cast<double>(baked.ws.History.Stack().Bytes()) / (1 << 20);
}

void BM_RedoBake_2048(benchmark::State& state)
{
    TBakedTwice baked;
    for (auto _ : state) {
        state.PauseTiming();
        baked.ws.Undo();
        state.ResumeTiming();
        baked.ws.Redo();
    }
}

// The floor: one copy of a layer's pixels.
void BM_CopyLayer_2048(benchmark::State& state)
{
    Bitmap layer = NoisySource(3);
    layer.SetSize(Side, Side);
    for (auto _ : state) {
        Bitmap copy = layer;
        benchmark::DoNotOptimize(copy.Pixels().data());
    }
}

// The bake itself, with its step recorded (range 1) and without (0).
void BM_Bake_2048(benchmark::State& state)
{
    Workspace ws(std::filesystem::temp_directory_path() / "velura-bench-settings");
    ws.FormCreate();
    ws.SetTextureSize(Side);
    ws.SoBmp[0] = NoisySource(1);
    ws.History.enabled = state.range(0) != 0;
    for (auto _ : state)
        ws.Bake();
}

BENCHMARK(BM_UndoBake_2048)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RedoBake_2048)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopyLayer_2048)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Bake_2048)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
} // namespace velura
