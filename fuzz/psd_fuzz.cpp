// Fuzz target for the PSD reader: any bytes give a defined result, and an accepted image
// written back and read again keeps its red, green and blue.
#include "imaging/bitmap.h"
#include "imaging/psd.h"

#include <tbb/global_control.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

// The bytes never depend on the thread count, and tiny inputs run faster without the pool.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static tbb::global_control oneThread(tbb::global_control::max_allowed_parallelism, 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    velura::Bitmap image;
    if (!velura::DecodePSDMerged({reinterpret_cast<const char*>(data), size}, image))
        return 0;
    velura::Bitmap again;
    if (!velura::DecodePSDMerged(velura::EncodePSDImage(image), again))
        std::abort();
    if (again.Width() != image.Width() || again.Height() != image.Height())
        std::abort();
    for (std::size_t i = 0; i < image.Pixels().size(); ++i)
        if (((image.Pixels()[i] ^ again.Pixels()[i]) & 0x00FFFFFFu) != 0 || (again.Pixels()[i] >> 24) != 0xFF)
            std::abort();
    return 0;
}
