/*
 * Stacks a button over a slightly larger frame without a layout: each resize places both by hand,
 * and the size hints add the same margin, so the frame's border stays visible around the button.
 */
#include "ui/widgets/highlight_cell.h"

#include <QFrame>
#include <QPushButton>

namespace velura::ui {

namespace {

// The frame's margin around the button.
constexpr int Inset = 3;

} // namespace

THighlightCell::THighlightCell(QPushButton* button, QFrame* frame, int minButtonWidth, QWidget* parent)
    : QWidget(parent), button_(button), frame_(frame), minButtonWidth_(minButtonWidth)
{
    frame_->setParent(this);
    button_->setParent(this);
    button_->raise();
}

QSize THighlightCell::sizeHint() const { return button_->sizeHint() + QSize(2 * Inset, 2 * Inset); }

QSize THighlightCell::minimumSizeHint() const
{
    // The width comes from the constructor's value, not the button's own hint: a minimum of 8
    // gives 3 + 8 + 3 = 14.
    return QSize(2 * Inset + minButtonWidth_, button_->minimumSizeHint().height() + 2 * Inset);
}

void THighlightCell::resizeEvent(QResizeEvent*)
{
    frame_->setGeometry(rect());
    button_->setGeometry(rect().adjusted(Inset, Inset, -Inset, -Inset));
}

} // namespace velura::ui
