#include "platform/os/shared_library.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

void* Platform_OpenLibrary(const char* path, std::string* error) {
    // The folder is kept open rather than by name, so it comes back even
    // when it was renamed while the library ran its start-up code.
    const int folder = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::dlerror();
    void* library = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!library && error) {
        const char* text = ::dlerror();
        *error = text ? text : "unknown error";
    }
    if (folder >= 0) {
        if (::fchdir(folder) != 0) {
            // Nothing better to do: the folder we came from is gone.
        }
        ::close(folder);
    }
    return library;
}

void* Platform_FindSymbol(void* library, const char* name) {
    if (!library || !name) return nullptr;
    return ::dlsym(library, name);
}

void Platform_CloseLibrary(void* library) {
    if (library) ::dlclose(library);
}
