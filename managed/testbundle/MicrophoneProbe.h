#pragma once
// MicrophoneProbe: on Start records one second of the default microphone at 16 kHz into a
// clip (not looping); halfway it logs the write position; once the second is over it counts
// the recording's rising zero crossings (the input's pitch) and plays the clip through the
// AudioSource of its game object. Logs:
//   [Mic] recording clip=<name> samples=<n> frequency=<n>
//   [Mic] position=<samples> at=<engine frame>
//   [Mic] recorded position=<samples> crossings=<n> peak=<0.00>
//   [Mic] playing=<bool>
//   [Mic] refused ArgumentException   (first, a recording of no length)
#include "KolviEngine/AudioSource.h"
#include "KolviEngine/MonoBehaviour.h"

namespace TestBundle
{
    using xk::Ref;

    class MicrophoneProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(MicrophoneProbe, KolviEngine::MonoBehaviour)
      public:
        Ref<KolviEngine::AudioClip> clip;
        int32_t stage = 0;
        void Start();
        void Update();
    };
} // namespace TestBundle
