// The commands that need the window.
#include "ui/window_commands.h"

#include "app/workspace.h"
#include "ui/action_binder.h"
#include "ui/control_bindings.h"
#include "ui/file_filters.h"

#include <QFileDialog>
#include <QScopedValueRollback>
#include <QWidget>

namespace velura::ui {

void TWindowCommands::Register(TActionBinder& actions)
{
    actions.SetHandler(TActionId::FileExit, [this] { window_.close(); });
    actions.SetHandler(TActionId::TextureBake, [this] { BakeClick(); });
    actions.SetHandler(TActionId::TextureBakeShadow, [this] { BakeShadowClick(); });
    actions.SetHandler(TActionId::SourceOpen, [this] { SourceOpenClick(); });
}

void TWindowCommands::BtBakeClick()
{
    if (ws_.isShadowLayer)
        BakeShadowClick();
    else
        BakeClick();
}

void TWindowCommands::BakeClick()
{
    controls_.ReadTyped(TControlGroup::Shade);
    if (ws_.isShadowLayer)
        return;
    const QScopedValueRollback<bool> baking(baking_, true);
    ws_.Bake();
}

void TWindowCommands::BakeShadowClick()
{
    controls_.ReadTyped(TControlGroup::Shade);
    if (!ws_.isShadowLayer)
        return;
    const QScopedValueRollback<bool> baking(baking_, true);
    ws_.BakeShadow();
}

void TWindowCommands::SourceOpenClick()
{
    const QString file =
        QFileDialog::getOpenFileName(&window_, SourceOpenTitle, QString(), QtFileFilter(SourceOpenFilter));
    if (!file.isEmpty())
        ws_.LoadSourceFile(file.toStdU16String());
}

} // namespace velura::ui
