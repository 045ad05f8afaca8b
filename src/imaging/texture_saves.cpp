// Texture saves on a few threads, their rename lines and failures put back in texture order.
#include "imaging/texture_saves.h"

#include <tbb/global_control.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <stdexcept>
#include <thread>

namespace velura {

namespace {

// Saves that run at once: each is spread over all cores already, so a few suffice to fill
// the gaps of the others.
constexpr std::size_t SavesAtOnce = 4;

} // namespace

void SaveTexturesSideBySide(const std::vector<TTxClass>& textures, std::vector<std::filesystem::path>& names,
                            const TTextureOptions& options, TRenameMessages& renameMessages,
                            const std::vector<std::string>* encoded)
{
    const std::size_t count = names.size();
    if (count > textures.size())
        throw std::invalid_argument("a file name without its texture");
    // Each save on one thread from start to end: the name UniqueFileName hands out is
    // remembered on its thread until the writer commits it.
    std::vector<TRenameMessages> messages(count);
    std::vector<std::exception_ptr> failures(count);
    std::atomic<std::size_t> next{0};
    auto saveNext = [&] {
        for (std::size_t i = next++; i < count; i = next++) {
            try {
                TTextureOptions own = options;
                if (encoded && i < encoded->size())
                    own.EncodedPng = &(*encoded)[i];
                textures[i].TxToFile(names[i], own, messages[i]);
            } catch (...) {
                failures[i] = std::current_exception();
            }
        }
    };
    {
        std::vector<std::jthread> threads;
        // No more threads than the program may use (velura-cli --threads).
        const auto allowed = static_cast<std::size_t>(
            std::max<std::size_t>(1, tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism)));
        const std::size_t helpers = std::min({count, SavesAtOnce, allowed}) - (count > 0 ? 1 : 0);
        for (std::size_t t = 0; t < helpers; ++t)
            threads.emplace_back(saveNext);
        saveNext();
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (!messages[i].empty())
            renameMessages.Add(messages[i].Text());
        if (failures[i])
            std::rethrow_exception(failures[i]);
    }
}

} // namespace velura
