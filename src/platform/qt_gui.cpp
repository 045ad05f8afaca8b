// Loading the Qt GUI module: dlopen on first use, from beside the program, else from the build.
#include "platform/qt_gui.h"

#include <dlfcn.h>

#include <iterator>
#include <stdexcept>
#include <system_error>

namespace velura {

namespace {

struct TLoaded {
    const QtGui* face = nullptr;
    std::string failure;
};

// The loader's reason, without the file's name when it begins with it: the message names it.
std::string LoadError(const std::filesystem::path& file)
{
    const char* why = dlerror();
    std::string reason = why ? why : "unknown reason";
    const std::string named = file.string() + ": ";
    if (reason.rfind(named, 0) == 0 && reason.size() > named.size())
        reason.erase(0, named.size());
    return reason;
}

TLoaded Load(const std::vector<std::filesystem::path>& candidates)
{
    if (candidates.empty())
        return {nullptr, std::string("cannot load ") + QtGuiModuleName + ": no place to look for it"};
    std::filesystem::path chosen = candidates.front();
    for (const auto& candidate : candidates) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec)) {
            chosen = candidate;
            break;
        }
    }
    const std::string failed = "cannot load " + chosen.string() + ": ";
    // The module stays loaded until the process ends: what it hands out runs its code.
    void* handle = dlopen(chosen.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return {nullptr, failed + LoadError(chosen)};
    void* entry = dlsym(handle, QtGuiEntryPoint);
    if (!entry)
        return {nullptr, failed + LoadError(chosen)};
    const QtGui* face = reinterpret_cast<QtGuiEntry>(entry)(QtGuiInterfaceVersion);
    if (!face)
        return {nullptr, failed + "it was built for another version of the program"};
    return {face, {}};
}

// Whether file lies in folder or below it, both absolute and without links.
bool IsWithin(const std::filesystem::path& file, const std::filesystem::path& folder)
{
    const std::filesystem::path f = file.lexically_normal(), d = folder.lexically_normal();
    auto fi = f.begin();
    for (auto di = d.begin(); di != d.end(); ++di, ++fi) {
        if (di->empty() && std::next(di) == d.end())
            break; // a folder given with a trailing separator
        if (fi == f.end() || *fi != *di)
            return false;
    }
    return true;
}

std::vector<std::filesystem::path> DefaultCandidates()
{
    std::vector<std::filesystem::path> candidates;
    std::error_code ec;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec)
        candidates.push_back(program.parent_path() / QtGuiModuleName);
#if defined(VELURA_QTGUI_BUILD_PATH) && defined(VELURA_BUILD_ROOT)
    // The build's copy serves only programs of that build (the tests): an installed program
    // never loads code from a folder that may since belong to anyone.
    std::error_code rootError;
    const std::filesystem::path root = std::filesystem::weakly_canonical(VELURA_BUILD_ROOT, rootError);
    if (!ec && !rootError && IsWithin(program, root))
        candidates.emplace_back(VELURA_QTGUI_BUILD_PATH);
#endif
    return candidates;
}

} // namespace

const QtGui& LoadQtGui(const std::vector<std::filesystem::path>& candidates)
{
    const TLoaded loaded = Load(candidates);
    if (!loaded.face)
        throw std::runtime_error(loaded.failure);
    return *loaded.face;
}

const QtGui& LoadedQtGui()
{
    static const TLoaded loaded = Load(DefaultCandidates());
    if (!loaded.face)
        throw std::runtime_error(loaded.failure);
    return *loaded.face;
}

} // namespace velura
