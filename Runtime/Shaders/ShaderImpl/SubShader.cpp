/*
 * Holds a sub-shader's list of reference-counted passes and derives from their tags and light
 * modes what rendering needs to pick one. PostLoad computes the path mask, shadow caster index and
 * render queue; BuildLightModePassTable maps a light mode tag id to a pass index; CheckSupport
 * drops passes that can't run and then rebuilds the indices. Pass indices are positions in the
 * list, so a change to the list makes them stale.
 */
#include "Runtime/Shaders/ShaderImpl/SubShader.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPass.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

// Groups pass types that work together: 0 vertex, 1 lightmapped vertex, 2 forward, 3 prepass, 4
// deferred, 5 motion vectors. 6 means no group, and also covers values out of range.
int GetLightModeCategory(int lightMode)
{
    static const int kCategory[kPassTypeCount] = {6, 0, 1, 1, 2, 2, 3, 3, 6, 6, 4, 6, 5, 6, 6};
    return lightMode >= 0 && lightMode < kPassTypeCount ? kCategory[lightMode] : 6;
}

void* SubShader::operator new(size_t size)
{
    return KOLVI_MALLOC(kMemShader, size);
}

void SubShader::operator delete(void* pointer) noexcept
{
    MemFreeNoThrow(pointer, kMemShader);
}

// Accepts a queue name with an optional signed offset, in any ASCII case: "Geometry+10" gives 2000
// + 10 = 2010. A bare number or an unknown name returns false and leaves the value untouched.
bool ParseRenderQueue(const char* text, int& value)
{
    std::string upper(text != nullptr ? text : "");
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = char(c - 32);
    static const struct
    {
        const char* name;
        int base;
    } kQueues[] = {
        {"BACKGROUND", 1000}, {"GEOMETRY", 2000}, {"ALPHATEST", 2450}, {"TRANSPARENT", 3000}, {"OVERLAY", 4000}};
    for (const auto& row : kQueues)
    {
        size_t length = std::strlen(row.name);
        if (upper.size() < length || upper.compare(0, length, row.name) != 0)
            continue;
        if (upper.size() == length)
        {
            value = row.base;
            return true;
        }
        // The sign is part of what strtol reads, so "-5" after TRANSPARENT gives 2995. Text after
        // the digits is ignored; with no digits at all, end stays at start and the row is
        // rejected.
        const char* start = upper.c_str() + length;
        char* end = nullptr;
        long number = std::strtol(start, &end, 10);
        if (end != start)
        {
            // A sum past the int range saturates instead of wrapping the queue to an unrelated
            // value (the halved bounds keep the sum itself from overflowing).
            const long long sum = std::clamp<long long>(number, LLONG_MIN / 2, LLONG_MAX / 2) + row.base;
            value = int(std::clamp<long long>(sum, INT_MIN, INT_MAX));
            return true;
        }
    }
    return false;
}

// Gives up the one reference held for each entry in the list.
SubShader::~SubShader()
{
    for (ShaderPass* pass : passes)
        pass->Release();
}

// The copy shares the pass objects and takes its own reference on each, to balance the destructor.
// The path mask and render queue are not carried over; PostLoad derives them.
SubShader* SubShader::Clone(const SubShader& source)
{
    SubShader* copy = new SubShader();
    copy->passes = source.passes;
    for (ShaderPass* pass : copy->passes)
        pass->AddRef();
    copy->passIndexByLightMode = source.passIndexByLightMode;
    copy->tags = source.tags;
    copy->lod = source.lod;
    copy->castsShadows = source.castsShadows;
    copy->shadowCasterPass = source.shadowCasterPass;
    // The layout itself is computed again for the copy by its shader's analysis.
    copy->perDrawLayoutStatus = source.perDrawLayoutStatus;
    return copy;
}

void SubShader::ResetPerDrawLayout()
{
    perDrawLayout.Reset();
    perDrawLayoutStatus = kPerDrawNotComputed;
}

// Takes over the caller's reference: none is added here, yet the destructor releases one.
void SubShader::AddPass(ShaderPass* pass)
{
    passes.push_back(pass);
}

// Reads each pass's light mode and flags, so those must be filled in beforehand.
void SubShader::PostLoad(Shader* shader)
{
    pathMask = 0;
    usesLightingPasses = false;
    forwardAddSupportsShadows = false;
    bool hasAlways = false;
    for (ShaderPass* pass : passes)
    {
        int t = pass->state.lightMode;
        int category = GetLightModeCategory(t);
        if (category < 6)
            pathMask |= 1 << category;
        // 0xD selects bits 0, 2 and 3: the vertex, forward and prepass groups.
        usesLightingPasses |= (pathMask & 0xD) != 0;
        if (t == kPassAlways)
            hasAlways = true;
        else if (t == kPassForwardBase && (pass->passFlags & 2) != 0)
            forwardBaseOnlyDirectional = true;
        else if (t == kPassForwardAdd)
        {
            hasForwardAddPass = true;
            forwardAddSupportsShadows |= pass->HasShadowVariants();
            forwardAddSupportsShadows |= pass->tags.count(shadertag::kShadowSupport) != 0;
        }
    }
    // With no grouped pass but an ALWAYS pass, the sub-shader counts for vertex and forward (bits
    // 0 and 2). This comes after the loop, so usesLightingPasses stays false for it.
    if (pathMask == 0 && hasAlways)
        pathMask = 5;
    shadowCasterPass = -1;
    // The first pass tagged as shadow caster wins; -1 remains if there is none.
    for (size_t i = 0; i < passes.size(); ++i)
    {
        auto it = passes[i]->tags.find(shadertag::kLightMode);
        if (it != passes[i]->tags.end() && it->second == shadertag::kShadowCaster)
        {
            shadowCasterPass = int(i);
            break;
        }
    }
    auto noShadows = tags.find(shadertag::kForceNoShadowCasting);
    if (noShadows != tags.end() && noShadows->second == shadertag::kTrue)
        castsShadows = false;
    // -1 stands for no queue of its own, and also remains when the tag's text can't be parsed.
    renderQueue = -1;
    auto queue = tags.find(shadertag::kQueue);
    if (queue != tags.end())
    {
        const char* text = GetShaderTagName(queue->second);
        int value = -1;
        if (ParseRenderQueue(text, value))
            renderQueue = value;
        else // posted from the unit's own position, which log readers key on
            DebugStringToFile(
                Format("Shader %s uses undefined Queue: '%s'", shader != nullptr ? shader->GetName() : "Unknown", text)
                    .c_str(),
                "Runtime/Shaders/ShaderImpl/SubShader", __LINE__, kLogMessageFlagError,
                shader != nullptr ? shader->GetInstanceID() : 0);
    }
}

