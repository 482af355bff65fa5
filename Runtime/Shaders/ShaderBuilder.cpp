// Building the runtime shader (ShaderImpl, sub-shaders, passes, stage programs and their
// variants) from a shader's parsed form and program data.
#include "Runtime/BaseClasses/StoredValueRepair.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParamRecord.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GpuPrograms/GpuProgramManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderImpl.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPass.h"
#include "Runtime/Shaders/ShaderImpl/ShaderProgram.h"
#include "Runtime/Shaders/ShaderImpl/SubShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace
{
    int ActiveRendererType()
    {
        GfxDevice* real = GetRealGfxDeviceAlt();
        return real != nullptr ? int(real->GetRenderer()) : int(kGfxRendererNull);
    }

    // The owner may be null throughout the builder, so the messages go through these two helpers
    // instead of reading it directly.
    const char* OwnerName(Shader* owner)
    {
        return owner != nullptr ? owner->GetName() : "<unknown shader>";
    }

    int OwnerID(Shader* owner)
    {
        return owner != nullptr ? owner->GetInstanceID() : 0;
    }

    void Warn(Shader* owner, const std::string& text)
    {
        DebugStringToFile(text.c_str(), "Runtime/Shaders/Shader", 0, kLogMessageFlagScriptingWarning, OwnerID(owner));
    }

    // Declared ahead of its first use, and with the format attribute so the compiler checks the
    // arguments against the format string.
    std::string Formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));

    // The buffers the stereo support fills per eye, with the sizes it writes. Only the
    // renderers whose back ends bind them by name know them.
    struct StereoConstantBuffer
    {
        const char* name;
        uint32_t size;
    };
    // The sizes are multiples of 16 because the caller rounds a buffer's size up before comparing:
    // a stored size of 12 for KolviStereoEyeIndex becomes 16 and matches.
    constexpr StereoConstantBuffer kStereoConstantBuffers[] = {
        {"KolviStereoGlobals", 1088},
        {"KolviStereoEyeIndex", 16},
        {"KolviStereoEyeIndices", 32},
        {"KolviDrawCallInfo", 16},
    };

    bool RendererBindsStereoBuffers(int renderer)
    {
        return renderer == kGfxRendererD3D11 || renderer == kGfxRendererXboxOne || renderer == kGfxRendererMetal;
    }

    // Whether a buffer is one of the stereo buffers; a stereo name of another size is an
    // ordinary buffer, with a warning, since the per-eye writes would not fit it.
    bool IsStereoConstantBuffer(const std::string& name, uint32_t size, Shader* owner)
    {
        for (const StereoConstantBuffer& stereo : kStereoConstantBuffers)
        {
            if (name != stereo.name)
                continue;
            if (size == stereo.size)
                return true;
            Warn(owner, Formatted("Expected size of %s constant buffer is %i, but found %i in shader '%s'. Stereo "
                                  "rendering may not work.",
                                  stereo.name, int(stereo.size), int(size), OwnerName(owner)));
            return false;
        }
        return false;
    }

    std::string Formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
    std::string Formatted(const char* format, ...)
    {
        // Longer text is cut at 1023 characters and still terminated, so a long shader name
        // shortens the message and does not overrun the buffer.
        char buffer[1024];
        va_list args;
        va_start(args, format);
        std::vsnprintf(buffer, sizeof(buffer), format, args);
        va_end(args);
        return buffer;
    }

    // A state is either a constant or driven by a property. With a valid property name the stored
    // number is dropped to 0, so it cannot be taken for the setting; the property index then
    // supplies the value when the state is applied.
    ShaderStateValue StateValue(const SerializedShaderFloatValue& v)
    {
        ShaderStateValue value;
        value.value = v.name.IsValid() ? 0.0f : v.val;
        value.property = v.name.index;
        return value;
    }

    void CopyStencilOp(StencilOpValues& out, const SerializedStencilOp& in)
    {
        out.comp = StateValue(in.comp);
        out.pass = StateValue(in.pass);
        out.fail = StateValue(in.fail);
        out.zFail = StateValue(in.zFail);
    }
} // namespace

