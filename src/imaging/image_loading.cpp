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
        // The copy is made whether or not the load yielded an image, so a refused file also
        // replaces target. Copying leaves loaded whole for the Author test that follows.
        target = static_cast<const Bitmap&>(loaded);
        return loaded.Author == DefaultAuthor ? 1 : 0;
    } catch (const std::exception&) {
        // The caller only needs to know that the image failed to load; it has its own message.
        return -1;
    }
}

void MakeSourcePreview(const Bitmap& source, Bitmap& preview)
{
    ResizeTo(source, preview, SourcePreviewSize, SourcePreviewSize, FilterLanczos3);
}

bool LoadSourceImage(const std::filesystem::path& file, Bitmap& source, Bitmap& preview)
{
    TFMXBitmapEx loaded;
    if (!loaded.LoadFromFileEx(file, 0))
        return false;
    // The preview goes into a local bitmap first, so an exception while resampling leaves both
    // outputs untouched. It must also be made before loaded's pixels are moved into source.
    Bitmap newPreview;
    MakeSourcePreview(loaded, newPreview);
    source = std::move(static_cast<Bitmap&>(loaded));
    preview = std::move(newPreview);
    return true;
}

TSourceRead ReadSourceImage(const std::filesystem::path& file, bool withPreview) noexcept
{
    TSourceRead result;
    try {
        if (withPreview) {
            result.read = LoadSourceImage(file, result.source, result.preview);
        } else {
            TFMXBitmapEx loaded;
            result.read = loaded.LoadFromFileEx(file, 0);
            if (result.read)
                result.source = std::move(static_cast<Bitmap&>(loaded));
        }
    } catch (...) {
        // Nothing may escape a noexcept function, so the exception is kept for the caller. With
        // read false, a null failure means the file yielded no image, a set one that loading
        // threw.
        result.failure = std::current_exception();
    }
    return result;
}

} // namespace velura
