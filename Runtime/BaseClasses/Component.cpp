/*
 * Ties a component to its game object through one link and forwards most questions over it: name,
 * active state, messages and sibling lookup go to the owner, with a fallback when there is none.
 * The game object's component list is the side that counts. SetGameObjectInternal changes the link
 * alone, so it belongs together with a change to that list. The message and enabled methods are
 * defaults for subclasses.
 */
#include "Runtime/BaseClasses/Component.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/LogAssert.h"

namespace Kolvi
{
    IMPLEMENT_REGISTER_CLASS_ABSTRACT(Component, "Component", kPersistentTypeID_Component)
}

Kolvi::Component::Component(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}

// RemoveComponentInternal also clears m_GameObject and rebuilds the owner's message mask; it does
// nothing when this component is not listed.
Kolvi::Component::~Component()
{
    // A component destroyed without going through its game object leaves no
    // dangling entry behind.
    if (GameObject* gameObject = m_GameObject.FindLoaded())
        gameObject->RemoveComponentInternal(this);
}

GameObject* Kolvi::Component::GetGameObjectPtr() const
{
    return m_GameObject.Get();
}

void Kolvi::Component::SetGameObjectInternal(GameObject* gameObject)
{
    m_GameObject = gameObject;
}

void Kolvi::Component::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
}

void Kolvi::Component::CheckConsistency()
{
    Super::CheckConsistency();
    GameObject* gameObject = m_GameObject.Get();
    // An index of -1 means that no entry carries this component's instance ID. The link is dropped
    // and the list stays as it is.
    if (gameObject != nullptr && gameObject->GetComponentIndex(this) < 0)
    {
        ErrorStringObject("Component is not listed by its game object; the owner link is removed.", GetInstanceID());
        m_GameObject = nullptr;
    }
}

const char* Kolvi::Component::GetName() const
{
    GameObject* gameObject = m_GameObject.Get();
    return gameObject != nullptr ? gameObject->GetName() : GetType()->GetName();
}

void Kolvi::Component::SetName(const char* name)
{
    if (GameObject* gameObject = m_GameObject.Get())
        gameObject->SetName(name);
}

uint32_t Kolvi::Component::GetSupportedMessages()
{
    return GetMessageHandler().GetSupportedMessageMask(GetRuntimeTypeIndex());
}

void Kolvi::Component::SupportedMessagesDidChange(uint32_t) {}
void Kolvi::Component::WillDestroyComponent() {}
void Kolvi::Component::Deactivate(DeactivateOperation) {}

// With false here, GameObject::SendMessageAny does not ask GetEnabled, so kDontSendToDisabled
// holds nothing back from such a component.
bool Kolvi::Component::SupportsEnabled() const
{
    return false;
}

bool Kolvi::Component::GetEnabled() const
{
    return true;
}

void Kolvi::Component::SetEnabled(bool)
{
    ErrorStringFormat(
        "Component of class '%s' does not support SetEnabled calls. Do not call SetEnabled on this class.",
        GetType()->GetName());
}

bool Kolvi::Component::IsActive() const
{
    GameObject* gameObject = m_GameObject.Get();
    return gameObject != nullptr && gameObject->IsActive();
}

void Kolvi::Component::SendMessageAny(const MessageIdentifier& message, MessageData& data)
{
    if (GameObject* gameObject = m_GameObject.Get())
        gameObject->SendMessageAny(message, data);
}

Kolvi::Component* Kolvi::Component::QueryComponentByType(const Kolvi::Type* type) const
{
    GameObject* gameObject = m_GameObject.Get();
    return gameObject != nullptr ? gameObject->QueryComponentByType(type) : nullptr;
}
