// The pieces of the status bar that the Workspace drives: the progress bar that long
// operations report to, and the width of a text in a label's font for fitting names.
#pragma once

#include "app/ports.h"
#include "platform/progress.h"

#include <QProgressBar>

#include <array>

class QLabel;
class QStatusBar;

namespace velura::ui {

class TStatusProgress final : public QProgressBar, public IProgress {
public:
    explicit TStatusProgress(QWidget* parent = nullptr);
    void SetMax(int max) override;
    void SetValue(int value) override;
    // User input stays queued: a command must not start while another one reports progress.
    void ProcessEvents() override;
};

// Measures in the font the label has at the moment of measuring.
class TLabelTextMeasure final : public ITextMeasure {
public:
    explicit TLabelTextMeasure(const QLabel& label) : label_(label) {}
    int TextWidth(std::string_view text) const override;

private:
    const QLabel& label_;
};

// The four labels (model, texture, source, size) and the progress bar of the status bar.
struct TStatusBarParts {
    std::array<QLabel*, 4> labels{};
    TStatusProgress* progress = nullptr;
};
TStatusBarParts BuildStatusBarParts(QStatusBar& bar);

} // namespace velura::ui
