#pragma once
// SampleClip and AudioClip: the engine asset that stands for one sound. An imported clip
// carries its settings and a StreamedResource (a byte range of the bundle's sound bank) and
// asks the sound manager for a shared sound; a clip made from script has a user sound, fed
// by its managed PCM callbacks or written with SetData.
//
// Threads: main thread, except the threaded awake (loading thread: it only makes the pending
// instance) and the PCM callbacks (the kit's stream thread, or the thread that makes a
// user sample).
#include "Modules/Audio/SoundChannel.h"
#include "Modules/Audio/SoundHandle.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/File/StreamedResource.h"
#include "Runtime/ScriptingBackend/ScriptingTypes.h"

#include <atomic>
#include <cstdint>

namespace ak
{
    class Sound;
}

class SampleClip : public NamedObject
{
    DECLARE_OBJECT_CLASS(SampleClip, NamedObject)

  public:
    enum LoadType : int32_t
    {
        kDecompressOnLoad = 0,
        kCompressedInMemory = 1,
        kStreaming = 2,
    };

    SampleClip(MemLabelId label, ObjectCreationMode mode);

    void MainThreadCleanup() override;
    // 0 when audio is off or the clip has no sound, else its instance's load state.
    virtual int32_t GetSoundLoadState() const;
    virtual void OnBeforeDomainUnload() {}

    SoundHandle& GetSoundHandle() { return m_Sound; }
    Audio::WeakRecord<SampleClip>* GetWeakRecord() const { return m_WeakRecord; }
    const StreamedResource& GetResource() const { return m_Resource; }
    int32_t GetCompressionFormat() const { return m_CompressionFormat; }
    bool GetPreloadAudioData() const { return m_PreloadAudioData; }
    float GetLengthSeconds() const { return m_Length; }
    int32_t GetFrequencyField() const { return m_Frequency; }
    int32_t GetChannelsField() const { return m_Channels; }
    int32_t GetLoadType() const { return m_LoadType; }
    bool IsAmbisonic() const { return m_Ambisonic; }

    int32_t m_Frequency = 0;
    int32_t m_Channels = 0;
    int32_t m_BitsPerSample = 0;
    bool m_IsTrackerFormat = false;
    bool m_Ambisonic = false;
    float m_Length = 0.0f;
    int32_t m_LoadType = kDecompressOnLoad;
    int32_t m_SubsoundIndex = 0;
    bool m_PreloadAudioData = true;
    bool m_LoadInBackground = false;
    bool m_Legacy3D = false;
    StreamedResource m_Resource;
    int32_t m_CompressionFormat = 0;

  protected:
    ~SampleClip() override;

    SoundHandle m_Sound;
    Audio::WeakRecord<SampleClip>* m_WeakRecord = nullptr;
};

class AudioClip : public SampleClip
{
    DECLARE_OBJECT_CLASS(AudioClip, SampleClip)
    DECLARE_OBJECT_SERIALIZE()

  public:
    // The record of clips made from script (and of download clips).
    struct ScriptRecord
    {
        int32_t m_Type = 0;
        int32_t m_Format = 0;
        bool m_IsUserSound = false;
        int32_t m_LengthSamples = 0;
        bool m_Stream = false;
        bool m_IsExternal = false;
        ScriptingDomainPtr m_ScriptDomain = nullptr;
        ScriptingMethodPtr m_ReaderMethod = nullptr;
        ScriptingMethodPtr m_SetPositionMethod = nullptr;
        bool m_StreamWhileDownloading = false;
        bool m_Compressed = false;
    };

    AudioClip(MemLabelId label, ObjectCreationMode mode);

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AwakeFromLoadThreaded() override;
    void CheckConsistency() override;
    int32_t GetSoundLoadState() const override;
    void OnBeforeDomainUnload() override;

    // Clip operations (neutral answers while audio is off).
    bool LoadClipData();
    bool UnloadClipData();
    void LoadSound();
    SoundChannel CreateClipChannel(bool paused, uint64_t startTime = 0);
    // Every play of the clip by a source (Play and PlayOneShot) counts one; any thread may read.
    void CountPlayingInstance() { m_PlayingInstances.fetch_add(1, std::memory_order_relaxed); }
    uint32_t GetPlayingInstanceCount() const { return m_PlayingInstances.load(std::memory_order_relaxed); }
    SoundHandle CreateClipSound();
    void ReleaseClipSound();
    bool ReloadClipSound();
    // A clip of `lengthSamples` frames made from script (Create).
    void CreateUserSound(const char* name, int32_t lengthSamples, int32_t channels, int32_t frequency, bool stream);
    bool SetSoundFromInstance(SoundHandle::Instance* instance);

    uint32_t GetSampleCount() const;
    float GetLength() const;
    int32_t GetChannelCount() const;
    int32_t GetFrequency() const;
    bool GetData(float* destination, uint32_t frames, uint32_t offset);
    bool SetData(const float* source, uint32_t frames, uint32_t offset);

    uint32_t ComputeFMODMode();
    bool IsExclusivePlayback();
    bool HasScriptRecord() const { return m_LegacyData != nullptr; }
    const ScriptRecord* GetScriptRecord() const { return m_LegacyData; }

    // The kit's PCM callbacks of user sounds (any thread the kit calls them on).
    static ak::Result ScriptPCMReadCallback(ak::Sound* sound, void* data, unsigned int dataBytes);
    static ak::Result ScriptPCMSetPositionCallback(ak::Sound* sound, int subSound, unsigned int position,
                                                   ak::TimeUnit unit);

  protected:
    ~AudioClip() override;

  private:
    ScriptRecord& EnsureScriptRecord();
    void SetupScriptCallbacks();

    ScriptRecord* m_LegacyData = nullptr;
    SoundHandle::Instance* m_PendingInstance = nullptr;
    // The stored bytes made no sound; set until the sound is made again from scratch.
    bool m_LoadFailed = false;
    std::atomic<uint32_t> m_PlayingInstances{0};
};

// The frame count Create allows at most: one hour at the clip's frequency.
bool IsUserClipLengthAllowed(int64_t lengthSamples, int32_t frequency);

DECLARE_REGISTER_CLASS(SampleClip)
DECLARE_REGISTER_CLASS(AudioClip)
