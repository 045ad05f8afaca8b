// Whole-model operations: clearing, fitting into the cube -1..1, copying and turning.
#include "geometry/model_ops.h"

#include "geometry/zeroed_list.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

namespace velura {

namespace {

// One turn about a coordinate axis: (a, b) -> (co*a - s*b, s*a + co*b) on the two other axes.
struct AxisTurn {
    bool active = false;
    double s = 0, co = 1;
};

AxisTurn MakeTurn(double degrees)
{
    if (degrees == 0)
        return {};
    const double r = degrees / 180 * std::numbers::pi;
    return {true, std::sin(r), std::cos(r)};
}

void Turn(const AxisTurn& t, double& a, double& b) noexcept
{
    const double a0 = a, b0 = b;
    a = t.co * a0 - t.s * b0;
    b = t.s * a0 + t.co * b0;
}

void TurnVector(TDbl3D& p, const AxisTurn& x, const AxisTurn& y, const AxisTurn& z) noexcept
{
    if (x.active)
        Turn(x, p.y, p.z);
    if (y.active)
        Turn(y, p.x, p.z);
    if (z.active)
        Turn(z, p.x, p.y);
}

// Faces of a chunk of the bounding-box pass: chunks are fixed, so the box is the same on any
// number of threads (and it would be for any chunk size: the chunks are merged in order).
constexpr std::size_t BoxChunkFaces = 2048;

struct TBox {
    TDbl3D lo, hi;
};

// The box grown by p as the serial loop grows it: only a strictly larger or smaller value
// replaces, so of equal values (0 and -0) the first stays, and NaN never enters.
void Grow(TBox& box, const TDbl3D& p) noexcept
{
    for (int axis = 0; axis < 3; ++axis) {
        if (p[axis] > box.hi[axis])
            box.hi[axis] = p[axis];
        if (p[axis] < box.lo[axis])
            box.lo[axis] = p[axis];
    }
}

// The box of every corner, starting from start. Each chunk of faces grows its own box from
// start on all cores; the chunks' boxes are then merged in order, which keeps exactly the
// values the one loop over all corners keeps.
TBox BoundingBox(const TOBJStates& model, TDbl3D start)
{
    // The chunks of all objects, object after object, so that every core has some.
    std::vector<std::size_t> firstChunk(model.CS.size() + 1, 0);
    for (std::size_t i = 0; i < model.CS.size(); ++i)
        firstChunk[i + 1] = firstChunk[i] + (ValidFaceCount(model.CS[i]) + BoxChunkFaces - 1) / BoxChunkFaces;
    std::vector<TBox> chunks(firstChunk.back(), TBox{start, start});
    tbb::parallel_for(std::size_t{0}, model.CS.size(), [&](std::size_t i) {
        const TOBJState& object = model.CS[i];
        const std::size_t n = ValidFaceCount(object);
        tbb::parallel_for(firstChunk[i], firstChunk[i + 1], [&](std::size_t c) {
            const std::size_t first = (c - firstChunk[i]) * BoxChunkFaces;
            for (std::size_t j = first, end = std::min(n, first + BoxChunkFaces); j < end; ++j)
                for (const TDbl3D& p : object.f[j].v)
                    Grow(chunks[c], p);
        });
    });
    TBox box{start, start};
    for (const TBox& chunk : chunks)
        for (int axis = 0; axis < 3; ++axis) {
            if (chunk.hi[axis] > box.hi[axis])
                box.hi[axis] = chunk.hi[axis];
            if (chunk.lo[axis] < box.lo[axis])
                box.lo[axis] = chunk.lo[axis];
        }
    return box;
}

// Faces of a task of EachFace.
constexpr std::size_t FaceGrain = 1024;

// Calls fn(face) on faces [0, n) of the object, on all cores.
template <class Fn>
void EachFace(std::vector<TObjFace>& faces, std::size_t n, Fn fn)
{
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, FaceGrain),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                          for (std::size_t j = range.begin(); j != range.end(); ++j)
                              fn(j, faces[j]);
                      });
}

// Calls fn(i) for every object i < count, on all cores: the objects' face loops run side by
// side instead of one after the other.
template <class Fn>
void EachObject(std::size_t count, Fn fn)
{
    tbb::parallel_for(std::size_t{0}, count, [&](std::size_t i) { fn(i); });
}

} // namespace

