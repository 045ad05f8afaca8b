// Memory estimates of model reads and the name cap.
#include "geometry/model_budget.h"

#include "platform/memory.h"

namespace velura {

namespace {

std::string Subject(std::string_view file)
{
    return file.empty() ? std::string() : std::string(file) + ": ";
}

} // namespace

std::optional<std::string> RefuseOverBudget(std::string_view file, std::string_view what, std::uint64_t needBytes)
{
    const std::uint64_t budget = MemoryBudgetBytes();
    if (needBytes <= budget)
        return std::nullopt;
    return Subject(file) + std::string(what) + " needs " + DescribeBytes(needBytes) + " of memory, more than the "
           + DescribeBytes(budget) + " it may use (the setting MemoryBudgetMB in Setup.ini raises the limit).";
}

std::string_view CapName(std::string_view name) noexcept
{
    if (name.size() <= MaxNameBytes)
        return name;
    std::size_t end = MaxNameBytes;
    // Back off continuation bytes (at most three) so the cut falls before a sequence.
    for (int i = 0; i < 3 && end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80; ++i)
        --end;
    return name.substr(0, end);
}

std::string NamesCutWarning(std::string_view file, std::size_t names)
{
    return Subject(file) + std::to_string(names) + (names == 1 ? " name longer than 64 KB was" : " names longer than 64 KB were")
           + " cut to 64 KB.";
}

} // namespace velura
