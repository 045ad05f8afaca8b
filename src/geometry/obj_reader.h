// The Wavefront OBJ reader and its MTL material table. Faces are grouped into one object per
// texture file (or, without one, per material name); the file's normals only orient the
// triangles, the model's normals are computed afterwards by the caller.
#pragma once

#include "geometry/model.h"
#include "platform/message_sink.h"
#include "platform/progress.h"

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

// The result codes of the readers.
inline constexpr int ReadResultOK = 2;
inline constexpr int ReadResultFailed = -1;

// The warning shown, followed directly by the offending line, when a read fails.
inline constexpr std::string_view OBJLineErrorMessage = "Following line can't be read. :";

// Largest file the readers accept, and largest MTL file (larger ones count as missing).
inline constexpr std::size_t MaxModelFileBytes = std::size_t{4} << 30;
inline constexpr std::size_t MaxMTLFileBytes = std::size_t{64} << 20;
// A model of more faces fails on the face line that passes the limit: every face costs over
// 200 bytes, while a fan corner in the file may cost two.
inline constexpr std::size_t MaxOBJFaces = std::size_t{1} << 25;

// Gives the content of the MTL file an mtllib line names (its second word, as written), or
// nothing when that file does not exist or cannot be read.
using TMTLSource = std::function<std::optional<std::string>(std::string_view name)>;

struct TOBJReadOptions {
    // Line ranges parsed in parallel; any size gives the same model, only speed changes.
    std::size_t chunkBytes = std::size_t{1} << 20;
    std::size_t maxFaces = MaxOBJFaces;
};

// Empties the table, then fills it from the MTL text (newmtl and map_Kd lines only).
void ReadMTLText(std::string_view text, TMaterialTable& materials);
// As ReadMTLText on the file's content; a file that cannot be read leaves the table empty.
void ReadMTLFile(const std::filesystem::path& file, TMaterialTable& materials);

// Reads OBJ text already in memory. A byte-order mark selects UTF-8 or UTF-16 (decoded to
// UTF-8); text without one is taken byte for byte. Lines end at CR LF, LF or CR; the words
// of a line end at its first NUL. A triangle is turned to face against the file's normals
// only when all three corners name a normal. A model whose entries and faces would take more
// than the memory budget is refused before they are allocated. Object and material names are
// cut to MaxNameBytes, with one warning. Returns ReadResultOK, or ReadResultFailed after
// showing the warning through messages; the model is then empty. An empty mtl source reads
// no MTL file. fileName (may be empty) is named in refusals and warnings.
int ReadOBJText(TOBJStates& model, std::string text, const TMTLSource& mtl, IMessageSink& messages,
                const TOBJReadOptions& options = {}, std::string_view fileName = {});

// The MTL files of a file in folder: folder + "/" + name, with backslashes taken as folder
// separators as in the files written on Windows. An empty folder means names as they stand.
TMTLSource MTLFilesBeside(const std::filesystem::path& folder);

// Reads the OBJ file and the MTL file its last mtllib line that names an existing file
// gives; a file larger than the memory budget is refused before it is read. The progress indicator is accepted and not used.
int ReadOBJFile(TOBJStates& model, const std::filesystem::path& file, IProgress& progress,
                IMessageSink& messages);

} // namespace velura
