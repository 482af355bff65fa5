/*
 * Turns shader source into Metal functions, combines a vertex and a fragment function into cached
 * render pipeline states, and feeds prepared parameter streams to the device. A blob is split into
 * header, entry name and source, and the source is compiled at once under the no-remap key; other
 * remap keys compile when a pipeline first asks for them. A pipeline miss runs the creation code,
 * which reads pass formats, blend state and vertex layout through the key and may trigger such a
 * compile. When programs are applied, the constant buffers of both stages are registered before
 * any values are written, because the stream code finds its buffers by the same size-and-name key.
 * Functions are held by reference in a map, whereas cached pipelines are raw pointers with a
 * manual retain and release.
 */
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"

#include "Runtime/Allocator/ScopedTempAllocation.h"
#include "Runtime/GfxDevice/GpuProgramParamRecord.h"
#include "Runtime/GfxDevice/metal/BufferMetal.h"
#include "Runtime/GfxDevice/metal/GraphicsCapsMetal.h"
#include "Runtime/GfxDevice/metal/MetalClassTable.h"
#include "Runtime/GfxDevice/metal/MetalGlobals.h"
#include "Runtime/GfxDevice/metal/PixelFormatsMetal.h"
#include "Runtime/GfxDevice/metal/VertexDeclarationMetal.h"
#include "Runtime/GfxDevice/metal/VertexFormatsMetal.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Half.h"

#include "platform/metal/Device.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

// The pipeline cache compares keys with memcmp, so padding bytes count as part of the key.
// Clearing the whole object first makes two keys with equal fields equal in memory; setting fields
// one by one would leave stray padding and cause false misses.
MetalPipeKey::MetalPipeKey()
{
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    // Zero would be a genuine remap key that sends every slot to 0, so the sentinel has to be
    // written after the memset.
    remapKey = GpuProgramMetal::kNoRemap;
}

GpuProgramMetal::GpuProgramMetal() : m_Pipelines(true)
{
    // ApplyGpuPrograms checks this kind before it casts a GpuProgram to this class.
    m_Kind = kGpuProgramKindMetal;
}

GpuProgramMetal::~GpuProgramMetal()
{
    // Gives back the reference that CreatePipelineState retained for each cached state. Keys whose
    // creation failed hold null and are skipped.
    if (m_ProgramType == 1)
        m_Pipelines.ForEachThenClear(
            [](mtl::RenderPipelineState*& state)
            {
                if (state != nullptr)
                    state->release();
            });
    m_PatchKernel = nullptr;
    m_Functions.clear();
}

// ---------------------------------------------------------------------------------
// Compilation

mtl::Ref<mtl::Library> CompileMetalLibrary(const char* source, size_t length, uint64_t remapKey)
{
    // Without a device the result is null, which GetFunction passes on as a null function.
    mtl::Device* device = GetMetalDevice();
    if (device == nullptr)
        return nullptr;
    // A null source becomes an empty text whatever length was passed.
    const std::string text(source != nullptr ? source : "", source != nullptr ? length : 0);
    mtl::Ref<mtl::CompileOptions> options = mtl::NewObject<mtl::CompileOptions>(g_MTLCompileOptionsClass);
    if (!options)
        options = mtl::Make<mtl::CompileOptions>();
    // Fast math stays on unless the marker text occurs anywhere in the source, even inside a
    // comment.
    options->fastMathEnabled = std::strstr(text.c_str(), "KOLVI_DISABLE_FASTMATH") == nullptr;
    std::string full;
    if (remapKey != GpuProgramMetal::kNoRemap)
    {
        // Two definitions with two-digit entries need 91 characters and a terminator, so 256 bytes
        // leave ample room.
        char definitions[256];
        int n[16];
        // Each half of the key packs eight 4-bit slots, lowest nibble first: the low 32 bits fill
        // XLT_REMAP_I and the high 32 bits XLT_REMAP_O. For example, 0x7654321076543210 yields
        // {0,1,2,3,4,5,6,7} for both.
        for (int i = 0; i < 8; ++i)
        {
            n[i] = int((remapKey >> (4 * i)) & 0xF);
            n[8 + i] = int((remapKey >> (32 + 4 * i)) & 0xF);
        }
        std::snprintf(definitions, sizeof(definitions),
                      "#define XLT_REMAP_I {%d,%d,%d,%d,%d,%d,%d,%d}\n#define XLT_REMAP_O {%d,%d,%d,%d,%d,%d,%d,%d}",
                      n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7], n[8], n[9], n[10], n[11], n[12], n[13], n[14],
                      n[15]);
        // The definitions take up two lines ahead of the source, so a line number in a compile
        // message for a remapped key is two higher than in the stored source.
        full = std::string(definitions) + "\n" + text.c_str();
    }
    else
        full = text;
    mtl::Ref<mtl::Error> error;
    mtl::Ref<mtl::Library> library = device->newLibraryWithSource(full, options.get(), &error);
    // An error object does not by itself mean failure: Metal can also report warnings this way
    // along with a usable library. The messages are therefore logged and the library is returned
    // as it is, with null alone meaning failure.
    if (error)
    {
        const std::string& description = error->localizedDescription();
        LogPrintf("%s\n%s\n\n", description.empty() ? "<unknown>" : description.c_str(),
                  error->localizedFailureReason().c_str());
        PrintLongText(full.c_str(), int(full.size()));
    }
    return library;
}

