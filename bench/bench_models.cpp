#include "bench_models.h"

#include "geometry/normals.h"
#include "geometry/sphere.h"
#include "platform/progress.h"

#include <cmath>
#include <numbers>

namespace velura::bench {

TOBJStates UvTorus(int rings, int segments)
{
    auto point = [&](int r, int s) {
        const double u = 2 * std::numbers::pi * r / rings, v = 2 * std::numbers::pi * s / segments;
        return TDbl3D{(0.7 + 0.3 * std::cos(v)) * std::cos(u), (0.7 + 0.3 * std::cos(v)) * std::sin(u), 0.3 * std::sin(v)};
    };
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
            face(r, s, r + 1, s, r, s + 1);
            face(r + 1, s + 1, r, s + 1, r + 1, s);
        }
    object.c = static_cast<std::int32_t>(object.f.size());
    TOBJStates model;
    model.CS.push_back(std::move(object));
    model.Count = 1;
    CalcFaceNormals(model);
    return model;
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
