// Depth maps, facing values, the texel walk's set-up, texel maps, visibility and smoothing.
#include "bake/depth_map.h"

#include "geometry/model_ops.h"
#include "geometry/side_axes.h"
#include "platform/memory.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>

namespace velura {

namespace {

constexpr double Pi = std::numbers::pi;

// ToDepthSpace with the sines and cosines taken once; the same products and sums in the
// same order, so the same bits.
struct TDepthTransform {
    double cx, sx, cz, sz, scale, half;

    TDepthTransform(double angleX, double angleZ, double s, double h)
        : cx(std::cos(angleX)), sx(std::sin(angleX)), cz(std::cos(angleZ)), sz(std::sin(angleZ)), scale(s), half(h)
    {
    }

    TDbl3D operator()(TDbl3D p) const noexcept
    {
        const double x1 = p.x * cz - p.y * sz;
        const double y1 = p.x * sz + p.y * cz;
        const double z1 = p.z;
        const double y2 = y1 * cx - z1 * sx;
        const double z2 = y1 * sx + z1 * cx;
        return {x1 * scale + half - 1, y2 * scale + half - 1, z2 * scale + half - 1};
    }
};

bool Finite(TDbl3D p) noexcept
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// One face ready for rasterising into the depth map; rows ymin > ymax when it draws nothing.
// Trivial, so that the table of 100,000 faces is not filled twice.
struct TDepthFace {
    double V0x, V0y, V0z;
    double e1x, e1y, e1z, e2x, e2y, e2z;
    double det;
    int xmin, xmax, ymin, ymax;
};

constexpr TDepthFace NoDepthFace{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, 0, -1};

// trunc(v) + delta within 0 .. limit; v is finite.
int ClampedBound(double v, double delta, int limit) noexcept
{
    const double b = std::trunc(v) + delta;
    if (b <= 0)
        return 0;
    if (b >= limit)
        return limit;
    return static_cast<int>(b);
}

TDepthFace SetUpDepthFace(const TObjFace& face, const TDepthTransform& toDepth, int limit) noexcept
{
    const TDbl3D V0 = toDepth(face.v[0]);
    const TDbl3D V1 = toDepth(face.v[1]);
    const TDbl3D V2 = toDepth(face.v[2]);
    // A corner that is not finite would make the bounds undefined: such a face draws nothing.
    if (!Finite(V0) || !Finite(V1) || !Finite(V2))
        return NoDepthFace;
    TDepthFace d;
    d.V0x = V0.x;
    d.V0y = V0.y;
    d.V0z = V0.z;
    d.e1x = V1.x - V0.x;
    d.e1y = V1.y - V0.y;
    d.e1z = V1.z - V0.z;
    d.e2x = V2.x - V0.x;
    d.e2y = V2.y - V0.y;
    d.e2z = V2.z - V0.z;
    d.det = d.e1x * d.e2y - d.e2x * d.e1y;
    if (d.det == 0)
        return NoDepthFace;
    d.xmin = ClampedBound(std::min({V0.x, V1.x, V2.x}), -1, limit);
    d.xmax = ClampedBound(std::max({V0.x, V1.x, V2.x}), +1, limit);
    d.ymin = ClampedBound(std::min({V0.y, V1.y, V2.y}), -1, limit);
    d.ymax = ClampedBound(std::max({V0.y, V1.y, V2.y}), +1, limit);
    return d;
}

void RasteriseRows(const TDepthFace& f, std::int32_t g, int rowBegin, int rowEnd, TDepthMap& map) noexcept
{
    const int y0 = std::max(f.ymin, rowBegin);
    const int y1 = std::min(f.ymax, rowEnd - 1);
    for (int y = y0; y <= y1; ++y) {
        double* depth = map.DepthRow(y);
        std::int32_t* faceOf = map.FaceRow(y);
        const double dy = static_cast<double>(y) - f.V0y;
        for (int x = f.xmin; x <= f.xmax; ++x) {
            const double dx = static_cast<double>(x) - f.V0x;
            const double s = (dx * f.e2y - dy * f.e2x) / f.det;
            const double t = (dy * f.e1x - dx * f.e1y) / f.det;
            if (s >= 0 && t >= 0 && s + t <= 1) {
                const double z = f.V0z + s * f.e1z + t * f.e2z;
                if (z > depth[x]) {
                    depth[x] = z;
                    faceOf[x] = g;
                }
            }
        }
    }
}

// Global face numbers of each object's first face.
std::vector<std::size_t> FaceOffsets(const TOBJStates& model)
{
    std::vector<std::size_t> offsets(model.CS.size() + 1, 0);
    for (std::size_t i = 0; i < model.CS.size(); ++i)
        offsets[i + 1] = offsets[i] + ValidFaceCount(model.CS[i]);
    return offsets;
}

bool BuildDepthMapImpl(const TOBJStates& model, const TDepthNormals& normals, double angleX, double angleZ,
                       double scale, int half, TDepthMap& map, IStageControl* control)
{
    const float base = control ? control->Status() : 0.0f;
    map.Reset(half);
    const int W = map.Width();
    const int limit = 2 * half - 2;
    const std::vector<std::size_t> offsets = FaceOffsets(model);
    const std::size_t total = offsets.back();
    const auto spans = std::make_unique_for_overwrite<TRowSpan[]>(total);
    const TDepthTransform toDepth(angleX, angleZ, scale, half);
    for (std::size_t i = 0; i < model.CS.size(); ++i) {
        const TOBJState& object = model.CS[i];
        const std::size_t g0 = offsets[i];
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, offsets[i + 1] - g0, 1024),
                          [&](const tbb::blocked_range<std::size_t>& r) {
                              for (std::size_t k = r.begin(); k != r.end(); ++k) {
                                  TRowSpan span = NoRows;
                                  if (W > 0 && g0 + k < normals.size() && normals[g0 + k] >= 0) {
                                      const TDepthFace f = SetUpDepthFace(object.f[k], toDepth, limit);
                                      span = {f.ymin, f.ymax};
                                  }
                                  spans[g0 + k] = span;
                              }
                          });
    }
    TRowBands bands(W);
    bands.Bin(total, [&](std::size_t g, auto&& add) {
        if (spans[g].first <= spans[g].last)
            add(spans[g].first, spans[g].last);
    });
    std::atomic<bool> stopped{false};
    auto walk = [&](int, int rowBegin, int rowEnd, std::size_t g) {
        if (control && control->Terminated()) {
            stopped.store(true, std::memory_order_relaxed);
            return false;
        }
        const std::size_t i = static_cast<std::size_t>(std::upper_bound(offsets.begin(), offsets.end(), g) - offsets.begin()) - 1;
        RasteriseRows(SetUpDepthFace(model.CS[i].f[g - offsets[i]], toDepth, limit), static_cast<std::int32_t>(g), rowBegin,
                      rowEnd, map);
        return true;
    };
    if (!control) {
        bands.RunBatch(total, walk);
        return true;
    }
    for (std::size_t i = 0; i < model.CS.size(); ++i) {
        const bool whole = RunFaceBatches(static_cast<int>(i), offsets[i + 1] - offsets[i], offsets[i], base, *control,
                                          [&](std::size_t end) {
                                              bands.RunBatch(end, walk);
                                              return !stopped.load(std::memory_order_relaxed);
                                          });
        if (!whole)
            return false;
    }
    control->SetStatus(StageEndUnits(base, model.CS.size()));
    return true;
}

