// Modal message boxes: an SDL message box when a display is there, standard
// error otherwise.
#pragma once

// Shows a topmost modal message; returns once it is closed.
void Dialog_ShowMessage(const char* title, const char* text);

// The error dialog: the text with "Abort" (when allowed) and "Ignore" buttons.
// Returns 1 when the user chose to abort, 0 otherwise; without a display the
// text goes to standard error and the answer is 0.
int Dialog_ShowError(const char* title, const char* text, bool abortAllowed);
