#pragma once
// KolviEngine.AudioBehaviour, AudioSource and AudioListener (image
// "KolviEngine.AudioModule.dll"): the managed faces of the audio components. AudioSource
// plays its clip: at once (Play), on the engine's DSP time line (PlayScheduled: at that many
// seconds of AudioSettings.dspTime), or a clip once over it (PlayOneShot); it pauses,
// resumes, stops and seeks, and its settings forward to the native source. Main thread.

#include "KolviEngine/AudioClip.h"
#include "KolviEngine/Component.h"

namespace KolviEngine::Audio
{
    class AudioMixerGroup;
}

namespace KolviEngine
{
    using xk::Ref;

    class AudioBehaviour : public Behaviour
    {
        XK_CLASS(AudioBehaviour, Behaviour)
    };

    class AudioListener : public AudioBehaviour
    {
        XK_CLASS(AudioListener, AudioBehaviour)
    };

    class AudioSource : public AudioBehaviour
    {
        XK_CLASS(AudioSource, AudioBehaviour)
      public:
        float get_volume();
        void set_volume(float value);
        float get_pitch();
        void set_pitch(float value);
        float get_time();
        void set_time(float value);
        Ref<AudioClip> get_clip();
        void set_clip(Ref<AudioClip> value);
        void Play();
        void PlayScheduled(double time);
        void PlayOneShot(Ref<AudioClip> clip);
        void PlayOneShot(Ref<AudioClip> clip, float volumeScale);
        void Stop();
        void Pause();
        void UnPause();
        bool get_isPlaying();
        void set_loop(bool value);
        void set_playOnAwake(bool value);
        void set_bypassEffects(bool value);
        void set_bypassListenerEffects(bool value);
        void set_mute(bool value);
        Ref<Audio::AudioMixerGroup> get_outputAudioMixerGroup();
        void set_outputAudioMixerGroup(Ref<Audio::AudioMixerGroup> value);
    };
} // namespace KolviEngine
