// The Aging Metal dialog: three columns of two boxes, OK, Cancel and Default.
#include "ui/dialogs/sumi_dlg.h"

#include "app/settings.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velura::ui {

namespace {

// Fills six number boxes from Settings, lets the user edit them, and writes them back only after
// OK. The Boxes table drives all of it: the constructor builds the widgets from it, BtnDefClick
// takes its defaults, and Execute reads and writes Settings through its member pointers. Entry i
// of the table and boxes_[i] are the same box, so the two must keep one order. The dialog can be
// run again and again, because Execute refills every box first.
constexpr int ClientWidth = 642;
constexpr int ClientHeight = 120;

struct TBox {
    const char* objectName;
    const char* label;
    const char* mnemonicLabel;
    // A pointer to member, so one loop can read and write a different float of Settings for each
    // box.
    float Settings::*setting;
    double min, max, step;
    int decimals;
    double byDefault;
    // Counts label and box pairs, not cells of the grid: column 2 puts its label in grid column 4
    // and its box in 5.
    int column, row;
};

// In the order of the boxes' names.
constexpr std::array<TBox, 6> Boxes{{
    {"SpinBox1", "Line Thickness", "&Line Thickness", &Settings::SumiLine, 1, 10, 1, 0, 1.0, 0, 0},
    {"SpinBox2", "Shadow Area", "Shadow &Area", &Settings::SumiArea, 0, 1, 0.05, 2, 0.5, 1, 0},
    {"SpinBox3", "Shadow Strength", "Shadow &Strength", &Settings::SumiStrength, 0, 1, 0.05, 2, 0.5, 1, 1},
    {"SpinBox4", "Edge Threshold", "&Edge Threshold", &Settings::SumiEdge, 0, 1, 0.05, 2, 0.75, 0, 1},
    {"SpinBox5", "White Scale", "&White Scale", &Settings::SumiWhite, 0, 1, 0.05, 2, 1.0, 2, 0},
    {"SpinBox6", "Black Scale", "&Black Scale", &Settings::SumiBlack, 0, 1, 0.05, 2, 0.8, 2, 1},
}};

// The button has no parent yet; it gets one when the layout holding it joins the dialog's layout.
QPushButton* Button(const char* objectName, const char* text, const char* accessible)
{
    auto* button = new QPushButton(QString::fromLatin1(text));
    button->setObjectName(QString::fromLatin1(objectName));
    button->setAccessibleName(QString::fromLatin1(accessible));
    return button;
}

} // namespace

TSumiDlg::TSumiDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SumiDlg"));
    setWindowTitle(QStringLiteral("Aging Metal"));
    setAccessibleName(windowTitle());
    setFixedSize(ClientWidth, ClientHeight);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    for (std::size_t i = 0; i < Boxes.size(); ++i) {
        const TBox& b = Boxes[i];
        auto* box = new QDoubleSpinBox;
        box->setObjectName(QString::fromLatin1(b.objectName));
        box->setAccessibleName(QString::fromLatin1(b.label));
        // Decimals go before range and value, since the box rounds both to them, and the range
        // before the value, which is clamped to it.
        box->setDecimals(b.decimals);
        box->setRange(b.min, b.max);
        box->setSingleStep(b.step);
        box->setValue(b.byDefault);
        auto* label = new QLabel(QString::fromLatin1(b.mnemonicLabel));
        // Alt with the marked letter moves the focus to the box, so the six letters must differ
        // from each other.
        label->setBuddy(box);
        grid->addWidget(label, b.row, 2 * b.column);
        grid->addWidget(box, b.row, 2 * b.column + 1);
        boxes_[i] = box;
    }
    outer->addLayout(grid);

    auto* row = new QHBoxLayout;
    QPushButton* def = Button("BtnDef", "Default", "Default");
    QPushButton* ok = Button("BtOK", "OK", "OK");
    QPushButton* cancel = Button("BtCancel", "Cancel", "Cancel");
    // Enter is OK, whichever box has the focus.
    ok->setDefault(true);
    ok->setAutoDefault(true);
    // A dialog's buttons are auto-default unless told otherwise, and one with the focus would then
    // take Enter away from OK.
    def->setAutoDefault(false);
    cancel->setAutoDefault(false);
    row->addWidget(def);
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    outer->addLayout(row);
    connect(def, &QPushButton::clicked, this, &TSumiDlg::BtnDefClick);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TSumiDlg::BtnDefClick()
{
    for (std::size_t i = 0; i < Boxes.size(); ++i)
        boxes_[i]->setValue(Boxes[i].byDefault);
}

// A value is clamped and rounded as soon as it is shown, so OK can change a setting nobody
// touched: a line of 0 comes back as 1, and a strength of 0.333 as 0.33.
bool TSumiDlg::Execute(Settings& settings)
{
    for (std::size_t i = 0; i < Boxes.size(); ++i)
        boxes_[i]->setValue(static_cast<double>(settings.*Boxes[i].setting));
    boxes_[0]->setFocus();
    // The first number typed replaces the old line thickness instead of being added to it.
    boxes_[0]->selectAll();
    if (exec() != QDialog::Accepted)
        return false;
    for (std::size_t i = 0; i < Boxes.size(); ++i) {
        // Text typed but not yet committed counts: Enter comes before the box commits it.
        boxes_[i]->interpretText();
        settings.*Boxes[i].setting = static_cast<float>(boxes_[i]->value());
    }
    return true;
}

} // namespace velura::ui
