#pragma once
// KolviEngine.UI.ReflectionMethodsCache: the physics ray queries that the raycasters use,
// bound at run time by name and parameter types so that the UI works in a build without
// the physics modules. Each entry is null when its class or method is missing; callers
// test it before calling. Made on first use, never released. Main thread.

#include "KolviEngine/Ray.h"
#include "ui/PhysicsHits.h"
#include "xk/delegate.h"

namespace KolviEngine::UI
{
    class ReflectionMethodsCache : public System::Object
    {
        XK_CLASS(ReflectionMethodsCache, System::Object)
      public:
        class Raycast3DCallback : public xk::DelegateOf<bool(Ray, RaycastHit&, float, int32_t)>
        {
            XK_CLASS(Raycast3DCallback, xk::DelegateOf<bool(Ray, RaycastHit&, float, int32_t)>)
        };
        class RaycastAllCallback : public xk::DelegateOf<Ref<xk::Array<RaycastHit>>(Ray, float, int32_t)>
        {
            XK_CLASS(RaycastAllCallback, xk::DelegateOf<Ref<xk::Array<RaycastHit>>(Ray, float, int32_t)>)
        };
        class GetRaycastNonAllocCallback
            : public xk::DelegateOf<int32_t(Ray, Ref<xk::Array<RaycastHit>>, float, int32_t)>
        {
            XK_CLASS(GetRaycastNonAllocCallback,
                     xk::DelegateOf<int32_t(Ray, Ref<xk::Array<RaycastHit>>, float, int32_t)>)
        };
        class Raycast2DCallback : public xk::DelegateOf<RaycastHit2D(Vector2, Vector2, float, int32_t)>
        {
            XK_CLASS(Raycast2DCallback, xk::DelegateOf<RaycastHit2D(Vector2, Vector2, float, int32_t)>)
        };
        class GetRayIntersectionAllCallback : public xk::DelegateOf<Ref<xk::Array<RaycastHit2D>>(Ray, float, int32_t)>
        {
            XK_CLASS(GetRayIntersectionAllCallback, xk::DelegateOf<Ref<xk::Array<RaycastHit2D>>(Ray, float, int32_t)>)
        };
        class GetRayIntersectionAllNonAllocCallback
            : public xk::DelegateOf<int32_t(Ray, Ref<xk::Array<RaycastHit2D>>, float, int32_t)>
        {
            XK_CLASS(GetRayIntersectionAllNonAllocCallback,
                     xk::DelegateOf<int32_t(Ray, Ref<xk::Array<RaycastHit2D>>, float, int32_t)>)
        };

        Ref<Raycast3DCallback> raycast3D;
        Ref<RaycastAllCallback> raycast3DAll;
        Ref<GetRaycastNonAllocCallback> getRaycastNonAlloc;
        Ref<Raycast2DCallback> raycast2D;
        Ref<GetRayIntersectionAllCallback> getRayIntersectionAll;
        Ref<GetRayIntersectionAllNonAllocCallback> getRayIntersectionAllNonAlloc;
        static inline constinit Ref<ReflectionMethodsCache> s_ReflectionMethodsCache;

        void ctor();
        static Ref<ReflectionMethodsCache> get_Singleton();
    };
} // namespace KolviEngine::UI
