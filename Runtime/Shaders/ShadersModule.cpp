/*
 * Connects the shader and material code to engine start-up and shutdown. RegisterShadersModule
 * queues pairs of initialise and cleanup callbacks at orders -1, 0 and 1, then at once publishes
 * the service objects that the device layer calls back into. Loading the built-in shaders is left
 * to a callback that runs after graphics initialisation, because it needs a working device.
 * InitializeShaderRegistries calls three of the same initialisers directly. The service objects
 * and callback nodes have static storage, since other modules are handed their addresses.
 */
#include "Runtime/Shaders/ShadersModule.h"

#include "Runtime/Core/Services/GraphicsServices.h"
#include "Runtime/Core/Services/ShaderServices.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"

#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Callbacks/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Shaders/ShaderImpl/ShaderImpl.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPass.h"
#include "Runtime/Shaders/ShaderImpl/SubShader.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/SystemInfoPlatform.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/PluginInterface/ShaderCompilerExtPluginConfigure.h"
#include "Runtime/Shaders/BuiltinConstantBuffers.h"
#include "Runtime/Shaders/CGProgram.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/SystemInfoGraphics.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderScriptBindings.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderImpl/FastPropertyName.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPropertyLookup.h"
#include "Runtime/Shaders/ShaderImpl/ShaderTags.h"

namespace
{
    // Set by the first RegisterShadersModule call, so that a second one returns before passing the
    // same static nodes to registration again.
    bool s_Registered = false;
    RuntimeInitializeAndCleanupNode s_PropertyNamesNode;
    RuntimeInitializeAndCleanupNode s_ShaderUtilitiesNode;
    RuntimeInitializeAndCleanupNode s_PassContextNode;
    RuntimeInitializeAndCleanupNode s_BufferNamesNode;
    RuntimeInitializeAndCleanupNode s_RebuildQueueNode;

    class ShaderKeywordMapService : public ShaderGlobalKeywordService
    {
      public:
        // Fetches the map anew on each call, so the service keeps no pointer that could outlive
        // the map. With no map the answer is -1, which a caller has to tell apart from a real
        // index.
        int GlobalKeywordIndex(const char* keyword) override
        {
            ShaderGlobalKeywordMap* map = GetShaderGlobalKeywordMap();
            return map != nullptr ? map->Create(keyword, 1) : -1;
        }
    };

    void InitPropertyNames(void*)
    {
        InitializeFastPropertyNames();
        InstallShaderPropertyLookup();
    }
    // Undoes InitPropertyNames in reverse: the lookup is withdrawn before the names are cleaned
    // up.
    void CleanupPropertyNames(void*)
    {
        UninstallShaderPropertyLookup();
        CleanupFastPropertyNames();
    }
    void InitShaderUtilities(void*)
    {
        InitializeShaderKeywords();
        InitializeShaderTags();
        // Function-static because Set receives its address: the object has to outlive this call.
        static ShaderKeywordMapService s_KeywordMap;
        ShaderGlobalKeywordService::Set(&s_KeywordMap);
    }
    void CleanupShaderUtilities(void*)
    {
        // The service goes first, so no caller can reach the keyword registry through it while
        // that registry is being torn down.
        ShaderGlobalKeywordService::Set(nullptr);
        CleanupShaderKeywords();
        CleanupShaderTags();
    }
    void InitPassContext(void*)
    {
        InitializeDefaultPassContext();
    }
    void CleanupPassContext(void*)
    {
        CleanupDefaultPassContext();
    }
    // After the property names (order 0) exist.
    void InitBufferNames(void*)
    {
        InitBuiltinConstantBufferNames();
    }
    // Cleanup half of the order 1 node whose initialiser is InitBufferNames; the two share a node,
    // not a subject.
    void ForgetBuiltinMaterials(void*)
    {
        Material::ForgetBuiltinMaterials();
    }
    void ClearShaderRebuildQueue(void*)
    {
        Shader::ClearRebuildQueue();
    }
    // The capability record's derived parts once the back end has filled it.
    void FinishGraphicsCaps()
    {
        GraphicsCaps& caps = GetGraphicsCaps();
        // The Metal back end chose its defaults during creation and replaced the colour
        // ones after: running the choice again would undo that.
        if (!caps.defaultFormatsInitialized)
        {
            // A negative colour space is replaced by 0 before it reaches the format choice, so -1
            // gives the same defaults as 0.
            const int colorSpace = GetActiveColorSpace();
            caps.InitializeDefaultFormats(ShaderGraphicsService::Get().ActiveTierHDRMode(),
                                          colorSpace < 0 ? 0 : colorSpace);
        }
        // Runs even when the default formats were kept, because deferred support depends on memory
        // size and not on who chose the formats.
        caps.UpdateDeferredSupport(SystemInfo::GetPhysicalMemoryMB());
    }