mtl::Ref<mtl::Function> GetMetalFunction(mtl::Library* library, const char* name)
{
    // A null library is accepted and ends in the same log message and null result as a missing
    // entry point.
    mtl::Ref<mtl::Function> function = library != nullptr ? library->newFunctionWithName(name) : nullptr;
    if (!function)
        LogPrintf("Metal: Failed to get shader entry point '%s'\n", name);
    return function;
}

// Returns a borrowed pointer that stays valid as long as m_Functions holds its entry. A failed key
// is not remembered, so each further request for it compiles the source again.
mtl::Function* GpuProgramMetal::GetFunction(uint64_t remapKey)
{
    auto hit = m_Functions.find(remapKey);
    if (hit != m_Functions.end())
        return hit->second.get();
    mtl::Ref<mtl::Library> library = CompileMetalLibrary(m_Source.c_str(), m_Source.size(), remapKey);
    if (!library)
        return nullptr;
    mtl::Ref<mtl::Function> function = GetMetalFunction(library.get(), m_EntryName.c_str());
    // The map has to take its reference before the return, since the local one ends with this call
    // and the raw pointer handed out would otherwise dangle.
    if (function)
        m_Functions[remapKey] = function;
    // Only a vertex function that declares a patch type gets past this point; for other functions
    // the tessellation fields keep their initial values.
    if (function && m_Stage == kShaderVertex && GetGraphicsCapsMetal().tessellationSupport &&
        function->patchType() != mtl::PatchTypeNone)
    {
        m_PatchType = function->patchType();
        m_PatchControlPointCount = function->patchControlPointCount();
        // Aims at about 32 control points per threadgroup: 3 per patch gives 10 patches, 4 gives
        // 8. A value from the blob wins, and a count of zero or less gives 0 instead of a division
        // by zero.
        if (m_Header.patchesPerThreadgroup == 0)
            m_Header.patchesPerThreadgroup = m_PatchControlPointCount > 0 ? uint32_t(32 / m_PatchControlPointCount) : 0;
        // Zero means unspecified and becomes 64, while an odd factor is raised to the next even
        // one, such as 15 to 16. Running this again for another remap key changes nothing, as the
        // stored value is by then even and not zero. CreatePipelineState lowers the result further
        // to at most 16.
        if (m_Header.maxTessellationFactor == 0)
            m_Header.maxTessellationFactor = 64;
        else if (m_Header.maxTessellationFactor & 1)
            ++m_Header.maxTessellationFactor;
        // Asks the library directly instead of going through GetMetalFunction, because a missing
        // kernel is normal and should not be logged. When it exists, the step value 1 selects
        // per-patch tessellation factors in the pipeline descriptor; otherwise the step stays 0,
        // which is constant.
        if (mtl::Ref<mtl::Function> kernel = library->newFunctionWithName("patchKernel"))
        {
            m_TessFactorStepPerPatch = 1;
            m_PatchKernel = kernel;
        }
    }
    return function.get();
}

void GpuProgramMetal::CreateFromPravoltekSource(int programType, const char* entryName, const char* source,
                                                size_t length)
{
    // Blob program types are reduced to 1 for vertex and 2 for fragment, the same numbers that
    // ApplyParameters uses to choose its stage.
    m_Stage = m_ProgramType = programType == kShaderGpuProgramMetalVS ? 1 : 2;
    m_Source.assign(source, length);
    m_EntryName = entryName;
    // Source and entry name must both be set before this call, since GetFunction reads them from
    // the members.
    if (GetFunction(kNoRemap) == nullptr)
        m_Unsupported = true;
}

bool GpuProgramMetal::CreateFromSourceAndEntry(int programType, const char* source, size_t length,
                                               const char* entryName)
{
    // Unlike the blob path, this keeps the caller's program type as given, and it reports a failed
    // compile through the return value instead of setting m_Unsupported.
    m_ProgramType = programType;
    m_Stage = programType == 1 ? 1 : 2;
    m_Source.assign(source, length);
    m_EntryName = entryName;
    return GetFunction(kNoRemap) != nullptr;
}

