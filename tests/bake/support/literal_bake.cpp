// The oracle: every loop as the rules state it, nothing shared with the engine but the
// source sampling and the bitmap operations (tested on their own).
#include "literal_bake.h"

#include "imaging/bitmap_ops.h"

#include <cmath>

namespace velura::test {

// Computes a projection bake on one thread as a reference result. LiteralProjectionBake drives the
// work: unless the bake type is 1, it takes the face normals along the view, builds a depth map
// from them, and turns that into one smoothed visibility map per object. It then walks the texels
// of each face again and paints those that pass from the source. The stages share a running face
// number across all objects, so they must visit objects and faces in the same order.
std::vector<double> LiteralDepthNormals(const TOBJStates& model, TDbl3D D)
{
    std::vector<double> normals;
    for (const TOBJState& object : model.CS)
        for (int k = 0; k < object.c; ++k)
            normals.push_back(DotDbl3D(D, object.f[static_cast<std::size_t>(k)].np));
    return normals;
}

// Turns the point about z by angleZ, then about x by angleX, and moves the result into cell units.
// The order matters, as the second turn uses the y of the first. The model origin lands on half -
// 1, the middle cell. With scale = half = 4 and no rotation, x = -1 gives -1 and x = 1 gives 7,
// one cell beyond each end of the map 0..6.
TDbl3D LiteralToDepthSpace(double angleX, double angleZ, double scale, double half, TDbl3D p)
{
    const double x1 = p.x * std::cos(angleZ) - p.y * std::sin(angleZ);
    const double y1 = p.x * std::sin(angleZ) + p.y * std::cos(angleZ);
    const double z1 = p.z;
    const double y2 = y1 * std::cos(angleX) - z1 * std::sin(angleX);
    const double z2 = y1 * std::sin(angleX) + z1 * std::cos(angleX);
    return {x1 * scale + half - 1, y2 * scale + half - 1, z2 * scale + half - 1};
}

LiteralDepthMap LiteralBuildDepthMap(const TOBJStates& model, const std::vector<double>& normals, double angleX,
                                     double angleZ, double scale, int half)
{
    LiteralDepthMap map;
    map.W = 2 * half - 1;
    const int limit = 2 * half - 2;
    map.cells.assign(static_cast<std::size_t>(map.W) * map.W, LiteralCell{});
    int g = -1;
    for (const TOBJState& object : model.CS)
        for (int k = 0; k < object.c; ++k) {
            // Counted before any skip, so skipped faces still use up a number and the stored Face
            // agrees with the numbering in LiteralVisibility.
            g = g + 1;
            if (normals[static_cast<std::size_t>(g)] < 0)
                continue;
            const TObjFace& face = object.f[static_cast<std::size_t>(k)];
            const TDbl3D V0 = LiteralToDepthSpace(angleX, angleZ, scale, half, face.v[0]);
            const TDbl3D V1 = LiteralToDepthSpace(angleX, angleZ, scale, half, face.v[1]);
            const TDbl3D V2 = LiteralToDepthSpace(angleX, angleZ, scale, half, face.v[2]);
            // The cast truncates toward zero, and the extra cell on each side makes up for it. The
            // bounds may be too wide but not too narrow; the inside test below decides.
            int xmin = static_cast<int>(std::fmin(std::fmin(V0.x, V1.x), V2.x)) - 1;
            int xmax = static_cast<int>(std::fmax(std::fmax(V0.x, V1.x), V2.x)) + 1;
            int ymin = static_cast<int>(std::fmin(std::fmin(V0.y, V1.y), V2.y)) - 1;
            int ymax = static_cast<int>(std::fmax(std::fmax(V0.y, V1.y), V2.y)) + 1;
            // Vertices can fall outside the map, so the bounds are cut to 0..limit to keep the
            // cell index valid.
            if (xmin < 0)
                xmin = 0;
            if (ymin < 0)
                ymin = 0;
            if (xmax > limit)
                xmax = limit;
            if (ymax > limit)
                ymax = limit;
            const TDbl3D e1{V1.x - V0.x, V1.y - V0.y, V1.z - V0.z};
            const TDbl3D e2{V2.x - V0.x, V2.y - V0.y, V2.z - V0.z};
            const double det = e1.x * e2.y - e2.x * e1.y;
            // The projected triangle has no area, seen edge-on for example, and the divisions by
            // det below would fail. Only an exact zero is skipped.
            if (det == 0)
                continue;
            for (int y = ymin; y <= ymax; ++y)
                for (int x = xmin; x <= xmax; ++x) {
                    const double dx = x - V0.x;
                    const double dy = y - V0.y;
                    // Solves for the position along the two edges. With V0 at (0, 0), e1 = (4, 0)
                    // and e2 = (0, 4), det is 16, and cell (1, 2) gives s = 4 / 16 = 0.25 and t =
                    // 8 / 16 = 0.5, which is inside.
                    const double s = (dx * e2.y - dy * e2.x) / det;
                    const double t = (dy * e1.x - dx * e1.y) / det;
                    if (s >= 0 && t >= 0 && s + t <= 1) {
                        const double z = V0.z + s * e1.z + t * e2.z;
                        LiteralCell& cell = map.cells[static_cast<std::size_t>(x + y * map.W)];
                        // The greatest z wins. On a tie the earlier face keeps the cell, so face
                        // order affects the result.
                        if (z > cell.Depth) {
                            cell.Depth = z;
                            cell.Face = g;
                        }
                    }
                }
        }
    return map;
}

namespace {

// Brings an index into 0..N-1 by whole turns: with N = 4, -1 becomes 3 and 9 becomes 1. N must be
// positive, or the loops do not end.
int Wrap(int a, int N)
{
    while (a < 0)
        a += N;
    while (a >= N)
        a -= N;
    return a;
}

} // namespace

void LiteralTexelWalk(const T3Dbl2D& t, const TUVProf& prof, int N,
                      const std::function<void(int, int, double, double, double)>& visit)
{
    double X[3], Y[3];
    for (int m = 0; m < 3; ++m) {
        // Scaling is about the texture centre 0.5, and the offset is subtracted afterwards. The
        // factor N - 1 puts 0 on the first texel and 1 on the last: with scale 1, offset 0 and N =
        // 5, u = 0.25 gives 1 and u = 1.5 gives 6, which later wraps to 1.
        X[m] = ((t[static_cast<std::size_t>(m)].u - 0.5) * prof.ScaleX - prof.OffsetX + 0.5) * (N - 1);
        Y[m] = ((t[static_cast<std::size_t>(m)].v - 0.5) * prof.ScaleY - prof.OffsetY + 0.5) * (N - 1);
    }
    const double x0 = X[0], y0 = Y[0];
    const double dx1 = X[1] - x0, dy1 = Y[1] - y0, dx2 = X[2] - x0, dy2 = Y[2] - y0;
    // These bounds are not clamped, because texels beyond the texture are wrapped rather than
    // dropped.
    const int xmin = static_cast<int>(std::fmin(std::fmin(X[0], X[1]), X[2])) - 1;
    const int xmax = static_cast<int>(std::fmax(std::fmax(X[0], X[1]), X[2])) + 1;
    const int ymin = static_cast<int>(std::fmin(std::fmin(Y[0], Y[1]), Y[2])) - 1;
    const int ymax = static_cast<int>(std::fmax(std::fmax(Y[0], Y[1]), Y[2])) + 1;
    const double det = dx1 * dy2 - dx2 * dy1;
    if (det == 0)
        return;
    for (int y = ymin; y <= ymax; ++y)
        for (int x = xmin; x <= xmax; ++x) {
            const double w1 = ((x - x0) * dy2 - (y - y0) * dx2) / det;
            const double w2 = ((y - y0) * dx1 - (x - x0) * dy1) / det;
            const double w0 = 1 - w1 - w2;
            // Edges count as inside, so neighbouring faces can both visit a texel. The weights
            // come from the unwrapped position; only the reported texel is wrapped.
            if (w1 >= 0 && w2 >= 0 && w1 + w2 <= 1)
                visit(Wrap(x, N), Wrap(y, N), w0, w1, w2);
        }
}

void LiteralSmooth(LiteralMap& map, int N, double fill)
{
    const double k[5] = {1, 2, 4, 2, 1};
    // Results go to a second map, so a texel already smoothed does not feed into its neighbours.
    LiteralMap second(static_cast<std::size_t>(N) * N, fill);
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j) {
            // -2 marks a texel no face has written. Such a texel looks only at its direct
            // neighbours, so visibility spreads one texel past the written area; a written one
            // uses the full 5 x 5 window.
            const int r = map[static_cast<std::size_t>(i * N + j)] == -2.0 ? 1 : 2;
            double sum = 0, total = 0;
            for (int a = -r; a <= r; ++a)
                for (int b = -r; b <= r; ++b) {
                    const double value = map[static_cast<std::size_t>(Wrap(i + a, N) * N + Wrap(j + b, N))];
                    // Unwritten texels add neither value nor weight. A 1 in the centre (weight 16)
                    // with a single written neighbour of 0 beside it (weight 8) gives 16 / 24,
                    // about 0.67.
                    if (value != -2.0) {
                        sum += value * (k[a + 2] * k[b + 2]);
                        total += k[a + 2] * k[b + 2];
                    }
                }
            // No written texel in reach leaves the fill value and avoids dividing by zero.
            if (total != 0)
                second[static_cast<std::size_t>(i * N + j)] = sum / total;
        }
    map = second;
}

