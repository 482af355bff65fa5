#include "ui/CanvasUpdateRegistry.h"

#include "KolviEngine/Canvas.h"
#include "KolviEngine/Debug.h"
#include "KolviEngine/RectTransformUtility.h"
#include "ui/ClipperRegistry.h"
#include "ui/ClassTables.h"

// clang-format off
XK_BEGIN_ENUM(KolviEngine::UI::CanvasUpdate, "KolviEngine.UI.dll", "KolviEngine.UI", "CanvasUpdate", xk::TA_Public)
    XK_ENUM_VALUE(Prelayout) XK_ENUM_VALUE(Layout) XK_ENUM_VALUE(PostLayout) XK_ENUM_VALUE(PreRender)
    XK_ENUM_VALUE(LatePreRender) XK_ENUM_VALUE(MaxUpdateValue)
XK_END_CLASS()
XK_BEGIN_INTERFACE(KolviEngine::UI::ICanvasElement, "KolviEngine.UI.dll", "KolviEngine.UI", "ICanvasElement", xk::TA_Public)
    XK_METHOD(Rebuild, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract)
    XK_METHOD(get_transform, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract | xk::MA_SpecialName)
    XK_METHOD(LayoutComplete, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract)
    XK_METHOD(GraphicUpdateComplete, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract)
    XK_METHOD(IsDestroyed, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::UI::CanvasUpdateRegistry, "KolviEngine.UI.dll", "KolviEngine.UI", "CanvasUpdateRegistry", xk::TA_Public)
    XK_FIELD(m_PerformingLayoutUpdate, xk::FA_Private)
    XK_FIELD(m_PerformingGraphicUpdate, xk::FA_Private)
    XK_FIELD(m_LayoutRebuildQueue, xk::FA_Private | xk::FA_InitOnly)
    XK_FIELD(m_GraphicRebuildQueue, xk::FA_Private | xk::FA_InitOnly)
    XK_STATIC_FIELD(s_Instance, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(get_instance, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(RegisterCanvasElementForLayoutRebuild, xk::MA_Public)
    XK_METHOD(TryRegisterCanvasElementForLayoutRebuild, xk::MA_Public)
    XK_METHOD(RegisterCanvasElementForGraphicRebuild, xk::MA_Public)
    XK_METHOD(TryRegisterCanvasElementForGraphicRebuild, xk::MA_Public)
    XK_METHOD(UnRegisterCanvasElementForRebuild, xk::MA_Public)
    XK_METHOD(IsRebuildingLayout, xk::MA_Public)
    XK_METHOD(IsRebuildingGraphics, xk::MA_Public)
    XK_METHOD(PerformUpdate, xk::MA_Private)
XK_END_CLASS()
    // clang-format on

    namespace KolviEngine::UI
{
    namespace
    {
        void LogRefusal(const char* format, const Ref<ICanvasElement>& element)
        {
            Debug::LogError(xk::Format(xk::NewStringUtf8(format), Ref<System::Object>::FromRaw(element.raw())));
        }
    } // namespace

    Ref<KolviEngine::Object> AsEngineObject(const Ref<ICanvasElement>& element)
    {
        return xk::As<KolviEngine::Object>(Ref<System::Object>::FromRaw(element.raw()));
    }

    void CanvasUpdateRegistry::ctor()
    {
        m_LayoutRebuildQueue = ElementSet::Make();
        m_GraphicRebuildQueue = ElementSet::Make();
        Canvas::add_willRenderCanvases(
            xk::MakeDelegate<Canvas::WillRenderCanvases>(this, &CanvasUpdateRegistry::PerformUpdate));
    }

    Ref<CanvasUpdateRegistry> CanvasUpdateRegistry::get_instance()
    {
        if (!s_Instance.raw())
            s_Instance = xk::New<CanvasUpdateRegistry>();
        return s_Instance;
    }

    bool CanvasUpdateRegistry::ObjectValidForUpdate(Ref<ICanvasElement> element)
    {
        if (!element.raw())
            return false;
        Ref<KolviEngine::Object> engineObject = AsEngineObject(element);
        return engineObject.raw() ? static_cast<bool>(engineObject) : true;
    }

    void CanvasUpdateRegistry::CleanInvalidItems()
    {
        for (int32_t i = m_LayoutRebuildQueue->get_Count() - 1; i >= 0; --i)
        {
            Ref<ICanvasElement> item = m_LayoutRebuildQueue->get_Item(i);
            if (!item.raw())
            {
                m_LayoutRebuildQueue->RemoveAt(i);
                continue;
            }
            if (item->IsDestroyed())
            {
                m_LayoutRebuildQueue->RemoveAt(i);
                item->LayoutComplete();
            }
        }
        for (int32_t i = m_GraphicRebuildQueue->get_Count() - 1; i >= 0; --i)
        {
            Ref<ICanvasElement> item = m_GraphicRebuildQueue->get_Item(i);
            if (!item.raw())
            {
                m_GraphicRebuildQueue->RemoveAt(i);
                continue;
            }
            if (item->IsDestroyed())
            {
                m_GraphicRebuildQueue->RemoveAt(i);
                item->GraphicUpdateComplete();
            }
        }
    }

    void CanvasUpdateRegistry::RunPhases(Ref<ElementSet> queue, CanvasUpdate first, CanvasUpdate last)
    {
        for (int32_t phase = int32_t(first); phase <= int32_t(last); ++phase)
            for (int32_t j = 0; j < queue->get_Count(); ++j)
            {
                Ref<ICanvasElement> element = queue->get_Item(j);
                if (!ObjectValidForUpdate(element))
                    continue;
                try
                {
                    element->Rebuild(CanvasUpdate(phase));
                }
                catch (xk::Thrown<System::Exception>& e)
                {
                    Debug::LogException(Ref<System::Exception>(e.get()), element->get_transform());
                }
            }
    }

    void CanvasUpdateRegistry::PerformUpdate()
    {
        UISystemProfilerApi::BeginSample(UISystemProfilerApi::SampleType::Layout);
        CleanInvalidItems();

        m_PerformingLayoutUpdate = true;
        m_LayoutRebuildQueue->Sort([](const Ref<ICanvasElement>& x, const Ref<ICanvasElement>& y)
                                   { return SortLayoutList(x, y) < 0; });
        RunPhases(m_LayoutRebuildQueue, CanvasUpdate::Prelayout, CanvasUpdate::PostLayout);
        for (int32_t i = 0; i < m_LayoutRebuildQueue->get_Count(); ++i)
            m_LayoutRebuildQueue->get_Item(i)->LayoutComplete();
        m_LayoutRebuildQueue->Clear();
        m_PerformingLayoutUpdate = false;

        // Clipping after all layout, before any graphic is rebuilt.
        ClipperRegistry::get_instance()->Cull();

        m_PerformingGraphicUpdate = true;
        RunPhases(m_GraphicRebuildQueue, CanvasUpdate::PreRender, CanvasUpdate::LatePreRender);
        for (int32_t i = 0; i < m_GraphicRebuildQueue->get_Count(); ++i)
            m_GraphicRebuildQueue->get_Item(i)->GraphicUpdateComplete();
        m_GraphicRebuildQueue->Clear();
        m_PerformingGraphicUpdate = false;
        UISystemProfilerApi::EndSample(UISystemProfilerApi::SampleType::Layout);
    }

    int32_t CanvasUpdateRegistry::ParentCount(Ref<Transform> child)
    {
        if (!child)
            return 0;
        int32_t count = 0;
        for (Ref<Transform> parent = child->get_parent(); parent; parent = parent->get_parent())
            ++count;
        return count;
    }

    int32_t CanvasUpdateRegistry::SortLayoutList(Ref<ICanvasElement> x, Ref<ICanvasElement> y)
    {
        return ParentCount(x->get_transform()) - ParentCount(y->get_transform());
    }

    bool CanvasUpdateRegistry::InternalRegisterCanvasElementForLayoutRebuild(Ref<ICanvasElement> element)
    {
        if (m_LayoutRebuildQueue->Contains(element))
            return false;
        // No guard against registering during the layout phases: the element joins the
        // rest of the running phase and the later ones.
        return m_LayoutRebuildQueue->AddUnique(element);
    }

    bool CanvasUpdateRegistry::InternalRegisterCanvasElementForGraphicRebuild(Ref<ICanvasElement> element)
    {
        if (m_PerformingGraphicUpdate)
        {
            LogRefusal("Trying to add {0} for graphic rebuild while we are already inside a graphic rebuild loop. "
                       "This is not supported.",
                       element);
            return false;
        }
        return m_GraphicRebuildQueue->AddUnique(element);
    }

    void CanvasUpdateRegistry::InternalUnRegisterCanvasElementForLayoutRebuild(Ref<ICanvasElement> element)
    {
        if (m_PerformingLayoutUpdate)
        {
            LogRefusal("Trying to remove {0} from rebuild list while we are already inside a rebuild loop. This is "
                       "not supported.",
                       element);
            return;
        }
        element->LayoutComplete();
        m_LayoutRebuildQueue->Remove(element);
    }

    void CanvasUpdateRegistry::InternalUnRegisterCanvasElementForGraphicRebuild(Ref<ICanvasElement> element)
    {
        if (m_PerformingGraphicUpdate)
        {
            LogRefusal("Trying to remove {0} from rebuild list while we are already inside a rebuild loop. This is "
                       "not supported.",
                       element);
            return;
        }
        element->GraphicUpdateComplete();
        m_GraphicRebuildQueue->Remove(element);
    }

    void CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(Ref<ICanvasElement> element)
    {
        get_instance()->InternalRegisterCanvasElementForLayoutRebuild(element);
    }
    bool CanvasUpdateRegistry::TryRegisterCanvasElementForLayoutRebuild(Ref<ICanvasElement> element)
    {
        return get_instance()->InternalRegisterCanvasElementForLayoutRebuild(element);
    }
    void CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(Ref<ICanvasElement> element)
    {
        get_instance()->InternalRegisterCanvasElementForGraphicRebuild(element);
    }
    bool CanvasUpdateRegistry::TryRegisterCanvasElementForGraphicRebuild(Ref<ICanvasElement> element)
    {
        return get_instance()->InternalRegisterCanvasElementForGraphicRebuild(element);
    }
    void CanvasUpdateRegistry::UnRegisterCanvasElementForRebuild(Ref<ICanvasElement> element)
    {
        Ref<CanvasUpdateRegistry> registry = get_instance();
        registry->InternalUnRegisterCanvasElementForLayoutRebuild(element);
        registry->InternalUnRegisterCanvasElementForGraphicRebuild(element);
    }
    bool CanvasUpdateRegistry::IsRebuildingLayout()
    {
        return get_instance()->m_PerformingLayoutUpdate;
    }
    bool CanvasUpdateRegistry::IsRebuildingGraphics()
    {
        return get_instance()->m_PerformingGraphicUpdate;
    }
} // namespace KolviEngine::UI