GpuProgram* CreateGpuProgramMetal(int programType, const uint8_t* blob, size_t size)
{
    GpuProgramMetal* program = new GpuProgramMetal();
    // With nothing to parse, the caller still receives an object, one with no source and no
    // compiled function.
    if (blob == nullptr || size == 0)
        return program;
    // Reads a 32-bit word by memcpy, so the blob needs no alignment. A word that would run past
    // the end reads as 0, which lets a short header parse without touching memory beyond the blob.
    auto word = [&](size_t offset) -> uint32_t
    {
        uint32_t v = 0;
        if (offset + 4 <= size)
            std::memcpy(&v, blob + offset, 4);
        return v;
    };
    GpuProgramMetal::Header header;
    // Two layouts are accepted, told apart by the first word. With the magic, the offsets and
    // tessellation settings follow it. Without it, the first word is itself the source offset and
    // the name starts at byte 4: a first word of 9 fits the name "main" with its terminator in
    // bytes 4 to 8 and source from byte 9.
    if (word(0) == 0xF00DCAFEu)
    {
        header.nameOffset = word(4);
        header.version = word(8);
        header.sourceOffset = word(12);
        header.partitionMode = word(16);
        header.winding = word(20);
        header.maxTessellationFactor = word(24);
        header.patchesPerThreadgroup = word(28);
        // Before version 2 the header ends at byte 32, so the word there belongs to other data and
        // must not be taken as a field.
        header.further = header.version >= 2 ? word(32) : 0;
    }
    else
    {
        header = GpuProgramMetal::Header();
        header.sourceOffset = word(0);
        header.nameOffset = 4;
        header.version = 0;
    }
    // Past this check at least one byte of source remains, so the length computed below cannot
    // wrap around.
    if (header.sourceOffset >= size)
        return program;
    header.magic = 0xF00DCAFEu;
    // The header must be in place before the source is compiled, because GetFunction fills in its
    // missing tessellation values; storing it later would overwrite them.
    program->GetHeader() = header;
    // The entry name must end inside the blob (a damaged blob gives an empty name).
    std::string name;
    if (header.nameOffset < size)
    {
        const void* end = std::memchr(blob + header.nameOffset, 0, size - header.nameOffset);
        if (end != nullptr)
            name.assign(reinterpret_cast<const char*>(blob + header.nameOffset));
    }
    // The source runs to the end of the blob and is passed with its length, so it needs no
    // terminator.
    program->CreateFromPravoltekSource(programType, name.c_str(),
                                       reinterpret_cast<const char*>(blob + header.sourceOffset),
                                       size - header.sourceOffset);
    return program;
}

// ---------------------------------------------------------------------------------
// Render pipeline cache

mtl::RenderPipelineState* GpuProgramMetal::GetPipelineState(const MetalPipeKey& key)
{
    // The creation callback runs on a miss. A null result is cached too, so a key that failed
    // keeps returning null without another attempt or log message.
    return m_Pipelines.Get(key, [this](const MetalPipeKey& k) { return CreatePipelineState(k); });
}

namespace
{
    // Indexed by the engine's blend codes, whose order differs from Metal's own enumeration, so
    // the order of the entries matters. A code beyond the table falls back to One.
    const mtl::BlendFactor kBlendFactors[11] = {
        mtl::BlendFactorZero,
        mtl::BlendFactorOne,
        mtl::BlendFactorDestinationColor,
        mtl::BlendFactorSourceColor,
        mtl::BlendFactorOneMinusDestinationColor,
        mtl::BlendFactorSourceAlpha,
        mtl::BlendFactorOneMinusSourceColor,
        mtl::BlendFactorDestinationAlpha,
        mtl::BlendFactorOneMinusDestinationAlpha,
        mtl::BlendFactorSourceAlphaSaturated,
        mtl::BlendFactorOneMinusSourceAlpha,
    };

    mtl::BlendFactor BlendFactorOf(uint8_t code)
    {
        return code < 11 ? kBlendFactors[code] : mtl::BlendFactorOne;
    }

    mtl::BlendOperation BlendOperationOf(uint8_t code)
    {
        // Codes 0 to 4 are cast directly, which relies on the engine numbering its first five
        // operations as Metal does: add, subtract, reverse subtract, min, max. Higher codes become
        // add.
        return code <= 4 ? mtl::BlendOperation(code) : mtl::BlendOperationAdd;
    }

    // One times source plus zero times destination, with all four channels written, is what an
    // attachment does with blending off. Such entries can leave the descriptor at its defaults.
    bool IsDefaultEntry(const GfxBlendState::RenderTarget& e)
    {
        return e.writeMask == 15 && e.srcBlend == kBlendOne && e.dstBlend == kBlendZero &&
               e.srcBlendAlpha == kBlendOne && e.dstBlendAlpha == kBlendZero && e.blendOp == kBlendOpAdd &&
               e.blendOpAlpha == kBlendOpAdd;
    }

    uint32_t RoundUp(uint32_t value, uint32_t multiple)
    {
        // For example, 12 rounded to a multiple of 16 is 27 / 16 * 16 = 16. A multiple of 0
        // returns the value unchanged and avoids a division by zero.
        return multiple == 0 ? value : (value + multiple - 1) / multiple * multiple;
    }
} // namespace

