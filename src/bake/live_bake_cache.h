// The projection bake split at its placement, for a bake shown while the source is placed.
// Of the bake, only the sampling of the source depends on the placement: which texels a
// face covers, each texel's point in side-view units and whether the side sees it
// ("Sunrays") depend on the model, the side, the bake type and the two sizes alone. The
// cache keeps, per object and texture row, every texel write the bake's texel pass makes,
// in its order (faces in model order, each face's texels in walk order), with the write's
// side-view point; a paint samples any source through any placement at those points and
// gives the layer the bake would write, byte for byte.
//
// Sizes: one write costs 18 bytes (a 16-bit column and two doubles), a row 8 more; a model
// whose faces cover every texel once holds 18 N^2 bytes per object (72 MB at 2048, 4.5 MB at
// 512). Building costs what the bake costs before its sampling (the depth map and the
// visibility for "Sunrays") and two walks over the faces, on all cores; painting is a pass
// over the writes and the bake's two rounds of edge padding, on all cores, in two bitmaps
// used in turn.
//
// Rows: a texture row without writes, and not within the padding's reach (four rows,
// wrapping) of one that has some, is 0 whatever the placement. A paint that keeps its
// bitmaps (TLivePaint) from one placement to the next therefore redoes only the rows that
// hold writes or lie within that reach, and in them only the columns within that reach of a
// write: on a model the side sees a part of, the rest of the texture costs nothing. A cache
// is built on one thread at a time; Paint may run from several threads at once on distinct
// layers.
#pragma once

#include "bake/projection_bake.h"
#include "geometry/model.h"
#include "geometry/side_axes.h"
#include "imaging/bitmap.h"
#include "imaging/bitmap_ops.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace velura {

// What the cache depends on besides the model: the model is named by a revision its owner
// raises whenever the faces or their UV profiles change.
struct TLiveBakeKey {
    std::uint64_t modelRevision = 0;
    int SoDir = -1;
    int BakeType = 0;
    int TxWidth = 0;
    int dpWidth = 0;
    friend bool operator==(const TLiveBakeKey&, const TLiveBakeKey&) = default;
};

TLiveBakeKey LiveBakeKeyOf(std::uint64_t modelRevision, const TProjectionBakeSettings& settings) noexcept;

class TLiveBakeCache;

// One object's paint kept from one placement to the next: the samples and the first round
// of padding beside the layer (the second round), and which cache build they came from.
struct TLivePaint {
    Bitmap samples, firstRound;
    std::uint64_t build = 0; // 0: nothing painted yet
    std::size_t object = 0;
};

class TLiveBakeCache {
public:
    // Takes the writes of the bake of the model with these settings (the placement is not
    // read). False, with the cache empty, for a texture side outside 1 .. 65536 or a side
    // outside 0 .. 5. Throws std::bad_alloc when the writes do not fit in memory (the cache
    // is then empty).
    bool Build(const TOBJStates& model, const TProjectionBakeSettings& settings, const TLiveBakeKey& key);
    // The same, stopping when control is terminated: the depth map at its next face, the
    // rest between its stages and objects. A stopped build returns false, the cache empty.
    bool Build(const TOBJStates& model, const TProjectionBakeSettings& settings, const TLiveBakeKey& key,
               IStageControl& control);
    void Clear() noexcept;

    bool IsBuilt() const noexcept { return built_; }
    bool Holds(const TLiveBakeKey& key) const noexcept { return built_ && key_ == key; }
    const TLiveBakeKey& Key() const noexcept { return key_; }
    std::size_t ObjectCount() const noexcept { return objects_.size(); }
    // Texel writes and the bytes held, over all objects.
    std::size_t WriteCount() const noexcept;
    std::size_t MemoryBytes() const noexcept;

    // The layer the bake writes into object i's texture: TxWidth square, every written texel
    // the last non-transparent sample of the source through the placement at its points,
    // the rest 0, then edge-padded twice. An object outside the cache gives an empty bitmap.
    void Paint(std::size_t object, const Bitmap& source, const TSoRect& placement, Bitmap& layer) const;
    // The same layer painted with kept bitmaps: when layerKept (the layer holds what the last
    // paint through kept wrote) and kept comes from this build and object, only the rows of
    // PaintedRows are painted again, the rest of layer being 0 already; otherwise all of
    // it. True when the layer was painted whole.
    bool Paint(std::size_t object, const Bitmap& source, const TSoRect& placement, Bitmap& layer, TLivePaint& kept,
               bool layerKept) const;
    // The rows of object's layer that some placement paints other than 0, ascending: those
    // with writes or within the padding's reach of one. Empty for an object outside the cache.
    std::span<const int> PaintedRows(std::size_t object) const noexcept;
    // The columns of those rows that some placement paints other than 0, as spans per row:
    // row PaintedRows(object)[k]'s are spans[spanStart[k]] .. spans[spanStart[k + 1]] - 1.
    std::span<const std::size_t> PaintedSpanStarts(std::size_t object) const noexcept;
    std::span<const TColumnSpan> PaintedSpans(std::size_t object) const noexcept;

private:
    struct TObjectWrites {
        // Row y's writes are rowStart[y] .. rowStart[y + 1] - 1.
        std::vector<std::size_t> rowStart;
        std::unique_ptr<std::uint16_t[]> column;
        std::unique_ptr<double[]> point; // sx, sy per write
        std::size_t count = 0;
        // The rows with writes, those within one round of padding of them, within two.
        std::vector<int> writeRows, firstRoundRows, paintedRows;
        // The columns of those rows within the reach of a write, as spans per row (see
        // EdgePaddingSpansInto); the other columns of the rows stay 0.
        std::vector<std::size_t> firstRoundSpanStart, paintedSpanStart;
        std::vector<TColumnSpan> firstRoundSpans, paintedSpans;
    };
    std::vector<TObjectWrites> objects_;
    std::uint64_t build_ = 0; // a number of its own for every Build
    TLiveBakeKey key_;
    int n_ = 0;
    bool built_ = false;
};

} // namespace velura
