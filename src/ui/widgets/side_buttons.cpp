// The side buttons with their selection rings.
#include "ui/widgets/side_buttons.h"

#include <QFrame>
#include <QGridLayout>
#include <QPushButton>

namespace velura::ui {

namespace {

constexpr int HighlightInset = 3;
constexpr int ShadowTag = 6;

// Side names for the tool tips; the captions are the side numbers, which is what a layer
// of the saved texture is called too.
constexpr std::array<const char*, 6> SideNames{"Front", "Right", "Bottom", "Back", "Left", "Top"};

// A button with a ring around it that marks it as the selected one.
class THighlightCell final : public QWidget {
public:
    THighlightCell(QPushButton* button, const QString& ringName, QWidget* parent) : QWidget(parent), button_(button)
    {
        ring_ = new QFrame(this);
        ring_->setObjectName(ringName);
        ring_->setStyleSheet(QStringLiteral("QFrame { border: 2px solid rgb(230, 70, 30); border-radius: 3px; }"));
        ring_->hide();
        button_->setParent(this);
        button_->raise();
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QFrame* Ring() const { return ring_; }
    QSize sizeHint() const override { return button_->sizeHint() + QSize(2 * HighlightInset, 2 * HighlightInset); }
    QSize minimumSizeHint() const override
    {
        return QSize(2 * HighlightInset + 8, button_->minimumSizeHint().height() + 2 * HighlightInset);
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        ring_->setGeometry(rect());
        button_->setGeometry(rect().adjusted(HighlightInset, HighlightInset, -HighlightInset, -HighlightInset));
    }

private:
    QPushButton* button_;
    QFrame* ring_ = nullptr;
};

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
        auto* highlight =
            new THighlightCell(button, shadow ? QStringLiteral("BtShadowR") : QStringLiteral("SideBtR%1").arg(cell.tag), this);
        rings_[index] = highlight->Ring();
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
