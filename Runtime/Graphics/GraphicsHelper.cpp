/*
 * Helpers that sit between engine code and the graphics device: clearing, binding render targets,
 * drawing a blit quad, and choosing the stereo path and colour gamut. A clear goes to the device
 * when the viewport and stereo state permit it, and otherwise becomes a drawn quad whose matrix
 * changes are undone afterwards. Binding targets collects the load and store actions pending on
 * each surface, corrects them for memoryless surfaces and then applies the setup. A blit takes two
 * steps, FillBlitQuad and then DrawBlitQuad, which share the device's dynamic vertex buffer.
 */
#include "Runtime/Graphics/GraphicsHelper.h"

#include "Runtime/Core/Services/ShaderServices.h"
#include "Runtime/Core/Services/ShellServices.h"
#include "Runtime/Core/Services/XRService.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/VRDeviceInterface.h"

#include <algorithm>
#include <cstring>

namespace
{

    // Accepts null and answers false, so callers can pass an empty depth or colour slot without
    // testing it.
    bool IsMemorylessSurface(const RenderSurfaceBase* surface)
    {
        return surface != nullptr && (surface->flags & kSurfaceCreateMemoryless) != 0;
    }

    // Moves the actions from the surface into the setup. For an ordinary surface they are then
    // reset to 0, so they count for one binding only; a memoryless surface keeps its own and hands
    // out the same ones at each binding.
    void TakeSurfacePendingActions(RenderSurfaceBase* surface, uint8_t& load, uint8_t& store)
    {
        load = surface->loadAction;
        store = surface->storeAction;
        if (!IsMemorylessSurface(surface))
            surface->loadAction = surface->storeAction = 0;
    }

    // The layout is written out again by hand in BlitChannels: position at byte 0, texture
    // coordinate at byte 12 after three 4-byte floats. Change both together.
    struct BlitVertex
    {
        float position[3];
        float uv[2];
    };
    // Padding or an extra field would shift the stride away from what the vertex declaration
    // describes, so it stops the build.
    static_assert(sizeof(BlitVertex) == 20, "a blit vertex is a position and one texture coordinate");

    VertexChannelsInfo BlitChannels()
    {
        VertexChannelsInfo channels;
        channels.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat32, 3};
        channels.channels[kShaderChannelTexCoord0] = ChannelInfo{0, 12, kChannelFormatFloat32, 2};
        return channels;
    }
} // namespace

KOLVI_SERVICE(ClearShaderService, NullClearShaderService, Subsystem::kShadersAndMaterials)

bool GraphicsHelper::ViewportCoversTarget(GfxDevice& device)
{
    // While a headset draws an eye into its own texture the eye's viewport is the device's to
    // judge: the bound target may be larger than the eye it holds.
    if (const IVRDevice* vr = XRService::Get().Device())
        if (vr->GetActive() && vr->RendersToEyeTextures() && vr->IsRenderingEye())
            return vr->IsEyeViewportFull();
    const RectInt viewport = device.GetViewport();
    // Surface sizes are those of mip 0, so they are shifted down to the bound level. A 256-wide
    // surface at mip 3 is 32 wide; a 4-wide one would shift to 0, hence the minimum of 1.
    const int mip = device.GetActiveMipLevel();
    const int width = std::max(device.GetActiveRenderSurfaceWidth() >> mip, 1);
    const int height = std::max(device.GetActiveRenderSurfaceHeight() >> mip, 1);
    return viewport.x == 0 && viewport.y == 0 && viewport.width == width && viewport.height == height;
}

