// The update flags through which commands ask for the views to be rebuilt, and the idle pass
// that runs each raised rebuild once, in order, and clears what it ran. A command raises a
// flag by setting it; only the idle pass (and a direct side-view redraw, for isUpdateImage1)
// clears one.
#pragma once

namespace velura {

class TUpdateFlags {
public:
    // Steps is any object with RefreshSideView(), BuildPreviewMeshes(),
    // ApplyPreviewTextures() and PlaceSourcePlane().
    template <class Steps>
    void RunIdlePass(Steps& steps)
    {
        if (isUpdateImage1) {
            isUpdateImage1 = false;
            steps.RefreshSideView();
        }
        if (isUpdateModel) {
            isUpdateModel = false;
            steps.BuildPreviewMeshes();
            isUpdateTexture = true; // new meshes carry no texture yet
        }
        if (isUpdateTexture) {
            isUpdateTexture = false;
            steps.ApplyPreviewTextures();
        }
        // Never cleared: the plane follows every later change of side, source and placement;
        // the step itself finds out whether anything changed.
        if (isModPlane)
            steps.PlaceSourcePlane();
    }

    void ClearAll() { isUpdateModel = isUpdateTexture = isUpdateImage1 = isModPlane = false; }

    bool isUpdateModel = false;
    bool isUpdateTexture = false;
    bool isUpdateImage1 = false;
    bool isModPlane = false;
};

} // namespace velura
