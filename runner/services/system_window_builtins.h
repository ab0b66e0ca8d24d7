// The main window's handle, device and title, the text clipboard and the
// process priority, as scripts see them.
#pragma once

struct RValue;
class CInstance;

// Whether the main window has the keyboard focus.
bool Window_HasFocus();

// The nice value a set_program_priority level asks for: -3 idle, -2 lowest,
// -1 below normal, 0 (and every level not listed) normal, 1 above normal,
// 2 highest, 3 time critical.
int Priority_NiceForLevel(int level);
// Test seam: what applies a nice value (null restores the system's); it
// answers the value the thread now has.
using PriorityApplier = bool (*)(int nice, int* applied);
void Priority_SetApplier(PriorityApplier applier);

// The opaque values window_handle and window_device give (0 when there is none).
enum : int { kWindowHandleToken = 1, kWindowDeviceToken = 2 };

void F_SetProgramPriority(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_SetApplicationTitle(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ClipboardHasText(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ClipboardGetText(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ClipboardSetText(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_WindowHandle(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_WindowDevice(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
