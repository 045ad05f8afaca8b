// The commands of the main window as one table of data: object name, category, menu,
// caption, shortcut, tag and the handlers that run them, enable them or set their check
// marks. The window's binder makes menus, shortcuts and buttons from it; nothing here knows
// a toolkit.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace velura {

class Workspace;

enum class TActionId : std::uint8_t {
    FileOpen,
    FileExit,
    TextureReset,
    TextureOpen,
    TextureSave,
    TextureProperty,
    TextureGrid,
    TextureFullBright,
    TextureSize,
    TextureSize0512,
    TextureSize1024,
    TextureSize2048,
    TextureResolution,
    TextureResolution0512,
    TextureResolution1024,
    TextureResolution2048,
    TextureBake,
    TextureBakeShadow,
    SourceReset,
    SourceResetAll,
    SourceOpen,
    SourceSave,
    SourceRotate,
    SourceFilpHorizontal,
    SourceFlipVertical,
    HelpAbout,
    HelpWebSite,
    LayerVisible,
    PopupResetPosition,
    PopupResetZoom,
    TextureLiveBake,
    TextureExportLayers,
    FileRecentObjects,
    FileRecent1,
    FileRecent2,
    FileRecent3,
    FileRecent4,
    FileRecent5,
    FileRecent6,
    FileRecent7,
    FileRecent8,
    EditUndo,
    EditRedo,
};

enum class TActionKind : std::uint8_t {
    Command,
    // Does nothing itself: the entry that opens the submenu "<menu>/<caption>".
    Submenu,
};

struct TActionSpec {
    TActionId id;
    const char* objectName; // "AcTextureBake"
    const char* category;   // "Texture"
    // The menu the command stands in, "Texture"; a submenu as "Texture/Size"; a pop-up menu of
    // a view by its name, "PopUpMenu1" (the side view's); null for a command that only a
    // control of the window reaches (the layer's check box "Visible").
    const char* menu;
    const char* caption;
    // In portable text ("Ctrl+B"); empty for none.
    const char* shortcut;
    int tag;
    // A separator line stands above the entry in its menu.
    bool separatorBefore;
    TActionKind kind;
    // The command when it needs nothing of the window; null when the window brings it (a
    // file dialog, a dialog, closing the window).
    void (*execute)(Workspace& ws, int tag);
    // Update handlers, asked whenever the program is idle. Null: always enabled, or no
    // check mark.
    bool (*enabled)(const Workspace& ws);
    bool (*checked)(const Workspace& ws);
    // The caption while it follows the state ("Undo Move Placement"); null: caption.
    std::string (*captionOf)(const Workspace& ws, int tag) = nullptr;
    // Whether the entry is in its menu at all; null: always.
    bool (*shown)(const Workspace& ws, int tag) = nullptr;
};

// The side view's pop-up menu.
inline constexpr const char* SideViewPopupMenu = "PopUpMenu1";

// The maker's web page, which Help "Web Site ..." and the About dialog's link open.
inline constexpr const char* MakerWebSite = "https://velura.example.org/";

// The shortcuts of a command with several, in portable text: "Ctrl+Y; Ctrl+Shift+Z".
inline constexpr const char* RedoShortcuts = "Ctrl+Y; Ctrl+Shift+Z";

// Every command, in menu order: the menus appear in the order of their first command.
std::span<const TActionSpec> Actions();
const TActionSpec& Action(TActionId id);

} // namespace velura