int SafeTexelBound(double v, double delta) noexcept
{
    return static_cast<int>(std::trunc(v) + delta);
}

int ClampIndex(double v, int limit) noexcept
{
    if (!(v > 0))
        return 0;
    if (v >= limit)
        return limit;
    return static_cast<int>(v);
}

} // namespace

TViewAngles SideAngles(int side) noexcept
{
    switch (side) {
    case 0: return {-Pi / 2, 0};
    case 1: return {-Pi / 2, -Pi / 2};
    case 2: return {Pi, 0};
    case 3: return {-Pi / 2, Pi};
    case 4: return {-Pi / 2, Pi / 2};
    default: return {0, 0};
    }
}

TViewAngles LightAngles(TDbl3D L) noexcept
{
    return {-std::atan2(std::sqrt(L.x * L.x + L.y * L.y), -L.z), -Pi / 2 - std::atan2(-L.y, -L.x)};
}

TDbl3D SideViewDirection(int side) noexcept
{
    const TSideAxes& axes = SideAxes[static_cast<std::size_t>(side >= 0 && side < SideCount ? side : 5)];
    TDbl3D D{0, 0, 0};
    D[axes.depthAxis] = -axes.depthSign;
    return NormalizeDbl3D(D);
}

std::size_t TotalFaceCount(const TOBJStates& model) noexcept
{
    std::size_t total = 0;
    for (const TOBJState& object : model.CS)
        total += ValidFaceCount(object);
    return total;
}