mtl::RenderPipelineState* GpuProgramMetal::CreatePipelineState(const MetalPipeKey& key)
{
    // The key holds const pointers, but building a pipeline changes the programs: GetFunction may
    // compile and store a function, and the tessellation branch records strides on the vertex
    // program.
    GpuProgramMetal* vertex = const_cast<GpuProgramMetal*>(key.vertexProgram);
    GpuProgramMetal* fragment = const_cast<GpuProgramMetal*>(key.fragmentProgram);
    GfxDeviceMetalBase* device = GetRealMetalGfxDevice();
    mtl::Device* metal = GetMetalDevice();
    if (vertex == nullptr || fragment == nullptr || metal == nullptr)
        return nullptr;
    // If the device or the format id is not found, the default-constructed formats are used.
    MetalRenderPassFormatKey formats;
    if (device != nullptr)
        if (const MetalRenderPassFormatKey* f = device->GetRenderPassFormat(key.renderPassFormatId))
            formats = *f;
    mtl::Ref<mtl::RenderPipelineDescriptor> d =
        mtl::NewObject<mtl::RenderPipelineDescriptor>(g_MTLRenderPipelineDescriptorClass);
    if (!d)
        d = mtl::Make<mtl::RenderPipelineDescriptor>();
    d->depthAttachmentPixelFormat = mtl::PixelFormat(formats.depthFormat);
    // Depth and stencil share one combined format, so the stencil attachment repeats the depth
    // format when that has a stencil part and is invalid otherwise.
    d->stencilAttachmentPixelFormat =
        IsMetalFormatWithStencil(formats.depthFormat) ? mtl::PixelFormat(formats.depthFormat) : mtl::PixelFormatInvalid;
    d->sampleCount = std::max<uint8_t>(formats.sampleCount, 1);
    const GfxBlendState* blend = key.blendState != nullptr ? &key.blendState->sourceState : nullptr;
    // Alpha to coverage needs several samples per pixel, so the blend state's request is ignored
    // for single-sampled passes.
    d->alphaToCoverageEnabled = formats.sampleCount >= 2 && blend != nullptr && blend->alphaToMask != 0;
    for (int i = 0; i < formats.colorCount && i < 8; ++i)
    {
        mtl::Ref<mtl::RenderPipelineColorAttachmentDescriptor> a =
            mtl::NewObject<mtl::RenderPipelineColorAttachmentDescriptor>(
                g_MTLRenderPipelineColorAttachmentDescriptorClass);
        if (!a)
            a = mtl::Make<mtl::RenderPipelineColorAttachmentDescriptor>();
        const uint32_t format = formats.colorFormats[i];
        a->pixelFormat = mtl::PixelFormat(format);
        if (format != 0 && blend != nullptr)
        {
            // Without separate blending per target, entry 0 applies to every colour attachment.
            const GfxBlendState::RenderTarget& e = blend->renderTarget[blend->separateMRTBlend ? i : 0];
            if (!IsDefaultEntry(e))
            {
                if (IsMetalFormatBlendable(format))
                {
                    a->blendingEnabled = true;
                    a->rgbBlendOperation = BlendOperationOf(e.blendOp);
                    a->alphaBlendOperation = BlendOperationOf(e.blendOpAlpha);
                    a->sourceRGBBlendFactor = BlendFactorOf(e.srcBlend);
                    a->sourceAlphaBlendFactor = BlendFactorOf(e.srcBlendAlpha);
                    a->destinationRGBBlendFactor = BlendFactorOf(e.dstBlend);
                    a->destinationAlphaBlendFactor = BlendFactorOf(e.dstBlendAlpha);
                    a->writeMask = e.writeMask;
                }
                else
                    LogPrintf("Metal: Blending not supported for format %d\n", int(format));
            }
        }
        d->colorAttachments.setObject(a.get(), i);
    }
    // The vertex function is taken without a remap; the key's remap affects the fragment function
    // alone.
    d->vertexFunction = mtl::Ref<mtl::Function>(vertex->GetFunction(kNoRemap));
    d->fragmentFunction = mtl::Ref<mtl::Function>(fragment->GetFunction(key.remapKey));
    if (!fragment->GetLabel().empty())
        d->label = fragment->GetLabel();

    mtl::Ref<mtl::VertexDescriptor> vd = mtl::NewObject<mtl::VertexDescriptor>(g_MTLVertexDescriptorClass);
    if (!vd)
        vd = mtl::Make<mtl::VertexDescriptor>();
    // Hands back the object read from the array, not the local one. Metal's descriptor arrays copy
    // what they are given, so fields set on the local object after setObject would be lost. The
    // colour attachments above avoid this by being filled in before they are stored.
    auto attribute = [&](int index) -> mtl::VertexAttributeDescriptor*
    {
        mtl::Ref<mtl::VertexAttributeDescriptor> a =
            mtl::NewObject<mtl::VertexAttributeDescriptor>(g_MTLVertexAttributeDescriptorClass);
        if (!a)
            a = mtl::Make<mtl::VertexAttributeDescriptor>();
        vd->attributes.setObject(a.get(), index);
        return vd->attributes.object(index);
    };
    auto layout = [&](int index) -> mtl::VertexBufferLayoutDescriptor*
    {
        mtl::Ref<mtl::VertexBufferLayoutDescriptor> l =
            mtl::NewObject<mtl::VertexBufferLayoutDescriptor>(g_MTLVertexBufferLayoutDescriptorClass);
        if (!l)
            l = mtl::Make<mtl::VertexBufferLayoutDescriptor>();
        vd->layouts.setObject(l.get(), index);
        return vd->layouts.object(index);
    };
    // Vertex stream s is bound at Metal buffer index first + s.
    const int first = key.firstVertexBufferIndex;
    mtl::Function* vertexFunction = d->vertexFunction.get();
    if ((key.flags & 1) != 0 && vertexFunction != nullptr)
    {
        // Tessellated: control-point data in buffer `first`, per-patch data after it.
        for (int pass = 0; pass < 2; ++pass)
        {
            // Starting at 1 keeps the final rounding neutral when no attribute has been seen.
            uint32_t running = 0, largest = 1;
            bool any = false;
            for (const mtl::ShaderAttribute& sa : vertexFunction->stageInputAttributes())
            {
                // Pass 0 collects control-point attributes and pass 1 per-patch attributes; each
                // pass packs its own buffer from offset 0.
                if ((pass == 0 && !sa.isPatchControlPointData) || (pass == 1 && !sa.isPatchData))
                    continue;
                uint32_t w = 0;
                const uint32_t format = GetMetalVertexFormatAndSize(sa.attributeType, &w);
                mtl::VertexAttributeDescriptor* a = attribute(int(sa.attributeIndex));
                a->format = mtl::VertexFormat(format);
                // Each attribute starts at a multiple of its own size, and the stride is rounded
                // to the largest size. Sizes 12 then 16 give offsets 0 and 16, end at 32 and have
                // stride 32. Sizes 16 then 12 give offsets 0 and 24, end at 36 and have stride 48.
                // Whoever fills these buffers must follow the same layout.
                a->offset = RoundUp(running, w);
                a->bufferIndex = mtl::NSUInteger(first + pass);
                running = uint32_t(a->offset) + w;
                largest = std::max(largest, w);
                any = true;
            }
            // A pass without attributes has stride 0 and gets no layout entry.
            const uint32_t stride = any ? RoundUp(running, largest) : 0;
            if (stride != 0)
            {
                mtl::VertexBufferLayoutDescriptor* l = layout(first + pass);
                l->stride = stride;
                l->stepFunction =
                    pass == 0 ? mtl::VertexStepFunctionPerPatchControlPoint : mtl::VertexStepFunctionPerPatch;
                l->stepRate = 1;
            }
            // The strides depend only on the vertex function compiled without a remap, so every
            // tessellated pipeline of this program stores the same values here.
            if (pass == 0)
                vertex->m_ControlPointStride = stride;
            else
                vertex->m_PatchDataStride = stride;
        }
    }
    else if (key.vertexDeclaration != nullptr)
    {
        const VertexChannelsInfo& channels =
            static_cast<const VertexDeclarationMetal*>(key.vertexDeclaration)->GetChannels();
        // Collects the extent of streams whose stride in the key is 0, for use as their layout
        // stride below.
        uint8_t strides[8] = {};
        for (int c = 0; c < kShaderChannelCount; ++c)
        {
            if ((vertex->GetVertexInputChannelMask() & (1 << c)) == 0)
                continue;
            const ChannelInfo& ch = channels.channels[c];
            const int location = vertex->GetAttributeLocation(c);
            if (location != -1 && ch.IsValid())
            {
                mtl::VertexAttributeDescriptor* a = attribute(location);
                // The low four bits of dimension hold the component count; the remaining bits must
                // be masked off here and in the size calculation.
                a->format = mtl::VertexFormat(GetMetalVertexFormat(ch.format, ch.dimension & 0xF));
                a->offset = ch.offset;
                a->bufferIndex = mtl::NSUInteger(first + ch.stream);
            }
            // The extent is the furthest end of the channels the program reads from the stream. A
            // channel at offset 12 with four 4-byte components ends at 28. A channel with no
            // attribute location still counts.
            if (ch.stream < 8 && key.strides[ch.stream] == 0 && ch.IsValid())
                strides[ch.stream] = uint8_t(std::max<uint32_t>(
                    strides[ch.stream], ch.offset + GetVertexFormatSize(ch.format) * (ch.dimension & 0xF)));
        }
        for (int s = 0; s < 8; ++s)
        {
            // The value 0xFF marks a stream that gets no layout, so it is never used as a real
            // stride.
            if (key.strides[s] == 0xFF)
                continue;
            const uint32_t stride = key.strides[s] != 0 ? key.strides[s] : strides[s];
            if (stride == 0)
                continue;
            mtl::VertexBufferLayoutDescriptor* l = layout(first + s);
            l->stride = stride;
            // A stream with a stride of 0 in the key supplies the same element to all vertices.
            // Metal expresses that as a constant step function, which requires a step rate of 0
            // and still needs a real stride.
            l->stepFunction = key.strides[s] != 0 ? mtl::VertexStepFunctionPerVertex : mtl::VertexStepFunctionConstant;
            l->stepRate = key.strides[s] != 0 ? 1 : 0;
        }
    }
    else if (vertexFunction != nullptr)
    {
        // With no declaration, every attribute the function expects reads the same 16 constant
        // bytes at the start of buffer 0. This keeps the descriptor complete for a shader whose
        // inputs have no vertex data.
        for (const mtl::ShaderAttribute& sa : vertexFunction->vertexAttributes())
        {
            mtl::VertexAttributeDescriptor* a = attribute(int(sa.attributeIndex));
            a->format = mtl::VertexFormat(GetMetalVertexFormatForDataType(sa.attributeType));
            a->offset = 0;
            a->bufferIndex = 0;
        }
        if (!vertexFunction->vertexAttributes().empty())
        {
            mtl::VertexBufferLayoutDescriptor* l = layout(0);
            l->stride = 16;
            l->stepRate = 0;
            l->stepFunction = mtl::VertexStepFunctionConstant;
        }
    }
    d->vertexDescriptor = vd;
    if ((key.flags & 1) != 0)
    {
        const Header& h = vertex->GetHeader();
        d->tessellationPartitionMode = h.partitionMode;
        // Even the default of 64 set by GetFunction ends up as 16 here.
        d->maxTessellationFactor = std::min<uint32_t>(h.maxTessellationFactor, 16);
        d->tessellationFactorScaleEnabled = false;
        d->tessellationFactorFormat = 0;
        d->tessellationControlPointIndexType = 0;
        d->tessellationFactorStepFunction = vertex->GetTessFactorStepPerPatch();
        d->tessellationOutputWindingOrder = h.winding;
    }
    mtl::Ref<mtl::Error> error;
    mtl::Ref<mtl::RenderPipelineState> state = metal->newRenderPipelineStateWithDescriptor(*d, &error);
    if (error)
    {
        char text[1024];
        std::snprintf(text, sizeof(text), "Metal: Error creating pipeline state (%s): %s\n%s",
                      vertex->GetLabel().c_str(), error->localizedDescription().c_str(),
                      error->localizedFailureReason().c_str());
        // The text goes through "%s" because compiler messages may contain percent signs that
        // would otherwise be read as format specifiers.
        LogPrintf("%s", text);
    }
    // The local reference is released when this function returns, so without the extra retain the
    // cache would keep a dangling pointer. The destructor makes the matching release.
    if (state)
        state->retain(); // the cache's reference
    return state.get();
}

