// The main window: layout of the three columns, binding of the controls to the settings,
// the idle hook and the start and end of the Workspace.
#include "ui/main_frm.h"

#include "ui/box_text.h"
#include "ui/file_filters.h"
#include "ui/draw_dlg.h"

#include <QAbstractEventDispatcher>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStatusBar>
#include <QVBoxLayout>

#include <cmath>

namespace velura::ui {

namespace {

constexpr int StartWidth = 1024;
constexpr int StartHeight = 590;
constexpr int RightColumnWidth = 154;
constexpr double PreviewColumnShare = 0.3;
constexpr int HighlightInset = 3;
constexpr std::array<int, 4> StatusLabelWidths{240, 240, 220, 100};

// Side names for the tool tips; the captions are the side numbers, which is what a layer
// of the saved texture is called too.
constexpr std::array<const char*, 6> SideNames{"Front", "Right", "Bottom", "Back", "Left", "Top"};

// A button with a ring around it that marks it as the selected one.
class THighlightCell final : public QWidget {
public:
    THighlightCell(QPushButton* button, const QString& ringName, QWidget* parent) : QWidget(parent), button_(button)
    {
        ring_ = new QFrame(this);
        ring_->setObjectName(ringName);
        ring_->setStyleSheet(QStringLiteral("QFrame { border: 2px solid rgb(230, 70, 30); border-radius: 3px; }"));
        ring_->hide();
        button_->setParent(this);
        button_->raise();
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QFrame* Ring() const { return ring_; }
    QSize sizeHint() const override { return button_->sizeHint() + QSize(2 * HighlightInset, 2 * HighlightInset); }
    QSize minimumSizeHint() const override
    {
        return QSize(2 * HighlightInset + 8, button_->minimumSizeHint().height() + 2 * HighlightInset);
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        ring_->setGeometry(rect());
        button_->setGeometry(rect().adjusted(HighlightInset, HighlightInset, -HighlightInset, -HighlightInset));
    }

private:
    QPushButton* button_;
    QFrame* ring_ = nullptr;
};

QDoubleSpinBox* MakeDecimalBox(const char* name, double min, double max, double step, int decimals)
{
    auto* box = new QDoubleSpinBox;
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(min, max);
    box->setSingleStep(step);
    box->setDecimals(decimals);
    // A value counts once it is committed (Enter, focus change, arrows), not at every key.
    box->setKeyboardTracking(false);
    return box;
}

QSpinBox* MakeIntegerBox(const char* name, int min, int max, int step)
{
    auto* box = new QSpinBox;
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(min, max);
    box->setSingleStep(step);
    box->setKeyboardTracking(false);
    return box;
}

QFormLayout* MakeCompactForm()
{
    auto* form = new QFormLayout;
    form->setContentsMargins(4, 2, 4, 2);
    form->setVerticalSpacing(2);
    form->setHorizontalSpacing(4);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return form;
}

bool IsEnterRelease(const QEvent* event)
{
    if (event->type() != QEvent::KeyRelease)
        return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

bool IsKeyEvent(const QEvent* event)
{
    const QEvent::Type type = event->type();
    return type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride;
}

// Turns 0 into +0 so that a negated zero neither shows as "-0.000" nor is stored as "-0".
double Negated(double value) { return 0.0 - value; }

} // namespace

TMainFrm::TMainFrm(std::filesystem::path modelFile, std::filesystem::path settingsFolder, QWidget* parent)
    : QMainWindow(parent), ws_(std::make_unique<Workspace>(std::move(settingsFolder))), modelFile_(std::move(modelFile))
{
    setObjectName(QStringLiteral("MainFrm"));
    setWindowTitle(QStringLiteral("VELURA"));
    setMinimumWidth(StartWidth);
    resize(StartWidth, StartHeight);

    BuildMenu();
    auto* client = new QWidget;
    auto* columns = new QHBoxLayout(client);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    columns->addWidget(BuildPreviewColumn());
    columns->addWidget(BuildSideViewColumn(), 1);
    columns->addWidget(BuildRightColumn());
    setCentralWidget(client);
    BuildStatusBar();
    drawDlg_ = new TDrawDlg(this);

    // Until the first show every key is dropped, so nothing acts on a half-made window.
    qApp->installEventFilter(this);

    ws_->AttachMainView(this);
    ws_->AttachMessageSink(this);
    ws_->AttachBakeRunner(drawDlg_);
    ws_->FormCreate(modelFile_);
    BindControls();
    SyncScrollBars();
    ConnectHandlers();

    idleConnection_ = connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
                              &TMainFrm::FormIdle);
}

TMainFrm::~TMainFrm()
{
    qApp->removeEventFilter(this);
    FormDestroy();
}

void TMainFrm::BuildMenu()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("File"));
    auto* exit = new QAction(QStringLiteral("Exit"), this);
    exit->setObjectName(QStringLiteral("AcFileExit"));
    exit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
    connect(exit, &QAction::triggered, this, &QWidget::close);
    file->addAction(exit);