void GraphicsHelper::Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, int stencil)
{
    GfxDevice& device = GetGfxDevice();
    const bool covered = ViewportCoversTarget(device);
    // Outside single-pass stereo there is no eye to single out, so the test passes; inside it, the
    // active eye value must be 3.
    const bool bothEyes = device.GetSinglePassStereo() == 0 || device.GetStereoActiveEye() == 3;
    // The device clear is ruled out in two cases: the viewport covers only part of the target and
    // the hardware cannot clear part of one, or only one eye of a single-pass stereo target is
    // meant. A quad respects both limits.
    if (!(covered || GetGraphicsCaps().canClearPartialViewport) || !bothEyes)
    {
        DrawClearQuad(clearFlags, color, depth);
        return;
    }
    if (covered)
    {
        device.Clear(clearFlags, color, depth, stencil);
        return;
    }
    // A device clear is confined here by the scissor, not the viewport, so the scissor is set to
    // the viewport for this one call and the caller's scissor state is put back afterwards.
    const bool scissorWasOn = device.IsScissorEnabled();
    const RectInt oldScissor = device.GetScissorRect();
    device.SetScissorRect(device.GetViewport());
    device.Clear(clearFlags, color, depth, stencil);
    if (scissorWasOn)
        device.SetScissorRect(oldScissor);
    else
        device.DisableScissor();
}

void GraphicsHelper::DrawClearQuad(uint32_t clearFlags, const ColorRGBAf& color, float depth)
{
    // Leaves before any device state has been touched, so nothing needs restoring.
    if (ClearShaderService::IsNull())
        return;
    GfxDevice& device = GetGfxDevice();
    // Saved here rather than on the managed matrix stacks: a clear must work however
    // deep scripts have pushed those.
    const Matrix4x4f world = device.GetWorldMatrix();
    const Matrix4x4f view = device.GetViewMatrix();
    const Matrix4x4f projection = device.GetProjectionMatrix();
    const bool stereo = device.GetSinglePassStereo() != 0;
    // Entry 0 is treated apart from the other two: it is saved through GetStereoGivenProjection
    // and replaced by the orthographic matrix, while the others are saved by GetStereoMatrix and
    // get a default matrix.
    const int stereoKinds[3] = {0, 1, 4};
    Matrix4x4f stereoSaved[2][3];
    // The eyes' matrices are taken before the device's own are replaced: in single-pass
    // stereo setting the view or projection sets both eyes' too. Their projections are taken
    // as given, since setting back the device form would convert it a second time.
    if (stereo)
        for (int eye = 0; eye < 2; ++eye)
        {
            stereoSaved[eye][0] = device.GetStereoSupport().GetStereoGivenProjection(eye);
            for (int k = 1; k < 3; ++k)
                device.GetStereoMatrix(eye, stereoKinds[k], stereoSaved[eye][k]);
        }
    Matrix4x4f ortho;
    // With this projection, x and y from 0 to 1 span the whole viewport, and z from 1 down to -100
    // spans the depth range.
    ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    device.SetProjectionMatrix(ortho);
    device.SetViewMatrix(Matrix4x4f());
    if (stereo)
        for (int eye = 0; eye < 2; ++eye)
            for (int k = 0; k < 3; ++k)
                device.SetStereoMatrix(eye, stereoKinds[k], k == 0 ? ortho : Matrix4x4f());

    // The low three flag bits select the pass, giving 0 to 7. The result is the channel mask for
    // the quad, or -1 when there is nothing to draw; the matrices are restored in either case.
    const int32_t channels = ClearShaderService::Get().ApplyClearPass((int)(clearFlags & 7));
    if (channels != -1)
    {
        // In wireframe only the quad's edges would be drawn and the inside left uncleared, so the
        // mode is turned off for the draw and then set back.
        const bool wireframe = device.GetWireframe();
        device.SetWireframe(false);
        // Converts a depth value to the z that the orthographic matrix maps back to it: depth 0
        // gives 1 (near), 0.5 gives -49.5 and 1 gives -100 (far). The clamp keeps a depth outside
        // 0 to 1 from pushing the quad out of the clip range, where it would vanish.
        const float z = std::min(std::max(1.0f - 101.0f * depth, -100.0f), 1.0f);
        device.ImmediateBegin(kPrimitiveQuads, (uint32_t)channels);
        device.ImmediateColor(color.r, color.g, color.b, color.a);
        device.ImmediateVertex(0.0f, 0.0f, z);
        device.ImmediateVertex(0.0f, 1.0f, z);
        device.ImmediateVertex(1.0f, 1.0f, z);
        device.ImmediateVertex(1.0f, 0.0f, z);
        device.ImmediateEnd();
        device.SetWireframe(wireframe);
    }

    // The device's matrices first, the eyes' after them, for the same reason.
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(view);
    device.SetWorldMatrix(world);
    if (stereo)
        for (int eye = 0; eye < 2; ++eye)
            for (int k = 0; k < 3; ++k)
                device.SetStereoMatrix(eye, stereoKinds[k], stereoSaved[eye][k]);
}

