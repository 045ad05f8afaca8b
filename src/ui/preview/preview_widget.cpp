// The preview widget: the context, the shaders from the resources, the renderer.
#include "ui/preview/preview_widget.h"

#include "ui/preview/qt_gl.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions_3_3_Core>
#include <QSurfaceFormat>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtDebug>

#include <cmath>

// The resources of a static library are registered by hand, outside any namespace.
static void InitPreviewResources() { Q_INIT_RESOURCE(preview); }

namespace velura::ui {

namespace {

// Shows the preview renderer in a Qt OpenGL widget, or a text message where OpenGL cannot be used.
// The outer widget takes meshes, textures, plane and camera, passes them to the renderer and asks
// for repaints; the inner view owns the GL side and draws when Qt paints. The view sets up the
// renderer for each new context and must release it while that context still lives. If the setup
// fails, a callback makes the outer widget put the message in the view's place. Mouse, wheel and
// file drops leave through callbacks that may be unset.
QSurfaceFormat PreviewFormat()
{
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setDepthBufferSize(24);
    // Smooth edges where the driver offers multisampling; without it the context is the same.
    format.setSamples(4);
    return format;
}

// A resource that does not open gives an empty source and no error here; the failure shows when
// the program is built.
QByteArray Shader(const char* name)
{
    QFile file(QStringLiteral(":/preview/shaders/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The view owns nothing, so the byte array must outlive it.
std::string_view View(const QByteArray& bytes) { return {bytes.constData(), static_cast<std::size_t>(bytes.size())}; }

// Kept apart from the probe's stored answer, so a refusal can be taken back without probing again.
bool refused = false;

// Why this platform gives the preview no GL, asked once; empty when it does.
const QString& ProbeProblem()
{
    // Runs at the first call and keeps its answer, so setting the variable later in the run
    // changes nothing. The application object must exist by then, since the platform name is read
    // from it.
    static const QString problem = []() -> QString {
        // Unset or non-numeric text reads as 0: "1" turns OpenGL off, "yes" does not.
        if (qEnvironmentVariableIntValue("VELURA_NO_OPENGL") != 0)
            return QStringLiteral("VELURA_NO_OPENGL is set");
        // These platforms may make contexts (offscreen does on an X display) but cannot
        // show a GL widget among the others.
        const QString platform = QGuiApplication::platformName();
        if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
            return QStringLiteral("the %1 platform shows no OpenGL widgets").arg(platform);
        QOpenGLContext probe;
        probe.setFormat(PreviewFormat());
        if (!probe.create())
            return QStringLiteral("no OpenGL context could be made");
        // A driver may create a context of a lower version than was asked for, so the version it
        // really got is checked. Pairs compare the major number first: 3.2 is refused, 4.0 passes.
        const auto version = probe.format().version();
        if (version < qMakePair(3, 3))
            return QStringLiteral("the driver offers OpenGL %1.%2, the preview needs 3.3").arg(version.first).arg(version.second);
        return {};
    }();
    return problem;
}

TShiftState ShiftOf(Qt::KeyboardModifiers modifiers)
{
    return {modifiers.testFlag(Qt::ShiftModifier), modifiers.testFlag(Qt::ControlModifier),
            modifiers.testFlag(Qt::AltModifier), false};
}

// With several buttons held, left wins over right and right over middle. Buttons other than these
// three count as None.
TMouseButton ButtonOf(Qt::MouseButtons buttons)
{
    if (buttons & Qt::LeftButton)
        return TMouseButton::Left;
    if (buttons & Qt::RightButton)
        return TMouseButton::Right;
    if (buttons & Qt::MiddleButton)
        return TMouseButton::Middle;
    return TMouseButton::None;
}

// The one local file a drag carries, or nothing.
QString SingleFile(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return {};
    // Two files at once, or one web address, give an empty string just as no file does.
    const QList<QUrl> urls = data->urls();
    return urls.size() == 1 && urls.front().isLocalFile() ? urls.front().toLocalFile() : QString();
}

} // namespace

bool OpenGlAvailable() { return OpenGlProblem().isEmpty(); }

QString OpenGlProblem()
{
    // Tested first, so a refused run never creates the probe context.
    if (refused)
        return QStringLiteral("OpenGL was refused for this run");
    return ProbeProblem();
}

// Read when a TPreviewWidget is built; one that already has its view keeps it.
void RefuseOpenGl(bool refuse) { refused = refuse; }

bool InitializeWithPreviewShaders(TPreviewRenderer& renderer, IGl& gl)
{
    // Must come before the shaders are read, or their resource paths would not be found.
    InitPreviewResources();
    // The temporary byte arrays live until the end of this statement, so the views stay valid
    // throughout Initialize.
    return renderer.Initialize(gl, View(Shader("mesh.vert")), View(Shader("mesh.frag")));
}

TPreviewGlView::TPreviewGlView(TPreviewRenderer& renderer, QWidget* parent) : QOpenGLWidget(parent), renderer_(renderer)
{
    // The format has to be set before the widget is first shown, which is when Qt makes the
    // context.
    setFormat(PreviewFormat());
}

TPreviewGlView::~TPreviewGlView()
{
    // QOpenGLWidget's own destructor ends the context; by then this part is gone.
    disconnect(contextEnd_);
    // Without gl_ there is nothing to free: it was never made, or the end of the context already
    // released it. Deleting names needs the context current.
    if (gl_) {
        makeCurrent();
        ReleaseGl();
        doneCurrent();
    }
}

void TPreviewGlView::Fail(const QString& reason)
{
    rendering_ = false;
    if (OnFailed) {
        // The owner replaces this view; not while Qt is inside its paint.
        const auto failed = std::move(OnFailed);
        // Cleared so that a second failure reports nothing more.
        OnFailed = nullptr;
        // Runs from the event loop with the parent as its context object: if the parent is
        // destroyed first, the call is dropped. The lambda holds its own copy of the callback, so
        // it does not need this view.
        QTimer::singleShot(0, parentWidget(), [failed, reason] { failed(reason); });
    }
}

void TPreviewGlView::initializeGL()
{
    // A context may be made again (the widget moved to another window): the old one is gone.
    gl_.reset();
    rendering_ = false;
    functions_ = std::make_unique<QOpenGLFunctions_3_3_Core>();
    if (!context() || !context()->isValid() || !functions_->initializeOpenGLFunctions()) {
        Fail(QStringLiteral("the OpenGL 3.3 core functions are not there"));
        return;
    }
    // Stays set even if the shaders fail below, so until the view is replaced paintGL still clears
    // to the background.
    gl_ = std::make_unique<TQtGl>(*functions_);
    rendering_ = InitializeWithPreviewShaders(renderer_, *gl_);
    if (!rendering_) {
        Fail(QStringLiteral("the preview's shaders did not build"));
        return;
    }
    // Drops the link to an earlier context, so that only the end of the present one releases the
    // GL objects.
    disconnect(contextEnd_);
    // The signal comes while the context can still be made current, the last chance to delete its
    // names. Release also marks everything as changed, so the next initializeGL starts from the
    // kept copies.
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
    // The widget's size is in logical pixels, the frame's in device pixels: a width of 401 at
    // ratio 1.5 is 601.5, rounded to 602.
    const qreal ratio = devicePixelRatioF();
    renderer_.Render(*gl_, static_cast<int>(std::lround(width() * ratio)), static_cast<int>(std::lround(height() * ratio)));
    // A new GL error goes to the log, in every build: the frame may be wrong without it.
    if (renderer_.GlErrorCount() != reportedErrors_) {
        // Remembering the count logs a frame's errors once, and frames without new ones stay
        // silent.
        reportedErrors_ = renderer_.GlErrorCount();
        qWarning("3D preview: OpenGL error 0x%x (%d so far)", renderer_.LastGlError(), reportedErrors_);
    }
}

// The caller makes the context current first. A second call returns at once, because gl_ is gone.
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
    // The same silver as PreviewBackground, so the area looks alike with and without OpenGL.
    silver.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    setPalette(silver);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAcceptDrops(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Without OpenGL view_ stays null. The renderer still takes models and images, and
    // RepaintPreview does nothing.
    if (!OpenGlAvailable()) {
        ShowNoOpenGl(OpenGlProblem());
        return;
    }
    view_ = new TPreviewGlView(renderer_, this);
    view_->setObjectName(QStringLiteral("PreviewGlView"));
    view_->setAccessibleName(QStringLiteral("3D preview"));
    // Set before the view is shown, since initializeGL, which may fail, first runs then.
    view_->OnFailed = [this](const QString& reason) { ShowNoOpenGl(reason); };
    layout->addWidget(view_);
}

// The view frees its GL objects while the renderer still exists.
TPreviewWidget::~TPreviewWidget() { delete view_; }

void TPreviewWidget::ShowNoOpenGl(const QString& reason)
{
    qWarning("3D preview: OpenGL could not start: %s", qUtf8Printable(reason));
    if (view_) {
        view_->hide();
        // Deleted later from the event loop. The null pointer below stops RepaintPreview from
        // reaching a view that is on its way out.
        view_->deleteLater();
        view_ = nullptr;
    }
    // A further call only logs its reason; the label and its tooltip keep the first one.
    if (message_)
        return;
    message_ = new QLabel(QString::fromLatin1(NoOpenGlText), this);
    message_->setObjectName(QStringLiteral("PreviewMessage"));
    message_->setAlignment(Qt::AlignCenter);
    message_->setToolTip(reason);
    layout()->addWidget(message_);
}

void TPreviewWidget::BuildPreviewMeshes(const TOBJStates& model)
{
    renderer_.SetModel(model);
    RepaintPreview();
}

// Asks for no repaint, and neither does SetObjectTextureRows: the image shows at the next frame,
// so several objects can be set before one RepaintPreview.
void TPreviewWidget::SetObjectTexture(int object, const Bitmap& image, bool fullBright)
{
    renderer_.SetTexture(object, image, fullBright);
}

void TPreviewWidget::SetObjectTextureRows(int object, const Bitmap& image, std::span<const int> rows, bool fullBright)
{
    renderer_.SetTextureRows(object, image, rows, fullBright);
}

void TPreviewWidget::RepaintPreview()
{
    // update() only schedules a paint, and Qt merges several requests into one frame.
    if (view_)
        view_->update();
}

void TPreviewWidget::UpdateSourcePlane(const TSourcePlane& plane)
{
    renderer_.SetSourcePlane(plane);
    RepaintPreview();
}

void TPreviewWidget::SetSourcePlaneTexture(const Bitmap& source)
{
    renderer_.SetSourcePlaneTexture(source);
    RepaintPreview();
}

void TPreviewWidget::SetCamera(const TPreviewCamera& camera)
{
    renderer_.SetCamera(camera);
    RepaintPreview();
}

void TPreviewWidget::Pointer(QMouseEvent* event, TPointerEvent::Kind kind)
{
    // Accepted even without a handler, so the event does not travel on to the parent widget.
    event->accept();
    if (!OnPointer)
        return;
    TPointerEvent e;
    e.kind = kind;
    const QPointF at = event->position();
    e.x = static_cast<float>(at.x());
    e.y = static_cast<float>(at.y());
    // Qt names no single button for a move, so the held ones are used. A press or release uses the
    // button that changed, which on release is no longer among the held ones.
    e.button = ButtonOf(kind == TPointerEvent::Kind::Move ? event->buttons() : Qt::MouseButtons(event->button()));
    e.shift = ShiftOf(event->modifiers());
    OnPointer(e);
}

void TPreviewWidget::mousePressEvent(QMouseEvent* event) { Pointer(event, TPointerEvent::Kind::Press); }

void TPreviewWidget::mouseMoveEvent(QMouseEvent* event) { Pointer(event, TPointerEvent::Kind::Move); }

void TPreviewWidget::mouseReleaseEvent(QMouseEvent* event) { Pointer(event, TPointerEvent::Kind::Release); }

void TPreviewWidget::wheelEvent(QWheelEvent* event)
{
    event->accept();
    const int delta = event->angleDelta().y();
    // Purely sideways scrolling has a vertical delta of 0 and is swallowed without a call.
    if (!OnWheel || delta == 0)
        return;
    const QPointF at = event->position();
    OnWheel({static_cast<float>(at.x()), static_cast<float>(at.y()), delta, ShiftOf(event->modifiers())});
}

// Only a drag of exactly one file is welcome; its drop reads it as the model when it exists.
void TPreviewWidget::dragEnterEvent(QDragEnterEvent* event)
{
    if (!SingleFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

// Repeats the test of dragEnterEvent, so the answer stays the same while the drag moves over the
// widget.
void TPreviewWidget::dragMoveEvent(QDragMoveEvent* event)
{
    if (!SingleFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TPreviewWidget::dropEvent(QDropEvent* event)
{
    const QString file = SingleFile(event->mimeData());
    if (file.isEmpty())
        return;
    // Accepted before the path is checked: a dropped folder counts as taken, but OnDropFile is not
    // called for it.
    event->acceptProposedAction();
    if (QFileInfo(file).isFile() && OnDropFile)
        OnDropFile(std::filesystem::path(file.toStdU16String()));
}

} // namespace velura::ui
