// Warning and error boxes, as the readers and commands report to the user. The window shows
// them as message boxes; the command line prints them; the tests record them.
#pragma once

#include <string>

namespace velura {

class IMessageSink {
public:
    virtual ~IMessageSink() = default;
    virtual void ShowWarning(const std::string& text) = 0;
    virtual void ShowError(const std::string& text) = 0;
};

// Drops every message, for callers that have nobody to tell.
class NullMessageSink final : public IMessageSink {
public:
    void ShowWarning(const std::string&) override {}
    void ShowError(const std::string&) override {}
};

} // namespace velura
