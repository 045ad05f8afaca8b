// The Bake command and Source "Save ..." driven without a window: what reaches the layers,
// the hand-off to the runner, the template file's name, kind and numbering, and failures.
#include "app/support/fake_views.h"
#include "support/temp_dir.h"
#include "app/workspace.h"

#include "imaging/bitmap_ex.h"
#include "platform/files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <new>
#include <stdexcept>
#include <system_error>

namespace velura {
namespace {

using testing::CallLog;
using testing::FakeMainView;
using testing::FakeMessages;
using testing::TempDir;

constexpr TAlphaColor Red = 0xFFFF0000u;

// Runs the worker on the calling thread, as the tests need no dialog; before runs first, to
// play the window changing things while the worker is out of the Workspace's hands.
class FakeBakeRunner final : public IBakeRunner {
public:
    std::exception_ptr RunBake(std::unique_ptr<TWorkerThread> worker) override
    {
        ++runs;
        maxStatus = worker->MaxStatus();
        if (before)
            before();
        if (cancel)
            worker->Terminate();
        if (failure)
            return failure; // as a runner that could not start the worker
        worker->RunHere();
        runningAfter = worker->IsRunning();
        return worker->Failure();
    }
    int runs = 0;
    int maxStatus = 0;
    bool runningAfter = true;
    bool cancel = false;
    std::exception_ptr failure;
    std::function<void()> before;
};

class BakeCommandsTest : public ::testing::Test {
protected:
    Workspace& Start()
    {
        ws = std::make_unique<Workspace>(dir.path());
        ws->AttachMainView(&view);
        ws->AttachMessageSink(&messages);
        ws->FormCreate();
        // Small depth maps keep the sanitized build quick; the result's shape is the same.
        ws->Settings.DepthMapWidth = 512;
        return *ws;
    }

    // The texel under the centroid of a face's texture coordinates (profile 1, 1, 0, 0).
    static TAlphaColor AtCentroid(const Bitmap& layer, const TObjFace& f)
    {
        const double u = (f.t[0][0] + f.t[1][0] + f.t[2][0]) / 3;
        const double v = (f.t[0][1] + f.t[1][1] + f.t[2][1]) / 3;
        const int n = layer.Width();
        return layer.Pixel(static_cast<int>(std::lround(u * (n - 1))), static_cast<int>(std::lround(v * (n - 1))));
    }
    static double CentroidY(const TObjFace& f) { return (f.v[0][1] + f.v[1][1] + f.v[2][1]) / 3; }

