/*
 * Draws one camera's scene: a context is found or made, its opaque and transparent lists are
 * built, and the steps run in a fixed order from opaque geometry through skybox, motion vectors,
 * halos and opaque image effects to transparent geometry. The opaque step takes a deferred or the
 * forward route; a deferred one fills an outputs record that the later depth-normals step reads.
 * Scope objects undo on exit what was set up: the context, the fog setting, markers and timers. A
 * service object at the end offers these entry points to the camera code.
 */
#include "Runtime/RenderLoop/RenderLoop.h"

#include "Runtime/Graphics/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderFrameTimes.h"
#include "Runtime/Core/Services/RenderLoopServices.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Graphics/BatchRenderer.h"
#include "Runtime/RenderLoop/DeferredShadingRenderLoop.h"
#include "Runtime/RenderLoop/DepthPasses.h"
#include "Runtime/RenderLoop/ForwardShaderRenderLoop.h"
#include "Runtime/RenderLoop/MotionVectorRenderLoop.h"
#include "Runtime/Profiler/ProfilerManager.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/RenderLoop/RenderLoopContext.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderImpl.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPass.h"
#include "Runtime/Shaders/ShaderImpl/ShaderTags.h"
#include "Runtime/Shaders/ShaderImpl/SubShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <algorithm>
#include <optional>

namespace
{
    ProfilerMarker g_OpaqueGeometryMarker(kProfilerCategoryRender, "Render.OpaqueGeometry");
    ProfilerMarker g_TransparentGeometryMarker(kProfilerCategoryRender, "Render.TransparentGeometry");
    ProfilerMarker g_MotionVectorsMarker(kProfilerCategoryRender, "Render.MotionVectors");

    // The context of this render: the one the camera made, or one for this call alone.
    class ScopedRenderLoopContext
    {
      public:
        // A context already held by the camera is borrowed: m_Own stays null and the destructor
        // leaves it alone. Otherwise a temporary holder is made, because creating and releasing a
        // context both work through a RenderLoop; the camera's own holder, if it has one, is not
        // changed.
        ScopedRenderLoopContext(Camera& camera, CullResults& cullResults)
        {
            RenderLoop* holder = camera.GetRenderLoop();
            if (holder != nullptr && holder->context != nullptr)
            {
                m_Context = holder->context;
                return;
            }
            m_Own = KOLVI_NEW(RenderLoop, kMemTempJobAlloc)();
            m_Own->camera = &camera;
            m_Context = CreateRenderLoopContext(camera, cullResults, *m_Own);
        }
        ~ScopedRenderLoopContext()
        {
            if (m_Own != nullptr)
            {
                // The context goes before its holder, since the release reads the holder's
                // pointer. The label below must match the one used in the constructor.
                ReleaseRenderLoopContext(*m_Own);
                KOLVI_DELETE(m_Own, kMemTempJobAlloc);
            }
        }
        RenderLoopContext& Get() { return *m_Context; }

      private:
        RenderLoop* m_Own = nullptr;
        RenderLoopContext* m_Context = nullptr;
    };

    // An ID that does not resolve, or that names an object of another type, counts as no
    // replacement, so the scene is then drawn with its own shaders.
    Shader* ReplacementShaderOf(const CullResults& cullResults)
    {
        if (cullResults.replacementShader == 0)
            return nullptr;
        Object* object = Object::IDToPointer(cullResults.replacementShader);
        return object != nullptr && object->IsDerivedFrom<Shader>() ? static_cast<Shader*>(object) : nullptr;
    }

    // The sort parameters come first, as building the lists computes each record's distances from
    // them. The lists are cleared and rebuilt on each call, so a borrowed context can be prepared
    // again within one render.
    void PrepareContext(RenderLoopContext& context, CullResults& cullResults)
    {
        Shader* replacement = ReplacementShaderOf(cullResults);
        SetupRenderLoopContext(context, replacement != nullptr);
        BuildRenderObjectLists(context, replacement, cullResults.replacementTagID);
    }

    ProfilerMarker g_ForwardIntoDepthNormalsMarker(kProfilerCategoryRender,
                                                   "RenderDeferred.ForwardObjectsIntoDepthNormals");

