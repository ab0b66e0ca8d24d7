/*
 * Supplies the platform variables scripts read, with a getter per variable that computes its value
 * anew at each read.
 */
#include "runner/services/os_variables.h"

#include "platform/os/system_info.h"
#include "runner/core/value.h"
#include "runner/core/variables.h"
#include "runner/graphics/window.h"
#include "runner/services/os_builtins.h"

namespace {

constexpr double kNotABrowser = -1;

// Makes a getter that stores the expression as a real and returns true. The expression is
// evaluated inside the getter, so browser_width follows a resized window.
#define QB_OS_GET(Name, expr)                                   \
    bool GV_##Name(CInstance*, int32_t, RValue* result) {       \
        RValue_SetReal(result, static_cast<double>(expr));      \
        return true;                                            \
    }
QB_OS_GET(OsType, Platform_GetOSType())
QB_OS_GET(OsDevice, -1)
QB_OS_GET(OsVersion, Platform_OSVersion())
QB_OS_GET(OsBrowser, kNotABrowser)
QB_OS_GET(BrowserWidth, GR_Window_GetClientWidth())
QB_OS_GET(BrowserHeight, GR_Window_GetClientHeight())
#undef QB_OS_GET

}  // namespace

// The null in the setter's place leaves these variables without a way to be written.
void OS_RegisterVariables() {
    Variable_BuiltIn_Add("os_type", GV_OsType, nullptr);
    Variable_BuiltIn_Add("os_device", GV_OsDevice, nullptr);
    Variable_BuiltIn_Add("os_version", GV_OsVersion, nullptr);
    Variable_BuiltIn_Add("os_browser", GV_OsBrowser, nullptr);
    Variable_BuiltIn_Add("browser_width", GV_BrowserWidth, nullptr);
    Variable_BuiltIn_Add("browser_height", GV_BrowserHeight, nullptr);
}
