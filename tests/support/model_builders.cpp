// Builders of test models and a bitwise model comparison.
#include "support/model_builders.h"

#include "geometry/normals.h"
#include "geometry/sphere.h"
#include "platform/progress.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <sstream>

namespace velura::test {

// Builds models in memory for tests and compares two models bit by bit. Corners become faces
// through the `Face` overloads, faces become an object through `Object`, and objects become a
// model through `Model`; the box and torus generators go through `Face`, while the random one
// fills its faces itself. These builders set only positions and texture coordinates, so a test
// that needs face normals must go through `ModelWithFaceNormals`.
TObjFace Face(TDbl3D a, TDbl3D b, TDbl3D c)
{
    // Every face built this way gets the same texture triangle, half the unit square, so texture
    // coordinates do not run on from one face to its neighbour.
    return Face(a, b, c, TDbl2D{0, 0}, TDbl2D{1, 0}, TDbl2D{0, 1});
}

TObjFace Face(TDbl3D a, TDbl3D b, TDbl3D c, TDbl2D ta, TDbl2D tb, TDbl2D tc)
{
    TObjFace face;
    face.v = {a, b, c};
    face.t = {ta, tb, tc};
    return face;
}

TOBJState Object(std::string name, std::vector<TObjFace> faces)
{
    TOBJState object;
    object.name = std::move(name);
    // Taken before the move below, which would leave nothing to count.
    object.c = static_cast<std::int32_t>(faces.size());
    object.f = std::move(faces);
    return object;
}

TOBJState Object(std::vector<TObjFace> faces)
{
    return Object("Object", std::move(faces));
}

TOBJStates Model(std::vector<TOBJState> objects)
{
    TOBJStates model;
    model.Count = static_cast<std::int32_t>(objects.size());
    model.CS = std::move(objects);
    return model;
}

TOBJStates ModelWithFaceNormals(std::vector<TOBJState> objects)
{
    TOBJStates model = Model(std::move(objects));
    // A caller may have changed `f` after the object was built, so each count is set again from
    // the list before the normals are computed.
    for (TOBJState& object : model.CS)
        object.c = static_cast<std::int32_t>(object.f.size());
    CalcFaceNormals(model);
    return model;
}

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
        // Braces evaluate left to right, which fixes the order of the draws for a seed.
        const TDbl3D a{position(random), position(random), position(random)};
        auto near = [&] {
            return TDbl3D{std::clamp(a.x + small(random), -1.0, 1.0), std::clamp(a.y + small(random), -1.0, 1.0),
                          std::clamp(a.z + small(random), -1.0, 1.0)};
        };
        const TDbl2D ta{uv(random), uv(random)};
        TDbl2D tb{ta.u + duv(random), ta.v + duv(random)};
        TDbl2D tc{ta.u + duv(random), ta.v + duv(random)};
        // Puts `tb` midway between the others: ta (0.2, 0.4) and tb (0.3, 0.5) give tc (0.4, 0.6).
        // The replaced values were already drawn, so later triangles do not shift.
        if (i % 17 == 5)
            tc = {2 * tb.u - ta.u, 2 * tb.v - ta.v}; // collinear: det = 0 or nearly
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

std::vector<TObjFace> BoxFaces(TDbl3D lo, TDbl3D hi)
{
    // Bits 0, 1 and 2 of the index choose hi for x, y and z: corner 5 is (hi.x, lo.y, hi.z).
    auto corner = [&](int i) { return TDbl3D{i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z}; };
    // Neighbouring quads run along their shared edge in opposite directions, as 0 to 1 in the
    // first and 1 to 0 in the third; keep this when reordering corners.
    static constexpr int quads[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    std::vector<TObjFace> faces;
    for (const auto& q : quads) {
        faces.push_back(Face(corner(q[0]), corner(q[1]), corner(q[2])));
        faces.push_back(Face(corner(q[0]), corner(q[2]), corner(q[3])));
    }
    return faces;
}

TOBJState Torus(int rings, int segments)
{
    // Positions come from one table, so shared corners are the same bits.
    std::vector<TDbl3D> grid(static_cast<std::size_t>(rings * segments));
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            const double u = 2 * std::numbers::pi * r / rings, v = 2 * std::numbers::pi * s / segments;
            grid[static_cast<std::size_t>(r * segments + s)] = {(0.7 + 0.3 * std::cos(v)) * std::cos(u),
                                                                (0.7 + 0.3 * std::cos(v)) * std::sin(u), 0.3 * std::sin(v)};
        }
    // The modulo closes both circles with the stored corner itself; computing it at a full turn
    // could round differently.
    auto at = [&](int r, int s) { return grid[static_cast<std::size_t>((r % rings) * segments + (s % segments))]; };
    std::vector<TObjFace> faces;
    faces.reserve(static_cast<std::size_t>(2 * rings * segments));
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            faces.push_back(Face(at(r, s), at(r + 1, s), at(r, s + 1)));
            // Shares the diagonal with the triangle above but runs along it the other way, so both
            // face the same side.
            faces.push_back(Face(at(r + 1, s + 1), at(r, s + 1), at(r + 1, s)));
        }
    return Object("Torus", std::move(faces));
}

double LargestWithinTolerance(double x0)
{
    const auto within = [x0](double b) { return SameDbl3D({x0, 0, 0}, {b, 0, 0}); };
    // The rounded sum may fall on either side of the limit, so the loops step one double at a
    // time, first down until inside, then up to the last value still inside.
    double b = x0 + SameDbl3DTolerance;
    while (!within(b))
        b = std::nextafter(b, x0);
    while (within(std::nextafter(b, HUGE_VAL)))
        b = std::nextafter(b, HUGE_VAL);
    return b;
}

// Returns an empty string when counts and face bytes agree; object names are not compared.
std::string FirstBitDifference(const TOBJStates& a, const TOBJStates& b)
{
    if (a.Count != b.Count || a.CS.size() != b.CS.size())
        return "object counts differ";
    for (std::size_t i = 0; i < a.CS.size(); ++i) {
        const TOBJState& x = a.CS[i];
        const TOBJState& y = b.CS[i];
        if (x.c != y.c || x.f.size() != y.f.size())
            return "face counts of object " + std::to_string(i) + " differ";
        // Bytes are stricter than ==: 0.0 and -0.0 differ. Only normals are printed, so a
        // difference in positions or texture coordinates can show equal numbers.
        for (std::size_t j = 0; j < x.f.size(); ++j)
            if (std::memcmp(&x.f[j], &y.f[j], sizeof(TObjFace)) != 0) {
                std::ostringstream out;
                out.precision(17);
                out << "object " << i << " face " << j << ":";
                for (int k = 0; k < 3; ++k)
                    out << " n" << k << " (" << x.f[j].n[k].x << ", " << x.f[j].n[k].y << ", " << x.f[j].n[k].z << ") vs ("
                        << y.f[j].n[k].x << ", " << y.f[j].n[k].y << ", " << y.f[j].n[k].z << ")";
                out << " np (" << x.f[j].np.x << ", " << x.f[j].np.y << ", " << x.f[j].np.z << ") vs (" << y.f[j].np.x
                    << ", " << y.f[j].np.y << ", " << y.f[j].np.z << ")";
                return out.str();
            }
    }
    return "";
}

} // namespace velura::test
