// The recent model files.
#include "app/recent_objects.h"

#include <algorithm>

namespace velura {

std::string RecentObjectKey(int index) { return "File" + std::to_string(index + 1); }

bool IsStorableRecentObject(std::string_view name)
{
    if (name.empty() || name.size() > MaxRecentObjectBytes)
        return false;
    // The explicit length 3 keeps the NUL in the searched set; without it the view would end
    // before the NUL.
    if (name.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
        return false;
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    // front() and back() need a non-empty name, which the first check ensures.
    return !blank(name.front()) && !blank(name.back());
}

std::vector<std::string> CleanRecentObjects(std::vector<std::string> names)
{
    std::vector<std::string> kept;
    for (std::string& name : names) {
        // Only kept names count toward the limit, so dropped ones don't use up places.
        if (kept.size() == static_cast<std::size_t>(MaxRecentObjects))
            break;
        if (IsStorableRecentObject(name) && std::find(kept.begin(), kept.end(), name) == kept.end())
            kept.push_back(std::move(name));
    }
    return kept;
}

void AddRecentObject(std::vector<std::string>& list, const std::string& file)
{
    if (!IsStorableRecentObject(file))
        return;
    // Removing the old entry first keeps the name unique and spares the last entry when a listed
    // file is reopened. file must not refer to an element of list, since the removal shifts them.
    list.erase(std::remove(list.begin(), list.end(), file), list.end());
    list.insert(list.begin(), file);
    if (list.size() > static_cast<std::size_t>(MaxRecentObjects))
        list.resize(static_cast<std::size_t>(MaxRecentObjects));
}

std::string RecentObjectCaption(const std::vector<std::string>& list, int index)
{
    // The negative test comes first because the cast would turn -1 into a huge index.
    if (index < 0 || static_cast<std::size_t>(index) >= list.size())
        return {};
    return std::to_string(index + 1) + " " + list[static_cast<std::size_t>(index)];
}

} // namespace velura
