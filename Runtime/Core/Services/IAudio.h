#pragma once
// IAudio: the engine's one way into the audio module: the player loop's audio steps, the
// player's pause and quit, scene loads, the director's DSP clock, behaviours' script filters,
// downloaded clips, sample providers and driver selection. The audio module installs its
// implementation when it starts and puts the null one back when it stops. The null
// implementation (NullAudio) is a player without audio: the neutral answers (false, 0, null)
// the module also gives when its audio manager or kit system does not exist, nothing paused,
// mixed or stopped. Tests derive from it to record the calls they check.
//
// The operations up to IsAudioDisabled keep their fixed order; the player's own two follow.
//
// Threads: main thread, except the sample-provider operations (any thread; see
// AudioSampleProvider.h).
#include "Runtime/Core/Services/Service.h"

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

// The audio kit's result for a DSP that does not exist (its invalid-parameter error; the audio
// module checks that the two agree).
constexpr int32_t kAudioResultNoSuchDSP = 37;

class IAudio
{
  public:
    KOLVI_SERVICE_ACCESS(IAudio)
    virtual ~IAudio() = default;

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
    // The player's quit: every source stops and the output is completed.
    virtual void StopForQuit() = 0;
    // A single load is about to replace the scenes (after the kept objects are marked).
    virtual void LevelWillChange() = 0;
};

class NullAudio : public IAudio
{
  public:
    void SetPause(bool) override {}
    void SetPlayerPause(bool) override {}
    void FixedUpdate() override {}
    void Update() override {}
    uint64_t GetDSPClock() override { return 0; }
    int32_t GetOutputSampleRate() override { return 0; }
    int32_t GetDSPBufferSize() override { return 0; }
    void VideoTexturesFrameBegin() override {}
    void VideoTexturesUpdate() override {}
    void VideoTexturesBroadcastC() override {}
    void VideoTexturesBroadcastD() override {}
    void VideoTexturesBroadcastE() override {}
    AudioClip* CreateClipFromStream(void*, const char*, bool, bool, int32_t) override { return nullptr; }
    bool IsLoadableURL(const char*) override { return false; }
    ak::DSP* GetOrCreateScriptFilterDSP(AudioCustomFilter*) override { return nullptr; }
    AudioCustomFilter* CreateScriptFilter(MonoBehaviour*) override { return nullptr; }
    void DestroyScriptFilter(AudioCustomFilter*) override {}
    ak::DSP* GetScriptFilterDSP(AudioCustomFilter*) override { return nullptr; }
    int32_t SetDSPBypass(ak::DSP*, bool) override { return kAudioResultNoSuchDSP; }
    void Reserved1() override {}
    void Reserved2() override {}
    void Reserved3() override {}
    void ApplySettings(int32_t) override {}
    bool SetOutputDevice(const ak::Guid*) override { return false; }
    void SetPreferredOutputDevice(const ak::Guid*) override {}
    bool FindSampleProvider(uint32_t, AudioSampleProvider**) override { return false; }
    bool SampleProviderExists(uint32_t) override { return false; }
    void SetSampleProviderConnected(AudioSampleProvider*, bool) override {}
    uint32_t ConsumeSampleFrames(AudioSampleProvider*, float*, uint32_t) override { return 0; }
    uint32_t GetProviderChannelCount(AudioSampleProvider*) override { return 0; }
    uint32_t GetProviderSampleRate(AudioSampleProvider*) override { return 0; }
    bool IsAudioAvailable() override { return false; }
    int32_t GetOutputDriverCount() override { return 0; }
    bool IsAudioDisabled() override { return true; }
    void StopForQuit() override {}
    void LevelWillChange() override {}
};
