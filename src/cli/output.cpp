// Bytes onto standard output and standard error.
#include "cli/output.h"

#include "cli/arguments.h"

namespace velura::cli {

Output& Output::operator<<(std::string_view bytes)
{
    std::fwrite(bytes.data(), 1, bytes.size(), file_);
    return *this;
}

Output& Output::operator<<(const QString& text) { return *this << ArgumentBytes(text); }

} // namespace velura::cli
