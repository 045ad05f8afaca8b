// The peer of `velura-cli info` on an OBJ or COLLADA file, as a whole process: assimp's import
// with aiProcess_Triangulate, then the counts.
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: velura_peer_assimp FILE\n");
        return 2;
    }
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(argv[1], aiProcess_Triangulate);
    if (!scene) {
        std::fprintf(stderr, "velura_peer_assimp: %s\n", importer.GetErrorString());
        return 1;
    }
    unsigned faces = 0;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m)
        faces += scene->mMeshes[m]->mNumFaces;
    std::printf("%u meshes, %u faces\n", scene->mNumMeshes, faces);
    return 0;
}
