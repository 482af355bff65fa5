/*
 * Keeps one audio-kit reverb in step with a component's settings and transform. Setters and
 * loading mark the zone dirty, and Update then pushes everything at once through ApplyReverb,
 * which creates the reverb when there is none and clears the mark. ReleaseReverb drops the reverb
 * and marks the zone again, so a later apply starts from a new one.
 */
#include "Modules/Audio/AudioReverbZone.h"

#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/AudioTypes.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"

#include "platform/audiokit/Reverb.h"
#include "platform/audiokit/System.h"

#include <algorithm>
#include <cmath>

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(AudioReverbZone, "AudioReverbZone", "Audio", 1170, nullptr, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(AudioReverbZone)

AudioReverbZone::AudioReverbZone(MemLabelId label, ObjectCreationMode mode) : AudioBehaviour(label, mode) {}

AudioReverbZone::~AudioReverbZone()
{
    ReleaseReverb();
}

void AudioReverbZone::Reset()
{
    Super::Reset();
    m_MinDistance = 10.0f;
    m_MaxDistance = 15.0f;
    m_ReverbPreset = 1;
    m_User = UserReverb();
    m_Dirty = true;
}

template <class TransferFunction> void AudioReverbZone::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Align();
    // These names and their order form the stored layout. The user reverb's values are stored flat
    // beside the zone's own, not as a nested structure.
    transfer.Transfer(m_MinDistance, "m_MinDistance");
    transfer.Transfer(m_MaxDistance, "m_MaxDistance");
    transfer.Transfer(m_ReverbPreset, "m_ReverbPreset");
    transfer.Transfer(m_User.room, "m_Room");
    transfer.Transfer(m_User.roomHF, "m_RoomHF");
    transfer.Transfer(m_User.roomLF, "m_RoomLF");
    transfer.Transfer(m_User.decayTime, "m_DecayTime");
    transfer.Transfer(m_User.decayHFRatio, "m_DecayHFRatio");
    transfer.Transfer(m_User.reflections, "m_Reflections");
    transfer.Transfer(m_User.reflectionsDelay, "m_ReflectionsDelay");
    transfer.Transfer(m_User.reverb, "m_Reverb");
    transfer.Transfer(m_User.reverbDelay, "m_ReverbDelay");
    transfer.Transfer(m_User.hfReference, "m_HFReference");
    transfer.Transfer(m_User.lfReference, "m_LFReference");
    transfer.Transfer(m_User.diffusion, "m_Diffusion");
    transfer.Transfer(m_User.density, "m_Density");
    m_Dirty = true;
}

void AudioReverbZone::CheckConsistency()
{
    Super::CheckConsistency();
    // The minimum is settled first because the maximum falls back on it: -3 and NaN become 0 and
    // 0, while 20 and 5 become 20 and 20. NaN needs the isfinite test, as it would pass a plain
    // comparison with zero.
    if (!std::isfinite(m_MinDistance) || m_MinDistance < 0.0f)
        m_MinDistance = 0.0f;
    if (!std::isfinite(m_MaxDistance))
        m_MaxDistance = m_MinDistance;
    m_MaxDistance = std::max(m_MaxDistance, m_MinDistance);
    if (m_ReverbPreset < 0)
        m_ReverbPreset = 0;
}

void AudioReverbZone::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    m_Dirty = true;
    // An existing reverb takes the loaded values at once; otherwise creation is left to Update or
    // AddToAudioManager.
    if (m_Reverb != nullptr)
        ApplyReverb();
}

// Maps a preset number to kit properties: 0 up to kPresetCount - 1 picks a built-in preset, a
// negative number gives Off, and kPresetCount or above selects the user's values. Those are laid
// over Off, so a property not copied here keeps its Off value.
ak::ReverbProperties AudioReverbZone::PropertiesOf(int32_t preset, const UserReverb& user)
{
    if (preset >= 0 && preset < kPresetCount)
        return ak::ReverbPresetProperties(ak::ReverbPreset(preset));
    ak::ReverbProperties p = ak::ReverbPresetProperties(ak::ReverbPreset::Off);
    if (preset < 0)
        return p;
    p.room = user.room;
    p.roomHF = user.roomHF;
    p.roomLF = user.roomLF;
    p.decayTime = user.decayTime;
    p.decayHFRatio = user.decayHFRatio;
    p.reflections = user.reflections;
    p.reflectionsDelay = user.reflectionsDelay;
    p.reverb = user.reverb;
    p.reverbDelay = user.reverbDelay;
    p.hfReference = user.hfReference;
    p.lfReference = user.lfReference;
    p.diffusion = user.diffusion;
    p.density = user.density;
    return p;
}

