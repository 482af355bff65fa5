// Draws of the Metal device: BeforeDrawCall, PrepareDraw and DrawRanges, the draw
// operations built on them, and the stereo draw of ISinglePassStereoImpl.
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"

#include "Runtime/GfxDevice/GpuProgramParamRecord.h"
#include "Runtime/GfxDevice/metal/BufferMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/GraphicsCapsMetal.h"
#include "Runtime/GfxDevice/metal/MetalGlobals.h"
#include "Runtime/GfxDevice/metal/MetalPlatform.h"
#include "Runtime/GfxDevice/metal/RenderSurfaceMetal.h"
#include "Runtime/GfxDevice/metal/TexturesMetal.h"

#include "platform/metal/Encoders.h"
#include "platform/metal/PixelFormats.h"
#include "platform/metal/Resource.h"

#include <algorithm>
#include <cstring>

namespace
{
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

    mtl::IndexType MetalIndexTypeFor(uint32_t indexFormat)
    {
        return indexFormat == 4 ? mtl::IndexTypeUInt32 : mtl::IndexTypeUInt16;
    }

    BufferMetal* AsMetalBuffer(GfxBuffer* buffer)
    {
        return static_cast<BufferMetal*>(buffer);
    }

    // Where a draw reads a buffer: its storage offset plus its header (and `extra`); the
    // region is stamped so it is not reused while this frame may read it.
    uint64_t StampedOffset(BufferMetal* buffer, uint64_t extra)
    {
        buffer->StampFrame();
        return buffer->GetStorageOffset() + buffer->GetHeaderSize() + extra;
    }

    // The index format of a buffer: 4-byte indices when its stride says so.
    uint32_t IndexFormatOf(const GfxBuffer* buffer)
    {
        return buffer != nullptr && buffer->GetStride() == 4 ? 4u : 2u;
    }

    void WriteMatrixToStages(MetalCommandContext& context, int row, const Matrix4x4f& matrix)
    {
        const MetalCommandContext::ConstantBufferRow& r = context.programConstantBufferRows[row];
        for (int stage = 0; stage < 5; ++stage)
        {
            if ((r.stageMask & (1u << stage)) == 0 || r.indices[stage] < 0 || r.entries[stage] == nullptr)
                continue;
            context.bufferBindings.WriteConstants(r.indices[stage], uint32_t(r.entries[stage]->location),
                                                  matrix.GetPtr(), 64);
        }
    }
} // namespace

void GfxDeviceMetalBase::BeforeDrawCall()
{
    const Matrix4x4f& worldView = GetWorldViewMatrix(); // refreshes a stale world-view matrix
    (void)worldView;
    EnsureRenderEncoder();
    if (m_Context.renderEncoder == nullptr)
        return;
    WriteMatrixToStages(m_Context, kShaderInstanceMatM, m_WorldMatrix);
    if (m_Context.programConstantBufferRows[kShaderInstanceMatInvM].stageMask != 0)
    {
        Matrix4x4f inverse;
        Matrix4x4f::InvertAffine(m_WorldMatrix, inverse);
        WriteMatrixToStages(m_Context, kShaderInstanceMatInvM, inverse);
    }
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
        WriteMatrixToStages(m_Context, kShaderInstanceMatVP, values.GetMatrixParam(kShaderMatViewProj));
        ClearTransformDirtyBits();
    }
    m_Stereo.BeforeDrawCall();
    BindRandomWriteTargetsForDraw();
    m_Context.bufferBindings.FlushBindings(kMetalStageVertex, kMetalStageFragment);
    m_Textures->ApplyRenderBindings(m_Context.renderEncoder.get(), false);
}

