/*
 * Runs one event system per frame out of a static list they share: OnEnable appends to it,
 * OnDisable takes out, and the entry at the front is the one whose Update does work. UpdateModules
 * must have filled the module list before Update can find anything to activate; Update then ticks
 * the modules, settles which one is active, and lets it process if nothing changed. A guard flag
 * keeps selection changes from nesting while their handlers run. RaycastAll gathers hits through
 * the raycaster manager and sorts them with RaycastComparer.
 */
#include "ui/EventSystems/EventSystem.h"

#include "KolviEngine/Debug.h"
#include "KolviEngine/SystemInfo.h"
#include "ui/EventSystems/BaseInputModule.h"
#include "ui/EventSystems/BaseRaycaster.h"
#include "ui/EventSystems/ExecuteEvents.h"
#include "ui/ClassTables.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::EventSystems::EventSystem, "KolviEngine.UI.dll", "KolviEngine.EventSystems", "EventSystem", xk::TA_Public)
    XK_CLASS_ATTRS(KOLVI_UI_SINGLE, KOLVI_UI_MENU(u"Event/Event System"_s))
    XK_FIELD(m_SystemInputModules, xk::FA_Private)
    XK_FIELD(m_CurrentInputModule, xk::FA_Private)
    XK_FIELD(m_FirstSelected, xk::FA_Private, KOLVI_UI_FORMERLY(u"m_Selected"_s))
    XK_FIELD(m_sendNavigationEvents, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_DragThreshold, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_CurrentSelected, xk::FA_Private)
    XK_FIELD(m_HasFocus, xk::FA_Private)
    XK_FIELD(m_SelectionGuard, xk::FA_Private)
    XK_FIELD(m_DummyData, xk::FA_Private)
    XK_STATIC_FIELD(m_EventSystems, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(get_current, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_current, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_currentInputModule, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_currentSelectedGameObject, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_firstSelectedGameObject, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_firstSelectedGameObject, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_sendNavigationEvents, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_sendNavigationEvents, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_isFocused, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_alreadySelecting, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_lastSelectedGameObject, xk::MA_Public | xk::MA_SpecialName, XK_ATTRS(XK_ATTR(System::ObsoleteAttribute, u"lastSelectedGameObject is no longer supported"_s)))
    XK_METHOD(get_pixelDragThreshold, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_pixelDragThreshold, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(UpdateModules, xk::MA_Public)
    XK_METHOD_SIG(SetSelectedGameObject, void(Ref<KolviEngine::GameObject>, Ref<KolviEngine::EventSystems::BaseEventData>), xk::MA_Public)
    XK_METHOD_SIG(SetSelectedGameObject, void(Ref<KolviEngine::GameObject>), xk::MA_Public)
    XK_METHOD(RaycastAll, xk::MA_Public)
    XK_METHOD_SIG(IsPointerOverGameObject, bool(), xk::MA_Public)
    XK_METHOD_SIG(IsPointerOverGameObject, bool(int32_t), xk::MA_Public)
    XK_METHOD(OnEnable, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnDisable, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnApplicationFocus, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(Update, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(ToString, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
// clang-format on

namespace KolviEngine::EventSystems
{
    namespace
    {
        // The list is made on first use, whichever method asks first. Callers get the shared list
        // itself, so what they add or remove is seen by every event system.
        Ref<xk::List<Ref<EventSystem>>> EnabledSystems()
        {
            if (!EventSystem::m_EventSystems.raw())
                EventSystem::m_EventSystems = xk::New<xk::List<Ref<EventSystem>>>();
            return EventSystem::m_EventSystems;
        }

        int32_t IndexOf(const Ref<xk::List<Ref<EventSystem>>>& list, const Ref<EventSystem>& system)
        {
            for (int32_t i = 0; i < list->get_Count(); ++i)
                if (xk::ReferenceEquals(list->get_Item(i), system))
                    return i;
            return -1;
        }

        // The standard total order of floats: NaN before every number, equal to NaN.
        int32_t CompareFloats(float a, float b)
        {
            if (a < b)
                return -1;
            if (a > b)
                return 1;
            if (a == b)
                return 0;
            // Reached only when a or b is NaN, since all three tests above are then false. NaN
            // against 2 gives -1, 2 against NaN gives 1 and two NaNs give 0.
            bool aNaN = a != a, bNaN = b != b;
            return aNaN ? (bNaN ? 0 : -1) : 1;
        }
    } // namespace

    void EventSystem::ctor()
    {
        m_SystemInputModules = xk::New<xk::List<Ref<BaseInputModule>>>();
    }

    Ref<EventSystem> EventSystem::get_current()
    {
        Ref<xk::List<Ref<EventSystem>>> list = EnabledSystems();
        return list->get_Count() > 0 ? list->get_Item(0) : nullptr;
    }

    void EventSystem::set_current(Ref<EventSystem> value)
    {
        Ref<xk::List<Ref<EventSystem>>> list = EnabledSystems();
        int32_t index = IndexOf(list, value);
        if (index < 0)
            return;
        // Taken out before it is put in front, so it stays listed once: [A, B, C] with C becomes
        // [C, A, B]. A second entry would outlive OnDisable, which removes one.
        list->RemoveAt(index);
        list->Insert(0, value);
    }

    void EventSystem::UpdateModules()
    {
        get_gameObject()->GetComponents<BaseInputModule>(m_SystemInputModules);
        // Walks backwards because RemoveAt moves later items down: in [A, x, y], a forward walk
        // that removes x at 1 would step to 2 and miss y. The modules that stay keep their order,
        // which Update takes as the order of preference.
        for (int32_t i = m_SystemInputModules->get_Count() - 1; i >= 0; --i)
        {
            Ref<BaseInputModule> module = m_SystemInputModules->get_Item(i);
            if (module && module->IsActive())
                continue;
            m_SystemInputModules->RemoveAt(i);
        }
    }

    Ref<BaseEventData> EventSystem::get_baseEventDataCache()
    {
        if (!m_DummyData.raw())
            m_DummyData = xk::New<BaseEventData>(Ref<EventSystem>(this));
        return m_DummyData;
    }

    void EventSystem::SetSelectedGameObject(Ref<GameObject> selected, Ref<BaseEventData> pointer)
    {
        if (m_SelectionGuard)
        {
            Debug::LogError(xk::Format(u"Attempting to select {0} while already selecting an object."_s,
                                       Ref<System::Object>(selected)));
            return;
        }
        // Raised before the handlers run, so that a select or deselect handler calling back in is
        // turned away above. Both ways out below lower it again; left up, it would have later
        // selections refused.
        m_SelectionGuard = true;
        if (KolviEngine::Object::op_Equality(selected, m_CurrentSelected))
        {
            m_SelectionGuard = false;
            return;
        }
        // Runs while m_CurrentSelected still names the old object, so a deselect handler sees the
        // old selection and a select handler the new one.
        ExecuteEvents::Execute<IDeselectHandler>(m_CurrentSelected, pointer, &ExecuteEvents::deselectHandler);
        m_CurrentSelected = selected;
        ExecuteEvents::Execute<ISelectHandler>(m_CurrentSelected, pointer, &ExecuteEvents::selectHandler);
        m_SelectionGuard = false;
    }

    void EventSystem::SetSelectedGameObject(Ref<GameObject> selected)
    {
        SetSelectedGameObject(selected, get_baseEventDataCache());
    }

    int32_t EventSystem::RaycastComparer(RaycastResult lhs, RaycastResult rhs)
    {
        if (!xk::ReferenceEquals(lhs.module, rhs.module))
        {
            Ref<Camera> lhsEventCamera = lhs.module->get_eventCamera();
            Ref<Camera> rhsEventCamera = rhs.module->get_eventCamera();
            // The higher camera depth comes first: 1 against 0 gives -1. If either raycaster has
            // no camera, the priorities decide.
            if (lhsEventCamera && rhsEventCamera && lhsEventCamera->get_depth() != rhsEventCamera->get_depth())
                return lhsEventCamera->get_depth() < rhsEventCamera->get_depth() ? 1 : -1;
            // The higher priority comes first, so a raycaster with the default INT_MIN falls
            // behind one that sets its own: 3 against INT_MIN gives -1. The values are compared,
            // not subtracted, as 3 - INT_MIN would overflow.
            if (lhs.module->get_sortOrderPriority() != rhs.module->get_sortOrderPriority())
                return rhs.module->get_sortOrderPriority() < lhs.module->get_sortOrderPriority() ? -1 : 1;
            if (lhs.module->get_renderOrderPriority() != rhs.module->get_renderOrderPriority())
                return rhs.module->get_renderOrderPriority() < lhs.module->get_renderOrderPriority() ? -1 : 1;
        }
        // The ids only tell whether the layers differ; the order comes from the values they map
        // to, the higher value first.
        if (lhs.sortingLayer != rhs.sortingLayer)
        {
            // Two ids of one value (ids that name no layer both read 0) leave it to the rules below.
            int32_t rid = SortingLayer::GetLayerValueFromID(rhs.sortingLayer);
            int32_t lid = SortingLayer::GetLayerValueFromID(lhs.sortingLayer);
            if (rid != lid)
                return rid < lid ? -1 : 1;
        }
        if (lhs.sortingOrder != rhs.sortingOrder)
            return rhs.sortingOrder < lhs.sortingOrder ? -1 : 1;
        // Depths count only under the same root raycaster, where 7 comes before 4. Otherwise the
        // pair falls through to distance.
        if (lhs.depth != rhs.depth &&
            xk::ReferenceEquals(lhs.module->get_rootRaycaster(), rhs.module->get_rootRaycaster()))
            return rhs.depth < lhs.depth ? -1 : 1;
        // From here the smaller number comes first, the reverse of the rules above: distance 1.5
        // against 3 gives -1.
        if (lhs.distance != rhs.distance)
            return CompareFloats(lhs.distance, rhs.distance);
        return CompareFloats(lhs.index, rhs.index);
    }

    void EventSystem::RaycastAll(Ref<PointerEventData> eventData, Ref<xk::List<RaycastResult>> raycastResults)
    {
        raycastResults->Clear();
        Ref<xk::List<Ref<BaseRaycaster>>> modules = RaycasterManager::GetRaycasters();
        for (int32_t i = 0; i < modules->get_Count(); ++i)
        {
            Ref<BaseRaycaster> module = modules->get_Item(i);
            if (!module || !module->IsActive())
                continue;
            module->Raycast(eventData, raycastResults);
        }
        // Sort wants to know whether a goes before b, so only a negative result counts and ties
        // answer false both ways. The comparer calls methods on module, so a raycaster must set it
        // in the hits it appends.
        raycastResults->Sort([](const RaycastResult& a, const RaycastResult& b) { return RaycastComparer(a, b) < 0; });
    }

    bool EventSystem::IsPointerOverGameObject()
    {
        return IsPointerOverGameObject(-1);
    }
    bool EventSystem::IsPointerOverGameObject(int32_t pointerId)
    {
        if (!m_CurrentInputModule)
            return false;
        return m_CurrentInputModule->IsPointerOverGameObject(pointerId);
    }

    void EventSystem::OnEnable()
    {
        UIBehaviour::OnEnable();
        // Added at the end, so a system enabled later waits behind the current one until that is
        // disabled or set_current moves it up.
        EnabledSystems()->Add(this);
    }

    void EventSystem::OnDisable()
    {
        if (m_CurrentInputModule)
        {
            m_CurrentInputModule->DeactivateModule();
            // Cleared so that, once enabled again, Update activates a module afresh instead of
            // processing one that was deactivated.
            m_CurrentInputModule = nullptr;
        }
        Ref<xk::List<Ref<EventSystem>>> list = EnabledSystems();
        int32_t index = IndexOf(list, this);
        if (index >= 0)
            list->RemoveAt(index);
        UIBehaviour::OnDisable();
    }

    void EventSystem::TickModules()
    {
        for (int32_t i = 0; i < m_SystemInputModules->get_Count(); ++i)
            if (Ref<BaseInputModule> module = m_SystemInputModules->get_Item(i))
                module->UpdateModule();
    }

    void EventSystem::ChangeEventModule(Ref<BaseInputModule> module)
    {
        if (xk::ReferenceEquals(m_CurrentInputModule, module))
            return;
        // The old module is shut down before the new one starts, and the field changes last, so
        // during both calls get_currentInputModule still answers the old module.
        if (m_CurrentInputModule)
            m_CurrentInputModule->DeactivateModule();
        if (module)
            module->ActivateModule();
        m_CurrentInputModule = module;
    }

    void EventSystem::Update()
    {
        if (!xk::ReferenceEquals(get_current(), Ref<EventSystem>(this)))
            return;
        TickModules();

        bool changedModule = false;
        int32_t count = m_SystemInputModules->get_Count();
        // The first module that is supported and wants to run ends the search, even if it is
        // already active. With [A, B] and B active, A takes over as soon as it wants to run; if
        // neither does, B stays.
        for (int32_t i = 0; i < count; ++i)
        {
            Ref<BaseInputModule> module = m_SystemInputModules->get_Item(i);
            if (module->IsModuleSupported() && module->ShouldActivateModule())
            {
                if (!xk::ReferenceEquals(m_CurrentInputModule, module))
                {
                    ChangeEventModule(module);
                    changedModule = true;
                }
                break;
            }
        }

        // With nothing active, the first supported module is taken even if it does not ask to run.
        if (!m_CurrentInputModule)
        {
            for (int32_t i = 0; i < count; ++i)
            {
                Ref<BaseInputModule> module = m_SystemInputModules->get_Item(i);
                if (module->IsModuleSupported())
                {
                    ChangeEventModule(module);
                    changedModule = true;
                    break;
                }
            }
        }

        // A module activated in this frame first processes in a later one: with a single module,
        // one Update activates it and the next calls Process.
        if (!changedModule && m_CurrentInputModule)
            m_CurrentInputModule->Process();
    }

    Ref<System::String> EventSystem::ToString()
    {
        Ref<System::String> selection =
            xk::Format(u"<b>Selected:</b>{0}\n\n\n"_s, Ref<System::Object>(m_CurrentSelected));
        Ref<System::String> module = m_CurrentInputModule ? m_CurrentInputModule->ToString() : u"No module"_s;
        return System::String::Concat(selection, module);
    }
} // namespace KolviEngine::EventSystems
