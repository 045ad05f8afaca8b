// Model summary for the command line.
#include "cli/model_summary.h"

#include <QJsonArray>

#include <algorithm>

namespace velura::cli {

namespace {

bool IsDegenerate(const TObjFace& f)
{
    return SameDbl3D(f.v[0], f.v[1]) || SameDbl3D(f.v[1], f.v[2]) || SameDbl3D(f.v[2], f.v[0]);
}

QJsonArray ToJsonArray(const TDbl3D& p) { return QJsonArray{p.x, p.y, p.z}; }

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
        for (std::size_t j = 0; j < faceCount; ++j) {
            const TObjFace& face = object.f[j];
            if (IsDegenerate(face))
                ++o.degenerateFaces;
            for (const TDbl3D& p : face.v) {
                if (!s.hasBox) {
                    s.min = s.max = p;
                    s.hasBox = true;
                }
                for (int a = 0; a < 3; ++a) {
                    s.min[a] = std::min(s.min[a], p[a]);
                    s.max[a] = std::max(s.max[a], p[a]);
                }
            }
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
