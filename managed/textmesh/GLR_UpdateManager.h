#pragma once
// Zavazozizu.GLR_UpdateManager: the package's own once-per-frame rebuild queues for text
// components that no canvas rebuilds: a layout queue, a graphic queue and a standing list of
// components called every frame (PerFrameUpdate). They drain before a camera culls (the
// camera's pre-cull callback, or the render pipeline manager's frame notification under a
// scriptable pipeline): first every per-frame component, then the layout queue's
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

#include "KolviEngine/Rendering/RenderingValues.h"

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
        Ref<xk::List<Ref<GLR_Text>>> layoutQueue;
        Ref<xk::Dictionary<int32_t, int32_t>> layoutQueued;
        Ref<xk::List<Ref<GLR_Text>>> graphicQueue;
        Ref<xk::Dictionary<int32_t, int32_t>> graphicQueued;
        Ref<xk::List<Ref<GLR_Text>>> updateList;
        Ref<xk::Dictionary<int32_t, int32_t>> updateRegistered;

        static inline constinit Ref<GLR_UpdateManager> s_Instance;

        void ctor();
        static Ref<GLR_UpdateManager> get_instance();

        static void AddToUpdate(Ref<GLR_Text> textObject);
        static bool QueueLayoutRebuild(Ref<GLR_Text> element);
        static bool QueueGraphicRebuild(Ref<GLR_Text> element);
        static bool RemoveFromUpdate(Ref<GLR_Text> textObject);
        // Off the graphic, layout and per-frame lists; answers whether it was on the last.
        static bool RemoveFromRebuild(Ref<GLR_Text> element);

        // The drain. The camera's pre-cull callback runs it for every camera of the built-in
        // render loops; a scriptable render pipeline culls its cameras itself, so the
        // pipeline manager's frame notification runs it there.
        void DrainQueues();
        void OnCameraPreCull(Ref<KolviEngine::Camera> camera) { DrainQueues(); }
        void OnBeginFrameRendering(KolviEngine::Rendering::ScriptableRenderContext context,
                                   Ref<xk::Array<Ref<KolviEngine::Camera>>> cameras)
        {
            DrainQueues();
        }

      private:
        static bool Remove(Ref<xk::List<Ref<GLR_Text>>> list, Ref<xk::Dictionary<int32_t, int32_t>> lookup,
                           Ref<GLR_Text> element);
    };

    class GLR_UpdateRegistry : public System::Object
    {
        XK_CLASS(GLR_UpdateRegistry, System::Object)
      public:
        using ICanvasElement = KolviEngine::UI::ICanvasElement;

        Ref<xk::List<Ref<ICanvasElement>>> canvasLayoutQueue;
        Ref<xk::Dictionary<int32_t, int32_t>> canvasLayoutQueued;
        Ref<xk::List<Ref<ICanvasElement>>> canvasGraphicQueue;
        Ref<xk::Dictionary<int32_t, int32_t>> canvasGraphicQueued;

        static inline constinit Ref<GLR_UpdateRegistry> s_Instance;

        void ctor();
        static Ref<GLR_UpdateRegistry> get_instance();

        // The element must be an engine object (its instance ID is its key).
        static bool QueueCanvasLayoutRebuild(Ref<ICanvasElement> element);
        static bool QueueCanvasGraphicRebuild(Ref<ICanvasElement> element);
        static void RemoveCanvasElement(Ref<ICanvasElement> element);
        // One fixed log line; nothing calls it.
        static void LogMeshDrain();

        void DrainCanvasQueues();
    };
} // namespace Zavazozizu
