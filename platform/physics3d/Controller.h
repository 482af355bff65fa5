#pragma once
// The kit's character-controller hit report: a controller's move tells the report about each
// shape, other controller and obstacle it touched. The layer makes no controllers yet; the
// types fix what a report receives.
#include "platform/physics3d/Common.h"

namespace p3
{
    class Shape;

    // A character controller; `userData` is the engine's owning component.
    class PxController
    {
      public:
        void* getUserData() const { return userData; }
        void* userData = nullptr;
    };

    struct PxExtendedVec3
    {
        double x = 0, y = 0, z = 0;
    };

    // What every hit says: the moving controller, the contact in world space, the motion.
    struct PxControllerHit
    {
        PxController* controller = nullptr;
        PxExtendedVec3 worldPos;
        Vec3 worldNormal;
        Vec3 dir;
        float length = 0;
    };

    struct PxControllerShapeHit : PxControllerHit
    {
        Shape* shape = nullptr;
        uint32_t triangleIndex = 0;
    };

    struct PxControllersHit : PxControllerHit
    {
        PxController* other = nullptr;
    };

    struct PxControllerObstacleHit : PxControllerHit
    {
        const void* userData = nullptr;
    };

    class PxUserControllerHitReport
    {
      public:
        virtual void onShapeHit(const PxControllerShapeHit& hit) = 0;
        virtual void onControllerHit(const PxControllersHit& hit) = 0;
        virtual void onObstacleHit(const PxControllerObstacleHit& hit) = 0;
        virtual ~PxUserControllerHitReport() = default;
    };
} // namespace p3
