#include "KolviEngine/Audio/AudioPlayables.h"

#include "xk/register.h"

// clang-format off
XK_BEGIN_STRUCT(KolviEngine::Audio::AudioClipPlayable, "KolviEngine.AudioModule.dll", "KolviEngine.Audio", "AudioClipPlayable", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_Handle, xk::FA_Private)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::Audio::AudioMixerPlayable, "KolviEngine.AudioModule.dll", "KolviEngine.Audio", "AudioMixerPlayable", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_Handle, xk::FA_Private)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::Audio::AudioPlayableOutput, "KolviEngine.AudioModule.dll", "KolviEngine.Audio", "AudioPlayableOutput", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_Handle, xk::FA_Private)
XK_END_CLASS()
// clang-format on
