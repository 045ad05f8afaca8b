// The two middle stages of `velura-cli bake` from one side on the 100,000-triangle torus of
// bench/whole_process.sh (four objects, its texture coordinates wrapping at the seams), read
// from its OBJ file as the command reads it: the masks ("Sunrays": depth map and visibility)
// and the texel pass, texture 2048 and depth 2048, on every core. The masks start from fresh
// pages as in the command; the texel pass reuses what the one before freed, as it does after
// the masks. Process CPU time is the figure to compare: both stages keep every core busy. On
// one thread too, where no time goes to waiting for work.
#include "obj_bench_data.h"

#include "app/placements.h"
#include "bake/projection_bake.h"
#include "bake/stage_control.h"
#include "geometry/model_file.h"
#include "geometry/model_ops.h"
#include "platform/block_pool.h"
#include "platform/message_sink.h"
#include "platform/progress.h"

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <memory>

#include <vector>

namespace velura {
namespace {

struct TBakeCase {
    TOBJStates model;
    TProjectionBakeSettings settings;
    Bitmap source;
};

const TBakeCase& WholeBakeCase()
{
    static const TBakeCase c = [] {
        TBakeCase made;
        const bench::TOBJBenchFolder folder(200, 250);
        NullProgress progress;
        NullMessageSink messages;
        TModelKind kind = ModelKindMesh;
        TOBJStates read;
        ReadModelFile(read, folder.file.obj, kind, progress, messages);
        CopyModel(read, made.model, TRotation{});
        TSoRects placements{};
        ResetAllPlacements(placements, kind);
        made.settings.SoDir = 0;
        made.settings.CurSideAxes = SideAxes[0];
        made.settings.Placement = placements[0];
        made.settings.BakeType = 0;
        made.settings.TxWidth = 2048;
        made.settings.dpWidth = 2048;
        // A photograph's worth of colour and a soft alpha, 2048 square.
        made.source = Bitmap(2048, 2048);
        for (int y = 0; y < 2048; ++y)
            for (int x = 0; x < 2048; ++x)
                made.source.SetPixel(x, y, static_cast<TAlphaColor>(128 + (x + y) / 32) << 24 |
                                               static_cast<TAlphaColor>(x / 8) << 16 |
                                               static_cast<TAlphaColor>(y / 8) << 8 | static_cast<TAlphaColor>((x * y) & 0xFF));
        return made;
    }();
    return c;
}

// Arg: threads (0 all); on one thread the CPU time has no waiting in it.
std::unique_ptr<tbb::global_control> Threads(const benchmark::State& state)
{
    if (state.range(0) <= 0)
        return nullptr;
    return std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism,
                                                 static_cast<std::size_t>(state.range(0)));
}

void BM_WholeBakeMasks(benchmark::State& state)
{
    const TBakeCase& c = WholeBakeCase();
    const auto limit = Threads(state);
    for (auto _ : state) {
        state.PauseTiming();
        ReleaseKeptBlocks();
        state.ResumeTiming();
        TStageControl control({}, nullptr);
        TTexelMasks masks = ProjectionMasks(c.model, c.settings, control);
        benchmark::DoNotOptimize(masks.data());
    }
}
BENCHMARK(BM_WholeBakeMasks)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->MinTime(2);

void BM_WholeBakeTexelPass(benchmark::State& state)
{
    const TBakeCase& c = WholeBakeCase();
    const auto limit = Threads(state);
    TStageControl maskControl({}, nullptr);
    const TTexelMasks masks = ProjectionMasks(c.model, c.settings, maskControl);
    std::vector<TTxClass> textures;
    for (int i = 0; i < c.model.Count; ++i)
        textures.emplace_back(0xFFFFFFFF, c.settings.TxWidth);
    for (auto _ : state) {
        TStageControl control({}, nullptr);
        BakeProjection(c.model, c.source, textures, c.settings, masks, control);
        benchmark::DoNotOptimize(textures.data());
    }
}
BENCHMARK(BM_WholeBakeTexelPass)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->MinTime(2);

} // namespace
} // namespace velura
