#pragma once
// A scene's lightmap settings: here only the scene's baked light probes ("m_LightProbes").
// The scene loader places the object in the manager context; render code reaches the set
// through GetLightProbes (LightProbes.h).
// Threading: main thread.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"

class LightProbes;

class LightmapSettings : public LevelGameManager
{
    DECLARE_OBJECT_CLASS(LightmapSettings, LevelGameManager)
    DECLARE_OBJECT_SERIALIZE()

  public:
    LightmapSettings(MemLabelId label, ObjectCreationMode mode);

    LightProbes* GetLightProbes() const;
    void SetLightProbes(LightProbes* probes);

  private:
    PPtr<LightProbes> m_LightProbes;
};

// The active scene's settings, null when it has none.
LightmapSettings* GetLightmapSettingsPtr();

void RegisterLightmapSettingsClass();
