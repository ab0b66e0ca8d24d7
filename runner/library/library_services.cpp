#include "runner/library/library_services.h"

#include "runner/core/console.h"
#include "runner/library/file_builtins.h"
#include "runner/library/ini_builtins.h"
#include "runner/library/json.h"

void File_CloseAll() {
    File_CloseAllFiles();
    // An INI left open holds the game's settings: its changes must not be lost.
    Ini_CloseOpen();
    Async_ForgetAll();
}
void File_RegisterFunctions() {
    File_RegisterFileBuiltins();
    Ini_RegisterFunctions();
    Http_RegisterFunctions();
    Json_RegisterFunctions();
    Csv_RegisterFunctions();
}
