// The main window: layout of the three columns, the idle hook and the start and end of the
// Workspace.
#include "ui/main_frm.h"

#include "ui/action_binder.h"
#include "ui/control_bindings.h"
#include "ui/dialogs/draw_dlg.h"
#include "ui/keyboard_popup.h"
#include "ui/preview/preview_widget.h"
#include "ui/side_view.h"
#include "ui/widgets/compact_form.h"
#include "ui/widgets/placement_boxes.h"
#include "ui/widgets/side_buttons.h"
#include "ui/window_commands.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QVBoxLayout>

#include <cmath>

namespace velura::ui {

namespace {

// Builds the window around one Workspace and carries calls both ways. The controls, the two views
// and the scroll bars send what the user does to ws_, while the small Show and Set methods put its
// results on the screen. The constructor makes the widgets first, then attaches them to ws_ and
// starts it with FormCreate. After that FormIdle runs whenever the event loop is about to wait, to
// update ws_ and the actions. FormDestroy ends it all once, on closing or in the destructor,
// whichever comes first.
constexpr int StartWidth = 1024;
constexpr int StartHeight = 590;
constexpr int RightColumnWidth = 154;
constexpr double PreviewColumnShare = 0.3;
constexpr double SideViewColumnShare = 0.3;
constexpr int StatusMessageMilliseconds = 8000;

// ShortcutOverride is included because Qt sends it ahead of a key press, to ask whether a widget
// wants the key for itself.
bool IsKeyEvent(const QEvent* event)
{
    const QEvent::Type type = event->type();
    return type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride;
}

} // namespace

TMainFrm::TMainFrm(std::filesystem::path modelFile, std::filesystem::path settingsFolder, QWidget* parent)
    : QMainWindow(parent), ws_(std::make_unique<Workspace>(std::move(settingsFolder))), modelFile_(std::move(modelFile))
{
    setObjectName(QStringLiteral("MainFrm"));
    setWindowTitle(QStringLiteral("VELURA"));
    setMinimumWidth(StartWidth);
    resize(StartWidth, StartHeight);
    // Made before the columns, which get their boxes and captions from it.
    controls_ = new TControlBindings(*ws_, this);

    auto* client = new QWidget;
    auto* columns = new QHBoxLayout(client);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    columns->addWidget(BuildPreviewColumn());
    columns->addWidget(BuildSideViewColumn(), 1);
    columns->addWidget(BuildRightColumn());
    setCentralWidget(client);
    BuildStatusBar();
    // Needs the columns in place: it uses btBake_ and image1_, and finds the "Visible" box by
    // name, which works only once setCentralWidget has made the columns children of the window.
    BuildActions();
    drawDlg_ = new TDrawDlg(this);

    // Until the first show every key is dropped, so nothing acts on a half-made window.
    qApp->installEventFilter(this);

    // The views, the message sink and the bake runner are all attached before FormCreate, which
    // gets the model file. Keep anything new that ws_ is to reach at its start above that call.
    ws_->AttachMainView(this);
    ws_->AttachSideView(image1_);
    ws_->AttachPreview(viewport3D1_);
    ws_->AttachMessageSink(this);
    ws_->AttachBakeRunner(drawDlg_);
    ws_->FormCreate(modelFile_);
    controls_->ShowSettings();
    ws_->SyncScrollBars();
    controls_->Connect();

    // aboutToBlock comes each time the loop has run out of events and is about to sleep, so
    // FormIdle follows each burst of input. The connection is kept so that FormDestroy can cut it.
    idleConnection_ = connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
                              &TMainFrm::FormIdle);
    // A Live Bake cache built on its worker wakes the loop, so the idle pass shows it
    // without waiting for another event.
    ws_->LiveBake.SetBuildEnded(
        [] { QMetaObject::invokeMethod(QCoreApplication::instance(), [] {}, Qt::QueuedConnection); });
}

// After a normal close both steps have nothing left to do; they matter when the window is
// destroyed without having been shown or closed.
TMainFrm::~TMainFrm()
{
    qApp->removeEventFilter(this);
    FormDestroy();
}

void TMainFrm::BuildActions()
{
    actions_ = std::make_unique<TActionBinder>(*ws_, this);
    commands_ = std::make_unique<TWindowCommands>(*ws_, *this, *controls_);
    commands_->Register(*actions_);
    actions_->BuildMenus(*menuBar());
    commands_->WatchRecentMenu(*actions_);
    // One button for both bakes: its caption follows the selection, its click the layer.
    connect(btBake_, &QPushButton::clicked, this, [this] { commands_->BtBakeClick(); });
    // The box is made in BuildRightColumn and found by its object name. The result is used without
    // a check, so the name must stay the same in both places.
    actions_->BindButton(*findChild<QCheckBox*>(QStringLiteral("CbLayerVisible")), TActionId::LayerVisible);
    image1_->SetPopupMenu(actions_->PopupMenu(SideViewPopupMenu));
    // There may be no such menu, and OpenPopupFromKeyboard takes a reference, so it is called only
    // when one exists.
    if (QMenu* popup = actions_->PopupMenu(SideViewPopupMenu))
        OpenPopupFromKeyboard(*image1_, *popup);
}

