/*
 * Completes a shader once its sub-shaders are read: copies of the fallback's sub-shaders are
 * appended, those that fail their support check are dropped, the properties named by render states
 * are gathered, and the sub-shaders to draw with are chosen. The order of calls matters. Fallback
 * copies must be in the list before ResolveDependencies filters it and collects from it. PostLoad
 * must follow the last removal, since activeSubShader and pathSubShaders are plain indices into
 * subShaders that an erase would shift.
 */
#include "Runtime/Shaders/ShaderImpl/ShaderImpl.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPass.h"
#include "Runtime/Shaders/ShaderImpl/SubShader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <climits>

namespace
{
    int s_MaximumLOD = INT_MAX;
}

int GetGlobalMaximumShaderLOD()
{
    return s_MaximumLOD;
}

// Only stores the limit. PostLoad reads it, so a shader loaded earlier keeps its chosen
// sub-shaders until PostLoad runs on it again.
void SetGlobalMaximumShaderLOD(int lod)
{
    s_MaximumLOD = lod;
}

const std::string& GetRenderPipelineShaderTagName()
{
    static const std::string name;
    return name;
}

ShaderImpl::ShaderImpl() = default;

ShaderImpl::~ShaderImpl()
{
    if (defaultProperties != nullptr)
        defaultProperties->Release();
    for (SubShader* s : removedSubShaders)
        delete s;
    for (SubShader* s : subShaders)
        delete s;
}

void ShaderImpl::AddFallbackSubShaders(std::vector<int32_t>& dependencies, bool onlyInDependencies)
{
    if (fallbackName.empty())
        return;
    Shader* fallback = FindShaderForDependency(fallbackName, dependencies, onlyInDependencies);
    if (fallback == nullptr)
    {
        LogPrintf("Shader '%s': fallback shader '%s' not found\n", name.c_str(), fallbackName.c_str());
        return;
    }
    ShaderImpl* impl = fallback->GetShaderImpl();
    if (impl == nullptr)
    {
        LogPrintf("Shader '%s': failed to set fallback shader '%s'\n", name.c_str(), fallbackName.c_str());
        return;
    }
    subShaders.reserve(subShaders.size() + impl->subShaders.size());
    for (SubShader* s : impl->subShaders)
    {
        // Cloned because both shaders delete the sub-shaders in their own lists; appended last, so
        // the shader's own sub-shaders come first in the searches by list order.
        SubShader* copy = SubShader::Clone(*s);
        copy->fromFallback = true;
        subShaders.push_back(copy);
    }
}

void ShaderImpl::ResolveDependencies(std::vector<int32_t>& dependencyList, bool onlyInDependencies)
{
    for (const ShaderDependencyName& dependency : dependencies)
        if (FindShaderForDependency(dependency.shaderName, dependencyList, onlyInDependencies) == nullptr)
            LogPrintf("Shader '%s': dependency '%s' shader '%s' not found\n", name.c_str(), dependency.name.c_str(),
                      dependency.shaderName.c_str());
    DeleteUnsupportedSubShaders();
    for (SubShader* s : subShaders)
        for (ShaderPass* pass : s->passes)
            pass->state.CollectStateProperties(defaultProperties, stateProperties);
}

void ShaderImpl::RemoveUnsupportedSubShaders()
{
    // Walks from the back so that an erase shifts only entries already checked. With 1 and 3 of
    // four unsupported, 3 is moved first, then 1.
    for (size_t i = subShaders.size(); i-- > 0;)
        if (!subShaders[i]->CheckSupport(name.c_str()))
        {
            removedSubShaders.push_back(subShaders[i]);
            subShaders.erase(subShaders.begin() + long(i));
        }
}

void ShaderImpl::DeleteUnsupportedSubShaders()
{
    RemoveUnsupportedSubShaders();
    for (SubShader* s : removedSubShaders)
        delete s;
    removedSubShaders.clear();
}

