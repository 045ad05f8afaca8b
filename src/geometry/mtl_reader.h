// The MTL material table of the OBJ reader: material name -> texture file, read from the
// newmtl and map_Kd lines of an MTL file.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace velura {

// Material name -> texture file from an MTL file; lookups ignore (ASCII) letter case.
class TMaterialTable {
public:
    void Clear() noexcept
    {
        entries_.clear();
        namesCut_ = 0;
    }
    // Sets (or replaces) the texture file of a material; both names are cut to MaxNameBytes.
    void Set(std::string_view material, std::string_view texture);
    // The material's texture file; empty when the table has none. The name is cut as Set cuts it.
    std::string_view Find(std::string_view material) const;
    std::size_t size() const noexcept { return entries_.size(); }
    // How many names Set has cut since the table was last cleared.
    std::size_t NamesCut() const noexcept { return namesCut_; }

private:
    std::unordered_map<std::string, std::string> entries_; // key: lower-case material name
    std::size_t namesCut_ = 0;
};

// Largest MTL file (larger ones count as missing).
inline constexpr std::size_t MaxMTLFileBytes = std::size_t{64} << 20;

// Gives the content of the MTL file an mtllib line names (its second word, as written), or
// nothing when that file does not exist or cannot be read.
using TMTLSource = std::function<std::optional<std::string>(std::string_view name)>;

// Empties the table, then fills it from the MTL text (newmtl and map_Kd lines only).
void ReadMTLText(std::string_view text, TMaterialTable& materials);
// As ReadMTLText on the file's content; a file that cannot be read leaves the table empty.
void ReadMTLFile(const std::filesystem::path& file, TMaterialTable& materials);

// The MTL files of a file in folder: folder + "/" + name, with backslashes taken as folder
// separators as in the files written on Windows. An empty folder means names as they stand.
TMTLSource MTLFilesBeside(const std::filesystem::path& folder);

} // namespace velura
