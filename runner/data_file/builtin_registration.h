// "InitQBLFunctions": every builtin family's registrar in its fixed order, run
// by the pre-scan of each load so that each subsystem plugs its script
// functions into the registry. It stands here, above every subsystem whose
// registrar it calls.
#pragma once

void InitQBLFunctions();
// The event and input builtins; the rest of the family is not built yet.
void Interaction_RegisterFunctions();
