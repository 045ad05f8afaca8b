// The list of File "Recent Objects": the model files opened last, newest first, each once,
// at most eight, kept in Setup.ini as [Recent Objects] File1=... File8=....
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velura {

inline constexpr int MaxRecentObjects = 8;
inline constexpr const char* RecentObjectsSection = "Recent Objects";
// A name longer than this is no file name the list keeps.
inline constexpr std::size_t MaxRecentObjectBytes = 4096;

// "File1" for index 0.
std::string RecentObjectKey(int index);
// Whether a name survives a trip through Setup.ini as it is: not empty, no longer than
// MaxRecentObjectBytes, no line break or NUL, no space or tab at either end.
bool IsStorableRecentObject(std::string_view name);
// The list as it may be kept: names that cannot be stored dropped, later repeats of a name
// dropped, cut to eight.
std::vector<std::string> CleanRecentObjects(std::vector<std::string> names);
// file goes to the top; a name already listed moves there; the oldest beyond eight go.
void AddRecentObject(std::vector<std::string>& list, const std::string& file);
// "1 /models/bust.obj": the menu entry of index.
std::string RecentObjectCaption(const std::vector<std::string>& list, int index);

} // namespace velura
