/*
 * Runs a scripted pipeline for the engine's render loop and registers the types involved with the
 * runtime. DoRenderLoop_Internal compares the asset it is given with the one held in the manager's
 * statics, replaces the held pipeline if needed, then raises beginFrameRendering and renders
 * through InternalRender. The asset and pipeline statics carry over from frame to frame and belong
 * together: CleanupRenderPipeline disposes the pipeline before it clears both.
 */
#include "KolviEngine/Rendering/RenderPipeline.h"

#include "KolviEngine/Rendering/SupportedRenderingFeatures.h"
#include "xk/register.h"
#include "xk/string.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::Rendering::RenderPipeline, "KolviEngine.CoreModule.dll", "KolviEngine.Rendering", "RenderPipeline", xk::TA_Public | xk::TA_Abstract)
    XK_IMPLEMENTS(System::IDisposable)
    XK_FIELD(disposed, xk::FA_Private)
    XK_METHOD(Render, xk::MA_Family | xk::MA_Virtual | xk::MA_Abstract)
    XK_METHOD(InternalRender, xk::MA_Assembly)
    XK_METHOD(get_disposed, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD_SIG(Dispose, void(), xk::MA_Public | xk::MA_Virtual)
    XK_METHOD_SIG(Dispose, void(bool), xk::MA_Family | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Rendering::RenderPipelineAsset, "KolviEngine.CoreModule.dll", "KolviEngine.Rendering", "RenderPipelineAsset", xk::TA_Public | xk::TA_Abstract)
    XK_METHOD(CreatePipeline, xk::MA_Family | xk::MA_Virtual | xk::MA_Abstract)
    XK_METHOD(InternalCreatePipeline, xk::MA_Assembly)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Rendering::RenderPipelineManager::FrameRenderingHandler, "KolviEngine.CoreModule.dll", "", "FrameRenderingHandler", xk::TA_NestedPublic | xk::TA_Sealed)
    XK_NESTED_IN(KolviEngine::Rendering::RenderPipelineManager)
    XK_METHOD(Invoke, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Rendering::RenderPipelineManager, "KolviEngine.CoreModule.dll", "KolviEngine.Rendering", "RenderPipelineManager", xk::TA_Public | xk::TA_Abstract | xk::TA_Sealed)
    XK_STATIC_FIELD(s_CurrentPipelineAsset, xk::FA_Private)
    XK_STATIC_FIELD(s_CurrentPipeline, xk::FA_Private)
    XK_STATIC_FIELD(beginFrameRendering, xk::FA_Private)
    XK_STATIC_METHOD_SIG(add_beginFrameRendering, void(Ref<KolviEngine::Rendering::RenderPipelineManager::FrameRenderingHandler>), xk::MA_Public | xk::MA_SpecialName)
    XK_STATIC_METHOD_SIG(remove_beginFrameRendering, void(Ref<KolviEngine::Rendering::RenderPipelineManager::FrameRenderingHandler>), xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_currentPipeline, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(CleanupRenderPipeline, xk::MA_Assembly)
    XK_METHOD(DoRenderLoop_Internal, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace KolviEngine::Rendering
{
    void RenderPipeline::InternalRender(ScriptableRenderContext context, Ref<xk::Array<Ref<Camera>>> cameras)
    {
        // Tested before the virtual Render, so an override needs no check of its own. ToString
        // puts the pipeline's own text in the message.
        if (disposed)
            xk::Raise(xk::New<System::ObjectDisposedException>(
                          System::String::Concat(xk::NewStringUtf8("The render pipeline "), ToString(),
                                                 xk::NewStringUtf8(" has been disposed.")))
                          .get());
        Render(context, cameras);
    }

    void RenderPipeline::Dispose()
    {
        // The flag is set last: an override of Dispose(bool) still reads get_disposed() as false,
        // and if it throws, the pipeline does not count as disposed. The flag is not tested first,
        // so a second call runs the override again.
        Dispose(true);
        disposed = true;
    }

    Ref<RenderPipeline> RenderPipelineAsset::InternalCreatePipeline()
    {
        // CreatePipeline is registered as protected; this assembly-level method is the manager's
        // way to it. A null result is passed on, and DoRenderLoop_Internal checks for it.
        return CreatePipeline();
    }

    void RenderPipelineManager::add_beginFrameRendering(Ref<FrameRenderingHandler> handler)
    {
        xk::EventAdd(beginFrameRendering, handler);
    }

    void RenderPipelineManager::remove_beginFrameRendering(Ref<FrameRenderingHandler> handler)
    {
        xk::EventRemove(beginFrameRendering, handler);
    }

    void RenderPipelineManager::CleanupRenderPipeline()
    {
        if (!s_CurrentPipeline.raw() || s_CurrentPipeline->get_disposed())
            return;
        // Dispose goes through the static, so it has to come before the static is cleared. If it
        // throws, both statics keep their values.
        s_CurrentPipeline->Dispose();
        s_CurrentPipelineAsset = nullptr;
        s_CurrentPipeline = nullptr;
        // A fresh object replaces the active one, so features the old pipeline announced do not
        // outlive it.
        SupportedRenderingFeatures::set_active(xk::New<SupportedRenderingFeatures>());
    }

    void RenderPipelineManager::DoRenderLoop_Internal(Ref<RenderPipelineAsset> pipe,
                                                      Ref<xk::Array<Ref<Camera>>> cameras, void* loopPtr)
    {
        // Another asset: the pipeline of the one before goes first.
        if (s_CurrentPipelineAsset.raw() != pipe.raw())
        {
            // Going from asset A with a live pipeline to asset B: cleanup disposes A's pipeline
            // and nulls both statics, B is stored, and the next test finds no pipeline and asks B
            // for one. Storing B before the cleanup would lose it, since cleanup clears the asset
            // too.
            CleanupRenderPipeline();
            s_CurrentPipelineAsset = pipe;
        }
        if (s_CurrentPipelineAsset && (!s_CurrentPipeline.raw() || s_CurrentPipeline->get_disposed()))
            s_CurrentPipeline = s_CurrentPipelineAsset->InternalCreatePipeline();
        // Still null when CreatePipeline returned null, for example. The frame then ends before
        // the event is raised, and the next call tries again.
        if (!s_CurrentPipeline.raw())
            return;
        const ScriptableRenderContext context(loopPtr);
        // The local reference keeps the tested delegate for the call, even if another thread
        // removes the last handler in between.
        if (Ref<FrameRenderingHandler> handler = beginFrameRendering)
            handler->Invoke(context, cameras);
        s_CurrentPipeline->InternalRender(context, cameras);
    }
} // namespace KolviEngine::Rendering