// Slot id - 1 holds the index of the pass for that tag id, or -1. Passes with ids 2, 19 and 2 give
// 19 slots, with slot 1 holding 0 and slot 18 holding 1. Untagged passes are filed under
// SRPDEFAULTUNLIT.
void SubShader::BuildLightModePassTable()
{
    int largest = 0;
    std::vector<int> ids(passes.size());
    for (size_t i = 0; i < passes.size(); ++i)
    {
        auto it = passes[i]->tags.find(shadertag::kLightMode);
        ids[i] = it != passes[i]->tags.end() ? it->second : shadertag::kPassTypes[kPassSRPDefaultUnlit];
        largest = std::max(largest, ids[i]);
    }
    passIndexByLightMode.assign(size_t(largest), int16_t(-1));
    // Walks backwards so that the earliest pass with a given id is written last and wins.
    for (size_t i = passes.size(); i-- > 0;)
    {
        // Id 0 would index slot -1, so such a pass is reported and left out of the table.
        if (ids[i] < 1)
        {
            WarningStringFormat("Pass '%s' has unknown LightMode\n", passes[i]->name.c_str());
            continue;
        }
        passIndexByLightMode[size_t(ids[i] - 1)] = int16_t(i);
    }
}

// Returns whether the sub-shader is still usable, and may shorten the pass list on the way.
bool SubShader::CheckSupport(const char* shaderName)
{
    auto allRemoved = [shaderName]()
    {
        LogPrintf("WARNING: Shader ");
        LogPrintf("Unsupported: '%s' - All passes removed\n", shaderName);
        LogPrintf("WARNING: Shader ");
        LogPrintf("Did you use #pragma only_renderers and omit this platform?\n");
        return false;
    };
    if (passes.empty())
        return allRemoved();
    uint32_t removedModes = 0, removedPaths = 0;
    bool anyRemoved = false;
    // The index advances just for passes that are kept, since erasing moves the next one into the
    // same position.
    for (size_t i = 0; i < passes.size();)
    {
        ShaderPass* pass = passes[i];
        pass->ComputeLightModeAndFlags();
        if (pass->IsSupported(shaderName))
        {
            ++i;
            continue;
        }
        // Losing an untagged or vertex-lit pass rejects the whole sub-shader; other light modes
        // can be dropped while the rest stays.
        auto it = pass->tags.find(shadertag::kLightMode);
        if (it == pass->tags.end() || it->second == shadertag::kVertex || it->second == shadertag::kVertexLM ||
            it->second == shadertag::kVertexLMRGBM)
            return false;
        int t = pass->state.lightMode;
        removedModes |= 1u << t;
        int category = GetLightModeCategory(t);
        if (category < 6)
            removedPaths |= 1u << category;
        pass->Release();
        passes.erase(passes.begin() + long(i));
        anyRemoved = true;
    }
    // A group missing one of its passes would render incompletely, so its remaining passes go too.
    // An unsupported FORWARDADD sets bit 2 in removedPaths, which also removes FORWARDBASE. Modes
    // without a group are matched by the mode itself.
    if (removedModes != 0)
        for (size_t i = 0; i < passes.size();)
        {
            int t = passes[i]->state.lightMode;
            int category = GetLightModeCategory(t);
            if ((category < 6 && (removedPaths & (1u << category)) != 0) || (removedModes & (1u << t)) != 0)
            {
                passes[i]->Release();
                passes.erase(passes.begin() + long(i));
                anyRemoved = true;
            }
            else
                ++i;
        }
    // Erasing shifted the positions, so the table and the shadow caster index are derived again.
    if (anyRemoved)
    {
        BuildLightModePassTable();
        int id = shadertag::kShadowCaster;
        shadowCasterPass =
            id >= 1 && size_t(id) <= passIndexByLightMode.size() ? passIndexByLightMode[size_t(id - 1)] : -1;
    }
    // A lone grab pass is not enough to keep the sub-shader, so it is treated as having no passes.
    if (passes.size() == 1 && passes[0]->type == kShaderPassGrab)
    {
        passes[0]->Release();
        passes.clear();
    }
    if (passes.empty())
        return allRemoved();
    return true;
}

// Appends every pass whose name matches, ignoring ASCII case and including duplicates. Each one
// carries an added reference that the caller must release or hand on, for example to AddPass.
void SubShader::CollectPassesByName(const std::string& name, std::vector<ShaderPass*>& out) const
{
    auto upper = [](std::string s)
    {
        for (char& c : s)
            if (c >= 'a' && c <= 'z')
                c = char(c - 32);
        return s;
    };
    std::string wanted = upper(name);
    for (ShaderPass* pass : passes)
        if (upper(pass->name) == wanted)
        {
            pass->AddRef();
            out.push_back(pass);
        }
}