// ---------------------------------------------------------------------------------
// Parameters

void WriteParameterValue(MetalBufferBindings& tables, int constantBuffer, int dataType, uint32_t offset,
                         const float* values, uint32_t count)
{
    // A negative index means there is no buffer to write to, and the values are dropped.
    // ApplyParameters relies on this to walk a block without storing anything.
    if (constantBuffer < 0)
        return;
    // Floats already have their final form and are written straight from the stream, with no
    // temporary copy.
    if (dataType == kShaderParamFloat)
    {
        tables.WriteConstants(constantBuffer, offset, values, count * 4);
        return;
    }
    // Source values are 4-byte floats whatever the target type, so the packed size differs: three
    // half values take 6 bytes, three bools take 3.
    const size_t width = dataType == kShaderParamBool                                    ? 1
                         : dataType == kShaderParamHalf || dataType == kShaderParamShort ? 2
                                                                                         : 4;
    const size_t bytes = size_t(count) * width;
    // On the stack for ordinary sizes, temporary memory beyond.
    ScopedTempAllocation temp(bytes, 4, __FILE__, __LINE__);
    uint8_t* out = static_cast<uint8_t*>(temp.GetData());
    for (uint32_t i = 0; i < count; ++i)
    {
        switch (dataType)
        {
        case kShaderParamBool:
            out[i] = values[i] != 0.0f ? 1 : 0;
            break;
        case kShaderParamHalf:
        {
            const uint16_t half = FloatToHalf(values[i]);
            std::memcpy(out + i * 2, &half, 2);
            break;
        }
        case kShaderParamShort:
        {
            // Conversion drops the fraction towards zero, so -1.7 becomes -1, and 1.7 becomes 1.
            const int16_t v = int16_t(std::trunc(values[i]));
            std::memcpy(out + i * 2, &v, 2);
            break;
        }
        default:
        {
            const int32_t v = int32_t(std::trunc(values[i]));
            std::memcpy(out + i * 4, &v, 4);
            break;
        }
        }
    }
    if (bytes != 0)
        tables.WriteConstants(constantBuffer, offset, out, uint32_t(bytes));
}

