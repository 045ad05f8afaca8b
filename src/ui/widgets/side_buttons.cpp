// The side buttons with their selection rings.
#include "ui/widgets/side_buttons.h"

#include "ui/widgets/highlight_cell.h"

#include <QFrame>
#include <QGridLayout>
#include <QPushButton>

namespace velura::ui {

namespace {

constexpr int ShadowTag = 6;

// Side names for the tool tips; the captions are the side numbers, which is what a layer
// of the saved texture is called too.
constexpr std::array<const char*, 6> SideNames{"Front", "Right", "Bottom", "Back", "Left", "Top"};

} // namespace

TSideButtons::TSideButtons(std::function<void(int tag)> clicked, QWidget* parent) : QWidget(parent)
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    // The net of a cube: top above front; left, front, right, back in a row; bottom below.
    struct Cell {
        int tag, row, col, colSpan;
    };
    constexpr std::array<Cell, 7> cells{{
        {5, 0, 1, 1},
        {4, 1, 0, 1},
        {0, 1, 1, 1},
        {1, 1, 2, 1},
        {3, 1, 3, 1},
        {2, 2, 1, 1},
        {ShadowTag, 2, 2, 2},
    }};
    for (const Cell& cell : cells) {
        const auto index = static_cast<std::size_t>(cell.tag);
        const bool shadow = cell.tag == ShadowTag;
        auto* button = new QPushButton(shadow ? QStringLiteral("Shadow") : QString::number(cell.tag));
        button->setObjectName(shadow ? QStringLiteral("BtShadow") : QStringLiteral("SideBtn%1").arg(cell.tag));
        button->setProperty("tag", cell.tag);
        const QString name = shadow ? QStringLiteral("Shadow layer") : QString::fromLatin1(SideNames[index]);
        button->setToolTip(name);
        button->setAccessibleName(name);
        button->setMinimumWidth(10);
        connect(button, &QPushButton::clicked, this, [clicked, tag = cell.tag] { clicked(tag); });
        auto* ring = new QFrame;
        ring->setObjectName(shadow ? QStringLiteral("BtShadowR") : QStringLiteral("SideBtR%1").arg(cell.tag));
        ring->setStyleSheet(QStringLiteral("QFrame { border: 2px solid rgb(230, 70, 30); border-radius: 3px; }"));
        ring->hide();
        rings_[index] = ring;
        auto* highlight = new THighlightCell(button, ring, 8, this);
        highlight->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        grid->addWidget(highlight, cell.row, cell.col, 1, cell.colSpan);
    }
    for (int col = 0; col < 4; ++col)
        grid->setColumnStretch(col, 1);
}

void TSideButtons::ShowSelection(int tag)
{
    for (std::size_t i = 0; i < rings_.size(); ++i)
        rings_[i]->setVisible(static_cast<int>(i) == tag);
}

} // namespace velura::ui
