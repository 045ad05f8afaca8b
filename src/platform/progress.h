// A progress indicator with a maximum and a current value, as the status-bar progress bar
// and the bake dialog show it. Long operations report through it and let the user interface
// breathe through ProcessEvents; the command line and the tests pass NullProgress.
#pragma once

namespace velura {

class IProgress {
public:
    virtual ~IProgress() = default;
    virtual void SetMax(int max) = 0;
    virtual void SetValue(int value) = 0;
    // Lets the user interface handle pending events so the indicator is drawn.
    virtual void ProcessEvents() = 0;
};

class NullProgress final : public IProgress {
public:
    void SetMax(int) override {}
    void SetValue(int) override {}
    void ProcessEvents() override {}
};

} // namespace velura
