/*
 * Keeps a global list of the enabled raycasters and lets each raycaster find the topmost one above
 * it. A raycaster joins the list in OnEnable and leaves it in OnDisable, so whoever reads
 * RaycasterManager sees only those currently taking part. The root lookup is cached per raycaster
 * and dropped whenever the hierarchy around it changes, to be searched again on the next request.
 */
#include "ui/EventSystems/BaseRaycaster.h"

#include "ui/ListPool.h"
#include "ui/ClassTables.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::EventSystems::BaseRaycaster, "KolviEngine.UI.dll", "KolviEngine.EventSystems", "BaseRaycaster", xk::TA_Public | xk::TA_Abstract)
    XK_FIELD(m_RootRaycaster, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Raycast, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract)
    XK_METHOD(get_eventCamera, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract | xk::MA_SpecialName)
    XK_METHOD(get_priority, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName,
        XK_ATTRS(XK_ATTR(System::ObsoleteAttribute, u"Please use sortOrderPriority and renderOrderPriority"_s)))
    XK_METHOD(get_sortOrderPriority, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_renderOrderPriority, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_rootRaycaster, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(OnEnable, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnDisable, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnCanvasHierarchyChanged, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnTransformParentChanged, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(ToString, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::EventSystems::RaycasterManager, "KolviEngine.UI.dll", "KolviEngine.EventSystems", "RaycasterManager", xk::TA_Abstract | xk::TA_Sealed)
    XK_STATIC_FIELD(s_Raycasters, xk::FA_Private)
    XK_METHOD(AddRaycaster, xk::MA_Public)
    XK_METHOD(GetRaycasters, xk::MA_Public)
    XK_METHOD(RemoveRaycasters, xk::MA_Public)
XK_END_CLASS()
// clang-format on

namespace KolviEngine::EventSystems
{
    // The parent search starts at this object and goes upwards, so the last entry is the topmost
    // raycaster: with three nested ones, index 2 is taken. A raycaster with none above it finds
    // itself. If the search comes back empty, the cache stays null and the next call searches
    // again.
    Ref<BaseRaycaster> BaseRaycaster::get_rootRaycaster()
    {
        if (!m_RootRaycaster)
        {
            Ref<xk::List<Ref<BaseRaycaster>>> raycasters = UI::ListPool<Ref<BaseRaycaster>>::Get();
            // The false argument leaves out components on inactive game objects.
            get_gameObject()->GetComponentsInParent<BaseRaycaster>(false, raycasters);
            if (raycasters->get_Count() != 0)
                m_RootRaycaster = raycasters->get_Item(raycasters->get_Count() - 1);
            UI::ListPool<Ref<BaseRaycaster>>::Release(raycasters);
        }
        return m_RootRaycaster;
    }

    void BaseRaycaster::OnEnable()
    {
        UIBehaviour::OnEnable();
        RaycasterManager::AddRaycaster(this);
    }
    void BaseRaycaster::OnDisable()
    {
        // Unregisters before the base class runs, the reverse of OnEnable.
        RaycasterManager::RemoveRaycasters(this);
        UIBehaviour::OnDisable();
    }
    void BaseRaycaster::OnCanvasHierarchyChanged()
    {
        UIBehaviour::OnCanvasHierarchyChanged();
        // Only clears the cache; the search waits until someone asks. Keeping the old value could
        // leave the raycaster tied to a root it no longer sits under.
        m_RootRaycaster = nullptr;
    }
    void BaseRaycaster::OnTransformParentChanged()
    {
        UIBehaviour::OnTransformParentChanged();
        m_RootRaycaster = nullptr;
    }

    // The camera and both priorities are read through virtual getters, so the text shows what the
    // concrete raycaster reports.
    Ref<System::String> BaseRaycaster::ToString()
    {
        return xk::Format(u"Name: {0}\neventCamera: {1}\nsortOrderPriority: {2}\nrenderOrderPriority: {3}"_s,
                          Ref<System::Object>(get_gameObject()), Ref<System::Object>(get_eventCamera()),
                          get_sortOrderPriority(), get_renderOrderPriority());
    }

    // Created on first use and handed out as the live list, not a copy. Enabling or disabling a
    // raycaster while looping over it changes the list under the loop.
    Ref<xk::List<Ref<BaseRaycaster>>> RaycasterManager::GetRaycasters()
    {
        if (!s_Raycasters.raw())
            s_Raycasters = xk::New<xk::List<Ref<BaseRaycaster>>>();
        return s_Raycasters;
    }
    // Adding a raycaster twice has no effect, so the list holds each one once, in the order they
    // were enabled.
    void RaycasterManager::AddRaycaster(Ref<BaseRaycaster> baseRaycaster)
    {
        Ref<xk::List<Ref<BaseRaycaster>>> list = GetRaycasters();
        for (int32_t i = 0; i < list->get_Count(); ++i)
            if (xk::ReferenceEquals(list->get_Item(i), baseRaycaster))
                return;
        list->Add(baseRaycaster);
    }
    // A raycaster that is not in the list is silently ignored.
    void RaycasterManager::RemoveRaycasters(Ref<BaseRaycaster> baseRaycaster)
    {
        Ref<xk::List<Ref<BaseRaycaster>>> list = GetRaycasters();
        for (int32_t i = 0; i < list->get_Count(); ++i)
            if (xk::ReferenceEquals(list->get_Item(i), baseRaycaster))
            {
                // Returning right away is enough because AddRaycaster admits no duplicates, and it
                // avoids continuing the loop after the later entries have shifted down.
                list->RemoveAt(i);
                return;
            }
    }
} // namespace KolviEngine::EventSystems
