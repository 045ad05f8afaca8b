// Texture "Open ..." of a PSD file of the texture's layers, with its one question, and
// Texture "Export Layers ..." in the window.
#include "app/actions.h"
#include "app/workspace.h"
#include "imaging/bitmap_ex.h"
#include "imaging/psd.h"
#include "ui/dialogs/texture_dlg.h"
#include "ui/file_dialogs.h"
#include "ui/main_frm.h"
#include "ui/window_commands.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QTemporaryDir>
#include <QTimer>

#include <filesystem>
#include <memory>
#include <optional>

namespace velura::ui {
namespace {

namespace fs = std::filesystem;

// Answers every file dialog with one file.
class AnsweringDialogs final : public IFileDialogs {
public:
    std::optional<TFileChoice> Open(const QString& t, const QString&) override
    {
        titles.push_back(t);
        return TFileChoice{file, 0};
    }
    std::optional<TFileChoice> Save(const QString& t, const QString&, bool) override
    {
        titles.push_back(t);
        return TFileChoice{file, 0};
    }
    fs::path file;
    QStringList titles;
};

class LayerFilesWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home_.isValid() && files_.isValid());
        qputenv("XDG_DATA_HOME", home_.path().toLocal8Bit());
        frm_ = std::make_unique<TMainFrm>();
        frm_->Commands().UseFileDialogs(&dialogs_);
        frm_->Commands().UseQuestion([this](const QString& text) {
            questions_.push_back(text);
            return answer_;
        });
        folder_ = fs::path(files_.path().toStdString());
    }
    Workspace& ws() { return frm_->ws(); }
    // Texture "Open ..." with the Texture dialog taking its preset object and layer.
    void OpenTexture(const fs::path& file)
    {
        dialogs_.file = file;
        QTimer::singleShot(0, &frm_->Commands().TextureDlg(), &QDialog::accept);
        frm_->Commands().TextureOpenClick();
    }
    // A layered file of the texture with layer 4 painted green, visible.
    fs::path LayeredFile()
    {
        TTxClass texture(0xFFFFFFFF, ws().Settings.TxWidth);
        texture.WritableLayer(4).Clear(0xFF00FF00);
        texture.Tx[4].isVisible = true;
        fs::path file = folder_ / "painted.psd";
        SaveLayeredPSD(file, texture, ws().TextureOptions());
        return file;
    }

    QTemporaryDir home_, files_;
    fs::path folder_;
    AnsweringDialogs dialogs_;
    QStringList questions_;
    bool answer_ = true;
    std::unique_ptr<TMainFrm> frm_;
};

TEST_F(LayerFilesWindowTest, YesLoadsEveryLayerOfTheFileIntoTheObject)
{
    const fs::path file = LayeredFile();
    ws().SelectSide(1);
    OpenTexture(file);
    ASSERT_EQ(questions_.size(), 1);
    EXPECT_TRUE(questions_[0].contains("Load all of its layers"));
    const TTxClass& t = ws().Textures[0];
    EXPECT_TRUE(t.Tx[4].isVisible);
    EXPECT_EQ(t.LayerPixels(4)->Pixel(3, 3), 0xFF00FF00u);
    EXPECT_FALSE(t.Tx[1].isVisible); // the chosen layer is not where the file went
    EXPECT_EQ(ws().TxName, "painted.psd");
}

TEST_F(LayerFilesWindowTest, NoLoadsTheMergedImageIntoTheChosenLayer)
{
    const fs::path file = LayeredFile();
    answer_ = false;
    ws().SelectSide(1);
    OpenTexture(file);
    ASSERT_EQ(questions_.size(), 1);
    const TTxClass& t = ws().Textures[0];
    EXPECT_TRUE(t.Tx[1].isVisible);
    EXPECT_FALSE(t.Tx[4].isVisible);
    // The merged image: green over the white base.
    EXPECT_EQ(t.LayerPixels(1)->Pixel(3, 3), 0xFF00FF00u);

    // Files that hold no texture layers are opened without a question.
    Bitmap flat(4, 4);
    flat.Clear(0xFF0000FF);
    ASSERT_TRUE(WritePSDImage(folder_ / "flat.psd", flat));
    OpenTexture(folder_ / "flat.psd");
    EXPECT_EQ(questions_.size(), 1);
    EXPECT_EQ(ws().Textures[0].LayerPixels(1)->Pixel(0, 0), 0xFF0000FFu);
}

TEST_F(LayerFilesWindowTest, ExportLayersWritesTheVisibleLayersBesideTheChosenName)
{
    ws().Textures[0].WritableLayer(2).Clear(0x80FF0000);
    ws().Textures[0].Tx[2].isVisible = true;
    QAction* action = frm_->findChild<QAction*>(QStringLiteral("AcTextureExportLayers"));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text().remove('&'), "Export Layers ...");
    dialogs_.file = folder_ / "mine";
    action->trigger();
    EXPECT_EQ(dialogs_.titles.back(), "Export Layers");
    TFMXBitmapEx png;
    ASSERT_TRUE(png.LoadFromFileEx(folder_ / "mine-00-2.png"));
    EXPECT_EQ(png.Pixel(0, 0), 0x80FF0000u);
}

} // namespace
} // namespace velura::ui
