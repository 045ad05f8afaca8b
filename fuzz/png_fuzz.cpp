// Fuzz target for the structure checks that run before any image codec: the PNG chunk walk
// with its removal of text chunks, the JPEG marker walk and the BMP header check. Any bytes
// give a defined result; a PNG the walk accepts stays accepted, whole and without text
// chunks, once they are removed.
#include "platform/image_structure.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace velura;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    JpegLayout jpeg;
    const std::string jpegReason = CheckJpegMarkers(bytes, jpeg);
    if (!jpegReason.empty() && jpegReason != CutShortReason)
        std::abort();
    BmpLayout bmp;
    CheckBmpHeader(bytes, bmp);

    PngLayout png;
    if (!CheckPngChunks(bytes, png).empty())
        return 0;
    std::string stripped(bytes);
    stripped.resize(RemovePngTextChunks(stripped.data(), stripped.size()));
    if (stripped.size() > size)
        std::abort();
    PngLayout after;
    if (!CheckPngChunks(stripped, after).empty() || after.hasText || after.width != png.width
        || after.height != png.height)
        std::abort();
    if (!png.hasText && stripped != bytes)
        std::abort();
    return 0;
}
