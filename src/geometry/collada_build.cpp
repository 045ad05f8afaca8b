/*
 * Turns a finished plan into the model in two passes. The first sizes each object's face array
 * from the plan's totals and the second fills it step by step, each step copying one primitive
 * under one instance's matrix into its own run of faces. The steps run one after another and the
 * triangles within a step in parallel. The plan must stay alive and unchanged throughout, as the
 * steps point to its index and number arrays.
 */
#include "geometry/collada_build.h"

#include "geometry/zeroed_list.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <utility>

namespace velura::collada_detail {

namespace {

using std::string_view;

// The texture name reduced to a file name: trimmed, then the last word after ":" and after
// "/" (the word rules also cut at spaces).
std::string FileNameOfTexture(string_view name)
{
    // The cast matters where char is signed: the bytes of a UTF-8 letter would be negative there
    // and be trimmed as if they were blanks.
    while (!name.empty() && static_cast<unsigned char>(name.front()) <= 32)
        name.remove_prefix(1);
    while (!name.empty() && static_cast<unsigned char>(name.back()) <= 32)
        name.remove_suffix(1);
    std::string result(name);
    TWords words;
    for (const char separator : {':', '/'}) {
        if (result.find(separator) == std::string::npos)
            continue;
        SplitWords(result, separator, words);
        result = words.size() > 0 ? std::string(words[words.size() - 1]) : std::string();
    }
    return result;
}

TDbl3D Triple(const TNumberArray<double>* values, std::int32_t index) noexcept
{
    // The division keeps the test free of overflow and ignores an incomplete triple at the end: 7
    // values allow the indices 0 and 1.
    if (!values || index < 0 || static_cast<std::size_t>(index) >= values->size() / 3)
        return ZeroDbl3D;
    const double* v = values->data() + 3 * static_cast<std::size_t>(index);
    return {v[0], v[1], v[2]};
}

void BuildFaces(const BuildStep& step, TOBJState& object)
{
    const Primitive& p = *step.primitive;
    const std::int32_t* indices = p.indices->data();
    const TNumberArray<double>* texcoords = p.texcoords;
    // A missing list or an index outside it gives (0, 0) directly, without the turn of v that a
    // real pair gets: (0.25, 0.25) becomes (0.25, 0.75).
    auto texcoord = [texcoords](std::int32_t index) -> TDbl2D {
        if (!texcoords || index < 0 || static_cast<std::size_t>(index) >= texcoords->size() / 2)
            return {0, 0};
        const double* t = texcoords->data() + 2 * static_cast<std::size_t>(index);
        return {t[0], 1 - t[1]};
    };
    // Each task writes only the faces step.base + l of its own range, so no locking is needed.
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, p.count, 4096), [&](const tbb::blocked_range<std::size_t>& range) {
        for (std::size_t l = range.begin(); l != range.end(); ++l) {
            TObjFace& face = object.f[step.base + l];
            for (std::size_t i = 0; i < 3; ++i) {
                // A triangle has nine indices, three for each corner: corner 1 of triangle 2
                // starts at 9*2 + 3*1 = 21. The offsets, each 0 to 2, choose among the three.
                const std::int32_t* corner = indices + 9 * l + 3 * i;
                face.v[i] = TransformDbl3D(step.transform, Triple(p.positions, corner[p.offsets[0]]));
                if (p.normals) {
                    // The zero value of an index past the list turns into (0, 0, 0) all the
                    // same, whatever its sign.
                    const TDbl3D n = Triple(p.normals, corner[p.offsets[1]]);
                    face.n[i] = TransformDbl3D(step.linear, TDbl3D{-n.x, -n.y, -n.z});
                }
                face.t[i] = texcoord(corner[p.offsets[2]]);
            }
            if (!p.normals)
                continue;
            // Corners 1 and 2 change places when the corner order turns with the file's
            // normals, so the face normal computed later points against them.
            const TDbl3D s = NormalizeDbl3D(AddDbl3D(AddDbl3D(face.n[0], face.n[1]), face.n[2]));
            const TDbl3D e1 = NormalizeDbl3D(SubDbl3D(face.v[1], face.v[0]));
            const TDbl3D e2 = NormalizeDbl3D(SubDbl3D(face.v[2], face.v[0]));
            const TDbl3D c = NormalizeDbl3D(CrossDbl3D(e1, e2));
            // 0.5 is the cosine of 60 degrees: the corners change places only when the two
            // directions lie within that angle. Position, normal and texture pair are swapped
            // together so that each corner keeps its own.
            if (DotDbl3D(s, c) >= 0.5) {
                std::swap(face.v[1], face.v[2]);
                std::swap(face.n[1], face.n[2]);
                std::swap(face.t[1], face.t[2]);
            }
        }
    });
}

} // namespace

void BuildModel(const Plan& plan, TOBJStates& model)
{
    model.CS.resize(plan.objectNames.size());
    model.Count = static_cast<std::int32_t>(model.CS.size());
    for (std::size_t k = 0; k < model.CS.size(); ++k) {
        TOBJState& object = model.CS[k];
        object.name = FileNameOfTexture(plan.objectNames[k]);
        // The count fits 32 bits because the planner caps the faces of the whole model at the
        // largest std::int32_t.
        object.c = static_cast<std::int32_t>(plan.objectFaces[k]);
        ResizeZeroed(object.f, plan.objectFaces[k]);
    }
    for (const BuildStep& step : plan.steps)
        BuildFaces(step, model.CS[step.object]);
}

} // namespace velura::collada_detail
