#pragma once
// AudioBehaviour: base of the audio components (joins and leaves the audio manager with the
// behaviour's active-and-enabled state).
//
// AudioSource: plays its clip (or, without one, the script filter of a behaviour on its game
// object) through sound channels, computes every frame the 3-D parameters of its place
// relative to the first listener (distance attenuation, spatial blend, spread, reverb-zone
// mix, Doppler pitch) and pushes them to every channel it owns: the main one, one-shots and
// external channels other modules attach (sample-provider channels). Each source owns a dry
// and a wet channel group; the wet one carries the game object's filters and routes into one
// of the audio manager's four groups.
//
// Play's start value: 0 now, v < 0 after -v seconds, v > 0 at v seconds on the engine's DSP
// time line (which excludes paused time).
//
// Threads: main thread.
#include "Modules/Audio/Public/AudioPluginInterface.h"
#include "Modules/Audio/SoundChannel.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

#include <memory>
#include <vector>

class AudioClip;
class AudioCustomFilter;

class AudioBehaviour : public Behaviour
{
    DECLARE_OBJECT_CLASS(AudioBehaviour, Behaviour)

  public:
    AudioBehaviour(MemLabelId label, ObjectCreationMode mode);
    void AddToManager() override;
    void RemoveFromManager() override;
    virtual void AddToAudioManager() {}
    virtual void RemoveFromAudioManager() {}

  protected:
    ~AudioBehaviour() override;
};

class AudioMixerGroup;

class AudioSource : public AudioBehaviour
{
    DECLARE_OBJECT_CLASS(AudioSource, AudioBehaviour)
    DECLARE_OBJECT_SERIALIZE()

  public:
    enum RolloffMode : int32_t
    {
        kRolloffLogarithmic = 0,
        kRolloffLinear = 1,
        kRolloffCustom = 2,
    };

    // What UpdateParameters computes for every channel of the source.
    struct Cache
    {
        Vector3f position = Vector3f::zero;
        Vector3f velocity = Vector3f::zero;
        float distance = 0.0f;
        Vector3f relativeVelocity = Vector3f::zero;
        Vector3f relativePosition = Vector3f::zero;
        float spatialBlend = 0.0f;
        float spread = 0.0f;
        float stereoPan = 0.0f;
        float minDistance = 1.0f;
        float maxDistance = 500.0f;
        float reverbZoneMix = 1.0f;
        int32_t reverbLevel = 0;
        float dopplerPitch = 1.0f;
        float dopplerLevel = 1.0f;
        Matrix4x4f sourceMatrix;
        Matrix4x4f listenerMatrix;
        int speakerCount = 2;
        float distanceAttenuation = 1.0f;
        float volume = 1.0f;
        bool mute = false;
        int32_t priority = 128;
    };

    AudioSource(MemLabelId label, ObjectCreationMode mode);

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    void Update() override;
    void FixedUpdate() override;
    void AddToAudioManager() override;
    void RemoveFromAudioManager() override;

    static void InitializeClass();

    // --- Playback ---
    void Play(double startValue = 0.0);
    void PlayOneShot(AudioClip* clip, float volumeScale = 1.0f);
    void Stop(bool stopOneShots);
    void Pause();
    void UnPause();
    bool IsPlaying() const;
    bool IsUserPaused() const { return m_UserPaused; }

    // --- Settings ---
    float GetPitch() const { return m_Pitch; }
    void SetPitch(float pitch);
    float GetVolume() const { return m_Volume; }
    void SetVolume(float volume);
    float GetTime() const;
    void SetTime(float seconds);
    AudioClip* GetAudioClip() const;
    void SetAudioClip(AudioClip* clip);
    bool GetLoop() const { return m_Loop; }
    void SetLoop(bool loop);
    bool GetPlayOnAwake() const { return m_PlayOnAwake; }
    void SetPlayOnAwake(bool playOnAwake) { m_PlayOnAwake = playOnAwake; }
    bool GetBypassEffects() const { return m_BypassEffects; }
    void SetBypassEffects(bool bypass);
    bool GetBypassListenerEffects() const { return m_BypassListenerEffects; }
    void SetBypassListenerEffects(bool bypass);
    bool GetBypassReverbZones() const { return m_BypassReverbZones; }
    void SetBypassReverbZones(bool bypass) { m_BypassReverbZones = bypass; }
    bool GetMute() const { return m_Mute; }
    void SetMute(bool mute) { m_Mute = mute; }
    // Stores the flag; the groups are set up again when it and the spatializer's presence
    // differ (the project's spatializer plug-in is made or dropped).
    void SetSpatialize(bool spatialize);
    bool GetSpatialize() const { return m_Spatialize; }
    ak::DSP* GetSpatializerDSP() const { return m_SpatializerDSP; }
    const AudioPluginSpatializerData* GetSpatializerData() const { return m_SpatializerData; }
    const AudioPluginAmbisonicData* GetAmbisonicData() const { return m_AmbisonicData.get(); }
    void SetIgnoreListenerPause(bool ignore) { m_IgnoreListenerPause = ignore; }

    // --- Module entry points ---
    // The mixer group the source plays into (null: the manager's groups).
    AudioMixerGroup* GetOutputAudioMixerGroup() const;
    void SetOutputAudioMixerGroup(AudioMixerGroup* group);
    // Routes the source's groups again (its output group's mixer changed).
    void RouteToOutput();

