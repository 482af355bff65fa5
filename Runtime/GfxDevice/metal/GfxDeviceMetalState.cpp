// State objects, depth-stencil states, transforms, raster state, viewport and scissor,
// programs and constants, texture bindings, random-write targets, the single-pass stereo
// operations and the frame operations of the Metal device.
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/GpuFrameObject.h"
#include "Runtime/Utilities/DateTime.h"

#include "Runtime/Allocator/FixedSizeAllocator.h"
#include "Runtime/GfxDevice/GfxComputeTypes.h"
#include "Runtime/GfxDevice/GfxResourceIDMap.h"
#include "Runtime/GfxDevice/GpuProgramParamRecord.h"
#include "Runtime/GfxDevice/metal/BufferMetal.h"
#include "Runtime/GfxDevice/metal/FrameTimingMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/GraphicsCapsMetal.h"
#include "Runtime/GfxDevice/metal/MetalClassTable.h"
#include "Runtime/GfxDevice/metal/MetalGlobals.h"
#include "Runtime/GfxDevice/metal/PixelFormatsMetal.h"
#include "Runtime/GfxDevice/metal/RenderSurfaceMetal.h"
#include "Runtime/GfxDevice/metal/TexturesMetal.h"
#include "Runtime/GfxDevice/utilities/GfxDeviceStateCache.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Profiler/FrameTimingRecord.h"
#include "Runtime/Profiler/ProfilerMarker.h"

#include "platform/metal/Device.h"

#include <algorithm>
#include <cstring>

namespace
{
    // The func byte of a state indexes this table directly. Entries 0 and 8 both mean Always, so a
    // zero byte never rejects a fragment here. Stencil keeps the plain sense of each comparison,
    // unlike the depth table below.
    const mtl::CompareFunction kStencilCompare[9] = {
        mtl::CompareFunctionAlways,   mtl::CompareFunctionNever,        mtl::CompareFunctionLess,
        mtl::CompareFunctionEqual,    mtl::CompareFunctionLessEqual,    mtl::CompareFunctionGreater,
        mtl::CompareFunctionNotEqual, mtl::CompareFunctionGreaterEqual, mtl::CompareFunctionAlways};
    // Depth is reversed: less becomes greater, and so on.
    const mtl::CompareFunction kDepthCompare[9] = {
        mtl::CompareFunctionAlways,   mtl::CompareFunctionNever,        mtl::CompareFunctionGreater,
        mtl::CompareFunctionEqual,    mtl::CompareFunctionGreaterEqual, mtl::CompareFunctionLess,
        mtl::CompareFunctionNotEqual, mtl::CompareFunctionLessEqual,    mtl::CompareFunctionAlways};

    // A byte above 8 falls back to Always instead of reading past the nine entries.
    mtl::CompareFunction StencilCompareOf(uint8_t f)
    {
        return f < 9 ? kStencilCompare[f] : mtl::CompareFunctionAlways;
    }

    // Takes the same func byte as StencilCompareOf but answers in reversed depth: 2 gives Greater
    // where stencil gives Less, and 4 gives GreaterEqual where stencil gives LessEqual. Never,
    // Equal, NotEqual and Always are the same in both tables.
    mtl::CompareFunction DepthCompareOf(uint8_t f)
    {
        return f < 9 ? kDepthCompare[f] : mtl::CompareFunctionAlways;
    }
} // namespace

// ---------------------------------------------------------------------------------
// State objects

DeviceBlendState* GfxDeviceMetalBase::CreateBlendState(const GfxBlendState& state)
{
    // The state object comes from m_StateCaches, so callers of this and the three methods below
    // get null while there are no caches.
    return m_StateCaches != nullptr ? m_StateCaches->GetBlendState(state) : nullptr;
}

DeviceDepthState* GfxDeviceMetalBase::CreateDepthState(const GfxDepthState& state)
{
    return m_StateCaches != nullptr ? m_StateCaches->GetDepthState(state) : nullptr;
}

DeviceStencilState* GfxDeviceMetalBase::CreateStencilState(const GfxStencilState& state)
{
    return m_StateCaches != nullptr ? m_StateCaches->GetStencilState(state) : nullptr;
}

DeviceRasterState* GfxDeviceMetalBase::CreateRasterState(const GfxRasterState& state)
{
    return m_StateCaches != nullptr ? m_StateCaches->GetRasterState(state) : nullptr;
}

void GfxDeviceMetalBase::SetBlendState(const DeviceBlendState* state)
{
    // Unlike the raster, depth and stencil setters below, this one neither compares with the
    // current state nor raises a dirty flag.
    m_Context.blendState = state;
}

void GfxDeviceMetalBase::SetRasterState(const DeviceRasterState* state)
{
    // The comparison is by pointer, not by content: two distinct objects with equal settings still
    // count as a change.
    if (state == m_Context.rasterState)
        return;
    m_Context.rasterState = state;
    m_Context.rasterStateDirty = true;
}

void GfxDeviceMetalBase::SetDepthState(const DeviceDepthState* state)
{
    if (state == m_Context.depthState)
        return;
    m_Context.depthState = state;
    // Depth and stencil share one dirty flag because Metal holds both in a single state object,
    // built by CreateMetalDepthStencilState.
    m_Context.depthStencilStateDirty = true;
}

void GfxDeviceMetalBase::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    // The reference value is part of the comparison: the same state object with reference 1 and
    // then 2 must still mark the state dirty.
    if (state == m_Context.stencilState && stencilRef == m_Context.stencilRef)
        return;
    m_Context.stencilState = state;
    m_Context.stencilRef = stencilRef;
    m_Context.depthStencilStateDirty = true;
}

