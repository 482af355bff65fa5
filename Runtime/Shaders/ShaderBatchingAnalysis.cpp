// Which sub-shaders of a shader the batched path can draw: material values in a
// persistent "KolviPerMaterial" buffer, object values in "KolviPerDraw". Run once per
// build over the parameter records of every compiled variant.
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GpuProgramParamRecord.h"
#include "Runtime/Shaders/BuiltinConstantBuffers.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/FastPropertyName.h"
#include "Runtime/Shaders/ShaderImpl/ShaderImpl.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPass.h"
#include "Runtime/Shaders/ShaderImpl/ShaderProgram.h"
#include "Runtime/Shaders/ShaderImpl/SubShader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>
#include <cstring>

namespace
{
    // The position in this list is the slot number used to index a variant's perRendererTextures,
    // so reordering names moves their slots. The array takes its length from the constant: with
    // fewer names than slots the remaining entries would be null, and the lookup below would hand
    // them to strcmp.
    const char* const kPerRendererTextureNames[kPerRendererTextureSlotCount] = {
        "kolvi_DynamicLightmap", "kolvi_DynamicDirectionality",
        "kolvi_Lightmap",        "kolvi_LightmapInd",
        "kolvi_ProbeVolumeSH",   "kolvi_SpecCube0",
        "kolvi_SpecCube1",       "kolvi_ShadowMask"};

    // Exact, case-sensitive search; -1 tells the caller that the texture is not a per-renderer one
    // and may still be a material texture.
    int PerRendererTextureSlot(const char* name)
    {
        for (int i = 0; i < kPerRendererTextureSlotCount; ++i)
            if (std::strcmp(kPerRendererTextureNames[i], name) == 0)
                return i;
        return -1;
    }

    // Bytes of one component, indexed by the type number of a parameter record. Type 2 takes 1
    // byte, types 3 and 4 take 2, and a number outside 0 to 5 counts as 4 bytes.
    int ComponentSize(int type)
    {
        static const int kSizes[6] = {4, 4, 1, 2, 2, 4};
        return type >= 0 && type < 6 ? kSizes[type] : 4;
    }

    const char* NameOf(int32_t id)
    {
        return FastPropertyName::FromIndex(id).GetName();
    }

    // What stays the same while the analysis moves from one sub-shader to the next: the resolved
    // names of the two buffers and the material textures met so far.
    struct ShaderWideState
    {
        int32_t perMaterialName;
        int32_t perDrawName;
        // Runs parallel to the shader's m_MaterialTextures: the position of an ID here is its
        // index there, and variants store that index.
        std::vector<int32_t> materialTextureIDs;
    };
} // namespace

bool IsIgnoredPerMaterialName(const char* name)
{
    return name != nullptr && (std::strcmp(name, "_PassValue") == 0 || std::strcmp(name, "_ObjectId") == 0);
}

// A member earns its bit only when name and offset both match the table. Members at 0 and 64 with
// the right names give 1 | 2 = 3; one more unknown member makes it 0x80000003.
uint32_t ClassifyInstancingPerDrawBuffer(const ConstantBufferInfo& buffer, int32_t& structSize)
{
    // Set before the early returns, so a buffer with another name or an unusable shape reports
    // size 0.
    structSize = 0;
    if (std::strcmp(NameOf(buffer.nameID), "KolviInstancing_PerDraw0") != 0)
        return 0;
    // The per-instance matrices are read as one array of one structure; any other shape
    // cannot be filled per instance.
    if (buffer.structs.size() != 1)
        return 0x80000000u;
    // The offsets lie 64 bytes apart, the size of one 4x4 float matrix, in the order the structure
    // must have.
    static const struct
    {
        const char* name;
        int32_t offset;
        uint32_t bit;
    } kMatrices[] = {{"kolvi_ObjectToWorldArray", 0, 1},
                     {"kolvi_WorldToObjectArray", 64, 2},
                     {"kolvi_PreviousMatrixArray", 128, 4},
                     {"kolvi_PreviousMatrixIArray", 192, 8}};
    const StructParamInfo& record = buffer.structs[0];
    uint32_t bits = 0;
    for (const StructMemberInfo& member : record.members)
    {
        // Starts as the unknown-member bit and is replaced only on a full match, so
        // kolvi_WorldToObjectArray at offset 128 still yields 0x80000000.
        uint32_t bit = 0x80000000u;
        for (const auto& m : kMatrices)
            if (member.index == m.offset && std::strcmp(NameOf(member.nameID), m.name) == 0)
                bit = m.bit;
        bits |= bit;
    }
    structSize = record.structSize;
    return bits;
}

