#pragma once
// AudioMixerProbe: drives the mixer bundle's snapshots from the engine's DSP time line. On
// Start it makes a looping four-second 440 Hz sine at amplitude 0.5 for its own source
// (which outputs into the mixer's "Music" group) and a one-second 1 kHz sine for the
// `voice` source (the "Voice" group, whose send feeds the duck on "Music"), scheduled at
// `voiceAt`; at `quietAt` seconds it moves the mixer to `quiet` over `quietSeconds`, at
// `loudAt` back to `loud` at once, at `boostAt` to `boosted` at once (its plug-in effect on
// the master group turns the gain up), half a second later to Loud and Quiet blended in
// equal parts. Logs:
//   [Mixer] music group=<name> mixer=<name> playing=<bool>
//   [Mixer] transition to=<snapshot> at=<seconds>
//   [Mixer] <exposed name>=<dB> (after each transition has had its time, from GetFloat)
//   [Mixer] set unknown=<bool> (SetFloat of a name the mixer does not expose)
//   [Mixer] blend of=2 at=<seconds>

#include "KolviEngine/Audio/AudioMixer.h"
#include "KolviEngine/AudioSource.h"
#include "KolviEngine/MonoBehaviour.h"

namespace TestBundle
{
    using xk::Ref;

    class AudioMixerProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(AudioMixerProbe, KolviEngine::MonoBehaviour)
      public:
        Ref<KolviEngine::Audio::AudioMixerSnapshot> quiet;
        Ref<KolviEngine::Audio::AudioMixerSnapshot> loud;
        Ref<KolviEngine::Audio::AudioMixerSnapshot> boosted;
        Ref<KolviEngine::AudioSource> voice;
        double quietAt = 1.0;
        float quietSeconds = 0.5f;
        double loudAt = 2.0;
        double voiceAt = 2.5;
        double boostAt = 4.0;
        Ref<System::String> exposedName;

        void Start();
        void Update();

      private:
        int32_t m_Step = 0;
        double m_LogAt = 0.0;
    };
} // namespace TestBundle
