#pragma once
// ShaderImpl: the runtime form of a shader: the usable sub-shaders (own first, then
// copies of the fallback's), the property defaults, the render-state property list and
// what is chosen once the shader is loaded: the active sub-shader, one sub-shader per
// lighting path, the render queue and the batching and projector flags.
//
// Ownership: owned by its Shader (or shared as the error shader's placeholder); owns its
// sub-shaders and one reference on the defaults sheet. Threading: main thread.

#include "Runtime/Shaders/ShaderImpl/ShaderTags.h"

#include <cstdint>
#include <string>
#include <vector>

class Shader;
class ShaderPropertySheet;
class SubShader;
struct SerializedShader;

struct ShaderDependencyName
{
    std::string name;
    std::string shaderName;
};

class ShaderImpl
{
  public:
    ShaderImpl();
    ~ShaderImpl();
    ShaderImpl(const ShaderImpl&) = delete;
    ShaderImpl& operator=(const ShaderImpl&) = delete;

    void AddFallbackSubShaders(std::vector<int32_t>& dependencies, bool onlyInDependencies);
    void ResolveDependencies(std::vector<int32_t>& dependencies, bool onlyInDependencies);
    void RemoveUnsupportedSubShaders();
    void DeleteUnsupportedSubShaders();
    void PostLoad(Shader* shader);
    ShaderTagID GetTag(ShaderTagID tag, bool activeOnly) const;
    int GetSubShaderRenderQueue(int index) const;
    void PrepareStateBlocks(int key, const ShaderPropertySheet* material, const ShaderPropertySheet* global);

    SubShader& GetActiveSubShader() const { return *subShaders[size_t(activeSubShader)]; }
    int GetSubShaderCount() const { return int(subShaders.size()); }
    SubShader& GetSubShader(int i) const { return *subShaders[size_t(i)]; }

    std::vector<SubShader*> subShaders;
    std::vector<SubShader*> removedSubShaders;
    int32_t pathSubShaders[6] = {-1, -1, -1, -1, -1, -1};
    int32_t activeSubShader = 0;
    int32_t renderQueue = 2000;
    int32_t maximumLOD = -1;
    bool ignoreProjector = false;
    int32_t disableBatching = 0;
    bool usesLightingPasses = false;
    std::vector<int32_t> stateProperties;
    ShaderPropertySheet* defaultProperties = nullptr;
    std::string name;
    std::string customEditorName;
    std::string fallbackName;
    std::vector<ShaderDependencyName> dependencies;
};

// The maximum shader LOD of the process (INT_MAX unless changed).
int GetGlobalMaximumShaderLOD();
void SetGlobalMaximumShaderLOD(int lod);
// The render pipeline name "RenderPipeline" sub-shader tags are compared with ("" here).
const std::string& GetRenderPipelineShaderTagName();
