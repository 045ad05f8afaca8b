#include "geometry/obj_passes.h"

#include "geometry/model_budget.h"
#include "geometry/text_words.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace velura::obj_detail {

namespace {

// The entry an index refers to among the first `read` entries, or the zero value.
template <class T>
T Resolve(const TBlockArray<T>& list, std::size_t read, std::int64_t index) noexcept
{
    const auto count = static_cast<std::int64_t>(read);
    const std::int64_t i = index >= 1 ? index - 1 : index + count;
    return (i >= 0 && i < count) ? list[static_cast<std::size_t>(i)] : T{};
}

struct TCorner {
    TDbl3D position;
    TDbl2D texCoord;
    TDbl3D normal;
    bool hasNormal = false;
};

TCorner ReadCorner(std::string_view word, const TEntryLists& lists, std::size_t positions, std::size_t texCoords,
                   std::size_t normals, TWords& scratch)
{
    std::string_view parts[3];
    std::size_t count = 0;
    // Without quotes and blanks (a quoted word may hold blanks) the split is a plain cut at
    // slashes, made in the same pass that looks for them.
    bool plain = !word.empty();
    std::size_t start = 0;
    for (std::size_t i = 0; i < word.size() && plain; ++i) {
        const char c = word[i];
        if (c == '/') {
            if (count < 3)
                parts[count] = word.substr(start, i - start);
            ++count;
            start = i + 1;
        } else if (c == '"' || static_cast<unsigned char>(c) <= 32) {
            plain = false;
        }
    }
    if (plain) {
        if (count < 3)
            parts[count] = word.substr(start);
        ++count;
    } else {
        SplitWords(word, '/', scratch);
        count = scratch.size();
        for (std::size_t i = 0; i < 3; ++i)
            parts[i] = i < count ? scratch[i] : std::string_view{};
    }
    TCorner corner;
    const std::int64_t positionIndex = ReadIndex(parts[0]);
    corner.position = Resolve(lists.positions, positions, positionIndex);
    corner.texCoord = Resolve(lists.texCoords, texCoords, count == 1 ? positionIndex : ReadIndex(parts[1]));
    if (count == 3) {
        corner.hasNormal = true;
        corner.normal = Resolve(lists.normals, normals, ReadIndex(parts[2]));
    }
    return corner;
}

// One triangle of corners a, b, c, turned so that its face normal will point against the
// file's normals. The test is made only when all three corners carry a normal: a partial
// set says nothing reliable about the side. Only the positions and texture coordinates are
// written: the face's place in the zeroed face array holds zero normals already.
void MakeTriangle(const TCorner& a, const TCorner& b, const TCorner& c, TObjFace& face)
{
    face.v = {a.position, b.position, c.position};
    face.t = {a.texCoord, b.texCoord, c.texCoord};
    if (a.hasNormal && b.hasNormal && c.hasNormal) {
        const TDbl3D s = NormalizeDbl3D(AddDbl3D(AddDbl3D(a.normal, b.normal), c.normal));
        const TDbl3D e1 = NormalizeDbl3D(SubDbl3D(face.v[1], face.v[0]));
        const TDbl3D e2 = NormalizeDbl3D(SubDbl3D(face.v[2], face.v[0]));
        const TDbl3D cross = NormalizeDbl3D(CrossDbl3D(e1, e2));
        if (DotDbl3D(s, cross) < -0.5) {
            std::swap(face.v[1], face.v[2]);
            std::swap(face.t[1], face.t[2]);
        }
    }
}

class TObjectList {
public:
    std::size_t IndexOf(std::string_view name)
    {
        const auto [it, added] = index_.try_emplace(AsciiLower(name), names_.size());
        if (added)
            names_.emplace_back(name);
        return it->second;
    }
    std::vector<std::string>& names() noexcept { return names_; }

private:
    std::vector<std::string> names_;
    std::unordered_map<std::string, std::size_t> index_;
};

} // namespace

