// The texture set and the Source and Texture commands of the Workspace, without a window.
#include "app/preview_texture.h"
#include "app/support/fake_views.h"
#include "app/workspace.h"
#include "support/temp_dir.h"

#include "imaging/bitmap_ex.h"

#include <gtest/gtest.h>

#include <fstream>

namespace velura {
namespace {

using testing::CallLog;
using testing::FakeMessages;
using testing::FakePreview;
using testing::TempDir;

// Runs a Workspace with only a message sink and a preview attached. Status texts are therefore
// read from the Workspace itself, not from a view.
class TextureSetTest : public ::testing::Test {
protected:
    TextureSetTest()
    {
        ws.AttachMessageSink(&messages);
        ws.AttachPreview(&preview);
        ws.FormCreate();
    }
    // A model of n one-triangle objects.
    void UseObjects(int n)
    {
        // The count is a separate field and must match the list's length, and the textures are
        // made anew to give one set per object.
        ws.CS.CS.assign(static_cast<std::size_t>(n), TOBJState{"o", 1, {TObjFace{}}, {}});
        ws.CS.Count = n;
        ws.CreateTextures(n);
    }
    // Uses EXPECT because gtest's ASSERT macros return without a value and do not compile in a
    // function that returns one.
    std::filesystem::path WriteImage(const std::string& name, int w, int h, TAlphaColor c)
    {
        TFMXBitmapEx image(w, h);
        image.Clear(c);
        const auto file = dir.path() / name;
        EXPECT_TRUE(image.SaveToFileEx(file));
        return file;
    }

    // Order matters here: the preview takes the log by reference, and the Workspace comes last so
    // that it is destroyed before the parts it was given. Settings have a folder of their own,
    // apart from the images the tests write.
    TempDir dir;
    TempDir settings;
    CallLog log;
    FakeMessages messages;
    FakePreview preview{log};
    Workspace ws{settings.path()};
};

TEST_F(TextureSetTest, SavesOneFileOrNumberedFiles)
{
    std::vector<std::filesystem::path> written = ws.SaveTextures(dir.path() / "tex.png");
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0], dir.path() / "tex.png");

    // Eleven objects make the last index 10, so the names show both counting from zero and padding
    // to two digits.
    UseObjects(11);
    written = ws.SaveTextures(dir.path() / "many.tga");
    // Must stop the test on failure, as index 10 is read below.
    ASSERT_EQ(written.size(), 11u);
    EXPECT_EQ(written.front().filename(), "many-00.tga");
    EXPECT_EQ(written[10].filename(), "many-10.tga");
    for (const auto& f : written)
        EXPECT_TRUE(std::filesystem::is_regular_file(f)) << f;
}

TEST_F(TextureSetTest, SaveCommandNumbersExistingNamesAndSaysSo)
{
    ASSERT_TRUE(ws.TextureSave(dir.path() / "tex.png"));
    EXPECT_EQ(ws.TxName, "tex.png");
    EXPECT_TRUE(messages.warnings.empty());
    // The first save has left tex.png on disk, so the same request now has to move on to
    // tex_001.png instead of overwriting it.
    ASSERT_TRUE(ws.TextureSave(dir.path() / "tex.png"));
    EXPECT_EQ(ws.TxName, "tex_001.png");
    ASSERT_EQ(messages.warnings.size(), 1u);
    EXPECT_EQ(messages.warnings[0], "File name was renamed to \"tex_001.png\".");
    // The list is empty again once the warning is shown, so a later save cannot repeat it.
    EXPECT_TRUE(ws.RenameMessages.empty());
    EXPECT_EQ(ws.StatusText[1], "Texture: tex_001.png");
}

TEST_F(TextureSetTest, FailedSaveSaysWhyAndKeepsTheName)
{
    ws.TxName = "before.png";
    const auto target = dir.path() / "no-such-folder" / "tex.png";
    EXPECT_FALSE(ws.TextureSave(target));
    ASSERT_EQ(messages.errors.size(), 1u);
    // Checks only that the error names the file, leaving the wording free.
    EXPECT_NE(messages.errors[0].find("tex.png"), std::string::npos) << messages.errors[0];
    EXPECT_EQ(ws.TxName, "before.png");
    // A save must not create the missing folder on the way to failing.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "no-such-folder"));
}