    QMenu* texture = menuBar()->addMenu(QStringLiteral("Texture"));
    acTextureBake_ = new QAction(QString::fromLatin1(CaptionBake), this);
    acTextureBake_->setObjectName(QStringLiteral("AcTextureBake"));
    acTextureBake_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
    texture->addAction(acTextureBake_);

    QMenu* source = menuBar()->addMenu(QStringLiteral("Source"));
    acSourceOpen_ = new QAction(QStringLiteral("Open ..."), this);
    acSourceOpen_->setObjectName(QStringLiteral("AcSourceOpen"));
    connect(acSourceOpen_, &QAction::triggered, this, &TMainFrm::SourceOpenClick);
    source->addAction(acSourceOpen_);
}

void TMainFrm::SourceOpenClick()
{
    const QString file = QFileDialog::getOpenFileName(this, SourceOpenTitle, QString(), QtFileFilter(SourceOpenFilter));
    if (!file.isEmpty())
        ws_->LoadSourceFile(file.toStdU16String());
}

QWidget* TMainFrm::BuildPreviewColumn()
{
    previewColumn_ = new QWidget;
    auto* column = new QVBoxLayout(previewColumn_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);

    // The 3D preview stands here; until it exists the column stays an empty area.
    viewport3D1_ = new QWidget;
    viewport3D1_->setObjectName(QStringLiteral("Viewport3D1"));
    viewport3D1_->setAutoFillBackground(true);
    QPalette dark = viewport3D1_->palette();
    dark.setColor(QPalette::Window, QColor(64, 64, 64));
    viewport3D1_->setPalette(dark);
    viewport3D1_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    column->addWidget(viewport3D1_, 1);

    auto* rotation = new QGridLayout;
    rotation->setContentsMargins(4, 2, 4, 4);
    rotation->setHorizontalSpacing(4);
    rotation->setVerticalSpacing(2);
    constexpr std::array<const char*, 3> names{"SbRotX", "SbRotY", "SbRotZ"};
    constexpr std::array<const char*, 3> captions{"X Rot:", "Y Rot:", "Z Rot:"};
    for (int tag = 0; tag < 3; ++tag) {
        QDoubleSpinBox* box = MakeDecimalBox(names[static_cast<std::size_t>(tag)], -180, 180, 1, 3);
        box->setProperty("tag", tag);
        box->installEventFilter(this);
        sbRot_[static_cast<std::size_t>(tag)] = box;
        const int row = tag / 2;
        const int col = (tag % 2) * 2;
        rotation->addWidget(new QLabel(QString::fromLatin1(captions[static_cast<std::size_t>(tag)])), row, col);
        rotation->addWidget(box, row, col + 1);
    }
    cbLensLight_ = new QCheckBox(QStringLiteral("Lens Light"));
    cbLensLight_->setObjectName(QStringLiteral("CbLensLight"));
    rotation->addWidget(cbLensLight_, 1, 2, 1, 2);
    rotation->setColumnStretch(1, 1);
    rotation->setColumnStretch(3, 1);
    column->addLayout(rotation);

    previewColumn_->setFixedWidth(static_cast<int>(std::lround(PreviewColumnShare * StartWidth)));
    return previewColumn_;
}

