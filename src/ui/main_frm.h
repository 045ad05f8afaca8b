// The main window: a thin driver over the Workspace. Its controls change the Workspace, and
// the Workspace shows its state back through the IMainView and IMessageSink it is given.
#pragma once

#include "app/ports.h"
#include "app/workspace.h"
#include "ui/status_bar_parts.h"

#include <QMainWindow>

#include <array>
#include <filesystem>
#include <memory>

class QAbstractSpinBox;
class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QDropEvent;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QSpinBox;

namespace velura::ui {

class TDrawDlg;

class TMainFrm final : public QMainWindow, public IMainView, public IMessageSink {
    Q_OBJECT

public:
    // modelFile: the model named on the command line, empty for none. settingsFolder: where
    // Setup.ini lives.
    explicit TMainFrm(std::filesystem::path modelFile = {}, std::filesystem::path settingsFolder = SettingsFolder(),
                      QWidget* parent = nullptr);
    ~TMainFrm() override;
    TMainFrm(const TMainFrm&) = delete;
    TMainFrm& operator=(const TMainFrm&) = delete;

    Workspace& ws() { return *ws_; }
    const std::filesystem::path& StartModelFile() const { return modelFile_; }

    // Takes what the user typed into the eight shade boxes but has not committed yet.
    void ReadShadeBoxes();

    // IMainView
    void ShowSelection(int tag) override;
    void ShowShadeValueGroup(bool shadeValue) override;
    void SetBakeCaption(const std::string& caption) override;
    void SetPlacementBoxes(const TSoRect& rect) override;
    int StatusLabelWidth(int index) const override;
    const ITextMeasure& StatusFont() const override { return *statusMeasure_; }
    void SetStatusText(int index, const std::string& text) override;
    void SetMaximized() override;
    bool IsMaximized() const override;
    void SetSaveDialogAsksOverwrite(bool ask) override { saveDialogAsksOverwrite_ = ask; }
    IProgress& StatusProgress() override { return *progress_; }

    // IMessageSink
    void ShowWarning(const std::string& text) override;
    void ShowError(const std::string& text) override;

    bool SaveDialogAsksOverwrite() const { return saveDialogAsksOverwrite_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildMenu();
    QWidget* BuildPreviewColumn();
    QWidget* BuildSideViewColumn();
    QWidget* BuildRightColumn();
    QWidget* BuildSideButtons();
    QGroupBox* BuildBakeTypeGroup();
    QGroupBox* BuildShadeValueGroup();
    QWidget* BuildPlacementBoxes();
    void BuildStatusBar();
    void ConnectHandlers();

    void BindControls();
    void SyncScrollBars();
    void SbRotChange(int tag);
    void ReadRotationBox(int tag);
    void FormIdle();
    void FormDestroy();
    // BtBake and Ctrl+B: the typed shade values, then the projection bake of the side.
    void BtBakeClick();
    // Source "Open ...": the open dialog, then the file as the current side's source.
    void SourceOpenClick();
    // A drag over the side view, or a drop on it.
    void SideViewDrop(QDropEvent* event, bool dropped);

    std::unique_ptr<Workspace> ws_;
    std::filesystem::path modelFile_;

    QWidget* previewColumn_ = nullptr;
    QWidget* viewport3D1_ = nullptr;
    QWidget* image1_ = nullptr;
    QScrollBar* scrollBarW1_ = nullptr;
    QScrollBar* scrollBarH1_ = nullptr;
    std::array<QDoubleSpinBox*, 3> sbRot_{};
    QCheckBox* cbLensLight_ = nullptr;

    // Index = tag: 0..5 the side buttons, 6 "Shadow".
    std::array<QPushButton*, 7> sideBtn_{};
    std::array<QFrame*, 7> sideBtR_{};
    QCheckBox* cbLayerVisible_ = nullptr;
    QPushButton* btBake_ = nullptr;
    QAction* acTextureBake_ = nullptr;
    QAction* acSourceOpen_ = nullptr;
    TDrawDlg* drawDlg_ = nullptr;
    QGroupBox* gbBakeType_ = nullptr;
    QButtonGroup* bakeTypeButtons_ = nullptr;
    std::array<QRadioButton*, 2> rbBakeType_{};
    QGroupBox* gbShadeValue_ = nullptr;
    QDoubleSpinBox* sbKa_ = nullptr;
    QDoubleSpinBox* sbKd_ = nullptr;
    QDoubleSpinBox* sbKs_ = nullptr;
    QDoubleSpinBox* sbKp_ = nullptr;
    QComboBox* cbShading_ = nullptr;
    QComboBox* cbLighting_ = nullptr;
    QSpinBox* sbShadow_ = nullptr;
    QSpinBox* sbAORt_ = nullptr;
    QSpinBox* sbAORd_ = nullptr;
    QSpinBox* sbAONm_ = nullptr;
    std::array<QDoubleSpinBox*, 4> sbPlacement_{}; // X Size, Y Size, X Offset, Y Offset

    std::array<QLabel*, 4> statusLabels_{};
    TStatusProgress* progress_ = nullptr;
    std::unique_ptr<TLabelTextMeasure> statusMeasure_;

    QMetaObject::Connection idleConnection_;
    bool saveDialogAsksOverwrite_ = false;
    bool inIdle_ = false;
    // The idle pass must not touch the textures while a bake's worker writes them.
    bool baking_ = false;
    bool destroyed_ = false;
    bool maximizedAtEnd_ = false;
};

} // namespace velura::ui
