// The compact form layout.
#include "ui/widgets/compact_form.h"

#include <QFormLayout>

namespace velura::ui {

QFormLayout* MakeCompactForm(QWidget* owner)
{
    // With an owner the layout installs itself there, so the owner must not have one yet; with
    // null the caller must place it.
    auto* form = new QFormLayout(owner);
    form->setContentsMargins(4, 2, 4, 2);
    form->setVerticalSpacing(2);
    form->setHorizontalSpacing(4);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return form;
}

} // namespace velura::ui
