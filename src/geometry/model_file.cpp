// Model file dispatch by extension.
#include "geometry/model_file.h"

#include "geometry/collada_reader.h"
#include "geometry/model_ops.h"
#include "geometry/normals.h"
#include "geometry/obj_reader.h"
#include "geometry/sculpt_map.h"
#include "geometry/sphere.h"
#include "platform/files.h"

#include <string>

namespace velura {

// Picks a reader by the lower-cased extension, then lets its result code r decide the normals: -1
// is failure, 2 asks for smoothed normals, 1 for face normals with degenerate faces repaired, and
// another value leaves the reader's normals alone. Meshes are normalised before that, sculpt maps
// are not. An unknown extension keeps r at -1 and ends at the default sphere like a failed read.
TModelRead ReadModelFile(TOBJStates& model, const std::filesystem::path& file, TModelKind& modelKind,
                         IProgress& progress, IMessageSink& messages, TModelNormals normals)
{
    modelKind = ModelKindMesh;
    const std::string ext = LowerExtension(file);
    int r = -1;
    if (ext == ".tga" || ext == ".png" || ext == ".bmp") {
        // A sculpt map is one object; a model that had more loses the others.
        model.CS.resize(1);
        model.Count = 1;
        // resize keeps an object that was already there, so its old state is dropped before the
        // reader gets it.
        model.CS[0] = TOBJState{};
        r = ReadSculptMap(model.CS[0], file, modelKind);
    } else if (ext == ".obj") {
        r = ReadOBJFile(model, file, progress, messages);
        if (r != -1)
            NormalizeModel(model);
    } else if (ext == ".dae") {
        r = ReadCOLLADAFile(model, file, messages);
        if (r != -1)
            NormalizeModel(model);
    }

    // Taken before the sphere sets r to 2, which would hide the failure.
    const TModelRead result = (r == -1) ? TModelRead::DefaultSphere : TModelRead::Read;
    if (r == -1) {
        LoadDefaultSphere(model, modelKind, progress);
        r = 2;
    }
    if (normals == TModelNormals::Computed || result == TModelRead::DefaultSphere) {
        if (r == 2)
            CalcSmoothNormals(model, progress);
        else if (r == 1)
            CalcFaceAndFixNormals(model);
    } else if (normals == TModelNormals::FacesOnly) {
        if (r == 2)
            CalcSmoothFaceNormals(model);
        else if (r == 1)
            CalcFaceAndFixNormals(model);
    }

    for (TOBJState& object : model.CS)
        object.UVProf = TUVProf{1, 1, 0, 0};
    return result;
}

} // namespace velura
