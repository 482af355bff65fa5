#ifdef HK_HAVE_X11
#include "platform/hostkit/X11Library.h"

#include <dlfcn.h>
#include <mutex>

namespace hk::x11
{
    namespace
    {
        struct Loaded
        {
            Functions table;
            bool ok = false;
            std::string error;
        };

        Loaded& State()
        {
            static Loaded loaded;
            return loaded;
        }
        std::once_flag g_LoadOnce;
    } // namespace

    bool OpenLibrary(const char* file, Functions& table, std::string& error)
    {
        // Local: only this table binds to the library, never the program's other symbols.
        void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
        {
            const char* why = dlerror();
            error = why != nullptr ? why : file;
            return false;
        }
        Functions filled;
#define KOLVI_X11_FUNCTION(name)                                                                                       \
    filled.name = reinterpret_cast<decltype(filled.name)>(dlsym(handle, #name));                                       \
    if (filled.name == nullptr)                                                                                        \
    {                                                                                                                  \
        error = std::string(file) + " has no " #name;                                                                  \
        dlclose(handle);                                                                                               \
        return false;                                                                                                  \
    }
#include "platform/hostkit/X11Functions.inc"
#undef KOLVI_X11_FUNCTION
        table = filled;
        return true;
    }

    bool Load(std::string& error)
    {
        Loaded& loaded = State();
        std::call_once(g_LoadOnce, [&loaded] { loaded.ok = OpenLibrary(kLibraryFile, loaded.table, loaded.error); });
        if (!loaded.ok)
            error = loaded.error;
        return loaded.ok;
    }

    const Functions& Table()
    {
        return State().table;
    }
} // namespace hk::x11
#endif