    TempDir dir;
    CallLog log;
    FakeMainView view{log};
    FakeMessages messages;
    std::unique_ptr<Workspace> ws;
};

TEST_F(BakeCommandsTest, SolidSourceFromTheFrontPaintsLayerZero)
{
    struct Case {
        const char* name;
        int bakeType;
        bool withRunner;
        int maxStatus;     // progress units the runner was handed
        bool backPainted;  // "X-ray" goes through the model
    };
    const Case cases[] = {
        {"Sunrays through the runner", 0, true, 200, false},
        {"X-ray on the calling thread", 1, false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace& w = Start();
        FakeBakeRunner runner;
        if (c.withRunner)
            w.AttachBakeRunner(&runner);
        w.Settings.BakeType = c.bakeType;
        w.SoBmp[0].SetSize(16, 16);
        w.SoBmp[0].Clear(Red);
        w.TxName = "old.png";
        // The bake works on a copy of the placement: emptying it meanwhile paints no less.
        runner.before = [&w] { w.SoRect[0] = TSoRect{0, 0, 0, 0}; };

        w.Bake();

        EXPECT_EQ(runner.runs, c.withRunner ? 1 : 0);
        if (c.withRunner) {
            EXPECT_EQ(runner.maxStatus, c.maxStatus);
            EXPECT_FALSE(runner.runningAfter);
        }
        EXPECT_TRUE(w.TxName.empty());
        EXPECT_EQ(view.status[1], "Texture: ");
        EXPECT_TRUE(w.isUpdateTexture);
        const TTxLayer& layer = w.Textures[0].Tx[0];
        ASSERT_TRUE(layer.isVisible);
        const Bitmap& layerBmp = *w.Textures[0].LayerPixels(0);
        int front = 0, back = 0;
        for (const TObjFace& f : w.CS.CS[0].f) {
            const double y = CentroidY(f);
            if (y < -0.5) {
                ++front;
                EXPECT_EQ(AtCentroid(layerBmp, f), Red) << "front face at y " << y;
            } else if (y > 0.5) {
                ++back;
                const TAlphaColor texel = AtCentroid(layerBmp, f);
                EXPECT_EQ(texel, c.backPainted ? Red : 0u) << "back face at y " << y;
            }
        }
        EXPECT_GT(front, 100);
        EXPECT_GT(back, 100);
        // Other layers are untouched.
        EXPECT_FALSE(w.Textures[0].Tx[3].isVisible);
    }
}

// A bake that failed is said through the message sink, naming the side and the reason, and
// answers false, so that no caller saves its texture; a cancelled one is no failure.
TEST_F(BakeCommandsTest, AFailedBakeIsReportedACancelledOneIsNot)
{
    struct Case {
        const char* name;
        std::exception_ptr failure;
        bool cancel;
        const char* reason; // in the error, or nullptr for none
    };
    const Case cases[] = {
        {"memory exhausted", std::make_exception_ptr(std::bad_alloc()), false, "out of memory"},
        {"no thread", std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again))),
         false, "out of memory: no thread could be started"},
        {"a stage's own reason", std::make_exception_ptr(std::runtime_error("pthread_create has failed")), false,
         "pthread_create has failed"},
        {"cancelled", nullptr, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace& w = Start();
        messages.errors.clear();
        FakeBakeRunner runner;
        runner.failure = c.failure;
        runner.cancel = c.cancel;
        w.AttachBakeRunner(&runner);
        w.SelectSide(2);
        w.SoBmp[2].SetSize(4, 4);
        w.SoBmp[2].Clear(Red);
        w.TxName = "old.png";

        EXPECT_EQ(w.Bake(), c.reason == nullptr);

        if (c.reason) {
            ASSERT_EQ(messages.errors.size(), 1u);
            EXPECT_NE(messages.errors[0].find("side 2"), std::string::npos) << messages.errors[0];
            EXPECT_NE(messages.errors[0].find(c.reason), std::string::npos) << messages.errors[0];
        } else {
            EXPECT_TRUE(messages.errors.empty());
        }
        // Whatever the bake left in the layer is no longer the file that was read.
        EXPECT_TRUE(w.TxName.empty());
        EXPECT_TRUE(w.isUpdateTexture);
    }
}

TEST_F(BakeCommandsTest, NothingWhileTheShadowLayerIsSelected)
{
    Workspace& w = Start();
    FakeBakeRunner runner;
    w.AttachBakeRunner(&runner);
    w.SoBmp[0].SetSize(4, 4);
    w.SoBmp[0].Clear(Red);
    w.SelectSide(ShadowLayer);
    w.TxName = "kept.png";
    w.isUpdateTexture = false;
    const TTxClass before = w.Textures[0];

    w.Bake();

    EXPECT_EQ(runner.runs, 0);
    EXPECT_EQ(w.TxName, "kept.png");
    EXPECT_FALSE(w.isUpdateTexture);
    for (int i = 0; i < TxLayerCount; ++i) {
        EXPECT_EQ(w.Textures[0].Tx[static_cast<std::size_t>(i)].isVisible, before.Tx[static_cast<std::size_t>(i)].isVisible);
        EXPECT_EQ(w.Textures[0].LayerCopy(i), before.LayerCopy(i));
    }
}

TEST_F(BakeCommandsTest, BakeShadowTakesThePreviewsLightAndEyeAsTheyStand)
{
    using Kind = TPointerEvent::Kind;
    Workspace& w = Start();
    FakeBakeRunner runner;
    w.AttachBakeRunner(&runner);
    w.SelectSide(ShadowLayer);
    auto bakeWith = [&w](TDbl3D light, TDbl3D eye) {
        EXPECT_TRUE(w.BakeShadowWith(light, eye, 1));
        return w.Textures[0].LayerCopy(ShadowLayer);
    };
    const Bitmap start = bakeWith({0, 5, 0}, {0, 5, 0});
    // The camera orbits a quarter turn, then "Light" puts the light where the camera is.
    w.PreviewPointer({Kind::Press, 100, 100, TMouseButton::Left, {}});
    w.PreviewPointer({Kind::Move, 190, 100, TMouseButton::Left, {}});
    w.PreviewPointer({Kind::Release, 190, 100, TMouseButton::Left, {}});
    w.PreviewLight();
    const TDbl3D light = w.LightVector();
    const TDbl3D eye = w.EyeVector();
    ASSERT_GT(std::fabs(light.x), 4.9);
    const Bitmap turned = bakeWith(light, eye);
    ASSERT_FALSE(turned == start);

    w.Textures[0].LayerInit(ShadowLayer);
    runner.runs = 0;
    EXPECT_TRUE(w.BakeShadow());
    EXPECT_EQ(runner.runs, 1);
    EXPECT_TRUE(w.Textures[0].LayerCopy(ShadowLayer) == turned);
}

TEST_F(BakeCommandsTest, SourceSaveReplacesTheExtensionByTheFilter)
{
    struct Case {
        const char* chosen;
        bool pngFilter;
        const char* written;
    };
    const Case cases[] = {
        {"a.png", false, "a.tga"},
        {"b.tga", true, "b.png"},
        {"c", false, "c.tga"},
        {"d.PNG", true, "d.png"},
    };
    Workspace& w = Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        const auto saved = w.SourceSave(dir.path() / c.chosen, c.pngFilter);
        ASSERT_TRUE(saved.has_value());
        EXPECT_EQ(*saved, dir.path() / c.written);
        EXPECT_EQ(w.SrName, c.written);
        EXPECT_EQ(view.status[2], std::string("Source: ") + c.written);
        TFMXBitmapEx image;
        ASSERT_TRUE(image.LoadFromFileEx(*saved));
        // 2 * SoObjWidth - 1 square: transparent corners around an opaque grey sphere.
        ASSERT_EQ(image.Width(), 255);
        ASSERT_EQ(image.Height(), 255);
        EXPECT_EQ(image.Pixel(0, 0), 0u);
        EXPECT_EQ(image.Pixel(254, 254), 0u);
        const TAlphaColor centre = image.Pixel(127, 127);
        EXPECT_EQ(centre >> 24, 0xFFu);
        EXPECT_EQ((centre >> 16) & 0xFF, centre & 0xFF);
        if (!c.pngFilter) {
            EXPECT_EQ(image.Author, TextureAuthor);
        }
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "a.png"));
    EXPECT_TRUE(messages.warnings.empty());
    EXPECT_TRUE(messages.errors.empty());
}