namespace
{
    // One value block: entries {u16 position, u16 array size, data} until 0xFFFF.
    size_t ApplyValueBlock(MetalBufferBindings& tables, int constantBuffer, const dynamic_array<ValueParamInfo>& params,
                           uint32_t scalarCount, uint32_t vectorCount, const uint8_t* stream, size_t position)
    {
        // The end is found only through the terminator, so the stream must come from a writer that
        // used the same parameter layout. The returned position is just past the terminator, where
        // the next section begins.
        for (;;)
        {
            uint32_t header = 0;
            std::memcpy(&header, stream + position, 4);
            position += 4;
            if (header == kPreparedValueTerminator)
                return position;
            // Parameters are ordered scalars, vectors, matrices, so the index alone gives the
            // kind. With 2 scalars and 3 vectors, indices 0 and 1 are scalars, 2 to 4 vectors, and
            // 5 upwards matrices.
            const uint32_t index = header & 0xFFFF;
            const uint32_t arraySize = header >> 16;
            const bool scalar = index < scalarCount;
            const bool vector = !scalar && index < scalarCount + vectorCount;
            // The size in the stream follows from the kind alone: 4 bytes per scalar, 16 per
            // vector and 64 per matrix. A matrix array of 2 takes 128 bytes.
            const size_t bytes = size_t(arraySize) * (scalar ? 4 : vector ? 16 : 64);
            // An index without a parameter is not written, but its data is still stepped over
            // below so that the next header is read from the right place.
            if (index < params.size())
            {
                const ValueParamInfo& p = params[index];
                const float* data = reinterpret_cast<const float*>(stream + position);
                // Number of floats to write, which can be less than the stream holds: a single
                // two-column vector writes 2 floats although 16 bytes are consumed, while other
                // column counts write 4.
                uint32_t count;
                if (!scalar && !vector)
                    count = 16 * arraySize;
                else if (scalar)
                    count = arraySize;
                else
                    count = uint32_t(uint16_t((p.columns == 2 ? 2u : 4u) * arraySize)) & ~1u;
                WriteParameterValue(tables, constantBuffer, p.type, uint32_t(p.index), data, count);
            }
            position += bytes;
        }
    }

