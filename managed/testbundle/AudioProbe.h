#pragma once
// AudioToneProbe: on Start, makes a 1 s, 48 kHz mono clip of a 440 Hz sine at amplitude 0.5
// with AudioClip.Create and SetData, reads it back with GetData and plays it through the
// AudioSource of its game object. AudioScheduleProbe: on Start, schedules its source's clip
// at `startTime` seconds of the engine's DSP time line. Logs:
//   [Audio] tone samples=<n> channels=<n> frequency=<n> set=<bool> get=<bool> same=<bool>
//   [Audio] tone playing=<bool>
//   [Audio] scheduled clip=<name> at=<seconds> dspTime=<seconds> playing=<bool>
//   [Audio] create channels=9 <exception class>      (Create's argument check)
//   [Audio] create refused=<n> of <n>   (shapes Create refuses with an argument exception)
//   [Audio] reader calls=<n> longest=<n> samples=<n> same=<bool>
//     (a 20,000-sample clip filled by its reader, read back with GetData)
//   [Audio] destroyed source <exception class> message="<message>"
//     (the pitch of a second source of its game object, asked after DestroyImmediate)
// AudioFilterProbe: a script filter on the listener's game object; OnAudioFilterRead (on the
// mixer thread) passes the samples on unchanged, counts its calls and keeps the longest
// array it was handed; the first Update after a call logs, once:
//   [Audio] filter ran channels=<n> longest=<samples>

#include "KolviEngine/AudioSource.h"
#include "KolviEngine/MonoBehaviour.h"
#include "xk/array.h"

namespace TestBundle
{
    using xk::Ref;

    class AudioToneProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(AudioToneProbe, KolviEngine::MonoBehaviour)
      public:
        void Start();
    };

    class AudioScheduleProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(AudioScheduleProbe, KolviEngine::MonoBehaviour)
      public:
        double startTime = 0.0;
        void Start();
    };

    class AudioFilterProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(AudioFilterProbe, KolviEngine::MonoBehaviour)
      public:
        void OnAudioFilterRead(Ref<xk::Array<float>> data, int32_t channels);
        void Update();
    };
} // namespace TestBundle