// Walks sub-shaders, passes, the six stages and their variants. A failed rule only sets the
// sub-shader's reason and does not stop the walk, because the variants' binding tables are filled
// on the way. When several rules fail, the reason written last is the one kept.
bool Shader::AnalyseBatchingCompatibility(Shader* shader)
{
    // Results are cleared before the early return, so a shader that now uses the placeholder keeps
    // no layout or textures from an earlier build.
    shader->m_PerMaterialLayout.clear();
    shader->m_MaterialTextureCount = 0;
    for (ShaderMaterialTexture& texture : shader->m_MaterialTextures)
        texture = ShaderMaterialTexture();
    shader->m_PerMaterialSize = -1;
    shader->m_InstancingMatrices = 0;
    shader->m_BatchingCompatible = false;
    if (shader->m_UsesPlaceholder || shader->m_Impl == nullptr)
        return false;
    ShaderImpl& impl = *shader->m_Impl;
    // Stands in when the runtime shader has no default properties. No name is then found as a
    // property, so no texture counts as a material texture.
    static const ShaderPropertySheet kEmptySheet(kMemShader);
    const ShaderPropertySheet& defaults = impl.defaultProperties != nullptr ? *impl.defaultProperties : kEmptySheet;
    ShaderWideState wide{ResolveShaderPropertyName("KolviPerMaterial"), ResolveShaderPropertyName("KolviPerDraw"), {}};
    const int32_t objectToWorld = FastPropertyName("kolvi_ObjectToWorld").index;
    const int32_t worldToObject = FastPropertyName("kolvi_WorldToObject").index;

    bool anyCompatible = false;
    for (SubShader* sub : impl.subShaders)
    {
        // The per-draw layout is gathered anew for each sub-shader, while the per-material size,
        // layout and textures are shared by the whole shader.
        BuiltinPerRendererLayoutBuilder builder;
        sub->ResetPerDrawLayout();
        int32_t reason = 0;
        int variantCount = 0;
        // The one stage that reads per-renderer textures, -1 until the first is met. It holds
        // across passes and variants: kolvi_Lightmap in stage 1 of one pass and kolvi_ShadowMask
        // in stage 2 of another rule the sub-shader out.
        int perRendererStage = -1;
        for (ShaderPass* pass : sub->passes)
            for (int stage = 0; stage < 6; ++stage)
            {
                ShaderProgram* program = pass->state.programs[stage];
                if (program == nullptr)
                    continue;
                for (size_t v = 0; v < program->GetSubProgramCount(); ++v)
                {
                    ShaderSubProgram& variant = *program->GetSubProgram(v);
                    ++variantCount;
                    // Must come before the recording below, which counts textures upwards and sets
                    // buffer bindings only where they are still -1.
                    variant.ResetBindingTables();
                    const GpuProgramParamRecord& params = variant.GetParameters();

                    for (const TextureParamInfo& t : params.GetTextureParams())
                    {
                        // Tested before the property lookup, so a per-renderer name never becomes
                        // a material texture, even if the shader also declares it as a property.
                        const int slot = PerRendererTextureSlot(NameOf(t.nameID));
                        if (slot >= 0)
                        {
                            if (perRendererStage == -1)
                                perRendererStage = stage;
                            else if (perRendererStage != stage)
                                reason = kPerDrawPerRendererTexturesInStages;
                            variant.perRendererTextures[slot] = SubProgramTextureSlot{t.textureUnit, t.samplerUnit};
                            ++variant.perRendererTextureCount;
                            continue;
                        }
                        const FastPropertyName name = FastPropertyName::FromIndex(t.nameID);
                        // A texture that is not a texture property gets no slot, but does not rule
                        // the sub-shader out.
                        if (defaults.FindPropertyIndex(name, kShaderPropTexture) < 0)
                            continue;
                        auto found =
                            std::find(wide.materialTextureIDs.begin(), wide.materialTextureIDs.end(), t.nameID);
                        // For a new texture the search ends at the end of the list, so this is
                        // already the index it is about to get: with three IDs stored, the fourth
                        // texture gets 3.
                        int index = int(found - wide.materialTextureIDs.begin());
                        if (found == wide.materialTextureIDs.end())
                        {
                            // The layout holds 64 material textures; further ones get no slot.
                            if (shader->m_MaterialTextureCount >= kMaxMaterialTextures)
                                continue;
                            wide.materialTextureIDs.push_back(t.nameID);
                            shader->m_MaterialTextures[shader->m_MaterialTextureCount++] =
                                ShaderMaterialTexture{t.nameID, t.dimension};
                        }
                        variant.AddMaterialTexture(index, t.textureUnit, t.samplerUnit);
                    }

                    const dynamic_array<ConstantBufferInfo>& buffers = params.GetConstantBuffers();
                    for (const ConstantBufferInfo& cb : buffers)
                    {
                        if (cb.nameID == wide.perMaterialName)
                        {
                            // The first per-material buffer met sets the size for the whole
                            // shader, later sub-shaders included. If it has 48 bytes, a sub-shader
                            // with a 64-byte one is ruled out.
                            if (shader->m_PerMaterialSize == -1)
                                shader->m_PerMaterialSize = int32_t(cb.size);
                            if (shader->m_PerMaterialSize != int32_t(cb.size))
                                reason = kPerDrawPerMaterialSizeMismatch;
                            else
                            {
                                if (variant.perMaterialBufferBinding == -1)
                                    variant.perMaterialBufferBinding = cb.bindIndex;
                                for (const ValueParamInfo& member : cb.values)
                                {
                                    auto& layout = shader->m_PerMaterialLayout;
                                    if (std::any_of(layout.begin(), layout.end(),
                                                    [&](const PerMaterialLayoutEntry& e)
                                                    { return e.nameID == member.nameID; }))
                                        continue;
                                    // A single column makes a float and two or more make a vector,
                                    // so a three-component value must be declared as a vector
                                    // property.
                                    const int kind = member.IsMatrix()     ? kShaderPropMatrix
                                                     : member.columns >= 2 ? kShaderPropVector
                                                                           : kShaderPropFloat;
                                    const FastPropertyName name = FastPropertyName::FromIndex(member.nameID);
                                    // Two lookups tell a property of another kind from a name that
                                    // is no property at all; each has its own reason.
                                    if (defaults.HasProperty(name))
                                    {
                                        if (defaults.FindPropertyIndex(name, kind) < 0)
                                            reason = kPerDrawPerMaterialKindMismatch;
                                    }
                                    else if (!IsIgnoredPerMaterialName(name.GetName()))
                                        reason = kPerDrawPerMaterialUnknownMember;
                                    // A member that is not an array may carry size 0 and counts as
                                    // one element. Matrices count four components per row: a 4x4
                                    // of type 0 gives 1 * 4 * 4 = 16 components and 64 bytes, a
                                    // three-component vector 3 and 12.
                                    const int array = std::max<int>(member.arraySize, 1);
                                    const int count =
                                        kind == kShaderPropMatrix ? array * member.rows * 4 : array * member.columns;
                                    layout.push_back(PerMaterialLayoutEntry{member.nameID, kind, member.index, count,
                                                                            count * ComponentSize(member.type),
                                                                            member.type});
                                }
                            }
                        }
                        else
                        {
                            // Material values are supplied through the per-material buffer, so a
                            // property in any other buffer, the per-draw one included, rules the
                            // sub-shader out. One hit is enough to leave the loop.
                            for (const ValueParamInfo& member : cb.values)
                                if (defaults.HasProperty(FastPropertyName::FromIndex(member.nameID)))
                                {
                                    reason = kPerDrawPropertyOutsidePerMaterial;
                                    break;
                                }
                        }

                        // A separate test rather than a branch of the one above: the per-material
                        // buffer also takes the else path here and is searched for built-in
                        // per-renderer names.
                        if (cb.nameID == wide.perDrawName)
                        {
                            builder.SetConstantBufferSize(int32_t(cb.size));
                            for (const ValueParamInfo& member : cb.values)
                                builder.AddParameter(BuiltinPerRendererParameter{member.nameID, member.index,
                                                                                 member.type, member.columns});
                            if (variant.perDrawBufferBinding == -1)
                                variant.perDrawBufferBinding = cb.bindIndex;
                        }
                        else
                        {
                            for (const ValueParamInfo& member : cb.values)
                                if (IsBuiltinPerRendererName(NameOf(member.nameID)))
                                    reason = kPerDrawBuiltinOutsidePerDraw;
                        }

                        int32_t structSize = 0;
                        // Any nonzero result is recorded, including the unknown-shape bit.
                        // otherBuiltinBufferIndex receives the structure's size, and
                        // m_InstancingMatrices gathers the bits of every variant of the shader.
                        if (const uint32_t bits = ClassifyInstancingPerDrawBuffer(cb, structSize))
                        {
                            if (variant.otherBuiltinBufferBinding == -1)
                                variant.otherBuiltinBufferBinding = cb.bindIndex;
                            variant.otherBuiltinBufferKind = int32_t(bits);
                            variant.otherBuiltinBufferIndex = structSize;
                            shader->m_InstancingMatrices |= int32_t(bits);
                        }
                    }

                    // These two matrices come from their own records, not from the loop over
                    // buffer values, so they are added to the per-draw layout here. Both arrays
                    // must keep the same order.
                    const int builtinMatrices[2] = {kShaderInstanceMatM, kShaderInstanceMatInvM};
                    const int32_t builtinMatrixNames[2] = {objectToWorld, worldToObject};
                    for (int m = 0; m < 2; ++m)
                    {
                        const BuiltinMatrixParamInfo& info = params.GetBuiltinMatrixParam(builtinMatrices[m]);
                        if (info.location == -1)
                            continue;
                        // An index outside the buffer list is treated like a matrix in the wrong
                        // buffer.
                        const int cb = info.constantBufferIndex;
                        if (cb >= 0 && cb < int(buffers.size()) && buffers[size_t(cb)].nameID == wide.perDrawName)
                            builder.AddParameter(BuiltinPerRendererParameter{builtinMatrixNames[m], info.location, 0,
                                                                             uint8_t(info.columns)});
                        else
                            reason = kPerDrawBuiltinOutsidePerDraw;
                    }

                    bool bufferNamesProperty = false;
                    for (const BufferParamInfo& b : params.GetBufferParams())
                        bufferNamesProperty |= defaults.HasProperty(FastPropertyName::FromIndex(b.nameID));
                    for (const UAVParamInfo& u : params.GetUAVParams())
                        bufferNamesProperty |= defaults.HasProperty(FastPropertyName::FromIndex(u.nameID));
                    if (bufferNamesProperty)
                        reason = kPerDrawPropertyAsBuffer;
                }
            }
        // Without variants no rule could have failed, so the sub-shader needs this reason to avoid
        // passing unexamined.
        if (variantCount == 0)
            reason = kPerDrawNotComputed;
        // Finish comes before the status is read and the layout copied. A reason found by the walk
        // takes precedence over the builder's status.
        builder.Finish();
        if (reason == kPerDrawOK && builder.GetStatus() == kPerDrawOK)
        {
            builder.CopyTo(sub->perDrawLayout);
            sub->perDrawLayoutStatus = kPerDrawOK;
            anyCompatible = true;
        }
        else
            sub->perDrawLayoutStatus = reason != kPerDrawOK ? reason : builder.GetStatus();
    }
    // Entries were appended in the order variants mentioned them. Sorting is possible because
    // variants hold no index into this list, unlike the texture table, whose order must stay.
    auto& layout = shader->m_PerMaterialLayout;
    if (layout.size() > 1)
        std::sort(layout.begin(), layout.end(),
                  [](const PerMaterialLayoutEntry& a, const PerMaterialLayoutEntry& b) { return a.offset < b.offset; });
    // One usable sub-shader is enough, so drawing with a particular one still depends on its own
    // perDrawLayoutStatus.
    shader->m_BatchingCompatible = anyCompatible;
    return true;
}
