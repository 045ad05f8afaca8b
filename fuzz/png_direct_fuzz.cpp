// Fuzz target for the PNG fast path: whatever passes the chunk walk is decoded or declined,
// never read past; the pixels land at the very end of their buffer, so the sanitizer sees
// any write beyond them.
#include "platform/image_structure.h"
#include "platform/png_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace velura;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    PngLayout layout;
    if (!CheckPngChunks(bytes, layout).empty())
        return 0;
    // Small images only: a large one declared by a few bytes would only test the allocator.
    if (std::uint64_t{layout.width} * layout.height > (1u << 20))
        return 0;
    std::unique_ptr<std::uint32_t[]> words;
    std::size_t count = 0;
    const bool read = DecodePngDirect(bytes, layout, 0, [&](int w, int h) {
        count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
        words = std::make_unique<std::uint32_t[]>(count);
        return words.get();
    });
    if (read && count != std::size_t{layout.width} * layout.height)
        std::abort();
    return 0;
}
