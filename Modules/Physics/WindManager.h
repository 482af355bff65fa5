#pragma once
// WindManager: the engine's wind (the IWind interface, which the physics module's service
// answers through PhysicsService::Wind): the list of wind zones and the wind they blow on a
// box, for the particles' external forces and the tree wind. A zone is
// directional (along its transform's forward axis, everywhere) or spherical (away from its
// position, fading to nothing at its radius).
//
// SpeedTreeWindManager: once a frame ("PreUpdate/WindUpdate") feeds the zones' wind into
// every registered tree-wind object. The WindZone component (Modules/ParticleSystem) puts
// zones on the list; no tree renderer registers a tree, so the tree list stays empty. A
// tree's own answer to the wind (gusts, oscillators, shader vectors) is SpeedTreeWind.
//
// Threads: main thread.
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Vector3.h"

#include <optional>
#include <vector>

class GameObject;

struct WindZoneData
{
    enum Mode : int32_t
    {
        kDirectional = 0,
        kSpherical = 1,
    };
    GameObject* gameObject = nullptr; // its transform places and turns the zone
    Mode mode = kDirectional;
    float radius = 20.0f;
    float windMain = 1.0f;
    float windTurbulence = 1.0f;
    float windPulseMagnitude = 0.5f;
    float windPulseFrequency = 0.01f;
};

struct WindForce
{
    Vector3f force{0.0f, 0.0f, 0.0f}; // summed direction x strength
    float turbulence = 0.0f;
};

class IWind
{
  public:
    virtual ~IWind() = default;
    // At `time` (the frame's time since the level loaded), every zone's pulsing wind on the box.
    virtual WindForce ComputeWindForce(const AABB& box, double time) const = 0;
    // The zones of `mode` only, without pulses: direction x main strength.
    virtual Vector3f ComputeWindVector(const AABB& box, WindZoneData::Mode mode) const = 0;
    virtual const std::vector<WindZoneData*>& GetWindZones() const = 0;
    // The zone data of the game object's wind-zone component, or null.
    virtual WindZoneData* GetWindZoneData(const GameObject& gameObject) const = 0;
};

class WindManager final : public IWind
{
  public:
    static WindManager& Get();

    // A zone component puts its data on the list while it is active.
    void AddZone(WindZoneData& zone);
    void RemoveZone(WindZoneData& zone);

    WindForce ComputeWindForce(const AABB& box, double time) const override;
    Vector3f ComputeWindVector(const AABB& box, WindZoneData::Mode mode) const override;
    const std::vector<WindZoneData*>& GetWindZones() const override { return m_Zones; }
    WindZoneData* GetWindZoneData(const GameObject& gameObject) const override;

  private:
    std::vector<WindZoneData*> m_Zones;
};

// What the tree renderers register: an object following the wind.
class TreeWind
{
  public:
    virtual ~TreeWind() = default;
    virtual void SetWindDirectionAndStrength(const Vector3f& direction, float strength) = 0;
    virtual void Advance(bool enabled, double time) = 0;
    virtual void SetTime(double time) = 0;
    // The direction the object turns towards (kept when the wind dies down).
    virtual Vector3f GetTargetDirection() const = 0;
};

class SpeedTreeWindManager
{
  public:
    static SpeedTreeWindManager& Get();

    // Trees following the directional zones only; `local` ones also follow spherical zones
    // meeting their box.
    void AddGlobal(TreeWind& tree);
    void AddLocal(TreeWind& tree, const AABB& box);
    void Remove(TreeWind& tree);
    // The wind changed for this tree: it takes it at the next update.
    void SetDirty(TreeWind& tree);

    void Update(double time);

  private:
    struct Entry
    {
        TreeWind* tree = nullptr;
        AABB box;
        bool dirty = true;
    };
    void Feed(Entry& entry, const Vector3f& wind, double time);

    std::vector<Entry> m_Global;
    std::vector<Entry> m_Local;
    double m_LastUpdateTime = 0.0;
    // The directional zones' wind and the previous update's time when it was asked for;
    // nothing is cached before the first update.
    Vector3f m_CachedGlobalWind = Vector3f(0.0f, 0.0f, 0.0f);
    std::optional<double> m_CacheTime;
};