std::vector<LiteralMap> LiteralVisibility(const TOBJStates& model, const std::vector<double>& normals,
                                          const LiteralDepthMap& depthMap, double angleX, double angleZ, double scale,
                                          int half, int N)
{
    const int W = 2 * half - 1;
    const int limit = 2 * half - 2;
    std::vector<LiteralMap> maps(model.CS.size(), LiteralMap(static_cast<std::size_t>(N) * N, -2.0));
    int g = -1;
    for (std::size_t j = 0; j < model.CS.size(); ++j) {
        const TOBJState& object = model.CS[j];
        for (int k = 0; k < object.c; ++k) {
            g = g + 1;
            // Texels of a skipped face stay at -2 unless another face writes them, so the
            // smoothing treats them as unwritten.
            if (normals[static_cast<std::size_t>(g)] < 0)
                continue;
            const TObjFace& face = object.f[static_cast<std::size_t>(k)];
            const TDbl3D V0 = LiteralToDepthSpace(angleX, angleZ, scale, half, face.v[0]);
            const TDbl3D V1 = LiteralToDepthSpace(angleX, angleZ, scale, half, face.v[1]);
            const TDbl3D V2 = LiteralToDepthSpace(angleX, angleZ, scale, half, face.v[2]);
            const int faceNumber = g;
            LiteralTexelWalk(face.t, object.UVProf, N, [&](int tx, int ty, double w0, double w1, double w2) {
                const double px = w0 * V0.x + w1 * V1.x + w2 * V2.x;
                const double py = w0 * V0.y + w1 * V1.y + w2 * V2.y;
                const double pz = w0 * V0.z + w1 * V1.z + w2 * V2.z;
                int ix = static_cast<int>(std::round(px));
                int iy = static_cast<int>(std::round(py));
                // Rounding can lead outside the map, so the cell is clamped to the nearest border
                // cell.
                ix = ix < 0 ? 0 : (ix > limit ? limit : ix);
                iy = iy < 0 ? 0 : (iy > limit ? limit : iy);
                const LiteralCell& cell = depthMap.cells[static_cast<std::size_t>(ix + iy * W)];
                // A texel is visible if its own face holds the cell, the cell is empty, or it lies
                // at most 0.1 behind the stored depth. Against a depth of 10, pz = 9.95 passes and
                // pz = 9.8 does not.
                const bool visible = cell.Face == faceNumber || cell.Depth == -65535.0 || pz - cell.Depth + 0.1 >= 0;
                maps[j][static_cast<std::size_t>(tx * N + ty)] = visible ? 1.0 : 0.0;
            });
        }
        // Runs after all faces of the object, since the window reaches across face borders.
        LiteralSmooth(maps[j], N, 0);
    }
    return maps;
}

