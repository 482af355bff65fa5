// The OpenGL ES device's programs and their values, buffers and draws: making a GLSL
// program current with its value stream, property sheets, constant buffers, the buffer
// operations (forwarded to BufferGLES with the upload statistics), the draw paths and the
// preparation every draw shares (framebuffer, program values, built-in matrices,
// random-write targets, barriers).
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include "Runtime/GfxDevice/GfxDrawBuffersBatch.h"
#include "Runtime/GfxDevice/opengles/DataBuffersGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/VertexDeclarationGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <algorithm>
#include <cstring>

namespace
{
    // Slot numbers shared by m_BuiltinSlots and a variant's builtinLocations and builtinBuffers.
    // SetShadersThreadable walks them as 0 to 5, so a new slot means changing that loop bound as
    // well.
    enum BuiltinSlotGLES
    {
        kSlotWorld = 0,
        kSlotInverseWorld = 1,
        kSlotView = 2,
        kSlotInverseView = 3,
        kSlotProjection = 4,
        kSlotViewProjection = 5,
    };

    // The cast is unchecked. It holds because CreateBuffer makes each buffer of this device as a
    // BufferGLES; a null pointer stays null.
    BufferGLES* AsBufferGLES(GfxBuffer* buffer)
    {
        return static_cast<BufferGLES*>(buffer);
    }

    // The registered random-write buffer behind an argument buffer (null: not registered).
    BufferGLES* FindRegisteredDrawArgs(GfxBuffer* buffer)
    {
        // The lookup goes by the buffer's ID, not its pointer, so the indirect draws get the
        // registry's object. Their callers drop the draw when the result is null.
        ComputeBufferRegistryGLES* registry = GetComputeBufferRegistryGLES();
        if (buffer == nullptr || registry == nullptr)
            return nullptr;
        return registry->Find(buffer->GetDesc().bufferID);
    }

    // Compares the draw's topology with the input the geometry stage declares. It only logs: the
    // draw still goes ahead, and a program without a geometry stage is not checked.
    void WarnGeometryTopologyMismatch(const GlslGpuProgramGLES* program, int topology)
    {
        if (program == nullptr || !program->HasStage(kGlslGeometry))
            return;
        if (program->GetGeometryInput() != topology)
            LogStringOnce("The given primitive topology does not match with the topology expected by the geometry "
                          "shader",
                          kLogMessageFlagError);
    }
} // namespace

// ---------------------------------------------------------------------------------
// Programs and values

void GfxDeviceGLES::SetViewportArray(uint32_t first, uint32_t second, uint32_t third, uint64_t fourth)
{
    // Links the per-eye constant buffers: the entry of (size, third) refers to those of
    // (size, first) and (size, second).
    const uint32_t size = uint32_t(fourth);
    // Entries are keyed by size and ID together, so the three buffers can be linked only if they
    // have the same size. Without the combined entry nothing changes; a missing eye leaves a null
    // link on its side.
    ConstantBufferListGLES& list = m_State.constantBuffers;
    const int combined = list.Find(ConstantBufferListGLES::MakeKey(size, third));
    if (combined < 0)
        return;
    const int left = list.Find(ConstantBufferListGLES::MakeKey(size, first));
    const int right = list.Find(ConstantBufferListGLES::MakeKey(size, second));
    ConstantBufferGLES* record = list.Get(combined);
    record->linked[0] = left >= 0 ? list.Get(left) : nullptr;
    record->linked[1] = right >= 0 ? list.Get(right) : nullptr;
}

// Turns the sheet into a byte stream laid out for the current parameter record, then hands it to
// the current program. Without a current program and record there is no layout to follow, and the
// sheet is dropped.
void GfxDeviceGLES::SetShaderPropertiesCopied(const ShaderPropertySheet& properties)
{
    if (m_CurrentProgram == nullptr || m_CurrentParameters == nullptr)
        return;
    // The scratch array is shared, so it is cleared before each use. Its bytes need to last only
    // until SetParameterValues returns.
    dynamic_array<uint8_t>& scratch = GetParamScratchBytes();
    scratch.clear();
    // A result of 0 means the sheet holds nothing for this program; the stamp then stays as it is.
    if (m_CurrentParameters->PrepareValuesFromSheet(properties, scratch) == 0)
        return;
    m_CurrentProgram->SetParameterValues(m_ValueStamp, *m_CurrentParameters, scratch.data(), false, *this);
    // The stamp moves on after each set of values, so the next set carries a different number.
    // BeforeDrawCall passes the current stamp to ApplyProgram.
    ++m_ValueStamp;
}

// Answers from the stages linked into the current GLSL program, since one program object covers
// them all. Stages without a case here, like the state with no program, give false.
bool GfxDeviceGLES::IsShaderActive(ShaderType stage) const
{
    if (m_CurrentProgram == nullptr)
        return false;
    switch (stage)
    {
    case kShaderVertex:
        return m_CurrentProgram->HasStage(kGlslVertex);
    case kShaderFragment:
        return m_CurrentProgram->HasStage(kGlslFragment);
    case kShaderGeometry:
        return m_CurrentProgram->HasStage(kGlslGeometry);
    case kShaderHull:
        return m_CurrentProgram->HasStage(kGlslHull);
    case kShaderDomain:
        return m_CurrentProgram->HasStage(kGlslDomain);
    default:
        return false;
    }
}

// The device keeps a plain pointer to the current record, so it is cleared before the record goes.
// Later property sheets are then ignored until SetShadersThreadable names a new record.
void GfxDeviceGLES::DestroyGpuProgramParameters(GpuProgramParamRecord* parameters)
{
    if (parameters == m_CurrentParameters)
        m_CurrentParameters = nullptr;
    KOLVI_DELETE(parameters, kMemGfxDevice);
}

