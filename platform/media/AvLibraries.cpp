/*
 * Opens the video libraries at run time and hands out one process-wide table of their functions.
 * The first LoadAvLibraries call does the work: it collects the file names, has OpenAvLibraries
 * open them and look up the listed functions, and keeps either the table or the error text for
 * later calls. Av reads that same state and aborts unless the load succeeded, so LoadAvLibraries
 * must have answered true first.
 */
#include "platform/media/AvLibraries.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <mutex>

namespace media
{
    namespace
    {
        struct LoadedAv
        {
            AvFunctions table;
            // Set after the table is filled, so a thread that reads true in Av, which does not
            // pass through the call_once, also sees the finished table.
            std::atomic<bool> loaded{false};
            std::string error;
        };

        LoadedAv& Loaded()
        {
            static LoadedAv loaded;
            return loaded;
        }
        std::once_flag g_LoadOnce;
    } // namespace

    const char* AvLibraryFile(AvLibrary library)
    {
        switch (library)
        {
        case AvLibrary::Util:
            // The major version comes from the headers compiled against, so the file opened
            // matches their declarations: a major of 58 gives libavutil.so.58.
            return "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR);
        case AvLibrary::Resample:
            return "libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR);
        case AvLibrary::Scale:
            return "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR);
        case AvLibrary::Codec:
            return "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR);
        case AvLibrary::Format:
            return "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR);
        case AvLibrary::Count:
            break;
        }
        return "";
    }

    bool OpenAvLibraries(const char* const (&files)[size_t(AvLibrary::Count)], AvFunctions& table, std::string& error)
    {
        // Indexed by AvLibrary like files, which must be in that order. No handle is closed after
        // success: the table's pointers hold only while the libraries stay mapped.
        void* handles[size_t(AvLibrary::Count)] = {};
        for (size_t i = 0; i < size_t(AvLibrary::Count); ++i)
        {
            // Local: the engine's own symbols never bind to them, only this table does.
            handles[i] = dlopen(files[i], RTLD_NOW | RTLD_LOCAL);
            if (handles[i] == nullptr)
            {
                const char* why = dlerror();
                error = why != nullptr ? why : files[i];
                return false;
            }
        }
        // Filled aside and copied at the end, so a missing function leaves the caller's table as
        // it was.
        AvFunctions filled;
// Expanded for each entry of the included list; the first name not found returns from
// OpenAvLibraries itself.
#define KOLVI_AV_FUNCTION(library, name)                                                                               \
    filled.name = reinterpret_cast<decltype(filled.name)>(dlsym(handles[size_t(AvLibrary::library)], #name));          \
    if (filled.name == nullptr)                                                                                        \
    {                                                                                                                  \
        error = std::string(files[size_t(AvLibrary::library)]) + " has no " #name;                                     \
        return false;                                                                                                  \
    }
#include "platform/media/AvFunctions.inc"
#undef KOLVI_AV_FUNCTION
        table = filled;
        return true;
    }

    bool LoadAvLibraries(std::string& error)
    {
        LoadedAv& av = Loaded();
        // Threads arriving during the first load wait for it. A failure also uses up the flag, so
        // the load is not tried again and later calls get the stored error.
        std::call_once(g_LoadOnce,
                       [&av]
                       {
                           const char* files[size_t(AvLibrary::Count)] = {};
                           for (size_t i = 0; i < size_t(AvLibrary::Count); ++i)
                               files[i] = AvLibraryFile(AvLibrary(i));
                           std::string why;
                           av.loaded = OpenAvLibraries(files, av.table, why);
                           if (!av.loaded)
                               av.error = "the video libraries could not be loaded: " + why;
                       });
        if (!av.loaded)
            error = av.error;
        return av.loaded;
    }

    const AvFunctions& Av()
    {
        const LoadedAv& av = Loaded();
        if (!av.loaded)
        {
            std::fprintf(stderr, "media: the video libraries were called before they were loaded\n");
            std::abort();
        }
        return av.table;
    }
} // namespace media
