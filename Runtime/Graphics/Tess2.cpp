/*
 * Loads the triangulator on demand: Load and Table share one process-wide loader, and Load passes
 * it OpenLibrary to fill the function table.
 */
#include "Runtime/Graphics/Tess2.h"

#include "Runtime/Logging/LogAssert.h"
#include "platform/locallib/LocalLibrary.h"

namespace tess2
{
    namespace
    {
        const char kWhat[] = "the triangulator library";

        void LogLoadFailure(const std::string& error)
        {
            // Passed through "%s" so a percent sign in the message is not read as a format.
            ErrorStringFormat("%s", error.c_str());
        }

        locallib::LoadedLibrary<Functions>& Loaded()
        {
            // Constructed on the first call; concurrent first callers wait for that one
            // construction.
            static locallib::LoadedLibrary<Functions> loaded("graphics", &LogLoadFailure);
            return loaded;
        }
    } // namespace

    bool OpenLibrary(const char* file, Functions& table, std::string& error)
    {
        return locallib::OpenLocalTable(file, table, error,
                                        [&](void* handle, Functions& filled)
                                        {
// Runs once per name in the list that also declares the members of Functions, so both stay in
// step.
#define KOLVI_TESS2_FUNCTION(name) KOLVI_LOCAL_LIBRARY_FILL(filled, handle, file, name, error)
#include "Runtime/Graphics/Tess2Functions.inc"
#undef KOLVI_TESS2_FUNCTION
                                            return true;
                                        });
    }

    bool Load()
    {
        std::string error;
        return Loaded().Load(kLibraryFile, kWhat, &OpenLibrary, error);
    }

    const Functions& Table()
    {
        return Loaded().Get(kWhat);
    }
} // namespace tess2
