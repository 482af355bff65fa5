/*
 * Copies state between pass contexts, turns a light's settings into shadow keywords, and keeps the
 * process-wide default context. That context is made on first use by GetDefaultPassContext, while
 * FindDefaultPassContext may return null.
 */
#include "Runtime/Shaders/ShaderPassContext.h"

#include "Runtime/Allocator/MemoryMacros.h"

namespace
{
    ShaderPassContext* s_DefaultContext = nullptr;
}

// executingCommandBuffer is not copied: it describes what is running against one context, not its
// state.
void ShaderPassContext::CopyFrom(const ShaderPassContext& other)
{
    word = other.word;
    keywords = other.keywords;
    properties.CopyFrom(other.properties);
    applyStencilState = other.applyStencilState;
}

void ShaderPassContext::ClearLightKeywords()
{
    for (int k = kKeywordShadowsDepth; k <= kKeywordShadowsSingleCascade; ++k)
        keywords.Disable(k);
}

void ShaderPassContext::SetLightKeywords(int lightType, int shadowType, int splitSpheres, bool screenSpaceShadows,
                                         int softShadowsEnabled)
{
    auto set = [this](int keyword, bool on) { keywords.Set(keyword, on); };
    set(kKeywordShadowsSoft, shadowType == 2 && softShadowsEnabled == 1);
    set(kKeywordShadowsSplitSpheres, splitSpheres == 1 && shadowType != 0 && lightType == 1);
    // Screen-space shadows win over the light type, so a point light with them gets the screen
    // keyword, not the cube one.
    int shadowKeyword = screenSpaceShadows ? kKeywordShadowsScreen
                        : lightType == 2   ? kKeywordShadowsCube
                                           : kKeywordShadowsDepth;
    // Setting all three switches off the choice left by the previous light.
    for (int k : {kKeywordShadowsDepth, kKeywordShadowsScreen, kKeywordShadowsCube})
        set(k, k == shadowKeyword);
}

ShaderPassContext& GetDefaultPassContext()
{
    if (s_DefaultContext == nullptr)
        InitializeDefaultPassContext();
    return *s_DefaultContext;
}

ShaderPassContext* FindDefaultPassContext()
{
    return s_DefaultContext;
}

void InitializeDefaultPassContext()
{
    if (s_DefaultContext == nullptr)
        s_DefaultContext = KOLVI_NEW(ShaderPassContext, kMemShader)();
}

void CleanupDefaultPassContext()
{
    if (s_DefaultContext != nullptr)
        KOLVI_DELETE(s_DefaultContext, kMemShader);
}
