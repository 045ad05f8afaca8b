// The whole application state: the model as read and as shown, the per-object textures, one
// source with its placement per side, the current selection, the settings and the update
// flags through which every command asks for the views to be rebuilt. Headless: it reports
// to the window through the interfaces of ports.h.
#pragma once

#include "app/placements.h"
#include "app/ports.h"
#include "app/settings.h"
#include "geometry/side_axes.h"
#include "geometry/model.h"
#include "imaging/bitmap.h"
#include "imaging/texture_files.h"
#include "imaging/tx_class.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velura {

// Shortens text to fit width: drops trailing characters until text + "..." fits; stops when
// nothing is left to drop.
std::string FitText(const std::string& text, int width, const ITextMeasure& measure);

inline constexpr const char* CaptionBake = "Bake";
inline constexpr const char* CaptionBakeShadow = "Bake Shadow";

struct TPointF {
    float x = 0, y = 0;
};

class Workspace {
public:
    // Start of the program, before any window: empty sources, white previews, placements
    // for a mesh, the silhouette bitmap.
    explicit Workspace(std::filesystem::path settingsFolder = SettingsFolder());

    // The window and its parts; any may be left unset (then nothing is shown).
    void AttachMainView(IMainView* view) { mainView_ = view; }
    void AttachSideView(ISideView* view) { sideView_ = view; }
    void AttachPreview(IPreview* preview) { preview_ = preview; }
    void AttachMessageSink(IMessageSink* sink) { messages_ = sink; }
    // Without a runner a bake runs on the calling thread.
    void AttachBakeRunner(IBakeRunner* runner) { bakeRunner_ = runner; }

    // Main window created: reads the settings, makes the model (from modelFile when it names
    // an existing file, else the default sphere), the placements and the textures, and asks
    // for the first rebuild. The window then binds its controls.
    void FormCreate(const std::filesystem::path& modelFile = {});
    // Main window shown: the first show ends the start.
    void FormShow();
    // Main window destroyed: stores "Lens Light", writes the settings, frees the model.
    // A settings file that cannot be written is reported through the message sink.
    void FormDestroy(bool lensLightChecked);

    // Reads a model file into CSOrg (the default sphere when it cannot be read), makes CS,
    // resets the placements for the new kind and makes every texture anew. True when the
    // file's model was read.
    bool LoadModelFile(const std::filesystem::path& file);

    // Tag 0..5 selects a side, 6 the shadow layer.
    void SelectSide(int tag);
    // Performs the pending updates; called whenever the message queue is empty.
    void IdleUpdate();
    void UpdateStatusBar();
    void RefreshSideView();
    void SyncPlacementBoxes(bool redraw);
    void UpdateSidePanels();
    void UpdateSideButtons();
    void ApplyOverwriteOption();

    // The rotation settings changed: CS is made again from CSOrg, turned and fitted into the
    // cube -1..1; the side view and the preview follow at the next idle pass.
    void ApplyRotation();

    // Settings with the current side's axes kept in step.
    void LoadSettings();
    void SaveSettings(bool maximized);
    void ValidateSettings();

    // The texture set: one layered texture per object of CS.
    void CreateTextures(int count);
    void FreeTextures();
    // Clears all seven layers of every texture.
    void ResetTextures();
    // Reads an image into one layer of one object's texture, resampled to TxWidth. False,
    // with the layer as it was, for an object index outside the textures or a file that
    // gives no image; failure then receives the reason in words.
    bool LoadTextureLayer(const std::filesystem::path& file, int object, int layer, std::string* failure = nullptr);
    // The same image into one layer of every object's texture, read and resampled once.
    bool LoadTextureLayerForAll(const std::filesystem::path& file, int layer, std::string* failure = nullptr);
    // Writes every texture: one object to exactly that name (numbered when the file exists
    // and FileOverWrite is off), several to name-00.ext, name-01.ext, ... Returns the names
    // written. Throws FileError naming the file and the reason.
    std::vector<std::filesystem::path> SaveTextures(const std::filesystem::path& file);
    // The visible flag of the selected layer in every texture.
    void SetLayerVisible(bool visible);
    // True when the selected layer is visible in at least one texture.
    bool IsLayerVisible() const;
    void ResetPlacement(int side);
    void ResetAllPlacements();
    TUVProfs CollectUVProfs() const;
    // Merges every object's layers (with the grid) and hands each object's tiled image to
    // the preview.
    void ApplyTexturesToPreview(const TUVProfs& profiles);
    // What the texture and its files read from the settings.
    TTextureOptions TextureOptions() const;

