// Render passes: the checking entries and the device base's emulation of a pass with
// ordinary render-target switches, clears and framebuffer-fetch input textures.
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <cstring>

namespace
{
    // Summary of how one attachment is used over the whole pass, built once in BeginRenderPass and
    // used to adjust the declared load and store actions for each subpass.
    struct PassAttachmentUsage
    {
        // firstUse and lastUse are subpass indices, both inclusive. For colours they cover only
        // the subpasses that bind the attachment as a colour target.
        int32_t firstUse;
        int32_t lastUse;
        // Set if any subpass reads the attachment as an input, whichever subpass that is.
        bool readAsInput;
    };

    int32_t PassLoadActionFor(const RenderPassSetup::Attachment& attachment, const PassAttachmentUsage& usage,
                              int subPass)
    {
        int32_t load = attachment.loadAction;
        // Clear and DontCare may take effect only where the attachment is first bound. Repeating
        // them later would throw away what earlier subpasses drew. With firstUse 0, a Clear stays
        // Clear in subpass 0 and becomes Load in subpass 2.
        if ((load == kLoadActionClear || load == kLoadActionDontCare) && usage.firstUse < subPass)
            load = kLoadActionLoad;
        return load;
    }

    int32_t PassStoreActionFor(const RenderPassSetup::Attachment& attachment, const PassAttachmentUsage& usage,
                               int subPass)
    {
        switch (attachment.storeAction)
        {
        case kStoreActionResolve:
        case kStoreActionStoreAndResolve:
            // The samples must survive until EndRenderPass, which does the actual resolve from the
            // stored surface.
            return kStoreActionStore; // resolves happen at the end of the pass
        case kStoreActionDontCare:
            // Contents may be dropped only after the last use, and only if no subpass reads them
            // as an input. A colour bound in subpasses 0 and 1 and never read gets Store in 0 and
            // DontCare in 1.
            return usage.lastUse == subPass && !usage.readAsInput ? kStoreActionDontCare : kStoreActionStore;
        default:
            return attachment.storeAction;
        }
    }
} // namespace

// ---------------------------------------------------------------------------------------
// Attachment record helpers

void RenderPassSetup::Attachment::SetClearColor(float r, float g, float b, float a)
{
    // Slots 0 to 3 hold r, g, b, a in that order, which is how SetupSubPassTargets reads them back
    // through GetClearFloat.
    const float values[4] = {r, g, b, a};
    std::memcpy(clearValue, values, sizeof(values));
}

void RenderPassSetup::Attachment::SetClearDepthStencil(float depth, int32_t stencil)
{
    // Depth shares the slots used by a clear colour, so an attachment holds one kind of clear
    // value or the other. Slot 0 is float bits, but slot 1 is the integer stencil and must be
    // copied out as an integer, not read with GetClearFloat.
    std::memcpy(&clearValue[0], &depth, sizeof(depth));
    std::memcpy(&clearValue[1], &stencil, sizeof(stencil));
}

float RenderPassSetup::Attachment::GetClearFloat(int index) const
{
    float value;
    // Copies the bits without numeric conversion. The index is not checked and must lie within
    // clearValue.
    std::memcpy(&value, &clearValue[index], sizeof(value));
    return value;
}

int32_t RenderPassSetup::Attachment::GetDepthSlice() const
{
    // Bits 0-19, sign-extended.
    return static_cast<int32_t>(target << 12) >> 12;
}

int32_t RenderPassSetup::Attachment::GetMipLevel() const
{
    // Bits 20-27. The first shift drops the slice, the left shift drops the face, and the last
    // shift extends the sign, so stored levels run from -128 to 127.
    return static_cast<int32_t>((target >> 20) << 24) >> 24;
}

int32_t RenderPassSetup::Attachment::GetCubeFace() const
{
    // The top four bits, sign-extended by the signed shift, giving -8 to 7.
    return static_cast<int32_t>(target) >> 28;
}

void RenderPassSetup::Attachment::SetTarget(int32_t depthSlice, int32_t mipLevel, int32_t cubeFace)
{
    // Masking keeps a negative value from spilling into its neighbours, and the getters restore
    // its sign. Slice 5, mip 3, face -1 pack to 0xF0300005 and read back as 5, 3 and -1. Values
    // too large for their field lose their high bits.
    target = (static_cast<uint32_t>(depthSlice) & 0xFFFFFu) | ((static_cast<uint32_t>(mipLevel) & 0xFFu) << 20) |
             ((static_cast<uint32_t>(cubeFace) & 0xFu) << 28);
}

