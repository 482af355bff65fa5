/*
 * Opens the X11 client library at run time and keeps its functions in one table for the process:
 * Load runs OpenLibrary once and stores the outcome, and Table hands out what was stored.
 */
#ifdef HK_HAVE_X11
#include "platform/hostkit/X11Library.h"

#include "platform/locallib/LocalLibrary.h"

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
        return locallib::OpenLocalTable(file, table, error,
                                        [&](void* handle, Functions& filled)
                                        {
// The same list declares the table's fields, so a name added there is both declared and looked up.
#define KOLVI_X11_FUNCTION(name) KOLVI_LOCAL_LIBRARY_FILL(filled, handle, file, name, error)
#include "platform/hostkit/X11Functions.inc"
#undef KOLVI_X11_FUNCTION
                                            return true;
                                        });
    }

    bool Load(std::string& error)
    {
        Loaded& loaded = State();
        // A failure is kept as well: later calls copy the stored error and do not try the library
        // again.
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