// Builds one Metal object from a depth and a stencil state. Either part of the key may be null.
// The caller receives a retained pointer, or null when there is no device or Metal refuses the
// descriptor.
mtl::DepthStencilState* CreateMetalDepthStencilState(const GfxDeviceMetalBase::DepthStencilKey& key)
{
    const GfxStencilState* stencil = key.stencil != nullptr ? &key.stencil->sourceState : nullptr;
    // A face gets a stencil descriptor only when the key has stencil, a stencil state is present
    // and that face's func is not 0. Otherwise the face is left as the new descriptor has it.
    const bool front = key.hasStencil && stencil != nullptr && stencil->stencilFuncFront != 0;
    const bool back = key.hasStencil && stencil != nullptr && stencil->stencilFuncBack != 0;
    mtl::Ref<mtl::DepthStencilDescriptor> d =
        mtl::NewObject<mtl::DepthStencilDescriptor>(g_MTLDepthStencilDescriptorClass);
    // Creation through the looked-up class can yield nothing, in which case the object is made
    // directly. The stencil descriptors below do the same.
    if (!d)
        d = mtl::Make<mtl::DepthStencilDescriptor>();
    // The lambda reads stencil without a null check, so it may be called only under front or back,
    // which both imply a non-null stencil. The parameter order is func, pass, fail, depthFail, and
    // the calls below must keep it.
    auto face = [&](uint8_t func, uint8_t pass, uint8_t fail, uint8_t depthFail)
    {
        mtl::Ref<mtl::StencilDescriptor> s = mtl::NewObject<mtl::StencilDescriptor>(g_MTLStencilDescriptorClass);
        if (!s)
            s = mtl::Make<mtl::StencilDescriptor>();
        s->stencilCompareFunction = StencilCompareOf(func);
        // Metal has eight stencil operations, 0 to 7. The mask keeps any byte within them, so 9
        // would become 1.
        s->stencilFailureOperation = mtl::StencilOperation(fail & 7);
        s->depthFailureOperation = mtl::StencilOperation(depthFail & 7);
        s->depthStencilPassOperation = mtl::StencilOperation(pass & 7);
        s->readMask = stencil->readMask;
        s->writeMask = stencil->writeMask;
        return s;
    };
    if (front)
        d->frontFaceStencil = face(stencil->stencilFuncFront, stencil->stencilPassOpFront, stencil->stencilFailOpFront,
                                   stencil->stencilZFailOpFront);
    if (back)
        d->backFaceStencil = face(stencil->stencilFuncBack, stencil->stencilPassOpBack, stencil->stencilFailOpBack,
                                  stencil->stencilZFailOpBack);
    const GfxDepthState* depth = key.depth != nullptr ? &key.depth->sourceState : nullptr;
    // With no depth state the comparison asked for is kFuncAlways and writing is off.
    d->depthCompareFunction = DepthCompareOf(depth != nullptr ? depth->depthFunc : uint8_t(kFuncAlways));
    // hasDepth gates only the write. The compare function above is taken from the depth state
    // whether or not the key has depth.
    d->depthWriteEnabled = depth != nullptr && depth->depthWrite != 0 && key.hasDepth != 0;
    d->label = "DepthState";
    mtl::Device* device = GetMetalDevice();
    mtl::Ref<mtl::DepthStencilState> state =
        device != nullptr ? device->newDepthStencilStateWithDescriptor(*d) : nullptr;
    // The local Ref gives up its reference when the function returns. This extra retain keeps the
    // object alive behind the raw pointer, and whoever holds that pointer must release it.
    if (state)
        state->retain(); // owned by the cache
    return state.get();
}

// ---------------------------------------------------------------------------------
// Transforms

void GfxDeviceMetalBase::SetViewMatrix(const Matrix4x4f& matrix)
{
    // The base takes the new matrix before the stereo object is told, so the stereo step runs with
    // the mono state already updated. The projection setter and UpdateViewProjectionMatrix keep
    // the same order.
    GfxDevice::SetViewMatrix(matrix);
    m_Stereo.AfterSetViewMatrix();
}

void GfxDeviceMetalBase::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetProjectionMatrix(matrix);
    m_Stereo.AfterSetProjectionMatrix();
}

void GfxDeviceMetalBase::UpdateViewProjectionMatrix()
{
    m_BuiltinParamValues.SetDirty();
    GfxDevice::UpdateViewProjectionMatrix();
    m_Stereo.AfterUpdateViewProjection();
}

void GfxDeviceMetalBase::SetInvertProjectionMatrix(bool invert)
{
    // The early return matters beyond speed: InvertProjection must run once for each real change
    // of the flag, not for each call.
    if (invert == m_InvertProjectionMatrix)
        return;
    GfxDevice::SetInvertProjectionMatrix(invert);
    m_Stereo.InvertProjection();
    // Raster and depth-stencil state are both marked although neither pointer changed, because
    // what they resolve to is to be worked out again under the new projection sense.
    m_Context.rasterStateDirty = true;
    m_Context.depthStencilStateDirty = true;
}

// ---------------------------------------------------------------------------------
// Raster state, viewport and scissor

