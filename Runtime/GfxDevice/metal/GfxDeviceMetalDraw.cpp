// Draws of the Metal device: BeforeDrawCall, PrepareDraw and DrawRanges, the draw
// operations built on them, and the stereo draw of ISinglePassStereoImpl.
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"

#include "Runtime/GfxDevice/GfxDrawBuffersBatch.h"
#include "Runtime/GfxDevice/GpuProgramParamRecord.h"
#include "Runtime/GfxDevice/metal/BufferMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/GraphicsCapsMetal.h"
#include "Runtime/GfxDevice/metal/HeapAllocatorMetal.h"
#include "Runtime/GfxDevice/metal/MetalGlobals.h"
#include "Runtime/GfxDevice/metal/MetalPlatform.h"
#include "Runtime/GfxDevice/metal/RenderSurfaceMetal.h"
#include "Runtime/GfxDevice/metal/TexturesMetal.h"

#include "platform/metal/Device.h"
#include "platform/metal/Encoders.h"
#include "platform/metal/PixelFormats.h"
#include "platform/metal/Resource.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
    // A topology without a case of its own is drawn as a triangle list, so a new topology constant
    // needs a case here before it can be used for anything else.
    mtl::PrimitiveType MetalPrimitiveFor(int topology)
    {
        switch (topology)
        {
        case kPrimitiveTriangleStrip:
            return mtl::PrimitiveTypeTriangleStrip;
        case kPrimitiveLines:
            return mtl::PrimitiveTypeLine;
        case kPrimitiveLineStrip:
            return mtl::PrimitiveTypeLineStrip;
        case kPrimitivePoints:
            return mtl::PrimitiveTypePoint;
        default: // triangles, and quads whose index data already holds two triangles each
            return mtl::PrimitiveTypeTriangle;
        }
    }

    // The format is the size of one index in bytes. Whatever is not 4 counts as 16-bit, including
    // the 0 that draws without an index buffer pass along.
    mtl::IndexType MetalIndexTypeFor(uint32_t indexFormat)
    {
        return indexFormat == 4 ? mtl::IndexTypeUInt32 : mtl::IndexTypeUInt16;
    }

    // An unchecked downcast that leaves null as null; the loops over vertex streams rely on this
    // to pass over empty slots.
    BufferMetal* AsMetalBuffer(GfxBuffer* buffer)
    {
        return static_cast<BufferMetal*>(buffer);
    }

    // Where a draw reads a buffer: its storage offset plus its header (and `extra`); the
    // region is stamped so it is not reused while this frame may read it.
    uint64_t StampedOffset(BufferMetal* buffer, uint64_t extra)
    {
        buffer->StampFrame();
        // With the storage at 4096, a header of 16 bytes and an `extra` of 128, the draw reads
        // from byte 4240 of the Metal buffer.
        return buffer->GetStorageOffset() + buffer->GetHeaderSize() + extra;
    }

    // The index format of a buffer: 4-byte indices when its stride says so.
    uint32_t IndexFormatOf(const GfxBuffer* buffer)
    {
        // A null buffer gives 2, which has no effect because draws without an index buffer do not
        // use the format to fetch anything.
        return buffer != nullptr && buffer->GetStride() == 4 ? 4u : 2u;
    }

    uint64_t RoundUp64(uint64_t value)
    {
        // Adding 63 and clearing the low six bits turns 100 into 128, while 0 and 64 stay as they
        // are. An empty block therefore takes no room.
        return (value + 63u) & ~uint64_t(63u);
    }

    // Binds a window of `slice` as constant group `group` at the stages `binding` names.
    void BindBatchWindow(MetalBufferBindings& bindings, uint32_t binding, uint32_t group, uint32_t size,
                         const MetalBufferSlice& slice, uint32_t offset)
    {
        // One word carries a flag for each stage and a four-bit slot for each, so slots run from 0
        // to 15 and the two stages may use different ones. With neither flag set nothing is bound.
        if ((binding & kBatchBindVertexStage) != 0)
            bindings.BindExternalConstantBuffer(kMetalStageVertex, int((binding >> kBatchBindVertexIndexShift) & 15u),
                                                group, size, slice, offset);
        if ((binding & kBatchBindFragmentStage) != 0)
            bindings.BindExternalConstantBuffer(
                kMetalStageFragment, int((binding >> kBatchBindFragmentIndexShift) & 15u), group, size, slice, offset);
    }

    bool BindsAnyStage(uint32_t binding)
    {
        return (binding & (kBatchBindVertexStage | kBatchBindFragmentStage)) != 0;
    }

    // A row tells, for each of the five stages, which constant buffer holds the matrix and at what
    // location. The same 64 bytes, sixteen floats, are copied to each stage that has it.
    void WriteMatrixToStages(MetalCommandContext& context, int row, const Matrix4x4f& matrix)
    {
        const MetalCommandContext::ConstantBufferRow& r = context.programConstantBufferRows[row];
        for (int stage = 0; stage < 5; ++stage)
        {
            // All three tests must pass before the entry is dereferenced. A stage mask of 3, for
            // example, lets stages 0 and 1 go on to the index and entry tests and drops stages 2
            // to 4.
            if ((r.stageMask & (1u << stage)) == 0 || r.indices[stage] < 0 || r.entries[stage] == nullptr)
                continue;
            context.bufferBindings.WriteConstants(r.indices[stage], uint32_t(r.entries[stage]->location),
                                                  matrix.GetPtr(), 64);
        }
    }
} // namespace

// Brings constants, write targets, buffers and textures up to date for the next draw. The encoder
// must exist first, and whatever sets bindings comes before the flush and the texture step that
// hand them to the encoder. Without an encoder it returns early and leaves the transform dirty
// bits set for a later draw.
void GfxDeviceMetalBase::BeforeDrawCall()
{
    const Matrix4x4f& worldView = GetWorldViewMatrix(); // refreshes a stale world-view matrix
    (void)worldView;
    EnsureRenderEncoder();
    if (m_Context.renderEncoder == nullptr)
        return;
    // The world matrix is written at each call without a dirty test, unlike the view and
    // projection matrices below.
    WriteMatrixToStages(m_Context, kShaderInstanceMatM, m_WorldMatrix);
    // The inverse is worked out only when a stage reads it. InvertAffine relies on the matrix
    // being affine, so a projective world matrix must not end up here.
    if (m_Context.programConstantBufferRows[kShaderInstanceMatInvM].stageMask != 0)
    {
        Matrix4x4f inverse;
        Matrix4x4f::InvertAffine(m_WorldMatrix, inverse);
        WriteMatrixToStages(m_Context, kShaderInstanceMatInvM, inverse);
    }
    // Bit 0 stands for the view and bit 1 for the projection. With a value of 2, the projection
    // and view-projection are written and the view and its inverse are left alone.
    const uint32_t dirty = GetTransformDirtyBits();
    if (dirty != 0)
    {
        const BuiltinShaderParamValues& values = GetBuiltinParamValues();
        if (dirty & 1)
        {
            WriteMatrixToStages(m_Context, kShaderInstanceMatV, values.GetMatrixParam(kShaderMatView));
            WriteMatrixToStages(m_Context, kShaderInstanceMatInvV, values.GetMatrixParam(kShaderMatInvView));
        }
        if (dirty & 2)
            WriteMatrixToStages(m_Context, kShaderInstanceMatP, values.GetMatrixParam(kShaderMatProj));
        // The combined matrix depends on both parts, so a change of either one rewrites it.
        WriteMatrixToStages(m_Context, kShaderInstanceMatVP, values.GetMatrixParam(kShaderMatViewProj));
        ClearTransformDirtyBits();
    }
    m_Stereo.BeforeDrawCall();
    // Must run before the last two steps: it sets buffers that FlushBindings sends and textures
    // that ApplyRenderBindings sends.
    BindRandomWriteTargetsForDraw();
    m_Context.bufferBindings.FlushBindings(kMetalStageVertex, kMetalStageFragment);
    m_Textures->ApplyRenderBindings(m_Context.renderEncoder.get(), false);
}

