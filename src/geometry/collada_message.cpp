/*
 * Collects the lines of a failed read, joined by line ends and capped in number, and wraps them
 * into the warning.
 */
#include "geometry/collada_message.h"

namespace velura::collada_detail {

void MessageText::Add(std::string_view line)
{
    if (lines_ == MaxMessageLines) {
        full_ = true;
        return;
    }
    if (lines_ > 0)
        text_ += LineEnd;
    text_ += line;
    ++lines_;
}

void MessageText::AddError(std::string_view what)
{
    text_ += LineEnd;
    text_ += "XML Read Error: ";
    text_ += what;
    ++lines_;
}

void MessageText::Clear()
{
    text_.clear();
    lines_ = 0;
    full_ = false;
}

std::string ColladaReadWarning(const MessageText& message)
{
    return "Collada Read Error: " + message.Text() + std::string(LineEnd) + "Please translate it to \".obj\" file.";
}

} // namespace velura::collada_detail
