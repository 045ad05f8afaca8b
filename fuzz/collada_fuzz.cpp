// Fuzz target for the COLLADA reader: any bytes end in success with a consistent model and no
// message, or in failure with exactly one "Collada Read Error: " box and an empty model; an
// accepted model then goes through what the model dispatch does with it.
#include "geometry/collada_reader.h"
#include "geometry/model_ops.h"
#include "geometry/normals.h"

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    velura::TOBJStates model;
    CountingSink sink;
    // A few megabytes of faces at most, so that instancing bombs stay within the fuzzer's memory.
    const velura::TColladaLimits limits{std::size_t{1} << 16};
    const int result = velura::ReadCOLLADAData(model, std::string(reinterpret_cast<const char*>(data), size), sink, limits);
    if (result == -1) {
        if (sink.warnings.size() != 1 || model.Count != 0 || !model.CS.empty())
            std::abort();
        const std::string_view text = sink.warnings.front();
        if (!text.starts_with(Opening) || !text.ends_with(Closing))
            std::abort();
        return 0;
    }
    if (result != 1 || !sink.warnings.empty() || model.Count <= 0 || model.CS.size() != static_cast<std::size_t>(model.Count))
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
