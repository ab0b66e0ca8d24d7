/*
 * Formats a runtime error, cut to 1023 characters, writes it to the debug console and ends the
 * process with exit code 1.
 */
#include "runner/run/error_report.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "runner/core/console.h"

namespace {
bool g_abortReported = false;
}

void ErrorReport_ClearAbortReported() { g_abortReported = false; }

void Error_Runtime(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    dbg_csol->Output("%s\n", text);
    std::exit(1);
}