bool IsProgramTypeUsable(int gpuProgramType)
{
    // The check returns 0 when the type can be used and something else otherwise.
    return CheckGpuProgramType(gpuProgramType) == 0;
}

namespace
{
    ShaderSubProgram* BuildSubProgram(const SerializedSubProgram& sub, std::vector<int32_t>& usedProperties,
                                      Shader* owner);

    // The program's own stored record turned into a variant.
    ShaderSubProgram* BuildFromRecord(const SerializedSubProgram& sub, std::vector<int32_t>& usedProperties,
                                      Shader* owner)
    {
        // Null from this function means that the variant is dropped, not that the load failed; the
        // stage is built from the variants that remain.
        if (!IsProgramTypeUsable(sub.gpuProgramType))
            return nullptr;
        // Owned by the pointer until the end, so the returns at the device limits below free it.
        std::unique_ptr<ShaderSubProgram> program(
            new ShaderSubProgram(OwnerName(owner), sub.gpuProgramType, sub.code, &usedProperties, sub.keywords));
        if (sub.gpuProgramType == 23 || sub.gpuProgramType == 24 || sub.gpuProgramType == 25)
        {
            if (!sub.channels.channels.empty())
            {
                // Targets are turned into input numbers by subtracting the lowest one, which is 13
                // unless a smaller target appears. With 13 and 15 the inputs are 0 and 2; with 10
                // and 13 the base drops to 10 and the inputs become 0 and 3. The base has to be
                // known before the second loop writes the table.
                const int expectedLowest = 13;
                int lowest = expectedLowest;
                for (const ShaderBindChannel& c : sub.channels.channels)
                    if (c.target != -1 && c.target < lowest)
                    {
                        Warn(owner, Formatted("Encountered vertex attr %d (expecting minimum to be %d). Assuming old "
                                              "AssetBundle and renumbering shader input bindings.",
                                              c.target, expectedLowest));
                        lowest = c.target;
                    }
                bool warned = false;
                for (const ShaderBindChannel& c : sub.channels.channels)
                {
                    // A binding without a target only marks its source as read.
                    if (c.source == -1 || c.target == -1)
                        continue;
                    int input = c.target - lowest;
                    // Stored bytes: a binding outside the remap table is skipped, never written.
                    if (c.source < 0 || c.source >= kShaderChannelRemapCount || input < 0 || input > 15)
                    {
                        // One warning per program is enough; further bad bindings are skipped
                        // silently.
                        if (!warned)
                            Warn(owner, Formatted("Shader '%s' has a vertex channel binding out of range (%d to %d); "
                                                  "it is ignored.",
                                                  OwnerName(owner), c.source, c.target));
                        warned = true;
                        continue;
                    }
                    program->GetVertexInputRemap()[c.source] = input;
                }
            }
        }
        // A mask that is already set is kept; -1 means that none was given.
        if (program->GetChannelSourceMask() == -1)
        {
            int renderer = ActiveRendererType();
            uint32_t mask = sub.channels.sourceMap;
            // 19: a renderer that no longer has a back end.
            if (renderer == kGfxRendererD3D11 || renderer == kGfxRendererXboxOne || renderer == 19 ||
                renderer == kGfxRendererXboxOneD3D12)
            {
                // For these renderers the stored mask is replaced by one made from the bindings
                // that have a target. Sources 0 and 3 give 1 + 8 = 9.
                mask = 0;
                bool warned = false;
                for (const ShaderBindChannel& c : sub.channels.channels)
                {
                    if (c.target == -1)
                        continue;
                    // Shifting a 32-bit value by a negative amount or by 32 and more is undefined,
                    // so such a source has to be skipped before the shift.
                    if (c.source < 0 || c.source > 31)
                    {
                        if (!warned)
                            Warn(owner, Formatted("Shader '%s' has a vertex channel binding out of range (%d to %d); "
                                                  "it is ignored.",
                                                  OwnerName(owner), c.source, c.target));
                        warned = true;
                        continue;
                    }
                    mask |= 1u << c.source;
                }
            }
            program->SetChannelSourceMask(int(mask));
        }
        GpuProgramParamRecord& params = program->GetParameters();
        // The parameters' property ids are gathered here and handed to the caller at the end, so a
        // variant rejected for its texture count does not add them to the pass.
        dynamic_array<int32_t> used(kMemTempAlloc);
        // The two -1 arguments say that the parameter belongs to no constant buffer and no
        // structure; the members further down pass their positions instead.
        for (const VectorParameter& p : sub.vectorParams)
            params.AddVectorParam(p.name.c_str(), p.index, p.arraySize, p.type, p.dim, -1, -1, &used);
        for (const MatrixParameter& p : sub.matrixParams)
            params.AddMatrixParam(p.name.c_str(), p.index, p.arraySize, p.type, p.rowCount, 4, -1, -1, &used);
        for (size_t i = 0; i < sub.constantBuffers.size(); ++i)
        {
            const ConstantBuffer& cb = sub.constantBuffers[i];
            // Stays -1 for a buffer without a binding. The loop does not stop at a match, so the
            // last binding of that name wins.
            int bind = -1;
            for (const BufferBinding& b : sub.constantBufferBindings)
                if (b.name == cb.name)
                    bind = b.index;
            // Rounded up to a whole 16-byte register: 20 becomes 32 and 48 stays 48.
            const uint32_t size = uint32_t((cb.size + 15) & ~15);
            // The size check comes last because it can warn; a renderer that does not bind the
            // stereo buffers by name never reaches it.
            const bool stereo = std::strncmp(cb.name.c_str(), "KolviInstancing", 15) != 0 &&
                                RendererBindsStereoBuffers(ActiveRendererType()) &&
                                IsStereoConstantBuffer(cb.name, size, owner);
            // The position returned ties the members below to this buffer, so the buffer has to be
            // added before them.
            int position = params.AddConstantBuffer(cb.name.c_str(), size, bind, stereo);
            // The device learns each buffer's name and size before a draw first fills it.
            if (GfxDevice* device = GetGfxDeviceUnchecked())
                device->UpdateConstantBuffer(params.GetConstantBuffers()[size_t(position)].nameID, nullptr, size);
            for (const VectorParameter& p : cb.vectorParams)
                params.AddVectorParam(p.name.c_str(), p.index, p.arraySize, p.type, p.dim, position, -1, &used);
            for (const MatrixParameter& p : cb.matrixParams)
                params.AddMatrixParam(p.name.c_str(), p.index, p.arraySize, p.type, p.rowCount, 4, position, -1, &used);
            for (const StructParameter& s : cb.structParams)
            {
                // Structure members carry two positions, their buffer's and their structure's,
                // which is why the structure is added first.
                int structPosition =
                    params.AddStructParam(position, s.name.c_str(), s.index, s.structSize, s.arraySize);
                for (const VectorParameter& p : s.vectorMembers)
                    params.AddVectorParam(p.name.c_str(), p.index, p.arraySize, p.type, p.dim, position, structPosition,
                                          &used);
                for (const MatrixParameter& p : s.matrixMembers)
                    params.AddMatrixParam(p.name.c_str(), p.index, p.arraySize, p.type, p.rowCount, 4, position,
                                          structPosition, &used);
            }
        }
        for (const TextureParameter& p : sub.textureParams)
            params.AddTextureParam(p.name.c_str(), p.index, p.samplerIndex, p.multiSampled, p.dim, &used);
        const GraphicsCaps& caps = GetGraphicsCaps();
        // Checked against the record and not the stored list, once the textures have been added.
        // Exceeding the limit drops this variant, and the others of the stage are still built.
        if (int(params.GetTextureParams().size()) > caps.maxTextureParameters)
        {
            Warn(owner, Formatted("Shader '%s' uses %d texture parameters, more than the %d supported by the current "
                                  "graphics device.",
                                  OwnerName(owner), int(params.GetTextureParams().size()), caps.maxTextureParameters));
            return nullptr;
        }
        for (const UAVParameter& p : sub.uavParams)
            params.AddUAVParam(p.name.c_str(), p.index, p.originalIndex, &used);
        // The test for an empty list matters when the limit is negative: 0 is greater than -1, and
        // without it a variant that writes no textures would be dropped.
        if (int(params.GetUAVParams().size()) > caps.maxRandomWriteTargets && !params.GetUAVParams().empty())
        {
            Warn(owner,
                 Formatted("Shader '%s' uses %d random write textures, more than the %d supported by the current "
                           "graphics device.",
                           OwnerName(owner), int(params.GetUAVParams().size()), caps.maxRandomWriteTargets));
            return nullptr;
        }
        for (const SamplerParameter& s : sub.samplers)
            params.AddInlineSampler(uint32_t(s.bindPoint), s.sampler);
        for (const BufferBinding& p : sub.bufferParams)
            params.AddBufferParam(p.name.c_str(), p.index, &used);
        // Comes after the last parameter is added and before the record is handed out.
        params.Finalize();
        for (int32_t id : used)
            usedProperties.push_back(id);
        return program.release();
    }

