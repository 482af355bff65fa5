#pragma once
// WindZone: a component that blows the engine's wind: while it is enabled and its game
// object active, its settings stand on the wind manager's zone list (IWind), which the
// particles' external forces read. Directional zones blow along the transform's forward
// axis everywhere; spherical ones away from its position, fading to nothing at "radius".
//
// Stored as "WindZone": the Behaviour part, then "mode" (0 directional, 1 spherical),
// "radius", "windMain", "windTurbulence", "windPulseMagnitude", "windPulseFrequency".
//
// Threading: main thread.

#include "Modules/Physics/WindManager.h"
#include "Runtime/GameCode/Behaviour.h"

class WindZone : public Behaviour
{
    DECLARE_OBJECT_CLASS(WindZone, Behaviour)
    DECLARE_OBJECT_SERIALIZE()

  public:
    WindZone(MemLabelId label, ObjectCreationMode mode);

    void Reset() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    WindZoneData& GetData() { return m_Data; }
    const WindZoneData& GetData() const { return m_Data; }

  protected:
    ~WindZone() override;

  private:
    WindZoneData m_Data;
    bool m_Listed = false;
};

void RegisterWindZoneClass();
