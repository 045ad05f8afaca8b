// Fuzz target for the COLLADA reader: any bytes end in success with a consistent model and no
// message (or only the names-cut warning), or in failure with exactly one "Collada Read
// Error: " box and an empty model; an accepted model then goes through what the model
// dispatch does with it. Under a tiny memory budget the same bytes give the same model or a
// refusal of the tree or the model.
#include "geometry/collada_reader.h"
#include "geometry/model_ops.h"
#include "geometry/normals.h"
#include "platform/memory.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

class CountingSink final : public velura::IMessageSink {
public:
    void ShowWarning(const std::string& text) override { warnings.push_back(text); }
    void ShowError(const std::string& text) override { warnings.push_back(text); }
    std::vector<std::string> warnings;
};

constexpr std::string_view Opening = "Collada Read Error: ";
constexpr std::string_view Closing = "\r\nPlease translate it to \".obj\" file.";

bool IsNamesCut(const std::string& warning)
{
    return warning.starts_with("fuzz.dae: ") && warning.ends_with(" cut to 64 KB.");
}

bool IsRefusal(const std::string& box)
{
    return box.starts_with("Collada Read Error: \r\nXML Read Error: fuzz.dae: ") && box.find(" of memory, more than the ") != std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    velura::TOBJStates model;
    CountingSink sink;
    // A few megabytes of faces at most, so that instancing bombs stay within the fuzzer's memory.
    const velura::TColladaLimits limits{std::size_t{1} << 16};
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const int result = velura::ReadCOLLADAData(model, bytes, sink, limits, "fuzz.dae");

    // A budget of a few hundred tags or faces.
    velura::SetMemoryBudgetOverride(std::uint64_t{32} << 10);
    velura::TOBJStates budgeted;
    CountingSink tight;
    const int budgetedResult = velura::ReadCOLLADAData(budgeted, bytes, tight, limits, "fuzz.dae");
    velura::SetMemoryBudgetOverride(0);
    const bool refused = budgetedResult == -1 && tight.warnings.size() == 1 && IsRefusal(tight.warnings[0]) && budgeted.CS.empty();
    if (!refused && (budgetedResult != result || tight.warnings != sink.warnings || !(budgeted == model)))
        std::abort();

    if (result == -1) {
        if (sink.warnings.size() != 1 || model.Count != 0 || !model.CS.empty())
            std::abort();
        const std::string_view text = sink.warnings.front();
        if (!text.starts_with(Opening) || !text.ends_with(Closing))
            std::abort();
        return 0;
    }
    if (result != 1 || model.Count <= 0 || model.CS.size() != static_cast<std::size_t>(model.Count))
        std::abort();
    if (!sink.warnings.empty() && (sink.warnings.size() != 1 || !IsNamesCut(sink.warnings[0])))
        std::abort();
    std::size_t faces = 0;
    for (const velura::TOBJState& object : model.CS) {
        if (object.c < 0 || object.f.size() != static_cast<std::size_t>(object.c))
            std::abort();
        faces += object.f.size();
    }
    if (faces == 0 || faces > limits.maxFaces)
        std::abort();
    velura::NormalizeModel(model);
    velura::CalcFaceAndFixNormals(model);
    return 0;
}
