// Model summary for the command line.
// Before Qt, here and in the summary's header: TBB's headers do not survive Qt's emit macro.
#include <tbb/parallel_for.h>

#include "cli/model_summary.h"

#include <QJsonArray>

#include <algorithm>
#include <vector>

namespace velura::cli {

namespace {

bool IsDegenerate(const TObjFace& f)
{
    return SameDbl3D(f.v[0], f.v[1]) || SameDbl3D(f.v[1], f.v[2]) || SameDbl3D(f.v[2], f.v[0]);
}

QJsonArray ToJsonArray(const TDbl3D& p) { return QJsonArray{p.x, p.y, p.z}; }

// Faces of a chunk: chunks are fixed, so the summary is the same on any number of threads.
constexpr std::size_t ChunkFaces = 16384;

struct FaceTally {
    int degenerate = 0;
    TDbl3D min, max;
};

// The box widened by lo and hi as one loop over the corners widens it: std::min and
// std::max keep the first of equal values (0 and -0), and a NaN never enters.
void Widen(TDbl3D& min, TDbl3D& max, const TDbl3D& lo, const TDbl3D& hi)
{
    for (int a = 0; a < 3; ++a) {
        min[a] = std::min(min[a], lo[a]);
        max[a] = std::max(max[a], hi[a]);
    }
}

} // namespace

ModelSummary SummariseModel(const TOBJStates& model, TModelKind kind, const std::string& file)
{
    ModelSummary s;
    s.file = file;
    s.modelKind = kind;
    for (const TOBJState& object : model.CS) {
        ObjectSummary o;
        o.name = object.name;
        o.faces = object.c;
        const auto faceCount = std::min<std::size_t>(static_cast<std::size_t>(std::max(object.c, 0)), object.f.size());
        if (faceCount > 0 && !s.hasBox) {
            s.min = s.max = object.f[0].v[0];
            s.hasBox = true;
        }
        // Each chunk counts and widens its own box from the box so far on all cores; the
        // chunks are then taken in order, which keeps exactly what one loop would keep.
        std::vector<FaceTally> chunks((faceCount + ChunkFaces - 1) / ChunkFaces, FaceTally{0, s.min, s.max});
        tbb::parallel_for(std::size_t{0}, chunks.size(), [&](std::size_t c) {
            FaceTally& tally = chunks[c];
            for (std::size_t j = c * ChunkFaces, end = std::min(faceCount, j + ChunkFaces); j < end; ++j) {
                const TObjFace& face = object.f[j];
                if (IsDegenerate(face))
                    ++tally.degenerate;
                for (const TDbl3D& p : face.v)
                    Widen(tally.min, tally.max, p, p);
            }
        });
        for (const FaceTally& tally : chunks) {
            o.degenerateFaces += tally.degenerate;
            Widen(s.min, s.max, tally.min, tally.max);
        }
        s.objects.push_back(std::move(o));
    }
    return s;
}

QJsonObject ToJson(const ModelSummary& s)
{
    QJsonArray objects;
    for (const ObjectSummary& o : s.objects)
        objects.append(QJsonObject{{"name", QString::fromStdString(o.name)},
                                   {"faces", o.faces},
                                   {"degenerateFaces", o.degenerateFaces}});
    QJsonObject box;
    if (s.hasBox)
        box = QJsonObject{{"min", ToJsonArray(s.min)}, {"max", ToJsonArray(s.max)}};
    return QJsonObject{{"file", QString::fromStdString(s.file)},
                       {"modelKind", s.modelKind},
                       {"objects", objects},
                       {"bbox", box}};
}

std::string ToText(const ModelSummary& s)
{
    // Names as the bytes the file and the command line hold.
    std::string text;
    text += "file: " + s.file + "\n";
    text += "model kind: " + std::to_string(s.modelKind) + "\n";
    text += "objects: " + std::to_string(s.objects.size()) + "\n";
    for (const ObjectSummary& o : s.objects)
        text += "  " + o.name + ": " + std::to_string(o.faces) + " faces, " + std::to_string(o.degenerateFaces)
                + " degenerate\n";
    if (s.hasBox) {
        auto point = [](const TDbl3D& p) {
            return QStringLiteral("(%1, %2, %3)").arg(p.x, 0, 'g', 17).arg(p.y, 0, 'g', 17).arg(p.z, 0, 'g', 17);
        };
        text += QStringLiteral("bounding box: %1 to %2\n").arg(point(s.min), point(s.max)).toStdString();
    }
    return text;
}

} // namespace velura::cli
