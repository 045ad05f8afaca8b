// Layered files of a paint program in the Workspace: the layers of a PSD file loaded back
// into one object's texture, and every visible layer exported as a PNG file of its own.
#include "app/support/fake_views.h"
#include "app/workspace.h"
#include "support/temp_dir.h"

#include "imaging/bitmap_ex.h"
#include "imaging/psd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>

namespace velura {
namespace {

using testing::FakeMessages;
using testing::TempDir;
namespace fs = std::filesystem;

// The standard fixes the output of mt19937, so one seed gives the same pixels on every run, and
// layers painted with different seeds can be told apart when one lands in the wrong slot. Whole
// random values are stored, so alpha varies as well as colour and the exact comparisons cover
// both.
Bitmap Noise(int side, unsigned seed)
{
    std::mt19937 random(seed);
    Bitmap b(side, side);
    for (TAlphaColor& p : b.Pixels())
        p = random();
    return b;
}

class LayerFileCommandsTest : public ::testing::Test {
protected:
    LayerFileCommandsTest()
    {
        // Attached before FormCreate, so a warning raised from there on counts in the tests that
        // expect an empty list.
        ws.AttachMessageSink(&messages);
        ws.FormCreate();
        // 32 is also the side of the bitmaps Paint and the tests assign to layers; change them
        // together.
        ws.Settings.TxWidth = 32;
        ws.CS.CS.assign(3, TOBJState{"o", 1, {TObjFace{}}, {}});
        // The count is a field of its own beside the vector, so both are set to 3 by hand.
        ws.CS.Count = 3;
        ws.CreateTextures(3);
    }
    // Object 0's layers 1 and 6 painted and visible, layer 4 painted but hidden.
    void Paint()
    {
        TTxClass& t = ws.Textures[0];
        t.WritableLayer(1) = Noise(32, 1);
        t.WritableLayer(4) = Noise(32, 4);
        t.WritableLayer(6) = Noise(32, 6);
        t.Tx[1].isVisible = t.Tx[6].isVisible = true;
    }

