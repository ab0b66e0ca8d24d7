// The platform-services registrar and shut-down: the locks the services keep,
// the achievement cache, then every builtin of the family.
#include "runner/script_object/script_object.h"
#include "runner/services/achievements.h"
#include "runner/services/digest_builtins.h"
#include "runner/services/os_builtins.h"
#include "runner/services/other_platform_builtins.h"
#include "runner/services/platform_events.h"
#include "runner/services/platform_services.h"
#include "runner/services/system_window_builtins.h"
#include "runner/services/url_open.h"

void Zolt_RegisterFunctions() {
    Achievement_CreateCacheLock();
    Zolt_CreateCallbackLock();
    Achievement_LoadCache();
    Achievement_SetBackend(nullptr);  // achievements off: this platform has no service
    Achievement_RegisterFunctions();
    Url_RegisterFunctions();
    Digest_RegisterFunctions();
    OtherPlatform_RegisterFunctions();
    OS_RegisterFunctions();
    // The script-object runtime's operator builtins come last, in every run.
    JS_RegisterOperatorFunctions();
}

void Zolt_Shutdown() {
    Achievement_WriteCache();
    Achievement_ResetCache();
}
