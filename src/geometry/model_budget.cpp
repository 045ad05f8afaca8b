// Memory estimates of model reads and the name cap.
#include "geometry/model_budget.h"

#include "platform/memory.h"

#include <cstdio>
#include <utility>

namespace velura {

namespace {

// The need and the budget as a message says them: rounded as DescribeBytes rounds, unless
// that makes them read the same ("2.1 GB, more than the 2.1 GB"), then in whole megabytes,
// kilobytes or bytes, whichever first tells them apart.
std::pair<std::string, std::string> DescribePair(std::uint64_t need, std::uint64_t budget)
{
    std::string a = DescribeBytes(need), b = DescribeBytes(budget);
    const std::pair<double, const char*> units[] = {{1e6, "MB"}, {1e3, "KB"}, {1, "bytes"}};
    for (const auto& [unit, name] : units) {
        if (a != b)
            break;
        char x[40], y[40];
        std::snprintf(x, sizeof x, "%.0f %s", static_cast<double>(need) / unit, name);
        std::snprintf(y, sizeof y, "%.0f %s", static_cast<double>(budget) / unit, name);
        a = x;
        b = y;
    }
    return {a, b};
}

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
    const auto [need, allowed] = DescribePair(needBytes, budget);
    return Subject(file) + std::string(what) + " needs " + need + " of memory, more than the " + allowed
           + " it may use (the setting MemoryBudgetMB in Setup.ini raises the limit).";
}

std::optional<std::string> RefuseFileOverBudget(const std::filesystem::path& file)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error))
        return std::nullopt;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error)
        return std::nullopt;
    return RefuseOverBudget(file.string(), "reading this file", size);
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