TEST_F(BakeCommandsTest, SourceSaveNumbersAnExistingNameUnlessOverwriting)
{
    Workspace& w = Start();
    w.Settings.SoObjWidth = 130;
    const auto first = w.SourceSave(dir.path() / "t.png", true);
    ASSERT_TRUE(first.has_value());
    const auto second = w.SourceSave(dir.path() / "t.png", true);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(*second, dir.path() / "t_001.png");
    EXPECT_EQ(w.SrName, "t_001.png");
    ASSERT_EQ(messages.warnings.size(), 1u);
    EXPECT_NE(messages.warnings[0].find("t_001.png"), std::string::npos) << messages.warnings[0];
    EXPECT_TRUE(w.RenameMessages.empty());

    w.Settings.FileOverWrite = true;
    const auto third = w.SourceSave(dir.path() / "t.png", true);
    ASSERT_TRUE(third.has_value());
    EXPECT_EQ(*third, dir.path() / "t.png");
    EXPECT_EQ(messages.warnings.size(), 1u);
    TFMXBitmapEx image;
    ASSERT_TRUE(image.LoadFromFileEx(*third));
    EXPECT_EQ(image.Width(), 259);
}

TEST_F(BakeCommandsTest, SourceSaveFailureIsReportedAndLeavesNoFile)
{
    Workspace& w = Start();
    w.SrName = "before.png";
    const auto target = dir.path() / "no such folder" / "s.png";

    EXPECT_FALSE(w.SourceSave(target, true).has_value());

    ASSERT_EQ(messages.errors.size(), 1u);
    EXPECT_NE(messages.errors[0].find("s.png"), std::string::npos) << messages.errors[0];
    EXPECT_EQ(w.SrName, "before.png");
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "no such folder"));
}

} // namespace
} // namespace velura