TEST_F(TextureSetTest, SizeChangeMakesBlankTexturesOfTheNewSize)
{
    // Starts from the opposite of what is expected, a visible layer and a lowered flag, so that
    // the checks below can only pass through the size change.
    ws.Textures[0].Tx[2].isVisible = true;
    ws.isUpdateTexture = false;
    ws.SetTextureSize(1024);
    EXPECT_EQ(ws.StatusText[3], "Size:1024x1024");
    EXPECT_TRUE(ws.isUpdateTexture);
    ASSERT_EQ(ws.TextureCount, 1);
    for (int i = 0; i < TxLayerCount; ++i) {
        EXPECT_FALSE(ws.Textures[0].Tx[i].isVisible);
        EXPECT_TRUE(ws.Textures[0].IsCleared(i));
        // A cleared layer still yields a copy of the full current size, although it counts as
        // holding nothing.
        EXPECT_EQ(ws.Textures[0].LayerCopy(i).Width(), 1024);
    }
    ws.SetTextureSize(700); // not a size of the menu
    // The refused size ends at 512; the 1024 set just before is not kept.
    EXPECT_EQ(ws.Settings.TxWidth, 512);
}

TEST_F(TextureSetTest, LayerVisibilityFollowsTheSelectedLayer)
{
    UseObjects(3);
    ws.SelectSide(4);
    EXPECT_FALSE(ws.IsLayerVisible());
    ws.Textures[1].Tx[4].isVisible = true;
    EXPECT_TRUE(ws.IsLayerVisible()); // one object is enough
    ws.SelectSide(6);
    EXPECT_FALSE(ws.IsLayerVisible());
    // Sets the layer in all three objects, unlike the query, which is content with one.
    ws.LayerVisibleChanged(true);
    EXPECT_TRUE(ws.isUpdateTexture);
    for (const TTxClass& t : ws.Textures)
        EXPECT_TRUE(t.Tx[6].isVisible);
    // With no textures left the query has to answer false, not reach for a first object.
    ws.FreeTextures();
    EXPECT_FALSE(ws.IsLayerVisible());
}

TEST_F(TextureSetTest, OpenLoadsALayerOrLeavesEverythingAsItWas)
{
    const auto red = WriteImage("red.png", 64, 32, 0xFFFF0000u);
    ASSERT_TRUE(ws.TextureOpen(red, 0, 3));
    EXPECT_EQ(ws.TxName, "red.png");
    const TTxLayer& layer = ws.Textures[0].Tx[3];
    EXPECT_TRUE(layer.isVisible);
    ASSERT_FALSE(ws.Textures[0].IsCleared(3));
    const Bitmap& loaded = *ws.Textures[0].LayerPixels(3);
    ASSERT_EQ(loaded.Width(), 512);
    // Row 400 lies far below the file's 32 rows, so red here shows that the image was stretched to
    // the layer's size, not placed in a corner.
    EXPECT_EQ(loaded.Pixel(100, 400), 0xFFFF0000u);

    // A TGA its reader refuses and a file of an unknown kind change nothing and are reported.
    std::ofstream(dir.path() / "bad.tga", std::ios::binary) << "not a tga";
    std::ofstream(dir.path() / "picture.gif", std::ios::binary) << "GIF89a";
    // A real copy is needed: the reference above points into the layer itself and would change
    // along with it.
    const Bitmap before = loaded;
    for (const auto& file : {dir.path() / "bad.tga", dir.path() / "picture.gif", dir.path() / "missing.png"}) {
        // Emptied for each file, so that exactly one warning per failure can be demanded.
        messages.warnings.clear();
        EXPECT_FALSE(ws.TextureOpen(file, 0, 3));
        EXPECT_EQ(ws.TxName, "red.png");
        EXPECT_EQ(ws.Textures[0].LayerCopy(3), before);
        ASSERT_EQ(messages.warnings.size(), 1u) << file;
        EXPECT_NE(messages.warnings[0].find(file.filename().string()), std::string::npos);
    }
    EXPECT_FALSE(ws.TextureOpen(red, 5, 3)); // no such object
}

