#include "platform/audiokit/LocalLibrary.h"

#include "platform/audiokit/KitState.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

namespace ak
{
    void* OpenLocalLibrary(const char* file, std::string& error)
    {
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

    void LogLibraryLoadFailure(const std::string& error)
    {
        KitLog(LogLevel::Error, "audio: %s", error.c_str());
    }

    void AbortOnUnloadedLibrary(const char* what)
    {
        std::fprintf(stderr, "audio: %s was called before it was loaded\n", what);
        std::abort();
    }
} // namespace ak
