// The four textures of a bake from one side saved side by side as 2048 x 2048 PNG files, as
// `velura-cli bake` ends: each a white background under one layer that is transparent but for
// the painted parts, some rows of spots and some of patches in a soft gradient. The whole save,
// merge to file on the disk, against the same textures merged and encoded from the whole
// merged image, as saves were made before. Wall-clock time.
#include "imaging/texture_saves.h"
#include "imaging/tx_class.h"
#include "platform/image_codecs.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace velura {
namespace {

constexpr int Side = 2048;
constexpr int Count = 4;

std::vector<TTxClass> BakedTextures()
{
    std::vector<TTxClass> textures;
    std::mt19937 rng(23);
    for (int t = 0; t < Count; ++t) {
        TTxClass& tx = textures.emplace_back(0xFFFFFFFF, Side);
        Bitmap& layer = tx.WritableLayer(0);
        // Spots in every third band of rows, and a patch of a slow gradient on the last two
        // textures, as the islands of the objects seen from the side land in their textures.
        for (int y = 0; y < Side; ++y) {
            TAlphaColor* row = layer.Row(y);
            if ((y / 96 + t) % 3 == 0)
                for (int k = 0; k < 8; ++k)
                    row[rng() % Side] = rng() | 0xFF000000u;
            if (t >= 2 && y > 300 && y < 900)
                for (int x = 200; x < 1400; ++x)
                    row[x] = 0xFF000000u | static_cast<TAlphaColor>(0xA0 + (x + y) / 64) << 16 | 0xCD00u | 0x7E;
        }
        tx.Tx[0].isVisible = true;
    }
    return textures;
}

const std::vector<TTxClass>& Textures()
{
    static const std::vector<TTxClass> textures = BakedTextures();
    return textures;
}

TTextureOptions Options() { return TTextureOptions{Side, false, true}; }

std::vector<std::filesystem::path> Names()
{
    std::vector<std::filesystem::path> names;
    for (int i = 0; i < Count; ++i)
        names.push_back(std::filesystem::temp_directory_path() / ("velura-bench-save-" + std::to_string(i) + ".png"));
    return names;
}

void BM_SaveFourBakedTextures_2048(benchmark::State& state)
{
    Textures();
    for (auto _ : state) {
        std::vector<std::filesystem::path> names = Names();
        TRenameMessages messages;
        SaveTexturesSideBySide(Textures(), names, Options(), messages);
    }
}

// The baseline: each texture merged whole, then its merged image written, four at once.
void BM_SaveFourBakedTextures_WholeMergeFirst_2048(benchmark::State& state)
{
    Textures();
    for (auto _ : state) {
        const std::vector<std::filesystem::path> names = Names();
        std::vector<std::jthread> threads;
        for (int i = 0; i < Count; ++i)
            threads.emplace_back([&names, i] {
                const Bitmap merged = Textures()[static_cast<std::size_t>(i)].MeargedBitmap32(false, Options());
                WritePlatformImage(names[static_cast<std::size_t>(i)],
                                   PlatformPixels(Side, Side, merged.Pixels().data(), merged.Pixels().size()), "png");
            });
    }
}

BENCHMARK(BM_SaveFourBakedTextures_2048)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveFourBakedTextures_WholeMergeFirst_2048)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace velura