    // The Workspace gets a folder apart from the one the tests write to, so the directory listings
    // in the export test see exported files only.
    TempDir dir, settings;
    FakeMessages messages;
    // Declared last and so destroyed first: the folders and the attached message sink are still
    // there while it goes.
    Workspace ws{settings.path()};
};

TEST_F(LayerFileCommandsTest, LayersOfTheProgramsOwnFileGoIntoTheChosenObjectOnly)
{
    Paint();
    const fs::path file = dir.path() / "tex.psd";
    ASSERT_EQ(ws.SaveTextures(file).size(), 3u); // tex-00.psd ... tex-02.psd
    const fs::path own = dir.path() / "tex-00.psd";
    EXPECT_TRUE(ws.TextureFileHasLayers(own));

    // Taken before the reset, as this is the expected content once the textures are cleared.
    const TTxClass before = ws.Textures[0];
    ws.ResetTextures();
    // The target starts with a visible layer the file lacks, which tells a load that replaces all
    // layers from one that only adds to them.
    ws.Textures[2].WritableLayer(3) = Noise(32, 9);
    ws.Textures[2].Tx[3].isVisible = true;
    // The file is numbered 00 but goes into object 2: the argument picks the object, not the
    // number in the name.
    ASSERT_TRUE(ws.TextureOpenLayers(own, 2));
    EXPECT_TRUE(messages.warnings.empty());
    EXPECT_EQ(ws.TxName, "tex-00.psd");
    EXPECT_TRUE(ws.isUpdateTexture);
    for (int i = 0; i < TxLayerCount; ++i) {
        SCOPED_TRACE(i);
        const auto layer = static_cast<std::size_t>(i);
        // Layer 4 was painted but hidden when saved, and it comes back neither visible nor
        // painted.
        EXPECT_EQ(ws.Textures[2].Tx[layer].isVisible, i == 1 || i == 6);
        if (i == 1 || i == 6)
            EXPECT_TRUE(ws.Textures[2].LayerCopy(i) == before.LayerCopy(i));
        else
            EXPECT_TRUE(ws.Textures[2].IsCleared(i)); // layer 3 too: the file does not hold it
        // A load that followed the number in the file name would paint object 0 and fail here.
        EXPECT_TRUE(ws.Textures[0].IsCleared(i));
        EXPECT_TRUE(ws.Textures[1].IsCleared(i));
    }
}

TEST_F(LayerFileCommandsTest, FilesWithoutTheTexturesLayersAreNotOfferedAndChangeNothing)
{
    Bitmap picture(8, 8);
    picture.Clear(0xFF00FF00);
    const fs::path merged = dir.path() / "merged.psd";
    ASSERT_TRUE(WritePSDImage(merged, picture));
    const fs::path png = dir.path() / "layer.png";
    TFMXBitmapEx image(8, 8);
    ASSERT_TRUE(image.SaveToFileEx(png));
    // The query answers a plain false for a PSD without layers, another format and a missing file
    // alike.
    EXPECT_FALSE(ws.TextureFileHasLayers(merged));
    EXPECT_FALSE(ws.TextureFileHasLayers(png));
    EXPECT_FALSE(ws.TextureFileHasLayers(dir.path() / "missing.psd"));
    EXPECT_FALSE(ws.TextureFileHasLayers(fs::path(VELURA_FIXTURES) / "psd" / "hopper.psd"));

    Paint();
    const TTxClass before = ws.Textures[0];
    ws.TxName = "kept";
    EXPECT_FALSE(ws.TextureOpenLayers(merged, 0));
    // Exactly one warning also shows that the four queries above reported nothing.
    ASSERT_EQ(messages.warnings.size(), 1u);
    EXPECT_NE(messages.warnings[0].find("merged.psd: the file holds no layers"), std::string::npos) << messages.warnings[0];
    EXPECT_FALSE(ws.TextureOpenLayers(fs::path(VELURA_FIXTURES) / "psd" / "16bit5x5.psd", 0));
    EXPECT_NE(messages.warnings.back().find("16 bits a channel"), std::string::npos) << messages.warnings.back();
    EXPECT_EQ(ws.TxName, "kept");
    // Pixels and visibility are compared for each layer, so the hidden layer 4 has to survive the
    // refused loads too.
    for (int i = 0; i < TxLayerCount; ++i)
        EXPECT_TRUE(ws.Textures[0].LayerCopy(i) == before.LayerCopy(i) && ws.Textures[0].Tx[static_cast<std::size_t>(i)].isVisible == before.Tx[static_cast<std::size_t>(i)].isVisible);
}

TEST_F(LayerFileCommandsTest, ExportWritesEveryVisibleLayerOfEveryObjectAsItsOwnPng)
{
    Paint();
    ws.Textures[2].Tx[0].isVisible = true; // visible but cleared: a transparent file
    ws.Settings.FileOverWrite = false;
    ASSERT_TRUE(ws.TextureExportLayers(dir.path() / "paint.png"));
    EXPECT_TRUE(messages.warnings.empty());
    // A name is the given stem, the object's number in two digits and the layer's name, where
    // layer 6 is called Shadow. Hidden layer 4 and object 1, which shows no layer, get no file.
    const std::vector<fs::path> expected{dir.path() / "paint-00-1.png", dir.path() / "paint-00-Shadow.png",
                                         dir.path() / "paint-02-0.png"};
    std::vector<fs::path> present;
    for (const auto& e : fs::directory_iterator(dir.path()))
        present.push_back(e.path());
    // A directory is listed in no set order, so the paths are sorted to match the list above.
    std::sort(present.begin(), present.end());
    EXPECT_EQ(present, expected);
    const std::pair<fs::path, Bitmap> contents[] = {
        {expected[0], ws.Textures[0].LayerCopy(1)},
        {expected[1], ws.Textures[0].LayerCopy(6)},
        {expected[2], ws.Textures[2].LayerCopy(0)},
    };
    for (const auto& [file, pixels] : contents) {
        SCOPED_TRACE(file);
        TFMXBitmapEx read;
        ASSERT_TRUE(read.LoadFromFileEx(file));
        EXPECT_TRUE(static_cast<const Bitmap&>(read) == pixels);
    }

    // Nothing is overwritten unless the settings allow it.
    ASSERT_TRUE(ws.TextureExportLayers(dir.path() / "paint.png"));
    // Three files had to take new names, yet the whole export warns once.
    ASSERT_EQ(messages.warnings.size(), 1u);
    EXPECT_NE(messages.warnings[0].find("\"paint-00-1_001.png\""), std::string::npos) << messages.warnings[0];
    EXPECT_TRUE(fs::exists(dir.path() / "paint-02-0_001.png"));
    ws.Settings.FileOverWrite = true;
    ws.Textures[0].Tx[6].isVisible = false;
    ws.Textures[2].Tx[0].isVisible = false;
    ASSERT_TRUE(ws.TextureExportLayers(dir.path() / "paint"));
    EXPECT_EQ(messages.warnings.size(), 1u);
    // Two exports of three files make 6. The third one shows only layer 1 of object 0 and writes
    // over paint-00-1.png; a file without the missing ".png" would have made 7.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 6);

    // No visible layer: said, and nothing written.
    ws.Textures[0].Tx[1].isVisible = false;
    // Having nothing to export is a warning, not a failure, so the call still returns true.
    ASSERT_TRUE(ws.TextureExportLayers(dir.path() / "none.png"));
    ASSERT_EQ(messages.warnings.size(), 2u);
    EXPECT_NE(messages.warnings[1].find("No texture layer is visible"), std::string::npos);

    // A folder that cannot be written is an error naming the file.
    ws.Textures[0].Tx[1].isVisible = true;
    EXPECT_FALSE(ws.TextureExportLayers(dir.path() / "no such folder" / "x.png"));
    ASSERT_EQ(messages.errors.size(), 1u);
    EXPECT_NE(messages.errors[0].find("x-00-1.png"), std::string::npos) << messages.errors[0];
}

} // namespace
} // namespace velura
