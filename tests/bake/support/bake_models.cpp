// Models, sources, textures and the recording control of the bake tests.
#include "bake_models.h"

#include "geometry/normals.h"
#include "geometry/sphere.h"
#include "imaging/bitmap_ops.h"
#include "platform/progress.h"

#include <algorithm>
#include <random>

namespace velura::test {

// Makes models, textures and sources for the bake tests, from the stock sphere to seeded random
// triangles and hand-made faces. Faces are gathered into objects, and ModelOf joins objects into a
// model, sets the counts and only then computes the normals. RandomTriangles and Triangle leave
// the normals unset, so their faces need that last step before a depth test can use them.
TOBJStates SphereModel()
{
    TOBJStates model;
    TModelKind kind = 0;
    NullProgress progress;
    LoadDefaultSphere(model, kind, progress);
    return model;
}

TOBJState RandomTriangles(std::uint32_t seed, int count, double uvLo, double uvHi)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> position(-1, 1);
    std::uniform_real_distribution<double> small(-0.3, 0.3);
    std::uniform_real_distribution<double> uv(uvLo, uvHi);
    std::uniform_real_distribution<double> duv(-0.15, 0.15);
    TOBJState object;
    object.name = "Random";
    for (int i = 0; i < count; ++i) {
        // Braced initialisers are evaluated left to right, so the order of the draws is fixed.
        // Adding or moving a draw changes every later triangle of the same seed.
        const TDbl3D a{position(random), position(random), position(random)};
        auto near = [&] {
            return TDbl3D{std::clamp(a.x + small(random), -1.0, 1.0), std::clamp(a.y + small(random), -1.0, 1.0),
                          std::clamp(a.z + small(random), -1.0, 1.0)};
        };
        const TDbl2D ta{uv(random), uv(random)};
        TDbl2D tb{ta.u + duv(random), ta.v + duv(random)};
        TDbl2D tc{ta.u + duv(random), ta.v + duv(random)};
        // tc lies twice as far from ta as tb does: ta = (0.2, 0.3) and tb = (0.3, 0.35) give tc =
        // (0.4, 0.4), a triangle without area.
        if (i % 17 == 5)
            tc = {2 * tb.u - ta.u, 2 * tb.v - ta.v}; // collinear: det = 0 or nearly
        // Must follow the collinear case, which needs the old tb. Both apply at i = 260, where tc
        // is derived first and tb then collapses onto ta.
        if (i % 23 == 7)
            tb = ta;                                 // two corners on one texel position
        TObjFace face;
        face.v = {a, near(), near()};
        face.t = {ta, tb, tc};
        object.f.push_back(face);
    }
    object.c = count;
    return object;
}

TOBJStates ModelOf(std::vector<TOBJState> objects)
{
    TOBJStates model;
    model.CS = std::move(objects);
    model.Count = static_cast<std::int32_t>(model.CS.size());
    // Loops over faces run to c, so it has to match the vector even if a caller added or removed
    // faces.
    for (TOBJState& object : model.CS)
        object.c = static_cast<std::int32_t>(object.f.size());
    ComputeNormals(model);
    return model;
}

TOBJState ObjectOf(std::vector<TObjFace> faces)
{
    TOBJState object;
    object.name = "Object";
    object.f = std::move(faces);
    object.c = static_cast<std::int32_t>(object.f.size());
    return object;
}

void ComputeNormals(TOBJStates& model)
{
    CalcFaceNormals(model);
}

TObjFace Triangle(TDbl3D a, TDbl3D b, TDbl3D c, TDbl2D ta, TDbl2D tb, TDbl2D tc)
{
    TObjFace face;
    face.v = {a, b, c};
    face.t = {ta, tb, tc};
    return face;
}

std::vector<TTxClass> Textures(std::size_t count, int N, TAlphaColor colour)
{
    std::vector<TTxClass> textures;
    for (std::size_t i = 0; i < count; ++i) {
        textures.emplace_back(0xFFFFFFFF, N);
        for (int layer = 0; layer < TxLayerCount; ++layer)
            textures.back().WritableLayer(layer).Clear(colour);
    }
    return textures;
}

Bitmap TwoColourSource(int w, int h, TAlphaColor left, TAlphaColor right)
{
    Bitmap source(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            source.SetPixel(x, y, x < w / 2 ? left : right);
    return source;
}

void RecordingControl::SetStatus(float units) noexcept
{
    status_ = units;
    values_.push_back(units);
    // The comparison is strict, so reaching stopAbove exactly does not stop; once set, the flag is
    // not cleared here.
    if (units > stopAbove_)
        stop_ = true;
}

} // namespace velura::test
