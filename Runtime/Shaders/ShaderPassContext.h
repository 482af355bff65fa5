#pragma once
// ShaderPassContext: what applying a pass reads besides the material: the enabled
// keywords (they choose the program variant), the global shader properties, and whether
// the pass's own stencil state is set. One process-wide context is the default; render
// loops may copy it and change the copy (per light, for example).
//
// Ownership: the default context is made by InitializeDefaultPassContext and freed by
// CleanupDefaultPassContext; copies are plain values. Threading: one thread at a time.

#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cstdint>

struct ShaderPassContext
{
    uint32_t word = 0;
    ShaderKeywordSet keywords;
    ShaderPropertySheet properties{kMemShader};
    bool applyStencilState = true;
    // Set while a command buffer executes against this context.
    bool executingCommandBuffer = false;

    void CopyFrom(const ShaderPassContext& other);
    // Clears the shadow keywords 5..10.
    void ClearLightKeywords();
    // lightType 0 spot, 1 directional, 2 point; shadowType 0 none, 1 hard, 2 soft.
    void SetLightKeywords(int lightType, int shadowType, int splitSpheres, bool screenSpaceShadows,
                          int softShadowsEnabled);
};

ShaderPassContext& GetDefaultPassContext();
// The default context when it exists, without making one (for clean-up that may run after it).
ShaderPassContext* FindDefaultPassContext();
void InitializeDefaultPassContext();
void CleanupDefaultPassContext();
