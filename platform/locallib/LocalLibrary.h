#pragma once
// A library a layer opens on first use instead of linking it: opened local to its function
// table (RTLD_LOCAL), so the engine's own symbol lookups and the graphics driver's never walk
// it, and a library missing from the machine is the error of the use that needed it instead
// of a failed start.
//
// Threading: LoadedLibrary::Load may be called from any thread; the first call opens the
// library, every call answers that outcome.
#include <atomic>
#include <mutex>
#include <string>

namespace locallib
{
    // Null with the loader's reason (which names the file).
    void* OpenLocalLibrary(const char* file, std::string& error);
    // The function `name` of an opened library; null with "<file> has no <name>".
    void* LocalLibraryFunction(void* handle, const char* file, const char* name, std::string& error);

    // Aborts naming the layer and the library, for a table used before its load answered true.
    [[noreturn]] void AbortOnUnloadedLibrary(const char* layer, const char* what);

    // Opens `file` and fills a fresh table with `fill(handle, table)` (false when it lacks a
    // function, naming it in `error`); the table goes to `table` only when every one was there.
    template <class Table, class Fill>
    bool OpenLocalTable(const char* file, Table& table, std::string& error, const Fill& fill)
    {
        void* handle = OpenLocalLibrary(file, error);
        if (handle == nullptr)
            return false;
        Table filled;
        if (!fill(handle, filled))
            return false;
        table = filled;
        return true;
    }

    // One library's table, opened once for the process. `what` names the library in the
    // error ("<what> could not be loaded: <reason>"), which goes once to the layer's log (none:
    // the layer only answers it to each use).
    template <class Table> class LoadedLibrary
    {
      public:
        using Opener = bool (*)(const char* file, Table& table, std::string& error);
        using FailureLog = void (*)(const std::string& error);

        // `layer` prefixes the abort of a use before the load ("audio", "image").
        LoadedLibrary(const char* layer, FailureLog log) : m_Layer(layer), m_Log(log) {}

        bool Load(const char* file, const char* what, Opener open, std::string& error)
        {
            std::call_once(m_Once,
                           [&]
                           {
                               std::string why;
                               const bool opened = open(file, m_Table, why);
                               if (!opened)
                               {
                                   m_Error = std::string(what) + " could not be loaded: " + why;
                                   // Once: each use that needed it answers its own error as well.
                                   if (m_Log != nullptr)
                                       m_Log(m_Error);
                               }
                               m_Loaded = opened;
                           });
            if (!m_Loaded)
                error = m_Error;
            return m_Loaded;
        }

        // The table after Load answered true (aborts otherwise, naming `what`).
        const Table& Get(const char* what) const
        {
            if (!m_Loaded)
                AbortOnUnloadedLibrary(m_Layer, what);
            return m_Table;
        }

      private:
        const char* m_Layer;
        FailureLog m_Log;
        Table m_Table;
        std::atomic<bool> m_Loaded{false};
        std::string m_Error;
        std::once_flag m_Once;
    };
} // namespace locallib

// Fills `filled.name` from `handle`, or returns false from the calling fill with the missing
// function named in `error`: the body of a fill's X-macro over its function list.
#define KOLVI_LOCAL_LIBRARY_FILL(filled, handle, file, name, error)                                                    \
    filled.name =                                                                                                      \
        reinterpret_cast<decltype(filled.name)>(::locallib::LocalLibraryFunction(handle, file, #name, error));         \
    if (filled.name == nullptr)                                                                                        \
        return false;
