// The shadow bake as the rules read, every formula spelled out where it is used.
#include "literal_shadow_bake.h"

#include "literal_texel_walk.h"
#include "literal_visibility.h"

#include "bake/occlusion_random.h"

#include <algorithm>
#include <cmath>

namespace velura::test {

namespace {

// Bakes light and shadow into one grey image with alpha per object. The light direction gives the
// view angles of a depth map, from which self-shadow visibility and ambient occlusion are taken as
// factors per texel. The shading pass blends both by their percentages, keeps the lesser, and
// feeds it to the chosen lighting formula. The resulting darkness and highlight are folded into
// one grey and one alpha value, smoothed, and turned into bytes. Maps are stored by column until
// the final pixels, which are stored by row.
double Dot(TDbl3D a, TDbl3D b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// A vector of zero or undefined length gives the zero vector, so no division by zero reaches the
// lighting formulas.
TDbl3D Normalize(TDbl3D a)
{
    const double l = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    return l > 0 ? TDbl3D{a.x / l, a.y / l, a.z / l} : TDbl3D{0, 0, 0};
}

// max(x, 0), an undefined x as 0.
double Max0(double x)
{
    return x > 0 ? x : 0;
}

// d is the ambient and diffuse light, s the highlight. Neither is limited here; LiteralShadeTexels
// clamps them.
struct DS {
    double d, s;
};

// f is the light factor from shadow and occlusion. It scales the diffuse part in every model, but
// the highlight only in model 3. With Ka 0.9, Kd 0.3, Ks 0.1, Kp 0, f 1 and the normal facing the
// light, model 1 gives d 1.2 and s 0.1.
DS Lighting(const LiteralShadeSettings& k, double f, TDbl3D L, TDbl3D N, TDbl3D E, TDbl3D H)
{
    switch (k.LightingType) {
    case 1:
        return {k.Ka + f * k.Kd * Max0(Dot(L, N)), k.Ks * std::pow(Max0(Dot(N, H)), k.Kp)};
    case 2: {
        // Oren-Nayar diffuse shading with Kd as the roughness: Kd 0.3 gives A of about 0.893 and B
        // 0.225.
        const double s2 = k.Kd * k.Kd;
        const double A = 1 - 0.5 * s2 / (s2 + 0.33);
        const double B = 0.45 * s2 / (s2 + 0.09);
        const double cE = std::fabs(Dot(N, E));
        const double cL = std::fabs(Dot(N, L));
        const TDbl3D Et = Normalize({E.x - cE * N.x, E.y - cE * N.y, E.z - cE * N.z});
        const TDbl3D Lt = Normalize({L.x - cL * N.x, L.y - cL * N.y, L.z - cL * N.z});
        const double cosPhi = Max0(Dot(Et, Lt));
        const double tE = std::acos(cE);
        const double tL = std::acos(cL);
        const double alpha = tE > tL ? tE : tL;
        const double beta = tE > tL ? tL : tE;
        double g = cL * (A + B * cosPhi * std::sin(alpha) * std::tan(beta));
        // The negated test also catches an undefined g, which becomes 0.05.
        if (!(g > 0.05))
            g = 0.05;
        if (!(g < 0.95))
            g = 0.95;
        return {k.Ka + (1 - k.Ka) * f * g, k.Ks * std::pow(Max0(Dot(N, H)), k.Kp)};
    }
    case 3: {
        // Cook-Torrance highlight: D is the facet distribution, G the masking between facets, F
        // the Fresnel reflection for index n. A c of 0 takes D as 1 because the formula divides by
        // c. Seen head-on, with c and cl both 1, D is about 2.04 and F about 0.82.
        const double c = Dot(N, H);
        const double m = 0.35;
        const double D = c == 0 ? 1 : std::exp(-(1 - c * c) / (m * m * (c * c))) / (4 * (m * m) * (c * c * (c * c)));
        const double g1 = 2 * Dot(N, H) * Dot(N, L) / Dot(E, H);
        const double g2 = 2 * Dot(N, H) * Dot(N, E) / Dot(E, H);
        double G = g2 < g1 ? g2 : g1;
        if (!(G < 1))
            G = 1;
        const double n = 20;
        const double cl = Dot(L, H);
        const double gg = std::sqrt(n * n + cl * cl - 1);
        const double F = 0.5 * ((gg - cl) * (gg - cl)) / ((gg + cl) * (gg + cl)) *
                         (1 + ((cl * (gg + cl) - 1) * (cl * (gg + cl) - 1)) / ((cl * (gg - cl) + 1) * (cl * (gg - cl) + 1)));
        return {k.Ka + f * k.Kd * Max0(Dot(L, N)), k.Ks * Max0(f * F * D * G / Dot(N, E))};
    }
    default:
        return {k.Ka + f * k.Kd * Max0(Dot(L, N)), 0};
    }
}

// Keeps the low eight bits after rounding, so values out of range wrap instead of saturating: 256
// becomes 0 and -1 becomes 255.
std::uint8_t Byte(double v)
{
    return static_cast<std::uint8_t>(static_cast<int>(std::round(v)) & 0xFF);
}

} // namespace

// Scatters random points around each texel's place in depth space and stores the share that lies
// above the depth map, so 1 is fully open and 0 fully enclosed. Texels that no face covers hold -2
// until the smoothing.
std::vector<LiteralMap> LiteralAmbientOcclusion(const TOBJStates& model, const LiteralDepthMap& depthMap, double angleX,
                                                double angleZ, double scale, int half, const LiteralShadeSettings& s)
{
    const int N = s.TxWidth;
    const int limit = 2 * half - 2;
    const int W = 2 * half - 1;
    std::vector<LiteralMap> maps(model.CS.size(), LiteralMap(static_cast<std::size_t>(N) * N, -2.0));
    for (std::size_t i = 0; i < model.CS.size(); ++i) {
        const TOBJState& object = model.CS[i];
        for (int k = 0; k < object.c; ++k) {
            const TObjFace& face = object.f[static_cast<std::size_t>(k)];
            const TDbl3D V0 = LiteralToDepthSpace(angleX, angleZ, scale, half, face.v[0]);
            const TDbl3D V1 = LiteralToDepthSpace(angleX, angleZ, scale, half, face.v[1]);
            const TDbl3D V2 = LiteralToDepthSpace(angleX, angleZ, scale, half, face.v[2]);
            LiteralTexelWalk(face.t, object.UVProf, N, [&](int tx, int ty, double w0, double w1, double w2) {
                const double px = w0 * V0.x + w1 * V1.x + w2 * V2.x;
                const double py = w0 * V0.y + w1 * V1.y + w2 * V2.y;
                const double pz = w0 * V0.z + w1 * V1.z + w2 * V2.z;
                // Seeding from the object and texel makes the samples independent of the order in
                // which faces are walked.
                TOcclusionRandom random(s.Seed, i, static_cast<std::uint64_t>(ty * N + tx));
                // AOParticle 25 gives 75 samples. The count is the divisor below, so it must not
                // round to zero.
                const int count = static_cast<int>(std::round(s.AOParticle * 300 / 100.0));
                // AOWidth 25 gives R 0.125, which at scale 16 is a reach of 2 cells.
                const double R = s.AOWidth * 0.5 / 100;
                int n = 0;
                for (int j = 0; j < count; ++j) {
                    const TOcclusionRandom::TSample sample = random.Sample();
                    const double r1 = sample.angleStep * (1.0 / TOcclusionRandom::AngleSteps);
                    const double r2 = sample.r2;
                    const double r3 = sample.r3;
                    const double phi = 2 * 3.14159265358979323846 * r1;
                    // m is the height of a point on the unit sphere and the root below its
                    // distance from the axis: an m of 0.6 leaves 0.8 for x and y.
                    const double m = 2 * r2 - 1;
                    const double o = r3 * R * scale * std::sqrt(1 - m * m);
                    const double sx = px + o * std::cos(phi);
                    const double sy = py + o * std::sin(phi);
                    // The absolute value folds the sphere into the half with the greater depth, so
                    // points are not placed behind the texel.
                    const double sz = pz + std::fabs(o * m);
                    const long ix = std::lround(sx);
                    // A sample off the map is not counted as open but still belongs to the
                    // divisor. With half 24, limit is 46 and a row has 47 cells; x excludes both
                    // border columns, while y admits both border rows.
                    if (0 < ix && ix < limit) {
                        const long iy = std::lround(sy);
                        if (0 <= iy && iy <= limit && sz - depthMap.cells[static_cast<std::size_t>(ix + iy * W)].Depth > 0)
                            n = n + 1;
                    }
                }
                maps[i][static_cast<std::size_t>(tx * N + ty)] = static_cast<double>(n) / count;
            });
        }
        LiteralSmooth(maps[i], N, 1);
    }
    return maps;
}

std::vector<std::vector<TAlphaColor>> LiteralShadeTexels(const TOBJStates& model, TDbl3D Light, TDbl3D Eye,
                                                         const LiteralShadeSettings& s,
                                                         const std::vector<LiteralMap>& selfShadow,
                                                         const std::vector<LiteralMap>& occlusion)
{
    const int N = s.TxWidth;
    const TDbl3D L = Normalize(Light);
    const TDbl3D E = Normalize(Eye);
    const TDbl3D H = Normalize({L.x + E.x, L.y + E.y, L.z + E.z});
    std::vector<std::vector<TAlphaColor>> layers;
    for (std::size_t i = 0; i < model.CS.size(); ++i) {
        LiteralMap G(static_cast<std::size_t>(N) * N, -2.0);
        LiteralMap A(static_cast<std::size_t>(N) * N, -2.0);
        const TOBJState& object = model.CS[i];
        for (int k = 0; k < object.c; ++k) {
            const TObjFace& face = object.f[static_cast<std::size_t>(k)];
            LiteralTexelWalk(face.t, object.UVProf, N, [&](int tx, int ty, double w0, double w1, double w2) {
                TDbl3D n = face.np;
                if (s.ShadingType == 1 || s.ShadingType == 2)
                    n = Normalize({w0 * face.n[0].x + w1 * face.n[1].x + w2 * face.n[2].x,
                                   w0 * face.n[0].y + w1 * face.n[1].y + w2 * face.n[2].y,
                                   w0 * face.n[0].z + w1 * face.n[1].z + w2 * face.n[2].z});
                const std::size_t at = static_cast<std::size_t>(tx * N + ty);
                // Blends the map towards 1 by the percentage: a map value of 0.5 at SelfShadow 60
                // gives 0.3 + 0.4 = 0.7. At 0 percent the result is 1 for any finite map value.
                const double sh = selfShadow[i][at] * s.SelfShadow / 100 + (100 - s.SelfShadow) / 100.0;
                const double ao = occlusion[i][at] * s.AOValue / 100 + (100 - s.AOValue) / 100.0;
                // The lesser factor is taken rather than the product, so a texel both shadowed and
                // occluded is not darkened twice.
                const double f = std::min(sh, ao);
                const DS ds = Lighting(s, f, L, n, E, H);
                double shade = 1 - ds.d < 1 ? 1 - ds.d : 1;
                if (!(shade > 0))
                    shade = 0;
                double spec = ds.s < 1 ? ds.s : 1;
                if (!(spec > 0))
                    spec = 0;
                // Merges a black layer of opacity shade with a white one of opacity spec laid over
                // it. With both at 0.1, the grey is 0.5 and the alpha 0.1 + 0.1 * 0.9 = 0.19. The
                // zero case avoids dividing by zero.
                G[at] = shade + spec == 0 ? 0 : spec / (shade + spec);
                A[at] = spec + shade * (1 - spec);
            });
        }
        LiteralSmooth(A, N, 1);
        LiteralSmooth(G, N, 1);
        std::vector<TAlphaColor> pixels(static_cast<std::size_t>(N) * N);
        for (int y = 0; y < N; ++y)
            for (int x = 0; x < N; ++x) {
                const std::uint8_t g = Byte(G[static_cast<std::size_t>(x * N + y)] * 255);
                const std::uint8_t a = Byte(A[static_cast<std::size_t>(x * N + y)] * 255);
                pixels[static_cast<std::size_t>(y * N + x)] =
                    (TAlphaColor{a} << 24) | (TAlphaColor{g} << 16) | (TAlphaColor{g} << 8) | TAlphaColor{g};
            }
        layers.push_back(std::move(pixels));
    }
    return layers;
}

std::vector<std::vector<TAlphaColor>> LiteralShadowBake(const TOBJStates& model, TDbl3D Light, TDbl3D Eye,
                                                        const LiteralShadeSettings& s)
{
    const TDbl3D L = Normalize(Light);
    const std::size_t count = model.CS.size();
    const std::size_t texels = static_cast<std::size_t>(s.TxWidth) * s.TxWidth;
    std::vector<LiteralMap> S(count, LiteralMap(texels, 0.0));
    std::vector<LiteralMap> Q(count, LiteralMap(texels, 0.0));
    const std::vector<double> normals = LiteralDepthNormals(model, L);
    // Angles that turn the light direction onto the depth axis. For L (0, 0, -1) angleX is 0; for
    // L (0, -1, 0) it is a quarter turn back.
    const double angleX = -std::atan2(std::sqrt(L.x * L.x + L.y * L.y), -L.z);
    const double angleZ = -3.14159265358979323846 / 2 - std::atan2(-L.y, -L.x);
    // With both effects off, S and Q stay zero, which does no harm because the shading pass
    // weights them by 0 percent. If just one is off, its map is filled with 1.
    if (s.SelfShadow > 0 || s.AOValue > 0) {
        // A dpWidth of 16 gives half 24, so the map reaches further than the model scale of 16,
        // which is passed on separately.
        const int half = static_cast<int>(std::round(1.5 * s.dpWidth));
        const LiteralDepthMap map = LiteralBuildDepthMap(model, normals, angleX, angleZ, s.dpWidth, half);
        if (s.SelfShadow <= 0)
            S.assign(count, LiteralMap(texels, 1.0));
        else
            S = LiteralVisibility(model, normals, map, angleX, angleZ, s.dpWidth, half, s.TxWidth);
        if (s.AOValue <= 0)
            Q.assign(count, LiteralMap(texels, 1.0));
        else
            Q = LiteralAmbientOcclusion(model, map, angleX, angleZ, s.dpWidth, half, s);
    }
    return LiteralShadeTexels(model, Light, Eye, s, S, Q);
}

} // namespace velura::test