void GfxDeviceGLES::DestroyGpuProgram(GpuProgram* program)
{
    if (program == nullptr)
        return;
    if (program == m_CurrentProgram)
    {
        // BeforeDrawCall would otherwise apply a deleted program. The matrix slots point into the
        // program's parameter record, so they are cleared along with it.
        m_CurrentProgram = nullptr;
        m_CurrentParameters = nullptr;
        for (const BuiltinMatrixParamInfo*& slot : m_BuiltinSlots)
            slot = nullptr;
    }
    delete program;
}

// Size is part of the key: the same ID with another size is a separate entry, not a resize. The
// first update creates the entry with the data as its contents; later ones write from offset 0.
void GfxDeviceGLES::UpdateConstantBuffer(int32_t id, const void* data, uint32_t size)
{
    ConstantBufferListGLES& list = m_State.constantBuffers;
    const uint64_t key = ConstantBufferListGLES::MakeKey(size, uint32_t(id));
    const int index = list.Find(key);
    if (index < 0)
        list.FindOrCreate(key, data, size);
    else
        list.Update(index, 0, data, size);
}

void GfxDeviceGLES::SetConstantBufferBindings(const int32_t* bufferIds, const int32_t* bindings, int count)
{
    // A negative count is taken as 0, as the cast to size_t would otherwise ask for a huge array.
    // The loop and the forwarded call then do nothing.
    std::vector<uint64_t> oldKeys(size_t(std::max(count, 0))), newKeys(size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
    {
        // The cast through uint32_t stops sign extension: ID -1 becomes 0x00000000FFFFFFFF rather
        // than 64 set bits. A null array gives key 0 for each entry.
        oldKeys[size_t(i)] = bufferIds ? uint64_t(uint32_t(bufferIds[i])) : 0;
        newKeys[size_t(i)] = bindings ? uint64_t(uint32_t(bindings[i])) : 0;
    }
    SetConstantBufferBindingsGLES(oldKeys.data(), newKeys.data(), count, 0);
}

// Moves binding points from one set of buffers to another. For each pair the new buffer takes over
// the binding of the old one, and the old one ends up unbound at -1.
void GfxDeviceGLES::SetConstantBufferBindingsGLES(const uint64_t* oldKeys, const uint64_t* newKeys, int count,
                                                  uint32_t variantKey)
{
    ConstantBufferListGLES& list = m_State.constantBuffers;
    for (int i = 0; i < count; ++i)
    {
        // With equal keys the last step would unbind the very buffer that had just been bound, so
        // such pairs are left alone.
        if (oldKeys[i] == newKeys[i])
            continue;
        const int from = list.Find(oldKeys[i]);
        // A buffer not seen before is created empty, with the upper 32 bits of its key as size:
        // key 0x0000004000000007 gives 64 bytes for ID 7.
        const int to = list.FindOrCreate(newKeys[i], nullptr, uint32_t(newKeys[i] >> 32));
        // The old binding is read before it is cleared below. If the old buffer is unknown, the
        // new one gets -1 and is left unbound.
        const int binding = from >= 0 ? list.Get(from)->binding : -1;
        list.SetBinding(to, binding);
        if (from >= 0)
            list.SetBinding(from, -1);
    }
    // Takes effect at the next draw, where BeforeDrawCall passes it to ApplyProgram. It is stored
    // even if no binding changed.
    m_VariantKey = variantKey;
}

// Makes a program current along with its record and values. The vertex entry stands for the whole
// GLSL program, so the other stages' entries are not read. A missing program or one of another
// kind leaves the device with no current program.
void GfxDeviceGLES::SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount],
                                         const GpuProgramParamRecord* const parameters[kShaderTypeCount],
                                         const uint8_t* const values[kShaderTypeCount])
{
    GpuProgram* program = programs ? programs[kShaderVertex] : nullptr;
    const GpuProgramParamRecord* params = parameters ? parameters[kShaderVertex] : nullptr;
    if (program != nullptr && program->GetKind() == kGpuProgramKindGLSL)
    {
        GlslGpuProgramGLES* glsl = static_cast<GlslGpuProgramGLES*>(program);
        m_CurrentProgram = glsl;
        m_CurrentParameters = params;
        ConstantBufferListGLES& list = m_State.constantBuffers;
        // Bindings belong to the previous program's layout. They are dropped before the new values
        // are set, since SetParameterValues gets the device and a later reset would undo bindings
        // made through it.
        for (size_t i = 0; i < list.Size(); ++i)
            list.SetBinding(int(i), -1);
        if (params != nullptr && values != nullptr && values[kShaderVertex] != nullptr)
            glsl->SetParameterValues(m_ValueStamp, *params, values[kShaderVertex], true, *this);
        // Asks for a rebind even when the same program is set again; the switch itself is left to
        // ApplyProgram at the next draw.
        glsl->RequestRebind();
        ++m_ValueStamp;
    }
    else
    {
        m_CurrentProgram = nullptr;
        m_CurrentParameters = nullptr;
    }
    // A slot stays null when the program has no location for that matrix. UploadBuiltinMatrix
    // skips null slots, and BeforeDrawCall avoids inverting the world matrix for one. The pointers
    // reach into the parameter record, so that record has to outlive its time as the current one.
    for (int slot = 0; slot < 6; ++slot)
    {
        m_BuiltinSlots[slot] = nullptr;
        if (params != nullptr && params->GetBuiltinMatrixParam(slot).location >= 0)
            m_BuiltinSlots[slot] = &params->GetBuiltinMatrixParam(slot);
    }
    // A new program reads every built-in matrix it uses once.
    m_WorldChanged = true;
    // Bit 1 stands for the view matrices and bit 2 for the projection, so 3 marks both for upload.
    m_TransformDirtyBits |= 3;
}

