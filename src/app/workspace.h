// The whole application state: the model as read and as shown, the per-object textures, one
// source with its placement per side, the current selection, the settings and the update
// flags through which every command asks for the views to be rebuilt. Headless: it reports
// to the window through the interfaces of ports.h.
#pragma once

#include "app/live_bake.h"
#include "app/history.h"
#include "app/null_ports.h"
#include "app/placement_editor.h"
#include "app/placements.h"
#include "app/ports.h"
#include "app/preview_camera.h"
#include "app/settings.h"
#include "app/side_view_drawing.h"
#include "app/side_view_transform.h"
#include "app/update_flags.h"
#include "bake/silhouette.h"
#include "geometry/side_axes.h"
#include "geometry/model.h"
#include "geometry/model_file.h"
#include "imaging/bitmap.h"
#include "imaging/image_loading.h"
#include "imaging/texture_files.h"
#include "imaging/tx_class.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velura {

// Shortens text to fit width: drops trailing characters until text + "..." fits; stops when
// nothing is left to drop.
std::string FitText(const std::string& text, int width, const ITextMeasure& measure);

inline constexpr const char* CaptionBake = "Bake";
inline constexpr const char* CaptionBakeShadow = "Bake Shadow";

// The update flags are a private base so that every command raises them by name
// (isUpdateTexture = true) while only the idle pass runs and clears them.
class Workspace : private TUpdateFlags {
public:
    // Start of the program, before any window: empty sources, white previews, placements
    // for a mesh, the silhouette bitmap.
    explicit Workspace(std::filesystem::path settingsFolder = SettingsFolder());

    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    // The window and its parts; any may be left unset or detached with nullptr (then a null
    // object stands in and nothing is shown).
    void AttachMainView(IMainView* view) { mainView_ = view ? view : &nullMainView_; }
    void AttachSideView(ISideView* view) { sideView_ = view ? view : &nullSideView_; }
    void AttachPreview(IPreview* preview);
    void AttachMessageSink(IMessageSink* sink) { messages_ = sink ? sink : &nullMessages_; }
    // Without a runner a bake runs on the calling thread.
    void AttachBakeRunner(IBakeRunner* runner) { bakeRunner_ = runner; }

    // Main window created: reads the settings, makes the model (from modelFile when it names
    // an existing file, else the default sphere), the placements and the textures, and asks
    // for the first rebuild. The window then binds its controls. A caller that loads a model
    // file right after (LoadModelFile) is spared the sphere: with Follows and no modelFile
    // the model and its textures are left empty until then.
    enum class TFirstModel { Sphere, Follows };
    void FormCreate(const std::filesystem::path& modelFile = {}, TFirstModel firstModel = TFirstModel::Sphere);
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
    // written. Several are saved side by side; throws FileError naming the file and the
    // reason (that of the first texture whose save failed, the others saved all the same).
    // encoded, when given, holds for texture i its PNG file's bytes made beforehand
    // (EncodeMergedTexturePng), or nothing: those are written as they are.
    std::vector<std::filesystem::path> SaveTextures(const std::filesystem::path& file,
                                                    const std::vector<std::string>* encoded = nullptr);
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
    // The same with the file read already (ReadSourceImage): its failure is reported here.
    bool TakeSourceImage(const std::filesystem::path& file, TSourceRead read);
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
    // Layered files of a paint program (layer_file_commands.cpp). True when the file is a PSD
    // file at least one of whose layers bears a texture layer's name ("0" to "5", "Shadow").
    bool TextureFileHasLayers(const std::filesystem::path& file) const;
    // Loads those layers into the texture of one object, or of every object for object -1
    // (read once), placed by their boxes, resampled to TxWidth, their visibility kept; the
    // layers the file does not name are cleared. False, every texture as it was, for a file
    // that cannot be read or holds no such layers; failure then names the file and the reason.
    bool LoadTextureLayers(const std::filesystem::path& file, int object, std::string* failure = nullptr);
    // Texture "Open ..." answered to load every layer: LoadTextureLayers, a failure reported.
    bool TextureOpenLayers(const std::filesystem::path& file, int object);
    // Writes every visible layer of every object as a transparent PNG file NAME-OO-LAYER.png
    // beside the chosen name (numbered unless FileOverWrite) and returns the names written.
    // Throws FileError naming the file and the reason.
    std::vector<std::filesystem::path> SaveLayerFiles(const std::filesystem::path& name);
    // Texture "Export Layers ...": SaveLayerFiles with the renamed names and a failure
    // reported; true when every file was written.
    bool TextureExportLayers(const std::filesystem::path& name);
    void ToggleGrid();
    void ToggleFullBright();
    // Texture size 512, 1024 or 2048: every texture is made anew, blank, at that size.
    void SetTextureSize(int size);
    void SetDepthMapWidth(int width);
    // The layer check box "Visible" was toggled to visible.
    void LayerVisibleChanged(bool visible);

