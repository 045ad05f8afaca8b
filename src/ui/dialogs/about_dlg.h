// The About dialog "Version Infomation": the program's icon, name, subtitle, the maker's
// credit and web page, and the version of the build.
#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QUrl;

namespace velura::ui {

// The version of the program as four numbers joined by "." (major, minor, release, build),
// as the build gives it; "4.0" for a build that gives none.
QString ProgramVersionText();

class TAboutDlg final : public QDialog {
    Q_OBJECT

public:
    // openUrl opens the maker's page when the link is clicked (the system's browser).
    explicit TAboutDlg(std::function<void(const QUrl&)> openUrl, QWidget* parent = nullptr);

private:
    std::function<void(const QUrl&)> openUrl_;
};

} // namespace velura::ui
