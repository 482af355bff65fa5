#pragma once
// KolviEngine.Audio.AudioMixer, AudioMixerGroup and AudioMixerSnapshot (image
// "KolviEngine.AudioModule.dll"): the managed faces of a mixer asset, its groups (what
// AudioSource.outputAudioMixerGroup names) and its snapshots. A snapshot's TransitionTo moves
// its mixer's parameters to the snapshot's values over that many seconds; SetFloat sets an
// exposed parameter by name until ClearFloat gives it back to the snapshots (both false for
// a name the mixer does not expose); TransitionToSnapshots blends several snapshots by
// weight. Main thread.

#include "KolviEngine/Object.h"
#include "xk/array.h"

namespace KolviEngine::Audio
{
    using xk::Ref;

    class AudioMixerSnapshot;

    class AudioMixer : public Object
    {
        XK_CLASS(AudioMixer, Object)
      public:
        Ref<AudioMixerSnapshot> FindSnapshot(Ref<System::String> name);
        bool SetFloat(Ref<System::String> name, float value);
        bool GetFloat(Ref<System::String> name, xk::Out<float> value);
        bool ClearFloat(Ref<System::String> name);
        // Moves the mixer towards the snapshots' values blended by weight (ArgumentException
        // when the two arrays differ in length).
        void TransitionToSnapshots(Ref<xk::Array<Ref<AudioMixerSnapshot>>> snapshots, Ref<xk::Array<float>> weights,
                                   float timeToReach);
    };

    class AudioMixerGroup : public Object
    {
        XK_CLASS(AudioMixerGroup, Object)
      public:
        Ref<AudioMixer> get_audioMixer();
    };

    class AudioMixerSnapshot : public Object
    {
        XK_CLASS(AudioMixerSnapshot, Object)
      public:
        Ref<AudioMixer> get_audioMixer();
        void TransitionTo(float timeToReach);
    };
} // namespace KolviEngine::Audio
