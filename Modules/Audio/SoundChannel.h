#pragma once
// SoundChannel: a counted weak reference to one playback (SoundChannelInstance). The
// instance exists before its kit voice does (while its sound loads); every parameter set in
// the meantime waits in its ParameterBuffer and reaches the voice, in a fixed order, when
// the voice arrives. Volume, pitch, pause, pan and 3-D level are products of the instance's
// factors, sent by the Update* operations. The instance is destroyed when the kit reports the
// end of its voice, or by Stop when it never got one; every SoundChannel then reads as empty.
//
// Threads: main thread (every operation asserts it); reference counts are atomic.
#include "Modules/Audio/SoundHandle.h"

#include "platform/audiokit/Common.h"

class SoundChannelInstance;
struct AudioPluginAmbisonicData;

class SoundChannel
{
  public:
    typedef Audio::WeakRecord<SoundChannelInstance> Record;

    SoundChannel() = default;
    SoundChannel(const SoundChannel& other);
    SoundChannel& operator=(const SoundChannel& other);
    ~SoundChannel();

    // A new instance for a copy of `sound` (which may be empty: sample-provider voices).
    static SoundChannel Create(const SoundHandle& sound, bool paused);

    // The instance, or null once it is gone (asserts the main thread).
    SoundChannelInstance* operator->() const;
    SoundChannelInstance* Get() const;
    bool IsValid() const { return Get() != nullptr; }
    explicit operator bool() const { return IsValid(); }
    void Release();

  private:
    friend class SoundChannelInstance;
    Record* m_Record = nullptr;
};

class SoundChannelInstance
{
  public:
    // Values set while there is no voice, and which of them wait to be applied.
    struct ParameterBuffer
    {
        ak::Vector pos, vel;
        float minDist = 0, maxDist = 0, spread = 0;
        ak::ChannelGroup* group = nullptr;
        uint32_t delayhi[4] = {};
        uint32_t delaylo[4] = {};
        uint32_t position_pcm = 0;
        int32_t priority = 0;
        ak::ReverbChannelProperties reverbproperties;
        bool mute = false;
        bool loop = false;
        uint16_t pending0 = 0;
        uint16_t pending1 = 0;

        enum : uint16_t
        {
            kPos = 1 << 0,
            kVel = 1 << 1,
            kMinDist = 1 << 6,
            kMaxDist = 1 << 7,
            kSpread = 1 << 8,
            kGroup = 1 << 10,
            kDelayHi0 = 1 << 11,
        };
        enum : uint16_t
        {
            kDelayLo0 = 1 << 0,
            kPositionPCM = 1 << 4,
            kPriority = 1 << 5,
            kReverb = 1 << 6,
            kMute = 1 << 7,
            kLoop = 1 << 8,
            kDirty = 1 << 9,
        };

        bool IsDirty() const { return (pending1 & kDirty) != 0; }
        // Applies what waits, in the fixed order, when the dirty flag is set.
        void Apply(ak::Channel* channel);
    };

    enum Flags : uint32_t
    {
        kOneShot = 1 << 0,
        kSpatialized = 1 << 1,
    };

    explicit SoundChannelInstance(const SoundHandle& sound, bool paused);
    virtual ~SoundChannelInstance();
    SoundChannelInstance(const SoundChannelInstance&) = delete;
    SoundChannelInstance& operator=(const SoundChannelInstance&) = delete;

    void SetFMODChannel(ak::Channel* channel);
    ak::Channel* GetFMODChannel() const { return m_FMODChannel; }
    void ApplyBufferedParameters();

    // Buffered setters (kit result; 0 without a voice).
    ak::Result set3DAttributes(const ak::Vector* pos, const ak::Vector* vel);
    ak::Result set3DMinMaxDistance(float minDistance, float maxDistance);
    ak::Result set3DSpread(float degrees);
    ak::Result setChannelGroup(ak::ChannelGroup* group);
    ak::Result setDelay(ak::DelayType type, uint32_t hi, uint32_t lo);
    ak::Result setMute(bool mute);
    ak::Result setPriority(int priority);
    ak::Result setReverbProperties(const ak::ReverbChannelProperties* properties);
    ak::Result SetLoop(bool loop);
    // Always 0; a position the kit is not ready for waits for Update.
    ak::Result SetPositionPCM(uint32_t position);

    // Readers.
    ak::Result getDelay(ak::DelayType type, uint32_t* hi, uint32_t* lo) const;
    ak::Result getReverbProperties(ak::ReverbChannelProperties* properties) const;
    ak::Result GetPositionPCM(uint32_t* position) const;
    ak::Result isPlaying(bool* playing) const;
    ak::Result isVirtual(bool* isVirtual) const;
    // Waiting for its sound to load.
    bool IsPending() const { return m_IsPending; }

    // Mix updates (no-ops without a voice).
    void UpdateVolume();
    void UpdatePitch();
    void UpdatePauseState();
    void UpdateStereoPan();
    void Update3DPanLevel();

    // Every frame (sound manager): retries a waiting play position.
    void Update();
    void Stop();
    // The voice's ambisonic decoder: made once from the project's decoder plug-in, reading
    // `block`, and added to the voice when there is one. Null when the project names none
    // (or the plug-in refuses).
    ak::DSP* CreateAmbisonicDSP(AudioPluginAmbisonicData* block);

    // The buffer and the factors that make the voice's mix.
    ParameterBuffer m_Buffer;
    float m_SourceVolume = 1.0f;
    float m_OneShotScale = 1.0f;
    float m_Pitch = 1.0f;
    float m_DopplerPitch = 1.0f;
    float m_BaseFrequency = 1.0f;
    float m_StereoPan = 0.0f;
    float m_SpatialLevel = 1.0f;
    float m_DistanceGain = 1.0f;
    bool m_Paused = false;
    ak::DSP* m_EffectDSP = nullptr;
    float m_AmbisonicGain = 1.0f;
    uint32_t m_Flags = 0;

    SoundHandle& GetSoundHandle() { return m_SoundHandle; }
    SoundChannel::Record* GetRecord() const { return m_Record; }
    // Links into the sound's pending list (set by the sound manager).
    void SetPending(bool pending) { m_IsPending = pending; }

    static ak::Result FMODChannelCallback(ak::Channel* channel, ak::ChannelCallbackType type, void* data1, void* data2);

  private:
    template <class F> ak::Result Buffered(uint16_t bits0, uint16_t bits1, F call);

    Audio::SoundUserDataGeneric m_UserData;
    ak::Channel* m_FMODChannel = nullptr;
    SoundHandle m_SoundHandle;
    bool m_IsPending = false;
    SoundChannel::Record* m_Record = nullptr;
};