void GfxDeviceMetalBase::InvalidateState()
{
    // The base resets first, and the lines below then put the Metal device's own values over the
    // result.
    GfxDevice::InvalidateState();
    Matrix4x4f identity;
    identity.SetIdentity();
    m_WorldMatrix = identity;
    m_WorldViewMatrix = identity;
    m_ProjectionMatrix = identity;
    m_BuiltinParamValues.SetMatrixParam(kShaderMatView, identity);
    m_BuiltinParamValues.SetMatrixParam(kShaderMatProj, identity);
    m_BuiltinParamValues.SetMatrixParam(kShaderMatViewProj, identity);
    m_BuiltinParamValues.SetDirty();
    // World and view are now both identity, and so is their product stored above, so nothing is
    // left to recompute.
    m_WorldViewStale = false;
    // No ordinary stencil reference (0 to 255) equals -1, so the next SetStencilState gets past
    // its early return even when it passes the same state object.
    m_Context.stencilRef = -1;
    m_Context.rasterStateDirty = true;
    m_Context.depthStencilStateDirty = true;
    m_Context.computeProgram = nullptr;
    m_Context.currentComputePipeline = nullptr;
    // Clearing the table and invalidating the bindings go together, as in SetComputeProgram, so no
    // binding made before the reset is taken as still in place.
    m_Context.bufferBindings.ResetBindingTable();
    m_Context.bufferBindings.InvalidateBindings();
}

void GfxDeviceMetalBase::SetUserBackfaceMode(bool enable)
{
    if (enable == m_UserBackfaceMode)
        return;
    m_UserBackfaceMode = enable;
    m_RenderStateDirty = true;
    m_Context.rasterStateDirty = true;
    // This mode dirties the depth-stencil state as well as the raster state. SetForceCullMode
    // below touches only the raster state.
    m_Context.depthStencilStateDirty = true;
}

void GfxDeviceMetalBase::SetForceCullMode(int cullMode)
{
    if (cullMode == m_ForceCullMode)
        return;
    m_ForceCullMode = cullMode;
    m_RenderStateDirty = true;
    m_Context.rasterStateDirty = true;
}

void GfxDeviceMetalBase::SetWireframe(bool wire)
{
    if (wire == m_Context.wireframe)
        return;
    m_Context.wireframe = wire;
    m_Context.rasterStateDirty = true;
}

void GfxDeviceMetalBase::SetFrontFaceFlip(bool flip)
{
    if (flip == m_Context.frontFaceFlip)
        return;
    m_Context.frontFaceFlip = flip;
    m_Context.rasterStateDirty = true;
    // Stencil settings differ for front and back faces, so a change of which side counts as front
    // reaches the depth-stencil state as well as the raster state.
    m_Context.depthStencilStateDirty = true;
}

void GfxDeviceMetalBase::SetGlobalDepthBias(float bias, float slopeBias)
{
    // The base stores the bias values. There is no comparison here, so even an unchanged bias
    // marks the raster state dirty.
    GfxDevice::SetGlobalDepthBias(bias, slopeBias);
    m_Context.rasterStateDirty = true;
}

// Turns a rect measured from one horizontal edge of the surface into one measured from the
// opposite edge. Only y and height change. With height 1080, y 100 and rect height 200, a is 980
// and b is 780, giving y 780 and height 200.
RectInt GfxDeviceMetalBase::FlipRectForSurface(const RenderSurfaceBase* surface, const RectInt& rect)
{
    // The flip applies to the back buffer and to surfaces created with
    // kSurfaceCreateNoVerticalFlip. With no surface bound, or any other surface, the rect passes
    // through unchanged.
    if (surface == nullptr || (!surface->backBuffer && (surface->flags & kSurfaceCreateNoVerticalFlip) == 0))
        return rect;
    const int height = surface->height;
    const int a = height - rect.y;
    const int b = a - rect.height;
    // Sorting the two edges also accepts a negative height: y 300 with height -200 on a 1080
    // surface gives edges 780 and 980, hence y 780 and height 200.
    const int lo = std::min(a, b), hi = std::max(a, b);
    RectInt r = rect;
    // Cuts off what lies above row 0. On a 1080 surface, y 1000 with height 200 gives edges -120
    // and 80, so the result is y 0 and height 80. A rect wholly above row 0 ends with height 0,
    // never a negative one.
    r.y = std::max(lo, 0);
    r.height = std::max(hi - r.y, 0);
    return r;
}

void GfxDeviceMetalBase::SetViewport(const RectInt& rect)
{
    // The context keeps the caller's rect before any flip, and GetViewport returns this one. Only
    // the converted rect goes to SetViewportRect.
    m_Context.viewport = rect;
    const RectInt converted = FlipRectForSurface(m_Context.renderTargetSetup.color[0].object, rect);
    // In single-pass stereo mode 1 the rect is remembered but not set here.
    if (GetSinglePassStereo() != 1)
        SetViewportRect(converted);
}

void GfxDeviceMetalBase::SetScissorRect(const RectInt& rect)
{
    m_Context.scissorEnabled = true;
    SetScissorRectInternal(FlipRectForSurface(m_Context.renderTargetSetup.color[0].object, rect));
}

void GfxDeviceMetalBase::DisableScissor()
{
    ResetScissor();
    m_Context.scissorEnabled = false;
}

void GfxDeviceMetalBase::ApplyViewport(const RectInt& rect)
{
    SetViewportRect(rect);
}

void GfxDeviceMetalBase::ApplyScissor(const RectInt& rect)
{
    // Unlike ApplyViewport, this still flips the rect for the bound surface, so callers pass it
    // unconverted. It does not set scissorEnabled, which stays with SetScissorRect and
    // DisableScissor.
    SetScissorRectInternal(FlipRectForSurface(m_Context.renderTargetSetup.color[0].object, rect));
}

// ---------------------------------------------------------------------------------
// Programs and constants