// Puts the random write targets into the fragment stage's bindings, at slots equal to their index.
// `randomWriteTargetMax` is the highest index in use, not a count, so the loop includes it; a
// negative value binds nothing, and no more than eight slots are looked at.
void GfxDeviceMetalBase::BindRandomWriteTargetsForDraw()
{
    for (int i = 0; i <= m_Context.randomWriteTargetMax && i < 8; ++i)
    {
        // A texture takes precedence: when a slot has one, its buffer entry is not looked at.
        if (m_Context.randomWriteTextures[i] != 0)
        {
            TextureBinding binding;
            binding.textureUnit = i;
            binding.samplerUnit = -1;
            binding.texture.m_ID = uint32_t(m_Context.randomWriteTextures[i]);
            SetTextures(kShaderFragment, 1, &binding);
            continue;
        }
        GfxBuffer* handle = m_Context.randomWriteBuffers[i];
        if (handle == nullptr)
            continue;
        // The handle counts only if looking up its ID gives back the very same object. An ID that
        // is unknown, or that now belongs to another buffer, leaves the slot unbound.
        BufferMetal* buffer = FindComputeBuffer(handle->GetDesc().bufferID);
        if (buffer == nullptr || buffer != handle)
            continue;
        buffer->StampFrame();
        // Bound from the start of the storage, header included, whereas StampedOffset steps past
        // the header for vertex and index data.
        m_Context.bufferBindings.SetBuffer(kMetalStageFragment, i, buffer->GetMetalBuffer(), buffer->GetStorageOffset(),
                                           false);
        mtl::CommandBuffer* current = m_Context.GetCommandBuffer(false);
        // The shader may write the buffer, so the write is recorded against the current command
        // buffer, and a counter is recorded separately.
        buffer->RecordGpuWrite(current);
        if (buffer->HasCounter())
            buffer->RecordGpuCounterWrite(current);
    }
}

// Builds the pipeline key from the current state, finds the pipeline and sends changed state to
// the encoder. The result has `drawable` set only if both a pipeline and an encoder were found,
// and callers must test it before drawing. With `callBeforeDraw` false the caller has to have run
// BeforeDrawCall already, as DrawBuffersBatch does once for all its items.
MetalPreparedDraw GfxDeviceMetalBase::PrepareDraw(VertexDeclaration* declaration, GfxBuffer* const* vertexBuffers,
                                                  const uint32_t* strides, int streamCount, bool callBeforeDraw)
{
    MetalPreparedDraw prepared;
    const RenderSurfaceBase* depth = m_Context.renderTargetSetup.depth.object;
    const RenderSurfaceMetal* depthMetal = AsMetalSurface(depth);
    const bool hasDepth = depthMetal != nullptr && (depth->flags & 0x40u) == 0 && depthMetal->textures.texture;
    bool hasStencil = false;
    if (hasDepth)
    {
        // Stencil support is read from the depth texture's own pixel format, so it stays false
        // when there is no usable depth surface.
        const mtl::PixelFormatInfo* info = mtl::GetPixelFormatInfo(depthMetal->textures.texture->pixelFormat());
        hasStencil = info != nullptr && info->hasStencil;
    }

    MetalPipeKey& key = prepared.key;
    GpuProgramMetal* vertexProgram = m_Context.programs[kShaderVertex];
    key.vertexProgram = vertexProgram;
    key.fragmentProgram = m_Context.programs[kShaderFragment];
    key.vertexDeclaration = declaration;
    key.blendState = m_Context.blendState;
    // Strides given by the caller win over the buffers' own. Two streams with strides 32 and 12
    // give 32, 12 and then six times 255.
    for (int s = 0; s < 8; ++s)
    {
        // 255 marks a stream the draw does not have, which keeps it apart from the 0 of a stream
        // whose buffer is null. Strides are stored in one byte, so a real one must stay below 255.
        if (s >= streamCount)
            key.strides[s] = 255;
        else if (strides != nullptr)
            key.strides[s] = uint8_t(strides[s]);
        else
            key.strides[s] = vertexBuffers != nullptr && vertexBuffers[s] != nullptr
                                 ? uint8_t(vertexBuffers[s]->GetStride())
                                 : uint8_t(0);
    }
    key.renderPassFormatId = m_Context.renderPassFormatId;
    key.firstVertexBufferIndex = vertexProgram != nullptr ? vertexProgram->GetFirstVertexBufferIndex() : 0;
    key.remapKey = m_Context.remapKey;
    // Bit 0 marks a tessellated program. DrawRanges and DrawNullGeometry test it to choose the
    // patch route over a plain draw.
    key.flags = vertexProgram != nullptr && vertexProgram->GetPatchKernel() != nullptr ? 1 : 0;

    // The lookup comes before BeforeDrawCall, so a draw that has no pipeline writes no constants
    // and opens no encoder.
    mtl::RenderPipelineState* pipeline = vertexProgram != nullptr ? vertexProgram->GetPipelineState(key) : nullptr;
    if (pipeline == nullptr)
        return prepared;
    if (callBeforeDraw)
        BeforeDrawCall();
    // Fetched only now because BeforeDrawCall may just have opened the encoder.
    mtl::RenderCommandEncoder* encoder = m_Context.renderEncoder.get();
    if (encoder == nullptr)
        return prepared;
    // Skips setting the same pipeline again. A new Metal encoder starts without a pipeline, so the
    // remembered pointer must be cleared whenever one is opened.
    if (pipeline != m_Context.currentRenderPipeline)
    {
        encoder->setRenderPipelineState(pipeline);
        m_Context.currentRenderPipeline = pipeline;
    }
    // The Metal state object is chosen by more than the two descriptions: the projection flip and
    // the presence of depth and stencil are in the key too. A change to one of these has to raise
    // the dirty flag to be noticed here.
    if (m_Context.depthStencilStateDirty)
    {
        m_Context.depthStencilStateDirty = false;
        DepthStencilKey dsKey;
        // Clears padding bytes along with the fields, so two equal keys are also equal byte for
        // byte.
        std::memset(static_cast<void*>(&dsKey), 0, sizeof(dsKey));
        dsKey.depth = m_Context.depthState;
        dsKey.stencil = m_Context.stencilState;
        dsKey.invertProjection = GetInvertProjectionMatrix() ? 1 : 0;
        dsKey.hasDepth = hasDepth ? 1 : 0;
        dsKey.hasStencil = hasStencil ? 1 : 0;
        mtl::DepthStencilState* state = GetDepthStencilState(dsKey);
        // The state object is set only when there is a depth surface, but the stencil reference is
        // sent in both cases.
        if (hasDepth)
            encoder->setDepthStencilState(state);
        encoder->setStencilReferenceValue(uint32_t(m_Context.stencilRef));
    }
    // Without a raster state the dirty flag stays raised, and the settings go out with the first
    // draw that has one.
    if (m_Context.rasterState != nullptr && m_Context.rasterStateDirty)
    {
        m_Context.rasterStateDirty = false;
        const GfxRasterState& raster = m_Context.rasterState->sourceState;
        // A forced cull mode of -1 means no override. The clamp keeps the number inside Metal's
        // three cull modes, 0 to 2.
        const int cull = m_ForceCullMode != -1 ? m_ForceCullMode : raster.cullMode;
        encoder->setCullMode(mtl::CullMode(std::clamp(cull, 0, 2)));
        // The three flags are combined by exclusive or: an odd number of them set gives
        // counter-clockwise. Front-face flip and inverted projection together cancel out and leave
        // clockwise, unless the user backface mode is on as well.
        const bool flipped = m_Context.frontFaceFlip != GetInvertProjectionMatrix();
        encoder->setFrontFacingWinding(flipped != m_UserBackfaceMode ? mtl::WindingCounterClockwise
                                                                     : mtl::WindingClockwise);
        // The state's bias and the device-wide one are added and then negated: 1 and 2 reach Metal
        // as -3. The last argument, 0, means the bias is not clamped.
        encoder->setDepthBias(-(raster.depthBias + m_GlobalDepthBias),
                              -(raster.slopeScaledDepthBias + m_GlobalSlopeDepthBias), 0.0f);
        // Needs both the OS version and the device capability. Otherwise the encoder keeps Metal's
        // default, which is to clip.
        if (MetalOSAtLeast(11) && GetGraphicsCapsMetal().depthClipMode)
            encoder->setDepthClipMode(raster.depthClip == 0 ? mtl::DepthClipModeClamp : mtl::DepthClipModeClip);
        encoder->setTriangleFillMode(m_Context.wireframe ? mtl::TriangleFillModeLines : mtl::TriangleFillModeFill);
    }
    prepared.drawable = true;
    return prepared;
}