void GraphicsHelper::SetRenderTargets(GfxDevice& device, int colorCount, const RenderSurfaceHandle* colors,
                                      RenderSurfaceHandle depth, int mipLevel, int cubemapFace, int depthSlice,
                                      uint32_t flags)
{
    RenderTargetSetup setup;
    // The count is limited to the setup's fixed arrays: a negative count binds no colour target,
    // and entries beyond the maximum are ignored.
    colorCount = std::min(std::max(colorCount, 0), (int)kMaxSupportedRenderTargets);
    setup.colorCount = colorCount;
    setup.mipLevel = mipLevel;
    setup.cubemapFace = cubemapFace;
    setup.depthSlice = depthSlice;
    setup.flags = flags;
    for (int i = 0; i < colorCount; ++i)
    {
        setup.color[i] = colors[i];
        // An empty slot has no surface to take actions from, so the setup's initial actions stay
        // in place.
        if (colors[i].object != nullptr)
            TakeSurfacePendingActions(colors[i].object, setup.colorLoadAction[i], setup.colorStoreAction[i]);
    }
    setup.depth = depth;
    if (depth.object != nullptr)
        TakeSurfacePendingActions(depth.object, setup.depthLoadAction, setup.depthStoreAction);
    // Must come after all actions are collected and before the setup is applied, because it edits
    // the copies in the setup, not the surfaces.
    FixMemorylessActions(setup);
    ApplyRenderTargetSetup(device, setup);
}

// A memoryless surface has no backing memory to load from or store to, so those two actions become
// "don't care", with a warning logged once. Other actions, such as a clear, are left alone.
void GraphicsHelper::FixMemorylessActions(RenderTargetSetup& setup)
{
    // The second bound protects the arrays when a setup arrives with a count that SetRenderTargets
    // has not limited.
    for (int i = 0; i < setup.colorCount && i < (int)kMaxSupportedRenderTargets; ++i)
    {
        if (!IsMemorylessSurface(setup.color[i].object))
            continue;
        if (setup.colorLoadAction[i] == kLoadActionLoad)
        {
            setup.colorLoadAction[i] = kLoadActionDontCare;
            LogStringOnce("Ignoring color surface load action as it is memoryless", kLogMessageFlagScriptingWarning);
        }
        if (setup.colorStoreAction[i] == kStoreActionStore)
        {
            setup.colorStoreAction[i] = kStoreActionDontCare;
            LogStringOnce("Ignoring color surface store action as it is memoryless", kLogMessageFlagScriptingWarning);
        }
    }
    if (IsMemorylessSurface(setup.depth.object))
    {
        if (setup.depthLoadAction == kLoadActionLoad)
        {
            setup.depthLoadAction = kLoadActionDontCare;
            LogStringOnce("Ignoring depth surface load action as it is memoryless", kLogMessageFlagScriptingWarning);
        }
        if (setup.depthStoreAction == kStoreActionStore)
        {
            setup.depthStoreAction = kStoreActionDontCare;
            LogStringOnce("Ignoring depth surface store action as it is memoryless", kLogMessageFlagScriptingWarning);
        }
    }
}