QWidget* TMainFrm::BuildSideViewColumn()
{
    auto* column = new QWidget;
    auto* grid = new QGridLayout(column);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);

    // The side view stands here; until it exists it is a plain white area that takes focus.
    image1_ = new QWidget;
    image1_->setObjectName(QStringLiteral("Image1"));
    image1_->setAutoFillBackground(true);
    QPalette white = image1_->palette();
    white.setColor(QPalette::Window, Qt::white);
    image1_->setPalette(white);
    image1_->setFocusPolicy(Qt::StrongFocus);
    // A file dropped here becomes the current side's source.
    image1_->setAcceptDrops(true);
    image1_->installEventFilter(this);
    image1_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    scrollBarW1_ = new QScrollBar(Qt::Horizontal);
    scrollBarW1_->setObjectName(QStringLiteral("ScrollBarW1"));
    scrollBarH1_ = new QScrollBar(Qt::Vertical);
    scrollBarH1_->setObjectName(QStringLiteral("ScrollBarH1"));
    for (QScrollBar* bar : {scrollBarW1_, scrollBarH1_}) {
        bar->setRange(0, 100);
        bar->setSingleStep(10);
    }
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
    layout->addWidget(BuildSideButtons());

    cbLayerVisible_ = new QCheckBox(QStringLiteral("Visible"));
    cbLayerVisible_->setObjectName(QStringLiteral("CbLayerVisible"));
    cbLayerVisible_->setEnabled(false); // follows the layer once the layered textures exist
    layout->addWidget(cbLayerVisible_);

    btBake_ = new QPushButton(QString::fromLatin1(CaptionBake));
    btBake_->setObjectName(QStringLiteral("BtBake"));
    btBake_->setEnabled(false); // until a side is selected; the shadow bake is not part of this window yet
    layout->addWidget(btBake_);

    layout->addWidget(BuildBakeTypeGroup());
    layout->addWidget(BuildShadeValueGroup());
    layout->addStretch(1);
    layout->addWidget(BuildPlacementBoxes());
    return column;
}

QWidget* TMainFrm::BuildSideButtons()
{
    auto* net = new QWidget;
    auto* grid = new QGridLayout(net);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    // The net of a cube: top above front; left, front, right, back in a row; bottom below.
    struct Cell {
        int tag, row, col, colSpan;
    };
    constexpr std::array<Cell, 7> cells{{
        {5, 0, 1, 1},
        {4, 1, 0, 1},
        {0, 1, 1, 1},
        {1, 1, 2, 1},
        {3, 1, 3, 1},
        {2, 2, 1, 1},
        {ShadowLayer, 2, 2, 2},
    }};
    for (const Cell& cell : cells) {
        const auto index = static_cast<std::size_t>(cell.tag);
        const bool shadow = cell.tag == ShadowLayer;
        auto* button = new QPushButton(shadow ? QStringLiteral("Shadow") : QString::number(cell.tag));
        button->setObjectName(shadow ? QStringLiteral("BtShadow") : QStringLiteral("SideBtn%1").arg(cell.tag));
        button->setProperty("tag", cell.tag);
        button->setToolTip(shadow ? QStringLiteral("Shadow layer") : QString::fromLatin1(SideNames[index]));
        button->setMinimumWidth(10);
        auto* highlight =
            new THighlightCell(button, shadow ? QStringLiteral("BtShadowR") : QStringLiteral("SideBtR%1").arg(cell.tag), net);
        sideBtn_[index] = button;
        sideBtR_[index] = highlight->Ring();
        grid->addWidget(highlight, cell.row, cell.col, 1, cell.colSpan);
    }
    for (int col = 0; col < 4; ++col)
        grid->setColumnStretch(col, 1);
    return net;
}

