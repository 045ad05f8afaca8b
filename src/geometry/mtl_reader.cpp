/*
 * Turns MTL text into a table from material to texture name. The text is decoded in a private copy
 * and scanned line by line, a newmtl line setting the material that the map_Kd lines after it fill
 * in. Storing and looking up cut and lower-case the material name alike, so both reach the same
 * key.
 */
#include "geometry/mtl_reader.h"

#include "geometry/model_budget.h"
#include "geometry/obj_text.h"
#include "geometry/text_words.h"
#include "platform/files.h"

#include <algorithm>

namespace velura {

namespace {

using namespace obj_detail;

void ReadMTLLines(std::string_view text, TMaterialTable& materials)
{
    TWords words;
    std::string line;
    std::string current;
    ForEachLine(text, 0, text.size(), [&](std::string_view raw, std::size_t) {
        line.assign(raw);
        std::replace(line.begin(), line.end(), '\t', ' ');
        const bool newMtl = StartsWith(line, "newmtl ");
        const bool mapKd = StartsWith(line, "map_Kd ");
        if (!newMtl && !mapKd)
            return true;
        SplitWords(line, ' ', words);
        if (words.size() < 2)
            return true;
        // A map_Kd before the first named newmtl has no owner and is dropped; a repeated one
        // replaces the texture set earlier.
        if (newMtl)
            current.assign(words[1]);
        else if (!current.empty())
            materials.Set(current, words[1]);
        return true;
    });
}

} // namespace

void TMaterialTable::Set(std::string_view material, std::string_view texture)
{
    const std::string_view materialKept = CapName(material);
    const std::string_view textureKept = CapName(texture);
    // Each comparison adds 0 or 1: a 70000-byte material with a short texture name adds 1.
    namesCut_ += (materialKept.size() < material.size()) + (textureKept.size() < texture.size());
    entries_.insert_or_assign(AsciiLower(materialKept), std::string(textureKept));
}

std::string_view TMaterialTable::Find(std::string_view material) const
{
    const auto it = entries_.find(AsciiLower(CapName(material)));
    // The view points into the table, so it holds only until Set replaces this entry or the table
    // is cleared.
    return it == entries_.end() ? std::string_view{} : std::string_view{it->second};
}

void ReadMTLText(std::string_view text, TMaterialTable& materials)
{
    materials.Clear();
    std::string storage(text);
    const std::size_t start = DecodeText(storage);
    ReadMTLLines(std::string_view(storage).substr(start), materials);
}

void ReadMTLFile(const std::filesystem::path& file, TMaterialTable& materials)
{
    materials.Clear();
    if (const std::optional<std::string> content = ReadSmallFile(file, MaxMTLFileBytes))
        ReadMTLText(*content, materials);
}

TMTLSource MTLFilesBeside(const std::filesystem::path& folder)
{
    return [folder = folder.string()](std::string_view name) -> std::optional<std::string> {
        std::string path = folder.empty() ? std::string(name) : folder + "/" + std::string(name);
        // The folder's own backslashes change too: C:\models with tex\a.mtl gives
        // C:/models/tex/a.mtl.
        std::replace(path.begin(), path.end(), '\\', '/');
        return ReadSmallFile(path, MaxMTLFileBytes);
    };
}

} // namespace velura
