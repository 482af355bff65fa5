#include "Runtime/Shaders/ShadersModule.h"

#include "Runtime/Core/Callbacks/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Misc/PlayerStartup.h"
#include "Runtime/PluginInterface/ShaderCompilerExtPluginConfigure.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderImpl/FastPropertyName.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPropertyLookup.h"
#include "Runtime/Shaders/ShaderImpl/ShaderTags.h"

namespace
{
    bool s_Registered = false;
    RuntimeInitializeAndCleanupNode s_PropertyNamesNode;
    RuntimeInitializeAndCleanupNode s_ShaderUtilitiesNode;
    RuntimeInitializeAndCleanupNode s_PassContextNode;

    int GlobalKeywordIndex(const char* keyword)
    {
        ShaderGlobalKeywordMap* map = GetShaderGlobalKeywordMap();
        return map != nullptr ? map->Create(keyword, 1) : -1;
    }

    void InitPropertyNames(void*)
    {
        InitializeFastPropertyNames();
        InstallShaderPropertyLookup();
    }
    void CleanupPropertyNames(void*)
    {
        UninstallShaderPropertyLookup();
        CleanupFastPropertyNames();
    }
    void InitShaderUtilities(void*)
    {
        InitializeShaderKeywords();
        InitializeShaderTags();
        SetShaderGlobalKeywordIndexFunction(&GlobalKeywordIndex);
    }
    void CleanupShaderUtilities(void*)
    {
        SetShaderGlobalKeywordIndexFunction(nullptr);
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
    void SetShaderTimeFromTimeManager()
    {
        SetShaderTimeValues(-1.0f);
    }
} // namespace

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
    GetPlayerStartupSeams().setShaderTimeFromTimeManager = &SetShaderTimeFromTimeManager;
}
