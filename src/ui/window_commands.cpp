// The commands that need the window.
#include "ui/window_commands.h"

#include "app/actions.h"
#include "app/workspace.h"
#include "bake/lighting_models.h"
#include "ui/action_binder.h"
#include "ui/control_bindings.h"
#include "ui/dialogs/about_dlg.h"
#include "ui/dialogs/property_dlg.h"
#include "ui/dialogs/sumi_dlg.h"
#include "ui/dialogs/texture_dlg.h"
#include "ui/file_dialogs.h"
#include "ui/file_filters.h"

#include <QAction>
#include <QDesktopServices>
#include <QMessageBox>
#include <QMenu>
#include <QScopedValueRollback>
#include <QWidget>

namespace velura::ui {

namespace {

// The filter is written as caption, bar, pattern; the same text goes to the dialog and to
// WithFilterExtension, so the filter index means the same in both.
const QString ExportLayersTitle = QStringLiteral("Export Layers");
const QString ExportLayersFilter = QStringLiteral("PNG File|*.png");
const QString LoadLayersQuestion =
    QStringLiteral("This file holds the layers of a texture.\nLoad all of its layers into the texture of the chosen "
                   "object?\n(No: its merged image goes into the chosen layer.)");

} // namespace

// dialogs_ is initialised from qtDialogs_, so qtDialogs_ has to be declared before it in the
// class. The default opener and question can be replaced later through the Use methods.
TWindowCommands::TWindowCommands(Workspace& ws, QWidget& window, TControlBindings& controls)
    : ws_(ws), window_(window), controls_(controls), qtDialogs_(std::make_unique<TQtFileDialogs>(&window)),
      dialogs_(qtDialogs_.get()), openUrl_([](const QUrl& url) { QDesktopServices::openUrl(url); }),
      ask_([this](const QString& text) {
          // Yes is the default button, so Enter accepts; anything but Yes, closing the box
          // included, counts as a refusal.
          return QMessageBox::question(&window_, QStringLiteral("Confirmation"), text, QMessageBox::Yes | QMessageBox::No,
                                       QMessageBox::Yes)
                 == QMessageBox::Yes;
      })
{
    // Children of the window: centred on it, and gone with it.
    textureDlg_ = new TTextureDlg(&window_);
    propertyDlg_ = new TPropertyDlg(&window_);
    sumiDlg_ = new TSumiDlg(&window_);
    // The dialog calls back through OpenUrl rather than holding openUrl_ itself, so an opener set
    // later by UseUrlOpener applies to it too.
    aboutDlg_ = new TAboutDlg([this](const QUrl& url) { OpenUrl(url); }, &window_);
}

TWindowCommands::~TWindowCommands() = default;

// Keeps a pointer to the binder for BtBakeClick, and the handlers capture this object, so neither
// may be used after the other is gone.
void TWindowCommands::Register(TActionBinder& actions)
{
    actions_ = &actions;
    actions.SetHandler(TActionId::FileOpen, [this] { FileOpenClick(); });
    actions.SetHandler(TActionId::FileExit, [this] { window_.close(); });
    actions.SetHandler(TActionId::TextureOpen, [this] { TextureOpenClick(); });
    actions.SetHandler(TActionId::TextureSave, [this] { TextureSaveClick(); });
    actions.SetHandler(TActionId::TextureExportLayers, [this] { TextureExportLayersClick(); });
    actions.SetHandler(TActionId::TextureProperty, [this] { TexturePropertyClick(); });
    actions.SetHandler(TActionId::TextureBake, [this] { BakeClick(); });
    actions.SetHandler(TActionId::TextureBakeShadow, [this] { BakeShadowClick(); });
    actions.SetHandler(TActionId::SourceOpen, [this] { SourceOpenClick(); });
    actions.SetHandler(TActionId::SourceSave, [this] { SourceSaveClick(); });
    actions.SetHandler(TActionId::HelpAbout, [this] { HelpAboutClick(); });
    actions.SetHandler(TActionId::HelpWebSite, [this] { HelpWebSiteClick(); });
    actions.SetHandler(TActionId::EditUndo, [this] { UndoClick(); });
    actions.SetHandler(TActionId::EditRedo, [this] { RedoClick(); });
}

// The object passed in stays the caller's and must outlive its use here; null goes back to the Qt
// dialogs.
void TWindowCommands::UseFileDialogs(IFileDialogs* dialogs) { dialogs_ = dialogs ? dialogs : qtDialogs_.get(); }

void TWindowCommands::UseUrlOpener(std::function<void(const QUrl&)> open) { openUrl_ = std::move(open); }

// With an empty function TextureOpenClick asks nothing and takes the merged image.
void TWindowCommands::UseQuestion(std::function<bool(const QString&)> ask) { ask_ = std::move(ask); }

IFileDialogs& TWindowCommands::Dialogs() { return *dialogs_; }

void TWindowCommands::OpenUrl(const QUrl& url)
{
    if (openUrl_)
        openUrl_(url);
}

// Goes through the action of the current layer kind when there is one, so the button obeys the
// same enabled state as the menu command; before Register, or without such an action, it calls the
// handler directly.
void TWindowCommands::BtBakeClick()
{
    const TActionId bake = ws_.isShadowLayer ? TActionId::TextureBakeShadow : TActionId::TextureBake;
    if (QAction* action = actions_ ? actions_->ActionOf(bake) : nullptr) {
        // The button may be pressed before the next idle pass has enabled the command.
        actions_->Update();
        // Triggering a disabled action does nothing.
        action->trigger();
    } else if (ws_.isShadowLayer) {
        BakeShadowClick();
    } else {
        BakeClick();
    }
}

// Text still being typed in the shade controls is read first, so that the bake uses it. On the
// shadow layer the method then stops, as BakeShadowClick serves that one.
void TWindowCommands::BakeClick()
{
    controls_.ReadTyped(TControlGroup::Shade);
    if (ws_.isShadowLayer)
        return;
    // The flag falls back to its earlier value on leaving the scope, even when Bake throws.
    const QScopedValueRollback<bool> baking(baking_, true);
    ws_.Bake();
}

// The counterpart of BakeClick for the shadow layer. Typed values are read before ShadingType is
// tested, and the Sumi dialog works on the same ws_.Settings, so it opens with what was just
// typed. The baking flag is set only after the dialog has closed.
void TWindowCommands::BakeShadowClick()
{
    controls_.ReadTyped(TControlGroup::Shade);
    if (!ws_.isShadowLayer)
        return;
    // "Sumi" asks for its six settings first; a cancel there bakes nothing.
    if (ws_.Settings.ShadingType == ShadingSumi && !sumiDlg_->Execute(ws_.Settings))
        return;
    const QScopedValueRollback<bool> baking(baking_, true);
    ws_.BakeShadow();
}

void TWindowCommands::FileOpenClick()
{
    if (const auto choice = Dialogs().Open(ObjectOpenTitle, ObjectOpenFilter))
        ws_.LoadModelFile(choice->file);
}

// Settles the target first and the file second: the dialog starts from object 0 and the selected
// layer, and takes both by reference. Leaving either dialog without a choice loads nothing.
void TWindowCommands::TextureOpenClick()
{
    if (ws_.CS.Count == 0)
        return;
    std::int32_t object = 0;
    std::int32_t layer = ws_.SelectedLayer();
    if (!textureDlg_->Execute(ws_.CS, object, layer))
        return;
    // No object chosen: there is nothing to load into, so no file is asked for.
    if (object < 0)
        return;
    const auto choice = Dialogs().Open(TextureOpenTitle, TextureOpenFilter);
    if (!choice)
        return;
    // A file of this program's layers may come back whole; one question, and "No" loads its
    // merged image as any other image.
    if (ws_.TextureFileHasLayers(choice->file) && ask_ && ask_(LoadLayersQuestion))
        ws_.TextureOpenLayers(choice->file, object);
    else
        ws_.TextureOpen(choice->file, object, layer);
}

void TWindowCommands::TextureSaveClick()
{
    if (const auto choice = Dialogs().Save(TextureSaveTitle, TextureSaveFilter, ws_.SaveDialogAsksOverwrite))
        ws_.TextureSave(choice->file);
}

// The chosen filter's index goes to WithFilterExtension with the file name, so the name is settled
// before the Workspace gets it.
void TWindowCommands::TextureExportLayersClick()
{
    if (const auto choice = Dialogs().Save(ExportLayersTitle, ExportLayersFilter, false))
        ws_.TextureExportLayers(WithFilterExtension(choice->file, ExportLayersFilter, choice->filterIndex));
}

// The dialog's result is passed on unchecked, so TextureProperty has to cope with whatever a
// cancel returns.
void TWindowCommands::TexturePropertyClick() { ws_.TextureProperty(propertyDlg_->Execute(ws_.CS)); }

void TWindowCommands::SourceOpenClick()
{
    if (const auto choice = Dialogs().Open(SourceOpenTitle, SourceOpenFilter))
        ws_.LoadSourceFile(choice->file);
}

void TWindowCommands::SourceSaveClick()
{
    // The flag is true when the first entry of the filter list was chosen, so reordering
    // SourceSaveFilter changes what is saved.
    if (const auto choice = Dialogs().Save(SourceSaveTitle, SourceSaveFilter, ws_.SaveDialogAsksOverwrite))
        ws_.SourceSave(choice->file, choice->filterIndex == 0);
}

// The controls are written again only when a step was really undone; otherwise they would go on
// showing the settings from before it.
void TWindowCommands::UndoClick()
{
    if (ws_.Undo())
        controls_.ShowSettings();
}

void TWindowCommands::RedoClick()
{
    if (ws_.Redo())
        controls_.ShowSettings();
}

// Refreshes the recent list each time the menu is about to open, then updates the actions from it.
// Call it once, since every call adds another connection. The binder is captured by reference and
// must live as long as the menu can open.
void TWindowCommands::WatchRecentMenu(TActionBinder& actions)
{
    QAction* entry = actions.ActionOf(TActionId::FileRecentObjects);
    if (!entry || !entry->menu())
        return;
    QObject::connect(entry->menu(), &QMenu::aboutToShow, &window_, [this, &actions] {
        ws_.RefreshRecentObjects();
        actions.Update();
    });
}

// Blocks in the dialog's own event loop until it is closed.
void TWindowCommands::HelpAboutClick() { aboutDlg_->exec(); }

void TWindowCommands::HelpWebSiteClick() { OpenUrl(QUrl(QString::fromLatin1(MakerWebSite))); }

} // namespace velura::ui
