/*
 * Puts a wind zone's settings on the WindManager's list in AddToManager, takes them off in
 * RemoveFromManager or at destruction, and serializes them. m_Listed records whether the zone is
 * on the list, so repeated calls neither add nor remove it twice.
 */
#include "Modules/ParticleSystem/WindZone.h"

#include "Modules/ParticleSystem/ParticleSystemModule.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <algorithm>

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(WindZone, "WindZone", "ParticleSystem", 96731, nullptr, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(WindZone)

WindZone::WindZone(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}

WindZone::~WindZone()
{
    if (m_Listed)
        WindManager::Get().RemoveZone(m_Data);
}

void WindZone::Reset()
{
    Super::Reset();
    // Assigning fresh settings would lose the owner too, so it is carried across.
    GameObject* owner = m_Data.gameObject;
    m_Data = WindZoneData();
    m_Data.gameObject = owner;
}

void WindZone::AddToManager()
{
    // Set before AddZone, so the zone already has its owner when it is listed.
    m_Data.gameObject = GetGameObjectPtr();
    if (!m_Listed)
        WindManager::Get().AddZone(m_Data);
    m_Listed = true;
}

void WindZone::RemoveFromManager()
{
    if (m_Listed)
        WindManager::Get().RemoveZone(m_Data);
    m_Listed = false;
}

template <class TransferFunction> void WindZone::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    int32_t mode = int32_t(m_Data.mode);
    transfer.Transfer(mode, "mode");
    // A value other than spherical ends as directional: a stored 7 becomes kDirectional.
    m_Data.mode = mode == int32_t(WindZoneData::kSpherical) ? WindZoneData::kSpherical : WindZoneData::kDirectional;
    TransferNonNegativeFloat(m_Data.radius, "radius", transfer);
    transfer.Transfer(m_Data.windMain, "windMain");
    transfer.Transfer(m_Data.windTurbulence, "windTurbulence");
    transfer.Transfer(m_Data.windPulseMagnitude, "windPulseMagnitude");
    TransferNonNegativeFloat(m_Data.windPulseFrequency, "windPulseFrequency", transfer);
}

DECLARE_REGISTER_CLASS(WindZone)

void RegisterWindZoneClass()
{
    // Makes repeated calls harmless, since the class is registered only once.
    if (!TypeOf<WindZone>()->IsRegistered())
        RegisterClass_WindZone();
}
