#include "platform/audiokit/SoundFileLibrary.h"

#include "platform/audiokit/KitState.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <mutex>

namespace ak
{
    namespace
    {
        struct LoadedSoundFile
        {
            SoundFileFunctions table;
            std::atomic<bool> loaded{false};
            std::string error;
        };

        LoadedSoundFile& Loaded()
        {
            static LoadedSoundFile loaded;
            return loaded;
        }
        std::once_flag g_LoadOnce;
    } // namespace

    const char* SoundFileLibraryFile()
    {
        // The headers carry no version macro; the soname has been 1 since the library's 1.0.
        return "libsndfile.so.1";
    }

    bool OpenSoundFileLibrary(const char* file, SoundFileFunctions& table, std::string& error)
    {
        // Local: the engine's own symbols and the driver's never bind to it, only this table does.
        void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
        {
            const char* why = dlerror();
            error = why != nullptr ? why : file;
            return false;
        }
        SoundFileFunctions filled;
#define KOLVI_SF_FUNCTION(name)                                                                                        \
    filled.name = reinterpret_cast<decltype(filled.name)>(dlsym(handle, #name));                                       \
    if (filled.name == nullptr)                                                                                        \
    {                                                                                                                  \
        error = std::string(file) + " has no " #name;                                                                  \
        return false;                                                                                                  \
    }
#include "platform/audiokit/SoundFileFunctions.inc"
#undef KOLVI_SF_FUNCTION
        table = filled;
        return true;
    }

    bool LoadSoundFileLibrary(std::string& error)
    {
        LoadedSoundFile& sf = Loaded();
        std::call_once(g_LoadOnce,
                       [&sf]
                       {
                           std::string why;
                           sf.loaded = OpenSoundFileLibrary(SoundFileLibraryFile(), sf.table, why);
                           if (sf.loaded)
                               return;
                           sf.error = "the sound-file library could not be loaded: " + why;
                           // Once: each use that needed it answers its own error as well.
                           KitLog(LogLevel::Error, "audio: %s", sf.error.c_str());
                       });
        if (!sf.loaded)
            error = sf.error;
        return sf.loaded;
    }

    const SoundFileFunctions& SoundFile()
    {
        const LoadedSoundFile& sf = Loaded();
        if (!sf.loaded)
        {
            std::fprintf(stderr, "audio: the sound-file library was called before it was loaded\n");
            std::abort();
        }
        return sf.table;
    }
} // namespace ak
