// The preview's meshes and camera, and what the renderer sends to the GL, on a fake GL
// without a context.
#include "ui/preview/preview_renderer.h"
#include "ui/support/fake_gl.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace velura::ui {
namespace {

using test::FakeGl;

// One object of the given number of faces; face j's corners lie at x = j.
TOBJState Object(int faces)
{
    TOBJState object;
    for (int j = 0; j < faces; ++j) {
        TObjFace face;
        for (std::size_t k = 0; k < 3; ++k) {
            face.v[k] = {static_cast<double>(j), static_cast<double>(k) + 1, static_cast<double>(k) + 10};
            face.t[k] = {0.25 * static_cast<double>(k), 0.5};
            face.n[k] = {0, -1, 0.5};
        }
        object.f.push_back(face);
    }
    object.c = faces;
    return object;
}

TOBJStates Model(std::initializer_list<int> faceCounts)
{
    TOBJStates model;
    for (int faces : faceCounts)
        model.CS.push_back(Object(faces));
    model.Count = static_cast<std::int32_t>(model.CS.size());
    return model;
}

Bitmap Filled(int size, TAlphaColor colour)
{
    Bitmap image(size, size);
    image.Clear(colour);
    return image;
}

std::array<float, 4> Clip(const TMatrix4& m, float x, float y, float z)
{
    std::array<float, 4> out{};
    const std::array<float, 4> in{x, y, z, 1};
    for (std::size_t row = 0; row < 4; ++row)
        for (std::size_t k = 0; k < 4; ++k)
            out[row] += m[k * 4 + row] * in[k];
    return out;
}

TEST(PreviewMesh, CornersTurnIntoTheSceneAndFacesReverseTheirWinding)
{
    const TPreviewMesh mesh = BuildPreviewMesh(Object(2));
    ASSERT_EQ(mesh.vertices.size(), 6u);
    // Model (x, y, z) lies at (x, -z, y) in the scene; normals turn the same way.
    EXPECT_EQ(mesh.vertices[4], (TPreviewVertex{{1, -11, 2}, {0.25f, 0.5f}, {0, -0.5f, -1}}));
    EXPECT_EQ(mesh.indices, (std::vector<std::uint32_t>{2, 1, 0, 5, 4, 3}));
}

TEST(PreviewCamera, ShowsTheModelWithZUpAndItsFrontToTheViewer)
{
    const TMatrix4 m = PreviewViewProjection(300, 200);
    const auto ndc = [&](float x, float y, float z) {
        const std::array<float, 4> c = Clip(m, x, y, z);
        return std::array<float, 3>{c[0] / c[3], c[1] / c[3], c[2] / c[3]};
    };
    const auto origin = ndc(0, 0, 0);
    EXPECT_NEAR(origin[0], 0, 1e-6);
    EXPECT_NEAR(origin[1], 0, 1e-6);
    // Scene points of model +z (scene -y), +x, and the front -y (scene -z).
    EXPECT_GT(ndc(0, -1, 0)[1], 0.1f); // up on the screen
    EXPECT_GT(ndc(1, 0, 0)[0], 0.1f);  // to the right
    EXPECT_LT(ndc(0, 0, -1)[2], origin[2]); // nearer than the origin
    // 45 degrees of view at distance 5: a unit up reaches 1 / (5 tan 22.5) of the half height.
    EXPECT_NEAR(ndc(0, -1, 0)[1], 1 / (5 * std::tan(3.14159265358979 / 8)), 1e-5);
    // The wider side sees more: a unit right reaches less far than a unit up.
    EXPECT_NEAR(ndc(1, 0, 0)[0], ndc(0, -1, 0)[1] * 200 / 300, 1e-5);
}

TEST(PreviewRenderer, KeepsOneTexturePerObjectAndSendsOnlyWhatChanged)
{
    FakeGl gl;
    TPreviewRenderer renderer;
    ASSERT_TRUE(renderer.Initialize(gl, "vertex", "fragment"));
    renderer.SetModel(Model({2, 5}));
    renderer.SetTexture(0, Filled(4, 0xFFFF0000), true);
    renderer.SetTexture(1, Filled(4, 0xFF00FF00), false);
    renderer.SetTexture(2, Filled(4, 0xFF0000FF), false); // no such object
    renderer.Render(gl, 320, 240);

    EXPECT_EQ(gl.frames, 1);
    EXPECT_EQ(gl.clearColour, PreviewBackground);
    EXPECT_EQ(gl.meshVertexCounts, (std::vector<std::size_t>{6, 15}));
    EXPECT_EQ(gl.meshIndexCounts, (std::vector<std::size_t>{6, 15}));
    ASSERT_EQ(gl.textures.size(), 2u);
    ASSERT_EQ(gl.uploads.size(), 2u);
    ASSERT_EQ(gl.draws.size(), 2u);
    EXPECT_EQ(gl.draws[0].indexCount, 6);
    EXPECT_EQ(gl.draws[0].fullBright, 1);
    EXPECT_EQ(gl.draws[1].indexCount, 15);
    EXPECT_EQ(gl.draws[1].fullBright, 0);
    EXPECT_EQ(gl.draws[1].texture, gl.uploads[1].texture);
    EXPECT_EQ(gl.uploads[1].image.Pixel(0, 0), 0xFF00FF00u);
    EXPECT_EQ(gl.viewProjection, PreviewViewProjection(320, 240));

    // A frame with nothing new sends nothing; a new image of object 1 goes into its texture.
    renderer.Render(gl, 320, 240);
    EXPECT_EQ(gl.uploads.size(), 2u);
    EXPECT_EQ(gl.meshVertexCounts.size(), 2u);
    renderer.SetTexture(1, Filled(8, 0xFF123456), true);
    renderer.SetTexture(1, Filled(8, 0xFF654321), true);
    renderer.Render(gl, 320, 240);
    ASSERT_EQ(gl.uploads.size(), 3u);
    EXPECT_EQ(gl.uploads[2].texture, gl.draws[1].texture);
    EXPECT_EQ(gl.uploads[2].image.Pixel(7, 7), 0xFF654321u);
    EXPECT_EQ(gl.textures.size(), 2u);
    EXPECT_EQ(gl.draws.size(), 6u);
}

// Rows of an object's image: the copy takes them and the GL gets only them, the rows of
// several hand-offs between two frames together; before the first upload, for an image of
// another size, or after a whole one not yet sent, the whole image goes up instead.
TEST(PreviewRenderer, RowsOfAnImageGoUpAsRows)
{
    FakeGl gl;
    TPreviewRenderer renderer;
    ASSERT_TRUE(renderer.Initialize(gl, "vertex", "fragment"));
    renderer.SetModel(Model({2}));
    Bitmap image = Filled(8, 0xFF000000);
    renderer.SetTextureRows(0, image, std::vector<int>{1}, true); // nothing held yet: whole
    renderer.Render(gl, 320, 240);
    ASSERT_EQ(gl.uploads.size(), 1u);
    EXPECT_TRUE(gl.rowUploads.empty());

    for (const int y : {2, 3, 6})
        std::fill_n(image.Row(y), 8, 0xFF00FF00u);
    renderer.SetTextureRows(0, image, std::vector<int>{2, 3}, true);
    renderer.SetTextureRows(0, image, std::vector<int>{3, 6}, false);
    renderer.Render(gl, 320, 240);
    ASSERT_EQ(gl.rowUploads.size(), 1u);
    EXPECT_EQ(gl.rowUploads[0].rows, (std::vector<int>{2, 3, 6}));
    EXPECT_EQ(gl.rowUploads[0].texture, gl.uploads[0].texture);
    EXPECT_EQ(gl.rowUploads[0].image, image);
    EXPECT_EQ(*renderer.ObjectTexture(0), image);
    EXPECT_EQ(gl.draws.back().fullBright, 0);
    renderer.Render(gl, 320, 240);
    EXPECT_EQ(gl.rowUploads.size(), 1u);

    renderer.SetTexture(0, Filled(8, 0xFF0000FF), true);
    renderer.SetTextureRows(0, image, std::vector<int>{2}, true);
    renderer.SetTextureRows(0, Filled(4, 0xFFFFFFFF), std::vector<int>{0}, true); // another size
    renderer.Render(gl, 320, 240);
    ASSERT_EQ(gl.uploads.size(), 2u);
    EXPECT_EQ(gl.uploads[1].image, Filled(4, 0xFFFFFFFF));
    EXPECT_EQ(gl.rowUploads.size(), 1u);
}

TEST(PreviewRenderer, ANewModelFreesTheOldMeshesAndTextures)
{
    FakeGl gl;
    TPreviewRenderer renderer;
    ASSERT_TRUE(renderer.Initialize(gl, "vertex", "fragment"));
    renderer.SetModel(Model({1, 1, 1}));
    renderer.Render(gl, 100, 100);
    ASSERT_EQ(gl.meshes.size(), 3u);
    renderer.SetModel(Model({4, 0}));
    renderer.Render(gl, 100, 100);
    // The object without faces has nothing to draw; its texture stays blank white.
    EXPECT_EQ(gl.meshes.size(), 1u);
    EXPECT_EQ(gl.textures.size(), 2u);
    EXPECT_EQ(gl.uploads.back().image.Pixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(gl.draws.back().indexCount, 12);

    renderer.Release(gl);
    EXPECT_TRUE(gl.meshes.empty());
    EXPECT_TRUE(gl.textures.empty());
    EXPECT_TRUE(gl.programs.empty());
    EXPECT_TRUE(gl.badDeletes.empty());
}

TEST(PreviewRenderer, WithoutAProgramOnlyTheBackgroundIsDrawn)
{
    FakeGl gl;
    gl.failPrograms = true;
    TPreviewRenderer renderer;
    EXPECT_FALSE(renderer.Initialize(gl, "vertex", "fragment"));
    renderer.SetModel(Model({3}));
    renderer.Render(gl, 100, 100);
    EXPECT_EQ(gl.frames, 1);
    EXPECT_TRUE(gl.draws.empty());
    EXPECT_TRUE(gl.meshes.empty());
}

TEST(PreviewMesh, FacesThatFloatsCannotHoldCollapseAndTheRestStays)
{
    TOBJState object = Object(3);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    object.f[0].v[1].z = nan;
    object.f[2].v[0].x = 1e300; // beyond single precision
    object.f[1].n[2] = {nan, 0, 0};
    object.f[1].t[0] = {nan, 1e300};
    const TPreviewMesh mesh = BuildPreviewMesh(object);
    ASSERT_EQ(mesh.vertices.size(), 9u);
    EXPECT_EQ(mesh.indices, (std::vector<std::uint32_t>{2, 1, 0, 5, 4, 3, 8, 7, 6}));
    for (std::size_t k : {0u, 1u, 2u, 6u, 7u, 8u})
        EXPECT_EQ(mesh.vertices[k].position, (std::array<float, 3>{0, 0, 0})) << k;
    EXPECT_EQ(mesh.vertices[3].position, (std::array<float, 3>{1, -10, 1}));
    EXPECT_EQ(mesh.vertices[5].normal, (std::array<float, 3>{0, 0, 0}));
    EXPECT_EQ(mesh.vertices[3].uv, (std::array<float, 2>{0, 0}));
    for (const TPreviewVertex& v : mesh.vertices)
        for (float c : {v.position[0], v.position[1], v.position[2], v.uv[0], v.uv[1], v.normal[0]})
            EXPECT_TRUE(std::isfinite(c));
    EXPECT_TRUE(BuildPreviewMesh(TOBJState{}).vertices.empty());
}

TEST(PreviewRenderer, DrawsTheSceneOpaqueFirstThenTheTransparentFarToNear)
{
    FakeGl gl;
    TPreviewRenderer renderer;
    ASSERT_TRUE(renderer.Initialize(gl, "vertex", "fragment"));
    renderer.SetModel(Model({2}));
    Bitmap source(4, 2);
    source.Clear(0xFF0000FF);
    renderer.SetSourcePlaneTexture(source);
    renderer.SetSourcePlane(SourcePlaneOf(0, TSoRect{}));
    renderer.Render(gl, 200, 100);

    // The cube (12 edges), the marker and six grids of four lines each way.
    ASSERT_EQ(gl.lineDraws.size(), 8u);
    EXPECT_EQ(gl.lineDraws[0].pointCount, 24);
    EXPECT_EQ(gl.lineDraws[0].colour, (std::array<float, 4>{1, 1, 1, 1}));
    EXPECT_FALSE(gl.lineDraws[0].blended);
    EXPECT_EQ(gl.lineDraws[1].colour, (std::array<float, 4>{1, 1, 0, 1}));
    EXPECT_EQ(gl.lineDraws[1].hideWithin, MarkerHiddenWithin);
    for (std::size_t i = 2; i < 8; ++i) {
        EXPECT_EQ(gl.lineDraws[i].pointCount, 16);
        EXPECT_FLOAT_EQ(gl.lineDraws[i].colour[3], GridOpacity);
        EXPECT_TRUE(gl.lineDraws[i].blended);
        EXPECT_EQ(gl.lineDraws[i].hideWithin, 0);
    }
    // From the start camera the far grid (Z = 1, green) is drawn first, the near one (Z = -1,
    // dark green) last.
    EXPECT_EQ(gl.lineDraws[2].colour, (std::array<float, 4>{0, 1, 0, GridOpacity}));
    EXPECT_EQ(gl.lineDraws[7].colour, (std::array<float, 4>{0, 0x22 / 255.0f, 0, GridOpacity}));
    // The model, then the plane (on the far face, drawn with the far grid) half transparent.
    ASSERT_EQ(gl.draws.size(), 2u);
    EXPECT_FALSE(gl.draws[0].blended);
    EXPECT_TRUE(gl.draws[1].blended);
    EXPECT_FLOAT_EQ(gl.draws[1].opacity, SourcePlaneOpacity);
    EXPECT_EQ(gl.uploads.back().image.Width(), 4);
    EXPECT_FALSE(gl.blending); // left off for the next frame
    EXPECT_EQ(gl.vectors["lightTravel"], (std::array<float, 3>{0, 0, 1}));
    EXPECT_EQ(gl.vectors["cameraPosition"], (std::array<float, 3>{0, 0, -5}));

    // Turned to the back, the order of the grids turns too; a hidden plane is not drawn.
    TPreviewCamera back;
    back.CameraAngleY = 180;
    renderer.SetCamera(back);
    TSourcePlane hidden = SourcePlaneOf(0, TSoRect{});
    hidden.visible = false;
    renderer.SetSourcePlane(hidden);
    gl.lineDraws.clear();
    gl.draws.clear();
    renderer.Render(gl, 200, 100);
    EXPECT_EQ(gl.lineDraws[2].colour, (std::array<float, 4>{0, 0x22 / 255.0f, 0, GridOpacity}));
    EXPECT_EQ(gl.draws.size(), 1u);
    EXPECT_EQ(gl.viewProjection, PreviewViewProjection(200, 100, back));
    // A plane without an image or of no size is not drawn either.
    renderer.SetSourcePlane(SourcePlaneOf(0, TSoRect{}));
    renderer.SetSourcePlaneTexture(Bitmap());
    gl.draws.clear();
    renderer.Render(gl, 200, 100);
    EXPECT_EQ(gl.draws.size(), 1u);
}

TEST(PreviewRenderer, ModelLoadsKeepOneCopyOfEachMeshAndTexture)
{
    FakeGl gl;
    TPreviewRenderer renderer;
    ASSERT_TRUE(renderer.Initialize(gl, "vertex", "fragment"));
    std::size_t meshes = 0, textures = 0, lines = 0;
    for (int load = 0; load < 100; ++load) {
        renderer.SetModel(Model({3, 1}));
        renderer.SetTexture(0, Filled(2, 0xFF00FF00), true);
        renderer.SetTexture(1, Filled(1, 0xFF0000FF), false);
        renderer.Render(gl, 64, 64);
        if (load == 0) {
            meshes = gl.meshes.size();
            textures = gl.textures.size();
            lines = gl.lineSets.size();
        }
    }
    EXPECT_EQ(meshes, 2u);
    EXPECT_EQ(textures, 2u);
    EXPECT_EQ(lines, 8u);
    EXPECT_EQ(gl.meshes.size(), meshes);
    EXPECT_EQ(gl.textures.size(), textures);
    EXPECT_EQ(gl.lineSets.size(), lines);
    renderer.Release(gl);
    EXPECT_TRUE(gl.meshes.empty() && gl.textures.empty() && gl.lineSets.empty());
    EXPECT_TRUE(gl.badDeletes.empty());
}

TEST(PreviewRenderer, CountsTheGlErrorsAfterAFrameAndOddSizesDoNotReachTheGl)
{
    FakeGl gl;
    TPreviewRenderer renderer;
    ASSERT_TRUE(renderer.Initialize(gl, "vertex", "fragment"));
    renderer.Render(gl, 0, -3);
    EXPECT_EQ(gl.width, 1);
    EXPECT_EQ(gl.height, 1);
    EXPECT_EQ(renderer.GlErrorCount(), 0);
    gl.pendingErrors = {0x502, 0x500};
    renderer.Render(gl, 10, 10);
    EXPECT_EQ(renderer.GlErrorCount(), 2);
    EXPECT_EQ(renderer.LastGlError(), 0x502u);
    EXPECT_TRUE(gl.pendingErrors.empty());
}

} // namespace
} // namespace velura::ui