// Encodes one draw for each range. It expects a `prepared` whose `drawable` is true, and
// `vertexBuffers` must hold `streamCount` entries, though single ones may be null. A tessellated
// program goes to DrawTessellated with the arguments unchanged.
void GfxDeviceMetalBase::DrawRanges(const MetalPreparedDraw& prepared, GfxBuffer* indexBuffer, uint32_t indexFormat,
                                    GfxBuffer* const* vertexBuffers, const uint32_t* strides, int streamCount,
                                    const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                                    uint32_t maxVertexCount, int instanceShift)
{
    if ((prepared.key.flags & 1) != 0)
    {
        DrawTessellated(prepared, indexBuffer, indexFormat, vertexBuffers, strides, streamCount, ranges, rangeCount,
                        declaration, maxVertexCount, instanceShift);
        return;
    }
    mtl::RenderCommandEncoder* encoder = m_Context.renderEncoder.get();
    if (encoder == nullptr)
        return;
    MetalBufferBindings& bindings = m_Context.bufferBindings;
    for (int r = 0; r < rangeCount; ++r)
    {
        const DrawBuffersRange& range = ranges[r];
        // The encoder calls below take no first instance, so the range's value goes out by this
        // call alone. It therefore comes before the flush.
        SetDrawCallInfo(range.firstInstance, range.instanceCount);
        for (int s = 0; s < streamCount; ++s)
        {
            BufferMetal* vb = AsMetalBuffer(vertexBuffers[s]);
            if (vb == nullptr)
                continue;
            const uint32_t stride = strides != nullptr ? strides[s] : vb->GetStride();
            // The base vertex is folded into the stream's offset because the draw calls below take
            // none. With a stride of 32 and a base vertex of 100, the stream starts 3200 bytes
            // further on.
            bindings.SetBuffer(kMetalStageVertex, prepared.key.firstVertexBufferIndex + s, vb->GetMetalBuffer(),
                               StampedOffset(vb, uint64_t(stride) * range.baseVertex), false);
        }
        // Each range may have moved the stream offsets, so the bindings are flushed again inside
        // the loop.
        bindings.FlushBindings(kMetalStageVertex, kMetalStageFragment);
        // An instance count of 0 means one instance. The shift doubles for instanced stereo: 3
        // instances with a shift of 1 become 6, and 0 becomes 2.
        const uint32_t instances = (range.instanceCount == 0 ? 1u : range.instanceCount) << instanceShift;
        const mtl::PrimitiveType type = MetalPrimitiveFor(range.topology);
        if (indexBuffer != nullptr)
        {
            BufferMetal* ib = AsMetalBuffer(indexBuffer);
            // `firstIndexByte` is already in bytes and is added to the offset as it is, without
            // scaling by the index size.
            encoder->drawIndexedPrimitives(type, range.indexCount, MetalIndexTypeFor(indexFormat), ib->GetMetalBuffer(),
                                           StampedOffset(ib, range.firstIndexByte), instances);
            AddDrawCallStats(range.topology, range.indexCount, range.vertexCount, instances, r == 0);
        }
        else
        {
            encoder->drawPrimitives(type, range.firstVertex, range.vertexCount, instances);
            AddDrawCallStats(range.topology, range.vertexCount, range.vertexCount, instances, r == 0);
        }
    }
}

// Packs the arguments and leaves the drawing to the stereo object; DrawStereo, which takes the
// same structure, does the encoding. The structure only borrows the caller's arrays, so they must
// stay valid until Draw returns.
void GfxDeviceMetalBase::DrawBuffers(GfxBuffer* indexBuffer, uint32_t indexStride, GfxBuffer* const* vertexBuffers,
                                     const uint32_t* vertexStrides, int streamCount, const DrawBuffersRange* ranges,
                                     int rangeCount, VertexDeclaration* vertexDecl)
{
    if (vertexDecl == nullptr)
        return;
    StereoDrawArgs args;
    args.indexBuffer = indexBuffer;
    // A stride of 0 asks the buffer itself: 4 when its own stride is 4, otherwise 2.
    args.indexStride = indexStride != 0 ? indexStride : IndexFormatOf(indexBuffer);
    args.vertexBuffers = vertexBuffers;
    args.vertexStrides = vertexStrides;
    args.streamCount = streamCount;
    args.ranges = ranges;
    args.rangeCount = rangeCount;
    args.vertexDecl = vertexDecl;
    m_Stereo.Draw(args);
    // Despite its name this runs after the draw, here and in the other draw operations that call
    // it.
    BeforeStereoDraw(nullptr);
}

