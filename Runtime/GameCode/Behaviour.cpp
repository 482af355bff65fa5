/*
 * Compares the wanted state, enabled and active, with the added-to-manager byte and calls
 * AddToManager or RemoveFromManager only on a difference, so repeated calls do not register twice.
 */
#include "Runtime/GameCode/Behaviour.h"

#include "Runtime/BaseClasses/GameObject.h"

IMPLEMENT_REGISTER_CLASS_ABSTRACT(Behaviour, "Behaviour", kPersistentTypeID_Behaviour)

Behaviour::Behaviour(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}

Behaviour::~Behaviour() = default;

void Behaviour::UpdateEnabledState(bool active)
{
    bool shouldBeAdded = active && m_Enabled != 0;
    if (shouldBeAdded == (m_IsAddedToManager != 0))
        return;
    if (shouldBeAdded)
    {
        m_IsAddedToManager = 1;
        AddToManager();
    }
    else
    {
        m_IsAddedToManager = 0;
        RemoveFromManager();
    }
}

void Behaviour::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    UpdateEnabledState(IsActive());
}

void Behaviour::Deactivate(DeactivateOperation operation)
{
    if (m_IsAddedToManager != 0)
    {
        m_IsAddedToManager = 0;
        RemoveFromManager();
    }
    Super::Deactivate(operation);
}

void Behaviour::SetEnabled(bool enabled)
{
    uint8_t value = enabled ? 1 : 0;
    // The registration is compared as well as the flag, so a call with the value already stored
    // still goes on when the byte was written directly through GetEnabledByteInternal.
    if (m_Enabled == value && (m_IsAddedToManager != 0) == (enabled && IsActive()))
        return;
    m_Enabled = value;
    UpdateEnabledState(IsActive());
}
