#pragma once
// KolviEngine.AudioType (image "KolviEngine.AudioModule.dll"): the container format of audio
// data, as scripts name it when they download a clip. UNKNOWN lets the engine tell the format
// from the data.

#include "xk/object.h"

#include <cstdint>

namespace KolviEngine
{
    enum class AudioType : int32_t
    {
        UNKNOWN = 0,
        ACC = 1,
        AIFF = 2,
        IT = 10,
        MOD = 12,
        MPEG = 13,
        OGGVORBIS = 14,
        S3M = 17,
        WAV = 20,
        XM = 21,
        XMA = 22,
        VAG = 23,
        AUDIOQUEUE = 24,
    };
} // namespace KolviEngine

XK_ENUM_DECL(KolviEngine::AudioType)
