#include "ui/LayoutRebuilder.h"

#include "KolviEngine/GameObject.h"
#include "ui/ClassTables.h"
#include "ui/ListPool.h"

using KolviEngine::UI::LayoutRebuilder;

// clang-format off
XK_BEGIN_INTERFACE(KolviEngine::UI::ILayoutElement, "KolviEngine.UI.dll", "KolviEngine.UI", "ILayoutElement", xk::TA_Public)
    XK_METHOD(CalculateLayoutInputHorizontal, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract)
    XK_METHOD(CalculateLayoutInputVertical, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract)
    XK_METHOD(get_minWidth, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract | xk::MA_SpecialName)
    XK_METHOD(get_preferredWidth, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract | xk::MA_SpecialName)
    XK_METHOD(get_flexibleWidth, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract | xk::MA_SpecialName)
    XK_METHOD(get_minHeight, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract | xk::MA_SpecialName)
    XK_METHOD(get_preferredHeight, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract | xk::MA_SpecialName)
    XK_METHOD(get_flexibleHeight, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract | xk::MA_SpecialName)
    XK_METHOD(get_layoutPriority, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_INTERFACE(KolviEngine::UI::ILayoutController, "KolviEngine.UI.dll", "KolviEngine.UI", "ILayoutController", xk::TA_Public)
    XK_METHOD(SetLayoutHorizontal, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract)
    XK_METHOD(SetLayoutVertical, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract)
XK_END_CLASS()
XK_BEGIN_INTERFACE(KolviEngine::UI::ILayoutGroup, "KolviEngine.UI.dll", "KolviEngine.UI", "ILayoutGroup", xk::TA_Public)
XK_END_CLASS()
XK_BEGIN_INTERFACE(KolviEngine::UI::ILayoutSelfController, "KolviEngine.UI.dll", "KolviEngine.UI", "ILayoutSelfController", xk::TA_Public)
XK_END_CLASS()
XK_BEGIN_INTERFACE(KolviEngine::UI::ILayoutIgnorer, "KolviEngine.UI.dll", "KolviEngine.UI", "ILayoutIgnorer", xk::TA_Public)
    XK_METHOD(get_ignoreLayout, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_CLASS(LayoutRebuilder, "KolviEngine.UI.dll", "KolviEngine.UI", "LayoutRebuilder", xk::TA_Public)
    XK_IMPLEMENTS(KolviEngine::UI::ICanvasElement)
    XK_FIELD(m_ToRebuild, xk::FA_Private)
    XK_FIELD(m_CachedHashFromTransform, xk::FA_Private)
    XK_STATIC_FIELD(s_Rebuilders, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(MarkLayoutForRebuild, xk::MA_Public)
    XK_METHOD(ForceRebuildLayoutImmediate, xk::MA_Public)
    XK_METHOD(ReapplyDrivenProperties, xk::MA_Private)
    KOLVI_UI_CANVAS_ELEMENT_METHODS
    XK_METHOD(GetHashCode, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(Equals, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(ToString, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
// clang-format on

namespace KolviEngine::UI
{
    namespace
    {
        using ComponentList = xk::List<Ref<Component>>;

        template <class T> void GetComponentsOf(const Ref<Component>& on, const Ref<ComponentList>& into)
        {
            on->GetComponents(xk::TypeOf<T>(), into);
        }

        bool IsActiveBehaviour(const Ref<Component>& c)
        {
            Ref<Behaviour> behaviour = xk::As<Behaviour>(c);
            return behaviour.raw() && behaviour->get_isActiveAndEnabled();
        }

        void StripDisabled(const Ref<ComponentList>& components)
        {
            int32_t kept = 0;
            for (int32_t i = 0; i < components->get_Count(); ++i)
            {
                Ref<Component> c = components->get_Item(i);
                Ref<Behaviour> behaviour = xk::As<Behaviour>(c);
                if (behaviour.raw() && !behaviour->get_isActiveAndEnabled())
                    continue;
                components->set_Item(kept++, c);
            }
            while (components->get_Count() > kept)
                components->RemoveAt(components->get_Count() - 1);
        }

        void ClearRebuilder(Ref<LayoutRebuilder> rebuilder)
        {
            rebuilder->Clear();
        }
    } // namespace

    Ref<ObjectPool<LayoutRebuilder>> LayoutRebuilder::Pool()
    {
        if (!s_Rebuilders.raw())
        {
            s_Rebuilders = xk::New<ObjectPool<LayoutRebuilder>>(
                nullptr, xk::MakeDelegate<ObjectPool<LayoutRebuilder>::Action>(&ClearRebuilder));
            RectTransform::add_reapplyDrivenProperties(
                xk::MakeDelegate<KolviEngine::ReapplyDrivenProperties>(&LayoutRebuilder::ReapplyDrivenProperties));
        }
        return s_Rebuilders;
    }

    void LayoutRebuilder::Initialize(Ref<RectTransform> controller)
    {
        m_ToRebuild = controller;
        m_CachedHashFromTransform = controller->GetHashCode();
    }

    void LayoutRebuilder::Clear()
    {
        m_ToRebuild = nullptr;
        m_CachedHashFromTransform = 0;
    }

    bool LayoutRebuilder::Equals(Ref<System::Object> obj)
    {
        return obj.raw() && xk::ToObject(obj.raw())->GetHashCode() == m_CachedHashFromTransform;
    }

    Ref<System::String> LayoutRebuilder::ToString()
    {
        return System::String::Concat(u"(Layout Rebuilder for) "_s,
                                      m_ToRebuild.raw() ? m_ToRebuild->ToString() : u"null"_s);
    }

    void LayoutRebuilder::ForceRebuildLayoutImmediate(Ref<RectTransform> layoutRoot)
    {
        Ref<LayoutRebuilder> rebuilder = Pool()->Get();
        rebuilder->Initialize(layoutRoot);
        rebuilder->Rebuild(CanvasUpdate::Layout);
        Pool()->Release(rebuilder);
    }

    void LayoutRebuilder::Rebuild(CanvasUpdate executing)
    {
        if (executing != CanvasUpdate::Layout)
            return;
        // Every horizontal value is computed and applied before any vertical one is
        // computed: a vertical calculation may read the widths just set.
        PerformLayoutCalculation(m_ToRebuild, [](Ref<Component> e)
                                 { dynamic_cast<ILayoutElement*>(e.get())->CalculateLayoutInputHorizontal(); });
        PerformLayoutControl(m_ToRebuild, [](Ref<Component> e)
                             { dynamic_cast<ILayoutController*>(e.get())->SetLayoutHorizontal(); });
        PerformLayoutCalculation(m_ToRebuild, [](Ref<Component> e)
                                 { dynamic_cast<ILayoutElement*>(e.get())->CalculateLayoutInputVertical(); });
        PerformLayoutControl(m_ToRebuild,
                             [](Ref<Component> e) { dynamic_cast<ILayoutController*>(e.get())->SetLayoutVertical(); });
    }

    void LayoutRebuilder::PerformLayoutControl(Ref<RectTransform> rect, Action action)
    {
        if (!rect)
            return;
        Ref<ComponentList> components = ListPool<Ref<Component>>::Get();
        GetComponentsOf<ILayoutController>(rect, components);
        StripDisabled(components);
        if (components->get_Count() > 0)
        {
            // Self controllers first, so an object's own size is set before it places its
            // children.
            for (int32_t i = 0; i < components->get_Count(); ++i)
                if (dynamic_cast<ILayoutSelfController*>(components->get_Item(i).get()) != nullptr)
                    action(components->get_Item(i));
            for (int32_t i = 0; i < components->get_Count(); ++i)
                if (dynamic_cast<ILayoutSelfController*>(components->get_Item(i).get()) == nullptr)
                    action(components->get_Item(i));
            for (int32_t i = 0; i < rect->get_childCount(); ++i)
                PerformLayoutControl(xk::As<RectTransform>(rect->GetChild(i)), action);
        }
        ListPool<Ref<Component>>::Release(components);
    }

    void LayoutRebuilder::PerformLayoutCalculation(Ref<RectTransform> rect, Action action)
    {
        if (!rect)
            return;
        Ref<ComponentList> components = ListPool<Ref<Component>>::Get();
        GetComponentsOf<ILayoutElement>(rect, components);
        StripDisabled(components);
        // A group, even a disabled one, still needs its children computed.
        bool visit = components->get_Count() > 0;
        if (!visit)
        {
            Ref<ComponentList> groups = ListPool<Ref<Component>>::Get();
            GetComponentsOf<ILayoutGroup>(rect, groups);
            visit = groups->get_Count() > 0;
            ListPool<Ref<Component>>::Release(groups);
        }
        if (visit)
        {
            for (int32_t i = 0; i < rect->get_childCount(); ++i)
                PerformLayoutCalculation(xk::As<RectTransform>(rect->GetChild(i)), action);
            for (int32_t i = 0; i < components->get_Count(); ++i)
                action(components->get_Item(i));
        }
        ListPool<Ref<Component>>::Release(components);
    }

    void LayoutRebuilder::MarkLayoutForRebuild(Ref<RectTransform> rect)
    {
        if (!rect || !rect->get_gameObject())
            return;
        Ref<ComponentList> comps = ListPool<Ref<Component>>::Get();
        bool validLayoutGroup = true;
        Ref<RectTransform> layoutRoot = rect;
        Ref<RectTransform> parent = xk::As<RectTransform>(layoutRoot->get_parent());
        while (validLayoutGroup && parent && parent->get_gameObject())
        {
            validLayoutGroup = ValidLayoutGroup(parent, comps);
            if (validLayoutGroup)
            {
                layoutRoot = parent;
                parent = xk::As<RectTransform>(parent->get_parent());
            }
        }
        // A rectangle outside any group and without an active controller of its own causes
        // no rebuild at all.
        if (xk::ReferenceEquals(layoutRoot, rect) && !ValidController(layoutRoot, comps))
        {
            ListPool<Ref<Component>>::Release(comps);
            return;
        }
        MarkLayoutRootForRebuild(layoutRoot);
        ListPool<Ref<Component>>::Release(comps);
    }

    bool LayoutRebuilder::ValidLayoutGroup(Ref<RectTransform> parent, Ref<ComponentList> comps)
    {
        if (!parent)
            return false;
        GetComponentsOf<ILayoutGroup>(parent, comps);
        for (int32_t i = 0; i < comps->get_Count(); ++i)
            if (IsActiveBehaviour(comps->get_Item(i)))
                return true;
        return false;
    }

    bool LayoutRebuilder::ValidController(Ref<RectTransform> layoutRoot, Ref<ComponentList> comps)
    {
        if (!layoutRoot)
            return false;
        GetComponentsOf<ILayoutController>(layoutRoot, comps);
        for (int32_t i = 0; i < comps->get_Count(); ++i)
            if (IsActiveBehaviour(comps->get_Item(i)))
                return true;
        return false;
    }

    void LayoutRebuilder::MarkLayoutRootForRebuild(Ref<RectTransform> controller)
    {
        if (!controller)
            return;
        Ref<LayoutRebuilder> rebuilder = Pool()->Get();
        rebuilder->Initialize(controller);
        if (!CanvasUpdateRegistry::TryRegisterCanvasElementForLayoutRebuild(rebuilder))
            Pool()->Release(rebuilder);
    }

    void LayoutRebuilder::LayoutComplete()
    {
        Pool()->Release(this);
    }
} // namespace KolviEngine::UI
