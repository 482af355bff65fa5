#pragma once
// The kit's character-controller hit report: it keeps the hits of a controller whose game
// object has a receiver for "OnControllerColliderHit". One report lives for the program's
// lifetime. No component makes kit controllers yet, so nothing hands it to the kit and its
// records have no reader.
#include "Runtime/Math/Vector3.h"
#include "platform/physics3d/Controller.h"

#include <vector>

class MessageIdentifier;

// Delivered to scripts with the hit; "ForceRecreateCollider" is the colliders' own, no data.
extern MessageIdentifier kControllerColliderHit;
extern MessageIdentifier kForceRecreateCollider;

class ControllerHitReport : public p3::PxUserControllerHitReport
{
  public:
    struct HitRecord
    {
        // A shape hit's Collider, or the other controller's component.
        void* otherObject;
        Vector3f point;
        Vector3f normal;
        Vector3f direction;
        float length;
    };

    void onShapeHit(const p3::PxControllerShapeHit& hit) override;
    void onControllerHit(const p3::PxControllersHit& hit) override;
    void onObstacleHit(const p3::PxControllerObstacleHit& hit) override;

    const std::vector<HitRecord>& GetHits() const { return m_Hits; }
    void Clear() { m_Hits.clear(); }

    // The program's one report, made at module registration.
    static ControllerHitReport& Get();

  private:
    void Record(const p3::PxControllerHit& hit, void* otherObject);

    std::vector<HitRecord> m_Hits;
};
