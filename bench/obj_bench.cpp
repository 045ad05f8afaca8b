// Load time of the OBJ reader on a million-triangle file: the reader alone, on one thread
// and on all, and the whole model file load with normals; and on a 100,000-triangle file, the
// reader by its range size, the whole load with the shown copy and the load of a bake.
#include "obj_bench_data.h"

#include "geometry/model_file.h"
#include "geometry/model_ops.h"
#include "geometry/obj_reader.h"
#include "platform/files.h"
#include "platform/message_sink.h"
#include "platform/progress.h"

#include <benchmark/benchmark.h>

#include <tbb/global_control.h>

#include <sys/resource.h>

#include <optional>
#include <string>

namespace velura {
namespace {

std::size_t ModelBytes(const TOBJStates& model)
{
    std::size_t bytes = 0;
    for (const TOBJState& object : model.CS)
        bytes += object.f.size() * sizeof(TObjFace);
    return bytes;
}

void ReportModel(benchmark::State& state, const TOBJStates& model)
{
    const auto& file = bench::OBJBenchFile();
    state.counters["file_MB"] = double(file.bytes) / 1e6;
    state.counters["model_MB"] = double(ModelBytes(model)) / 1e6;
    long faces = 0;
    for (const TOBJState& object : model.CS)
        faces += object.c;
    state.counters["faces"] = double(faces);
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["maxrss_MB"] = double(usage.ru_maxrss) / 1024;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.bytes));
}

void BM_ReadOBJFile(benchmark::State& state)
{
    const auto& file = bench::OBJBenchFile();
    std::optional<tbb::global_control> limit;
    if (state.range(0) > 0)
        limit.emplace(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(state.range(0)));
    NullProgress progress;
    NullMessageSink messages;
    TOBJStates model;
    for (auto _ : state) {
        model = TOBJStates{};
        if (ReadOBJFile(model, file.obj, progress, messages) != ReadResultOK)
            state.SkipWithError("the OBJ file did not read");
        benchmark::DoNotOptimize(model.CS.data());
    }
    ReportModel(state, model);
}
// 0: all threads.
BENCHMARK(BM_ReadOBJFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void BM_ReadModelFileOBJ(benchmark::State& state)
{
    const auto& file = bench::OBJBenchFile();
    NullProgress progress;
    NullMessageSink messages;
    TOBJStates model;
    TModelKind kind = ModelKindMesh;
    for (auto _ : state) {
        model = TOBJStates{};
        if (ReadModelFile(model, file.obj, kind, progress, messages) != TModelRead::Read)
            state.SkipWithError("the OBJ file did not read");
        benchmark::DoNotOptimize(model.CS.data());
    }
    ReportModel(state, model);
}
BENCHMARK(BM_ReadModelFileOBJ)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// The reader on the 100,000-triangle file, file read included, with the range size it
// chooses (0) and with ranges of 1 MiB, which leave most cores idle on a 9 MB text.
void BM_ReadOBJText100k(benchmark::State& state)
{
    const auto& file = bench::SmallOBJBenchFile();
    const TMTLSource mtl = MTLFilesBeside(file.folder);
    NullMessageSink messages;
    TOBJStates model;
    const TOBJReadOptions options{static_cast<std::size_t>(state.range(0)), MaxOBJFaces};
    for (auto _ : state) {
        model = TOBJStates{};
        std::optional<std::string> text = ReadSmallFile(file.obj, MaxModelFileBytes);
        if (!text || ReadOBJText(model, std::move(*text), mtl, messages, options) != ReadResultOK)
            state.SkipWithError("the OBJ file did not read");
        benchmark::DoNotOptimize(model.CS.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.bytes));
}
BENCHMARK(BM_ReadOBJText100k)->Arg(0)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// The whole load of the 100,000-triangle file as the window and velura-cli bake make it:
// read, fitted into the cube, normals smoothed, and the copy that is turned and drawn.
void BM_LoadModel100k(benchmark::State& state)
{
    const auto& file = bench::SmallOBJBenchFile();
    NullProgress progress;
    NullMessageSink messages;
    TOBJStates read, shown;
    TModelKind kind = ModelKindMesh;
    for (auto _ : state) {
        read = TOBJStates{};
        shown = TOBJStates{};
        if (ReadModelFile(read, file.obj, kind, progress, messages) != TModelRead::Read)
            state.SkipWithError("the OBJ file did not read");
        CopyModel(read, shown, TRotation{});
        benchmark::DoNotOptimize(shown.CS.data());
    }
}
BENCHMARK(BM_LoadModel100k)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// The same load as velura-cli bake makes it: face normals only, since a bake never shades by
// corner normals, and the model read turned where it lies instead of copied.
void BM_LoadModel100kForBake(benchmark::State& state)
{
    const auto& file = bench::SmallOBJBenchFile();
    NullProgress progress;
    NullMessageSink messages;
    TOBJStates read;
    TModelKind kind = ModelKindMesh;
    for (auto _ : state) {
        read = TOBJStates{};
        if (ReadModelFile(read, file.obj, kind, progress, messages, TModelNormals::FacesOnly) != TModelRead::Read)
            state.SkipWithError("the OBJ file did not read");
        TurnModel(read, TRotation{});
        benchmark::DoNotOptimize(read.CS.data());
    }
}
BENCHMARK(BM_LoadModel100kForBake)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

} // namespace
} // namespace velura
