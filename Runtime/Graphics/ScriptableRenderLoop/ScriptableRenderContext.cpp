/*
 * Hands the cameras of a render to a managed pipeline script and runs the command buffers that
 * script records. ExecuteScriptableRenderLoop resolves the pipeline asset, publishes the context
 * in g_Current and calls the managed entry point. The script calls back through the internal
 * calls, which accept only that published context: one stores a copy of a buffer, the other runs
 * the stored copies in order. Temporary textures pass from buffer to buffer and live until the
 * context is destroyed. Two independent helpers follow, for overriding a pass's render states and
 * for deciding whether a node can be drawn by the batched path.
 */
#include "Runtime/Graphics/ScriptableRenderLoop/ScriptableRenderContext.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Shaders/ShaderImpl/SubShader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderImpl.h"
#include "Runtime/GfxDevice/BatchRendering.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBufferState.h"
#include "Runtime/Graphics/IntermediateRendererManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GraphicsSettings.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Generated/CoreScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
    const char* const kRecursionError = "Recursive rendering is not supported in SRP (are you calling Camera.Render "
                                        "from within a render pipeline?).";
    const uint32_t kBlitMaterialHideFlags = 61;

    bool g_Rendering = false;
    // Instance ID of the blit material the contexts share, 0 until one is made. It is resolved at
    // each use, so a destroyed material reads as null and the next context makes another.
    int32_t g_BlitMaterial = 0;
    // The context of the render in progress: the only one scripts may use.
    ScriptableRenderContext* g_Current = nullptr;

    // A script may keep the context's value past its render; only the live one is used.
    ScriptableRenderContext& LiveContext(void* pointer)
    {
        // The script's value is only compared, never dereferenced, so a pointer to a context that
        // is already gone is refused without reading its memory. Outside a render g_Current is
        // null and nothing matches.
        if (pointer == nullptr || pointer != g_Current)
            Scripting::RaiseInvalidOperationException(
                "The ScriptableRenderContext is only valid inside the render pipeline's Render");
        return *g_Current;
    }

    void ScriptableRenderContext_ExecuteCommandBuffer(void* context, void* buffer)
    {
        // The context is checked before the buffer, so a call outside a render reports the invalid
        // context even when the buffer is null too.
        ScriptableRenderContext& live = LiveContext(context);
        if (buffer == nullptr)
            Scripting::RaiseArgumentNullException("commandBuffer");
        live.ExecuteCommandBuffer(*static_cast<RenderingCommandBuffer*>(buffer));
    }

    void ScriptableRenderContext_Submit(void* context)
    {
        LiveContext(context).Submit(GetDefaultPassContext());
    }

    ScriptingMethodPtr DoRenderLoopMethod()
    {
        // Only a successful lookup is cached; while the class or method is not found, each call
        // searches again. The 3 is the argument count and has to agree with the three arguments
        // ExecuteScriptableRenderLoop adds.
        static ScriptingMethodPtr s_Method = nullptr;
        if (s_Method == nullptr)
        {
            ScriptingClassPtr manager = GetScriptingClassFromAssembly("KolviEngine.CoreModule.dll",
                                                                      "KolviEngine.Rendering", "RenderPipelineManager");
            if (manager != nullptr)
                s_Method = ScriptingClassFindMethod(manager, "DoRenderLoop_Internal", 3, kScriptingMethodAny, nullptr);
        }
        return s_Method;
    }

    MonoBehaviour* RenderPipelineAsset()
    {
        // Null covers several cases alike: no settings, an ID of 0, an ID whose object is gone,
        // and an object that is not a MonoBehaviour.
        const GraphicsSettings* settings = GetGraphicsSettingsPtr();
        const int32_t id = settings != nullptr ? settings->GetCustomRenderPipelineID() : 0;
        return id != 0 ? dynamic_kolvi_object_cast<MonoBehaviour>(Object::IDToPointer(id)) : nullptr;
    }
} // namespace

