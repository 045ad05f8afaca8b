// The shadow bake's stages in order, and its worker.
#include "bake/shadow_bake.h"

#include "bake/depth_map.h"
#include "bake/depth_view.h"
#include "bake/sumi_shade.h"
#include "bake/texel_map.h"
#include "bake/visibility.h"

#include <algorithm>
#include <cmath>

namespace velura {

namespace {

// count maps of n x n texels, each filled once, with UnsetTexel.
TTxShadowMaps UnsetMaps(int count, int n)
{
    TTxShadowMaps maps(static_cast<std::size_t>(std::max(count, 0)));
    for (TTxShadowMap& map : maps)
        map.Reset(n, UnsetTexel);
    return maps;
}

} // namespace

int LightDepthHalf(int dpWidth) noexcept
{
    return static_cast<int>(std::round(1.5 * dpWidth));
}

int ShadowBakeMaxStatus(const TOBJStates& model, const TShadowBakeSettings& settings) noexcept
{
    const TShadeTexelsSettings& s = settings.Shade;
    if (s.ShadingType == ShadingSumi)
        return model.Count * 100;
    const int stages = 1 + (s.SelfShadow > 0 || s.AOValue > 0 ? 1 : 0) + (s.AOValue > 0 ? 1 : 0);
    return stages * model.Count * 100;
}

bool RunShadowBake(const TOBJStates& model, TDbl3D Light, TDbl3D Eye, std::vector<TTxClass>& textures,
                   const TShadowBakeSettings& settings, IStageControl& control)
{
    if (settings.Shade.ShadingType == ShadingSumi) {
        SumiShade(model, settings.Sumi, settings.Shade.TxWidth, textures, control);
        return true;
    }
    const TDbl3D L = NormalizeDbl3D(Light);
    const TDbl3D E = NormalizeDbl3D(Eye);
    const int N = settings.Shade.TxWidth;
    const int count = static_cast<int>(model.CS.size());
    const int selfShadow = settings.Shade.SelfShadow;
    const int aoValue = settings.Shade.AOValue;
    // A percentage of 0 (or less) gives its map the weight 0, whatever the map holds: such a
    // map is not made at all, and the shading reads a missing map as 1.
    TTxShadowMaps S = selfShadow > 0 ? UnsetMaps(count, N) : TTxShadowMaps{};
    TTxShadowMaps Q = aoValue > 0 ? UnsetMaps(count, N) : TTxShadowMaps{};
    if (selfShadow > 0 || aoValue > 0) {
        const TDepthNormals normals = ComputeDepthNormals(model, L);
        const TDepthView view{LightAngles(L), static_cast<double>(settings.dpWidth), LightDepthHalf(settings.dpWidth)};
        TDepthMap depthMap;
        // A stop here lets the visibility run; the stages after it return at their first face.
        BuildDepthMap(model, normals, view, depthMap, control);
        if (selfShadow > 0) {
            ComputeVisibility(model, normals, depthMap, view, S);
        }
        if (aoValue > 0) {
            AmbientOcclusionPass(model, depthMap, view, {settings.AOWidth, settings.AOParticle, settings.Seed}, Q,
                                 control);
        }
        depthMap.Clear();
    }
    ShadeTexels(model, L, E, settings.Shade, S, Q, textures, control);
    return true;
}

TTxCSShadeWorker::TTxCSShadeWorker(const TOBJStates& model, TDbl3D Light, TDbl3D Eye, std::vector<TTxClass>& textures,
                                   const TShadowBakeSettings& settings)
    : TWorkerThread(ShadowBakeMaxStatus(model, settings)), model_(model), light_(Light), eye_(Eye), textures_(textures),
      settings_(settings)
{
}

TTxCSShadeWorker::~TTxCSShadeWorker()
{
    StopAndJoin();
}

void TTxCSShadeWorker::Execute()
{
    TStageControl control(StopToken(), &FStatus);
    RunShadowBake(model_, light_, eye_, textures_, settings_, control);
}

} // namespace velura
