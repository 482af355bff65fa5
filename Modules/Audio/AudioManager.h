#pragma once
// AudioManager: the project's audio settings (global manager, slot 3) and the owner of the
// one audio-kit system of the process. It starts the kit when its settings load, builds the
// channel-group tree every sound is routed into:
//   master <- "FX_IgnoreVol" <- "FX_UseVol",  master <- "NoFX_IgnoreVol" <- "NoFX_UseVol"
// keeps the registries of live sources and listeners, runs the per-frame audio update,
// applies the two pause states and the master volume, and closes and restarts the kit when
// the output or the configuration changes. Everything in the audio module reaches the kit
// through GetAudioManager().GetFMODSystem().
//
// The DSP clock on the engine's DSP time line excludes paused time: a start at t seconds is
// the kit frame t × rate + the total of paused frames.
//
// Threads: main thread. The kit calls the master unit's callback on its mixer thread (it only
// adds to the mixed-frame clock) and the file callbacks on its loading threads.
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

#include "platform/audiokit/Common.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

class AudioSource;
class AudioListener;
class AudioCustomFilter;
class AudioMixer;
class AudioReverbZone;
namespace AudioPlugins
{
    struct Effect;
}
class SoundManager;
class ScriptCallbackBuffers;

// Shared with the sample providers: the mixed-frame clock (advanced by the master unit on
// the mixer thread), flags (bit 0: updated; bit 1: the player is paused), the output rate
// and the DSP buffer length.
struct DSPConfiguration
{
    std::atomic<uint64_t> mixedClock{0};
    std::atomic<uint32_t> flags{0};
    std::atomic<int32_t> sampleRate{0};
    std::atomic<uint32_t> bufferLength{0};
};
DSPConfiguration& GetDSPConfiguration();