QGroupBox* TMainFrm::BuildBakeTypeGroup()
{
    gbBakeType_ = new QGroupBox(QStringLiteral("Bake Type"));
    gbBakeType_->setObjectName(QStringLiteral("GbBakeType"));
    auto* layout = new QVBoxLayout(gbBakeType_);
    layout->setContentsMargins(6, 2, 4, 2);
    layout->setSpacing(2);
    bakeTypeButtons_ = new QButtonGroup(this);
    constexpr std::array<const char*, 2> captions{"Sunrays", "X-ray"};
    for (int tag = 0; tag < 2; ++tag) {
        auto* radio = new QRadioButton(QString::fromLatin1(captions[static_cast<std::size_t>(tag)]));
        radio->setObjectName(QStringLiteral("RbBakeType%1").arg(tag));
        radio->setProperty("tag", tag);
        bakeTypeButtons_->addButton(radio, tag);
        rbBakeType_[static_cast<std::size_t>(tag)] = radio;
        layout->addWidget(radio);
    }
    return gbBakeType_;
}

QGroupBox* TMainFrm::BuildShadeValueGroup()
{
    gbShadeValue_ = new QGroupBox(QStringLiteral("Shade Value"));
    gbShadeValue_->setObjectName(QStringLiteral("GbShadeValue"));
    QFormLayout* form = MakeCompactForm();
    gbShadeValue_->setLayout(form);

    sbKa_ = MakeDecimalBox("SbKa", 0, 1, 0.01, 2);
    sbKd_ = MakeDecimalBox("SbKd", 0, 1, 0.01, 2);
    sbKs_ = MakeDecimalBox("SbKs", 0, 1, 0.01, 2);
    sbKp_ = MakeDecimalBox("SbKp", 0, 1, 0.01, 2);
    cbShading_ = new QComboBox;
    cbShading_->setObjectName(QStringLiteral("CbShading"));
    cbShading_->addItems({QStringLiteral("Flat"), QStringLiteral("Gouraud"), QStringLiteral("Phong"), QStringLiteral("Sumi")});
    cbLighting_ = new QComboBox;
    cbLighting_->setObjectName(QStringLiteral("CbLighting"));
    cbLighting_->addItems({QStringLiteral("Lambert"), QStringLiteral("Phong-Blinn"), QStringLiteral("Oren-Nayar"),
                           QStringLiteral("Cook-Torrance")});
    // The column is narrow; the open list shows the names whole.
    for (QComboBox* combo : {cbShading_, cbLighting_})
        combo->view()->setMinimumWidth(combo->view()->sizeHintForColumn(0) + 8);
    sbShadow_ = MakeIntegerBox("SbShadow", 0, 100, 10);
    sbAORt_ = MakeIntegerBox("SbAORt", 0, 100, 10);
    sbAORd_ = MakeIntegerBox("SbAORd", 1, 100, 10);
    sbAONm_ = MakeIntegerBox("SbAONm", 1, 100, 10);

    form->addRow(QStringLiteral("Ambient:"), sbKa_);
    form->addRow(QStringLiteral("Diffuse:"), sbKd_);
    form->addRow(QStringLiteral("Specular:"), sbKs_);
    form->addRow(QStringLiteral("Sp. Exp:"), sbKp_);
    form->addRow(QStringLiteral("Shading:"), cbShading_);
    form->addRow(QStringLiteral("Lighting:"), cbLighting_);
    form->addRow(QStringLiteral("Shadow"), sbShadow_);
    form->addRow(QStringLiteral("AO Rate:"), sbAORt_);
    form->addRow(QStringLiteral("AO Rad:"), sbAORd_);
    form->addRow(QStringLiteral("AO Num:"), sbAONm_);
    for (QAbstractSpinBox* box : std::initializer_list<QAbstractSpinBox*>{sbKa_, sbKd_, sbKs_, sbKp_, sbShadow_, sbAORt_,
                                                                         sbAORd_, sbAONm_})
        box->installEventFilter(this);
    gbShadeValue_->hide();
    return gbShadeValue_;
}