    // Filters a variant by hardware tier and by required features, then finds its data: either the
    // record itself or an entry in the owner's program data, which is parsed and passed through
    // here again.
    ShaderSubProgram* BuildSubProgram(const SerializedSubProgram& sub, std::vector<int32_t>& usedProperties,
                                      Shader* owner)
    {
        const GraphicsCaps& caps = GetGraphicsCaps();
        // A tier from 0 to 2 must equal the active one; a value outside that range, such as -1,
        // applies to all tiers.
        if (sub.hardwareTier >= 0 && sub.hardwareTier <= 2 && sub.hardwareTier != caps.activeTier)
            return nullptr;
        // Rejects the variant if it needs a feature bit the device lacks: needing 5 with
        // capabilities of 1 leaves 4, which is not zero.
        if ((uint32_t(sub.shaderRequirements) & ~caps.shaderCaps) != 0)
            return nullptr;
        // This value marks a record that carries its own data and refers to no entry.
        if (sub.blobIndex != 0xFFFFFFFFu)
        {
            // Type 0 passes here because the entry has a type of its own, checked after its header
            // is read. A known type that cannot be used saves reading the entry.
            if (sub.gpuProgramType != 0 && !IsProgramTypeUsable(sub.gpuProgramType))
                return nullptr;
            const uint8_t* data = nullptr;
            uint32_t length = 0;
            if (owner != nullptr && owner->GetProgramEntry(sub.blobIndex, &data, &length))
            {
                int type = ReadProgramEntryHeader(data, data + length);
                if (type == 0 || !IsProgramTypeUsable(type))
                    return nullptr;
                uint32_t codeOffset = 0;
                // The keyword maps of the owner are needed to read the entry's keywords, so an
                // entry cannot be read without an owner.
                std::unique_ptr<SerializedSubProgram> entry(
                    ReadSerializedSubProgram(data, data + length, &codeOffset, &owner->GetKeywordMaps()));
                if (entry != nullptr)
                {
                    // The recursive call filters on these two values, so the ones that have just
                    // passed are carried over to the entry.
                    entry->hardwareTier = sub.hardwareTier;
                    entry->shaderRequirements = sub.shaderRequirements;
                    return BuildSubProgram(*entry, usedProperties, owner);
                }
                Warn(owner, Formatted("Failed to load GpuProgram from binary shader data in '%s'.", OwnerName(owner)));
            }
            else if (ActiveRendererType() != kGfxRendererNull)
                Warn(owner, Formatted("Failed to find expected binary shader data in '%s'.", OwnerName(owner)));
        }
        // Also reached after an entry was missing or could not be read. The outer record is then
        // tried as it is, and its own type decides whether a variant comes out.
        return BuildFromRecord(sub, usedProperties, owner);
    }

