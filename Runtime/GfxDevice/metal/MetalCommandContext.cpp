/*
 * Records GPU work by opening Metal encoders on lazily made command buffers and then committing
 * those buffers. SetRenderTargetSetup notes the targets and whether one lives in a heap;
 * BeginRenderEncoder opens the pass; EndRenderEncoder settles its store actions, signals its fence
 * and runs a commit that was put off meanwhile. With heap fences in use, an opening encoder waits
 * for the fence of the one before it. Commit ends only the compute encoder by itself, so a render
 * or blit encoder has to be ended before it is called.
 */
#include "Runtime/GfxDevice/metal/MetalCommandContext.h"

#include "Runtime/Core/Services/XRService.h"
#include "Runtime/GfxDevice/metal/FrameTimingMetal.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GraphicsCapsMetal.h"
#include "Runtime/GfxDevice/metal/MetalGlobals.h"
#include "Runtime/GfxDevice/metal/MetalPlatform.h"
#include "Runtime/GfxDevice/metal/RenderSurfaceMetal.h"

#include "Runtime/Utilities/dynamic_array.h"

#include "platform/metal/Device.h"

namespace
{
    // The debug-group names of the process, made by the unit's static initialisation: callers
    // keep the names alive until popped.
    dynamic_array<const char*> s_DebugGroups(kMemDynamicArray);

    dynamic_array<const char*>& DebugGroups()
    {
        return s_DebugGroups;
    }

} // namespace

size_t GetMetalDebugGroupDepth()
{
    return DebugGroups().size();
}

MetalCommandContext::MetalCommandContext()
{
    bufferBindings.SetContext(this);
}

MetalCommandContext::~MetalCommandContext()
{
    Shutdown();
    // Shutdown leaves this pair alone, so it is dropped separately here.
    tessellationFences = MetalFencePair();
}

void MetalCommandContext::SetDevice(GfxDeviceMetalBase* owner)
{
    device = owner;
    bufferBindings.SetContext(this);
}

void MetalCommandContext::SetEncoderEndCallback(void (*callback)(void*), void* userData)
{
    encoderEndCallback = callback;
    encoderEndUserData = userData;
}

// Only drops references and clears pointers: it ends no encoder and commits nothing, so work that
// should still run must be ended and committed beforehand. The bindings are reset while the
// context is otherwise empty, and the device pointer goes last.
void MetalCommandContext::Shutdown()
{
    computeProgram = nullptr;
    currentRenderPipeline = nullptr;
    currentComputePipeline = nullptr;
    renderEncoder = nullptr;
    computeEncoder = nullptr;
    blitEncoder = nullptr;
    renderPassDescriptor = nullptr;
    commandBuffer = nullptr;
    computeCommandBuffer = nullptr;
    commandQueue = nullptr;
    renderFences = MetalFencePair();
    computeFences = MetalFencePair();
    bufferBindings.ResetBindingTable();
    device = nullptr;
}

void MetalCommandContext::SetRenderTargetSetup(const RenderTargetSetup& setup)
{
    renderTargetSetup = setup;
    // Without a device the format id falls back to 0xFFFF, the field's initial value.
    renderPassFormatId = device != nullptr ? device->UpdateRenderPassFormatId(setup) : 0xFFFF;
    // The flag is sticky: once one setup has a heap texture, later setups skip the search, and it
    // stays set until Commit sends the main command buffer. Metal heaps exist from iOS 10 on,
    // hence the version test.
    if (!usesHeapFences && MetalOSAtLeast(10))
    {
        bool inHeap = false;
        for (int i = 0; i < setup.colorCount && !inHeap; ++i)
        {
            const RenderSurfaceMetal* s = AsMetalSurface(setup.color[i].object);
            inHeap = s != nullptr && s->textures.texture && s->textures.texture->heap() != nullptr;
        }
        // The depth surface is looked at only when no colour surface came from a heap.
        if (!inHeap)
        {
            const RenderSurfaceMetal* depth = AsMetalSurface(setup.depth.object);
            inHeap = depth != nullptr && depth->textures.texture && depth->textures.texture->heap() != nullptr;
        }
        usesHeapFences = inHeap;
    }
}

// Only stores the values; EndRenderEncoder puts them back to their defaults, so a clear does not
// outlive the pass it was set for.
void MetalCommandContext::SetPendingClear(uint32_t flags, const float color[4], int stencil, float depth)
{
    pendingClearFlags = flags;
    for (int i = 0; i < 4; ++i)
        pendingClearColor[i] = color[i];
    pendingClearStencil = stencil;
    pendingClearDepth = depth;
    pendingClear = true;
}