void LiteralProjectionBake(const TOBJStates& model, const Bitmap& source, std::vector<TTxClass>& textures,
                           const TProjectionBakeSettings& settings)
{
    const int N = settings.TxWidth;
    const int side = settings.SoDir;
    const TSideAxes axes = settings.CurSideAxes;
    // Bake type 1 ignores visibility, so the maps keep 1 and no depth map is built.
    std::vector<LiteralMap> maps(model.CS.size(), LiteralMap(static_cast<std::size_t>(N) * N, 1.0));
    if (settings.BakeType != 1) {
        TDbl3D D{0, 0, 0};
        D[axes.depthAxis] = -axes.depthSign;
        D = NormalizeDbl3D(D);
        const TViewAngles angles = SideAngles(side);
        const std::vector<double> normals = LiteralDepthNormals(model, D);
        const LiteralDepthMap depthMap =
            LiteralBuildDepthMap(model, normals, angles.AngleX, angles.AngleZ, settings.dpWidth, settings.dpWidth);
        maps = LiteralVisibility(model, normals, depthMap, angles.AngleX, angles.AngleZ, settings.dpWidth,
                                 settings.dpWidth, N);
    }
    std::vector<TAlphaColor> working(static_cast<std::size_t>(N) * N);
    for (std::size_t i = 0; i < model.CS.size(); ++i) {
        const TOBJState& object = model.CS[i];
        TTxLayer& L = textures[i].Tx[static_cast<std::size_t>(side)];
        Bitmap& pixels = textures[i].WritableLayer(side);
        SetAlpha(pixels, 0);
        L.isVisible = true;
        // The buffer is shared by all objects, so it is emptied to keep one object's colours out
        // of the next.
        std::fill(working.begin(), working.end(), 0);
        for (int k = 0; k < object.c; ++k) {
            const TObjFace& face = object.f[static_cast<std::size_t>(k)];
            double sx[3], sy[3];
            for (int m = 0; m < 3; ++m) {
                // The source position comes from the unrotated model: two signed axes are picked
                // and the depth axis is dropped.
                sx[m] = face.v[static_cast<std::size_t>(m)][axes.uAxis] * axes.uSign;
                sy[m] = face.v[static_cast<std::size_t>(m)][axes.vAxis] * axes.vSign;
            }
            LiteralTexelWalk(face.t, object.UVProf, N, [&](int tx, int ty, double w0, double w1, double w2) {
                // The visibility map is indexed by x first, the colour buffer by y first. The 0.9
                // limit rejects texels whose smoothing mixed in much hidden area, such as the 0.67
                // above.
                if (settings.BakeType == 1 || maps[i][static_cast<std::size_t>(tx * N + ty)] > 0.9) {
                    const TAlphaColor colour = SampleSource(source, settings.Placement, w0 * sx[0] + w1 * sx[1] + w2 * sx[2],
                                                            w0 * sy[0] + w1 * sy[1] + w2 * sy[2]);
                    // A fully transparent sample leaves the colour an earlier face painted; any
                    // other sample replaces it.
                    if ((colour >> 24) != 0)
                        working[static_cast<std::size_t>(ty * N + tx)] = colour;
                }
            });
        }
        for (int y = 0; y < N; ++y)
            for (int x = 0; x < N; ++x)
                pixels.SetPixel(x, y, working[static_cast<std::size_t>(y * N + x)]);
        // Padding needs the finished layer, and the second pass works on the result of the first.
        EdgePadding(pixels);
        EdgePadding(pixels);
    }
}

} // namespace velura::test
