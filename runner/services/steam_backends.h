// The back ends of the store builtins, one per builtin, each owned by the
// part of the glue that answers it. They run only while the glue is started.
#pragma once

#include <cstdint>

struct RValue;

using SteamBackEnd = void (*)(RValue* result, int argc, RValue* args);

#define STEAM_BUILTIN(name, count, notStarted, backEnd) void backEnd(RValue* result, int argc, RValue* args);
#include "runner/services/steam_builtins.def"
#undef STEAM_BUILTIN

// Results of the kinds the builtins give.
void Steam_SetInt64(RValue* result, int64_t value);
void Steam_SetBool(RValue* result, bool value);
