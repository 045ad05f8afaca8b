// OBJ and MTL text from arbitrary bytes. Everything after a line "#MTL" is served as the
// MTL file for any mtllib name. The read must end in a model or in exactly one warning, and
// tiny line ranges must give the same model bit for bit as the default ones.
#include "geometry/obj_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

class RecordingSink final : public velura::IMessageSink {
public:
    void ShowWarning(const std::string& text) override { warnings.push_back(text); }
    void ShowError(const std::string& text) override { errors.push_back(text); }
    std::vector<std::string> warnings, errors;
};

[[noreturn]] void Fault(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

bool SameModel(const velura::TOBJStates& a, const velura::TOBJStates& b)
{
    if (a.Count != b.Count || a.CS.size() != b.CS.size())
        return false;
    for (std::size_t i = 0; i < a.CS.size(); ++i) {
        const auto& x = a.CS[i];
        const auto& y = b.CS[i];
        if (x.name != y.name || x.c != y.c || x.f.size() != y.f.size())
            return false;
        if (!x.f.empty() && std::memcmp(x.f.data(), y.f.data(), x.f.size() * sizeof(x.f[0])) != 0)
            return false;
    }
    return true;
}

int Read(velura::TOBJStates& model, std::string_view obj, std::string_view mtl, std::size_t chunkBytes,
         RecordingSink& sink)
{
    const velura::TMTLSource source = [mtl](std::string_view) { return std::optional<std::string>(mtl); };
    velura::TOBJReadOptions options;
    options.chunkBytes = chunkBytes;
    options.maxFaces = 100000; // the fuzzer's inputs cannot justify more
    return velura::ReadOBJText(model, std::string(obj), source, sink, options);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string_view obj = bytes;
    std::string_view mtl;
    if (const std::size_t split = bytes.find("\n#MTL\n"); split != std::string_view::npos) {
        obj = bytes.substr(0, split);
        mtl = bytes.substr(split + 6);
    }

    velura::TMaterialTable materials;
    velura::ReadMTLText(bytes, materials);

    RecordingSink sink;
    velura::TOBJStates model;
    const int result = Read(model, obj, mtl, std::size_t{1} << 20, sink);
    if (!sink.errors.empty())
        Fault("the reader showed an error box");
    if (result == velura::ReadResultOK) {
        if (!sink.warnings.empty())
            Fault("a successful read showed a warning");
        if (model.Count < 1 || static_cast<std::size_t>(model.Count) != model.CS.size())
            Fault("object count does not match the objects");
        for (const auto& object : model.CS)
            if (object.c < 0 || static_cast<std::size_t>(object.c) != object.f.size())
                Fault("face count does not match the faces");
    } else if (result == velura::ReadResultFailed) {
        if (sink.warnings.size() != 1 || sink.warnings[0].rfind(velura::OBJLineErrorMessage, 0) != 0)
            Fault("a failed read did not show exactly one line warning");
        if (model.Count != 0 || !model.CS.empty())
            Fault("a failed read left objects");
    } else {
        Fault("result is neither 2 nor -1");
    }

    RecordingSink again;
    velura::TOBJStates small;
    const int smallResult = Read(small, obj, mtl, 7, again);
    if (smallResult != result || again.warnings != sink.warnings || !SameModel(model, small))
        Fault("small line ranges changed the model");
    return 0;
}