QWidget* TMainFrm::BuildPlacementBoxes()
{
    auto* boxes = new QWidget;
    QFormLayout* form = MakeCompactForm();
    boxes->setLayout(form);
    constexpr std::array<const char*, 4> names{"SbXSize", "SbYSize", "SbXOffset", "SbYOffset"};
    constexpr std::array<const char*, 4> captions{"X Size:", "Y Size:", "X Offset:", "Y Offset:"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        QDoubleSpinBox* box = MakeDecimalBox(names[i], -2, 2, 0.001, 5);
        // They show the placement; editing it belongs to the side view.
        box->setReadOnly(true);
        box->setButtonSymbols(QAbstractSpinBox::NoButtons);
        sbPlacement_[i] = box;
        form->addRow(QString::fromLatin1(captions[i]), box);
    }
    return boxes;
}

void TMainFrm::BuildStatusBar()
{
    QStatusBar* bar = statusBar();
    for (std::size_t i = 0; i < statusLabels_.size(); ++i) {
        auto* label = new QLabel;
        label->setObjectName(QStringLiteral("StatusLabel%1").arg(i));
        label->setFixedWidth(StatusLabelWidths[i]);
        bar->addWidget(label);
        statusLabels_[i] = label;
    }
    progress_ = new TStatusProgress;
    progress_->setObjectName(QStringLiteral("ProgressBar"));
    progress_->setFixedWidth(150);
    bar->addPermanentWidget(progress_);
    statusMeasure_ = std::make_unique<TLabelTextMeasure>(*statusLabels_[0]);
}

void TMainFrm::ConnectHandlers()
{
    for (QPushButton* button : sideBtn_) {
        const int tag = button->property("tag").toInt();
        connect(button, &QPushButton::clicked, this, [this, tag] { ws_->SelectSide(tag); });
    }
    connect(btBake_, &QPushButton::clicked, this, &TMainFrm::BtBakeClick);
    connect(acTextureBake_, &QAction::triggered, this, &TMainFrm::BtBakeClick);
    connect(bakeTypeButtons_, &QButtonGroup::idClicked, this, [this](int tag) { ws_->Settings.BakeType = tag; });

    Settings& s = ws_->Settings;
    const auto bindDecimal = [this](QDoubleSpinBox* box, double& field) {
        connect(box, &QDoubleSpinBox::valueChanged, this, [&field](double value) { field = value; });
    };
    bindDecimal(sbKa_, s.Ka);
    bindDecimal(sbKd_, s.Kd);
    bindDecimal(sbKs_, s.Ks);
    bindDecimal(sbKp_, s.Kp);
    const auto bindInteger = [this](QSpinBox* box, std::int32_t& field) {
        connect(box, &QSpinBox::valueChanged, this, [&field](int value) { field = value; });
    };
    bindInteger(sbShadow_, s.SelfShadow);
    bindInteger(sbAORt_, s.AOValue);
    bindInteger(sbAORd_, s.AOWidth);
    bindInteger(sbAONm_, s.AOParticle);
    connect(cbShading_, &QComboBox::currentIndexChanged, this, [&s](int index) { s.ShadingType = index; });
    connect(cbLighting_, &QComboBox::currentIndexChanged, this, [&s](int index) { s.LightingType = index; });

    for (QDoubleSpinBox* box : sbRot_) {
        const int tag = box->property("tag").toInt();
        connect(box, &QDoubleSpinBox::valueChanged, this, [this, tag] { SbRotChange(tag); });
    }

    connect(scrollBarW1_, &QScrollBar::valueChanged, this, [this](int position) { ws_->SideViewScrollBarX(position); });
    connect(scrollBarH1_, &QScrollBar::valueChanged, this, [this](int position) { ws_->SideViewScrollBarY(position); });
}

