// Loading the 1,000,000-triangle COLLADA file: the reader alone, on one thread and on all,
// and through the model file dispatch with its normalisation and face normals.
#include "collada_bench_file.h"

#include "geometry/collada_reader.h"
#include "geometry/model_file.h"

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <optional>

namespace velura {
namespace {

void BM_ReadCOLLADAFile_1M(benchmark::State& state)
{
    const std::filesystem::path file = bench::BenchColladaFile();
    std::optional<tbb::global_control> threads;
    if (state.range(0) > 0)
        threads.emplace(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(state.range(0)));
    NullMessageSink messages;
    for (auto _ : state) {
        TOBJStates model;
        if (ReadCOLLADAFile(model, file, messages) != 1)
            state.SkipWithError("the file was refused");
        benchmark::DoNotOptimize(model.CS.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * std::filesystem::file_size(file)));
}
// Argument: the thread limit, 0 for all cores.
BENCHMARK(BM_ReadCOLLADAFile_1M)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadModelFile_COLLADA_1M(benchmark::State& state)
{
    const std::filesystem::path file = bench::BenchColladaFile();
    NullMessageSink messages;
    NullProgress progress;
    for (auto _ : state) {
        TOBJStates model;
        TModelKind kind = ModelKindMesh;
        if (ReadModelFile(model, file, kind, progress, messages) != TModelRead::Read)
            state.SkipWithError("the file was refused");
        benchmark::DoNotOptimize(model.CS.data());
    }
}
BENCHMARK(BM_ReadModelFile_COLLADA_1M)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace velura
