// Runs a parallel stage on one thread and on every core, for the tests that hold it to the
// same bytes both ways: the banded and chunked loops must not depend on how oneTBB splits
// them.
#pragma once

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <optional>
#include <type_traits>
#include <utility>

namespace velura::test {

enum class ThreadMode { One, All };
inline constexpr ThreadMode ThreadModes[] = {ThreadMode::One, ThreadMode::All};

inline const char* ThreadModeName(ThreadMode mode)
{
    return mode == ThreadMode::One ? "one thread" : "all threads";
}

// fn() with oneTBB limited to one thread (One) or left as it is (All); returns what fn does.
template <class Fn>
decltype(auto) RunWithThreads(ThreadMode mode, Fn&& fn)
{
    std::optional<tbb::global_control> limit;
    if (mode == ThreadMode::One)
        limit.emplace(tbb::global_control::max_allowed_parallelism, 1);
    return std::forward<Fn>(fn)();
}

// fn() under each mode, one thread first, inside a SCOPED_TRACE naming the mode: for a
// body that checks its own result against an oracle.
template <class Fn>
void ForEachThreadMode(Fn&& fn)
{
    for (ThreadMode mode : ThreadModes) {
        SCOPED_TRACE(ThreadModeName(mode));
        RunWithThreads(mode, fn);
    }
}

template <class R>
struct ThreadResults {
    R one, all;
};

// What fn() gives on one thread and on all: auto [one, all] = OnOneThreadAndAll(...).
template <class Fn>
auto OnOneThreadAndAll(Fn&& fn) -> ThreadResults<std::decay_t<decltype(fn())>>
{
    auto one = RunWithThreads(ThreadMode::One, fn);
    auto all = RunWithThreads(ThreadMode::All, fn);
    return {std::move(one), std::move(all)};
}

} // namespace velura::test