ScriptableRenderContext::ScriptableRenderContext()
{
    m_CommandBuffers.reserve(128);
    // The material outlives the context that made it, so later contexts normally stop here.
    if (Object::IDToPointer(g_BlitMaterial) != nullptr)
        return;
    ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/BlitCopyWithDepth") : nullptr;
    if (shader == nullptr)
    {
        ErrorString("Unable to use Blit. Shader is not yet initialized!");
        return;
    }
    // A failed creation stores 0, which lets the next context try again.
    Material* material = Material::CreateMaterialFromShader(shader, kBlitMaterialHideFlags);
    g_BlitMaterial = material != nullptr ? material->GetInstanceID() : 0;
}

ScriptableRenderContext::~ScriptableRenderContext()
{
    // Drops copies that were recorded but never submitted. After a Submit with nothing recorded
    // since, the list is already empty.
    for (RenderingCommandBuffer* buffer : m_CommandBuffers)
        buffer->Release();
    m_CommandBuffers.clear();
    // The temporaries are released here and not in Submit, so a texture made in one Submit is
    // still there for the next one on the same context.
    ReleaseTempRTPairs(m_Temporaries);
}

void ScriptableRenderContext::ExecuteCommandBuffer(RenderingCommandBuffer& buffer)
{
    // The commands as they are now: the script may go on recording into its buffer.
    m_CommandBuffers.push_back(buffer.CopyConstruct());
}

void ScriptableRenderContext::Submit(ShaderPassContext& passContext)
{
    std::vector<RenderingCommandBuffer*> buffers;
    // The list is emptied before anything runs. A buffer added during execution lands in the
    // member list and waits for the next Submit, instead of changing the vector being iterated.
    // From here the local vector holds the references, hence the Release after each Execute.
    buffers.swap(m_CommandBuffers);
    for (RenderingCommandBuffer* buffer : buffers)
    {
        CommandBufferExecuteParams params;
        params.passContext = &passContext;
        // Each buffer gets new parameters but the same table, so the second buffer can use a
        // temporary texture the first one made.
        params.sharedTemporaries = &m_Temporaries;
        buffer->Execute(params);
        buffer->Release();
    }
}

bool ScriptableRenderContext::IsRendering()
{
    return g_Rendering;
}

Material* ScriptableRenderContext::GetBlitMaterial()
{
    return dynamic_kolvi_object_cast<Material>(Object::IDToPointer(g_BlitMaterial));
}

void ScriptableRenderContext::ExecuteScriptableRenderLoop(ScriptableRenderContext& context,
                                                          const std::vector<Camera*>& cameras)
{
    if (g_Rendering)
    {
        LogStringOnce(kRecursionError, kLogMessageFlagError);
        return;
    }
    if (GetScriptingManagerPtr() == nullptr)
        return;
    ScriptingObjectPtr asset = GetRenderPipelineAssetObject();
    ScriptingMethodPtr method = DoRenderLoopMethod();
    ScriptingClassPtr cameraClass = GetCoreScriptingClasses().camera;
    if (asset == nullptr || method == nullptr || cameraClass == nullptr)
        return;
    // IDs are kept for the clean-up after the script has run, because the script may destroy a
    // camera and leave its pointer dangling.
    std::vector<int32_t> cameraIDs;
    std::vector<ScriptingObjectPtr> wrappers;
    // A null camera or one without a managed wrapper is left out of both lists. Three cameras of
    // which one is null give the script an array of two.
    for (Camera* camera : cameras)
        if (camera != nullptr)
            if (ScriptingObjectPtr wrapper = Scripting::GetManagedWrapperForObject(camera))
            {
                wrappers.push_back(wrapper);
                cameraIDs.push_back(camera->GetInstanceID());
            }
    ScriptingArrayPtr array = ScriptingArrayNew(cameraClass, sizeof(void*), int64_t(wrappers.size()));
    for (size_t i = 0; i < wrappers.size(); ++i)
        ScriptingArraySetRef(array, int(i), wrappers[i]);
    // Both globals must be set before the call: the script's ExecuteCommandBuffer and Submit are
    // checked against g_Current, and a nested render is refused through g_Rendering.
    g_Rendering = true;
    g_Current = &context;
    ScriptingInvocation invocation(method);
    // The order is the managed method's parameter order: asset, camera array, context address.
    invocation.Arguments().AddObject(asset);
    invocation.Arguments().AddArray(array);
    invocation.Arguments().AddIntPtr(reinterpret_cast<intptr_t>(&context));
    // The exception is collected here, so control comes back and the globals are reset. Were
    // g_Rendering left true, every later render would be refused as recursive.
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
    g_Rendering = false;
    g_Current = nullptr;
    if (exception != nullptr)
        Scripting::LogException(exception, 0, nullptr, true);
    // Runs after a failed script as well, so one-frame renderers do not carry over. Only the
    // cameras that were handed to the script are cleared.
    if (IntermediateRendererManager* manager = GetIntermediateRendererManager())
        for (int32_t id : cameraIDs)
            manager->ClearIntermediateRenderers(id);
}