TDepthNormals ComputeDepthNormals(const TOBJStates& model, TDbl3D D)
{
    const std::vector<std::size_t> offsets = FaceOffsets(model);
    TDepthNormals normals(offsets.back());
    for (std::size_t i = 0; i < model.CS.size(); ++i) {
        const TOBJState& object = model.CS[i];
        const std::size_t g0 = offsets[i];
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, offsets[i + 1] - g0, 4096),
                          [&](const tbb::blocked_range<std::size_t>& r) {
                              for (std::size_t k = r.begin(); k != r.end(); ++k)
                                  normals[g0 + k] = DotDbl3D(D, object.f[k].np);
                          });
    }
    return normals;
}

TDbl3D ToDepthSpace(double AngleX, double AngleZ, double Scale, double Half, TDbl3D p) noexcept
{
    return TDepthTransform(AngleX, AngleZ, Scale, Half)(p);
}

void TDepthMap::Reset(int half)
{
    Clear();
    if (half < 1)
        return;
    const int W = 2 * half - 1;
    const std::size_t cells = static_cast<std::size_t>(W) * static_cast<std::size_t>(W);
    depth_ = std::make_unique_for_overwrite<double[]>(cells);
    face_ = std::make_unique_for_overwrite<std::int32_t[]>(cells);
    PreferLargePages(depth_.get(), cells * sizeof(double));
    PreferLargePages(face_.get(), cells * sizeof(std::int32_t));
    half_ = half;
    width_ = W;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, cells, 1 << 16), [&](const tbb::blocked_range<std::size_t>& r) {
        std::fill(depth_.get() + r.begin(), depth_.get() + r.end(), EmptyDepth);
        std::fill(face_.get() + r.begin(), face_.get() + r.end(), NoFace);
    });
}

void TDepthMap::Clear() noexcept
{
    depth_.reset();
    face_.reset();
    half_ = 0;
    width_ = 0;
}

float StageUnits(float base, int i, std::size_t k, std::size_t c) noexcept
{
    return static_cast<float>(base + (i + static_cast<double>(k + 1) / static_cast<double>(c)) * 100);
}

float StageEndUnits(float base, std::size_t count) noexcept
{
    return static_cast<float>(base + static_cast<double>(count) * 100);
}

TDepthMap BuildDepthMap(const TOBJStates& model, const TDepthNormals& normals, double AngleX, double AngleZ,
                        double Scale, int Half)
{
    TDepthMap map;
    BuildDepthMapImpl(model, normals, AngleX, AngleZ, Scale, Half, map, nullptr);
    return map;
}

bool BuildDepthMap(const TOBJStates& model, const TDepthNormals& normals, double AngleX, double AngleZ, double Scale,
                   int Half, TDepthMap& map, IStageControl& control)
{
    return BuildDepthMapImpl(model, normals, AngleX, AngleZ, Scale, Half, map, &control);
}

TUVSetup UVTriangleSetup(const T3Dbl2D& t, const TUVProf& prof, int N) noexcept
{
    TUVSetup s = NoUVSetup;
    double X[3], Y[3];
    const double n1 = static_cast<double>(N) - 1;
    for (int m = 0; m < 3; ++m) {
        X[m] = ((t[static_cast<std::size_t>(m)].u - 0.5) * prof.ScaleX - prof.OffsetX + 0.5) * n1;
        Y[m] = ((t[static_cast<std::size_t>(m)].v - 0.5) * prof.ScaleY - prof.OffsetY + 0.5) * n1;
    }
    s.x0 = X[0];
    s.y0 = Y[0];
    s.dx1 = X[1] - s.x0;
    s.dy1 = Y[1] - s.y0;
    s.dx2 = X[2] - s.x0;
    s.dy2 = Y[2] - s.y0;
    s.det = s.dx1 * s.dy2 - s.dx2 * s.dy1;
    // Texel coordinates far outside int, or a face wrapping the texture more than
    // MaxUVRepeats times, would overflow the bounds or walk for ever: such a face is skipped.
    constexpr double Far = 1 << 30;
    for (int m = 0; m < 3; ++m)
        if (!(std::abs(X[m]) < Far && std::abs(Y[m]) < Far))
            return s;
    if (N < 1 || !(s.det != 0) || !std::isfinite(s.det))
        return s;
    s.xmin = SafeTexelBound(std::min({X[0], X[1], X[2]}), -1);
    s.xmax = SafeTexelBound(std::max({X[0], X[1], X[2]}), +1);
    s.ymin = SafeTexelBound(std::min({Y[0], Y[1], Y[2]}), -1);
    s.ymax = SafeTexelBound(std::max({Y[0], Y[1], Y[2]}), +1);
    const long long span = static_cast<long long>(MaxUVRepeats) * N + 3;
    s.Walks = static_cast<long long>(s.xmax) - s.xmin <= span && static_cast<long long>(s.ymax) - s.ymin <= span;
    return s;
}

