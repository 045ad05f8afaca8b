// The surface normal of a texel by shading type and the four lighting models that turn the
// light, eye and half-way directions into a diffuse and a specular value.
//
// Vectors follow the model's convention: face and corner normals point into the model, and
// L and E point from the light and the eye toward it, so L.N, E.N and H.N are positive where
// the surface faces them. Degenerate input (zero vectors, NaN normals, E.H = 0) is carried by
// the arithmetic; the clamps of the shading pass turn whatever comes out into a valid pixel.
// Pure functions, safe from any thread.
#pragma once

#include "geometry/dbl3d.h"
#include "geometry/model.h"

namespace velura {

// The coefficients of the lighting models (the Shading settings).
struct TShadeValues {
    double Ka = 0.9; // ambient
    double Kd = 0.3; // diffuse (the roughness in Oren-Nayar)
    double Ks = 0.1; // specular
    double Kp = 0;   // specular exponent
};

struct TLightValue {
    double d = 0; // diffuse, with the ambient term
    double s = 0; // specular
};

// Shading types and lighting types, as the combo boxes list them.
inline constexpr int ShadingFlat = 0, ShadingGouraud = 1, ShadingPhong = 2, ShadingSumi = 3;
inline constexpr int LightingLambert = 0, LightingPhongBlinn = 1, LightingOrenNayar = 2, LightingCookTorrance = 3;

// The face normal np, unchanged.
TDbl3D NormalFlat(const TObjFace& face, double w1, double w2) noexcept;
// The corner normals blended by the texel's weights (w0 = 1 - w1 - w2), normalised.
TDbl3D NormalInterpolated(const TObjFace& face, double w1, double w2) noexcept;

using TNormalFunction = TDbl3D (*)(const TObjFace&, double, double) noexcept;
// NormalInterpolated for "Gouraud" and "Phong" (both give the same normal), NormalFlat for
// any other type.
TNormalFunction NormalFunctionOf(int shadingType) noexcept;

// f is the light factor (self-shadow and occlusion, 0 .. 1).
// d = Ka + f Kd max(L.N, 0); s = 0.
TLightValue LightLambert(const TShadeValues& k, double f, TDbl3D L, TDbl3D N, TDbl3D E, TDbl3D H) noexcept;
// Lambert's d; s = Ks max(N.H, 0)^Kp, not scaled by f.
TLightValue LightPhongBlinn(const TShadeValues& k, double f, TDbl3D L, TDbl3D N, TDbl3D E, TDbl3D H) noexcept;
// Rough diffuse with the roughness Kd; d = Ka + (1 - Ka) f g with g kept within 0.05 .. 0.95;
// the specular value of Phong-Blinn.
TLightValue LightOrenNayar(const TShadeValues& k, double f, TDbl3D L, TDbl3D N, TDbl3D E, TDbl3D H) noexcept;
// Lambert's d; s = Ks max(f F D G / (N.E), 0) with Beckmann's D (m = 0.35), the geometric
// term G (at most 1) and Fresnel's F (n = 20).
TLightValue LightCookTorrance(const TShadeValues& k, double f, TDbl3D L, TDbl3D N, TDbl3D E, TDbl3D H) noexcept;

using TLightingFunction = TLightValue (*)(const TShadeValues&, double, TDbl3D, TDbl3D, TDbl3D, TDbl3D) noexcept;
// Phong-Blinn, Oren-Nayar, Cook-Torrance for 1, 2, 3; Lambert for any other type.
TLightingFunction LightingFunctionOf(int lightingType) noexcept;

// 1 for c = 0, else exp(-(1 - c^2) / (m^2 c^2)) / (4 m^2 c^4).
double Beckmann(double m, double c) noexcept;
// With g = sqrt(n^2 + c^2 - 1): 1/2 (g - c)^2 / (g + c)^2 (1 + (c (g + c) - 1)^2 / (c (g - c) + 1)^2).
double Fresnel(double n, double c) noexcept;

} // namespace velura
