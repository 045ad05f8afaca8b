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

    // BtBake: the typed shade values, then Bake Shadow on the shadow layer, else Bake.
    void BtBakeClick();
    // Ctrl+B: the projection bake of the side. Ctrl+D: the shadow bake. Each first takes
    // the typed shade values, as the button does.
    void BakeClick();
    void BakeShadowClick();
    // Source "Open ...": the open dialog, then the file as the current side's source.
    void SourceOpenClick();

private:
    Workspace& ws_;
    QWidget& window_;
    TControlBindings& controls_;
    bool baking_ = false;
};

} // namespace velura::ui