// Binds a buffer to the point that the program's parameter record lists for this index. An index
// outside the list, negative ones included, is ignored.
void GfxDeviceGLES::BindProgramBuffer(const GpuProgramParamRecord& parameters, int parameterIndex, uint32_t bufferID)
{
    const auto& buffers = parameters.GetBufferParams();
    if (parameterIndex < 0 || size_t(parameterIndex) >= buffers.size())
        return;
    const BufferParamInfo& info = buffers[size_t(parameterIndex)];
    int64_t counterWord = -1;
    // Packs both words into one value, word2 in the upper half: word1 = 16 and word2 = 2 give
    // 8589934608. If either word is negative the value stays -1, which stands for no counter.
    if (info.word1 >= 0 && info.word2 >= 0)
        counterWord = int64_t((uint64_t(uint32_t(info.word2)) << 32) | uint32_t(info.word1));
    BindBufferTargetGLES(bufferID, info.index, counterWord, true, false);
}

// ---------------------------------------------------------------------------------
// Buffers

void GfxDeviceGLES::AddBufferUploadStats(GfxBuffer* buffer, uint64_t bytes)
{
    DeviceFrameStats::Counters& c = m_Stats.counters;
    // Targets are flags. A buffer with both the vertex and the index bit is counted in both
    // groups, so the two byte totals can overlap.
    if (buffer->GetTarget() & kGfxBufferTargetVertex)
    {
        ++c.vertexBufferUploads;
        c.vertexBufferBytes += bytes;
    }
    if (buffer->GetTarget() & kGfxBufferTargetIndex)
    {
        ++c.indexBufferUploads;
        c.indexBufferBytes += bytes;
    }
}

// Callers must expect null. The other buffer methods here accept a null buffer and do nothing, so
// a refused buffer can be passed on to them.
GfxBuffer* GfxDeviceGLES::CreateBuffer(const GfxBufferDesc& desc)
{
    // A random-write buffer on a device without compute has no usage to live in; it is
    // refused rather than made as a buffer nothing can bind.
    if (ChooseBufferUsageGLES(desc) == kDataBufferUsageCount)
    {
        LogPrintf("OpenGL ES: a random-write buffer needs compute support; buffer not created\n");
        return nullptr;
    }
    return new BufferGLES(desc);
}

void GfxDeviceGLES::InitializeBuffer(GfxBuffer* buffer, const void* data, uint32_t flags)
{
    if (buffer == nullptr)
        return;
    // Linking pairs with the UnlinkBuffer call in DeleteBuffer. An upload is counted only if there
    // is initial data; creating storage alone does not count.
    LinkBuffer(buffer);
    AsBufferGLES(buffer)->Initialize(data);
    if (data != nullptr)
        AddBufferUploadStats(buffer, buffer->GetBufferSize());
}

// Replaces the contents as a whole: the full buffer size is what the statistics count, whatever
// part of the data has changed.
void GfxDeviceGLES::UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags)
{
    if (buffer == nullptr)
        return;
    AsBufferGLES(buffer)->Update(data);
    AddBufferUploadStats(buffer, buffer->GetBufferSize());
}

// Opens a write that EndBufferWrite must close. Nothing is counted here, because how much gets
// written is known only at the end. A null buffer gives a null pointer.
void* GfxDeviceGLES::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    return buffer ? AsBufferGLES(buffer)->BeginWrite(offset, size) : nullptr;
}

void GfxDeviceGLES::EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten)
{
    if (buffer == nullptr)
        return;
    AsBufferGLES(buffer)->EndWrite(bytesWritten);
    // Counts the bytes the caller reports as written, which may be fewer than the size asked for
    // in BeginBufferWrite.
    AddBufferUploadStats(buffer, bytesWritten);
}

void GfxDeviceGLES::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    // The buffer leaves the device's list before its memory is freed, so the list does not keep a
    // pointer to a deleted object.
    UnlinkBuffer(buffer);
    delete buffer;
}

VertexDeclaration* GfxDeviceGLES::GetVertexDeclaration(const VertexChannelsInfo& channels)
{
    return m_VertexDecls->GetVertexDeclaration(channels);
}

// ---------------------------------------------------------------------------------
// Draws

void GfxDeviceGLES::SetupVertexAttributes(VertexDeclaration* decl, GfxBuffer* const* vertexBuffers,
                                          const uint32_t* strides, int streamCount, uint32_t firstVertex)
{
    // The program's channel mask decides which attributes are set, so the program must be current
    // before this runs. Without one the mask is 0. The declaration must not be null; the draw
    // paths check that first.
    const uint32_t mask = m_CurrentProgram ? uint32_t(m_CurrentProgram->m_VertexInputChannelMask) : 0u;
    const VertexChannelsInfo& channels = static_cast<VertexDeclarationGLES*>(decl)->GetChannels();
    m_State.SetVertexAttributes(mask, channels, vertexBuffers, strides, streamCount, firstVertex, nullptr);
    // Remembers where the attribute pointers start. DrawBufferRangesGLES compares this with each
    // range's base vertex and skips the setup when they agree.
    m_State.attributesFirstVertex = firstVertex;
}

// Sends one matrix to where the current variant keeps it. Nothing is sent if the program doesn't
// use the matrix or has no variant yet.
void GfxDeviceGLES::UploadBuiltinMatrix(int slot, const Matrix4x4f& matrix)
{
    if (m_BuiltinSlots[slot] == nullptr || m_CurrentProgram == nullptr || !m_CurrentProgram->HasVariants())
        return;
    // Locations come from the variant, not from the parameter record, because they can differ
    // between variants of one program. The record only tells whether the matrix is used and how it
    // is stored.
    const ProgramVariantGLES& variant = m_CurrentProgram->CurrentVariant();
    const int32_t location = variant.builtinLocations[slot];
    if (location < 0)
        return;
    // For a matrix inside a constant buffer, the location is a byte offset into that buffer. The
    // size is 64 bytes: 16 floats of 4 bytes each.
    if (variant.builtinBuffers[slot] >= 0)
    {
        m_State.constantBuffers.Update(variant.builtinBuffers[slot], uint32_t(location), matrix.m_Data, 64);
        return;
    }
    // The GLSL type decides the call: GL rejects glUniformMatrix4fv on a vec4 array and
    // glUniform4fv on a mat4. The same 16 floats are passed either way.
    if (m_BuiltinSlots[slot]->storedAsVectors)
        m_Api.gl.glUniform4fv(location, 4, matrix.m_Data);
    else
        m_Api.gl.glUniformMatrix4fv(location, 1, GL_FALSE, matrix.m_Data);
}

