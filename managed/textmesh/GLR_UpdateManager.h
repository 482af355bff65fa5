#pragma once
// Zavazozizu.GLR_UpdateManager: the package's own once-per-frame rebuild queues for text
// components that no canvas rebuilds: a layout queue, a graphic queue and a standing list of
// components called every frame (PerFrameUpdate). They drain before a camera culls (the
// camera's pre-cull callback): first every per-frame component, then the layout queue's
// rebuilds (layout stage), then the graphic queue's (pre-render stage). A component is in a
// queue at most once (its instance ID is tested first); one queued again while its queue
// drains is rebuilt again in the same drain. The rebuild queues empty after each drain, the
// per-frame list stays until components leave it. With several cameras the first does the
// rebuilds and every one calls the per-frame list.
//
// Zavazozizu.GLR_UpdateRegistry: the same two rebuild queues for canvas elements, drained when
// the canvases are about to render.
//
// Both are made on first use and live for the process. Main thread only.

#include "ui/CanvasUpdateRegistry.h"
#include "xk/collections.h"

namespace KolviEngine
{
    class Camera;
}

namespace Zavazozizu
{
    using xk::Ref;
    class GLR_Text;

    class GLR_UpdateManager : public System::Object
    {
        XK_CLASS(GLR_UpdateManager, System::Object)
      public:
        Ref<xk::List<Ref<GLR_Text>>> m_LayoutRebuildQueue;
        Ref<xk::Dictionary<int32_t, int32_t>> m_LayoutQueueLookup;
        Ref<xk::List<Ref<GLR_Text>>> m_GraphicRebuildQueue;
        Ref<xk::Dictionary<int32_t, int32_t>> m_GraphicQueueLookup;
        Ref<xk::List<Ref<GLR_Text>>> m_InternalUpdateQueue;
        Ref<xk::Dictionary<int32_t, int32_t>> m_InternalUpdateLookup;

        static inline constinit Ref<GLR_UpdateManager> s_Instance;

        void ctor();
        static Ref<GLR_UpdateManager> get_instance();

        static void RegisterTextObjectForUpdate(Ref<GLR_Text> textObject);
        static bool RegisterTextElementForLayoutRebuild(Ref<GLR_Text> element);
        static bool RegisterTextElementForGraphicRebuild(Ref<GLR_Text> element);
        static bool UnRegisterTextObjectForUpdate(Ref<GLR_Text> textObject);
        static bool UnRegisterTextElementForRebuild(Ref<GLR_Text> element);

        // The drain; the camera callback runs it for every camera.
        void DoRebuilds();
        void OnCameraPreCull(Ref<KolviEngine::Camera> camera) { DoRebuilds(); }

      private:
        static bool Remove(Ref<xk::List<Ref<GLR_Text>>> list, Ref<xk::Dictionary<int32_t, int32_t>> lookup,
                           Ref<GLR_Text> element);
    };

    class GLR_UpdateRegistry : public System::Object
    {
        XK_CLASS(GLR_UpdateRegistry, System::Object)
      public:
        using ICanvasElement = KolviEngine::UI::ICanvasElement;

        Ref<xk::List<Ref<ICanvasElement>>> m_LayoutRebuildQueue;
        Ref<xk::Dictionary<int32_t, int32_t>> m_LayoutQueueLookup;
        Ref<xk::List<Ref<ICanvasElement>>> m_GraphicRebuildQueue;
        Ref<xk::Dictionary<int32_t, int32_t>> m_GraphicQueueLookup;

        static inline constinit Ref<GLR_UpdateRegistry> s_Instance;

        void ctor();
        static Ref<GLR_UpdateRegistry> get_instance();

        // The element must be an engine object (its instance ID is its key).
        static bool RegisterCanvasElementForLayoutRebuild(Ref<ICanvasElement> element);
        static bool RegisterCanvasElementForGraphicRebuild(Ref<ICanvasElement> element);
        static void UnRegisterCanvasElementForRebuild(Ref<ICanvasElement> element);
        // One fixed log line; nothing calls it.
        static void LogMeshDrain();

        void PerformUpdateForCanvasRendererObjects();
    };
} // namespace Zavazozizu
