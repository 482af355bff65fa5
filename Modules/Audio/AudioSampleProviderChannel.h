#pragma once
// AudioSampleProviderChannel: plays what a sample provider queues as an ordinary voice: a
// custom kit unit named "AudioSampleProviderChannel" pulls frames from the provider on the
// mixer thread, is played on a free voice and wrapped in a sound channel, so that volume,
// pause and stop work as for clips. The video player makes one per audio track; the audio
// manager stops them all when the kit closes.
//
// Threads: Create, SetVolume, Stop and Destroy on the main thread; the unit's read callback
// on the mixer thread (it only reads the provider reference, which the provider's queue
// protects).
#include "Modules/Audio/SoundChannel.h"

#include <cstdint>

namespace ak
{
    class DSP;
    struct DSPState;
    enum Result : int;
} // namespace ak
class AudioSampleProvider;

class AudioSampleProviderChannel
{
  public:
    // Null when no provider has that id or the kit cannot play it.
    static AudioSampleProviderChannel* Create(uint32_t providerId);
    static void Destroy(AudioSampleProviderChannel*& channel);
    static void StopAll();
    static size_t RegisteredCount();

    // Clamped to 0..1; nothing without a sound channel.
    void SetVolume(float volume);
    // Stops and releases the voice and the unit; the record stays registered.
    void Stop();
    const SoundChannel& GetSoundChannel() const { return m_Channel; }
    bool HasSoundChannel() const { return m_Channel.IsValid(); }

    AudioSampleProviderChannel() = default;
    ~AudioSampleProviderChannel();

  private:
    bool Initialize();
    // The unit's read callback (mixer thread): its user data is the record.
    static ak::Result Read(ak::DSPState* state, float* in, float* out, unsigned int length, int inChannels,
                           int outChannels);

    ak::DSP* m_Dsp = nullptr;
    SoundChannel m_Channel;
    AudioSampleProvider* m_SampleProvider = nullptr;
};
