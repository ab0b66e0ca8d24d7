// The operating-system, display and device builtins with the os_* constants.
#pragma once

// The platform index that os_type reports (os_linux).
int Platform_GetOSType();