// ---------------------------------------------------------------------------------------
// Checking entries

bool ValidateRenderPassSetup(const RenderPassSetup& setup)
{
    if (setup.attachments.empty())
    {
        ErrorString("BeginRenderPass: No attachments specified");
        return false;
    }
    if (setup.subPasses.empty())
    {
        ErrorString("BeginRenderPass: No subpasses specified");
        return false;
    }
    int refWidth = 0, refHeight = 0, refSamples = 0;
    for (size_t i = 0; i < setup.attachments.size(); ++i)
    {
        const RenderSurfaceBase* surface = setup.attachments[i].surface;
        if (surface == nullptr)
        {
            ErrorString("BeginRenderPass: Attachment surface == NULL");
            return false;
        }
        // The reference is the first attachment with a non-zero size. For sizes 0x0, 256x256,
        // 256x256, the second replaces the first as the reference and the third is compared with
        // it.
        if (i == 0 || refWidth == 0 || refHeight == 0)
        {
            refWidth = surface->width;
            refHeight = surface->height;
            refSamples = surface->samples;
            continue;
        }
        // Zero-sized surfaces are exempt from both the size and the sample count comparison.
        if (surface->width == 0 || surface->height == 0)
            continue;
        if (surface->width != refWidth || surface->height != refHeight)
        {
            ErrorStringFormat("BeginRenderPass: Attachment resolutions must match: (%dx%d) vs (%dx%d) in attachment %d",
                              refWidth, refHeight, surface->width, surface->height, static_cast<int>(i));
            return false;
        }
        if (surface->samples != refSamples)
        {
            ErrorString("BeginRenderPass: Attachment AA sample counts must match");
            return false;
        }
    }
    // Reading the surface is fine here because the loop above rejected null ones. An index past
    // the end skips this test and is reported further down.
    if (setup.depthAttachment >= 0 && setup.depthAttachment < static_cast<int>(setup.attachments.size()) &&
        setup.attachments[setup.depthAttachment].surface->colorSurface)
    {
        ErrorString("BeginRenderPass: Cannot use color surface as depth attachment");
        return false;
    }
    for (const RenderPassSetup::SubPass& subPass : setup.subPasses)
        for (int32_t index : subPass.colors)
        {
            // An index outside the attachments cannot be bound (it would read past them).
            if (index < 0 || index >= static_cast<int>(setup.attachments.size()))
            {
                ErrorStringFormat("BeginRenderPass: Attachment index %d out of range", index);
                return false;
            }
            if (!setup.attachments[index].surface->colorSurface)
            {
                ErrorString("BeginRenderPass: Cannot use depth surface as color attachment");
                return false;
            }
        }
    // Inputs may refer to colour or depth attachments, so only the range is tested.
    for (const RenderPassSetup::SubPass& subPass : setup.subPasses)
        for (int32_t index : subPass.inputs)
            if (index < 0 || index >= static_cast<int>(setup.attachments.size()))
            {
                ErrorStringFormat("BeginRenderPass: Attachment index %d out of range", index);
                return false;
            }
    // A negative index passes, since it means the pass has no depth attachment.
    if (setup.depthAttachment >= static_cast<int>(setup.attachments.size()))
    {
        ErrorStringFormat("BeginRenderPass: Attachment index %d out of range", setup.depthAttachment);
        return false;
    }
    return true;
}

bool StartRenderPass(GfxDevice& device, const RenderPassSetup& setup)
{
    if (!ValidateRenderPassSetup(setup))
        return false;
    // The setup is copied into the device because later subpass switches and the final resolves
    // read it from there, after this call has returned.
    device.m_RenderPass.attachments = setup.attachments;
    device.m_RenderPass.subPasses = setup.subPasses;
    device.m_RenderPass.depthAttachment = setup.depthAttachment;
    // Must be set before BeginRenderPass, whose emulation ends by binding the targets of the
    // current subpass.
    device.m_CurrentSubPass = 0;
    device.BeginRenderPass(device.m_RenderPass);
    return true;
}

