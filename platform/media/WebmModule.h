#pragma once
// The WebM reader lives in a module of its own, with libwebm, libvpx and libvorbis linked to
// it and not to the program: the module is opened the first time a WebM movie is, so a start
// that plays none loads none of them, and a machine without them fails that movie's open with
// one reason naming the file.
//
// The module is "kolvi-webm.so" beside the program, or else where the build wrote it.
// Threading: any thread may open; a movie is used by one thread at a time (WebmReader.h).
#include "platform/media/MovieReader.h"

#include <memory>
#include <string>

// The module's two entry points (WebmModuleEntry.cpp); the program reaches them only through
// the loaded table, never by name.
extern "C"
{
    // Takes `source`; null with `error` set when the bytes are not a movie the reader plays.
    media::MovieSource* kolvi_webm_open_movie(media::ByteSource* source, std::string* error);
    // Whether a movie the module opened carries alpha pictures.
    bool kolvi_webm_movie_has_alpha(const media::MovieSource* movie);
}

namespace media
{
    struct WebmModuleFunctions
    {
        decltype(&kolvi_webm_open_movie) openMovie = nullptr;
        decltype(&kolvi_webm_movie_has_alpha) movieHasAlpha = nullptr;
    };

    // The module file to open: beside the running program when there is one there, else the
    // build's own.
    std::string WebmModuleFile();

    // Opens `file` and fills `table`; false with the loader's reason or the missing entry point.
    bool OpenWebmModule(const char* file, WebmModuleFunctions& table, std::string& error);

    // Opens the module once for the process; false with "the WebM reader could not be loaded:
    // <reason>" (each later call answers the same).
    bool LoadWebmModule(std::string& error);

    // WebmMovie::Open through the module; null with the module's or the reader's error.
    std::unique_ptr<MovieSource> OpenWebmMovie(std::unique_ptr<ByteSource> source, std::string& error);

    // Whether `movie`, which OpenWebmMovie gave, carries alpha pictures.
    bool WebmMovieHasAlpha(const MovieSource& movie);

    // The error the WebM media logs for a reason its reader refused a movie with ("no video
    // track" gives "Error: No video tracks were found in <path>"); empty for reasons the
    // player's own report covers (a damaged picture size, a missing decoder).
    std::string WebmOpenFailureLog(const std::string& reason, const std::string& path);
    // The error the WebM media logs for an audio track whose codec it cannot decode.
    std::string WebmSkippedAudioLog(const std::string& codec, int track, const std::string& path);

} // namespace media
