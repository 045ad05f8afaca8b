// The COLLADA file the benchmarks read: a torus of 1,000,000 triangles laid out as a Blender
// export lays out a smooth textured mesh (positions and normals per vertex, texture
// coordinates per corner, one triangles element with VERTEX, NORMAL and TEXCOORD at offsets
// 0, 1 and 2, a textured material and a node matrix). Written at run time, never committed.
#pragma once

#include <array>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <stdexcept>
#include <string>

namespace velura::bench {

// Writes six significant digits through to_chars, which ignores the locale, so the decimal sign is
// a point everywhere. The longest result, such as -1.23457e-308, fits easily in the 32 bytes.
inline void AppendNumber(std::string& out, double value)
{
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6).ptr;
    out.append(buffer, end);
}

// Counts and indices must be passed as long long: a plain int converts equally well to either
// overload, and the call would be ambiguous.
inline void AppendNumber(std::string& out, long long value)
{
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.append(buffer, end);
}

// rings x segments quads, 2 x rings x segments triangles.
inline void WriteTorusCollada(const std::filesystem::path& file, int rings, int segments)
{
    // The cast comes first so that the product is computed in 64 bits and not in int.
    const long long vertices = static_cast<long long>(rings) * segments;
    const long long triangles = 2 * vertices;
    // Wraps the ring and segment past the end back to 0, so the closing quads reuse the first
    // vertices and no index reaches the vertex count. With 500 x 1000, index(499, 999) is 499,999
    // and index(500, 1000) is 0.
    auto index = [&](int r, int s) { return static_cast<long long>(r % rings) * segments + (s % segments); };
    std::string out;
    // Room for about 170 bytes a triangle, so that the string need not keep growing and copying
    // itself; for 1,000,000 triangles that is 170 MB.
    out.reserve(static_cast<std::size_t>(triangles) * 170);
    out += "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n"
           "  <asset><up_axis>Z_UP</up_axis></asset>\n"
           "  <library_images><image id=\"skin_png\" name=\"skin_png\"><init_from>skin.png</init_from></image></library_images>\n"
           "  <library_effects><effect id=\"Skin-effect\"><profile_COMMON>"
           "<newparam sid=\"skin_png-surface\"><surface type=\"2D\"><init_from>skin_png</init_from></surface></newparam>"
           "<newparam sid=\"skin_png-sampler\"><sampler2D><source>skin_png-surface</source></sampler2D></newparam>"
           "<technique sid=\"common\"><phong><diffuse><texture texture=\"skin_png-sampler\" texcoord=\"UVMap\"/></diffuse></phong>"
           "</technique></profile_COMMON></effect></library_effects>\n"
           "  <library_materials><material id=\"Skin-material\" name=\"Skin\"><instance_effect url=\"#Skin-effect\"/></material>"
           "</library_materials>\n"
           "  <library_geometries><geometry id=\"Torus-mesh\" name=\"Torus\"><mesh>\n";
    // A tube of radius 0.35 around a circle of radius 1. The normal is the direction from the
    // tube's centre to the surface, and it has length 1 by its formula, so it needs no
    // normalising.
    auto position = [&](int r, int s, bool normal) {
        const double u = 2 * std::numbers::pi * r / rings, v = 2 * std::numbers::pi * s / segments;
        if (normal)
            return std::array<double, 3>{std::cos(v) * std::cos(u), std::cos(v) * std::sin(u), std::sin(v)};
        return std::array<double, 3>{(1 + 0.35 * std::cos(v)) * std::cos(u), (1 + 0.35 * std::cos(v)) * std::sin(u), 0.35 * std::sin(v)};
    };
    // Positions and normals are written in the same ring and segment order, one each per vertex,
    // so a single index serves both sources.
    for (const bool normal : {false, true}) {
        const char* id = normal ? "Torus-mesh-normals" : "Torus-mesh-positions";
        out += "    <source id=\"";
        out += id;
        out += "\"><float_array id=\"";
        out += id;
        out += "-array\" count=\"";
        AppendNumber(out, 3 * vertices);
        out += "\">";
        for (int r = 0; r < rings; ++r)
            for (int s = 0; s < segments; ++s)
                for (const double c : position(r, s, normal)) {
                    AppendNumber(out, c);
                    out += ' ';
                }
        // Each number leaves a space behind it. The last space is overwritten with the opening
        // bracket of the closing tag, which is why the next text starts at the slash. At least one
        // number must have been written, or the bracket of the opening tag would be lost.
        out.back() = '<';
        out += "/float_array><technique_common><accessor source=\"#";
        out += id;
        out += "-array\" count=\"";
        AppendNumber(out, vertices);
        out += "\" stride=\"3\"><param name=\"X\" type=\"float\"/><param name=\"Y\" type=\"float\"/><param name=\"Z\" "
               "type=\"float\"/></accessor></technique_common></source>\n";
    }
    // One texture coordinate per corner, in triangle order, as Blender writes its UV loops.
    out += "    <source id=\"Torus-mesh-map-0\"><float_array id=\"Torus-mesh-map-0-array\" count=\"";
    // Three corners of two coordinates make 6 numbers a triangle, so 6,000,000 for the full file,
    // while the accessor below counts 3,000,000 pairs.
    AppendNumber(out, 6 * triangles);
    out += "\">";
    // S follows the segments and T the rings. Nothing wraps here: the last quads reach 1, which is
    // why texture coordinates cannot share the vertex index.
    auto uv = [&](int r, int s) {
        AppendNumber(out, static_cast<double>(s) / segments);
        out += ' ';
        AppendNumber(out, static_cast<double>(r) / rings);
        out += ' ';
    };
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            // The corners must come in exactly the order of the put calls further down, because
            // the texture index there is only a running count. The comma operator keeps the calls
            // in left-to-right order.
            uv(r, s), uv(r + 1, s), uv(r, s + 1);
            uv(r + 1, s + 1), uv(r, s + 1), uv(r + 1, s);
        }
    out.back() = '<';
    out += "/float_array><technique_common><accessor source=\"#Torus-mesh-map-0-array\" count=\"";
    AppendNumber(out, 3 * triangles);
    out += "\" stride=\"2\"><param name=\"S\" type=\"float\"/><param name=\"T\" type=\"float\"/></accessor>"
           "</technique_common></source>\n"
           "    <vertices id=\"Torus-mesh-vertices\"><input semantic=\"POSITION\" source=\"#Torus-mesh-positions\"/></vertices>\n"
           "    <triangles material=\"Skin-material\" count=\"";
    AppendNumber(out, triangles);
    out += "\"><input semantic=\"VERTEX\" source=\"#Torus-mesh-vertices\" offset=\"0\"/>"
           "<input semantic=\"NORMAL\" source=\"#Torus-mesh-normals\" offset=\"1\"/>"
           "<input semantic=\"TEXCOORD\" source=\"#Torus-mesh-map-0\" offset=\"2\" set=\"0\"/><p>";
    // Each corner becomes three indices: vertex, normal and texture coordinate, the first two
    // equal. With 1000 segments the first triangle reads 0 0 0 1000 1000 1 1 1 2, and the second
    // goes on with 1001 1001 3.
    long long corner = 0;
    auto put = [&](long long v) {
        AppendNumber(out, v);
        out += ' ';
        AppendNumber(out, v);
        out += ' ';
        AppendNumber(out, corner++);
        out += ' ';
    };
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            put(index(r, s)), put(index(r + 1, s)), put(index(r, s + 1));
            put(index(r + 1, s + 1)), put(index(r, s + 1)), put(index(r + 1, s));
        }
    out.back() = '<';
    out += "/p></triangles>\n    </mesh></geometry></library_geometries>\n"
           "  <library_visual_scenes><visual_scene id=\"Scene\" name=\"Scene\"><node id=\"Torus\" name=\"Torus\" type=\"NODE\">"
           "<matrix sid=\"transform\">1 0 0 0 0 1 0 0 0 0 1 0.5 0 0 0 1</matrix>"
           "<instance_geometry url=\"#Torus-mesh\" name=\"Torus\"><bind_material><technique_common>"
           "<instance_material symbol=\"Skin-material\" target=\"#Skin-material\"/></technique_common></bind_material>"
           "</instance_geometry></node></visual_scene></library_visual_scenes>\n"
           "  <scene><instance_visual_scene url=\"#Scene\"/></scene>\n</COLLADA>\n";
    // Binary mode keeps the line ends as they are on every platform.
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    stream.write(out.data(), static_cast<std::streamsize>(out.size()));
    // A file that could not be opened ends up here too, since the stream is already in a failed
    // state and the write does nothing.
    if (!stream)
        throw std::runtime_error("cannot write " + file.string());
}

// The 1,000,000-triangle file in the temporary folder, written when it is not there yet (the
// name changes with the layout, so a stale file is never taken).
inline std::filesystem::path BenchColladaFile()
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "velura_bench";
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "torus_1m_v1.dae";
    std::error_code error;
    // With an error code file_size does not throw on a missing file but sets the error, so a
    // missing file and an empty one both lead to writing.
    if (std::filesystem::file_size(file, error) == 0 || error) {
        // The text goes to a second name in the same folder and is renamed only once
        // WriteTorusCollada has returned. An interrupted run leaves just the partial file, which
        // the next run truncates. 2 x 500 x 1000 gives the 1,000,000 triangles.
        const std::filesystem::path partial = folder / "torus_1m_v1.dae.partial";
        WriteTorusCollada(partial, 500, 1000);
        std::filesystem::rename(partial, file);
    }
    return file;
}

} // namespace velura::bench
