// The Edit commands of the Workspace, undo and redo, and File "Recent Objects".
#include "app/workspace.h"

#include "app/recent_objects.h"

#include <system_error>

namespace velura {

bool Workspace::Undo() { return History.Undo(); }

bool Workspace::Redo() { return History.Redo(); }

void Workspace::ShowStatusMessage(const std::string& text)
{
    StatusMessage = text;
    mainView_->ShowStatusMessage(text);
}

void Workspace::RefreshRecentObjects()
{
    RecentExists.assign(Settings.RecentObjects.size(), false);
    for (std::size_t i = 0; i < Settings.RecentObjects.size(); ++i) {
        std::error_code ec;
        RecentExists[i] = std::filesystem::is_regular_file(std::filesystem::path(Settings.RecentObjects[i]), ec);
    }
}

bool Workspace::RecentObjectExists(int index) const
{
    return index >= 0 && static_cast<std::size_t>(index) < RecentExists.size()
           && RecentExists[static_cast<std::size_t>(index)];
}

bool Workspace::OpenRecentObject(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= Settings.RecentObjects.size())
        return false;
    const std::filesystem::path file(Settings.RecentObjects[static_cast<std::size_t>(index)]);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        // Kept in the list, greyed: the drive it lies on may come back.
        RefreshRecentObjects();
        Warn("The model could not be opened.\n" + file.string() + ": the file is no longer there");
        return false;
    }
    return LoadModelFile(file);
}

} // namespace velura
