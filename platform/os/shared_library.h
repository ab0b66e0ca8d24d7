// Shared libraries that scripts call into: open, look up an exported symbol,
// close. The loader's own search applies to a name without a '/'.
#pragma once

#include <string>

// A handle, or null with the loader's text in *error. The working folder is
// put back afterwards, so a library that moves it while it loads does not
// move the game's relative paths.
void* Platform_OpenLibrary(const char* path, std::string* error);
// The address the library exports under that exact name, or null.
void* Platform_FindSymbol(void* library, const char* name);
void Platform_CloseLibrary(void* library);
