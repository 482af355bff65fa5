/*
 * Opens the ALSA library at run time and keeps its functions in one table that the whole process
 * shares. LoadAlsaLibrary fills that table through a function-local static, and Alsa() reads it
 * back from the same static, so the load has to succeed first.
 */
#include "platform/audiokit/AlsaLibrary.h"

#include "platform/audiokit/LocalLibrary.h"

namespace ak
{
    namespace
    {
        const char kAlsaWhat[] = "the ALSA library";

        LoadedLibrary<AlsaFunctions>& LoadedAlsa()
        {
            static LoadedLibrary<AlsaFunctions> loaded;
            return loaded;
        }
    } // namespace

    const char* AlsaLibraryFile()
    {
        // The soname has been 2 since the library's 0.9 interface.
        return "libasound.so.2";
    }

    bool OpenAlsaLibrary(const char* file, AlsaFunctions& table, std::string& error)
    {
        return locallib::OpenLocalTable(file, table, error,
                                        [&](void* handle, AlsaFunctions& filled)
                                        {
// The list that declares the table's members also drives the lookups, so a name added there is
// both declared and filled.
#define KOLVI_ALSA_FUNCTION(name) KOLVI_LOCAL_LIBRARY_FILL(filled, handle, file, name, error)
#include "platform/audiokit/AlsaFunctions.inc"
#undef KOLVI_ALSA_FUNCTION
                                            return true;
                                        });
    }

    bool LoadAlsaLibrary(std::string& error)
    {
        return LoadedAlsa().Load(AlsaLibraryFile(), kAlsaWhat, &OpenAlsaLibrary, error);
    }

    const AlsaFunctions& Alsa()
    {
        return LoadedAlsa().Get(kAlsaWhat);
    }
} // namespace ak
