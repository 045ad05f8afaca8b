// Reading a texture back from its layered PSD file: the layers decoded channel by channel on
// one thread and on every core, and put into a texture at its own size and from a canvas of
// half the side (resampled with Lanczos3). Wall-clock time.
#include "imaging/psd.h"
#include "imaging/psd_layers.h"
#include "imaging/texture_layer_files.h"

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <optional>
#include <random>
#include <string>

namespace velura {
namespace {

// Seven painted layers and the base, as a texture of that side saves them: smooth colour with
// some noise and transparent patches, so the rows pack as painted ones do.
std::string TextureFile(int side)
{
    TPSDFile psd;
    std::mt19937 random(7);
    for (int l = 0; l < 8; ++l) {
        TPSDLayer& layer = psd.Layer.emplace_back();
        layer.Name = l == 0 ? "Base" : l == 7 ? "Shadow" : std::to_string(l - 1);
        layer.Bitmap = Bitmap(side, side);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const TAlphaColor alpha = ((x / 64 + y / 64 + l) % 3 == 0) ? 0u : 255u;
                const TAlphaColor noise = random() & 0x0F0F0Fu;
                layer.Bitmap.SetPixel(x, y, (alpha << 24) | (TAlphaColor(x * 255 / side) << 16)
                                                | (TAlphaColor(y * 255 / side) << 8) | TAlphaColor(l * 30) | noise);
            }
    }
    psd.LayerCount = static_cast<std::uint16_t>(psd.Layer.size());
    return EncodePSDLayers(psd);
}

void BM_DecodePSDLayers_2048(benchmark::State& state)
{
    const std::string bytes = TextureFile(2048);
    std::optional<tbb::global_control> limit;
    if (state.range(0) == 1)
        limit.emplace(tbb::global_control::max_allowed_parallelism, 1);
    for (auto _ : state) {
        TPSDLayers layers;
        benchmark::DoNotOptimize(DecodePSDLayers(bytes, layers));
    }
    state.SetLabel(state.range(0) == 1 ? "one thread" : "all threads");
}

void BM_DecodePSDMerged_Layered2048(benchmark::State& state)
{
    const std::string bytes = TextureFile(2048);
    for (auto _ : state) {
        Bitmap merged;
        benchmark::DoNotOptimize(DecodePSDMerged(bytes, merged));
    }
}

void BM_TxLayersFromPSD(benchmark::State& state)
{
    const auto canvas = static_cast<int>(state.range(0));
    TPSDLayers layers;
    DecodePSDLayers(TextureFile(canvas), layers);
    for (auto _ : state) {
        TTxClass texture(0xFFFFFFFF, 2048);
        benchmark::DoNotOptimize(TxLayersFromPSD(texture, layers, 2048));
    }
    state.SetLabel(canvas == 2048 ? "canvas of the texture's side" : "canvas of half the side, resampled");
}

BENCHMARK(BM_DecodePSDLayers_2048)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodePSDMerged_Layered2048)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TxLayersFromPSD)->Arg(2048)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace velura
