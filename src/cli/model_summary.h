// The summary of a model that `velura-cli info` prints.
#pragma once

#include "geometry/model.h"

#include <QJsonObject>
#include <QString>

#include <string>
#include <vector>

namespace velura::cli {

struct ObjectSummary {
    std::string name;
    int faces = 0;
    int degenerateFaces = 0; // two corners at one place
};

struct ModelSummary {
    std::string file;
    int modelKind = 2;
    std::vector<ObjectSummary> objects;
    bool hasBox = false;
    TDbl3D min, max;
};

ModelSummary SummariseModel(const TOBJStates& model, TModelKind kind, const std::string& file);
QJsonObject ToJson(const ModelSummary& summary);
// The text of the summary, names as their bytes.
std::string ToText(const ModelSummary& summary);

} // namespace velura::cli
