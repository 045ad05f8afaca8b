// The commands of the main window as one table of data: object name, menu, caption,
// shortcut, tag and the update handlers that enable them or set their check marks. The
// window's binder makes menus, shortcuts and buttons from it; nothing here knows a toolkit.
#pragma once

#include <cstdint>
#include <span>

namespace velura {

class Workspace;

enum class TActionId : std::uint8_t {
    FileExit,
    TextureBake,
    TextureBakeShadow,
    SourceOpen,
    PopupResetPosition,
    PopupResetZoom
};

struct TActionSpec {
    TActionId id;
    const char* objectName; // "AcTextureBake": the menu path and the command
    // The menu the command stands in, "Texture"; a submenu as "Texture/Size"; a pop-up menu of
    // a view by its name, "PopUpMenu1" (the side view's).
    const char* menu;
    const char* caption;
    // In portable text ("Ctrl+B"); empty for none.
    const char* shortcut;
    int tag;
    // The command when it needs nothing of the window; null when the window brings it (a
    // file dialog, closing the window). An action nobody executes is not shown.
    void (*execute)(Workspace& ws, int tag);
    // Update handlers, asked whenever the program is idle. Null: always enabled, or no
    // check mark.
    bool (*enabled)(const Workspace& ws);
    bool (*checked)(const Workspace& ws);
};

// The side view's pop-up menu.
inline constexpr const char* SideViewPopupMenu = "PopUpMenu1";

// Every command, in menu order: the menus appear in the order of their first command.
std::span<const TActionSpec> Actions();
const TActionSpec& Action(TActionId id);

} // namespace velura