    // The capability set-up's last step; framebuffer-fetch inputs of a render pass become
    // global textures.
    class ShadersDeviceSetup : public DeviceShadersService
    {
      public:
        // The leading :: selects the free function above; without it the member would call itself
        // without end.
        void FinishGraphicsCaps() override { ::FinishGraphicsCaps(); }
        void SetGlobalTexture(int nameID, TextureID texture) override
        {
            GetDefaultPassContext().properties.SetTextureByID(FastPropertyName::FromIndex(nameID),
                                                              int32_t(texture.m_ID), kTexDim2D, 0);
        }
    };
    ShadersDeviceSetup s_ShadersDeviceSetup;

    // A pass of the built-in clear shader, one per combination of the clear flags.
    int32_t ApplyClearPass(int pass)
    {
        // Gives -1 instead of applying anything when the shader, its implementation or its
        // subshaders are absent, or when the pass is negative. The subshader count is tested
        // before the active subshader is fetched.
        Shader* shader = Shader::GetClearShader();
        ShaderImpl* impl = shader != nullptr ? shader->GetShaderImpl() : nullptr;
        if (impl == nullptr || impl->GetSubShaderCount() == 0 || pass < 0)
            return -1;
        SubShader& sub = impl->GetActiveSubShader();
        // Eight passes are the combinations of three on/off flags, so valid passes are 0 to 7. A
        // shader with any other pass count is refused even for pass 0, since its passes could not
        // be matched to flag combinations.
        if (sub.GetPassCount() != 8 || pass >= 8)
            return -1;
        return sub.GetPass(pass)->Apply(0, impl->defaultProperties, GetDefaultPassContext(), shader, nullptr);
    }

    class BuiltinClearShader : public ClearShaderService
    {
      public:
        int32_t ApplyClearPass(int pass) override { return ::ApplyClearPass(pass); }
    };
    BuiltinClearShader s_ClearShader;

    // The built-in shaders come from the built-in resource file once graphics run.
    void LoadDefaultShaders()
    {
        // The resource table is filled only if it is still empty, and this has to precede
        // LoadDefault, which takes its shaders from it.
        BuiltinResourceManager& resources = GetBuiltinResourceManager();
        if (resources.GetResources().empty())
            resources.InitializeResources();
        Shader::LoadDefault();
        // Built after the error shader, with which it builds.
        Material::CreateDefaultMaterial();
    }
} // namespace

// Follows the order the callbacks would have: the order -1 work first, then the two order 0
// initialisers as they are registered. It leaves s_Registered alone, registers no cleanup and does
// not set up the built-in constant buffer names.
void InitializeShaderRegistries()
{
    InitShaderUtilities(nullptr);
    InitPropertyNames(nullptr);
    InitPassContext(nullptr);
}

void RegisterShadersModule()
{
    if (s_Registered)
        return;
    s_Registered = true;
    // The keyword and tag pair runs before every order-0 initialiser.
    RegisterRuntimeInitializeAndCleanup(s_ShaderUtilitiesNode, &InitShaderUtilities, &CleanupShaderUtilities, -1);
    RegisterRuntimeInitializeAndCleanup(s_PropertyNamesNode, &InitPropertyNames, &CleanupPropertyNames, 0);
    RegisterRuntimeInitializeAndCleanup(s_PassContextNode, &InitPassContext, &CleanupPassContext, 0);
    // Order 1 places this after the property names of order 0, which the buffer names need.
    RegisterRuntimeInitializeAndCleanup(s_BufferNamesNode, &InitBufferNames, &ForgetBuiltinMaterials, 1);
    // Nothing to set up; the rebuild queue's storage is freed at shutdown.
    RegisterRuntimeInitializeAndCleanup(s_RebuildQueueNode, nullptr, &ClearShaderRebuildQueue, 0);
    RegisterSystemInfoGraphicsInternalCalls();
    RegisterShaderScriptBindings();
    // The services are set here rather than in an initialiser, so device set-up can call
    // FinishGraphicsCaps as soon as this function has returned.
    DeviceShadersService::Set(&s_ShadersDeviceSetup);
    ClearShaderService::Set(&s_ClearShader);
    GlobalCallbacks::Get().afterEngineGraphicsInitialized.Register(&LoadDefaultShaders);
}

void RegisterShaderClasses()
{
    RegisterShaderClass();
    RegisterMaterialClass();
    RegisterScriptMapperClass();
    RegisterCGProgramClass();
    RegisterComputeShaderClass();
    RegisterShaderVariantCollectionClass();
}
