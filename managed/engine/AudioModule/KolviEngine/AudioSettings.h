#pragma once
// KolviEngine.AudioSettings and KolviEngine.Microphone (image "KolviEngine.AudioModule.dll").
// AudioSettings: the output's speaker mode and rate, the engine's DSP time line (seconds of
// mixed audio, paused time excluded), and the notice of a changed audio configuration,
// which the engine raises by name. Microphone: recording into a clip (the devices are named
// by strings; this build has no recording device, so starting fails with the engine's
// message). Main thread.

#include "KolviEngine/AudioClip.h"
#include "xk/delegate.h"

namespace KolviEngine
{
    using xk::Ref;

    enum class AudioSpeakerMode : int32_t
    {
        Raw = 0,
        Mono = 1,
        Stereo = 2,
        Quad = 3,
        Surround = 4,
        Mode5point1 = 5,
        Mode7point1 = 6,
        Prologic = 7,
    };

    class AudioSettings : public System::Object
    {
        XK_CLASS(AudioSettings, System::Object)
      public:
        class AudioConfigurationChangeHandler : public xk::DelegateOf<void(bool)>
        {
            XK_CLASS(AudioConfigurationChangeHandler, xk::DelegateOf<void(bool)>)
        };
        static inline constinit Ref<AudioConfigurationChangeHandler> OnAudioConfigurationChanged;

        static AudioSpeakerMode get_speakerMode();
        static int32_t get_outputSampleRate();
        static double get_dspTime();
        static void add_OnAudioConfigurationChanged(Ref<AudioConfigurationChangeHandler> handler);
        static void remove_OnAudioConfigurationChanged(Ref<AudioConfigurationChangeHandler> handler);
        static void InvokeOnAudioConfigurationChanged(bool deviceWasChanged);
    };

    class Microphone : public System::Object
    {
        XK_CLASS(Microphone, System::Object)
      public:
        // Managed "Start" and "End" (named apart here: behaviours' messages share those names).
        // ArgumentException for an unknown device, a length outside 1..3599 s or a frequency
        // of 0 or less.
        static Ref<AudioClip> StartRecording(Ref<System::String> deviceName, bool loop, int32_t lengthSec,
                                             int32_t frequency);
        static void EndRecording(Ref<System::String> deviceName);
        static int32_t GetPosition(Ref<System::String> deviceName);
    };
} // namespace KolviEngine

XK_ENUM_DECL(KolviEngine::AudioSpeakerMode)