    void AttachExternalChannel(const SoundChannel& channel);
    void DetachExternalChannel(const SoundChannel& channel);
    // Audio manager reload: let go of the kit's objects, then set up again.
    void Cleanup();
    void AwakeFromReload();
    void UpdatePauseState();
    // Sample-exact start of the pending channel (the manager's update).
    void StartPending(uint64_t dspClock, int outputRate, uint64_t pausedTotal);
    // Whether the source has no channel left and may leave the manager.
    void LeaveManagerIfIdle(bool force = false);

    const Cache& GetCache() const { return m_Cache; }
    const SoundChannel& GetMainChannel() const { return m_Channel; }
    double GetRequestedStart() const { return m_RequestedStart; }

    // Distance attenuation of a source's settings at a distance (the rolloff rules).
    static float ComputeAttenuation(int rolloffMode, float distance, float minDistance, float maxDistance,
                                    float rolloffScale, const AnimationCurve& customCurve);
    // Reverb-zone mix and level (millibels) of a curve value.
    static void ComputeReverbMix(float curveValue, bool bypassReverbZones, float& mix, int32_t& level);
    // The velocity of the 3D rigid body on the game object itself, false without one.
    static bool RigidbodyVelocity(GameObject& gameObject, Vector3f& velocity);
    // When a source or listener follows its game object: 1, in fixed steps, when the object
    // or an ancestor carries a 3D rigid body (its motion comes in steps), else 2, per frame.
    static int ResolveVelocityUpdateMode(GameObject& gameObject);
    // The Doppler pitch factor.
    static float ComputeDoppler(float dopplerLevel, float dopplerFactor, float spatialBlend,
                                const Vector3f& relativeVelocity, const Vector3f& relativePosition);

    // Serialized settings.
    PPtr<Object> m_OutputAudioMixerGroup;
    PPtr<AudioClip> m_AudioClip;
    bool m_PlayOnAwake = true;
    float m_Volume = 1.0f;
    float m_Pitch = 1.0f;
    bool m_Loop = false;
    bool m_Mute = false;
    bool m_Spatialize = false;
    bool m_SpatializePostEffects = false;
    int32_t m_Priority = 128;
    float m_DopplerLevel = 1.0f;
    float m_MinDistance = 1.0f;
    float m_MaxDistance = 500.0f;
    float m_Pan2D = 0.0f;
    int32_t m_RolloffMode = kRolloffLogarithmic;
    bool m_BypassEffects = false;
    bool m_BypassListenerEffects = false;
    bool m_BypassReverbZones = false;
    AnimationCurve m_RolloffCustomCurve;
    AnimationCurve m_PanLevelCustomCurve;
    AnimationCurve m_SpreadCustomCurve;
    AnimationCurve m_ReverbZoneMixCustomCurve;

  protected:
    ~AudioSource() override;

  private:
    void SetupGroups();
    void RouteGroups();
    void ApplyFilters();
    void ApplyParameters();
    void UpdateParameters();
    // Answers whether the channel is virtual.
    bool ApplyToChannel(SoundChannelInstance& channel);
    // The spatializer's data from the cache (matrices, blend, spread, pan, distances, mix).
    void FillDataBlocks();
    void FillDataBlock(AudioPluginSpatializerData& data);
    // An ambisonic clip's voice gets the project's decoder with the source's ambisonic data
    // (made on first use); its parameter values are written when set, read back when not.
    void SetupAmbisonicDecoder(SoundChannelInstance& channel);
    void ReleaseSpatializer();
    // The spatializer on or off with the effects' virtualization.
    void SetSpatializerActive(bool active);
    // A new voice that is heard (or effects that never virtualize) wakes the spatializer.
    void WakeEffects(bool channelIsVirtual);
    void GatherChannels();
    void ChannelUpdate();
    int VelocityUpdateMode();
    void ClearScheduled();

    bool m_IgnoreListenerPause = false;
    bool m_IgnoreListenerVolume = false;
    SoundChannel m_Channel;
    std::vector<SoundChannel> m_OneShots;
    std::vector<SoundChannel> m_ExternalChannels;
    std::vector<SoundChannel> m_Gathered;
    ak::ChannelGroup* m_dryGroup = nullptr;
    ak::ChannelGroup* m_wetGroup = nullptr;
    // The spatializer plug-in's unit (while "Spatialize" is set and the project names one),
    // the data the source fills for it every frame, and the connection into it.
    ak::DSP* m_SpatializerDSP = nullptr;
    AudioPluginSpatializerData* m_SpatializerData = nullptr;
    ak::DSPConnection* m_DspCon = nullptr;
    // The data the source's ambisonic decoders read, and their parameter values.
    std::unique_ptr<AudioPluginAmbisonicData> m_AmbisonicData;
    std::vector<float> m_AmbisonicParameters;
    AudioCustomFilter* m_PlayingFilter = nullptr;
    Cache m_Cache;
    Vector3f m_PreviousPosition = Vector3f::zero;
    bool m_HasPreviousPosition = false;
    bool m_ChainDirty = true;
    bool m_EffectsVirtualized = false;
    bool m_UserPaused = true;
    bool m_PlayOnAwakePending = false;
    bool m_ScheduledStart = false;
    bool m_ScheduledEnd = false;
    bool m_PauseStartSet = false;
    uint64_t m_PauseStart = 0;
    double m_RequestedStart = 0.0;
    uint32_t m_SeekPosition = 0;
    int m_VelocityUpdateMode = 0;
    bool m_LegacyUpgrade = false;
};

DECLARE_REGISTER_CLASS(AudioBehaviour)
DECLARE_REGISTER_CLASS(AudioSource)
