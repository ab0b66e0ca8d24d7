// The operating-system, display and device builtins with the os_* constants.
#pragma once

#include <cstdint>
#include <string>

// The platform index that os_type reports (os_windows).
int Platform_GetOSType();

// The room position of pointer device 0 to 9, filled by whoever maps the
// window through the views; until then the window position.
struct OsHooks {
    int (*mouseRoomX)(int device) = nullptr;
    int (*mouseRoomY)(int device) = nullptr;
};
OsHooks& OS_Hooks();

// The Windows primary language id a locale name stands for ("da_DK.UTF-8"
// gives 0x06); 0 when its language has none.
uint32_t OS_LanguageIdForLocale(const char* locale);
// The code of the first table entry with that id; "--" when none has it.
const char* OS_LanguageCode(uint32_t primaryId);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" of a 16-byte identifier.
std::string OS_FormatGuid(const uint8_t guid[16]);
// A window position in GUI units along one axis: edge is where the
// application surface starts, guiExtent -1 when no GUI size is set.
double OS_WindowToGui(int raw, int edge, int clientExtent, int guiExtent);

void OS_RegisterConstants();
void OS_RegisterFunctions();
