// The reason a command could not be done, in words for the user, from the exception that
// stopped it: "out of memory" for an exhausted allocator, the library's own text otherwise.
#pragma once

#include <exception>
#include <string>

namespace velura {

std::string FailureReason(const std::exception_ptr& failure);
// The exception being handled (call it inside a catch block).
std::string CurrentFailureReason();

} // namespace velura
