// The preview scene without a renderer: where the camera and the light marker stand, the
// shadow bake's vectors from them, the grids on the cube's faces, the source plane on the
// side behind the model, and what the camera's matrices make of scene points.
#include "app/preview_scene.h"
#include "app/workspace.h"
#include "app/support/fake_views.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velura {
namespace {

using Kind = TPointerEvent::Kind;

void ExpectNear(const TVec3F& actual, const TVec3F& expected, const char* what)
{
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-4) << what << " [" << i << "]";
}

void ExpectNear(const TDbl3D& actual, const TDbl3D& expected, const char* what)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-4) << what << " [" << i << "]";
}

TEST(PreviewScene, CameraAndLightPositionsGiveTheBakeVectors)
{
    struct Case {
        const char* what;
        float angleX, angleY;
        TVec3F position;
        float lightX, lightY;
        TVec3F camera, marker;
        TDbl3D eye, light;
    };
    const Case cases[] = {
        // The unturned camera looks at the model's front from -y.
        {"start", 0, 0, {0, 0, -5}, 0, 0, {0, 0, -5}, {0, 0, -5}, {0, 5, 0}, {0, 5, 0}},
        // 90 pixels right: the camera goes round to the model's left (-x) and looks along +x.
        {"orbit 90 right", 0, 90, {0, 0, -5}, 0, 0, {-5, 0, 0}, {0, 0, -5}, {5, 0, 0}, {0, 5, 0}},
        // Dragging down turns the camera over the top (scene -Y is the model's +z).
        {"orbit 90 down", -90, 0, {0, 0, -5}, 0, 0, {0, -5, 0}, {0, 0, -5}, {0, 0, -5}, {0, 5, 0}},
        {"back", 0, 180, {0, 0, -5}, 0, 180, {0, 0, 5}, {0, 0, 5}, {0, -5, 0}, {0, -5, 0}},
        // Zoom and pan move the camera, not the light marker.
        {"zoomed and panned", 0, 0, {0.6F, -0.2F, -2}, 0, 0, {0.6F, -0.2F, -2}, {0, 0, -5}, {-0.6, 2, -0.2}, {0, 5, 0}},
        {"light pointed from a turned camera", 30, 45, {0, 0, -5}, 30, 45,
         {-5 * std::cos(0.5236F) * std::sin(0.7854F), 5 * std::sin(0.5236F), -5 * std::cos(0.5236F) * std::cos(0.7854F)},
         {-5 * std::cos(0.5236F) * std::sin(0.7854F), 5 * std::sin(0.5236F), -5 * std::cos(0.5236F) * std::cos(0.7854F)},
         {5 * std::cos(0.5236) * std::sin(0.7854), 5 * std::cos(0.5236) * std::cos(0.7854), 5 * std::sin(0.5236)},
         {5 * std::cos(0.5236) * std::sin(0.7854), 5 * std::cos(0.5236) * std::cos(0.7854), 5 * std::sin(0.5236)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TPreviewCamera camera;
        camera.CameraAngleX = c.angleX;
        camera.CameraAngleY = c.angleY;
        camera.CameraPosition = c.position;
        camera.LightAngleX = c.lightX;
        camera.LightAngleY = c.lightY;
        ExpectNear(CameraAbsolutePosition(camera), c.camera, "camera");
        ExpectNear(LightMarkerAbsolutePosition(camera), c.marker, "marker");
        ExpectNear(EyeVectorOf(camera), c.eye, "eye");
        ExpectNear(LightVectorOf(camera), c.light, "light");
        // The light travels from the marker through the origin.
        const TVec3F m = LightMarkerAbsolutePosition(camera), t = LightTravel(camera);
        ExpectNear({-m[0] / 5, -m[1] / 5, -m[2] / 5}, t, "travel");
    }
}

TEST(PreviewScene, WorkspaceVectorsFollowTheMouseAndTheLightButton)
{
    testing::TempDir settings;
    Workspace ws{settings.path()};
    testing::CallLog log;
    testing::FakePreview preview(log);
    ws.AttachPreview(&preview);
    ExpectNear(ws.EyeVector(), {0, 5, 0}, "start eye");
    ExpectNear(ws.LightVector(), {0, 5, 0}, "start light");

    ws.PreviewPointer({Kind::Press, 100, 100, TMouseButton::Left, {}});
    ws.PreviewPointer({Kind::Move, 190, 100, TMouseButton::Left, {}});
    ws.PreviewPointer({Kind::Release, 190, 100, TMouseButton::Left, {}});
    ExpectNear(ws.EyeVector(), {5, 0, 0}, "eye after orbit");
    ExpectNear(ws.LightVector(), {0, 5, 0}, "light stays without Lens Light");
    ws.PreviewLight();
    ExpectNear(ws.LightVector(), {5, 0, 0}, "light after Light");
    EXPECT_EQ(preview.camera.LightAngleY, 90); // the preview was shown the light's move
}

TEST(PreviewScene, GridsLieOnTheCubeFacesAndTheMarkerIsALongBox)
{
    // Each grid stays on its face: one coordinate fixed at +-1, the others spanning -1..1.
    const std::array<std::pair<int, float>, 6> faces{{{1, -1}, {2, 1}, {0, 1}, {1, 1}, {2, -1}, {0, -1}}};
    ASSERT_EQ(GridPlanes().size(), 6u);
    for (std::size_t g = 0; g < 6; ++g) {
        const TGridPlane& grid = GridPlanes()[g];
        SCOPED_TRACE(grid.name);
        const std::vector<TVec3F> lines = GridLines(grid);
        ASSERT_EQ(lines.size(), 16u); // four lines each way
        TVec3F low{9, 9, 9}, high{-9, -9, -9};
        for (const TVec3F& p : lines)
            for (std::size_t i = 0; i < 3; ++i) {
                low[i] = std::min(low[i], p[i]);
                high[i] = std::max(high[i], p[i]);
            }
        const auto [axis, at] = faces[g];
        for (std::size_t i = 0; i < 3; ++i) {
            const bool fixed = static_cast<int>(i) == axis;
            EXPECT_NEAR(low[i], fixed ? at : -1, 1e-5) << i;
            EXPECT_NEAR(high[i], fixed ? at : 1, 1e-5) << i;
        }
    }

    TPreviewCamera camera;
    const TSceneMatrix marker = LightMarkerMatrix(camera);
    ExpectNear(TransformPoint(marker, {0.5F, 0.5F, 0.5F}), {0.125F, 0.125F, -4}, "marker corner");
    ExpectNear(TransformPoint(marker, {-0.5F, -0.5F, -0.5F}), {-0.125F, -0.125F, -6}, "marker corner");
    EXPECT_EQ(UnitCubeEdges().size(), 24u);
}

TEST(PreviewScene, SourcePlaneStandsBehindTheModelWithTheSideViewsAxes)
{
    // The plane's corner (-1, -1) (top left of the source) and its right (+1, -1), for the
    // full placement: they lie where the side's u = -1, v = -1 and u = +1 fall in the scene,
    // on the face opposite the viewer of that side. Scene (X, Y, Z) = model (X, Z, -Y).
    struct Case {
        int side;
        TVec3F topLeft, topRight;
    };
    const Case cases[] = {
        {0, {-1, -1, 1}, {1, -1, 1}},   // front: u = x, v = -z, behind at +y
        {1, {-1, -1, -1}, {-1, -1, 1}}, // right: u = y, behind at -x
        {2, {-1, -1, -1}, {1, -1, -1}}, // bottom: u = x, v = y, behind at +z
        {3, {1, -1, -1}, {-1, -1, -1}}, // back: u = -x, behind at -y
        {4, {1, -1, 1}, {1, -1, -1}},   // left: u = -y, behind at +x
        {5, {-1, 1, 1}, {1, 1, 1}},     // top: u = x, v = -y, behind at -z
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.side);
        const TSceneMatrix m = SourcePlaneMatrix(SourcePlaneOf(c.side, TSoRect{}));
        ExpectNear(TransformPoint(m, {-1, -1, 0}), c.topLeft, "top left");
        ExpectNear(TransformPoint(m, {1, -1, 0}), c.topRight, "top right");
    }
    // A placement moves and shrinks the plane within the face.
    const TSceneMatrix small = SourcePlaneMatrix(SourcePlaneOf(0, TSoRect{0, -0.5, 1, 0.5}));
    ExpectNear(TransformPoint(small, {-1, -1, 0}), {0, -0.5F, 1}, "placed top left");
    ExpectNear(TransformPoint(small, {1, 1, 0}), {1, 0, 1}, "placed bottom right");
}

TEST(PreviewScene, ViewAndProjectionShowTheOriginAtTheCentreFromEveryCamera)
{
    const auto ndc = [](const TSceneMatrix& m, const TVec3F& p) {
        std::array<float, 4> c{};
        for (std::size_t row = 0; row < 4; ++row)
            c[row] = m[row] * p[0] + m[4 + row] * p[1] + m[8 + row] * p[2] + m[12 + row];
        return TVec3F{c[0] / c[3], c[1] / c[3], c[2] / c[3]};
    };
    for (float angle : {0.0F, 45.0F, 180.0F, -270.0F}) {
        SCOPED_TRACE(angle);
        TPreviewCamera camera;
        camera.CameraAngleY = angle;
        camera.CameraAngleX = angle / 3;
        const TSceneMatrix m = ProjectionMatrix(800, 600) * ViewMatrix(camera);
        ExpectNear(ndc(m, {0, 0, 0}), {0, 0, ndc(m, {0, 0, 0})[2]}, "origin");
        EXPECT_GT(ndc(m, {0, 0, 0})[2], -1);
        EXPECT_LT(ndc(m, {0, 0, 0})[2], 1);
        // The camera's own up (scene -Y turned with it) shows up on the screen.
        const TVec3F up = TransformPoint(CameraGroupMatrix(camera), {0, -1, 0});
        EXPECT_GT(ndc(m, up)[1], 0.1F);
    }
    // Panned right, the origin moves left on the screen; a 1 x 1 window does not divide by 0.
    TPreviewCamera panned;
    panned.CameraPosition = {1, 0, -5};
    EXPECT_LT(ndc(ProjectionMatrix(1, 1) * ViewMatrix(panned), {0, 0, 0})[0], -0.1F);
    const TSceneMatrix zero = ProjectionMatrix(0, 0);
    for (float v : zero)
        EXPECT_TRUE(std::isfinite(v));
}

} // namespace
} // namespace velura
