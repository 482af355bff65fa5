#pragma once
// KolviEngine.Audio.AudioClipPlayable, AudioMixerPlayable and AudioPlayableOutput (image
// "KolviEngine.AudioModule.dll"): each wraps one playable (or output) handle; equal when the
// handles are. Playable graphs come with the animation system: these only carry handles.

#include "KolviEngine/Playables/PlayableHandle.h"

namespace KolviEngine::Audio
{
    struct AudioClipPlayable
    {
        XK_STRUCT(AudioClipPlayable)
        Playables::PlayableHandle m_Handle;

        Playables::PlayableHandle GetHandle() const { return m_Handle; }
        bool operator==(const AudioClipPlayable& other) const { return m_Handle == other.m_Handle; }
    };

    struct AudioMixerPlayable
    {
        XK_STRUCT(AudioMixerPlayable)
        Playables::PlayableHandle m_Handle;

        Playables::PlayableHandle GetHandle() const { return m_Handle; }
        bool operator==(const AudioMixerPlayable& other) const { return m_Handle == other.m_Handle; }
    };

    struct AudioPlayableOutput
    {
        XK_STRUCT(AudioPlayableOutput)
        Playables::PlayableOutputHandle m_Handle;

        Playables::PlayableOutputHandle GetHandle() const { return m_Handle; }
        bool operator==(const AudioPlayableOutput& other) const { return m_Handle == other.m_Handle; }
    };
} // namespace KolviEngine::Audio
