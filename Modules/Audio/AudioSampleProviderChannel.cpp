/*
 * Create builds a record, takes a provider reference and registers the record before Initialize
 * sets up the kit side, so that a failure at any point can be undone by the same Destroy that ends
 * a working record. Initialize passes the record itself as the unit's user data, and Read gets
 * back to the provider through it on each callback. Stop gives up the voice and unit but keeps the
 * provider reference, which Destroy releases afterwards.
 */
#include "Modules/Audio/AudioSampleProviderChannel.h"

#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/AudioSampleProvider.h"
#include "Modules/Audio/AudioTypes.h"
#include "Runtime/Allocator/MemoryMacros.h"

#include "platform/audiokit/Channel.h"
#include "platform/audiokit/DSP.h"
#include "platform/audiokit/System.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace
{
    std::set<AudioSampleProviderChannel*>& Registry()
    {
        // The set is allocated on first use and never deleted, so it stays valid even for calls
        // made while static objects are being destroyed.
        static std::set<AudioSampleProviderChannel*>* s_Channels = new std::set<AudioSampleProviderChannel*>();
        return *s_Channels;
    }
} // namespace

ak::Result AudioSampleProviderChannel::Read(ak::DSPState* state, float*, float* out, unsigned int length, int,
                                            int outChannels)
{
    ak::DSP* dsp = state->instance;
    // The failure log names the call as written here.
    void* channel = nullptr;
    AUDIO_CALL(dsp->getUserData((void**)&channel));
    AudioSampleProvider* provider =
        channel != nullptr ? static_cast<AudioSampleProviderChannel*>(channel)->m_SampleProvider : nullptr;
    // A failed getUserData leaves channel null, so it ends here too, as does a record without a
    // provider.
    if (provider == nullptr)
        return ak::kErrInvalidFloat;
    // The provider counts samples over all channels, not frames: a length of 512 with 2 output
    // channels asks for 1024.
    provider->ConsumeSampleFrames(out, size_t(length) * size_t(outChannels));
    return ak::kOK;
}

AudioSampleProviderChannel* AudioSampleProviderChannel::Create(uint32_t providerId)
{
    AUDIO_MAIN_THREAD_ONLY();
    AudioSampleProviderChannel* record = KOLVI_NEW(AudioSampleProviderChannel, kMemAudio)();
    AudioSampleProvider::Acquire(providerId, &record->m_SampleProvider);
    Registry().insert(record);
    if (!record->Initialize())
    {
        Destroy(record);
        return nullptr;
    }
    return record;
}

bool AudioSampleProviderChannel::Initialize()
{
    // Create does not look at what Acquire returns; a provider that was not found shows up here as
    // a null pointer.
    if (m_SampleProvider == nullptr)
        return false;
    m_SampleProvider->SetConnected(true);
    AudioManager* manager = GetAudioManagerPtr();
    ak::System* system = manager != nullptr ? manager->GetFMODSystem() : nullptr;
    if (system == nullptr)
        return false;
    ak::DSPDescription dspDesc;
    std::snprintf(dspDesc.name, sizeof(dspDesc.name), "AudioSampleProviderChannel");
    dspDesc.channels = m_SampleProvider->GetChannelCount();
    dspDesc.read = &AudioSampleProviderChannel::Read;
    dspDesc.userData = this;
    ak::DSP* customDsp = nullptr;
    AUDIO_CALL(system->createDSP(&dspDesc, &customDsp));
    if (customDsp == nullptr)
        return false;
    ak::Channel* customChannel = nullptr;
    // The log names the free-channel index as the kit's callers know it.
    ::Audio::CheckCall(system->playDSP(ak::kChannelFree, customDsp, true, &customChannel), KOLVI_LOG_FILE, __LINE__,
                       "system->playDSP(FMOD_CHANNEL_FREE, customDsp, true, &customChannel)");
    if (customChannel == nullptr)
    {
        // m_Dsp is not set yet, so Stop could not release this unit; it has to go here.
        customDsp->release();
        return false;
    }
    m_Dsp = customDsp;
    const ak::Mode mode = 0x52;
    AUDIO_CALL(customChannel->setMode(mode));
    ::Audio::CheckCall(customChannel->setFrequency(float(m_SampleProvider->GetSampleRate())), KOLVI_LOG_FILE, __LINE__,
                       "customChannel->setFrequency(m_SampleProvider->GetSampleRate())");
    m_Channel = SoundChannel::Create(SoundHandle(), true);
    m_Channel->SetFMODChannel(customChannel);
    // playDSP was called with true for paused, so mode, frequency and the sound channel are in
    // place before the pause flag is cleared.
    m_Channel->m_Paused = false;
    m_Channel->UpdatePauseState();
    return true;
}

AudioSampleProviderChannel::~AudioSampleProviderChannel() = default;

void AudioSampleProviderChannel::SetVolume(float volume)
{
    SoundChannelInstance* instance = m_Channel.Get();
    if (instance == nullptr)
        return;
    instance->m_SourceVolume = std::clamp(volume, 0.0f, 1.0f);
    instance->UpdateVolume();
}

void AudioSampleProviderChannel::Stop()
{
    if (SoundChannelInstance* instance = m_Channel.Get())
        instance->Stop();
    m_Channel.Release();
    if (m_Dsp != nullptr)
        AUDIO_CALL(m_Dsp->release());
    // Clearing the pointer lets Stop run again without a second release, as when Destroy follows
    // StopAll.
    m_Dsp = nullptr;
}

void AudioSampleProviderChannel::StopAll()
{
    // Stop leaves the registry alone, so iterating over it here is valid; Destroy erases from it
    // and must not be called in this loop.
    for (AudioSampleProviderChannel* channel : Registry())
        channel->Stop();
}

size_t AudioSampleProviderChannel::RegisteredCount()
{
    return Registry().size();
}

void AudioSampleProviderChannel::Destroy(AudioSampleProviderChannel*& channel)
{
    if (channel == nullptr)
        return;
    // The unit's Read uses the provider reference, so the unit is released before the reference is
    // given up below.
    channel->Stop();
    Registry().erase(channel);
    if (channel->m_SampleProvider != nullptr)
    {
        channel->m_SampleProvider->Release();
        channel->m_SampleProvider = nullptr;
    }
    channel->m_Channel.Release();
    KOLVI_DELETE(channel, kMemAudio);
}
