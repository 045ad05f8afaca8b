// The table of the main window's commands.
#include "app/actions.h"

#include "app/workspace.h"

#include <array>
#include <stdexcept>

namespace velura {

namespace {

bool SideSelected(const Workspace& ws) { return !ws.isShadowLayer; }
bool ShadowSelected(const Workspace& ws) { return ws.isShadowLayer; }

constexpr std::array<TActionSpec, 6> Table{{
    {TActionId::FileExit, "AcFileExit", "File", "Exit", "Ctrl+X", 0, nullptr, nullptr, nullptr},
    {TActionId::TextureBake, "AcTextureBake", "Texture", CaptionBake, "Ctrl+B", 0, nullptr, SideSelected, nullptr},
    {TActionId::TextureBakeShadow, "AcTextureBakeShadow", "Texture", CaptionBakeShadow, "Ctrl+D", 0, nullptr,
     ShadowSelected, nullptr},
    {TActionId::SourceOpen, "AcSourceOpen", "Source", "Open ...", "", 0, nullptr, SideSelected, nullptr},
    {TActionId::PopupResetPosition, "AcPopupMenu1ResetPosition", SideViewPopupMenu, "Reset Position", "", 0,
     [](Workspace& ws, int) { ws.PopupResetPosition(); }, nullptr, nullptr},
    {TActionId::PopupResetZoom, "AcPopupMenu1ResetZoom", SideViewPopupMenu, "Reset Zoom", "", 0,
     [](Workspace& ws, int) { ws.PopupResetZoom(); }, nullptr, nullptr},
}};

} // namespace

std::span<const TActionSpec> Actions() { return Table; }

const TActionSpec& Action(TActionId id)
{
    for (const TActionSpec& spec : Table)
        if (spec.id == id)
            return spec;
    throw std::out_of_range("no action of that id");
}

} // namespace velura
