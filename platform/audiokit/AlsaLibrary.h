#pragma once
// libasound is opened the first time an ALSA output is asked for instead of being linked: a
// start without one (the headless default mixes without a device) never loads it, and a
// machine without it mixes without output with one error naming the file.
//
// Only the audio layer includes this, and calls the library through Alsa().
#include <alsa/asoundlib.h>

#include <string>

namespace ak
{
    struct AlsaFunctions
    {
#define KOLVI_ALSA_FUNCTION(name) decltype(&::name) name = nullptr;
#include "platform/audiokit/AlsaFunctions.inc"
#undef KOLVI_ALSA_FUNCTION
    };

    // The soname of the headers built against.
    const char* AlsaLibraryFile();

    // Opens `file` and fills `table`; false with the loader's reason, or the function the file
    // lacks, leaving `table` as it was.
    bool OpenAlsaLibrary(const char* file, AlsaFunctions& table, std::string& error);

    // Opens the library once for the process; later calls answer the first outcome. False with
    // the reason ("the ALSA library could not be loaded: ...").
    bool LoadAlsaLibrary(std::string& error);

    // The table, after LoadAlsaLibrary answered true (aborts otherwise).
    const AlsaFunctions& Alsa();
} // namespace ak