std::size_t ValidFaceCount(const TOBJState& object) noexcept
{
    if (object.c <= 0)
        return 0;
    return std::min(static_cast<std::size_t>(object.c), object.f.size());
}

void ClearModel(TOBJStates& model)
{
    model.CS.clear();
    model.CS.shrink_to_fit();
    model.Count = 0;
}

void NormalizeModel(TOBJStates& model)
{
    // The box starts at a real corner: an object without faces has none to offer.
    const auto first = std::find_if(model.CS.begin(), model.CS.end(),
                                    [](const TOBJState& o) { return ValidFaceCount(o) > 0; });
    if (first == model.CS.end())
        return;
    const TBox box = BoundingBox(model, first->f[0].v[0]);
    const TDbl3D lo = box.lo, hi = box.hi;
    const TDbl3D size = SubDbl3D(hi, lo);
    double a = size.x;
    if (size.y > a)
        a = size.y;
    if (size.z > a)
        a = size.z;
    // All corners in one point, or an extent too large for a double: scaling would only
    // produce NaN, so the model stays as it is.
    if (!(a > 0) || !std::isfinite(a))
        return;
    const TDbl3D rel{size.x / a, size.y / a, size.z / a};
    EachObject(model.CS.size(), [&](std::size_t i) {
        TOBJState& object = model.CS[i];
        EachFace(object.f, ValidFaceCount(object), [&](std::size_t, TObjFace& face) {
            for (TDbl3D& p : face.v)
                for (int axis = 0; axis < 3; ++axis)
                    p[axis] = (p[axis] - lo[axis]) * 2 / a - rel[axis];
        });
    });
}

void CopyModel(const TOBJStates& source, TOBJStates& destination, TRotation rotation)
{
    if (&source == &destination) {
        // Clearing the destination would wipe the source too.
        const TOBJStates copy = source;
        CopyModel(copy, destination, rotation);
        return;
    }
    if (!destination.CS.empty() || destination.Count != 0)
        ClearModel(destination);
    destination.CS.resize(source.CS.size());
    destination.Count = static_cast<std::int32_t>(source.CS.size());
    for (std::size_t i = 0; i < source.CS.size(); ++i) {
        const TOBJState& from = source.CS[i];
        TOBJState& to = destination.CS[i];
        const std::size_t n = ValidFaceCount(from);
        to.name = from.name;
        to.c = static_cast<std::int32_t>(n);
        to.UVProf = from.UVProf;
    }
    // The face arrays are sized side by side, each with its pages first touched on all cores;
    // the copy then writes every face.
    EachObject(source.CS.size(), [&](std::size_t i) {
        ResizeZeroed(destination.CS[i].f, static_cast<std::size_t>(destination.CS[i].c));
    });
    RotateModelCopy(source, destination, rotation);
}

void TurnModel(TOBJStates& model, TRotation rotation)
{
    model.Count = static_cast<std::int32_t>(model.CS.size());
    for (TOBJState& object : model.CS) {
        const std::size_t n = ValidFaceCount(object);
        object.c = static_cast<std::int32_t>(n);
        object.f.resize(n);
    }
    // No axis to turn: in place, every byte stays as it is, and a pass over the faces is saved.
    if (!MakeTurn(rotation.X).active && !MakeTurn(rotation.Y).active && !MakeTurn(rotation.Z).active)
        return;
    // Each face is read and written by itself alone, so turning in place is the copy's turn.
    RotateModelCopy(model, model, rotation);
}

void RotateModelCopy(const TOBJStates& source, TOBJStates& destination, TRotation rotation)
{
    const AxisTurn x = MakeTurn(rotation.X);
    const AxisTurn y = MakeTurn(rotation.Y);
    const AxisTurn z = MakeTurn(rotation.Z);
    // Shapes that differ are copied as far as both reach; nothing outside either is touched.
    const std::size_t objects = std::min(source.CS.size(), destination.CS.size());
    EachObject(objects, [&](std::size_t i) {
        const TOBJState& from = source.CS[i];
        TOBJState& to = destination.CS[i];
        const std::size_t n = std::min(ValidFaceCount(to), ValidFaceCount(from));
        EachFace(to.f, n, [&](std::size_t j, TObjFace& face) {
            face = from.f[j];
            for (TDbl3D& p : face.v)
                TurnVector(p, x, y, z);
            for (TDbl3D& normal : face.n)
                TurnVector(normal, x, y, z);
            TurnVector(face.np, x, y, z);
        });
    });
}

} // namespace velura
