// The platform-services registrar: the locks the services keep, then every
// builtin of the family.
#include "runner/services/digest_builtins.h"
#include "runner/services/os_builtins.h"
#include "runner/services/platform_events.h"
#include "runner/services/platform_services.h"
#include "runner/services/system_window_builtins.h"
#include "runner/services/url_open.h"

void Zolt_RegisterFunctions() {
    Zolt_CreateCallbackLock();
    Url_RegisterFunctions();
    Digest_RegisterFunctions();
    SystemWindow_RegisterFunctions();
    OS_RegisterFunctions();
}
