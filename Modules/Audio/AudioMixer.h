#pragma once
// AudioMixer: the mixer asset (its compiled constant, its groups and snapshots, where its
// master output goes, its suspend settings) and the glue between its runtime
// (AudioMixerRuntime) and the rest of the audio module. The runtime is made on first need (a
// source routed into one of its groups, the manager's update, a wake-up), its master group
// is routed into its output group's channel group or the manager's "FX_UseVol", and the
// sources and mixers that output into it are routed again. It goes at the kit's close and
// is made anew on the next need.
//
// AudioMixerGroup names one group of a mixer by its GUID; AudioMixerSnapshot one snapshot by
// its index. Sources and mixers output into groups.
//
// A constant that does not read back whole (counts, indices, pointers, strings checked
// against the blob) leaves the mixer empty, with one error naming it; its groups then route
// nowhere and sources fall back to the manager's groups.
//
// Threads: main thread.
#include "Modules/Audio/AudioMixerConstant.h"
#include "Modules/Audio/AudioMixerRuntime.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"

#include <memory>
#include <vector>

namespace ak
{
    class ChannelGroup;
}

class AudioMixer;
class AudioMixerSnapshot;

struct MixerGroupID
{
    uint32_t data[4] = {};

    static const char* GetTypeString() { return "GUID"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(data[0], "data[0]");
        transfer.Transfer(data[1], "data[1]");
        transfer.Transfer(data[2], "data[2]");
        transfer.Transfer(data[3], "data[3]");
    }
    MixerGroupGUID AsGUID() const
    {
        MixerGroupGUID g;
        for (int i = 0; i < 4; ++i)
            g.words[i] = data[i];
        return g;
    }
};

class AudioMixerGroup : public NamedObject
{
    DECLARE_OBJECT_CLASS(AudioMixerGroup, NamedObject)
    DECLARE_OBJECT_SERIALIZE()

  public:
    AudioMixerGroup(MemLabelId label, ObjectCreationMode mode);
    AudioMixer* GetAudioMixer() const;
    MixerGroupGUID GetGUID() const { return m_GroupID.AsGUID(); }

    PPtr<AudioMixer> m_AudioMixer;
    MixerGroupID m_GroupID;

  protected:
    ~AudioMixerGroup() override;
};

class AudioMixerSnapshot : public NamedObject
{
    DECLARE_OBJECT_CLASS(AudioMixerSnapshot, NamedObject)
    DECLARE_OBJECT_SERIALIZE()

  public:
    AudioMixerSnapshot(MemLabelId label, ObjectCreationMode mode);
    AudioMixer* GetAudioMixer() const;
    // Starts a transition of its mixer to this snapshot over `seconds`.
    void TransitionTo(float seconds);

    PPtr<AudioMixer> m_AudioMixer;
    int32_t m_SnapshotIndex = 0;

  protected:
    ~AudioMixerSnapshot() override;
};

class AudioMixer : public NamedObject
{
    DECLARE_OBJECT_CLASS(AudioMixer, NamedObject)
    DECLARE_OBJECT_SERIALIZE()

  public:
    AudioMixer(MemLabelId label, ObjectCreationMode mode);
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;

    // False while audio is disabled or the runtime cannot be made (then "Mixer is not
    // initialized" is logged).
    bool EnsureRuntime();
    AudioMixerRuntime* GetRuntime() const { return m_Runtime.get(); }
    const MixerConstant& GetConstant() const { return m_Constant; }
    // The group's channel group, or null (no runtime, unknown GUID).
    ak::ChannelGroup* GetGroupChannelGroup(const MixerGroupGUID& guid);
    // Routes this mixer's output, then everything that outputs into it.
    void RouteMixer();
    void UpdateMixer(float deltaTime);
    // Un-suspends this mixer and every mixer its output leads through.
    void WakeMixer();
    // Forgets the runtime (the kit closes); the next need makes it anew.
    void ReleaseMixer();

    void TransitionToSnapshot(const AudioMixerSnapshot& snapshot, float seconds);
    void TransitionToSnapshots(const std::vector<const AudioMixerSnapshot*>& snapshots,
                               const std::vector<float>& weights, float seconds);
    AudioMixerSnapshot* FindSnapshot(const char* name) const;
    // Exposed parameters by name: false for a name the mixer does not expose.
    bool SetFloat(const char* name, float value);
    bool GetFloat(const char* name, float& value);
    bool ClearFloat(const char* name);
    bool GetUpdateInUnscaledTime() const { return m_UpdateMode == 1; }

    PPtr<AudioMixerGroup> m_OutputGroup;
    PPtr<AudioMixerGroup> m_MasterGroup;
    std::vector<PPtr<AudioMixerSnapshot>> m_Snapshots;
    PPtr<AudioMixerSnapshot> m_StartSnapshot;
    float m_SuspendThreshold = -80.0f;
    bool m_EnableSuspend = true;
    int32_t m_UpdateMode = 0;
    std::vector<core::string> m_ExposedParameterNames;
    std::vector<uint8_t> m_MixerConstant;

  protected:
    ~AudioMixer() override;

  private:
    void ApplyGroupMuteAndSolo();
    int32_t ExposedIndex(const char* name) const;

    MixerConstant m_Constant;
    bool m_ConstantRead = false;
    bool m_Registered = false;
    bool m_Routing = false;
    std::unique_ptr<AudioMixerRuntime> m_Runtime;
};

// Routes again every active source and registered mixer whose output group belongs to
// `mixer` (all of them for null).
void RouteMixerUsers(AudioMixer* mixer);

DECLARE_REGISTER_CLASS(AudioMixer)
DECLARE_REGISTER_CLASS(AudioMixerGroup)
DECLARE_REGISTER_CLASS(AudioMixerSnapshot)
