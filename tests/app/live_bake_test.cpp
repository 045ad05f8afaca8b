// Live Bake in the Workspace: the preview shows the layer Bake would write while the
// placement moves, the texture stays as it was until Bake, each cause of invalidation costs
// one rebuild of the cache, and with the option off the program does what it did before.
// The cache is built on a worker: the idle pass never waits for it, a build gone stale is
// never shown, and the Workspace may go while one runs.
#include "app/support/fake_views.h"
#include "support/temp_dir.h"
#include "app/actions.h"
#include "app/preview_texture.h"
#include "app/workspace.h"
#include "imaging/tga.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <span>
#include <vector>

namespace velura {
namespace {

using testing::CallLog;
using testing::FakeMainView;
using testing::FakeMessages;
using testing::FakePreview;
using testing::FakeSideView;
using testing::TempDir;
using Calls = std::vector<std::string>;
using ::testing::UnorderedElementsAre;

Bitmap Gradient()
{
    Bitmap source(40, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            source.SetPixel(x, y, 0xFF000000u | static_cast<TAlphaColor>(x * 6) << 16 | static_cast<TAlphaColor>(y * 8) << 8 |
                                      ((x + y) % 7 == 0 ? 0u : 0x80u));
    return source;
}

// A build held at a gate until the test opens it, then the real one. Held, it gives up at
// the stop when heedStop, and builds on to the end regardless otherwise. The wait is
// bounded, so that an idle pass that waited for a build fails the test instead of hanging it.
class BuildGate {
public:
    bool heedStop = true;

    TLiveBakeBuild Build()
    {
        return [this](const TOBJStates& model, const TProjectionBakeSettings& settings, const TLiveBakeKey& key,
                      TLiveBakeCache& cache, std::stop_token stop) {
            const bool heed = heedStop;
            {
                std::unique_lock lock(mutex_);
                ++arrived_;
                changed_.notify_all();
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                const bool opened = heed ? changed_.wait_until(lock, stop, deadline, [&] { return open_; })
                                         : changed_.wait_until(lock, deadline, [&] { return open_; });
                if (!opened) {
                    (stop.stop_requested() ? stopped_ : expired_) += 1;
                    return false;
                }
            }
            return BuildLiveBakeCache(model, settings, key, cache, heed ? stop : std::stop_token());
        };
    }
    void Open() { Set(true); }
    void Close() { Set(false); }
    int Arrived()
    {
        std::lock_guard lock(mutex_);
        return arrived_;
    }
    // Until n builds have come to the gate.
    void WaitArrived(int n)
    {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(60), [&] { return arrived_ >= n; });
    }
    int Stopped()
    {
        std::lock_guard lock(mutex_);
        return stopped_;
    }
    int Expired()
    {
        std::lock_guard lock(mutex_);
        return expired_;
    }

private:
    void Set(bool open)
    {
        std::lock_guard lock(mutex_);
        open_ = open;
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable_any changed_;
    bool open_ = false;
    int arrived_ = 0;
    int stopped_ = 0;
    int expired_ = 0;
};

class LiveBakeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ws.AttachMainView(&view);
        ws.AttachSideView(&side);
        ws.AttachPreview(&preview);
        ws.AttachMessageSink(&messages);
        ws.FormCreate();
        ws.FormShow();
        ws.Settings.DepthMapWidth = 512;
        GiveSource(0);
        ws.IdleUpdate();
        log.calls.clear();
    }
    void GiveSource(int to)
    {
        ws.SoBmp[static_cast<std::size_t>(to)] = Gradient();
        ++ws.SourceRevision[static_cast<std::size_t>(to)];
    }
    // A box edit of the current side's placement, then the idle passes the window runs
    // until the cache's build has ended and been taken.
    void Place(const TSoRect& placement)
    {
        ws.PlacementBoxesChanged(placement);
        log.calls.clear();
        IdleUntilBuilt(ws);
    }
    static void IdleUntilBuilt(Workspace& w)
    {
        w.IdleUpdate();
        while (w.LiveBake.Building()) {
            w.LiveBake.WaitForBuild();
            w.IdleUpdate();
        }
    }
    // Bake writes exactly the live layer of object 0.
    void ExpectBakeWrites(const Bitmap& live)
    {
        const int layer = ws.LiveBake.Side();
        ASSERT_GE(layer, 0);
        ASSERT_TRUE(ws.Bake());
        EXPECT_EQ(ws.Textures[0].LayerCopy(layer), live);
        EXPECT_FALSE(ws.LiveBake.IsShowing());
    }
    // The image the preview shows for object 0 when the texture is what it holds.
    Bitmap MergedTexture() const
    {
        return BuildPreviewTexture(ws.Textures[0].MeargedBitmap32(true, ws.TextureOptions()), ws.CS.CS[0].UVProf);
    }

