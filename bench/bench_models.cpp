/*
 * Builds the meshes and the source picture that the benchmarks work on. A grid walk turns a point
 * function into a list of faces with texture coordinates and face normals, and the torus only
 * supplies its formula to that walk. The shared models are kept in function statics, so each is
 * built on its first use and handed out by const reference afterwards.
 */
#include "bench_models.h"

#include "geometry/normals.h"
#include "geometry/sphere.h"
#include "platform/progress.h"

#include <cmath>
#include <functional>
#include <numbers>

namespace velura::bench {

TOBJStates TorusMesh(int rings, int segments, const std::function<TDbl3D(int r, int s)>& point)
{
    auto uv = [&](int r, int s) { return TDbl2D{static_cast<double>(r) / rings, static_cast<double>(s) / segments}; };
    TOBJState object;
    object.name = "Torus";
    object.f.reserve(static_cast<std::size_t>(2 * rings * segments));
    auto face = [&](int r0, int s0, int r1, int s1, int r2, int s2) {
        TObjFace f;
        f.v = {point(r0, s0), point(r1, s1), point(r2, s2)};
        f.t = {uv(r0, s0), uv(r1, s1), uv(r2, s2)};
        object.f.push_back(f);
    };
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            // Both triangles share the diagonal from (r + 1, s) to (r, s + 1) and run the same way
            // round the grid, so their normals point to the same side.
            face(r, s, r + 1, s, r, s + 1);
            face(r + 1, s + 1, r, s + 1, r + 1, s);
        }
    // The count has to be taken before the object is moved into the model below.
    object.c = static_cast<std::int32_t>(object.f.size());
    TOBJStates model;
    model.CS.push_back(std::move(object));
    model.Count = 1;
    CalcFaceNormals(model);
    return model;
}

TOBJStates UvTorus(int rings, int segments)
{
    return TorusMesh(rings, segments, [&](int r, int s) {
        const double u = 2 * std::numbers::pi * r / rings, v = 2 * std::numbers::pi * s / segments;
        return TDbl3D{(0.7 + 0.3 * std::cos(v)) * std::cos(u), (0.7 + 0.3 * std::cos(v)) * std::sin(u), 0.3 * std::sin(v)};
    });
}

Bitmap GradientSource()
{
    Bitmap source(512, 512);
    // Halving brings 0 .. 511 down to 0 .. 255, so each gradient fits its own eight bits and does
    // not spill into the next channel.
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x)
            source.SetPixel(x, y, 0xFF000000u | static_cast<TAlphaColor>(x / 2) << 16 | static_cast<TAlphaColor>(y / 2) << 8 | 0x40);
    return source;
}

const TOBJStates& Torus100k()
{
    static const TOBJStates model = UvTorus(250, 200);
    return model;
}

const TOBJStates& DefaultSphere()
{
    static const TOBJStates model = [] {
        TOBJStates m;
        TModelKind kind = 0;
        NullProgress progress;
        LoadDefaultSphere(m, kind, progress);
        return m;
    }();
    return model;
}

} // namespace velura::bench