    ShaderProgram* BuildStageProgram(const SerializedProgram& serialized, int stage, int gpuProgramID,
                                     std::vector<int32_t>& usedProperties, Shader* owner)
    {
        // The stored count sets the expected capacity; dropped variants make the actual number
        // smaller, possibly zero. The program is returned even then, with a reference that belongs
        // to the caller.
        ShaderProgram* program = new ShaderProgram(kMemShader, int(serialized.subPrograms.size()), stage);
        program->SetGpuProgramID(gpuProgramID);
        for (const SerializedSubProgram& sub : serialized.subPrograms)
            if (ShaderSubProgram* built = BuildSubProgram(sub, usedProperties, owner))
                program->AddSubProgram(built);
        return program;
    }

    // Converts the stored render state, reports constants out of range, and creates the device
    // states at the end. Among the properties that drive states, the stencil reference is the one
    // added to the used properties here.
    void BuildShaderState(ShaderState& state, const SerializedShaderState& in, std::vector<int32_t>& usedProperties,
                          Shader* owner)
    {
        state.culling = StateValue(in.culling);
        state.offsetUnits = StateValue(in.offsetUnits);
        state.offsetFactor = StateValue(in.offsetFactor);
        state.zClip = StateValue(in.zClip);
        state.zTest = StateValue(in.zTest);
        state.zWrite = StateValue(in.zWrite);
        state.alphaToMask = StateValue(in.alphaToMask);
        state.stencilReadMask = StateValue(in.stencilReadMask);
        state.stencilWriteMask = StateValue(in.stencilWriteMask);
        state.stencilRef = StateValue(in.stencilRef);
        CopyStencilOp(state.stencilOp, in.stencilOp);
        CopyStencilOp(state.stencilOpFront, in.stencilOpFront);
        CopyStencilOp(state.stencilOpBack, in.stencilOpBack);
        state.separateBlend = in.rtSeparateBlend;
        // Without separate blending one target is stored and converted, and the other seven
        // entries keep their initial values.
        for (int t = 0; t < (in.rtSeparateBlend ? 8 : 1); ++t)
        {
            const SerializedShaderRTBlendState& b = in.rtBlend[t];
            const SerializedShaderFloatValue* values[7] = {&b.srcBlend,       &b.destBlend, &b.srcBlendAlpha,
                                                           &b.destBlendAlpha, &b.blendOp,   &b.blendOpAlpha,
                                                           &b.colMask};
            static const char* const kNames[7] = {"srcBlend", "destBlend",    "srcBlendAlpha", "destBlendAlpha",
                                                  "blendOp",  "blendOpAlpha", "colMask"};
            // This table, the names and the value pointers share one index, so a change of order
            // in one must be made in the others too.
            static const int kHighest[7] = {10, 10, 10, 10, 35, 35, 15};
            for (int i = 0; i < 7; ++i)
            {
                state.blend[t][i] = StateValue(*values[i]);
                // A stored constant outside its type is clamped whenever the state is applied;
                // it is reported once, here.
                const ShaderStateValue& v = state.blend[t][i];
                // Values driven by a property are not known yet and are skipped. Infinite and NaN
                // values are left out because converting them to an integer is undefined. A
                // srcBlend of 12 is reported with the range 0 to 10 and 10 as the value used; -3
                // is reported with 0.
                if (owner != nullptr && v.IsConstant() && std::isfinite(v.value) &&
                    (v.value < 0 || v.value > kHighest[i]))
                    StoredValues::ReportOutOfRange(*owner, Formatted("rtBlend%d.%s", t, kNames[i]).c_str(),
                                                   int64_t(v.value), 0, kHighest[i], v.value < 0 ? 0 : kHighest[i]);
            }
        }
        state.gpuProgramID = in.gpuProgramID;
        // The property must exist, and its id, taken as unsigned, must lie below 0x40000000; ids
        // from there on are not recorded.
        if (state.stencilRef.property != -1 && uint32_t(state.stencilRef.property) < 0x40000000u)
            usedProperties.push_back(state.stencilRef.property);
        // A shadow caster pass whose offset is exactly 1, 1 by constants gets no offset. Another
        // pair of values, or one driven by a property, is kept.
        auto lightMode = in.m_Tags.tags.find(shadertag::kLightMode);
        if (state.offsetUnits.IsConstant() && state.offsetUnits.value == 1 && state.offsetFactor.IsConstant() &&
            state.offsetFactor.value == 1 && lightMode != in.m_Tags.tags.end() &&
            lightMode->second == shadertag::kShadowCaster)
        {
            state.offsetUnits = ShaderStateValue(0);
            state.offsetFactor = ShaderStateValue(0);
        }
        ShaderPropertySheet& global = GetDefaultPassContext().properties;
        // Must stay last: the device states are made from the values set above, including the
        // offset that may have just been reset.
        state.GetOrCreateDeviceStates(0, &global, &global);
    }