// Copies the constants and instance data of all items into scratch memory first, then walks the
// items once, rebinding windows of that memory as it goes. Ranges, textures and program sets lie
// in shared arrays without per-item offsets, so the walk depends on each item moving the cursors
// by exactly its own counts.
void GfxDeviceMetalBase::DrawBuffersBatch(const GfxDrawBuffersBatch& batch)
{
    const int count = batch.itemCount;
    MetalScratchBuffer* scratch = GetGeneralScratch();
    // The batch is released on each way out of this method, the early ones included, so a new
    // return needs the same call.
    if (count <= 0 || batch.items == nullptr || scratch == nullptr)
    {
        ReleaseDrawBuffersBatch(batch);
        return;
    }
    MetalBufferBindings& bindings = m_Context.bufferBindings;

    // Every item's constant block at its own 64-byte aligned place; when the window the
    // programs read would run past the end of the scratch buffer at the last item, the
    // blocks are spaced by the window instead.
    MetalBufferSlice constants;
    uint64_t constantStride = 0;
    if (batch.constantSize > 0 && batch.constants != nullptr)
    {
        // A constant size of 80 gives a stride of 128, so three items take 384 bytes.
        constantStride = RoundUp64(batch.constantSize);
        uint8_t* blocks = nullptr;
        // Allocate takes a 32-bit size. A larger sum leaves `blocks` null, and the whole batch is
        // dropped below.
        if (uint64_t(count) * constantStride <= UINT32_MAX)
            blocks = static_cast<uint8_t*>(scratch->Allocate(uint32_t(count * constantStride), &constants, 64));
        if (blocks != nullptr && constants.buffer &&
            constants.buffer->length() < constants.offset + count * constantStride + batch.windowSize)
        {
            // With four items, a stride of 128 and a window of 256, the test asks for 768 bytes
            // from the block's offset. If the buffer is shorter, the stride becomes 256, and each
            // window then ends inside its own item's space. The larger of the two sizes is taken
            // so that neighbouring blocks cannot overlap.
            constantStride = RoundUp64(std::max(batch.windowSize, batch.constantSize));
            blocks = uint64_t(count) * constantStride <= UINT32_MAX
                         ? static_cast<uint8_t*>(scratch->Allocate(uint32_t(count * constantStride), &constants, 64))
                         : nullptr;
        }
        if (blocks == nullptr)
        {
            // No memory for the constants: nothing of the batch can be drawn right.
            ReleaseDrawBuffersBatch(batch);
            return;
        }
        // The source blocks are packed tightly at `constantSize`, while the copies are spaced by
        // the rounded stride.
        for (int i = 0; i < count; ++i)
            std::memcpy(blocks + i * constantStride, batch.constants + size_t(i) * batch.constantSize,
                        batch.constantSize);
    }

    // Room for every item's instance data, each item's part 64-byte aligned.
    const bool instanced = BindsAnyStage(batch.instanceBinding) && batch.instanceData != nullptr;
    MetalBufferSlice instances;
    uint8_t* instanceBytes = nullptr;
    if (instanced)
    {
        // Items without instance data add nothing. An item of 3 elements with a stride of 48 needs
        // 144 bytes and counts as 192.
        uint64_t total = 0;
        for (int i = 0; i < count; ++i)
            if (const GfxBatchInstanceData* data = batch.instanceData[i])
                total += RoundUp64(uint64_t(data->stride) * data->elementCount);
        // When the sum is 0 or does not fit 32 bits, `instanceBytes` stays null, and the items
        // take the plain route at the end of the loop with their ranges' own instance counts.
        if (total > 0 && total <= UINT32_MAX)
            instanceBytes = static_cast<uint8_t*>(scratch->Allocate(uint32_t(total), &instances, 64));
        // Binds the whole region as group 1 for now; the loop narrows it to the part of each item.
        if (instanceBytes != nullptr)
            BindBatchWindow(bindings, batch.instanceBinding, 1, uint32_t(total), instances, 0);
    }

    SetInvertProjectionMatrix(GetInvertProjectionMatrix());
    // Runs once for the batch, which is why PrepareDraw is told below not to call it again.
    BeforeDrawCall();

    // These cursors, together with `nextSet` and `instanceCursor`, are the only record of where an
    // item's data begins.
    const DrawBuffersRange* ranges = batch.ranges;
    const TextureBinding* textures = batch.textures;
    const GfxBatchProgramSet* set = nullptr;
    int nextSet = 0;
    uint64_t instanceCursor = 0;
    for (int i = 0; i < count; ++i)
    {
        const GfxBatchItem& item = batch.items[i];
        // The item's start is kept and the cursor moved before anything can skip the item. With
        // range counts 2, 1 and 3, the third item begins at range 3 even if the second is not
        // drawn.
        const DrawBuffersRange* itemRanges = ranges;
        if (ranges != nullptr)
            ranges += item.rangeCount;
        const bool flip = (item.flags & kBatchItemFrontFaceFlip) != 0;
        // The flip decides the winding that PrepareDraw sends, so it has to change before that
        // call.
        if (flip != m_Context.frontFaceFlip)
            SetFrontFaceFlip(flip);
        bool texturesChanged = false;
        if (item.fragmentTextureCount > 0 && textures != nullptr)
        {
            // An item's textures lie in a fixed order: its fragment textures, then the vertex
            // textures and the fragment textures that belong to its buffer.
            SetTextures(kShaderFragment, item.fragmentTextureCount, textures);
            textures += item.fragmentTextureCount;
            texturesChanged = true;
        }
        // A set stays in force until an item carries the flag. With flags on items 0 and 3, items
        // 0 to 2 use set 0 and the rest use set 1. Items before the first flag have no set and are
        // not drawn.
        if ((item.flags & kBatchItemNextProgramSet) != 0 && batch.programSets != nullptr)
            set = &batch.programSets[nextSet++];
        bool bound = false;
        if (constants.buffer)
        {
            // The window keeps its size and only its start moves: at a stride of 128, item 2 reads
            // from 256.
            BindBatchWindow(bindings, batch.constantsBinding, 2, batch.windowSize, constants,
                            uint32_t(i * constantStride));
            bound = BindsAnyStage(batch.constantsBinding);
        }
        if ((item.flags & kBatchItemHasOwnBuffer) != 0)
        {
            // The item's own buffer is bound as group 3, past its header, and stamped because the
            // frame will read it.
            if (BufferMetal* own = static_cast<BufferMetal*>(item.buffer))
            {
                own->StampFrame();
                BindBatchWindow(bindings, batch.bufferBinding, 3, uint32_t(own->GetDesc().size), own->GetStorage(),
                                uint32_t(own->GetHeaderSize()));
                bound = bound || BindsAnyStage(batch.bufferBinding);
            }
            // The cursor moves on even when the item's buffer is null; otherwise the items after
            // it would take the wrong textures.
            if (textures != nullptr)
            {
                if (item.bufferVertexTextureCount > 0)
                    SetTextures(kShaderVertex, item.bufferVertexTextureCount, textures);
                textures += item.bufferVertexTextureCount;
                if (item.bufferFragmentTextureCount > 0)
                    SetTextures(kShaderFragment, item.bufferFragmentTextureCount, textures);
                textures += item.bufferFragmentTextureCount;
                texturesChanged =
                    texturesChanged || item.bufferVertexTextureCount + item.bufferFragmentTextureCount > 0;
            }
        }
        // An item without a program set or a pipeline is passed over; the rest still draw.
        if (set == nullptr || itemRanges == nullptr || item.rangeCount == 0)
            continue;
        // No strides are passed, so the key takes them from the buffers. Since BeforeDrawCall is
        // not run, constants, buffers and textures for this item are up to the code around this
        // call.
        const MetalPreparedDraw prepared =
            PrepareDraw(set->vertexDeclaration, set->vertexBuffers, nullptr, set->streamCount, false);
        // BeforeDrawCall applied the textures once before the loop, so textures set since then
        // need to be applied again.
        if (texturesChanged && m_Context.renderEncoder)
            m_Textures->ApplyRenderBindings(m_Context.renderEncoder.get(), false);
        const GfxBatchInstanceData* data = instanced ? batch.instanceData[i] : nullptr;
        const uint32_t indexFormat = IndexFormatOf(set->indexBuffer);
        if (data != nullptr && instanceBytes != nullptr && data->stride > 0)
        {
            // Chunk by chunk (a chunk's bytes must fit 32 bits), each drawn as the instances
            // of the item's one range.
            const uint32_t perChunk = UINT32_MAX / data->stride;
            uint32_t done = 0;
            while (done < data->elementCount)
            {
                // With a stride of 64 a chunk holds at most 67108863 elements, whose 4294967232
                // bytes still fit 32 bits.
                const uint32_t n = std::min(perChunk, data->elementCount - done);
                const uint64_t bytes = uint64_t(n) * data->stride;
                // The copy and the cursor step below happen even when the item cannot be drawn,
                // which keeps the cursor in line with the sizes summed earlier.
                std::memcpy(instanceBytes + instanceCursor, data->data + uint64_t(done) * data->stride, size_t(bytes));
                BindBatchWindow(bindings, batch.instanceBinding, 1, uint32_t(bytes), instances,
                                uint32_t(instanceCursor));
                // Has to come after the window is set and before DrawRanges, whose flush sends the
                // bindings on.
                bindings.BindGroups();
                if (prepared.drawable)
                {
                    // Works on a copy so that the batch's own range keeps its instance count. The
                    // item's further ranges, if it has them, are not used on this route.
                    DrawBuffersRange range = itemRanges[0];
                    range.instanceCount = n;
                    DrawRanges(prepared, set->indexBuffer, indexFormat, set->vertexBuffers, nullptr, set->streamCount,
                               &range, 1, set->vertexDeclaration, range.vertexCount, 0);
                }
                // Uses the same 64-byte rounding as the sum above, so the cursor stays inside the
                // allocation and the next part starts aligned.
                instanceCursor += RoundUp64(bytes);
                done += n;
            }
            continue;
        }
        if (!prepared.drawable)
            continue;
        // Needed only when this item set a constant window or its own buffer; otherwise the groups
        // are as before.
        if (bound)
            bindings.BindGroups();
        uint32_t maxVertexCount = 0;
        for (int r = 0; r < item.rangeCount; ++r)
            maxVertexCount = std::max(maxVertexCount, itemRanges[r].vertexCount);
        DrawRanges(prepared, set->indexBuffer, indexFormat, set->vertexBuffers, nullptr, set->streamCount, itemRanges,
                   item.rangeCount, set->vertexDeclaration, maxVertexCount, 0);
    }
    // The constants and instance bytes have been copied to scratch memory, so the batch's own
    // copies are no longer needed once the draws are encoded.
    ReleaseDrawBuffersBatch(batch);
    BeforeStereoDraw(nullptr);
}

