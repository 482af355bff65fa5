/*
 * Turns shader names into Shader objects, both for plain lookups and for shaders that depend on
 * other shaders. The serialized data is a map from instance ID to name; the reverse index that
 * lookups use is never stored and is rebuilt from that map after a read or an ID remap. A name
 * that finds nothing is retried once under its legacy replacement. The dependency lookup also
 * builds pending shaders and records what it found in the caller's list.
 */
#include "Runtime/Shaders/ScriptMapper.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/Shader.h"

#include <algorithm>
#include <cstring>

IMPLEMENT_REGISTER_CLASS(ScriptMapper, "ScriptMapper", 94)
IMPLEMENT_OBJECT_SERIALIZE(ScriptMapper)

namespace
{
    // Used as a mask that must match in full: flags of 61 or 63 count as hidden, while 60 does
    // not, because 60 & 61 is 60.
    const uint32_t kHiddenEngineObject = 61;

    // One rename. The old name is compared whole and case-sensitively, so the leading space in "
    // Diffuse" is part of the key and keeps it distinct from the "Diffuse" in kMovedToLegacy.
    struct LegacyName
    {
        const char* oldName;
        const char* newName;
    };

    // Names the old built-in shaders went by, and where they live now.
    const LegacyName kRenamed[] = {
        {"RenderFX/Skybox Cubed", "Skybox/Cubemap"},
        {"RenderFX/Skybox", "Skybox/6 Sided"},
        {" VertexLit", "Legacy Shaders/VertexLit"},
        {" Diffuse", "Legacy Shaders/Diffuse"},
        {" Glossy", "Legacy Shaders/Specular"},
        {" Bumped", "Legacy Shaders/Bumped Diffuse"},
        {" BumpedSpecular", "Legacy Shaders/Bumped Specular"},
        {"ParallaxBump/Diffuse", "Legacy Shaders/Parallax Diffuse"},
        {"ParallaxBump/Specular", "Legacy Shaders/Parallax Specular"},
        {"Alpha/VertexLit", "Legacy Shaders/Transparent/VertexLit"},
        {"Alpha/Diffuse", "Legacy Shaders/Transparent/Diffuse"},
        {"Alpha/Glossy", "Legacy Shaders/Transparent/Specular"},
        {"Alpha/Bumped", "Legacy Shaders/Transparent/Bumped Diffuse"},
        {"Alpha/BumpedSpecular", "Legacy Shaders/Transparent/Bumped Specular"},
        {"ParallaxBump/AlphaDiffuse", "Legacy Shaders/Transparent/Parallax Diffuse"},
        {"ParallaxBump/AlphaSpecular", "Legacy Shaders/Transparent/Parallax Specular"},
        {"Reflective/Glossy", "Legacy Shaders/Reflective/Specular"},
        {"Reflective/Bumped", "Legacy Shaders/Reflective/Bumped Diffuse"},
        {"Reflective/BumpedSpecular", "Legacy Shaders/Reflective/Bumped Specular"},
        {"ParallaxBump/ReflectDiffuse", "Legacy Shaders/Reflective/Parallax Diffuse"},
        {"ParallaxBump/ReflectSpecular", "Legacy Shaders/Reflective/Parallax Specular"},
        {"Lightmapped/Glossy", "Legacy Shaders/Lightmapped/Specular"},
        {"Lightmapped/Bumped", "Legacy Shaders/Lightmapped/Bumped Diffuse"},
        {"Lightmapped/BumpedSpecular", "Legacy Shaders/Lightmapped/Bumped Specular"},
        {"Self-Illumin/Glossy", "Legacy Shaders/Self-Illumin/Specular"},
        {"Self-Illumin/Bumped", "Legacy Shaders/Self-Illumin/Bumped Diffuse"},
        {"Self-Illumin/BumpedSpecular", "Legacy Shaders/Self-Illumin/Bumped Specular"},
        {"ParallaxBump/IlluminDiffuse", "Legacy Shaders/Self-Illumin/Parallax Diffuse"},
        {"ParallaxBump/IlluminSpecular", "Legacy Shaders/Self-Illumin/Parallax Specular"},
        {" DiffuseDetail", "Legacy Shaders/Diffuse Detail"},
        {" Diffuse (fast)", "Legacy Shaders/Diffuse Fast"},
        {" Decal", "Legacy Shaders/Decal"},
        {"Hidden/TerrainEngine/Splatmap/Lightmap-FirstPass", "Nature/Terrain/Diffuse"},
        {"Hidden/TerrainEngine/Splatmap/Lightmap-AddPass", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass"},
    };

    // Old names N that now live at "Legacy Shaders/" N.
    const char* const kMovedToLegacy[] = {
        "Diffuse",
        "Bumped Specular",
        "Bumped Diffuse",
        "VertexLit",
        "Parallax Specular",
        "Parallax Diffuse",
        "Specular",
        "Diffuse Detail",
        "Decal",
        "Reflective/Bumped Diffuse",
        "Reflective/VertexLit",
        "Reflective/Parallax Specular",
        "Reflective/Parallax Diffuse",
        "Reflective/Specular",
        "Reflective/Diffuse",
        "Reflective/Bumped VertexLit",
        "Reflective/Bumped Specular",
        "Reflective/Bumped Unlit",
        "Self-Illumin/Bumped Diffuse",
        "Self-Illumin/Parallax Specular",
        "Self-Illumin/Parallax Diffuse",
        "Self-Illumin/Specular",
        "Self-Illumin/Diffuse",
        "Self-Illumin/Bumped Specular",
        "Self-Illumin/VertexLit",
        "Transparent/Bumped Diffuse",
        "Transparent/VertexLit",
        "Transparent/Parallax Specular",
        "Transparent/Parallax Diffuse",
        "Transparent/Specular",
        "Transparent/Diffuse",
        "Transparent/Bumped Specular",
        "Transparent/Cutout/VertexLit",
        "Transparent/Cutout/Soft Edge Unlit",
        "Transparent/Cutout/Specular",
        "Transparent/Cutout/Diffuse",
        "Transparent/Cutout/Bumped Specular",
        "Transparent/Cutout/Bumped Diffuse",
        "Lightmapped/VertexLit",
        "Lightmapped/Diffuse",
        "Lightmapped/Specular",
        "Lightmapped/Bumped Diffuse",
        "Lightmapped/Bumped Specular",
        "Diffuse Fast",
    };

    // Gives null both for an ID that resolves to no object and for one that resolves to an object
    // of another class, so callers need a single test.
    Shader* ResolveShader(int32_t instanceID)
    {
        Object* object = DereferenceObjectByInstanceID(instanceID);
        return object != nullptr && object->IsDerivedFrom<Shader>() ? static_cast<Shader*>(object) : nullptr;
    }

    // Wraps a bare instance ID so that the transfer code handles it as a shader reference rather
    // than a plain integer. The ordering lets it serve as a std::map key.
    struct MapperShaderRef
    {
        int32_t instanceID = 0;
        static const char* GetTypeString() { return "PPtr<Shader>"; }
        static bool MightContainPPtr() { return true; }
        template <class T> void Transfer(T& t) { t.TransferPPtr(instanceID); }
        bool operator<(const MapperShaderRef& o) const { return instanceID < o.instanceID; }
    };

    // Serializes a NameToObjectMap that it holds by reference, so it must not outlive that map.
    // Only objectToName passes through the transfer, and each path that changes it ends by
    // rebuilding the name index.
    struct NameToObjectProxy
    {
        NameToObjectMap& map;
        static const char* GetTypeString() { return "NameToObjectMap"; }
        static bool MightContainPPtr() { return true; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            if (transfer.IsRemapPPtrTransfer())
            {
                // Map keys cannot be edited in place, so remapped IDs are gathered in a second map
                // and swapped in once the loop over the old one is done.
                std::map<int32_t, std::string> remapped;
                for (const auto& entry : map.objectToName)
                {
                    MapperShaderRef ref{entry.first};
                    transfer.Transfer(ref, "first");
                    // If two IDs remap to the same value, the entry with the lower old ID stays: 5
                    // "A" and 9 "B" both becoming 7 leave only 7 "A".
                    remapped.emplace(ref.instanceID, entry.second);
                }
                map.objectToName.swap(remapped);
                map.RebuildNameIndex();
                return;
            }
            // Filled from the live map before the transfer when not reading; when reading it
            // starts empty and the transfer fills it.
            std::map<MapperShaderRef, std::string> stored;
            if (!transfer.IsReading())
                for (const auto& entry : map.objectToName)
                    stored[MapperShaderRef{entry.first}] = entry.second;
            transfer.Transfer(stored, "m_ObjectToName");
            if (transfer.IsReading())
            {
                map.objectToName.clear();
                for (const auto& entry : stored)
                    map.objectToName.emplace(entry.first.instanceID, entry.second);
                map.RebuildNameIndex();
            }
        }
    };
} // namespace

// Must run after every change to objectToName, or Find will keep answering from stale names and
// IDs.
void NameToObjectMap::RebuildNameIndex()
{
    nameToObject.clear();
    for (const auto& entry : objectToName)
        nameToObject.emplace(entry.second, entry.first);
}

// Several objects may share a name, so the whole range is examined. IDs that resolve to no shader
// are skipped, and the result is null if none resolves.
Shader* NameToObjectMap::Find(const std::string& name) const
{
    Shader* chosen = nullptr;
    auto range = nameToObject.equal_range(name);
    for (auto it = range.first; it != range.second; ++it)
    {
        Shader* candidate = ResolveShader(it->second);
        if (candidate == nullptr)
            continue;
        // The first shader is taken whatever its flags, and later ones replace it only if not
        // fully hidden. Flags of 61, 0, 61 therefore pick the second; among several visible
        // shaders the last one visited wins, and a hidden one is returned only when no visible one
        // exists.
        if (chosen == nullptr || (candidate->GetHideFlags() & kHiddenEngineObject) != kHiddenEngineObject)
            chosen = candidate;
    }
    return chosen;
}

ScriptMapper::ScriptMapper(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

ScriptMapper::~ScriptMapper() = default;

// The name as given takes priority: "Diffuse" reaches "Legacy Shaders/Diffuse" only when no shader
// called "Diffuse" resolves. The replacement is not itself looked up for a further rename.
Shader* ScriptMapper::FindShader(const std::string& name) const
{
    if (Shader* shader = m_Shaders.Find(name))
        return shader;
    const char* newName = FindLegacyShaderName(name);
    return newName != nullptr ? m_Shaders.Find(newName) : nullptr;
}

template <class TransferFunction> void ScriptMapper::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // With this flag bit set, the shader map is left out unless m_PreloadShaders is true; with it
    // clear, the map is always transferred. m_PreloadShaders itself is transferred either way.
    bool transferShaders = (transfer.GetFlags() & 0x2000000u) == 0 || m_PreloadShaders;
    if (transferShaders)
    {
        NameToObjectProxy proxy{m_Shaders};
        transfer.Transfer(proxy, "m_Shaders");
    }
    transfer.Transfer(m_PreloadShaders, "m_PreloadShaders");
}

ScriptMapper* GetScriptMapper()
{
    return static_cast<ScriptMapper*>(GetManagerFromContextOfType(kScriptMapper, TypeOf<ScriptMapper>()));
}

// Returns the current name for an old one, or null if it was never renamed. The pointer refers to
// a string in the static table, which is not changed once built, so callers may keep it without
// copying.
const char* FindLegacyShaderName(const std::string& name)
{
    // Built on the first call only. "Specular" gains a prefix to become "Legacy Shaders/Specular",
    // while "Alpha/Glossy" takes its full replacement, "Legacy Shaders/Transparent/Specular".
    static std::vector<std::pair<std::string, std::string>> table = []
    {
        std::vector<std::pair<std::string, std::string>> rows;
        for (const char* moved : kMovedToLegacy)
            rows.emplace_back(moved, std::string("Legacy Shaders/") + moved);
        for (const LegacyName& renamed : kRenamed)
            rows.emplace_back(renamed.oldName, renamed.newName);
        return rows;
    }();
    for (const auto& row : table)
        if (row.first == name)
            return row.second.c_str();
    return nullptr;
}

// With onlyInDependencies the search is confined to the listed IDs and adds none itself; otherwise
// it goes through the ScriptMapper and appends the result to the list. In both modes a shader that
// is still building is never returned.
Shader* FindShaderForDependency(const std::string& name, std::vector<int32_t>& dependencies, bool onlyInDependencies)
{
    Shader* found = nullptr;
    if (onlyInDependencies)
    {
        const char* legacy = FindLegacyShaderName(name);
        for (int32_t id : dependencies)
        {
            Shader* shader = ResolveShader(id);
            if (shader == nullptr || shader->IsBuilding())
                continue;
            // The name is compared only after any pending build has run. The state is tested again
            // because the shader may still be building after this call.
            shader->BuildIfPending();
            if (shader->IsBuilding())
                continue;
            const std::string& shaderName = shader->GetNameString();
            // The first match in list order wins, whether it matched by the given name or by the
            // legacy one.
            if (shaderName == name || (legacy != nullptr && shaderName == legacy))
            {
                found = shader;
                break;
            }
        }
        return found;
    }
    ScriptMapper* mapper = GetScriptMapper();
    found = mapper != nullptr ? mapper->FindShader(name) : nullptr;
    // A shader under construction (a cycle of fallbacks or use passes) counts as not found.
    if (found == nullptr || found->IsBuilding())
        return nullptr;
    found->BuildIfPending();
    if (found->IsBuilding())
        return nullptr;
    // Keeps each ID in the list once, however often the shader is asked for. The ID is that of the
    // shader actually found, which may carry the legacy name rather than the requested one.
    if (std::find(dependencies.begin(), dependencies.end(), found->GetInstanceID()) == dependencies.end())
        dependencies.push_back(found->GetInstanceID());
    return found;
}

void RegisterScriptMapperClass()
{
    // Makes repeated calls harmless, since the class is registered only once.
    if (TypeOf<ScriptMapper>()->IsRegistered())
        return;
    RegisterClass_ScriptMapper();
}
