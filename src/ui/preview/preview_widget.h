// The 3D preview in the left column: the model with its textures, the cube, the grids, the
// light marker and the source plane, drawn on an OpenGL 3.3 core context. The widget keeps
// what the Workspace hands it at any time; the GL view inside it draws that at its next
// paint. Mouse, wheel and a dropped file go to whoever set the callbacks. Where OpenGL cannot
// start the preview shows one line saying so, the log says why, and the rest of the window
// works.
#pragma once

#include "app/ports.h"
#include "ui/preview/preview_renderer.h"

#include <QOpenGLWidget>
#include <QString>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>

class QLabel;
class QOpenGLFunctions_3_3_Core;

namespace velura::ui {

class TQtGl;

// The line the preview shows instead of the scene.
inline constexpr const char* NoOpenGlText = "3D preview unavailable: OpenGL 3.3 could not be started.";

// True when the platform shows GL widgets and an OpenGL 3.3 core context can be made here
// (asked once; the environment variable VELURA_NO_OPENGL=1 or RefuseOpenGl says no).
bool OpenGlAvailable();
// Why OpenGlAvailable is false; empty when it is true.
QString OpenGlProblem();
// From now on previews made here act as if the GL could not start (tests; a driver that
// misbehaves).
void RefuseOpenGl(bool refuse);

// In a current OpenGL 3.3 context: the renderer takes the preview's shaders (from the
// resources). False when they do not build.
bool InitializeWithPreviewShaders(TPreviewRenderer& renderer, IGl& gl);

// The GL surface of the preview; draws its owner's renderer.
class TPreviewGlView final : public QOpenGLWidget {
public:
    TPreviewGlView(TPreviewRenderer& renderer, QWidget* parent);
    ~TPreviewGlView() override;
    TPreviewGlView(const TPreviewGlView&) = delete;
    TPreviewGlView& operator=(const TPreviewGlView&) = delete;

    // True once the context runs and the shaders built.
    bool IsRendering() const { return rendering_; }
    // Called once when the context or the shaders fail, with the reason.
    std::function<void(const QString&)> OnFailed;

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    void ReleaseGl();
    void Fail(const QString& reason);

    TPreviewRenderer& renderer_;
    std::unique_ptr<QOpenGLFunctions_3_3_Core> functions_;
    std::unique_ptr<TQtGl> gl_;
    QMetaObject::Connection contextEnd_;
    bool rendering_ = false;
    int reportedErrors_ = 0;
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
    // The line shown instead of the scene; null while the scene shows.
    QLabel* MessageLine() const { return message_; }

    // Presses, moves and releases of any button, in the preview's pixels; the wheel; one
    // existing file dropped here.
    std::function<void(const TPointerEvent&)> OnPointer;
    std::function<void(const TWheelEvent&)> OnWheel;
    std::function<void(const std::filesystem::path&)> OnDropFile;

    // IPreview
    void BuildPreviewMeshes(const TOBJStates& model) override;
    void SetObjectTexture(int object, const Bitmap& image, bool fullBright) override;
    void SetObjectTextureRows(int object, const Bitmap& image, std::span<const int> rows, bool fullBright) override;
    void RepaintPreview() override;
    void UpdateSourcePlane(const TSourcePlane& plane) override;
    void SetSourcePlaneTexture(const Bitmap& source) override;
    void SetCamera(const TPreviewCamera& camera) override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void Pointer(QMouseEvent* event, TPointerEvent::Kind kind);
    void ShowNoOpenGl(const QString& reason);

    // Declared before the view, which draws it, so that it outlives the view.
    TPreviewRenderer renderer_;
    TPreviewGlView* view_ = nullptr;
    QLabel* message_ = nullptr;
};

} // namespace velura::ui