std::size_t OBJRangeBytes(std::size_t textBytes, std::size_t threads) noexcept
{
    constexpr std::size_t Floor = std::size_t{32} << 10, Ceiling = std::size_t{1} << 20, RangesPerThread = 4;
    const std::size_t ranges = std::max<std::size_t>(threads, 1) * RangesPerThread;
    return std::clamp((textBytes + ranges - 1) / ranges, Floor, Ceiling);
}

std::vector<TRange> CutIntoRanges(std::string_view text, std::size_t chunkBytes)
{
    chunkBytes = std::max<std::size_t>(chunkBytes, 1);
    std::vector<TRange> ranges;
    std::size_t begin = 0;
    while (begin < text.size()) {
        // Far enough from the previous start that one long line is scanned once only.
        const std::size_t next = begin + chunkBytes < text.size() ? NextLineStart(text, begin + chunkBytes)
                                                                  : text.size();
        TRange& range = ranges.emplace_back();
        range.begin = begin;
        range.end = next;
        begin = next;
    }
    return ranges;
}

// First sweep over one range: tabs become spaces, entries and faces are counted, and the
// range is cut into parts.
void CountRange(char* data, std::string_view text, TRange& range, std::size_t partBytes)
{
    char* const first = data + range.begin;
    char* const last = data + range.end;
    if (std::memchr(first, '\t', range.end - range.begin))
        std::replace(first, last, '\t', ' ');
    TWords scratch;
    range.segments.emplace_back();
    range.parts.push_back({range.begin, range.end});
    ForEachLine(text, range.begin, range.end, [&](std::string_view line, std::size_t offset) {
        if (offset - range.parts.back().begin >= partBytes) {
            range.parts.back().end = offset;
            TPart& part = range.parts.emplace_back();
            part.begin = offset;
            part.end = range.end;
            part.positions = range.positions;
            part.texCoords = range.texCoords;
            part.normals = range.normals;
            part.segment = range.segments.size() - 1;
            part.faces = range.segments.back().faces;
        }
        TPart& part = range.parts.back();
        switch (Classify(line)) {
        case LineKind::Position:
            ++range.positions;
            part.hasEntries = true;
            break;
        case LineKind::TexCoord:
            ++range.texCoords;
            part.hasEntries = true;
            break;
        case LineKind::Normal:
            ++range.normals;
            part.hasEntries = true;
            break;
        case LineKind::Face: {
            const std::size_t words = CountWords(line, scratch);
            if (words > 3) {
                range.segments.back().faces += words - 3;
                part.hasFaces = true;
            }
            break;
        }
        case LineKind::UseMtl:
            range.segments.emplace_back().useMtlLine = line;
            break;
        case LineKind::MtlLib:
            range.mtlLibLines.push_back(line);
            break;
        case LineKind::Other:
            break;
        }
        return true;
    });
}

// Second sweep: the entries of one part of a range into their places in the lists.
void ReadEntries(std::string_view text, const TRange& range, TPart& part, TEntryLists& lists)
{
    if (!part.hasEntries)
        return;
    TWords words;
    std::size_t p = range.positionBase + part.positions, t = range.texCoordBase + part.texCoords,
                n = range.normalBase + part.normals;
    ForEachLine(text, part.begin, part.end, [&](std::string_view line, std::size_t offset) {
        const LineKind kind = Classify(line);
        if (kind != LineKind::Position && kind != LineKind::TexCoord && kind != LineKind::Normal)
            return true;
        SplitWords(line, ' ', words);
        if (words.size() < (kind == LineKind::TexCoord ? 3u : 4u)) {
            part.failedLine = offset;
            return false;
        }
        if (kind == LineKind::Position)
            lists.positions[p++] = {ReadReal(words[1]), ReadReal(words[2]), ReadReal(words[3])};
        else if (kind == LineKind::TexCoord)
            lists.texCoords[t++] = {ReadReal(words[1]), 1 - ReadReal(words[2])};
        else
            lists.normals[n++] = {ReadReal(words[1]), ReadReal(words[2]), ReadReal(words[3])};
        return true;
    });
}