    // Returns null for a deferred pass on a device without deferred shading; the sub-shader is
    // then built without this pass.
    ShaderPass* BuildNormalPass(const SerializedPass& serialized, Shader* owner)
    {
        auto lightMode = serialized.state.m_Tags.tags.find(shadertag::kLightMode);
        if (!GetGraphicsCaps().supportsDeferredShading && lightMode != serialized.state.m_Tags.tags.end() &&
            lightMode->second == shadertag::kPassTypes[kPassDeferred])
            return nullptr;
        ShaderPass* pass = new ShaderPass();
        pass->type = kShaderPassNormal;
        BuildShaderState(pass->state, serialized.state, pass->usedProperties, owner);
        pass->tags = serialized.state.m_Tags.tags;
        // A pass with lighting enabled and no light mode is treated as a vertex-lit one. An
        // explicit tag wins, and the tag must be in place before the sub-shader builds its light
        // mode table.
        if (serialized.state.lighting && pass->tags.find(shadertag::kLightMode) == pass->tags.end())
            pass->tags[shadertag::kLightMode] = shadertag::kVertex;
        pass->hasInstancingVariant = serialized.hasInstancingVariant;
        pass->hasProceduralInstancingVariant = serialized.hasProceduralInstancingVariant;
        pass->name = serialized.state.m_Name;
        for (int stage = 0; stage < 6; ++stage)
        {
            // A mask of 6 selects stages 1 and 2; the others keep no program.
            if ((serialized.programMask & (1u << stage)) == 0)
                continue;
            ShaderProgram* program = BuildStageProgram(serialized.programs[stage], stage, serialized.state.gpuProgramID,
                                                       pass->usedProperties, owner);
            pass->state.SetStageProgram(stage, program);
            // Gives up the reference from creation, so the pass state is left as the holder of the
            // program.
            program->Release();
        }
        // Runs once the stages are complete, since a variant may have been dropped in one stage
        // and kept in another.
        pass->state.RemoveMissingVariants();
        return pass;
    }

