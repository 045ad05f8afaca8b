// OBJ and MTL text from arbitrary bytes. Everything after a line "#MTL" is served as the
// MTL file for any mtllib name. The read must end in a model, in exactly one warning, or in
// one error refusing it beyond the memory budget, and tiny line ranges must give the same
// model bit for bit as the default ones. Under a tiny memory budget the read gives the same
// result or refuses with one error naming the file;
// the name cap keeps a prefix of the bytes that splits no UTF-8 sequence.
#include "geometry/model_budget.h"
#include "geometry/obj_reader.h"
#include "platform/memory.h"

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
    return velura::ReadOBJText(model, std::string(obj), source, sink, options, "fuzz.obj");
}

bool IsRefusal(const std::string& warning) { return warning.rfind("fuzz.obj: loading this model needs ", 0) == 0; }
bool IsNamesCut(const std::string& warning)
{
    return warning.rfind("fuzz.obj: ", 0) == 0 && warning.find(" cut to 64 KB.") != std::string::npos;
}

void CheckNameCap(std::string_view bytes)
{
    if (bytes.empty())
        return;
    std::string name;
    while (name.size() <= velura::MaxNameBytes)
        name += bytes;
    const std::string_view kept = velura::CapName(name);
    if (kept.data() != name.data() || kept.size() > velura::MaxNameBytes || kept.size() + 3 < velura::MaxNameBytes)
        Fault("the name cap kept no prefix of the right length");
    // The cut backs off continuation bytes only, at most three, and stops before a byte that
    // starts a sequence.
    const auto continuation = [&](std::size_t i) { return (static_cast<unsigned char>(name[i]) & 0xC0) == 0x80; };
    for (std::size_t i = kept.size() + 1; i <= velura::MaxNameBytes; ++i)
        if (!continuation(i))
            Fault("the name cap backed off a byte that starts a sequence");
    if (kept.size() + 3 != velura::MaxNameBytes && continuation(kept.size()))
        Fault("the name cap cut inside a sequence");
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
    // The one error a reader shows is a refusal of a model beyond the memory budget.
    if (sink.errors.size() > 1 || (sink.errors.size() == 1 && !IsRefusal(sink.errors[0])))
        Fault("the reader showed an error box other than a refusal");
    if (result == velura::ReadResultOK) {
        if (!sink.errors.empty())
            Fault("a successful read showed an error");
        if (!sink.warnings.empty() && (sink.warnings.size() != 1 || !IsNamesCut(sink.warnings[0])))
            Fault("a successful read showed a warning other than the names cut");
        if (model.Count < 1 || static_cast<std::size_t>(model.Count) != model.CS.size())
            Fault("object count does not match the objects");
        for (const auto& object : model.CS)
            if (object.c < 0 || static_cast<std::size_t>(object.c) != object.f.size())
                Fault("face count does not match the faces");
    } else if (result == velura::ReadResultFailed) {
        const bool lineWarning = sink.errors.empty() && sink.warnings.size() == 1
                                 && sink.warnings[0].rfind(velura::OBJLineErrorMessage, 0) == 0;
        const bool refusal = sink.warnings.empty() && sink.errors.size() == 1;
        if (!lineWarning && !refusal)
            Fault("a failed read did not show exactly one line warning or refusal");
        if (model.Count != 0 || !model.CS.empty())
            Fault("a failed read left objects");
    } else {
        Fault("result is neither 2 nor -1");
    }

    RecordingSink again;
    velura::TOBJStates small;
    const int smallResult = Read(small, obj, mtl, 7, again);
    if (smallResult != result || again.warnings != sink.warnings || again.errors != sink.errors || !SameModel(model, small))
        Fault("small line ranges changed the model");

    // A budget of a few faces: the same model, or a refusal before anything is allocated.
    velura::SetMemoryBudgetOverride(std::uint64_t{16} << 10);
    RecordingSink tight;
    velura::TOBJStates budgeted;
    const int budgetedResult = Read(budgeted, obj, mtl, std::size_t{1} << 20, tight);
    velura::SetMemoryBudgetOverride(0);
    const bool refused = budgetedResult == velura::ReadResultFailed && tight.warnings.empty() && tight.errors.size() == 1
                         && IsRefusal(tight.errors[0]) && budgeted.CS.empty();
    if (!refused
        && (budgetedResult != result || tight.warnings != sink.warnings || tight.errors != sink.errors
            || !SameModel(model, budgeted)))
        Fault("a tight budget changed the model without refusing it");

    CheckNameCap(bytes.substr(0, 64));
    return 0;
}
