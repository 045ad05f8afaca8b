// Resampling and bitmap operations at texture size (2048 x 2048). Wall-clock time, since every
// operation spreads over all cores; bench/resize_vs_pillow.py sets the Lanczos3 figures against
// Pillow measured in the same run.
#include "imaging/bitmap_ops.h"
#include "imaging/resample.h"

#include <benchmark/benchmark.h>

#include <random>

namespace velura {
namespace {

// The fixed seed gives the same pixels in every run, so that timings can be compared. The alpha is
// random as well, unlike in Islands.
Bitmap Noise(int w, int h)
{
    std::mt19937 rng(42);
    Bitmap b(w, h);
    for (TAlphaColor& p : b.Pixels())
        p = rng();
    return b;
}

// What a projection bake leaves in a layer: opaque islands of colour on a transparent ground.
Bitmap Islands(int size)
{
    std::mt19937 rng(7);
    Bitmap b(size, size);
    // Rectangles with sides of 20 to 219 pixels, later ones painted over earlier ones. They may
    // start anywhere, so the loops stop at the bitmap's edge: at size 2048, one starting at x =
    // 2000 with width 100 fills only 2000 .. 2047.
    for (int n = 0; n < 300; ++n) {
        const int x0 = static_cast<int>(rng() % size), y0 = static_cast<int>(rng() % size);
        const int w = 20 + static_cast<int>(rng() % 200), h = 20 + static_cast<int>(rng() % 200);
        const TAlphaColor colour = rng() | 0xFF000000u;
        for (int y = y0; y < std::min(size, y0 + h); ++y)
            for (int x = x0; x < std::min(size, x0 + w); ++x)
                b.SetPixel(x, y, colour);
    }
    return b;
}

// Both bitmaps are square and made before the loop, and the same target is written again each
// time, so neither filling the noise nor allocating is timed.
void Resize(benchmark::State& state, int from, int to, int filter)
{
    const Bitmap src = Noise(from, from);
    Bitmap dst(to, to);
    for (auto _ : state) {
        CopyResized(src, dst, filter);
        benchmark::DoNotOptimize(dst.Pixels().data());
    }
}

void BM_Lanczos3_2048_to_512(benchmark::State& state) { Resize(state, 2048, 512, FilterLanczos3); }
void BM_Lanczos3_512_to_2048(benchmark::State& state) { Resize(state, 512, 2048, FilterLanczos3); }
void BM_Box_2048_to_256(benchmark::State& state) { Resize(state, 2048, 256, FilterBox); }
void BM_Fast_2048_to_512(benchmark::State& state) { Resize(state, 2048, 512, FilterFast); }
void BM_Fast_512_to_2048(benchmark::State& state) { Resize(state, 512, 2048, FilterFast); }

void BM_DrawLayer_2048(benchmark::State& state)
{
    const Bitmap layer = Noise(2048, 2048);
    // The target is not restored between iterations: each draw goes over what the previous one
    // left.
    Bitmap dst = Noise(2048, 2048);
    for (auto _ : state) {
        DrawLayer(dst, layer, {0, 0, 2048, 2048}, 0.75f, FilterLanczos3);
        benchmark::DoNotOptimize(dst.Pixels().data());
    }
}

void BM_EdgePadding_2048(benchmark::State& state)
{
    const Bitmap islands = Islands(2048);
    Bitmap b;
    for (auto _ : state) {
        // EdgePadding changes the bitmap in place, so every iteration needs the unpadded islands
        // again, or it would start from an already padded picture. The copy is made with the clock
        // stopped, so that only the padding counts.
        state.PauseTiming();
        b = islands;
        state.ResumeTiming();
        EdgePadding(b);
        benchmark::DoNotOptimize(b.Pixels().data());
    }
}

BENCHMARK(BM_Lanczos3_2048_to_512)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Lanczos3_512_to_2048)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Box_2048_to_256)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Fast_2048_to_512)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Fast_512_to_2048)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DrawLayer_2048)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EdgePadding_2048)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace velura