bool GfxDeviceMetalBase::IsShaderActive(ShaderType stage) const
{
    // Hull and domain are not looked up in their own slots. They count as active when the bound
    // vertex program carries a patch kernel.
    if (stage == kShaderHull || stage == kShaderDomain)
        return m_Context.programs[kShaderVertex] != nullptr &&
               m_Context.programs[kShaderVertex]->GetPatchKernel() != nullptr;
    // The range tests come first so that an invalid stage never indexes the program array.
    return stage >= 0 && stage < kShaderTypeCount && m_Context.programs[stage] != nullptr;
}

void GfxDeviceMetalBase::DestroyGpuProgramParameters(GpuProgramParamRecord* parameters)
{
    delete parameters;
}

void GfxDeviceMetalBase::DestroyGpuProgram(GpuProgram* program)
{
    if (program == nullptr)
        return;
    // The program is taken out of the context before it is deleted, so no slot is left with a
    // dangling pointer. The loop does not stop at the first match because one program may sit in
    // several stages. The parameter record is only unhooked; it is deleted through
    // DestroyGpuProgramParameters.
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
    {
        if (m_Context.programs[stage] == program)
        {
            m_Context.programs[stage] = nullptr;
            m_Context.programParameters[stage] = nullptr;
        }
    }
    delete program;
}

void GfxDeviceMetalBase::SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount],
                                              const GpuProgramParamRecord* const parameters[kShaderTypeCount],
                                              const uint8_t* const values[kShaderTypeCount])
{
    m_Context.ApplyGpuPrograms(programs, parameters, values);
}

void GfxDeviceMetalBase::UpdateConstantBuffer(int32_t id, const void* data, uint32_t size)
{
    if (data == nullptr)
        return;
    // The lookup key has the size in its high 32 bits and the name ID in its low 32: ID 5 with
    // size 256 gives 0x0000010000000005. The cast to uint32_t stops a negative ID from
    // sign-extending over the size. A buffer of that name but another size is not found, and the
    // data is then dropped.
    const int item = m_Context.bufferBindings.FindConstantBuffer((uint64_t(size) << 32) | uint32_t(id));
    if (item >= 0)
        m_Context.bufferBindings.WriteConstants(item, 0, data, size);
}

void GfxDeviceMetalBase::SetConstantBufferBindings(const int32_t* bufferIds, const int32_t* sizes, int count)
{
    // The interface hands name IDs and sizes: each buffer of that name takes the new size.
    MetalBufferBindings& tables = m_Context.bufferBindings;
    for (int i = 0; i < count; ++i)
        for (const MetalConstantBufferItem& item : tables.GetItems())
            if (uint32_t(item.key) == uint32_t(bufferIds[i]))
            {
                // The walk over the items ends right after the resize, so the loop does not go on
                // through a list that the resize may have altered.
                tables.ResizeConstantBuffer(item.key, uint32_t(sizes[i]));
                break;
            }
}

void GfxDeviceMetalBase::SetShaderPropertiesCopied(const ShaderPropertySheet& properties)
{
    // An empty sheet has nothing to give the programs.
    if (ShaderPropertyLookup::Get().PropertyCount(properties) == 0)
        return;
    GpuProgramMetal* vertex = m_Context.programs[kShaderVertex];
    GpuProgramMetal* fragment = m_Context.programs[kShaderFragment];
    const GpuProgramParamRecord* vp = m_Context.programParameters[kShaderVertex];
    const GpuProgramParamRecord* fp = m_Context.programParameters[kShaderFragment];
    // Both stages must have a program and a parameter record. If any of the four is missing,
    // neither stage is updated.
    if (vertex == nullptr || fragment == nullptr || vp == nullptr || fp == nullptr)
        return;
    for (int stage : {kShaderVertex, kShaderFragment})
    {
        // Both stages fill the same scratch buffer, so the values of one must be applied before
        // the next round clears them. scratch.data() is read only after the fill, because growing
        // the array can move its storage.
        dynamic_array<uint8_t>& scratch = GetParamScratchBytes();
        scratch.clear();
        const GpuProgramParamRecord* p = m_Context.programParameters[stage];
        p->PrepareValuesFromSheet(properties, scratch);
        m_Context.programs[stage]->ApplyParameters(*p, scratch.data());
    }
}

void GfxDeviceMetalBase::SetDrawCallInfo(uint32_t firstInstance, uint32_t instanceCount)
{
    MetalBufferBindings& tables = m_Context.bufferBindings;
    // A negative item means there is no draw-info buffer to write to. The upload below still runs,
    // since other constants may be waiting.
    if (tables.GetDrawCallInfoItem() >= 0)
    {
        // Counts of 0 and 1 both become 1, so a draw without instancing reports one instance. The
        // four words make up the 16 bytes written.
        const uint32_t info[4] = {firstInstance, instanceCount < 2 ? 1u : instanceCount, 0, 0};
        tables.WriteConstants(tables.GetDrawCallInfoItem(), 0, info, 16);
    }
    tables.UploadDrawGroup();
}

// ---------------------------------------------------------------------------------
// Textures

void GfxDeviceMetalBase::SetTextures(ShaderType stage, int count, const TextureBinding* textures)
{
    // The texture manager is given 1 for vertex, 2 for fragment and 0 for every other stage.
    const int s = stage == kShaderVertex ? 1 : stage == kShaderFragment ? 2 : 0;
    for (int i = 0; i < count; ++i)
        m_Textures->SetTexture(s, textures[i].textureUnit, textures[i].samplerUnit, -1, textures[i].texture);
}

void GfxDeviceMetal::SetTextureParams(TextureID texture, const GfxSamplerDesc& sampler)
{
    m_Textures->SetTextureParams(texture, sampler);
}