    template <class T> T Read(const uint8_t* stream, size_t& position)
    {
        T value;
        std::memcpy(&value, stream + position, sizeof(T));
        position += sizeof(T);
        return value;
    }
} // namespace

// Reads the stream strictly forwards: loose values, one value block per constant buffer, textures,
// compute buffers, samplers, then bound constant buffers. Every section must be consumed in full
// even when its content is ignored, or all later sections are misread. The constant buffers must
// already be registered, which ApplyGpuPrograms does first.
void GpuProgramMetal::ApplyParameters(const GpuProgramParamRecord& params, const uint8_t* stream)
{
    GfxDeviceMetalBase* device = static_cast<GfxDeviceMetalBase*>(GetRealGfxDeviceAlt());
    if (device == nullptr || stream == nullptr)
        return;
    MetalCommandContext& context = device->GetContext();
    MetalBufferBindings& tables = context.bufferBindings;
    const int stage = m_ProgramType;
    const int stageCode = stage == 1 ? kMetalStageVertex : stage == 2 ? kMetalStageFragment : 0;
    // Buffer index -1 makes WriteParameterValue discard these values; the block is walked only to
    // find where the next one starts.
    size_t position = ApplyValueBlock(tables, -1, params.GetValueParams(), params.GetScalarCount(),
                                      params.GetVectorCount(), stream, 0);
    const dynamic_array<ConstantBufferInfo>& buffers = params.GetConstantBuffers();
    for (const ConstantBufferInfo& cb : buffers)
    {
        // This must match the key used for registration in ApplyGpuPrograms. The cast to 32 bits
        // keeps a negative name id from sign-extending over the size in the upper half.
        const uint64_t key = (uint64_t(cb.size) << 32) | uint32_t(cb.nameID);
        const int index = tables.FindConstantBuffer(key);
        position = ApplyValueBlock(tables, index, cb.values, cb.scalarCount, cb.vectorCount, stream, position);
    }
    const uint32_t textureCount = Read<uint32_t>(stream, position);
    if (textureCount != 0)
        device->SetTextures(ShaderType(stage), int(textureCount),
                            reinterpret_cast<const TextureBinding*>(stream + position));
    position += size_t(textureCount) * sizeof(TextureBinding);
    for (;;)
    {
        // The list ends at a lone -1 with no id after it. For other entries the id is read before
        // any check, so skipping one leaves the position correct.
        const int32_t bufferIndex = Read<int32_t>(stream, position);
        if (bufferIndex == -1)
            break;
        const uint32_t id = Read<uint32_t>(stream, position);
        if (id == 0 || bufferIndex < 0 || size_t(bufferIndex) >= params.GetBufferParams().size())
            continue;
        if (BufferMetal* buffer = device->FindComputeBuffer(id))
        {
            buffer->StampFrame();
            tables.SetBuffer(stageCode, params.GetBufferParams()[bufferIndex].index, buffer->GetMetalBuffer(),
                             buffer->GetStorageOffset(), false);
        }
    }
    const uint32_t samplerCount = Read<uint32_t>(stream, position);
    if (samplerCount != 0)
        device->SetInlineSamplers(ShaderType(stage), int(samplerCount),
                                  reinterpret_cast<const uint64_t*>(stream + position));
    position += size_t(samplerCount) * 8;
    const int32_t boundCount = Read<int32_t>(stream, position);
    for (int32_t i = 0; i < boundCount; ++i)
    {
        const int32_t cbPosition = Read<int32_t>(stream, position);
        const uint32_t id = Read<uint32_t>(stream, position);
        // Read before the entry is tested, for the same reason as above; the low 32 bits are used
        // as the buffer offset.
        const uint64_t rest = Read<uint64_t>(stream, position);
        if (id == 0 || cbPosition < 0 || size_t(cbPosition) >= buffers.size())
            continue;
        BufferMetal* buffer = device->FindComputeBuffer(id);
        if (buffer == nullptr)
            continue;
        const int bindIndex = buffers[cbPosition].bindIndex;
        buffer->StampFrame();
        tables.SetBuffer(stageCode, bindIndex, buffer->GetMetalBuffer(), uint32_t(rest), false);
        // The compute buffer now occupies this slot, so a constant buffer item with the same index
        // in this stage gives up its claim to it. Its index in the other stage is untouched.
        for (MetalConstantBufferItem& item : tables.GetItems())
            if (item.bindIndex[stageCode] == bindIndex)
                item.bindIndex[stageCode] = -1;
    }
}

