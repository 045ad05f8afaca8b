// Corner smoothing: the hashed version on the default sphere and on 100,000- and
// 1,000,000-face meshes, against the plain all-pairs loop on the sphere as the baseline.
#include "geometry/corner_hash.h"
#include "geometry/normals.h"
#include "geometry/sphere.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

namespace velura {
namespace {

// The all-pairs loop: every corner against every corner of its object.
void AllPairsSmoothNormals(TOBJStates& model)
{
    CalcFaceNormals(model);
    for (TOBJState& object : model.CS) {
        const std::size_t c = static_cast<std::size_t>(object.c);
        for (std::size_t j = 0; j < c; ++j)
            for (std::size_t k = 0; k < 3; ++k) {
                const TDbl3D p = object.f[j].v[k];
                TDbl3D s{0, 0, 0};
                for (std::size_t l = 0; l < c; ++l)
                    for (std::size_t m = 0; m < 3; ++m)
                        if (SameDbl3D(p, object.f[l].v[m]))
                            s = AddDbl3D(s, object.f[l].np);
                object.f[j].n[k] = NormalizeDbl3D(s);
            }
    }
    FixDegenerateNormals(model);
}

TOBJStates Sphere()
{
    TOBJStates model;
    SetDefaultSphere(model);
    return model;
}

// A torus of rings x segments quads, triangles whose neighbours share corner positions.
TOBJStates Torus(int rings, int segments)
{
    auto at = [rings, segments](int r, int s) {
        const double u = 2 * std::numbers::pi * (r % rings) / rings, v = 2 * std::numbers::pi * (s % segments) / segments;
        return TDbl3D{(0.7 + 0.3 * std::cos(v)) * std::cos(u), (0.7 + 0.3 * std::cos(v)) * std::sin(u), 0.3 * std::sin(v)};
    };
    TOBJState object;
    object.name = "Torus";
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            TObjFace a, b;
            a.v = {at(r, s), at(r + 1, s), at(r, s + 1)};
            b.v = {at(r + 1, s + 1), at(r, s + 1), at(r + 1, s)};
            object.f.push_back(a);
            object.f.push_back(b);
        }
    object.c = static_cast<std::int32_t>(object.f.size());
    TOBJStates model;
    model.CS.push_back(std::move(object));
    model.Count = 1;
    return model;
}

TOBJStates Torus100k() { return Torus(250, 200); }

void BM_CalcSmoothNormals_Sphere(benchmark::State& state)
{
    TOBJStates model = Sphere();
    NullProgress progress;
    for (auto _ : state) {
        CalcSmoothNormals(model, progress);
        benchmark::DoNotOptimize(model.CS[0].f.data());
    }
}
BENCHMARK(BM_CalcSmoothNormals_Sphere)->Unit(benchmark::kMillisecond);

void BM_CalcSmoothNormals_Sphere_AllPairs(benchmark::State& state)
{
    TOBJStates model = Sphere();
    for (auto _ : state) {
        AllPairsSmoothNormals(model);
        benchmark::DoNotOptimize(model.CS[0].f.data());
    }
}
BENCHMARK(BM_CalcSmoothNormals_Sphere_AllPairs)->Unit(benchmark::kMillisecond);

void BM_CalcSmoothNormals_Mesh100k(benchmark::State& state)
{
    TOBJStates model = Torus100k();
    NullProgress progress;
    for (auto _ : state) {
        CalcSmoothNormals(model, progress);
        benchmark::DoNotOptimize(model.CS[0].f.data());
    }
}
BENCHMARK(BM_CalcSmoothNormals_Mesh100k)->Unit(benchmark::kMillisecond);

// A million faces, the size of a large scanned or sculpted model.
void BM_CalcSmoothNormals_Mesh1M(benchmark::State& state)
{
    TOBJStates model = Torus(1000, 500);
    NullProgress progress;
    for (auto _ : state) {
        CalcSmoothNormals(model, progress);
        benchmark::DoNotOptimize(model.CS[0].f.data());
    }
}
BENCHMARK(BM_CalcSmoothNormals_Mesh1M)->Unit(benchmark::kMillisecond);

// The hash alone on the 100,000-face mesh: filing the corners into their cells.
void BM_CornerHash_Build_Mesh100k(benchmark::State& state)
{
    const TOBJStates model = Torus100k();
    for (auto _ : state) {
        const TCornerHash hash(model.CS[0].f, model.CS[0].f.size());
        benchmark::DoNotOptimize(&hash);
    }
}
BENCHMARK(BM_CornerHash_Build_Mesh100k)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace velura