void GfxDeviceMetalBase::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, TextureDimension dim)
{
    // The integer handle must really be an mtl::Texture pointer; nothing here can check it.
    m_Textures->RegisterNativeTexture(texture, reinterpret_cast<mtl::Texture*>(nativeTexture), 0);
}

void GfxDeviceMetalBase::UnregisterNativeTexture(TextureID texture)
{
    m_Textures->DeleteTexture(texture);
}

intptr_t GfxDeviceMetalBase::GetNativeTexturePointer(TextureID texture)
{
    return m_Textures->GetNativeTexturePointer(texture);
}

void* GfxDeviceMetalBase::GetNativeRenderingDevice()
{
    MetalPlatformService& platform = MetalPlatformService::Get();
    return platform.MetalDevice();
}

// ---------------------------------------------------------------------------------
// Random-write targets and compute programs

void GfxDeviceMetalBase::SetRandomWriteTargetTexture(int index, TextureID texture)
{
    // There are eight slots, 0 to 7. An index outside them logs a warning and changes nothing.
    if (index < 0 || index > 7)
    {
        WarningString("Random write target index out of bounds");
        return;
    }
    // This is the highest index set since the last clear, and it only rises: setting slot 3 and
    // then slot 1 leaves it at 3.
    m_Context.randomWriteTargetMax = std::max(m_Context.randomWriteTargetMax, int32_t(index));
    m_Context.randomWriteTextures[index] = int32_t(texture.m_ID);
    // A slot holds a texture or a buffer, not both, so setting one clears the other.
    // SetRandomWriteTargetBuffer does the reverse.
    m_Context.randomWriteBuffers[index] = nullptr;
}

void GfxDeviceMetalBase::SetRandomWriteTargetBuffer(int index, GfxBuffer* buffer)
{
    if (index < 0 || index > 7)
    {
        WarningString("Random write target index out of bounds");
        return;
    }
    m_Context.randomWriteTargetMax = std::max(m_Context.randomWriteTargetMax, int32_t(index));
    m_Context.randomWriteBuffers[index] = buffer;
    m_Context.randomWriteTextures[index] = 0;
}

void GfxDeviceMetalBase::ClearRandomWriteTargets()
{
    for (int i = 0; i < 8; ++i)
    {
        m_Context.randomWriteTextures[i] = 0;
        m_Context.randomWriteBuffers[i] = nullptr;
    }
    // -1 means no target has been set, which is what HasActiveRandomWriteTarget tests. It must be
    // reset along with the slots.
    m_Context.randomWriteTargetMax = -1;
}

void GfxDeviceMetalBase::SetComputeProgram(GfxComputeProgram* program)
{
    // Null does not unbind: the current program stays and any open render pass goes on.
    if (program == nullptr)
        return;
    // Metal allows one open encoder on a command buffer at a time, so the render pass has to end
    // before a compute encoder can start. Ending the previous compute encoder as well makes the
    // new program begin on a fresh one.
    FinishRenderPass(true);
    m_Context.EndComputeEncoder();
    m_Context.GetComputeEncoder();
    // A new Metal encoder starts with nothing bound, so the record of earlier bindings has to go
    // or needed binds would be skipped.
    m_Context.bufferBindings.ResetBindingTable();
    m_Context.bufferBindings.InvalidateBindings();
    m_Context.computeProgram = reinterpret_cast<ComputeProgramMetal*>(program);
    // The old pipeline belonged to the previous program and must not be taken as current for the
    // new one.
    m_Context.currentComputePipeline = nullptr;
}

// ---------------------------------------------------------------------------------
// Single-pass stereo

void GfxDeviceMetalBase::SetActiveEye(int eyeIndex, bool keepGlobals)
{
    // Bit 0 of the flags tells UploadPerEyeConstants to leave the stereo globals as they are.
    UploadPerEyeConstants(eyeIndex, keepGlobals ? 1u : 0u);
}

void GfxDeviceMetalBase::UploadPerEyeConstants(int eye, uint32_t flags)
{
    MetalBufferBindings& tables = m_Context.bufferBindings;
    if (tables.GetEyeIndexItem() >= 0)
    {
        // Eye value 2 is written to the shader as index 0; other values go through unchanged. The
        // block lookup further down still uses the value as passed.
        const int32_t index = eye == 2 ? 0 : eye;
        tables.WriteConstants(tables.GetEyeIndexItem(), 0, &index, 4);
    }
    // With the globals kept, only the draw group is uploaded, which carries the eye index just
    // written.
    if (flags & 1)
    {
        tables.UploadDrawGroup();
        return;
    }
    const uint8_t* block = m_Stereo.GetBlock(eye);
    if (tables.GetStereoGlobalsItem() >= 0 && block != nullptr)
    {
        // Both eyes are copied whichever eye is active, and source and destination use the same
        // offsets. The block starts with eight pairs of 64-byte entries, one of each pair per eye:
        // k 7 with e 1 lands at 960 and ends at 1024.
        for (int e = 0; e < 2; ++e)
        {
            for (int k = 0; k < 8; ++k)
                tables.WriteConstants(tables.GetStereoGlobalsItem(), uint32_t(128 * k + 64 * e),
                                      block + 128 * k + 64 * e, 64);
            // After the pairs come two sets of 16-byte entries, again one per eye: 1024 and 1040,
            // then 1056 and 1072. The block must therefore hold at least 1088 bytes.
            tables.WriteConstants(tables.GetStereoGlobalsItem(), uint32_t(1024 + 16 * e), block + 1024 + 16 * e, 16);
            tables.WriteConstants(tables.GetStereoGlobalsItem(), uint32_t(1056 + 16 * e), block + 1056 + 16 * e, 16);
        }
    }
    tables.BindGroups();
}