void MetalCommandContext::SelectCommandQueue()
{
    MetalPlatformService& platform = MetalPlatformService::Get();
    const RenderSurfaceBase* first = renderTargetSetup.color[0].object;
    // The VR queue is taken only when XR is rendering and the first colour target is a back
    // buffer; other passes use the main display's queue.
    const bool vr = XRService::Get().ActiveForRendering() && first != nullptr && first->backBuffer;
    mtl::CommandQueue* chosen = vr ? platform.MainDisplayVRCommandQueue() : platform.MainDisplayCommandQueue();
    if (chosen == nullptr)
    {
        // Without a display (tests, or before the shell made its surface) the device
        // keeps a queue of its own.
        if (!commandQueue && GetMetalDevice() != nullptr)
            commandQueue = GetMetalDevice()->newCommandQueue();
        return;
    }
    // A command buffer belongs to the queue that made it, so a change of queue has to send the
    // current one first. While a render encoder is open that commit waits for its end, and
    // GetCommandBuffer keeps returning the old buffer until then.
    if (commandBuffer && commandQueue && commandQueue.get() != chosen)
        CommitWhenEncoderEnds();
    commandQueue = mtl::Ref<mtl::CommandQueue>(chosen);
}

mtl::CommandBuffer* MetalCommandContext::GetCommandBuffer(bool create)
{
    // The queue is chosen before the buffer is tested, because choosing may commit and clear the
    // current buffer, in which case a new one is made from the new queue. The result can be null
    // even with `create` set, when there is no queue.
    SelectCommandQueue();
    if (!commandBuffer && create)
        CreateCommandBuffer();
    return commandBuffer.get();
}

// Must be called before the buffer is committed, since Metal accepts no completed handlers
// afterwards. The handler captures the timing manager and not this context, so the manager has to
// outlive the buffer's GPU work.
void MetalCommandContext::AddGpuTimeHandler(mtl::CommandBuffer* buffer, bool compute)
{
    if (device == nullptr || !device->GetOptions().frameTimingStats)
        return;
    FrameTimingManagerMetal* timing = dynamic_cast<FrameTimingManagerMetal*>(device->GetFrameTimingManager());
    if (timing == nullptr)
        return;
    buffer->addCompletedHandler(
        [timing, compute](mtl::CommandBuffer* cb)
        {
            // The GPU timestamps exist from iOS 10.3; older systems report 0. A start of 2.000 and
            // an end of 2.004 store 0.004 seconds.
            const double seconds = MetalOSAtLeast(10, 3) ? cb->GPUEndTime() - cb->GPUStartTime() : 0.0;
            if (compute)
                timing->m_ComputeGpuTime = seconds;
            else
                timing->m_MainGpuTime = seconds;
        });
}

// Replaces whatever `commandBuffer` held, so GetCommandBuffer calls it only when there is none.
// Without a queue the member stays as it was.
void MetalCommandContext::CreateCommandBuffer()
{
    if (!commandQueue)
        return;
    commandBuffer = commandQueue->commandBuffer();
    AddGpuTimeHandler(commandBuffer.get(), false);
}

void MetalCommandContext::Commit(MetalCommitMode mode)
{
    // Metal does not allow a commit while an encoder is open on the buffer. Ending the compute
    // encoder also signals its fence, which needs the pairs that are reset further down.
    EndComputeEncoder();
    bufferBindings.ResetBindingTable();
    auto wait = [mode](mtl::CommandBuffer* cb)
    {
        if (mode == kMetalCommitAndWaitScheduled)
            cb->waitUntilScheduled();
        else if (mode == kMetalCommitAndWaitCompleted)
            cb->waitUntilCompleted();
    };
    if (computeCommandBuffer)
    {
        computeCommandBuffer->commit();
        wait(computeCommandBuffer.get());
        computeCommandBuffer = nullptr;
        // With an empty pair, the next encoder on this chain finds no previous fence and starts
        // without a wait.
        if (MetalOSAtLeast(10) && usesHeapFences)
            computeFences = MetalFencePair();
    }
    if (commandBuffer)
    {
        commandBuffer->enqueue();
        commandBuffer->commit();
        wait(commandBuffer.get());
        commandBuffer = nullptr;
        if (MetalOSAtLeast(10) && usesHeapFences)
            renderFences = MetalFencePair();
        // Cleared only after both pairs have been tested against it; the next SetRenderTargetSetup
        // searches for heap textures afresh. A commit that had only a compute buffer leaves the
        // flag set.
        usesHeapFences = false;
    }
}