void BinByWrappedRows(TRowBands& bands, const TRowSpan* spans, std::size_t count, int N)
{
    bands.Bin(count, [&](std::size_t k, auto&& add) {
        const TRowSpan span = spans[k];
        if (span.first > span.last)
            return;
        if (static_cast<long long>(span.last) - span.first + 1 >= N) {
            add(0, N - 1);
            return;
        }
        const int a = WrapTexel(span.first, N);
        const int b = WrapTexel(span.last, N);
        if (a <= b) {
            add(a, b);
        } else {
            add(a, N - 1);
            add(0, b);
        }
    });
}

void BinByWrappedRows(TRowBands& bands, const std::vector<TUVSetup>& setups, int N)
{
    std::vector<TRowSpan> spans;
    spans.reserve(setups.size());
    for (const TUVSetup& s : setups)
        spans.push_back(RowsOf(s));
    BinByWrappedRows(bands, spans.data(), spans.size(), N);
}

TRowBands::TRowBands(int rows)
    : rows_(rows > 0 ? rows : 0), bandHeight_(std::max(1, (rows_ + 255) / 256)),
      bandCount_((rows_ + bandHeight_ - 1) / bandHeight_)
{
}

void TRowBands::ParallelBands(const void* context, void (*band)(const void*, int))
{
    tbb::parallel_for(tbb::blocked_range<int>(0, bandCount_, 1), [&](const tbb::blocked_range<int>& r) {
        for (int b = r.begin(); b != r.end(); ++b)
            band(context, b);
    });
}

void TRowBands::ParallelFor(std::size_t count, const void* context, void (*body)(const void*, std::size_t))
{
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, 1), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t i = r.begin(); i != r.end(); ++i)
            body(context, i);
    });
}

void TTxShadowMap::Reset(int n, double value)
{
    n_ = n > 0 ? n : 0;
    const std::size_t count = static_cast<std::size_t>(n_) * static_cast<std::size_t>(n_);
    data_ = std::make_unique_for_overwrite<double[]>(count);
    PreferLargePages(data_.get(), count * sizeof(double));
    FillTexelMap(*this, value);
}

void TTxShadowMap::swap(TTxShadowMap& other) noexcept
{
    std::swap(n_, other.n_);
    std::swap(data_, other.data_);
}

TTxShadowMap NewTexelMap(int n)
{
    return TTxShadowMap(n);
}

void FillTexelMap(TTxShadowMap& map, double value)
{
    const int N = map.N();
    tbb::parallel_for(tbb::blocked_range<int>(0, N, 16), [&](const tbb::blocked_range<int>& r) {
        for (int y = r.begin(); y != r.end(); ++y)
            std::fill(map.Row(y), map.Row(y) + N, value);
    });
}

void FreeTexelMap(TTxShadowMap& map) noexcept
{
    TTxShadowMap().swap(map);
}

TTxShadowMaps NewTexelMaps(int count, int n)
{
    TTxShadowMaps maps;
    maps.reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        maps.emplace_back(n);
    return maps;
}

void FillTexelMaps(TTxShadowMaps& maps, double value)
{
    for (TTxShadowMap& map : maps)
        FillTexelMap(map, value);
}

void FreeTexelMaps(TTxShadowMaps& maps) noexcept
{
    maps.clear();
    maps.shrink_to_fit();
}

