/*
 * Sums the wind of the registered zones on a box and hands it to registered trees. ZoneOnBox
 * decides for one zone whether it reaches the box and from which direction; ComputeWindForce and
 * ComputeWindVector add up its answers, with and without pulses. SpeedTreeWindManager::Update asks
 * for those vectors through PhysicsService and passes them to dirty trees by way of Feed. Both
 * managers store plain pointers they do not own, so a zone or tree has to be removed before it is
 * destroyed.
 */
#include "Modules/Physics/WindManager.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Core/Services/PhysicsService.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr float kWindPi = 3.14159265f;

    // The zone's direction on the box and its attenuation; false when it does not reach it.
    bool ZoneOnBox(const WindZoneData& zone, const AABB& box, Vector3f& direction, float& attenuation)
    {
        Transform* transform = zone.gameObject != nullptr ? zone.gameObject->QueryComponent<Transform>() : nullptr;
        if (transform == nullptr)
            return false;
        // Position, box and radius play no part for a directional zone.
        if (zone.mode == WindZoneData::kDirectional)
        {
            direction = NormalizeSafe(transform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f)));
            attenuation = 1.0f;
            return true;
        }
        const Vector3f p = transform->GetPosition();
        const Vector3f& c = box.GetCenter();
        const Vector3f& e = box.GetExtent();
        Vector3f outside(0.0f, 0.0f, 0.0f);
        for (int i = 0; i < 3; ++i)
        {
            // Distance from the zone to the box's surface along one axis, zero when the zone lies
            // within the box's span there.
            const float d = std::fabs(p[i] - c[i]) - e[i];
            outside[i] = d > 0.0f ? d : 0.0f;
        }
        const float r2 = zone.radius * zone.radius;
        // Falls off with the squared distance. With radius 4 and a zone 2 outside the box on one
        // axis, it is 1 - 4/16 = 0.75; inside the box it is 1. A zero radius gives 0 and avoids
        // the division.
        attenuation = r2 > 0.0f ? 1.0f - SqrMagnitude(outside) / r2 : 0.0f;
        // Written as a negation so that a NaN attenuation is rejected too.
        if (!(attenuation > 0.0f))
            return false;
        // The wind aims halfway between the box's centre and its top, not at the centre.
        const Vector3f aim(c.x, c.y + e.y * 0.5f, c.z);
        direction = NormalizeSafe(aim - p);
        return true;
    }
} // namespace

WindManager& WindManager::Get()
{
    static WindManager s_Manager;
    return s_Manager;
}

// Adding a zone twice leaves one entry, so its wind is not counted double.
void WindManager::AddZone(WindZoneData& zone)
{
    if (std::find(m_Zones.begin(), m_Zones.end(), &zone) == m_Zones.end())
        m_Zones.push_back(&zone);
}

void WindManager::RemoveZone(WindZoneData& zone)
{
    m_Zones.erase(std::remove(m_Zones.begin(), m_Zones.end(), &zone), m_Zones.end());
}

WindForce WindManager::ComputeWindForce(const AABB& box, double time) const
{
    WindForce result;
    const Vector3f& c = box.GetCenter();
    for (const WindZoneData* zone : m_Zones)
    {
        Vector3f direction;
        float attenuation = 0.0f;
        if (!ZoneOnBox(*zone, box, direction, attenuation))
            continue;
        // The box's x and z shift the phase, so boxes at different places pulse out of step.
        const float angle = kWindPi * float(time) * zone->windPulseFrequency + 0.1f * c.x + 0.1f * c.z;
        // Three cosines times 0.333 stay within about -1 to 1, so the default magnitude of 0.5
        // keeps the pulse between about 0.5 and 1.5.
        float pulse = 1.0f + zone->windPulseMagnitude *
                                 (std::cos(angle) + std::cos(0.375f * angle) + std::cos(0.05f * angle)) * 0.333f;
        if (zone->mode == WindZoneData::kSpherical)
            pulse *= attenuation;
        // Forces of opposing zones cancel out, whereas turbulence has no direction and adds up.
        result.force += direction * (zone->windMain * pulse);
        result.turbulence += zone->windTurbulence * pulse;
    }
    return result;
}

