// Merging a 2048 x 2048 texture with all seven layers visible and the grid: on all cores, on
// one (which must give the same bytes), and as the baseline of the same run, the background
// with seven whole-image layer drawings and the grid on top; then the two parts that must not
// dominate it, the background fill and the grid. Wall-clock time.
#include "imaging/bitmap_ops.h"
#include "imaging/resample.h"
#include "imaging/tx_class.h"

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <optional>
#include <random>

namespace velura {
namespace {

constexpr int Side = 2048;

// What the bakes leave in a layer: patches of opaque colour, soft edges of every alpha, and
// transparent ground, so that every path of the blend is taken.
Bitmap BakedLayer(unsigned seed)
{
    std::mt19937 rng(seed);
    Bitmap b(Side, Side);
    for (TAlphaColor& p : b.Pixels()) {
        const unsigned kind = rng() % 3;
        const TAlphaColor colour = rng() & 0x00FFFFFFu;
        p = kind == 0 ? colour : kind == 1 ? colour | 0xFF000000u : colour | (rng() << 24);
    }
    return b;
}

const TTxClass& Texture()
{
    static const TTxClass texture = [] {
        TTxClass tx(0xFFFFFFFF, Side);
        for (int i = 0; i < TxLayerCount; ++i) {
            tx.WritableLayer(i) = BakedLayer(17 + i);
            tx.Tx[i].isVisible = true;
        }
        return tx;
    }();
    return texture;
}

const TTextureOptions Options{Side, true, false};

const Bitmap& SingleThreaded()
{
    static const Bitmap merged = [] {
        tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
        return Texture().MeargedBitmap32(true, Options);
    }();
    return merged;
}

void Merge(benchmark::State& state, bool oneThread)
{
    std::optional<tbb::global_control> limit;
    if (oneThread)
        limit.emplace(tbb::global_control::max_allowed_parallelism, 1);
    const TTxClass& tx = Texture();
    if (!oneThread && !(tx.MeargedBitmap32(true, Options) == SingleThreaded())) {
        state.SkipWithError("the merged bytes differ from the single-threaded run");
        return;
    }
    for (auto _ : state) {
        Bitmap merged = tx.MeargedBitmap32(true, Options);
        benchmark::DoNotOptimize(merged.Pixels().data());
    }
}

void BM_MeargedBitmap32_7LayersGrid_2048(benchmark::State& state) { Merge(state, false); }
void BM_MeargedBitmap32_7LayersGrid_2048_OneThread(benchmark::State& state) { Merge(state, true); }

void BM_SevenDrawLayerPasses_2048(benchmark::State& state)
{
    const TTxClass& tx = Texture();
    for (auto _ : state) {
        Bitmap merged = tx.LayerBaseBitmap(Side);
        for (int i = 0; i < TxLayerCount; ++i)
            DrawLayer(merged, *tx.LayerPixels(i), TRectF{0, 0, Side, Side}, 1.0f, FilterLanczos3);
        DrawGrid(merged, Side, true);
        if (!(merged == SingleThreaded())) {
            state.SkipWithError("layer drawing gives other bytes than the merge");
            return;
        }
        benchmark::DoNotOptimize(merged.Pixels().data());
    }
}

void BM_LayerBaseBitmap_2048(benchmark::State& state)
{
    const TTxClass& tx = Texture();
    for (auto _ : state) {
        Bitmap base = tx.LayerBaseBitmap(Side);
        benchmark::DoNotOptimize(base.Pixels().data());
    }
}

void BM_DrawGrid_2048(benchmark::State& state)
{
    Bitmap b(Side, Side);
    for (auto _ : state) {
        DrawGrid(b, Side, true);
        benchmark::DoNotOptimize(b.Pixels().data());
    }
}

BENCHMARK(BM_MeargedBitmap32_7LayersGrid_2048)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MeargedBitmap32_7LayersGrid_2048_OneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SevenDrawLayerPasses_2048)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LayerBaseBitmap_2048)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DrawGrid_2048)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace velura
