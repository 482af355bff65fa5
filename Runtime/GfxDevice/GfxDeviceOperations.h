#pragma once
// The one table of the graphics device's virtual operations, in the interface's slot order,
// each with what it does. Everything that must list every operation is generated from it:
// the interface's own declarations (GfxDevice.h), the recording test device and its log, the
// null device, the client's declarations, forwarding and command writing, the command ids, the
// worker's replay, and the back ends' declarations as their lists choose (GfxDevice*Operations.h).
//
// A row: OP(return type, name, (parameters), (argument names), const or nothing,
//           "layout", command id, client, replay, flags, null, body)
// - layout: how each argument travels in the command stream (GfxCommandStream.h); it also
//   names the arguments in the recording device's log.
// - command id: the id the client writes for the operation; 0 for operations that never
//   travel (getters answered by the client, work the client does itself). Ids 10001 to
//   10214 are the classic command table; operations of this interface that table has no
//   slot for take ids from 10215 on (GfxCommands.h).
// - client: what GfxDeviceClient does:
//     FWD     forwards to the real device at once, on every path (read-only queries and
//             operations the real device makes safe for the calling thread);
//     SER     forwards when not serializing, else writes the command;
//     THR     forwards when not threaded, else writes the command (also while the main
//             thread holds the real device: draws run after it has given the device back);
//     ANY     writes the command when threaded or serializing, else forwards;
//     CUSTOM  hand-written in GfxDeviceClient.cpp (mirrors, blocking calls, client objects);
//     BASE    not overridden: the GfxDevice body runs on the client and reaches the real
//             device through the client's other operations.
// - replay: GEN (the worker reads the arguments by the layout and calls the real device's
//   operation), CUSTOM (hand-written in GfxDeviceWorker.cpp), NONE (no command).
// - flags: kGfxOpPublish (the command is published, and a waiting render thread woken,
//   right after it is written), kGfxOpQuery (a const query: the recording device logs it
//   with a leading '?'), kGfxOpOnce (the command's effect cannot be repeated by replaying
//   it: uploads, copies, names, creations, destructions and releases of objects; a display
//   list recorded with it is played once and not kept).
// - null: what the null device (GfxDeviceNull.h) does, as (kind, value):
//     (INHERIT, )      not overridden: the interface's or the threadable base's body runs;
//     (EMPTY, )        nothing; a result is value-initialised (false, null, 0, no surface);
//     (RETURN, expr)   answers expr (a member it keeps, or a constant);
//     (SET, member)    keeps the operation's one argument in member;
//     (HOOK, )         calls GfxDeviceNullHooks::<name> (GfxDeviceNull.cpp), for the few
//                      operations with state of their own (buffers, state objects, targets).
// - body: the interface's default behaviour, as (kind, body):
//     (PURE, )         none: every created back end provides the operation;
//     (DEFINED, )      the body is in one of the device's .cpp files (GfxDevice.cpp and its
//                      GfxDevice*.cpp parts);
//     (INLINE, { ... }) the body given, in the class.
//
// KOLVI_GFX_THREADABLE_OPERATIONS lists the operations GfxThreadableDevice adds (the real
// back ends' common base), as OP(return type, name, (parameters), (argument names), const
// or nothing, "layout", null, body); the client is no threadable device and never
// receives them.

#include <cstdint>

enum GfxOpFlags : uint32_t
{
    kGfxOpPublish = 1,
    kGfxOpQuery = 2,
    kGfxOpOnce = 4,
};

