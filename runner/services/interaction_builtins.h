// The interaction family's builtins other than the input tests, in the two
// runs the family's registrar places around the input builtins.
#pragma once

// splash_set_caption ... get_directory_alt (with the asynchronous dialogs).
void Interaction_RegisterDialogFunctions();
// browser_input_capture and the gpio builtins, which do nothing.
void Interaction_RegisterDeviceStubs();