    // A grab pass has no programs and no render state. Its name and tags come from the pass record
    // itself, where a normal pass takes them from its state.
    ShaderPass* BuildGrabPass(const SerializedPass& serialized)
    {
        ShaderPass* pass = new ShaderPass();
        pass->type = kShaderPassGrab;
        pass->name = serialized.name;
        pass->tags = serialized.tags.tags;
        // With no texture name the field keeps its initial value.
        if (!serialized.textureName.empty())
            pass->grabTextureName = FastPropertyName(serialized.textureName.c_str()).index;
        return pass;
    }

    // Null drops the whole sub-shader, which happens when a pass referenced by name cannot be
    // found. A normal pass that the device cannot use is merely left out.
    SubShader* BuildSubShader(const SerializedSubShader& serialized, std::vector<int32_t>& dependencies, bool baked,
                              Shader* owner)
    {
        std::unique_ptr<SubShader> sub(new SubShader());
        for (const SerializedPass& pass : serialized.passes)
        {
            if (pass.type == kSerializedPassGrab)
                sub->AddPass(BuildGrabPass(pass));
            else if (pass.type == kSerializedPassNormal)
            {
                if (ShaderPass* built = BuildNormalPass(pass, owner))
                    sub->AddPass(built);
            }
            else if (pass.type == kSerializedPassUse)
            {
                // The text after the last slash is the pass and the text before it the shader:
                // "Test/Batching/P" means pass "P" of "Test/Batching". With no slash, or just a
                // leading one, there is no shader name to look up.
                size_t slash = pass.useName.rfind('/');
                if (slash == std::string::npos || slash == 0)
                    return nullptr;
                // The shader name is cut to 255 characters; the pass name is taken from the uncut
                // text.
                std::string shaderName = pass.useName.substr(0, std::min<size_t>(slash, 255));
                Shader* other = FindShaderForDependency(shaderName, dependencies, baked);
                ShaderImpl* impl = other != nullptr ? other->GetShaderImpl() : nullptr;
                size_t before = sub->passes.size();
                // Passes are looked up in the first sub-shader of the other shader and appended to
                // this one, keeping their place among the passes around them.
                if (impl != nullptr && impl->GetSubShaderCount() > 0)
                    impl->GetSubShader(0).CollectPassesByName(pass.useName.substr(slash + 1), sub->passes);
                // An unchanged count covers the three failures alike: shader not found, shader
                // without sub-shaders, and no pass of that name.
                if (sub->passes.size() == before)
                    return nullptr;
            }
        }
        sub->tags = serialized.tags.tags;
        sub->lod = serialized.lod;
        // Comes after the last pass is added, because the table is built from the passes and their
        // tags.
        sub->BuildLightModePassTable();
        return sub.release();
    }
} // namespace