// Only a render encoder delays the commit, and EndRenderEncoder then carries it out. An open
// compute encoder needs no delay, because Commit ends it.
void MetalCommandContext::CommitWhenEncoderEnds()
{
    if (renderEncoder)
        commitPending = true;
    else
        Commit(kMetalCommit);
}

// Moves the chain on by one encoder. From current A, the pair becomes previous A and current B:
// the new encoder waits for A when it opens and signals B when it ends, and the next rotation
// gives previous B and current C. Without fence support the pair is left untouched and null is
// returned.
mtl::Fence* MetalCommandContext::RotateFences(MetalFencePair& pair)
{
    if (!GetGraphicsCapsMetal().metalFences || GetMetalDevice() == nullptr)
        return nullptr;
    pair.previous = pair.current;
    pair.current = GetMetalDevice()->newFence();
    return pair.current.get();
}

// Null is accepted because callers pass on the result of an encoder creation that may have failed.
void MetalCommandContext::PushGroupsOnto(mtl::CommandEncoder* encoder)
{
    if (encoder == nullptr)
        return;
    for (const char* name : DebugGroups())
        encoder->pushDebugGroup(name);
}

void MetalCommandContext::PopGroupsFrom(mtl::CommandEncoder* encoder)
{
    if (encoder == nullptr)
        return;
    // Counts by the encoder's own groups and not by the process list, which may have grown or
    // shrunk without this encoder being told, for example through a call with a null context.
    while (!encoder->debugGroups().empty())
        encoder->popDebugGroup();
}

// The descriptor must not be null. It is kept for the length of the pass, because ending the pass
// reads its attachments and GetResolveTexture looks into it.
void MetalCommandContext::BeginRenderEncoder(mtl::RenderPassDescriptor* descriptor)
{
    renderPassDescriptor = mtl::Ref<mtl::RenderPassDescriptor>(descriptor);
    mtl::CommandBuffer* cb = GetCommandBuffer(true);
    renderEncoder = cb != nullptr ? cb->renderCommandEncoderWithDescriptor(*descriptor) : nullptr;
    if (!renderEncoder)
        return;
    if (MetalOSAtLeast(10) && usesHeapFences)
    {
        RotateFences(renderFences);
        // Resources from a heap are not tracked for hazards by Metal, so both stages wait for the
        // earlier encoder's writes. The first encoder of a chain has no previous fence and skips
        // this.
        if (renderFences.previous)
            renderEncoder->waitForFence(renderFences.previous.get(), mtl::RenderStageVertex | mtl::RenderStageFragment);
    }
    PushGroupsOnto(renderEncoder.get());
}

// Attachments whose store action was left unknown in the descriptor get their real one here. Metal
// requires this before endEncoding, so the encoder and the descriptor must both still be present.
void MetalCommandContext::ResolveDeferredStoreActions()
{
    for (int i = 0; i < renderTargetSetup.colorCount && i < 8; ++i)
    {
        mtl::RenderPassColorAttachmentDescriptor* a = renderPassDescriptor->colorAttachments.existing(i);
        if (a == nullptr || a->storeAction != mtl::StoreActionUnknown)
            continue;
        const RenderSurfaceMetal* s = AsMetalSurface(renderTargetSetup.color[i].object);
        const uint64_t storage = a->texture ? uint64_t(a->texture->storageMode()) : 0;
        const mtl::StoreAction action =
            ChooseMetalStoreAction(renderTargetSetup.colorStoreAction[i], s != nullptr ? s->useFlags : 0, storage,
                                   bool(a->resolveTexture), attachmentResolved[i]);
        renderEncoder->setColorStoreAction(action, i);
    }
    mtl::RenderPassDepthAttachmentDescriptor* depth = renderPassDescriptor->depthAttachment.get();
    if (depth->texture && depth->storeAction == mtl::StoreActionUnknown)
    {
        // A resolve texture outweighs a don't-care setting: depth with both is still resolved, and
        // is discarded only when there is nothing to resolve into.
        mtl::StoreAction action = depth->resolveTexture ? mtl::StoreActionMultisampleResolve : mtl::StoreActionStore;
        if (!depth->resolveTexture && renderTargetSetup.depthStoreAction == kStoreActionDontCare)
            action = mtl::StoreActionDontCare;
        renderEncoder->setDepthStoreAction(action);
    }
    mtl::RenderPassStencilAttachmentDescriptor* stencil = renderPassDescriptor->stencilAttachment.get();
    // Stencil follows the depth store action of the setup.
    if (stencil->texture && stencil->storeAction == mtl::StoreActionUnknown)
        renderEncoder->setStencilStoreAction(renderTargetSetup.depthStoreAction == kStoreActionDontCare
                                                 ? mtl::StoreActionDontCare
                                                 : mtl::StoreActionStore);
}

