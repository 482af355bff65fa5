/*
 * Supplies the shared plumbing that concrete modules use from their Process: an input source,
 * reusable event records, raycast picking, move directions and pointer hover tracking. Enabling
 * the module caches the event system and asks it to refresh its modules, and disabling asks again.
 * The event records are built with that cached event system, so OnEnable has to run before they
 * are first requested. Hover state lives in the pointer's own record, in pointerEnter and hovered,
 * rather than in the module, so one module can track several pointers.
 */
#include "ui/EventSystems/BaseInputModule.h"

#include "ui/ClassTables.h"
#include "ui/EventSystems/ExecuteEvents.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::EventSystems::BaseInputModule, "KolviEngine.UI.dll", "KolviEngine.EventSystems", "BaseInputModule", xk::TA_Public | xk::TA_Abstract)
    XK_CLASS_ATTRS(KOLVI_UI_REQUIRES(KolviEngine::EventSystems::EventSystem))
    XK_FIELD(m_RaycastResultCache, xk::FA_Family)
    XK_FIELD(m_AxisEventData, xk::FA_Private)
    XK_FIELD(m_EventSystem, xk::FA_Private)
    XK_FIELD(m_BaseEventData, xk::FA_Private)
    XK_FIELD(m_InputOverride, xk::FA_Family)
    XK_FIELD(m_DefaultInput, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(get_input, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_inputOverride, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_inputOverride, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_eventSystem, xk::MA_Family | xk::MA_SpecialName)
    XK_METHOD(OnEnable, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnDisable, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(Process, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract)
    XK_METHOD(GetAxisEventData, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(GetBaseEventData, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(IsPointerOverGameObject, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(ShouldActivateModule, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(DeactivateModule, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(ActivateModule, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(UpdateModule, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(IsModuleSupported, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(FindFirstRaycast, xk::MA_Family)
    XK_STATIC_METHOD_SIG(DetermineMoveDirection, KolviEngine::EventSystems::MoveDirection(float, float), xk::MA_Family)
    XK_STATIC_METHOD_SIG(DetermineMoveDirection, KolviEngine::EventSystems::MoveDirection(float, float, float), xk::MA_Family)
    XK_METHOD(FindCommonRoot, xk::MA_Family)
    XK_METHOD(HandlePointerExitAndEnter, xk::MA_Family)
XK_END_CLASS()
// clang-format on

namespace KolviEngine::EventSystems
{
    void BaseInputModule::ctor()
    {
        m_RaycastResultCache = xk::New<xk::List<RaycastResult>>();
    }

    Ref<BaseInput> BaseInputModule::get_input()
    {
        // Checked on every call, so setting the override back to null makes the next call fall
        // through to the default input.
        if (m_InputOverride)
            return m_InputOverride;
        if (m_DefaultInput)
            return m_DefaultInput;
        // The list is borrowed from a pool and has to be given back once the search ends.
        Ref<xk::List<Ref<BaseInput>>> inputs = UI::ListPool<Ref<BaseInput>>::Get();
        get_gameObject()->GetComponents<BaseInput>(inputs);
        for (int32_t i = 0; i < inputs->get_Count(); ++i)
        {
            Ref<BaseInput> candidate = inputs->get_Item(i);
            // Derived input classes are not taken as the default.
            if (candidate && xk::ClassOfObject(candidate) == xk::ClassOf<BaseInput>())
            {
                m_DefaultInput = candidate;
                // Leaves the loop rather than the method, so the borrowed list still reaches
                // Release.
                break;
            }
        }
        UI::ListPool<Ref<BaseInput>>::Release(inputs);
        // An object that carries only derived input components also ends up here and gets a plain
        // BaseInput beside them.
        if (!m_DefaultInput)
            m_DefaultInput = get_gameObject()->AddComponent<BaseInput>();
        return m_DefaultInput;
    }

    void BaseInputModule::OnEnable()
    {
        UIBehaviour::OnEnable();
        // Set before UpdateModules, which is called through this field. The class table declares
        // EventSystem as a required component, so it is expected on the same game object.
        m_EventSystem = GetComponent<EventSystem>();
        m_EventSystem->UpdateModules();
    }

    void BaseInputModule::OnDisable()
    {
        // Mirrors OnEnable in reverse: the event system is told first, then the base class does
        // its own disabling.
        m_EventSystem->UpdateModules();
        UIBehaviour::OnDisable();
    }

    // Takes the list in its given order and does no sorting, so the caller must have put the best
    // hit first.
    RaycastResult BaseInputModule::FindFirstRaycast(Ref<xk::List<RaycastResult>> candidates)
    {
        for (int32_t i = 0; i < candidates->get_Count(); ++i)
        {
            RaycastResult candidate = candidates->get_Item(i);
            if (!candidate.m_GameObject)
                continue;
            return candidate;
        }
        return RaycastResult();
    }

    MoveDirection BaseInputModule::DetermineMoveDirection(float x, float y)
    {
        return DetermineMoveDirection(x, y, 0.6f);
    }

    // Squared lengths are compared, which avoids a square root. With a dead zone of 0.6 the limit
    // is 0.36: (0.5, 0.3) gives 0.34 and yields None, while (0.5, 0.4) gives 0.41 and yields
    // Right.
    MoveDirection BaseInputModule::DetermineMoveDirection(float x, float y, float deadZone)
    {
        if (Vector2(x, y).get_sqrMagnitude() < deadZone * deadZone)
            return MoveDirection::None;
        float ax = x < 0 ? -x : x;
        float ay = y < 0 ? -y : y;
        // The longer axis wins, and a tie goes to the vertical one: (0.5, 0.5) is Up.
        if (ax > ay)
            return x > 0 ? MoveDirection::Right : MoveDirection::Left;
        return y > 0 ? MoveDirection::Up : MoveDirection::Down;
    }

    // Walks up from g1 and, for each step, scans the whole parent chain of g2, so the first match
    // is the closest shared object. For siblings A and B under Panel, A matches nothing and Panel
    // is returned. The cost grows with the product of both depths.
    Ref<GameObject> BaseInputModule::FindCommonRoot(Ref<GameObject> g1, Ref<GameObject> g2)
    {
        if (!g1 || !g2)
            return nullptr;
        for (Ref<Transform> t1 = g1->get_transform(); t1; t1 = t1->get_parent())
            for (Ref<Transform> t2 = g2->get_transform(); t2; t2 = t2->get_parent())
                if (KolviEngine::Object::op_Equality(t1, t2))
                    return t1->get_gameObject();
        return nullptr;
    }

    // Keeps hovered equal to the chain of objects the pointer is inside. Moving from A to its
    // sibling B under Panel sends exit to A and enter to B, while Panel hears nothing because the
    // pointer never left it.
    void BaseInputModule::HandlePointerExitAndEnter(Ref<PointerEventData> currentPointerData,
                                                    Ref<GameObject> newEnterTarget)
    {
        // With no new target, or no current one to walk up from, the hovered list is the only
        // record of who is owed an exit, so every entry gets one.
        if (!newEnterTarget || !currentPointerData->pointerEnter)
        {
            Ref<xk::List<Ref<GameObject>>> hovered = currentPointerData->hovered;
            for (int32_t i = 0; i < hovered->get_Count(); ++i)
                ExecuteEvents::Execute<IPointerExitHandler>(hovered->get_Item(i), currentPointerData,
                                                            &ExecuteEvents::pointerExitHandler);
            hovered->Clear();
            if (!newEnterTarget)
            {
                currentPointerData->pointerEnter = nullptr;
                return;
            }
        }

        // Staying on the same object sends nothing, which makes it fine to call this every frame.
        if (currentPointerData->pointerEnter &&
            KolviEngine::Object::op_Equality(currentPointerData->pointerEnter, newEnterTarget))
            return;

        // Without a common root stop stays null, and both walks below run to the top of their
        // hierarchies.
        Ref<GameObject> commonRoot = FindCommonRoot(currentPointerData->pointerEnter, newEnterTarget);
        Ref<Transform> stop = commonRoot ? commonRoot->get_transform() : nullptr;

        // If the new target is a child of the old one, the old one is itself the common root, so
        // this loop ends at once and no exit is sent.
        if (currentPointerData->pointerEnter)
        {
            for (Ref<Transform> t = currentPointerData->pointerEnter->get_transform(); t; t = t->get_parent())
            {
                if (stop && KolviEngine::Object::op_Equality(t, stop))
                    break;
                ExecuteEvents::Execute<IPointerExitHandler>(t->get_gameObject(), currentPointerData,
                                                            &ExecuteEvents::pointerExitHandler);
                // Removed only after its exit event, so the handler still finds the object in
                // hovered.
                currentPointerData->hovered->Remove(t->get_gameObject());
            }
        }

        // Changed between the two walks: exit handlers still see the old target, enter handlers
        // already see the new one.
        currentPointerData->pointerEnter = newEnterTarget;
        if (newEnterTarget)
        {
            for (Ref<Transform> t = newEnterTarget->get_transform(); t; t = t->get_parent())
            {
                if (stop && KolviEngine::Object::op_Equality(t, stop))
                    break;
                ExecuteEvents::Execute<IPointerEnterHandler>(t->get_gameObject(), currentPointerData,
                                                             &ExecuteEvents::pointerEnterHandler);
                currentPointerData->hovered->Add(t->get_gameObject());
            }
        }
    }

    // Returns the same record on each call, so a caller must finish with one result before asking
    // for the next. The raw vector is kept in moveVector even when the dead zone turns moveDir
    // into None.
    Ref<AxisEventData> BaseInputModule::GetAxisEventData(float x, float y, float moveDeadZone)
    {
        if (!m_AxisEventData.raw())
            m_AxisEventData = xk::New<AxisEventData>(m_EventSystem);
        m_AxisEventData->Reset();
        m_AxisEventData->moveVector = Vector2(x, y);
        m_AxisEventData->moveDir = DetermineMoveDirection(x, y, moveDeadZone);
        return m_AxisEventData;
    }

    // Shares one record across calls like GetAxisEventData, and a later call resets what an
    // earlier caller may still hold.
    Ref<BaseEventData> BaseInputModule::GetBaseEventData()
    {
        if (!m_BaseEventData.raw())
            m_BaseEventData = xk::New<BaseEventData>(m_EventSystem);
        m_BaseEventData->Reset();
        return m_BaseEventData;
    }

    bool BaseInputModule::ShouldActivateModule()
    {
        return get_enabled() && get_gameObject()->get_activeInHierarchy();
    }
} // namespace KolviEngine::EventSystems