void GfxDeviceMetalBase::BindRandomWriteTargetsForDraw()
{
    for (int i = 0; i <= m_Context.randomWriteTargetMax && i < 8; ++i)
    {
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
        BufferMetal* buffer = FindComputeBuffer(handle->GetDesc().bufferID);
        if (buffer == nullptr || buffer != handle)
            continue;
        buffer->StampFrame();
        m_Context.bufferBindings.SetBuffer(kMetalStageFragment, i, buffer->GetMetalBuffer(), buffer->GetStorageOffset(),
                                           false);
        mtl::CommandBuffer* current = m_Context.GetCommandBuffer(false);
        buffer->RecordGpuWrite(current, buffer->HasCounter());
    }
}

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
        const mtl::PixelFormatInfo* info = mtl::GetPixelFormatInfo(depthMetal->textures.texture->pixelFormat());
        hasStencil = info != nullptr && info->hasStencil;
    }

    MetalPipeKey& key = prepared.key;
    GpuProgramMetal* vertexProgram = m_Context.programs[kShaderVertex];
    key.vertexProgram = vertexProgram;
    key.fragmentProgram = m_Context.programs[kShaderFragment];
    key.vertexDeclaration = declaration;
    key.blendState = m_Context.blendState;
    for (int s = 0; s < 8; ++s)
    {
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
    key.flags = vertexProgram != nullptr && vertexProgram->GetPatchKernel() != nullptr ? 1 : 0;

    mtl::RenderPipelineState* pipeline = vertexProgram != nullptr ? vertexProgram->GetPipelineState(key) : nullptr;
    if (pipeline == nullptr)
        return prepared;
    if (callBeforeDraw)
        BeforeDrawCall();
    mtl::RenderCommandEncoder* encoder = m_Context.renderEncoder.get();
    if (encoder == nullptr)
        return prepared;
    if (pipeline != m_Context.currentRenderPipeline)
    {
        encoder->setRenderPipelineState(pipeline);
        m_Context.currentRenderPipeline = pipeline;
    }
    if (m_Context.depthStencilStateDirty)
    {
        m_Context.depthStencilStateDirty = false;
        DepthStencilKey dsKey;
        std::memset(static_cast<void*>(&dsKey), 0, sizeof(dsKey));
        dsKey.depth = m_Context.depthState;
        dsKey.stencil = m_Context.stencilState;
        dsKey.invertProjection = GetInvertProjectionMatrix() ? 1 : 0;
        dsKey.hasDepth = hasDepth ? 1 : 0;
        dsKey.hasStencil = hasStencil ? 1 : 0;
        mtl::DepthStencilState* state = GetDepthStencilState(dsKey);
        if (hasDepth)
            encoder->setDepthStencilState(state);
        encoder->setStencilReferenceValue(uint32_t(m_Context.stencilRef));
    }
    if (m_Context.rasterState != nullptr && m_Context.rasterStateDirty)
    {
        m_Context.rasterStateDirty = false;
        const GfxRasterState& raster = m_Context.rasterState->sourceState;
        const int cull = m_ForceCullMode != -1 ? m_ForceCullMode : raster.cullMode;
        encoder->setCullMode(mtl::CullMode(std::clamp(cull, 0, 2)));
        const bool flipped = m_Context.frontFaceFlip != GetInvertProjectionMatrix();
        encoder->setFrontFacingWinding(flipped != m_UserBackfaceMode ? mtl::WindingCounterClockwise
                                                                     : mtl::WindingClockwise);
        encoder->setDepthBias(-(raster.depthBias + m_GlobalDepthBias),
                              -(raster.slopeScaledDepthBias + m_GlobalSlopeDepthBias), 0.0f);
        if (MetalOSAtLeast(11) && GetGraphicsCapsMetal().depthClipMode)
            encoder->setDepthClipMode(raster.depthClip == 0 ? mtl::DepthClipModeClamp : mtl::DepthClipModeClip);
        encoder->setTriangleFillMode(m_Context.wireframe ? mtl::TriangleFillModeLines : mtl::TriangleFillModeFill);
    }
    prepared.drawable = true;
    return prepared;
}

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
        SetDrawCallInfo(range.firstInstance, range.instanceCount);
        for (int s = 0; s < streamCount; ++s)
        {
            BufferMetal* vb = AsMetalBuffer(vertexBuffers[s]);
            if (vb == nullptr)
                continue;
            const uint32_t stride = strides != nullptr ? strides[s] : vb->GetStride();
            bindings.SetBuffer(kMetalStageVertex, prepared.key.firstVertexBufferIndex + s, vb->GetMetalBuffer(),
                               StampedOffset(vb, uint64_t(stride) * range.baseVertex), false);
        }
        bindings.FlushBindings(kMetalStageVertex, kMetalStageFragment);
        const uint32_t instances = (range.instanceCount == 0 ? 1u : range.instanceCount) << instanceShift;
        const mtl::PrimitiveType type = MetalPrimitiveFor(range.topology);
        if (indexBuffer != nullptr)
        {
            BufferMetal* ib = AsMetalBuffer(indexBuffer);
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

void GfxDeviceMetalBase::DrawBuffers(GfxBuffer* indexBuffer, uint32_t indexStride, GfxBuffer* const* vertexBuffers,
                                     const uint32_t* vertexStrides, int streamCount, const DrawBuffersRange* ranges,
                                     int rangeCount, VertexDeclaration* vertexDecl)
{
    if (vertexDecl == nullptr)
        return;
    StereoDrawArgs args;
    args.indexBuffer = indexBuffer;
    args.indexStride = indexStride != 0 ? indexStride : IndexFormatOf(indexBuffer);
    args.vertexBuffers = vertexBuffers;
    args.vertexStrides = vertexStrides;
    args.streamCount = streamCount;
    args.ranges = ranges;
    args.rangeCount = rangeCount;
    args.vertexDecl = vertexDecl;
    m_Stereo.Draw(args);
    BeforeStereoDraw(nullptr);
}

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

void GfxDeviceMetalBase::BeforeStereoDraw(const GfxStereoDrawRecord* record)
{
    m_Stereo.BeforeStereoDraw();
}

// Runs `draw` once, or once per enabled eye in stereo mode 1 (switching eyes and flushing
// the bindings before the second).
template <class Draw> void GfxDeviceMetalBase::ForEachStereoPass(Draw draw)
{
    if (GetSinglePassStereo() != 1)
    {
        draw();
        return;
    }
    const int mask = GetStereoActiveEye();
    const int active = m_Stereo.GetActiveEyeIndex() == 1 ? 1 : 0;
    if (mask & (1 << active))
        draw();
    if (mask & (1 << (1 - active)))
    {
        m_Stereo.NextEye();
        m_Context.bufferBindings.FlushBindings(kMetalStageVertex, kMetalStageFragment);
        draw();
    }
}

bool GfxDeviceMetalBase::EmitIndirectDraw(mtl::PrimitiveType type, BufferMetal* indexBuffer, uint32_t indexFormat,
                                          BufferMetal* args, uint32_t argsOffset, bool cpuFallback)
{
    mtl::RenderCommandEncoder* encoder = m_Context.renderEncoder.get();
    if (encoder == nullptr || args == nullptr)
        return false;
    args->StampFrame();
    if (indexBuffer != nullptr)
        indexBuffer->StampFrame();
    const uint64_t indirectOffset = args->GetHeaderSize() + argsOffset;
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
    // Without indirect draws the arguments are read now, from what the buffer holds.
    args->WaitForPendingGpuWrite();
    const uint8_t* base = args->GetStorage().Data();
    if (base == nullptr)
        return false;
    uint32_t values[3] = {};
    std::memcpy(values, base + indirectOffset, sizeof(values));
    if (indexBuffer != nullptr)
        encoder->drawIndexedPrimitives(type, values[0], MetalIndexTypeFor(indexFormat), indexBuffer->GetMetalBuffer(),
                                       indexBuffer->GetStorageOffset() + indexBuffer->GetHeaderSize(), values[1]);
    else
        encoder->drawPrimitives(type, values[2], values[0], values[1]);
    return true;
}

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
    for (int s = 0; s < streamCount; ++s)
        if (BufferMetal* vb = AsMetalBuffer(vertexBuffers[s]))
            m_Context.bufferBindings.SetBuffer(kMetalStageVertex, prepared.key.firstVertexBufferIndex + s,
                                               vb->GetMetalBuffer(), StampedOffset(vb, 0), false);
    SetDrawCallInfo(0, 0);
    m_Context.bufferBindings.FlushBindings(kMetalStageVertex, kMetalStageFragment);
    BufferMetal* ib = AsMetalBuffer(indexBuffer);
    ForEachStereoPass(
        [&] { EmitIndirectDraw(MetalPrimitiveFor(topology), ib, IndexFormatOf(ib), args, argsOffset, true); });
    BeforeStereoDraw(nullptr);
}

