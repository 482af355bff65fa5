#pragma once
// libsndfile, and the codec libraries it pulls in (FLAC, Vorbis, Opus, MPEG audio), is opened
// the first time a sound file is decoded or written instead of being linked: linked, its seven
// libraries load and bind at every start and sit in the process's global scope, which every
// later symbol lookup walks, the graphics driver's thousands included. Opened locally, only
// this table binds to them. A missing library is then the error of the use that needed it.
//
// Only the audio layer's and the kits' sources include this, and call the library through
// SoundFile().
#include <sndfile.h>

#include <string>

namespace ak
{
    struct SoundFileFunctions
    {
#define KOLVI_SF_FUNCTION(name) decltype(&::name) name = nullptr;
#include "platform/audiokit/SoundFileFunctions.inc"
#undef KOLVI_SF_FUNCTION
    };

    // The file the library is opened by: the soname of the headers built against.
    const char* SoundFileLibraryFile();

    // Opens `file` and fills `table`; false with the loader's reason, or the function the file
    // lacks, leaving `table` as it was. What it opened stays loaded for the process.
    bool OpenSoundFileLibrary(const char* file, SoundFileFunctions& table, std::string& error);

    // Opens the library once for the process; later calls answer the first outcome. False with
    // the reason ("the sound-file library could not be loaded: ...").
    bool LoadSoundFileLibrary(std::string& error);

    // The table, after LoadSoundFileLibrary answered true (aborts otherwise).
    const SoundFileFunctions& SoundFile();
} // namespace ak
