#include "runner/services/os_builtins.h"

namespace {
constexpr int kOsLinux = 6;
}  // namespace

int Platform_GetOSType() { return kOsLinux; }