// Binds the random-write targets again for each draw. A texture wins over a buffer in the same
// slot.
void GfxDeviceGLES::BindRandomWriteTargets()
{
    // The highest slot is included, so a value of -1 runs no pass. Empty slots in between are
    // passed over.
    for (int i = 0; i <= m_RandomWriteHighest; ++i)
    {
        const RandomWriteTarget& target = m_RandomWrite[i];
        if (target.texture != 0)
        {
            TextureID id;
            id.m_ID = target.texture;
            // A texture goes to the image unit with the slot's own number, whereas a buffer below
            // goes to the index listed in the program's UAV parameters. A buffer slot beyond that
            // list is not bound.
            BindImageTargetGLES(id, uint32_t(i), 0);
        }
        else if (target.buffer != 0 && m_CurrentParameters != nullptr &&
                 size_t(i) < m_CurrentParameters->GetUAVParams().size())
            BindBufferTargetGLES(target.buffer, m_CurrentParameters->GetUAVParams()[size_t(i)].index, -1, false, true);
    }
}

// Brings GL up to date before a draw, in a fixed order: framebuffer, program, matrices, stereo,
// random-write targets, pending barriers. The matrices need the program in use, since glUniform
// calls act on the current program. A batch calls this once for all its items.
void GfxDeviceGLES::BeforeDrawCall()
{
    GetCurrentFrameBuffer().PrepareForDraw();
    if (m_WorldViewStale)
        GetWorldViewMatrix();
    if (m_CurrentProgram != nullptr)
    {
        // The GL name is read before ApplyProgram, as that call may switch to another variant.
        // Comparing the names afterwards reveals the switch.
        const uint32_t program = m_CurrentProgram->GetGLProgram();
        m_CurrentProgram->ApplyProgram(m_ValueStamp, m_CurrentParameters, m_VariantKey);
        // Another variant or a rebind: its uniforms hold nothing of ours yet.
        if (m_CurrentProgram->GetGLProgram() != program)
        {
            m_WorldChanged = true;
            m_TransformDirtyBits |= 3;
        }
        // The dirty flag in the shared state asks for the same full upload. It is cleared here, so
        // one request leads to one upload.
        if (m_State.builtinMatricesDirty)
        {
            m_WorldChanged = true;
            m_TransformDirtyBits |= 3;
            m_State.builtinMatricesDirty = false;
        }
        if (m_WorldChanged)
        {
            UploadBuiltinMatrix(kSlotWorld, m_WorldMatrix);
            // The inverse is computed only for a program that reads it. InvertAffine relies on the
            // world matrix being affine, with no projective part.
            if (m_BuiltinSlots[kSlotInverseWorld] != nullptr)
            {
                Matrix4x4f inverse;
                Matrix4x4f::InvertAffine(m_WorldMatrix, inverse);
                UploadBuiltinMatrix(kSlotInverseWorld, inverse);
            }
        }
        if (m_TransformDirtyBits != 0)
        {
            const BuiltinShaderParamValues& values = GetBuiltinParamValues();
            if (m_TransformDirtyBits & 1)
            {
                UploadBuiltinMatrix(kSlotView, values.GetMatrixParam(kShaderMatView));
                UploadBuiltinMatrix(kSlotInverseView, values.GetMatrixParam(kShaderMatInvView));
            }
            if (m_TransformDirtyBits & 2)
                UploadBuiltinMatrix(kSlotProjection, values.GetMatrixParam(kShaderMatProj));
            // View-projection depends on both matrices, so it is sent whenever either bit is set.
            UploadBuiltinMatrix(kSlotViewProjection, values.GetMatrixParam(kShaderMatViewProj));
            m_TransformDirtyBits = 0;
        }
        // The flags are cleared only when a program was current. A change made without one stays
        // marked and reaches the next program's first draw.
        m_WorldChanged = false;
    }
    m_Stereo.BeforeDrawCall();
    if (GetGraphicsCaps().maxRandomWriteTargets > 0)
        BindRandomWriteTargets();
    // Comes last so that it sees the state left by the steps above. The indirect draws set
    // m_Writes.allowed before calling this method for the same reason.
    m_Writes.FlushPending(m_Api);
}

void GfxDeviceGLES::RecordConstantBufferUse()
{
    m_State.constantBuffers.RecordFrameUse();
}

void GfxDeviceGLES::SetInstanceVertexStreams(uint32_t streamMask)
{
    // Without support for instanced streams the mask is forced to 0, so each stream advances per
    // vertex.
    m_State.instanceStreams = GetGraphicsCaps().hasInstancedVertexStreams ? streamMask : 0u;
    // This value matches no ordinary base vertex. It makes the next comparison in
    // DrawBufferRangesGLES fail, and the attributes are set up again with the new mask.
    m_State.attributesFirstVertex = 0xFFFFFFFFu;
}