    // A deferred camera's depth-normals texture comes from its geometry buffer, which holds
    // none of the objects the forward loop draws: they add themselves with the depth-normals
    // shader, tested against the camera's depth. (Its depth texture is made before the render
    // with every object, so nothing is added to it here.)
    void RenderForwardObjectsIntoDepthTextures(RenderLoopContext& context, const DeferredShadingOutputs& outputs,
                                               const dynamic_array<RenderObjectData>& objects)
    {
        // A null texture, an empty list or a camera that did not ask for depth-normals ends it
        // here, so callers need not check the rendering path first.
        if (context.camera == nullptr || outputs.depthTexture == nullptr || outputs.depthNormalsTexture == nullptr ||
            objects.empty() || (context.camera->GetDepthTextureMode() & Camera::kDepthTexDepthNormalsBit) == 0)
            return;
        Camera& camera = *context.camera;
        GraphicsSettings* settings = GetGraphicsSettingsPtr();
        const BuiltinShaderSettings* builtin =
            settings != nullptr ? &settings->GetBuiltinShaderSettings(kBuiltinShaderDepthNormals) : nullptr;
        // Mode 0, a missing settings object and an empty shader slot all end in null; the step is
        // then skipped and the texture keeps what it already holds.
        Shader* shader = builtin != nullptr && builtin->m_Mode != 0 ? static_cast<Shader*>(builtin->m_Shader) : nullptr;
        if (shader == nullptr)
            return;
        RenderLoopProfileScope profile(g_ForwardIntoDepthNormalsMarker);
        GfxDevice& device = GetGfxDevice();
        RenderSurfaceHandle color = outputs.depthNormalsTexture->GetColorSurface();
        RenderTexture* texture = outputs.depthNormalsTexture;
        // Pairs the texture's colour surface with the depth surface that is active now, so objects
        // hidden by the scene fail the depth test. That surface has to be fetched before the
        // switch, while it is still bound.
        RenderTexture::SetActiveSurfaces(1, &color, device.GetActiveRenderDepthSurface(), &texture, 0, -1, 0, 0);
        RenderReplacementPassForList(context, objects, shader, GetShaderTagID("RenderType"));
        // Puts the camera's own target back, as the steps that follow draw into whatever is
        // active.
        camera.SetupRender(camera.GetRenderingParams(), Camera::kRenderFlagSetRenderTarget);
    }

    // The render settings' fog switched off for a scope and put back after it, through the
    // setter so that the device's fog constants follow.
    class ScopedFogOff
    {
      public:
        ScopedFogOff() : m_Settings(GetRenderSettingsPtr())
        {
            if (m_Settings == nullptr)
                return;
            m_Fog = m_Settings->GetUseFog();
            m_Settings->SetUseFog(false);
        }
        ~ScopedFogOff()
        {
            if (m_Settings != nullptr)
                m_Settings->SetUseFog(m_Fog);
        }
        // A copy would restore the fog a second time, at the end of its own scope.
        ScopedFogOff(const ScopedFogOff&) = delete;
        ScopedFogOff& operator=(const ScopedFogOff&) = delete;

      private:
        RenderSettings* m_Settings;
        bool m_Fog = false;
    };

    // Deferred paths leave what they cannot light to the forward loop, drawn over their
    // result without clearing it.
    void RenderOpaqueByPath(RenderLoopContext& context, int renderingPath, DeferredShadingOutputs& outputs)
    {
        if (renderingPath == 2 || renderingPath == 3)
        {
            dynamic_array<RenderObjectData> leftover(kMemTempJobAlloc);
            // The deferred call draws what it can and puts the rest in leftover; when it returns
            // false, the whole opaque list falls to the forward loop below.
            const bool drawn = renderingPath == 3
                                   ? RenderDeferredShading(context, context.opaque, leftover, outputs)
                                   : RenderLegacyDeferredLighting(context, context.opaque, leftover, outputs);
            if (drawn)
            {
                RenderForwardObjectsAfterDeferred(renderingPath, context, outputs, leftover);
                return;
            }
            // Drops anything the failed attempt stored, since RenderCameraLoop hands the same
            // record to the step after the transparent objects.
            outputs = DeferredShadingOutputs();
        }
        // Paths 0 and 1 come straight here. This route clears the target, whereas the leftover
        // objects of a deferred path are drawn over its picture.
        RenderForwardShaderLoop(context, context.opaque, true, false, true);
    }
} // namespace

void RenderForwardObjectsAfterDeferred(int renderingPath, RenderLoopContext& context,
                                       const DeferredShadingOutputs& outputs,
                                       const dynamic_array<RenderObjectData>& objects)
{
    if (objects.empty())
        return;
    // Deferred shading puts no fog on what it lights, so the objects it leaves over are drawn
    // without fog too and the scene reads alike.
    std::optional<ScopedFogOff> fogOff;
    // The optional lives to the end of the function, so fog stays off through the depth-normals
    // pass as well; path 2 leaves it empty and keeps the fog as set.
    if (renderingPath == 3)
        fogOff.emplace();
    RenderForwardShaderLoop(context, objects, true, true, false);
    RenderForwardObjectsIntoDepthTextures(context, outputs, objects);
}