    // Commands of the Source menu and the side view, on the current side.
    // Reads a source image for the current side. A file that cannot be read or yields no
    // image leaves the side exactly as it was and is reported through the message sink.
    bool LoadSourceFile(const std::filesystem::path& file);
    void SourceReset();
    void SourceResetAll();
    // Tag 0 turns the current source a quarter clockwise, 1 mirrors it left to right, 2 top
    // to bottom; nothing while the shadow layer is selected or the side has no source.
    void SourceTransform(int tag);
    bool CanTransformSource() const { return !isShadowLayer && !SoBmp[static_cast<std::size_t>(Settings.SoDir)].IsEmpty(); }

    // Commands of the Texture menu.
    void TextureReset();
    // Loads the file into the layer of the object (the dialogs that choose them come with
    // the window). A file that gives no image is reported and changes nothing.
    bool TextureOpen(const std::filesystem::path& file, int object, int layer);
    // Saves all textures under the chosen name; a failure is reported naming the file and
    // the reason, and leaves TxName as it was. True when every file was written.
    bool TextureSave(const std::filesystem::path& file);
    void ToggleGrid();
    void ToggleFullBright();
    // Texture size 512, 1024 or 2048: every texture is made anew, blank, at that size.
    void SetTextureSize(int size);
    void SetDepthMapWidth(int width);
    // The layer check box "Visible" was toggled to visible.
    void LayerVisibleChanged(bool visible);

    // Bake: the projection bake of the current side's source onto layer SoDir of every
    // object's texture, through the bake runner; nothing while the shadow layer is selected.
    // A bake that failed is reported through the message sink and returns false.
    bool Bake();
    // Source "Save ...": writes the silhouette of CS from the current side, 2 * SoObjWidth - 1
    // pixels square, as PNG when the PNG filter was selected, else as TGA (the extension of
    // file is replaced), numbered when the file exists and FileOverWrite is off. Returns the
    // name written; a failure is reported naming the file and the reason, leaves no file and
    // SrName as it was, and returns nothing.
    std::optional<std::filesystem::path> SourceSave(const std::filesystem::path& file, bool pngFilterSelected);

    // Side-view transform.
    void ResetZoom();
    void ResetScroll();

    // The selected texture layer: 6 while the shadow layer is selected, else SoDir.
    int SelectedLayer() const { return isShadowLayer ? ShadowLayer : Settings.SoDir; }
    const std::filesystem::path& SettingsFolderPath() const { return settingsFolder_; }
    // The command line reads the settings but makes no folder for them.
    SettingsFolderUse SettingsUse = SettingsFolderUse::Create;

    // --- state ---
    TOBJStates CSOrg;
    TOBJStates CS;
    TModelKind ModelKind = ModelKindMesh;
    std::string ScName, TxName, SrName;
    std::vector<TTxClass> Textures;
    std::int32_t TextureCount = 0;
    // Lines about file names the writers changed, shown after each save command.
    TRenameMessages RenameMessages;
    std::array<Bitmap, 6> SoBmp;
    std::array<Bitmap, 6> SoPreview;
    TSoRects SoRect{};
    bool isShadowLayer = false;
    TSideAxes CurSideAxes = SideAxes[0];
    velura::Settings Settings;
    bool isUpdateModel = false;
    bool isUpdateTexture = false;
    bool isUpdateImage1 = false;
    bool isModPlane = false;
    bool isFirst = true;
    bool isDrawing = false;
    std::int32_t MouseDown = 0;
    bool isSoBmpSpinEditUpdate = false;
    bool isScrollBarChange = true;
    TPointF mxy;
    std::array<float, 3> dRot3D{};
    std::array<float, 3> dPos3D{};
    Bitmap SilhouetteBmp;

    double ViewZoomX = 255, ViewZoomY = 255;
    float ViewScrollX = 0, ViewScrollY = 0;
    double ViewCentreX = 0, ViewCentreY = 0;
    std::int32_t WheelCount = 0;
    std::int32_t GrabZone = -1;

    // What the status bar shows, as last written (model, texture, source, size).
    std::array<std::string, 4> StatusText;
    std::string BakeCaption = CaptionBake;
    bool SaveDialogAsksOverwrite = false;


private:
    IProgress& Progress();
    void Warn(const std::string& text);
    void Fail(const std::string& text);

    std::filesystem::path settingsFolder_;
    IMainView* mainView_ = nullptr;
    ISideView* sideView_ = nullptr;
    IPreview* preview_ = nullptr;
    IMessageSink* messages_ = nullptr;
    IBakeRunner* bakeRunner_ = nullptr;
    NullProgress nullProgress_;
};

} // namespace velura
