// Words for the exceptions that reach the edge of a command.
#include "app/failure_reason.h"

#include <new>
#include <stdexcept>
#include <system_error>

namespace velura {

std::string FailureReason(const std::exception_ptr& failure)
{
    if (!failure)
        return {};
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        // Its what() is the type's name, which says nothing to a user.
        return "out of memory";
    } catch (const std::length_error&) {
        return "out of memory (a size beyond what can be allocated)";
    } catch (const std::system_error& e) {
        // Thread creation: no memory for one more stack, or the limit of threads reached.
        if (e.code() == std::errc::resource_unavailable_try_again)
            return std::string("out of memory: no thread could be started (") + e.what() + ")";
        if (e.code() == std::errc::not_enough_memory)
            return std::string("out of memory (") + e.what() + ")";
        return e.what();
    } catch (const std::exception& e) {
        // The parallel loops' library names the call that could not make a thread.
        const std::string what = e.what();
        if (what.find("pthread_create") != std::string::npos)
            return "out of memory: no thread could be started (" + what + ")";
        return what;
    } catch (...) {
        return "an unknown error";
    }
}

std::string CurrentFailureReason() { return FailureReason(std::current_exception()); }

} // namespace velura
