#pragma once
// KolviEngine.EventSystems.BaseRaycaster and RaycasterManager: a raycaster answers which
// objects lie under a pointer, appending one result per hit; it is listed in the
// manager while enabled, in the order of enabling. The priorities feed the event
// system's hit order; the root raycaster (the outermost one above) decides which depths
// are comparable. Main thread.

#include "ui/EventSystems/EventData.h"
#include "ui/EventSystems/UIBehaviour.h"

#include <climits>

namespace KolviEngine::EventSystems
{
    class BaseRaycaster : public UIBehaviour
    {
        XK_CLASS(BaseRaycaster, UIBehaviour)
      public:
        Ref<BaseRaycaster> m_RootRaycaster;

        // Appends hits to the caller's list; never clears or reorders it.
        virtual void Raycast(Ref<PointerEventData> eventData, Ref<xk::List<RaycastResult>> resultAppendList) = 0;
        virtual Ref<Camera> get_eventCamera() = 0;
        virtual int32_t get_priority() { return 0; }
        virtual int32_t get_sortOrderPriority() { return INT_MIN; }
        virtual int32_t get_renderOrderPriority() { return INT_MIN; }
        Ref<BaseRaycaster> get_rootRaycaster();

        void OnEnable() override;
        void OnDisable() override;
        void OnCanvasHierarchyChanged() override;
        void OnTransformParentChanged() override;
        Ref<System::String> ToString() override;
    };

    class RaycasterManager : public System::Object
    {
        XK_CLASS(RaycasterManager, System::Object)
      public:
        static inline constinit Ref<xk::List<Ref<BaseRaycaster>>> s_Raycasters;

        static void AddRaycaster(Ref<BaseRaycaster> baseRaycaster);
        // The live list itself.
        static Ref<xk::List<Ref<BaseRaycaster>>> GetRaycasters();
        static void RemoveRaycasters(Ref<BaseRaycaster> baseRaycaster);
    };
} // namespace KolviEngine::EventSystems
