#pragma once
// KolviEngine.PhysicsScene (image "KolviEngine.PhysicsModule.dll"): names one 3D physics
// world by its handle; its ray queries run in that world. A direction shorter than the
// smallest positive float finds nothing and never reaches the native side. Main thread.

#include "KolviEngine/RaycastHit.h"
#include "xk/array.h"

namespace KolviEngine
{
    using xk::Ref;

    struct PhysicsScene
    {
        XK_STRUCT(PhysicsScene)
        int32_t m_Handle = 0;

        bool Raycast(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask,
                     QueryTriggerInteraction queryTriggerInteraction);
        // The record is cleared first and written with the nearest hit.
        bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hitInfo, float maxDistance, int32_t layerMask,
                     QueryTriggerInteraction queryTriggerInteraction);
        // Nearest first, at most the array's length; the count written.
        int32_t Raycast(Vector3 origin, Vector3 direction, Ref<xk::Array<RaycastHit>> raycastHits, float maxDistance,
                        int32_t layerMask, QueryTriggerInteraction queryTriggerInteraction);

        bool Equals(Ref<System::Object> other) const;
        int32_t GetHashCode() const { return m_Handle; }
        Ref<System::String> ToString() const;
    };
} // namespace KolviEngine
