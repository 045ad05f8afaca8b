// The window's part of the commands: what a command needs beyond the Workspace (a file
// dialog, the Texture, Property and About dialogs, the typed but uncommitted box values,
// the system's browser, closing the window). Each registers itself with the action binder
// under its action. It owns the dialogs, made once with the window and reused.
#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QWidget;

namespace velura {
class Workspace;
}

namespace velura::ui {

class IFileDialogs;
class TAboutDlg;
class TActionBinder;
class TControlBindings;
class TPropertyDlg;
class TSumiDlg;
class TTextureDlg;

class TWindowCommands {
public:
    TWindowCommands(Workspace& ws, QWidget& window, TControlBindings& controls);
    ~TWindowCommands();
    TWindowCommands(const TWindowCommands&) = delete;
    TWindowCommands& operator=(const TWindowCommands&) = delete;

    void Register(TActionBinder& actions);
    // True while a bake's worker writes the textures: the idle pass must keep off them.
    bool Baking() const { return baking_; }

    // The file dialogs every command uses; null restores Qt's. Not owned.
    void UseFileDialogs(IFileDialogs* dialogs);
    // How a web page is opened; by default the system's browser (the desktop services).
    void UseUrlOpener(std::function<void(const QUrl&)> open);
    // How a yes-or-no question is asked; by default a question box on the window. True: yes.
    void UseQuestion(std::function<bool(const QString&)> ask);

    TTextureDlg& TextureDlg() { return *textureDlg_; }
    TPropertyDlg& PropertyDlg() { return *propertyDlg_; }
    TSumiDlg& SumiDlg() { return *sumiDlg_; }
    TAboutDlg& AboutDlg() { return *aboutDlg_; }

    // BtBake: the typed shade values, then Bake Shadow on the shadow layer, else Bake; run as
    // that command of the action list, so that no other command runs while it bakes.
    void BtBakeClick();
    // Ctrl+B: the projection bake of the side. Ctrl+D: the shadow bake. Each first takes
    // the typed shade values, as the button does; the shadow bake with "Sumi" shading shows
    // the Aging Metal dialog first and bakes nothing when it is cancelled.
    void BakeClick();
    void BakeShadowClick();
    // File "Open Object ...": the open dialog, then the model.
    void FileOpenClick();
    // Texture "Open ...": the Texture dialog for object and layer, the open dialog, the load.
    void TextureOpenClick();
    // Texture "Save ...": the save dialog, then every texture under that name.
    void TextureSaveClick();
    // Texture "Export Layers ...": the save dialog for a PNG name, then every visible layer
    // of every object beside it.
    void TextureExportLayersClick();
    // Texture "Property": the Property dialog on CS.
    void TexturePropertyClick();
    // Source "Open ...": the open dialog, then the file as the current side's source.
    void SourceOpenClick();
    // Source "Save ...": the save dialog; the selected filter decides the format.
    void SourceSaveClick();
    void HelpAboutClick();
    void HelpWebSiteClick();
    // Edit "Undo" and "Redo": the step, then the boxes show the settings it put back.
    void UndoClick();
    void RedoClick();
    // File "Recent Objects" looks up which of its files are there each time it opens.
    void WatchRecentMenu(TActionBinder& actions);

private:
    IFileDialogs& Dialogs();
    void OpenUrl(const QUrl& url);

    Workspace& ws_;
    QWidget& window_;
    TControlBindings& controls_;
    TActionBinder* actions_ = nullptr;
    std::unique_ptr<IFileDialogs> qtDialogs_;
    IFileDialogs* dialogs_ = nullptr;
    std::function<void(const QUrl&)> openUrl_;
    std::function<bool(const QString&)> ask_;
    TTextureDlg* textureDlg_ = nullptr;
    TPropertyDlg* propertyDlg_ = nullptr;
    TSumiDlg* sumiDlg_ = nullptr;
    TAboutDlg* aboutDlg_ = nullptr;
    bool baking_ = false;
};

} // namespace velura::ui
