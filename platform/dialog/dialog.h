// Modal message boxes: an SDL message box when a display is there, standard
// error otherwise.
#pragma once

// Shows a topmost modal message; returns once it is closed.
void Dialog_ShowMessage(const char* title, const char* text);
