// The lighting models, each written in the order of its formula so that the bits do not
// depend on how a caller groups its texels.
#include "bake/lighting_models.h"

#include <cmath>

namespace velura {

namespace {

// max(x, 0) with an undefined x taken as 0, so that a NaN normal lights like one turned away.
double Positive(double x) noexcept
{
    // Both the test and the fallback matter: a comparison with NaN is false, so NaN takes the 0
    // branch.
    return x > 0 ? x : 0;
}

double DiffuseLambert(const TShadeValues& k, double f, TDbl3D L, TDbl3D N) noexcept
{
    // f scales only the Kd term, so a fully shadowed texel (f = 0) still keeps the ambient Ka.
    return k.Ka + f * k.Kd * Positive(DotDbl3D(L, N));
}

double SpecularBlinn(const TShadeValues& k, TDbl3D N, TDbl3D H) noexcept
{
    // pow(x, 0) is 1 even for x = 0, so with the default Kp = 0 the result is Ks whichever way the
    // surface faces.
    return k.Ks * std::pow(Positive(DotDbl3D(N, H)), k.Kp);
}

} // namespace

// The weights go unused; they are there so that the signature fits TNormalFunction beside
// NormalInterpolated.
TDbl3D NormalFlat(const TObjFace& face, double, double) noexcept
{
    return face.np;
}

TDbl3D NormalInterpolated(const TObjFace& face, double w1, double w2) noexcept
{
    const double w0 = 1 - w1 - w2;
    const TDbl3D& n0 = face.n[0];
    const TDbl3D& n1 = face.n[1];
    const TDbl3D& n2 = face.n[2];
    return NormalizeDbl3D({w0 * n0.x + w1 * n1.x + w2 * n2.x, w0 * n0.y + w1 * n1.y + w2 * n2.y,
                           w0 * n0.z + w1 * n1.z + w2 * n2.z});
}

TNormalFunction NormalFunctionOf(int shadingType) noexcept
{
    // ShadingSumi and unknown values fall through to the flat normal, so the pointer is never
    // null.
    return shadingType == ShadingGouraud || shadingType == ShadingPhong ? &NormalInterpolated : &NormalFlat;
}

TLightValue LightLambert(const TShadeValues& k, double f, TDbl3D L, TDbl3D N, TDbl3D, TDbl3D) noexcept
{
    return {DiffuseLambert(k, f, L, N), 0};
}

TLightValue LightPhongBlinn(const TShadeValues& k, double f, TDbl3D L, TDbl3D N, TDbl3D, TDbl3D H) noexcept
{
    return {DiffuseLambert(k, f, L, N), SpecularBlinn(k, N, H)};
}

TLightValue LightOrenNayar(const TShadeValues& k, double f, TDbl3D L, TDbl3D N, TDbl3D E, TDbl3D H) noexcept
{
    const double sigma2 = k.Kd * k.Kd;
    // For Kd = 0.3, sigma2 is 0.09, which gives A = 1 - 0.045 / 0.42, about 0.893, and B = 0.0405
    // / 0.18 = 0.225.
    const double A = 1 - 0.5 * sigma2 / (sigma2 + 0.33);
    const double B = 0.45 * sigma2 / (sigma2 + 0.09);
    const double cE = std::fabs(DotDbl3D(N, E));
    const double cL = std::fabs(DotDbl3D(N, L));
    const TDbl3D Et = NormalizeDbl3D({E.x - cE * N.x, E.y - cE * N.y, E.z - cE * N.z});
    const TDbl3D Lt = NormalizeDbl3D({L.x - cL * N.x, L.y - cL * N.y, L.z - cL * N.z});
    const double cosPhi = Positive(DotDbl3D(Et, Lt));
    const double thetaE = std::acos(cE);
    const double thetaL = std::acos(cL);
    // The larger angle goes to the sine and the smaller to the tangent, which keeps tan(beta) from
    // growing without bound unless both angles near Pi / 2.
    const double alpha = thetaE > thetaL ? thetaE : thetaL;
    const double beta = thetaE > thetaL ? thetaL : thetaE;
    double g = cL * (A + B * cosPhi * std::sin(alpha) * std::tan(beta));
    // Written so that an undefined g (a cosine a rounding step beyond 1) ends at 0.05.
    if (!(g > 0.05))
        g = 0.05;
    // An infinite g ends here at 0.95; an undefined one has already become 0.05 above.
    if (!(g < 0.95))
        g = 0.95;
    // f and g share only the part above the ambient: with Ka = 0.9 and f = 1, d runs from 0.905 to
    // 0.995.
    return {k.Ka + (1 - k.Ka) * f * g, SpecularBlinn(k, N, H)};
}

TLightValue LightCookTorrance(const TShadeValues& k, double f, TDbl3D L, TDbl3D N, TDbl3D E, TDbl3D H) noexcept
{
    const double NH = DotDbl3D(N, H);
    const double NL = DotDbl3D(N, L);
    const double NE = DotDbl3D(N, E);
    const double EH = DotDbl3D(E, H);
    const double D = Beckmann(0.35, NH);
    const double g1 = 2 * NH * NL / EH;
    const double g2 = 2 * NH * NE / EH;
    double G = g2 < g1 ? g2 : g1;
    // The negated test also catches NaN, as from 0 / 0 when E.H is 0, and makes it 1; a negative G
    // passes through and is dealt with by Positive below.
    if (!(G < 1))
        G = 1;
    const double F = Fresnel(20, DotDbl3D(L, H));
    // Positive turns a negative or undefined quotient into 0, but an infinite one, from N.E = 0,
    // is passed on to the caller.
    return {DiffuseLambert(k, f, L, N), k.Ks * Positive(f * F * D * G / NE)};
}

TLightingFunction LightingFunctionOf(int lightingType) noexcept
{
    switch (lightingType) {
    case LightingPhongBlinn:
        return &LightPhongBlinn;
    case LightingOrenNayar:
        return &LightOrenNayar;
    case LightingCookTorrance:
        return &LightCookTorrance;
    default:
        return &LightLambert;
    }
}

double Beckmann(double m, double c) noexcept
{
    // Without this case c = 0 would give exp(-infinity) / 0, which is 0 / 0 and so NaN.
    if (c == 0)
        return 1;
    const double m2 = m * m;
    const double c2 = c * c;
    // At c = 1 the exponent is 0 and the value is 1 / (4 m^2), about 2.04 for m = 0.35.
    return std::exp(-(1 - c2) / (m2 * c2)) / (4 * m2 * (c2 * c2));
}

double Fresnel(double n, double c) noexcept
{
    // For n = 20 the root's argument is at least 399, so g is real; at c = 1, g = 20 and the
    // result is (19 / 21)^2, about 0.819.
    const double g = std::sqrt(n * n + c * c - 1);
    const double gmc = g - c;
    const double gpc = g + c;
    const double a = c * gpc - 1;
    const double b = c * gmc + 1;
    return 0.5 * (gmc * gmc) / (gpc * gpc) * (1 + (a * a) / (b * b));
}

} // namespace velura