// ---------------------------------------------------------------------------------
// Frames, fences and markers

void GfxDeviceMetalBase::FlushCommands()
{
    GfxDeviceMetal* device = GetGfxDeviceMetal();
    // The work goes to the global Metal device when there is one, and to this object otherwise.
    GfxDeviceMetalBase* target = device != nullptr ? static_cast<GfxDeviceMetalBase*>(device) : this;
    // The pass has to be closed before the frame is submitted, since Metal cannot commit a command
    // buffer with an open encoder. Maintenance follows the submission.
    target->FinishRenderPass(false);
    target->SubmitFrame();
    target->PerFrameMaintenance();
}

// The frame's edges mark the base's render state changed; the encoder's own raster byte
// is set too, so the first draw of a frame sends its raster state whatever encoder it uses.
void GfxDeviceMetalBase::BeginFrame()
{
    m_InsideFrame = true;
    m_RenderStateDirty = true;
    m_Context.rasterStateDirty = true;
}

void GfxDeviceMetalBase::EndFrame()
{
    m_InsideFrame = false;
    m_RenderStateDirty = true;
    m_Context.rasterStateDirty = true;
}

void GfxDeviceMetal::BeginFrame()
{
    GfxDeviceMetalBase::BeginFrame();
    const uint32_t frame = uint32_t(GetMetalCurrentFrameIndex());
    // The platform work below runs once per frame index. A second BeginFrame with the same index
    // only repeats the base's marking of state.
    if (frame == m_LastBeginFrameIndex)
        return;
    m_LastBeginFrameIndex = frame;
    MetalPlatformService& platform = MetalPlatformService::Get();
    platform.StartFrameRendering();
    // The display surfaces are asked for only after StartFrameRendering has run, and are then
    // bound as this frame's back buffer.
    RebindBackBuffer(platform.MainDisplayColorSurface(), platform.MainDisplayDepthSurface());
}

void GfxDeviceMetalBase::InsertGraphicsFence(GfxGPUFence* fence, int stage, uint32_t flags)
{
    if (fence == nullptr)
        return;
    const int32_t current = GetMetalCurrentFrameIndex();
    const int32_t completed = GetMetalCompletedFrameIndex();
    // The value is always above the completed index, so a new fence is not passed at once. With
    // current 10 and completed 8 it is 10; with both at 8 it is 9.
    fence->value = uint64_t(current > completed ? current : completed + 1);
}

// Stamps the object with the current frame index.
void GfxDeviceMetalBase::BeginGpuObjectUse(GpuFrameObject* object, uint32_t, uint32_t)
{
    if (object != nullptr)
        object->lastUse.store(uint64_t(uint32_t(GetMetalCurrentFrameIndex())));
}

bool GfxDeviceMetalBase::IsFencePassed(uint64_t fence) const
{
    // A fence is just a frame number: one with value 10 passes as soon as frame 10 has completed.
    return uint64_t(int64_t(GetMetalCompletedFrameIndex())) >= fence;
}

void GfxDeviceMetalBase::BeginProfileEvent(const ProfilerMarker* marker)
{
    // A null marker still pushes a group, with an empty name, so that the pop in EndProfileEvent
    // stays matched.
    MetalCommandContext::PushDebugGroup(&m_Context, marker != nullptr ? marker->GetName() : "");
}

void GfxDeviceMetalBase::EndProfileEvent()
{
    MetalCommandContext::PopDebugGroup(&m_Context);
}

void GfxDeviceMetalBase::SplitCommandBuffer()
{
    if (GetGraphicsCapsMetal().splitCommandBufferCommits)
        m_Context.CommitWhenEncoderEnds();
}

void GfxDeviceMetalBase::UpdateFrameTimingScale(const FrameTimingScale& scale)
{
    // Does nothing when the manager is null or of another type, as the cast then yields null.
    if (FrameTimingManagerBuffered* timing = dynamic_cast<FrameTimingManagerBuffered*>(m_FrameTimingManager))
        timing->SetFrameScales(scale.widthScale, scale.heightScale, uint32_t(scale.syncInterval));
}

GfxAsyncReadbackData* GfxDeviceMetalBase::CreateAsyncReadbackData()
{
    return NewAsyncReadbackData(*m_AsyncReadbackPool);
}

void GfxDeviceMetalBase::DestroyAsyncReadbackData(GfxAsyncReadbackData* data)
{
    // The data must have come from CreateAsyncReadbackData, since it goes back to the same pool
    // and is cast to the Metal type unchecked.
    FreeAsyncReadbackData(*m_AsyncReadbackPool, static_cast<AsyncReadbackDataMetal*>(data));
}

void GfxDeviceMetalBase::QueueAsyncReadback(GfxAsyncReadbackData* data, const AsyncReadbackRequest* request)
{
    GfxDeviceMetal* device = GetGfxDeviceMetal();
    // If the data, the request or the device is missing, nothing is queued and the caller is not
    // told.
    if (data != nullptr && request != nullptr && device != nullptr)
        RequestAsyncReadback(*device, static_cast<AsyncReadbackDataMetal*>(data), *request);
}

void GfxDeviceMetalBase::UpdateAsyncReadbackData(GfxAsyncReadbackData* data, bool wait)
{
    if (data != nullptr)
        WaitAsyncReadback(static_cast<AsyncReadbackDataMetal*>(data), wait);
}

