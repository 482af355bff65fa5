#include "Runtime/Lighting/LightmapSettings.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

IMPLEMENT_REGISTER_CLASS(LightmapSettings, "LightmapSettings", 157)
IMPLEMENT_OBJECT_SERIALIZE(LightmapSettings)

LightmapSettings::LightmapSettings(MemLabelId label, ObjectCreationMode mode) : LevelGameManager(label, mode) {}

template <class TransferFunction> void LightmapSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_LightProbes, "m_LightProbes");
}

LightProbes* LightmapSettings::GetLightProbes() const
{
    return m_LightProbes;
}

void LightmapSettings::SetLightProbes(LightProbes* probes)
{
    m_LightProbes = probes;
}

LightmapSettings* GetLightmapSettingsPtr()
{
    Object* object = GetManagerFromContext(kLightmapSettings);
    return object != nullptr && object->IsDerivedFrom(TypeOf<LightmapSettings>())
               ? static_cast<LightmapSettings*>(object)
               : nullptr;
}

void RegisterLightmapSettingsClass()
{
    if (!TypeOf<LightmapSettings>()->IsRegistered())
        RegisterClass_LightmapSettings();
}
