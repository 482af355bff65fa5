/*
 * Opens the sound-file library at run time and hands out its functions through one process-wide
 * table. LoadSoundFileLibrary must have answered true before SoundFile is called, because both
 * work on the same function-local static.
 */
#include "platform/audiokit/SoundFileLibrary.h"

#include "platform/audiokit/LocalLibrary.h"

namespace ak
{
    namespace
    {
        const char kSoundFileWhat[] = "the sound-file library";

        LoadedLibrary<SoundFileFunctions>& LoadedSoundFile()
        {
            static LoadedLibrary<SoundFileFunctions> loaded;
            return loaded;
        }
    } // namespace

    const char* SoundFileLibraryFile()
    {
        // The headers carry no version macro; the soname has been 1 since the library's 1.0.
        return "libsndfile.so.1";
    }

    bool OpenSoundFileLibrary(const char* file, SoundFileFunctions& table, std::string& error)
    {
        return locallib::OpenLocalTable(file, table, error,
                                        [&](void* handle, SoundFileFunctions& filled)
                                        {
// Each name in the list becomes one fill step here, one member in the header and one check in the
// tests, so a function added to the .inc file needs no further edit in this lambda.
#define KOLVI_SF_FUNCTION(name) KOLVI_LOCAL_LIBRARY_FILL(filled, handle, file, name, error)
#include "platform/audiokit/SoundFileFunctions.inc"
#undef KOLVI_SF_FUNCTION
                                            return true;
                                        });
    }

    bool LoadSoundFileLibrary(std::string& error)
    {
        return LoadedSoundFile().Load(SoundFileLibraryFile(), kSoundFileWhat, &OpenSoundFileLibrary, error);
    }

    const SoundFileFunctions& SoundFile()
    {
        return LoadedSoundFile().Get(kSoundFileWhat);
    }
} // namespace ak
