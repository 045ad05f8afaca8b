// The peer of `velura-cli info` on an OBJ file, as a whole process: tinyobjloader's LoadObj
// with triangulation, then the counts.
#include <tiny_obj_loader.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: velura_peer_tinyobj FILE.obj\n");
        return 2;
    }
    const std::string file = argv[1];
    const std::string folder = file.substr(0, file.find_last_of('/') + 1);
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string warn, err;
    if (!tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, file.c_str(), folder.c_str(), true)) {
        std::fprintf(stderr, "velura_peer_tinyobj: %s\n", err.c_str());
        return 1;
    }
    std::size_t faces = 0;
    for (const tinyobj::shape_t& shape : shapes)
        faces += shape.mesh.num_face_vertices.size();
    std::printf("%zu shapes, %zu faces\n", shapes.size(), faces);
    return 0;
}
