#pragma once
// KolviEngine.EventSystems.BaseInputModule: the base of the components that read one kind
// of input and turn it into UI events. A module sits on the event system's game object
// and tells the event system when it is enabled or disabled; the event system ticks it
// every frame and lets the active one process input. It owns one reused raycast result
// list and reused base and axis records, and answers the enter/exit rule of pointers.
// Main thread.

#include "ui/EventSystems/BaseInput.h"
#include "ui/EventSystems/EventData.h"
#include "ui/EventSystems/EventSystem.h"

namespace KolviEngine::EventSystems
{
    class BaseInputModule : public UIBehaviour
    {
        XK_CLASS(BaseInputModule, UIBehaviour)
      public:
        Ref<xk::List<RaycastResult>> m_RaycastResultCache;
        Ref<AxisEventData> m_AxisEventData;
        Ref<EventSystem> m_EventSystem;
        Ref<BaseEventData> m_BaseEventData;
        Ref<BaseInput> m_InputOverride;
        Ref<BaseInput> m_DefaultInput;

        void ctor();

        // inputOverride when set; else the exactly-BaseInput component of the game object,
        // added when there is none.
        Ref<BaseInput> get_input();
        Ref<BaseInput> get_inputOverride() { return m_InputOverride; }
        void set_inputOverride(Ref<BaseInput> value) { m_InputOverride = value; }
        Ref<EventSystem> get_eventSystem() { return m_EventSystem; }

        void OnEnable() override;
        void OnDisable() override;

        virtual void Process() = 0;
        virtual Ref<AxisEventData> GetAxisEventData(float x, float y, float moveDeadZone);
        virtual Ref<BaseEventData> GetBaseEventData();
        virtual bool IsPointerOverGameObject(int32_t pointerId) { return false; }
        virtual bool ShouldActivateModule();
        virtual void DeactivateModule() {}
        virtual void ActivateModule() {}
        virtual void UpdateModule() {}
        virtual bool IsModuleSupported() { return true; }

        // The first result whose game object exists, or an all-zero result.
        static RaycastResult FindFirstRaycast(Ref<xk::List<RaycastResult>> candidates);
        static MoveDirection DetermineMoveDirection(float x, float y);
        static MoveDirection DetermineMoveDirection(float x, float y, float deadZone);
        // The nearest object that is both objects or an ancestor of both; none without.
        static Ref<GameObject> FindCommonRoot(Ref<GameObject> g1, Ref<GameObject> g2);
        // Exit to the objects left, enter to the objects entered, up to the common root.
        void HandlePointerExitAndEnter(Ref<PointerEventData> currentPointerData, Ref<GameObject> newEnterTarget);
    };
} // namespace KolviEngine::EventSystems
