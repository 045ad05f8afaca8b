// The 3D preview in the left column: the model with its textures, drawn on an OpenGL 3.3
// core context. The widget keeps what the Workspace hands it at any time; the GL view inside
// it draws that at its next paint. Where the platform offers no OpenGL the preview stays an
// empty silver area and the rest of the window works.
#pragma once

#include "app/ports.h"
#include "ui/preview/preview_renderer.h"

#include <QOpenGLWidget>
#include <QWidget>

#include <memory>

class QOpenGLFunctions_3_3_Core;

namespace velura::ui {

class TQtGl;

// True when the platform shows GL widgets and an OpenGL 3.3 core context can be made here
// (asked once).
bool OpenGlAvailable();

// The GL surface of the preview; draws its owner's renderer.
class TPreviewGlView final : public QOpenGLWidget {
public:
    TPreviewGlView(TPreviewRenderer& renderer, QWidget* parent);
    ~TPreviewGlView() override;
    TPreviewGlView(const TPreviewGlView&) = delete;
    TPreviewGlView& operator=(const TPreviewGlView&) = delete;

    // True once the context runs and the shaders built.
    bool IsRendering() const { return rendering_; }

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    void ReleaseGl();

    TPreviewRenderer& renderer_;
    std::unique_ptr<QOpenGLFunctions_3_3_Core> functions_;
    std::unique_ptr<TQtGl> gl_;
    QMetaObject::Connection contextEnd_;
    bool rendering_ = false;
};

class TPreviewWidget final : public QWidget, public IPreview {
public:
    explicit TPreviewWidget(QWidget* parent = nullptr);
    ~TPreviewWidget() override;
    TPreviewWidget(const TPreviewWidget&) = delete;
    TPreviewWidget& operator=(const TPreviewWidget&) = delete;

    const TPreviewRenderer& Renderer() const { return renderer_; }
    // Null where there is no OpenGL.
    TPreviewGlView* GlView() const { return view_; }

    // IPreview
    void BuildPreviewMeshes(const TOBJStates& model) override;
    void SetObjectTexture(int object, const Bitmap& image, bool fullBright) override;
    void RepaintPreview() override;
    // The source plane and the camera are kept for the scene; the mesh view draws with its
    // fixed start camera and no plane yet.
    void UpdateSourcePlane(const TSourcePlane& plane) override { sourcePlane_ = plane; }
    void SetSourcePlaneTexture(const Bitmap& source) override { sourcePlaneTexture_ = source; }
    void SetCamera(const TPreviewCamera& camera) override { camera_ = camera; }

    const TSourcePlane& SourcePlane() const { return sourcePlane_; }
    const TPreviewCamera& Camera() const { return camera_; }

private:
    TSourcePlane sourcePlane_{};
    Bitmap sourcePlaneTexture_;
    TPreviewCamera camera_;
    // Declared before the view, which draws it, so that it outlives the view.
    TPreviewRenderer renderer_;
    TPreviewGlView* view_ = nullptr;
};

} // namespace velura::ui
