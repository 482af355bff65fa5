#pragma once
// KolviEngine.EventSystems.ExecuteEvents: delivers one event to the handlers on a game
// object (Execute), or on the first object up its parent chain that has one
// (ExecuteHierarchy). A handler is a component implementing the event's interface that
// is, when it is a behaviour, active and enabled; a missing or inactive object has none.
// A handler's exception is logged and the others still run. The component lists are
// pooled and the parent chain is one shared list, so dispatch allocates nothing in the
// steady state. Main thread.

#include "KolviEngine/Component.h"
#include "KolviEngine/Debug.h"
#include "KolviEngine/Transform.h"
#include "ui/EventSystems/EventInterfaces.h"
#include "ui/ListPool.h"
#include "xk/string.h"

namespace KolviEngine::EventSystems
{
    class ExecuteEvents : public System::Object
    {
        XK_CLASS(ExecuteEvents, System::Object)
      public:
        // What an event kind does with one handler and the record.
        template <class T> using EventFunction = void (*)(T* handler, Ref<BaseEventData> eventData);

        static void pointerEnterHandler(IPointerEnterHandler* h, Ref<BaseEventData> d);
        static void pointerExitHandler(IPointerExitHandler* h, Ref<BaseEventData> d);
        static void pointerDownHandler(IPointerDownHandler* h, Ref<BaseEventData> d);
        static void pointerUpHandler(IPointerUpHandler* h, Ref<BaseEventData> d);
        static void pointerClickHandler(IPointerClickHandler* h, Ref<BaseEventData> d);
        static void initializePotentialDrag(IInitializePotentialDragHandler* h, Ref<BaseEventData> d);
        static void beginDragHandler(IBeginDragHandler* h, Ref<BaseEventData> d);
        static void dragHandler(IDragHandler* h, Ref<BaseEventData> d);
        static void endDragHandler(IEndDragHandler* h, Ref<BaseEventData> d);
        static void dropHandler(IDropHandler* h, Ref<BaseEventData> d);
        static void scrollHandler(IScrollHandler* h, Ref<BaseEventData> d);
        static void updateSelectedHandler(IUpdateSelectedHandler* h, Ref<BaseEventData> d);
        static void selectHandler(ISelectHandler* h, Ref<BaseEventData> d);
        static void deselectHandler(IDeselectHandler* h, Ref<BaseEventData> d);
        static void moveHandler(IMoveHandler* h, Ref<BaseEventData> d);
        static void submitHandler(ISubmitHandler* h, Ref<BaseEventData> d);
        static void cancelHandler(ICancelHandler* h, Ref<BaseEventData> d);

        // The record as R, or ArgumentException naming both types.
        template <class R> static Ref<R> ValidateEventData(Ref<BaseEventData> data)
        {
            Ref<R> typed = xk::As<R>(data);
            if (!typed.raw())
                ThrowWrongRecord(Ref<System::Object>(data), xk::ClassOf<R>());
            return typed;
        }

        // True when the target has at least one handler (even if every one failed).
        template <class T>
        static bool Execute(Ref<GameObject> target, Ref<BaseEventData> eventData, EventFunction<T> functor)
        {
            Ref<ComponentList> handlers = UI::ListPool<Ref<Component>>::Get();
            GetEventList<T>(target, handlers);
            int32_t count = handlers->get_Count();
            for (int32_t i = 0; i < count; ++i)
            {
                T* handler = dynamic_cast<T*>(handlers->get_Item(i).get());
                if (handler == nullptr)
                {
                    LogConversionFailure(Ref<System::Object>(handlers->get_Item(i)), xk::ClassOf<T>());
                    continue;
                }
                try
                {
                    functor(handler, eventData);
                }
                catch (xk::Thrown<System::Exception>& e)
                {
                    Debug::LogException(Ref<System::Exception>(e.get()));
                }
            }
            UI::ListPool<Ref<Component>>::Release(handlers);
            return count > 0;
        }

        // The first object from the root up that took the event, or none.
        template <class T>
        static Ref<GameObject> ExecuteHierarchy(Ref<GameObject> root, Ref<BaseEventData> eventData,
                                                EventFunction<T> callbackFunction)
        {
            Ref<xk::List<Ref<Transform>>> chain = GetEventChain(root);
            // The chain is read again at every step: a nested ExecuteHierarchy refills it.
            for (int32_t i = 0; i < chain->get_Count(); ++i)
            {
                Ref<GameObject> transform = chain->get_Item(i)->get_gameObject();
                if (Execute<T>(transform, eventData, callbackFunction))
                    return transform;
            }
            return nullptr;
        }

        template <class T> static bool CanHandleEvent(Ref<GameObject> go)
        {
            Ref<ComponentList> handlers = UI::ListPool<Ref<Component>>::Get();
            GetEventList<T>(go, handlers);
            int32_t count = handlers->get_Count();
            UI::ListPool<Ref<Component>>::Release(handlers);
            return count != 0;
        }

        template <class T> static Ref<GameObject> GetEventHandler(Ref<GameObject> root)
        {
            if (!root)
                return nullptr;
            for (Ref<Transform> t = root->get_transform(); t; t = t->get_parent())
                if (CanHandleEvent<T>(t->get_gameObject()))
                    return t->get_gameObject();
            return nullptr;
        }

        using ComponentList = xk::List<Ref<Component>>;

        template <class T> static bool ShouldSendToComponent(const Ref<Component>& component)
        {
            if (dynamic_cast<T*>(component.get()) == nullptr)
                return false;
            if (Ref<Behaviour> behaviour = xk::As<Behaviour>(component); behaviour.raw())
                return behaviour->get_isActiveAndEnabled();
            return true;
        }

        template <class T> static void GetEventList(Ref<GameObject> go, Ref<ComponentList> results)
        {
            if (!results.raw())
                xk::ThrowArgumentNull("results");
            if (!go || !go->get_activeInHierarchy())
                return;
            Ref<ComponentList> components = UI::ListPool<Ref<Component>>::Get();
            go->GetComponents<Component>(components);
            for (int32_t i = 0; i < components->get_Count(); ++i)
                if (ShouldSendToComponent<T>(components->get_Item(i)))
                    results->Add(components->get_Item(i));
            UI::ListPool<Ref<Component>>::Release(components);
        }

        static Ref<xk::List<Ref<Transform>>> GetEventChain(Ref<GameObject> root);

      private:
        [[noreturn]] static void ThrowWrongRecord(Ref<System::Object> data, xk::ClassInfo* wanted);
        static void LogConversionFailure(Ref<System::Object> component, xk::ClassInfo* wanted);
        static inline constinit Ref<xk::List<Ref<Transform>>> s_InternalTransformList;
    };
} // namespace KolviEngine::EventSystems
