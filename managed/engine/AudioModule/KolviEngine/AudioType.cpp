#include "KolviEngine/AudioType.h"

#include "xk/register.h"

// clang-format off
XK_BEGIN_ENUM(KolviEngine::AudioType, "KolviEngine.AudioModule.dll", "KolviEngine", "AudioType", xk::TA_Public)
    XK_ENUM_VALUE(UNKNOWN) XK_ENUM_VALUE(ACC) XK_ENUM_VALUE(AIFF) XK_ENUM_VALUE(IT) XK_ENUM_VALUE(MOD)
    XK_ENUM_VALUE(MPEG) XK_ENUM_VALUE(OGGVORBIS) XK_ENUM_VALUE(S3M) XK_ENUM_VALUE(WAV) XK_ENUM_VALUE(XM)
    XK_ENUM_VALUE(XMA) XK_ENUM_VALUE(VAG) XK_ENUM_VALUE(AUDIOQUEUE)
XK_END_CLASS()
    // clang-format on