void RenderCameraLoop(Camera& camera, int renderingPath, CullResults& cullResults)
{
    if (!HasGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    // Kept so that the mode found on entry is set again at the end, whatever the steps and camera
    // events in between do to it.
    const bool wireframe = device.GetWireframe();
    ScopedRenderLoopContext scoped(camera, cullResults);
    RenderLoopContext& context = scoped.Get();
    PrepareContext(context, cullResults);
    // Filled by a deferred path in the opaque step and read again after the transparent objects,
    // so it has to outlive both blocks.
    DeferredShadingOutputs outputs;

    {
        RenderLoopProfileScope profile(g_OpaqueGeometryMarker);
        ScopedRenderFrameTimer timer(GetRenderFrameTimes().submitSeconds);
        RenderOpaqueByPath(context, renderingPath, outputs);
    }
    // The camera fires the skybox events around a skybox it draws.
    camera.RenderSkybox();
    {
        RenderLoopProfileScope profile(g_MotionVectorsMarker);
        RenderMotionVectors(context);
    }
    RenderHalosForCamera(cullResults, camera);
    {
        const ScopedRenderBufferStereoMode stereo(camera.GetImageEffectStereoMode());
        RenderImageEffectsStep(camera, true);
    }
    {
        RenderLoopProfileScope profile(g_TransparentGeometryMarker);
        ScopedRenderFrameTimer timer(GetRenderFrameTimes().submitSeconds);
        // Comes after the opaque image effects, so those effects work on a picture without
        // transparent objects.
        RenderForwardShaderLoop(context, context.transparent, false, false, false);
        RenderForwardObjectsIntoDepthTextures(context, outputs, context.transparent);
    }
    device.SetWireframe(wireframe);
}

void RenderSceneDepthPass(Camera& camera, CullResults& cullResults)
{
    if (!HasGfxDevice())
        return;
    ScopedRenderLoopContext scoped(camera, cullResults);
    RenderLoopContext& context = scoped.Get();
    PrepareContext(context, cullResults);
    // Transparent objects leave no depth here: both lists are built, but just the opaque one is
    // drawn.
    RenderDepthPassItems(context, context.opaque, nullptr);
}

void RenderDepthPassForList(RenderLoopContext& context, const dynamic_array<RenderObjectData>& objects)
{
    RenderDepthPassItems(context, objects, nullptr, kDepthPassSortBySortDistance);
}

void RenderSceneReplacementPass(Camera& camera, CullResults& cullResults, Shader* replacement, const char* tag)
{
    if (!HasGfxDevice() || replacement == nullptr)
        return;
    ScopedRenderLoopContext scoped(camera, cullResults);
    RenderLoopContext& context = scoped.Get();
    // No lists are built: the replacement pass takes the nodes from the context, which needs its
    // sort parameters alone. A null tag is passed on as ID 0.
    SetupRenderLoopContext(context, true);
    RenderReplacementPassForNodes(context, replacement, tag != nullptr ? GetShaderTagID(tag) : 0);
}

CameraRenderLoopService& GetCameraRenderLoopService()
{
    class RenderLoopForCameras : public CameraRenderLoopService
    {
      public:
        // The leading :: reaches the free function; without it the name would find this member,
        // which would call itself without end.
        RenderLoop* CreateRenderLoop(Camera& camera) override { return ::CreateRenderLoop(camera); }
        void DeleteRenderLoop(RenderLoop* renderLoop) override { ::DeleteRenderLoop(renderLoop); }
        void CreateContext(Camera& camera, CullResults& cullResults, RenderLoop& renderLoop) override
        {
            CreateRenderLoopContext(camera, cullResults, renderLoop);
        }
        void ReleaseContext(RenderLoop& renderLoop) override { ReleaseRenderLoopContext(renderLoop); }
        // Accepts a holder without a context. The check matters because ReleaseRenderLoopContext
        // releases the grab passes even when there is no context to drop.
        void ReleaseHeldContext(RenderLoop& renderLoop) override
        {
            if (renderLoop.context != nullptr)
                ReleaseRenderLoopContext(renderLoop);
        }
        void RenderCamera(Camera& camera, int renderingPath, CullResults& cullResults) override
        {
            RenderCameraLoop(camera, renderingPath, cullResults);
        }
        void RenderDepthPass(Camera& camera, CullResults& cullResults) override
        {
            RenderSceneDepthPass(camera, cullResults);
        }
        void RenderReplacementPass(Camera& camera, CullResults& cullResults, Shader* replacement,
                                   const char* tag) override
        {
            RenderSceneReplacementPass(camera, cullResults, replacement, tag);
        }
        bool DeferredShadingCanDrawStereoInstanced() override { return ::DeferredShadingCanDrawStereoInstanced(); }
    };
    // Built on the first call and kept until the program ends, so the returned reference may be
    // stored.
    static RenderLoopForCameras s_Service;
    return s_Service;
}
