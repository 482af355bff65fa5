/*
 * Draws a camera's opaque objects through deferred shading or the light pre-pass and hands objects
 * it cannot draw that way back in forwardList. Both entry functions fill a DeferredFrame that the
 * helpers share. The geometry pass writes stencil bits and yields the shadow receivers' bounds;
 * the bounds feed the shadow jobs, and the lights test the stencil and sample the depth, so that
 * order is fixed. Deferred shading sorts and splits objects in chained jobs, while the pre-pass
 * works on the calling thread and draws its objects a second time to apply the light buffer.
 */
#include "Runtime/RenderLoop/DeferredShadingRenderLoop.h"

#include "Runtime/Graphics/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraObjectLookup.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/PersistentShadowMaps.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Graphics/RenderNodeQueue.h"
#include "Runtime/Camera/ShadowMapJob.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/CommandBuffer/RenderingEvents.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/DrawUtil.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Lighting/LightPassHelpers.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Lighting/LightShaderParameters.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/LightmapShaderState.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Lighting/SphericalHarmonics.h"
#include "Runtime/Lighting/VisibleLight.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/VRDeviceInterface.h"
#include "Runtime/Profiler/ProfilerManager.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Graphics/BatchRenderer.h"
#include "Runtime/RenderLoop/DeferredLightList.h"
#include "Runtime/RenderLoop/ForwardShaderRenderLoop.h"
#include "Runtime/Lighting/PerDrawConstants.h"
#include "Runtime/RenderLoop/RenderLoop.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/FastPropertyName.h"
#include "Runtime/Shaders/ShaderImpl/ShaderImpl.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPass.h"
#include "Runtime/Shaders/ShaderImpl/ShaderTags.h"
#include "Runtime/Shaders/ShaderImpl/SubShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Utilities/qsort_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace
{
    ProfilerMarker g_GBufferMarker(kProfilerCategoryRender, "RenderDeferred.GBuffer");
    ProfilerMarker g_CopyDepthMarker(kProfilerCategoryRender, "RenderDeferred.CopyDepth");
    ProfilerMarker g_LightingMarker(kProfilerCategoryRender, "RenderDeferred.Lighting");
    ProfilerMarker g_LightMarker(kProfilerCategoryRender, "RenderDeferred.Light");
    ProfilerMarker g_FinalPassMarker(kProfilerCategoryRender, "RenderDeferred.FinalPass");
    ProfilerMarker g_PrePassGeometryMarker(kProfilerCategoryRender, "RenderPrePass.GeometryPass");
    ProfilerMarker g_PrePassLightingMarker(kProfilerCategoryRender, "RenderPrePass.Lighting");
    ProfilerMarker g_PrePassFinalMarker(kProfilerCategoryRender, "RenderPrePass.FinalPass");
    ProfilerMarker g_ForwardToDepthMarker(kProfilerCategoryRender, "RenderDeferred.ForwardObjectsToDepth");
    ProfilerMarker g_PrePassLightMarker(kProfilerCategoryRender, "RenderPrePass.Light");
    ProfilerMarker g_PrePassForwardToDepthMarker(kProfilerCategoryRender, "RenderPrePass.ForwardObjectsToDepth");

    // Built-in render texture types of the camera stack.
    enum DeferredTextureType : int
    {
        kBuiltinDepthNormals = 4,
        kBuiltinResolvedDepth = 5,
        kBuiltinNormalsSpec = 7,
        kBuiltinLightBuffer = 8,
        // Serves as a base: RenderGBuffer asks for kBuiltinGBuffer0 + i, so the four targets take
        // types 10 to 13. A new type must stay out of that range.
        kBuiltinGBuffer0 = 10,
        kBuiltinReflections = 14,
        kBuiltinGBuffer4 = 16,
    };

    // Stencil operations of the device's state records.
    enum StencilOperation : uint8_t
    {
        kStencilKeep = 0,
        kStencilZero = 1,
        kStencilReplace = 2,
        kStencilInvert = 5,
    };

    // Counts the targets without the shadow mask; arrays that may also hold the mask are sized
    // kGBufferCount + 1, with the mask in the last slot.
    const int kGBufferCount = 4;
    // The device's minimum batch of a render job.
    const int kGBufferMinimumJobBatch = 128;
    // Places light quads just beyond the near plane: a near distance of 0.3 gives 0.3003. The
    // reflection probes use the same factor when testing whether a volume reaches the near plane.
    const float kQuadDepthScale = 1.001f;

    BuiltinPassMaterial g_DeferredShadingMaterial;

    Material* GetDeferredShadingMaterial()
    {
        GraphicsSettings* settings = GetGraphicsSettingsPtr();
        if (settings == nullptr)
            return nullptr;
        return g_DeferredShadingMaterial.Get(settings->GetBuiltinShaderSettings(kBuiltinShaderDeferredShading), 2);
    }

    // The sub-shader an object draws its deferred passes with (-1: none, it goes forward).
    int DeferredSubShaderIndex(const RenderObjectData& object, ShaderPassType passType = kPassDeferred)
    {
        // An index already stored on the object is returned without looking at passType. Only a
        // negative one leads to the search through the active sub-shader for a pass of the wanted
        // light mode.
        if (object.subShaderIndex >= 0)
            return object.subShaderIndex;
        const ShaderImpl* impl = object.shader != nullptr ? object.shader->GetShaderImpl() : nullptr;
        if (impl == nullptr || impl->GetSubShaderCount() == 0)
            return -1;
        const SubShader& sub = impl->GetActiveSubShader();
        for (int p = 0; p < sub.GetPassCount(); ++p)
            if (sub.GetPass(p)->state.lightMode == passType)
                return object.shader->GetActiveSubShaderIndex();
        return -1;
    }

    // The material turned the light mode off (its list of disabled passes names it).
    bool IsLightModeDisabled(const SharedMaterialData& material, ShaderPassType passType)
    {
        // The type indexes kPassTypes below, so values outside the table must leave first; they
        // count as not disabled.
        if (passType < 0 || passType >= kPassTypeCount)
            return false;
        const ShaderTagID tag = shadertag::kPassTypes[passType];
        return std::find(material.disabledPasses.begin(), material.disabledPasses.end(), tag) !=
               material.disabledPasses.end();
    }

    bool IsNodeLightmapped(const RenderNode& node)
    {
        // Being a less-than test, it treats kLightmapIndexNone and every index above it as not
        // lightmapped.
        return node.rendererData.lightmapIndex < kLightmapIndexNone;
    }

    // PrepareObjects uses this mode to choose between deferred and forward, and DrawObjectRange
    // uses it again for the stencil reference, the mask source and the probe values. Sharing the
    // function keeps those decisions in agreement for a node.
    int DeferredAmbientMode(const RenderNode& node, uint32_t probeFlags)
    {
        NodeLightingInputs inputs;
        inputs.lightProbeUsage = int((node.rendererData.flags & kLightProbeUsageMask) >> kLightProbeUsageShift);
        inputs.lightmapIndex = node.rendererData.lightmapIndex;
        inputs.dynamicLightmapIndex = node.rendererData.lightmapIndexDynamic;
        inputs.frameState = node.frameStateByte;
        return GetNodeLightingMode(probeFlags, inputs, false);
    }

    // A mixed light counts as realtime unless its mixedLightingMode is 1, which makes it
    // subtractive. The shared light data is read without a test, so light.light must be set.
    int VisibleLightMode(const VisibleLight& light)
    {
        const LightmapBakeMode& mode = light.light->m_BakingOutput.lightmapBakeMode;
        if (mode.lightmapBakeType == kLightBakeMixed)
            return mode.mixedLightingMode == 1 ? kDeferredLightMixedSubtractive : kDeferredLightRealtime;
        return mode.lightmapBakeType == kLightBakeBaked ? kDeferredLightBaked : kDeferredLightRealtime;
    }

    // Front and back faces receive the same function and operations. The marking pass depends on
    // that, since it draws both faces of a volume with culling off and lets each of them invert
    // the mark.
    GfxStencilState MakeStencil(bool enable, uint8_t readMask, uint8_t writeMask, CompareFunction compare, uint8_t pass,
                                uint8_t fail, uint8_t depthFail)
    {
        GfxStencilState s;
        s.stencilEnable = enable ? 1 : 0;
        s.readMask = readMask;
        s.writeMask = writeMask;
        s.stencilFuncFront = s.stencilFuncBack = uint8_t(compare);
        s.stencilPassOpFront = s.stencilPassOpBack = pass;
        s.stencilFailOpFront = s.stencilFailOpBack = fail;
        s.stencilZFailOpFront = s.stencilZFailOpBack = depthFail;
        return s;
    }

    GfxStencilState MakeStencilFromTest(const DeferredStencilTest& test)
    {
        return MakeStencil(true, test.readMask, test.writeMask, CompareFunction(test.compare), test.pass, test.fail,
                           test.depthFail);
    }

    void SetSheetTexture(ShaderPassContext& passContext, const char* name, RenderTexture* texture)
    {
        // A null texture is bound as ID 0 with the 2D dimension, which replaces whatever an
        // earlier camera or pass left under that name in the shared pass context.
        passContext.properties.SetTextureByID(FastPropertyName(name),
                                              texture != nullptr ? int32_t(texture->GetTextureID().m_ID) : 0,
                                              texture != nullptr ? texture->GetDimension() : kTexDim2D, 0);
    }

    // The camera-stack texture of a type, named and point-filtered; an array of `slices`
    // slices when both eyes draw into their own slices in one pass.
    RenderTexture* GetNamedBuiltinTexture(int type, int depthFormat, GraphicsFormat format, uint32_t flags,
                                          const char* name, int width = -1, int height = -1, int slices = 1)
    {
        // Without a current camera stack there is no pool to take the texture from. The null
        // result is a normal outcome that callers have to handle.
        CameraStackRenderingState* stack = GetRenderManager().GetCurrentCameraStack();
        if (stack == nullptr)
            return nullptr;
        RenderTexture* texture =
            stack->GetBuiltinRenderTexture(type, width, height, depthFormat, int(format), flags, 0, 1, slices);
        if (texture == nullptr)
            return nullptr;
        texture->SetName(name);
        texture->SetFilterMode(kTexFilterNearest);
        texture->Create();
        return texture;
    }

    // Everything one deferred render shares among its helpers. It lives on the entry function's
    // stack, and the sort, split and geometry jobs hold pointers to it, so it has to outlive them.
    struct DeferredFrame
    {
        RenderLoopContext* context = nullptr;
        Camera* camera = nullptr;
        RenderTexture* target = nullptr;
        // The depth and stencil every pass binds: the camera's explicit depth buffer when it
        // renders into explicit buffers, else its target's.
        RenderSurfaceHandle depth;
        // The slice of an array target an eye draws into; the frame's own buffers are 2D,
        // and a 2D surface is bound whole whatever slice is asked. Both eyes in one
        // instanced pass bind every slice (-1), and the frame's buffers are arrays of
        // `slices` slices.
        int slice = 0;
        int slices = 1;
        // A private copy of the caller's opaque list, because sorting reorders it while the
        // caller's array is const.
        dynamic_array<RenderObjectData> objects{kMemTempJobAlloc};
        // Runs parallel to objects after sorting: 1 at index i means that objects[i] went to the
        // forward list and the deferred draws pass over it. Reordering objects later would break
        // the pairing.
        dynamic_array<uint8_t> forwardFlags{kMemTempJobAlloc};
        MinMaxAABB receiverBounds;
        // Set once a forward object counts as a shadow receiver. FinishDeferredLightShadow then
        // keeps a rendered map for the forward draws instead of returning it to the pool at once.
        bool boundsTouchedByForward = false;
        LightLayerStencilMapping layers;
        ProbeContext probes;
        // Slot 3 is the light buffer. In high dynamic range it is the camera's target itself and
        // not a texture of its own.
        RenderTexture* gbuffer[kGBufferCount] = {};
        bool mainLightSubtractive = false;
        // The lighting settings' lightmaps for this frame, and their decode values.
        LightmapSettingsSharedDataRef lightmaps;
        Vector4f lightmapDecode{1, 1, 0, 0}, dynamicLightmapDecode{1, 1, 0, 0};
        // The camera's shadow fade at full strength: (0, far / distance, scale, offset).
        Vector4f shadowFade{0, 0, 0, 1};
        // A high dynamic range target: the lights add into it, no final pass decodes them.
        bool hdr = false;
        // Shadow-mask lights: 0 none, 1 the masks go into a fifth target, 2 too few targets.
        int shadowMaskMode = 0;
        RenderTexture* shadowMask = nullptr;
        // The reflections pass gathers the probes over the geometry buffer; without it the
        // geometry pass samples each object's probes itself, from the snapshot's choice.
        bool deferredReflections = false;
        const CameraRenderSnapshot* snapshot = nullptr;
    };

    RenderSurfaceHandle DeferredDepthSurface(const Camera& camera, RenderTexture& target)
    {
        // The explicit depth buffer counts only if the camera also has explicit colour buffers and
        // the handle is valid; in all other cases the depth belongs to the target.
        const RenderSurfaceHandle explicitDepth = camera.GetTargetDepthBuffer();
        return camera.GetTargetColorBufferCount() > 0 && explicitDepth.IsValid() ? explicitDepth
                                                                                 : target.GetDepthSurface();
    }

    // The camera's target with the depth every pass binds.
    void BindDeferredTarget(DeferredFrame& frame)
    {
        RenderTexture* target = frame.target;
        // When the depth is the target's own the texture can be activated as a whole. Otherwise
        // its colour is paired with the foreign depth surface, so that the stencil bits written by
        // the geometry pass stay in reach.
        if (frame.depth == target->GetDepthSurface())
        {
            RenderTexture::SetActive(target, 0, -1, frame.slice);
            return;
        }
        RenderSurfaceHandle color = target->GetColorSurface();
        RenderTexture::SetActiveSurfaces(1, &color, frame.depth, &target, 0, -1, frame.slice, 0);
    }

    void SetupLightmapContext(DeferredFrame& frame)
    {
        if (const LightmapSettings* settings = GetLightmapSettingsPtr())
        {
            // The reference is kept in the frame, so the lightmap data stays held while geometry
            // jobs read it. Without settings the frame keeps an empty reference and the default
            // decode values.
            frame.lightmaps = settings->AcquireSharedData();
            frame.lightmapDecode = settings->GetLightmapDecodeValues();
            frame.dynamicLightmapDecode = settings->GetRealtimeLightmapDecodeValues();
        }
    }

    // The shadow fade of the camera for both paths' lights, and its centre for the shaders.
    void SetupShadowFade(DeferredFrame& frame)
    {
        const QualitySettings* quality = GetQualitySettingsPtr();
        ShadowCullData cullData;
        // Without a quality level the shadow distance passed is 0.
        PrepareShadowCullData(*frame.camera, GetShadowProjectionSetting(),
                              quality != nullptr && quality->GetLevelCount() > 0 ? quality->GetShadowDistance() : 0.0f,
                              cullData);
        Vector4f centerAndType;
        float distance = 0.0f, fadeEnd = 0.0f;
        GetShadowFadeParameters(cullData, centerAndType, distance, fadeEnd);
        BuiltinShaderParamValues& builtins = GetGfxDevice().GetBuiltinParamValues();
        builtins.SetVectorParam(kShaderVecShadowFadeCenterAndType, centerAndType);
        // Computed with strength 1 because it serves all lights of the frame. RenderDeferredLight
        // takes y, z and w from it and puts 1 minus the light's own strength in the first
        // component.
        frame.shadowFade = CalculateLightShadowFade(cullData.farClip, 1.0f, distance, fadeEnd);
        // The scene's ambient colour, in the space the lights add up in.
        if (const RenderSettings* settings = GetRenderSettingsPtr())
        {
            ColorRGBAf ambient = settings->GetAmbientSkyColor();
            // The ambient colour is converted only for active colour space 1; in the other case it
            // goes to the shaders as stored.
            if (GetActiveColorSpace() == 1)
                ambient = GammaToLinearSpace(ambient);
            builtins.SetVectorParam(kShaderVecAmbient, Vector4f(ambient.r, ambient.g, ambient.b, ambient.a));
        }
    }

    // kolvi_LightmapFade: the fade's first two values with full baked light (the geometry
    // passes), or all of it (the lights).
    void SetLightmapFade(const DeferredFrame& frame, bool full)
    {
        const Vector4f& f = frame.shadowFade;
        GetGfxDevice().GetBuiltinParamValues().SetVectorParam(kShaderVecLightmapFade,
                                                              full ? f : Vector4f(f.x, f.y, 1.0f, 1.0f));
    }

    void SortObjects(DeferredFrame& frame, bool byDistance, bool prePass = false)
    {
        RenderNodeQueue& queue = *frame.context->nodeQueue;
        const auto compare = prePass ? &CompareRenderObjectsForPrePass : &CompareRenderObjectsForDeferred;
        // The comparison looks up both nodes through the queue, so the queue must not change while
        // this runs. The split has to come afterwards, since its flags are stored by sorted
        // position.
        QSort(frame.objects.begin(), frame.objects.end(),
              [&](const RenderObjectData& a, const RenderObjectData& b)
              { return compare(a, b, queue.GetNode(a.nodeIndex), queue.GetNode(b.nodeIndex), byDistance); });
    }

    // Splits the objects into deferred and forward ones and gathers the shadow receivers.
    void PrepareObjects(DeferredFrame& frame, dynamic_array<RenderObjectData>& forwardList, uint32_t excludedLayers)
    {
        RenderNodeQueue& queue = *frame.context->nodeQueue;
        const size_t n = frame.objects.size();
        forwardList.reserve(forwardList.size() + n);
        frame.forwardFlags.resize_initialized(n, 0);
        QualitySettings* quality = GetQualitySettingsPtr();
        const float shadowDistance =
            quality != nullptr && quality->GetLevelCount() > 0 ? quality->GetCurrent().shadowDistance : 0.0f;
        const Matrix4x4f& view = frame.context->sort.worldToCamera;
        uint32_t layerMask = 0;
        for (size_t i = 0; i < n; ++i)
        {
            const RenderObjectData& object = frame.objects[i];
            const RenderNode& node = queue.GetNode(object.nodeIndex);
            // Worked out before the split decision because a forward object can extend the
            // receiver bounds too: it samples the same shadow maps.
            const bool counts = CountsForDeferredReceiverBounds(object, node, view, shadowDistance);
            bool forward = DeferredSubShaderIndex(object) < 0;
            if (!forward)
            {
                const int ambient = DeferredAmbientMode(node, frame.probes.flags);
                // A subtractive main light sends lightmapped objects and those with ambient mode 2
                // or higher to the forward path. Lightmapped objects also go there when shadow
                // masks are wanted but the device has too few targets, which is shadowMaskMode 2.
                forward = ((IsNodeLightmapped(node) || ambient >= 2) && frame.mainLightSubtractive) ||
                          (IsNodeLightmapped(node) && frame.shadowMaskMode == 2);
            }
            if (counts)
                frame.receiverBounds.Encapsulate(MinMaxAABB(node.worldAABB));
            if (forward)
            {
                forwardList.push_back(object);
                frame.forwardFlags[i] = 1;
                frame.boundsTouchedByForward |= counts;
            }
            else if (node.layer >= 0 && node.layer < 32)
                layerMask |= 1u << node.layer;
        }
        // A layer needs a stencil bit only if a deferred object uses it and some light leaves it
        // out. With layers 0, 5 and 9 in use and layers 5 and 12 excluded, layer 5 alone gets one,
        // which matters because there are just four bits to give.
        BuildLightLayerStencilMapping(frame.layers, layerMask & excludedLayers);
    }

    // The sort and the split into deferred and forward objects run as jobs while the main
    // thread sets up the geometry buffer; the geometry jobs wait for both, the lights for the
    // split. Neither job touches the device.
    struct DeferredSortJobData
    {
        // The job receives a pointer to this record on the scheduling function's stack, so the
        // record must stay in place until the fence that covers the job has completed.
        DeferredFrame* frame = nullptr;
        bool byDistance = false;
    };

    void SortDeferredObjectsJob(void* data)
    {
        const DeferredSortJobData& job = *static_cast<const DeferredSortJobData*>(data);
        SortObjects(*job.frame, job.byDistance);
    }

    struct DeferredPrepareJobData
    {
        DeferredFrame* frame = nullptr;
        // The caller's own list, filled from the job. Nothing may read it or the frame's receiver
        // bounds before the prepared fence completes.
        dynamic_array<RenderObjectData>* forwardList = nullptr;
        uint32_t excludedLayers = 0;
    };

    void PrepareDeferredObjectsJob(void* data)
    {
        const DeferredPrepareJobData& job = *static_cast<const DeferredPrepareJobData*>(data);
        PrepareObjects(*job.frame, *job.forwardList, job.excludedLayers);
    }

    // What a range's draws sample for reflections: whatever is bound (the legacy path's
    // passes), the black cube (the reflections pass adds the probes later) or each object's
    // probes.
    enum class RangeReflections
    {
        kAsBound,
        kNone,
        kPerObject,
    };

    // The objects' blended probes, bound only when they differ from the last ones bound (the
    // caller submits the draws batched under the old ones first).
    struct RangeReflectionState
    {
        ForwardReflection bound;
        bool any = false;

        void Bind(const ForwardReflection& reflection, BuiltinShaderParamValues& builtins)
        {
            // The any flag makes the first call bind even if the reflection equals a
            // default-constructed one; without it the device could keep a probe left by earlier
            // work.
            if (any && reflection == bound)
                return;
            BindNodeReflection(reflection, builtins);
            bound = reflection;
            any = true;
        }
    };

    // What consecutive geometry draws must share to be merged: the material data, shader and
    // pass, the state word (sub-shader in bits 0-14, a mirrored transform bit 15, LOD
    // cross-fade bit 16), the lightmaps, the stencil reference and where the shadow mask comes
    // from.
    struct GBufferDrawKey
    {
        const SharedMaterialData* material = nullptr;
        const Shader* shader = nullptr;
        const ShaderPass* pass = nullptr;
        // Built words use bits 0 to 16 at most, so this all-ones start value equals none of them
        // and the first object of a range opens a new run.
        uint32_t word = 0xFFFFFFFFu;
        LightmapIndices lightmaps;
        uint32_t reference = 0;
        GBufferShadowMaskSource maskSource = GBufferShadowMaskSource::kNone;

        bool operator==(const GBufferDrawKey& o) const
        {
            return material == o.material && shader == o.shader && pass == o.pass && word == o.word &&
                   lightmaps == o.lightmaps && reference == o.reference && maskSource == o.maskSource;
        }
    };

    // Draws the passes of one light mode of every object the path keeps (forward flag clear),
    // with the stencil reference of the geometry pass when `stencil` is given.
    void DrawObjectRange(DeferredFrame& frame, ShaderPassType passType, DeviceStencilState* stencil,
                         bool dynamicBatching, ShaderPassContext& passContext, GfxDevice& device, size_t first,
                         size_t end, RangeReflections reflections = RangeReflections::kAsBound)
    {
        RenderNodeQueue& queue = *frame.context->nodeQueue;
        BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
        // The batcher and the state helpers below are created per range, so two geometry jobs
        // share neither pending draws nor remembered values. The range also starts without
        // assuming anything about what was drawn before it.
        BatchRenderer batcher(passContext, queue, dynamicBatching, true, false);
        ShConstantsCache sh;
        InitShConstantsCache(sh, batcher, builtins, passContext);
        LODFadeState lodFade;
        lodFade.Init(batcher, builtins);
        ProbeOcclusionState probeOcclusion;
        probeOcclusion.Init(batcher, builtins);
        int occlusionCell = -1;
        int probeCell = -1;
        const CullResults* results = frame.context->cullResults;
        const dynamic_array<LightProbeProxyVolumeRenderData>* proxyRecords =
            GetProxyVolumeRecords(results != nullptr ? &results->proxyVolumes : nullptr);
        ProxyVolumeState proxyVolume;
        proxyVolume.InitDefault(batcher, builtins, proxyRecords != nullptr);
        LightmapSTState lightmapST;
        lightmapST.Init(batcher, builtins);
        SetLightmapDecodeValues(frame.lightmapDecode, frame.dynamicLightmapDecode, passContext);
        RangeReflectionState reflection;
        GBufferDrawKey previousKey;
        // Without per-object probes the empty reflection is bound once for the whole range, and
        // the loop below never binds another.
        if (reflections == RangeReflections::kNone)
            BindNodeReflection(ForwardReflection(), builtins);
        for (size_t i = first; i < end; ++i)
        {
            // Forward objects stay in the array and are passed over by flag, which keeps the
            // indices in step with the job slices fixed before the split finished.
            if (frame.forwardFlags[i] != 0)
                continue;
            const RenderObjectData& object = frame.objects[i];
            const int subShaderIndex = DeferredSubShaderIndex(object, passType);
            const RenderNode& node = queue.GetNode(object.nodeIndex);
            SharedMaterialData* material = node.materials[object.GetMaterialIndex()].sharedData;
            const ShaderImpl* impl = object.shader != nullptr ? object.shader->GetShaderImpl() : nullptr;
            // DeferredSubShaderIndex returns an index stored on the object unchecked, so it is
            // compared with the shader's count here before GetSubShader uses it. Objects without a
            // material or shader, and materials that turned the light mode off, draw nothing.
            if (subShaderIndex < 0 || material == nullptr || impl == nullptr ||
                subShaderIndex >= impl->GetSubShaderCount() || IsLightModeDisabled(*material, passType))
                continue;
            const int ambient = DeferredAmbientMode(node, frame.probes.flags);
            const int materialIndex = object.GetMaterialIndex();
            const ShaderPropertySheet* customProperties = node.GetCustomProperties(materialIndex);
            const LightmapIndices lightmaps{node.rendererData.lightmapIndex, node.rendererData.lightmapIndexDynamic};
            // A mask source is chosen only in mode 1, where a fifth target exists to receive it.
            // In the other modes the key keeps kNone, so the mask does not split runs.
            const GBufferShadowMaskSource maskSource =
                frame.shadowMaskMode == 1 ? ChooseGBufferShadowMaskSource(ambient, IsNodeLightmapped(node),
                                                                          frame.probes.lightProbes != nullptr &&
                                                                              frame.probes.lightProbes->HasOcclusion())
                                          : GBufferShadowMaskSource::kNone;
            const int fadeMode = GetNodeLODFadeMode(node.lodFade);
            const bool crossFade = fadeMode == 2 || fadeMode == 3;
            // A mirrored transform reverses the winding of the triangles. The sign is a shader
            // value set once per run, so mirrored and ordinary objects cannot share one.
            const bool mirrored = (node.transformType & kOddNegativeScaleTransform) != 0;
            GBufferDrawKey key;
            key.material = material;
            key.shader = object.shader;
            // Sub-shader 1 with a mirrored transform gives 0x0001 | 0x8000 = 0x8001, and
            // cross-fading on top gives 0x18001. The 0x7FFF mask keeps the index from spilling
            // into the flag bits.
            key.word = uint32_t(subShaderIndex & 0x7FFF) | (mirrored ? 1u << 15 : 0u) | (crossFade ? 1u << 16 : 0u);
            key.lightmaps = lightmaps;
            // The reference is device state and not a per-draw value, so it belongs in the key:
            // objects whose ambient class or layer bit differ must not land in one run.
            key.reference = GetGBufferStencilReference(ambient, IsNodeLightmapped(node), node.layer, frame.layers);
            key.maskSource = maskSource;
            ForwardReflection probes;
            if (reflections == RangeReflections::kPerObject)
                SampleNodeReflection(probes, frame.snapshot, node, object.nodeIndex);
            const SubShader& sub = impl->GetSubShader(subShaderIndex);
            for (int p = 0; p < sub.GetPassCount(); ++p)
            {
                ShaderPass* pass = sub.GetPass(p);
                if (pass->state.lightMode != passType)
                    continue;
                // The pass is set inside the loop, so a sub-shader with two passes of this light
                // mode ends the run at each of them and every object draws its passes in order.
                key.pass = pass;
                // Equal keys whose properties the batcher can merge continue the run; anything
                // else submits it before the state of this object is set.
                const bool stays =
                    key == previousKey &&
                    (reflections != RangeReflections::kPerObject || (reflection.any && probes == reflection.bound)) &&
                    batcher.CanAppend(GetNodeSlotPropertiesHash(node, materialIndex), GetBatchNodeFlags(node),
                                      node.batchKey, customProperties) == 0;
                if (!stays)
                {
                    batcher.Flush();
                    if (reflections == RangeReflections::kPerObject)
                        reflection.Bind(probes, builtins);
                    ApplyLightmaps(frame.lightmaps.Get(), lightmaps, passContext, builtins, false);
                    if (frame.shadowMaskMode == 1)
                        BindShadowMaskTexture(maskSource == GBufferShadowMaskSource::kLightmap, frame.lightmaps.Get(),
                                              node.rendererData.lightmapIndex, passContext, builtins, true);
                    SetCrossFadeKeyword(passContext, crossFade);
                    SetWorldTransformSign(builtins, mirrored);
                    batcher.ApplyShaderPass(passContext, *material, object.shader, *pass, p, GetBatchNodeFlags(node),
                                            false);
                    // The object's bits are joined with the reference the device holds after the
                    // pass was applied, so they add to it instead of replacing it.
                    if (stencil != nullptr)
                        device.SetStencilState(stencil, int(key.reference) | device.GetStencilReference());
                    previousKey = key;
                }
                // Values that vary inside a run are set after the decision to continue or break it
                // and before Add, which takes them along with the draw. Setting them ahead of a
                // flush would mix them with draws still pending.
                lightmapST.Set(node);
                lodFade.Set(uint16_t(node.lodFade & 0xFFFFu), uint8_t(fadeMode));
                SetupObjectSh(sh, frame.probes, proxyRecords, ambient, node, customProperties, probeCell);
                if (proxyRecords != nullptr)
                    proxyVolume.Set(proxyRecords, GetNodeProxyVolumeIndex(node), ambient);
                if (frame.shadowMaskMode == 1)
                    SetupObjectProbeOcclusion(probeOcclusion, frame.probes,
                                              maskSource == GBufferShadowMaskSource::kProbes, ambient, node,
                                              customProperties, occlusionCell);
                batcher.Add(object.nodeIndex, materialIndex);
            }
        }
        // The last run is still pending when the loop ends. It has to go out before the
        // reflection, lightmaps and keywords below are put back, or it would draw with the neutral
        // state.
        batcher.Flush();
        // What follows samples no object's probes.
        if (reflection.any && !(reflection.bound == ForwardReflection()))
            BindNodeReflection(ForwardReflection(), builtins);
        // The lighting passes that follow draw without lightmap keywords.
        ApplyLightmaps(nullptr, LightmapIndices(), passContext, builtins, true);
        // Set as a side effect of the objects' mask source; left on, it would select the
        // shadow-mask variant for draws that follow in this pass context.
        passContext.keywords.Set(kKeywordShadowsShadowmask, false);
    }

    // On the calling thread (the legacy path).
    void DrawObjectsWithPass(DeferredFrame& frame, ShaderPassType passType, DeviceStencilState* stencil,
                             bool dynamicBatching, ShaderPassContext& passContext)
    {
        DrawObjectRange(frame, passType, stencil, dynamicBatching, passContext, GetGfxDevice(), 0,
                        frame.objects.size());
    }

    // One geometry-pass render job: its slice of the sorted objects and its own copy of the
    // pass context (the lightmap keywords it sets stay there).
    struct GBufferRenderJob : GfxDeviceAsyncCommand
    {
        DeferredFrame* frame = nullptr;
        DeviceStencilState* stencil = nullptr;
        bool dynamicBatching = false;
        size_t first = 0;
        size_t end = 0;
        ShaderPassContext context;
    };

    void RunGBufferRenderJob(GfxDeviceAsyncCommand* command, void*)
    {
        GBufferRenderJob& job = *static_cast<GBufferRenderJob*>(command);
        // A job draws through the device its command carries and falls back to the global one when
        // the command has none. The helpers get this device passed in for the same reason.
        GfxDevice& device = command->device != nullptr ? *command->device : GetGfxDevice();
        DrawObjectRange(*job.frame, kPassDeferred, job.stencil, job.dynamicBatching, job.context, device, job.first,
                        job.end,
                        job.frame->deferredReflections ? RangeReflections::kNone : RangeReflections::kPerObject);
        device.SetFrontFaceFlip(false);
    }

    // The geometry pass as render jobs of the device.
    void DrawGBufferInJobs(DeferredFrame& frame, DeviceStencilState* stencil, bool dynamicBatching,
                           ShaderPassContext& passContext, const JobFence& prepared)
    {
        GfxDevice& device = GetGfxDevice();
        // Reading the count while the sort may still be running works because sorting only
        // permutes the objects and the split copies from them; neither changes how many there are.
        const size_t n = frame.objects.size();
        const GBufferJobSlices slices = SliceGBufferJobs(int(n), device.GetRenderJobCount(), kGBufferMinimumJobBatch);
        // Sized once before any address is taken. The command list points at these elements, so
        // growing the vector later would leave those pointers dangling.
        std::vector<GBufferRenderJob> jobs(size_t(slices.jobCount));
        std::vector<GfxDeviceAsyncCommand*> commands;
        for (int j = 0; j < slices.jobCount; ++j)
        {
            GBufferRenderJob& job = jobs[size_t(j)];
            job.frame = &frame;
            job.stencil = stencil;
            job.dynamicBatching = dynamicBatching;
            job.first = size_t(j) * size_t(slices.perJob);
            // With 300 objects and 128 per job the ranges are 0..128, 128..256 and 256..300; the
            // minimum keeps the last one inside the array.
            job.end = std::min(n, job.first + size_t(slices.perJob));
            job.context.CopyFrom(passContext);
            commands.push_back(&job);
        }
        if (slices.jobCount > 0)
            device.ExecuteAsync(slices.jobCount, &RunGBufferRenderJob, commands.data(), nullptr, prepared);
    }

    // Prepares and clears the targets, then issues the geometry jobs. If a target cannot be had,
    // its entry in frame.gbuffer stays null and nothing is drawn; RenderDeferredShading looks for
    // such an entry and sends all objects forward.
    void RenderGBuffer(DeferredFrame& frame, ShaderPassContext& passContext, const JobFence& prepared)
    {
        RenderLoopProfileScope profile(g_GBufferMarker);
        GfxDevice& device = GetGfxDevice();
        device.SetFrontFaceFlip(false);
        Camera& camera = *frame.camera;
        const GraphicsCaps& caps = GetGraphicsCaps();
        // The targets match the camera's target, not the camera's rectangle of the screen.
        const int width = frame.target->GetDataWidth(), height = frame.target->GetDataHeight();
        const GraphicsFormat ldr = caps.GetDefaultFormat(kDefaultFormatLDR);
        const GraphicsFormat linearLdr = GetLinearFormat(ldr);
        // Targets 2 and 3 prefer ten bits per channel. A device that cannot render to that format
        // uses the linear variant of its default low-range format instead.
        const GraphicsFormat normals =
            caps.IsFormatSupported(kFormatRGB10A2_UNorm, kUsageRender) ? kFormatRGB10A2_UNorm : linearLdr;
        const GraphicsFormat formats[kGBufferCount] = {ldr, ldr, normals, normals};
        RenderSurfaceHandle colors[kGBufferCount];
        for (int i = 0; i < kGBufferCount; ++i)
        {
            // In high dynamic range the camera's target is the light buffer.
            frame.gbuffer[i] = i == 3 && frame.hdr
                                   ? frame.target
                                   : GetNamedBuiltinTexture(kBuiltinGBuffer0 + i, 0, formats[i], 0, "Deferred GBuffer",
                                                            width, height, frame.slices);
            if (frame.gbuffer[i] == nullptr)
                return;
            colors[i] = frame.gbuffer[i]->GetColorSurface();
        }
        // The fifth target: the baked shadow masks of the objects (1 where nothing occludes).
        RenderSurfaceHandle allColors[kGBufferCount + 1] = {colors[0], colors[1], colors[2], colors[3]};
        RenderTexture* allTextures[kGBufferCount + 1] = {frame.gbuffer[0], frame.gbuffer[1], frame.gbuffer[2],
                                                         frame.gbuffer[3], nullptr};
        if (frame.shadowMaskMode == 1)
        {
            frame.shadowMask = GetNamedBuiltinTexture(kBuiltinGBuffer4, 0, linearLdr, 0, "Deferred GBuffer", width,
                                                      height, frame.slices);
            if (frame.shadowMask != nullptr)
            {
                // Cleared by itself because it starts at one while the other targets start at
                // zero, and a single clear writes the same colour to all bound targets.
                RenderTexture::SetActive(frame.shadowMask);
                device.Clear(kGfxClearColor, ColorRGBAf(1, 1, 1, 1), 1.0f, 0);
                allColors[kGBufferCount] = frame.shadowMask->GetColorSurface();
                allTextures[kGBufferCount] = frame.shadowMask;
            }
        }
        // If the mask texture could not be made, the geometry pass goes on with the usual four
        // targets.
        const int boundCount = frame.shadowMask != nullptr ? kGBufferCount + 1 : kGBufferCount;
        // With clear flags 4 the camera keeps the depth that is already there, so the clears below
        // leave out depth and stencil.
        const bool keepDepth = camera.GetClearFlags() == 4;
        if (frame.hdr)
        {
            // The camera's own clear gives the target its background; the other targets are
            // cleared to nothing, then all four are bound.
            RenderTexture::SetActive(frame.target, 0, -1, frame.slice);
            camera.Clear();
            RenderTexture::SetActiveSurfaces(kGBufferCount - 1, colors, frame.depth, frame.gbuffer, 0, -1, frame.slice,
                                             0);
            device.Clear(keepDepth ? kGfxClearColor : kGfxClearAll, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
            RenderTexture::SetActiveSurfaces(boundCount, allColors, frame.depth, allTextures, 0, -1, frame.slice, 0);
        }
        else
        {
            // The mask is left out of the targets bound for this clear and joins them only
            // afterwards; bound earlier, it would lose its starting value of one.
            RenderTexture::SetActiveSurfaces(kGBufferCount, colors, frame.depth, frame.gbuffer, 0, -1, frame.slice, 0);
            device.Clear(keepDepth ? kGfxClearColor : kGfxClearAll, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
            if (boundCount > kGBufferCount)
                RenderTexture::SetActiveSurfaces(boundCount, allColors, frame.depth, allTextures, 0, -1, frame.slice,
                                                 0);
        }
        device.SetViewMatrix(frame.context->sort.worldToCamera);
        camera.FireRenderEvent(kCameraEventBeforeGBuffer, passContext);
        // Without the reflections pass the geometry jobs read the per-object probe choice.
        if (CullResults* results = frame.context->cullResults; results != nullptr && results->HasSnapshot())
        {
            CameraRenderSnapshot& snapshot = results->GetOrCreateSnapshot();
            // The wait happens here, before the jobs that read the probe choice are issued. When a
            // reflections pass follows, the geometry does not read the choice and no wait is
            // needed.
            if (!frame.deferredReflections)
                snapshot.perObjectProbes.fence.Complete();
            frame.snapshot = &snapshot;
        }

        // The comparison always passes, so each fragment that passes the depth test replaces the
        // bits inside the write mask with its object's reference, and one that fails keeps them. A
        // pixel therefore ends up with the bits of its visible surface.
        DeviceStencilState* stencil = device.CreateStencilState(MakeStencil(
            true, 0xFF, kDeferredStencilWriteMask, kFuncAlways, kStencilReplace, kStencilKeep, kStencilKeep));
        // Each eye's matrices again after the mono loads of the set-up, for both eyes in one pass.
        camera.LoadSinglePassEyeMatrices(device);
        DrawGBufferInJobs(frame, stencil, GetBuildSettings().enableDynamicBatching, passContext, prepared);
        camera.FireRenderEvent(kCameraEventAfterGBuffer, passContext);
    }

    // A copy of the depth buffer the lights can sample while the target's depth stays bound.
    RenderTexture* CopyDeferredDepth(DeferredFrame& frame, DeferredShadingOutputs& outputs)
    {
        const GfxDeviceRenderer renderer = GetGfxDevice().GetRenderer();
        // A copy is made for the two OpenGL renderers alone. For others the null result tells
        // PrepareDepthForLights to bind the depth surface that is being drawn with.
        if (renderer != kGfxRendererOpenGLES3x && renderer != kGfxRendererOpenGLCore)
            return nullptr;
        RenderLoopProfileScope profile(g_CopyDepthMarker);
        RenderTexture* depth =
            GetNamedBuiltinTexture(kBuiltinResolvedDepth, frame.target->GetRenderTextureDesc().depthFormat,
                                   kFormatDepthAuto, 4, "Deferred Depth", -1, -1, frame.slices);
        if (depth == nullptr)
            return nullptr;
        GetGfxDevice().ResolveDepthIntoTexture(depth->GetColorSurface(), depth->GetDepthSurface());
        // Replaces the texture the entry function put here, and the flag below records that the
        // depth now lives in a texture of its own.
        outputs.depthTexture = depth;
        outputs.depthTextureIsSeparate = true;
        return depth;
    }

    void DrawLightQuad(GfxDevice& device, Camera& camera, uint32_t channels, const Rectf& rect)
    {
        DrawFullScreenLightQuad(device, camera, channels, rect);
    }

    // The built-in meshes local lights are drawn with, by name; looked up again once the
    // object they named is gone.
    enum LightVolumeMesh
    {
        kLightVolumeIcosphere,
        kLightVolumeIcosahedron,
        kLightVolumePyramid,
        // The reflection probes' boxes.
        kLightVolumeCube,
        kLightVolumeCount
    };
    int32_t g_LightVolumeMeshes[kLightVolumeCount] = {};

    Mesh* LightVolumeMeshOf(LightVolumeMesh which)
    {
        // Goes through the instance ID so that a destroyed mesh shows up as null instead of a
        // stale pointer. Before the first LoadLightVolumeMeshes the IDs are 0, and callers have to
        // expect null.
        Object* object = Object::IDToPointer(g_LightVolumeMeshes[which]);
        return object != nullptr && object->IsDerivedFrom<Mesh>() ? static_cast<Mesh*>(object) : nullptr;
    }

    void LoadLightVolumeMeshes()
    {
        static const char* const kNames[kLightVolumeCount] = {"icosphere.fbx", "icosahedron.fbx", "pyramid.fbx",
                                                              "Cube.fbx"};
        BuiltinResourceManager& resources = GetBuiltinResourceManager();
        for (int i = 0; i < kLightVolumeCount; ++i)
        {
            if (LightVolumeMeshOf(LightVolumeMesh(i)) != nullptr)
                continue;
            // Access is widened just for this lookup and then put back to what it was, so other
            // users of the resource manager keep their setting.
            const bool allowAll = resources.GetAllowAll();
            resources.SetAllowAll(true);
            Object* mesh = resources.GetResource(TypeOf<Mesh>(), kNames[i]);
            resources.SetAllowAll(allowAll);
            // A failed lookup stores 0, so the next call tries that mesh again.
            g_LightVolumeMeshes[i] = mesh != nullptr ? mesh->GetInstanceID() : 0;
        }
    }

    struct LightStates
    {
        DeviceStencilState* stencilOff = nullptr;
        DeviceRasterState* cullOff = nullptr;
        DeviceRasterState* cullBack = nullptr;
        DeviceRasterState* cullFront = nullptr;
        DeviceDepthState* lessEqual = nullptr;
        DeviceDepthState* greater = nullptr;
    };

    LightStates MakeLightStates(GfxDevice& device)
    {
        LightStates states;
        states.stencilOff = device.CreateStencilState(MakeStencil(false, 0xFF, 0xFF, kFuncAlways, 0, 0, 0));
        GfxRasterState raster;
        raster.cullMode = kCullOff;
        states.cullOff = device.CreateRasterState(raster);
        raster.cullMode = kCullBack;
        states.cullBack = device.CreateRasterState(raster);
        raster.cullMode = kCullFront;
        states.cullFront = device.CreateRasterState(raster);
        GfxDepthState depth;
        // Both depth states leave the depth buffer unwritten, because later lights and the forward
        // objects still need the scene's depth.
        depth.depthWrite = 0;
        depth.depthFunc = kFuncLEqual;
        states.lessEqual = device.CreateDepthState(depth);
        // Used together with front-face culling: a back face passes where the scene lies in front
        // of it, which still works with the camera inside the volume, where front faces would be
        // cut by the near plane.
        depth.depthFunc = kFuncGreater;
        states.greater = device.CreateDepthState(depth);
        return states;
    }

    // How the lights are drawn: the material and pass, and whether the blend comes from the
    // material's "_SrcBlend" / "_DstBlend" (deferred shading) or from the pass (the legacy path).
    struct LightDrawing
    {
        Material* material = nullptr;
        int pass = 0;
        bool blendFromMaterial = true;
        bool hdr = false;
        RenderTexture* lightBuffer = nullptr;
        // The light pre-pass: its own events, and its quads keep the device's culling.
        bool prePass = false;
    };

    // "_LightTexture0": the light's cookie, else the scene's spot cookie for spot lights, else
    // white (the material keeps what the previous light set: a spot light after a cookie
    // light would take that light's cookie as its cone). "_LightTextureB0": the attenuation
    // lookup.
    void SetDeferredLightCookie(const SharedLightData& light, Material& material)
    {
        // The fallbacks apply in order. A point or directional light without a cookie goes
        // straight to white, while a spot light first tries the render settings' spot cookie.
        static const FastPropertyName s_LightTexture0("_LightTexture0");
        Texture* cookie = light.m_Cookie.Dereference();
        if (cookie == nullptr && light.m_Type == kLightSpot)
            if (RenderSettings* settings = GetRenderSettingsPtr())
                cookie = settings->GetSpotCookie();
        if (cookie == nullptr)
            cookie = GetWhiteTexture();
        material.SetTexture(s_LightTexture0, cookie != nullptr ? cookie->GetInstanceID() : 0);
        if (Texture* attenuation = GetAttenuationTexture())
            material.SetTexture(FastPropertyName("_LightTextureB0"), attenuation->GetInstanceID());
    }

    // The marking pass: the stencil-write material's pass with colour writes off, no culling,
    // the depth test and bit 0x10 inverted where the volume's surface fails it. Returns the
    // pass's vertex channels (-1: not applied).
    int SetupLightVolumeStencilPass(GfxDevice& device, ShaderPassContext& passContext, const LightStates& states,
                                    uint32_t layerBits, uint32_t baseBits)
    {
        Material* material = Material::GetStencilWriteMaterial();
        if (material == nullptr)
            return -1;
        const int channels = material->SetPass(0, passContext);
        // These states come after SetPass so that they replace the ones the material's pass brings
        // along.
        device.SetRasterState(states.cullOff);
        device.SetDepthState(states.lessEqual);
        DeferredLightDraw draw;
        draw.baseBits = baseBits;
        draw.marking = true;
        // Only the marking half of the result is used here. It is filled whatever draw.marking
        // says; RenderDeferredLight asks for the light half separately.
        const DeferredStencilTest test = ChooseDeferredLightStencil(draw, layerBits).marking;
        device.SetStencilState(device.CreateStencilState(MakeStencilFromTest(test)), int(test.reference));
        // A pass that could not be applied passes its -1 through, the same value as for a missing
        // material, so the caller has one failure case to test.
        return channels;
    }

    // A local light's volume (a sphere of its range, the pyramid around its cone) in world
    // space, or its screen rectangle as a quad with the orthographic matrix loaded.
    void DrawLightVolume(GfxDevice& device, Camera& camera, const VisibleLight& visible, bool asQuad, uint32_t channels)
    {
        const SharedLightData& light = *visible.light;
        const bool singlePass = device.GetSinglePassStereo() != 0 && camera.GetSinglePassEyes() != nullptr;
        if (asQuad)
        {
            // Both eyes in one pass: each eye's quad over that eye's rectangle of the light.
            const Rectf full(0, 0, 1, 1);
            const bool local = light.m_Type != kLightDirectional;
            // A local light uses its screen rectangle, and a directional one the whole view. The
            // second eye has a rectangle of its own only if the light was culled in stereo;
            // otherwise the full view stands in for it.
            const Rectf rects[2] = {local ? visible.screenRects[0] : full,
                                    local && visible.stereo ? visible.screenRects[1] : full};
            // A local light without stereo rectangles has a single mono one, which fits neither
            // eye's frustum, so both eyes get a full quad. It costs more pixels but cannot cut the
            // light off.
            if (singlePass && local && !visible.stereo)
                DrawLightQuad(device, camera, channels, full);
            else if (singlePass)
                DrawLightQuadPerEye(device, camera, channels, rects);
            else
                DrawLightQuad(device, camera, channels, rects[0]);
            return;
        }
        // The volume in each eye through that eye's matrices (a mono load went to both).
        camera.LoadSinglePassEyeMatrices(device);
        Matrix4x4f model;
        Mesh* mesh = nullptr;
        if (light.m_Type == kLightPoint)
        {
            const Vector3f position = light.GetWorldPosition();
            model.SetTranslate(position);
            model.Get(0, 0) = model.Get(1, 1) = model.Get(2, 2) = light.m_Range;
            // A light whose rectangle is more than a quarter of the view high gets the icosphere,
            // a smaller one the icosahedron. For stereo the first eye's rectangle decides.
            mesh = LightVolumeMeshOf(visible.screenRects[0].height > 0.25f ? kLightVolumeIcosphere
                                                                           : kLightVolumeIcosahedron);
        }
        else
        {
            // The range divided by the cotangent of half the cone angle is the cone's half width
            // at its far end: a cotangent of 1 with range 10 gives 10. The lower limit keeps a
            // cotangent of 0 from dividing by zero.
            const float side = light.m_Range / std::max(light.m_CotanHalfSpotAngle, 1e-5f);
            Matrix4x4f scale;
            scale.SetScale(Vector3f(side, side, light.m_Range));
            model = light.m_LightToWorld * scale;
            mesh = LightVolumeMeshOf(kLightVolumePyramid);
        }
        // A mesh that could not be loaded leaves the light undrawn.
        if (mesh != nullptr)
            DrawUtil::DrawMesh(channels, *mesh, -1, model, kNonUniformScaleTransform);
    }

    // A light's shadow while it draws: the texture its pass samples (the map, or a
    // directional light's screen-space mask), and whether it was rendered for this light now.
    struct DeferredLightShadow
    {
        RenderTexture* texture = nullptr;
        bool rendered = false;
        // Shadow work bound other targets (the map, the mask): the light buffer must come back.
        bool changedTargets = false;
        PersistentShadowMapEntry values;
        // A stereo eye's own screen-space mask, given back once the light drew: the camera's
        // cache keeps the map, from which the next eye collects its own.
        RenderTexture* eyeMask = nullptr;
    };

    bool DeferredTierUsesCascades()
    {
        const GraphicsSettings* settings = GetGraphicsSettingsPtr();
        return settings != nullptr && settings->GetTierSettings(GetGraphicsCaps().activeTier).useCascadedShadowMaps;
    }

    void SetDeferredShadowMapProperty(ShaderPassContext& passContext, RenderTexture* texture)
    {
        static const FastPropertyName s_ShadowMapTexture("_ShadowMapTexture");
        passContext.properties.SetTextureByID(s_ShadowMapTexture,
                                              texture != nullptr ? int32_t(texture->GetTextureID().m_ID) : 0,
                                              texture != nullptr ? texture->GetDimension() : kTexDim2D, 0);
    }

    // Renders the light's map (or takes the camera's cached one), collects a directional
    // map into the screen-space mask, and sets the shadow keywords and values. False when
    // the light draws unshadowed (its shadow keywords are then clear).
    bool SetupDeferredLightShadow(DeferredFrame& frame, const DeferredLightEntry& entry, const LightStates& states,
                                  ShaderPassContext& passContext, DeferredLightShadow& out)
    {
        const VisibleLight& visible = *entry.light;
        const SharedLightData& light = *visible.light;
        const QualitySettings* quality = GetQualitySettingsPtr();
        const int qualityShadows =
            quality != nullptr && quality->GetLevelCount() > 0 ? quality->GetCurrent().shadows : 0;
        int shadowType = light.m_Shadows.m_Type;
        const BuildSettings* build = GetBuildSettingsOrNull();
        // Only directional lights keep their shadows when the build has none for local lights.
        if (light.m_Type != kLightDirectional && build != nullptr && !build->hasLocalLightShadows)
            shadowType = kShadowNone;
        // No keyword has been touched up to here, so this exit relies on RenderDeferredLight
        // having cleared the light keywords. The failures further down have to clear them again.
        if (qualityShadows == 0 || shadowType == kShadowNone || (entry.job == nullptr && entry.cached == nullptr))
            return false;
        // Hard shadows only at this quality level.
        if (qualityShadows == 1)
            shadowType = kShadowHard;
        const int splitSpheres = GetShadowProjectionSetting() == kShadowProjectionStableFit ? 1 : 0;
        passContext.SetLightKeywords(light.m_Type, shadowType, splitSpheres, false, 1);
        GfxDevice& device = GetGfxDevice();
        Camera& camera = *frame.camera;
        device.SetViewMatrix(frame.context->sort.worldToCamera);
        // The previous light left its stencil test on the device, and neither the map nor the
        // screen-space mask may be drawn through it. The view matrix above is set again for the
        // same reason.
        device.SetStencilState(states.stencilOff, 0);

        RenderTexture* texture = nullptr;
        if (entry.cached != nullptr)
        {
            // A copy, so changes made to out.values below do not reach the camera's cache entry.
            out.values = *entry.cached;
            texture = RenderTextureFromInstanceID(out.values.shadowMap);
        }
        else
        {
            texture = RenderShadowMap(*entry.job, passContext, 0);
            out.rendered = true;
            out.changedTargets = true;
            const ShadowMapJobHeader& job = *entry.job;
            // The job's results are copied out because they may move into the camera's cache,
            // which lasts longer than the job. Four cascades have four matrices and spheres but
            // five split distances, since the distances are the borders between them.
            out.values.shadowMap = texture != nullptr ? texture->GetInstanceID() : 0;
            std::copy(job.worldToShadow, job.worldToShadow + 4, out.values.worldToShadow);
            std::copy(job.splitDistances, job.splitDistances + 5, out.values.splitDistances);
            std::copy(job.splitSpheres, job.splitSpheres + 4, out.values.splitSpheres);
            out.values.cascadeCount = job.cascadeCount;
        }
        if (texture == nullptr)
        {
            // The shadow keywords were set before the map was known to exist, so they are taken
            // back here; otherwise the light would sample a map that is not there.
            passContext.ClearLightKeywords();
            return false;
        }
        BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
        // The first component is the light left in full shadow: a strength of 0.8 gives 0.2.
        // RenderDeferredLight writes the whole vector again, with the distance fade, before the
        // light itself draws.
        builtins.SetVectorParam(kShaderVecLightShadowData, Vector4f(1.0f - light.m_Shadows.m_Strength, 0, 0, 0));
        builtins.SetMatrixParam(kShaderMatWorldToShadow, out.values.worldToShadow[0]);
        if (light.m_Type == kLightPoint)
        {
            const Vector3f position = light.GetWorldPosition();
            const float range = light.m_Range;
            builtins.SetVectorParam(kShaderVecLightPositionRange,
                                    Vector4f(position.x, position.y, position.z, 1.0f / range));
            // The planes of the point light's shadow projection. A range of 10 with a near setting
            // of 0.2 gives f = 10.1 and n = max(0.1, 0.2) = 0.2, so the two depth terms are 10.1 /
            // -9.9, about -1.02, and 2.02 / -9.9, about -0.204. They must match the projection the
            // map was drawn with.
            const float f = range * 1.01f;
            const float n = std::max(std::min(range * 0.01f, 0.1f), light.m_Shadows.m_NearPlane);
            builtins.SetVectorParam(kShaderVecLightProjectionParams,
                                    Vector4f(f / (n - f), f * n / (n - f), light.m_Shadows.m_Bias, 0.97f));
        }
        else if (light.m_Type == kLightDirectional)
        {
            SetShadowCascadeConstants(out.values.worldToShadow, out.values.cascadeCount, out.values.splitDistances,
                                      out.values.splitSpheres, passContext);
            const bool stereo = camera.IsRenderingStereoEyes();
            // A cached entry may already hold a collected mask. It is sampled as it is, and only
            // the keywords change to say so.
            if (out.values.screenSpaceMask)
                passContext.SetLightKeywords(light.m_Type, shadowType, splitSpheres, true, 1);
            else if (stereo || out.rendered)
            {
                out.changedTargets = true;
                RenderTexture* mask = BuildScreenSpaceShadowTexture(&camera, texture, visible, passContext);
                // Outside stereo the collection gave the map back to the pool.
                if (!stereo)
                    out.values.shadowMap = 0;
                if (mask == nullptr)
                {
                    // A map taken from the camera's cache stays the cache's.
                    if (stereo && out.rendered)
                        ReleaseTemporaryTexture(texture);
                    // Clearing the flag keeps FinishDeferredLightShadow from releasing or caching
                    // a map that is no longer held here.
                    out.rendered = false;
                    passContext.ClearLightKeywords();
                    return false;
                }
                texture = mask;
                if (stereo)
                    out.eyeMask = mask;
                else
                {
                    // From here on the mask stands in for the map. The flag travels with the
                    // values into the cache, so a later light setup recognises the entry as a mask
                    // and does not collect it again.
                    out.values.shadowMap = mask->GetInstanceID();
                    out.values.screenSpaceMask = true;
                }
            }
        }
        // Half a texel in each direction: a map 1024 wide gives about 0.00049. The four
        // combinations of sign shift the samples to the corners of a texel, and the lower limit of
        // 1 guards against dividing by zero.
        const float x = 0.5f / float(std::max(1, texture->GetDataWidth()));
        const float y = 0.5f / float(std::max(1, texture->GetDataHeight()));
        const Vector4f offsets[4] = {Vector4f(-x, -y, 0, 0), Vector4f(x, -y, 0, 0), Vector4f(-x, y, 0, 0),
                                     Vector4f(x, y, 0, 0)};
        // Relies on the four offset parameters following each other in the enumeration.
        for (int i = 0; i < 4; ++i)
            builtins.SetVectorParam(BuiltinShaderVectorParam(kShaderVecShadowOffsets0 + i), offsets[i]);
        SetDeferredShadowMapProperty(passContext, texture);
        out.texture = texture;
        return true;
    }

    // After the light drew: a map rendered for it goes back to the pool, or into the
    // camera's cache when forward-drawn receivers will sample it.
    void FinishDeferredLightShadow(DeferredFrame& frame, const VisibleLight& visible, DeferredLightShadow& shadow)
    {
        // Tested before the rendered flag, because an eye's mask can also come from a cached map.
        // That map stays in the cache, yet the mask still has to go back.
        if (shadow.eyeMask != nullptr)
            ReleaseTemporaryTexture(shadow.eyeMask);
        if (!shadow.rendered || shadow.texture == nullptr)
            return;
        Camera& camera = *frame.camera;
        const bool directional = visible.light->m_Type == kLightDirectional;
        // In stereo the map is always kept, as the other eye needs it. Otherwise it goes back at
        // once when no forward object receives shadows, or when the light is directional and the
        // tier has no cascades.
        const bool release = !camera.IsRenderingStereoEyes() &&
                             ((directional && !DeferredTierUsesCascades()) || !frame.boundsTouchedByForward);
        // When the cache refuses the entry, the map still belongs to this code and returns to the
        // pool by ID. An ID of 0 means that there is nothing to return.
        if (release)
            ReleaseTemporaryTexture(shadow.texture);
        else if (!camera.GetShadowCache().Insert(visible.light->m_OwnerInstanceID, shadow.values) &&
                 shadow.values.shadowMap != 0)
            ReleaseTemporaryTextureByID(shadow.values.shadowMap);
    }

    // Draws one light in a fixed order: the shadow first, since it may switch targets, then
    // keywords and shader values, then the optional marking pass, then the light, and last the
    // release of the shadow the light sampled. The helpers talk to each other through the shared
    // pass context and device state.
    void RenderDeferredLight(DeferredFrame& frame, const DeferredLightEntry& entry, const LightDrawing& drawing,
                             const LightStates& states, ShaderPassContext& passContext)
    {
        RenderLoopProfileScope profile(drawing.prePass ? g_PrePassLightMarker : g_LightMarker);
        const VisibleLight& visible = *entry.light;
        SharedLightData& light = *visible.light;
        GfxDevice& device = GetGfxDevice();
        Camera& camera = *frame.camera;
        const int mode = VisibleLightMode(visible);
        DeferredLightDraw draw =
            ChooseDeferredLightDraw(light.m_Type, mode, visible.intersectsNear, visible.intersectsFar);
        passContext.ClearLightKeywords();
        DeferredLightShadow shadow;
        // The result is not needed: a light whose shadow fails still draws, with its shadow
        // keywords clear.
        SetupDeferredLightShadow(frame, entry, states, passContext, shadow);
        if (shadow.changedTargets)
        {
            // The map was drawn into its own target: the light buffer comes back with the
            // scene's depth and stencil.
            RenderTexture* buffer = drawing.lightBuffer;
            RenderSurfaceHandle color = buffer->GetColorSurface();
            RenderTexture::SetActiveSurfaces(1, &color, frame.depth, &buffer, 0, -1, frame.slice, 0);
        }
        SetLightKeywords(light, passContext);
        // Every light's occlusion-mask channel and mixing keywords; a shadow-mask light reads
        // its baked occlusion from the shadow-mask target, when the geometry buffer has one.
        const QualitySettings* quality = GetQualitySettingsPtr();
        // Missing quality settings or an empty level list count as shadowmaskMode 0.
        const bool shadowMixing =
            quality == nullptr || quality->GetLevelCount() == 0 || quality->GetCurrent().shadowmaskMode == 0;
        SetupLightOcclusionMask(shadowMixing, light, passContext, GetGfxDevice().GetBuiltinParamValues());
        // Both conditions are needed: the light must use a shadow mask, and the geometry pass must
        // have produced the target the mask is read from.
        const bool masked = frame.shadowMask != nullptr && IsLightMixedWithShadowMask(light);
        passContext.keywords.Set(kKeywordShadowsShadowmask, masked);
        // Realtime lights fade their shadows out towards the shadow distance.
        const Vector4f& fade = frame.shadowFade;
        const float keep = 1.0f - light.m_Shadows.m_Strength;
        GetGfxDevice().GetBuiltinParamValues().SetVectorParam(
            kShaderVecLightShadowData, mode == kDeferredLightRealtime ? Vector4f(keep, fade.y, fade.z, fade.w)
                                                                      : Vector4f(keep, fade.y, 0.0f, 0.0f));

        ShaderPropertySheet& sheet = passContext.properties;
        static const FastPropertyName s_LightAsQuad("_LightAsQuad");
        static const FastPropertyName s_LightPos("_LightPos");
        static const FastPropertyName s_LightDir("_LightDir");
        static const FastPropertyName s_LightColor("_LightColor");
        static const FastPropertyName s_SrcBlend("_SrcBlend");
        static const FastPropertyName s_DstBlend("_DstBlend");
        sheet.SetFloat(s_LightAsQuad, draw.asQuad ? 1.0f : 0.0f);
        // Replaces, for this light, the frame-wide value from SetLightmapFade. A realtime light
        // gets zeros in the last two components, and the other modes get the full fade.
        GetGfxDevice().GetBuiltinParamValues().SetVectorParam(
            kShaderVecLightmapFade, mode == kDeferredLightRealtime ? Vector4f(fade.x, fade.y, 0.0f, 0.0f) : fade);
        Matrix4x4f worldToLight;
        // A light type without such a matrix returns false, and the built-in parameter is left
        // alone.
        if (ComputeDeferredWorldToLight(light.m_Type, light.m_WorldToLight, light.m_CookieSize,
                                        light.m_CotanHalfSpotAngle, light.m_Range, worldToLight))
            device.GetBuiltinParamValues().SetMatrixParam(kShaderMatWorldToLight, worldToLight);
        const Vector3f position = light.GetWorldPosition();
        // The w component holds one over the squared range, 0.01 for a range of 10. The lower
        // limit prevents a division by zero for a range of 0.
        const float range = std::max(light.m_Range, 1e-5f);
        sheet.SetVector(s_LightPos, Vector4f(position.x, position.y, position.z, 1.0f / (range * range)));
        const Vector3f direction = light.GetWorldForward();
        sheet.SetVector(s_LightDir, Vector4f(direction.x, direction.y, direction.z, 0.0f));
        const ColorRGBAf& color = light.m_ShaderRecord.color;
        sheet.SetVector(s_LightColor, Vector4f(color.r, color.g, color.b, color.a));
        Material& material = *drawing.material;
        SetDeferredLightCookie(light, material);
        if (drawing.blendFromMaterial)
        {
            // The material is shared with other lights and keeps its last values, so the factors
            // are written for each light. CombineReflectionsIntoLightBuffer uses the same pairs,
            // because both write into the same buffer.
            material.SetFloat(s_SrcBlend, drawing.hdr ? 1.0f : 2.0f);
            material.SetFloat(s_DstBlend, drawing.hdr ? 1.0f : 0.0f);
        }

        // The stencil bits of the layers this light must leave dark. They are 0 for a light that
        // reaches all layers.
        const uint32_t layerBits = GetLightStencilExcludeBits(visible.cullingMask, frame.layers);
        // Keeps the matrices that the orthographic load for quads replaces and restores them when
        // the light is done, so the next light's volume sees the camera's view again.
        ScopedDeviceMatrices matrices(device);
        // While the device is in user backface mode, culling could remove the quad. The override
        // is lifted after the draw, since it would also affect everything that follows.
        const bool userBackface = draw.asQuad && !drawing.prePass && device.GetUserBackfaceMode();
        if (userBackface)
            device.SetForceCullMode(kCullOff);
        if (draw.asQuad)
            LoadFullScreenOrthoMatrix(device, 0.0f, camera.GetFar());
        // The light covers the camera's view, not a cube face, whatever the render is for.
        const bool cubeFace = passContext.keywords.IsEnabled(kKeywordStereoCubemapRenderOn);
        passContext.keywords.Disable(kKeywordStereoCubemapRenderOn);
        if (draw.marking)
        {
            // Bit 0x10 ends up set exactly where the scene lies inside the volume.
            const int markPass = SetupLightVolumeStencilPass(device, passContext, states, layerBits, draw.baseBits);
            if (markPass != -1)
                DrawLightVolume(device, camera, visible, draw.asQuad, uint32_t(markPass));
            else
                // Without the marking the light's test must not ask for the marking bit.
                draw.marking = false;
        }
        const uint32_t channels = uint32_t(material.SetPass(drawing.pass, passContext));
        // Chosen after the marking attempt because a failed attempt resets draw.marking, and the
        // test has to match what really happened to the stencil.
        const DeferredStencilTest test = ChooseDeferredLightStencil(draw, layerBits).light;
        device.SetStencilState(device.CreateStencilState(MakeStencilFromTest(test)), int(test.reference));
        // The three settings belong together: with the near plane inside the volume, the back
        // faces are drawn and pass where the scene is nearer than they are. Otherwise the front
        // faces are drawn with the ordinary test.
        device.SetRasterState(draw.cullFront ? states.cullFront : states.cullBack);
        device.SetDepthState(draw.cullFront ? states.greater : states.lessEqual);
        DrawLightVolume(device, camera, visible, draw.asQuad, channels);
        if (userBackface)
            device.SetForceCullMode(kCullUnknown);
        passContext.keywords.Set(kKeywordStereoCubemapRenderOn, cubeFace);
        // Comes last because the light's draw samples the texture that this may hand back to the
        // pool.
        FinishDeferredLightShadow(frame, visible, shadow);
    }

    // Draws the listed lights, the main light last, into the light buffer. Without a buffer no
    // light draws, but both lighting events still fire and the device state is restored, so
    // command buffers attached to the events run either way.
    void RenderDeferredLighting(DeferredFrame& frame, const DeferredLightList& list, const LightDrawing& drawing,
                                RenderTexture* normals, ShaderPassContext& passContext)
    {
        // The pre-pass's caller has opened its own lighting event around the light buffer.
        std::optional<RenderLoopProfileScope> profile;
        if (!drawing.prePass)
            profile.emplace(g_LightingMarker);
        GfxDevice& device = GetGfxDevice();
        Camera& camera = *frame.camera;
        SetSheetTexture(passContext, "_CameraNormalsTexture", normals);
        SetSheetTexture(passContext, "_LastCameraNormalsTexture", normals);
        // Lights are filled quads and volumes, and wireframe would light nothing but their edges.
        // The old setting comes back at the end.
        const bool wireframe = device.GetWireframe();
        device.SetWireframe(false);
        device.SetFrontFaceFlip(false);
        LoadLightVolumeMeshes();
        const LightStates states = MakeLightStates(device);
        DeviceStencilState* stencilOff = states.stencilOff;
        ScopedDeviceMatrices matrices(device);
        // Quads give their corners directly in view coordinates, so a world matrix left by the
        // geometry pass would displace them.
        device.SetWorldMatrix(Matrix4x4f());
        camera.FireRenderEvent(kCameraEventBeforeLighting, passContext);
        if (drawing.lightBuffer != nullptr)
        {
            // The light buffer with the scene's depth and stencil.
            RenderTexture* buffer = drawing.lightBuffer;
            RenderSurfaceHandle color = buffer->GetColorSurface();
            RenderTexture::SetActiveSurfaces(1, &color, frame.depth, &buffer, 0, -1, frame.slice, 0);
            for (int i = 0; i < list.count; ++i)
                RenderDeferredLight(frame, list.entries[i], drawing, states, passContext);
            if (list.hasMain)
                RenderDeferredLight(frame, list.main, drawing, states, passContext);
        }
        // The last light leaves its own keywords and stencil test behind. Both are cleared before
        // the after-lighting event, so attached commands do not inherit them.
        passContext.ClearLightKeywords();
        device.SetStencilState(stencilOff, 0);
        camera.FireRenderEvent(kCameraEventAfterLighting, passContext);
        device.SetWireframe(wireframe);
    }

    // Turns the low-range light buffer into the camera's target with pass 1 of the shading
    // material. High-range rendering skips this, since its lights were added into the target
    // directly.
    void RenderDeferredFinalPass(DeferredFrame& frame, Material& material, ShaderPassContext& passContext)
    {
        RenderLoopProfileScope profile(g_FinalPassMarker);
        GfxDevice& device = GetGfxDevice();
        // A flip left on by the passes before would cull the decoding quad's only face.
        device.SetFrontFaceFlip(false);
        Camera& camera = *frame.camera;
        BindDeferredTarget(frame);
        const bool wireframe = device.GetWireframe();
        device.SetWireframe(false);
        static const FastPropertyName s_StencilNonBackground("_StencilNonBackground");
        // Gives the shader the stencil bit that marks pixels covered by geometry.
        passContext.properties.SetFloat(s_StencilNonBackground, float(kDeferredStencilNonBackground));
        // Colour only: the geometry pass's depth and stencil are still to be used (the stencil
        // by this pass, the depth by the forward and transparent objects).
        camera.Clear(true);
        SetSheetTexture(passContext, "_LightBuffer", frame.gbuffer[3]);
        camera.FireRenderEvent(kCameraEventBeforeFinalPass, passContext);
        if (frame.slices > 1)
        {
            // Both eyes' slices in one instanced pass: each eye's quad decodes its own slice.
            ScopedDeviceMatrices matrices(device);
            LoadFullScreenOrthoMatrix(device, 0.0f, camera.GetFar());
            // DrawLightQuad ends up in DrawLightQuadPerEye, which draws this one full rectangle
            // twice, each time with a single eye active.
            const int channels = material.SetPass(1, passContext);
            if (channels != -1)
                DrawLightQuad(device, camera, uint32_t(channels), Rectf(0, 0, 1, 1));
            camera.LoadSinglePassEyeMatrices(device);
            camera.FireRenderEvent(kCameraEventAfterFinalPass, passContext);
            device.SetWireframe(wireframe);
            return;
        }
        // The light buffer is the target's size, both eyes side by side in one pass: one blit
        // over the whole target puts each eye's light on its own half.
        const int singlePass = device.GetSinglePassStereo();
        if (singlePass == 1)
            device.SetSinglePassStereo(0);
        ImageFilters::BlitWithMaterial(passContext, nullptr, frame.target, 0, &material, 1, 0, -1, Vector2f(1, 1),
                                       Vector2f(0, 0));
        if (singlePass == 1)
        {
            // The blit ran with single-pass stereo off and its own matrices, so the mode and both
            // eyes' matrices are set again before the event fires.
            device.SetSinglePassStereo(singlePass);
            camera.LoadSinglePassEyeMatrices(device);
        }
        camera.FireRenderEvent(kCameraEventAfterFinalPass, passContext);
        device.SetWireframe(wireframe);
    }

    void RenderForwardObjectsIntoGBufferDepth(DeferredFrame& frame, const dynamic_array<RenderObjectData>& forwardList,
                                              RenderTexture* colourTexture, bool depthRequested)
    {
        if (forwardList.empty())
            return;
        dynamic_array<RenderObjectData> casters(kMemTempJobAlloc);
        RenderNodeQueue& queue = *frame.context->nodeQueue;
        for (const RenderObjectData& object : forwardList)
        {
            const RenderNode& node = queue.GetNode(object.nodeIndex);
            const bool receives = (node.rendererData.flags & kReceiveShadowsBit) != 0;
            const int sub = object.shader != nullptr ? object.shader->GetActiveSubShaderIndex() : -1;
            // When the camera asked for a depth texture every forward object belongs in it.
            // Otherwise the depth only serves the main light's shadow, so just the receivers with
            // a shadow caster pass are drawn.
            if (depthRequested ||
                (receives && object.shader != nullptr && object.shader->GetShadowCasterPass(sub, nullptr) != nullptr))
                casters.push_back(object);
        }
        if (casters.empty())
            return;
        RenderSurfaceHandle color = colourTexture->GetColorSurface();
        RenderTexture::SetActiveSurfaces(1, &color, frame.depth, &colourTexture, 0, -1, frame.slice, 0);
        RenderDepthPassForList(*frame.context, casters);
    }

    ProfilerMarker g_ReflectionsMarker(kProfilerCategoryRender, "RenderDeferred.Reflections");
    ProfilerMarker g_DefaultReflectionMarker(kProfilerCategoryRender, "RenderDeferred.DefaultReflection");
    ProfilerMarker g_ReflectionQuadMarker(kProfilerCategoryRender, "RenderDeferred.ReflProbeQuad");
    ProfilerMarker g_ReflectionsToLightMarker(kProfilerCategoryRender, "RenderDeferred.ReflectionsToEmissive");

    Material* g_DeferredReflectionsMaterial = nullptr;

    // Built-in shader setting 1, when its mode is on.
    Material* GetDeferredReflectionsMaterial()
    {
        GraphicsSettings* settings = GetGraphicsSettingsPtr();
        if (settings == nullptr)
            return nullptr;
        BuiltinShaderSettings& builtin = settings->GetBuiltinShaderSettings(kBuiltinShaderDeferredReflections);
        // Mode 0 gives null even if a material was created earlier, and null is how callers learn
        // that there is no reflections pass.
        if (builtin.m_Mode == 0)
            return nullptr;
        builtin.GetMaterial(g_DeferredReflectionsMaterial, 1);
        return g_DeferredReflectionsMaterial;
    }

    // kolvi_SpecCube0 with its decode values, box and probe position for the next pass.
    void BindDeferredProbe(BuiltinShaderParamValues& builtins, int32_t textureID, const Vector4f& decode,
                           const Vector4f& boxMax, const Vector4f& boxMin, const Vector4f& probePosition,
                           float blendDistance)
    {
        PPtr<Texture> reference(textureID);
        Texture* texture = textureID != 0 ? static_cast<Texture*>(reference) : nullptr;
        // A probe without a texture samples the generated black cube and so adds nothing. Leaving
        // the slot alone would show the previous probe's cube instead.
        if (texture == nullptr)
            texture = FindGeneratedTexture("KolviBlackCube");
        BuiltinTextureValue& slot = builtins.GetWritableTexParam(kShaderTexSpecCube0);
        slot.textureID = texture != nullptr ? texture->GetTextureID() : TextureID();
        slot.samplingWords[0] = kTexDimCUBE;
        builtins.SetVectorParam(kShaderVecSpecCube0HDR, decode);
        // The box corners and the probe position occupy the three vectors that follow the decode
        // values, so this depends on the order of the enumeration. The blend distance travels in
        // the last component of the second cube's position vector.
        builtins.SetVectorParam(BuiltinShaderVectorParam(kShaderVecSpecCube0HDR + 1), boxMax);
        builtins.SetVectorParam(BuiltinShaderVectorParam(kShaderVecSpecCube0HDR + 2), boxMin);
        builtins.SetVectorParam(BuiltinShaderVectorParam(kShaderVecSpecCube0HDR + 3), probePosition);
        builtins.SetVectorParam(BuiltinShaderVectorParam(kShaderVecSpecCube1HDR + 3), Vector4f(0, 0, 0, blendDistance));
        // The texture slot was written through a direct reference, so the parameter block has to
        // be told that its contents changed.
        builtins.SetDirty();
    }

    // Every visible reflection probe and the scene's default reflection, gathered into the
    // "Deferred Reflections" texture over the non-background pixels; null when none can be made.
    RenderTexture* RenderDeferredReflections(DeferredFrame& frame, Material& material, ShaderPassContext& passContext)
    {
        RenderLoopProfileScope profile(g_ReflectionsMarker);
        GfxDevice& device = GetGfxDevice();
        Camera& camera = *frame.camera;
        // The buffer takes the format of what it will be added into: the target's own in high
        // dynamic range, else the default low-range format.
        const GraphicsFormat format =
            frame.hdr ? frame.target->GetGraphicsFormat() : GetGraphicsCaps().GetDefaultFormat(kDefaultFormatLDR);
        // The target's size, as the geometry buffer's, not the camera's rectangle of the screen.
        RenderTexture* texture =
            GetNamedBuiltinTexture(kBuiltinReflections, 0, format, 0, "Deferred Reflections",
                                   frame.target->GetDataWidth(), frame.target->GetDataHeight(), frame.slices);
        if (texture == nullptr)
            return nullptr;
        RenderSurfaceHandle color = texture->GetColorSurface();
        RenderTexture::SetActiveSurfaces(1, &color, frame.depth, &texture, 0, -1, frame.slice, 0);
        device.Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
        BeginDeferredReflectionsState(device, passContext, frame.probes.ambientConstants);
        camera.FireRenderEvent(kCameraEventBeforeReflections, passContext);

        // The full-screen quad should cover pixels whatever the depth says. The stencil test below
        // restricts it to pixels that the geometry pass marked.
        GfxDepthState always;
        always.depthWrite = 0;
        always.depthFunc = kFuncAlways;
        device.SetDepthState(device.CreateDepthState(always));
        DeviceStencilState* nonBackground = device.CreateStencilState(MakeStencil(
            true, kDeferredStencilNonBackground, 0xFF, kFuncEqual, kStencilKeep, kStencilKeep, kStencilKeep));
        static const FastPropertyName s_LightAsQuad("_LightAsQuad");
        static const FastPropertyName s_SrcBlend("_SrcBlend");
        static const FastPropertyName s_DstBlend("_DstBlend");
        passContext.properties.SetFloat(s_LightAsQuad, 1.0f);
        BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
        const float inf = std::numeric_limits<float>::infinity();
        ReflectionProbes* probes = GetReflectionProbes();
        auto drawQuad = [&](int pass)
        {
            ScopedDeviceMatrices matrices(device);
            LoadFullScreenOrthoMatrix(device, 0.0f, camera.GetFar());
            const int channels = material.SetPass(pass, passContext);
            // Set after SetPass for each draw, so the pass's own depth and stencil states do not
            // stay in force.
            device.SetDepthState(device.CreateDepthState(always));
            device.SetStencilState(nonBackground, int(kDeferredStencilNonBackground));
            if (channels != -1)
                DrawLightQuad(device, camera, uint32_t(channels), Rectf(0, 0, 1, 1));
        };
        if (probes != nullptr && probes->GetDefaultReflectionTexture() != 0)
        {
            ProfilerMarkerScope defaultMarker(g_DefaultReflectionMarker);
            const float* values = probes->GetDefaultSamples().samples[0].samplingValues;
            // The default reflection has no box: its corners lie at plus and minus infinity, so
            // every position counts as inside it.
            BindDeferredProbe(builtins, probes->GetDefaultReflectionTexture(),
                              Vector4f(values[1], values[2], values[3], values[4]), Vector4f(inf, inf, inf, 1),
                              Vector4f(-inf, -inf, -inf, 1), Vector4f(0, 0, 0, 0), 1.0f);
            // The default reflection is laid down first with one pair of blend factors, and the
            // probes are then blended over it with another. Drawing it after the probes would
            // cover them.
            material.SetFloat(s_SrcBlend, 1.0f);
            material.SetFloat(s_DstBlend, 0.0f);
            drawQuad(0);
        }
        if (probes != nullptr && probes->GetSamplingRecordCount() > 0)
        {
            // Less important probes first; of equal ones the larger, so small probes land on top.
            dynamic_array<const ReflectionProbeRecord*> sorted(kMemTempAlloc);
            for (size_t i = 0; i < probes->GetSamplingRecordCount(); ++i)
                sorted.push_back(&probes->GetSamplingRecords()[i]);
            QSort(sorted.begin(), sorted.end(),
                  [](const ReflectionProbeRecord* a, const ReflectionProbeRecord* b) {
                      return CompareReflectionProbes(a->importance, a->box.GetExtent(), b->importance,
                                                     b->box.GetExtent());
                  });
            material.SetFloat(s_SrcBlend, 5.0f);
            material.SetFloat(s_DstBlend, 10.0f);
            LoadLightVolumeMeshes();
            const LightStates states = MakeLightStates(device);
            Mesh* cube = LightVolumeMeshOf(kLightVolumeCube);
            // A small margin at both ends: near 0.3 and far 1000 become 0.3003 and 999. A box that
            // merely touches a plane is then handled as crossing it.
            const float nearPlane = kQuadDepthScale * camera.GetNear();
            const float farPlane = 0.999f * camera.GetFar();
            const Matrix4x4f cameraToWorld = camera.GetCameraToWorldMatrix();
            Vector3f backward(cameraToWorld.Get(0, 2), cameraToWorld.Get(1, 2), cameraToWorld.Get(2, 2));
            // A degenerate matrix gives a zero axis here instead of dividing by a length of zero.
            // Every probe's depth is then 0.
            backward = Magnitude(backward) > 0.00001f ? Normalize(backward) : Vector3f(0, 0, 0);
            // Where the view is seen from: a stereo eye's view is the device's, which need not
            // stand at the camera's transform.
            const Vector3f eye = cameraToWorld.GetPosition();
            for (const ReflectionProbeRecord* record : sorted)
            {
                const Vector3f c = record->box.GetCenter(), e = record->box.GetExtent();
                const float b = record->blendDistance;
                // Index 0 onwards is read through SampledTexture, 1 to 4 are the decode values and
                // 5 to 7 the probe's position. The w component of the position tells the shader
                // whether to use box projection.
                const float* values = record->samplingValues;
                BindDeferredProbe(builtins, ReflectionProbes::SampledTexture(values),
                                  Vector4f(values[1], values[2], values[3], values[4]),
                                  Vector4f(c.x + e.x, c.y + e.y, c.z + e.z, 1),
                                  Vector4f(c.x - e.x, c.y - e.y, c.z - e.z, 1),
                                  Vector4f(values[5], values[6], values[7], record->boxProjection ? 1.0f : 0.0f), b);
                // The volume has to cover the zone where the probe fades out as well as its box.
                // An extent of 5 with a blend distance of 1 gives 6, and the unit cube is scaled
                // by 12.
                const Vector3f grown(e.x + b, e.y + b, e.z + b);
                Matrix4x4f model;
                model.SetTranslate(c);
                model.Get(0, 0) = 2.0f * grown.x;
                model.Get(1, 1) = 2.0f * grown.y;
                model.Get(2, 2) = 2.0f * grown.z;
                // The distance of the box's centre in front of the eye, measured along the view
                // direction. The choice below treats the grown box as a sphere around that centre,
                // with its half diagonal as radius.
                const float depth = Dot(c - eye, -backward);
                DeferredLightDraw draw = ChooseReflectionProbeDraw(depth, Magnitude(grown), nearPlane, farPlane);
                if (cube == nullptr)
                {
                    // Without the cube every probe covers the screen; its pass leaves out what
                    // lies outside its box.
                    draw = DeferredLightDraw();
                    draw.asQuad = true;
                }
                ScopedDeviceMatrices probeMatrices(device);
                passContext.properties.SetFloat(s_LightAsQuad, draw.asQuad ? 1.0f : 0.0f);
                if (draw.asQuad)
                {
                    ProfilerMarkerScope quadMarker(g_ReflectionQuadMarker);
                    LoadFullScreenOrthoMatrix(device, 0.0f, camera.GetFar());
                    const int channels = material.SetPass(0, passContext);
                    device.SetStencilState(nonBackground, int(kDeferredStencilNonBackground));
                    const bool userBackface = device.GetUserBackfaceMode();
                    if (userBackface)
                        device.SetForceCullMode(kCullOff);
                    if (channels != -1)
                        DrawLightQuad(device, camera, uint32_t(channels), Rectf(0, 0, 1, 1));
                    if (userBackface)
                        device.SetForceCullMode(kCullUnknown);
                    // The quad was the whole draw for this probe, so the volume part below does
                    // not apply.
                    continue;
                }
                if (draw.marking)
                {
                    // Layer bits of 0, because reflections take no account of the lights' culling
                    // masks. The base is just the bit for covered pixels.
                    const int markPass =
                        SetupLightVolumeStencilPass(device, passContext, states, 0, kDeferredStencilNonBackground);
                    if (markPass != -1)
                        DrawUtil::DrawMesh(uint32_t(markPass), *cube, -1, model, kNonUniformScaleTransform);
                    else
                        draw.marking = false;
                }
                const int channels = material.SetPass(0, passContext);
                // As with the lights, the test is chosen after the marking attempt, which may have
                // reset draw.marking.
                const DeferredStencilTest test = ChooseDeferredLightStencil(draw, 0).light;
                device.SetStencilState(device.CreateStencilState(MakeStencilFromTest(test)), int(test.reference));
                device.SetRasterState(draw.cullFront ? states.cullFront : states.cullBack);
                device.SetDepthState(draw.cullFront ? states.greater : states.lessEqual);
                if (channels != -1)
                    DrawUtil::DrawMesh(uint32_t(channels), *cube, -1, model, kNonUniformScaleTransform);
            }
        }
        // Everything after this point would otherwise inherit the last probe's stencil test.
        device.SetStencilState(device.CreateStencilState(MakeStencil(false, 0xFF, 0xFF, kFuncAlways, 0, 0, 0)), 0);
        camera.FireRenderEvent(kCameraEventAfterReflections, passContext);
        return texture;
    }

    // Adds the gathered reflections into the light buffer.
    void CombineReflectionsIntoLightBuffer(DeferredFrame& frame, Material& material, RenderTexture* reflections,
                                           ShaderPassContext& passContext)
    {
        RenderLoopProfileScope profile(g_ReflectionsToLightMarker);
        const Shader* shader = material.GetShader();
        const ShaderImpl* impl = shader != nullptr ? shader->GetShaderImpl() : nullptr;
        // The combining pass has index 1, so the shader needs at least two passes. Without it the
        // reflections are simply not added.
        if (impl == nullptr || impl->GetSubShaderCount() == 0 || impl->GetActiveSubShader().GetPassCount() < 2)
            return;
        GfxDevice& device = GetGfxDevice();
        Camera& camera = *frame.camera;
        static const FastPropertyName s_SrcBlend("_SrcBlend");
        static const FastPropertyName s_DstBlend("_DstBlend");
        static const FastPropertyName s_LightAsQuad("_LightAsQuad");
        // The same two pairs of factors that RenderDeferredLight uses, since the reflections enter
        // the same light buffer and have to combine with its contents in the same way.
        material.SetFloat(s_SrcBlend, frame.hdr ? 1.0f : 2.0f);
        material.SetFloat(s_DstBlend, frame.hdr ? 1.0f : 0.0f);
        SetSheetTexture(passContext, "_CameraReflectionsTexture", reflections);
        passContext.properties.SetFloat(s_LightAsQuad, 1.0f);
        RenderTexture* buffer = frame.gbuffer[3];
        RenderSurfaceHandle color = buffer->GetColorSurface();
        RenderTexture::SetActiveSurfaces(1, &color, frame.depth, &buffer, 0, -1, frame.slice, 0);
        ScopedDeviceMatrices matrices(device);
        LoadFullScreenOrthoMatrix(device, 0.0f, camera.GetFar());
        const int channels = material.SetPass(1, passContext);
        if (channels != -1)
            DrawLightQuad(device, camera, uint32_t(channels), Rectf(0, 0, 1, 1));
    }

    ProfilerMarker g_CombineDepthNormalsMarker(kProfilerCategoryRender, "RenderDeferred.CombineDepthNormals");
    ProfilerMarker g_PrePassCombineDepthNormalsMarker(kProfilerCategoryRender, "RenderPrePass.CombineDepthNormals");

    // The depth-normals texture a camera asks for, from the paths' depth and normals.
    void CombineIntoDepthNormals(const ProfilerMarker& marker, Camera& camera, DeferredShadingOutputs& outputs,
                                 ShaderPassContext& passContext)
    {
        if ((camera.GetDepthTextureMode() & Camera::kDepthTexDepthNormalsBit) == 0)
            return;
        RenderLoopProfileScope profile(marker);
        outputs.depthNormalsTexture = CombineDepthNormalsTexture(passContext);
    }

    Material* g_LegacyDeferredMaterial = nullptr;

    Material* GetLegacyDeferredMaterial()
    {
        GraphicsSettings* settings = GetGraphicsSettingsPtr();
        if (settings == nullptr)
            return nullptr;
        settings->GetBuiltinShaderSettings(kBuiltinShaderLegacyDeferredLighting)
            .GetMaterial(g_LegacyDeferredMaterial, 2);
        return g_LegacyDeferredMaterial;
    }

    // The normals of every object that has a light pre-pass, with the geometry pass's stencil
    // bits; the others join the forward list.
    RenderTexture* RenderPrePassGeometry(DeferredFrame& frame, dynamic_array<RenderObjectData>& forwardList,
                                         ShaderPassContext& passContext)
    {
        RenderLoopProfileScope profile(g_PrePassGeometryMarker);
        GfxDevice& device = GetGfxDevice();
        device.SetFrontFaceFlip(false);
        Camera& camera = *frame.camera;
        // Null here ends the pre-pass before any object has been split, so the caller's forward
        // list is still as it was passed in.
        RenderTexture* normals =
            GetNamedBuiltinTexture(kBuiltinNormalsSpec, 0, kFormatRGBA8_UNorm, 0, "Deferred NormalsSpec");
        if (normals == nullptr)
            return nullptr;
        RenderNodeQueue& queue = *frame.context->nodeQueue;
        frame.forwardFlags.resize_initialized(frame.objects.size(), 0);
        forwardList.reserve(forwardList.size() + frame.objects.size() / 16);
        const QualitySettings* quality = GetQualitySettingsPtr();
        const float shadowDistance =
            quality != nullptr && quality->GetLevelCount() > 0 ? quality->GetCurrent().shadowDistance : 0.0f;
        // Plays the part of PrepareObjects on the calling thread, with a simpler split: an object
        // goes forward only when it has no pre-pass base pass. Lightmaps and a subtractive main
        // light play no role, and the layer mapping was already built by the caller.
        for (size_t i = 0; i < frame.objects.size(); ++i)
        {
            const RenderObjectData& object = frame.objects[i];
            const RenderNode& node = queue.GetNode(object.nodeIndex);
            const bool counts =
                CountsForDeferredReceiverBounds(object, node, frame.context->sort.worldToCamera, shadowDistance);
            if (counts)
                frame.receiverBounds.Encapsulate(MinMaxAABB(node.worldAABB));
            if (DeferredSubShaderIndex(object, kPassPrepassBase) < 0)
            {
                forwardList.push_back(object);
                frame.forwardFlags[i] = 1;
                frame.boundsTouchedByForward |= counts;
            }
        }
        // Both are cleared next, the depth too unless the camera keeps what is there: neither
        // needs loading.
        const bool keepDepth = camera.GetClearFlags() == 4;
        RenderSurfaceHandle color = normals->GetColorSurface();
        RenderTexture::SetActiveSurfaces(1, &color, frame.depth, &normals, 0, -1, frame.slice,
                                         keepDepth ? kActivateDiscardColor
                                                   : uint32_t(kActivateDiscardColor | kActivateDiscardDepth));
        device.Clear(keepDepth ? kGfxClearColor : kGfxClearAll, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
        device.SetViewMatrix(frame.context->sort.worldToCamera);
        camera.FireRenderEvent(kCameraEventBeforeGBuffer, passContext);
        // Without the reflections pass the geometry jobs read the per-object probe choice.
        if (CullResults* results = frame.context->cullResults; results != nullptr && results->HasSnapshot())
        {
            CameraRenderSnapshot& snapshot = results->GetOrCreateSnapshot();
            if (!frame.deferredReflections)
                snapshot.perObjectProbes.fence.Complete();
            frame.snapshot = &snapshot;
        }
        // The same stencil rule as in RenderGBuffer, so both paths leave bits that the shared
        // light code can test.
        DeviceStencilState* stencil = device.CreateStencilState(MakeStencil(
            true, 0xFF, kDeferredStencilWriteMask, kFuncAlways, kStencilReplace, kStencilKeep, kStencilKeep));
        DrawObjectsWithPass(frame, kPassPrepassBase, stencil, false, passContext);
        camera.FireRenderEvent(kCameraEventAfterGBuffer, passContext);
        return normals;
    }

    // The objects again, lit by the light buffer.
    void RenderPrePassFinalGeometry(DeferredFrame& frame, RenderTexture* lightBuffer, ShaderPassContext& passContext)
    {
        RenderLoopProfileScope profile(g_PrePassFinalMarker);
        GetGfxDevice().SetFrontFaceFlip(false);
        Camera& camera = *frame.camera;
        BindDeferredTarget(frame);
        // Clears everything the camera's flags ask for, where RenderDeferredFinalPass clears
        // colour alone. The lights are finished with the depth by now, and the objects are about
        // to be drawn again.
        camera.Clear();
        if (lightBuffer != nullptr)
            SetSheetTexture(passContext, "_LightBuffer", lightBuffer);
        else
        {
            // No light could be drawn: the texture that leaves the objects' own colour, white
            // where the buffer multiplies (LDR) and black where it adds (HDR).
            Texture2D* neutral = frame.hdr ? GetBlackTexture() : GetWhiteTexture();
            passContext.properties.SetTextureByID(FastPropertyName("_LightBuffer"),
                                                  neutral != nullptr ? int32_t(neutral->GetTextureID().m_ID) : 0,
                                                  kTexDim2D, 0);
        }
        camera.FireRenderEvent(kCameraEventBeforeFinalPass, passContext);
        // Passing no stencil state leaves the reference to the passes themselves, because no light
        // follows that would read the bits.
        DrawObjectsWithPass(frame, kPassPrepassFinal, nullptr, false, passContext);
        camera.FireRenderEvent(kCameraEventAfterFinalPass, passContext);
    }

    struct FrameLights
    {
        const VisibleLight* lights = nullptr;
        size_t count = 0;
        // The first light is the main light.
        bool hasMain = false;
    };

    // Waits for light culling, numbers the shadowed lights and returns a view into the cull
    // results. Nothing is copied, so the results must stay alive and unchanged while the view is
    // used. Without cull results the view is empty.
    FrameLights GatherLights(CullResults* cullResults)
    {
        FrameLights lights;
        if (cullResults == nullptr)
            return lights;
        cullResults->CompleteLightCulling();
        // Writes shadowIndex into the visible lights. This has to happen before
        // BuildFrameLightList, where an index of -1 means that no shadow job is started.
        AssignShadowedLightIndices(cullResults->visibleLights.lights.data(), cullResults->visibleLights.lights.size());
        lights.lights = cullResults->visibleLights.lights.data();
        lights.count = cullResults->visibleLights.lights.size();
        lights.hasMain = cullResults->visibleLights.hasMainLight && lights.count > 0;
        return lights;
    }

    void BuildFrameLightList(DeferredFrame& frame, const FrameLights& lights, DeferredLightList& list)
    {
        // The bounds are invalid when no object receives shadows, and they are then left as they
        // are. The margin gives a receiver that is flat along one axis some thickness.
        if (frame.receiverBounds.IsValid())
            frame.receiverBounds.Expand(0.01f);
        DeferredLightSources sources;
        sources.lights = lights.lights;
        sources.count = lights.count;
        sources.hasMainLight = lights.hasMain;
        // With the camera's cache as a source, a map kept from an earlier render, such as the
        // first eye's, is reused and no second job starts.
        sources.cache = &frame.camera->GetShadowCache();
        QualitySettings* quality = GetQualitySettingsPtr();
        sources.qualityShadows = quality != nullptr && quality->GetLevelCount() > 0 ? quality->GetCurrent().shadows : 0;
        sources.startJob = &StartShadowMapJob;
        sources.cullResults = frame.context->cullResults;
        sources.camera = frame.camera;
        BuildDeferredLightList(list, sources, frame.receiverBounds);
    }

    // The forward-drawn objects join the depth when something reads it, then the depth is
    // copied and published for the lights.
    void PrepareDepthForLights(DeferredFrame& frame, const FrameLights& lights,
                               const dynamic_array<RenderObjectData>& forwardList, RenderTexture* colour,
                               DeferredShadingOutputs& outputs, const ProfilerMarker& forwardToDepthMarker,
                               ShaderPassContext& passContext)
    {
        const GraphicsCaps& caps = GetGraphicsCaps();
        Camera& camera = *frame.camera;
        const bool depthRequested = (camera.GetDepthTextureMode() & Camera::kDepthTexDepthBit) != 0;
        if (caps.hasDepthTextures)
        {
            // A directional main light's shadow is collected in screen space from the depth, so
            // forward objects have to be in that depth to receive it. The light is read only once
            // hasMain has confirmed that there is one.
            const bool mainShadowed = lights.hasMain && lights.lights[0].type == kLightDirectional &&
                                      lights.lights[0].light->m_Shadows.m_Type != kShadowNone;
            if (mainShadowed || depthRequested)
            {
                {
                    RenderLoopProfileScope profile(forwardToDepthMarker);
                    RenderForwardObjectsIntoGBufferDepth(frame, forwardList, colour, depthRequested);
                }
                // The camera's target is the light buffer: bound again for what follows.
                if (frame.hdr)
                    BindDeferredTarget(frame);
            }
        }
        // Copying comes after the forward objects were added, or the copy would lack them.
        RenderTexture* depth = CopyDeferredDepth(frame, outputs);
        if (!caps.hasDepthTextures)
            return;
        if (depth != nullptr)
        {
            SetSheetTexture(passContext, "_CameraDepthTexture", depth);
            SetSheetTexture(passContext, "_LastCameraDepthTexture", depth);
            return;
        }
        // Without a copy the lights sample the depth the passes draw with: the camera's
        // explicit depth buffer, else its target's.
        const int32_t depthID = frame.depth.IsValid() ? int32_t(frame.depth.object->textureID.m_ID) : 0;
        for (const char* name : {"_CameraDepthTexture", "_LastCameraDepthTexture"})
            passContext.properties.SetTextureByID(FastPropertyName(name), depthID, frame.target->GetDimension(), 0);
    }
} // namespace

namespace
{
    // A point of an eye's viewport (0..1 across the eye) at a distance in front of it, in the
    // world: through the eye's own frustum, which may lean to one side.
    Vector3f EyeViewportToWorldPoint(const CameraStereoEyes& eyes, int eye, const Vector2f& point, float distance)
    {
        const Matrix4x4f& projection = eyes.projection[eye];
        // Maps 0..1 to -1..1, so the centre 0.5 becomes 0. With a projection scale of 1, an offset
        // of 0.1 and a distance of 2, the centre lands at x = (0 + 0.1) * 2 / 1 = 0.2; that shift
        // is the lean of the eye's frustum. A scale of 0 gives 0 instead of a division by zero.
        const float ndcX = 2.0f * point.x - 1.0f, ndcY = 2.0f * point.y - 1.0f;
        const float x =
            projection.Get(0, 0) != 0.0f ? (ndcX + projection.Get(0, 2)) * distance / projection.Get(0, 0) : 0.0f;
        const float y =
            projection.Get(1, 1) != 0.0f ? (ndcY + projection.Get(1, 2)) * distance / projection.Get(1, 1) : 0.0f;
        Matrix4x4f eyeToWorld;
        Matrix4x4f::InvertAffine(eyes.view[eye], eyeToWorld);
        // The eye looks along its negative z axis, hence the negated distance. The inverse used is
        // the affine one, so the eye's view matrix must not carry a projection.
        return eyeToWorld.MultiplyPoint3(Vector3f(x, y, -distance));
    }
} // namespace

void DrawFullScreenLightQuad(GfxDevice& device, Camera& camera, uint32_t channels, const Rectf& rect)
{
    // Hands the same rectangle to both eyes; in mono only the first is used.
    const Rectf rects[2] = {rect, rect};
    DrawLightQuadPerEye(device, camera, channels, rects);
}

// Draws light quads whose vertices are in viewport coordinates for the orthographic matrix, while
// the normal slot carries the same corner's world position just beyond the near plane. In mono
// this is one quad from rects[0]. In single-pass stereo it is up to one per eye, each with its own
// rectangle and frustum.
void DrawLightQuadPerEye(GfxDevice& device, Camera& camera, uint32_t channels, const Rectf rects[2])
{
    const Rectf& rect = rects[0];
    const float depth = kQuadDepthScale * camera.GetNear();
    // The corners run around the rectangle: 0.25, 0.25 with size 0.5 gives (0.25, 0.25), (0.25,
    // 0.75), (0.75, 0.75) and (0.75, 0.25). The direction decides which side faces the camera when
    // culling is on.
    const Vector2f corners[4] = {Vector2f(rect.x, rect.y), Vector2f(rect.x, rect.y + rect.height),
                                 Vector2f(rect.x + rect.width, rect.y + rect.height),
                                 Vector2f(rect.x + rect.width, rect.y)};
    const CameraStereoEyes* eyes = device.GetSinglePassStereo() != 0 ? camera.GetSinglePassEyes() : nullptr;
    if (eyes == nullptr)
    {
        device.ImmediateBegin(kPrimitiveQuads, channels);
        for (const Vector2f& corner : corners)
        {
            const Vector3f world = camera.ViewportToWorldPoint(Vector3f(corner.x, corner.y, depth));
            device.ImmediateNormal(world.x, world.y, world.z);
            device.ImmediateVertex(corner.x, corner.y, 0.0f);
        }
        device.ImmediateEnd();
        return;
    }
    // Both eyes in one pass: one quad per eye, drawn in that eye alone, its corners on that
    // eye's frustum so each eye's rays reach its own pixels.
    const int activeEyes = device.GetStereoActiveEye();
    for (int eye = 0; eye < 2; ++eye)
    {
        const Rectf& r = rects[eye];
        // An empty rectangle means that the light does not show in this eye, which then gets no
        // quad.
        if (r.width <= 0.0f || r.height <= 0.0f)
            continue;
        const Vector2f eyeCorners[4] = {Vector2f(r.x, r.y), Vector2f(r.x, r.y + r.height),
                                        Vector2f(r.x + r.width, r.y + r.height), Vector2f(r.x + r.width, r.y)};
        // The active eyes form a bit mask: 1 for the first eye and 2 for the second. Without it
        // each quad would appear in both eyes.
        device.SetStereoActiveEye(1 << eye);
        device.ImmediateBegin(kPrimitiveQuads, channels);
        for (const Vector2f& corner : eyeCorners)
        {
            const Vector3f world = EyeViewportToWorldPoint(*eyes, eye, corner, depth);
            device.ImmediateNormal(world.x, world.y, world.z);
            device.ImmediateVertex(corner.x, corner.y, 0.0f);
        }
        device.ImmediateEnd();
    }
    // Puts back the mask found on entry, since the draws that follow usually address both eyes.
    device.SetStereoActiveEye(activeEyes);
}

// Gives out four stencil bits from bit 3 downwards, in ascending order of layer. A mask with
// layers 3 and 8 maps layer 3 to bit 3 and layer 8 to bit 2, and all other layers keep -1.
void BuildLightLayerStencilMapping(LightLayerStencilMapping& mapping, uint32_t layerMask)
{
    mapping.mask = layerMask;
    mapping.count = 0;
    for (int& b : mapping.bit)
        b = -1;
    for (int layer = 0; layer < 32; ++layer)
    {
        if ((layerMask & (1u << layer)) == 0)
            continue;
        if (mapping.count < 4)
            mapping.bit[layer] = 3 - mapping.count;
        // Goes on counting past four, so count tells how many layers asked for a bit and not how
        // many got one.
        ++mapping.count;
    }
}

// Returns the layers that at least one light leaves out. Masks of 0xFFFFFFFF and 0xFFFFFFFE share
// all bits but the lowest, so the result is 1, that is layer 0. A culling mask of 0 counts here as
// reaching every layer.
uint32_t GetLayersExcludedByLights(const VisibleLight* lights, size_t count)
{
    if (count == 0)
        return 0;
    uint32_t all = 0xFFFFFFFFu;
    for (size_t i = 0; i < count; ++i)
        all &= lights[i].cullingMask != 0 ? lights[i].cullingMask : 0xFFFFFFFFu;
    return ~all;
}

// Collects the stencil bits of the mapped layers that are missing from the light's mask. If layer
// 8 has bit 2 and the light leaves it out, the result is 4. A layer without a bit contributes
// nothing.
uint32_t GetLightStencilExcludeBits(uint32_t cullingMask, const LightLayerStencilMapping& mapping)
{
    if (cullingMask == 0xFFFFFFFFu)
        return 0;
    uint32_t bits = 0;
    for (int layer = 0; layer < 32; ++layer)
        if ((cullingMask & (1u << layer)) == 0 && mapping.bit[layer] >= 0)
            bits |= 1u << mapping.bit[layer];
    return bits;
}

uint32_t GetGBufferStencilReference(int ambientMode, bool lightmapped, int layer,
                                    const LightLayerStencilMapping& mapping)
{
    // Ambient modes 0 and 1 on an object without a lightmap add the low-ambient bit. A subtractive
    // light asks for that bit in ChooseDeferredLightDraw, so it reaches these objects and no
    // others.
    uint32_t reference = ambientMode <= 1 && !lightmapped
                             ? uint32_t(kDeferredStencilNonBackground | kDeferredStencilLowAmbient)
                             : uint32_t(kDeferredStencilNonBackground);
    // Lights that exclude this layer require the bit to be clear, so storing it here is what keeps
    // them off the object.
    if (layer >= 0 && layer < 32 && mapping.bit[layer] >= 0)
        reference |= 1u << mapping.bit[layer];
    return reference;
}

// Builds the stencil tests of the marking pass and of the light together, because the second reads
// what the first wrote. The light needs its base bits set and the excluded layer bits clear; after
// marking it also needs the volume mark.
DeferredLightStencil ChooseDeferredLightStencil(const DeferredLightDraw& draw, uint32_t lightLayerBits)
{
    DeferredLightStencil s;
    s.marking.readMask = 0xFF;
    s.marking.writeMask = kDeferredStencilVolumeMark;
    s.marking.compare = uint8_t(lightLayerBits != 0 ? kFuncNotEqual : kFuncAlways);
    s.marking.pass = s.marking.fail = kStencilKeep;
    // The mark flips where a face of the volume lies behind the scene. If one face does, the scene
    // is inside and the mark ends up set; if both do, it flips twice and is clear again; if
    // neither does, it is never set.
    s.marking.depthFail = kStencilInvert;
    s.marking.reference = draw.baseBits | lightLayerBits;
    s.light.compare = uint8_t(kFuncEqual);
    if (draw.marking)
    {
        // With base bits B and an excluded layer bit of 4, the mask is B | 4 | mark and the
        // reference B | mark. A pixel that holds bit 4 differs from the reference and stays dark,
        // although it was inside the volume.
        s.light.readMask = uint8_t(draw.baseBits | lightLayerBits | kDeferredStencilVolumeMark);
        s.light.writeMask = kDeferredStencilVolumeMark;
        // The mark is zeroed whether the test passes or fails, because the next light's marking
        // pass inverts it and depends on starting from 0. The write mask protects the geometry
        // pass's bits.
        s.light.pass = s.light.fail = s.light.depthFail = kStencilZero;
        s.light.reference = draw.baseBits | kDeferredStencilVolumeMark;
    }
    else
    {
        s.light.readMask = uint8_t(draw.baseBits | lightLayerBits);
        s.light.writeMask = 0xFF;
        s.light.pass = s.light.fail = s.light.depthFail = kStencilKeep;
        s.light.reference = draw.baseBits;
    }
    return s;
}

// Orders probes for drawing, with more important ones later so that they cover the others.
// Importance 1 comes before 2, and of two equal ones an extent of 10 comes before 5. Equal probes
// compare false both ways, as a sort requires.
bool CompareReflectionProbes(int importanceA, const Vector3f& extentsA, int importanceB, const Vector3f& extentsB)
{
    if (importanceA != importanceB)
        return importanceA < importanceB;
    return SqrMagnitude(extentsA) > SqrMagnitude(extentsB);
}

GBufferShadowMaskSource ChooseGBufferShadowMaskSource(int ambientMode, bool lightmapped, bool probesHaveOcclusion)
{
    // The lightmap wins over probes for an object that has both. Probes serve only ambient modes 2
    // to 4, and only if the probe data carries occlusion at all.
    if (lightmapped)
        return GBufferShadowMaskSource::kLightmap;
    if (ambientMode >= 2 && ambientMode <= 4 && probesHaveOcclusion)
        return GBufferShadowMaskSource::kProbes;
    return GBufferShadowMaskSource::kNone;
}

bool ComputeDeferredWorldToLight(int lightType, const Matrix4x4f& worldToLocal, float cookieSize, float spotCotangent,
                                 float range, Matrix4x4f& out)
{
    // Moves coordinates centred on 0 to be centred on 0.5, the middle of the cookie texture.
    Matrix4x4f toCookie;
    toCookie.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
    switch (lightType)
    {
    case kLightPoint:
        // A point light needs no projection: its cookie is looked up by direction in the light's
        // own space.
        out = worldToLocal;
        return true;
    case kLightDirectional:
    {
        // A cookie size of 10 gives a scale of 0.1, so the texture spans 10 world units. A size of
        // 0 gives a scale of 0, which makes every position sample the cookie's centre.
        const float s = cookieSize > 0.0f ? 1.0f / cookieSize : 0.0f;
        toCookie.Scale(Vector3f(s, s, 0.0f));
        out = toCookie * worldToLocal;
        return true;
    }
    case kLightSpot:
    {
        Matrix4x4f perspective, flip;
        perspective.SetPerspectiveCotan(spotCotangent, 0.0f, range);
        flip.SetScale(Vector3f(-0.5f, -0.5f, 1.0f));
        // Read from right to left: into the light's space, halved, projected, then shifted. The
        // shift is scaled by the projection's w, so it is still 0.5 after the shader divides, and
        // the cone's cross-section fills 0..1.
        out = toCookie * perspective * flip * worldToLocal;
        return true;
    }
    default:
        return false;
    }
}

// With near 0.3 and far 100, a probe at depth 10 and radius 3 spans 7 to 13 and is marked first.
// At depth 2 it spans -1 to 5 and reaches the near plane, so its back faces are drawn unmarked. A
// radius of 200 reaches both planes and becomes a quad. Crossing the far plane alone leaves a
// plain volume with its front faces.
DeferredLightDraw ChooseReflectionProbeDraw(float depth, float radius, float nearPlane, float farPlane)
{
    DeferredLightDraw draw;
    const bool beyondNear = nearPlane < depth - radius;
    const bool beforeFar = depth + radius < farPlane;
    draw.asQuad = !beyondNear && !beforeFar;
    draw.marking = beyondNear && beforeFar;
    draw.cullFront = !draw.asQuad && !beyondNear;
    return draw;
}

void BeginDeferredReflectionsState(GfxDevice& device, ShaderPassContext& passContext, const Vector4f ambient[7])
{
    device.SetFrontFaceFlip(false);
    SetSHConstants(device.GetBuiltinParamValues(), passContext, ambient, true);
}

// Takes the larger of the minimum batch and an even share of the device's jobs. For 1000 objects,
// 4 jobs and a minimum of 128 the share is 1000 / 4 + 1 = 251, and rounding up gives 4 jobs, the
// last with 247 objects. The added 1 keeps the division's remainder from needing a fifth job.
GBufferJobSlices SliceGBufferJobs(int objects, int deviceJobs, int minimumBatch)
{
    GBufferJobSlices slices;
    if (objects <= 0)
        return slices;
    const int perJob = std::max(minimumBatch, deviceJobs > 0 ? objects / deviceJobs + 1 : 0);
    // At least one object per job, so the rounding division below cannot divide by zero.
    slices.perJob = std::max(perJob, 1);
    slices.jobCount = (objects + slices.perJob - 1) / slices.perJob;
    return slices;
}

// Chooses shape and stencil use from how the volume meets the clip planes. A light that is not a
// spot or point light, or one crossing both planes, is a quad; one crossing only the near plane
// shows its back faces. Marking is kept for realtime local lights that cross neither plane,
// because clipped faces would miss some inversions.
DeferredLightDraw ChooseDeferredLightDraw(int lightType, int lightMode, bool intersectsNear, bool intersectsFar)
{
    DeferredLightDraw draw;
    draw.baseBits = lightMode == kDeferredLightMixedSubtractive
                        ? uint32_t(kDeferredStencilNonBackground | kDeferredStencilLowAmbient)
                        : uint32_t(kDeferredStencilNonBackground);
    const bool local = lightType == kLightSpot || lightType == kLightPoint;
    draw.asQuad = !local || (intersectsNear && intersectsFar);
    draw.marking = local && lightMode == kDeferredLightRealtime && !intersectsNear && !intersectsFar;
    draw.cullFront = !draw.asQuad && intersectsNear && !intersectsFar;
    return draw;
}

// Orders the geometry pass so that objects able to share state lie next to each other. Each rule
// decides only if the earlier ones tie, and equal objects return false in both directions.
bool CompareRenderObjectsForDeferred(const RenderObjectData& a, const RenderObjectData& b, const RenderNode& nodeA,
                                     const RenderNode& nodeB, bool byDistance)
{
    if (a.sortingKey != b.sortingKey)
        return a.sortingKey < b.sortingKey;
    if (a.renderQueue != b.renderQueue)
        return a.renderQueue < b.renderQueue;
    if (byDistance)
    {
        // Compares the top byte of the float's bits, which sorts into coarse distance steps: 1.5
        // gives 0x3F, 2 and 7 both give 0x40, and 9 gives 0x41. Objects within one step remain
        // free to be ordered by material. A negative value has the sign bit set and comes after
        // positive ones. The copy reads the bits without breaking aliasing rules.
        uint32_t da, db;
        std::memcpy(&da, &a.sortDistance, 4);
        std::memcpy(&db, &b.sortDistance, 4);
        if ((da >> 24) != (db >> 24))
            return (da >> 24) < (db >> 24);
    }
    const bool batchedA = nodeA.rendererData.subMeshCount != 0;
    const bool batchedB = nodeB.rendererData.subMeshCount != 0;
    // Two nodes with sub-mesh ranges are settled entirely in here. Lightmaps, instancing and exact
    // distance are not consulted for them.
    if (batchedA && batchedB)
    {
        if (a.materialKey != b.materialKey)
            return a.materialKey < b.materialKey;
        if (nodeA.batchKey != nodeB.batchKey)
            return nodeA.batchKey < nodeB.batchKey;
        return nodeA.rendererData.firstSubMesh < nodeB.rendererData.firstSubMesh;
    }
    // Mixed pairs put the node with a sub-mesh range first, which keeps the two kinds in separate
    // blocks and the ordering consistent.
    if (batchedA != batchedB)
        return batchedA;
    // The lightmap word: the realtime index in the high half, so it sorts first.
    const auto lightmapWord = [](const RenderNode& node)
    { return uint32_t(node.rendererData.lightmapIndexDynamic) << 16 | node.rendererData.lightmapIndex; };
    // A realtime index of 1 with a baked index of 2 gives 0x00010002, so nodes are grouped by
    // realtime lightmap first and by baked one within that.
    if (lightmapWord(nodeA) != lightmapWord(nodeB))
        return lightmapWord(nodeA) < lightmapWord(nodeB);
    if (a.materialKey != b.materialKey)
        return a.materialKey < b.materialKey;
    // The larger instancing key goes first, opposite to the direction of the keys above.
    if (a.instancingKey != b.instancingKey)
        return a.instancingKey > b.instancingKey;
    return a.sortDistance > b.sortDistance;
}

bool CountsForDeferredReceiverBounds(const RenderObjectData& object, const RenderNode& node,
                                     const Matrix4x4f& worldToCamera, float shadowDistance)
{
    if ((node.rendererData.flags & kReceiveShadowsBit) == 0)
        return false;
    // The third row of the view matrix is the camera's z axis in world space, the axis along which
    // depth is measured.
    const Vector3f viewAxis(worldToCamera.Get(2, 0), worldToCamera.Get(2, 1), worldToCamera.Get(2, 2));
    const Vector3f& extent = node.worldAABB.GetExtent();
    // Half the box's size along the view axis. The absolute values make the result the same for
    // both directions of each axis.
    const float projected =
        std::fabs(extent.x * viewAxis.x) + std::fabs(extent.y * viewAxis.y) + std::fabs(extent.z * viewAxis.z);
    // Left out only if even the nearest part lies beyond the shadow distance. With a distance of
    // 50 and a half size of 15, a depth of 60 reaches back to 45 and counts, while 70 reaches back
    // to 55 and does not.
    return !(object.viewDepth > shadowDistance && object.viewDepth - projected > shadowDistance);
}

bool CompareRenderObjectsForPrePass(const RenderObjectData& a, const RenderObjectData& b, const RenderNode& nodeA,
                                    const RenderNode& nodeB, bool byDistance)
{
    // The geometry-pass rules up to the final distance rule, which is the only one that
    // leaves equal distances tied.
    if (CompareRenderObjectsForDeferred(a, b, nodeA, nodeB, byDistance))
        return true;
    // Asking the shared rules in both directions separates a real tie from b simply coming first.
    if (CompareRenderObjectsForDeferred(b, a, nodeB, nodeA, byDistance))
        return false;
    // Reached on a tie. The node with the larger canvasBatchOrder goes first, but only if the
    // distances are equal too: two batched nodes can tie in the shared rules with different
    // distances, and those stay tied.
    return a.sortDistance == b.sortDistance && nodeA.canvasBatchOrder > nodeB.canvasBatchOrder;
}

// Tells whether both eyes may be drawn in one instanced pass. Shadows, shadow masks, lightmaps and
// gathered reflections each rule it out. All lights of the light manager are examined and not just
// a camera's visible ones, since no camera is given.
bool DeferredShadingCanDrawStereoInstanced()
{
    dynamic_array<Light*> lights(kMemTempAlloc);
    GetLightManager().GetLights(lights);
    for (const Light* light : lights)
        if (light->GetLightData().m_Shadows.m_Type != kShadowNone || IsLightMixedWithShadowMask(light->GetLightData()))
            return false;
    if (const LightmapSettings* lightmaps = GetLightmapSettingsPtr())
        if (!lightmaps->GetLightmaps().empty())
            return false;
    // Probes matter only while the reflections pass is on; RenderDeferredShading skips that pass
    // whenever it draws with array slices.
    if (GetDeferredReflectionsMaterial() != nullptr)
        if (const ReflectionProbes* probes = GetReflectionProbes())
            if (probes->GetDefaultReflectionTexture() != 0 || probes->GetProbeCount() > 0)
                return false;
    return true;
}

// Returns false, with nothing drawn, when the path cannot run for this camera. True means that the
// opaque objects are dealt with, either drawn here or placed in forwardList. The pass context is
// the shared default one, so its keywords are saved at the start and restored at both later exits.
bool RenderDeferredShading(RenderLoopContext& context, const dynamic_array<RenderObjectData>& opaque,
                           dynamic_array<RenderObjectData>& forwardList, DeferredShadingOutputs& outputs)
{
    // Reset before the first exit, so a caller never sees textures of an earlier render.
    outputs = DeferredShadingOutputs();
    if (!HasGfxDevice() || context.camera == nullptr || context.nodeQueue == nullptr)
        return false;
    Material* material = GetDeferredShadingMaterial();
    if (material == nullptr)
        return false;
    Camera& camera = *context.camera;
    RenderTexture* target = camera.GetCurrentTargetTexture();
    // The path draws into a texture of the camera stack; the back buffer has no place for
    // the geometry buffer's depth and stencil.
    if (target == nullptr || !target->Create() || !target->GetDepthSurface().IsValid())
        return false;
    GfxDevice& device = GetGfxDevice();
    ShaderPassContext& passContext = GetDefaultPassContext();
    const ShaderKeywordSet savedKeywords = passContext.keywords;

    DeferredFrame frame;
    frame.context = &context;
    frame.camera = &camera;
    frame.target = target;
    frame.depth = DeferredDepthSurface(camera, *target);
    // An array target is drawn into the camera's slice, with a negative slice taken as 0. Other
    // targets use slice 0.
    frame.slice = target->GetDimension() == kTexDim2DArray ? std::max(camera.GetTargetSlice(), 0) : 0;
    if (target->GetDimension() == kTexDim2DArray && device.GetSinglePassStereo() == kStereoRenderingInstancing &&
        camera.GetSinglePassEyes() != nullptr)
    {
        // Binding all slices at once is limited to an array target in instanced stereo with eye
        // matrices at hand. The frame's own buffers then get at least two slices, one per eye.
        frame.slice = -1;
        frame.slices = std::max(target->GetImageCount(), 2);
    }
    frame.objects = opaque;
    SetupProbeContext(frame.probes);
    SetupLightmapContext(frame);
    const int sortMode = camera.GetOpaqueSortMode();
    // Mode 1 always sorts by distance. Mode 0 does so only on devices without hidden-surface
    // removal, where drawing near objects first saves shading work.
    const bool byDistance = sortMode == 1 || (sortMode == 0 && !GetGraphicsCaps().hasHiddenSurfaceRemoval);
    // High dynamic range as the camera's target has it (the camera's flag alone is a wish
    // the tier settings may refuse).
    frame.hdr = camera.GetHDR() && camera.IsCurrentTargetHDR();

    // The lights are gathered before the jobs are scheduled, because the split reads
    // mainLightSubtractive, shadowMaskMode and the excluded layers derived from them.
    const FrameLights lights = GatherLights(context.cullResults);
    frame.mainLightSubtractive = lights.hasMain && VisibleLightMode(lights.lights[0]) == kDeferredLightMixedSubtractive;
    for (size_t i = 0; i < lights.count; ++i)
        if (lights.lights[i].light != nullptr && IsLightMixedWithShadowMask(*lights.lights[i].light))
            frame.shadowMaskMode = GetGraphicsCaps().maxRenderTargets >= 5 ? 1 : 2;
    DeferredSortJobData sortJob;
    sortJob.frame = &frame;
    sortJob.byDistance = byDistance;
    JobFence sorted;
    ScheduleJob(sorted, &SortDeferredObjectsJob, &sortJob);
    DeferredPrepareJobData prepareJob;
    prepareJob.frame = &frame;
    prepareJob.forwardList = &forwardList;
    prepareJob.excludedLayers = GetLayersExcludedByLights(lights.lights, lights.count);
    JobFence prepared;
    // Depends on the sort, since the forward flags are stored by sorted position. This fence
    // therefore covers both jobs, and the sort's own fence can be dropped.
    ScheduleJobDepends(prepared, &PrepareDeferredObjectsJob, &prepareJob, sorted);
    sorted.Clear();
    SetupShadowFade(frame);
    SetLightmapFade(frame, false);
    // One instanced pass for both eyes is taken only when no reflection would be gathered.
    Material* reflectionsMaterial = frame.slices > 1 ? nullptr : GetDeferredReflectionsMaterial();
    frame.deferredReflections = reflectionsMaterial != nullptr;

    RenderGBuffer(frame, passContext, prepared);
    // The receiver bounds and the forward list are read from here on.
    prepared.Complete();
    // One missing target means that the geometry pass did not draw. The forward list may already
    // hold the objects the split put there, so it is overwritten with the whole opaque list and
    // not added to, which would draw some objects twice.
    for (RenderTexture* texture : frame.gbuffer)
        if (texture == nullptr)
        {
            passContext.keywords = savedKeywords;
            forwardList = opaque;
            return true;
        }
    outputs.depthTexture = frame.gbuffer[0];

    DeferredLightList list;
    // The earliest point at which shadow jobs can start, because they need the completed receiver
    // bounds. Every path from here on has to reach ReleaseDeferredLightList.
    BuildFrameLightList(frame, lights, list);
    PrepareDepthForLights(frame, lights, forwardList, frame.gbuffer[0], outputs, g_ForwardToDepthMarker, passContext);
    static const char* const kGBufferNames[kGBufferCount] = {"_CameraGBufferTexture0", "_CameraGBufferTexture1",
                                                             "_CameraGBufferTexture2", "_CameraGBufferTexture3"};
    for (int i = 0; i < kGBufferCount; ++i)
        SetSheetTexture(passContext, kGBufferNames[i], frame.gbuffer[i]);
    if (frame.shadowMask != nullptr)
        SetSheetTexture(passContext, "_CameraGBufferTexture4", frame.shadowMask);

    if (Material* reflections = reflectionsMaterial)
    {
        // Reflections go into the light buffer before the lights, which draw over them with the
        // same blend factors. If no reflection texture could be made, there is nothing to combine.
        if (RenderTexture* gathered = RenderDeferredReflections(frame, *reflections, passContext))
            CombineReflectionsIntoLightBuffer(frame, *reflections, gathered, passContext);
    }

    LightDrawing drawing;
    drawing.material = material;
    drawing.hdr = frame.hdr;
    drawing.lightBuffer = frame.gbuffer[3];
    SetLightmapFade(frame, true);
    RenderDeferredLighting(frame, list, drawing, frame.gbuffer[2], passContext);
    // The final pass and the events around it draw to the camera's own view, not a cube face.
    passContext.keywords.Disable(kKeywordStereoCubemapRenderOn);
    if (frame.hdr)
    {
        // The lights already added into the target, so there is no pass to run; the events still
        // fire in order for command buffers attached to them.
        camera.FireRenderEvent(kCameraEventBeforeFinalPass, passContext);
        camera.FireRenderEvent(kCameraEventAfterFinalPass, passContext);
    }
    else
        RenderDeferredFinalPass(frame, *material, passContext);
    CombineIntoDepthNormals(g_CombineDepthNormalsMarker, camera, outputs, passContext);

    // The forward and transparent draws come next and expect the camera's target, view and
    // winding, which the lights and the combining blit have changed.
    BindDeferredTarget(frame);
    device.SetViewMatrix(context.sort.worldToCamera);
    camera.LoadSinglePassEyeMatrices(device);
    device.SetFrontFaceFlip(false);
    SetWorldTransformSign(device.GetBuiltinParamValues(), false);
    // Released after all lights drew, since the entries hold the shadow jobs they rendered from.
    ReleaseDeferredLightList(list);
    passContext.keywords = savedKeywords;
    return true;
}

// The light pre-pass: normals first, then the lights into a buffer, then the objects again,
// reading that buffer. It shares frame, light and depth helpers with deferred shading but sorts
// and draws on the calling thread, gathers no reflections and leaves frame.slices at 1. The return
// values mean the same, except that a missing normals texture gives false.
bool RenderLegacyDeferredLighting(RenderLoopContext& context, const dynamic_array<RenderObjectData>& opaque,
                                  dynamic_array<RenderObjectData>& forwardList, DeferredShadingOutputs& outputs)
{
    outputs = DeferredShadingOutputs();
    if (!HasGfxDevice() || context.camera == nullptr || context.nodeQueue == nullptr)
        return false;
    Camera& camera = *context.camera;
    RenderTexture* target = camera.GetCurrentTargetTexture();
    if (target == nullptr || !target->Create() || !target->GetDepthSurface().IsValid())
        return false;
    // Without the lighting material no light is drawn; the objects still draw their final
    // pass over an empty light buffer.
    Material* material = GetLegacyDeferredMaterial();
    GfxDevice& device = GetGfxDevice();
    ShaderPassContext& passContext = GetDefaultPassContext();
    const ShaderKeywordSet savedKeywords = passContext.keywords;

    DeferredFrame frame;
    frame.context = &context;
    frame.camera = &camera;
    frame.target = target;
    frame.depth = DeferredDepthSurface(camera, *target);
    frame.slice = target->GetDimension() == kTexDim2DArray ? std::max(camera.GetTargetSlice(), 0) : 0;
    frame.objects = opaque;
    SetupProbeContext(frame.probes);
    SetupLightmapContext(frame);
    SetupShadowFade(frame);
    SetLightmapFade(frame, true);
    const int sortMode = camera.GetOpaqueSortMode();
    SortObjects(frame, sortMode == 1 || (sortMode == 0 && !GetGraphicsCaps().hasHiddenSurfaceRemoval), true);
    const FrameLights lights = GatherLights(context.cullResults);
    // Maps every layer that some light excludes, used or not, because the objects are not examined
    // until RenderPrePassGeometry. Those bits are needed there for the stencil references.
    BuildLightLayerStencilMapping(frame.layers, GetLayersExcludedByLights(lights.lights, lights.count));

    RenderTexture* normals = RenderPrePassGeometry(frame, forwardList, passContext);
    if (normals == nullptr)
    {
        passContext.keywords = savedKeywords;
        return false;
    }
    outputs.depthTexture = normals;
    DeferredLightList list;
    BuildFrameLightList(frame, lights, list);
    PrepareDepthForLights(frame, lights, forwardList, normals, outputs, g_PrePassForwardToDepthMarker, passContext);

    // High dynamic range as the camera's target has it (the camera's flag alone is a wish
    // the tier settings may refuse).
    const bool hdr = camera.GetHDR() && camera.IsCurrentTargetHDR();
    frame.hdr = hdr;
    // The colour that stands for no light: zero where lights add up, white in low range. It
    // matches the neutral textures RenderPrePassFinalGeometry falls back to.
    const ColorRGBAf empty = hdr ? ColorRGBAf(0, 0, 0, 0) : ColorRGBAf(1, 1, 1, 1);
    RenderTexture* lightBuffer = nullptr;
    {
        RenderLoopProfileScope profile(g_PrePassLightingMarker);
        LightDrawing drawing;
        drawing.material = material;
        drawing.pass = hdr ? 1 : 0;
        drawing.blendFromMaterial = false;
        drawing.hdr = hdr;
        drawing.prePass = true;
        // A full-size buffer is made only if a light can draw into it. RenderDeferredLighting is
        // called in any case, because it also fires the lighting events.
        if (material != nullptr && (list.count > 0 || list.hasMain))
        {
            const GraphicsFormat format =
                hdr ? GetGraphicsCaps().GetDefaultFormat(kDefaultFormatHDR) : kFormatRGBA8_UNorm;
            lightBuffer = GetNamedBuiltinTexture(kBuiltinLightBuffer, 0, format, 0, "Light Buffer");
            if (lightBuffer != nullptr)
            {
                // Cleared next: its colour needs no loading; the scene's depth does.
                RenderSurfaceHandle color = lightBuffer->GetColorSurface();
                RenderTexture::SetActiveSurfaces(1, &color, frame.depth, &lightBuffer, 0, -1, frame.slice,
                                                 kActivateDiscardColor);
                device.Clear(kGfxClearColor, empty, 1.0f, 0);
            }
        }
        drawing.lightBuffer = lightBuffer;
        RenderDeferredLighting(frame, list, drawing, normals, passContext);
        // Back to the fade the geometry passes use, since the final pass draws objects and not
        // lights.
        SetLightmapFade(frame, false);
        // The final pass still needs something to read, and a 16 by 16 buffer with the neutral
        // colour is enough for that. Without the lighting material the pointer stays null and the
        // final pass binds a neutral texture.
        if (lightBuffer == nullptr && material != nullptr)
        {
            // No light drew: a small buffer that adds nothing.
            lightBuffer =
                GetNamedBuiltinTexture(kBuiltinLightBuffer, 0, kFormatRGBA8_UNorm, 0, "Fake Light Buffer", 16, 16);
            if (lightBuffer != nullptr)
            {
                RenderTexture::SetActive(lightBuffer);
                device.Clear(kGfxClearColor, empty, 1.0f, 0);
            }
        }
    }
    RenderPrePassFinalGeometry(frame, lightBuffer, passContext);
    CombineIntoDepthNormals(g_PrePassCombineDepthNormalsMarker, camera, outputs, passContext);

    BindDeferredTarget(frame);
    device.SetViewMatrix(context.sort.worldToCamera);
    device.SetFrontFaceFlip(false);
    SetWorldTransformSign(device.GetBuiltinParamValues(), false);
    ReleaseDeferredLightList(list);
    passContext.keywords = savedKeywords;
    return true;
}

namespace
{
    int32_t g_CombineDepthNormalsMaterial = 0;
} // namespace

RenderTexture* CombineDepthNormalsTexture(ShaderPassContext& passContext)
{
    // The material is remembered by instance ID, so one that was destroyed in the meantime is
    // noticed and created anew instead of being used through a stale pointer.
    Material* material = nullptr;
    if (Object* object = Object::IDToPointer(g_CombineDepthNormalsMaterial))
        material = object->IsDerivedFrom<Material>() ? static_cast<Material*>(object) : nullptr;
    if (material == nullptr)
    {
        // Looked up again at the next call while the shader is missing.
        ScriptMapper* mapper = GetScriptMapper();
        Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/Internal-CombineDepthNormals") : nullptr;
        if (shader == nullptr)
            return nullptr;
        material = Material::CreateMaterialFromShader(shader, 61);
        if (material == nullptr)
            return nullptr;
        g_CombineDepthNormalsMaterial = material->GetInstanceID();
    }
    RenderTexture* texture =
        GetNamedBuiltinTexture(kBuiltinDepthNormals, 0, kFormatRGBA8_UNorm, 0, "Camera DepthNormals");
    if (texture == nullptr)
        return nullptr;
    RenderTexture::SetActive(texture);
    GetGfxDevice().Clear(kGfxClearColor, ColorRGBAf(0.5f, 0.5f, 1.0f, 1.0f), 1.0f, 0);
    ImageFilters::BlitWithMaterial(passContext, nullptr, texture, 0, material, -1, 0, -1, Vector2f(1, 1),
                                   Vector2f(0, 0));
    // Published under both names, so shaders that look for the current or the last camera's
    // texture find this one.
    SetSheetTexture(passContext, "_CameraDepthNormalsTexture", texture);
    SetSheetTexture(passContext, "_LastCameraDepthNormalsTexture", texture);
    return texture;
}

// Destroys the two materials kept by pointer and resets the pointers, so a later render can create
// them again. The combining material is tracked by instance ID and is not touched here.
void ReleaseDeferredPathMaterials()
{
    for (Material** material : {&g_DeferredReflectionsMaterial, &g_LegacyDeferredMaterial})
    {
        if (*material != nullptr)
            Object::DestroyAndFree(*material);
        *material = nullptr;
    }
}