QWidget* TMainFrm::BuildPreviewColumn()
{
    previewColumn_ = new QWidget;
    auto* column = new QVBoxLayout(previewColumn_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);

    viewport3D1_ = new TPreviewWidget;
    viewport3D1_->setObjectName(QStringLiteral("Viewport3D1"));
    viewport3D1_->setAccessibleName(QStringLiteral("3D preview"));
    // The mouse orbits, pans and zooms the camera; a file dropped here becomes the model.
    viewport3D1_->OnPointer = [this](const TPointerEvent& event) { ws_->PreviewPointer(event); };
    viewport3D1_->OnWheel = [this](const TWheelEvent& event) { ws_->PreviewWheel(event); };
    viewport3D1_->OnDropFile = [this](const std::filesystem::path& file) { ws_->LoadModelFile(file); };
    column->addWidget(viewport3D1_, 1);

    auto* rotation = new QGridLayout;
    rotation->setContentsMargins(4, 2, 4, 4);
    rotation->setHorizontalSpacing(4);
    rotation->setVerticalSpacing(2);
    constexpr std::array<const char*, 3> names{"SbRotX", "SbRotY", "SbRotZ"};
    for (int tag = 0; tag < 3; ++tag) {
        const char* name = names[static_cast<std::size_t>(tag)];
        QLabel* caption = TControlBindings::MakeCaption(name);
        QWidget* box = controls_->Make(name);
        caption->setBuddy(box);
        // Two pairs to a row: tag 0 takes columns 0 and 1 of row 0, tag 1 columns 2 and 3, and tag
        // 2 columns 0 and 1 of row 1. That leaves columns 2 and 3 of row 1 for the light button
        // and the lens box.
        rotation->addWidget(caption, tag / 2, (tag % 2) * 2);
        rotation->addWidget(box, tag / 2, (tag % 2) * 2 + 1);
    }
    auto* btLight = new QPushButton(QStringLiteral("Light"));
    btLight->setObjectName(QStringLiteral("BtLight"));
    btLight->setAccessibleName(QStringLiteral("Light"));
    btLight->setToolTip(QStringLiteral("Point the light from the camera"));
    connect(btLight, &QPushButton::clicked, this, [this] { ws_->PreviewLight(); });
    rotation->addWidget(btLight, 1, 2);
    // The cast is not checked: Make must go on giving a QCheckBox for this name, as FormDestroy
    // relies on it too.
    auto* lensLight = static_cast<QCheckBox*>(controls_->Make("CbLensLight"));
    // The camera follows the box at once; the setting takes it when the window closes.
    connect(lensLight, &QCheckBox::toggled, this, [this](bool checked) { ws_->LensLightChanged(checked); });
    rotation->addWidget(lensLight, 1, 3);
    rotation->setColumnStretch(1, 1);
    rotation->setColumnStretch(3, 1);
    column->addLayout(rotation);

    // The width for the starting size, 0.3 * 1024 = 307.2, so 307 pixels; resizeEvent sets it anew
    // for other sizes.
    previewColumn_->setFixedWidth(static_cast<int>(std::lround(PreviewColumnShare * StartWidth)));
    return previewColumn_;
}

