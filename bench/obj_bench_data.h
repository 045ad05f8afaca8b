// The OBJ file the OBJ benchmarks read, made at run time into a temporary folder: a closed
// torus of about a million triangles with positions, texture coordinates and normals on
// every corner (f a/b/c), split over four materials with their MTL file, as a modeller
// exports a textured mesh.
#pragma once

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <unistd.h>

namespace velura::bench {

struct TOBJBenchFile {
    std::filesystem::path folder;
    std::filesystem::path obj;
    std::uintmax_t bytes = 0;
    long triangles = 0;
};

// rings x segments quads, two triangles each; 1000 x 500 gives 1,000,000 triangles.
inline TOBJBenchFile WriteOBJBenchFile(int rings = 1000, int segments = 500)
{
    TOBJBenchFile file;
    file.folder = std::filesystem::temp_directory_path()
                  / ("velura_obj_bench_" + std::to_string(::getpid()) + "_" + std::to_string(rings) + "x"
                     + std::to_string(segments));
    std::filesystem::create_directories(file.folder);
    file.obj = file.folder / "torus.obj";
    {
        std::ofstream mtl(file.folder / "torus.mtl");
        for (int m = 0; m < 4; ++m)
            mtl << "newmtl skin" << m << "\nKd 0.8 0.8 0.8\nmap_Kd skin" << m << ".png\n\n";
    }
    std::string text = "# torus\nmtllib torus.mtl\no torus\n";
    char line[160];
    const double R = 1.0, r = 0.35;
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            const double a = 2 * std::numbers::pi * i / rings, b = 2 * std::numbers::pi * j / segments;
            const double nx = std::cos(a) * std::cos(b), ny = std::sin(a) * std::cos(b), nz = std::sin(b);
            std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\n", (R + r * std::cos(b)) * std::cos(a),
                          (R + r * std::cos(b)) * std::sin(a), r * nz);
            text += line;
            std::snprintf(line, sizeof line, "vt %.6f %.6f\n", double(i) / rings, double(j) / segments);
            text += line;
            std::snprintf(line, sizeof line, "vn %.4f %.4f %.4f\n", nx, ny, nz);
            text += line;
        }
    const auto index = [&](int i, int j) { return (i % rings) * segments + (j % segments) + 1; };
    for (int i = 0; i < rings; ++i) {
        if (i % (rings / 4 > 0 ? rings / 4 : 1) == 0) {
            std::snprintf(line, sizeof line, "usemtl skin%d\ns 1\n", (i * 4 / rings) % 4);
            text += line;
        }
        for (int j = 0; j < segments; ++j) {
            const int a = index(i, j), b = index(i + 1, j), c = index(i + 1, j + 1), d = index(i, j + 1);
            std::snprintf(line, sizeof line, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, b, b, b, c, c, c);
            text += line;
            std::snprintf(line, sizeof line, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, c, c, c, d, d, d);
            text += line;
            file.triangles += 2;
        }
    }
    std::ofstream(file.obj, std::ios::binary) << text;
    file.bytes = std::filesystem::file_size(file.obj);
    return file;
}

// Removes the folder when the benchmark ends.
struct TOBJBenchFolder {
    TOBJBenchFile file;
    explicit TOBJBenchFolder(int rings = 1000, int segments = 500) : file(WriteOBJBenchFile(rings, segments)) {}
    ~TOBJBenchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(file.folder, ignored);
    }
};

inline const TOBJBenchFile& OBJBenchFile()
{
    static const TOBJBenchFolder folder; // made once, on first use
    return folder.file;
}

// The same torus with 100,000 triangles (9 MB), the size of a model a user bakes at once.
inline const TOBJBenchFile& SmallOBJBenchFile()
{
    static const TOBJBenchFolder folder(250, 200);
    return folder.file;
}

} // namespace velura::bench
