// Fuzz target for the reader of PSD layers: any bytes give a defined result, the names read
// from the records alone are those of the full read, and accepted layers written back by the
// layered writer and read again keep every pixel and their names.
#include "imaging/psd.h"
#include "imaging/psd_layers.h"

#include <tbb/global_control.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

// The bytes never depend on the thread count, and tiny inputs run faster without the pool.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static tbb::global_control oneThread(tbb::global_control::max_allowed_parallelism, 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace velura;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    TPSDLayers layers;
    std::string failure;
    const bool read = DecodePSDLayers(bytes, layers, &failure);
    std::vector<std::string> names;
    const bool named = DecodePSDLayerNames(bytes, names);
    if (!read) {
        if (failure.empty())
            std::abort();
        return 0;
    }
    if (!named || names.size() != layers.Layers.size())
        std::abort();

    TPSDFile psd;
    int width = 0, height = 0;
    for (std::size_t i = 0; i < layers.Layers.size(); ++i) {
        if (names[i] != layers.Layers[i].Name)
            std::abort();
        width = std::max(width, layers.Layers[i].Pixels.Width());
        height = std::max(height, layers.Layers[i].Pixels.Height());
        TPSDLayer& layer = psd.Layer.emplace_back();
        layer.Name = layers.Layers[i].Name;
        layer.Bitmap = layers.Layers[i].Pixels;
    }
    // The writer's canvas is as large as its largest layer: without pixels there is none.
    if (width == 0 || height == 0)
        return 0;
    psd.LayerCount = static_cast<std::uint16_t>(psd.Layer.size());
    TPSDLayers again;
    if (!DecodePSDLayers(EncodePSDLayers(psd), again) || again.Layers.size() != layers.Layers.size())
        std::abort();
    for (std::size_t i = 0; i < layers.Layers.size(); ++i) {
        const TPSDLayerImage& a = layers.Layers[i];
        const TPSDLayerImage& b = again.Layers[i];
        // The writer cuts names at 255 bytes and names the unnamed.
        const std::string name = a.Name.empty() ? "Layer" + std::to_string(i) : a.Name.substr(0, 255);
        if (b.Name != name || b.Top != 0 || b.Left != 0 || !b.Visible || b.Pixels != a.Pixels)
            std::abort();
    }
    return 0;
}