class AudioManager : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(AudioManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()

  public:
    // Told when an output was selected and when the kit is about to close.
    class PlatformHook
    {
      public:
        virtual ~PlatformHook() = default;
        virtual void OnOutputSelected() {}
        virtual void OnFMODClosing() {}
    };

    AudioManager(MemLabelId label, ObjectCreationMode mode);

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    ak::System* GetFMODSystem() const { return m_FMODSystem; }
    bool IsAudioDisabled() const { return m_DisableAudio; }
    SoundManager* GetSoundManager() const { return m_SoundManager; }

    // Start-up with the requested output (Automatic: the host's choice); false when audio
    // is disabled or no output starts, even the no-sound one.
    bool InitializeFMOD(ak::OutputType output = ak::OutputType::Automatic);
    void CloseFMOD();
    // Close and start again, re-attaching every clip, source and listener.
    void ShutdownReinitialize();
    // Closes the kit for good (the player's quit).
    void ShutdownAudio();

    void Update();
    void FixedUpdate();

    void SetPause(bool paused);
    bool GetPause() const { return m_ListenerPause; }
    void SetPlayerPause(bool paused);
    bool GetPlayerPause() const { return m_PlayerPause; }

    // 0 without a system.
    uint64_t GetDSPClock() const;
    int GetOutputSampleRate() const;
    unsigned int GetDSPBufferSize() const;
    int GetNumOutputDrivers() const;
    // Paused kit frames since start-up (and since the current pause began, while paused).
    uint64_t GetPausedTotal() const { return m_PausedTotal; }
    // The engine's DSP time line in seconds: (clock − paused frames) ÷ rate.
    double GetDSPTime() const;
    int GetActiveSpeakerMode() const { return m_ActiveSpeakerMode; }
    int GetSpeakerModeSetting() const { return m_DefaultSpeakerMode; }

    bool SetOutputDevice(const ak::Guid* guid);
    // The kit's device list changed; may be called on any thread. The next update selects
    // the stored output device again, on the main thread.
    void NoteOutputDeviceListChanged() { m_DeviceListChanged.store(true, std::memory_order_release); }
    void SetPreferredRecordingDevice(const ak::Guid* guid);
    void ApplySettings();

    // The stored kit error of the last failed call that decided success; logs
    // "%s: \"%s\" (%d)".
    void ReportError(const char* message, ak::Result result);
    const core::string& GetLastErrorString() const { return m_LastErrorString; }
    int GetLastErrorCode() const { return m_LastError; }

    // Registries.
    void AddAudioSource(AudioSource* source);
    void RemoveAudioSource(AudioSource* source);
    void AddPendingSource(AudioSource* source);
    void RemovePendingSource(AudioSource* source);
    bool IsPendingSource(const AudioSource* source) const;
    bool IsActiveSource(const AudioSource* source) const;
    void AddAudioListener(AudioListener* listener);
    void RemoveAudioListener(AudioListener* listener);
    AudioListener* GetFirstListener() const { return m_Listeners.empty() ? nullptr : m_Listeners.front(); }
    const std::vector<AudioSource*>& GetActiveSources() const { return m_Sources; }
    void AddMixer(AudioMixer* mixer);
    void RemoveMixer(AudioMixer* mixer);
    const std::vector<AudioMixer*>& GetMixers() const { return m_Mixers; }
    void AddReverbZone(AudioReverbZone* zone);
    void RemoveReverbZone(AudioReverbZone* zone);
    const std::vector<AudioReverbZone*>& GetReverbZones() const { return m_ReverbZones; }
    // The loaded effect plug-in named by "m_SpatializerPlugin" with the spatializer flag, or
    // by "m_AmbisonicDecoderPlugin" with the ambisonic flag; null when no name is set or
    // none matches.
    const AudioPlugins::Effect* FindSpatializerPlugin() const;
    const AudioPlugins::Effect* FindAmbisonicDecoderPlugin() const;
    // Puts the kit's "SFX Reverb" unit behind the master group's effect chain (its output
    // then passes the master units); nothing when it is there already.
    void RefreshOutputChain();
    void AddPlatformHook(PlatformHook* hook);
    void RemovePlatformHook(PlatformHook* hook);

    // Listener 0 of the kit, then the first listener's world-to-local matrix for the sources'
    // 3-D maths (a spatializer places the source in the listener's own space with it).
    void UpdateListener(const Vector3f& position, const Vector3f& velocity, const Vector3f& up,
                        const Vector3f& forward);
    const Matrix4x4f& GetListenerMatrix() const { return m_ListenerMatrix; }

    ak::ChannelGroup* GetChannelGroup_FX_IgnoreVolume() const { return m_ChannelGroup_FX_IgnoreVol; }
    ak::ChannelGroup* GetChannelGroup_FX_UseVolume() const { return m_ChannelGroup_FX_UseVol; }
    ak::ChannelGroup* GetChannelGroup_NoFX_IgnoreVolume() const { return m_ChannelGroup_NoFX_IgnoreVol; }
    ak::ChannelGroup* GetChannelGroup_NoFX_UseVolume() const { return m_ChannelGroup_NoFX_UseVol; }
    float GetRolloffScale() const { return m_RolloffScale; }
    float GetDopplerFactor() const { return m_DopplerFactor; }
    bool GetVirtualizeEffects() const { return m_VirtualizeEffects; }

    // The two managed sample buffers of script callbacks: made (main thread) by the first
    // script clip or filter; null before that. Their arrays need the managed runtime.
    ScriptCallbackBuffers* GetScriptBuffers() const { return m_ScriptBuffers; }
    ScriptCallbackBuffers& EnsureScriptBuffers();

    // Microphone (this kit has no recording drivers).
    int GetMicrophoneDeviceIDFromName(const core::string& name);
    int32_t StartRecord(int deviceID, bool loop, int lengthSeconds, int frequency);
    bool EndRecord(int deviceID);
    uint32_t GetRecordPosition(int deviceID);

    // Settings (serialized).
    float m_Volume = 1.0f;
    float m_RolloffScale = 1.0f;
    float m_DopplerFactor = 1.0f;
    int32_t m_DefaultSpeakerMode = 2;
    int32_t m_SampleRate = 0;
    int32_t m_DSPBufferSize = 0;
    int32_t m_VirtualVoiceCount = 512;
    int32_t m_RealVoiceCount = 32;
    core::string m_SpatializerPlugin;
    core::string m_AmbisonicDecoderPlugin;
    bool m_DisableAudio = false;
    bool m_VirtualizeEffects = true;
    int32_t m_RequestedDSPBufferSize = 0;

  protected:
    ~AudioManager() override;

  private:
    static void ResizeScriptBuffersOnConfigurationChange();
    bool SetupOutput(bool forceDriverRate, ak::OutputType output);
    void UpdatePauseState();
    void DeliverConfigurationChanged();
    void ReselectOutputDeviceAfterListChange();
    void ReleaseChannelGroups();

    ak::System* m_FMODSystem = nullptr;
    ak::ChannelGroup* m_ChannelGroup_FMODMaster = nullptr;
    ak::ChannelGroup* m_ChannelGroup_FX_IgnoreVol = nullptr;
    ak::ChannelGroup* m_ChannelGroup_FX_UseVol = nullptr;
    ak::ChannelGroup* m_ChannelGroup_NoFX_IgnoreVol = nullptr;
    ak::ChannelGroup* m_ChannelGroup_NoFX_UseVol = nullptr;
    ak::DSP* m_MasterDSP = nullptr;
    ak::DSP* m_OutputHookDSP = nullptr;
    ak::OutputInstance* m_RecordingOutput = nullptr;
    float m_AppliedVolume = 1.0f;

    // Snapshot of the settings the running output was set up with.
    int32_t m_ActiveSpeakerMode = 2;
    int32_t m_ActiveSampleRate = 0;
    int32_t m_ActiveDSPBufferSize = 0;
    int32_t m_ActiveVirtualVoices = 0;
    int32_t m_ActiveRealVoices = 0;
    int32_t m_ActiveRequestedDSPBufferSize = 0;
    uint32_t m_DriverCaps = 0;
    int m_DriverSpeakerMode = 2;
    int m_DriverSystemRate = 0;
    unsigned int m_FMODDefaultDSPBufferSize = 0;

    ak::Guid m_OutputDevice;
    ak::Guid m_RecordingDevice;
    bool m_ListenerPause = false;
    bool m_PlayerPause = false;
    bool m_PauseStartSet = false;
    uint64_t m_PauseStart = 0;
    uint64_t m_PausedTotal = 0;
    bool m_EmulatedOutput = false;
    bool m_ConfigChangePending = false;
    bool m_DeviceWasChanged = false;
    bool m_ResetRequested = false;
    std::atomic<bool> m_DeviceListChanged{false};
    int m_NotificationDepth = 0;
    core::string m_LastErrorString;
    int m_LastError = 0;
    std::vector<PlatformHook*> m_PlatformHooks;
    std::vector<AudioSource*> m_Sources;
    std::vector<AudioSource*> m_PendingSources;
    std::vector<AudioListener*> m_Listeners;
    std::vector<AudioMixer*> m_Mixers;
    std::vector<AudioReverbZone*> m_ReverbZones;
    std::map<core::string, int> m_RecordingDeviceMap;
    ScriptCallbackBuffers* m_ScriptBuffers = nullptr;
    SoundManager* m_SoundManager = nullptr;
    Matrix4x4f m_ListenerMatrix;
};

// The manager from the manager table (null before the settings loaded).
AudioManager* GetAudioManagerPtr();
AudioManager& GetAudioManager();

DECLARE_REGISTER_CLASS(AudioManager)
