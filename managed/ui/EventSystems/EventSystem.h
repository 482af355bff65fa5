#pragma once
// KolviEngine.EventSystems.EventSystem: the component that turns input into UI events.
// Only the first enabled event system (current) works: each frame it ticks its input
// modules, activates the first that is supported and wants to run, and lets the active
// one process input (a frame that changes the module processes none). It owns the
// selection, raycasts a pointer through every enabled raycaster and orders the hits.
// Main thread.

#include "ui/EventSystems/EventData.h"
#include "ui/EventSystems/UIBehaviour.h"

namespace KolviEngine::EventSystems
{
    class BaseInputModule;

    class EventSystem : public UIBehaviour
    {
        XK_CLASS(EventSystem, UIBehaviour)
      public:
        Ref<xk::List<Ref<BaseInputModule>>> m_SystemInputModules;
        Ref<BaseInputModule> m_CurrentInputModule;
        Ref<GameObject> m_FirstSelected;
        bool m_sendNavigationEvents = true;
        int32_t m_DragThreshold = 10;
        Ref<GameObject> m_CurrentSelected;
        bool m_HasFocus = true;
        bool m_SelectionGuard;
        Ref<BaseEventData> m_DummyData;
        static inline constinit Ref<xk::List<Ref<EventSystem>>> m_EventSystems;

        void ctor();

        static Ref<EventSystem> get_current();
        // Moves a listed event system to the front; one not listed changes nothing.
        static void set_current(Ref<EventSystem> value);
        Ref<BaseInputModule> get_currentInputModule() { return m_CurrentInputModule; }
        Ref<GameObject> get_firstSelectedGameObject() { return m_FirstSelected; }
        void set_firstSelectedGameObject(Ref<GameObject> value) { m_FirstSelected = value; }
        bool get_sendNavigationEvents() { return m_sendNavigationEvents; }
        void set_sendNavigationEvents(bool value) { m_sendNavigationEvents = value; }
        int32_t get_pixelDragThreshold() { return m_DragThreshold; }
        void set_pixelDragThreshold(int32_t value) { m_DragThreshold = value; }
        Ref<GameObject> get_currentSelectedGameObject() { return m_CurrentSelected; }
        Ref<GameObject> get_lastSelectedGameObject() { return nullptr; }
        bool get_isFocused() { return m_HasFocus; }
        bool get_alreadySelecting() { return m_SelectionGuard; }

        void UpdateModules();
        // Deselect to the old selection, select to the new; refused with an error while a
        // selection change is under way (from a select or deselect handler).
        void SetSelectedGameObject(Ref<GameObject> selected, Ref<BaseEventData> pointer);
        void SetSelectedGameObject(Ref<GameObject> selected);
        // Clears the list, lets every active raycaster append its hits, sorts them.
        void RaycastAll(Ref<PointerEventData> eventData, Ref<xk::List<RaycastResult>> raycastResults);
        bool IsPointerOverGameObject();
        bool IsPointerOverGameObject(int32_t pointerId);
        // Negative when lhs comes first (the hit order of RaycastAll).
        static int32_t RaycastComparer(RaycastResult lhs, RaycastResult rhs);

        void OnEnable() override;
        void OnDisable() override;
        void OnApplicationFocus(bool hasFocus) { m_HasFocus = hasFocus; }
        virtual void Update();
        Ref<System::String> ToString() override;

      private:
        Ref<BaseEventData> get_baseEventDataCache();
        void TickModules();
        void ChangeEventModule(Ref<BaseInputModule> module);
    };
} // namespace KolviEngine::EventSystems
