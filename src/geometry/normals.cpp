// Face normals, the repair of degenerate faces and smoothed corner normals.
#include "geometry/normals.h"

#include "geometry/corner_hash.h"
#include "geometry/model_ops.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

namespace velura {

namespace {

constexpr int ProgressStepsPerObject = 20;

TDbl3D HalfSum(TDbl3D a, TDbl3D b) noexcept { return {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2}; }

int ClampToInt(std::int64_t v) noexcept
{
    return static_cast<int>(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Corners whose positions have the very same bits have the very same matches, so the same
// sum in the same order and the same bits: each position is summed once, at the first of its
// corners. Each such corner writes only its own n and reads positions and face normals, which
// no face changes here, so any split gives the same bits.
void SmoothFirstCorners(std::vector<TObjFace>& faces, const TCornerHash& hash, const std::vector<std::uint32_t>& first)
{
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, first.size()), [&](const tbb::blocked_range<std::size_t>& range) {
        std::vector<std::size_t> matches;
        for (std::size_t e = range.begin(); e != range.end(); ++e) {
            if (first[e] != e)
                continue;
            TObjFace& face = faces[e / 3];
            hash.Matches(face.v[e % 3], matches);
            // Summed in corner order, faces ascending, as a plain double loop would.
            TDbl3D s = ZeroDbl3D;
            for (std::size_t index : matches)
                s = AddDbl3D(s, faces[index / 3].np);
            face.n[e % 3] = NormalizeDbl3D(s);
        }
    });
}

// The other corners of faces [begin, end) take the normal of the first corner at their position.
void CopyToOtherCorners(std::vector<TObjFace>& faces, const std::vector<std::uint32_t>& first, std::size_t begin,
                        std::size_t end)
{
    tbb::parallel_for(tbb::blocked_range<std::size_t>(begin, end), [&](const tbb::blocked_range<std::size_t>& range) {
        for (std::size_t j = range.begin(); j != range.end(); ++j)
            for (std::size_t k = 0; k < 3; ++k) {
                const std::size_t f = first[3 * j + k];
                if (f != 3 * j + k)
                    faces[j].n[k] = faces[f / 3].n[f % 3];
            }
    });
}

// Calls fn on every valid face of the object, on all cores: each face's result depends on
// that face alone.
template <class Fn>
void ForEachFace(TOBJState& object, Fn fn)
{
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, ValidFaceCount(object), 4096),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                          for (std::size_t j = range.begin(); j != range.end(); ++j)
                              fn(object.f[j]);
                      });
}

} // namespace

void CalcFaceNormals(TOBJStates& model)
{
    for (TOBJState& object : model.CS) {
        ForEachFace(object, [](TObjFace& face) {
            const TDbl3D a = NormalizeDbl3D(SubDbl3D(face.v[1], face.v[0]));
            const TDbl3D b = NormalizeDbl3D(SubDbl3D(face.v[2], face.v[0]));
            face.np = NormalizeDbl3D(CrossDbl3D(b, a));
        });
    }
}

void FixDegenerateNormals(TOBJStates& model)
{
    for (TOBJState& object : model.CS) {
        ForEachFace(object, [](TObjFace& face) {
            const bool a = SameDbl3D(face.v[0], face.v[1]);
            const bool b = SameDbl3D(face.v[1], face.v[2]);
            const bool c = SameDbl3D(face.v[2], face.v[0]);
            if (a && b)
                face.np = face.n[0];
            else if (a || b)
                face.np = HalfSum(face.n[0], face.n[2]);
            else if (c)
                face.np = HalfSum(face.n[0], face.n[1]);
        });
    }
}

void CalcFaceAndFixNormals(TOBJStates& model)
{
    CalcFaceNormals(model);
    FixDegenerateNormals(model);
}

void CalcSmoothNormals(TOBJStates& model, IProgress& progress)
{
    CalcFaceNormals(model);
    progress.SetMax(ClampToInt(std::int64_t{model.Count} * ProgressStepsPerObject));
    progress.SetValue(0);
    progress.ProcessEvents();

    // The objects are independent of one another, so their first corners are summed side by
    // side; a model of several objects then keeps all cores busy through the serial steps of
    // each object's hash.
    std::vector<std::vector<std::uint32_t>> firsts(model.CS.size());
    tbb::parallel_for(std::size_t{0}, model.CS.size(), [&](std::size_t i) {
        TOBJState& object = model.CS[i];
        const std::size_t c = ValidFaceCount(object);
        if (c == 0)
            return;
        const TCornerHash hash(object.f, c);
        firsts[i] = hash.FirstOfSamePosition();
        SmoothFirstCorners(object.f, hash, firsts[i]);
    });

    for (std::size_t i = 0; i < model.CS.size(); ++i) {
        TOBJState& object = model.CS[i];
        const std::size_t c = ValidFaceCount(object);
        if (c == 0)
            continue;
        const std::vector<std::uint32_t>& first = firsts[i];
        // Progress is reported after face j whenever j > next, as the user sees it advance in
        // twenty steps per object. The faces between two reports are one parallel batch, so
        // the indicator is only ever touched from this thread.
        const std::size_t step = std::max<std::size_t>(c / ProgressStepsPerObject, 1);
        std::size_t next = step;
        std::size_t begin = 0;
        while (begin < c) {
            const std::size_t report = next + 1; // the first face j with j > next
            const std::size_t end = std::min(report + 1, c);
            CopyToOtherCorners(object.f, first, begin, end);
            if (report < c) {
                const double fraction = static_cast<double>(report) / static_cast<double>(c) * ProgressStepsPerObject;
                progress.SetValue(ClampToInt(std::llround(fraction) + static_cast<std::int64_t>(i) * ProgressStepsPerObject));
                progress.ProcessEvents();
                next += step;
            }
            begin = end;
        }
    }

    progress.SetValue(0);
    progress.ProcessEvents();
    FixDegenerateNormals(model);
}

} // namespace velura
