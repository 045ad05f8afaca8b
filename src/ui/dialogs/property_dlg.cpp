// The Property dialog.
#include "ui/dialogs/property_dlg.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>

namespace velura::ui {

namespace {

// Lets the user edit a UV scale and offset in four number boxes and returns the outcome. The
// constructor builds the boxes from the Rows table; Execute presets them from the first object,
// runs the dialog modally and reads them back into a new profile. The boxes live as long as the
// dialog, so Execute can be called again. The model is only read, and applying the result is left
// to the caller.
constexpr int ClientWidth = 208;
constexpr int ClientHeight = 156;

// The value is what a box holds until Execute presets it.
struct TBoxRow {
    const char* objectName;
    const char* label;
    const char* mnemonicLabel; // the label with its access key
    double min, max, value;
};

// The order matters: rows 0 to 3 become spinBox1_ to spinBox4_, which Execute uses as ScaleX,
// ScaleY, OffsetX and OffsetY. The access keys H, V, Z and T differ, so each leads to one box.
constexpr std::array<TBoxRow, 4> Rows{{
    {"SpinBox1", "Horizontal Scale: ", "&Horizontal Scale: ", 0.1, 32, 1},
    {"SpinBox2", "Vertical Scale:", "&Vertical Scale:", 0.1, 32, 1},
    {"SpinBox3", "Horizontal Offset:", "Hori&zontal Offset:", -1, 1, 0},
    {"SpinBox4", "Vertical Offset:", "Ver&tical Offset:", -1, 1, 0},
}};

} // namespace

TPropertyDlg::TPropertyDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PropertyDlg"));
    setWindowTitle(QStringLiteral("Property"));
    setAccessibleName(windowTitle());
    setFixedSize(ClientWidth, ClientHeight);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 6);
    outer->setSpacing(4);
    auto* form = new QFormLayout;
    form->setContentsMargins(0, 0, 0, 0);
    form->setVerticalSpacing(2);
    std::array<QDoubleSpinBox*, 4> boxes{};
    for (std::size_t i = 0; i < Rows.size(); ++i) {
        const TBoxRow& row = Rows[i];
        auto* box = new QDoubleSpinBox;
        box->setObjectName(QString::fromLatin1(row.objectName));
        box->setAccessibleName(QString::fromLatin1(row.label).trimmed());
        box->setDecimals(4);
        box->setSingleStep(0.1);
        // The range comes before the value, because setValue clamps to the range in force.
        box->setRange(row.min, row.max);
        box->setValue(row.value);
        auto* label = new QLabel(QString::fromLatin1(row.mnemonicLabel));
        // The access key of a label works only through its buddy: Alt+Z moves the focus to the
        // third box.
        label->setBuddy(box);
        form->addRow(label, box);
        boxes[i] = box;
    }
    spinBox1_ = boxes[0];
    spinBox2_ = boxes[1];
    spinBox3_ = boxes[2];
    spinBox4_ = boxes[3];
    outer->addLayout(form);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setObjectName(QStringLiteral("BtOK"));
    ok->setText(QStringLiteral("OK"));
    ok->setAccessibleName(QStringLiteral("OK"));
    ok->setDefault(true);
    QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel);
    cancel->setObjectName(QStringLiteral("BtCancel"));
    cancel->setText(QStringLiteral("Cancel"));
    cancel->setAccessibleName(QStringLiteral("Cancel"));
    // Never the default: focus passing over it (as it does when the dialog hides after an OK
    // by mouse) would otherwise make Enter cancel the next time.
    cancel->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    outer->addWidget(buttons);
}

std::optional<TUVProf> TPropertyDlg::Execute(const TOBJStates& cs)
{
    // front() on an empty list is undefined, so this test has to come before it.
    if (cs.CS.empty())
        return std::nullopt;
    const TUVProf& first = cs.CS.front().UVProf;
    // A ScaleX of 50 shows as 32, the top of the range, and OK then returns 32.
    spinBox1_->setValue(first.ScaleX);
    spinBox2_->setValue(first.ScaleY);
    spinBox3_->setValue(first.OffsetX);
    spinBox4_->setValue(first.OffsetY);
    // The focus may still be where the last run left it; with the first box selected, typing
    // replaces its value at once.
    spinBox1_->setFocus();
    spinBox1_->selectAll();
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    // Text typed but not yet committed counts: OK by Enter comes before the box commits.
    for (QDoubleSpinBox* box : {spinBox1_, spinBox2_, spinBox3_, spinBox4_})
        box->interpretText();
    TUVProf chosen;
    chosen.ScaleX = spinBox1_->value();
    chosen.ScaleY = spinBox2_->value();
    chosen.OffsetX = spinBox3_->value();
    chosen.OffsetY = spinBox4_->value();
    return chosen;
}

} // namespace velura::ui
