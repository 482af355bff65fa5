#pragma once
// The video libraries (libavformat, libavcodec, libavutil, libswscale, libswresample) are
// opened when something first needs them (a movie, a camera, an export) instead of being
// linked: linked, they and the codecs they pull in (about 130 libraries) load and bind at
// every start, a third of a start spent in the dynamic loader and 25-30 MB held by a
// player that never plays a movie. A missing library is then the error of that use.
//
// Only the media layer's sources include this, and call the libraries through Av().
extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <string>

namespace media
{
    enum class AvLibrary
    {
        Util,
        Resample,
        Scale,
        Codec,
        Format,
        Count,
    };

    struct AvFunctions
    {
#define KOLVI_AV_FUNCTION(library, name) decltype(&::name) name = nullptr;
#include "platform/media/AvFunctions.inc"
#undef KOLVI_AV_FUNCTION
    };

    // The file each library is opened by: the major version of the headers built against.
    const char* AvLibraryFile(AvLibrary library);

    // Opens the files (`files[AvLibrary]`, in that order) and fills `table`; false with the
    // file and the loader's reason, or the function a file lacks. What it opened stays
    // loaded for the process (the libraries keep threads and callbacks of their own).
    bool OpenAvLibraries(const char* const (&files)[size_t(AvLibrary::Count)], AvFunctions& table, std::string& error);

    // Opens the libraries once for the process; later calls answer the first outcome.
    // False with the reason ("the video libraries could not be loaded: ...").
    bool LoadAvLibraries(std::string& error);

    // The table, after LoadAvLibraries answered true (aborts otherwise).
    const AvFunctions& Av();

    // The scaler that turns `width` x `height` RGBA into the encoder's 4:2:0 planes at the same
    // size: one definition for the recorder's RGBA commits and PictureConverter, so both
    // convert alike. Null when it cannot be made; freed by sws_freeContext.
    SwsContext* CreateRgbaToYuvScaler(int width, int height);
} // namespace media