QWidget* TMainFrm::BuildSideViewColumn()
{
    auto* column = new QWidget;
    // resizeEvent looks the column up by this name to set its least width.
    column->setObjectName(QStringLiteral("SideViewColumn"));
    auto* grid = new QGridLayout(column);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);

    image1_ = new TSideView;
    image1_->setObjectName(QStringLiteral("Image1"));
    image1_->setAccessibleName(QStringLiteral("Side view"));
    // A file dropped here becomes the current side's source; the mouse, wheel and keys go to
    // the placement editor and the view transform.
    image1_->OnDropFile = [this](const std::filesystem::path& file) { ws_->LoadSourceFile(file); };
    image1_->OnPointer = [this](const TPointerEvent& event) { ws_->SideViewPointer(event); };
    image1_->OnWheel = [this](const TWheelEvent& event) { ws_->SideViewWheel(event); };
    image1_->OnKey = [this](const TKeyEvent& event) { ws_->SideViewKey(event); };
    image1_->OnResized = [this] { ws_->SideViewResized(); };

    scrollBarW1_ = new QScrollBar(Qt::Horizontal);
    scrollBarW1_->setObjectName(QStringLiteral("ScrollBarW1"));
    scrollBarW1_->setAccessibleName(QStringLiteral("Horizontal scroll"));
    scrollBarH1_ = new QScrollBar(Qt::Vertical);
    scrollBarH1_->setObjectName(QStringLiteral("ScrollBarH1"));
    scrollBarH1_->setAccessibleName(QStringLiteral("Vertical scroll"));
    for (QScrollBar* bar : {scrollBarW1_, scrollBarH1_}) {
        // The bars run from 0 to 100 whatever the size of the image, and an arrow click moves a
        // tenth of the way.
        bar->setRange(0, 100);
        bar->setSingleStep(10);
    }
    connect(scrollBarW1_, &QScrollBar::valueChanged, this, [this](int position) { ws_->SideViewScrollBarX(position); });
    connect(scrollBarH1_, &QScrollBar::valueChanged, this, [this](int position) { ws_->SideViewScrollBarY(position); });
    // Setting a bar here emits valueChanged just as dragging does, so a new position also goes
    // back to ws_ through the connections above. A position equal to the present one emits
    // nothing, which is where such a round ends.
    image1_->OnSetScrollBars = [this](TScrollBarPositions positions) {
        scrollBarW1_->setValue(positions.horizontal);
        scrollBarH1_->setValue(positions.vertical);
    };
    grid->addWidget(image1_, 0, 0);
    grid->addWidget(scrollBarH1_, 0, 1);
    grid->addWidget(scrollBarW1_, 1, 0);
    return column;
}

QWidget* TMainFrm::BuildRightColumn()
{
    auto* column = new QWidget;
    column->setFixedWidth(RightColumnWidth);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(3);
    // The buttons report only the tag; which of them looks chosen is set by ShowSelection.
    sideButtons_ = new TSideButtons([this](int tag) { ws_->SelectSide(tag); });
    layout->addWidget(sideButtons_);

    auto* layerVisible = new QCheckBox(QStringLiteral("Visible"));
    layerVisible->setObjectName(QStringLiteral("CbLayerVisible"));
    layerVisible->setAccessibleName(QStringLiteral("Layer visible"));
    layout->addWidget(layerVisible);

    btBake_ = new QPushButton(QString::fromLatin1(CaptionBake));
    btBake_->setObjectName(QStringLiteral("BtBake"));
    btBake_->setAccessibleName(QStringLiteral("Bake"));
    layout->addWidget(btBake_);

    layout->addWidget(BuildBakeTypeGroup());
    layout->addWidget(BuildShadeValueGroup());
    layout->addStretch(1);
    placementBoxes_ = new TPlacementBoxes;
    placementBoxes_->OnChanged = [this](const TSoRect& shown) { ws_->PlacementBoxesChanged(shown); };
    layout->addWidget(placementBoxes_);
    return column;
}

QGroupBox* TMainFrm::BuildBakeTypeGroup()
{
    gbBakeType_ = new QGroupBox(QStringLiteral("Bake Type"));
    gbBakeType_->setObjectName(QStringLiteral("GbBakeType"));
    auto* layout = new QVBoxLayout(gbBakeType_);
    layout->setContentsMargins(6, 2, 4, 2);
    layout->setSpacing(2);
    for (const char* name : {"RbBakeType0", "RbBakeType1"})
        layout->addWidget(controls_->Make(name));
    return gbBakeType_;
}

// Starts hidden, so that Bake Type is the group seen at first; ShowShadeValueGroup swaps the two,
// which share one place in the column.
QGroupBox* TMainFrm::BuildShadeValueGroup()
{
    gbShadeValue_ = new QGroupBox(QStringLiteral("Shade Value"));
    gbShadeValue_->setObjectName(QStringLiteral("GbShadeValue"));
    controls_->AddRows(*MakeCompactForm(gbShadeValue_), TControlGroup::Shade);
    gbShadeValue_->hide();
    return gbShadeValue_;
}

void TMainFrm::BuildStatusBar()
{
    const TStatusBarParts parts = BuildStatusBarParts(*statusBar());
    statusLabels_ = parts.labels;
    progress_ = parts.progress;
    // Measures with the first label, so it can be made only after the labels exist.
    statusMeasure_ = std::make_unique<TLabelTextMeasure>(*statusLabels_[0]);
}

void TMainFrm::ReadShadeBoxes() { controls_->ReadTyped(TControlGroup::Shade); }

// Marks the button of the tag and brings the actions up to date in the same call.
void TMainFrm::ShowSelection(int tag)
{
    sideButtons_->ShowSelection(tag);
    // What may run changes with the selection; the idle pass would come too late for a
    // shortcut pressed at once.
    actions_->Update();
}