    // Bake: the projection bake of the current side's source onto layer SoDir of every
    // object's texture, through the bake runner; nothing while the shadow layer is selected.
    // A bake that failed is reported through the message sink and returns false. masks, when
    // given, are ProjectionMasks of CS for ProjectionBakeSettingsNow(), made beforehand (the
    // command line makes them while the side's source is read): the bake starts with the
    // texel pass. objectBaked, when given, hears of each object whose texture this bake is
    // done with (TObjectBaked).
    bool Bake(const TTexelMasks* masks = nullptr, TObjectBaked objectBaked = {});
    // The shadow bake (shadow_commands.cpp).
    // Bake Shadow: light, self-shadow and ambient occlusion baked into layer 6 of every
    // object's texture with the preview's light and eye (ShadowBakeVectors) and occlusion
    // samples seeded from the clock, through the bake runner; nothing unless the shadow layer
    // is selected. Shading type 3 ("Sumi") bakes the Aging Metal effect with the six Sumi
    // settings (the window asks for them first). False when the bake failed (reported
    // through the message sink).
    bool BakeShadow();
    // The same bake with the given vectors (from the light and from the eye toward the model,
    // in model coordinates) and seed, whichever layer is selected: what the command line runs.
    bool BakeShadowWith(TDbl3D light, TDbl3D eye, std::uint64_t seed);
    struct TShadowVectors {
        TDbl3D Light, Eye;
    };
    // The vectors Bake Shadow takes: the preview's light marker and camera turned into model
    // coordinates and negated, as they stand now ((0, 5, 0) for both at the start).
    TShadowVectors ShadowBakeVectors() const;
    // Source "Save ...": writes the silhouette of CS from the current side, 2 * SoObjWidth - 1
    // pixels square, as PNG when the PNG filter was selected, else as TGA (the extension of
    // file is replaced), numbered when the file exists and FileOverWrite is off. Returns the
    // name written; a failure is reported naming the file and the reason, leaves no file and
    // SrName as it was, and returns nothing.
    std::optional<std::filesystem::path> SourceSave(const std::filesystem::path& file, bool pngFilterSelected);

    // --- Live Bake (live_bake_commands.cpp) ---
    // The settings Bake would run with now (the current side's placement).
    TProjectionBakeSettings ProjectionBakeSettingsNow() const;
    // The user moved the current side's placement (a drag, a key, a box): with "Live Bake"
    // on, the next idle pass shows the side's layer in the preview as Bake would write it.
    void PlacementMoved();
    // The idle step of Live Bake, before the others: makes the live layers again when the
    // placement or the source changed, drops them when what they were made from changed,
    // and asks for the preview's textures when either happened.
    void LiveBakeStep();
    // Texture "Live Bake": turned off, the preview shows the textures again and the cache's
    // memory is given back.
    void ToggleLiveBake();
    // Layer `layer` of the textures changed (a reset, an image opened into it, an undo; -1
    // for every layer): a live layer standing in its place is dropped, so that the preview
    // shows the change, until the next placement move.
    void LiveBakeLayerChanged(int layer);
    // --- The Edit commands and the recent model files (edit_commands.cpp) ---
    // Take back or make again the last edit; false when there was none to take.
    bool Undo();
    bool Redo();
    // File "Recent Objects": the model file at index of RecentObjects. A file that is gone
    // is said so and dropped from the list.
    bool OpenRecentObject(int index);
    // Whether each entry of RecentObjects names an existing file, as last looked up.
    void RefreshRecentObjects();
    bool RecentObjectExists(int index) const;
    // Shows a passing message in the status bar; the last one stays in StatusMessage.
    void ShowStatusMessage(const std::string& text);

    // --- Commands the window frames with its dialogs (texture_property.cpp) ---
    // Texture "Property" after its dialog: on OK (chosen set) every object of CS, and of
    // CSOrg so that the next turn of the model keeps it, takes the profile; either way the
    // preview textures are made again.
    void TextureProperty(const std::optional<TUVProf>& chosen);

    // Side-view transform.
    void ResetZoom();
    void ResetScroll();
    // The side view's pop-up "Reset Position" (scroll back to the origin) and "Reset Zoom";
    // the placement stays as it is.
    void PopupResetPosition();
    void PopupResetZoom();

    // Events of the side view, in its pixels: drags and pans of the current side's
    // placement, the pop-up menu, zoom by wheel and by Ctrl +/-, arrow-key nudges. Keys count
    // only after the first show.
    void SideViewPointer(const TPointerEvent& event);
    void SideViewWheel(const TWheelEvent& event);
    void SideViewKey(const TKeyEvent& event);
    // A scroll bar of the side view moved to position 0..100 (ignored while the program
    // itself moves them).
    void SideViewScrollBarX(int position);
    void SideViewScrollBarY(int position);
    // The side view changed size: redrawn at the new size, its scroll bars synced.
    void SideViewResized();
    // The scroll bars show the scroll.
    void SyncScrollBars();

