// Fuzz target for the TGA reader: any bytes give a defined result, and an image it accepts
// comes back unchanged through the 32-bit writer and with only its alpha made opaque through
// the 24-bit run-length writer.
#include "imaging/tga.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace velura;
    Bitmap image;
    const std::string author = DecodeTGA(std::string_view(reinterpret_cast<const char*>(data), size), image);
    if (image.IsEmpty())
        return 0; // refused: an accepted file always has pixels

    Bitmap raw;
    const std::string rawAuthor = DecodeTGA(EncodeTGA(image, author, true), raw);
    if (raw != image)
        std::abort();
    // The writer keeps the first 40 characters, so the author read back starts the original.
    if (author.compare(0, rawAuthor.size(), rawAuthor) != 0)
        std::abort();

    Bitmap rle;
    DecodeTGA(EncodeTGA(image, author, false), rle);
    if (rle.Width() != image.Width() || rle.Height() != image.Height())
        std::abort();
    for (std::size_t i = 0; i < image.Pixels().size(); ++i)
        if (rle.Pixels()[i] != (image.Pixels()[i] | 0xFF000000u))
            std::abort();
    return 0;
}
