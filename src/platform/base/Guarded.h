// The edge of the event loop: a callback of the toolkit or the main queue that throws ends here with one log
// line, and the program keeps running.
#pragma once

#include <exception>
#include <string>
#include <type_traits>

#include "platform/base/Log.h"

namespace lumetto {

// Runs the function; on an exception logs "<where>: <reason>" and returns a value-initialised result.
template <class Function>
auto guarded(const char* where, Function&& function) -> decltype(function()) {
    using Result = decltype(function());
    try {
        return function();
    } catch (const std::exception& error) {
        logLine(std::string(where) + ": " + error.what());
    } catch (...) {
        logLine(std::string(where) + ": unknown error");
    }
    if constexpr (!std::is_void_v<Result>) return Result{};
}

}  // namespace lumetto
