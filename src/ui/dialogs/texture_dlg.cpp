// The Texture dialog.
#include "ui/dialogs/texture_dlg.h"

#include "ui/widgets/highlight_cell.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace velura::ui {

namespace {

// Lets the user pick one object from a list and one of seven layers, and hands both back only on
// OK. A layer is known by its tag, which is also the index of its marking frame in rects_. A click
// on a layer button stores the tag in CrLayer and calls SideBtnXUpdate, which shows that frame
// alone. Execute presets the list and CrLayer, runs the dialog, and then reads the two again.
constexpr int ClientWidth = 316;
constexpr int ClientHeight = 282;
// One past the last index of SideNames, so this tag must not be used to look up a name there;
// rects_ has seven entries and does hold it.
constexpr int ShadowTag = 6;
constexpr std::array<const char*, 6> SideNames{"Front", "Right", "Bottom", "Back", "Left", "Top"};

} // namespace

TTextureDlg::TTextureDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TextureDlg"));
    setWindowTitle(QStringLiteral("Texture Dialog"));
    setAccessibleName(windowTitle());
    setFixedSize(ClientWidth, ClientHeight);

    auto* objectLabel = new QLabel(QStringLiteral("&Object:"));
    listBox1_ = new QListWidget;
    listBox1_->setObjectName(QStringLiteral("ListBox1"));
    listBox1_->setAccessibleName(QStringLiteral("Object"));
    listBox1_->setSelectionMode(QAbstractItemView::SingleSelection);
    objectLabel->setBuddy(listBox1_);

    auto* layerLabel = new QLabel(QStringLiteral("&Layer:"));
    auto* layers = new QWidget;
    layers->setObjectName(QStringLiteral("LayerButtons"));
    auto* grid = new QGridLayout(layers);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    // The tag says which layer a button stands for, row and col only where it sits. The order of
    // the cells is the order in which the buttons are made.
    struct Cell {
        int tag, row, col, colSpan;
    };
    // As in the window: top above front; left, front, right, back in a row; bottom below.
    constexpr std::array<Cell, 7> cells{{
        {5, 0, 1, 1},
        {4, 1, 0, 1},
        {0, 1, 1, 1},
        {1, 1, 2, 1},
        {3, 1, 3, 1},
        {2, 2, 1, 1},
        {ShadowTag, 2, 2, 2},
    }};
    QPushButton* firstButton = nullptr;
    for (const Cell& cell : cells) {
        const auto index = static_cast<std::size_t>(cell.tag);
        const bool shadow = cell.tag == ShadowTag;
        auto* button = new QPushButton(shadow ? QStringLiteral("Shadow") : QString::number(cell.tag));
        button->setObjectName(shadow ? QStringLiteral("BtShadow") : QStringLiteral("SideBtn%1").arg(cell.tag));
        button->setProperty("tag", cell.tag);
        // With auto-default on, a layer button that has the focus would become the default in
        // place of OK.
        button->setAutoDefault(false);
        // The name is looked up only when the tag is 0 to 5; for the shadow button the index 6
        // would be outside SideNames.
        const QString name = shadow ? QStringLiteral("Shadow layer") : QString::fromLatin1(SideNames[index]);
        button->setToolTip(name);
        button->setAccessibleName(name);
        button->setMinimumWidth(10);
        auto* rect = new QFrame;
        rect->setObjectName(shadow ? QStringLiteral("BtShadowR") : QStringLiteral("SideBtR%1").arg(cell.tag));
        // 0x446495ED: cornflower blue at a quarter opacity, outlined in full cornflower blue.
        rect->setStyleSheet(
            QStringLiteral("QFrame { background-color: rgba(100, 149, 237, 68); border: 2px solid rgb(100, 149, 237); }"));
        rect->hide();
        rects_[index] = rect;
        grid->addWidget(new THighlightCell(button, rect, 10), cell.row, cell.col, 1, cell.colSpan);
        // The tag is copied into the handler, because cell refers to an array that is gone once
        // the constructor returns.
        connect(button, &QPushButton::clicked, this, [this, tag = cell.tag] {
            CrLayer = tag;
            SideBtnXUpdate();
        });
        if (!firstButton)
            firstButton = button;
    }
    // The first cell has tag 5, so Alt+L puts the focus on the "Top" button.
    layerLabel->setBuddy(firstButton);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setObjectName(QStringLiteral("BtOK"));
    // Set by hand, since the text of a standard button otherwise follows the platform and the
    // translation.
    ok->setText(QStringLiteral("OK"));
    ok->setAccessibleName(QStringLiteral("OK"));
    ok->setDefault(true); // Enter
    QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel);
    cancel->setObjectName(QStringLiteral("BtCancel"));
    cancel->setText(QStringLiteral("Cancel"));
    cancel->setAccessibleName(QStringLiteral("Cancel"));
    // Never the default: focus passing over it (as it does when the dialog hides after an OK
    // by mouse) would otherwise make Enter cancel the next time.
    cancel->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* left = new QVBoxLayout;
    left->addWidget(objectLabel);
    left->addWidget(listBox1_, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(layerLabel);
    right->addWidget(layers);
    right->addStretch(1);
    auto* columns = new QHBoxLayout;
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(columns, 1);
    outer->addWidget(buttons);
}

bool TTextureDlg::Execute(const TOBJStates& cs, std::int32_t& objNum, std::int32_t& layer)
{
    // The dialog may have been run before, so the lines of the last call go first.
    listBox1_->clear();
    for (const TOBJState& object : cs.CS)
        listBox1_->addItem(QString::fromStdString(object.name));
    // A row outside the list, such as -1 or any row of an empty list, ends with nothing selected.
    listBox1_->setCurrentRow(objNum);
    if (objNum < 0 || objNum >= listBox1_->count())
        listBox1_->clearSelection();
    // A preset outside 0 to 6 marks no button, and OK returns it unchanged unless a layer is
    // clicked.
    CrLayer = layer;
    SideBtnXUpdate();
    listBox1_->setFocus();
    if (exec() != QDialog::Accepted)
        return false;
    // Asks for the selection and not for the current row: a list can have a current row while
    // nothing is selected, and that must give -1.
    const QList<QListWidgetItem*> selected = listBox1_->selectedItems();
    objNum = selected.isEmpty() ? -1 : listBox1_->row(selected.front());
    layer = CrLayer;
    return true;
}

// Compares as signed numbers, so a negative CrLayer matches no tag and hides all seven. With
// CrLayer 2 only rects_[2] is visible, whichever was shown before.
void TTextureDlg::SideBtnXUpdate()
{
    for (std::size_t tag = 0; tag < rects_.size(); ++tag)
        rects_[tag]->setVisible(static_cast<std::int32_t>(tag) == CrLayer);
}

} // namespace velura::ui
