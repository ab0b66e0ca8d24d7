// The runtime error path.
#pragma once

// The flag that marks an abort as already reported; cleared when returning to a launching game.
void ErrorReport_ClearAbortReported();
