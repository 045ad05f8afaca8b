// The baselines for the OBJ reader on the same million-triangle file: tinyobjloader's LoadObj
// with triangulation and assimp's import with aiProcess_Triangulate. Built only where their
// headers are installed.
#include "obj_bench_data.h"

#include <benchmark/benchmark.h>

#if defined(VELURA_HAVE_TINYOBJLOADER) && __has_include(<tiny_obj_loader.h>)
// Compiled here from its header, with the project's flags and its default float
// coordinates, so no library needs linking and no build option of the packaged library
// can disagree with the header.
#define TINYOBJLOADER_IMPLEMENTATION
#include <tiny_obj_loader.h>

#include <string>
#include <vector>

namespace velura {
namespace {

void BM_TinyObjLoaderLoadObj(benchmark::State& state)
{
    const auto& file = bench::OBJBenchFile();
    const std::string folder = file.folder.string() + "/";
    std::size_t indices = 0;
    for (auto _ : state) {
        tinyobj::attrib_t attrib;
        std::vector<tinyobj::shape_t> shapes;
        std::vector<tinyobj::material_t> materials;
        std::string warn, err;
        if (!tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, file.obj.c_str(), folder.c_str(), true))
            state.SkipWithError("tinyobjloader did not read the file");
        indices = 0;
        for (const auto& shape : shapes)
            indices += shape.mesh.indices.size();
        benchmark::DoNotOptimize(attrib.vertices.data());
    }
    state.counters["faces"] = double(indices / 3);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.bytes));
}
BENCHMARK(BM_TinyObjLoaderLoadObj)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

} // namespace
} // namespace velura
#endif

#if defined(VELURA_HAVE_ASSIMP) && __has_include(<assimp/Importer.hpp>)
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

namespace velura {
namespace {

void BM_AssimpReadFileOBJ(benchmark::State& state)
{
    const auto& file = bench::OBJBenchFile();
    unsigned faces = 0;
    for (auto _ : state) {
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(file.obj.string(), aiProcess_Triangulate);
        if (!scene)
            state.SkipWithError("assimp did not read the file");
        faces = 0;
        for (unsigned m = 0; scene && m < scene->mNumMeshes; ++m)
            faces += scene->mMeshes[m]->mNumFaces;
        benchmark::DoNotOptimize(scene);
    }
    state.counters["faces"] = double(faces);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.bytes));
}
BENCHMARK(BM_AssimpReadFileOBJ)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

} // namespace
} // namespace velura
#endif
