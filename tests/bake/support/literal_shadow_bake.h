// The oracles of the shadow bake: the occlusion pass, the shading pass and the whole bake as
// the rules read, one thread, faces in order, maps stored column by column.
#pragma once

#include "literal_depth_map.h"
#include "literal_texel_map.h"

#include "geometry/model.h"
#include "imaging/bitmap.h"

#include <cstdint>
#include <vector>

namespace velura::test {

struct LiteralShadeSettings {
    double Ka = 0.9, Kd = 0.3, Ks = 0.1, Kp = 0;
    int ShadingType = 2, LightingType = 1;
    int SelfShadow = 100, AOValue = 0, AOWidth = 25, AOParticle = 25;
    int TxWidth = 16, dpWidth = 16;
    std::uint64_t Seed = 0;
};

// One map per object, every texel's samples from TOcclusionRandom(seed, object, ty N + tx).
std::vector<LiteralMap> LiteralAmbientOcclusion(const TOBJStates& model, const LiteralDepthMap& depthMap, double angleX,
                                                double angleZ, double scale, int half, const LiteralShadeSettings& s);

// The pixels of layer 6 of every object (row-major, N x N) from the light factor maps.
std::vector<std::vector<TAlphaColor>> LiteralShadeTexels(const TOBJStates& model, TDbl3D Light, TDbl3D Eye,
                                                         const LiteralShadeSettings& s,
                                                         const std::vector<LiteralMap>& selfShadow,
                                                         const std::vector<LiteralMap>& occlusion);

// The whole bake: light depth map, visibility, occlusion, shading.
std::vector<std::vector<TAlphaColor>> LiteralShadowBake(const TOBJStates& model, TDbl3D Light, TDbl3D Eye,
                                                        const LiteralShadeSettings& s);

} // namespace velura::test
