// The texture of one object: seven square layers, each with a visible flag, over a
// background colour, merged in layer order for the preview and for saving; and the 32 x 32
// grid drawn on previews and layered files.
#pragma once

#include "imaging/bitmap.h"
#include "imaging/bitmap_ops.h"
#include "imaging/texture_files.h"

#include <array>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <utility>

namespace velura {

// Layers 0 to 5 take what is baked from sides 0 to 5, layer 6 the baked shadow.
inline constexpr int TxLayerCount = 7;
inline constexpr int ShadowLayer = 6;
// A cleared layer: white, fully transparent.
inline constexpr TAlphaColor ClearedLayerColor = 0x00FFFFFF;

// One layer: its visible flag and, once it has been written, its pixels. A cleared layer
// holds no pixels and reads, merges and is saved as side x side pixels of ClearedLayerColor,
// so that a model of hundreds of objects pays only for the layers baked or loaded. Copies of
// a layer share its pixels until one of them is written.
class TTxLayer {
public:
    bool isVisible = false; // takes part in merging and in layered files

    // The pixels, or null while cleared: what a holder of a copy compares to see whether the
    // layer was written since.
    const Bitmap* Pixels() const noexcept { return pixels_.get(); }
    // A layer holding these pixels (null: cleared), shared with whoever else holds them.
    static TTxLayer Holding(std::shared_ptr<Bitmap> pixels, bool visible)
    {
        TTxLayer layer;
        layer.isVisible = visible;
        layer.pixels_ = std::move(pixels);
        return layer;
    }

private:
    friend class TTxClass;
    std::shared_ptr<Bitmap> pixels_; // null while cleared
};

using TTx = std::array<TTxLayer, TxLayerCount>;

// The bakes write a layer through WritableLayer and set its isVisible; nothing else touches a
// texture while they run, and a texture is written by one thread at a time. The operations
// that make a bitmap take the texture side (TxWidth) from their caller, which re-creates its
// textures whenever that side changes.
class TTxClass {
public:
    // Background c; seven cleared, invisible layers of txWidth x txWidth, none of them
    // holding pixels yet.
    TTxClass(TAlphaColor c, int txWidth);

    TTx Tx;
    TAlphaColor BkColor = 0;

    // The side of a cleared layer: the txWidth the texture was created with.
    int LayerSide() const noexcept { return side_; }
    // Whether layer i holds no pixels (cleared and not written since); its pixels, or nullptr
    // while it is cleared. Throw std::out_of_range for i outside 0 to 6.
    bool IsCleared(int i) const;
    const Bitmap* LayerPixels(int i) const;
    // Layer i's pixels for writing: a cleared layer first gets LayerSide() square pixels of
    // ClearedLayerColor, a layer shared with a copy its own pixels. Leaves isVisible alone;
    // throws std::out_of_range for i outside 0 to 6.
    Bitmap& WritableLayer(int i);
    // Layer i takes these pixels, of whatever size, without a copy; isVisible is left alone.
    // Throws std::out_of_range for i outside 0 to 6.
    void SetLayerPixels(int i, Bitmap pixels);
    // Layer i as it reads: a copy of its pixels, or the cleared layer's pixels made out.
    Bitmap LayerCopy(int i) const;

    // Layer i takes these pixels, shared rather than copied, and becomes visible: a copy of
    // a texture shows another image in a layer's place without touching the texture.
    // Throws std::out_of_range for i outside 0 to 6.
    void ShowInLayer(int i, std::shared_ptr<Bitmap> pixels);

    // A new txWidth x txWidth bitmap filled with BkColor.
    Bitmap LayerBaseBitmap(int txWidth) const;
    // Clears layer i (letting go of its pixels) and makes it invisible; throws
    // std::out_of_range for i outside 0 to 6.
    void LayerInit(int i);
    void LayerInitAll();

    // The merged image: the background (TxWidth square), then every visible layer in index
    // order drawn over it with its alpha (resampled with Lanczos3 when its size differs;
    // cleared and empty layers leave every pixel as it is and are passed over),
    // keeping the background's alpha; then, when isGridDraw, DrawGrid (only with MeshTexure).
    // The bytes do not depend on the number of threads.
    Bitmap MeargedBitmap32(bool isGridDraw, const TTextureOptions& options) const;
    // The listed rows (ascending, each inside the image) of that merged image, made into
    // merged, which holds the merged image's size already; its other rows stay as they are.
    // False, with merged untouched, when merged is not of that size or a visible layer is
    // of another size than the image (such a layer is resampled whole).
    bool MergeRowsInto(Bitmap& merged, std::span<const int> rows, bool isGridDraw, const TTextureOptions& options) const;
    // The same in some columns of those rows only: row rows[k] in spans spanStart[k] ..
    // spanStart[k + 1] - 1 (as EdgePaddingSpansInto takes them), the grid on the whole rows.
    // Where merged holds the merged image already outside those spans, it then holds it
    // whole. False, with merged untouched, as above or for spans that do not fit.
    bool MergeSpansInto(Bitmap& merged, std::span<const int> rows, std::span<const std::size_t> spanStart,
                        std::span<const TColumnSpan> spans, bool isGridDraw, const TTextureOptions& options) const;

    // Saves the texture: a layered PSD file when fn ends in ".psd" (any case), otherwise the
    // merged image without grid through SaveMergedImage. fn is first numbered by
    // UniqueFileName unless FileOverWrite is on, and comes back as the name written. Always
    // true; throws FileError naming the file and the reason, and a failed write leaves no
    // file and any earlier file whole.
    bool TxToFile(std::filesystem::path& fn, const TTextureOptions& options, TRenameMessages& renameMessages) const;

    // Loads an image file into layer i, resampled to txWidth x txWidth with Lanczos3, and
    // makes the layer visible. False, with the layer exactly as it was, for i outside 0 to 6,
    // for a file that cannot be read, and for a file that yields no image (a TGA or PSD file
    // its reader refuses, a file name of an unknown kind); failure, when given, then receives
    // the reason in words.
    bool TxFromFile(const std::filesystem::path& fn, int i, int txWidth, std::string* failure = nullptr);

private:
    int side_ = 0;
};

// The colour of grid line pair n: red every 8th, blue every 4th, black when even, else grey.
TAlphaColor GridColor(int n);

// When meshTexure is on, draws the grid of txWidth (not the bitmap's own size) on the
// bitmap: with s = txWidth / 32, one-pixel lines in GridColor(n) at columns and rows n*s - 1
// for n = 1..32 and n*s for n = 0..31, each across rows or columns 0 to txWidth - 1, so that
// every inner grid position is a pair of adjacent lines and the borders single lines. What
// lies outside the bitmap is cut off. Nothing happens when meshTexure is off.
void DrawGrid(Bitmap& bitmap, int txWidth, bool meshTexure);
// DrawGrid on the listed rows of the bitmap only (ascending, each inside it), each of them
// as DrawGrid leaves it; the other rows stay as they are.
void DrawGridRows(Bitmap& bitmap, int txWidth, bool meshTexure, std::span<const int> rows);

} // namespace velura