// Attenuation only decides here whether a spherical zone counts; the strength itself is not scaled
// by it.
Vector3f WindManager::ComputeWindVector(const AABB& box, WindZoneData::Mode mode) const
{
    Vector3f sum(0.0f, 0.0f, 0.0f);
    for (const WindZoneData* zone : m_Zones)
    {
        Vector3f direction;
        float attenuation = 0.0f;
        if (zone->mode == mode && ZoneOnBox(*zone, box, direction, attenuation))
            sum += direction * zone->windMain;
    }
    return sum;
}

WindZoneData* WindManager::GetWindZoneData(const GameObject& gameObject) const
{
    for (WindZoneData* zone : m_Zones)
        if (zone->gameObject == &gameObject)
            return zone;
    return nullptr;
}

SpeedTreeWindManager& SpeedTreeWindManager::Get()
{
    static SpeedTreeWindManager s_Manager;
    return s_Manager;
}

// Removing first keeps a tree in one list at most. It enters dirty, so the next update feeds it
// the wind.
void SpeedTreeWindManager::AddGlobal(TreeWind& tree)
{
    Remove(tree);
    m_Global.push_back(Entry{&tree, AABB(), true});
}

void SpeedTreeWindManager::AddLocal(TreeWind& tree, const AABB& box)
{
    Remove(tree);
    m_Local.push_back(Entry{&tree, box, true});
}

// Must not be reached from a tree's callbacks during Update, whose loops hold references into
// these vectors.
void SpeedTreeWindManager::Remove(TreeWind& tree)
{
    for (std::vector<Entry>* list : {&m_Global, &m_Local})
        list->erase(std::remove_if(list->begin(), list->end(), [&](const Entry& e) { return e.tree == &tree; }),
                    list->end());
}

void SpeedTreeWindManager::SetDirty(TreeWind& tree)
{
    for (std::vector<Entry>* list : {&m_Global, &m_Local})
        for (Entry& e : *list)
            if (e.tree == &tree)
                e.dirty = true;
}

// Splits the wind into unit direction and strength: (3, 0, 4) becomes (0.6, 0, 0.8) and 5. In calm
// air there is no direction to derive, so the tree keeps its target direction at strength 0.
void SpeedTreeWindManager::Feed(Entry& entry, const Vector3f& wind, double time)
{
    const float strength = Magnitude(wind);
    if (strength <= 1e-6f)
        entry.tree->SetWindDirectionAndStrength(entry.tree->GetTargetDirection(), 0.0f);
    else
        entry.tree->SetWindDirectionAndStrength(wind / strength, strength);
    entry.tree->Advance(true, time);
    entry.dirty = false;
}

void SpeedTreeWindManager::Update(double time)
{
    const IWind* wind = PhysicsService::Get().Wind();
    // Directional zones blow everywhere: any box serves. Asked again only when the previous
    // update's time is not the one it was last asked at, so updates while the time stands
    // still reuse it and a change of the zones reaches the trees one update later.
    if (m_CacheTime != m_LastUpdateTime)
    {
        // With updates at times 1, 2, 2, 2, 3, the first three ask and the last two reuse. The
        // first always asks because an empty cache time equals no number.
        m_CachedGlobalWind = wind != nullptr ? wind->ComputeWindVector(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)),
                                                                       WindZoneData::kDirectional)
                                             : Vector3f(0.0f, 0.0f, 0.0f);
        m_CacheTime = m_LastUpdateTime;
    }
    const Vector3f global = m_CachedGlobalWind;
    for (Entry& entry : m_Global)
    {
        if (entry.dirty)
            Feed(entry, global, time);
        else
            entry.tree->SetTime(time);
    }
    for (Entry& entry : m_Local)
    {
        if (entry.dirty)
        {
            const Vector3f local =
                wind != nullptr ? wind->ComputeWindVector(entry.box, WindZoneData::kSpherical) : Vector3f(0, 0, 0);
            Feed(entry, global + local, time);
        }
        else
            entry.tree->SetTime(time);
    }
    // Stored last, since the cache test above needs the previous update's time.
    m_LastUpdateTime = time;
}