void GfxDeviceMetalBase::OptimizeTextureForGPUAccess(mtl::Texture* texture)
{
    if (texture == nullptr || !GetGraphicsCapsMetal().optimizeContentsForGPUAccess)
        return;
    // A blit encoder cannot be opened while a render encoder is open on the same command buffer.
    FinishRenderPass(true);
    mtl::BlitCommandEncoder* blit = m_Context.GetBlitEncoder();
    // The call also needs OS version 12 or later. Where it is skipped, the blit encoder is still
    // closed below.
    if (blit != nullptr && MetalOSAtLeast(12))
        blit->optimizeContentsForGPUAccess(texture);
    m_Context.EndBlitEncoder();
}

void GfxDeviceMetal::FinishRendering()
{
    FinishRenderPass(true);
    m_Context.Commit(kMetalCommit);
}

void GfxDeviceMetal::PresentFrame()
{
    FinishRenderPass(false);
    // t0 is taken before the present and t1 after the submission, so the two times bracket both
    // steps.
    const int64_t t0 = GetDateTimeTicksNow();
    MetalFrameStats stats;
    // Clears the whole record, so the timing fields read as zero when there is no timing record
    // and fields not filled below hold no stray data.
    std::memset(&stats, 0, sizeof(stats));
    if (const FrameTimingRecord* timingRecord = GetFrameTimingRecord())
    {
        std::memcpy(stats.timing, timingRecord->values, sizeof(stats.timing));
        stats.timingTail = int32_t(timingRecord->value32);
    }
    const DeviceFrameStats::Counters& c = m_Stats.counters;
    stats.totals[0] = c.vertexBufferBytes;
    stats.totals[1] = c.indexBufferBytes;
    // Most counters are narrowed to 32 bits here. The byte totals, set-pass calls and batching
    // ticks are assigned without a cast.
    stats.batches = int32_t(c.batches);
    stats.total3 = c.setPassCalls;
    stats.drawCalls = int32_t(c.drawCalls);
    stats.triangles = int32_t(c.triangles);
    stats.vertices = int32_t(c.vertices);
    stats.dynamicBatchingTime = c.dynamicBatchingTicks;
    stats.dynamicBatches = int32_t(c.dynamicBatches);
    stats.dynamicBatchedMeshes = int32_t(c.dynamicBatchedMeshes);
    stats.dynamicBatchedPrimitives = int32_t(c.dynamicBatchedPrimitives);
    stats.dynamicBatchedVertices = int32_t(c.dynamicBatchedVertices);
    stats.counters[0] = int32_t(c.vertexBufferUploads);
    stats.counters[1] = int32_t(c.indexBufferUploads);
    stats.counters[2] = int32_t(c.renderTargetChanges);
    stats.counters[3] = int32_t(c.shadowCasters);
    MetalPlatformService& platform = MetalPlatformService::Get();
    platform.Present(stats);
    SubmitFrame();
    const int64_t t1 = GetDateTimeTicksNow();
    if (GetOptions().frameTimingStats)
    {
        if (FrameTimingManagerBuffered* timing = dynamic_cast<FrameTimingManagerBuffered*>(m_FrameTimingManager))
        {
            const int64_t epoch = 0x089F7FF5F7B58000;
            // All the times have the same constant subtracted, so they stay comparable with each
            // other.
            timing->m_PresentTime = uint64_t(t0 - epoch);
            timing->m_CompleteTime = uint64_t(t1 - epoch);
            timing->RecordFrame();
            // Set after RecordFrame on purpose: the record just made still sees the earlier value,
            // and this frame's end becomes the starting time for the next one.
            timing->m_FirstFrameTime = uint64_t(t1 - epoch);
        }
    }
    // Closes what StartFrameRendering opened in BeginFrame, and must run whether or not timing is
    // recorded.
    platform.EndFrameRendering();
}

void GfxDeviceMetal::SetGpuProgramName(GpuProgram* program, const char* name)
{
    // The kind check is what makes the static_cast below valid. Programs of another kind, or with
    // stage -1, are left unnamed.
    if (program == nullptr || program->GetStage() == -1 || program->GetKind() != kGpuProgramKindMetal)
        return;
    GpuProgramMetal* metal = static_cast<GpuProgramMetal*>(program);
    metal->SetLabel(name);
    // The patch kernel is a separate Metal object and needs its own label. It receives the one
    // stored in the program, not the raw name argument.
    if (metal->GetPatchKernel() != nullptr && GetGraphicsCapsMetal().functionLabels)
        metal->GetPatchKernel()->setLabel(metal->GetLabel());
}

