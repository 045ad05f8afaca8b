// Corner smoothing by comparing all pairs, written as plainly as the loop it checks.
#include "geometry/support/all_pairs_normals.h"

#include "geometry/normals.h"

namespace velura::test {

// Recomputes the face normals, then sets each corner to the normalised sum of np over the object's
// corners that SameDbl3D matches to it, its own included. Objects never mix, and
// FixDegenerateNormals runs last, over the finished corners.
void AllPairsSmoothNormals(TOBJStates& model)
{
    CalcFaceNormals(model);
    for (int i = 0; i < model.Count; ++i) {
        TOBJState& object = model.CS[static_cast<std::size_t>(i)];
        for (int j = 0; j < object.c; ++j) {
            TObjFace& face = object.f[static_cast<std::size_t>(j)];
            for (int k = 0; k < 3; ++k) {
                const TDbl3D p = face.v[static_cast<std::size_t>(k)];
                TDbl3D s{0, 0, 0};
                for (int l = 0; l < object.c; ++l) {
                    const TObjFace& other = object.f[static_cast<std::size_t>(l)];
                    // There is no break after a match: a face with two corners at p adds its
                    // normal twice. Floating-point sums depend on order, so keep faces and corners
                    // ascending.
                    for (int m = 0; m < 3; ++m)
                        if (SameDbl3D(p, other.v[static_cast<std::size_t>(m)]))
                            s = AddDbl3D(s, other.np);
                }
                face.n[static_cast<std::size_t>(k)] = NormalizeDbl3D(s);
            }
        }
    }
    FixDegenerateNormals(model);
}

} // namespace velura::test