// Draws all ranges once for the current eye setup. `instanceShift` comes from the stereo side and
// is passed down to where the instance counts are worked out. If the draw cannot be prepared,
// nothing is encoded.
void GfxDeviceMetalBase::DrawStereo(const StereoDrawArgs& args, int instanceShift)
{
    const MetalPreparedDraw prepared =
        PrepareDraw(args.vertexDecl, args.vertexBuffers, args.vertexStrides, args.streamCount, true);
    if (!prepared.drawable)
        return;
    uint32_t maxVertexCount = 0;
    for (int r = 0; r < args.rangeCount; ++r)
        maxVertexCount = std::max(maxVertexCount, args.ranges[r].vertexCount);
    DrawRanges(prepared, args.indexBuffer, args.indexStride, args.vertexBuffers, args.vertexStrides, args.streamCount,
               args.ranges, args.rangeCount, args.vertexDecl, maxVertexCount, instanceShift);
}

// The record is not used; the call goes straight to the stereo object, and the draws here pass
// null.
void GfxDeviceMetalBase::BeforeStereoDraw(const GfxStereoDrawRecord* record)
{
    m_Stereo.BeforeStereoDraw();
}

// Runs `draw` once, or once per enabled eye in stereo mode 1, and in mode 2 too when the
// draw cannot double its instances (switching eyes and flushing the bindings before the
// second).
template <class Draw> void GfxDeviceMetalBase::ForEachStereoPass(Draw draw, StereoInstancing instancing)
{
    const int mode = GetSinglePassStereo();
    // Mode 2 normally needs a single pass because the instances are doubled. A draw that cannot
    // double them is treated like mode 1 and goes through the eyes one by one.
    if (mode != 1 && !(mode == 2 && instancing == kStereoInstancesFixed))
    {
        draw();
        return;
    }
    // Bit 0 of the mask enables eye 0 and bit 1 enables eye 1.
    const int mask = GetStereoActiveEye();
    const int active = m_Stereo.GetActiveEyeIndex() == 1 ? 1 : 0;
    // The eye that is already active goes first, so at most one switch is needed. With a mask of 3
    // and eye 1 active, eye 1 is drawn, then eye 0. With a mask of 1 and eye 1 active, this pass
    // is skipped and only the one after the switch draws.
    if (mask & (1 << active))
        draw();
    if (mask & (1 << (1 - active)))
    {
        m_Stereo.NextEye();
        m_Context.bufferBindings.FlushBindings(kMetalStageVertex, kMetalStageFragment);
        draw();
    }
}

// Encodes one draw whose counts come from a buffer, and returns whether something was encoded. It
// sets no pipeline and binds no streams, so PrepareDraw must have succeeded and the vertex buffers
// must be bound beforehand.
bool GfxDeviceMetalBase::EmitIndirectDraw(mtl::PrimitiveType type, BufferMetal* indexBuffer, uint32_t indexFormat,
                                          BufferMetal* args, uint32_t argsOffset, bool cpuFallback)
{
    mtl::RenderCommandEncoder* encoder = m_Context.renderEncoder.get();
    if (encoder == nullptr || args == nullptr)
        return false;
    args->StampFrame();
    if (indexBuffer != nullptr)
        indexBuffer->StampFrame();
    // Counts from the start of the buffer's storage, not of the Metal buffer. The CPU path uses it
    // as it stands, and the GPU calls add the storage offset.
    const uint64_t indirectOffset = args->GetHeaderSize() + argsOffset;
    // The GPU reads the arguments when it runs the draw, so there is no need to wait here for
    // earlier GPU writes to them.
    if (GetGraphicsCapsMetal().indirectDraws)
    {
        if (indexBuffer != nullptr)
            encoder->drawIndexedPrimitives(type, MetalIndexTypeFor(indexFormat), indexBuffer->GetMetalBuffer(),
                                           indexBuffer->GetStorageOffset() + indexBuffer->GetHeaderSize(),
                                           args->GetMetalBuffer(), args->GetStorageOffset() + indirectOffset);
        else
            encoder->drawPrimitives(type, args->GetMetalBuffer(), args->GetStorageOffset() + indirectOffset);
        return true;
    }
    if (!cpuFallback)
        return false;
    // Without indirect draws the arguments are read now, from what the buffer holds: an
    // indexed draw reads {index count, instance count}, any other {vertex count, instance
    // count, first vertex}. Arguments that would end past the buffer draw nothing, since
    // the CPU must not read beyond it.
    args->WaitForPendingGpuWrite();
    const uint8_t* base = args->GetStorage().Data();
    const uint64_t argumentBytes = indexBuffer != nullptr ? 8u : 12u;
    // For an indexed draw with a header of 16 and an `argsOffset` of 32, the arguments start at
    // 48, and the storage must hold at least 56 bytes.
    if (base == nullptr || indirectOffset + argumentBytes > args->GetStorage().size)
        return false;
    // Starts as zeros because an indexed draw fills only the first two values.
    uint32_t values[3] = {};
    std::memcpy(values, base + indirectOffset, size_t(argumentBytes));
    // Metal's plain draw takes the first vertex before the count, hence the order 2, 0, 1.
    if (indexBuffer != nullptr)
        encoder->drawIndexedPrimitives(type, values[0], MetalIndexTypeFor(indexFormat), indexBuffer->GetMetalBuffer(),
                                       indexBuffer->GetStorageOffset() + indexBuffer->GetHeaderSize(), values[1]);
    else
        encoder->drawPrimitives(type, values[2], values[0], values[1]);
    return true;
}

// Draws with arguments from a GPU buffer. That buffer must be known as a compute buffer under its
// own ID and be the same object, or the call does nothing.
void GfxDeviceMetalBase::DrawBuffersIndirect(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers,
                                             const uint32_t* vertexStrides, int streamCount, int topology,
                                             GfxBuffer* argsBuffer, uint32_t argsOffset, VertexDeclaration* vertexDecl)
{
    BufferMetal* args = argsBuffer != nullptr ? FindComputeBuffer(argsBuffer->GetDesc().bufferID) : nullptr;
    if (args == nullptr || args != argsBuffer)
        return;
    const MetalPreparedDraw prepared = PrepareDraw(vertexDecl, vertexBuffers, vertexStrides, streamCount, true);
    if (!prepared.drawable)
        return;
    // The streams are bound from their first vertex because the CPU does not know a base vertex
    // here; it could only come from the arguments.
    for (int s = 0; s < streamCount; ++s)
        if (BufferMetal* vb = AsMetalBuffer(vertexBuffers[s]))
            m_Context.bufferBindings.SetBuffer(kMetalStageVertex, prepared.key.firstVertexBufferIndex + s,
                                               vb->GetMetalBuffer(), StampedOffset(vb, 0), false);
    // The first instance and the instance count are not known on this side, so both are given as
    // 0.
    SetDrawCallInfo(0, 0);
    m_Context.bufferBindings.FlushBindings(kMetalStageVertex, kMetalStageFragment);
    // Null for a draw without indices, which makes EmitIndirectDraw take its non-indexed calls.
    BufferMetal* ib = AsMetalBuffer(indexBuffer);
    // The instance count is in the GPU's arguments: instanced stereo cannot double it.
    ForEachStereoPass([&]
                      { EmitIndirectDraw(MetalPrimitiveFor(topology), ib, IndexFormatOf(ib), args, argsOffset, true); },
                      kStereoInstancesFixed);
    BeforeStereoDraw(nullptr);
}

