// The table of the setting controls and what it drives.
#include "ui/control_bindings.h"

#include "app/workspace.h"
#include "ui/box_text.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>

#include <array>
#include <cmath>
#include <stdexcept>
#include <string>

namespace velura::ui {

namespace {

// Drives the setting controls from one static table of rows. Make builds a widget from its row and
// records the pair in made_; ShowSettings copies the settings into the recorded widgets, Write
// copies a control back, and Connect ties the change signals to Write. Enter, caught by the event
// filter, and ReadTyped parse the raw text of the number boxes instead. Controls therefore have to
// be made before ShowSettings, Connect or ReadTyped can reach them, and a change in the rotation
// group ends in ApplyRotation.
constexpr std::array<const char*, 4> ShadingNames{"Flat", "Gouraud", "Phong", "Sumi"};
// The position of a name is the number the setting holds, since the combo's index is written as it
// is; reordering the names would change what a value selects.
constexpr std::array<const char*, 4> LightingNames{"Lambert", "Phong-Blinn", "Oren-Nayar", "Cook-Torrance"};

using K = TControlKind;
using G = TControlGroup;

// A decimal box of the shade group, from 0 to max.
TControlBinding Shade(const char* name, const char* caption, double Settings::*field, double max = 1)
{
    // The last true is enterReadsGroup: Enter in one shade box takes in the typed text of all
    // number boxes of the group.
    return {name, caption, K::Decimal, G::Shade, field, 0, max, 0.01, 2, 0, false, 0, {}, true};
}

TControlBinding ShadeInteger(const char* name, const char* caption, std::int32_t Settings::*field, int min)
{
    // An unreadable text stands for the lowest value of the box.
    return {name, caption, K::Integer, G::Shade, field, static_cast<double>(min), 100, 10, 0, static_cast<double>(min), false, 0, {}, true};
}

TControlBinding Rotation(const char* name, const char* caption, double Settings::*field, bool negated)
{
    // Here enterReadsGroup is false, so Enter reads only the box it was released in.
    return {name, caption, K::Decimal, G::Rotation, field, -180, 180, 1, 3, 0, negated, 0, {}, false};
}

const std::vector<TControlBinding>& Table()
{
    // Static, so that the rows keep their addresses: each TMade points to its row for as long as
    // the bindings live.
    static const std::vector<TControlBinding> table{
        Rotation("SbRotX", "X Rot:", &Settings::RotateX, false),
        // The Y box turns the other way than the setting, as the preview shows it.
        Rotation("SbRotY", "Y Rot:", &Settings::RotateY, true),
        Rotation("SbRotZ", "Z Rot:", &Settings::RotateZ, false),
        {"CbLensLight", "Lens Light", K::Check, G::Preview, &Settings::isLensLight, 0, 0, 0, 0, 0, false, 0, {}, false,
         false},
        {"RbBakeType0", "Sunrays", K::Radio, G::BakeType, &Settings::BakeType, 0, 0, 0, 0, 0, false, 0},
        {"RbBakeType1", "X-ray", K::Radio, G::BakeType, &Settings::BakeType, 0, 0, 0, 0, 0, false, 1},
        Shade("SbKa", "Ambient:", &Settings::Ka),
        Shade("SbKd", "Diffuse:", &Settings::Kd),
        Shade("SbKs", "Specular:", &Settings::Ks),
        // The exponent's box spans the setting's whole range: a stored exponent above 1 is
        // shown as it is and not cut down to 1 when the button re-reads the boxes.
        Shade("SbKp", "Sp. Exp:", &Settings::Kp, 50),
        {"CbShading", "Shading:", K::Combo, G::Shade, &Settings::ShadingType, 0, 0, 0, 0, 0, false, 0, ShadingNames},
        {"CbLighting", "Lighting:", K::Combo, G::Shade, &Settings::LightingType, 0, 0, 0, 0, 0, false, 0, LightingNames},
        ShadeInteger("SbShadow", "Shadow", &Settings::SelfShadow, 0),
        ShadeInteger("SbAORt", "AO Rate:", &Settings::AOValue, 0),
        ShadeInteger("SbAORd", "AO Rad:", &Settings::AOWidth, 1),
        ShadeInteger("SbAONm", "AO Num:", &Settings::AOParticle, 1),
    };
    return table;
}

// Compares the text of the names, not the pointers. An unknown name throws, so callers get a valid
// row without a check; Control, in contrast, returns null for a control that was not made.
const TControlBinding& Row(const char* objectName)
{
    for (const TControlBinding& binding : Table())
        if (std::string_view(binding.objectName) == objectName)
            return binding;
    throw std::out_of_range(std::string("no control binding ") + objectName);
}

bool IsEnterRelease(const QEvent* event)
{
    // The type is tested first because the cast to QKeyEvent is valid only for a key event.
    if (event->type() != QEvent::KeyRelease)
        return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Turns 0 into +0 so that a negated zero neither shows as "-0.000" nor is stored as "-0".
double Negated(double value) { return 0.0 - value; }

// Its own inverse, so it serves both directions: a RotateY of 30 shows as -30, and a box at -30 is
// stored as 30.
double Shown(const TControlBinding& binding, double value) { return binding.negated ? Negated(value) : value; }

} // namespace

std::span<const TControlBinding> ControlBindings() { return Table(); }

QString AccessibleCaption(const TControlBinding& binding)
{
    QString caption = QString::fromUtf8(binding.caption);
    // One colon at the end is cut: "Shading:" becomes "Shading", while "Shadow" stays as it is.
    if (caption.endsWith(QLatin1Char(':')))
        caption.chop(1);
    return caption;
}

TControlBindings::TControlBindings(Workspace& ws, QObject* parent) : QObject(parent), ws_(ws) {}

QWidget* TControlBindings::Make(const char* objectName)
{
    const TControlBinding& b = Row(objectName);
    QWidget* widget = nullptr;
    switch (b.kind) {
    case K::Decimal: {
        auto* box = new QDoubleSpinBox;
        box->setRange(b.min, b.max);
        box->setSingleStep(b.step);
        box->setDecimals(b.decimals);
        // A value counts once it is committed (Enter, focus change, arrows), not at every key.
        box->setKeyboardTracking(false);
        widget = box;
        break;
    }
    case K::Integer: {
        auto* box = new QSpinBox;
        // The row keeps range and step as doubles; the casts lose nothing because the rows of
        // integer boxes hold whole numbers.
        box->setRange(static_cast<int>(b.min), static_cast<int>(b.max));
        box->setSingleStep(static_cast<int>(b.step));
        box->setKeyboardTracking(false);
        widget = box;
        break;
    }
    case K::Combo: {
        auto* combo = new QComboBox;
        for (const char* item : b.items)
            combo->addItem(QString::fromUtf8(item));
        // The column is narrow; the open list shows the names whole.
        combo->view()->setMinimumWidth(combo->view()->sizeHintForColumn(0) + 8);
        widget = combo;
        break;
    }
    case K::Check: widget = new QCheckBox(QString::fromUtf8(b.caption)); break;
    case K::Radio: widget = new QRadioButton(QString::fromUtf8(b.caption)); break;
    }
    widget->setObjectName(QString::fromLatin1(b.objectName));
    widget->setAccessibleName(AccessibleCaption(b));
    widget->setProperty("tag", b.tag);
    // The filter sees the key events of the control before the control itself does.
    widget->installEventFilter(this);
    // made_ does not own the widget and never drops an entry, so the methods that walk it must not
    // run once a widget has been destroyed. Making the same name twice records two entries, of
    // which Control finds the first.
    made_.push_back({&b, widget});
    return widget;
}

QWidget* TControlBindings::Control(const char* objectName) const
{
    for (const TMade& made : made_)
        if (std::string_view(made.binding->objectName) == objectName)
            return made.widget;
    return nullptr;
}

QLabel* TControlBindings::MakeCaption(const char* objectName) { return new QLabel(QString::fromUtf8(Row(objectName).caption)); }

void TControlBindings::AddRows(QFormLayout& form, TControlGroup group)
{
    // Each matching row is made anew, so a control of the group that Make has already built would
    // exist twice.
    for (const TControlBinding& binding : Table())
        if (binding.group == group)
            form.addRow(MakeCaption(binding.objectName), Make(binding.objectName));
}

void TControlBindings::ShowSettings()
{
    const Settings& s = ws_.Settings;
    for (const TMade& made : made_) {
        const TControlBinding& b = *made.binding;
        // Without the block setValue would run the handler from Connect and store the rounded
        // value: a RotateX of 12.34567 shows as 12.346 and would be overwritten with that.
        const QSignalBlocker block(made.widget);
        switch (b.kind) {
        case K::Decimal:
            static_cast<QDoubleSpinBox*>(made.widget)->setValue(Shown(b, s.*std::get<double Settings::*>(b.setting)));
            break;
        case K::Integer: static_cast<QSpinBox*>(made.widget)->setValue(s.*std::get<std::int32_t Settings::*>(b.setting)); break;
        case K::Combo:
            static_cast<QComboBox*>(made.widget)->setCurrentIndex(s.*std::get<std::int32_t Settings::*>(b.setting));
            break;
        case K::Check: static_cast<QCheckBox*>(made.widget)->setChecked(s.*std::get<bool Settings::*>(b.setting)); break;
        case K::Radio:
            // A value that is no button's leaves them as they are.
            if (s.*std::get<std::int32_t Settings::*>(b.setting) == b.tag)
                static_cast<QRadioButton*>(made.widget)->setChecked(true);
            break;
        }
    }
}

void TControlBindings::Connect()
{
    // Covers only the controls made so far. Call it once, after the last Make: a second call would
    // connect every handler again and write each change twice.
    for (const TMade& made : made_) {
        if (!made.binding->writesOnChange)
            continue;
        // The pair is copied into the handler; a reference into made_ would dangle as soon as a
        // later Make lets the vector grow.
        const auto write = [this, made] {
            Write(made);
            AfterChange(made.binding->group);
        };
        switch (made.binding->kind) {
        case K::Decimal: connect(static_cast<QDoubleSpinBox*>(made.widget), &QDoubleSpinBox::valueChanged, this, write); break;
        case K::Integer: connect(static_cast<QSpinBox*>(made.widget), &QSpinBox::valueChanged, this, write); break;
        case K::Combo: connect(static_cast<QComboBox*>(made.widget), &QComboBox::currentIndexChanged, this, write); break;
        case K::Check: connect(static_cast<QCheckBox*>(made.widget), &QCheckBox::toggled, this, write); break;
        // clicked and not toggled: toggled also fires for the button being switched off, and Write
        // would then store the tag of that button.
        case K::Radio: connect(static_cast<QRadioButton*>(made.widget), &QRadioButton::clicked, this, write); break;
        }
    }
}

void TControlBindings::ReadTyped(TControlGroup group)
{
    bool any = false;
    for (const TMade& made : made_)
        if (made.binding->group == group && (made.binding->kind == K::Decimal || made.binding->kind == K::Integer)) {
            ReadTypedBox(made);
            any = true;
        }
    // Runs once after all boxes are read, so three rotation boxes turn the model one time and with
    // all their new angles.
    if (any)
        AfterChange(group);
}

bool TControlBindings::eventFilter(QObject* watched, QEvent* event)
{
    if (stopped_ || !IsEnterRelease(event))
        return false;
    const TMade* made = Find(watched);
    if (!made || (made->binding->kind != K::Decimal && made->binding->kind != K::Integer))
        return false;
    if (made->binding->enterReadsGroup) {
        ReadTyped(made->binding->group);
    } else {
        ReadTypedBox(*made);
        AfterChange(made->binding->group);
    }
    // The key is only watched, not consumed: every path returns false, so the control still
    // receives the event.
    return false;
}

void TControlBindings::Write(const TMade& made)
{
    const TControlBinding& b = *made.binding;
    Settings& s = ws_.Settings;
    // The kind of a row must match the type of its setting, here and in ShowSettings: double for
    // Decimal, bool for Check, std::int32_t for the others. Otherwise std::get throws
    // std::bad_variant_access.
    switch (b.kind) {
    case K::Decimal:
        s.*std::get<double Settings::*>(b.setting) = Shown(b, static_cast<QDoubleSpinBox*>(made.widget)->value());
        break;
    case K::Integer: s.*std::get<std::int32_t Settings::*>(b.setting) = static_cast<QSpinBox*>(made.widget)->value(); break;
    case K::Combo:
        s.*std::get<std::int32_t Settings::*>(b.setting) = static_cast<QComboBox*>(made.widget)->currentIndex();
        break;
    case K::Check: s.*std::get<bool Settings::*>(b.setting) = static_cast<QCheckBox*>(made.widget)->isChecked(); break;
    // Called for the button just clicked, so its own tag is the new value: RbBakeType1 stores 1.
    case K::Radio: s.*std::get<std::int32_t Settings::*>(b.setting) = b.tag; break;
    }
}

void TControlBindings::ReadTypedBox(const TMade& made)
{
    const TControlBinding& b = *made.binding;
    {
        // Keeps setValue from running the handler from Connect; the Write below stores the value
        // once, and AfterChange is left to the caller, which may have more boxes to read.
        const QSignalBlocker block(made.widget);
        if (b.kind == K::Decimal) {
            auto* box = static_cast<QDoubleSpinBox*>(made.widget);
            box->setValue(ParseDecimalText(box->text().toStdString()).value_or(b.notANumber));
        } else {
            auto* box = static_cast<QSpinBox*>(made.widget);
            // An empty SbAONm gives 1 through notANumber; a typed 0 is read as 0, and setValue
            // raises it to the box's minimum, 1.
            box->setValue(ParseIntegerText(box->text().toStdString()).value_or(static_cast<int>(b.notANumber)));
        }
    }
    // Write takes the value back from the box and not from the parser, so the setting gets it
    // clamped to the range and equal to what is shown.
    Write(made);
}

void TControlBindings::AfterChange(TControlGroup group)
{
    // Callers write the settings first, because ApplyRotation is given no angles. For the other
    // groups storing the setting is all that happens.
    if (group == G::Rotation)
        ws_.ApplyRotation();
}

// The result points into made_ and holds only until the next Make; null means the object is no
// control made here.
const TControlBindings::TMade* TControlBindings::Find(const QObject* widget) const
{
    for (const TMade& made : made_)
        if (made.widget == widget)
            return &made;
    return nullptr;
}

} // namespace velura::ui