// Writes four vertices into the dynamic buffer; nothing is drawn yet. False means no space was
// obtained and DrawBlitQuad must not follow.
bool GraphicsHelper::FillBlitQuad(GfxDevice& device, bool flip, const Rectf& source)
{
    DynamicVBO* vbo = device.GetDynamicVBO();
    void* vertices = nullptr;
    void* indices = nullptr;
    // Four vertices and no indices are requested, as quads are drawn straight from their vertices;
    // the index pointer is passed only because the call wants one.
    if (vbo == nullptr || !vbo->GetChunkIndex16(sizeof(BlitVertex), 4, 0, kPrimitiveQuads, &vertices, &indices) ||
        vertices == nullptr)
        return false;
    // Flipping swaps only the vertical texture coordinates. For a source of y 0 and height 1, the
    // vertices at y = 0 then sample at 1 and those at y = 1 sample at 0, so the image turns over
    // while the quad's winding stays the same.
    float bottom = source.y, top = source.y + source.height;
    if (flip)
        std::swap(bottom, top);
    const float left = source.x, right = source.x + source.width;
    const BlitVertex quad[4] = {
        {{0.0f, 0.0f, 0.1f}, {left, bottom}},
        {{0.0f, 1.0f, 0.1f}, {left, top}},
        {{1.0f, 1.0f, 0.1f}, {right, top}},
        {{1.0f, 0.0f, 0.1f}, {right, bottom}},
    };
    std::memcpy(vertices, quad, sizeof(quad));
    // Closes the chunk with the counts actually written. The vertex pointer must not be used after
    // this.
    vbo->ReleaseChunk(4, 0);
    return true;
}

// Draws the chunk last filled, so a successful FillBlitQuad must come directly before it, with no
// other use of the shared buffer in between. The channel mask says which inputs the current shader
// reads.
void GraphicsHelper::DrawBlitQuad(GfxDevice& device, uint32_t channels)
{
    DynamicVBO* vbo = device.GetDynamicVBO();
    if (vbo == nullptr)
        return;
    VertexFormat format(BlitChannels());
    vbo->DrawChunk(format.GetVertexDeclaration(device, channels));
}

// Reduces a requested path to one the hardware has. Request 1 yields whatever single-pass mode the
// caps report, which need not be 1; request 2 yields 2 or falls back to 0; any other value yields
// 0.
int GetSupportedStereoRenderingPath(int requested)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (requested == 1)
        return caps.singlePassStereoMode;
    if (requested == 2)
        return caps.supportsInstancedStereo ? 2 : 0;
    return 0;
}

int GetActiveColorGamut()
{
    // The frame the answer was taken in; a settings change or a display change shows from
    // the next frame on.
    static int32_t s_Frame = -1;
    static bool s_Valid = false;
    static int s_Gamut = kColorGamutSRGB;
    const TimeManager* time = GetTimeManagerPtr();
    // Without a time manager the frame is -1, which the test below never accepts, so the answer is
    // then worked out anew on each call.
    const int32_t frame = time != nullptr ? time->GetFrameCount() : -1;
    if (s_Valid && frame == s_Frame && frame >= 0)
        return s_Gamut;
    int gamut = kColorGamutSRGB;
    if (const PlayerSettings* settings = GetPlayerSettingsOrNull())
    {
        // The list is in order of preference and the first usable entry wins. sRGB is accepted
        // without asking the display, so entries after it are never reached; an empty list, or one
        // with no supported entry, also ends in sRGB.
        for (int32_t candidate : settings->GetColorGamuts())
        {
            const bool supported =
                candidate == kColorGamutSRGB || ShellServices::Get().IsColorGamutSupported(candidate);
            if (supported)
            {
                gamut = candidate;
                break;
            }
        }
    }
    s_Gamut = gamut;
    s_Frame = frame;
    s_Valid = true;
    return gamut;
}
