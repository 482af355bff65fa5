/*
 * Wraps dlopen and dlsym so that a failure comes back as null with a text in error, and ends the
 * process when a library is used before its load.
 */
#include "platform/locallib/LocalLibrary.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

namespace locallib
{
    void* OpenLocalLibrary(const char* file, std::string& error)
    {
        // RTLD_NOW resolves undefined symbols during the open, so one that cannot be found fails
        // here and not at its first call.
        void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
        {
            const char* why = dlerror();
            error = why != nullptr ? why : file;
        }
        return handle;
    }

    void* LocalLibraryFunction(void* handle, const char* file, const char* name, std::string& error)
    {
        void* function = dlsym(handle, name);
        if (function == nullptr)
            error = std::string(file) + " has no " + name;
        return function;
    }

    void AbortOnUnloadedLibrary(const char* layer, const char* what)
    {
        std::fprintf(stderr, "%s: %s was called before it was loaded\n", layer, what);
        std::abort();
    }
} // namespace locallib