// clang-format off
#define KOLVI_GFX_DEVICE_OPERATIONS(OP) \
    /* User backface mode off, forced cull mode -1, immediate mode reset; back ends then \
       forget every cached state. */ \
    OP(void, InvalidateState, (), (), , "", 10001, CUSTOM, GEN, 0, (INHERIT, ), (DEFINED, )) \
    OP(void, BeforePluginRender, (), (), , "", 0, CUSTOM, NONE, 0, (INHERIT, ), (DEFINED, )) \
    OP(void, AfterPluginRender, (), (), , "", 0, CUSTOM, NONE, 0, (INHERIT, ), (DEFINED, )) \
    OP(void*, GetNativeDevicePointer, (), (), , "", 0, FWD, NONE, 0, (INHERIT, ), (INLINE, { return nullptr; })) \
    /* Stores the graphics tier into the capability record. */ \
    OP(void, SetGraphicsCapsInt, (int value), (value), , "value", 0, FWD, NONE, 0, (INHERIT, ), (DEFINED, )) \
    OP(void, SetMaxBufferedFrames, (int count), (count), , "count", 10002, CUSTOM, GEN, 0, (INHERIT, ), (INLINE, { m_MaxBufferedFrames = count; })) \
    /* ---- Render state ---- */ \
    OP(void, Clear, (uint32_t clearFlags, const ColorRGBAf& color, float depth, int stencil), (clearFlags, color, depth, stencil), , "clearFlags, color, depth, stencil", 10003, CUSTOM, GEN, kGfxOpPublish, (EMPTY, ), (PURE, )) \
    OP(void, SetInvertProjectionMatrix, (bool invert), (invert), , "invert", 10006, CUSTOM, GEN, 0, (INHERIT, ), (DEFINED, )) \
    OP(void, BlendBarrier, (), (), , "", 10007, SER, GEN, 0, (INHERIT, ), (INLINE, {})) \
    OP(int, GetRenderJobCount, (), (), const, "", 0, FWD, NONE, kGfxOpQuery, (INHERIT, ), (INLINE, { return 1; })) \
    OP(int, GetRenderJobMinBatch, (), (), const, "", 0, FWD, NONE, kGfxOpQuery, (INHERIT, ), (INLINE, { return 128; })) \
    OP(DeviceBlendState*, CreateBlendState, (const GfxBlendState& state), (state), , "state", 10008, CUSTOM, CUSTOM, kGfxOpPublish | kGfxOpOnce, (HOOK, ), (PURE, )) \
    OP(DeviceDepthState*, CreateDepthState, (const GfxDepthState& state), (state), , "state", 10009, CUSTOM, CUSTOM, kGfxOpPublish | kGfxOpOnce, (HOOK, ), (PURE, )) \
    OP(DeviceStencilState*, CreateStencilState, (const GfxStencilState& state), (state), , "state", 10010, CUSTOM, CUSTOM, kGfxOpPublish | kGfxOpOnce, (HOOK, ), (PURE, )) \
    OP(DeviceRasterState*, CreateRasterState, (const GfxRasterState& state), (state), , "state", 10011, CUSTOM, CUSTOM, kGfxOpPublish | kGfxOpOnce, (HOOK, ), (PURE, )) \
    OP(void, SetBlendState, (const DeviceBlendState* state), (state), , "state", 10012, SER, GEN, 0, (SET, m_BlendState), (PURE, )) \
    OP(void, SetRasterState, (const DeviceRasterState* state), (state), , "state", 10015, SER, GEN, 0, (SET, m_RasterState), (PURE, )) \
    OP(void, SetDepthState, (const DeviceDepthState* state), (state), , "state", 10013, SER, GEN, 0, (SET, m_DepthState), (PURE, )) \
    OP(void, SetStencilState, (const DeviceStencilState* state, int stencilRef), (state, stencilRef), , "state, stencilRef", 10014, SER, GEN, 0, (HOOK, ), (PURE, )) \
    OP(void, SetStencilReference, (int stencilRef), (stencilRef), , "stencilRef", 0, CUSTOM, NONE, 0, (INHERIT, ), (INLINE, { m_StencilRef = stencilRef; })) \
    OP(void, SetSRGBWrite, (bool enable), (enable), , "enable", 10016, CUSTOM, GEN, 0, (SET, m_SRGBWrite), (PURE, )) \
    OP(bool, GetSRGBWrite, (), (), , "", 0, CUSTOM, NONE, 0, (RETURN, m_SRGBWrite), (PURE, )) \
    OP(void, SetUserBackfaceMode, (bool enable), (enable), , "enable", 10004, CUSTOM, GEN, 0, (SET, m_UserBackfaceMode), (PURE, )) \
    OP(void, SetForceCullMode, (int cullMode), (cullMode), , "cullMode", 10005, CUSTOM, GEN, 0, (SET, m_ForceCullMode), (PURE, )) \
    OP(void, SetWireframe, (bool wire), (wire), , "wire", 10122, CUSTOM, GEN, 0, (SET, m_Wireframe), (PURE, )) \
    OP(bool, GetWireframe, (), (), const, "", 0, CUSTOM, NONE, kGfxOpQuery, (RETURN, m_Wireframe), (PURE, )) \
    /* ---- Transforms and stereo ---- */ \
    /* SetWorldMatrix, then SetFrontFaceFlip with bit 2 (odd negative scale) of the type. */ \
    OP(void, SetWorldMatrixAndType, (const Matrix4x4f& matrix, int transformTypeBits), (matrix, transformTypeBits), , "matrix, transformTypeBits", 0, CUSTOM, NONE, 0, (INHERIT, ), (DEFINED, )) \
    OP(void, SetWorldMatrix, (const Matrix4x4f& matrix), (matrix), , "matrix", 10017, CUSTOM, GEN, 0, (INHERIT, ), (DEFINED, )) \
    OP(void, SetViewMatrix, (const Matrix4x4f& matrix), (matrix), , "matrix", 10018, CUSTOM, GEN, 0, (INHERIT, ), (DEFINED, )) \
    OP(void, SetProjectionMatrix, (const Matrix4x4f& matrix), (matrix), , "matrix", 10019, CUSTOM, GEN, 0, (INHERIT, ), (DEFINED, )) \
    OP(void, UpdateViewProjectionMatrix, (), (), , "", 10020, CUSTOM, GEN, 0, (INHERIT, ), (DEFINED, )) \
    OP(const Matrix4x4f&, GetStereoViewProjectionMatrix, (int eye), (eye), , "eye", 0, BASE, NONE, 0, (INHERIT, ), (DEFINED, )) \
    OP(void, SetStereoMatrix, (int eye, int kind, const Matrix4x4f& matrix), (eye, kind, matrix), , "eye, kind, matrix", 10021, CUSTOM, GEN, 0, (INHERIT, ), (DEFINED, )) \
    /* The eye's view-projection from its current projection and view, nothing else (a \
       projection set on its own leaves it as it was). */ \
    OP(void, UpdateStereoViewProjectionMatrix, (int eye), (eye), , "eye", 10022, CUSTOM, GEN, 0, (INHERIT, ), (DEFINED, )) \
    /* False (logged) for an unsupported kind; `out` is then untouched. */ \
    OP(bool, GetStereoMatrix, (int eye, int kind, Matrix4x4f& out), (eye, kind, out), const, "eye, kind, out", 0, BASE, NONE, kGfxOpQuery, (INHERIT, ), (DEFINED, )) \
    OP(void, SetStereoViewport, (int eye, const RectInt& rect), (eye, rect), , "eye, rect", 10028, CUSTOM, GEN, 0, (INHERIT, ), (DEFINED, )) \
    OP(void, SetStereoConstants, (const GfxStereoScissors& scissors), (scissors), , "scissors", 10029, SER, GEN, 0, (INHERIT, ), (DEFINED, )) \
    /* The stereo support links per-eye constant buffers through it: (left buffer name, \
       right buffer name, combined buffer name, size). */ \
    OP(void, SetViewportArray, (uint32_t first, uint32_t second, uint32_t third, uint64_t fourth), (first, second, third, fourth), , "first, second, third, fourth", 10042, SER, GEN, 0, (INHERIT, ), (INLINE, {})) \
    OP(void, SetStereoActiveEye, (int eyeMask), (eyeMask), , "eyeMask", 10023, CUSTOM, GEN, 0, (INHERIT, ), (INLINE, { m_StereoEyeMask = eyeMask; })) \
    OP(void, PushStereoMatrices, (), (), , "", 10024, SER, GEN, 0, (INHERIT, ), (DEFINED, )) \
    OP(void, PopStereoMatrices, (), (), , "", 10025, SER, GEN, 0, (INHERIT, ), (DEFINED, )) \
    OP(const Matrix4x4f&, GetWorldViewMatrix, (), (), const, "", 0, BASE, NONE, kGfxOpQuery, (INHERIT, ), (DEFINED, )) \
    OP(const Matrix4x4f&, GetWorldMatrix, (), (), const, "", 0, BASE, NONE, kGfxOpQuery, (INHERIT, ), (INLINE, { return m_WorldMatrix; })) \
    OP(const Matrix4x4f&, GetViewMatrix, (), (), const, "", 0, BASE, NONE, kGfxOpQuery, (INHERIT, ), (DEFINED, )) \
    OP(const Matrix4x4f&, GetProjectionMatrix, (), (), const, "", 0, BASE, NONE, kGfxOpQuery, (INHERIT, ), (INLINE, { return m_ProjectionMatrix; })) \
    OP(const Matrix4x4f&, GetDeviceProjectionMatrix, (), (), const, "", 0, BASE, NONE, kGfxOpQuery, (INHERIT, ), (DEFINED, )) \
    /* Converts a projection to this device's clip space (clip depth -1..1 or 0..1, \
       reversed depth from the capabilities, optional Y flip). */ \
    OP(void, CalculateDeviceProjectionMatrix, (Matrix4x4f& matrix, bool clipDepthMinusOneToOne, bool invertY), (matrix, clipDepthMinusOneToOne, invertY), const, "matrix&, clipDepthMinusOneToOne, invertY", 0, FWD, NONE, kGfxOpQuery, (INHERIT, ), (DEFINED, )) \
    OP(void, SetFrontFaceFlip, (bool flip), (flip), , "flip", 10026, SER, GEN, 0, (SET, m_FrontFaceFlip), (PURE, )) \
    /* ---- Viewport, scissor, textures and shader state ---- */ \
    OP(void, SetViewport, (const RectInt& rect), (rect), , "rect", 10027, CUSTOM, GEN, 0, (SET, m_Viewport), (PURE, )) \
    OP(RectInt, GetViewport, (), (), const, "", 0, CUSTOM, NONE, kGfxOpQuery, (RETURN, m_Viewport), (PURE, )) \
    OP(RectInt, GetViewportForRendering, (), (), const, "", 0, BASE, NONE, kGfxOpQuery, (INHERIT, ), (INLINE, { return GetViewport(); })) \
    OP(void, SetScissorRect, (const RectInt& rect), (rect), , "rect", 10030, CUSTOM, GEN, 0, (HOOK, ), (PURE, )) \
    OP(void, DisableScissor, (), (), , "", 10031, CUSTOM, GEN, 0, (HOOK, ), (PURE, )) \
    OP(bool, IsScissorEnabled, (), (), const, "", 0, CUSTOM, NONE, kGfxOpQuery, (RETURN, m_ScissorEnabled), (PURE, )) \
    OP(RectInt, GetScissorRect, (), (), const, "", 0, CUSTOM, NONE, kGfxOpQuery, (RETURN, m_Scissor), (PURE, )) \
    OP(void, SetTextures, (ShaderType stage, int count, const TextureBinding* textures), (stage, count, textures), , "stage, count, textures[count]", 10032, SER, GEN, 0, (EMPTY, ), (PURE, )) \
    /* Words: bind point in the low 32 bits, sampler state in the high 32 bits. */ \
    OP(void, SetInlineSamplers, (ShaderType stage, int count, const uint64_t* samplers), (stage, count, samplers), , "stage, count, samplers[count]", 10033, SER, GEN, 0, (INHERIT, ), (INLINE, {})) \
    OP(void, SetTextureParams, (TextureID texture, const GfxSamplerDesc& sampler), (texture, sampler), , "texture, sampler", 10034, ANY, GEN, kGfxOpPublish, (EMPTY, ), (PURE, )) \
    OP(void, SetShaderPropertiesCopied, (const ShaderPropertySheet& properties), (properties), , "properties", 10035, CUSTOM, CUSTOM, kGfxOpOnce, (EMPTY, ), (PURE, )) \
    OP(void, SetShaderPropertiesShared, (const ShaderPropertySheet& properties), (properties), , "properties", 10036, CUSTOM, CUSTOM, kGfxOpOnce, (INHERIT, ), (INLINE, { SetShaderPropertiesCopied(properties); })) \
    /* Creates the back end's program class for the type (GpuProgram.h); null when the \
       type cannot run here. */ \
    OP(GpuProgram*, CreateGpuProgram, (int programType, const uint8_t* data, size_t size, GpuProgramCreationOutput& output), (programType, data, size, output), , "programType, data{size}, size, output&", 10203, CUSTOM, CUSTOM, kGfxOpPublish, (INHERIT, ), (DEFINED, )) \
    OP(void, SetShadersMainThread, (ShaderSubProgram* const programs[kShaderTypeCount], const ShaderPropertySheet* material, const ShaderPropertySheet* context), (programs, material, context), , "programs[6], material, context", 10037, CUSTOM, CUSTOM, kGfxOpPublish, (INHERIT, ), (PURE, )) \
    OP(bool, IsShaderActive, (ShaderType stage), (stage), const, "stage", 0, CUSTOM, NONE, kGfxOpQuery, (HOOK, ), (PURE, )) \
    OP(void, DestroyGpuProgramParameters, (GpuProgramParamRecord* parameters), (parameters), , "parameters", 10038, SER, GEN, kGfxOpPublish | kGfxOpOnce, (HOOK, ), (PURE, )) \
    OP(void, DestroyGpuProgram, (GpuProgram* program), (program), , "program", 10192, CUSTOM, GEN, kGfxOpPublish | kGfxOpOnce, (INHERIT, ), (DEFINED, )) \
    /* Deletes a shader variant (DeleteShaderSubProgram); a device that replays commands \
       later deletes it behind the commands already recorded. */ \
    OP(void, DestroySubProgram, (ShaderSubProgram* program), (program), , "program", 10216, SER, GEN, kGfxOpPublish | kGfxOpOnce, (INHERIT, ), (DEFINED, )) \
    OP(void, UpdateConstantBuffer, (int32_t id, const void* data, uint32_t size), (id, data, size), , "id, data{size}, size", 10039, SER, GEN, kGfxOpPublish, (INHERIT, ), (INLINE, {})) \
    OP(void, SetConstantBufferBindings, (const int32_t* bufferIds, const int32_t* bindings, int count), (bufferIds, bindings, count), , "bufferIds[count], bindings[count], count", 10040, SER, GEN, 0, (INHERIT, ), (INLINE, {})) \
    /* One temporary block (label TempAlloc, 16-byte aligned) per size. */ \
    OP(void, AllocateScratchConstantBuffers, (void** outBlocks, const uint32_t* sizes, int count), (outBlocks, sizes, count), , "outBlocks&, sizes[count], count", 0, CUSTOM, NONE, 0, (INHERIT, ), (DEFINED, )) \
    /* Completes the fence, then UpdateConstantBuffer (id, block, size) and frees each block. */ \
    OP(void, ReleaseScratchConstantBuffers, (JobFence& fence, void* const* blocks, const int32_t* ids, const uint32_t* sizes, int count), (fence, blocks, ids, sizes, count), , "fence&, blocks[count], ids[count], sizes[count], count", 10041, CUSTOM, CUSTOM, kGfxOpOnce, (INHERIT, ), (DEFINED, )) \
    /* ---- Buffers and draws ---- */ \
    OP(GfxBuffer*, CreateBuffer, (const GfxBufferDesc& desc), (desc), , "desc", 0, FWD, NONE, 0, (HOOK, ), (PURE, )) \
    OP(void, InitializeBuffer, (GfxBuffer* buffer, const void* data, uint32_t flags), (buffer, data, flags), , "buffer, data, flags", 10124, CUSTOM, CUSTOM, kGfxOpPublish | kGfxOpOnce, (HOOK, ), (PURE, )) \
    /* Sets the out pointer to null and creates {size, stride 0, target, mode, 1, 0}. */ \
    OP(GfxBuffer*, CreateBufferSimple, (DynamicVBOScratchMemory*& outScratch, uint64_t size, uint32_t target, uint32_t mode), (outScratch, size, target, mode), , "outScratch&, size, target, mode", 0, FWD, NONE, 0, (INHERIT, ), (DEFINED, )) \
    OP(void*, RebindScratchMemoryBuffer, (DynamicVBOScratchMemory* scratch, GfxBuffer* buffer, uint64_t size), (scratch, buffer, size), , "scratch, buffer, size", 0, FWD, NONE, 0, (INHERIT, ), (DEFINED, )) \
    OP(void*, BeginBufferWriteWhole, (GfxBuffer* buffer), (buffer), , "buffer", 0, BASE, NONE, 0, (INHERIT, ), (INLINE, { return BeginBufferWrite(buffer, 0, 0); })) \
    OP(void, UpdateBuffer, (GfxBuffer* buffer, const void* data, uint32_t flags), (buffer, data, flags), , "buffer, data, flags", 10126, CUSTOM, CUSTOM, kGfxOpPublish | kGfxOpOnce, (HOOK, ), (PURE, )) \
    /* Maps [first, end), copies every range to its offset, unmaps (end - first bytes). */ \
    OP(void, UpdateBufferRanges, (GfxBuffer* buffer, const GfxBufferUpdateRange* ranges, int rangeCount, uint32_t first, uint32_t end), (buffer, ranges, rangeCount, first, end), , "buffer, ranges, rangeCount, first, end", 10128, CUSTOM, CUSTOM, kGfxOpPublish | kGfxOpOnce, (INHERIT, ), (DEFINED, )) \
    OP(void*, BeginBufferWrite, (GfxBuffer* buffer, size_t offset, size_t size), (buffer, offset, size), , "buffer, offset, size", 0, CUSTOM, NONE, 0, (HOOK, ), (PURE, )) \
    OP(void, EndBufferWrite, (GfxBuffer* buffer, size_t bytesWritten), (buffer, bytesWritten), , "buffer, bytesWritten", 10127, CUSTOM, CUSTOM, kGfxOpPublish | kGfxOpOnce, (EMPTY, ), (PURE, )) \
    OP(void, DeleteBuffer, (GfxBuffer* buffer), (buffer), , "buffer", 10125, CUSTOM, GEN, kGfxOpPublish | kGfxOpOnce, (HOOK, ), (PURE, )) \
    /* Draws a render loop's batch; a device that cannot gives back what the batch hands over. */ \
    OP(void, DrawBuffersBatch, (const GfxDrawBuffersBatch& batch), (batch), , "batch", 10129, SER, GEN, kGfxOpPublish, (INHERIT, ), (DEFINED, )) \
    OP(VertexDeclaration*, GetVertexDeclaration, (const VertexChannelsInfo& channels), (channels), , "channels", 0, FWD, NONE, 0, (HOOK, ), (INLINE, { return nullptr; })) \
    /* The default-value stream of `kind` (0: 20-byte vertices, 1: 28-byte vertices) with \
       room for at least `vertexCount` vertices. */ \
    OP(GfxBuffer*, GetDefaultVertexBuffer, (int kind, uint32_t vertexCount), (kind, vertexCount), , "kind, vertexCount", 0, BASE, NONE, 0, (INHERIT, ), (DEFINED, )) \
    OP(void, DrawBuffers, (GfxBuffer* indexBuffer, uint32_t indexStride, GfxBuffer* const* vertexBuffers, const uint32_t* vertexStrides, int streamCount, const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* vertexDecl), (indexBuffer, indexStride, vertexBuffers, vertexStrides, streamCount, ranges, rangeCount, vertexDecl), , "indexBuffer, indexStride, vertexBuffers[streamCount], vertexStrides[streamCount], streamCount, ranges[rangeCount], rangeCount, vertexDecl", 10131, THR, GEN, kGfxOpPublish, (HOOK, ), (INLINE, { })) \
    OP(void, DrawBuffersIndirect, (GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const uint32_t* vertexStrides, int streamCount, int topology, GfxBuffer* argsBuffer, uint32_t argsOffset, VertexDeclaration* vertexDecl), (indexBuffer, vertexBuffers, vertexStrides, streamCount, topology, argsBuffer, argsOffset, vertexDecl), , "indexBuffer, vertexBuffers[streamCount], vertexStrides[streamCount], streamCount, topology, argsBuffer, argsOffset, vertexDecl", 10132, THR, GEN, kGfxOpPublish, (INHERIT, ), (INLINE, { })) \
    /* The vertex streams of the following draws that advance once per instance (bit s: \
       stream s), the others once per vertex; 0, the start, for none. Only for devices with \
       GraphicsCaps::hasInstancedVertexStreams; others leave every stream per vertex. */ \
    OP(void, SetInstanceVertexStreams, (uint32_t streamMask), (streamMask), , "streamMask", 10234, SER, GEN, 0, (INHERIT, ), (INLINE, {})) \
    /* kind 1 vertices, 2 indices; through the dynamic geometry buffer. */ \
    OP(GeometryBufferRef, AllocateDynamicGeometrySpace, (int kind, uint32_t elementCount, uint32_t elementSize), (kind, elementCount, elementSize), , "kind, elementCount, elementSize", 0, FWD, NONE, 0, (INHERIT, ), (DEFINED, )) \
    /* Waits for the fence, then draws the job-written ranges (offsets of the references \
       added to the ranges). */ \
    OP(void, DrawGeometryJobBuffers, (const GeometryBufferRef& vertexRef, uint32_t vertexStride, const GeometryBufferRef& indexRef, uint32_t indexSize, GeometryJobFenceNumber fence, const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* vertexDecl), (vertexRef, vertexStride, indexRef, indexSize, fence, ranges, rangeCount, vertexDecl), , "vertexRef, vertexStride, indexRef, indexSize, fence, ranges[rangeCount], rangeCount, vertexDecl", 10047, CUSTOM, GEN, kGfxOpPublish | kGfxOpOnce, (INHERIT, ), (DEFINED, )) \
    OP(void, ScheduleGeometryJobs, (JobFunc jobFunction, const GeometryJobRequest* requests, int count), (jobFunction, requests, count), , "jobFunction, requests[count], count", 10048, THR, GEN, kGfxOpPublish | kGfxOpOnce, (INHERIT, ), (DEFINED, )) \
    OP(void, ScheduleDynamicVBOGeometryJobs, (GeometryJobFenceNumber fence, JobForEachFunc itemFunction, JobFunc releaseFunction, DynamicVBOGeometryJobData* jobData, uint32_t itemCount, const GeometryBufferRef* vertexRef, const GeometryBufferRef* indexRef), (fence, itemFunction, releaseFunction, jobData, itemCount, vertexRef, indexRef), , "fence, itemFunction, releaseFunction, jobData, itemCount, vertexRef*, indexRef*", 10049, CUSTOM, GEN, kGfxOpPublish | kGfxOpOnce, (INHERIT, ), (DEFINED, )) \
    /* Nothing for kInvalidGeometryJobFence; afterwards the fence reads invalid. */ \
    OP(void, WaitOnGeometryJob, (GeometryJobFenceNumber& fence), (fence), , "fence&", 10045, CUSTOM, CUSTOM, kGfxOpOnce, (INHERIT, ), (DEFINED, )) \
    OP(void, FinishPendingGeometryJobs, (), (), , "", 0, CUSTOM, NONE, 0, (INHERIT, ), (DEFINED, )) \
    OP(void, WaitOnAllGeometryJobs, (uint32_t count), (count), , "count", 10043, CUSTOM, GEN, kGfxOpPublish | kGfxOpOnce, (INHERIT, ), (DEFINED, )) \
    OP(bool, BeginDynamicBatching, (uint32_t shaderChannels, uint32_t callerValue, uint32_t vertexStride, VertexDeclaration* vertexDecl, uint32_t vertexCount, uint32_t indexCount, int topology), (shaderChannels, callerValue, vertexStride, vertexDecl, vertexCount, indexCount, topology), , "shaderChannels, callerValue, vertexStride, vertexDecl, vertexCount, indexCount, topology", 0, BASE, NONE, 0, (INHERIT, ), (DEFINED, )) \
    OP(void, DynamicBatchMesh, (const Matrix4x4f& matrix, const uint8_t* vertexData, uint32_t firstVertex, uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount, const VertexChannelsInfo& sourceChannels, uint32_t transformFlags), (matrix, vertexData, firstVertex, vertexCount, indices, indexCount, sourceChannels, transformFlags), , "matrix, vertexData, firstVertex, vertexCount, indices, indexCount, sourceChannels, transformFlags", 0, BASE, NONE, 0, (INHERIT, ), (DEFINED, )) \
    OP(void, EndDynamicBatching, (int transformType), (transformType), , "transformType", 0, BASE, NONE, 0, (INHERIT, ), (DEFINED, )) \
    OP(void, AddSetPassCallStat, (), (), , "", 10054, THR, GEN, 0, (INHERIT, ), (INLINE, { ++m_Stats.counters.setPassCalls; })) \
    /* The three drop one reference of a thread-shared object (SharedMeshData and \
       SharedTextureData are such objects); the last drop frees it. */ \
    OP(void, ReleaseSharedMeshData, (ThreadSharedObject* data), (data), , "data", 10055, THR, GEN, kGfxOpOnce, (INHERIT, ), (DEFINED, )) \
    OP(void, ReleaseSharedTextureData, (ThreadSharedObject* data), (data), , "data", 10056, THR, GEN, kGfxOpOnce, (INHERIT, ), (DEFINED, )) \
    OP(void, ReleaseThreadSharedObject, (ThreadSharedObject* object), (object), , "object", 10057, THR, GEN, kGfxOpOnce, (INHERIT, ), (DEFINED, )) \
    OP(GfxGPUFence*, CreateGPUFence, (), (), , "", 0, FWD, NONE, 0, (INHERIT, ), (INLINE, { return nullptr; })) \
    OP(void, InsertGPUFence, (GfxGPUFence* fence), (fence), , "fence", 10058, THR, GEN, kGfxOpPublish | kGfxOpOnce, (INHERIT, ), (INLINE, {})) \
    OP(GfxGPUFence*, CreateAndInsertGPUFence, (), (), , "", 0, BASE, NONE, 0, (INHERIT, ), (DEFINED, )) \
    OP(void, WaitOnGPUFence, (GfxGPUFence* fence), (fence), , "fence", 10218, SER, GEN, kGfxOpPublish, (INHERIT, ), (INLINE, {})) \
    OP(void, WaitOnGPUFenceStage, (GfxGPUFence* fence, int stage), (fence, stage), , "fence, stage", 10219, SER, GEN, kGfxOpPublish, (INHERIT, ), (INLINE, {})) \
    OP(void, WaitOnGPUFences, (GfxGPUFence* const* fences, int count), (fences, count), , "fences[count], count", 10220, SER, GEN, kGfxOpPublish, (INHERIT, ), (INLINE, {})) \
    /* Dispatch the built-in skinning and blend-shape kernels through the current device's \
       compute calls (GpuSkinning.h); every back end and the client share these bodies. */ \
    OP(void, SkinOnGPU, (const GpuSkinningRequest& request), (request), , "request", 0, BASE, NONE, 0, (INHERIT, ), (DEFINED, )) \
    OP(void, ApplyBlendShape, (const GpuBlendShapeRequest& request), (request), , "request", 0, BASE, NONE, 0, (INHERIT, ), (DEFINED, )) \
    OP(void, ReleaseSkinningData, (GpuSkinningData* data), (data), , "data", 10062, THR, GEN, kGfxOpPublish | kGfxOpOnce, (INHERIT, ), (DEFINED, )) \
    /* ---- Render surfaces and targets ---- */ \
    OP(RenderSurfaceHandle, CreateRenderColorSurfaceSimple, (TextureID texture, int width, int height, int samples, int depth, int dim, uint32_t flags, GraphicsFormat format), (texture, width, height, samples, depth, dim, flags, format), , "texture, width, height, samples, depth, dim, flags, format", 0, CUSTOM, NONE, 0, (INHERIT, ), (DEFINED, )) \
    OP(RenderSurfaceHandle, CreateRenderColorSurface, (TextureID texture, int width, int height, int samples, int depth, int mipCount, int dim, uint32_t flags, GraphicsFormat format), (texture, width, height, samples, depth, mipCount, dim, flags, format), , "texture, width, height, samples, depth, mipCount, dim, flags, format", 0, CUSTOM, NONE, 0, (INHERIT, ), (DEFINED, )) \
    OP(RenderSurfaceHandle, CreateRenderDepthSurface, (TextureID texture, int width, int height, int samples, int depth, int dim, DepthBufferFormat depthFormat, uint32_t flags), (texture, width, height, samples, depth, dim, depthFormat, flags), , "texture, width, height, samples, depth, dim, depthFormat, flags", 0, CUSTOM, NONE, 0, (INHERIT, ), (DEFINED, )) \
    OP(void, DestroyRenderSurface, (RenderSurfaceHandle& surface), (surface), , "surface&", 0, CUSTOM, NONE, 0, (INHERIT, ), (DEFINED, )) \
    OP(void, ResolveColorSurface, (RenderSurfaceHandle source, RenderSurfaceHandle destination), (source, destination), , "source, destination", 10075, SER, GEN, kGfxOpPublish, (EMPTY, ), (PURE, )) \
    OP(void, ResolveDepthIntoTexture, (RenderSurfaceHandle source, RenderSurfaceHandle destination), (source, destination), , "source, destination", 10076, SER, GEN, kGfxOpPublish, (INHERIT, ), (INLINE, {})) \
    OP(void, SetSurfaceFlags, (RenderSurfaceHandle surface), (surface), , "surface", 10073, CUSTOM, GEN, kGfxOpPublish, (EMPTY, ), (PURE, )) \
    OP(void, SkipNextRestoreOnActiveTargets, (), (), , "", 0, CUSTOM, NONE, 0, (INHERIT, ), (INLINE, {})) \
    OP(void, SkipNextRestoreOnSurface, (RenderSurfaceHandle surface), (surface), , "surface", 0, CUSTOM, NONE, 0, (INHERIT, ), (INLINE, {})) \
    OP(RenderSurfaceHandle, GetActiveRenderColorSurface, (int index), (index), const, "index", 0, CUSTOM, NONE, kGfxOpQuery, (HOOK, ), (PURE, )) \
    OP(RenderSurfaceHandle, GetActiveRenderDepthSurface, (), (), const, "", 0, CUSTOM, NONE, kGfxOpQuery, (RETURN, m_Targets.depth), (PURE, )) \
    OP(int, GetActiveRenderTargetCount, (), (), const, "", 0, CUSTOM, NONE, kGfxOpQuery, (RETURN, m_Targets.colorCount), (PURE, )) \
    /* Fills kMaxSupportedRenderTargets colour handles (and the depth one); returns the count. */ \
    OP(int, GetActiveRenderSurfaces, (RenderSurfaceHandle* outColor, RenderSurfaceHandle* outDepth), (outColor, outDepth), const, "outColor&, outDepth&", 0, BASE, NONE, kGfxOpQuery, (INHERIT, ), (DEFINED, )) \
    OP(int, GetActiveRenderSurfaceWidth, (), (), const, "", 0, CUSTOM, NONE, kGfxOpQuery, (INHERIT, ), (DEFINED, )) \
    OP(int, GetActiveRenderSurfaceHeight, (), (), const, "", 0, CUSTOM, NONE, kGfxOpQuery, (INHERIT, ), (DEFINED, )) \
    OP(bool, IsActiveRenderTargetBackBuffer, (), (), const, "", 0, BASE, NONE, kGfxOpQuery, (INHERIT, ), (DEFINED, )) \
    OP(RenderSurfaceHandle, GetBackBufferColorSurface, (), (), const, "", 0, BASE, NONE, kGfxOpQuery, (INHERIT, ), (INLINE, { return RenderSurfaceHandle(m_BackBufferColor); })) \
    OP(RenderSurfaceHandle, GetBackBufferDepthSurface, (), (), const, "", 0, BASE, NONE, kGfxOpQuery, (INHERIT, ), (INLINE, { return RenderSurfaceHandle(m_BackBufferDepth); })) \
    /* Copies both records into the back-buffer records and sets their back-buffer flags. */ \
    OP(void, SetBackBufferColorDepthSurface, (RenderSurfaceBase* color, RenderSurfaceBase* depth), (color, depth), , "color, depth", 10077, CUSTOM, CUSTOM, kGfxOpPublish | kGfxOpOnce, (INHERIT, ), (DEFINED, )) \
    OP(void, UpdateFrameTimingScale, (const FrameTimingScale& scale), (scale), , "scale", 10223, SER, GEN, 0, (INHERIT, ), (INLINE, {})) \
    OP(size_t, GetRenderSurfaceRecordSize, (bool isColor), (isColor), const, "isColor", 0, CUSTOM, NONE, kGfxOpQuery, (RETURN, sizeof(RenderSurfaceBase)), (PURE, )) \
    /* Zeroed record of GetRenderSurfaceRecordSize bytes (label GfxDevice, 16-aligned). */ \
    OP(RenderSurfaceBase*, AllocRenderSurface, (bool isColor), (isColor), , "isColor", 10145, CUSTOM, CUSTOM, kGfxOpPublish | kGfxOpOnce, (INHERIT, ), (DEFINED, )) \
    OP(void, DeallocRenderSurface, (RenderSurfaceBase* surface), (surface), , "surface", 10147, CUSTOM, CUSTOM, kGfxOpPublish | kGfxOpOnce, (INHERIT, ), (DEFINED, )) \
    OP(bool, CreateColorRenderSurfacePlatform, (RenderSurfaceBase* surface, int mipCount, GraphicsFormat format), (surface, mipCount, format), , "surface, mipCount, format", 10063, CUSTOM, CUSTOM, kGfxOpPublish | kGfxOpOnce, (RETURN, true), (PURE, )) \
    OP(bool, CreateDepthRenderSurfacePlatform, (RenderSurfaceBase* surface, DepthBufferFormat depthFormat), (surface, depthFormat), , "surface, depthFormat", 10064, CUSTOM, CUSTOM, kGfxOpPublish | kGfxOpOnce, (RETURN, true), (PURE, )) \
    OP(void, DiscardColorSurfaceContents, (RenderSurfaceHandle surface, bool flag), (surface, flag), , "surface, flag", 10065, SER, GEN, 0, (INHERIT, ), (INLINE, {})) \
    OP(void, DiscardDepthSurfaceContents, (RenderSurfaceHandle surface, bool flag), (surface, flag), , "surface, flag", 10066, SER, GEN, 0, (INHERIT, ), (INLINE, {})) \
    OP(void, UpdateColorSurfaceUsage, (RenderSurfaceHandle surface, int a, int b, int c, float d), (surface, a, b, c, d), , "surface, a, b, c, d", 10067, SER, GEN, 0, (INHERIT, ), (INLINE, {})) \
    OP(void, UpdateDepthSurfaceUsage, (RenderSurfaceHandle surface, int depthOrStencil, int a, int b, int c, float d), (surface, depthOrStencil, a, b, c, d), , "surface, depthOrStencil, a, b, c, d", 10068, SER, GEN, 0, (INHERIT, ), (INLINE, { })) \
    OP(void, ScaleRenderSurface, (RenderSurfaceHandle surface, float widthScale, float heightScale), (surface, widthScale, heightScale), , "surface, widthScale, heightScale", 10069, SER, GEN, 0, (INHERIT, ), (INLINE, {})) \
    OP(void, DestroyRenderSurfacePlatform, (RenderSurfaceBase* surface), (surface), , "surface", 10071, SER, GEN, kGfxOpPublish | kGfxOpOnce, (EMPTY, ), (PURE, )) \
    /* Copies GetRenderSurfaceRecordSize (of the source's kind) bytes. */ \
    OP(void, CopyRenderSurfaceDesc, (RenderSurfaceBase* destination, const RenderSurfaceBase* source), (destination, source), , "destination, source", 10146, CUSTOM, GEN, kGfxOpPublish | kGfxOpOnce, (INHERIT, ), (DEFINED, )) \
    OP(void, AliasRenderSurfacePlatform, (RenderSurfaceBase* surface, TextureID previousTexture), (surface, previousTexture), , "surface, previousTexture", 10070, CUSTOM, CUSTOM, kGfxOpOnce, (INHERIT, ), (INLINE, {})) \
    OP(void, PrepareSurfaceForUse, (RenderSurfaceHandle surface, uint32_t useFlags), (surface, useFlags), , "surface, useFlags", 10078, SER, GEN, 0, (INHERIT, ), (INLINE, {})) \
    /* ---- Texture identifiers and textures ---- */ \
    /* From the process-wide allocator: 11 upwards, reused only after 1024 later frees. */ \
    OP(TextureID, CreateTextureID, (), (), , "", 0, FWD, NONE, 0, (INHERIT, ), (DEFINED, )) \
    OP(void, CreateSurfaceResolveTarget, (RenderSurfaceBase* surface), (surface), , "surface", 0, FWD, NONE, 0, (INHERIT, ), (INLINE, {})) \
    OP(void, FreeTextureID, (TextureID texture), (texture), , "texture", 0, FWD, NONE, 0, (INHERIT, ), (DEFINED, )) \
    /* Records `nativeTexture` under the ID in TextureIdMap (Register) or clears it. */ \
    OP(void, RegisterNativeTexture, (TextureID texture, intptr_t nativeTexture, TextureDimension dim), (texture, nativeTexture, dim), , "texture, nativeTexture, dim", 10080, SER, GEN, kGfxOpPublish | kGfxOpOnce, (INHERIT, ), (DEFINED, )) \
    OP(void, UnregisterNativeTexture, (TextureID texture), (texture), , "texture", 10081, SER, GEN, kGfxOpPublish | kGfxOpOnce, (INHERIT, ), (DEFINED, )) \
    /* Swaps the two map entries, then DeleteTexture (newID) and FreeTextureID (newID). */ \
    OP(void, RenameTexture, (TextureID oldID, TextureID newID), (oldID, newID), , "oldID, newID", 10224, SER, GEN, kGfxOpPublish | kGfxOpOnce, (INHERIT, ), (DEFINED, )) \
    OP(bool, IsTextureCreated, (TextureID texture, TextureDimension dim), (texture, dim), const, "texture, dim", 0, FWD, NONE, kGfxOpQuery, (INHERIT, ), (INLINE, { return false; })) \
    OP(GfxAsyncTextureRequest*, CreateAsyncTextureRequest, (TextureID texture, TextureDimension dim, const uint8_t* pixels, int width, int height, GraphicsFormat format, size_t dataSize, uint32_t mipCountAndFlags), (texture, dim, pixels, width, height, format, dataSize, mipCountAndFlags), , "texture, dim, pixels, width, height, format, dataSize, mipCountAndFlags", 0, FWD, NONE, 0, (INHERIT, ), (INLINE, { return nullptr; })) \
    OP(bool, CreateTextureFromRequest, (GfxAsyncTextureRequest* request, void** outHandle), (request, outHandle), , "request, outHandle&", 0, FWD, NONE, 0, (INHERIT, ), (DEFINED, )) \
    OP(void, FinishAsyncTextureRequest, (GfxAsyncTextureRequest* request, void* handle), (request, handle), , "request, handle", 0, FWD, NONE, 0, (INHERIT, ), (INLINE, {})) \
    OP(void, ReleaseAsyncTextureHandle, (void*& handle), (handle), , "handle&", 0, FWD, NONE, 0, (INHERIT, ), (INLINE, {})) \
    OP(void, ReleaseAsyncTextureRequest, (GfxAsyncTextureRequest* request), (request), , "request", 0, FWD, NONE, 0, (INHERIT, ), (INLINE, {})) \
    OP(void, UploadTexture2D, (TextureID texture, TextureDimension dim, const uint8_t* pixels, size_t size, int width, int height, GraphicsFormat format, int mipCount, uint32_t uploadFlags), (texture, dim, pixels, size, width, height, format, mipCount, uploadFlags), , "texture, dim, pixels{size}, size, width, height, format, mipCount, uploadFlags", 10082, ANY, GEN, kGfxOpPublish | kGfxOpOnce, (EMPTY, ), (PURE, )) \
    OP(void, UploadTextureSubData2D, (TextureID texture, const uint8_t* pixels, size_t size, int mip, int x, int y, int width, int height, GraphicsFormat format), (texture, pixels, size, mip, x, y, width, height, format), , "texture, pixels{size}, size, mip, x, y, width, height, format", 10083, ANY, GEN, kGfxOpPublish | kGfxOpOnce, (EMPTY, ), (PURE, )) \
    OP(void, UploadTextureCube, (TextureID texture, const uint8_t* pixels, size_t faceDataSize, int edge, GraphicsFormat format, int mipCount, uint32_t uploadFlags), (texture, pixels, faceDataSize, edge, format, mipCount, uploadFlags), , "texture, pixels{faceDataSize*6}, faceDataSize, edge, format, mipCount, uploadFlags", 10084, ANY, GEN, kGfxOpPublish | kGfxOpOnce, (EMPTY, ), (PURE, )) \
    OP(void, UploadTexture3D, (TextureID texture, const uint8_t* pixels, size_t size, int width, int height, int depth, GraphicsFormat format, int mipCount, uint32_t uploadFlags), (texture, pixels, size, width, height, depth, format, mipCount, uploadFlags), , "texture, pixels{size}, size, width, height, depth, format, mipCount, uploadFlags", 10085, ANY, GEN, kGfxOpPublish | kGfxOpOnce, (EMPTY, ), (PURE, )) \
    OP(void, DeleteTexture, (TextureID texture), (texture), , "texture", 10088, CUSTOM, GEN, kGfxOpPublish | kGfxOpOnce, (EMPTY, ), (PURE, )) \
    OP(void, UploadTexture2DArray, (TextureID texture, const uint8_t* pixels, size_t elementSize, int width, int height, int depth, GraphicsFormat format, int mipCount, uint32_t uploadFlags), (texture, pixels, elementSize, width, height, depth, format, mipCount, uploadFlags), , "texture, pixels{elementSize*depth}, elementSize, width, height, depth, format, mipCount, uploadFlags", 10086, ANY, GEN, kGfxOpPublish | kGfxOpOnce, (INHERIT, ), (INLINE, { })) \
    OP(void, UploadTextureCubeArray, (TextureID texture, const uint8_t* pixels, size_t elementSize, int edge, int count, GraphicsFormat format, int mipCount, uint32_t uploadFlags), (texture, pixels, elementSize, edge, count, format, mipCount, uploadFlags), , "texture, pixels{elementSize*count*6}, elementSize, edge, count, format, mipCount, uploadFlags", 10087, ANY, GEN, kGfxOpPublish | kGfxOpOnce, (INHERIT, ), (INLINE, { })) \
    OP(void, GenerateMips, (RenderSurfaceHandle surface), (surface), , "surface", 10079, SER, GEN, kGfxOpPublish, (INHERIT, ), (INLINE, {})) \
    OP(void, CopyTexture, (TextureID source, TextureID destination), (source, destination), , "source, destination", 10091, ANY, GEN, kGfxOpPublish | kGfxOpOnce, (INHERIT, ), (INLINE, {})) \
    OP(void, CopyTextureElement, (TextureID source, int sourceElement, int sourceMip, TextureID destination, int destinationElement, int destinationMip), (source, sourceElement, sourceMip, destination, destinationElement, destinationMip), , "source, sourceElement, sourceMip, destination, destinationElement, destinationMip", 10092, ANY, GEN, kGfxOpPublish | kGfxOpOnce, (INHERIT, ), (INLINE, { })) \
    OP(void, CopyTextureRegion, (TextureID source, int sourceElement, int sourceMip, int sourceX, int sourceY, int width, int height, TextureID destination, int destinationElement, int destinationMip, int destinationX, int destinationY), (source, sourceElement, sourceMip, sourceX, sourceY, width, height, destination, destinationElement, destinationMip, destinationX, destinationY), , "source, sourceElement, sourceMip, sourceX, sourceY, width, height, destination, destinationElement, destinationMip, destinationX, destinationY", 10093, ANY, GEN, kGfxOpPublish | kGfxOpOnce, (INHERIT, ), (INLINE, { })) \
    OP(GfxFormatSamples, QueryTextureFormatSamples, (GraphicsFormat format, int samples), (format, samples), , "format, samples", 10089, CUSTOM, CUSTOM, kGfxOpPublish | kGfxOpOnce, (INHERIT, ), (INLINE, { return {}; })) \
    OP(void, SetTextureSamplerState, (TextureID texture, const GfxSamplerDesc& sampler), (texture, sampler), , "texture, sampler", 10090, SER, GEN, kGfxOpPublish | kGfxOpOnce, (INHERIT, ), (INLINE, {})) \
    /* ---- Frames, presentation and fences ---- */ \
    OP(bool, IsValid, (), (), const, "", 0, CUSTOM, NONE, kGfxOpQuery, (RETURN, true), (PURE, )) \
    OP(void, FlushCommands, (), (), , "", 10094, SER, GEN, kGfxOpPublish, (INHERIT, ), (INLINE, {})) \
    OP(void, BeginFrame, (), (), , "", 10095, CUSTOM, GEN, 0, (HOOK, ), (PURE, )) \
    OP(void, EndFrame, (), (), , "", 10096, CUSTOM, GEN, 0, (HOOK, ), (PURE, )) \
    OP(void, InvokeWithDevice, (GfxDeviceInvokeFunc function), (function), , "function", 10097, CUSTOM, CUSTOM, kGfxOpPublish, (INHERIT, ), (INLINE, { function(*this, true); })) \
    OP(void, PresentFrame, (), (), , "", 0, CUSTOM, NONE, 0, (EMPTY, ), (PURE, )) \
    OP(void, PresentFrameAlt, (int value), (value), , "value", 10098, CUSTOM, CUSTOM, kGfxOpPublish, (INHERIT, ), (INLINE, { PresentFrame(); })) \
    OP(bool, IsValidState, (), (), , "", 0, FWD, NONE, 0, (INHERIT, ), (INLINE, { return true; })) \
    OP(bool, HandleInvalidState, (), (), , "", 10100, CUSTOM, GEN, 0, (INHERIT, ), (INLINE, { return true; })) \
    OP(void, FinishRendering, (), (), , "", 10101, SER, GEN, kGfxOpPublish, (INHERIT, ), (INLINE, {})) \
    OP(void, FlushRendering, (), (), , "", 10102, CUSTOM, CUSTOM, kGfxOpPublish, (EMPTY, ), (PURE, )) \
    OP(uint32_t, InsertCPUFence, (), (), , "", 10103, CUSTOM, CUSTOM, kGfxOpPublish, (INHERIT, ), (INLINE, { return 0; })) \
    OP(bool, IsCPUFencePassed, (uint32_t fence), (fence), , "fence", 0, CUSTOM, NONE, 0, (INHERIT, ), (INLINE, { return true; })) \
    OP(void, WaitOnCPUFence, (uint32_t fence), (fence), , "fence", 0, CUSTOM, NONE, 0, (INHERIT, ), (INLINE, {})) \
    OP(void, AcquireThreadOwnership, (), (), , "", 10149, CUSTOM, CUSTOM, kGfxOpPublish, (INHERIT, ), (INLINE, {})) \
    OP(void, ReleaseThreadOwnership, (), (), , "", 10148, CUSTOM, CUSTOM, kGfxOpPublish, (INHERIT, ), (INLINE, {})) \
    /* ---- Immediate mode (forwarded to the device's immediate-mode object) ---- */ \
    OP(void, ImmediateVertex, (float x, float y, float z), (x, y, z), , "x, y, z", 10104, SER, GEN, kGfxOpPublish, (INHERIT, ), (DEFINED, )) \
    OP(void, ImmediateNormal, (float x, float y, float z), (x, y, z), , "x, y, z", 10105, SER, GEN, 0, (INHERIT, ), (DEFINED, )) \
    OP(void, ImmediateColor, (float r, float g, float b, float a), (r, g, b, a), , "r, g, b, a", 10106, SER, GEN, 0, (INHERIT, ), (DEFINED, )) \
    OP(void, ImmediateTexCoordAll, (float x, float y, float z), (x, y, z), , "x, y, z", 10107, SER, GEN, 0, (INHERIT, ), (DEFINED, )) \
    OP(void, ImmediateTexCoord, (int unit, float x, float y, float z), (unit, x, y, z), , "unit, x, y, z", 10108, SER, GEN, 0, (INHERIT, ), (DEFINED, )) \
    OP(void, ImmediateBegin, (GfxPrimitiveType type, uint32_t channelMask), (type, channelMask), , "type, channelMask", 10109, SER, GEN, kGfxOpPublish, (INHERIT, ), (DEFINED, )) \
    OP(void, ImmediateEnd, (), (), , "", 10110, CUSTOM, GEN, kGfxOpPublish, (INHERIT, ), (DEFINED, )) \
    /* ---- Read-back, draw hooks, statistics and names ---- */ \
    OP(bool, ReadbackTexture, (int x, int y, int width, int height, uint8_t* destination), (x, y, width, height, destination), , "x, y, width, height, destination", 10111, CUSTOM, CUSTOM, kGfxOpPublish, (EMPTY, ), (PURE, )) \
    OP(bool, ReadbackImage, (ImageReference& image, int x, int y, int width, int height, int destinationX, int destinationY), (image, x, y, width, height, destinationX, destinationY), , "image&, x, y, width, height, destinationX, destinationY", 10112, CUSTOM, CUSTOM, kGfxOpPublish, (EMPTY, ), (PURE, )) \
    OP(void, GrabIntoRenderTexture, (RenderSurfaceHandle surface, RenderSurfaceHandle resolveSurface, int x, int y, int width, int height), (surface, resolveSurface, x, y, width, height), , "surface, resolveSurface, x, y, width, height", 10113, CUSTOM, GEN, kGfxOpPublish, (EMPTY, ), (PURE, )) \
    OP(void, BeforeDrawCall, (), (), , "", 0, CUSTOM, NONE, 0, (EMPTY, ), (PURE, )) \
    OP(void, BeforeStereoDraw, (const GfxStereoDrawRecord* record), (record), , "record", 0, CUSTOM, NONE, 0, (INHERIT, ), (INLINE, {})) \
    OP(void, GenerateRenderSurfaceMips, (RenderSurfaceHandle surface), (surface), , "surface", 10226, SER, GEN, kGfxOpPublish, (INHERIT, ), (INLINE, {})) \
    OP(void, ResetFrameStats, (), (), , "", 10115, CUSTOM, GEN, 0, (INHERIT, ), (DEFINED, )) \
    OP(void, BeginFrameStats, (), (), , "", 10116, CUSTOM, CUSTOM, 0, (INHERIT, ), (DEFINED, )) \
    OP(void, EndFrameStats, (), (), , "", 10117, CUSTOM, CUSTOM, 0, (INHERIT, ), (DEFINED, )) \
    OP(void, SaveStats, (), (), , "", 10118, CUSTOM, GEN, 0, (INHERIT, ), (DEFINED, )) \
    OP(void, RestoreStats, (), (), , "", 10119, CUSTOM, GEN, 0, (INHERIT, ), (DEFINED, )) \
    OP(void, SyncStats, (), (), , "", 10120, CUSTOM, CUSTOM, 0, (INHERIT, ), (INLINE, {})) \
    /* Keeps the back buffer's size in the base (the client's mirror answers GetBackBufferSize). */ \
    OP(void, SetBackBufferSize, (int width, int height), (width, height), , "width, height", 10121, CUSTOM, GEN, 0, (INHERIT, ), (DEFINED, )) \
    /* The size SetBackBufferSize stored; 0 x 0 before the first. */ \
    OP(void, GetBackBufferSize, (int& width, int& height), (width, height), const, "width&, height&", 0, BASE, NONE, kGfxOpQuery, (INHERIT, ), (DEFINED, )) \
    OP(void, SetGlobalDepthBias, (float bias, float slopeBias), (bias, slopeBias), , "bias, slopeBias", 10227, CUSTOM, GEN, 0, (INHERIT, ), (DEFINED, )) \
    OP(void, GetGlobalDepthBias, (float& bias, float& slopeBias), (bias, slopeBias), const, "bias&, slopeBias&", 0, BASE, NONE, kGfxOpQuery, (INHERIT, ), (DEFINED, )) \
    OP(void, BeginProfileEvent, (const ProfilerMarker* marker), (marker), , "marker", 10150, SER, GEN, 0, (INHERIT, ), (INLINE, {})) \
    OP(void, EndProfileEvent, (), (), , "", 10151, SER, GEN, 0, (INHERIT, ), (INLINE, {})) \
    OP(void, ReservedTimerOperation1, (), (), , "", 0, BASE, NONE, 0, (INHERIT, ), (INLINE, {})) \
    OP(void, ReservedTimerOperation2, (), (), , "", 0, BASE, NONE, 0, (INHERIT, ), (INLINE, {})) \
    OP(void*, ReservedTimerOperation3, (), (), , "", 0, BASE, NONE, 0, (INHERIT, ), (INLINE, { return nullptr; })) \
    OP(void, ReservedTimerOperation4, (), (), , "", 0, BASE, NONE, 0, (INHERIT, ), (INLINE, {})) \
    OP(void, ReservedTimerOperation5, (), (), , "", 0, BASE, NONE, 0, (INHERIT, ), (INLINE, {})) \
    OP(void, ReservedTimerOperation6, (), (), , "", 0, BASE, NONE, 0, (INHERIT, ), (INLINE, {})) \
    OP(uint32_t, ReservedTimerOperation7, (), (), , "", 0, BASE, NONE, 0, (INHERIT, ), (INLINE, { return 0; })) \
    OP(void, SetTextureName, (TextureID texture, const char* name), (texture, name), , "texture, name$", 10204, SER, GEN, kGfxOpOnce, (INHERIT, ), (INLINE, {})) \
    OP(void, SetRenderSurfaceName, (RenderSurfaceBase* surface, const char* name), (surface, name), , "surface, name$", 10205, SER, GEN, kGfxOpOnce, (INHERIT, ), (INLINE, {})) \
    OP(void, SetBufferName, (GfxBuffer* buffer, const char* name), (buffer, name), , "buffer, name$", 10206, SER, GEN, kGfxOpOnce, (INHERIT, ), (INLINE, {})) \
    OP(void, SetGpuProgramName, (GpuProgram* program, const char* name), (program, name), , "program, name$", 10207, SER, GEN, kGfxOpPublish | kGfxOpOnce, (INHERIT, ), (INLINE, {})) \
    OP(void*, GetNativeRenderingDevice, (), (), , "", 0, CUSTOM, NONE, 0, (INHERIT, ), (INLINE, { return nullptr; })) \
    OP(intptr_t, GetNativeTexturePointer, (TextureID texture), (texture), , "texture", 0, CUSTOM, NONE, 0, (INHERIT, ), (INLINE, { return 0; })) \
    OP(void*, GetNativeBufferPointer, (GfxBuffer* buffer), (buffer), , "buffer", 0, CUSTOM, NONE, 0, (INHERIT, ), (INLINE, { return nullptr; })) \
    /* ---- Plug-ins, compute and null geometry ---- */ \
    OP(void, IssuePluginEventAndData, (GfxPluginEventAndDataFunc callback, int eventId, void* data), (callback, eventId, data), , "callback, eventId, data", 10163, SER, GEN, kGfxOpPublish, (INHERIT, ), (INLINE, { callback(eventId, data); })) \
    OP(void, IssuePluginCustomBlit, (GfxPluginEventAndDataFunc callback, void* blitData), (callback, blitData), , "callback, blitData{32}", 10162, SER, GEN, kGfxOpPublish, (INHERIT, ), (INLINE, { IssuePluginEventAndData(callback, 6, blitData); })) \
    OP(void, IssuePluginCustomTextureUpdate, (GfxPluginEventAndDataFunc callback, void* updateRecord), (callback, updateRecord), , "callback, updateRecord{48}", 10161, SER, GEN, kGfxOpPublish, (INHERIT, ), (DEFINED, )) \
    OP(void, ExecuteCommandBufferHook, (void* commandBuffer), (commandBuffer), , "commandBuffer", 10160, SER, GEN, kGfxOpPublish, (INHERIT, ), (DEFINED, )) \
    /* BeforePluginRender, callback (event), AfterPluginRender. */ \
    OP(void, IssuePluginEvent, (GfxPluginEventFunc callback, int eventId), (callback, eventId), , "callback, eventId", 10164, SER, GEN, kGfxOpPublish, (INHERIT, ), (DEFINED, )) \
    /* A process-wide counter, first ID 1; atomic. */ \
    OP(uint32_t, AllocateUniqueId, (), (), , "", 0, FWD, NONE, 0, (INHERIT, ), (DEFINED, )) \
    OP(void, ReleaseUniqueId, (uint32_t id), (id), , "id", 0, FWD, NONE, 0, (INHERIT, ), (INLINE, {})) \
    OP(void, SetComputeBufferData, (GfxBuffer* buffer, const void* data, size_t size, size_t offset), (buffer, data, size, offset), , "buffer, data{size}, size, offset", 10165, SER, GEN, kGfxOpPublish | kGfxOpOnce, (INHERIT, ), (INLINE, {})) \
    OP(void, GetComputeBufferData, (GfxBuffer* buffer, void* destination, size_t size, size_t offset), (buffer, destination, size, offset), , "buffer, destination, size, offset", 10166, CUSTOM, CUSTOM, kGfxOpPublish, (INHERIT, ), (INLINE, {})) \
    OP(void, SetComputeBufferCounterValue, (GfxBuffer* buffer, uint32_t value), (buffer, value), , "buffer, value", 10167, SER, GEN, 0, (INHERIT, ), (INLINE, {})) \
    OP(void, CopyComputeBufferCount, (GfxBuffer* source, GfxBuffer* destination, uint32_t offset), (source, destination, offset), , "source, destination, offset", 10168, SER, GEN, 0, (INHERIT, ), (INLINE, {})) \
    OP(void, CopyBuffer, (GfxBuffer* source, GfxBuffer* destination), (source, destination), , "source, destination", 10169, SER, GEN, 0, (INHERIT, ), (DEFINED, )) \
    OP(GfxAsyncReadbackData*, CreateAsyncReadbackData, (), (), , "", 10170, CUSTOM, CUSTOM, kGfxOpPublish | kGfxOpOnce, (INHERIT, ), (DEFINED, )) \
    OP(void, DestroyAsyncReadbackData, (GfxAsyncReadbackData* data), (data), , "data", 10171, CUSTOM, CUSTOM, kGfxOpPublish | kGfxOpOnce, (INHERIT, ), (DEFINED, )) \
    OP(void, QueueAsyncReadback, (GfxAsyncReadbackData* data, const AsyncReadbackRequest* request), (data, request), , "data, request", 10172, CUSTOM, CUSTOM, kGfxOpPublish | kGfxOpOnce, (INHERIT, ), (DEFINED, )) \
    OP(void, UpdateAsyncReadbackData, (GfxAsyncReadbackData* data, bool wait), (data, wait), , "data, wait", 10173, CUSTOM, CUSTOM, kGfxOpPublish, (INHERIT, ), (INLINE, {})) \
    OP(void, SetRandomWriteTargetTexture, (int index, TextureID texture), (index, texture), , "index, texture", 10174, CUSTOM, GEN, 0, (INHERIT, ), (INLINE, {})) \
    OP(void, SetRandomWriteTargetBuffer, (int index, GfxBuffer* buffer), (index, buffer), , "index, buffer", 10175, CUSTOM, GEN, 0, (INHERIT, ), (INLINE, {})) \
    OP(void, ClearRandomWriteTargets, (), (), , "", 10176, CUSTOM, GEN, 0, (INHERIT, ), (INLINE, {})) \
    OP(bool, HasActiveRandomWriteTarget, (), (), const, "", 0, CUSTOM, NONE, kGfxOpQuery, (INHERIT, ), (INLINE, { return false; })) \
    OP(GfxComputeProgram*, CreateComputeProgram, (const uint8_t* code, size_t size, const char* name), (code, size, name), , "code, size, name", 10177, CUSTOM, CUSTOM, kGfxOpPublish | kGfxOpOnce, (INHERIT, ), (INLINE, { return nullptr; })) \
    OP(void, DestroyComputeProgram, (GfxComputeProgram*& program), (program), , "program&", 10178, CUSTOM, CUSTOM, kGfxOpPublish | kGfxOpOnce, (INHERIT, ), (INLINE, {})) \
    OP(void, ResolveComputeProgramResources, (GfxComputeProgram* program, ComputeProgramResources& resources), (program, resources), , "program, resources&", 10179, CUSTOM, CUSTOM, kGfxOpPublish, (INHERIT, ), (INLINE, {})) \
    /* Up to 16 buffers. */ \
    OP(void, CreateComputeConstantBuffers, (int count, const uint32_t* sizes, uint32_t* outIds), (count, sizes, outIds), , "count, sizes[count], outIds&", 10180, CUSTOM, CUSTOM, kGfxOpPublish | kGfxOpOnce, (INHERIT, ), (INLINE, {})) \
    OP(void, DestroyComputeConstantBuffers, (int count, const uint32_t* ids), (count, ids), , "count, ids[count]", 10181, CUSTOM, GEN, kGfxOpPublish | kGfxOpOnce, (INHERIT, ), (INLINE, {})) \
    OP(void, SetComputeUniform, (GfxComputeProgram* program, const ComputeShaderParam& param, size_t size, const void* data), (program, param, size, data), , "program, param&, size, data{size}", 10229, CUSTOM, CUSTOM, kGfxOpOnce, (INHERIT, ), (INLINE, { })) \
    OP(void, UpdateComputeConstantBuffers, (int count, const uint32_t* ids, uint32_t dirtyMask, uint64_t dataSize, const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets, const int32_t* bindPoints), (count, ids, dirtyMask, dataSize, data, sizes, offsets, bindPoints), , "count, ids, dirtyMask, dataSize, data, sizes, offsets, bindPoints", 10182, CUSTOM, CUSTOM, kGfxOpPublish | kGfxOpOnce, (INHERIT, ), (INLINE, { })) \
    OP(void, UpdateComputeResources, (const ComputeResourceBindings& bindings), (bindings), , "bindings", 10184, CUSTOM, CUSTOM, 0, (INHERIT, ), (INLINE, {})) \
    OP(void, SetComputeProgram, (GfxComputeProgram* program), (program), , "program", 10183, CUSTOM, GEN, 0, (INHERIT, ), (INLINE, {})) \
    OP(void, DispatchComputeProgram, (GfxComputeProgram* program, uint32_t x, uint32_t y, uint32_t z), (program, x, y, z), , "program, x, y, z", 10185, CUSTOM, GEN, kGfxOpPublish, (INHERIT, ), (INLINE, {})) \
    OP(void, DispatchComputeProgramIndirect, (GfxComputeProgram* program, GfxBuffer* argsBuffer, uint32_t offset), (program, argsBuffer, offset), , "program, argsBuffer, offset", 10186, CUSTOM, GEN, kGfxOpPublish, (INHERIT, ), (INLINE, {})) \
    OP(void, SetCommandQueueType, (int queueType), (queueType), , "queueType", 10230, SER, GEN, 0, (INHERIT, ), (INLINE, {})) \
    OP(void, DrawNullGeometry, (GfxPrimitiveType topology, int vertexCount, int instanceCount), (topology, vertexCount, instanceCount), , "topology, vertexCount, instanceCount", 10187, SER, GEN, kGfxOpPublish, (HOOK, ), (INLINE, {})) \
    OP(void, DrawNullGeometryIndirect, (GfxPrimitiveType topology, GfxBuffer* argsBuffer, uint32_t offset), (topology, argsBuffer, offset), , "topology, argsBuffer, offset", 10188, SER, GEN, kGfxOpPublish, (INHERIT, ), (INLINE, {})) \
    OP(void, DrawIndexedNullGeometry, (GfxPrimitiveType topology, GfxBuffer* indexBuffer, int indexCount, int instanceCount, int baseVertex), (topology, indexBuffer, indexCount, instanceCount, baseVertex), , "topology, indexBuffer, indexCount, instanceCount, baseVertex", 10189, SER, GEN, kGfxOpPublish, (HOOK, ), (INLINE, { })) \
    OP(void, DrawIndexedNullGeometryIndirect, (GfxPrimitiveType topology, GfxBuffer* indexBuffer, GfxBuffer* argsBuffer, uint32_t offset), (topology, indexBuffer, argsBuffer, offset), , "topology, indexBuffer, argsBuffer, offset", 10190, SER, GEN, kGfxOpPublish, (INHERIT, ), (INLINE, { })) \
    /* ---- Stereo targets, uploads, state snapshots, frame hooks, fences, render passes ---- */ \
    OP(void, SetDrawBuffer, (int eye), (eye), , "eye", 10193, SER, GEN, 0, (INHERIT, ), (INLINE, {})) \
    OP(void, BindDefaultFramebuffer, (bool flag), (flag), , "flag", 10194, SER, GEN, 0, (INHERIT, ), (INLINE, {})) \
    OP(void, SetSinglePassStereo, (int mode), (mode), , "mode", 10195, CUSTOM, GEN, 0, (INHERIT, ), (DEFINED, )) \
    OP(RenderSurfaceHandle, GetStereoTarget, (int eye), (eye), , "eye", 0, FWD, NONE, 0, (INHERIT, ), (DEFINED, )) \
    OP(bool, QueryCapability1, (), (), const, "", 0, FWD, NONE, kGfxOpQuery, (INHERIT, ), (INLINE, { return true; })) \
    /* The client caches the real device's value at every BeginFrame. */ \
    OP(int, GetFrameStateToken, (), (), const, "", 0, CUSTOM, NONE, kGfxOpQuery, (INHERIT, ), (INLINE, { return 0; })) \
    OP(bool, QueryCapability2, (), (), const, "", 0, FWD, NONE, kGfxOpQuery, (INHERIT, ), (INLINE, { return false; })) \
    OP(void, SetRenderingDisplay, (int displayIndex), (displayIndex), , "displayIndex", 10208, CUSTOM, GEN, kGfxOpPublish, (INHERIT, ), (INLINE, {})) \
    /* One slice of the asynchronous upload manager; settings: a SharedAsyncUploadSettings or null. */ \
    OP(void, ProcessAsyncUploads, (int timeSliceMs, void* settings), (timeSliceMs, settings), , "timeSliceMs, settings", 10209, SER, GEN, kGfxOpPublish, (INHERIT, ), (DEFINED, )) \
    /* Returns once that upload request has moved past the version, running slices meanwhile. */ \
    OP(void, WaitForAsyncUpload, (void* request, uint32_t version, void* settings), (request, version, settings), , "request, version, settings", 10210, SER, GEN, kGfxOpPublish | kGfxOpOnce, (INHERIT, ), (DEFINED, )) \
    OP(void, SaveDeviceState, (GfxDeviceStateSnapshot& out), (out), const, "out&", 0, BASE, NONE, kGfxOpQuery, (INHERIT, ), (DEFINED, )) \
    OP(void, RestoreDeviceState, (const GfxDeviceStateSnapshot& snapshot), (snapshot), , "snapshot", 0, BASE, NONE, 0, (INHERIT, ), (DEFINED, )) \
    OP(void, CopyDeviceStateFrom, (const GfxDevice& other), (other), , "other&", 0, CUSTOM, NONE, 0, (INHERIT, ), (DEFINED, )) \
    OP(void, OnRenderThreadChanged, (ThreadId thread), (thread), , "thread", 0, BASE, NONE, 0, (INHERIT, ), (INLINE, {})) \
    /* Waits for the fence, then runs function (command, userData) for each record with \
       this device, each followed by its Complete. */ \
    OP(void, ExecuteAsync, (int count, GfxDeviceAsyncFunction function, GfxDeviceAsyncCommand* const* commands, void* userData, const JobFence& fence), (count, function, commands, userData, fence), , "count, function, commands[count], userData, fence", 0, BASE, NONE, 0, (INHERIT, ), (DEFINED, )) \
    OP(bool, QueryCapability3, (), (), const, "", 0, FWD, NONE, kGfxOpQuery, (INHERIT, ), (INLINE, { return false; })) \
    OP(GfxDevice*, GetPreparedThreadedDeviceClient, (), (), , "", 0, BASE, NONE, 0, (INHERIT, ), (DEFINED, )) \
    OP(int, GetDefaultFrameSyncPoint, (), (), const, "", 0, FWD, NONE, kGfxOpQuery, (INHERIT, ), (INLINE, { return kGfxSyncAfterScriptUpdate; })) \
    OP(void, SetFrameContext, (void* context), (context), , "context", 0, FWD, NONE, 0, (INHERIT, ), (INLINE, { m_FrameContext = context; })) \
    OP(void*, CreateFrameContext, (), (), , "", 0, FWD, NONE, 0, (INHERIT, ), (INLINE, { return nullptr; })) \
    OP(void, CopyFrameContext, (void*& out, void* context, int value), (out, context, value), , "out&, context, value", 0, FWD, NONE, 0, (INHERIT, ), (INLINE, { out = context; })) \
    OP(void, ReleaseFrameContext, (void*& context), (context), , "context&", 0, FWD, NONE, 0, (INHERIT, ), (INLINE, { context = nullptr; })) \
    OP(void, InsertGraphicsFence, (GfxGPUFence* fence, int stage, uint32_t flags), (fence, stage, flags), , "fence, stage, flags", 10231, SER, GEN, kGfxOpPublish | kGfxOpOnce, (INHERIT, ), (INLINE, {})) \
    OP(void, WaitOnGraphicsFence, (GfxGPUFence* fence, int stage), (fence, stage), , "fence, stage", 10232, SER, GEN, kGfxOpPublish, (INHERIT, ), (INLINE, {})) \
    /* Every end-of-frame task in registration order, each with (device, false) then \
       (device, true). */ \
    OP(void, ProcessEndOfFrameTasks, (), (), , "", 10099, CUSTOM, CUSTOM, kGfxOpPublish, (INHERIT, ), (DEFINED, )) \
    /* The slot behind ApplyRenderTargetSetup; back ends bind the targets. */ \
    OP(void, SetRenderTargets, (const RenderTargetSetup& setup), (setup), , "setup", 10074, CUSTOM, CUSTOM, kGfxOpPublish, (HOOK, ), (PURE, )) \
    OP(bool, IsFencePassed, (uint64_t fence), (fence), const, "fence", 0, CUSTOM, NONE, kGfxOpQuery, (INHERIT, ), (INLINE, { return true; })) \
    OP(void, ReleaseFence, (uint64_t fence), (fence), , "fence", 10233, SER, GEN, kGfxOpOnce, (INHERIT, ), (INLINE, {})) \
    /* The emulated render pass (back ends with native passes replace all three). */ \
    OP(void, BeginRenderPass, (const RenderPassSetup& setup), (setup), , "setup", 10197, CUSTOM, CUSTOM, kGfxOpPublish, (INHERIT, ), (DEFINED, )) \
    OP(void, NextSubPass, (), (), , "", 10198, CUSTOM, CUSTOM, kGfxOpPublish, (INHERIT, ), (DEFINED, )) \
    OP(void, EndRenderPass, (), (), , "", 10199, CUSTOM, CUSTOM, kGfxOpPublish, (INHERIT, ), (DEFINED, )) \
    /* Keeps the frame's value (pointer-sized; the base stores it, GetFrameValue answers it). */ \
    OP(void, StoreFrameValue, (const uint64_t* value), (value), , "value*", 10214, CUSTOM, GEN, kGfxOpPublish, (INHERIT, ), (DEFINED, )) \
    /* A key of the device's current frame for callers that cache per frame; 0 on every back \
       end of this build. */ \
    OP(int, GetFrameKeyValue, (), (), const, "", 0, CUSTOM, NONE, kGfxOpQuery, (INHERIT, ), (INLINE, { return 0; })) \
    /* A GPU frame object is used from the current frame on (the back ends stamp its last use; \
       `a` and `b` are the caller's values), and no longer used. Behind a threaded client the \
       object stays alive until the render thread has passed it on. */ \
    OP(void, BeginGpuObjectUse, (GpuFrameObject* object, uint32_t a, uint32_t b), (object, a, b), , "object, a, b", 10212, CUSTOM, CUSTOM, kGfxOpPublish | kGfxOpOnce, (INHERIT, ), (INLINE, {})) \
    OP(void, EndGpuObjectUse, (GpuFrameObject* object, uint32_t a), (object, a), , "object, a", 10213, CUSTOM, CUSTOM, kGfxOpOnce, (INHERIT, ), (INLINE, {})) \
    /* A yes-or-no the device answers for itself (the client asks the real device); false here. */ \
    OP(bool, QueryDeviceBoolean, (), (), const, "", 0, FWD, NONE, kGfxOpQuery, (INHERIT, ), (INLINE, { return false; })) \
    /* A value of the device; 0 on every device of this build. */ \
    OP(int32_t, QueryDeviceValue, (), (), const, "", 0, BASE, NONE, kGfxOpQuery, (INHERIT, ), (INLINE, { return 0; })) \
    /* The last reference to a GPU frame object went (ReleaseGpuFrameObject): the device takes \
       its resource back. Nothing here. */ \
    OP(void, ReleaseGpuObjectResource, (GpuFrameObject* object), (object), , "object", 0, BASE, NONE, 0, (INHERIT, ), (INLINE, {})) \
    /* What the device knows of the texture under `texture` (`kind` says what is asked, a \
       GfxTextureResourceQuery; the answer is two bytes). False, the result untouched, on a \
       device that answers nothing (all but Metal). */ \
    OP(bool, QueryTextureResource, (TextureID texture, int kind, const void* arguments, uint8_t result[2]), (texture, kind, arguments, result), , "texture, kind, arguments, result&", 0, BASE, NONE, 0, (INHERIT, ), (INLINE, { return false; })) \
    /* A texture made in steps off the device thread: a record of its creation values, the \
       device object made from it, completion, and the frees. Null and false on a device \
       without them (the result cleared all the same). */ \
    OP(GfxTextureCreationRecord*, NewTextureCreationRecord, (TextureID texture, TextureDimension dim, int width, int height, int depth, GraphicsFormat format, int mipCount, uint32_t flags), (texture, dim, width, height, depth, format, mipCount, flags), , "texture, dim, width, height, depth, format, mipCount, flags", 0, BASE, NONE, 0, (INHERIT, ), (INLINE, { return nullptr; })) \
    OP(bool, CreateTextureFromRecord, (GfxTextureCreationRecord* record, void** result), (record, result), , "record, result&", 0, BASE, NONE, 0, (INHERIT, ), (INLINE, { if (result != nullptr) *result = nullptr; return false; })) \
    OP(void, CompleteTextureCreation, (GfxTextureCreationRecord* record), (record), , "record", 0, BASE, NONE, 0, (INHERIT, ), (INLINE, {})) \
    OP(void, FreeCreatedTexture, (void** created), (created), , "created&", 0, BASE, NONE, 0, (INHERIT, ), (INLINE, {})) \
    OP(void, DeleteTextureCreationRecord, (GfxTextureCreationRecord* record), (record), , "record", 0, BASE, NONE, 0, (INHERIT, ), (INLINE, {}))

