// Number values of every kind, and the message of a runtime error, for the
// tests of the getters and operators.
#pragma once

#include <cstdint>
#include <string>

#include "runner/core/console.h"
#include "runner/core/error_report.h"
#include "runner/core/launch_options.h"
#include "runner/core/run_state.h"
#include "runner/core/value.h"
#include "runner/run/entry.h"

namespace valuetest {

inline RValue Int32(int32_t i) {
    RValue v{};
    v.kind = VALUE_INT32;
    v.v32 = i;
    return v;
}
inline RValue Int64(int64_t i) {
    RValue v{};
    v.kind = VALUE_INT64;
    v.v64 = i;
    return v;
}
inline RValue Bool(double d) {
    RValue v{};
    v.kind = VALUE_BOOL;
    v.val = d;
    return v;
}

// Runs code that may raise a runtime error and returns the error's message
// ("" when none): the run is made a chained one so that the error returns
// instead of ending the test program.
template <typename F>
std::string RuntimeErrorOf(F&& code) {
    const LaunchSettings savedLaunch = g_Launch;
    const bool savedChained = g_Chain.chained;
    g_Launch.headless = true;
    Runner_InstallHooks();
    g_Chain.chained = true;
    Console_SetHeadless(true);
    ErrorReport_ClearAbortReported();
    ErrorReport_SetOccurred(false);
    code();
    std::string message;
    if (ErrorReport_Occurred() && ErrorReport_LastError() && ErrorReport_LastError()->m_thing) {
        const std::string report = ErrorReport_LastError()->m_thing;
        const size_t from = report.find(":\n\n\n");
        const size_t to = report.find("\n" + std::string(92, '#'), from);
        if (from != std::string::npos && to != std::string::npos) message = report.substr(from + 4, to - from - 4);
    }
    ErrorReport_ClearAbortReported();
    ErrorReport_SetOccurred(false);
    Console_SetHeadless(false);
    g_Chain.chained = savedChained;
    g_Launch = savedLaunch;
    g_RoomRequest = -1;
    return message;
}

}  // namespace valuetest
