// Face normals, the repair of degenerate faces and smoothed corner normals.
#include "geometry/normals.h"

#include "geometry/corner_hash.h"
#include "geometry/model_ops.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

namespace velura {

namespace {

constexpr int ProgressStepsPerObject = 20;

TDbl3D HalfSum(TDbl3D a, TDbl3D b) noexcept { return {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2}; }

TDbl3D FaceNormal(const TObjFace& face) noexcept
{
    const TDbl3D a = NormalizeDbl3D(SubDbl3D(face.v[1], face.v[0]));
    const TDbl3D b = NormalizeDbl3D(SubDbl3D(face.v[2], face.v[0]));
    return NormalizeDbl3D(CrossDbl3D(b, a));
}

// Which corners of a face lie at one place, as the repair of its normal tests them, in order.
enum class TDegenerate : std::uint8_t {
    No,
    AllThree,       // np = n[0]
    AtCornerOne,    // corner 1 meets corner 0 or corner 2: np = (n[0] + n[2]) / 2
    FirstAndLast,   // np = (n[0] + n[1]) / 2
};

TDegenerate DegenerateOf(const TObjFace& face) noexcept
{
    const bool a = SameDbl3D(face.v[0], face.v[1]);
    const bool b = SameDbl3D(face.v[1], face.v[2]);
    const bool c = SameDbl3D(face.v[2], face.v[0]);
    if (a && b)
        return TDegenerate::AllThree;
    if (a || b)
        return TDegenerate::AtCornerOne;
    if (c)
        return TDegenerate::FirstAndLast;
    return TDegenerate::No;
}

void Repair(TObjFace& face, TDegenerate kind) noexcept
{
    switch (kind) {
    case TDegenerate::No:
        break;
    case TDegenerate::AllThree:
        face.np = face.n[0];
        break;
    case TDegenerate::AtCornerOne:
        face.np = HalfSum(face.n[0], face.n[2]);
        break;
    case TDegenerate::FirstAndLast:
        face.np = HalfSum(face.n[0], face.n[1]);
        break;
    }
}

int ClampToInt(std::int64_t v) noexcept
{
    return static_cast<int>(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Every corner normal of an object from the corners of the given cells, on all cores.
// Corners whose positions have the very same bits have the very same matches, so the same sum
// in the same order and the same bits: each position is summed once and given to all its
// corners. Each position writes only its own corners' n and reads positions and face normals,
// which no face changes here, so any split gives the same bits.
void SmoothCells(std::vector<TObjFace>& faces, const TCornerHash& hash, std::span<const std::uint32_t> cells)
{
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, cells.size(), 256), [&](const tbb::blocked_range<std::size_t>& range) {
        TCornerHash::TPositionScratch scratch;
        hash.ForEachPosition(cells.subspan(range.begin(), range.size()), scratch, [&](const auto& same, const auto& matches) {
            // Summed in corner order, faces ascending, as a plain double loop would.
            TDbl3D s = ZeroDbl3D;
            for (std::size_t index : matches)
                s = AddDbl3D(s, faces[index / 3].np);
            const TDbl3D n = NormalizeDbl3D(s);
            for (std::size_t index : same)
                faces[index / 3].n[index % 3] = n;
        });
    });
}

// A corner at NaN or infinity matches nothing: its sum is zero.
void SmoothCornersWithoutCell(std::vector<TObjFace>& faces, const TCornerHash& hash)
{
    for (const std::uint32_t index : hash.CornersWithoutCell())
        faces[index / 3].n[index % 3] = NormalizeDbl3D(ZeroDbl3D);
}

void SmoothObject(std::vector<TObjFace>& faces, const TCornerHash& hash)
{
    SmoothCornersWithoutCell(faces, hash);
    SmoothCells(faces, hash, hash.CellsInCornerOrder());
}

// The values object i of c faces reports, in turn: after face j whenever j > next, as the user
// sees it advance in twenty steps per object.
std::vector<int> ProgressValues(std::size_t c, std::size_t i)
{
    std::vector<int> values;
    const std::size_t step = std::max<std::size_t>(c / ProgressStepsPerObject, 1);
    std::size_t next = step;
    std::size_t begin = 0;
    while (begin < c) {
        const std::size_t report = next + 1; // the first face j with j > next
        if (report < c) {
            const double fraction = static_cast<double>(report) / static_cast<double>(c) * ProgressStepsPerObject;
            values.push_back(ClampToInt(std::llround(fraction) + static_cast<std::int64_t>(i) * ProgressStepsPerObject));
            next += step;
        }
        begin = std::min(report + 1, c);
    }
    return values;
}

// The face normals of an object's c valid faces, and which faces are degenerate, in one pass
// on all cores: the repair at the end then touches only those.
std::vector<TDegenerate> FaceNormalsOf(std::vector<TObjFace>& faces, std::size_t c)
{
    std::vector<TDegenerate> kinds(c);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, c, 4096), [&](const tbb::blocked_range<std::size_t>& range) {
        for (std::size_t j = range.begin(); j != range.end(); ++j) {
            faces[j].np = FaceNormal(faces[j]);
            kinds[j] = DegenerateOf(faces[j]);
        }
    });
    return kinds;
}

void RepairDegenerate(std::vector<TObjFace>& faces, const std::vector<TDegenerate>& kinds)
{
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, kinds.size(), 16384), [&](const tbb::blocked_range<std::size_t>& range) {
        for (std::size_t j = range.begin(); j != range.end(); ++j)
            if (kinds[j] != TDegenerate::No)
                Repair(faces[j], kinds[j]);
    });
}

