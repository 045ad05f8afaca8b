// The status-bar progress bar and the label text measure.
#include "ui/widgets/status_bar_parts.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QStatusBar>

#include <string>

namespace velura::ui {

namespace {

// Both tables go by label index, so a label added to TStatusBarParts needs an entry in each.
constexpr std::array<int, 4> StatusLabelWidths{240, 240, 220, 100};
constexpr std::array<const char*, 4> StatusNames{"Model", "Texture", "Source", "Size"};

} // namespace

// The bar becomes the parent of the labels and the progress bar; the returned pointers own nothing
// and are valid only as long as the bar's widgets.
TStatusBarParts BuildStatusBarParts(QStatusBar& bar)
{
    TStatusBarParts parts;
    for (std::size_t i = 0; i < parts.labels.size(); ++i) {
        auto* label = new QLabel;
        label->setObjectName(QStringLiteral("StatusLabel%1").arg(i));
        label->setAccessibleName(QString::fromLatin1(StatusNames[i]));
        label->setFixedWidth(StatusLabelWidths[i]);
        bar.addWidget(label);
        parts.labels[i] = label;
    }
    parts.progress = new TStatusProgress;
    parts.progress->setObjectName(QStringLiteral("ProgressBar"));
    parts.progress->setAccessibleName(QStringLiteral("Progress"));
    parts.progress->setFixedWidth(150);
    bar.addPermanentWidget(parts.progress);
    return parts;
}

TStatusProgress::TStatusProgress(QWidget* parent) : QProgressBar(parent)
{
    setRange(0, 100);
    setValue(0);
    setTextVisible(false);
}

void TStatusProgress::SetMax(int max) { setMaximum(max); }

// QProgressBar ignores a value outside its range, so a maximum above 100 must be set before values
// past 100 are reported.
void TStatusProgress::SetValue(int value) { setValue(value); }

// Paint events and timers still run in here, so their handlers can be entered in the middle of the
// operation.
void TStatusProgress::ProcessEvents() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

int TLabelTextMeasure::TextWidth(std::string_view text) const
{
    // The length is passed along because a string_view need not end in a zero byte.
    return QFontMetrics(label_.font()).horizontalAdvance(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

} // namespace velura::ui
