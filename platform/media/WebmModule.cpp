/*
 * Finds the WebM module on disk, opens it on first need and forwards movie calls through a table
 * of its two functions. LoadedWebm holds that table for the process, and OpenWebmMovie loads it
 * before use. The remaining functions turn the reader's reasons into log lines.
 */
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
        // readlink writes no terminating zero, so the string below is built from the returned
        // length.
        const ssize_t length = readlink("/proc/self/exe", program, sizeof(program) - 1);
        if (length > 0)
        {
            std::string beside(program, size_t(length));
            const size_t slash = beside.rfind('/');
            // "/opt/app/bin/player" becomes "/opt/app/bin/kolvi-webm.so". Without a slash, npos +
            // 1 wraps to 0 and the bare module name remains.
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
        // Filled aside and copied at the end, so a missing entry point leaves the caller's table
        // untouched.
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
        // The temporary path string lives until the full expression ends, so its pointer is valid
        // throughout Load.
        return LoadedWebm().Load(WebmModuleFile().c_str(), kWebmWhat, &OpenWebmModule, error);
    }

    std::unique_ptr<MovieSource> OpenWebmMovie(std::unique_ptr<ByteSource> source, std::string& error)
    {
        if (!LoadWebmModule(error))
            return nullptr;
        // Ownership is given up only once the module is loaded; before that, a failure destroys
        // the source with the parameter. The raw pointer that comes back is owned again at once.
        return std::unique_ptr<MovieSource>(LoadedWebm().Get(kWebmWhat).openMovie(source.release(), &error));
    }

    bool WebmMovieHasAlpha(const MovieSource& movie)
    {
        // Loads nothing itself: the movie's own opening has already filled the table.
        return LoadedWebm().Get(kWebmWhat).movieHasAlpha(&movie);
    }

    std::string WebmOpenFailureLog(const std::string& reason, const std::string& path)
    {
        const auto startsWith = [&reason](const char* prefix) { return reason.rfind(prefix, 0) == 0; };
        const std::string header = "Error: Unable to read movie header for " + path + "\n\nmkvparser::";
        // The two specific reasons must be tested before the plain "not a WebM file" below, which
        // is a prefix of both.
        if (startsWith("not a WebM file (no EBML header)"))
            return header + "EBMLHeader::Parse() failed";
        if (startsWith("not a WebM file (no segment)"))
            return header + "Segment::CreateInstance() failed";
        if (startsWith("not a WebM file") || startsWith("the time scale") || startsWith("a frame "))
            return header + "Segment::Load() failed";
        if (reason == "no video track")
            return "Error: No video tracks were found in " + path;
        const std::string codec = "unsupported video codec '";
        // "unsupported video codec 'V_AV1'" has 31 characters and the prefix 25, so 31 - 25 - 1 =
        // 5 are taken: V_AV1. The size test keeps that count from wrapping when the reason ends at
        // the opening quote.
        if (startsWith(codec.c_str()) && reason.size() > codec.size() && reason.back() == '\'')
            return "Error: Unsupported video codec '" + reason.substr(codec.size(), reason.size() - codec.size() - 1) +
                   "' found in " + path;
        return std::string();
    }

    std::string WebmSkippedAudioLog(const std::string& codec, int track, const std::string& path)
    {
        return "Error: Unsupported codec '" + codec + "' found in audio track " + std::to_string(track) + " of " + path;
    }
} // namespace media