void ShaderImpl::PostLoad(Shader* shader)
{
    usesLightingPasses = false;
    for (SubShader* s : subShaders)
    {
        s->PostLoad(shader);
        usesLightingPasses |= s->usesLightingPasses;
    }
    // -1 takes the process-wide limit; another value replaces it, even when it is higher.
    int limit = maximumLOD == -1 ? GetGlobalMaximumShaderLOD() : maximumLOD;
    activeSubShader = -1;
    for (int c = 0; c < 6; ++c)
    {
        pathSubShaders[c] = -1;
        for (size_t i = 0; i < subShaders.size(); ++i)
        {
            const SubShader& s = *subShaders[i];
            if (s.GetPassCount() < 1 || s.lod > limit)
                continue;
            auto pipeline = s.tags.find(shadertag::kRenderPipeline);
            if (pipeline != s.tags.end() && GetRenderPipelineShaderTagName() != GetShaderTagName(pipeline->second))
                continue;
            // The filters above do not depend on c, so the first round already settles this on the
            // first usable sub-shader, whatever its path mask.
            if (activeSubShader < 0)
                activeSubShader = int(i);
            if ((s.pathMask & (1 << c)) != 0)
            {
                pathSubShaders[c] = int(i);
                break;
            }
        }
        // From path 2 on, a path is given up when a lower path found an earlier sub-shader. With
        // path 0 at index 0 and path 2 at index 1, path 2 goes back to -1.
        if (c >= 2)
            for (int m = 0; m < c; ++m)
                if (pathSubShaders[m] != -1 && pathSubShaders[m] < pathSubShaders[c])
                    pathSubShaders[c] = -1;
    }
    // With nothing usable the index is still 0, which names an element only if the list has one;
    // hence the return below, ahead of the first access.
    if (activeSubShader < 0)
        activeSubShader = 0;
    renderQueue = 2000;
    if (subShaders.empty())
        return;
    const SubShader& active = *subShaders[size_t(activeSubShader)];
    auto queue = active.tags.find(shadertag::kQueue);
    if (queue != active.tags.end())
    {
        const char* text = GetShaderTagName(queue->second);
        int value = 2000;
        if (ParseRenderQueue(text, value))
            renderQueue = value;
        else
            DebugStringToFile(("Shader " + std::string(shader != nullptr ? shader->GetName() : "Unknown") +
                               " uses undefined Queue: '" + text + "'")
                                  .c_str(),
                              "Runtime/Shaders/ShaderImpl/ShaderImpl", 0, kLogMessageFlagError,
                              shader != nullptr ? shader->GetInstanceID() : 0);
    }
    auto projector = active.tags.find(shadertag::kIgnoreProjector);
    ignoreProjector = projector != active.tags.end() && projector->second == shadertag::kTrue;
    auto batching = active.tags.find(shadertag::kDisableBatching);
    disableBatching = 0;
    if (batching != active.tags.end())
        disableBatching = batching->second == shadertag::kTrue ? 1 : batching->second == shadertag::kLodFading ? 2 : 0;
}

ShaderTagID ShaderImpl::GetTag(ShaderTagID tag, bool activeOnly) const
{
    if (subShaders.empty())
        return 0;
    if (activeOnly)
    {
        const ShaderTagMap& tags = GetActiveSubShader().tags;
        auto it = tags.find(tag);
        return it == tags.end() ? 0 : it->second;
    }
    // The first match in list order wins, so a tag on an own sub-shader hides the same tag on a
    // fallback copy. 0 stands for no tag.
    for (const SubShader* s : subShaders)
    {
        auto it = s->tags.find(tag);
        if (it != s->tags.end())
            return it->second;
    }
    return 0;
}

int ShaderImpl::GetSubShaderRenderQueue(int index) const
{
    int queue = subShaders[size_t(index)]->renderQueue;
    // -1 marks a sub-shader without a queue of its own, which takes the shader's.
    return queue == -1 ? renderQueue : queue;
}

// A pass that already holds an entry for the key keeps it, so a second call with changed sheets
// does not rebuild its states.
void ShaderImpl::PrepareStateBlocks(int key, const ShaderPropertySheet* material, const ShaderPropertySheet* global)
{
    for (SubShader* s : subShaders)
        for (ShaderPass* pass : s->passes)
            pass->state.GetOrCreateDeviceStates(key, material, global);
}
