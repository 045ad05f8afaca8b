// The spin boxes, check boxes, radio buttons and combo boxes of the main window that show a
// setting, as one table: object name, caption, setting, range, step, decimals. The same
// table makes the controls, shows the settings in them, writes the settings back on change,
// and re-reads what was typed but not committed (Enter, and before a bake).
#pragma once

#include "app/settings.h"

#include <QObject>

#include <cstdint>
#include <span>
#include <variant>
#include <vector>

class QFormLayout;
class QLabel;
class QWidget;

namespace velura {
class Workspace;
}

namespace velura::ui {

enum class TControlKind : std::uint8_t { Decimal, Integer, Combo, Check, Radio };

// Controls of one group are read together; a change of a rotation box turns the model.
enum class TControlGroup : std::uint8_t { Rotation, Shade, BakeType, Preview };

struct TControlBinding {
    const char* objectName;
    // The label beside the control, or the text of a check box or radio button.
    const char* caption;
    TControlKind kind;
    TControlGroup group;
    std::variant<double Settings::*, std::int32_t Settings::*, bool Settings::*> setting;
    double min = 0, max = 0, step = 0;
    int decimals = 0;
    // The value that a typed text which is no number stands for.
    double notANumber = 0;
    // The box shows minus the setting.
    bool negated = false;
    // A radio button's value of its setting.
    int tag = 0;
    std::span<const char* const> items = {};
    // Enter re-reads every box of the group, not only this one.
    bool enterReadsGroup = false;
    // false: the setting is taken from the control only when the window closes.
    bool writesOnChange = true;
};

std::span<const TControlBinding> ControlBindings();
// The caption without its colon: the control's accessible name.
QString AccessibleCaption(const TControlBinding& binding);

class TControlBindings final : public QObject {
public:
    explicit TControlBindings(Workspace& ws, QObject* parent = nullptr);

    // Makes the control of that name from its table row; the caller places it.
    QWidget* Make(const char* objectName);
    QWidget* Control(const char* objectName) const;
    // A label with the caption of that row.
    static QLabel* MakeCaption(const char* objectName);
    // Every control of the group with its caption, as rows of the form, in table order.
    void AddRows(QFormLayout& form, TControlGroup group);
    // Every made control shows its setting; no change handler writes back.
    void ShowSettings();
    // From now on a change of a control writes its setting.
    void Connect();
    // Takes what was typed but not committed into every box of the group.
    void ReadTyped(TControlGroup group);
    // After the window's end nothing is read any more.
    void Stop() { stopped_ = true; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TMade {
        const TControlBinding* binding;
        QWidget* widget;
    };
    void Write(const TMade& made);
    void ReadTypedBox(const TMade& made);
    void AfterChange(TControlGroup group);
    const TMade* Find(const QObject* widget) const;

    Workspace& ws_;
    std::vector<TMade> made_;
    bool stopped_ = false;
};

} // namespace velura::ui
