// The main window: lays out the three columns and owns the Workspace and the parts that
// drive it. Its controls change the Workspace through the action binder, the window's
// commands and the control bindings; the Workspace shows its state back through the
// IMainView and IMessageSink.
#pragma once

#include "app/ports.h"
#include "app/workspace.h"
#include "ui/widgets/status_bar_parts.h"

#include <QMainWindow>

#include <array>
#include <filesystem>
#include <memory>

class QGroupBox;
class QLabel;
class QPushButton;
class QScrollBar;

namespace velura::ui {

class TActionBinder;
class TControlBindings;
class TDrawDlg;
class TPlacementBoxes;
class TPreviewWidget;
class TSideButtons;
class TSideView;
class TWindowCommands;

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
    TSideView& SideView() { return *image1_; }
    // The commands' window part (its dialogs, its file dialogs) and the action list.
    TWindowCommands& Commands() { return *commands_; }
    TActionBinder& ActionList() { return *actions_; }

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
    void ShowStatusMessage(const std::string& text) override;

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
    void BuildActions();
    QWidget* BuildPreviewColumn();
    QWidget* BuildSideViewColumn();
    QWidget* BuildRightColumn();
    QGroupBox* BuildBakeTypeGroup();
    QGroupBox* BuildShadeValueGroup();
    void BuildStatusBar();

    void FormIdle();
    void FormDestroy();

    std::unique_ptr<Workspace> ws_;
    std::filesystem::path modelFile_;
    std::unique_ptr<TActionBinder> actions_;
    std::unique_ptr<TWindowCommands> commands_;
    TControlBindings* controls_ = nullptr;

    QWidget* previewColumn_ = nullptr;
    TPreviewWidget* viewport3D1_ = nullptr;
    TSideView* image1_ = nullptr;
    QScrollBar* scrollBarW1_ = nullptr;
    QScrollBar* scrollBarH1_ = nullptr;
    TSideButtons* sideButtons_ = nullptr;
    QPushButton* btBake_ = nullptr;
    TDrawDlg* drawDlg_ = nullptr;
    QGroupBox* gbBakeType_ = nullptr;
    QGroupBox* gbShadeValue_ = nullptr;
    TPlacementBoxes* placementBoxes_ = nullptr;

    std::array<QLabel*, 4> statusLabels_{};
    TStatusProgress* progress_ = nullptr;
    std::unique_ptr<TLabelTextMeasure> statusMeasure_;

    QMetaObject::Connection idleConnection_;
    bool saveDialogAsksOverwrite_ = false;
    bool inIdle_ = false;
    bool destroyed_ = false;
    bool maximizedAtEnd_ = false;
};

} // namespace velura::ui
