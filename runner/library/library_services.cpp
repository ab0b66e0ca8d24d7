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
void Http_RegisterFunctions() { Console_NotAvailable("Http_RegisterFunctions"); }

HTTP_REQ_CONTEXT* LoadSave_HttpGet(const char* url, AsyncProcessFn process, AsyncRecordFn cleanup, void* userData) {
    Console_NotAvailable("LoadSave_HttpGet: transfers");
    HTTP_REQ_CONTEXT* r = new HTTP_REQ_CONTEXT(url, 0, process, cleanup, userData, false);
    r->m_state = ASYNC_GET_WAITING;
    return r;
}
void LoadSave_HttpPoll() {}
