// The preview widget: the context, the shaders from the resources, the renderer.
#include "ui/preview/preview_widget.h"

#include "ui/preview/qt_gl.h"

#include <QFile>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions_3_3_Core>
#include <QSurfaceFormat>
#include <QVBoxLayout>

#include <cmath>

// The resources of a static library are registered by hand, outside any namespace.
static void InitPreviewResources() { Q_INIT_RESOURCE(preview); }

namespace velura::ui {

namespace {

QSurfaceFormat PreviewFormat()
{
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setDepthBufferSize(24);
    return format;
}

QByteArray Shader(const char* name)
{
    QFile file(QStringLiteral(":/preview/shaders/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::string_view View(const QByteArray& bytes) { return {bytes.constData(), static_cast<std::size_t>(bytes.size())}; }

} // namespace

bool OpenGlAvailable()
{
    static const bool available = [] {
        // These platforms may make contexts (offscreen does on an X display) but cannot
        // show a GL widget among the others.
        const QString platform = QGuiApplication::platformName();
        if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
            return false;
        QOpenGLContext probe;
        probe.setFormat(PreviewFormat());
        return probe.create() && probe.format().version() >= qMakePair(3, 3);
    }();
    return available;
}

TPreviewGlView::TPreviewGlView(TPreviewRenderer& renderer, QWidget* parent) : QOpenGLWidget(parent), renderer_(renderer)
{
    setFormat(PreviewFormat());
}

TPreviewGlView::~TPreviewGlView()
{
    // QOpenGLWidget's own destructor ends the context; by then this part is gone.
    disconnect(contextEnd_);
    if (gl_) {
        makeCurrent();
        ReleaseGl();
        doneCurrent();
    }
}

void TPreviewGlView::initializeGL()
{
    // A context may be made again (the widget moved to another window): the old one is gone.
    gl_.reset();
    rendering_ = false;
    functions_ = std::make_unique<QOpenGLFunctions_3_3_Core>();
    if (!context() || !functions_->initializeOpenGLFunctions())
        return;
    gl_ = std::make_unique<TQtGl>(*functions_);
    rendering_ = renderer_.Initialize(*gl_, View(Shader("mesh.vert")), View(Shader("mesh.frag")));
    disconnect(contextEnd_);
    contextEnd_ = connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
        makeCurrent();
        ReleaseGl();
        doneCurrent();
    });
}

void TPreviewGlView::paintGL()
{
    if (!gl_)
        return;
    const qreal ratio = devicePixelRatioF();
    renderer_.Render(*gl_, static_cast<int>(std::lround(width() * ratio)), static_cast<int>(std::lround(height() * ratio)));
}

void TPreviewGlView::ReleaseGl()
{
    if (!gl_)
        return;
    renderer_.Release(*gl_);
    gl_.reset();
    rendering_ = false;
}

TPreviewWidget::TPreviewWidget(QWidget* parent) : QWidget(parent)
{
    InitPreviewResources();
    setAutoFillBackground(true);
    QPalette silver = palette();
    silver.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    setPalette(silver);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    if (!OpenGlAvailable())
        return;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new TPreviewGlView(renderer_, this);
    view_->setObjectName(QStringLiteral("PreviewGlView"));
    view_->setAccessibleName(QStringLiteral("3D preview"));
    layout->addWidget(view_);
}

// The view frees its GL objects while the renderer still exists.
TPreviewWidget::~TPreviewWidget() { delete view_; }

void TPreviewWidget::BuildPreviewMeshes(const TOBJStates& model)
{
    renderer_.SetModel(model);
    RepaintPreview();
}

void TPreviewWidget::SetObjectTexture(int object, const Bitmap& image, bool fullBright)
{
    renderer_.SetTexture(object, image, fullBright);
}

void TPreviewWidget::RepaintPreview()
{
    if (view_)
        view_->update();
}

} // namespace velura::ui
