// The program's own codecs at 2048 x 2048, in memory (the file functions add one read or
// one write through a temporary file): TGA 32-bit raw and 24-bit run-length, the one-image
// PSD file, and the layered PSD file of a texture with one layer. Wall-clock time.
#include "imaging/psd.h"
#include "imaging/tga.h"

#include <benchmark/benchmark.h>

#include <random>

namespace velura {
namespace {

constexpr int Side = 2048;

// A picture with runs and noise, as baked textures have.
const Bitmap& Picture()
{
    static const Bitmap picture = [] {
        std::mt19937 rng(11);
        Bitmap b(Side, Side);
        for (int y = 0; y < Side; ++y)
            for (int x = 0; x < Side; ++x)
                b.SetPixel(x, y, ((x / 64 + y / 64) % 3 == 0) ? 0xFF20A040u : (rng() | 0xFF000000u));
        return b;
    }();
    return picture;
}

void BM_EncodeTGA32_2048(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(EncodeTGA(Picture(), "ORBEL PROJECT", true));
}

void BM_EncodeTGA24RLE_2048(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(EncodeTGA(Picture(), "ORBEL PROJECT", false));
}

void Decode(benchmark::State& state, bool alpha)
{
    const std::string bytes = EncodeTGA(Picture(), "ORBEL PROJECT", alpha);
    for (auto _ : state) {
        Bitmap b;
        benchmark::DoNotOptimize(DecodeTGA(bytes, b));
    }
}
void BM_DecodeTGA32_2048(benchmark::State& state) { Decode(state, true); }
void BM_DecodeTGA24RLE_2048(benchmark::State& state) { Decode(state, false); }

void BM_EncodePSDImage_2048(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(EncodePSDImage(Picture()));
}

void BM_DecodePSDMerged_2048(benchmark::State& state)
{
    const std::string bytes = EncodePSDImage(Picture());
    for (auto _ : state) {
        Bitmap b;
        benchmark::DoNotOptimize(DecodePSDMerged(bytes, b));
    }
}

void BM_EncodePSDLayers_OneLayer_2048(benchmark::State& state)
{
    TPSDFile psd;
    psd.Layer.resize(1);
    psd.Layer[0].Name = "0";
    psd.Layer[0].Bitmap = Picture();
    psd.LayerCount = 1;
    for (auto _ : state)
        benchmark::DoNotOptimize(EncodePSDLayers(psd));
}

BENCHMARK(BM_EncodeTGA32_2048)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EncodeTGA24RLE_2048)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeTGA32_2048)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeTGA24RLE_2048)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EncodePSDImage_2048)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodePSDMerged_2048)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EncodePSDLayers_OneLayer_2048)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace velura
