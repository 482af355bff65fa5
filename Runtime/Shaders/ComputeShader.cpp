/*
 * Loads compute shader assets, builds their kernels on the device and dispatches them.
 * AwakeFromLoad checks the stored variants, picks one that suits the device and turns it into
 * per-kernel runtime data plus one byte block for the constant buffers. Value setters write into
 * that block and mark buffers dirty; texture and buffer setters fill per-kernel slots. A dispatch
 * takes what was not set directly from the pass context's property sheet, validates, uploads and
 * runs. A list of live shaders lets device programs go back before the device is destroyed.
 */
#include "Runtime/Shaders/ComputeShader.h"

#include "Runtime/Shaders/ComputeBuffer.h"
#include "Runtime/Shaders/ComputeBufferBindings.h"

#include "Runtime/Shaders/ComputeBuffer.h"

#include "Runtime/Core/Services/GraphicsServices.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/BuiltinShaderParamsNames.h"
#include "Runtime/GfxDevice/GfxComputeProgramResources.h"
#include "Runtime/GfxDevice/GfxComputeTypes.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgramParamRecord.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/Marshalling/BindingsMarshalling.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cmath>
#include <cstring>

IMPLEMENT_REGISTER_CLASS(ComputeShader, "ComputeShader", 72)
IMPLEMENT_OBJECT_SERIALIZE(ComputeShader)

// Every resource a kernel may hold must reach the device.
static_assert(ComputeShader::kMaxTextures <= ComputeResourceBindings::kMaxTextures);
// PrepareKernel stops filling a list at the device's limit without an error, so a kernel limit
// above it would lose resources unnoticed.
static_assert(ComputeShader::kMaxInBuffers <= ComputeResourceBindings::kMaxBuffers);
static_assert(ComputeShader::kMaxOutputs <= ComputeResourceBindings::kMaxRandomWrites);
static_assert(ComputeShader::kMaxBuiltinSamplers <= ComputeResourceBindings::kMaxBuiltinSamplers);

namespace
{
    // True for the renderers whose variants are chosen by level as well as by renderer, and whose
    // constant buffers are rebuilt from the resolved programs.
    bool IsOpenGLRenderer(int renderer)
    {
        return renderer == 8 || renderer == 11 || renderer == 17;
    }

    // Logs with the shader's instance ID, so the message is tied to this asset.
    void ComputeError(const ComputeShader& shader, const core::string& text)
    {
        DebugStringToFile(text.c_str(), KOLVI_LOG_FILE, __LINE__, kLogMessageFlagError, shader.GetInstanceID());
    }

    // Gives an empty string for a name without text, so the result can be passed to a %s format.
    const char* NameText(FastPropertyName name)
    {
        const char* text = name.GetName();
        return text != nullptr ? text : "";
    }

    // A resource's two device values as one word, the first in the low half (-1: none).
    int64_t PlatformValues(const ComputeShaderResource& resource)
    {
        // The casts through uint32_t stop a negative low half from spreading into the high one:
        // {3, -1} gives 0xFFFFFFFF00000003, and {-1, -1} gives -1.
        return int64_t(uint64_t(uint32_t(resource.platform[0])) | (uint64_t(uint32_t(resource.platform[1])) << 32));
    }
} // namespace

// ---- stored records ----

template <class TransferFunction> void ComputeShaderResource::Transfer(TransferFunction& transfer)
{
    TransferPropertyName(name, "name", transfer);
    TransferPropertyName(generatedName, "generatedName", transfer);
    transfer.Transfer(bindPoint, "bindPoint");
    transfer.Transfer(samplerBindPoint, "samplerBindPoint");
    transfer.Transfer(texDimension, "texDimension");
    // The platform values are not stored. They are reset on reading so that values from an earlier
    // device do not survive a reload.
    if (transfer.IsReading())
        platform[0] = platform[1] = -1;
}

template <class TransferFunction> void ComputeShaderBuiltinSampler::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(sampler, "sampler");
    transfer.Transfer(bindPoint, "bindPoint");
}

// Reading and writing share this function, so the order of the fields and of the Align calls is
// the stored layout for both.
template <class TransferFunction> void ComputeShaderKernel::Transfer(TransferFunction& transfer)
{
    TransferPropertyName(name, "name", transfer);
    transfer.Transfer(cbs, "cbs");
    transfer.Align();
    transfer.Transfer(textures, "textures");
    transfer.Align();
    transfer.Transfer(builtinSamplers, "builtinSamplers");
    transfer.Align();
    transfer.Transfer(inBuffers, "inBuffers");
    transfer.Align();
    transfer.Transfer(outBuffers, "outBuffers");
    transfer.Align();
    transfer.Transfer(code, "code", TransferMetaFlags(1));
    transfer.Align();
    // Three values are kept; a longer stored list is read past, a shorter one leaves the rest.
    std::vector<uint32_t> sizes(threadGroupSize, threadGroupSize + 3);
    // Stored as a fixed-size list, which its type name says.
    transfer.TransferWithTypeString(sizes, "threadGroupSize", "staticvector");
    // A safe binary read matches fields by name and may not find this one; the group size then
    // keeps the values it had.
    if (transfer.IsReading() && (!transfer.IsSafeBinaryRead() || transfer.DidReadLastProperty()))
        for (size_t i = 0; i < 3 && i < sizes.size(); ++i)
            threadGroupSize[i] = sizes[i];
}

template <class TransferFunction> void ComputeShaderParamRecord::Transfer(TransferFunction& transfer)
{
    TransferPropertyName(name, "name", transfer);
    transfer.Transfer(type, "type");
    transfer.Transfer(offset, "offset");
    transfer.Transfer(arraySize, "arraySize");
    transfer.Transfer(rowCount, "rowCount");
    transfer.Transfer(colCount, "colCount");
}

// Bytes the parameter takes in its constant buffer, where array elements and matrix vectors sit 16
// bytes apart. A 4x4 matrix takes 4 * 16 = 64, an array of two of them 128, an array of 3 floats
// 48, and a single 3-component vector 12. CheckStoredData uses this to bound parameters and
// SetValueParam to bound its copy.
int32_t ComputeShaderParamRecord::GetByteSize() const
{
    if (rowCount > 1)
        return colCount * 16 * (arraySize >= 1 ? arraySize : 1);
    if (arraySize >= 1)
        return arraySize * 16;
    return colCount * 4;
}

template <class TransferFunction> void ComputeShaderCB::Transfer(TransferFunction& transfer)
{
    TransferPropertyName(name, "name", transfer);
    transfer.Transfer(byteSize, "byteSize");
    transfer.Transfer(params, "params");
    transfer.Align();
}

