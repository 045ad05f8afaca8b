// The status-bar progress bar and the label text measure.
#include "ui/widgets/status_bar_parts.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>

#include <string>

namespace velura::ui {

TStatusProgress::TStatusProgress(QWidget* parent) : QProgressBar(parent)
{
    setRange(0, 100);
    setValue(0);
    setTextVisible(false);
}

void TStatusProgress::SetMax(int max) { setMaximum(max); }

void TStatusProgress::SetValue(int value) { setValue(value); }

void TStatusProgress::ProcessEvents() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

int TLabelTextMeasure::TextWidth(std::string_view text) const
{
    return QFontMetrics(label_.font()).horizontalAdvance(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

} // namespace velura::ui
