// "InitQBLFunctions": every builtin family's registrar in its fixed order, run
// by the pre-scan of each load so that each subsystem plugs its script
// functions into the registry. It stands here, above every subsystem whose
// registrar it calls.
#pragma once

void InitQBLFunctions();
// The interaction family: splash, message, question, input and file dialogs,
// the high-score table, the keyboard, mouse and joystick builtins and the
// legacy stubs, in their registration order.
void Interaction_RegisterFunctions();