    // Events of the 3D preview: orbit, pan, zoom; "Light" and "Lens Light".
    void PreviewPointer(const TPointerEvent& event);
    void PreviewWheel(const TWheelEvent& event);
    void PreviewLight();
    void LensLightChanged(bool checked);

    // The shadow bake's eye and light vectors, from the preview's camera and light marker as
    // they stand now: model axes, from that point toward the model's origin.
    TDbl3D EyeVector() const;
    TDbl3D LightVector() const;

    // The mouse mode of whichever view holds the mouse (see mouse_mode.h).
    std::int32_t MouseDown() const { return Camera.MouseDown != MouseNone ? Camera.MouseDown : PlacementEditor.MouseDown; }

    // The selected texture layer: 6 while the shadow layer is selected, else SoDir.
    int SelectedLayer() const { return isShadowLayer ? ShadowLayer : Settings.SoDir; }
    const std::filesystem::path& SettingsFolderPath() const { return settingsFolder_; }
    // The command line reads the settings but makes no folder for them.
    SettingsFolderUse SettingsUse = SettingsFolderUse::Create;
    // The normals a model file's read makes: a run that only bakes from the sides never
    // shades by corner normals and takes the face normals alone.
    TModelNormals ModelNormals = TModelNormals::Computed;
    // Whether a model file's read keeps CSOrg to turn again: a run that never turns its model
    // after the read turns the one read where it lies, as CS, and leaves CSOrg empty.
    bool KeepsModelOriginal = true;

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
    using TUpdateFlags::isUpdateModel;
    using TUpdateFlags::isUpdateTexture;
    using TUpdateFlags::isUpdateImage1;
    using TUpdateFlags::isModPlane;
    bool isFirst = true;
    bool isSoBmpSpinEditUpdate = false;
    Bitmap SilhouetteBmp;
    // The facing values and depth map SilhouetteBmp is drawn from, kept between redraws.
    TSilhouetteScratch SilhouetteScratch;
    // Counts every change of each side's SoBmp, so the preview copies a source only when it
    // changed.
    std::array<std::uint64_t, 6> SourceRevision{};
    // Counts every change of the faces of CS or their UV profiles (a load, a turn, Property).
    std::uint64_t ModelRevision = 0;
    // Its cache is built on a worker thread: the window never waits for it.
    TLiveBake LiveBake{TLiveBakeThread::Worker};

    // The interactions: zoom, scroll and scroll bars of the side view; the placement drags,
    // pans and nudges; the preview's camera and light.
    TSideViewTransform ViewTransform;
    TPlacementEditor PlacementEditor;
    TPreviewCamera Camera;

    // The side view's picture, its bitmap kept between redraws. The four placement boxes
    // changed to the values they show (ignored while the program writes them).
    TSideViewDrawing SideViewDrawing;
    void PlacementBoxesChanged(const TSoRect& shown);

    // What the status bar shows, as last written (model, texture, source, size).
    std::array<std::string, 4> StatusText;
    std::string BakeCaption = CaptionBake;
    bool SaveDialogAsksOverwrite = false;
    std::string StatusMessage;

    // Every edit as a step that Undo takes back and Redo makes again; cleared by opening a
    // model.
    THistory History{*this};
    std::vector<bool> RecentExists;


private:
    struct IdleSteps;

    IProgress& Progress();
    void Warn(const std::string& text);
    void Fail(const std::string& text);
    void ApplySideViewOutcome(const TSideViewOutcome& outcome);
    void ShowCamera();
    // RefreshSideView for the redraws of drags, pans, zooms, nudges, boxes, scroll bars and
    // resizes, which change neither the model nor the side: the silhouette last built is
    // shown again when it is of the current side and no model change waits for the idle
    // pass (isUpdateImage1), so a drag step costs the drawing alone. Same bytes either way.
    void RefreshSideViewKeepingSilhouette();
    void RedrawSideView(bool keepSilhouette);
    // A side whose source came without its preview (a read for a run that shows none) has it
    // made here, where it is first needed.
    void MakeDueSourcePreview(std::size_t side);
    // The idle step of the source plane: hands the preview the plane and the source only
    // when they changed since it last got them.
    void PlaceSourcePlane();

    std::filesystem::path settingsFolder_;
    NullMainView nullMainView_;
    NullSideView nullSideView_;
    NullPreview nullPreview_;
    NullMessageSink nullMessages_;
    // Never null: a null object until a part is attached.
    IMainView* mainView_ = &nullMainView_;
    ISideView* sideView_ = &nullSideView_;
    IPreview* preview_ = &nullPreview_;
    IMessageSink* messages_ = &nullMessages_;
    IBakeRunner* bakeRunner_ = nullptr;
    // What the preview was last given for the source plane: the plane, and the side and
    // revision of the source it copied.
    std::optional<TSourcePlane> placedPlane_;
    std::optional<std::pair<int, std::uint64_t>> placedSource_;
    // The side SilhouetteBmp was last built for from CS as it is; -1 when unknown.
    int silhouetteSide_ = -1;
};

} // namespace velura