// Lets a plugin supply the pixels of a texture: the record is filled with the texture's format and
// size, a first event asks for data, the data is uploaded, and a second event ends the exchange.
// If an early check fails, neither event is sent.
void GfxDeviceMetalBase::IssuePluginCustomTextureUpdate(GfxPluginEventAndDataFunc callback, void* updateRecord)
{
    GfxDeviceMetal* device = GetGfxDeviceMetal();
    if (callback == nullptr || updateRecord == nullptr || device == nullptr)
        return;
    uint8_t* record = static_cast<uint8_t*>(updateRecord);
    // Byte 0 of the record selects between two layouts of the block that starts 8 bytes in. The
    // texture ID sits at block offset 8 in the second layout and at 12 in the first.
    const bool second = record[0] != 0;
    uint8_t* block = record + 8;
    uint32_t id = 0;
    std::memcpy(&id, block + (second ? 8 : 12), 4);
    // The ID comes from the record, so its range is checked before it is used to find a texture.
    if (id > gfxresourceidmap::kMaxResourceID)
    {
        gfxresourceidmap::ReportOutOfRange("GetResource", id);
        return;
    }
    TextureMetal* texture = TexturesMetal::GetRecord(TextureID(id));
    if (texture == nullptr || !texture->texture)
        return;
    const GraphicsFormat format = GetGraphicsFormatFromMetal(texture->texture->pixelFormat());
    const uint32_t width = uint32_t(texture->texture->width());
    const uint32_t height = uint32_t(texture->texture->height());
    // The row size of a single pixel gives the bytes per pixel, for example 4 for a format with
    // four 8-bit channels.
    const uint32_t bpp = uint32_t(ComputeRowBytes(1, format));
    const uint32_t formatWord = uint32_t(format);
    void* null = nullptr;
    // The data pointer is cleared first, so a callback that supplies nothing leaves it null and
    // the upload is skipped.
    std::memcpy(block, &null, 8);
    // Format, width, height and bytes per pixel follow one another as 32-bit words, from offset 20
    // in the second layout and 16 in the first. memcpy is used because the block is raw bytes, not
    // a typed struct.
    std::memcpy(block + (second ? 20 : 16), &formatWord, 4);
    std::memcpy(block + (second ? 24 : 20), &width, 4);
    std::memcpy(block + (second ? 28 : 24), &height, 4);
    std::memcpy(block + (second ? 32 : 28), &bpp, 4);
    // Events 9 and 10 are the begin and end for the second layout, 7 and 8 for the first.
    callback(second ? 9 : 7, block);
    void* data = nullptr;
    std::memcpy(&data, block, 8);
    // The upload must happen between the two events, while the plugin's memory is still on offer.
    // It covers the full width and height of the texture.
    if (data != nullptr)
        m_Textures->UploadTextureSubData2D(*device, TextureID(id), static_cast<const uint8_t*>(data), 0, 0, 0,
                                           int(width), int(height), format);
    // The end event is sent even when no data was given, so each begin event has its end.
    callback(second ? 10 : 8, block);
}

// ---------------------------------------------------------------------------------------
// The base's defaults and constant answers (GfxDeviceMetal replaces the defaults where
// GfxDeviceMetalOperations.h says Both).

void GfxDeviceMetalBase::Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, int stencil) {}

void GfxDeviceMetalBase::SetSRGBWrite(bool enable)
{
    // Only the flag is recorded; no dirty flag is raised here.
    m_Context.sRGBWrite = enable;
}

bool GfxDeviceMetalBase::GetSRGBWrite()
{
    return m_Context.sRGBWrite;
}

bool GfxDeviceMetalBase::GetWireframe() const
{
    return m_Context.wireframe;
}

RectInt GfxDeviceMetalBase::GetViewport() const
{
    // This is the rect as given to SetViewport, before any flip for the surface.
    return m_Context.viewport;
}

bool GfxDeviceMetalBase::IsScissorEnabled() const
{
    return m_Context.scissorEnabled;
}

RectInt GfxDeviceMetalBase::GetScissorRect() const
{
    return m_Context.scissorRect;
}

void GfxDeviceMetalBase::SetTextureParams(TextureID texture, const GfxSamplerDesc& sampler) {}

void GfxDeviceMetalBase::ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) {}

int GfxDeviceMetalBase::GetActiveRenderTargetCount() const
{
    return m_Context.renderTargetSetup.colorCount;
}

void GfxDeviceMetalBase::UploadTexture2D(TextureID texture, TextureDimension dim, const uint8_t* pixels, size_t size,
                                         int width, int height, GraphicsFormat format, int mipCount,
                                         uint32_t uploadFlags)
{
}

void GfxDeviceMetalBase::UploadTextureSubData2D(TextureID texture, const uint8_t* pixels, size_t size, int mip, int x,
                                                int y, int width, int height, GraphicsFormat format)
{
}

void GfxDeviceMetalBase::UploadTextureCube(TextureID texture, const uint8_t* pixels, size_t faceDataSize, int edge,
                                           GraphicsFormat format, int mipCount, uint32_t uploadFlags)
{
}

void GfxDeviceMetalBase::UploadTexture3D(TextureID texture, const uint8_t* pixels, size_t size, int width, int height,
                                         int depth, GraphicsFormat format, int mipCount, uint32_t uploadFlags)
{
}

void GfxDeviceMetalBase::DeleteTexture(TextureID texture) {}

bool GfxDeviceMetalBase::IsValid() const
{
    return true;
}

void GfxDeviceMetalBase::PresentFrame() {}

void GfxDeviceMetalBase::FlushRendering() {}

bool GfxDeviceMetalBase::QueryCapability2() const
{
    return false;
}

void GfxDeviceMetalBase::SetRenderingDisplay(int displayIndex) {}

// A fence is only a frame number compared in IsFencePassed, so there is nothing to free.
void GfxDeviceMetalBase::ReleaseFence(uint64_t fence) {}

void GfxDeviceMetalBase::ReleaseGpuObjectResource(GpuFrameObject* object) {}

bool GfxDeviceMetalBase::ReadbackTexture(int x, int y, int width, int height, uint8_t* destination)
{
    // False tells the caller that destination was not written. ReadbackImage below answers the
    // same way.
    return false;
}

bool GfxDeviceMetalBase::ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destinationX,
                                       int destinationY)
{
    return false;
}

bool GfxDeviceMetalBase::HasActiveRandomWriteTarget() const
{
    // Any slot set since the last ClearRandomWriteTargets counts, even one set to a null buffer,
    // because only the highest index is tested.
    return m_Context.randomWriteTargetMax != -1;
}