// Draws without vertex buffers: the vertex program has only what it can derive itself, such as
// from the vertex number. With no streams, each stride in the key is the 255 that marks an absent
// one.
void GfxDeviceMetalBase::DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount)
{
    const MetalPreparedDraw prepared = PrepareDraw(nullptr, nullptr, nullptr, 0, true);
    if (!prepared.drawable)
        return;
    if ((prepared.key.flags & 1) != 0)
    {
        // The patch route works on ranges, so the call is wrapped as a single one without index
        // buffer, streams or declaration.
        DrawBuffersRange range;
        range.topology = topology;
        range.vertexCount = uint32_t(vertexCount);
        range.instanceCount = uint32_t(instanceCount);
        DrawTessellated(prepared, nullptr, 0, nullptr, nullptr, 0, &range, 1, nullptr, uint32_t(vertexCount), 0);
        return;
    }
    // A count of 0 means one instance. Instanced stereo is doubled here by hand because no
    // instance shift is involved: 5 instances become 10 in mode 2.
    const uint32_t instances = uint32_t(instanceCount == 0 ? 1 : instanceCount) * (GetSinglePassStereo() == 2 ? 2 : 1);
    ForEachStereoPass(
        [&]
        {
            // The encoder is fetched again in each pass, so the pass after an eye switch uses the
            // one that is current by then.
            if (mtl::RenderCommandEncoder* encoder = m_Context.renderEncoder.get())
                encoder->drawPrimitives(MetalPrimitiveFor(topology), 0, uint32_t(vertexCount), instances);
        });
    BeforeStereoDraw(nullptr);
    // Counted once for the call, even when two passes draw it for two eyes.
    AddDrawCallStats(topology, uint32_t(vertexCount), uint32_t(vertexCount), instances, true);
}

// The indexed form of DrawNullGeometry. A null index buffer is turned away before state is
// touched.
void GfxDeviceMetalBase::DrawIndexedNullGeometry(GfxPrimitiveType topology, GfxBuffer* indexBuffer, int indexCount,
                                                 int instanceCount, int firstIndex)
{
    BufferMetal* ib = AsMetalBuffer(indexBuffer);
    if (ib == nullptr)
        return;
    const MetalPreparedDraw prepared = PrepareDraw(nullptr, nullptr, nullptr, 0, true);
    if (!prepared.drawable)
        return;
    const uint32_t format = IndexFormatOf(ib);
    const uint32_t instances = uint32_t(instanceCount == 0 ? 1 : instanceCount) * (GetSinglePassStereo() == 2 ? 2 : 1);
    ForEachStereoPass(
        [&]
        {
            // `firstIndex` counts indices and is scaled to bytes here: index 6 starts at byte 12
            // with 16-bit indices and at byte 24 with 32-bit ones.
            if (mtl::RenderCommandEncoder* encoder = m_Context.renderEncoder.get())
                encoder->drawIndexedPrimitives(MetalPrimitiveFor(topology), uint32_t(indexCount),
                                               MetalIndexTypeFor(format), ib->GetMetalBuffer(),
                                               StampedOffset(ib, uint64_t(format) * uint32_t(firstIndex)), instances);
        });
    BeforeStereoDraw(nullptr);
    AddDrawCallStats(topology, uint32_t(indexCount), uint32_t(indexCount), instances, true);
}

// Takes its vertex count from the arguments, with the same identity test on the buffer as
// DrawBuffersIndirect. Where indirect draws are missing, EmitIndirectDraw may read the arguments
// on the CPU.
void GfxDeviceMetalBase::DrawNullGeometryIndirect(GfxPrimitiveType topology, GfxBuffer* argsBuffer, uint32_t offset)
{
    BufferMetal* args = argsBuffer != nullptr ? FindComputeBuffer(argsBuffer->GetDesc().bufferID) : nullptr;
    if (args == nullptr || args != argsBuffer)
        return;
    const MetalPreparedDraw prepared = PrepareDraw(nullptr, nullptr, nullptr, 0, true);
    if (!prepared.drawable)
        return;
    ForEachStereoPass([&] { EmitIndirectDraw(MetalPrimitiveFor(topology), nullptr, 0, args, offset, true); });
    BeforeStereoDraw(nullptr);
}

void GfxDeviceMetalBase::DrawIndexedNullGeometryIndirect(GfxPrimitiveType topology, GfxBuffer* indexBuffer,
                                                         GfxBuffer* argsBuffer, uint32_t offset)
{
    BufferMetal* ib = AsMetalBuffer(indexBuffer);
    BufferMetal* args = argsBuffer != nullptr ? FindComputeBuffer(argsBuffer->GetDesc().bufferID) : nullptr;
    // Both buffers are checked before PrepareDraw, so a refused call leaves the encoder and its
    // state alone.
    if (ib == nullptr || args == nullptr || args != argsBuffer)
        return;
    const MetalPreparedDraw prepared = PrepareDraw(nullptr, nullptr, nullptr, 0, true);
    if (!prepared.drawable)
        return;
    // This path has no CPU fallback: without indirect draws nothing is encoded.
    ForEachStereoPass([&]
                      { EmitIndirectDraw(MetalPrimitiveFor(topology), ib, IndexFormatOf(ib), args, offset, false); });
    BeforeStereoDraw(nullptr);
}

// How a tessellated program is shown, from the header's further tessellation word: bits
// 0..7 the kind of tessellation factors the patch kernel writes (0: none, the draw
// supplies factors of 1), bits 8..15 the display mode (1 wireframe, 2 shaded with the
// wireframe on top).
namespace
{
    // A header word of 0x0203, for instance, gives factor kind 3 here and display mode 2 below.
    uint32_t TessFactorKind(const GpuProgramMetal& program)
    {
        return program.GetHeader().further & 0xFFu;
    }
    uint32_t TessDisplayMode(const GpuProgramMetal& program)
    {
        return (program.GetHeader().further >> 8) & 0xFFu;
    }
} // namespace

