#pragma once
// KolviEngine.CullingGroup: the managed end of an engine culling group. A script makes one,
// hands it an array of bounding spheres (the engine reads the array in place, so changing a
// sphere there is seen at the next cull), optional distance bands from a reference point and
// a target camera, and receives, every time that camera is culled, the spheres whose
// visibility or band changed through its onStateChanged handler (the engine delivers them
// through SendEvents). Dispose releases the native group; a group still holding its address
// when collected is reported and released by the engine. Main thread otherwise.

#include "KolviEngine/BoundingSphere.h"
#include "xk/delegate.h"
#include "xk/object.h"

#include <cstdint>

namespace KolviEngine
{
    using xk::Ref;
    class Camera;
    class Transform;

    // One visibility change: the sphere's index and its previous and current state bytes
    // (bit 7 visible, bits 0..6 the distance band).
    struct CullingGroupEvent
    {
        XK_STRUCT(CullingGroupEvent)
        int32_t m_Index = 0;
        uint8_t m_PrevState = 0;
        uint8_t m_ThisState = 0;

        static constexpr uint8_t kIsVisibleMask = 0x80;
        static constexpr uint8_t kDistanceMask = 0x7F;

        int32_t get_index() const { return m_Index; }
        uint8_t get_previousState() const { return m_PrevState; }
        uint8_t get_currentState() const { return m_ThisState; }
        bool get_isVisible() const { return (m_ThisState & kIsVisibleMask) != 0; }
        bool get_wasVisible() const { return (m_PrevState & kIsVisibleMask) != 0; }
        bool get_hasBecomeVisible() const { return get_isVisible() && !get_wasVisible(); }
        bool get_hasBecomeInvisible() const { return !get_isVisible() && get_wasVisible(); }
        int32_t get_currentDistance() const { return m_ThisState & kDistanceMask; }
        int32_t get_previousDistance() const { return m_PrevState & kDistanceMask; }
    };
    static_assert(sizeof(CullingGroupEvent) == 8, "the engine writes 8-byte event records");

    class CullingGroupStateChanged : public xk::DelegateOf<void(CullingGroupEvent)>
    {
        XK_CLASS(CullingGroupStateChanged, xk::DelegateOf<void(CullingGroupEvent)>)
    };

    class CullingGroup : public System::Object
    {
        XK_CLASS(CullingGroup, System::Object)
      public:
        void* m_Ptr = nullptr;
        Ref<CullingGroupStateChanged> m_OnStateChanged;
        // Kept alive here: the engine reads the spheres in place.
        Ref<xk::Array<BoundingSphere>> m_BoundingSpheres;

        void ctor();
        // Releases the native group; later calls other than Dispose raise
        // ArgumentNullException ("_kolvi_self").
        void Dispose();

        Ref<CullingGroupStateChanged> get_onStateChanged() { return m_OnStateChanged; }
        void set_onStateChanged(Ref<CullingGroupStateChanged> value) { m_OnStateChanged = value; }
        Ref<Camera> get_targetCamera();
        void set_targetCamera(Ref<Camera> value);

        // All of the array's spheres count (null: none); their states start invisible in band 0.
        void SetBoundingSpheres(Ref<xk::Array<BoundingSphere>> array);
        // The first count spheres of the array count; more than the array holds raises
        // ArgumentOutOfRangeException and changes nothing.
        void SetBoundingSphereCount(int32_t count);
        // Band thresholds, ascending; more than 127 raise ArgumentOutOfRangeException.
        void SetBoundingDistances(Ref<xk::Array<float>> distances);
        void SetDistanceReferencePoint(Vector3 point);
        void SetDistanceReferencePoint(Ref<Transform> transform);

        // The state the engine last reported for a sphere; an index outside the spheres
        // raises IndexOutOfRangeException.
        bool IsVisible(int32_t index);
        int32_t GetDistance(int32_t index);

        void Finalize() override;
        // The engine's delivery: count 8-byte records at `events`, each to the handler the
        // group has at that moment (one cleared by a handler raises on the next record).
        static void SendEvents(Ref<CullingGroup> cullingGroup, void* events, int32_t count);
    };
} // namespace KolviEngine