// Draws a list of ranges from one set of buffers through the stereo support. Without a vertex
// declaration nothing is drawn and no state changes.
void GfxDeviceGLES::DrawBuffers(GfxBuffer* indexBuffer, uint32_t indexStride, GfxBuffer* const* vertexBuffers,
                                const uint32_t* vertexStrides, int streamCount, const DrawBuffersRange* ranges,
                                int rangeCount, VertexDeclaration* vertexDecl)
{
    if (vertexDecl == nullptr)
        return;
    uint32_t maxVertex = 0;
    for (int i = 0; i < rangeCount; ++i)
        maxVertex = std::max(maxVertex, ranges[i].vertexCount);
    // Every draw sets its streams up afresh (the buffers may differ from the last draw's).
    m_State.attributesFirstVertex = 0xFFFFFFFFu;
    // With base-vertex draws, one setup at vertex 0 serves all the ranges. Otherwise it is left to
    // DrawBufferRangesGLES, which moves the attributes to each range's base vertex.
    if (GetGraphicsCapsGLES().hasDrawBaseVertex)
        SetupVertexAttributes(vertexDecl, vertexBuffers, vertexStrides, streamCount, 0);
    BeforeDrawCall();
    // A stride of 0 means the caller leaves the choice to the index buffer, whose own format is
    // then used.
    if (indexBuffer != nullptr && indexStride == 0)
        indexStride = uint32_t(AsBufferGLES(indexBuffer)->GetIndexFormat());
    StereoDrawArgs args;
    args.indexBuffer = indexBuffer;
    args.indexStride = indexStride;
    args.vertexBuffers = vertexBuffers;
    args.vertexStrides = vertexStrides;
    args.streamCount = streamCount;
    args.ranges = ranges;
    args.rangeCount = rangeCount;
    args.vertexDecl = vertexDecl;
    m_Stereo.Draw(args);
    // Uses are recorded after the draw for each buffer it read; null streams are skipped.
    if (indexBuffer != nullptr)
        AsBufferGLES(indexBuffer)->RecordFrameUse();
    for (int s = 0; s < streamCount; ++s)
        if (vertexBuffers[s] != nullptr)
            AsBufferGLES(vertexBuffers[s])->RecordFrameUse();
    RecordConstantBufferUse();
    BeforeStereoDraw(nullptr);
}

// ---------------------------------------------------------------------------------
// Batches

namespace
{
    // GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT | GL_MAP_UNSYNCHRONIZED_BIT: the pool
    // buffer is the batch's alone, whatever the GPU still reads of its earlier contents.
    const uint32_t kBatchMapAccess = 0x2A;

    // Rounds up to a multiple of the alignment: with 256, offset 0 stays 0, 100 becomes 256 and
    // 256 stays 256. The division also works for alignments that are not powers of two; 0 and 1
    // leave the offset unchanged.
    uint64_t AlignBatchOffset(uint64_t offset, uint64_t alignment)
    {
        return alignment > 1 ? (offset + alignment - 1) / alignment * alignment : offset;
    }

    // A packed binding holds its index in four bits, so the result lies between 0 and 15.
    uint32_t BatchBindingIndex(uint32_t binding)
    {
        return (binding >> kBatchBindVertexIndexShift) & 15u;
    }

    // Only the vertex-stage bit counts: without it DrawBatchItemGLES does not bind the block, and
    // its index must not be used.
    bool BatchBinds(uint32_t binding)
    {
        return (binding & kBatchBindVertexStage) != 0;
    }

    // Copies `size` bytes to `offset` of a mapped pool buffer, or uploads them where the
    // mapping failed.
    void WriteBatchBytes(DataBufferGLES& buffer, uint8_t* mapped, uint64_t offset, const void* data, uint64_t size)
    {
        if (mapped != nullptr)
            std::memcpy(mapped + offset, data, size_t(size));
        else
            buffer.Upload(offset, size, data);
    }
} // namespace

// Working state of one DrawBuffersBatch call. The two write methods fill in the pool buffers and
// chunks; DrawBatchItemGLES then reads them and moves the cursors. The pool buffers are borrowed
// and go back to the pool once the items are drawn.
struct GfxDeviceGLES::BatchBuffersGLES
{
    // One instanced draw's share of the data: offset and bytes give the range to bind, and
    // elements becomes the draw's instance count.
    struct Chunk
    {
        uint64_t offset;
        uint32_t elements;
        uint32_t bytes;
    };
    // Null until the constants are written, which is also how DrawBatchItemGLES tells that there
    // is no block to bind.
    DataBufferGLES* constants = nullptr;
    uint64_t constantStride = 0;
    uint32_t window = 0;
    DataBufferGLES* instances = nullptr;
    // Per item, its instance chunks in the second pool buffer.
    std::vector<std::vector<Chunk>> chunks;
    // Cursors through the batch's arrays, advanced item by item.
    const DrawBuffersRange* ranges = nullptr;
    // One array serves all items. For each item it holds the fragment textures first, then the own
    // buffer's vertex textures, then its fragment textures. The cursor must pass an item's entries
    // even if the item draws nothing.
    const TextureBinding* textures = nullptr;
    const GfxBatchProgramSet* set = nullptr;
    int nextSet = 0;
};

// Every item's block of S bytes, C apart (S rounded up to the uniform-buffer offset
// alignment), in one pool buffer. A window the programs declare larger than S is what each
// draw gets bound, so that the last block's window lies inside the buffer too.
void GfxDeviceGLES::WriteBatchConstantsGLES(const GfxDrawBuffersBatch& batch, BatchBuffersGLES& buffers)
{
    const uint32_t size = batch.constantSize;
    if (size == 0 || batch.constants == nullptr || !GetGraphicsCapsGLES().hasUniformBuffers)
        return;
    const uint64_t alignment = uint64_t(std::max(GetGraphicsCapsGLES().uniformBufferOffsetAlignment, 1));
    buffers.constantStride = AlignBatchOffset(size, alignment);
    buffers.window = std::max(size, batch.windowSize);
    const uint64_t count = uint64_t(batch.itemCount);
    // Needs at least one item, or count - 1 would wrap; DrawBuffersBatch makes sure of that. With
    // S = 256, C = 256, a window of 1024 and 3 items, the total is 1024 + 2 * 256 = 1536, and the
    // last window runs from 512 to exactly 1536.
    const uint64_t total = buffers.window + buffers.constantStride * (count - 1);
    DataBufferGLES* buffer = DataBufferPoolGLES::Get().Acquire(total, kDataBufferConstantDynamic);
    uint8_t* mapped = static_cast<uint8_t*>(buffer->Map(0, total, kBatchMapAccess));
    // With no padding between blocks the source and the buffer have the same layout, so one copy
    // covers all items. Otherwise each block is copied to its own aligned offset.
    if (buffers.constantStride == size)
        WriteBatchBytes(*buffer, mapped, 0, batch.constants, count * size);
    else
        for (uint64_t i = 0; i < count; ++i)
            WriteBatchBytes(*buffer, mapped, i * buffers.constantStride, batch.constants + i * size, size);
    // GL does not allow ordinary draws to read a buffer while it is mapped, so the mapping ends
    // before the first draw.
    if (mapped != nullptr)
        buffer->Unmap();
    buffers.constants = buffer;
}

