#pragma once
// KolviEngine.CullingGroup: the managed end of an engine culling group: it holds the native
// group's address and the handler that receives visibility changes of the group's
// bounding spheres (the engine delivers them through SendEvents). A group still holding
// its address when collected is reported and released by the engine from the finalizer
// thread. Main thread otherwise.

#include "xk/delegate.h"
#include "xk/object.h"

#include <cstdint>

namespace KolviEngine
{
    using xk::Ref;

    // One visibility change: the sphere's index and its previous and current state bytes.
    struct CullingGroupEvent
    {
        XK_STRUCT(CullingGroupEvent)
        int32_t m_Index = 0;
        uint8_t m_PrevState = 0;
        uint8_t m_ThisState = 0;

        int32_t get_index() const { return m_Index; }
        uint8_t get_previousState() const { return m_PrevState; }
        uint8_t get_currentState() const { return m_ThisState; }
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

        Ref<CullingGroupStateChanged> get_onStateChanged() { return m_OnStateChanged; }
        void set_onStateChanged(Ref<CullingGroupStateChanged> value) { m_OnStateChanged = value; }

        void Finalize() override;
        // The engine's delivery: count 8-byte records at `events`, each to the handler the
        // group has at that moment (one cleared by a handler raises on the next record).
        static void SendEvents(Ref<CullingGroup> cullingGroup, void* events, int32_t count);
    };
} // namespace KolviEngine