    TempDir dir;
    CallLog log;
    FakeMainView view{log};
    FakeSideView side{log};
    FakePreview preview{log};
    FakeMessages messages;
    BuildGate gate; // outlives every build of ws
    Workspace ws{dir.path()};
};

TEST_F(LiveBakeTest, PreviewShowsWhatBakeWritesAndTheTextureWaitsForBake)
{
    const TSoRect placements[] = {{-0.7, -0.9, 1.3, 1.6}, {-1, -1, 1, 2}, {0.2, -0.4, 0.5, 0.5}};
    for (int bakeType : {0, 1}) {
        ws.Settings.BakeType = bakeType;
        for (const TSoRect& placement : placements) {
            SCOPED_TRACE(std::to_string(bakeType) + " " + std::to_string(placement.XOffset));
            const Bitmap before = ws.Textures[0].LayerCopy(0);
            Place(placement);
            ASSERT_TRUE(ws.LiveBake.IsShowing());
            // The plane moves at once; the texture follows in the pass that takes the cache.
            EXPECT_THAT(log.calls, UnorderedElementsAre("texture 0", "repaint", "plane"));
            // The texture is untouched; the preview shows the live layer merged over it.
            EXPECT_EQ(ws.Textures[0].LayerCopy(0), before);
            const Bitmap live = *ws.LiveBake.Layer(0);
            const Bitmap shown = preview.textures[0];
            EXPECT_NE(shown, MergedTexture());

            // Bake writes exactly the live layer; the preview then shows the texture, the same.
            ExpectBakeWrites(live);
            ws.IdleUpdate();
            EXPECT_EQ(preview.textures[0], shown);
            ws.TextureReset();
            ws.IdleUpdate();
        }
    }
    // One cache for the three placements of each bake type.
    EXPECT_EQ(ws.LiveBake.CacheBuilds(), 2);
}

TEST_F(LiveBakeTest, KeysAndNewSourcesPaintAgainWithoutRebuildingTheCache)
{
    Place({-0.5, -0.5, 1, 1});
    const Bitmap first = *ws.LiveBake.Layer(0);
    ws.SideViewKey({TKeyEvent::Kind::Release, TKey::Right, 0, {}});
    log.calls.clear();
    ws.IdleUpdate();
    EXPECT_EQ(log.calls, (Calls{"texture 0", "repaint", "plane"}));
    EXPECT_NE(*ws.LiveBake.Layer(0), first);

    // A mirrored source shows at once; an idle pass with nothing new hands nothing.
    ws.SourceTransform(1);
    log.calls.clear();
    ws.IdleUpdate();
    EXPECT_EQ(log.calls, (Calls{"side view", "boxes", "texture 0", "repaint", "plane texture"}));
    log.calls.clear();
    ws.IdleUpdate();
    EXPECT_TRUE(log.calls.empty());
    EXPECT_EQ(ws.LiveBake.CacheBuilds(), 1);
}

TEST_F(LiveBakeTest, EachCauseDropsTheLiveLayersAndCostsOneRebuild)
{
    struct Cause {
        const char* name;
        std::function<void()> change;
    };
    const Cause causes[] = {
        {"the model turned", [&] { ws.Settings.RotateX = 30; ws.ApplyRotation(); }},
        {"another side", [&] { ws.SelectSide(3); GiveSource(3); }},
        {"the bake type", [&] { ws.Settings.BakeType = 1 - ws.Settings.BakeType; }},
        {"the texture size", [&] { ws.SetTextureSize(ws.Settings.TxWidth == 512 ? 1024 : 512); }},
        {"the depth map", [&] { ws.SetDepthMapWidth(ws.Settings.DepthMapWidth == 512 ? 1024 : 512); }},
        {"the UV profile", [&] { ws.TextureProperty(TUVProf{0.5, 0.5, 0.1, 0}); }},
        {"another model", [&] {
             ASSERT_TRUE(ws.LoadModelFile(std::string(VELURA_FIXTURES) + "/obj/assimp/box.obj"));
             GiveSource(ws.Settings.SoDir);
         }},
    };
    Place({-0.5, -0.5, 1, 1});
    for (const Cause& cause : causes) {
        SCOPED_TRACE(cause.name);
        const int builds = ws.LiveBake.CacheBuilds();
        cause.change();
        ws.IdleUpdate();
        // The preview went back to the textures.
        EXPECT_FALSE(ws.LiveBake.IsShowing());
        EXPECT_EQ(preview.textures[0], MergedTexture());
        Place({-0.4, -0.5, 1, 1});
        EXPECT_TRUE(ws.LiveBake.IsShowing());
        EXPECT_EQ(ws.LiveBake.CacheBuilds(), builds + 1);
        Place({-0.3, -0.5, 1, 1});
        EXPECT_EQ(ws.LiveBake.CacheBuilds(), builds + 1);
    }
}

TEST_F(LiveBakeTest, AChangeOfTheSidesLayerShowsAtOnceUntilTheNextMove)
{
    const std::filesystem::path red = dir.path() / "red.tga";
    Bitmap image(16, 16);
    image.Clear(0xFFFF0000u);
    WriteTGAFile(red, image, "", true);
    struct Change {
        const char* name;
        std::function<void()> change;
        bool drops;
    };
    const Change changes[] = {
        {"Texture Reset", [&] { ws.TextureReset(); }, true},
        {"Texture Open into the side's layer", [&] { ASSERT_TRUE(ws.TextureOpen(red, 0, 0)); }, true},
        {"its undo", [&] { ASSERT_TRUE(ws.Undo()); }, true},
        // Another layer shows through the live one's merge as it is.
        {"Texture Open into another layer", [&] { ASSERT_TRUE(ws.TextureOpen(red, 0, 4)); }, false},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        Place({-0.5, -0.5, 1, 1});
        ASSERT_TRUE(ws.LiveBake.IsShowing());
        change.change();
        log.calls.clear();
        ws.IdleUpdate();
        EXPECT_EQ(ws.LiveBake.IsShowing(), !change.drops);
        if (change.drops)
            EXPECT_EQ(preview.textures[0], MergedTexture());
        // The next move shows the live layer again, from the same cache.
        Place({-0.4, -0.5, 1, 1});
        EXPECT_TRUE(ws.LiveBake.IsShowing());
        EXPECT_EQ(ws.LiveBake.CacheBuilds(), 1);
    }
}

// A drag hands the preview only the rows the move changed, and its image stays the whole
// merge of the texture with the live layer, byte for byte, after every step: rows left by
// the placement are cleaned, layers under and over the live one show through, and a change
// of anything else than the live layer hands the whole image again.
TEST_F(LiveBakeTest, EachMoveHandsThePreviewOnlyTheRowsItChanged)
{
    const std::filesystem::path half = dir.path() / "half.tga";
    Bitmap image(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            image.SetPixel(x, y, x < 8 ? 0x80FF0000u : 0x00000000u);
    WriteTGAFile(half, image, "", true);
    ws.SelectSide(2); // from above: the sphere's lower rows stay unpainted
    GiveSource(2);
    ASSERT_TRUE(ws.TextureOpen(half, 0, 1));
    ASSERT_TRUE(ws.TextureOpen(half, 0, 4));
    const TSoRect steps[] = {{-1, -1, 2, 2}, {-0.5, -1, 1, 0.5}, {0.2, 0.4, 0.3, 0.3}, {3, 3, 1, 1}, {-1, -1, 2, 2}};
    for (int round = 0; round < 2; ++round) {
        bool first = true;
        for (const TSoRect& step : steps) {
            SCOPED_TRACE(std::to_string(round) + ": " + std::to_string(step.XOffset) + ", " + std::to_string(step.YOffset));
            Place(step);
            ASSERT_TRUE(ws.LiveBake.IsShowing());
            EXPECT_EQ(preview.textures[0], MergedWithLayer(ws.Textures[0], 2, ws.LiveBake.Layer(0), ws.TextureOptions()));
            ASSERT_EQ(preview.rowsTaken.size(), 1u);
            EXPECT_EQ(preview.rowsTaken[0].whole, first);
            if (!first) {
                const std::span<const int> rows = ws.LiveBake.Cache().PaintedRows(0);
                EXPECT_EQ(preview.rowsTaken[0].rows, std::vector<int>(rows.begin(), rows.end()));
                EXPECT_LT(rows.size(), static_cast<std::size_t>(ws.Settings.TxWidth) * 3 / 4);
            }
            first = false;
        }
        // Another layer written: the next move hands the whole image.
        ASSERT_TRUE(ws.TextureOpen(half, 0, 3));
    }
    // New meshes hold no texture: the whole image again.
    ws.isUpdateModel = true;
    ws.IdleUpdate();
    EXPECT_TRUE(preview.rowsTaken[0].whole);
}

TEST_F(LiveBakeTest, OffTheProgramDoesWhatItDidBefore)
{
    const TActionSpec& item = Action(TActionId::TextureLiveBake);
    EXPECT_STREQ(item.caption, "Live Bake");
    EXPECT_STREQ(item.menu, "Texture");
    EXPECT_TRUE(item.checked(ws));

    Place({-0.5, -0.5, 1, 1});
    ASSERT_TRUE(ws.LiveBake.IsShowing());
    item.execute(ws, item.tag);
    EXPECT_FALSE(item.checked(ws));
    log.calls.clear();
    ws.IdleUpdate();
    // Back to the textures, the cache given back.
    EXPECT_EQ(log.calls, (Calls{"texture 0", "repaint"}));
    EXPECT_EQ(preview.textures[0], MergedTexture());
    EXPECT_FALSE(ws.LiveBake.Cache().IsBuilt());

    // A move only moves the plane, as without Live Bake.
    Place({-0.2, -0.5, 1, 1});
    EXPECT_EQ(log.calls, (Calls{"plane"}));
    EXPECT_FALSE(ws.LiveBake.IsShowing());

    // No source, or the shadow layer: nothing live either.
    item.execute(ws, item.tag);
    ws.SoBmp[0] = Bitmap();
    ++ws.SourceRevision[0];
    Place({-0.1, -0.5, 1, 1});
    EXPECT_FALSE(ws.LiveBake.IsShowing());
    GiveSource(0);
    ws.SelectSide(ShadowLayer);
    ws.SideViewKey({TKeyEvent::Kind::Release, TKey::Right, 0, {}});
    ws.IdleUpdate();
    EXPECT_FALSE(ws.LiveBake.IsShowing());
}

TEST_F(LiveBakeTest, MovesDuringABuildReturnAtOnceAndItsEndShowsThePlacementOfThatMoment)
{
    ws.LiveBake.SetBuild(gate.Build());
    ws.PlacementBoxesChanged({-0.7, -0.9, 1.3, 1.6});
    ws.IdleUpdate();
    gate.WaitArrived(1);
    // The gate is shut: a pass that waited for the build would not come back.
    const TSoRect last{0.2, -0.4, 0.5, 0.5};
    for (const TSoRect& placement : {TSoRect{-0.6, -0.9, 1.3, 1.6}, last}) {
        ws.PlacementBoxesChanged(placement);
        log.calls.clear();
        ws.IdleUpdate();
        EXPECT_EQ(log.calls, (Calls{"plane"}));
        EXPECT_FALSE(ws.LiveBake.IsShowing());
        EXPECT_TRUE(ws.LiveBake.Building());
    }
    gate.Open();
    ws.LiveBake.WaitForBuild();
    log.calls.clear();
    ws.IdleUpdate();
    EXPECT_EQ(log.calls, (Calls{"texture 0", "repaint"}));
    ASSERT_TRUE(ws.LiveBake.IsShowing());
    EXPECT_FALSE(ws.LiveBake.Building());
    EXPECT_EQ(ws.LiveBake.CacheBuilds(), 1);
    EXPECT_EQ(gate.Expired(), 0);
    // Painted with the placement of the pass that took the cache: what Bake writes now.
    ExpectBakeWrites(*ws.LiveBake.Layer(0));
}

TEST_F(LiveBakeTest, ABuildWhoseKeyWentStaleIsNeverShown)
{
    struct Cause {
        const char* name;
        std::function<void()> change;
    };
    const Cause causes[] = {
        {"the model turned", [&] { ws.Settings.RotateX = 45; ws.ApplyRotation(); }},
        {"another side", [&] { ws.SelectSide(2); GiveSource(2); }},
        {"the bake type", [&] { ws.Settings.BakeType = 1 - ws.Settings.BakeType; }},
        {"the texture size", [&] { ws.SetTextureSize(ws.Settings.TxWidth == 512 ? 1024 : 512); }},
        {"the depth map", [&] { ws.SetDepthMapWidth(ws.Settings.DepthMapWidth == 512 ? 1024 : 512); }},
        {"Live Bake turned off", [&] { ws.ToggleLiveBake(); }},
        {"another model", [&] {
             ASSERT_TRUE(ws.LoadModelFile(std::string(VELURA_FIXTURES) + "/obj/assimp/box.obj"));
             GiveSource(ws.Settings.SoDir);
         }},
    };
    // The stale build runs to its end: only the Workspace can keep it from the preview.
    gate.heedStop = false;
    ws.LiveBake.SetBuild(gate.Build());
    for (const Cause& cause : causes) {
        SCOPED_TRACE(cause.name);
        gate.Close();
        // Off and on: the cache is given back, so the move below builds one.
        ws.ToggleLiveBake();
        ws.ToggleLiveBake();
        const int builds = ws.LiveBake.CacheBuilds();
        const int arrived = gate.Arrived();
        ws.PlacementBoxesChanged({-0.5, -0.5, 1, 1});
        ws.IdleUpdate();
        gate.WaitArrived(arrived + 1);
        const TLiveBakeKey stale = LiveBakeKeyOf(ws.ModelRevision, ws.ProjectionBakeSettingsNow());
        cause.change();
        ws.IdleUpdate();
        gate.Open();
        ws.LiveBake.WaitForBuild();
        ws.IdleUpdate();
        EXPECT_FALSE(ws.LiveBake.IsShowing());
        EXPECT_FALSE(ws.LiveBake.Building()); // and no new build before the next move
        EXPECT_FALSE(ws.LiveBake.Cache().Holds(stale));
        EXPECT_EQ(preview.textures[0], MergedTexture());

        if (!ws.Settings.isLiveBake)
            ws.ToggleLiveBake();
        Place({-0.4, -0.5, 1, 1});
        ASSERT_TRUE(ws.LiveBake.IsShowing());
        EXPECT_EQ(ws.LiveBake.CacheBuilds(), builds + 2);
        ExpectBakeWrites(*ws.LiveBake.Layer(0));
    }
    EXPECT_EQ(gate.Expired(), 0);
}

TEST_F(LiveBakeTest, AFailedBuildShowsNothingAndIsTriedAgainAtTheNextMove)
{
    struct Failure {
        const char* name;
        std::function<bool()> fail;
    };
    const Failure failures[] = {
        {"no memory", []() -> bool { throw std::bad_alloc(); }},
        {"a size refused", [] { return false; }},
    };
    for (const Failure& failure : failures) {
        SCOPED_TRACE(failure.name);
        ws.Settings.BakeType = 1 - ws.Settings.BakeType; // a cache to build
        const int builds = ws.LiveBake.CacheBuilds();
        bool failed = false;
        ws.LiveBake.SetBuild([&](const TOBJStates& model, const TProjectionBakeSettings& settings,
                                 const TLiveBakeKey& key, TLiveBakeCache& cache, std::stop_token stop) {
            if (!failed) {
                failed = true;
                return failure.fail();
            }
            return BuildLiveBakeCache(model, settings, key, cache, stop);
        });
        Place({-0.5, -0.5, 1, 1});
        EXPECT_FALSE(ws.LiveBake.IsShowing());
        ws.IdleUpdate();
        EXPECT_FALSE(ws.LiveBake.Building());
        EXPECT_EQ(ws.LiveBake.CacheBuilds(), builds + 1);
        Place({-0.4, -0.5, 1, 1});
        ASSERT_TRUE(ws.LiveBake.IsShowing());
        EXPECT_EQ(ws.LiveBake.CacheBuilds(), builds + 2);
        ExpectBakeWrites(*ws.LiveBake.Layer(0));
    }
    ws.LiveBake.SetBuild({});
}

TEST_F(LiveBakeTest, TheWorkspaceGoesWhileABuildRuns)
{
    // Held at the gate, the build sees the stop; the real one stops at its next face or stage.
    for (bool gated : {true, false}) {
        SCOPED_TRACE(gated ? "at the gate" : "building");
        gate.Close();
        const int arrived = gate.Arrived();
        auto other = std::make_unique<Workspace>(dir.path());
        other->FormCreate();
        other->FormShow();
        other->SoBmp[0] = Gradient();
        ++other->SourceRevision[0];
        if (gated)
            other->LiveBake.SetBuild(gate.Build());
        other->PlacementBoxesChanged({-0.5, -0.5, 1, 1});
        other->IdleUpdate();
        ASSERT_TRUE(other->LiveBake.Building());
        if (gated)
            gate.WaitArrived(arrived + 1);
        other.reset();
        if (gated)
            EXPECT_EQ(gate.Stopped(), 1);
    }
    EXPECT_EQ(gate.Expired(), 0);
}

} // namespace
} // namespace velura