// Wraps the patch draw with the program's display mode. Mode 1 draws once as lines, mode 2 draws
// filled and then again as lines with its own blend and depth state, and other modes just draw.
// State changed on the way is set back before returning.
void GfxDeviceMetalBase::DrawTessellated(const MetalPreparedDraw& prepared, GfxBuffer* indexBuffer,
                                         uint32_t indexFormat, GfxBuffer* const* vertexBuffers, const uint32_t* strides,
                                         int streamCount, const DrawBuffersRange* ranges, int rangeCount,
                                         VertexDeclaration* declaration, uint32_t maxVertexCount, int instanceShift)
{
    const GpuProgramMetal* program = m_Context.programs[kShaderVertex];
    const uint32_t mode = program != nullptr ? TessDisplayMode(*program) : 0;
    // Two copies of the blend and depth descriptions: one to change, one to restore.
    const GfxBlendState blendBefore =
        m_Context.blendState != nullptr ? m_Context.blendState->sourceState : GfxBlendState();
    // Where no state is set, a default description takes its place, so the copies can be used
    // without further null tests.
    const GfxDepthState depthBefore =
        m_Context.depthState != nullptr ? m_Context.depthState->sourceState : GfxDepthState();
    // If wireframe was already on, the fill mode is left alone throughout, and nothing is switched
    // off at the end.
    const bool wireframeBefore = GetWireframe();
    // PrepareDraw sends the fill mode only along with a changed raster state, so the switch goes
    // to the encoder directly. SetWireframe keeps the device's own setting in step with it.
    auto wireframe = [this](bool on)
    {
        if (mtl::RenderCommandEncoder* encoder = m_Context.renderEncoder.get())
            encoder->setTriangleFillMode(on ? mtl::TriangleFillModeLines : mtl::TriangleFillModeFill);
        SetWireframe(on);
    };
    if (mode == 1 && !wireframeBefore)
        wireframe(true);
    DrawTessellationPatches(prepared, indexBuffer, indexFormat, vertexBuffers, strides, streamCount, ranges, rangeCount,
                            declaration, maxVertexCount, instanceShift);
    if (mode == 2)
    {
        // The wireframe on top: added with the source's alpha, whatever the depth says.
        GfxBlendState additive = blendBefore;
        // The result is source times source alpha plus destination: 0.4 at alpha 0.5 over 0.3
        // gives 0.5. All render targets are changed, so the overlay blends alike on each.
        for (GfxBlendState::RenderTarget& t : additive.renderTarget)
        {
            t.srcBlend = t.srcBlendAlpha = kBlendSrcAlpha;
            t.dstBlend = t.dstBlendAlpha = kBlendOne;
            t.blendOp = t.blendOpAlpha = kBlendOpAdd;
        }
        SetBlendState(CreateBlendState(additive));
        GfxDepthState always = depthBefore;
        // Only the comparison changes; the other depth settings stay as the draw had them.
        always.depthFunc = kFuncAlways;
        SetDepthState(CreateDepthState(always));
        if (!wireframeBefore)
            wireframe(true);
        // The blend state lives in the pipeline: the second pass prepares its own.
        const MetalPreparedDraw overlay = PrepareDraw(declaration, vertexBuffers, strides, streamCount, false);
        // Without a pipeline for the overlay only the second pass is left out; the states below
        // are still put back.
        if (overlay.drawable)
            DrawTessellationPatches(overlay, indexBuffer, indexFormat, vertexBuffers, strides, streamCount, ranges,
                                    rangeCount, declaration, maxVertexCount, instanceShift);
        SetBlendState(CreateBlendState(blendBefore));
        SetDepthState(CreateDepthState(depthBefore));
    }
    if (!wireframeBefore && (mode == 1 || mode == 2))
        wireframe(false);
}

// Shifts the current fence to `previous` and makes a new current one. The pair owns both, so the
// returned pointer is only borrowed. It is null when fences are not supported, and then the pair
// is left as it was, or when no device gives one.
mtl::Fence* GfxDeviceMetalBase::NewTessFence()
{
    if (!GetGraphicsCapsMetal().metalFences)
        return nullptr;
    MetalFencePair& pair = m_Context.tessellationFences;
    pair.previous = pair.current;
    mtl::Device* device = GetMetalDevice();
    pair.current = device != nullptr ? device->newFence() : mtl::Ref<mtl::Fence>();
    return pair.current.get();
}

// Gives a buffer from the heaps, or null where heaps are not available. The slice is then not
// filled, so the caller needs another source, as the `temporary` helper below has in the private
// scratch.
mtl::Ref<mtl::Buffer> GfxDeviceMetalBase::NewTransientBuffer(uint32_t size, uint64_t options, MetalBufferSlice* slice,
                                                             bool transient)
{
    MetalHeapAllocator* heaps = GetHeapAllocator();
    if (heaps == nullptr || !GetGraphicsCapsMetal().metalHeaps || !MetalOSAtLeast(10))
        return nullptr;
    return heaps->NewBuffer(size, options, slice, transient);
}