// Each item's instance array split into chunks of at most one uniform block's elements
// (and the GPU's instance limit), every chunk at an aligned offset of a second pool buffer.
void GfxDeviceGLES::WriteBatchInstancesGLES(const GfxDrawBuffersBatch& batch, BatchBuffersGLES& buffers)
{
    const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    if (!BatchBinds(batch.instanceBinding) || batch.instanceData == nullptr || !caps.hasUniformBuffers)
        return;
    const uint64_t alignment = uint64_t(std::max(caps.uniformBufferOffsetAlignment, 1));
    buffers.chunks.resize(size_t(batch.itemCount));
    uint64_t total = 0;
    for (int i = 0; i < batch.itemCount; ++i)
    {
        const GfxBatchInstanceData* data = batch.instanceData[i];
        if (data == nullptr || data->stride == 0 || data->elementCount == 0 || data->data == nullptr)
            continue;
        // With a 16384-byte block, a stride of 64 and a limit of 128, the block would hold 256
        // elements but the limit cuts that to 128. An item of 300 elements becomes chunks of 128,
        // 128 and 44, at offsets 0, 8192 and 16384.
        uint32_t perChunk = uint32_t(std::max(caps.maxUniformBlockSize, 0)) / data->stride;
        if (caps.instancingBatchLimit > 0)
            perChunk = std::min(perChunk, uint32_t(caps.instancingBatchLimit));
        // A stride larger than the block gives 0 elements, and the loop below would then never
        // advance. One element per chunk is the least it can work with.
        perChunk = std::max(perChunk, 1u);
        for (uint32_t done = 0; done < data->elementCount;)
        {
            const uint32_t n = std::min(perChunk, data->elementCount - done);
            // Only a chunk's start is aligned. The total ends right after the last chunk's bytes,
            // with no padding behind them.
            total = AlignBatchOffset(total, alignment);
            buffers.chunks[size_t(i)].push_back({total, n, n * data->stride});
            total += uint64_t(n) * data->stride;
            done += n;
        }
    }
    if (total == 0)
        return;
    DataBufferGLES* buffer = DataBufferPoolGLES::Get().Acquire(total, kDataBufferConstantDynamic);
    uint8_t* mapped = static_cast<uint8_t*>(buffer->Map(0, total, kBatchMapAccess));
    for (int i = 0; i < batch.itemCount; ++i)
    {
        // Counts elements in the source array, which is tightly packed, while the chunks in the
        // buffer may have gaps. The two positions therefore have to be tracked apart.
        uint64_t element = 0;
        for (const BatchBuffersGLES::Chunk& chunk : buffers.chunks[size_t(i)])
        {
            // This pointer is not checked again: an item with null data has no chunks, so the loop
            // body does not run for it.
            const GfxBatchInstanceData* data = batch.instanceData[i];
            WriteBatchBytes(*buffer, mapped, chunk.offset, data->data + element * data->stride, chunk.bytes);
            element += chunk.elements;
        }
    }
    if (mapped != nullptr)
        buffer->Unmap();
    buffers.instances = buffer;
}

