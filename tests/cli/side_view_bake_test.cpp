// What the side view lines up is what is baked: a placement dragged in the view bakes the
// same bytes as velura-cli bake --rect with those four numbers.
#include "app/support/fake_views.h"
#include "app/workspace.h"
#include "cli/support/run_cli.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

#include "imaging/bitmap_ex.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace velura {
namespace {

using testing::Q;
using testing::RunCli;
using testing::TempDir;
using Kind = TPointerEvent::Kind;

QString Number(double v)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v);
    return QString::fromLatin1(text);
}

TEST(SideViewBake, ADraggedPlacementBakesAsTheCommandLineWithItsRect)
{
    TempDir dir, home, settings;
    // A source with something to place: a gradient across, a band down.
    TFMXBitmapEx source(64, 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            source.SetPixel(x, y, 0xFF000000u | static_cast<TAlphaColor>(x * 4) << 16 | (y < 16 ? 0xFFu : 0x20u));
    const auto image = dir.path() / "source.png";
    ASSERT_TRUE(source.SaveToFileEx(image));

    testing::CallLog log;
    testing::FakeMainView main{log};
    testing::FakeSideView side{log}; // 500 x 500: -1..1 spans -4.5 .. 505.5
    Workspace ws{settings.path()};
    ws.AttachMainView(&main);
    ws.AttachSideView(&side);
    ws.FormCreate();
    ws.FormShow();
    ws.Settings.TxWidth = 512;
    ws.Settings.DepthMapWidth = 512;
    ws.Settings.BakeType = 0;
    ws.CreateTextures(ws.CS.Count);
    ws.SelectSide(0);
    ASSERT_TRUE(ws.LoadSourceFile(image));
    ws.IdleUpdate();

    // The top-left handle dragged in, the whole placement moved, then a nudge to the right.
    const auto drag = [&](float x0, float y0, float x1, float y1) {
        ws.SideViewPointer({Kind::Press, x0, y0, TMouseButton::Left, {}});
        ws.SideViewPointer({Kind::Move, (x0 + x1) / 2, (y0 + y1) / 2, TMouseButton::Left, {}});
        ws.SideViewPointer({Kind::Move, x1, y1, TMouseButton::Left, {}});
        ws.SideViewPointer({Kind::Release, x1, y1, TMouseButton::None, {}});
    };
    drag(-3, -3, 60.5f, 30.25f); // the corner lies off the view, its reach does not
    drag(250, 250, 231, 270);
    ws.SideViewKey({TKeyEvent::Kind::Release, TKey::Right, 0, {true, false, false, false}});
    const TSoRect placed = ws.SoRect[0];
    ASSERT_NE(placed, (TSoRect{-1, -1, 2, 2}));
    ASSERT_GT(placed.XOffset, -1);

    ws.Bake();
    const auto fromView = dir.path() / "view.png";
    ws.SaveTextures(fromView);

    const auto fromCli = dir.path() / "cli.png";
    const QString rect = Number(placed.XOffset) + "," + Number(placed.YOffset) + "," + Number(placed.XSize) + ","
                         + Number(placed.YSize);
    const auto r = RunCli({"bake", "--side", "0", "--source", Q(image), "--rect", rect, "--size", "512", "--depth",
                           "512", "-o", Q(fromCli)},
                          home.path());
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const std::string viewBytes = testing::Slurp(fromView);
    ASSERT_FALSE(viewBytes.empty());
    EXPECT_TRUE(viewBytes == testing::Slurp(fromCli));

    // And the placement mattered: the default one bakes other bytes.
    const auto fromDefault = dir.path() / "default.png";
    ASSERT_EQ(RunCli({"bake", "--side", "0", "--source", Q(image), "--size", "512", "--depth", "512", "-o",
                      Q(fromDefault)},
                     home.path())
                  .status,
              0);
    EXPECT_FALSE(viewBytes == testing::Slurp(fromDefault));
}

} // namespace
} // namespace velura