bool IsScriptableRenderPipelineActive()
{
    return GetRenderPipelineAssetObject() != nullptr;
}

ScriptingObjectPtr GetRenderPipelineAssetObject()
{
    if (GetScriptingManagerPtr() == nullptr)
        return nullptr;
    // Resolved again on each call, so a change of the setting or the loss of the asset takes
    // effect at once.
    MonoBehaviour* asset = RenderPipelineAsset();
    return asset != nullptr ? asset->GetInstance() : nullptr;
}

void ClearAllIntermediateRenderers()
{
    if (!IsScriptableRenderPipelineActive())
        return;
    if (IntermediateRendererManager* manager = GetIntermediateRendererManager())
        manager->ClearAllIntermediateRenderers();
}

void RegisterScriptableRenderContextInternalCalls()
{
    using Scripting::RegisterInternalCall;
    RegisterInternalCall("KolviEngine.Rendering.ScriptableRenderContext::ExecuteCommandBuffer_Internal",
                         &ScriptableRenderContext_ExecuteCommandBuffer);
    RegisterInternalCall("KolviEngine.Rendering.ScriptableRenderContext::Submit_Internal",
                         &ScriptableRenderContext_Submit);
}

// A state whose bit is clear keeps the value the caller passed in. With mask 5 (1 + 4) blend and
// depth are replaced, while raster, stencil and the stencil reference stay as they were.
void ApplyRenderStateBlock(const RenderStateBlock& block, PassRenderStates& states, int32_t& stencilReference)
{
    if ((block.mask & kRenderStateBlend) != 0)
        states.blend = block.blend;
    if ((block.mask & kRenderStateRaster) != 0)
        states.raster = block.raster;
    if ((block.mask & kRenderStateDepth) != 0)
        states.depth = block.depth;
    if ((block.mask & kRenderStateStencil) != 0)
    {
        states.stencil = block.stencil;
        stencilReference = block.stencilReference;
    }
}

bool IsNodeBatcherCompatible(const RenderNode& node, const Shader& shader, int subShaderIndex, int materialIndex)
{
    const ShaderImpl* impl = shader.GetShaderImpl();
    // The index is checked before GetSubShader is called with it; a negative or too large one
    // gives false.
    if (impl == nullptr || subShaderIndex < 0 || subShaderIndex >= impl->GetSubShaderCount())
        return false;
    if (impl->GetSubShader(subShaderIndex).perDrawLayoutStatus != 0)
        return false;
    if (node.GetCustomProperties(materialIndex) != nullptr)
        return false;
    // The flags word packs several fields. The probe usage is masked and shifted down before the
    // comparison, while the renderer type is compared in place.
    const uint32_t flags = node.rendererData.flags;
    if (((flags & kLightProbeUsageMask) >> kLightProbeUsageShift) == kLightProbeUsageCustomProvided)
        return false;
    // Or-ing in 2 makes two kinds that differ only in that bit pass one comparison, which relies
    // on the constant having the bit set. If the shader is not batching-compatible, control falls
    // through to the test below.
    const uint32_t kind = flags & kRendererTypeMask;
    // The batch-rendering group and the instanced intermediate kind.
    if ((kind | 2u) == kRendererIntermediateInstancedBatched && shader.IsBatchingCompatible())
        return true;
    // The kind alone is not enough: a mesh node with another draw callback is refused, since the
    // batched path replaces RenderMultipleMeshes only.
    return node.drawBatchCallback == &RenderMultipleMeshes && (kind == kRendererMesh || kind == kRendererIntermediate);
}
