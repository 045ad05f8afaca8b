// Wavefront OBJ and MTL reading.
//
// The text is cut into line ranges that are read in parallel in three sweeps: the first
// counts what each range holds (entries, faces, material lines) and cuts it into parts, a
// short sequential step resolves materials, objects and where every range's faces go, the
// second reads the positions, texture coordinates and normals into lists of exactly their
// size, the third builds the faces straight into the finished face arrays; these two run
// over the parts, each part passed over by the sweep that finds nothing in it. Every part
// knows how many entries the lines before it read, so an index refers to exactly the entries
// read before its line, and the model does not depend on the range size or the number of
// threads.
#include "geometry/obj_reader.h"

#include "geometry/model_budget.h"
#include "geometry/obj_budget.h"
#include "geometry/obj_passes.h"
#include "geometry/obj_text.h"
#include "geometry/zeroed_list.h"
#include "platform/files.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>
#include <tbb/task_arena.h>

namespace velura {

using namespace obj_detail;

namespace {

int Fail(TOBJStates& model, IMessageSink& messages, std::string_view line)
{
    model = TOBJStates{};
    messages.ShowWarning(std::string(OBJLineErrorMessage) + std::string(line));
    return ReadResultFailed;
}

// Reads the decoded text of size bytes at data, which the first sweep writes to.
int ReadDecodedText(TOBJStates& model, char* data, std::size_t size, const TMTLSource& mtl, IMessageSink& messages,
                    const TOBJReadOptions& options, std::string_view fileName)
{
    model = TOBJStates{};
    const std::string_view text(data, size);

    const std::size_t rangeBytes =
        options.chunkBytes > 0
            ? options.chunkBytes
            : OBJRangeBytes(text.size(), static_cast<std::size_t>(tbb::this_task_arena::max_concurrency()));
    std::vector<TRange> ranges = CutIntoRanges(text, rangeBytes);
    // Parts of a quarter range: the entry lines of a file often come first and its faces
    // after, so each sweep reads only some of the ranges.
    const std::size_t partBytes = std::max<std::size_t>(rangeBytes / 4, 1);
    tbb::parallel_for(std::size_t{0}, ranges.size(),
                      [&](std::size_t i) { CountRange(data, text, ranges[i], partBytes); });
    struct TPartOf {
        const TRange* range;
        TPart* part;
    };
    std::vector<TPartOf> parts;
    for (TRange& range : ranges)
        for (TPart& part : range.parts)
            parts.push_back({&range, &part});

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
    // The model is weighed before anything is allocated for it.
    std::uint64_t faces = 0;
    if (overLimit == NoLine)
        for (const std::uint64_t count : faceCounts)
            faces += count;
    if (const std::optional<std::string> refusal = RefuseOverBudget(
            fileName, "loading this model", OBJLoadBytes(faces, positions, texCoords, normals))) {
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
            lists.positions = MakeBlockArray<TDbl3D>(positions);
            lists.texCoords = MakeBlockArray<TDbl2D>(texCoords);
            lists.normals = MakeBlockArray<TDbl3D>(normals);
            tbb::parallel_for(std::size_t{0}, parts.size(),
                              [&](std::size_t i) { ReadEntries(text, *parts[i].range, *parts[i].part, lists); });
        },
        [&] {
            tbb::parallel_for(std::size_t{0}, model.CS.size(), [&](std::size_t i) {
                ResizeZeroed(model.CS[i].f, static_cast<std::size_t>(faceCounts[i]));
            });
        });

    std::size_t failed = overLimit;
    for (const TPartOf& part : parts)
        failed = std::min(failed, part.part->failedLine);
    if (failed != NoLine)
        return Fail(model, messages, LineAt(text, failed));

    tbb::parallel_for(std::size_t{0}, parts.size(),
                      [&](std::size_t i) { ReadFaces(text, *parts[i].range, *parts[i].part, lists, model); });
    if (namesCut > 0)
        messages.ShowWarning(NamesCutWarning(fileName, namesCut));
    return ReadResultOK;
}

} // namespace

int ReadOBJText(TOBJStates& model, std::string storage, const TMTLSource& mtl, IMessageSink& messages,
                const TOBJReadOptions& options, std::string_view fileName)
{
    model = TOBJStates{}; // before a UTF-16 text is decoded beside it
    const std::size_t textStart = DecodeText(storage);
    return ReadDecodedText(model, storage.data() + textStart, storage.size() - textStart, mtl, messages, options,
                           fileName);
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
    // The bytes are read into a block that is not zeroed first; only UTF-16 text is decoded
    // into a string of its own.
    std::optional<TFileBytes> content = ReadSmallFileBytes(file, MaxModelFileBytes);
    if (!content)
        return Fail(model, messages, "");
    const std::string_view bytes(content->data.get(), content->size);
    if (HasUTF16Mark(bytes))
        return ReadOBJText(model, std::string(bytes), MTLFilesBeside(file.parent_path()), messages, {}, file.string());
    const std::size_t mark = UTF8MarkLength(bytes);
    return ReadDecodedText(model, content->data.get() + mark, content->size - mark, MTLFilesBeside(file.parent_path()),
                           messages, {}, file.string());
}

} // namespace velura
