// The preview texture of one object at 2048 x 2048: the Workspace merges its layers with
// the grid and tiles the result by the object's UV profile, as at every texture update.
// Wall-clock time; the plain profile shows the merged image as it is, the tiled one draws
// nine tiles.
#include "app/workspace.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

namespace velura {
namespace {

class CountingPreview final : public IPreview {
public:
    void BuildPreviewMeshes(const TOBJStates&) override {}
    void SetObjectTexture(int, const Bitmap& image, bool) override { pixels += image.Pixels().size(); }
    void SetObjectTextureRows(int, const Bitmap& image, std::span<const int> rows, bool) override
    {
        pixels += rows.size() * static_cast<std::size_t>(image.Width());
    }
    void RepaintPreview() override {}
    void UpdateSourcePlane(const TSourcePlane&) override {}
    void SetSourcePlaneTexture(const Bitmap&) override {}
    void SetCamera(const TPreviewCamera&) override {}
    std::size_t pixels = 0;
};

void ApplyTextures(benchmark::State& state, TUVProf profile)
{
    Workspace ws(std::filesystem::temp_directory_path() / "velura-bench-settings");
    CountingPreview preview;
    ws.AttachPreview(&preview);
    ws.FormCreate();
    ws.SetTextureSize(2048);
    ws.Settings.MeshTexure = true;
    std::mt19937 rng(5);
    for (int layer = 0; layer < TxLayerCount; ++layer) {
        for (TAlphaColor& p : ws.Textures[0].WritableLayer(layer).Pixels())
            p = static_cast<TAlphaColor>(rng());
        ws.Textures[0].Tx[static_cast<std::size_t>(layer)].isVisible = true;
    }
    ws.CS.CS[0].UVProf = profile;
    const TUVProfs profiles = ws.CollectUVProfs();
    for (auto _ : state)
        ws.ApplyTexturesToPreview(profiles);
    benchmark::DoNotOptimize(preview.pixels);
}

void BM_ApplyTexturesToPreview_2048(benchmark::State& state) { ApplyTextures(state, TUVProf{1, 1, 0, 0}); }
void BM_ApplyTexturesToPreview_2048_Tiled(benchmark::State& state) { ApplyTextures(state, TUVProf{2.5, 2.5, 0.25, 0}); }

BENCHMARK(BM_ApplyTexturesToPreview_2048)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ApplyTexturesToPreview_2048_Tiled)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace velura
