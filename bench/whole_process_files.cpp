// Writes the models that bench/whole_process.sh times whole commands on, into one folder:
//   velura_whole_process_files FOLDER
// torus_1m.obj (a million triangles with texture coordinates and normals), torus_1m.dae (the
// same count as COLLADA) and torus_100k.obj (100,000 triangles, the bake's model).
#include "collada_bench_file.h"
#include "obj_bench_data.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

// The OBJ writer makes its own temporary folder; its files are moved where they are wanted.
void MoveObj(int rings, int segments, const std::filesystem::path& to)
{
    const velura::bench::TOBJBenchFile made = velura::bench::WriteOBJBenchFile(rings, segments);
    std::filesystem::rename(made.obj, to);
    std::filesystem::rename(made.folder / "torus.mtl", to.parent_path() / "torus.mtl");
    std::error_code ignored;
    std::filesystem::remove_all(made.folder, ignored);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: velura_whole_process_files FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    try {
        if (!std::filesystem::exists(folder / "torus_1m.obj"))
            MoveObj(1000, 500, folder / "torus_1m.obj");
        if (!std::filesystem::exists(folder / "torus_100k.obj"))
            MoveObj(200, 250, folder / "torus_100k.obj");
        if (!std::filesystem::exists(folder / "torus_1m.dae"))
            velura::bench::WriteTorusCollada(folder / "torus_1m.dae", 500, 1000);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velura_whole_process_files: %s\n", e.what());
        return 1;
    }
    return 0;
}