#define KOLVI_GFX_THREADABLE_OPERATIONS(OP) \
    /* Called once on the real device after a client is created (false from the factory, \
       true from the render thread when it starts). */ \
    OP(void, FinishThreadedInitialization, (bool drivenByWorkerThread), (drivenByWorkerThread), , "drivenByWorkerThread", (INHERIT, ), (INLINE, {})) \
    /* Binds one program per stage with its parameters and prepared values (GpuProgramParamRecord.h). */ \
    OP(void, SetShadersThreadable, (GpuProgram* const programs[kShaderTypeCount], const GpuProgramParamRecord* const parameters[kShaderTypeCount], const uint8_t* const values[kShaderTypeCount]), (programs, parameters, values), , "programs, parameters, values", (HOOK, ), (INLINE, { })) \
    OP(void*, BeginBufferWriteThreadable, (GfxBuffer* buffer, size_t offset, size_t size), (buffer, offset, size), , "buffer, offset, size", (INHERIT, ), (INLINE, { return nullptr; })) \
    OP(void, EndBufferWriteThreadable, (GfxBuffer* buffer, size_t bytesWritten), (buffer, bytesWritten), , "buffer, bytesWritten", (INHERIT, ), (INLINE, {})) \
    /* Runs run(context) and returns its answer; a back end whose platform keeps autorelease \
       pools runs it in a pool of its own, so that what the call autoreleased is released \
       when it returns (the render thread runs each command so on Metal). */ \
    OP(bool, RunInAutoreleasePool, (bool (*run)(void* context), void* context), (run, context), , "run, context", (INHERIT, ), (INLINE, { return run(context); }))