void AdvanceSubPass(GfxDevice& device)
{
    // A negative index marks that no pass is active; FinishRenderPass puts it back to -1.
    if (device.m_CurrentSubPass < 0)
    {
        ErrorString("NextSubPass: Not inside a renderpass");
        return;
    }
    // With three subpasses, advancing from 1 to 2 is allowed and advancing from 2 is refused,
    // leaving the index unchanged.
    if (device.m_CurrentSubPass + 1 >= static_cast<int>(device.m_RenderPass.subPasses.size()))
    {
        ErrorString("NextSubPass: Already at the last subpass");
        return;
    }
    // Increment first: the emulated NextSubPass takes no argument and binds whatever index is
    // current.
    ++device.m_CurrentSubPass;
    device.NextSubPass();
}

void FinishRenderPass(GfxDevice& device)
{
    if (device.m_CurrentSubPass < 0)
    {
        ErrorString("EndRenderPass: Not inside a renderpass");
        return;
    }
    device.EndRenderPass();
    // Reset only after the device has ended the pass, so the index still names the last subpass
    // during EndRenderPass.
    device.m_CurrentSubPass = -1;
}

// ---------------------------------------------------------------------------------------
// The emulation

void GfxDevice::BeginRenderPass(const RenderPassSetup& setup)
{
    const int attachmentCount = static_cast<int>(setup.attachments.size());
    const int subPassCount = static_cast<int>(setup.subPasses.size());
    dynamic_array<PassAttachmentUsage> usage(attachmentCount, kMemTempAlloc);
    // firstUse starts high and lastUse at 0, so the min and max below narrow them to the real
    // range.
    for (PassAttachmentUsage& u : usage)
        u = {0x7FFFFFF, 0, false};
    // Depth is bound in every subpass, so its range is the whole pass. This must come before the
    // loop, which may still mark depth as read.
    if (setup.depthAttachment >= 0)
        usage[setup.depthAttachment] = {0, subPassCount - 1, false};
    for (int s = 0; s < subPassCount; ++s)
    {
        for (int32_t input : setup.subPasses[s].inputs)
            usage[input].readAsInput = true;
        for (int32_t color : setup.subPasses[s].colors)
        {
            usage[color].firstUse = std::min(usage[color].firstUse, s);
            usage[color].lastUse = std::max(usage[color].lastUse, s);
        }
    }
    // Clearing before resizing drops the previous pass's action lists; the loop below appends and
    // would otherwise extend them.
    m_SubPassPlan.clear();
    m_SubPassPlan.resize(subPassCount);
    for (int s = 0; s < subPassCount; ++s)
    {
        SubPassActions& actions = m_SubPassPlan[s];
        for (int32_t color : setup.subPasses[s].colors)
        {
            // Actions are appended in the order of the subpass's colours, so entry j here belongs
            // to colour slot j in SetupSubPassTargets.
            actions.colorLoadActions.push_back(PassLoadActionFor(setup.attachments[color], usage[color], s));
            actions.colorStoreActions.push_back(PassStoreActionFor(setup.attachments[color], usage[color], s));
        }
        if (setup.depthAttachment >= 0)
        {
            const RenderPassSetup::Attachment& depth = setup.attachments[setup.depthAttachment];
            actions.depthLoadAction = PassLoadActionFor(depth, usage[setup.depthAttachment], s);
            actions.depthStoreAction = PassStoreActionFor(depth, usage[setup.depthAttachment], s);
        }
    }
    NextSubPass();
}

void GfxDevice::NextSubPass()
{
    SetupSubPassTargets(m_CurrentSubPass);
}

