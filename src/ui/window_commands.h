// The window's part of the commands: what a command needs beyond the Workspace (a file
// dialog, the typed but uncommitted box values, closing the window). Each registers itself
// with the action binder under its action.
#pragma once

class QWidget;

namespace velura {
class Workspace;
}

namespace velura::ui {

class TActionBinder;
class TControlBindings;

class TWindowCommands {
public:
    TWindowCommands(Workspace& ws, QWidget& window, TControlBindings& controls)
        : ws_(ws), window_(window), controls_(controls)
    {
    }

    void Register(TActionBinder& actions);
    // True while a bake's worker writes the textures: the idle pass must keep off them.
    bool Baking() const { return baking_; }

    // BtBake and Ctrl+B: the typed shade values, then the projection bake of the side.
    void BtBakeClick();
    // Source "Open ...": the open dialog, then the file as the current side's source.
    void SourceOpenClick();

private:
    Workspace& ws_;
    QWidget& window_;
    TControlBindings& controls_;
    bool baking_ = false;
};

} // namespace velura::ui
