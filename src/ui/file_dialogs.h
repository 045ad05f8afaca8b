// The file dialogs of the commands: one open and one save dialog shared by all of them, each
// use with its own title and filter. Behind an interface so that tests answer them.
#pragma once

#include <QString>

#include <filesystem>
#include <memory>
#include <optional>

class QFileDialog;
class QWidget;

namespace velura::ui {

struct TFileChoice {
    std::filesystem::path file;
    // Index of the filter entry the user had selected (0 = the first pair).
    int filterIndex = 0;
};

class IFileDialogs {
public:
    virtual ~IFileDialogs() = default;
    // filter: pairs of description and patterns separated by "|". Nothing on cancel.
    virtual std::optional<TFileChoice> Open(const QString& title, const QString& filter) = 0;
    // askOverwrite: the dialog asks before an existing file is chosen.
    virtual std::optional<TFileChoice> Save(const QString& title, const QString& filter, bool askOverwrite) = 0;
};

// Qt's dialogs (the platform's own where it has them). Both are made once and kept, so the
// folder last used comes back in either.
class TQtFileDialogs final : public IFileDialogs {
public:
    explicit TQtFileDialogs(QWidget* parent);
    ~TQtFileDialogs() override;
    TQtFileDialogs(const TQtFileDialogs&) = delete;
    TQtFileDialogs& operator=(const TQtFileDialogs&) = delete;

    std::optional<TFileChoice> Open(const QString& title, const QString& filter) override;
    std::optional<TFileChoice> Save(const QString& title, const QString& filter, bool askOverwrite) override;

private:
    std::optional<TFileChoice> Run(QFileDialog& dialog, const QString& title, const QString& filter);

    std::unique_ptr<QFileDialog> open_;
    std::unique_ptr<QFileDialog> save_;
};

// The name with the extension of the selected filter's first pattern when it has none
// ("a" with "PNG File|*.png" selected becomes "a.png"); any other name as it is.
std::filesystem::path WithFilterExtension(const std::filesystem::path& file, const QString& filter, int filterIndex);

} // namespace velura::ui