// An object this large is smoothed on its own, in a slice of its cells between two reports of
// progress; smaller ones are smoothed side by side before any report.
constexpr std::size_t LargeObjectFaces = std::size_t{1} << 15;
constexpr std::size_t SliceCells = std::size_t{1} << 16;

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

// The corner normals of the listed faces as SmoothObject makes them, from face normals that
// no repair has changed yet: each corner from the corners the hash matches, in their order.
std::vector<T3Dbl3D> SmoothedCornersOf(const std::vector<TObjFace>& faces, const TCornerHash& hash,
                                      const std::vector<std::size_t>& listed)
{
    std::vector<T3Dbl3D> normals(listed.size());
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, listed.size(), 64), [&](const tbb::blocked_range<std::size_t>& range) {
        std::vector<std::size_t> matches;
        for (std::size_t k = range.begin(); k != range.end(); ++k)
            for (std::size_t m = 0; m < 3; ++m) {
                hash.Matches(faces[listed[k]].v[m], matches); // none for a corner at NaN or infinity
                TDbl3D s = ZeroDbl3D;
                for (const std::size_t index : matches)
                    s = AddDbl3D(s, faces[index / 3].np);
                normals[k][m] = NormalizeDbl3D(s);
            }
    });
    return normals;
}

} // namespace

void CalcSmoothFaceNormals(TOBJStates& model)
{
    tbb::parallel_for(std::size_t{0}, model.CS.size(), [&](std::size_t i) {
        std::vector<TObjFace>& faces = model.CS[i].f;
        const std::size_t c = ValidFaceCount(model.CS[i]);
        if (c == 0)
            return;
        const std::vector<TDegenerate> kinds = FaceNormalsOf(faces, c);
        std::vector<std::size_t> degenerate;
        for (std::size_t j = 0; j < c; ++j)
            if (kinds[j] != TDegenerate::No)
                degenerate.push_back(j);
        if (degenerate.empty())
            return;
        // Every corner normal the repairs read is made before the first repair changes a
        // face normal that a sum takes.
        const std::vector<T3Dbl3D> normals = SmoothedCornersOf(faces, TCornerHash(faces, c), degenerate);
        for (std::size_t k = 0; k < degenerate.size(); ++k) {
            TObjFace& face = faces[degenerate[k]];
            face.n = normals[k];
            Repair(face, kinds[degenerate[k]]);
        }
    });
}

void CalcFaceNormals(TOBJStates& model)
{
    for (TOBJState& object : model.CS)
        ForEachFace(object, [](TObjFace& face) { face.np = FaceNormal(face); });
}

void FixDegenerateNormals(TOBJStates& model)
{
    for (TOBJState& object : model.CS)
        ForEachFace(object, [](TObjFace& face) { Repair(face, DegenerateOf(face)); });
}

void CalcFaceAndFixNormals(TOBJStates& model)
{
    CalcFaceNormals(model);
    FixDegenerateNormals(model);
}

void CalcSmoothNormals(TOBJStates& model, IProgress& progress)
{
    progress.SetMax(ClampToInt(std::int64_t{model.Count} * ProgressStepsPerObject));
    progress.SetValue(0);
    progress.ProcessEvents();

    // The objects are independent of one another: each one's face normals, smoothing and
    // repair read and write its own faces alone. The small ones are smoothed side by side,
    // which keeps all cores busy through the serial steps of each small object's hash.
    std::vector<std::vector<TDegenerate>> degenerate(model.CS.size());
    tbb::parallel_for(std::size_t{0}, model.CS.size(), [&](std::size_t i) {
        TOBJState& object = model.CS[i];
        const std::size_t c = ValidFaceCount(object);
        if (c != 0 && c < LargeObjectFaces) {
            degenerate[i] = FaceNormalsOf(object.f, c);
            SmoothObject(object.f, TCornerHash(object.f, c));
        }
    });

    // Progress is only ever touched from this thread.
    for (std::size_t i = 0; i < model.CS.size(); ++i) {
        TOBJState& object = model.CS[i];
        const std::size_t c = ValidFaceCount(object);
        const std::vector<int> values = ProgressValues(c, i);
        if (c < LargeObjectFaces) {
            for (const int value : values) {
                progress.SetValue(value);
                progress.ProcessEvents();
            }
            continue;
        }
        degenerate[i] = FaceNormalsOf(object.f, c);
        const TCornerHash hash(object.f, c);
        SmoothCornersWithoutCell(object.f, hash);
        // Value v is due once the cells before cells (v + 1) / (values + 1) are smoothed. Each
        // slice ends in a wait for all cores, which costs more than the work of a few thousand
        // cells: a slice is at least SliceCells long and reports every value due at its end.
        const std::vector<std::uint32_t> cells = hash.CellsInCornerOrder();
        const std::size_t parts = values.size() + 1;
        const std::size_t slices = std::clamp<std::size_t>(cells.size() / SliceCells, 1, parts);
        std::size_t reported = 0;
        for (std::size_t k = 0; k < slices; ++k) {
            const std::size_t begin = cells.size() * k / slices, end = cells.size() * (k + 1) / slices;
            SmoothCells(object.f, hash, std::span(cells).subspan(begin, end - begin));
            for (; reported < values.size() && cells.size() * (reported + 1) / parts <= end; ++reported) {
                progress.SetValue(values[reported]);
                progress.ProcessEvents();
            }
        }
    }

    progress.SetValue(0);
    progress.ProcessEvents();
    tbb::parallel_for(std::size_t{0}, model.CS.size(), [&](std::size_t i) { RepairDegenerate(model.CS[i].f, degenerate[i]); });
}

} // namespace velura