void MetalCommandContext::ApplyGpuPrograms(GpuProgram* const programsByStage[kShaderTypeCount],
                                           const GpuProgramParamRecord* const parameters[kShaderTypeCount],
                                           const uint8_t* const values[kShaderTypeCount])
{
    // The order here matters: clear the old constant buffers, register those of both stages, write
    // values, and only then look up the matrix buffers.
    bufferBindings.ResetProgramConstants();
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
    {
        programs[stage] = nullptr;
        programParameters[stage] = nullptr;
    }
    for (int stage = 1; stage < kShaderTypeCount; ++stage)
    {
        GpuProgram* program = programsByStage[stage];
        // A program of another kind is treated as absent, which makes the cast valid and skips its
        // stage in the loops below.
        programs[stage] = program != nullptr && program->GetKind() == kGpuProgramKindMetal
                              ? static_cast<GpuProgramMetal*>(program)
                              : nullptr;
        programParameters[stage] = parameters[stage];
    }
    // Both stages are registered before either writes values, because a value block can only reach
    // a buffer that FindConstantBuffer already knows.
    for (int stage = 1; stage <= 2; ++stage)
    {
        if (programs[stage] == nullptr || programParameters[stage] == nullptr)
            continue;
        const int stageCode = stage == 1 ? kMetalStageVertex : kMetalStageFragment;
        for (const ConstantBufferInfo& cb : programParameters[stage]->GetConstantBuffers())
            bufferBindings.AddConstantBuffer((uint64_t(cb.size) << 32) | uint32_t(cb.nameID), cb.size,
                                             cb.kind == kConstantBufferInstancing, stageCode, cb.bindIndex);
    }
    for (int stage = 1; stage <= 2; ++stage)
        if (programs[stage] != nullptr && values[stage] != nullptr && programParameters[stage] != nullptr)
            programs[stage]->ApplyParameters(*programParameters[stage], values[stage]);
    // Clears entry pointers and stage masks left from the previous programs, which could otherwise
    // refer to old parameter records.
    for (ConstantBufferRow& row : programConstantBufferRows)
        row = ConstantBufferRow();
    for (int stage = 1; stage <= 5; ++stage)
    {
        const GpuProgramParamRecord* p = programParameters[stage];
        if (p == nullptr)
            continue;
        for (int k = 0; k < 6; ++k)
        {
            const BuiltinMatrixParamInfo& entry = p->GetBuiltinMatrixParam(k);
            // Stores an address inside the parameter record, not a copy, so the record must
            // outlive the use of these rows.
            programConstantBufferRows[k].entries[stage - 1] = &entry;
            // Stage n uses bit n - 1, so stage 2 sets 0x2. A negative location means the program
            // does not use this matrix, and the bit stays clear.
            if (entry.location >= 0)
                programConstantBufferRows[k].stageMask |= uint8_t(1u << (stage - 1));
        }
    }
    // Resolves a buffer index only where the mask says the matrix is used; other indices keep the
    // value from the reset row.
    for (int stage = 1; stage <= 5; ++stage)
        for (ConstantBufferRow& row : programConstantBufferRows)
            if (programParameters[stage] != nullptr && (row.stageMask & (1u << (stage - 1))) != 0)
                row.indices[stage - 1] = bufferBindings.FindConstantBuffer(row.entries[stage - 1]->constantBufferKey);
}