// Draws one item and moves the cursors past its entries. Items must come in order from 0, because
// ranges, textures and program sets are found by what the earlier items used up.
void GfxDeviceGLES::DrawBatchItemGLES(const GfxDrawBuffersBatch& batch, int index, BatchBuffersGLES& buffers)
{
    const GfxBatchItem& item = batch.items[index];
    // The item's ranges are taken and the cursor moved before the early return further down, so an
    // item that is passed over does not shift the ranges of those after it.
    const DrawBuffersRange* ranges = buffers.ranges;
    if (buffers.ranges != nullptr)
        buffers.ranges += item.rangeCount;
    const bool flip = (item.flags & kBatchItemFrontFaceFlip) != 0;
    // Front-face state carries over from item to item, so it is changed only where an item differs
    // from the current state.
    if (flip != m_State.frontFaceFlipped)
        SetFrontFaceFlip(flip);
    if (item.fragmentTextureCount > 0 && buffers.textures != nullptr)
    {
        SetTextures(kShaderFragment, item.fragmentTextureCount, buffers.textures);
        buffers.textures += item.fragmentTextureCount;
    }
    if ((item.flags & kBatchItemNextProgramSet) != 0 && batch.programSets != nullptr)
    {
        // A set stays in force until an item asks for the next one. If the first item does not
        // carry the flag, there is no set yet and that item is not drawn.
        buffers.set = &batch.programSets[buffers.nextSet++];
        // Other streams: the attributes follow them at the set's first draw.
        m_State.attributesFirstVertex = 0xFFFFFFFFu;
    }
    const GfxBatchProgramSet* set = buffers.set;
    if (set != nullptr && set->vertexDeclaration != nullptr && GetGraphicsCapsGLES().hasDrawBaseVertex)
        SetupVertexAttributes(set->vertexDeclaration, set->vertexBuffers, nullptr, set->streamCount, 0);
    // Each item sees its own block through the bound range: with a stride of 256, item 3 starts at
    // byte 768. The size bound is the window, which can be larger than the item's own data.
    if (buffers.constants != nullptr && BatchBinds(batch.constantsBinding))
        m_Api.BindUniformBufferRange(BatchBindingIndex(batch.constantsBinding), buffers.constants->GetName(),
                                     intptr_t(uint64_t(index) * buffers.constantStride), intptr_t(buffers.window));
    if ((item.flags & kBatchItemHasOwnBuffer) != 0)
    {
        if (BatchBinds(batch.bufferBinding) && item.buffer != nullptr)
        {
            m_Api.BindUniformBuffer(BatchBindingIndex(batch.bufferBinding), AsBufferGLES(item.buffer)->GetNativeName());
            AsBufferGLES(item.buffer)->RecordFrameUse();
        }
        // The cursor moves by both counts whether or not textures were set. An item without the
        // own-buffer flag does not get here, so the array must hold no entries for such a buffer.
        if (buffers.textures != nullptr)
        {
            if (item.bufferVertexTextureCount > 0)
                SetTextures(kShaderVertex, item.bufferVertexTextureCount, buffers.textures);
            buffers.textures += item.bufferVertexTextureCount;
            if (item.bufferFragmentTextureCount > 0)
                SetTextures(kShaderFragment, item.bufferFragmentTextureCount, buffers.textures);
            buffers.textures += item.bufferFragmentTextureCount;
        }
    }
    // An item without a program set or ranges is passed over; the rest still draw.
    if (set == nullptr || set->vertexDeclaration == nullptr || ranges == nullptr || item.rangeCount == 0)
        return;
    StereoDrawArgs args;
    args.indexBuffer = set->indexBuffer;
    // The stride comes from the index buffer itself, and is 0 for a set that draws without
    // indices.
    args.indexStride = set->indexBuffer != nullptr ? uint32_t(AsBufferGLES(set->indexBuffer)->GetIndexFormat()) : 0;
    args.vertexBuffers = set->vertexBuffers;
    args.streamCount = set->streamCount;
    args.vertexDecl = set->vertexDeclaration;
    const bool chunked = buffers.instances != nullptr && !buffers.chunks[size_t(index)].empty();
    if (chunked)
        for (const BatchBuffersGLES::Chunk& chunk : buffers.chunks[size_t(index)])
        {
            // gl_InstanceID restarts at 0 with each draw, so each chunk is bound at its own offset
            // and the shader indexes it from the start.
            m_Api.BindUniformBufferRange(BatchBindingIndex(batch.instanceBinding), buffers.instances->GetName(),
                                         intptr_t(chunk.offset), intptr_t(chunk.bytes));
            // A chunked item draws its first range once per chunk, with the chunk's element count
            // in place of the range's own. The copy lives for one pass of the loop, so the stereo
            // draw must be done with it when it returns.
            DrawBuffersRange range = ranges[0];
            range.instanceCount = chunk.elements;
            args.ranges = &range;
            args.rangeCount = 1;
            m_Stereo.Draw(args);
        }
    else
    {
        args.ranges = ranges;
        args.rangeCount = item.rangeCount;
        m_Stereo.Draw(args);
    }
    if (set->indexBuffer != nullptr)
        AsBufferGLES(set->indexBuffer)->RecordFrameUse();
    for (int s = 0; s < set->streamCount && s < kBatchMaxVertexStreams; ++s)
        if (set->vertexBuffers[s] != nullptr)
            AsBufferGLES(set->vertexBuffers[s])->RecordFrameUse();
    RecordConstantBufferUse();
}

// The items share the current program; each reads its constant block (and its instance
// chunks) at its own offset of the batch's pool buffers.
void GfxDeviceGLES::DrawBuffersBatch(const GfxDrawBuffersBatch& batch)
{
    // The batch is released on this path too, so callers need not release it themselves whatever
    // it contains.
    if (batch.itemCount <= 0 || batch.items == nullptr)
    {
        ReleaseDrawBuffersBatch(batch);
        return;
    }
    BatchBuffersGLES buffers;
    // Both pool buffers are filled and unmapped before BeforeDrawCall and the first item, as the
    // items only bind ranges of them.
    WriteBatchConstantsGLES(batch, buffers);
    WriteBatchInstancesGLES(batch, buffers);
    BeforeDrawCall();
    buffers.ranges = batch.ranges;
    buffers.textures = batch.textures;
    for (int i = 0; i < batch.itemCount; ++i)
        DrawBatchItemGLES(batch, i, buffers);
    BeforeStereoDraw(nullptr);
    for (DataBufferGLES* buffer : {buffers.constants, buffers.instances})
        if (buffer != nullptr)
        {
            // The last use is marked while the batch still holds the buffer; after Release the
            // pool may hand it out again.
            buffer->SetLastUse();
            DataBufferPoolGLES::Get().Release(buffer);
        }
    ReleaseDrawBuffersBatch(batch);
}

// Issues the GL draws for a list of ranges, indexed or not. Without base-vertex draws it shifts
// the vertex attributes instead of the indices.
void GfxDeviceGLES::DrawBufferRangesGLES(GfxBuffer* indexBuffer, int indexFormat, GfxBuffer* const* vertexBuffers,
                                         const uint32_t* strides, int streamCount, const DrawBuffersRange* ranges,
                                         int rangeCount, VertexDeclaration* vertexDecl, uint32_t maxVertex,
                                         bool stereoInstancing)
{
    const bool baseVertexDraws = GetGraphicsCapsGLES().hasDrawBaseVertex;
    for (int r = 0; r < rangeCount; ++r)
    {
        const DrawBuffersRange& range = ranges[r];
        uint32_t instances = range.instanceCount;
        if (stereoInstancing)
            instances = instances == 0 ? 2 : instances * 2;
        int baseVertex = range.baseVertex;
        if (!baseVertexDraws)
        {
            // Attributes are set again only when the start changes. After a reset, ranges with
            // base vertices 0, 0 and 400 lead to a setup for the first and the third.
            if (uint32_t(range.baseVertex) != m_State.attributesFirstVertex && vertexDecl != nullptr)
                SetupVertexAttributes(vertexDecl, vertexBuffers, strides, streamCount, uint32_t(range.baseVertex));
            // The attribute pointers already include the base vertex, so passing it to the draw as
            // well would apply it twice.
            baseVertex = 0;
        }
        WarnGeometryTopologyMismatch(m_CurrentProgram, range.topology);
        uint32_t count;
        if (indexBuffer != nullptr)
        {
            m_Api.BindElementArrayBuffer(AsBufferGLES(indexBuffer)->GetNativeName());
            m_Api.DrawElements(range.topology, range.firstIndexByte, int(range.indexCount), baseVertex, int(instances),
                               indexFormat);
            count = range.indexCount;
        }
        else
        {
            m_Api.DrawArrays(range.topology, int(range.firstVertex), int(range.vertexCount), int(instances));
            count = range.vertexCount;
        }
        // The statistics take the range's own instance count, not the one doubled for stereo. The
        // last argument is true for the first range alone, so it marks one per call.
        AddDrawCallStats(range.topology, count, range.vertexCount, range.instanceCount, r == 0);
    }
}

