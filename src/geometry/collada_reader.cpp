// COLLADA documents into the model, on pugixml.
//
// The read runs in two phases. The first walks the document while the file and its tree are
// in memory: it lists the instances, resolves materials to texture names, and turns every
// primitive element into references to number arrays parsed once each, collecting the
// message lines in the order they arise. The second frees the file and the tree, then builds
// the faces into arrays sized exactly, so the file and the finished model are never held
// together and no face array ever regrows.
#include "geometry/collada_reader.h"

#include "geometry/collada_build.h"
#include "geometry/collada_message.h"
#include "geometry/collada_plan.h"
#include "geometry/model_budget.h"
#include "geometry/model_ops.h"
#include "platform/file_error.h"
#include "platform/files.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace velura {

using namespace collada_detail;
using std::string_view;

namespace {

// Bytes: a std::string, or the TFileBytes of a file; either dies with the tree.
template <class Bytes>
int ReadDocument(TOBJStates& model, Bytes bytes, IMessageSink& messages, const TColladaLimits& limits,
                 string_view fileName)
{
    ClearModel(model);
    MessageText message;
    Plan plan;
    try {
        PlanRead(std::move(bytes), message, plan, limits, fileName);
        // A document whose instances yield no triangle at all would leave an empty model.
        if (message.Empty() && std::none_of(plan.objectFaces.begin(), plan.objectFaces.end(), [](std::size_t f) { return f > 0; }))
            message.Add("triangle element can't be found.");
        if (message.Empty()) {
            std::uint64_t faces = 0;
            for (const std::size_t count : plan.objectFaces)
                faces += count;
            // One mesh instanced many times makes many faces of a small file.
            if (const std::optional<std::string> refusal =
                    RefuseOverBudget(fileName, "loading this model", ModelLoadBytes(faces, 0)))
                throw ReadError(*refusal);
            BuildModel(plan, model);
        }
    } catch (const std::exception& error) {
        message.AddError(error.what());
    }
    if (message.Empty()) {
        if (plan.namesCut > 0)
            messages.ShowWarning(NamesCutWarning(fileName, plan.namesCut));
        return 1;
    }
    ClearModel(model);
    messages.ShowWarning(ColladaReadWarning(message));
    return -1;
}

} // namespace

int ReadCOLLADAData(TOBJStates& model, std::string bytes, IMessageSink& messages, const TColladaLimits& limits,
                    string_view fileName)
{
    return ReadDocument(model, std::move(bytes), messages, limits, fileName);
}

int ReadCOLLADAFile(TOBJStates& model, const std::filesystem::path& file, IMessageSink& messages)
{
    const std::optional<std::string> refusal = RefuseFileOverBudget(file);
    // Read into a block that is not zeroed first.
    std::optional<TFileBytes> bytes;
    if (!refusal)
        bytes = ReadSmallFileBytes(file, ColladaMaxFileBytes);
    if (!bytes) {
        ClearModel(model);
        MessageText message;
        message.AddError(refusal ? *refusal : FileError(file.string(), "cannot be read").what());
        messages.ShowWarning(ColladaReadWarning(message));
        return -1;
    }
    return ReadDocument(model, std::move(*bytes), messages, {}, file.string());
}

} // namespace velura
