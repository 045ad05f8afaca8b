// A small driver for measuring peak memory with /usr/bin/time -v: loads one COLLADA file
// (the benchmark's 1,000,000-triangle file when none is named) with the reader alone or,
// with --dispatch, through the model file dispatch, and prints what it read.
//   velura_collada_load [--dispatch] [FILE]
#include "collada_bench_file.h"

#include "geometry/collada_reader.h"
#include "geometry/model_file.h"

#include <chrono>
#include <cstdio>
#include <string_view>

int main(int argc, char** argv)
{
    bool dispatch = false;
    std::filesystem::path file;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--dispatch")
            dispatch = true;
        else
            file = argv[i];
    }
    if (file.empty())
        file = velura::bench::BenchColladaFile();

    velura::TOBJStates model;
    velura::NullMessageSink messages;
    const auto start = std::chrono::steady_clock::now();
    bool read = false;
    if (dispatch) {
        velura::NullProgress progress;
        velura::TModelKind kind = velura::ModelKindMesh;
        read = velura::ReadModelFile(model, file, kind, progress, messages) == velura::TModelRead::Read;
    } else {
        read = velura::ReadCOLLADAFile(model, file, messages) == 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::size_t faces = 0;
    for (const velura::TOBJState& object : model.CS)
        faces += object.f.size();
    std::printf("%s: %s, %d objects, %zu faces (%zu bytes of faces) in %.3f s\n", file.string().c_str(),
                read ? "read" : "refused", model.Count, faces, faces * sizeof(velura::TObjFace), seconds);
    return read ? 0 : 1;
}
