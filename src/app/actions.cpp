// The table of the main window's commands.
#include "app/actions.h"

#include "app/recent_objects.h"
#include "app/workspace.h"

#include <array>
#include <stdexcept>

namespace velura {

namespace {

using Id = TActionId;
// Short names for the two kinds of row. A Submenu row carries no handler of its own. Rows whose
// path names it, such as "Texture/Size", sit beneath it.
constexpr TActionKind Cmd = TActionKind::Command;
constexpr TActionKind Sub = TActionKind::Submenu;

// Exact opposite of ShadowSelected: both read the same flag, so Bake and Bake Shadow are never
// enabled together. It also greys Source Open and Save while the shadow layer is selected.
bool SideSelected(const Workspace& ws) { return !ws.isShadowLayer; }
// Shared by Rotate and both flips, so the three are enabled and greyed together.
bool CanTransform(const Workspace& ws) { return ws.CanTransformSource(); }
bool ShadowSelected(const Workspace& ws) { return ws.isShadowLayer; }

// This and the next three supply check marks. The toggle handlers return no new state, so each
// mark is read back from the workspace and also follows changes made by other means.
bool GridShown(const Workspace& ws) { return ws.Settings.MeshTexure; }
bool FullBrightShown(const Workspace& ws) { return ws.Settings.FullBright; }
bool LayerShown(const Workspace& ws) { return ws.IsLayerVisible(); }
bool LiveBakeShown(const Workspace& ws) { return ws.Settings.isLiveBake; }

// The size is a template argument because a check predicate is handed only the workspace, not the
// row's tag. It must equal the tag of the row that uses it: the 1024 row passes 1024 to SetSize
// and is ticked by IsTextureSize<1024>. If the two differed, choosing one size would tick another.
template <int Size>
bool IsTextureSize(const Workspace& ws)
{
    // Only the width is compared. A width other than 512, 1024 or 2048 leaves all three size rows
    // unticked.
    return ws.Settings.TxWidth == Size;
}
// Same scheme as IsTextureSize, but tied to the depth map width that SetResolution changes, so the
// two submenus are ticked independently.
template <int Width>
bool IsResolution(const Workspace& ws)
{
    return ws.Settings.DepthMapWidth == Width;
}

bool CanUndo(const Workspace& ws) { return ws.History.CanUndo(); }
bool CanRedo(const Workspace& ws) { return ws.History.CanRedo(); }
// The tag is unused here. The parameter is there because caption functions share one signature,
// and RecentCaption needs it.
std::string UndoCaption(const Workspace& ws, int) { return ws.History.UndoCaption(); }
std::string RedoCaption(const Workspace& ws, int) { return ws.History.RedoCaption(); }

// A recent model file: listed while the list has one at the entry's tag, greyed while that
// file is missing.
template <int Index>
bool RecentFileThere(const Workspace& ws)
{
    // Index is the same zero-based list position that RecentRow stores as the row's tag, so the
    // enabled state concerns the file that the row opens.
    return ws.RecentObjectExists(Index);
}
bool RecentListed(const Workspace& ws, int tag)
{
    // A negative tag is refused before the cast, which would turn it into a huge unsigned number.
    // With three files in the list, tags 0 to 2 are listed and 3 to 7 are not, so the eight fixed
    // rows show only as many entries as there are files.
    return tag >= 0 && static_cast<std::size_t>(tag) < ws.Settings.RecentObjects.size();
}
// The row's fixed caption is empty, so this is the only source of its text.
std::string RecentCaption(const Workspace& ws, int tag) { return RecentObjectCaption(ws.Settings.RecentObjects, tag); }
// Greys the whole submenu when the list is empty, since none of its entries would be listed then.
bool AnyRecent(const Workspace& ws) { return !ws.Settings.RecentObjects.empty(); }
void OpenRecent(Workspace& ws, int tag) { ws.OpenRecentObject(tag); }

// One handler serves all three size rows because the tag is the size in pixels.
void SetSize(Workspace& ws, int tag) { ws.SetTextureSize(tag); }
void SetResolution(Workspace& ws, int tag) { ws.SetDepthMapWidth(tag); }
// Here the tag selects the operation: 0 rotates, 1 flips horizontally and 2 flips vertically.
// Changing a tag in those rows changes what the command does.
void Transform(Workspace& ws, int tag) { ws.SourceTransform(tag); }

// Entry Index of File "Recent Objects"; its caption and presence follow the list.
template <int Index>
constexpr TActionSpec RecentRow(TActionId id, const char* objectName)
{
    // Index is used twice: as the tag, which drives opening, caption and listing, and as the
    // argument of RecentFileThere, which gets no tag. Ids count from 1 but Index from 0, so
    // FileRecent3 goes with RecentRow<2>. Nothing checks that pairing.
    return {id, objectName, "File", "File/Recent Objects", "", "", Index, false, Cmd, OpenRecent,
            RecentFileThere<Index>, nullptr, RecentCaption, RecentListed};
}

// The rows in menu order; the count follows the rows.
constexpr TActionSpec Table[] = {
    {Id::FileOpen, "AcFileOpen", "File", "File", "Open Object ...", "", 0, false, Cmd, nullptr, nullptr, nullptr},
    {Id::FileRecentObjects, "AcFileRecentObjects", "File", "File", "Recent Objects", "", 0, false, Sub, nullptr,
     AnyRecent, nullptr},
    RecentRow<0>(Id::FileRecent1, "AcFileRecent1"),
    RecentRow<1>(Id::FileRecent2, "AcFileRecent2"),
    RecentRow<2>(Id::FileRecent3, "AcFileRecent3"),
    RecentRow<3>(Id::FileRecent4, "AcFileRecent4"),
    RecentRow<4>(Id::FileRecent5, "AcFileRecent5"),
    RecentRow<5>(Id::FileRecent6, "AcFileRecent6"),
    RecentRow<6>(Id::FileRecent7, "AcFileRecent7"),
    RecentRow<7>(Id::FileRecent8, "AcFileRecent8"),
    {Id::FileExit, "AcFileExit", "File", "File", "Exit", "Ctrl+X", 0, true, Cmd, nullptr, nullptr, nullptr},

    {Id::EditUndo, "AcEditUndo", "Edit", "Edit", "Undo", "Ctrl+Z", 0, false, Cmd,
     [](Workspace& ws, int) { ws.Undo(); }, CanUndo, nullptr, UndoCaption},
    {Id::EditRedo, "AcEditRedo", "Edit", "Edit", "Redo", RedoShortcuts, 0, false, Cmd,
     [](Workspace& ws, int) { ws.Redo(); }, CanRedo, nullptr, RedoCaption},

    {Id::TextureReset, "AcTextureReset", "Texture", "Texture", "Reset", "", 0, false, Cmd,
     [](Workspace& ws, int) { ws.TextureReset(); }, nullptr, nullptr},
    {Id::TextureOpen, "AcTextureOpen", "Texture", "Texture", "Open ...", "", 0, false, Cmd, nullptr, nullptr, nullptr},
    {Id::TextureSave, "AcTextureSave", "Texture", "Texture", "Save ...", "", 0, false, Cmd, nullptr, nullptr, nullptr},
    {Id::TextureExportLayers, "AcTextureExportLayers", "Texture", "Texture", "Export Layers ...", "", 0, false, Cmd,
     nullptr, nullptr, nullptr},
    {Id::TextureProperty, "AcTextureProperty", "Texture", "Texture", "Property", "", 0, true, Cmd, nullptr, nullptr,
     nullptr},
    {Id::TextureGrid, "AcTextureGrid", "Texture", "Texture", "Grid", "", 0, true, Cmd,
     [](Workspace& ws, int) { ws.ToggleGrid(); }, nullptr, GridShown},
    {Id::TextureFullBright, "AcTextureFullBright", "Texture", "Texture", "Full Bright", "", 0, false, Cmd,
     [](Workspace& ws, int) { ws.ToggleFullBright(); }, nullptr, FullBrightShown},
    {Id::TextureLiveBake, "AcTextureLiveBake", "Texture", "Texture", "Live Bake", "", 0, false, Cmd,
     [](Workspace& ws, int) { ws.ToggleLiveBake(); }, nullptr, LiveBakeShown},
    {Id::TextureSize, "AcTextureSize", "Texture", "Texture", "Size", "", 0, false, Sub, nullptr, nullptr, nullptr},
    {Id::TextureSize0512, "AcTextureSize0512", "Texture", "Texture/Size", "512x512", "", 512, false, Cmd, SetSize,
     nullptr, IsTextureSize<512>},
    {Id::TextureSize1024, "AcTextureSize1024", "Texture", "Texture/Size", "1024x1024", "", 1024, false, Cmd, SetSize,
     nullptr, IsTextureSize<1024>},
    {Id::TextureSize2048, "AcTextureSize2048", "Texture", "Texture/Size", "2048x2048", "", 2048, false, Cmd, SetSize,
     nullptr, IsTextureSize<2048>},
    {Id::TextureResolution, "AcTextureResolution", "Texture", "Texture", "Resolution", "", 0, false, Sub, nullptr,
     nullptr, nullptr},
    {Id::TextureResolution0512, "AcTextureResolution0512", "Texture", "Texture/Resolution", "512", "", 512, false, Cmd,
     SetResolution, nullptr, IsResolution<512>},
    {Id::TextureResolution1024, "AcTextureResolution1024", "Texture", "Texture/Resolution", "1024", "", 1024, false,
     Cmd, SetResolution, nullptr, IsResolution<1024>},
    {Id::TextureResolution2048, "AcTextureResolution2048", "Texture", "Texture/Resolution", "2048", "", 2048, false,
     Cmd, SetResolution, nullptr, IsResolution<2048>},
    {Id::TextureBake, "AcTextureBake", "Texture", "Texture", CaptionBake, "Ctrl+B", 0, true, Cmd, nullptr, SideSelected,
     nullptr},
    {Id::TextureBakeShadow, "AcTextureBakeShadow", "Texture", "Texture", CaptionBakeShadow, "Ctrl+D", 0, false, Cmd,
     nullptr, ShadowSelected, nullptr},

    {Id::SourceReset, "AcSourceReset", "Source", "Source", "Reset", "", 0, false, Cmd,
     [](Workspace& ws, int) { ws.SourceReset(); }, nullptr, nullptr},
    {Id::SourceResetAll, "AcSourceResetAll", "Source", "Source", "Reset All", "", 0, false, Cmd,
     [](Workspace& ws, int) { ws.SourceResetAll(); }, nullptr, nullptr},
    {Id::SourceOpen, "AcSourceOpen", "Source", "Source", "Open ...", "", 0, false, Cmd, nullptr, SideSelected, nullptr},
    {Id::SourceSave, "AcSourceSave", "Source", "Source", "Save ...", "", 0, false, Cmd, nullptr, SideSelected, nullptr},
    {Id::SourceRotate, "AcSourceRotate", "Source", "Source", "Rotate", "", 0, true, Cmd, Transform, CanTransform,
     nullptr},
    {Id::SourceFilpHorizontal, "AcSourceFilpHorizontal", "Source", "Source", "Filp Horizontal", "", 1, false, Cmd,
     Transform, CanTransform, nullptr},
    {Id::SourceFlipVertical, "AcSourceFlipVertical", "Source", "Source", "Flip Vertical", "", 2, false, Cmd, Transform,
     CanTransform, nullptr},

    {Id::HelpAbout, "AcHelpAbout", "Help", "Help", "About ...", "", 0, false, Cmd, nullptr, nullptr, nullptr},
    {Id::HelpWebSite, "AcHelpWebSite", "Help", "Help", "Web Site ...", "", 0, false, Cmd, nullptr, nullptr, nullptr},

    // The check box has toggled its own mark already; the command makes the layer follow it,
    // and the update pass makes the mark follow the layer.
    {Id::LayerVisible, "AcLayerVisible", "Layer", nullptr, "Visible", "", 0, false, Cmd,
     [](Workspace& ws, int) { ws.LayerVisibleChanged(!ws.IsLayerVisible()); }, nullptr, LayerShown},

    {Id::PopupResetPosition, "AcPopupMenu1ResetPosition", SideViewPopupMenu, SideViewPopupMenu, "Reset Position", "",
     0, false, Cmd, [](Workspace& ws, int) { ws.PopupResetPosition(); }, nullptr, nullptr},
    {Id::PopupResetZoom, "AcPopupMenu1ResetZoom", SideViewPopupMenu, SideViewPopupMenu, "Reset Zoom", "", 0, false,
     Cmd, [](Workspace& ws, int) { ws.PopupResetZoom(); }, nullptr, nullptr},
};

} // namespace

// The span views a constant array with static lifetime, so it stays valid for the whole run. Each
// submenu row comes before the rows beneath it, so a single forward pass meets the parent first.
std::span<const TActionSpec> Actions() { return Table; }

// The returned reference points into the table and may be kept. If two rows shared an id, the
// first would win.
const TActionSpec& Action(TActionId id)
{
    for (const TActionSpec& spec : Table)
        if (spec.id == id)
            return spec;
    // Reached when an id has no row, for instance one added to the enumeration but not to the
    // table. A reference cannot express "not found", hence the exception.
    throw std::out_of_range("no action of that id");
}

} // namespace velura
