// A small driver for measuring the peak memory of one OBJ load from outside, e.g.
//   /usr/bin/time -v obj_load [--normals] [--threads N] FILE.obj
// --normals loads through ReadModelFile (normalised, smooth normals), otherwise the reader
// alone; --threads limits the worker threads. Without FILE it writes the million-triangle
// benchmark file and reads that.
#include "obj_bench_data.h"

#include "geometry/model_file.h"
#include "geometry/obj_reader.h"
#include "platform/message_sink.h"
#include "platform/progress.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

#include <tbb/global_control.h>

int main(int argc, char** argv)
{
    bool normals = false;
    std::optional<std::filesystem::path> path;
    std::optional<tbb::global_control> threads;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--normals") == 0)
            normals = true;
        else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc)
            threads.emplace(tbb::global_control::max_allowed_parallelism, std::stoul(argv[++i]));
        else
            path = argv[i];
    }
    std::optional<velura::bench::TOBJBenchFolder> generated;
    if (!path) {
        generated.emplace();
        path = generated->file.obj;
    }
    velura::NullProgress progress;
    velura::NullMessageSink messages;
    velura::TOBJStates model;
    const auto start = std::chrono::steady_clock::now();
    bool ok = false;
    if (normals) {
        velura::TModelKind kind = velura::ModelKindMesh;
        ok = velura::ReadModelFile(model, *path, kind, progress, messages) == velura::TModelRead::Read;
    } else {
        ok = velura::ReadOBJFile(model, *path, progress, messages) == velura::ReadResultOK;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::size_t faces = 0;
    for (const auto& object : model.CS)
        faces += object.f.size();
    std::printf("%s: %zu objects, %zu faces, model %.1f MB, file %.1f MB, %.3f s\n", ok ? "read" : "failed",
                model.CS.size(), faces, double(faces * sizeof(velura::TObjFace)) / 1e6,
                double(std::filesystem::file_size(*path)) / 1e6, seconds);
    return ok ? 0 : 1;
}