void GfxDeviceMetalBase::DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount)
{
    const MetalPreparedDraw prepared = PrepareDraw(nullptr, nullptr, nullptr, 0, true);
    if (!prepared.drawable)
        return;
    if ((prepared.key.flags & 1) != 0)
    {
        DrawBuffersRange range;
        range.topology = topology;
        range.vertexCount = uint32_t(vertexCount);
        range.instanceCount = uint32_t(instanceCount);
        DrawTessellated(prepared, nullptr, 0, nullptr, nullptr, 0, &range, 1, nullptr, uint32_t(vertexCount), 0);
        return;
    }
    const uint32_t instances = uint32_t(instanceCount == 0 ? 1 : instanceCount) * (GetSinglePassStereo() == 2 ? 2 : 1);
    ForEachStereoPass(
        [&]
        {
            if (mtl::RenderCommandEncoder* encoder = m_Context.renderEncoder.get())
                encoder->drawPrimitives(MetalPrimitiveFor(topology), 0, uint32_t(vertexCount), instances);
        });
    BeforeStereoDraw(nullptr);
    AddDrawCallStats(topology, uint32_t(vertexCount), uint32_t(vertexCount), instances, true);
}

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
            if (mtl::RenderCommandEncoder* encoder = m_Context.renderEncoder.get())
                encoder->drawIndexedPrimitives(MetalPrimitiveFor(topology), uint32_t(indexCount),
                                               MetalIndexTypeFor(format), ib->GetMetalBuffer(),
                                               StampedOffset(ib, uint64_t(format) * uint32_t(firstIndex)), instances);
        });
    BeforeStereoDraw(nullptr);
    AddDrawCallStats(topology, uint32_t(indexCount), uint32_t(indexCount), instances, true);
}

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

