// The Bake Shadow command of the Workspace: the shadow bake's settings taken from the
// Workspace's, its worker run through the bake runner, and what the window shows after it.
#include "app/workspace.h"

#include "app/failure_reason.h"

#include "bake/shadow_bake.h"

#include <chrono>
#include <exception>
#include <memory>

namespace velura {

namespace {

// A copy: the bake must not see a setting that changes while it runs.
TShadowBakeSettings ShadowBakeSettingsOf(const Settings& s, std::uint64_t seed)
{
    TShadowBakeSettings b;
    b.Shade.K = {s.Ka, s.Kd, s.Ks, s.Kp};
    b.Shade.ShadingType = s.ShadingType;
    b.Shade.LightingType = s.LightingType;
    b.Shade.SelfShadow = s.SelfShadow;
    b.Shade.AOValue = s.AOValue;
    b.Shade.TxWidth = s.TxWidth;
    b.AOWidth = s.AOWidth;
    b.AOParticle = s.AOParticle;
    b.dpWidth = s.DepthMapWidth;
    b.Seed = seed;
    b.Sumi = {s.SumiLine, s.SumiArea, s.SumiStrength, s.SumiEdge, s.SumiBlack, s.SumiWhite};
    return b;
}

} // namespace

Workspace::TShadowVectors Workspace::ShadowBakeVectors() const
{
    return {LightVector(), EyeVector()};
}

bool Workspace::BakeShadow()
{
    if (!isShadowLayer)
        return true;
    const TShadowVectors vectors = ShadowBakeVectors();
    // Seeded from the clock: occlusion noise differs from bake to bake, as a user expects of
    // a sampled effect.
    const auto seed = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    return BakeShadowWith(vectors.Light, vectors.Eye, seed);
}

bool Workspace::BakeShadowWith(TDbl3D light, TDbl3D eye, std::uint64_t seed)
{
    const TShadowBakeSettings settings = ShadowBakeSettingsOf(Settings, seed);
    const auto record = History.Begin(TStepKind::BakeShadow, CaptionBakeShadow, {.layers = {ShadowLayer}}, ShadowLayer);
    std::exception_ptr failure;
    try {
        auto worker = std::make_unique<TTxCSShadeWorker>(CS, light, eye, Textures, settings);
        if (bakeRunner_) {
            failure = bakeRunner_->RunBake(std::move(worker));
        } else {
            worker->RunHere();
            failure = worker->Failure();
        }
    } catch (...) {
        failure = std::current_exception(); // no worker, or no runner to run it
    }
    // A failed or cancelled bake may have cleared part of the shadow layers: the texture is
    // no longer the file it was read from, and the preview must show it.
    TxName.clear();
    UpdateStatusBar();
    isUpdateTexture = true;
    if (failure) {
        Fail("The shadow bake could not be done.\n" + FailureReason(failure));
        return false;
    }
    return true;
}

} // namespace velura
