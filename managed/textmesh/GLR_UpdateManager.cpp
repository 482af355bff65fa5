/*
 * Collects rebuild requests during the frame and runs them from engine callbacks that come before
 * rendering. Each queue is a list, which keeps the order, paired with a dictionary keyed by
 * instance ID, which answers whether an element is already waiting; the two have to change
 * together. The static queue and removal calls go through get_instance, and the first such call
 * builds the singleton, whose ctor subscribes its drain. Text components and canvas elements have
 * separate singletons but share the Queue and Drain helpers.
 */
#include "GLR_UpdateManager.h"

#include "GLR_Text.h"
#include "KolviEngine/Camera.h"
#include "KolviEngine/Canvas.h"
#include "KolviEngine/Debug.h"
#include "KolviEngine/Rendering/RenderPipeline.h"
#include "TextMeshTables.h"
#include "xk/delegate.h"

using namespace Zavazozizu;
using KolviEngine::UI::CanvasUpdate;

// clang-format off
XK_BEGIN_CLASS(GLR_UpdateManager, "Zavazozizu.dll", "Zavazozizu", "GLR_UpdateManager", xk::TA_Public)
    XK_FIELD(layoutQueue, xk::FA_Private | xk::FA_InitOnly)
    XK_FIELD(layoutQueued, xk::FA_Private)
    XK_FIELD(graphicQueue, xk::FA_Private | xk::FA_InitOnly)
    XK_FIELD(graphicQueued, xk::FA_Private)
    XK_FIELD(updateList, xk::FA_Private | xk::FA_InitOnly)
    XK_FIELD(updateRegistered, xk::FA_Private)
    XK_STATIC_FIELD(s_Instance, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(get_instance, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(AddToUpdate, xk::MA_Public)
    XK_METHOD(QueueLayoutRebuild, xk::MA_Public)
    XK_METHOD(QueueGraphicRebuild, xk::MA_Public)
    XK_METHOD(RemoveFromUpdate, xk::MA_Public)
    XK_METHOD(RemoveFromRebuild, xk::MA_Public)
    XK_METHOD(OnCameraPreCull, xk::MA_Private)
    XK_METHOD(OnBeginFrameRendering, xk::MA_Private)
    XK_METHOD(DrainQueues, xk::MA_Public)
XK_END_CLASS()

XK_BEGIN_CLASS(GLR_UpdateRegistry, "Zavazozizu.dll", "Zavazozizu", "GLR_UpdateRegistry", xk::TA_Public)
    XK_FIELD(canvasLayoutQueue, xk::FA_Private | xk::FA_InitOnly)
    XK_FIELD(canvasLayoutQueued, xk::FA_Private)
    XK_FIELD(canvasGraphicQueue, xk::FA_Private | xk::FA_InitOnly)
    XK_FIELD(canvasGraphicQueued, xk::FA_Private)
    XK_STATIC_FIELD(s_Instance, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(get_instance, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(QueueCanvasLayoutRebuild, xk::MA_Public)
    XK_METHOD(QueueCanvasGraphicRebuild, xk::MA_Public)
    XK_METHOD(RemoveCanvasElement, xk::MA_Public)
    XK_METHOD(LogMeshDrain, xk::MA_Public)
    XK_METHOD(DrainCanvasQueues, xk::MA_Public)
XK_END_CLASS()
// clang-format on

namespace Zavazozizu
{
    namespace
    {
        using IntMap = xk::Dictionary<int32_t, int32_t>;

        // Adds the element unless its ID is already present, and answers whether it was added.
        // Queuing ID 42 twice gives true, then false, with one list entry.
        template <class T> bool Queue(Ref<xk::List<Ref<T>>> list, Ref<IntMap> lookup, Ref<T> element, int32_t id)
        {
            if (lookup->ContainsKey(id))
                return false;
            // The dictionary serves as a set: only its keys are looked at, and the value merely
            // repeats the ID.
            lookup->set_Item(id, id);
            list->Add(element);
            return true;
        }

        // Rebuilds every element of the queue at the stage, the count read again at each
        // step (an element may queue another), then empties it.
        template <class T, class Rebuild> void Drain(Ref<xk::List<Ref<T>>> list, Ref<IntMap> lookup, Rebuild rebuild)
        {
            // IDs stay in the lookup until the loop ends. If A and B wait and A's rebuild queues
            // C, the count becomes 3 and C is rebuilt in this pass; queuing B again meanwhile is
            // refused, as its ID is still there.
            for (int32_t i = 0; i < list->get_Count(); ++i)
                rebuild(list->get_Item(i));
            if (list->get_Count() > 0)
            {
                // Both are emptied together: an ID left behind would make Queue refuse that
                // element from then on.
                list->Clear();
                lookup->Clear();
            }
        }

        // Canvas elements arrive as an interface, so the ID has to come from the engine object
        // behind it. Without such an object this raises, before the callers have changed a list or
        // dictionary.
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
        // The collections are created before the subscriptions below, because DrainQueues uses
        // them without a null test.
        layoutQueue = xk::New<xk::List<Ref<GLR_Text>>>();
        layoutQueued = xk::New<IntMap>();
        graphicQueue = xk::New<xk::List<Ref<GLR_Text>>>();
        graphicQueued = xk::New<IntMap>();
        updateList = xk::New<xk::List<Ref<GLR_Text>>>();
        updateRegistered = xk::New<IntMap>();
        Ref<KolviEngine::CameraCallback> handler =
            xk::MakeDelegate<KolviEngine::CameraCallback>(this, &GLR_UpdateManager::OnCameraPreCull);
        // Combine appends to the handlers already present; assigning the handler alone would drop
        // the other subscribers.
        KolviEngine::Camera::onPreCull =
            xk::Cast<KolviEngine::CameraCallback>(System::Delegate::Combine(KolviEngine::Camera::onPreCull, handler));
        KolviEngine::Rendering::RenderPipelineManager::add_beginFrameRendering(
            xk::MakeDelegate<KolviEngine::Rendering::RenderPipelineManager::FrameRenderingHandler>(
                this, &GLR_UpdateManager::OnBeginFrameRendering));
    }

    Ref<GLR_UpdateManager> GLR_UpdateManager::get_instance()
    {
        // s_Instance is set only after New returns, so ctor must not call get_instance: it would
        // still find null there.
        if (!s_Instance.raw())
            s_Instance = xk::New<GLR_UpdateManager>();
        return s_Instance;
    }

    void GLR_UpdateManager::AddToUpdate(Ref<GLR_Text> textObject)
    {
        Ref<GLR_UpdateManager> m = get_instance();
        // The result is dropped, so adding a registered component again simply has no effect.
        Queue(m->updateList, m->updateRegistered, textObject, textObject->GetInstanceID());
    }

    // False means the component is already waiting, not that the request failed. The element must
    // not be null, as its ID is read at once.
    bool GLR_UpdateManager::QueueLayoutRebuild(Ref<GLR_Text> element)
    {
        Ref<GLR_UpdateManager> m = get_instance();
        return Queue(m->layoutQueue, m->layoutQueued, element, element->GetInstanceID());
    }

    bool GLR_UpdateManager::QueueGraphicRebuild(Ref<GLR_Text> element)
    {
        Ref<GLR_UpdateManager> m = get_instance();
        return Queue(m->graphicQueue, m->graphicQueued, element, element->GetInstanceID());
    }

    // The list entry is found by reference and the dictionary entry by ID; the answer comes from
    // the dictionary. One match is enough, since Queue lets an ID in only once.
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

    bool GLR_UpdateManager::RemoveFromUpdate(Ref<GLR_Text> textObject)
    {
        Ref<GLR_UpdateManager> m = get_instance();
        return Remove(m->updateList, m->updateRegistered, textObject);
    }

    bool GLR_UpdateManager::RemoveFromRebuild(Ref<GLR_Text> element)
    {
        Ref<GLR_UpdateManager> m = get_instance();
        // The first two results are ignored. A component waiting only for layout is taken off that
        // queue, yet the call answers false.
        Remove(m->graphicQueue, m->graphicQueued, element);
        Remove(m->layoutQueue, m->layoutQueued, element);
        return Remove(m->updateList, m->updateRegistered, element);
    }

    void GLR_UpdateManager::DrainQueues()
    {
        // Runs before the drains, so a rebuild queued from PerFrameUpdate is handled in this same
        // call. This list is not cleared afterwards.
        for (int32_t i = 0; i < updateList->get_Count(); ++i)
            updateList->get_Item(i)->PerFrameUpdate();
        // Layout goes before graphics so that a graphic rebuild requested during layout is still
        // done in this call. A layout request made during the graphic pass waits for the next one.
        Drain(layoutQueue, layoutQueued, [](Ref<GLR_Text> t) { t->Rebuild(CanvasUpdate::Prelayout); });
        Drain(graphicQueue, graphicQueued, [](Ref<GLR_Text> t) { t->Rebuild(CanvasUpdate::PreRender); });
    }

    // --- GLR_UpdateRegistry ---

    void GLR_UpdateRegistry::ctor()
    {
        canvasLayoutQueue = xk::New<xk::List<Ref<ICanvasElement>>>();
        canvasLayoutQueued = xk::New<IntMap>();
        canvasGraphicQueue = xk::New<xk::List<Ref<ICanvasElement>>>();
        canvasGraphicQueued = xk::New<IntMap>();
        // Subscribed last, once the queues that DrainCanvasQueues reads exist.
        KolviEngine::Canvas::add_willRenderCanvases(
            xk::MakeDelegate<KolviEngine::Canvas::WillRenderCanvases>(this, &GLR_UpdateRegistry::DrainCanvasQueues));
    }

    Ref<GLR_UpdateRegistry> GLR_UpdateRegistry::get_instance()
    {
        if (!s_Instance.raw())
            s_Instance = xk::New<GLR_UpdateRegistry>();
        return s_Instance;
    }

    // Shares the refusal rule of the text queues, but layout and graphic lookups are separate, so
    // one element can wait in both.
    bool GLR_UpdateRegistry::QueueCanvasLayoutRebuild(Ref<ICanvasElement> element)
    {
        Ref<GLR_UpdateRegistry> r = get_instance();
        return Queue(r->canvasLayoutQueue, r->canvasLayoutQueued, element, IdOf(element));
    }

    bool GLR_UpdateRegistry::QueueCanvasGraphicRebuild(Ref<ICanvasElement> element)
    {
        Ref<GLR_UpdateRegistry> r = get_instance();
        return Queue(r->canvasGraphicQueue, r->canvasGraphicQueued, element, IdOf(element));
    }

    void GLR_UpdateRegistry::RemoveCanvasElement(Ref<ICanvasElement> element)
    {
        Ref<GLR_UpdateRegistry> r = get_instance();
        // Worked out first, so that an element without an engine object raises while lists and
        // lookups still agree.
        const int32_t id = IdOf(element);
        r->canvasLayoutQueue->Remove(element);
        r->canvasGraphicQueue->Remove(element);
        // The IDs must go along with the list entries, or the element could not be queued again
        // before the next drain that clears the lookup.
        r->canvasLayoutQueued->Remove(id);
        r->canvasGraphicQueued->Remove(id);
    }

    void GLR_UpdateRegistry::LogMeshDrain()
    {
        KolviEngine::Debug::Log(xk::NewStringUtf8("Text sub-meshes drained their rebuild queues."));
    }

    void GLR_UpdateRegistry::DrainCanvasQueues()
    {
        // Layout first, as in DrainQueues: graphic requests raised by a layout rebuild are picked
        // up by the second pass.
        Drain(canvasLayoutQueue, canvasLayoutQueued,
              [](Ref<ICanvasElement> e) { e->Rebuild(CanvasUpdate::Prelayout); });
        Drain(canvasGraphicQueue, canvasGraphicQueued,
              [](Ref<ICanvasElement> e) { e->Rebuild(CanvasUpdate::PreRender); });
    }
} // namespace Zavazozizu