void MetalCommandContext::EndRenderEncoder()
{
    // Done before the test below, so an open compute encoder is ended even when no render encoder
    // exists.
    EndComputeEncoder();
    if (!renderEncoder)
        return;
    // Must come before the descriptor is dropped and before the encoder ends.
    if (GetGraphicsCapsMetal().deferredStoreActions && renderPassDescriptor)
        ResolveDeferredStoreActions();
    renderPassDescriptor = nullptr;
    if (MetalOSAtLeast(10))
    {
        if (usesHeapFences)
        {
            if (renderFences.current)
                renderEncoder->updateFence(renderFences.current.get(),
                                           mtl::RenderStageVertex | mtl::RenderStageFragment);
        }
        else if (tessellationFences.current)
        {
            // Retiring the fence to `previous` keeps the next render encoder from signalling it a
            // second time. Only the vertex stage has to finish before it is signalled.
            renderEncoder->updateFence(tessellationFences.current.get(), mtl::RenderStageVertex);
            tessellationFences.previous = tessellationFences.current;
            tessellationFences.current = nullptr;
        }
    }
    PopGroupsFrom(renderEncoder.get());
    renderEncoder->endEncoding();
    renderEncoder = nullptr;
    // The encoder has ended and its member is null by now, so the buffer can be committed.
    if (commitPending)
    {
        Commit(kMetalCommit);
        commitPending = false;
    }
    pendingClearFlags = 0;
    for (float& c : pendingClearColor)
        c = 0.0f;
    pendingClearDepth = 1.0f;
    pendingClearStencil = 0;
    pendingClear = false;
    // A new Metal encoder starts with empty argument tables, so bindings remembered from this one
    // must not be taken as still set.
    bufferBindings.InvalidateBindings();
    // Runs last, so the callback sees the pass fully closed; it is not called when no render
    // encoder was open.
    if (encoderEndCallback != nullptr)
        encoderEndCallback(encoderEndUserData);
}

mtl::ComputeCommandEncoder* MetalCommandContext::GetComputeEncoder()
{
    if (!computeEncoder)
    {
        mtl::CommandBuffer* cb = GetCommandBuffer(true);
        computeEncoder = cb != nullptr ? cb->computeCommandEncoder() : nullptr;
        if (computeEncoder && MetalOSAtLeast(10) && usesHeapFences)
        {
            // Compute work on the main command buffer shares the render pair, and so takes its
            // place in one chain with render and blit encoders.
            MetalFencePair& pair = cb == computeCommandBuffer.get() ? computeFences : renderFences;
            RotateFences(pair);
            if (pair.previous)
                computeEncoder->waitForFence(pair.previous.get());
        }
        // Only a new encoder takes the names: asking again for the open one adds no nesting.
        PushGroupsOnto(computeEncoder.get());
    }
    return computeEncoder.get();
}

// Opens the encoder on the separate compute command buffer, making that buffer on first need. If a
// compute encoder is already open, that one is returned, whichever getter made it. Null means
// there was no queue or the encoder could not be made.
mtl::ComputeCommandEncoder* MetalCommandContext::GetAsyncComputeEncoder()
{
    if (!computeEncoder)
    {
        if (!computeCommandBuffer)
        {
            SelectCommandQueue();
            if (!commandQueue)
                return nullptr;
            computeCommandBuffer = commandQueue->commandBuffer();
            computeCommandBuffer->enqueue();
            AddGpuTimeHandler(computeCommandBuffer.get(), true);
        }
        computeEncoder = computeCommandBuffer->computeCommandEncoder();
        if (computeEncoder && MetalOSAtLeast(10) && usesHeapFences)
        {
            // This chain is separate from the main buffer's, so successive encoders on the compute
            // buffer wait for each other.
            RotateFences(computeFences);
            if (computeFences.previous)
                computeEncoder->waitForFence(computeFences.previous.get());
            if (renderFences.current)
                computeEncoder->waitForFence(renderFences.current.get());
            // The pass may read what the compute work writes from either stage.
            if (renderEncoder && computeFences.current)
                renderEncoder->waitForFence(computeFences.current.get(),
                                            mtl::RenderStageVertex | mtl::RenderStageFragment);
        }
        PushGroupsOnto(computeEncoder.get());
    }
    return computeEncoder.get();
}

