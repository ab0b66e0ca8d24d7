// The runtime error path.
#pragma once

// The flag that marks an abort as already reported; cleared when returning to a launching game.
void ErrorReport_ClearAbortReported();

// Reports a runtime error of script execution (printf-style). It may return
// when the run goes on; callers then carry on with a neutral result.
void Error_Runtime(const char* format, ...) __attribute__((format(printf, 1, 2)));