template <class TransferFunction> void ComputeShaderVariant::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(targetRenderer, "targetRenderer");
    transfer.Transfer(targetLevel, "targetLevel");
    transfer.Transfer(kernels, "kernels");
    transfer.Align();
    transfer.Transfer(constantBuffers, "constantBuffers");
    transfer.Align();
    transfer.Transfer(resourcesResolved, "resourcesResolved");
    transfer.Align();
}

template <class TransferFunction> void ComputeShader::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Variants, "variants");
    transfer.Align();
}

// ---- lifetime ----

namespace
{
    // Every live shader: their programs go back before the device that made them is destroyed
    // (assets outlive the device at shutdown).
    std::vector<ComputeShader*>& LiveComputeShaders()
    {
        static std::vector<ComputeShader*> s_Shaders;
        return s_Shaders;
    }
} // namespace

ComputeShader::ComputeShader(MemLabelId label, ObjectCreationMode mode) : Super(label, mode)
{
    // The destructor removes this entry again; without that, ReleaseAllGpuResources would call
    // into a destroyed shader.
    LiveComputeShaders().push_back(this);
}

ComputeShader::~ComputeShader()
{
    std::vector<ComputeShader*>& live = LiveComputeShaders();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    // Frees only the CPU side. Device programs and constant buffers are given back by
    // MainThreadCleanup or ReleaseAllGpuResources, which have to run before this.
    FreeRuntimeData();
}

// Runs as a callback before the device is destroyed. The shaders stay alive with null programs, so
// a later dispatch is refused by PrepareKernel.
void ComputeShader::ReleaseAllGpuResources()
{
    for (ComputeShader* shader : LiveComputeShaders())
        shader->ReleaseGpuResources();
}

void ComputeShader::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // The order matters: the release needs the program pointers that FreeRuntimeData drops, and
    // CreateRuntimeData appends to kernel lists that must start out empty.
    ReleaseGpuResources();
    FreeRuntimeData();
    // Bad data costs the shader its variants, not its existence: CreateRuntimeData then gets an
    // empty variant, and kernel lookups fail with an error.
    if (!CheckStoredData())
        m_Variants.clear();
    CreateRuntimeData();
}

void ComputeShader::MainThreadCleanup()
{
    // Comes before the base class cleanup, while the kernels and their device handles are still in
    // place.
    ReleaseGpuResources();
    Super::MainThreadCleanup();
}

// Checks the stored variants before runtime data is built from them. Later code relies on it:
// SetValueParam writes at a parameter's offset without testing it again. The first problem found
// is the one reported, and a single problem makes the whole shader invalid.
bool ComputeShader::CheckStoredData()
{
    core::string problem;
    // Keeps the first text, so a later consequence does not hide the original problem.
    auto fail = [&](const core::string& text)
    {
        if (problem.empty())
            problem = text;
        return false;
    };
    // With a limit of 8, a resolved list accepts bind points 0 to 7. An unresolved one also
    // accepts -1, because the device has yet to assign the point.
    auto checkList = [&](const std::vector<ComputeShaderResource>& list, int limit, const char* what, bool resolved,
                         const ComputeShaderKernel& kernel)
    {
        // A longer list is clamped when the kernel is built (with its error there): only the
        // entries that reach the device need bind points inside the limit.
        for (size_t i = 0; i < list.size() && i < size_t(limit); ++i)
            if (const ComputeShaderResource& r = list[i]; r.bindPoint >= limit || r.bindPoint < (resolved ? 0 : -1))
                return fail(Format("kernel '%s' binds %s '%s' at %d, outside 0..%d", NameText(kernel.name), what,
                                   NameText(r.name), r.bindPoint, limit - 1));
        return true;
    };
    for (const ComputeShaderVariant& variant : m_Variants)
    {
        // Leaves the loop at once, so the buffers of a variant with too many are not examined.
        if (int(variant.constantBuffers.size()) > kMaxConstantBuffers)
        {
            fail(Format("a variant has %d constant buffers, more than the %d supported",
                        int(variant.constantBuffers.size()), kMaxConstantBuffers));
            break;
        }
        for (const ComputeShaderCB& cb : variant.constantBuffers)
        {
            if (cb.byteSize < 0 || cb.byteSize > 65536)
                fail(Format("constant buffer '%s' has %d bytes", NameText(cb.name), cb.byteSize));
            for (const ComputeShaderParamRecord& p : cb.params)
            {
                // Added in 64 bits so that a large stored offset cannot wrap. In a 64-byte buffer,
                // a 4-component vector at offset 60 ends at 76 and is refused.
                const int64_t end = int64_t(p.offset) + int64_t(p.GetByteSize());
                if (p.offset < 0 || p.arraySize < 0 || p.rowCount < 0 || p.colCount < 0 || p.colCount > 4 ||
                    p.rowCount > 4 || p.arraySize > 1023 || end > cb.byteSize)
                    fail(Format("parameter '%s' lies outside constant buffer '%s'", NameText(p.name),
                                NameText(cb.name)));
            }
        }
        for (const ComputeShaderKernel& kernel : variant.kernels)
        {
            const bool resolved = variant.resourcesResolved;
            checkList(kernel.cbs, kMaxConstantBuffers, "constant buffers", resolved, kernel);
            checkList(kernel.textures, kMaxTextures, "textures", resolved, kernel);
            checkList(kernel.inBuffers, kMaxInBuffers, "buffers", resolved, kernel);
            checkList(kernel.outBuffers, kMaxOutputs, "outputs", resolved, kernel);
            for (uint32_t size : kernel.threadGroupSize)
                if (size > 1024)
                    fail(Format("kernel '%s' has a thread group of %u", NameText(kernel.name), size));
        }
        if (!problem.empty())
            break;
    }
    if (problem.empty())
        return true;
    ComputeError(*this, Format("ComputeShader '%s' is not valid (%s); it has no kernels", GetName(), problem.c_str()));
    return false;
}

// Returns the index of the variant for a renderer, or -1. Outside OpenGL the first variant with
// that renderer wins. For OpenGL an exact level wins; failing that, and only with fallback, the
// highest lower level of the same family is taken. At level 9 with variants 6, 8 and 11, that is
// 8.
int ChooseComputeShaderVariant(const std::vector<ComputeShaderVariant>& variants, int renderer, int level,
                               bool fallback)
{
    // Levels 1 to 5 and 6 to 13 form two families. The fallback does not cross between them, so
    // level 7 does not fall back to a variant of level 5.
    const int familyLow = level >= 6 ? 6 : 1;
    const int familyHigh = level >= 6 ? 13 : 5;
    int best = -1;
    for (size_t i = 0; i < variants.size(); ++i)
    {
        const ComputeShaderVariant& v = variants[i];
        if (v.targetRenderer != renderer)
            continue;
        if (!IsOpenGLRenderer(renderer) || v.targetLevel == level)
            return int(i);
        if (fallback && v.targetLevel >= familyLow && v.targetLevel <= familyHigh && v.targetLevel < level &&
            (best < 0 || v.targetLevel > variants[size_t(best)].targetLevel))
            best = int(i);
    }
    return best;
}