// For each range a compute kernel writes control points, patch data and perhaps factors into
// temporary buffers, and the render encoder then draws patches from them. Work goes to two
// encoders at once, so the order of the calls here does not by itself order the GPU work. It needs
// an open render encoder and a vertex program with a patch kernel.
void GfxDeviceMetalBase::DrawTessellationPatches(const MetalPreparedDraw& prepared, GfxBuffer* indexBuffer,
                                                 uint32_t indexFormat, GfxBuffer* const* vertexBuffers,
                                                 const uint32_t* strides, int streamCount,
                                                 const DrawBuffersRange* ranges, int rangeCount,
                                                 VertexDeclaration* declaration, uint32_t maxVertexCount,
                                                 int instanceShift)
{
    GpuProgramMetal* program = m_Context.programs[kShaderVertex];
    mtl::RenderCommandEncoder* encoder = m_Context.renderEncoder.get();
    if (program == nullptr || program->GetPatchKernel() == nullptr || encoder == nullptr)
        return;
    // A negative count becomes 0, which later gives 0 patches and avoids a division by zero.
    const uint32_t controlPoints = uint32_t(std::max<int64_t>(program->GetPatchControlPointCount(), 0));
    const uint32_t controlPointSize = program->m_ControlPointStride;
    const uint32_t patchSize = program->m_PatchDataStride;
    const uint32_t factorKind = TessFactorKind(*program);
    // At least 1, since the dispatch below divides by it.
    const uint32_t patchesPerGroup = std::max<uint32_t>(program->GetHeader().patchesPerThreadgroup, 1);
    const uint32_t kernelBase = program->GetFirstVertexBufferIndex();
    MetalBufferBindings& bindings = m_Context.bufferBindings;

    // The kernel reads the streams through its stage input; its vertex buffers follow the
    // outputs, the factors, the constants and the index buffer.
    MetalComputePipelineKey key;
    key.function = program->GetPatchKernel();
    key.stageInputProgram = program;
    key.vertexDeclaration = declaration;
    key.instanceShift = uint8_t(instanceShift);
    // 0 stands for no index buffer, so indexed and non-indexed draws get different pipelines for
    // the same kernel.
    key.indexType = indexBuffer == nullptr ? 0 : indexFormat == 4 ? 4 : 2;
    // Starts from four slots: control points, factors, constants and indices. Each one that is
    // missing takes a slot away, and patch data adds one. With base 0, control points, patch data
    // and no indices, the outputs take 0 and 1, factors 2 and constants 3, and the streams start
    // at 4. This has to agree with the `slot` counting further down.
    int first = int(kernelBase) + 4;
    if (indexBuffer == nullptr)
        --first;
    if (controlPointSize == 0)
        --first;
    if (patchSize != 0)
        ++first;
    key.firstVertexBufferIndex = uint16_t(std::max(first, 0));
    // Taken from the prepared draw, so the kernel's vertex input has the same strides and the same
    // 255 marks for absent streams.
    std::memcpy(key.strides, prepared.key.strides, sizeof(key.strides));
    // Without the patch pipeline the dispatch would run whatever kernel the encoder last had,
    // and the patches would be drawn from outputs nothing wrote.
    mtl::ComputePipelineState* pipeline = GetComputePipeline(key);
    if (pipeline == nullptr)
        return;
    mtl::ComputeCommandEncoder* compute = m_Context.GetAsyncComputeEncoder();
    if (compute == nullptr)
        return;
    compute->setComputePipelineState(pipeline);

    // The render work waits for the compute work through a fence.
    if (MetalOSAtLeast(10) && !m_Context.usesHeapFences)
    {
        MetalFencePair& fences = m_Context.tessellationFences;
        // The wait is encoded once and the fence then dropped, so further patch draws do not wait
        // for it again.
        if (fences.previous)
        {
            compute->waitForFence(fences.previous.get());
            fences.previous = mtl::Ref<mtl::Fence>();
        }
        // A current fence that already exists is kept, so one fence can serve several patch draws.
        if (!fences.current)
        {
            if (mtl::Fence* fence = NewTessFence())
            {
                char label[32];
                std::snprintf(label, sizeof(label), "[%d]TessFence", int(GetMetalCurrentFrameIndex()));
                fence->label = label;
                // The wait is placed at the vertex stage because that is where the kernel's
                // outputs are first read.
                encoder->waitForFence(fence, mtl::RenderStageVertex);
            }
        }
    }

    // The CPU writes into the general scratch directly, while the private one is memory that only
    // the GPU can reach. Either may be null, hence the tests before use.
    MetalScratchBuffer* general = GetGeneralScratch();
    MetalScratchBuffer* privateScratch = GetPrivateScratch();
    // A temporary buffer of the GPU's own memory: from a heap, else the private scratch.
    auto temporary = [&](uint64_t bytes, MetalBufferSlice& slice) -> bool
    {
        bytes = RoundUp64(bytes);
        // Sizes of 0, or too large for 32 bits, leave the slice empty. The code below tests
        // `slice.buffer` and not this result.
        if (bytes == 0 || bytes > UINT32_MAX)
            return false;
        mtl::Ref<mtl::Buffer> buffer =
            NewTransientBuffer(uint32_t(bytes), mtl::ResourceStorageModePrivate, &slice, true);
        if (!buffer && privateScratch != nullptr)
            privateScratch->Allocate(uint32_t(bytes), &slice, 64);
        return bool(slice.buffer);
    };

    for (int r = 0; r < rangeCount; ++r)
    {
        const DrawBuffersRange& range = ranges[r];
        SetDrawCallInfo(range.firstInstance, range.instanceCount);
        const uint32_t count =
            indexBuffer != nullptr
                ? range.indexCount
                : (range.vertexCount > range.firstVertex ? range.vertexCount - range.firstVertex : 0);
        // Kept in 64 bits so that the products with patches and strides do not overflow at 32. As
        // in DrawRanges, 0 means one instance, and the shift doubles for instanced stereo.
        const uint64_t instances = uint64_t(range.instanceCount == 0 ? 1u : range.instanceCount) << instanceShift;
        // Leftover points that do not fill a patch are dropped: 10 indices at 3 control points
        // make 3 patches, and 2 instances make a total of 6.
        const uint64_t patches = controlPoints > 0 ? count / controlPoints : 0;
        const uint64_t total = instances * patches;

        MetalBufferSlice controlPointOutput, patchOutput, factors;
        // The buffer covers all instances: 6 patches of 3 points at 32 bytes each take 576 bytes.
        if (controlPointSize != 0)
            temporary(total * controlPoints * controlPointSize, controlPointOutput);
        if (patchSize != 0)
            temporary(total * patchSize, patchOutput);
        if (factorKind != 0)
            temporary(total * 8, factors);
        else if (general != nullptr)
        {
            // Factors of 1 for every edge and the inside (quads have two more).
            uint16_t* ones = static_cast<uint16_t*>(general->Allocate(64, &factors, 64));
            if (ones != nullptr)
                for (int i = 0; i < (range.topology == kPrimitiveQuads ? 6 : 4); ++i)
                    ones[i] = 1;
        }

        // The compute pass: outputs, factors and constants from the kernel's stream base,
        // then the index buffer and the vertex streams.
        bindings.BindComputeConstantBuffers(kMetalStageVertex);
        // Slots are handed out in the order the kernel expects, and an output without a buffer
        // takes none. With base 0, control points, no patch data and an index buffer, the indices
        // land in slot 3 and the streams start at 4.
        int slot = int(kernelBase);
        if (controlPointOutput.buffer)
            bindings.SetBuffer(kMetalStageCompute, slot++, controlPointOutput.buffer.get(), controlPointOutput.offset,
                               false);
        if (patchOutput.buffer)
            bindings.SetBuffer(kMetalStageCompute, slot++, patchOutput.buffer.get(), patchOutput.offset, false);
        bindings.SetBuffer(kMetalStageCompute, slot++, factors.buffer.get(), factors.offset, false);
        MetalBufferSlice constants;
        if (general != nullptr)
        {
            // The block holds the patch count of one instance, not the total, in bytes 0 to 3, and
            // the control points per patch in bytes 4 and 5.
            if (uint8_t* block = static_cast<uint8_t*>(general->Allocate(64, &constants, 64)))
            {
                const uint32_t patchCount = uint32_t(patches);
                const uint16_t points = uint16_t(controlPoints);
                std::memcpy(block, &patchCount, 4);
                std::memcpy(block + 4, &points, 2);
            }
        }
        bindings.SetBuffer(kMetalStageCompute, slot++, constants.buffer.get(), constants.offset, false);
        if (indexBuffer != nullptr)
        {
            BufferMetal* ib = AsMetalBuffer(indexBuffer);
            // The offset already includes the range's first index, so the kernel's index 0 is the
            // start of the range.
            bindings.SetBuffer(kMetalStageCompute, slot++, ib->GetMetalBuffer(),
                               StampedOffset(ib, range.firstIndexByte), false);
        }
        for (int s = 0; s < streamCount; ++s)
        {
            BufferMetal* vb = AsMetalBuffer(vertexBuffers[s]);
            if (vb == nullptr)
                continue;
            const uint32_t stride = strides != nullptr ? strides[s] : vb->GetStride();
            // The base vertex is folded into the offset, as in DrawRanges, but the streams go to
            // the compute stage at the index stored in the pipeline key.
            bindings.SetBuffer(kMetalStageCompute, key.firstVertexBufferIndex + s, vb->GetMetalBuffer(),
                               StampedOffset(vb, uint64_t(stride) * uint64_t(int64_t(range.baseVertex))), false);
        }
        // The kernel does the vertex stage's work, so it gets the textures bound for that stage.
        m_Textures->ApplyBindingsToCompute(compute, kShaderVertex);

        // The render pass reads the outputs where the draw's streams would be.
        const int drawBase = prepared.key.firstVertexBufferIndex;
        // These take the place of the vertex streams, which the render pass no longer reads. Patch
        // data sits one slot after the control points.
        if (controlPointOutput.buffer)
            bindings.SetBuffer(kMetalStageVertex, drawBase, controlPointOutput.buffer.get(), controlPointOutput.offset,
                               false);
        if (patchOutput.buffer)
            bindings.SetBuffer(kMetalStageVertex, drawBase + 1, patchOutput.buffer.get(), patchOutput.offset, false);
        const uint64_t factorStride = (factorKind == 2 || factorKind == 3) ? RoundUp64(total * 8) : 0;
        if (factors.buffer)
            encoder->setTessellationFactorBuffer(factors.buffer.get(), factors.offset, factorStride);
        // Starts at the compute stage, unlike the flushes of plain draws, because the kernel's
        // buffers were just set. It must come before both the dispatch and the patch draw.
        bindings.FlushBindings(kMetalStageCompute, kMetalStageFragment);
        encoder->setTessellationFactorScale(1.0f);

        // One row for each instance, starting at the range's first instance, and one column for
        // each control point. With 3 patches of 3 points and 2 instances, the region is 9 by 2.
        compute->setStageInRegion(
            mtl::Region::Make3D(0, range.firstInstance, 0, controlPoints * patches, instances, 1));
        // Rounded up so that the last patches are not lost: 10 patches at 4 to a group need 3
        // groups, the last only partly used. Each group runs one thread for each control point of
        // its patches, 12 at 3 points.
        compute->dispatchThreadgroups(mtl::Size{(patches + patchesPerGroup - 1) / patchesPerGroup, instances, 1},
                                      mtl::Size{uint64_t(controlPoints) * patchesPerGroup, 1, 1});
        // The kernel has already expanded the instances, so all of them are drawn as patches of a
        // single instance: 3 patches and 2 instances become 6 patches.
        encoder->drawPatches(controlPoints, 0, total, nullptr, 0, 1, 0);
        AddDrawCallStats(range.topology, indexBuffer != nullptr ? range.indexCount : range.vertexCount,
                         range.vertexCount, uint32_t(instances), r == 0);
    }
}
