#pragma once
// KolviEngine.Rendering.RenderPipeline: what renders the cameras while a render pipeline
// asset is active; made by the asset's CreatePipeline, its Render is given the frame's
// context and cameras. RenderPipelineAsset: the scriptable object the graphics settings
// name. RenderPipelineManager: the engine's entry point; it keeps one pipeline per asset,
// disposes it when the asset changes and makes a new one when it has none or it was disposed. Its one static event,
// beginFrameRendering, is raised with the frame's context and cameras before the pipeline renders them (code that must
// run before any camera culls hooks it there: a pipeline raises no pre-cull callbacks). Main thread; the event's add
// and remove are safe from any thread.

#include "KolviEngine/Camera.h"
#include "KolviEngine/Rendering/RenderingValues.h"
#include "KolviEngine/ScriptableObject.h"
#include "xk/array.h"
#include "xk/delegate.h"
#include "xk/interfaces.h"
#include "xk/object.h"

namespace KolviEngine::Rendering
{
    using xk::Ref;

    // A disposed pipeline renders no more: the manager makes a new one from its asset.
    class RenderPipeline : public System::Object, public System::IDisposable
    {
        XK_CLASS(RenderPipeline, System::Object)
      public:
        bool disposed = false;
        // Unregistered: fills the flag's word, so that a derived pipeline's fields start after
        // the base's bytes (the compiler would otherwise place them in its tail padding, inside
        // the size the runtime gives the base).
        uint8_t m_DisposedWordRest[7] = {};

        void ctor() {}
        virtual void Render(ScriptableRenderContext context, Ref<xk::Array<Ref<Camera>>> cameras) = 0;
        // A disposed pipeline raises ObjectDisposedException naming it.
        void InternalRender(ScriptableRenderContext context, Ref<xk::Array<Ref<Camera>>> cameras);
        bool get_disposed() { return disposed; }
        void Dispose() override;
        // What a pipeline releases when disposed; nothing in the base.
        virtual void Dispose(bool disposing) {}
    };

    class RenderPipelineAsset : public ScriptableObject
    {
        XK_CLASS(RenderPipelineAsset, ScriptableObject)
      public:
        virtual Ref<RenderPipeline> CreatePipeline() = 0;
        Ref<RenderPipeline> InternalCreatePipeline();
    };

    class RenderPipelineManager : public System::Object
    {
        XK_CLASS(RenderPipelineManager, System::Object)
      public:
        static inline constinit Ref<RenderPipelineAsset> s_CurrentPipelineAsset;
        static inline constinit Ref<RenderPipeline> s_CurrentPipeline;

        class FrameRenderingHandler : public xk::DelegateOf<void(ScriptableRenderContext, Ref<xk::Array<Ref<Camera>>>)>
        {
            XK_CLASS(FrameRenderingHandler, xk::DelegateOf<void(ScriptableRenderContext, Ref<xk::Array<Ref<Camera>>>)>)
        };
        static inline constinit Ref<FrameRenderingHandler> beginFrameRendering;
        static void add_beginFrameRendering(Ref<FrameRenderingHandler> handler);
        static void remove_beginFrameRendering(Ref<FrameRenderingHandler> handler);

        static Ref<RenderPipeline> get_currentPipeline() { return s_CurrentPipeline; }
        // Disposes the current pipeline (when there is one not yet disposed) and forgets it and
        // its asset; the supported features go back to the defaults.
        static void CleanupRenderPipeline();
        static void DoRenderLoop_Internal(Ref<RenderPipelineAsset> pipe, Ref<xk::Array<Ref<Camera>>> cameras,
                                          void* loopPtr);
    };
} // namespace KolviEngine::Rendering
