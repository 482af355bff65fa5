#pragma once
// SubShader: one alternative implementation of a shader: passes in order (shared by
// reference), tags and LOD; which lighting paths it serves, whether this device can run
// it (unsupported passes are stripped where a lighting path allows it) and its queue.
//
// Ownership: owned by its ShaderImpl; holds one reference on each pass.
// Threading: main thread.

#include "Runtime/Shaders/BuiltinConstantBuffers.h"
#include "Runtime/Shaders/ShaderImpl/ShaderTags.h"

#include <cstdint>
#include <string>
#include <vector>

class Shader;
class ShaderPass;

class SubShader
{
  public:
    SubShader() = default;
    ~SubShader();
    SubShader(const SubShader&) = delete;
    SubShader& operator=(const SubShader&) = delete;
    // Counted under the shader label, with the rest of a runtime shader.
    static void* operator new(size_t size);
    static void operator delete(void* pointer) noexcept;

    static SubShader* Clone(const SubShader& source);
    void AddPass(ShaderPass* pass); // takes the caller's reference
    void PostLoad(Shader* shader);
    bool CheckSupport(const char* shaderName);
    void CollectPassesByName(const std::string& name, std::vector<ShaderPass*>& out) const;
    void BuildLightModePassTable();
    // Back to "not computed" (status 1, empty layout).
    void ResetPerDrawLayout();

    int GetPassCount() const { return int(passes.size()); }
    ShaderPass* GetPass(int i) const { return passes[size_t(i)]; }

    std::vector<ShaderPass*> passes;
    std::vector<int16_t> passIndexByLightMode;
    ShaderTagMap tags;
    int32_t lod = 0;
    int32_t pathMask = 0;
    bool fromFallback = false;
    bool hasForwardAddPass = false;
    bool forwardBaseOnlyDirectional = false;
    bool forwardAddSupportsShadows = false;
    bool usesLightingPasses = false;
    bool castsShadows = true;
    int32_t shadowCasterPass = -1;
    int32_t renderQueue = -1;
    // Where the built-in per-draw values lie in "KolviPerDraw" (valid when the status is
    // 0); otherwise the status says why the batched path cannot draw this sub-shader.
    BuiltinPerRendererLayout perDrawLayout;
    int32_t perDrawLayoutStatus = kPerDrawNotComputed;
};

// The lighting-path category of a light-mode index (6: none).
int GetLightModeCategory(int lightMode);
// Reads a "QUEUE" tag value ("Transparent+1" gives 3001); false for an unknown name.
bool ParseRenderQueue(const char* text, int& value);
