#include "platform/media/WebmModule.h"

#include "platform/locallib/LocalLibrary.h"

#include <climits>
#include <unistd.h>

namespace media
{
    namespace
    {
        const char kWebmWhat[] = "the WebM reader";
        const char kModuleName[] = "kolvi-webm.so";

        locallib::LoadedLibrary<WebmModuleFunctions>& LoadedWebm()
        {
            // The media layer answers the reason to the open that needed it; nothing to log here.
            static locallib::LoadedLibrary<WebmModuleFunctions> loaded("media", nullptr);
            return loaded;
        }
    } // namespace

    std::string WebmModuleFile()
    {
        char program[PATH_MAX];
        const ssize_t length = readlink("/proc/self/exe", program, sizeof(program) - 1);
        if (length > 0)
        {
            std::string beside(program, size_t(length));
            const size_t slash = beside.rfind('/');
            beside = beside.substr(0, slash + 1) + kModuleName;
            if (access(beside.c_str(), F_OK) == 0)
                return beside;
        }
        return KOLVI_WEBM_MODULE_FILE;
    }

    bool OpenWebmModule(const char* file, WebmModuleFunctions& table, std::string& error)
    {
        void* handle = locallib::OpenLocalLibrary(file, error);
        if (handle == nullptr)
            return false;
        WebmModuleFunctions filled;
        filled.openMovie = reinterpret_cast<decltype(filled.openMovie)>(
            locallib::LocalLibraryFunction(handle, file, "kolvi_webm_open_movie", error));
        if (filled.openMovie == nullptr)
            return false;
        filled.movieHasAlpha = reinterpret_cast<decltype(filled.movieHasAlpha)>(
            locallib::LocalLibraryFunction(handle, file, "kolvi_webm_movie_has_alpha", error));
        if (filled.movieHasAlpha == nullptr)
            return false;
        table = filled;
        return true;
    }

    bool LoadWebmModule(std::string& error)
    {
        return LoadedWebm().Load(WebmModuleFile().c_str(), kWebmWhat, &OpenWebmModule, error);
    }

    std::unique_ptr<MovieSource> OpenWebmMovie(std::unique_ptr<ByteSource> source, std::string& error)
    {
        if (!LoadWebmModule(error))
            return nullptr;
        return std::unique_ptr<MovieSource>(LoadedWebm().Get(kWebmWhat).openMovie(source.release(), &error));
    }

    bool WebmMovieHasAlpha(const MovieSource& movie)
    {
        return LoadedWebm().Get(kWebmWhat).movieHasAlpha(&movie);
    }
} // namespace media