// Third sweep: the faces of one part of a range into the objects' face arrays.
void ReadFaces(std::string_view text, const TRange& range, const TPart& part, const TEntryLists& lists,
               TOBJStates& model)
{
    if (!part.hasFaces)
        return;
    TWords words;
    TWords parts;
    std::size_t positions = range.positionBase + part.positions, texCoords = range.texCoordBase + part.texCoords,
                normals = range.normalBase + part.normals;
    std::size_t segment = part.segment;
    std::size_t next = range.segments[segment].firstFace + static_cast<std::size_t>(part.faces);
    ForEachLine(text, part.begin, part.end, [&](std::string_view line, std::size_t) {
        switch (Classify(line)) {
        case LineKind::Position:
            ++positions;
            break;
        case LineKind::TexCoord:
            ++texCoords;
            break;
        case LineKind::Normal:
            ++normals;
            break;
        case LineKind::UseMtl:
            ++segment;
            next = range.segments[segment].firstFace;
            break;
        case LineKind::Face: {
            SplitWords(line, ' ', words);
            if (words.size() <= 3)
                break;
            // The fan (w2, w(i+3), w(i+4)): every corner word is read once.
            auto& faces = model.CS[static_cast<std::size_t>(range.segments[segment].object)].f;
            const auto corner = [&](std::size_t w) {
                return ReadCorner(words[w], lists, positions, texCoords, normals, parts);
            };
            const TCorner first = corner(1);
            TCorner previous = corner(2);
            for (std::size_t w = 3; w < words.size(); ++w) {
                const TCorner current = corner(w);
                MakeTriangle(first, previous, current, faces[next++]);
                previous = current;
            }
            break;
        }
        case LineKind::MtlLib:
        case LineKind::Other:
            break;
        }
        return true;
    });
}

// The material table after every mtllib line: only the last one whose file can be read
// counts, because each read starts from an empty table.
void ReadMaterials(const std::vector<TRange>& ranges, const TMTLSource& mtl, TMaterialTable& materials)
{
    materials.Clear();
    if (!mtl)
        return;
    TWords words;
    std::unordered_set<std::string> missing;
    for (auto range = ranges.rbegin(); range != ranges.rend(); ++range)
        for (auto line = range->mtlLibLines.rbegin(); line != range->mtlLibLines.rend(); ++line) {
            SplitWords(*line, ' ', words);
            if (words.size() < 2)
                continue;
            std::string name(words[1]);
            if (missing.count(name))
                continue;
            if (std::optional<std::string> content = mtl(name)) {
                ReadMTLText(*content, materials);
                return;
            }
            missing.insert(std::move(name));
        }
}

// Objects of the usemtl lines in order of first use, and where each range's faces go.
// Returns the face count of every object.
std::vector<std::uint64_t> PlaceFaces(std::vector<TRange>& ranges, const TMaterialTable& materials,
                                      std::vector<std::string>& objectNames, std::size_t& namesCut)
{
    TObjectList objects;
    TWords words;
    for (TRange& range : ranges)
        for (TSegment& segment : range.segments) {
            if (segment.useMtlLine.empty())
                continue;
            SplitWords(segment.useMtlLine, ' ', words);
            if (words.size() < 2)
                continue;
            const std::string_view material = CapName(words[1]);
            namesCut += material.size() < words[1].size();
            const std::string_view texture = materials.Find(material);
            segment.object = static_cast<std::int64_t>(objects.IndexOf(texture.empty() ? material : texture));
        }
    objectNames = std::move(objects.names());
    if (objectNames.empty())
        objectNames.emplace_back("noname");

    std::vector<std::uint64_t> counts(objectNames.size(), 0);
    std::int64_t current = 0;
    for (TRange& range : ranges)
        for (TSegment& segment : range.segments) {
            if (segment.object < 0)
                segment.object = current;
            current = segment.object;
            std::uint64_t& count = counts[static_cast<std::size_t>(current)];
            segment.firstFace = static_cast<std::size_t>(count);
            count += segment.faces;
        }
    return counts;
}

} // namespace velura::obj_detail