// Does nothing without an open encoder, which lets Commit and EndRenderEncoder call it
// unconditionally.
void MetalCommandContext::EndComputeEncoder()
{
    if (!computeEncoder)
        return;
    if (MetalOSAtLeast(10))
    {
        // Signalling has to precede endEncoding, after which the encoder takes no more commands.
        // The tessellation fence is signalled but stays current; EndRenderEncoder is what retires
        // it.
        if (usesHeapFences)
        {
            MetalFencePair& pair = computeCommandBuffer ? computeFences : renderFences;
            if (pair.current)
                computeEncoder->updateFence(pair.current.get());
        }
        else if (tessellationFences.current)
            computeEncoder->updateFence(tessellationFences.current.get());
    }
    PopGroupsFrom(computeEncoder.get());
    computeEncoder->endEncoding();
    bufferBindings.InvalidateBindings();
    computeEncoder = nullptr;
}

mtl::BlitCommandEncoder* MetalCommandContext::GetBlitEncoder()
{
    if (!blitEncoder)
    {
        mtl::CommandBuffer* cb = GetCommandBuffer(true);
        blitEncoder = cb != nullptr ? cb->blitCommandEncoder() : nullptr;
        if (blitEncoder && MetalOSAtLeast(10) && usesHeapFences)
        {
            // Blits are recorded on the main command buffer and so use the render pair.
            RotateFences(renderFences);
            if (renderFences.previous)
                blitEncoder->waitForFence(renderFences.previous.get());
        }
    }
    PushGroupsOnto(blitEncoder.get());
    return blitEncoder.get();
}

// No bindings are invalidated here, unlike at the end of the other encoders: blit commands name
// their resources directly.
void MetalCommandContext::EndBlitEncoder()
{
    if (!blitEncoder)
        return;
    if (MetalOSAtLeast(10) && usesHeapFences && renderFences.current)
        blitEncoder->updateFence(renderFences.current.get());
    PopGroupsFrom(blitEncoder.get());
    blitEncoder->endEncoding();
    blitEncoder = nullptr;
}

// Marks every slot that holds the surface: one bound at slots 0 and 2 sets both. The marks are
// read when deferred store actions are chosen.
void MetalCommandContext::SetAttachmentResolved(const RenderSurfaceBase* surface, bool value)
{
    for (int i = 0; i < renderTargetSetup.colorCount && i < 8; ++i)
        if (renderTargetSetup.color[i].object == surface)
            attachmentResolved[i] = value;
}

// Gives an answer only while a pass descriptor is held. The first slot with the surface decides,
// even if it has no resolve texture. The pointer is borrowed from the descriptor.
mtl::Texture* MetalCommandContext::GetResolveTexture(const RenderSurfaceBase* surface) const
{
    if (!renderPassDescriptor)
        return nullptr;
    for (int i = 0; i < renderTargetSetup.colorCount && i < 8; ++i)
    {
        if (renderTargetSetup.color[i].object != surface)
            continue;
        const mtl::RenderPassColorAttachmentDescriptor* a = renderPassDescriptor->colorAttachments.existing(i);
        return a != nullptr ? a->resolveTexture.get() : nullptr;
    }
    return nullptr;
}

void MetalCommandContext::PushDebugGroup(MetalCommandContext* context, const char* name)
{
    // The name is recorded even without a context or an open encoder, so encoders opened later
    // still receive it.
    DebugGroups().push_back(name);
    if (context == nullptr)
        return;
    if (mtl::CommandEncoder* open = context->GetOpenEncoder())
        open->pushDebugGroup(name);
}

void MetalCommandContext::PopDebugGroup(MetalCommandContext* context)
{
    // A pop without a matching push is ignored.
    if (DebugGroups().empty())
        return;
    DebugGroups().pop_back();
    if (context == nullptr)
        return;
    // The encoder's own groups are tested as well, since they can be fewer than the process list
    // held.
    if (mtl::CommandEncoder* open = context->GetOpenEncoder())
        if (!open->debugGroups().empty())
            open->popDebugGroup();
}

mtl::CommandEncoder* MetalCommandContext::GetOpenEncoder() const
{
    if (renderEncoder)
        return renderEncoder.get();
    if (computeEncoder)
        return computeEncoder.get();
    return blitEncoder.get();
}

// The render branch also ends a compute encoder open beside it, because EndRenderEncoder starts
// with that. With nothing open, the call falls through to EndBlitEncoder, which returns at once.
void MetalCommandContext::EndOpenEncoder()
{
    if (renderEncoder)
        EndRenderEncoder();
    else if (computeEncoder)
        EndComputeEncoder();
    else
        EndBlitEncoder();
}
