/*
 * Keeps a listener's place, motion and script filters in step with the audio manager.
 * AddToAudioManager registers the listener, puts its filters into the manager's group and sends a
 * first set of attributes; after that Update or FixedUpdate, whichever the resolved mode picks,
 * sends new ones. Each listener measures its own velocity from m_LastPosition, but just the
 * manager's first listener passes its values on. When the kit closes, the manager calls
 * ReleaseFilters, and after a restart it calls ApplyFilters again.
 */
#include "Modules/Audio/AudioListener.h"

#include "Modules/Audio/AudioCustomFilter.h"
#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/AudioSource.h"
#include "Modules/Audio/AudioTypes.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"

#include "platform/audiokit/ChannelGroup.h"
#include "platform/audiokit/DSP.h"

#include <cmath>

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(AudioListener, "AudioListener", "Audio", 81, &AudioListener::InitializeClass,
                                        nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(AudioListener)

namespace
{
    // A script added while the game object lives may bring a filter of its own, so the whole set
    // is applied again.
    void ListenerDidAddComponent(void* receiver, int32_t, MessageData&)
    {
        static_cast<AudioListener*>(receiver)->ApplyFilters();
    }

    // Very short vectors give zero instead of a division by almost nothing: (0, 3, 0) becomes (0,
    // 1, 0), (0, 0, 0) stays as it is.
    Vector3f UnitOrZero(const Vector3f& v)
    {
        const float length = Magnitude(v);
        return length > 0.00001f ? v / length : Vector3f::zero;
    }
} // namespace

AudioListener::AudioListener(MemLabelId label, ObjectCreationMode mode) : AudioBehaviour(label, mode)
{
    // The matrix has no initializer in the class, and it can be read before the first attribute
    // update fills it.
    m_WorldToLocal.SetIdentity();
}

AudioListener::~AudioListener() = default;

template <class TransferFunction> void AudioListener::Transfer(TransferFunction& transfer)
{
    // The listener stores no fields of its own; position, velocity and mode are worked out at run
    // time.
    Super::Transfer(transfer);
}

void AudioListener::InitializeClass()
{
    GetMessageHandler().RegisterMessageCallback(TypeOf<AudioListener>(), kDidAddComponent, &ListenerDidAddComponent);
}

void AudioListener::AddToAudioManager()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr)
        return;
    // Seeded before the first attribute update, so that a listener enabled far from the origin
    // starts with zero velocity. Otherwise one at x = 100 would seem to have jumped there from 0
    // within a frame.
    if (Transform* t = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->QueryComponent<Transform>() : nullptr)
        m_LastPosition = t->GetPosition();
    // Registration comes before UpdateListenerAttributes, which sends nothing to the kit unless
    // this is the manager's first listener.
    manager->AddAudioListener(this);
    ApplyFilters();
    UpdateListenerAttributes();
}

void AudioListener::RemoveFromAudioManager()
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveAudioListener(this);
}

// 0 means not resolved yet, 1 follows FixedUpdate and 2 follows Update. Without a game object the
// mode is 2.
void AudioListener::ResolveVelocityUpdateMode()
{
    if (m_VelocityUpdateMode == 0)
        m_VelocityUpdateMode =
            GetGameObjectPtr() != nullptr ? AudioSource::ResolveVelocityUpdateMode(*GetGameObjectPtr()) : 2;
}

void AudioListener::Update()
{
    ResolveVelocityUpdateMode();
    if (m_VelocityUpdateMode == 2)
        UpdateListenerAttributes();
}

void AudioListener::FixedUpdate()
{
    ResolveVelocityUpdateMode();
    if (m_VelocityUpdateMode == 1)
        UpdateListenerAttributes();
}

// Velocity is the way moved times the inverse frame time: 2 units in 0.02 s give 2 * 50 = 100
// units per second.
void AudioListener::UpdateListenerAttributes()
{
    GameObject* go = GetGameObjectPtr();
    Transform* t = go != nullptr ? go->QueryComponent<Transform>() : nullptr;
    AudioManager* manager = GetAudioManagerPtr();
    if (t == nullptr || manager == nullptr)
        return;
    const Vector3f position = t->GetPosition();
    m_WorldToLocal = t->GetWorldToLocalMatrix();
    TimeManager* time = GetTimeManagerPtr();
    const float invDelta = time != nullptr ? time->GetInvDeltaTime() : 0.0f;
    m_Velocity = (position - m_LastPosition) * invDelta;
    // An infinite inverse delta times no movement is NaN, which must not reach the kit.
    if (!std::isfinite(m_Velocity.x) || !std::isfinite(m_Velocity.y) || !std::isfinite(m_Velocity.z))
        m_Velocity = Vector3f::zero;
    const Vector3f up = UnitOrZero(t->TransformDirection(Vector3f(0.0f, 1.0f, 0.0f)));
    const Vector3f forward = UnitOrZero(t->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f)));
    // m_WorldToLocal is already set here, because the manager reads it back from its first
    // listener inside UpdateListener.
    if (manager->GetFirstListener() == this)
        manager->UpdateListener(position, m_Velocity, up, forward);
    m_LastPosition = position;
}

void AudioListener::ApplyFilters()
{
    GameObject* go = GetGameObjectPtr();
    AudioManager* manager = GetAudioManagerPtr();
    if (go == nullptr || manager == nullptr || manager->GetChannelGroup_FX_IgnoreVolume() == nullptr)
        return;
    for (int i = 0; i < go->GetComponentCount(); ++i)
    {
        MonoBehaviour* behaviour = dynamic_kolvi_object_cast<MonoBehaviour>(go->GetComponentPtrAtIndex(i));
        if (behaviour == nullptr)
            continue;
        ak::DSP* dsp = static_cast<ak::DSP*>(behaviour->GetOrCreateAudioCustomFilter());
        if (dsp == nullptr)
            continue;
        AudioCustomFilter* filter = AudioCustomFilterOf(*behaviour);
        // A filter can sit in one place of the mixing graph at a time. One that already plays for
        // a source stays there, and the listener goes on with the next component.
        if (filter != nullptr && filter->m_PlayingSource != nullptr)
        {
            WarningStringObject("GameObject has both an AudioSource and an AudioListener attached. While built-in "
                                "filters like lowpass are instantiated separately, the custom script DSP filter "
                                "components may only be used by either the AudioSource or AudioListener at a time. In "
                                "this case it was attached to the AudioSource firstly, so it remains connected to "
                                "that.",
                                GetInstanceID());
            continue;
        }
        if (filter != nullptr)
            filter->m_Listener = this;
        // Taken out of its present place first, as this method runs again for units that are
        // already in the group.
        AUDIO_CALL(dsp->remove());
        AUDIO_CALL(GetAudioManager().GetChannelGroup_FX_IgnoreVolume()->addDSP(dsp, 0));
    }
}

// Cleans up the filters of the game object's scripts; GetOrCreateAudioCustomFilter in ApplyFilters
// is asked for them again later.
void AudioListener::ReleaseFilters()
{
    GameObject* go = GetGameObjectPtr();
    for (int i = 0; go != nullptr && i < go->GetComponentCount(); ++i)
        if (MonoBehaviour* behaviour = dynamic_kolvi_object_cast<MonoBehaviour>(go->GetComponentPtrAtIndex(i)))
            if (AudioCustomFilter* filter = AudioCustomFilterOf(*behaviour))
                filter->Cleanup();
}