void SmoothTexelMap(TTxShadowMap& map, double fill)
{
    const int N = map.N();
    if (N == 0)
        return;
    // wrapped[k + 2] is texel k taken modulo N, for k from -2 to N + 1.
    std::vector<int> wrapped(static_cast<std::size_t>(N) + 4);
    for (int k = -2; k <= N + 1; ++k)
        wrapped[static_cast<std::size_t>(k + 2)] = WrapTexel(k, N);
    static constexpr double K[5] = {1, 2, 4, 2, 1};
    // Every texel of the second map is written below, so it is not filled with fill first.
    auto data = std::make_unique_for_overwrite<double[]>(static_cast<std::size_t>(N) * N);
    PreferLargePages(data.get(), static_cast<std::size_t>(N) * N * sizeof(double));
    const TTxShadowMap& src = map;
    tbb::parallel_for(tbb::blocked_range<int>(0, N, 4), [&](const tbb::blocked_range<int>& rows) {
        for (int y = rows.begin(); y != rows.end(); ++y) {
            double* dst = data.get() + static_cast<std::size_t>(y) * N;
            for (int x = 0; x < N; ++x) {
                const int r = src(x, y) == UnsetTexel ? 1 : 2;
                double sum = 0, total = 0;
                for (int a = -r; a <= r; ++a) {
                    const int col = wrapped[static_cast<std::size_t>(x + a + 2)];
                    for (int b = -r; b <= r; ++b) {
                        const double v = src.Row(wrapped[static_cast<std::size_t>(y + b + 2)])[col];
                        if (v != UnsetTexel) {
                            const double w = K[a + 2] * K[b + 2];
                            sum += v * w;
                            total += w;
                        }
                    }
                }
                dst[x] = total != 0 ? sum / total : fill;
            }
        }
    });
    tbb::parallel_for(tbb::blocked_range<int>(0, N, 16), [&](const tbb::blocked_range<int>& rows) {
        for (int y = rows.begin(); y != rows.end(); ++y)
            std::copy_n(data.get() + static_cast<std::size_t>(y) * N, N, map.Row(y));
    });
}

void ComputeObjectVisibility(const TOBJStates& model, std::size_t j, const TDepthNormals& normals,
                             const TDepthMap& depthMap, double AngleX, double AngleZ, double Scale, int Half,
                             TTxShadowMap& map)
{
    const int N = map.N();
    if (j >= model.CS.size() || N == 0)
        return;
    const TOBJState& object = model.CS[j];
    std::size_t g0 = 0;
    for (std::size_t i = 0; i < j; ++i)
        g0 += ValidFaceCount(model.CS[i]);
    const std::size_t c = ValidFaceCount(object);
    const int W = depthMap.Width();
    const int limit = 2 * Half - 2;
    const TDepthTransform toDepth(AngleX, AngleZ, Scale, Half);

    const auto spans = std::make_unique_for_overwrite<TRowSpan[]>(c);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, c, 1024), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t k = r.begin(); k != r.end(); ++k) {
            const std::size_t g = g0 + k;
            spans[k] = g < normals.size() && normals[g] >= 0 ? RowsOf(UVTriangleSetup(object.f[k].t, object.UVProf, N)) : NoRows;
        }
    });
    // A map that does not match the view (or none) leaves the faces' texels unwritten.
    const bool mapUsable = W > 0 && W == 2 * Half - 1;
    TRowBands bands(N);
    BinByWrappedRows(bands, spans.get(), c, N);
    bands.RunBatch(c, [&](int, int rowBegin, int rowEnd, std::size_t k) {
        if (!mapUsable)
            return true;
        const TObjFace& face = object.f[k];
        const TUVSetup uv = UVTriangleSetup(face.t, object.UVProf, N);
        const TDbl3D V0 = toDepth(face.v[0]);
        const TDbl3D V1 = toDepth(face.v[1]);
        const TDbl3D V2 = toDepth(face.v[2]);
        const auto g = static_cast<std::int32_t>(g0 + k);
        WalkTexels(uv, N, rowBegin, rowEnd, [&](int tx, int ty, double w0, double w1, double w2) {
            const double px = w0 * V0.x + w1 * V1.x + w2 * V2.x;
            const double py = w0 * V0.y + w1 * V1.y + w2 * V2.y;
            const double pz = w0 * V0.z + w1 * V1.z + w2 * V2.z;
            const int ix = ClampIndex(std::round(px), limit);
            const int iy = ClampIndex(std::round(py), limit);
            const double depth = depthMap.Depth(ix, iy);
            const bool visible = depthMap.Face(ix, iy) == g || depth == EmptyDepth || pz - depth + VisibilityTolerance >= 0;
            map(tx, ty) = visible ? 1.0 : 0.0;
        });
        return true;
    });
    SmoothTexelMap(map, 0);
}

void ComputeVisibility(const TOBJStates& model, const TDepthNormals& normals, const TDepthMap& depthMap,
                       double AngleX, double AngleZ, double Scale, int Half, TTxShadowMaps& maps)
{
    for (std::size_t j = 0; j < model.CS.size() && j < maps.size(); ++j)
        ComputeObjectVisibility(model, j, normals, depthMap, AngleX, AngleZ, Scale, Half, maps[j]);
}

} // namespace velura
