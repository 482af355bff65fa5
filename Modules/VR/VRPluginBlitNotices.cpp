/*
 * Announces blits to plug-ins through a pool of reusable slots. A send takes a free slot, queues
 * an event that points into it, then queues a fence that tells when the slot can be taken again.
 * The pool grows only while all its slots are in flight, so its size follows the highest number of
 * notices outstanding at once.
 */
#include "Modules/VR/VRPluginBlitNotices.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/PluginInterface/PluginInterface.h"

namespace
{
    // The plug-ins answer in this mode when at least one of them wants the notice.
    constexpr int32_t kQueryAnyAnswersTrue = 1;
} // namespace

VRPluginBlitNotices::~VRPluginBlitNotices()
{
    if (!HasGfxDevice())
        return;
    for (const std::unique_ptr<Slot>& slot : m_Slots)
        if (slot->pending && !GetGfxDevice().IsCPUFencePassed(slot->fence))
            GetGfxDevice().WaitOnCPUFence(slot->fence);
}

VRPluginBlitNotices::Slot& VRPluginBlitNotices::FreeSlot()
{
    for (const std::unique_ptr<Slot>& slot : m_Slots)
    {
        if (slot->pending && GetGfxDevice().IsCPUFencePassed(slot->fence))
            slot->pending = false;
        if (!slot->pending)
            return *slot;
    }
    // Slots sit behind unique_ptr so that growing the vector never moves a record whose address
    // the render thread holds.
    m_Slots.push_back(std::make_unique<Slot>());
    return *m_Slots.back();
}

void VRPluginBlitNotices::Send(uint32_t textureId, int layout, VRPluginBlitFlags flags)
{
    if (!HasGfxDevice() || !PluginInterface::QueryExtensions(kPluginQueryVREyeTextureBlits, kQueryAnyAnswersTrue))
        return;
    Slot& slot = FreeSlot();
    slot.record = PluginCustomBlitParams{textureId, 0, 0, uint32_t(layout), uint32_t(flags)};
    PluginInterface::InvokeExtensionEventOnRenderThread(kPluginEventCustomBlit, &slot.record);
    // The fence must follow the event: inserted earlier, it could pass before the callback has
    // read the record.
    slot.fence = GetGfxDevice().InsertCPUFence();
    slot.pending = true;
}

size_t VRPluginBlitNotices::GetPendingCount() const
{
    size_t count = 0;
    for (const std::unique_ptr<Slot>& slot : m_Slots)
        if (slot->pending && !(HasGfxDevice() && GetGfxDevice().IsCPUFencePassed(slot->fence)))
            ++count;
    return count;
}