// Finds the matching variant or appends an empty one, so the caller gets a reference in every
// case. The append may move the vector's storage, which invalidates references to variants taken
// earlier.
ComputeShaderVariant& ComputeShader::GetCompatibleVariant(int renderer, int level)
{
    bool fallback = false;
    if (renderer == kRendererOfDevice)
    {
        // Without a device the renderer becomes 0, and the level is left as the caller passed it.
        renderer = HasGfxDevice() ? int(GetGfxDevice().GetRenderer()) : 0;
        if (IsOpenGLRenderer(renderer))
        {
            level = GetGraphicsCaps().glesLevel;
            fallback = true;
        }
    }
    const int found = ChooseComputeShaderVariant(m_Variants, renderer, level, fallback);
    if (found >= 0)
        return m_Variants[size_t(found)];
    // An empty variant has no kernels, so the shader stays usable as an object while each kernel
    // index is out of range.
    ComputeShaderVariant empty;
    empty.targetRenderer = renderer;
    empty.targetLevel = level;
    m_Variants.push_back(empty);
    return m_Variants.back();
}

// Builds the runtime side of the chosen variant: a program and resource slots per kernel, the
// layout of the constant buffer block, the device's constant buffers and the list of values still
// to be looked up in a sheet. It appends to the kernels' lists, so FreeRuntimeData must have run
// first. Without a device it does nothing.
void ComputeShader::CreateRuntimeData()
{
    if (!HasGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    ComputeShaderVariant& variant = GetCompatibleVariant(kRendererOfDevice, 0);
    // Kept as an index rather than a pointer, because a variant appended to the vector later could
    // move the storage.
    m_CurrentVariant = int(&variant - m_Variants.data());
    // The OpenGL ES device rebuilds the constant buffers from each program it resolves.
    const bool rebuilt = IsOpenGLRenderer(int(device.GetRenderer()));
    // Must happen before the kernel loop, which adds back the buffers that each resolved program
    // reports.
    if (rebuilt)
        variant.constantBuffers.clear();
    // Runtime kernels keep the order of the stored ones, so the index that FindKernel returns is
    // valid for both lists.
    m_Kernels.resize(variant.kernels.size());
    for (size_t k = 0; k < variant.kernels.size(); ++k)
    {
        ComputeShaderKernel& kernel = variant.kernels[k];
        KernelRuntime& runtime = m_Kernels[k];
        const core::string name = Format("%s.%s", GetName(), NameText(kernel.name));
        // A null program does not stop the build. The kernel keeps its place, so the indices of
        // the others do not shift, and PrepareKernel refuses it when it is used.
        runtime.program = device.CreateComputeProgram(kernel.code.data(), kernel.code.size(), name.c_str());
        if (runtime.program != nullptr)
        {
            // The device may rewrite the bindings, the constant buffers and the group size.
            ComputeProgramResources resources;
            resources.resolved = variant.resourcesResolved;
            auto toResources =
                [](const std::vector<ComputeShaderResource>& list, std::vector<ComputeProgramResources::Resource>& out)
            {
                // Names travel as indices, since the device's structures do not use
                // FastPropertyName; fromResources turns them back.
                for (const ComputeShaderResource& r : list)
                    out.push_back({r.name.index,
                                   r.bindPoint,
                                   r.samplerBindPoint,
                                   r.texDimension,
                                   {r.platform[0], r.platform[1]}});
            };
            toResources(kernel.cbs, resources.constantBufferBindings);
            toResources(kernel.textures, resources.textures);
            toResources(kernel.inBuffers, resources.inBuffers);
            toResources(kernel.outBuffers, resources.outBuffers);
            for (const ComputeShaderCB& cb : variant.constantBuffers)
            {
                ComputeProgramResources::ConstantBuffer out{cb.name.index, cb.byteSize, {}};
                for (const ComputeShaderParamRecord& p : cb.params)
                    out.params.push_back({p.name.index, p.type, p.offset, p.arraySize, p.rowCount, p.colCount});
                resources.constantBuffers.push_back(out);
            }
            std::copy(kernel.threadGroupSize, kernel.threadGroupSize + 3, resources.threadGroupSize);
            device.ResolveComputeProgramResources(runtime.program, resources);
            // Stored data that was already resolved stays as it is; otherwise what the device
            // reported replaces the kernel's lists and group size.
            if (!variant.resourcesResolved || rebuilt)
            {
                auto fromResources = [](const std::vector<ComputeProgramResources::Resource>& list,
                                        std::vector<ComputeShaderResource>& out)
                {
                    // The old list is kept aside because a device record lacks some stored fields,
                    // such as generatedName. A resource that keeps its name gets those fields
                    // back, and one that is new starts from defaults.
                    const std::vector<ComputeShaderResource> before = std::move(out);
                    out.clear();
                    for (const ComputeProgramResources::Resource& r : list)
                    {
                        auto same = [&](const ComputeShaderResource& b) { return b.name.index == r.nameID; };
                        const auto kept = std::find_if(before.begin(), before.end(), same);
                        ComputeShaderResource record = kept != before.end() ? *kept : ComputeShaderResource();
                        record.name = FastPropertyName::FromIndex(r.nameID);
                        record.bindPoint = r.bindPoint;
                        record.samplerBindPoint = r.samplerBindPoint;
                        record.texDimension = r.texDimension;
                        record.platform[0] = r.platform[0];
                        record.platform[1] = r.platform[1];
                        out.push_back(record);
                    }
                };
                fromResources(resources.constantBufferBindings, kernel.cbs);
                fromResources(resources.textures, kernel.textures);
                fromResources(resources.inBuffers, kernel.inBuffers);
                fromResources(resources.outBuffers, kernel.outBuffers);
                for (const ComputeProgramResources::ConstantBuffer& cb : resources.constantBuffers)
                {
                    // Kernels of a variant share its constant buffers, so one that an earlier
                    // kernel has already added is skipped by name.
                    auto same = [&](const ComputeShaderCB& c) { return c.name.index == cb.nameID; };
                    if (std::find_if(variant.constantBuffers.begin(), variant.constantBuffers.end(), same) !=
                        variant.constantBuffers.end())
                        continue;
                    ComputeShaderCB record;
                    record.name = FastPropertyName::FromIndex(cb.nameID);
                    record.byteSize = cb.byteSize;
                    for (const ComputeProgramResources::Param& p : cb.params)
                    {
                        ComputeShaderParamRecord param;
                        param.name = FastPropertyName::FromIndex(p.nameID);
                        param.type = p.type;
                        param.offset = p.offset;
                        param.arraySize = p.arraySize;
                        param.rowCount = p.rowCount;
                        param.colCount = p.colCount;
                        record.params.push_back(param);
                    }
                    variant.constantBuffers.push_back(record);
                }
                std::copy(resources.threadGroupSize, resources.threadGroupSize + 3, kernel.threadGroupSize);
            }
            // Uniforms outside any constant buffer; SetValueParam sends them straight to the
            // program.
            runtime.looseUniforms = resources.looseUniforms;
        }
        const int shown[5] = {int(kernel.cbs.size()), int(kernel.textures.size()), int(kernel.builtinSamplers.size()),
                              int(kernel.inBuffers.size()), int(kernel.outBuffers.size())};
        const int limits[5] = {kMaxConstantBuffers, kMaxTextures, kMaxBuiltinSamplers, kMaxInBuffers, kMaxOutputs};
        const char* what[5] = {"constant buffers", "textures", "texture samplers", "buffers", "uavs"};
        // Going over a limit is reported but not fatal: the loops below take the first entries up
        // to the limit and leave out the rest.
        for (int i = 0; i < 5; ++i)
            if (shown[i] > limits[i])
                ComputeError(*this, Format("There are more %s (%d) than the maximum supported (%d) in ComputeShader "
                                           "'%s' kernel '%s'.",
                                           what[i], shown[i], limits[i], GetName(), NameText(kernel.name)));
        // Indexed by the variant's constant buffers, not by the kernel's own list; -1 marks a
        // buffer the kernel does not use. With variant buffers A and B and a kernel that binds
        // only B at 0, the table starts -1, 0.
        std::fill(runtime.cbBindPoints, runtime.cbBindPoints + kMaxConstantBuffers, -1);
        for (size_t c = 0; c < kernel.cbs.size() && c < size_t(kMaxConstantBuffers); ++c)
            for (size_t v = 0; v < variant.constantBuffers.size() && v < size_t(kMaxConstantBuffers); ++v)
                if (variant.constantBuffers[v].name == kernel.cbs[c].name)
                {
                    runtime.cbBindPoints[v] = kernel.cbs[c].bindPoint;
                    break;
                }
        for (size_t t = 0; t < kernel.textures.size() && t < size_t(kMaxTextures); ++t)
        {
            const ComputeShaderResource& r = kernel.textures[t];
            runtime.textures.push_back({r.name, r.bindPoint, r.samplerBindPoint, r.texDimension});
            // The number tells PrepareKernel where to look in the sheet: 3 means a texture and 5,
            // used below, a buffer.
            runtime.pending.emplace(r.name.index, 3);
        }
        for (size_t s = 0; s < kernel.builtinSamplers.size() && s < size_t(kMaxBuiltinSamplers); ++s)
            runtime.builtinSamplers.push_back(kernel.builtinSamplers[s]);
        for (size_t b = 0; b < kernel.inBuffers.size() && b < size_t(kMaxInBuffers); ++b)
        {
            const ComputeShaderResource& r = kernel.inBuffers[b];
            runtime.inBuffers.push_back({r.name, r.bindPoint, 0, PlatformValues(r)});
            runtime.pending.emplace(kernel.inBuffers[b].name.index, 5);
        }
        for (size_t o = 0; o < kernel.outBuffers.size() && o < size_t(kMaxOutputs); ++o)
        {
            const ComputeShaderResource& r = kernel.outBuffers[o];
            // The top bit of an output's bind point says what is bound: clear for a buffer, set
            // for a texture. It starts clear, and SetTexture and SetBuffer switch it.
            runtime.outputs.push_back(
                {r.name, r.bindPoint & 0x7FFFFFFF, r.texDimension, 0, 0, 2, 0, PlatformValues(r)});
            // Outputs are pending as buffers, so the sheet can supply an output buffer, while an
            // output texture has to come through SetTexture.
            runtime.pending.emplace(r.name.index, 5);
        }
    }
    // One block holds every constant buffer of the variant.
    int32_t offset = 0;
    const int count = std::min(int(variant.constantBuffers.size()), int(kMaxConstantBuffers));
    uint32_t sizes[kMaxConstantBuffers] = {};
    for (int i = 0; i < count; ++i)
    {
        // Buffers lie one after another in the block: sizes 64 and 32 give offsets 0 and 64 and a
        // block of 96 bytes.
        m_CBSizes[i] = variant.constantBuffers[size_t(i)].byteSize;
        m_CBOffsets[i] = offset;
        sizes[i] = uint32_t(m_CBSizes[i]);
        offset += m_CBSizes[i];
        // Marked dirty from the start, so the zeroed block counts as not yet uploaded.
        m_DirtyMask |= 1u << i;
    }
    m_Block.assign(size_t(offset), 0);
    if (count > 0)
        device.CreateComputeConstantBuffers(count, sizes, m_CBHandles);
    for (int i = 0; i < count; ++i)
        for (const ComputeShaderParamRecord& p : variant.constantBuffers[size_t(i)].params)
        {
            // The kind selects the sheet lookup: 0 for a float, 1 for a vector, 2 for a matrix. A
            // 1x4 parameter is kind 1, and a 4x4 one is kind 2. A plain parameter with array size
            // 0 counts as one element.
            const int kind = p.colCount == 1 ? 0 : (p.rowCount == 1 ? 1 : 2);
            m_PendingParams.emplace(p.name.index, PendingParam{kind, std::max(p.arraySize, 1), i});
        }
}

// Gives programs and constant buffers back to the device but keeps the kernels and values. It
// needs the device, so without one it leaves everything as it is.
void ComputeShader::ReleaseGpuResources()
{
    if (!HasGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    for (KernelRuntime& kernel : m_Kernels)
    {
        if (kernel.program != nullptr)
            device.DestroyComputeProgram(kernel.program);
        // Cleared so that a second release does not destroy the program twice and PrepareKernel
        // reports the kernel as invalid.
        kernel.program = nullptr;
        kernel.looseUniforms.clear();
    }
    if (m_CurrentVariant >= 0 && size_t(m_CurrentVariant) < m_Variants.size())
    {
        // The same clamped count that CreateRuntimeData used when it created the handles.
        const int count =
            std::min(int(m_Variants[size_t(m_CurrentVariant)].constantBuffers.size()), int(kMaxConstantBuffers));
        if (count > 0)
            device.DestroyComputeConstantBuffers(count, m_CBHandles);
    }
    // Old handles must not be handed back to the device, or bound, after this point.
    std::fill(m_CBHandles, m_CBHandles + kMaxConstantBuffers, 0u);
}

// Drops the CPU-side data. Program pointers go with the kernels, so device objects have to be
// released beforehand.
void ComputeShader::FreeRuntimeData()
{
    m_Kernels.clear();
    m_Block.clear();
    m_DirtyMask = 0;
    m_PendingParams.clear();
    std::fill(m_CBSizes, m_CBSizes + kMaxConstantBuffers, 0);
    std::fill(m_CBOffsets, m_CBOffsets + kMaxConstantBuffers, 0);
}

// ---- use ----

int ComputeShader::FindKernel(FastPropertyName name) const
{
    // The variant index is tested against the list because the variants may have been cleared
    // since it was set.
    if (m_CurrentVariant >= 0 && size_t(m_CurrentVariant) < m_Variants.size())
    {
        const std::vector<ComputeShaderKernel>& kernels = m_Variants[size_t(m_CurrentVariant)].kernels;
        for (size_t i = 0; i < kernels.size(); ++i)
            if (kernels[i].name == name)
                return int(i);
    }
    // A miss is logged here and also returned as -1; the script call below turns that into an
    // exception as well.
    ComputeError(*this, Format("Kernel '%s' not found", NameText(name)));
    return -1;
}

bool ComputeShader::GetKernelThreadGroupSizes(int kernel, uint32_t out[3]) const
{
    if (m_CurrentVariant < 0 || kernel < 0 || size_t(kernel) >= m_Kernels.size())
        return false;
    // Read from the stored kernel, whose group size CreateRuntimeData may have replaced with the
    // one the device reported.
    const ComputeShaderKernel& record = m_Variants[size_t(m_CurrentVariant)].kernels[size_t(kernel)];
    std::copy(record.threadGroupSize, record.threadGroupSize + 3, out);
    return true;
}

// Writes a value into the constant buffer block, or to loose uniforms when no constant buffer has
// the name. A direct call (fromSheet false) also ends the sheet's claim on the name. The result is
// true even if nothing has this name, since a kernel need not use each value that is set.
bool ComputeShader::SetValueParam(FastPropertyName name, int32_t byteSize, const void* data, bool fromSheet)
{
    // From now on the direct value wins over the sheet, until the runtime data is rebuilt. Values
    // that come from the sheet stay pending, so the next dispatch reads the sheet again.
    if (!fromSheet)
        m_PendingParams.erase(name.index);
    if (m_CurrentVariant < 0 || data == nullptr || byteSize <= 0)
        return true;
    const ComputeShaderVariant& variant = m_Variants[size_t(m_CurrentVariant)];
    const int count = std::min(int(variant.constantBuffers.size()), int(kMaxConstantBuffers));
    for (int i = 0; i < count; ++i)
        for (const ComputeShaderParamRecord& p : variant.constantBuffers[size_t(i)].params)
        {
            if (p.name != name)
                continue;
            uint8_t converted[4];
            const uint8_t* source = static_cast<const uint8_t*>(data);
            // The smaller size wins: 64 bytes offered to a 16-byte vector write 16, and 4 bytes
            // offered to it leave the other 12 as they were.
            int32_t n = std::min(p.GetByteSize(), byteSize);
            // The sheet holds floats, so the first one is converted for an integer parameter: 3.7
            // becomes 3, and -2.5 becomes -2, or 0 if unsigned. Direct calls pass bytes of the
            // right type and are copied unchanged.
            if (fromSheet &&
                (p.type == kComputeParamInt || p.type == kComputeParamShort || p.type == kComputeParamUInt))
            {
                float value;
                std::memcpy(&value, data, sizeof(value));
                if (p.type == kComputeParamUInt)
                {
                    // 4294967040 is the largest float below 2^32. Clamping to it, and turning NaN,
                    // infinity and negatives into 0, keeps the cast defined.
                    const uint32_t u = std::isfinite(value) && value > 0 ? uint32_t(std::min(value, 4294967040.0f)) : 0;
                    std::memcpy(converted, &u, 4);
                }
                else
                {
                    // The bound is the largest float below 2^31, so the cast to int32_t cannot
                    // overflow; values that are not finite become 0.
                    const float clamped = std::isfinite(value) ? std::clamp(value, -2147483520.0f, 2147483520.0f) : 0;
                    const int32_t s = int32_t(clamped);
                    std::memcpy(converted, &s, 4);
                }
                source = converted;
                n = std::min(n, int32_t(4));
            }
            // CheckStoredData keeps every parameter inside its buffer.
            uint8_t* destination = m_Block.data() + m_CBOffsets[i] + p.offset;
            // A dirty buffer will be uploaded anyway, so the value is copied without comparing. A
            // clean one becomes dirty only when the bytes differ, which saves an upload for a
            // repeated value.
            if ((m_DirtyMask & (1u << i)) != 0)
                std::memcpy(destination, source, size_t(n));
            else if (std::memcmp(destination, source, size_t(n)) != 0)
            {
                m_DirtyMask |= 1u << i;
                std::memcpy(destination, source, size_t(n));
            }
            // The first parameter with the name takes the value, and the loose uniforms below are
            // then not tried.
            return true;
        }
    // Loose uniforms belong to a program, so each kernel that has the name is updated.
    for (KernelRuntime& kernel : m_Kernels)
        for (const ComputeShaderParam& uniform : kernel.looseUniforms)
            if (uniform.nameID == name.index && kernel.program != nullptr)
                GetGfxDevice().SetComputeUniform(kernel.program, uniform, size_t(byteSize), data);
    return true;
}

// Puts a texture in a kernel's sampled slots and in its output of that name. An unknown name is
// accepted and changes nothing; false means a bad kernel index or a texture that cannot be written
// as an output.
bool ComputeShader::SetTexture(uint32_t kernel, FastPropertyName name, int32_t textureID, int32_t dimension,
                               uint8_t mipLevel, bool fromSheet, bool lacksRandomWrite)
{
    if (kernel >= m_Kernels.size())
        return false;
    KernelRuntime& runtime = m_Kernels[kernel];
    if (!fromSheet)
        runtime.pending.erase(name.index);
    if (textureID != 0)
    {
        // A memoryless texture is not bound, yet the call succeeds. The slot keeps what it held,
        // and if that is nothing, validation stops the dispatch.
        if (ShaderGraphicsService::Get().IsMemorylessTexture(uint32_t(textureID)))
            return true;
    }
    // Runs on after a match, so a name that appears in several slots, for instance with different
    // samplers, is set in each.
    for (KernelRuntime::Texture& slot : runtime.textures)
        if (slot.name == name)
        {
            slot.textureID = textureID;
            slot.dimension = dimension;
        }
    for (KernelRuntime::Output& output : runtime.outputs)
    {
        if (output.name != name)
            continue;
        if (lacksRandomWrite)
        {
            ErrorString(Format("Attempting to bind Texture ID %d as UAV, the texture wasn't created with the UAV "
                               "usage flag set!",
                               textureID)
                            .c_str());
            return false;
        }
        output.textureID = textureID;
        // Marks the output as a texture: bind point 1 becomes 0x80000001. Validation then checks
        // the texture and ignores the buffer ID.
        output.bindPoint |= int32_t(0x80000000u);
        output.dimension = dimension;
        output.mipLevel = mipLevel;
        break;
    }
    return true;
}

// The counterpart of SetTexture for buffers, which are named by ID. A name the kernel lacks is
// accepted without effect.
bool ComputeShader::SetBuffer(uint32_t kernel, FastPropertyName name, int32_t bufferID, bool fromSheet)
{
    if (kernel >= m_Kernels.size())
    {
        ComputeError(*this, Format("Kernel index (%i) out of range", int(kernel)));
        return false;
    }
    KernelRuntime& runtime = m_Kernels[kernel];
    if (!fromSheet)
        runtime.pending.erase(name.index);
    for (KernelRuntime::Buffer& buffer : runtime.inBuffers)
        if (buffer.name == name)
        {
            buffer.bufferID = bufferID;
            break;
        }
    for (KernelRuntime::Output& output : runtime.outputs)
        if (output.name == name)
        {
            output.bufferID = bufferID;
            // Clears the texture mark, so 0x80000001 becomes 1 again and the buffer counts, even
            // if a texture was bound to this output before.
            output.bindPoint &= 0x7FFFFFFF;
            break;
        }
    return true;
}

// Brings the device to the state a dispatch needs. After the support and index checks it selects
// the program, fills pending values and resources from the sheet, validates, then uploads constant
// buffers and binds resources. It must succeed before each dispatch, because the sheet may have
// changed since the last one.
bool ComputeShader::PrepareKernel(uint32_t kernel, ShaderPassContext* context)
{
    if ((GetGraphicsCaps().shaderCaps & (1u << 14)) == 0)
    {
        ComputeError(*this, "Platform does not support compute shaders");
        return false;
    }
    if (kernel >= m_Kernels.size())
    {
        ComputeError(*this, Format("Kernel index (%i) out of range", int(kernel)));
        return false;
    }
    KernelRuntime& runtime = m_Kernels[kernel];
    // Either the device could not create the program or ReleaseGpuResources has given it back.
    if (runtime.program == nullptr)
    {
        ComputeError(*this, Format("Kernel at index (%i) is invalid", int(kernel)));
        return false;
    }
    GfxDevice& device = GetGfxDevice();
    device.SetComputeProgram(runtime.program);
    // Without a context the default pass context supplies the values.
    const ShaderPropertySheet& sheet = (context != nullptr ? *context : GetDefaultPassContext()).properties;
    const ComputeShaderVariant& variant = m_Variants[size_t(m_CurrentVariant)];
    const int count = std::min(int(variant.constantBuffers.size()), int(kMaxConstantBuffers));
    uint32_t handles[kMaxConstantBuffers] = {}, sizes[kMaxConstantBuffers] = {}, offsets[kMaxConstantBuffers] = {};
    int32_t bindPoints[kMaxConstantBuffers];
    std::fill(bindPoints, bindPoints + kMaxConstantBuffers, -1);
    for (int i = 0; i < count; ++i)
    {
        handles[i] = m_CBHandles[i];
        sizes[i] = uint32_t(m_CBSizes[i]);
        offsets[i] = uint32_t(m_CBOffsets[i]);
        bindPoints[i] = runtime.cbBindPoints[i];
    }
    // A constant buffer the sheet supplies by name replaces the shader's own for this
    // dispatch; its parameters are then not filled from the sheet.
    for (int i = 0; i < count; ++i)
    {
        // The lookup uses the constant buffer's own name, not the names of its parameters.
        const int index = sheet.FindPropertyIndex(variant.constantBuffers[size_t(i)].name, kShaderPropConstantBuffer);
        if (index < 0)
            continue;
        ShaderConstantBufferValue supplied;
        std::memcpy(&supplied, sheet.GetValueData(index), sizeof(supplied));
        if (supplied.handle == 0)
            continue;
        handles[i] = uint32_t(supplied.handle);
        offsets[i] = uint32_t(supplied.offset);
        sizes[i] = uint32_t(supplied.size);
        // The top bit marks a supplied buffer and makes the number negative: 2 becomes 0x80000002.
        // The loop over pending values skips negative bind points, which leaves this buffer's
        // parameters alone. An unused buffer's -1 already has the bit and stays -1.
        bindPoints[i] = int32_t(uint32_t(bindPoints[i]) | 0x80000000u);
        m_DirtyMask |= 1u << i;
    }
    // Values still to come from the sheet, for the buffers this kernel uses.
    const auto pending = m_PendingParams;
    for (const auto& [nameID, info] : pending)
    {
        // Skips buffers that this kernel does not bind; their values stay pending for a kernel
        // that does.
        if (info.cb < 0 || info.cb >= count || bindPoints[info.cb] < 0)
            continue;
        const FastPropertyName name = FastPropertyName::FromIndex(nameID);
        // A built-in name reads the device's current built-in values, as a draw would.
        const uint32_t builtinBits = uint32_t(nameID) & kShaderPropBuiltinMask;
        // The index -1 has all bits set and would otherwise pass for a built-in name.
        if (nameID != -1 && builtinBits != 0)
        {
            const BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
            const int builtin = int(uint32_t(nameID) & kShaderPropBuiltinIndexMask);
            if (builtinBits == kShaderPropBuiltinVectorBit && builtin < kShaderVecCount)
            {
                // Limits the read to the registered array and to the end of the value table. With
                // 2 vectors left in the table, a parameter asking for 8 gets 2, or 32 bytes.
                const int available =
                    std::min(BuiltinParamNameRegistry::GetVectorArraySize(builtin), kShaderVecCount - builtin);
                const int n = std::min(info.count, std::max(available, 1));
                SetValueParam(name, n * 16, &builtins.GetVectors()[builtin].x, true);
            }
            else if (builtinBits == kShaderPropBuiltinMatrixBit && builtin < kShaderMatCount)
            {
                const int available =
                    std::min(BuiltinParamNameRegistry::GetMatrixArraySize(builtin), kShaderMatCount - builtin);
                // The same limit for matrices, at 64 bytes each.
                const int n = std::min(info.count, std::max(available, 1));
                SetValueParam(name, n * 64, builtins.GetMatrices()[builtin].m_Data, true);
            }
            else if (builtinBits == kShaderPropBuiltinTextureBits && builtin < kShaderTexCount)
                SetValueParam(name, int32_t(sizeof(BuiltinTextureValue)), &builtins.GetTextures()[builtin], true);
            // A built-in name is done here even if no branch matched; the sheet is not searched
            // for it.
            continue;
        }
        int kind = info.kind;
        const int type = kind == 0 ? kShaderPropFloat : (kind == 1 ? kShaderPropVector : kShaderPropMatrix);
        int index = sheet.FindPropertyIndex(name, type);
        // A vector parameter the context holds only as a matrix takes the matrix.
        if (index < 0 && kind == 1)
        {
            index = sheet.FindPropertyIndex(name, kShaderPropMatrix);
            // Each element now offers 64 bytes, and SetValueParam cuts that to the parameter's
            // size, so a single 4-component vector gets the matrix's first 16 bytes.
            kind = 2;
        }
        if (index < 0)
            continue;
        // Takes no more elements than the parameter has room for or the sheet holds.
        const int n = std::min(info.count, std::max(sheet.GetArraySize(index), 1));
        const uint8_t* value = sheet.GetValueData(index);
        if (kind == 0)
        {
            // The sheet packs floats 4 bytes apart, while a constant buffer array places them 16
            // apart. Three floats grow from 12 to 48 bytes, with values at 0, 16 and 32. A single
            // float is passed as plain 4 bytes.
            std::vector<uint8_t> spread(size_t(n) * 16, 0);
            for (int e = 0; e < n; ++e)
                std::memcpy(spread.data() + size_t(e) * 16, value + size_t(e) * 4, 4);
            SetValueParam(name, n == 1 ? 4 : n * 16, spread.data(), true);
        }
        else
            SetValueParam(name, n * (kind == 1 ? 16 : 64), value, true);
    }
    // Works on a copy, so the loop does not depend on whether the setters change the kernel's own
    // list.
    const auto resources = runtime.pending;
    for (const auto& [nameID, kind] : resources)
    {
        const FastPropertyName name = FastPropertyName::FromIndex(nameID);
        if (kind == 5)
        {
            const int index = sheet.FindPropertyIndex(name, kShaderPropBuffer);
            if (index >= 0)
            {
                int32_t handle;
                std::memcpy(&handle, sheet.GetValueData(index), sizeof(handle));
                // Passing true keeps the name pending, so a different buffer in the sheet is
                // picked up at the next dispatch.
                SetBuffer(kernel, name, handle, true);
            }
        }
        else if (const ShaderTextureValue* texture = sheet.FindTexture(name))
            SetTexture(kernel, name, texture->texture.textureID, texture->texture.dimension, 0, true, false);
    }
    // Comes after the sheet has been read, since that may fill slots that were empty, and before
    // the upload, so a refused kernel does not bind incomplete resources.
    if (!ValidateKernelResources(kernel))
        return false;
    // The whole block goes along with the dirty mask; sizes and offsets tell the device where each
    // buffer lies in it, or in the supplied one.
    device.UpdateComputeConstantBuffers(count, handles, m_DirtyMask, m_Block.size(), m_Block.data(), sizes, offsets,
                                        bindPoints);
    ComputeResourceBindings bindings;
    for (const KernelRuntime::Texture& t : runtime.textures)
    {
        if (bindings.textureCount >= uint32_t(ComputeResourceBindings::kMaxTextures))
            break;
        bindings.textureIDs[bindings.textureCount] = uint32_t(t.textureID);
        bindings.textureDimensions[bindings.textureCount] = t.dimension;
        bindings.textureUnits[bindings.textureCount] = uint32_t(t.bindPoint);
        bindings.samplerUnits[bindings.textureCount] = uint32_t(t.samplerBindPoint);
        ++bindings.textureCount;
    }
    for (const ComputeShaderBuiltinSampler& s : runtime.builtinSamplers)
    {
        if (bindings.builtinSamplerCount >= uint32_t(ComputeResourceBindings::kMaxBuiltinSamplers))
            break;
        bindings.builtinSamplerWords[bindings.builtinSamplerCount] = s.sampler;
        bindings.builtinSamplerUnits[bindings.builtinSamplerCount] = s.bindPoint;
        ++bindings.builtinSamplerCount;
    }
    for (const KernelRuntime::Buffer& b : runtime.inBuffers)
    {
        if (bindings.bufferCount >= uint32_t(ComputeResourceBindings::kMaxBuffers))
            break;
        bindings.bufferIDs[bindings.bufferCount] = uint32_t(b.bufferID);
        bindings.bufferIndices[bindings.bufferCount] = uint32_t(b.bindPoint);
        bindings.bufferPlatformValues[bindings.bufferCount] = b.platform;
        ++bindings.bufferCount;
    }
    for (const KernelRuntime::Output& o : runtime.outputs)
    {
        if (bindings.randomWriteCount >= uint32_t(ComputeResourceBindings::kMaxRandomWrites))
            break;
        // Both IDs are passed on even though one of them may be left from an earlier binding; the
        // top bit of the bind value tells which kind was set last.
        const uint32_t i = bindings.randomWriteCount++;
        bindings.randomWriteBufferIDs[i] = uint32_t(o.bufferID);
        bindings.randomWriteTextureIDs[i] = uint32_t(o.textureID);
        bindings.randomWriteMipLevels[i] = o.mipLevel;
        bindings.randomWriteBinds[i] = uint32_t(o.bindPoint);
        bindings.randomWriteTextureDimensions[i] = o.dimension;
        bindings.randomWritePlatformValues[i] = o.platform;
    }
    device.UpdateComputeResources(bindings);
    return true;
}

// Checks that each slot the program reads or writes has something bound and that textures have the
// expected dimension. It stops at the first problem, logs it and returns false, which cancels the
// dispatch.
bool ComputeShader::ValidateKernelResources(uint32_t kernel)
{
    const KernelRuntime& runtime = m_Kernels[kernel];
    auto notSet = [&](FastPropertyName name)
    {
        LogStringOnce(Format("Compute shader (%s): Property (%s) at kernel index (%i) is not set", GetName(),
                             NameText(name), int(kernel))
                          .c_str(),
                      kLogMessageFlagError, GetInstanceID());
        return false;
    };
    for (const KernelRuntime::Texture& t : runtime.textures)
    {
        if (t.textureID == 0)
            return notSet(t.name);
        // An expected dimension of -1 accepts a texture of any dimension.
        if (t.expectedDimension != -1 && t.expectedDimension != t.dimension)
        {
            LogStringOnce(Format("Compute shader (%s): Property (%s) at kernel index (%i) has mismatching texture "
                                 "dimension (expected %d, got %d)",
                                 GetName(), NameText(t.name), int(kernel), t.expectedDimension, t.dimension)
                              .c_str(),
                          kLogMessageFlagError);
            return false;
        }
    }
    for (const KernelRuntime::Buffer& b : runtime.inBuffers)
        if (b.bufferID == 0)
            return notSet(b.name);
    for (const KernelRuntime::Output& o : runtime.outputs)
    {
        // The top bit set by SetTexture means a texture is bound here, so the texture ID and
        // dimension are tested rather than the buffer ID.
        if ((uint32_t(o.bindPoint) & 0x80000000u) != 0)
        {
            if (o.textureID == 0)
                return notSet(o.name);
            if (o.expectedDimension != -1 && o.expectedDimension != o.dimension)
            {
                LogStringOnce(Format("Compute shader (%s): Property (%s) at kernel index (%i) has mismatching output "
                                     "texture dimension (expected %d, got %d)",
                                     GetName(), NameText(o.name), int(kernel), o.expectedDimension, o.dimension)
                                  .c_str(),
                              kLogMessageFlagError);
                return false;
            }
        }
        else if (o.bufferID == 0 && std::strstr(NameText(o.name), "_counterBuf") == nullptr)
            return notSet(o.name);
    }
    // An output buffer whose name contains _counterBuf may be unset: it passes the test above with
    // ID 0.
    return true;
}

// Runs a kernel with x, y and z thread groups, each from 1 to 65535. False means an error was
// logged and nothing was dispatched.
bool ComputeShader::Dispatch(uint32_t kernel, int x, int y, int z, ShaderPassContext* context)
{
    if (!PrepareKernel(kernel, context))
        return false;
    if (x < 1 || y < 1 || z < 1)
    {
        ComputeError(*this, "Thread group size must be above zero");
        return false;
    }
    if (x >= 65536 || y >= 65536 || z >= 65536)
    {
        ComputeError(*this, "Thread group count is above the maximum allowed limit. Maximum allowed thread group count "
                            "is 65535.");
        return false;
    }
    KernelRuntime& runtime = m_Kernels[kernel];
    GetGfxDevice().DispatchComputeProgram(runtime.program, uint32_t(x), uint32_t(y), uint32_t(z));
    // Clears the dirty bits of the buffers this kernel binds. The others keep theirs, so a kernel
    // that uses them later still finds them marked: with cbBindPoints -1, 0 and mask 3, the mask
    // becomes 1.
    for (int i = 0; i < kMaxConstantBuffers; ++i)
        if (runtime.cbBindPoints[i] >= 0)
            m_DirtyMask &= ~(1u << i);
    return true;
}

// Like Dispatch, but the three group counts come from a buffer. Their place is checked before
// PrepareKernel, so a bad offset leaves the device state alone. In a 12-byte buffer, offset 0
// passes and offset 4 would end at 16 and is refused.
bool ComputeShader::DispatchIndirect(uint32_t kernel, const ComputeBuffer& arguments, uint32_t offset,
                                     ShaderPassContext* context)
{
    // Three group counts are read at the offset: never past the buffer.
    if (arguments.GetBuffer() == nullptr || offset % 4 != 0 ||
        uint64_t(offset) + 12 > arguments.GetCount() * arguments.GetStride())
    {
        ComputeError(*this, Format("Indirect dispatch arguments at offset %u lie outside their buffer (%u bytes)",
                                   offset, uint32_t(arguments.GetCount() * arguments.GetStride())));
        return false;
    }
    if (!PrepareKernel(kernel, context))
        return false;
    KernelRuntime& runtime = m_Kernels[kernel];
    GetGfxDevice().DispatchComputeProgramIndirect(runtime.program, arguments.GetBuffer(), offset);
    // The same clearing as in Dispatch; buffers not bound by this kernel stay marked.
    for (int i = 0; i < kMaxConstantBuffers; ++i)
        if (runtime.cbBindPoints[i] >= 0)
            m_DirtyMask &= ~(1u << i);
    return true;
}

namespace
{
    int32_t ComputeShader_FindKernel(ScriptingObjectPtr self, ScriptingStringPtr name)
    {
        // The cast gives null for a missing object as well as for one of another class, and both
        // raise the same exception.
        ComputeShader* shader = dynamic_kolvi_object_cast<ComputeShader>(Scripting::GetEngineObjectFromWrapper(self));
        if (shader == nullptr)
            Scripting::RaiseNullReferenceExceptionEmpty();
        int32_t kernel = -1;
        FastPropertyName id;
        {
            // The marshaller's scope ends before the exception below is raised, so the converted
            // string is already released by then.
            Marshalling::StringMarshaller text(name);
            if (!text.IsNull())
            {
                id = FastPropertyName(text.Get().c_str());
                kernel = shader->FindKernel(id);
            }
        }
        // The caller learns which name failed: a script looking up several kernels by
        // name could not otherwise tell which one its shader lacks.
        if (kernel < 0)
            Scripting::RaiseArgumentException("Kernel '%s' not found.", id.GetName());
        return kernel;
    }

    void RegisterComputeShaderInternalCalls()
    {
        Scripting::RegisterInternalCall("KolviEngine.ComputeShader::FindKernel", &ComputeShader_FindKernel);
    }
} // namespace

// Sets up the class and what it depends on: script calls, compute buffer bindings, the upload
// service for geometry jobs and the release before the device goes. Later calls return at once.
void RegisterComputeShaderClass()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    RegisterClass_ComputeShader();
    AddInternalCallRegistrar(&RegisterComputeShaderInternalCalls);
    RegisterComputeBufferBindings();
    InstallComputeBufferSetData();
    // Device programs can be destroyed only while the device exists, and assets may outlive it, so
    // the release hangs on this callback rather than on the destructors.
    GetGfxDeviceCallbacks().beforeDeviceDestroyed.Register(&ComputeShader::ReleaseAllGpuResources);
}