void GfxDevice::SetupSubPassTargets(int s)
{
    // Does nothing when no pass is active or the plan has no entry for this subpass.
    if (s < 0 || s >= static_cast<int>(m_RenderPass.subPasses.size()) || s >= static_cast<int>(m_SubPassPlan.size()))
        return;
    const RenderPassSetup::SubPass& subPass = m_RenderPass.subPasses[s];
    const SubPassActions& actions = m_SubPassPlan[s];
    RenderTargetSetup targets;
    // Colours beyond the supported number of targets are ignored.
    targets.colorCount =
        std::min(static_cast<int>(subPass.colors.size()), static_cast<int>(kMaxSupportedRenderTargets));
    targets.flags =
        kRenderTargetFlagRenderPass | (subPass.readOnlyDepth ? uint32_t(kRenderTargetFlagReadOnlyDepth) : 0u);
    uint32_t clearFlags = 0;
    ColorRGBAf clearColor(0.0f, 0.0f, 0.0f, 0.0f);
    float clearDepth = 1.0f;
    int clearStencil = 0;
    for (int j = 0; j < targets.colorCount; ++j)
    {
        const RenderPassSetup::Attachment& attachment = m_RenderPass.attachments[subPass.colors[j]];
        targets.color[j] = RenderSurfaceHandle(attachment.surface);
        targets.colorLoadAction[j] = static_cast<uint8_t>(actions.colorLoadActions[j]);
        targets.colorStoreAction[j] = static_cast<uint8_t>(actions.colorStoreActions[j]);
        // The target setup has one face, mip and slice for all its surfaces, and colour 0 supplies
        // them. A subpass without colours leaves the defaults in place.
        if (j == 0)
        {
            targets.cubemapFace = attachment.GetCubeFace();
            targets.mipLevel = attachment.GetMipLevel();
            targets.depthSlice = attachment.GetDepthSlice();
        }
        if (actions.colorLoadActions[j] == kLoadActionClear)
        {
            clearFlags |= kGfxClearColor;
            clearColor = ColorRGBAf(attachment.GetClearFloat(0), attachment.GetClearFloat(1),
                                    attachment.GetClearFloat(2), attachment.GetClearFloat(3));
        }
    }
    if (m_RenderPass.depthAttachment >= 0)
    {
        const RenderPassSetup::Attachment& depth = m_RenderPass.attachments[m_RenderPass.depthAttachment];
        targets.depth = RenderSurfaceHandle(depth.surface);
        targets.depthLoadAction = static_cast<uint8_t>(actions.depthLoadAction);
        targets.depthStoreAction = static_cast<uint8_t>(actions.depthStoreAction);
        if (actions.depthLoadAction == kLoadActionClear)
        {
            clearFlags |= kGfxClearDepthStencil;
            clearDepth = depth.GetClearFloat(0);
            // The stencil was stored as integer bits, so it is copied rather than read as a float.
            std::memcpy(&clearStencil, &depth.clearValue[1], sizeof(clearStencil));
        }
    }
    // Targets must be bound before the clear, which acts on the current targets.
    ApplyRenderTargetSetup(*this, targets);
    if (clearFlags != 0)
        Clear(clearFlags, clearColor, clearDepth, clearStencil);
    // At most eight inputs are published; the rest are ignored.
    const int inputCount = std::min(static_cast<int>(subPass.inputs.size()), 8);
    for (int k = 0; k < inputCount; ++k)
    {
        const RenderSurfaceBase* surface = m_RenderPass.attachments[subPass.inputs[k]].surface;
        // Input k goes under the k-th fetch name, so the order of the subpass's inputs decides
        // which name a shader reads it by.
        if (surface != nullptr)
            DeviceShadersService::Get().SetGlobalTexture(m_FramebufferFetchNames[k], surface->textureID);
    }
}

// Performs the resolves that the subpass store actions put off. An attachment that cannot be
// resolved is logged and skipped, and the remaining ones are still processed.
void GfxDevice::EndRenderPass()
{
    for (const RenderPassSetup::Attachment& attachment : m_RenderPass.attachments)
    {
        if (attachment.storeAction != kStoreActionResolve && attachment.storeAction != kStoreActionStoreAndResolve)
            continue;
        if (attachment.surface == nullptr || attachment.surface->resolveSurface == nullptr)
        {
            ErrorString("Error: Attempting to resolve render surface with no resolve target specified.");
            continue;
        }
        // One sample or fewer leaves nothing to resolve.
        if (attachment.surface->samples <= 1)
        {
            ErrorString("Error: Attempting to resolve a render surface that isn't antialiased.");
            continue;
        }
        RenderSurfaceHandle source(attachment.surface);
        RenderSurfaceHandle destination(attachment.surface->resolveSurface);
        // Colour and depth surfaces go through different device calls, chosen by the surface's own
        // flag rather than by its role in the pass.
        if (attachment.surface->colorSurface)
            ResolveColorSurface(source, destination);
        else
            ResolveDepthIntoTexture(source, destination);
    }
}
