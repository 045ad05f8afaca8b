// Texture layers from the layers of a PSD file, and each visible layer as a PNG file.
#include "imaging/texture_layer_files.h"

#include "imaging/image_limits.h"
#include "imaging/resample.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <stdexcept>

namespace velura {

namespace {

// The layer alone on a transparent picture of the canvas, placed by its box.
Bitmap PlaceOnCanvas(const TPSDLayerImage& layer, int width, int height)
{
    const std::uint32_t opacity = layer.Opacity;
    // Position, size and opacity must all match for the plain copy. A full-size layer at opacity
    // 128 still takes the loop below, because its alpha has to be scaled.
    if (layer.Left == 0 && layer.Top == 0 && layer.Pixels.Width() == width && layer.Pixels.Height() == height
        && opacity == 255)
        return layer.Pixels; // what this program's own files hold
    Bitmap canvas(width, height);
    // The sums are 64-bit so that an offset near the int limits cannot overflow. Left -10 and
    // width 100 on a canvas 64 wide give x0 = 0 and x1 = min(64, 90) = 64. A layer wholly beside
    // the canvas gives x1 <= x0, and its rows stay cleared.
    const std::int64_t x0 = std::max<std::int64_t>(0, layer.Left);
    const std::int64_t x1 = std::min<std::int64_t>(width, std::int64_t{layer.Left} + layer.Pixels.Width());
    const std::int64_t top = layer.Top, bottom = top + layer.Pixels.Height();
    tbb::parallel_for(tbb::blocked_range<int>(0, height), [&](const tbb::blocked_range<int>& rows) {
        for (int y = rows.begin(); y != rows.end(); ++y) {
            TAlphaColor* to = canvas.Row(y);
            // The whole row is cleared before the box test, since rows above and below the box are
            // skipped and the copy covers only x0 to x1.
            std::fill(to, to + width, ClearedLayerColor);
            if (y < top || y >= bottom)
                continue;
            const TAlphaColor* from = layer.Pixels.Row(static_cast<int>(y - top));
            for (std::int64_t x = x0; x < x1; ++x) {
                TAlphaColor c = from[x - layer.Left];
                if (opacity != 255) {
                    // Adding 127 rounds the division to the nearest value: alpha 200 at opacity
                    // 128 gives (25600 + 127) / 255 = 100. The colour bits stay as they are.
                    const std::uint32_t a = ((c >> 24) * opacity + 127) / 255;
                    c = (c & 0x00FFFFFFu) | (a << 24);
                }
                to[x] = c;
            }
        }
    });
    return canvas;
}

} // namespace

int TextureLayerOfName(std::string_view name)
{
    if (name == "Shadow")
        return ShadowLayer;
    if (name.size() == 1 && name[0] >= '0' && name[0] <= '5')
        return name[0] - '0';
    return -1;
}

bool NamesTextureLayers(const std::vector<std::string>& names)
{
    return std::any_of(names.begin(), names.end(), [](const std::string& n) { return TextureLayerOfName(n) >= 0; });
}

bool TxLayersFromPSD(TTxClass& texture, const TPSDLayers& psd, int txWidth, std::string* failure)
{
    const auto fail = [failure](std::string reason) {
        if (failure)
            *failure = std::move(reason);
        return false;
    };
    // These pointers refer into psd.Layers, so psd must stay unchanged until the last loop has
    // read Visible through them.
    std::array<const TPSDLayerImage*, TxLayerCount> named{};
    for (const TPSDLayerImage& layer : psd.Layers)
        if (const int i = TextureLayerOfName(layer.Name); i >= 0)
            named[static_cast<std::size_t>(i)] = &layer; // the topmost of a name wins
    // Tested before anything is changed: without it, a file with no matching name would clear
    // every texture layer below.
    if (std::none_of(named.begin(), named.end(), [](const TPSDLayerImage* l) { return l != nullptr; }))
        return fail("none of its layers is named as a texture layer (\"0\" to \"5\", \"Shadow\")");
    if (!ImageSizeAllowed(psd.Width, psd.Height) || !ImageSizeAllowed(txWidth, txWidth))
        return fail("its canvas or the texture is larger than any image this program makes");

    // Everything is made first; the texture takes it only once nothing can fail.
    std::array<std::optional<Bitmap>, TxLayerCount> made;
    try {
        for (std::size_t i = 0; i < named.size(); ++i) {
            if (!named[i])
                continue;
            Bitmap placed = PlaceOnCanvas(*named[i], psd.Width, psd.Height);
            // Width and height are compared separately, so a 512 x 256 canvas is stretched to the
            // square without keeping its proportions.
            if (placed.Width() != txWidth || placed.Height() != txWidth)
                ResizeTo(placed, placed, txWidth, txWidth, FilterLanczos3);
            made[i] = std::move(placed);
        }
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    for (std::size_t i = 0; i < made.size(); ++i) {
        const int layer = static_cast<int>(i);
        // An empty slot can only mean an unnamed layer here, because a failed one has already
        // returned. So named[i] is non-null past this branch.
        if (!made[i]) {
            texture.LayerInit(layer);
            continue;
        }
        texture.SetLayerPixels(layer, std::move(*made[i]));
        texture.Tx[i].isVisible = named[i]->Visible;
    }
    return true;
}

std::filesystem::path LayerFileName(const std::filesystem::path& name, int object, int layer)
{
    std::filesystem::path stem = name;
    // Only a PNG extension is dropped: "tex.png" with object 3 and layer 6 becomes
    // "tex-03-Shadow.png", while "v1.2" keeps its ".2".
    if (stem.extension() == ".png" || stem.extension() == ".PNG")
        stem.replace_extension();
    char number[16];
    std::snprintf(number, sizeof number, "-%02d-", object);
    stem += number;
    stem += LayerName(layer);
    // Appended, because replace_extension would cut "v1.2-03-0" back to "v1.png".
    stem += ".png";
    return stem;
}

std::vector<std::filesystem::path> SaveLayerImages(const std::filesystem::path& name, int object,
                                                   const TTxClass& texture, const TTextureOptions& options,
                                                   TRenameMessages& renameMessages)
{
    std::vector<std::filesystem::path> written;
    for (int i = 0; i < TxLayerCount; ++i) {
        if (!texture.Tx[static_cast<std::size_t>(i)].isVisible)
            continue;
        std::filesystem::path fn = LayerFileName(name, object, i);
        // The ".png" ending makes this call choose PNG over TGA. It may also renumber fn, so the
        // name is recorded only afterwards.
        SaveMergedImage(fn, texture.LayerCopy(i), options, renameMessages);
        written.push_back(fn);
    }
    return written;
}

} // namespace velura
