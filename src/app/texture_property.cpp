// Texture "Property": one UV profile for every object.
#include "app/workspace.h"

namespace velura {

void Workspace::TextureProperty(const std::optional<TUVProf>& chosen)
{
    const auto record = History.Begin(TStepKind::TextureProperty, "Texture Property", {.profiles = true});
    if (chosen) {
        // CS is made again from CSOrg whenever the model turns: the profile must live there
        // too, or the next rotation would silently drop it.
        for (TOBJStates* model : {&CS, &CSOrg})
            for (TOBJState& object : model->CS)
                object.UVProf = *chosen;
        ++ModelRevision; // the texels the faces cover moved
    }
    isUpdateTexture = true;
}

} // namespace velura
