#pragma once
// The event records of the event system (KolviEngine.EventSystems): the base record bound
// to the event system that made it, the navigation (axis) record, the pointer record with
// its press, enter, drag and click bookkeeping, and the raycast hit record. Pointer
// records are made once per pointer and reused frame after frame. Main thread.

#include "KolviEngine/Camera.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/Vector2.h"
#include "KolviEngine/Vector3.h"
#include "xk/collections.h"

namespace KolviEngine::EventSystems
{
    using xk::Ref;
    class EventSystem;
    class BaseInputModule;
    class BaseRaycaster;

    enum class MoveDirection : int32_t
    {
        Left = 0,
        Up = 1,
        Right = 2,
        Down = 3,
        None = 4,
    };

    class AbstractEventData : public System::Object
    {
        XK_CLASS(AbstractEventData, System::Object)
      public:
        bool m_Used;

        virtual void Reset() { m_Used = false; }
        virtual void Use() { m_Used = true; }
        virtual bool get_used() { return m_Used; }
    };

    class BaseEventData : public AbstractEventData
    {
        XK_CLASS(BaseEventData, AbstractEventData)
      public:
        Ref<EventSystem> m_EventSystem;

        void ctor(Ref<EventSystem> eventSystem) { m_EventSystem = eventSystem; }
        Ref<BaseInputModule> get_currentInputModule();
        Ref<GameObject> get_selectedObject();
        void set_selectedObject(Ref<GameObject> value);
    };

    class AxisEventData : public BaseEventData
    {
        XK_CLASS(AxisEventData, BaseEventData)
      public:
        Vector2 moveVector;
        MoveDirection moveDir = MoveDirection::None;

        void ctor(Ref<EventSystem> eventSystem)
        {
            BaseEventData::ctor(eventSystem);
            moveVector = Vector2::get_zero();
            moveDir = MoveDirection::None;
        }
    };

    // A copied record; a new one is all zero.
    struct RaycastResult
    {
        XK_STRUCT(RaycastResult)
        Ref<GameObject> m_GameObject;
        Ref<BaseRaycaster> module;
        float distance = 0;
        float index = 0;
        int32_t depth = 0;
        int32_t sortingLayer = 0;
        int32_t sortingOrder = 0;
        Vector3 worldPosition;
        Vector3 worldNormal;
        Vector2 screenPosition;
        int32_t displayIndex = 0;

        Ref<GameObject> get_gameObject() const { return m_GameObject; }
        void set_gameObject(Ref<GameObject> value) { m_GameObject = value; }
        // The raycaster and the game object both exist.
        bool get_isValid() const;
        // Everything back to zero except displayIndex; the normal becomes up.
        void Clear();
        Ref<System::String> ToString() const;
    };

    class PointerEventData : public BaseEventData
    {
        XK_CLASS(PointerEventData, BaseEventData)
      public:
        enum class InputButton : int32_t
        {
            Left = 0,
            Right = 1,
            Middle = 2,
        };
        enum class FramePressState : int32_t
        {
            Pressed = 0,
            Released = 1,
            PressedAndReleased = 2,
            NotChanged = 3,
        };

        Ref<GameObject> pointerEnter;
        Ref<GameObject> m_PointerPress;
        Ref<GameObject> lastPress;
        Ref<GameObject> rawPointerPress;
        Ref<GameObject> pointerDrag;
        RaycastResult pointerCurrentRaycast;
        RaycastResult pointerPressRaycast;
        Ref<xk::List<Ref<GameObject>>> hovered;
        bool eligibleForClick;
        int32_t pointerId = -1;
        Vector2 position;
        Vector2 delta;
        Vector2 pressPosition;
        Vector3 worldPosition;
        Vector3 worldNormal;
        float clickTime;
        int32_t clickCount;
        Vector2 scrollDelta;
        bool useDragThreshold = true;
        bool dragging;
        InputButton button = InputButton::Left;

        void ctor(Ref<EventSystem> eventSystem);
        bool IsPointerMoving() { return delta.get_sqrMagnitude() > 0.0f; }
        bool IsScrolling() { return scrollDelta.get_sqrMagnitude() > 0.0f; }
        Ref<Camera> get_enterEventCamera();
        Ref<Camera> get_pressEventCamera();
        Ref<GameObject> get_pointerPress() { return m_PointerPress; }
        // An object equal to the stored one (engine equality) changes nothing; otherwise
        // the stored one becomes lastPress.
        void set_pointerPress(Ref<GameObject> value);
        Ref<System::String> ToString() override;
    };
} // namespace KolviEngine::EventSystems

XK_ENUM_DECL(KolviEngine::EventSystems::MoveDirection)
XK_ENUM_DECL(KolviEngine::EventSystems::PointerEventData::InputButton)
XK_ENUM_DECL(KolviEngine::EventSystems::PointerEventData::FramePressState)
