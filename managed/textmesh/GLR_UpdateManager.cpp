#include "GLR_UpdateManager.h"

#include "GLR_Text.h"
#include "KolviEngine/Camera.h"
#include "KolviEngine/Canvas.h"
#include "KolviEngine/Debug.h"
#include "TextMeshTables.h"
#include "xk/delegate.h"

using namespace Zavazozizu;
using KolviEngine::UI::CanvasUpdate;

// clang-format off
XK_BEGIN_CLASS(GLR_UpdateManager, "Zavazozizu.dll", "Zavazozizu", "GLR_UpdateManager", xk::TA_Public)
    XK_FIELD(m_LayoutRebuildQueue, xk::FA_Private | xk::FA_InitOnly)
    XK_FIELD(m_LayoutQueueLookup, xk::FA_Private)
    XK_FIELD(m_GraphicRebuildQueue, xk::FA_Private | xk::FA_InitOnly)
    XK_FIELD(m_GraphicQueueLookup, xk::FA_Private)
    XK_FIELD(m_InternalUpdateQueue, xk::FA_Private | xk::FA_InitOnly)
    XK_FIELD(m_InternalUpdateLookup, xk::FA_Private)
    XK_STATIC_FIELD(s_Instance, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(get_instance, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(RegisterTextObjectForUpdate, xk::MA_Public)
    XK_METHOD(RegisterTextElementForLayoutRebuild, xk::MA_Public)
    XK_METHOD(RegisterTextElementForGraphicRebuild, xk::MA_Public)
    XK_METHOD(UnRegisterTextObjectForUpdate, xk::MA_Public)
    XK_METHOD(UnRegisterTextElementForRebuild, xk::MA_Public)
    XK_METHOD(OnCameraPreCull, xk::MA_Private)
    XK_METHOD(DoRebuilds, xk::MA_Public)
XK_END_CLASS()

XK_BEGIN_CLASS(GLR_UpdateRegistry, "Zavazozizu.dll", "Zavazozizu", "GLR_UpdateRegistry", xk::TA_Public)
    XK_FIELD(m_LayoutRebuildQueue, xk::FA_Private | xk::FA_InitOnly)
    XK_FIELD(m_LayoutQueueLookup, xk::FA_Private)
    XK_FIELD(m_GraphicRebuildQueue, xk::FA_Private | xk::FA_InitOnly)
    XK_FIELD(m_GraphicQueueLookup, xk::FA_Private)
    XK_STATIC_FIELD(s_Instance, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(get_instance, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(RegisterCanvasElementForLayoutRebuild, xk::MA_Public)
    XK_METHOD(RegisterCanvasElementForGraphicRebuild, xk::MA_Public)
    XK_METHOD(UnRegisterCanvasElementForRebuild, xk::MA_Public)
    XK_METHOD(LogMeshDrain, xk::MA_Public)
    XK_METHOD(PerformUpdateForCanvasRendererObjects, xk::MA_Public)
XK_END_CLASS()
// clang-format on

namespace Zavazozizu
{
    namespace
    {
        using IntMap = xk::Dictionary<int32_t, int32_t>;

        template <class T> bool Queue(Ref<xk::List<Ref<T>>> list, Ref<IntMap> lookup, Ref<T> element, int32_t id)
        {
            if (lookup->ContainsKey(id))
                return false;
            lookup->set_Item(id, id);
            list->Add(element);
            return true;
        }

        // Rebuilds every element of the queue at the stage, the count read again at each
        // step (an element may queue another), then empties it.
        template <class T, class Rebuild> void Drain(Ref<xk::List<Ref<T>>> list, Ref<IntMap> lookup, Rebuild rebuild)
        {
            for (int32_t i = 0; i < list->get_Count(); ++i)
                rebuild(list->get_Item(i));
            if (list->get_Count() > 0)
            {
                list->Clear();
                lookup->Clear();
            }
        }

        int32_t IdOf(const Ref<KolviEngine::UI::ICanvasElement>& element)
        {
            Ref<KolviEngine::Object> object = KolviEngine::UI::AsEngineObject(element);
            if (!object.raw())
                xk::ThrowArgumentNull("element");
            return object->GetInstanceID();
        }
    } // namespace

    // --- GLR_UpdateManager ---

    void GLR_UpdateManager::ctor()
    {
        m_LayoutRebuildQueue = xk::New<xk::List<Ref<GLR_Text>>>();
        m_LayoutQueueLookup = xk::New<IntMap>();
        m_GraphicRebuildQueue = xk::New<xk::List<Ref<GLR_Text>>>();
        m_GraphicQueueLookup = xk::New<IntMap>();
        m_InternalUpdateQueue = xk::New<xk::List<Ref<GLR_Text>>>();
        m_InternalUpdateLookup = xk::New<IntMap>();
        Ref<KolviEngine::CameraCallback> handler =
            xk::MakeDelegate<KolviEngine::CameraCallback>(this, &GLR_UpdateManager::OnCameraPreCull);
        KolviEngine::Camera::onPreCull =
            xk::Cast<KolviEngine::CameraCallback>(System::Delegate::Combine(KolviEngine::Camera::onPreCull, handler));
    }

    Ref<GLR_UpdateManager> GLR_UpdateManager::get_instance()
    {
        if (!s_Instance.raw())
            s_Instance = xk::New<GLR_UpdateManager>();
        return s_Instance;
    }

    void GLR_UpdateManager::RegisterTextObjectForUpdate(Ref<GLR_Text> textObject)
    {
        Ref<GLR_UpdateManager> m = get_instance();
        Queue(m->m_InternalUpdateQueue, m->m_InternalUpdateLookup, textObject, textObject->GetInstanceID());
    }

    bool GLR_UpdateManager::RegisterTextElementForLayoutRebuild(Ref<GLR_Text> element)
    {
        Ref<GLR_UpdateManager> m = get_instance();
        return Queue(m->m_LayoutRebuildQueue, m->m_LayoutQueueLookup, element, element->GetInstanceID());
    }

    bool GLR_UpdateManager::RegisterTextElementForGraphicRebuild(Ref<GLR_Text> element)
    {
        Ref<GLR_UpdateManager> m = get_instance();
        return Queue(m->m_GraphicRebuildQueue, m->m_GraphicQueueLookup, element, element->GetInstanceID());
    }

    bool GLR_UpdateManager::Remove(Ref<xk::List<Ref<GLR_Text>>> list, Ref<IntMap> lookup, Ref<GLR_Text> element)
    {
        const int32_t id = element->GetInstanceID();
        for (int32_t i = 0; i < list->get_Count(); ++i)
            if (list->get_Item(i).raw() == element.raw())
            {
                list->RemoveAt(i);
                break;
            }
        return lookup->Remove(id);
    }

    bool GLR_UpdateManager::UnRegisterTextObjectForUpdate(Ref<GLR_Text> textObject)
    {
        Ref<GLR_UpdateManager> m = get_instance();
        return Remove(m->m_InternalUpdateQueue, m->m_InternalUpdateLookup, textObject);
    }

    bool GLR_UpdateManager::UnRegisterTextElementForRebuild(Ref<GLR_Text> element)
    {
        Ref<GLR_UpdateManager> m = get_instance();
        Remove(m->m_GraphicRebuildQueue, m->m_GraphicQueueLookup, element);
        Remove(m->m_LayoutRebuildQueue, m->m_LayoutQueueLookup, element);
        return Remove(m->m_InternalUpdateQueue, m->m_InternalUpdateLookup, element);
    }

    void GLR_UpdateManager::DoRebuilds()
    {
        for (int32_t i = 0; i < m_InternalUpdateQueue->get_Count(); ++i)
            m_InternalUpdateQueue->get_Item(i)->PerFrameUpdate();
        Drain(m_LayoutRebuildQueue, m_LayoutQueueLookup, [](Ref<GLR_Text> t) { t->Rebuild(CanvasUpdate::Prelayout); });
        Drain(m_GraphicRebuildQueue, m_GraphicQueueLookup,
              [](Ref<GLR_Text> t) { t->Rebuild(CanvasUpdate::PreRender); });
    }

    // --- GLR_UpdateRegistry ---

    void GLR_UpdateRegistry::ctor()
    {
        m_LayoutRebuildQueue = xk::New<xk::List<Ref<ICanvasElement>>>();
        m_LayoutQueueLookup = xk::New<IntMap>();
        m_GraphicRebuildQueue = xk::New<xk::List<Ref<ICanvasElement>>>();
        m_GraphicQueueLookup = xk::New<IntMap>();
        KolviEngine::Canvas::add_willRenderCanvases(xk::MakeDelegate<KolviEngine::Canvas::WillRenderCanvases>(
            this, &GLR_UpdateRegistry::PerformUpdateForCanvasRendererObjects));
    }

    Ref<GLR_UpdateRegistry> GLR_UpdateRegistry::get_instance()
    {
        if (!s_Instance.raw())
            s_Instance = xk::New<GLR_UpdateRegistry>();
        return s_Instance;
    }

    bool GLR_UpdateRegistry::RegisterCanvasElementForLayoutRebuild(Ref<ICanvasElement> element)
    {
        Ref<GLR_UpdateRegistry> r = get_instance();
        return Queue(r->m_LayoutRebuildQueue, r->m_LayoutQueueLookup, element, IdOf(element));
    }

    bool GLR_UpdateRegistry::RegisterCanvasElementForGraphicRebuild(Ref<ICanvasElement> element)
    {
        Ref<GLR_UpdateRegistry> r = get_instance();
        return Queue(r->m_GraphicRebuildQueue, r->m_GraphicQueueLookup, element, IdOf(element));
    }

    void GLR_UpdateRegistry::UnRegisterCanvasElementForRebuild(Ref<ICanvasElement> element)
    {
        Ref<GLR_UpdateRegistry> r = get_instance();
        const int32_t id = IdOf(element);
        r->m_LayoutRebuildQueue->Remove(element);
        r->m_GraphicRebuildQueue->Remove(element);
        r->m_LayoutQueueLookup->Remove(id);
        r->m_GraphicQueueLookup->Remove(id);
    }

    void GLR_UpdateRegistry::LogMeshDrain()
    {
        KolviEngine::Debug::Log(xk::NewStringUtf8("Text sub-meshes drained their rebuild queues."));
    }

    void GLR_UpdateRegistry::PerformUpdateForCanvasRendererObjects()
    {
        Drain(m_LayoutRebuildQueue, m_LayoutQueueLookup,
              [](Ref<ICanvasElement> e) { e->Rebuild(CanvasUpdate::Prelayout); });
        Drain(m_GraphicRebuildQueue, m_GraphicQueueLookup,
              [](Ref<ICanvasElement> e) { e->Rebuild(CanvasUpdate::PreRender); });
    }
} // namespace Zavazozizu
