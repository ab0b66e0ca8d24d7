#include "runner/library/library_services.h"

#include "runner/core/console.h"
#include "runner/library/file_builtins.h"
#include "runner/library/file_folder_builtins.h"
#include "runner/library/http_requests.h"
#include "runner/library/ini_builtins.h"
#include "runner/library/json.h"
#include "runner/library/shell.h"
#include "runner/library/unzip.h"

void File_CloseAll() {
    File_CloseAllFiles();
    // An INI left open holds the game's settings: its changes must not be lost.
    Ini_CloseOpen();
    // Running transfers end first: forgetting their records joins the threads.
    LoadSave_HttpShutdown();
    Async_ForgetAll();
}
// The whole file family, each name once, in its fixed order: files, folders
// and file names, programs and parameters, INI, HTTP, JSON, zip, CSV.
void File_RegisterFunctions() {
    File_RegisterFileBuiltins();
    File_RegisterFolderBuiltins();
    Shell_RegisterFunctions();
    Ini_RegisterFunctions();
    Http_RegisterFunctions();
    Json_RegisterFunctions();
    Zip_RegisterFunctions();
    Csv_RegisterFunctions();
}