// Tessellated draws need a patch kernel the source scanner only reports; the compute pass
// that would fill the control points cannot run here, so the draw records the patch
// draw alone.
void GfxDeviceMetalBase::DrawTessellated(const MetalPreparedDraw& prepared, GfxBuffer* indexBuffer,
                                         uint32_t indexFormat, GfxBuffer* const* vertexBuffers, const uint32_t* strides,
                                         int streamCount, const DrawBuffersRange* ranges, int rangeCount,
                                         VertexDeclaration* declaration, uint32_t maxVertexCount, int instanceShift)
{
    DrawTessellationPatches(prepared, indexBuffer, indexFormat, vertexBuffers, strides, streamCount, ranges, rangeCount,
                            declaration, maxVertexCount, instanceShift);
}

void GfxDeviceMetalBase::DrawTessellationPatches(const MetalPreparedDraw& prepared, GfxBuffer* indexBuffer,
                                                 uint32_t indexFormat, GfxBuffer* const* vertexBuffers,
                                                 const uint32_t* strides, int streamCount,
                                                 const DrawBuffersRange* ranges, int rangeCount,
                                                 VertexDeclaration* declaration, uint32_t maxVertexCount,
                                                 int instanceShift)
{
    const GpuProgramMetal* program = m_Context.programs[kShaderVertex];
    mtl::RenderCommandEncoder* encoder = m_Context.renderEncoder.get();
    if (program == nullptr || program->GetPatchKernel() == nullptr || encoder == nullptr)
        return;
    const int64_t controlPoints = program->GetPatchControlPointCount();
    for (int r = 0; r < rangeCount; ++r)
    {
        const DrawBuffersRange& range = ranges[r];
        SetDrawCallInfo(range.firstInstance, range.instanceCount);
        const uint32_t count = indexBuffer != nullptr ? range.indexCount : range.vertexCount - range.firstVertex;
        const uint32_t instances = (range.instanceCount == 0 ? 1u : range.instanceCount) << instanceShift;
        const uint32_t patches = controlPoints > 0 ? count / uint32_t(controlPoints) : 0;
        m_Context.bufferBindings.FlushBindings(kMetalStageVertex, kMetalStageFragment);
        encoder->setTessellationFactorScale(1.0f);
        encoder->drawPatches(mtl::NSUInteger(std::max<int64_t>(controlPoints, 0)), 0,
                             mtl::NSUInteger(instances) * patches, nullptr, 0, 1, 0);
        AddDrawCallStats(range.topology, indexBuffer != nullptr ? range.indexCount : range.vertexCount,
                         range.vertexCount, instances, r == 0);
    }
}