TEST_F(TextureSetTest, SourceOpenResetAndTransform)
{
    ws.SelectSide(2);
    const auto photo = WriteImage("photo.png", 300, 200, 0xFF00FF00u);
    ASSERT_TRUE(ws.LoadSourceFile(photo));
    EXPECT_EQ(ws.SrName, "photo.png");
    EXPECT_EQ(ws.SoBmp[2].Width(), 300);
    EXPECT_EQ(ws.SoPreview[2].Pixel(128, 128), 0xFF00FF00u);
    EXPECT_TRUE(ws.isUpdateImage1 && ws.isUpdateTexture);

    // A file that yields no image keeps the side exactly as it was.
    std::ofstream(dir.path() / "bad.psd", std::ios::binary) << "8BPS";
    // A placement unlike the default, so that a failed load which resets it would be noticed.
    ws.SoRect[2] = TSoRect{0.25, 0.5, 1, 1};
    EXPECT_FALSE(ws.LoadSourceFile(dir.path() / "bad.psd"));
    EXPECT_FALSE(ws.LoadSourceFile(dir.path() / "missing.png"));
    EXPECT_EQ(ws.SrName, "photo.png");
    EXPECT_EQ(ws.SoBmp[2].Width(), 300);
    EXPECT_EQ(ws.SoRect[2], (TSoRect{0.25, 0.5, 1, 1}));
    // Two failures give two messages; the sum leaves open whether they come as warnings or errors.
    EXPECT_EQ(messages.warnings.size() + messages.errors.size(), 2u);

    ws.SourceTransform(0);
    // A quarter turn swaps the sides, 300 x 200 becoming 200 x 300. This also makes the refused
    // second turn visible below, since it would bring the width back to 300.
    EXPECT_EQ(ws.SoBmp[2].Width(), 200);
    EXPECT_EQ(ws.SoBmp[2].Height(), 300);
    EXPECT_EQ(ws.SoRect[2], (TSoRect{0.25, 0.5, 1, 1})); // the placement stays

    ws.SelectSide(6);
    ws.SourceTransform(0); // not while the shadow layer is selected
    EXPECT_EQ(ws.SoBmp[2].Width(), 200);

    ws.SourceReset(); // acts on SoDir also while the shadow layer is selected
    EXPECT_TRUE(ws.SoBmp[2].IsEmpty());
    // The preview image does not become empty with the source: it can still be read and is white.
    EXPECT_EQ(ws.SoPreview[2].Pixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(ws.SoRect[2], (TSoRect{-1, -1, 2, 2}));
    EXPECT_EQ(ws.SrName, "");
    EXPECT_FALSE(ws.CanTransformSource());
}

TEST_F(TextureSetTest, SourceResetOnATaggedSculptMap)
{
    ws.ModelKind = 0;
    ws.SelectSide(2);
    ws.SourceReset();
    // The near edges move in by 1/128, to -1 + 0.0078125, while the far edges stay at -0.9921875 +
    // 1.9921875 = 1. These fractions are exact in binary, so comparing for equality works.
    EXPECT_EQ(ws.SoRect[2], (TSoRect{-0.9921875, -0.9921875, 1.9921875, 1.9921875}));
}

TEST_F(TextureSetTest, PreviewGetsEveryObjectsMergedImage)
{
    UseObjects(2);
    ws.Textures[1].WritableLayer(0).Clear(0xFF0000FFu);
    ws.Textures[1].Tx[0].isVisible = true;
    ws.Settings.MeshTexure = false;
    ws.Settings.FullBright = false;
    // The layer was written directly and not through a command, so the flag is raised by hand for
    // the idle pass to hand over the images.
    ws.isUpdateTexture = true;
    ws.IdleUpdate();
    ASSERT_EQ(preview.textures.size(), 2u);
    // An object with no visible layer merges to opaque white.
    EXPECT_EQ(preview.textures[0].Pixel(5, 5), 0xFFFFFFFFu);
    EXPECT_EQ(preview.textures[1].Pixel(5, 5), 0xFF0000FFu);
    EXPECT_FALSE(preview.fullBright);
}

// Many objects cost no layer pixels: merging for the preview, saving and clearing make none,
// and the preview gets one image per object.
TEST_F(TextureSetTest, LayersHoldPixelsOnlyOnceWritten)
{
    UseObjects(30);
    ws.Textures[7].WritableLayer(2).Clear(0xFF00FF00u);
    ws.Textures[7].Tx[2].isVisible = true;
    ws.SelectSide(5);
    // Makes a layer visible that has no pixels in any object. Object 8 must still come out white,
    // and showing the layer must not fill it.
    ws.LayerVisibleChanged(true);
    ws.IdleUpdate();
    ASSERT_EQ(preview.textures.size(), 30u);
    EXPECT_EQ(preview.textures[7].Pixel(9, 9), 0xFF00FF00u);
    EXPECT_EQ(preview.textures[8].Pixel(9, 9), 0xFFFFFFFFu);
    ASSERT_EQ(ws.SaveTextures(dir.path() / "many.psd").size(), 30u);
    // Runs after merging and saving, so pixels made by either would show. Only layer 2 of object 7
    // was written, so it alone may be uncleared.
    for (int i = 0; i < ws.TextureCount; ++i)
        for (int l = 0; l < TxLayerCount; ++l)
            EXPECT_EQ(ws.Textures[static_cast<std::size_t>(i)].IsCleared(l), i != 7 || l != 2) << i << " " << l;
    // Must undo both halves of a layer's state, its pixels and its visibility.
    ws.TextureReset();
    EXPECT_TRUE(ws.Textures[7].IsCleared(2));
    EXPECT_FALSE(ws.Textures[7].Tx[2].isVisible);
}

TEST(BuildPreviewTexture, RepeatsAndShiftsByTheProfile)
{
    // Left half red, right half blue.
    Bitmap merged(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            merged.SetPixel(x, y, x < 32 ? 0xFFFF0000u : 0xFF0000FFu);
    // Scale 1 with no offset must return the image unchanged, pixel for pixel.
    EXPECT_EQ(BuildPreviewTexture(merged, TUVProf{1, 1, 0, 0}), merged);

    // Scale 2 about the centre: tiles of half the size with their borders at a quarter and
    // three quarters, so red runs from 16 to 32 and 48 to 64, blue from 0 to 16 and 32 to 48.
    const Bitmap four = BuildPreviewTexture(merged, TUVProf{2, 2, 0, 0});
    // Column 20 reads from (20 - 32) * 2 + 32 = 8, which is red; column 52 reads from 72, which
    // wraps to 8 as well. The samples keep 4 pixels away from the colour borders, so smoothing
    // there cannot upset them.
    for (int x : {20, 28, 52, 60})
        EXPECT_EQ(four.Pixel(x, 10), 0xFFFF0000u) << x;
    // Column 2 reads from -28, which wraps to 36 and is blue. Row 50 lies in another row of tiles
    // than row 10 above.
    for (int x : {2, 12, 36, 44})
        EXPECT_EQ(four.Pixel(x, 50), 0xFF0000FFu) << x;

    // Offset 0.5: shifted right by half its width, the left half filled from the wrapped tile.
    const Bitmap shifted = BuildPreviewTexture(merged, TUVProf{1, 1, 0.5, 0});
    // Column 2 reads from 2 - 32 = -30, which wraps to 34 and is blue, while column 36 reads from
    // 4 and is red.
    for (int x : {2, 28})
        EXPECT_EQ(shifted.Pixel(x, 30), 0xFF0000FFu) << x;
    for (int x : {36, 60})
        EXPECT_EQ(shifted.Pixel(x, 30), 0xFFFF0000u) << x;
}

} // namespace
} // namespace velura