// Returns a runtime shader owned by the caller, or null when no sub-shader is usable on this
// device, neither its own nor a fallback's.
ShaderImpl* BuildShaderImpl(SerializedShader* parsed, std::vector<int32_t>& dependencies, bool baked, Shader* owner)
{
    // For a baked shader the list is input and is kept; otherwise it is started afresh.
    if (!baked)
        dependencies.clear();
    std::unique_ptr<ShaderImpl> impl(new ShaderImpl());
    impl->name = parsed->name;
    impl->customEditorName = parsed->customEditorName;
    // A shader that names itself as its fallback is left without one, so the fallback step does
    // not look the shader up inside its own build.
    if (!(parsed->fallbackName == parsed->name && !parsed->fallbackName.empty()))
        impl->fallbackName = parsed->fallbackName;
    for (const SerializedShaderDependency& d : parsed->dependencies)
        impl->dependencies.push_back(ShaderDependencyName{d.from, d.to});
    impl->defaultProperties = KOLVI_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
    for (const SerializedProperty& p : parsed->propInfo.props)
    {
        FastPropertyName name(p.name.c_str());
        Vector4f value(p.defValue[0], p.defValue[1], p.defValue[2], p.defValue[3]);
        switch (p.type)
        {
        case kSerializedPropColor:
            // Colours are marked as gamma unless flag 0x10 is set without 0x20: flags 0 and 0x30
            // give the mark, 0x10 alone does not. Vectors and floats below need 0x20 for it.
            impl->defaultProperties->SetVector(
                name, value, ((p.flags & 0x10) == 0 || (p.flags & 0x20) != 0) ? uint32_t(kShaderPropFlagGamma) : 0u);
            break;
        case kSerializedPropVector:
            impl->defaultProperties->SetVector(name, value,
                                               (p.flags & 0x20) != 0 ? uint32_t(kShaderPropFlagGamma) : 0u);
            break;
        case kSerializedPropFloat:
        case kSerializedPropRange:
            // Ranges are stored like plain floats; just the first default value is used.
            impl->defaultProperties->SetFloat(name, p.defValue[0],
                                              (p.flags & 0x20) != 0 ? uint32_t(kShaderPropFlagGamma) : 0u);
            break;
        case kSerializedPropTexture:
            impl->defaultProperties->AddTextureProperty(TexturePropertyNames(name), p.defTexture.texDim,
                                                        p.defTexture.defaultName.c_str());
            break;
        // A property of an unknown type is skipped and gets no default, and the shader still
        // loads.
        default:
            break;
        }
    }
    // The stored order is kept, and sub-shaders that could not be built leave no gap.
    for (const SerializedSubShader& s : parsed->subShaders)
        if (SubShader* built = BuildSubShader(s, dependencies, baked, owner))
            impl->subShaders.push_back(built);
    // Fallbacks come after the shader's own sub-shaders, so these stay ahead in the list. The test
    // for an empty list has to follow, as a shader may depend on its fallback alone.
    impl->AddFallbackSubShaders(dependencies, baked);
    impl->ResolveDependencies(dependencies, baked);
    if (impl->subShaders.empty())
    {
        // The flag silences the message but not the failure: null is returned in both cases, and
        // the partly built shader is freed with it.
        if (!parsed->disableNoSubshadersMessage)
        {
            LogPrintf("ERROR: Shader ");
            LogPrintf("Shader is not supported on this GPU (none of subshaders/fallbacks are suitable)");
        }
        return nullptr;
    }
    return impl.release();
}