// True shows Shade Value, false Bake Type; one of the two is hidden after each call, and calling
// twice with the same value changes nothing.
void TMainFrm::ShowShadeValueGroup(bool shadeValue)
{
    // Hide first so the column never has to hold both groups at once.
    (shadeValue ? static_cast<QWidget*>(gbBakeType_) : gbShadeValue_)->hide();
    (shadeValue ? static_cast<QWidget*>(gbShadeValue_) : gbBakeType_)->show();
}

void TMainFrm::SetBakeCaption(const std::string& caption) { btBake_->setText(QString::fromStdString(caption)); }

void TMainFrm::SetPlacementBoxes(const TSoRect& rect) { placementBoxes_->Show(rect); }

int TMainFrm::StatusLabelWidth(int index) const
{
    // An index without a label gives width 0, and SetStatusText ignores one, so a caller need not
    // know how many labels there are.
    if (index < 0 || index >= static_cast<int>(statusLabels_.size()))
        return 0;
    return statusLabels_[static_cast<std::size_t>(index)]->contentsRect().width();
}

void TMainFrm::SetStatusText(int index, const std::string& text)
{
    if (index < 0 || index >= static_cast<int>(statusLabels_.size()))
        return;
    statusLabels_[static_cast<std::size_t>(index)]->setText(QString::fromStdString(text));
}

void TMainFrm::SetMaximized()
{
    // Before the first show this only records the state; show() then opens maximized.
    setWindowState(windowState() | Qt::WindowMaximized);
}

// Once FormDestroy has run, this answers with the state noted there, so a window hidden or half
// gone still reports how it looked when it was closed.
bool TMainFrm::IsMaximized() const { return destroyed_ ? maximizedAtEnd_ : isMaximized(); }

void TMainFrm::ShowStatusMessage(const std::string& text)
{
    // The text goes away by itself after 8000 ms, unlike the boxes of ShowWarning and ShowError,
    // which wait for the user.
    statusBar()->showMessage(QString::fromStdString(text), StatusMessageMilliseconds);
}

void TMainFrm::ShowWarning(const std::string& text)
{
    QMessageBox::warning(this, windowTitle(), QString::fromStdString(text));
}

void TMainFrm::ShowError(const std::string& text)
{
    QMessageBox::critical(this, windowTitle(), QString::fromStdString(text));
}

// The check of isFirst stands before FormShow, so the key filter is taken off while the flag still
// tells the first show from later ones. The side view then gets the focus, and with it the keys.
void TMainFrm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (ws_->isFirst)
        qApp->removeEventFilter(this);
    ws_->FormShow();
    image1_->setFocus();
}

// The close is not refused here, so ws_ is ended for good; the window is not meant to be shown
// again after it.
void TMainFrm::closeEvent(QCloseEvent* event)
{
    // The state must be read now: Qt hides the window before it is destroyed.
    FormDestroy();
    QMainWindow::closeEvent(event);
}

void TMainFrm::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // At 1024 pixels the preview gets 307 and the right column 154, which leaves 563 for the side
    // view, well above its least width of 308.
    previewColumn_->setFixedWidth(static_cast<int>(std::lround(PreviewColumnShare * width())));
    // The side view, the heart of the window, never gets less than this share of it.
    if (auto* sideColumn = findChild<QWidget*>(QStringLiteral("SideViewColumn")))
        sideColumn->setMinimumWidth(static_cast<int>(std::ceil(SideViewColumnShare * width())));
}

// Installed on the application, so it sees the events of every object. The widget test must come
// before the cast, and the window test lets keys through to other windows, such as dialogs.
// Returning true drops the event.
bool TMainFrm::eventFilter(QObject* watched, QEvent* event)
{
    if (ws_->isFirst && IsKeyEvent(event) && watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == this)
        return true;
    return QMainWindow::eventFilter(watched, event);
}

// Does nothing while a bake runs or after the end of the Workspace.
void TMainFrm::FormIdle()
{
    if (inIdle_ || destroyed_ || commands_->Baking())
        return;
    // A message box opened during the update runs its own event loop, which would come back here;
    // the flag stops that second entry.
    inIdle_ = true;
    ws_->IdleUpdate();
    // Follows IdleUpdate, so the actions are judged by the state it leaves.
    actions_->Update();
    inIdle_ = false;
}

// Reached from closeEvent and from the destructor; the flag lets only the first call through.
void TMainFrm::FormDestroy()
{
    if (destroyed_)
        return;
    // Cut first, so no idle pass can reach a Workspace that is being ended.
    disconnect(idleConnection_);
    // Read before destroyed_ is set, because from then on IsMaximized answers from this value.
    maximizedAtEnd_ = isMaximized();
    destroyed_ = true;
    controls_->Stop();
    // The lens box is read here and its state handed over, so the controls must still exist at
    // this point.
    ws_->FormDestroy(static_cast<QCheckBox*>(controls_->Control("CbLensLight"))->isChecked());
}

} // namespace velura::ui