void TMainFrm::BindControls()
{
    const Settings& s = ws_->Settings;
    const auto setDecimal = [](QDoubleSpinBox* box, double value) {
        const QSignalBlocker block(box);
        box->setValue(value);
    };
    const auto setInteger = [](QSpinBox* box, int value) {
        const QSignalBlocker block(box);
        box->setValue(value);
    };
    setDecimal(sbRot_[0], s.RotateX);
    setDecimal(sbRot_[1], Negated(s.RotateY));
    setDecimal(sbRot_[2], s.RotateZ);
    setDecimal(sbKa_, s.Ka);
    setDecimal(sbKd_, s.Kd);
    setDecimal(sbKs_, s.Ks);
    setDecimal(sbKp_, s.Kp);
    setInteger(sbShadow_, s.SelfShadow);
    {
        const QSignalBlocker block(cbShading_);
        cbShading_->setCurrentIndex(s.ShadingType);
    }
    {
        const QSignalBlocker block(cbLighting_);
        cbLighting_->setCurrentIndex(s.LightingType);
    }
    {
        const QSignalBlocker block(cbLensLight_);
        cbLensLight_->setChecked(s.isLensLight);
    }
    setInteger(sbAORt_, s.AOValue);
    setInteger(sbAORd_, s.AOWidth);
    setInteger(sbAONm_, s.AOParticle);
    if (s.BakeType == 0 || s.BakeType == 1)
        rbBakeType_[static_cast<std::size_t>(s.BakeType)]->setChecked(true);
}

void TMainFrm::SyncScrollBars()
{
    const TScrollBarPositions positions = ws_->ViewTransform.ScrollBarPositions();
    ws_->ViewTransform.isScrollBarChange = false;
    scrollBarW1_->setValue(positions.horizontal);
    scrollBarH1_->setValue(positions.vertical);
    ws_->ViewTransform.isScrollBarChange = true;
}

void TMainFrm::SbRotChange(int tag)
{
    Settings& s = ws_->Settings;
    switch (tag) {
    case 0: s.RotateX = sbRot_[0]->value(); break;
    case 1: s.RotateY = Negated(sbRot_[1]->value()); break;
    case 2: s.RotateZ = sbRot_[2]->value(); break;
    default: return;
    }
    ws_->ApplyRotation();
}

void TMainFrm::ReadRotationBox(int tag)
{
    QDoubleSpinBox* box = sbRot_[static_cast<std::size_t>(tag)];
    {
        const QSignalBlocker block(box);
        box->setValue(ParseDecimalText(box->text().toStdString()).value_or(0));
    }
    SbRotChange(tag);
}

void TMainFrm::ReadShadeBoxes()
{
    Settings& s = ws_->Settings;
    const auto readDecimal = [](QDoubleSpinBox* box, double& field) {
        const QSignalBlocker block(box);
        box->setValue(ParseDecimalText(box->text().toStdString()).value_or(0));
        field = box->value();
    };
    // The integer settings take the box's value; a QSpinBox holds only whole numbers.
    const auto readInteger = [](QSpinBox* box, std::int32_t& field, int notANumber) {
        const QSignalBlocker block(box);
        box->setValue(ParseIntegerText(box->text().toStdString()).value_or(notANumber));
        field = box->value();
    };
    readDecimal(sbKa_, s.Ka);
    readDecimal(sbKd_, s.Kd);
    readDecimal(sbKs_, s.Ks);
    readDecimal(sbKp_, s.Kp);
    readInteger(sbShadow_, s.SelfShadow, 0);
    readInteger(sbAORt_, s.AOValue, 0);
    readInteger(sbAORd_, s.AOWidth, 1);
    readInteger(sbAONm_, s.AOParticle, 1);
}

void TMainFrm::ShowSelection(int tag)
{
    for (std::size_t i = 0; i < sideBtR_.size(); ++i)
        sideBtR_[i]->setVisible(static_cast<int>(i) == tag);
    const bool side = tag != ShadowLayer;
    btBake_->setEnabled(side);
    acTextureBake_->setEnabled(side);
    acSourceOpen_->setEnabled(side);
}

