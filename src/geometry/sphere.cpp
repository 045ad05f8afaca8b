// The default sphere shown when no model file is open.
#include "geometry/sphere.h"

#include "geometry/model_ops.h"
#include "geometry/normals.h"

#include <cmath>
#include <numbers>

namespace velura {

namespace {

constexpr int SphereDivisions = 32;

struct SpherePoint {
    TDbl3D position;
    TDbl2D uv;
};

// a runs around the axis, b from the pole z = +1 (texture row 0) to z = -1.
SpherePoint PointAt(int a, int b)
{
    const double theta = b * std::numbers::pi / SphereDivisions;
    const double phi = a * 2 * std::numbers::pi / SphereDivisions;
    return {{std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)},
            {static_cast<double>(a) / SphereDivisions, static_cast<double>(b) / SphereDivisions}};
}

TObjFace FaceOf(const SpherePoint& p0, const SpherePoint& p1, const SpherePoint& p2)
{
    TObjFace face;
    face.v = {p0.position, p1.position, p2.position};
    face.t = {p0.uv, p1.uv, p2.uv};
    return face;
}

} // namespace

void MakeSphere(TOBJState& object)
{
    object.name = "Sphere";
    object.UVProf = TUVProf{1, 1, 0, 0};
    object.f.clear();
    object.f.reserve(2 * SphereDivisions * SphereDivisions);
    for (int i = 0; i < SphereDivisions; ++i)
        for (int j = 0; j < SphereDivisions; ++j) {
            // Both triangles wind counterclockwise seen from outside. In the first row this one
            // has two corners on the pole and so no area; in the last row the same holds for the
            // second.
            object.f.push_back(FaceOf(PointAt(j, i), PointAt(j, i + 1), PointAt(j + 1, i)));
            object.f.push_back(FaceOf(PointAt(j + 1, i + 1), PointAt(j + 1, i), PointAt(j, i + 1)));
        }
    object.c = static_cast<std::int32_t>(object.f.size());
}

void SetDefaultSphere(TOBJStates& model)
{
    if (model.Count > 0 || !model.CS.empty())
        ClearModel(model);
    // The object must exist before MakeSphere fills it, and Count has to match the size of CS.
    model.CS.resize(1);
    model.Count = 1;
    MakeSphere(model.CS[0]);
}

void LoadDefaultSphere(TOBJStates& model, TModelKind& modelKind, IProgress& progress)
{
    modelKind = ModelKindMesh;
    SetDefaultSphere(model);
    // Must come last: FaceOf sets only positions and texture coordinates, and the normals are
    // computed from finished faces.
    CalcSmoothNormals(model, progress);
}

} // namespace velura
