#pragma once
// A library the audio layer opens on first use instead of linking it: opened local to its
// function table (RTLD_LOCAL), so the engine's own symbol lookups and the graphics driver's
// never walk it, and a library missing from the machine is the error of the use that needed
// it instead of a failed start. Shared by the sound-file and ALSA tables.
//
// Threading: LoadedLibrary::Load may be called from any thread; the first call opens the
// library, every call answers that outcome.
#include <atomic>
#include <mutex>
#include <string>

namespace ak
{
    // Null with the loader's reason (which names the file).
    void* OpenLocalLibrary(const char* file, std::string& error);
    // The function `name` of an opened library; null with "<file> has no <name>".
    void* LocalLibraryFunction(void* handle, const char* file, const char* name, std::string& error);

    // Logs "audio: <error>" once as an error; aborts on a table used before its load.
    void LogLibraryLoadFailure(const std::string& error);
    [[noreturn]] void AbortOnUnloadedLibrary(const char* what);

    // One library's table, opened once for the process. `what` names the library in the
    // error ("<what> could not be loaded: <reason>").
    template <class Table> class LoadedLibrary
    {
      public:
        using Opener = bool (*)(const char* file, Table& table, std::string& error);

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
                                   LogLibraryLoadFailure(m_Error);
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
                AbortOnUnloadedLibrary(what);
            return m_Table;
        }

      private:
        Table m_Table;
        std::atomic<bool> m_Loaded{false};
        std::string m_Error;
        std::once_flag m_Once;
    };
} // namespace ak
