// Qt's file dialogs for the commands.
#include "ui/file_dialogs.h"

#include "ui/file_filters.h"

#include <QFileDialog>
#include <QStringList>

#include <algorithm>

namespace velura::ui {

// Sets up one open and one save dialog that live as long as this object. Open and Save pass theirs
// to Run, which sets title and filters, runs it modally and turns the result into a TFileChoice,
// or nothing on cancel. Run also gives both dialogs the folder just used, and sends save names
// through WithFilterExtension.
TQtFileDialogs::TQtFileDialogs(QWidget* parent)
    : open_(std::make_unique<QFileDialog>(parent)), save_(std::make_unique<QFileDialog>(parent))
{
    open_->setObjectName(QStringLiteral("OpenDialog"));
    open_->setAcceptMode(QFileDialog::AcceptOpen);
    open_->setFileMode(QFileDialog::ExistingFile);
    save_->setObjectName(QStringLiteral("SaveDialog"));
    save_->setAcceptMode(QFileDialog::AcceptSave);
    save_->setFileMode(QFileDialog::AnyFile);
}

// Defined here because deleting a QFileDialog needs its full type, which the header only declares.
TQtFileDialogs::~TQtFileDialogs() = default;

std::optional<TFileChoice> TQtFileDialogs::Open(const QString& title, const QString& filter)
{
    return Run(*open_, title, filter);
}

std::optional<TFileChoice> TQtFileDialogs::Save(const QString& title, const QString& filter, bool askOverwrite)
{
    // Set on every call, since the dialog is kept and would otherwise remember the last caller's
    // choice.
    save_->setOption(QFileDialog::DontConfirmOverwrite, !askOverwrite);
    return Run(*save_, title, filter);
}

std::optional<TFileChoice> TQtFileDialogs::Run(QFileDialog& dialog, const QString& title, const QString& filter)
{
    dialog.setWindowTitle(title);
    dialog.setAccessibleName(title);
    const QStringList filters = QtFileFilter(filter).split(QStringLiteral(";;"));
    dialog.setNameFilters(filters);
    // Starts at the first entry, not at the one picked in an earlier use.
    dialog.selectNameFilter(filters.value(0));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString chosen = dialog.selectedFiles().front();
    // The other dialog opens in the folder this one ended in.
    const QString folder = dialog.directory().absolutePath();
    for (QFileDialog* each : {open_.get(), save_.get()})
        each->setDirectory(folder);
    TFileChoice choice;
    // indexOf gives -1 for a filter not in the list; that counts as entry 0.
    choice.filterIndex = static_cast<int>(std::max<qsizetype>(0, filters.indexOf(dialog.selectedNameFilter())));
    choice.file = std::filesystem::path(chosen.toStdU16String());
    if (dialog.acceptMode() == QFileDialog::AcceptSave)
        choice.file = WithFilterExtension(choice.file, filter, choice.filterIndex);
    return choice;
}

std::filesystem::path WithFilterExtension(const std::filesystem::path& file, const QString& filter, int filterIndex)
{
    if (file.has_extension())
        return file;
    const QStringList parts = filter.split(QLatin1Char('|'));
    // Pair n has its patterns at part 2n + 1: in "PNG File|*.png|TGA File|*.tga", index 1 reads
    // part 3, "*.tga". An index past the end gives an empty string, and the name stays as it is.
    const QString patterns = parts.value(2 * filterIndex + 1);
    const QString first = patterns.split(QLatin1Char(';')).value(0);
    // A pattern such as "*.*" names no single extension.
    if (!first.startsWith(QStringLiteral("*.")) || first.mid(2).contains(QLatin1Char('*')))
        return file;
    std::filesystem::path named = file;
    // mid(1) keeps the dot, and += appends without a path separator.
    named += std::filesystem::path(first.mid(1).toStdU16String());
    return named;
}

} // namespace velura::ui