// clang-format on

// The operations by slot.
enum class GfxOp : uint16_t
{
#define KOLVI_GFX_OP_INDEX(ret, name, params, args, cv, layout, cmd, client, replay, flags, null, body) name,
    KOLVI_GFX_DEVICE_OPERATIONS(KOLVI_GFX_OP_INDEX)
#undef KOLVI_GFX_OP_INDEX
        Count
};

// The names the recording device's log gives an operation's arguments: its layout, except
// where the log shows an argument otherwise than the stream carries it. A reference the
// operation reads as well as writes is logged by its value (the layout marks it '&', never
// carried generically); an array the stream copies whole is logged as its pointer where its
// elements have no text of their own, and the compute updates' arrays by their elements.
constexpr const char* GfxOpLogLayout(GfxOp op, const char* layout)
{
    switch (op)
    {
    case GfxOp::GetStereoMatrix:
        return "eye, kind, out&";
    case GfxOp::ReleaseScratchConstantBuffers:
        return "fence, blocks[count], ids[count], sizes[count], count";
    case GfxOp::UpdateBufferRanges:
        return "buffer, ranges[rangeCount], rangeCount, first, end";
    case GfxOp::ScheduleGeometryJobs:
        return "jobFunction, requests, count";
    case GfxOp::WaitOnGeometryJob:
        return "fence";
    case GfxOp::DestroyRenderSurface:
        return "surface";
    case GfxOp::GetActiveRenderSurfaces:
        return "outColor, outDepth";
    case GfxOp::CreateComputeConstantBuffers:
        return "count, sizes[count], outIds";
    case GfxOp::SetComputeUniform:
        return "program, param, size, data";
    case GfxOp::UpdateComputeConstantBuffers:
        return "count, ids[count], dirtyMask, dataSize, data, sizes[count], offsets, bindPoints";
    case GfxOp::CopyDeviceStateFrom:
        return "other";
    default:
        return layout;
    }
}

// When a client operation writes its command instead of calling the real device.
enum GfxCommandPath
{
    kGfxPathSerialize, // while serializing
    kGfxPathThreaded,  // while threaded (also while the main thread holds the real device)
    kGfxPathEither,    // while threaded or serializing
};