void GfxDeviceGLES::DrawBuffersIndirect(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers,
                                        const uint32_t* vertexStrides, int streamCount, int topology,
                                        GfxBuffer* argsBuffer, uint32_t argsOffset, VertexDeclaration* vertexDecl)
{
    if (vertexDecl == nullptr)
        return;
    // An unregistered argument buffer ends the call before any state is touched.
    BufferGLES* args = FindRegisteredDrawArgs(argsBuffer);
    if (args == nullptr)
        return;
    // Has to be set before BeforeDrawCall, which ends by flushing the pending writes through the
    // same object.
    m_Writes.allowed = 0x3C6F;
    m_State.attributesFirstVertex = 0xFFFFFFFFu;
    // Attributes start at vertex 0, because the draw's first or base vertex sits in the argument
    // buffer and is not read here.
    SetupVertexAttributes(vertexDecl, vertexBuffers, vertexStrides, streamCount, 0);
    BeforeDrawCall();
    WarnGeometryTopologyMismatch(m_CurrentProgram, topology);
    if (indexBuffer != nullptr)
    {
        BufferGLES* indices = AsBufferGLES(indexBuffer);
        m_Api.BindElementArrayBuffer(indices->GetNativeName());
        m_Api.DrawElementsIndirect(topology, args->GetNativeName(), argsOffset, indices->GetIndexFormat());
        indices->RecordFrameUse();
    }
    else
        m_Api.DrawArraysIndirect(topology, args->GetNativeName(), argsOffset);
    for (int s = 0; s < streamCount; ++s)
        if (vertexBuffers[s] != nullptr)
            AsBufferGLES(vertexBuffers[s])->RecordFrameUse();
    RecordConstantBufferUse();
    BeforeStereoDraw(nullptr);
}

// Handed to the single-pass stereo support (the draws call it after each stereo draw).
void GfxDeviceGLES::BeforeStereoDraw(const GfxStereoDrawRecord*)
{
    // The record argument is not used; callers in this file pass null.
    m_Stereo.BeforeStereoDraw();
}

// Draws without vertex buffers: no attributes are set up here, and the vertex shader is expected
// to work from the vertex and instance numbers.
void GfxDeviceGLES::DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount)
{
    BeforeDrawCall();
    m_Api.DrawArrays(topology, 0, vertexCount, instanceCount);
    BeforeStereoDraw(nullptr);
}

void GfxDeviceGLES::DrawNullGeometryIndirect(GfxPrimitiveType topology, GfxBuffer* argsBuffer, uint32_t offset)
{
    BufferGLES* args = FindRegisteredDrawArgs(argsBuffer);
    if (args == nullptr)
        return;
    // As in DrawBuffersIndirect, this comes before BeforeDrawCall so that its flush sees the
    // value.
    m_Writes.allowed = 0x3C6F;
    BeforeDrawCall();
    m_Api.DrawArraysIndirect(topology, args->GetNativeName(), offset);
    BeforeStereoDraw(nullptr);
}

void GfxDeviceGLES::DrawIndexedNullGeometry(GfxPrimitiveType topology, GfxBuffer* indexBuffer, int indexCount,
                                            int instanceCount, int baseVertex)
{
    // The last argument is the first index (the interface's name is the device layer's).
    if (indexBuffer == nullptr)
        return;
    BeforeDrawCall();
    BufferGLES* indices = AsBufferGLES(indexBuffer);
    m_Api.BindElementArrayBuffer(indices->GetNativeName());
    const int format = indices->GetIndexFormat();
    // The first index is turned into a byte offset: index 6 is byte 12 with 16-bit indices and
    // byte 24 with 32-bit ones. The base vertex handed to GL is 0.
    m_Api.DrawElements(topology, uintptr_t(baseVertex) * uintptr_t(format == 4 ? 4 : 2), indexCount, 0, instanceCount,
                       format);
    BeforeStereoDraw(nullptr);
}

void GfxDeviceGLES::DrawIndexedNullGeometryIndirect(GfxPrimitiveType topology, GfxBuffer* indexBuffer,
                                                    GfxBuffer* argsBuffer, uint32_t offset)
{
    BufferGLES* args = FindRegisteredDrawArgs(argsBuffer);
    // Both buffers are required. The check comes before m_Writes or any other state is changed, so
    // a refused draw leaves no trace.
    if (args == nullptr || indexBuffer == nullptr)
        return;
    m_Writes.allowed = 0x3C6F;
    BeforeDrawCall();
    BufferGLES* indices = AsBufferGLES(indexBuffer);
    m_Api.BindElementArrayBuffer(indices->GetNativeName());
    m_Api.DrawElementsIndirect(topology, args->GetNativeName(), offset, indices->GetIndexFormat());
    BeforeStereoDraw(nullptr);
}