void TMainFrm::BtBakeClick()
{
    ReadShadeBoxes();
    if (ws_->isShadowLayer)
        return;
    const QScopedValueRollback<bool> baking(baking_, true);
    ws_->Bake();
}

void TMainFrm::ShowShadeValueGroup(bool shadeValue)
{
    // Hide first so the column never has to hold both groups at once.
    (shadeValue ? static_cast<QWidget*>(gbBakeType_) : gbShadeValue_)->hide();
    (shadeValue ? static_cast<QWidget*>(gbShadeValue_) : gbBakeType_)->show();
}

void TMainFrm::SetBakeCaption(const std::string& caption) { btBake_->setText(QString::fromStdString(caption)); }

void TMainFrm::SetPlacementBoxes(const TSoRect& rect)
{
    const std::array<double, 4> values{rect.XSize, rect.YSize, rect.XOffset, rect.YOffset};
    for (std::size_t i = 0; i < values.size(); ++i) {
        const QSignalBlocker block(sbPlacement_[i]);
        sbPlacement_[i]->setValue(values[i]);
    }
}

int TMainFrm::StatusLabelWidth(int index) const
{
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

bool TMainFrm::IsMaximized() const { return destroyed_ ? maximizedAtEnd_ : isMaximized(); }

void TMainFrm::ShowWarning(const std::string& text)
{
    QMessageBox::warning(this, windowTitle(), QString::fromStdString(text));
}

void TMainFrm::ShowError(const std::string& text)
{
    QMessageBox::critical(this, windowTitle(), QString::fromStdString(text));
}

void TMainFrm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (ws_->isFirst)
        qApp->removeEventFilter(this);
    ws_->FormShow();
    image1_->setFocus();
}

void TMainFrm::closeEvent(QCloseEvent* event)
{
    // The state must be read now: Qt hides the window before it is destroyed.
    FormDestroy();
    QMainWindow::closeEvent(event);
}

void TMainFrm::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    previewColumn_->setFixedWidth(static_cast<int>(std::lround(PreviewColumnShare * width())));
}

bool TMainFrm::eventFilter(QObject* watched, QEvent* event)
{
    if (ws_->isFirst && IsKeyEvent(event) && watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == this)
        return true;
    if (IsEnterRelease(event) && !destroyed_) {
        for (std::size_t tag = 0; tag < sbRot_.size(); ++tag)
            if (watched == sbRot_[tag]) {
                ReadRotationBox(static_cast<int>(tag));
                return false;
            }
        for (QObject* box : std::initializer_list<QObject*>{sbKa_, sbKd_, sbKs_, sbKp_, sbShadow_, sbAORt_, sbAORd_, sbAONm_})
            if (watched == box) {
                ReadShadeBoxes();
                return false;
            }
    }
    if (watched == image1_ && (event->type() == QEvent::DragEnter || event->type() == QEvent::Drop)) {
        SideViewDrop(static_cast<QDropEvent*>(event), event->type() == QEvent::Drop);
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMainFrm::SideViewDrop(QDropEvent* event, bool dropped)
{
    // Every drag is welcome here; only a drop of exactly one existing file reads a source.
    event->acceptProposedAction();
    if (!dropped)
        return;
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.size() != 1 || !urls.front().isLocalFile())
        return;
    const QString file = urls.front().toLocalFile();
    if (QFileInfo(file).isFile())
        ws_->LoadSourceFile(file.toStdU16String());
}

void TMainFrm::FormIdle()
{
    if (inIdle_ || destroyed_ || baking_)
        return;
    inIdle_ = true;
    ws_->IdleUpdate();
    inIdle_ = false;
}

void TMainFrm::FormDestroy()
{
    if (destroyed_)
        return;
    disconnect(idleConnection_);
    maximizedAtEnd_ = isMaximized();
    destroyed_ = true;
    ws_->FormDestroy(cbLensLight_->isChecked());
}

} // namespace velura::ui