void AudioReverbZone::SetDistances(float minDistance, float maxDistance)
{
    m_MinDistance = minDistance;
    m_MaxDistance = maxDistance;
    CheckConsistency();
    m_Dirty = true;
}

void AudioReverbZone::SetReverbPreset(int32_t preset)
{
    // There is no upper limit, since numbers from kPresetCount up select the user reverb.
    m_ReverbPreset = std::max(preset, 0);
    m_Dirty = true;
}

void AudioReverbZone::SetUserReverb(const UserReverb& user)
{
    m_User = user;
    m_Dirty = true;
}

void AudioReverbZone::AddToAudioManager()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr)
        return;
    manager->AddReverbZone(this);
    ApplyReverb();
}

void AudioReverbZone::RemoveFromAudioManager()
{
    // Comes before the manager check, so the zone lets go of its reverb even when there is no
    // manager.
    ReleaseReverb();
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveReverbZone(this);
}

void AudioReverbZone::Update()
{
    // The zone follows its transform: placed again when it moved or its settings changed.
    GameObject* go = GetGameObjectPtr();
    Transform* t = go != nullptr ? go->QueryComponent<Transform>() : nullptr;
    const Vector3f position = t != nullptr ? t->GetPosition() : Vector3f::zero;
    // While no reverb exists this tries again on every update, so a zone added when audio was
    // disabled gets its reverb once audio is available.
    if (m_Reverb == nullptr || m_Dirty || !(position == m_AppliedPosition))
        ApplyReverb();
}

void AudioReverbZone::ApplyReverb()
{
    AudioManager* manager = GetAudioManagerPtr();
    // Returning here leaves m_Dirty as it was, so pending changes are not lost.
    if (manager == nullptr || manager->IsAudioDisabled() || manager->GetFMODSystem() == nullptr)
        return;
    ak::System* system = manager->GetFMODSystem();
    if (m_Reverb == nullptr)
    {
        const ak::Result r = system->createReverb(&m_Reverb);
        if (r != ak::kOK || m_Reverb == nullptr)
        {
            // A failed creation must leave null behind, because a non-null pointer is taken as a
            // usable reverb everywhere else.
            m_Reverb = nullptr;
            ErrorStringObject(ak::ResultText(r), GetInstanceID());
            return;
        }
    }
    AUDIO_CALL(m_Reverb->setActive(IsPlaying()));
    manager->RefreshOutputChain();
    GameObject* go = GetGameObjectPtr();
    Transform* t = go != nullptr ? go->QueryComponent<Transform>() : nullptr;
    // Remembered for Update's comparison. Both use zero when there is no transform; differing
    // fallbacks would make such a zone reapply on every update.
    m_AppliedPosition = t != nullptr ? t->GetPosition() : Vector3f::zero;
    const ak::Vector position{m_AppliedPosition.x, m_AppliedPosition.y, m_AppliedPosition.z};
    AUDIO_CALL(m_Reverb->set3DAttributes(&position, m_MinDistance, m_MaxDistance));
    const ak::ReverbProperties properties = PropertiesOf(m_ReverbPreset, m_User);
    AUDIO_CALL(m_Reverb->setProperties(&properties));
    m_Dirty = false;
    AUDIO_CALL(system->update());
}

void AudioReverbZone::ReleaseReverb()
{
    if (m_Reverb == nullptr)
        return;
    AudioManager* manager = GetAudioManagerPtr();
    // The kit is called only while its system exists; without it the pointer is simply forgotten.
    if (manager != nullptr && manager->GetFMODSystem() != nullptr)
        AUDIO_CALL(m_Reverb->release());
    m_Reverb = nullptr;
    m_Dirty = true;
}
