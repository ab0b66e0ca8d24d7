#include "runner/run/error_report.h"

namespace {
bool g_abortReported = false;
}

void ErrorReport_ClearAbortReported() { g_abortReported = false; }
