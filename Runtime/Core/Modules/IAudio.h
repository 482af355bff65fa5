#pragma once
// IAudio: the one interface through which the engine core reaches the audio module, published
// as GetIAudio() (null while the module is not initialised; every caller checks). The
// operations keep their fixed order. Neutral answers (false, 0, null) when the audio manager
// or its kit system does not exist.
//
// Threads: main thread, except the sample-provider operations (any thread; see
// AudioSampleProvider.h).
#include <cstdint>

namespace ak
{
    class DSP;
    struct Guid;
} // namespace ak
class AudioClip;
class AudioCustomFilter;
class AudioSampleProvider;
class MonoBehaviour;

class IAudio
{
  public:
    virtual void SetPause(bool paused) = 0;
    virtual void SetPlayerPause(bool paused) = 0;
    virtual void FixedUpdate() = 0;
    virtual void Update() = 0;
    virtual uint64_t GetDSPClock() = 0;
    virtual int32_t GetOutputSampleRate() = 0;
    virtual int32_t GetDSPBufferSize() = 0;
    virtual void VideoTexturesFrameBegin() = 0;
    virtual void VideoTexturesUpdate() = 0;
    virtual void VideoTexturesBroadcastC() = 0;
    virtual void VideoTexturesBroadcastD() = 0;
    virtual void VideoTexturesBroadcastE() = 0;
    // downloadStream is an AudioDownloadStream (Public/AudioDownloadStream.h); null when the
    // download failed, is unfinished or its body does not decode.
    virtual AudioClip* CreateClipFromStream(void* downloadStream, const char* url, bool stream, bool compressed,
                                            int32_t audioType) = 0;
    virtual bool IsLoadableURL(const char* url) = 0;
    virtual ak::DSP* GetOrCreateScriptFilterDSP(AudioCustomFilter* filter) = 0;
    virtual AudioCustomFilter* CreateScriptFilter(MonoBehaviour* behaviour) = 0;
    virtual void DestroyScriptFilter(AudioCustomFilter* filter) = 0;
    virtual ak::DSP* GetScriptFilterDSP(AudioCustomFilter* filter) = 0;
    virtual int32_t SetDSPBypass(ak::DSP* dsp, bool bypass) = 0;
    virtual void Reserved1() = 0;
    virtual void Reserved2() = 0;
    virtual void Reserved3() = 0;
    virtual void ApplySettings(int32_t argument) = 0;
    virtual bool SetOutputDevice(const ak::Guid* guid) = 0;
    virtual void SetPreferredOutputDevice(const ak::Guid* guid) = 0;
    virtual bool FindSampleProvider(uint32_t id, AudioSampleProvider** provider) = 0;
    virtual bool SampleProviderExists(uint32_t id) = 0;
    virtual void SetSampleProviderConnected(AudioSampleProvider* provider, bool connected) = 0;
    virtual uint32_t ConsumeSampleFrames(AudioSampleProvider* provider, float* buffer, uint32_t sampleCount) = 0;
    virtual uint32_t GetProviderChannelCount(AudioSampleProvider* provider) = 0;
    virtual uint32_t GetProviderSampleRate(AudioSampleProvider* provider) = 0;
    virtual bool IsAudioAvailable() = 0;
    virtual int32_t GetOutputDriverCount() = 0;
    virtual bool IsAudioDisabled() = 0;

  protected:
    ~IAudio() = default;
};
