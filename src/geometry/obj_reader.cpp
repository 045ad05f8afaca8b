// Wavefront OBJ and MTL reading.
//
// The text is cut into line ranges that are read in parallel in three sweeps: the first
// counts what each range holds (entries, faces, material lines), a short sequential step
// resolves materials, objects and where every range's faces go, the second reads the
// positions, texture coordinates and normals into lists of exactly their size, the third
// builds the faces straight into the finished face arrays. Every range knows how many
// entries the ranges before it read, so an index refers to exactly the entries read before
// its line, and the model does not depend on the range size or the number of threads.
#include "geometry/obj_reader.h"

#include "geometry/model_budget.h"
#include "geometry/text_words.h"
#include "platform/files.h"
#include "platform/memory.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <unordered_set>
#include <utility>
#include <vector>

#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>

namespace velura {

namespace {

constexpr std::size_t NoLine = std::numeric_limits<std::size_t>::max();

bool StartsWith(std::string_view text, std::string_view prefix) noexcept
{
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

std::string_view Trim(std::string_view line) noexcept
{
    std::size_t begin = 0;
    std::size_t end = line.size();
    while (begin < end && static_cast<unsigned char>(line[begin]) <= 32)
        ++begin;
    while (end > begin && static_cast<unsigned char>(line[end - 1]) <= 32)
        --end;
    return line.substr(begin, end - begin);
}

void AppendUTF8(std::string& out, std::uint32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// UTF-16 after its byte-order mark, to UTF-8; unpaired surrogates become U+FFFD and an odd
// last byte is dropped.
std::string DecodeUTF16(std::string_view bytes, bool bigEndian)
{
    std::string out;
    out.reserve(bytes.size() / 2 + bytes.size() / 4);
    const auto unit = [&](std::size_t i) -> std::uint32_t {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        return bigEndian ? (std::uint32_t{a} << 8 | b) : (std::uint32_t{b} << 8 | a);
    };
    const std::size_t units = bytes.size() / 2;
    for (std::size_t i = 0; i < units; ++i) {
        const std::uint32_t u = unit(2 * i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            const std::uint32_t low = unit(2 * i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendUTF8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        AppendUTF8(out, (u >= 0xD800 && u <= 0xDFFF) ? 0xFFFD : u);
    }
    return out;
}

// The text after its byte-order mark, UTF-16 decoded; without a mark the bytes as they are.
// Returns the offset at which the text starts in the (possibly replaced) string.
std::size_t DecodeText(std::string& text)
{
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        return 3;
    if (text.size() >= 2 && (text.compare(0, 2, "\xFE\xFF") == 0 || text.compare(0, 2, "\xFF\xFE") == 0)) {
        const bool bigEndian = text[0] == '\xFE';
        text = DecodeUTF16(std::string_view(text).substr(2), bigEndian);
    }
    return 0;
}

// Sizes a list that is about to be filled, zeroed. A large list is first asked to be backed
// by huge pages: zeroing hundreds of megabytes page by page in one thread would cost more
// than reading the whole file in parallel.
template <class T>
void ResizeZeroed(std::vector<T>& list, std::size_t size)
{
    list.reserve(size);
    PreferLargePages(list.data(), size * sizeof(T));
    list.resize(size);
}

// The first line start at or after pos (a line ends at CR LF, LF or CR).
std::size_t NextLineStart(std::string_view text, std::size_t pos) noexcept
{
    std::size_t q = pos - 1; // a break just before pos starts a line at pos
    while (q < text.size() && text[q] != '\n' && text[q] != '\r')
        ++q;
    if (q >= text.size())
        return text.size();
    if (text[q] == '\r' && q + 1 < text.size() && text[q + 1] == '\n')
        return q + 2;
    return q + 1;
}

// Finds line ends in [begin, end) with memchr. The next LF and the next CR are each looked
// up only once the scan has passed the previous one, so CR-only text and very long lines
// stay linear.
class TLineEnds {
public:
    TLineEnds(std::string_view text, std::size_t end) noexcept : text_(text), end_(end) {}
    // The first CR or LF at or after pos, or end.
    std::size_t Next(std::size_t pos) noexcept
    {
        if (lf_ < pos || lf_ == Unknown)
            lf_ = Find('\n', pos);
        if (cr_ < pos || cr_ == Unknown)
            cr_ = Find('\r', pos);
        return std::min(lf_, cr_);
    }

private:
    static constexpr std::size_t Unknown = NoLine;
    std::size_t Find(char c, std::size_t pos) const noexcept
    {
        const void* hit = std::memchr(text_.data() + pos, c, end_ - pos);
        return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text_.data()) : end_;
    }
    std::string_view text_;
    std::size_t end_;
    std::size_t lf_ = Unknown, cr_ = Unknown;
};

// Calls f(line, offset) for every line of [begin, end), cleaned (blanks of code 0..32
// trimmed; tabs were already turned into spaces); offset is where the raw line starts.
// f returns false to stop.
template <class F>
void ForEachLine(std::string_view text, std::size_t begin, std::size_t end, F&& f)
{
    TLineEnds ends(text, end);
    std::size_t pos = begin;
    while (pos < end) {
        const std::size_t q = ends.Next(pos);
        if (!f(Trim(text.substr(pos, q - pos)), pos))
            return;
        if (q >= end)
            return;
        pos = (text[q] == '\r' && q + 1 < end && text[q + 1] == '\n') ? q + 2 : q + 1;
    }
}

// Word count of a line split at spaces, without building the words where no quote can
// change the count.
std::size_t CountWords(std::string_view line, TWords& scratch)
{
    std::size_t count = 0;
    bool inWord = false;
    for (const char c : line) {
        if (c == '\0')
            break;
        if (c == '"') {
            SplitWords(line, ' ', scratch);
            return scratch.size();
        }
        const bool blank = static_cast<unsigned char>(c) <= 32;
        count += !blank && !inWord;
        inWord = !blank;
    }
    return count;
}

enum class LineKind { Other, MtlLib, UseMtl, Position, TexCoord, Normal, Face };

LineKind Classify(std::string_view line) noexcept
{
    if (line.empty())
        return LineKind::Other;
    switch (line[0]) {
    case 'f':
        return LineKind::Face;
    case 'v':
        if (line.size() < 2)
            return LineKind::Other;
        if (line[1] == ' ')
            return LineKind::Position;
        if (line[1] == 't')
            return LineKind::TexCoord;
        if (line[1] == 'n')
            return LineKind::Normal;
        return LineKind::Other;
    case 'u':
        return StartsWith(line, "usemtl ") ? LineKind::UseMtl : LineKind::Other;
    case 'm':
        return StartsWith(line, "mtllib ") ? LineKind::MtlLib : LineKind::Other;
    default:
        return LineKind::Other;
    }
}

// Faces of one range that go to one object: those before the range's first usemtl line,
// then those after each usemtl line.
struct TSegment {
    std::string_view useMtlLine; // empty for the first segment of a range
    std::uint64_t faces = 0;
    std::int64_t object = -1; // -1: the object current before the line stays
    std::size_t firstFace = 0;
};

struct TRange {
    std::size_t begin = 0, end = 0;
    std::size_t positions = 0, texCoords = 0, normals = 0; // entries read in the range
    std::size_t positionBase = 0, texCoordBase = 0, normalBase = 0;
    std::vector<std::string_view> mtlLibLines;
    std::vector<TSegment> segments;
    std::size_t failedLine = NoLine; // offset of the first entry line with too few words
};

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

// First sweep over one range: tabs become spaces, entries and faces are counted.
void CountRange(std::string& storage, std::size_t textStart, std::string_view text, TRange& range)
{
    char* const first = storage.data() + textStart + range.begin;
    char* const last = storage.data() + textStart + range.end;
    if (std::memchr(first, '\t', range.end - range.begin))
        std::replace(first, last, '\t', ' ');
    TWords scratch;
    range.segments.emplace_back();
    ForEachLine(text, range.begin, range.end, [&](std::string_view line, std::size_t) {
        switch (Classify(line)) {
        case LineKind::Position:
            ++range.positions;
            break;
        case LineKind::TexCoord:
            ++range.texCoords;
            break;
        case LineKind::Normal:
            ++range.normals;
            break;
        case LineKind::Face: {
            const std::size_t words = CountWords(line, scratch);
            if (words > 3)
                range.segments.back().faces += words - 3;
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

struct TEntryLists {
    std::vector<TDbl3D> positions;
    std::vector<TDbl2D> texCoords;
    std::vector<TDbl3D> normals;
};

// Second sweep: the entries of one range into their places in the lists.
void ReadEntries(std::string_view text, TRange& range, TEntryLists& lists)
{
    TWords words;
    std::size_t p = range.positionBase, t = range.texCoordBase, n = range.normalBase;
    ForEachLine(text, range.begin, range.end, [&](std::string_view line, std::size_t offset) {
        const LineKind kind = Classify(line);
        if (kind != LineKind::Position && kind != LineKind::TexCoord && kind != LineKind::Normal)
            return true;
        SplitWords(line, ' ', words);
        if (words.size() < (kind == LineKind::TexCoord ? 3u : 4u)) {
            range.failedLine = offset;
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

// The entry an index refers to among the first `read` entries, or the zero value.
template <class T>
T Resolve(const std::vector<T>& list, std::size_t read, std::int64_t index) noexcept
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
// set says nothing reliable about the side.
TObjFace MakeTriangle(const TCorner& a, const TCorner& b, const TCorner& c)
{
    TObjFace face;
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
    return face;
}

// Third sweep: the faces of one range into the objects' face arrays.
void ReadFaces(std::string_view text, const TRange& range, const TEntryLists& lists, TOBJStates& model)
{
    TWords words;
    TWords parts;
    std::size_t positions = range.positionBase, texCoords = range.texCoordBase, normals = range.normalBase;
    std::size_t segment = 0;
    std::size_t next = range.segments[0].firstFace;
    ForEachLine(text, range.begin, range.end, [&](std::string_view line, std::size_t) {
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
                faces[next++] = MakeTriangle(first, previous, current);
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

// The line that starts at offset, cleaned, for the warning.
std::string_view LineAt(std::string_view text, std::size_t offset)
{
    std::size_t q = offset;
    while (q < text.size() && text[q] != '\n' && text[q] != '\r')
        ++q;
    return Trim(text.substr(offset, q - offset));
}

// Where the face count first passes the limit: the offset of that face line.
std::size_t LineOverFaceLimit(std::string_view text, const std::vector<TRange>& ranges, std::uint64_t maxFaces)
{
    std::uint64_t total = 0;
    for (const TRange& range : ranges) {
        std::uint64_t inRange = 0;
        for (const TSegment& s : range.segments)
            inRange += s.faces;
        if (total + inRange <= maxFaces) {
            total += inRange;
            continue;
        }
        TWords scratch;
        std::size_t found = NoLine;
        ForEachLine(text, range.begin, range.end, [&](std::string_view line, std::size_t offset) {
            if (Classify(line) == LineKind::Face) {
                const std::size_t words = CountWords(line, scratch);
                total += words > 3 ? words - 3 : 0;
                if (total > maxFaces) {
                    found = offset;
                    return false;
                }
            }
            return true;
        });
        return found;
    }
    return NoLine;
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
        if (newMtl)
            current.assign(words[1]);
        else if (!current.empty())
            materials.Set(current, words[1]);
        return true;
    });
}

int Fail(TOBJStates& model, IMessageSink& messages, std::string_view line)
{
    model = TOBJStates{};
    messages.ShowWarning(std::string(OBJLineErrorMessage) + std::string(line));
    return ReadResultFailed;
}

} // namespace

void TMaterialTable::Set(std::string_view material, std::string_view texture)
{
    const std::string_view materialKept = CapName(material);
    const std::string_view textureKept = CapName(texture);
    namesCut_ += (materialKept.size() < material.size()) + (textureKept.size() < texture.size());
    entries_.insert_or_assign(AsciiLower(materialKept), std::string(textureKept));
}

std::string_view TMaterialTable::Find(std::string_view material) const
{
    const auto it = entries_.find(AsciiLower(CapName(material)));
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
        std::replace(path.begin(), path.end(), '\\', '/');
        return ReadSmallFile(path, MaxMTLFileBytes);
    };
}

int ReadOBJText(TOBJStates& model, std::string storage, const TMTLSource& mtl, IMessageSink& messages,
                const TOBJReadOptions& options, std::string_view fileName)
{
    model = TOBJStates{};
    const std::size_t textStart = DecodeText(storage);
    const std::string_view text = std::string_view(storage).substr(textStart);

    std::vector<TRange> ranges = CutIntoRanges(text, options.chunkBytes);
    tbb::parallel_for(std::size_t{0}, ranges.size(),
                      [&](std::size_t i) { CountRange(storage, textStart, text, ranges[i]); });

    TMaterialTable materials;
    ReadMaterials(ranges, mtl, materials);
    std::vector<std::string> objectNames;
    std::size_t namesCut = materials.NamesCut();
    const std::vector<std::uint64_t> faceCounts = PlaceFaces(ranges, materials, objectNames, namesCut);

    TEntryLists lists;
    std::size_t positions = 0, texCoords = 0, normals = 0;
    for (TRange& range : ranges) {
        range.positionBase = positions;
        range.texCoordBase = texCoords;
        range.normalBase = normals;
        positions += range.positions;
        texCoords += range.texCoords;
        normals += range.normals;
    }

    // A model past the face limit fails on the face line that passes it, before its faces
    // are allocated; an entry line with too few words before that line ends the read first.
    const std::size_t overLimit = LineOverFaceLimit(
        text, ranges, std::min<std::uint64_t>(options.maxFaces, std::numeric_limits<std::int32_t>::max()));
    // A few bytes of text can ask for far more: a fan corner of two bytes makes a face of 216
    // and an entry line of three an entry of 24. The model is weighed before anything is
    // allocated for it.
    std::uint64_t faces = 0;
    if (overLimit == NoLine)
        for (const std::uint64_t count : faceCounts)
            faces += count;
    const std::uint64_t entryBytes = std::uint64_t{positions} * sizeof(TDbl3D) + std::uint64_t{texCoords} * sizeof(TDbl2D)
                                     + std::uint64_t{normals} * sizeof(TDbl3D);
    if (const std::optional<std::string> refusal =
            RefuseOverBudget(fileName, "loading this model", ModelLoadBytes(faces, entryBytes))) {
        model = TOBJStates{};
        // A refusal is the reason the read failed, not a remark on a line.
        messages.ShowError(*refusal);
        return ReadResultFailed;
    }
    if (overLimit == NoLine) {
        model.CS.resize(objectNames.size());
        for (std::size_t i = 0; i < objectNames.size(); ++i) {
            model.CS[i].name = std::move(objectNames[i]);
            model.CS[i].c = static_cast<std::int32_t>(faceCounts[i]);
        }
        model.Count = static_cast<std::int32_t>(model.CS.size());
    }
    // The face arrays are zeroed while the entries are read.
    tbb::parallel_invoke(
        [&] {
            tbb::parallel_invoke([&] { ResizeZeroed(lists.positions, positions); },
                                 [&] { ResizeZeroed(lists.texCoords, texCoords); },
                                 [&] { ResizeZeroed(lists.normals, normals); });
            tbb::parallel_for(std::size_t{0}, ranges.size(), [&](std::size_t i) { ReadEntries(text, ranges[i], lists); });
        },
        [&] {
            tbb::parallel_for(std::size_t{0}, model.CS.size(), [&](std::size_t i) {
                ResizeZeroed(model.CS[i].f, static_cast<std::size_t>(faceCounts[i]));
            });
        });

    std::size_t failed = overLimit;
    for (const TRange& range : ranges)
        failed = std::min(failed, range.failedLine);
    if (failed != NoLine)
        return Fail(model, messages, LineAt(text, failed));

    tbb::parallel_for(std::size_t{0}, ranges.size(), [&](std::size_t i) { ReadFaces(text, ranges[i], lists, model); });
    if (namesCut > 0)
        messages.ShowWarning(NamesCutWarning(fileName, namesCut));
    return ReadResultOK;
}

int ReadOBJFile(TOBJStates& model, const std::filesystem::path& file, IProgress& /*progress*/,
                IMessageSink& messages)
{
    if (const std::optional<std::string> refusal = RefuseFileOverBudget(file)) {
        model = TOBJStates{};
        // A refusal is the reason the read failed, not a remark on a line.
        messages.ShowError(*refusal);
        return ReadResultFailed;
    }
    std::optional<std::string> content = ReadSmallFile(file, MaxModelFileBytes);
    if (!content)
        return Fail(model, messages, "");
    return ReadOBJText(model, std::move(*content), MTLFilesBeside(file.parent_path()), messages, {}, file.string());
}

} // namespace velura
