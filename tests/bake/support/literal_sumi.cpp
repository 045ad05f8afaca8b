// The Aging Metal effect step by step, as the rules read.
#include "literal_sumi.h"

#include "literal_texel_map.h"
#include "literal_texel_walk.h"

#include "imaging/bitmap_ops.h"
#include "platform/canvas.h"

#include <algorithm>
#include <cmath>

namespace velura::test {

namespace {

// Darkens creases, brightens ridges and shades the surface around them, writing the result to the
// shadow layer. Every face edge first gets a value: 0 for smooth, negative for a crease, positive
// for a ridge or open border. Faces joined by smooth edges then share a region label, and within
// each region the distance from the drawn edges is measured ring by ring. LiteralSumiShade runs
// these steps in that order, turns distance into grey, draws the edge lines over it and converts
// the grey into black or white with alpha. Each step relies on the labels, edge values or map left
// by the one before.
int Next(int k) { return (k + 1) % 3; }

// Two coinciding corners are enough. Three distinct corners on one straight line do not count as
// degenerate.
bool Degenerate(const TObjFace& f)
{
    return SameDbl3D(f.v[0], f.v[1]) || SameDbl3D(f.v[1], f.v[2]) || SameDbl3D(f.v[2], f.v[0]);
}

// Takes the smaller of the stated count and the stored faces, so an overstated c cannot read past
// the vector.
int Faces(const TOBJState& o) { return std::min<int>(o.c, static_cast<int>(o.f.size())); }

// Wraps instead of saturating: 300 becomes 44 and -1 becomes 255.
std::uint8_t Low(double x)
{
    const double r = std::round(x);
    return static_cast<std::uint8_t>(static_cast<std::int64_t>(r) & 0xFF);
}

} // namespace

// Compares the face of normal n with all faces that run its edge A to B the other way round, as
// neighbours with the same winding do. One crease outweighs any number of ridges, and one ridge
// any number of smooth neighbours. The sharpest neighbour, with the smallest cosine, sets the
// strength: at SumiEdge 0.5 a right angle gives -1 as a crease and 1 as a ridge.
float LiteralSumiEdgeValue(const TOBJStates& model, TDbl3D A, TDbl3D B, TDbl3D n, float SumiEdge)
{
    int countConvex = 0, countConcave = 0, countSmooth = 0;
    double minConvex = SumiEdge, minConcave = SumiEdge;
    const TDbl3D dir = NormalizeDbl3D(SubDbl3D(B, A));
    for (const TOBJState& object : model.CS)
        for (int j = 0; j < Faces(object); ++j) {
            const TObjFace& g = object.f[static_cast<std::size_t>(j)];
            if (Degenerate(g))
                continue;
            for (int k = 0; k < 3; ++k) {
                if (!(SameDbl3D(B, g.v[static_cast<std::size_t>(k)]) && SameDbl3D(A, g.v[static_cast<std::size_t>(Next(k))])))
                    continue;
                const double x = DotDbl3D(n, g.np);
                if (x < SumiEdge) {
                    // The cross product of the normals runs along the edge at a ridge and against
                    // it at a crease. On a cube, the top normal +z and side normal +x give +y, the
                    // direction of their shared edge in the top face.
                    const TDbl3D c = NormalizeDbl3D(CrossDbl3D(n, g.np));
                    if (SameDbl3D(c, dir)) {
                        countConvex += 1;
                        minConvex = x < minConvex ? x : minConvex;
                    } else {
                        countConcave += 1;
                        minConcave = x < minConcave ? x : minConcave;
                    }
                } else {
                    countSmooth += 1;
                }
            }
        }
    // No neighbour at all means an open border, which is treated like a full ridge.
    if (countConvex + countConcave + countSmooth == 0)
        return 1;
    // A threshold of 0 keeps sharp edges finite: creases -1.5, ridges 1.
    if (countConcave > 0)
        return SumiEdge == 0 ? -1.5f : static_cast<float>(-(1 - 0.5 / SumiEdge * minConcave));
    if (countConvex > 0)
        return SumiEdge == 0 ? 1.0f : static_cast<float>(std::min(1 - 0.5 / SumiEdge * minConvex, 1.0));
    return 0;
}

TSumi LiteralSumiClassifyEdges(const TOBJStates& model, float SumiEdge)
{
    TSumi sumi;
    for (const TOBJState& object : model.CS) {
        std::vector<TSumiFace> faces(static_cast<std::size_t>(Faces(object)));
        for (std::size_t j = 0; j < faces.size(); ++j) {
            const TObjFace& f = object.f[j];
            if (Degenerate(f)) {
                // -2 marks a degenerate face and -1 one still waiting for a label. The zero edge
                // values keep lines from being drawn for degenerate faces.
                faces[j].Region = -2;
                faces[j].EdgeValue = {0, 0, 0};
                continue;
            }
            faces[j].Region = -1;
            for (int k = 0; k < 3; ++k)
                faces[j].EdgeValue[static_cast<std::size_t>(k)] = LiteralSumiEdgeValue(
                    model, f.v[static_cast<std::size_t>(k)], f.v[static_cast<std::size_t>(Next(k))], f.np, SumiEdge);
        }
        sumi.push_back(faces);
    }
    return sumi;
}

// Joins faces across edges of value 0 and renumbers the regions by first appearance. A single pass
// over the faces is enough, because meeting a face that already has a label renames its whole
// region at once. Returns one past the last label handed out.
std::int32_t LiteralSumiLabelRegions(const TOBJStates& model, TSumi& sumi)
{
    // Every face of the model in order, with its object's face.
    std::vector<std::pair<const TObjFace*, TSumiFace*>> all;
    std::vector<bool> degenerate; // of every face, tested once rather than per smooth edge
    for (std::size_t i = 0; i < model.CS.size(); ++i)
        for (int j = 0; j < Faces(model.CS[i]); ++j) {
            all.emplace_back(&model.CS[i].f[static_cast<std::size_t>(j)], &sumi[i][static_cast<std::size_t>(j)]);
            degenerate.push_back(Degenerate(model.CS[i].f[static_cast<std::size_t>(j)]));
        }
    auto setAll = [&](std::int32_t from, std::int32_t to) {
        for (auto& [g, s] : all)
            if (s->Region == from)
                s->Region = to;
    };
    std::int32_t counter = 0;
    for (auto& [f, sf] : all) {
        if (sf->Region == -2)
            continue;
        if (sf->Region == -1)
            sf->Region = counter++;
        const std::int32_t R = sf->Region;
        for (int k = 0; k < 3; ++k) {
            if (sf->EdgeValue[static_cast<std::size_t>(k)] != 0)
                continue;
            for (std::size_t gi = 0; gi < all.size(); ++gi) {
                const TObjFace* g = all[gi].first;
                TSumiFace* sg = all[gi].second;
                // Skipping degenerate neighbours keeps their -2 from being merged into a real
                // region.
                if (degenerate[gi])
                    continue;
                for (int m = 0; m < 3; ++m)
                    if (SameDbl3D(g->v[static_cast<std::size_t>(m)], f->v[static_cast<std::size_t>(Next(k))])
                        && SameDbl3D(g->v[static_cast<std::size_t>(Next(m))], f->v[static_cast<std::size_t>(k)])) {
                        // An unlabelled face is set alone; renaming -1 through setAll would pull
                        // every waiting face into this region.
                        if (sg->Region == -1)
                            sg->Region = R;
                        else
                            setAll(sg->Region, R);
                    }
            }
        }
    }
    // Merging leaves gaps, so labels are first moved above M, where a new number cannot equal an
    // old one still in use, and then brought down from 0. Labels 0, 2, 2, -2 have M 2, become 3,
    // 4, 4, 5 and end as 0, 1, 1, 2. Degenerate faces thus get a label of their own.
    std::int32_t M = 0;
    for (auto& [f, s] : all)
        M = std::max(M, s->Region);
    counter = M;
    for (auto& [f, s] : all)
        if (s->Region <= M) {
            counter += 1;
            setAll(s->Region, counter);
        }
    counter = 0;
    for (auto& [f, s] : all)
        if (s->Region > M) {
            setAll(s->Region, counter);
            counter += 1;
        }
    return counter;
}

// Resets the map to -2 and sets 0 along each edge whose value is not 0. These zeros are the seeds
// from which LiteralSumiDistance grows its rings.
void LiteralSumiDrawEdgeLines(const TOBJState& object, const std::vector<TSumiFace>& sumiObject, int N,
                              std::vector<double>& Dm)
{
    std::fill(Dm.begin(), Dm.end(), -2.0);
    for (int j = 0; j < Faces(object); ++j) {
        const TObjFace& f = object.f[static_cast<std::size_t>(j)];
        for (int k = 0; k < 3; ++k) {
            if (sumiObject[static_cast<std::size_t>(j)].EdgeValue[static_cast<std::size_t>(k)] == 0)
                continue;
            const TDbl2D a = f.t[static_cast<std::size_t>(k)], b = f.t[static_cast<std::size_t>(Next(k))];
            // Scaling by N - 1 puts coordinate 1 on the last texel: with N 16, 0.5 becomes 7.5 and
            // rounds to 8.
            const long x1 = std::lround(a.u * (N - 1)), y1 = std::lround(a.v * (N - 1));
            const long x2 = std::lround(b.u * (N - 1)), y2 = std::lround(b.v * (N - 1));
            const long dx = std::labs(x2 - x1), dy = std::labs(y2 - y1);
            const long sx = x2 >= x1 ? 1 : -1, sy = y2 >= y1 ? 1 : -1;
            long x = x1, y = y1;
            auto plot = [&] {
                // Points outside the map are dropped while the walk goes on, so a line that leaves
                // the map can come back in.
                if (x >= 0 && x < N && y >= 0 && y < N)
                    Dm[static_cast<std::size_t>(x * N + y)] = 0;
            };
            if (dx >= dy) {
                // Integer line stepping along the longer axis, with e deciding when the shorter
                // one moves. From (0, 0) to (4, 2) it plots (0, 0), (1, 1), (2, 1), (3, 2), (4,
                // 2). An edge that shrinks to one texel still plots that texel.
                long e = 2 * dy - dx;
                for (long i = 0; i <= dx; ++i) {
                    plot();
                    if (e >= 0) {
                        y += sy;
                        e -= 2 * dx;
                    }
                    e += 2 * dy;
                    x += sx;
                }
            } else {
                long e = 2 * dx - dy;
                for (long i = 0; i <= dy; ++i) {
                    plot();
                    if (e >= 0) {
                        x += sx;
                        e -= 2 * dy;
                    }
                    e += 2 * dx;
                    y += sy;
                }
            }
        }
    }
}

// Grows rings from the edge lines into each region and scales them so that the deepest ring is
// 0.5. A region no ring can enter has b 0 and keeps its -2. With three rings the values 1, 2 and 3
// are divided by 6, giving 1/6, 1/3 and 1/2.
void LiteralSumiDistance(std::int32_t K, const TOBJState& object, const std::vector<TSumiFace>& sumiObject, int N,
                         std::vector<double>& Dm)
{
    auto at = [&](int x, int y) -> double& { return Dm[static_cast<std::size_t>(LiteralWrap(x, N) * N + LiteralWrap(y, N))]; };
    auto walkRegion = [&](std::int32_t r, auto&& visit) {
        for (int j = 0; j < Faces(object); ++j)
            if (sumiObject[static_cast<std::size_t>(j)].Region == r)
                LiteralTexelWalk(object.f[static_cast<std::size_t>(j)].t, object.UVProf, N,
                                 [&](int tx, int ty, double, double, double) { visit(tx, ty); });
    };
    for (std::int32_t r = 0; r <= K; ++r) {
        int b = 0;
        for (int j = 0;; ++j) {
            bool changed = false;
            walkRegion(r, [&](int x, int y) {
                // Only untouched texels are filled. As the new value j + 1 differs from the j
                // being searched for, a texel set in this round cannot spread further until the
                // next.
                if (at(x, y) != -2.0)
                    return;
                for (int a = -1; a <= 1; ++a)
                    for (int c = -1; c <= 1; ++c)
                        if ((a != 0 || c != 0) && at(x + a, y + c) == j) {
                            at(x, y) = j + 1;
                            changed = true;
                            return;
                        }
            });
            if (!changed) {
                b = j;
                break;
            }
            // Caps the growth at N / 2 + 1 rings, and b matches the highest value written.
            if (j == N / 2) {
                b = N / 2 + 1;
                break;
            }
        }
        if (b > 0)
            walkRegion(r, [&](int x, int y) {
                // Line texels stay 0. Scaled values are at most 0.5, so a texel visited again
                // through another face is not divided twice.
                if (at(x, y) > 0.5)
                    at(x, y) = at(x, y) / (2 * b);
            });
    }
}

// Works object by object in the layer itself: distance shading, then lines, then conversion to
// alpha. The edge values and labels are computed once for the whole model beforehand, since
// neighbours may belong to different objects.
void LiteralSumiShade(const TOBJStates& model, const TSumiSettings& s, int N, std::vector<TTxClass>& textures,
                      int stopAtObject, int stopAtFace)
{
    TSumi sumi = LiteralSumiClassifyEdges(model, s.SumiEdge);
    const std::int32_t K = LiteralSumiLabelRegions(model, sumi);
    std::vector<double> Dm(static_cast<std::size_t>(N) * N), Mm(Dm.size());
    for (std::size_t i = 0; i < model.CS.size() && i < textures.size(); ++i) {
        const TOBJState& object = model.CS[i];
        textures[i].Tx[ShadowLayer].isVisible = true;
        LiteralSumiDrawEdgeLines(object, sumi[i], N, Dm);
        LiteralSumiDistance(K, object, sumi[i], N, Dm);
        LiteralSmooth(Dm, N, 1);
        Bitmap& L6 = textures[i].WritableLayer(ShadowLayer);
        L6.SetSize(N, N);
        for (int x = 0; x < N; ++x)
            for (int y = 0; y < N; ++y) {
                const double d = Dm[static_cast<std::size_t>(x * N + y)];
                int h = 127;
                const double half = static_cast<double>(s.SumiArea) / 2;
                // Darkening fades with the square of the distance. With SumiArea 0.5 and
                // SumiStrength 1, d 0 gives 0, d 0.125 gives 127 - 32 = 95, and from d 0.25 on the
                // grey stays at the neutral 127.
                if (d < 0.5 && d < half) {
                    const double t = (half - d) / half;
                    h = 127 - static_cast<int>(std::round(static_cast<double>(s.SumiStrength) * 127 * t * t));
                }
                const auto g = static_cast<std::uint8_t>(h & 0xFF);
                L6.SetPixel(x, y, MakeColor(g, g, g, 255));
            }
        // The canvas draws straight onto the layer's pixels, so SetSize and the shading must come
        // before it.
        Canvas canvas(CanvasPixels{L6.Row(0), N, N});
        for (int j = 0; j < Faces(object); ++j)
            for (int k = 0; k < 3; ++k) {
                const double e = sumi[i][static_cast<std::size_t>(j)].EdgeValue[static_cast<std::size_t>(k)];
                std::uint8_t grey;
                // Ridges scale from black towards white with e. For creases, SumiBlack 1 cancels
                // e, leaving 127 less SumiStrength times 127 for all of them.
                if (e > 0)
                    grey = Low(static_cast<double>(s.SumiWhite) * 255 * e);
                else if (e < 0)
                    grey = Low(127 - static_cast<double>(s.SumiStrength) * 127
                                         * ((1 - static_cast<double>(s.SumiBlack)) * 2 * e - static_cast<double>(s.SumiBlack) + 2));
                else
                    continue;
                const TObjFace& f = object.f[static_cast<std::size_t>(j)];
                const TDbl2D a = f.t[static_cast<std::size_t>(k)], b = f.t[static_cast<std::size_t>(Next(k))];
                canvas.DrawLine({static_cast<float>(a.u * (N - 1)), static_cast<float>(a.v * (N - 1))},
                                {static_cast<float>(b.u * (N - 1)), static_cast<float>(b.v * (N - 1))}, s.SumiLine,
                                MakeColor(grey, grey, grey, 255));
            }
        // Reads the grey back as a signed value around 127: 0 becomes -1, 127 becomes 0 and 255
        // slightly more than 1. One channel is enough because all three are equal.
        for (int x = 0; x < N; ++x)
            for (int y = 0; y < N; ++y)
                Dm[static_cast<std::size_t>(x * N + y)] = (static_cast<double>((L6.Pixel(x, y) >> 16) & 0xFF) - 127) / 127;
        std::fill(Mm.begin(), Mm.end(), -2.0);
        for (int j = 0; j < Faces(object); ++j) {
            // Stopping here leaves this object's layer as opaque grey with its lines, before the
            // conversion to alpha, and later objects untouched.
            if (static_cast<int>(i) == stopAtObject && j >= stopAtFace)
                return;
            LiteralTexelWalk(object.f[static_cast<std::size_t>(j)].t, object.UVProf, N,
                             [&](int tx, int ty, double, double, double) { Mm[static_cast<std::size_t>(tx * N + ty)] = 0; });
        }
        LiteralSmooth(Mm, N, 1);
        for (int x = 0; x < N; ++x)
            for (int y = 0; y < N; ++y) {
                const std::size_t t = static_cast<std::size_t>(x * N + y);
                // The mask is 0 where a face covers the texel; where it is not 0 after smoothing,
                // the texel becomes fully transparent.
                if (Mm[t] != 0) {
                    L6.SetPixel(x, y, MakeColor(255, 255, 255, 0));
                    continue;
                }
                const double v = Dm[t];
                // The sign picks white or black and the size becomes the alpha: grey 95 turns into
                // black with alpha 64, and neutral 127 into alpha 0. The cap is needed because
                // grey 255 would give 257.
                const std::uint8_t c = v >= 0 ? 255 : 0;
                const auto a = static_cast<std::uint8_t>(std::min<long>(std::lround(std::fabs(v) * 255), 255));
                L6.SetPixel(x, y, MakeColor(c, c, c, a));
            }
    }
}

} // namespace velura::test
