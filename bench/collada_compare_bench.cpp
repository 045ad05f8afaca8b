// The baseline for the COLLADA reader: assimp's import of the same 1,000,000-triangle file
// with triangulation. Built only where assimp is present and linked (VELURA_HAVE_ASSIMP).
#if defined(VELURA_HAVE_ASSIMP) && __has_include(<assimp/Importer.hpp>)

#include "collada_bench_file.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>

namespace velura {
namespace {

void BM_AssimpImport_COLLADA_1M(benchmark::State& state)
{
    const std::filesystem::path file = bench::BenchColladaFile();
    for (auto _ : state) {
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(file.string(), aiProcess_Triangulate);
        if (!scene || scene->mNumMeshes == 0)
            state.SkipWithError(importer.GetErrorString());
        benchmark::DoNotOptimize(scene);
    }
}
BENCHMARK(BM_AssimpImport_COLLADA_1M)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace velura

#endif
