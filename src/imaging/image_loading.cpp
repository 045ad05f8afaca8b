// Loading a tagged image and a source image with its preview.
#include "imaging/image_loading.h"

#include "imaging/bitmap_ex.h"
#include "imaging/resample.h"

#include <exception>
#include <string>
#include <utility>

namespace velura {

int LoadImageWithTag(const std::filesystem::path& file, Bitmap& target)
{
    try {
        TFMXBitmapEx loaded;
        loaded.LoadFromFileEx(file, 0);
        target = static_cast<const Bitmap&>(loaded);
        return loaded.Author == DefaultAuthor ? 1 : 0;
    } catch (const std::exception&) {
        // The caller only needs to know that the image failed to load; it has its own message.
        return -1;
    }
}

bool LoadSourceImage(const std::filesystem::path& file, Bitmap& source, Bitmap& preview)
{
    TFMXBitmapEx loaded;
    if (!loaded.LoadFromFileEx(file, 0))
        return false;
    Bitmap newPreview;
    ResizeTo(loaded, newPreview, SourcePreviewSize, SourcePreviewSize, FilterLanczos3);
    source = std::move(static_cast<Bitmap&>(loaded));
    preview = std::move(newPreview);
    return true;
}

TSourceRead ReadSourceImage(const std::filesystem::path& file) noexcept
{
    TSourceRead result;
    try {
        result.read = LoadSourceImage(file, result.source, result.preview);
    } catch (...) {
        result.failure = std::current_exception();
    }
    return result;
}

} // namespace velura
