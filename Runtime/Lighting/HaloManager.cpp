/*
 * Keeps the list of halos and draws the visible ones in a single triangle strip. RenderHalos moves
 * each halo into view space, copies those that pass the cull, lets jobs write their vertices
 * straight into a dynamic vertex buffer chunk, and draws with identity matrices because the
 * vertices are already in view space. The stereo entry point repeats that whole path per eye. The
 * jobs touch only the copied entries and their own part of the chunk, so the list itself stays
 * with the calling thread.
 */
#include "Runtime/Lighting/HaloManager.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/DynamicVBO.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    const size_t kHalosPerBatch = 64;
    const float kCentreTowardsCamera = 0.333f;
    BuiltinPassMaterial s_HaloMaterial;

    // Offsets 0, 12 and 16 mirror HaloVertex: three floats, four colour bytes, two floats. Change
    // both together.
    VertexChannelsInfo HaloChannels()
    {
        VertexChannelsInfo channels;
        channels.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat32, 3};
        channels.channels[kShaderChannelColor] = ChannelInfo{0, 12, kChannelFormatUNorm8, 4};
        channels.channels[kShaderChannelTexCoord0] = ChannelInfo{0, 16, kChannelFormatFloat32, 2};
        return channels;
    }

    // The clamp keeps the cast within a byte, and adding 0.5 rounds to the nearest value.
    uint8_t LinearisedChannel(uint8_t value)
    {
        return uint8_t(std::clamp(GammaToLinearSpace(float(value) / 255.0f), 0.0f, 1.0f) * 255.0f + 0.5f);
    }

    // A view of one slice of the visible halos and of the vertices they fill. Slices do not
    // overlap, so the jobs need no locking.
    struct HaloBatch
    {
        const HaloEntry* halos;
        size_t count;
        HaloVertex* vertices;
        bool linear;
    };

    struct HaloJobData
    {
        std::vector<HaloBatch> batches;
    };

    void FillHaloBatch(void* data, unsigned index)
    {
        const HaloBatch& batch = static_cast<HaloJobData*>(data)->batches[index];
        for (size_t i = 0; i < batch.count; ++i)
            BuildHaloVertices(batch.halos[i].viewPosition, batch.halos[i].size, batch.halos[i].color, batch.linear,
                              batch.vertices + i * HaloManager::kVerticesPerHalo);
    }
} // namespace

bool IsHaloVisible(const Vector3f& viewPosition, float size, uint32_t layerMask, uint32_t cullingMask)
{
    // The camera looks along negative z, so with size 2 a halo at z = -2 is drawn and one at -1.9
    // is not.
    return viewPosition.z <= -size && (layerMask & cullingMask) != 0;
}

void BuildHaloVertices(const Vector3f& viewPosition, float size, ColorRGBA32 color, bool linear,
                       HaloVertex out[HaloManager::kVerticesPerHalo])
{
    const float d = viewPosition.z;
    if (d > -2.0f * size)
    {
        // Nearer than twice its size: fades out as the camera comes closer.
        const float f = d * -255.0f / size - 255.0f + 0.5f;
        // Gives 256 at twice the size, 129 at one and a half times and 1 at the size itself, so
        // the fade joins the full colour without a step. A channel of 200 at 129 becomes 200 * 129
        // / 256 = 100.
        const int e = std::clamp(int(std::floor(f)) + 1, 1, 256);
        color = ColorRGBA32(uint8_t(color.r * e / 256), uint8_t(color.g * e / 256), uint8_t(color.b * e / 256),
                            uint8_t(color.a * e / 256));
    }
    // Done after the fade, which works on gamma values; the curve is not linear, so swapping the
    // two would change the result. Alpha is not converted.
    if (linear)
        color =
            ColorRGBA32(LinearisedChannel(color.r), LinearisedChannel(color.g), LinearisedChannel(color.b), color.a);
    // Positive z points to the camera in view space, so the centre moves nearer.
    const Vector3f centre(viewPosition.x, viewPosition.y, viewPosition.z + kCentreTowardsCamera * size);
    const auto ring = [&](float u, float v)
    {
        return Vector3f(viewPosition.x + (2.0f * u - 1.0f) * size, viewPosition.y + (2.0f * v - 1.0f) * size,
                        viewPosition.z);
    };
    // Eight points around the square, with the first repeated to close the fan.
    static const float kRing[9][2] = {{0, 0.5f}, {0, 0},    {0.5f, 0}, {1, 0},   {1, 0.5f},
                                      {1, 1},    {0.5f, 1}, {0, 1},    {0, 0.5f}};
    // Two centres, nine pairs and a last centre make the 21 vertices. The repeated centres at both
    // ends leave only triangles without area between two halos.
    int n = 0;
    out[n++] = {centre, color, 0.5f, 0.5f};
    out[n++] = {centre, color, 0.5f, 0.5f};
    for (const auto& uv : kRing)
    {
        out[n++] = {ring(uv[0], uv[1]), color, uv[0], uv[1]};
        out[n++] = {centre, color, 0.5f, 0.5f};
    }
    out[n++] = {centre, color, 0.5f, 0.5f};
}

int32_t HaloManager::AddHalo()
{
    HaloEntry entry;
    // New entries go last and deletion keeps the order, so handles ascend and stay unique in the
    // list. After deleting 3 of 1, 2, 3 the next handle is 3 again; after deleting 2 it is 4.
    entry.handle = m_Halos.empty() ? 1 : m_Halos.back().handle + 1;
    m_Halos.push_back(entry);
    return entry.handle;
}

void HaloManager::UpdateHalo(int32_t handle, Transform* transform, ColorRGBA32 color, uint32_t layerMask, float size)
{
    for (HaloEntry& entry : m_Halos)
        if (entry.handle == handle)
        {
            entry.transform = transform;
            entry.color = color;
            entry.size = size;
            entry.layerMask = layerMask;
            return;
        }
}

void HaloManager::DeleteHalo(int32_t handle)
{
    m_Halos.erase(std::remove_if(m_Halos.begin(), m_Halos.end(),
                                 [handle](const HaloEntry& entry) { return entry.handle == handle; }),
                  m_Halos.end());
}

void HaloManager::RenderHalos(const Matrix4x4f& worldToCamera, uint32_t cullingMask, bool replacementShader,
                              ShaderPassContext& passContext)
{
    if (m_Halos.empty() || replacementShader || !HasGfxDevice())
        return;
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr)
        return;
    Material* haloMaterial = s_HaloMaterial.Get(settings->GetBuiltinShaderSettings(kBuiltinShaderLightHalo), 1);
    if (haloMaterial == nullptr)
        return;
    std::vector<HaloEntry> visible;
    for (HaloEntry& entry : m_Halos)
    {
        // Without a transform the halo stays at its last known world position.
        if (Transform* transform = entry.transform)
            entry.worldPosition = transform->GetPosition();
        entry.viewPosition = worldToCamera.MultiplyPoint3(entry.worldPosition);
        if (IsHaloVisible(entry.viewPosition, entry.size, entry.layerMask, cullingMask))
            visible.push_back(entry);
    }
    if (visible.empty())
        return;
    GfxDevice& device = GetGfxDevice();
    DynamicVBO* vbo = device.GetDynamicVBO();
    const uint32_t vertexCount = uint32_t(visible.size()) * kVerticesPerHalo;
    void* vertices = nullptr;
    void* indices = nullptr;
    if (vbo == nullptr ||
        !vbo->GetChunk(sizeof(HaloVertex), vertexCount, 0, 0, kPrimitiveTriangleStrip, &vertices, &indices))
        return;
    HaloJobData work;
    const bool linear = GetActiveColorSpace() == 1;
    // 150 halos give batches of 64, 64 and 22, the last starting at vertex 128 * 21 = 2688.
    for (size_t first = 0; first < visible.size(); first += kHalosPerBatch)
        work.batches.push_back({visible.data() + first, std::min(kHalosPerBatch, visible.size() - first),
                                static_cast<HaloVertex*>(vertices) + first * kVerticesPerHalo, linear});
    JobFence fence;
    ScheduleJobForEach(fence, &FillHaloBatch, &work, unsigned(work.batches.size()));
    // The jobs read locals of this function and write into the chunk, so they must finish before
    // the chunk is released.
    fence.Complete();
    vbo->ReleaseChunk(vertexCount, 0);

    const Matrix4x4f view = device.GetViewMatrix();
    const Matrix4x4f world = device.GetWorldMatrix();
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetViewMatrix(identity);
    device.SetWorldMatrix(identity);
    // A negative result skips the draw, but the matrices below are still restored.
    const int channels = haloMaterial->SetPass(0, passContext);
    if (channels >= 0)
    {
        // A format of this draw's own: declarations belong to the device, which may change.
        VertexFormat format(HaloChannels());
        vbo->DrawChunk(format.GetVertexDeclaration(device, uint32_t(channels)));
    }
    device.SetViewMatrix(view);
    device.SetWorldMatrix(world);
}

void HaloManager::RenderHalosForEyes(const Matrix4x4f& worldToCamera, const Matrix4x4f* eyeViews, uint32_t cullingMask,
                                     bool replacementShader, ShaderPassContext& passContext)
{
    if (eyeViews == nullptr || !HasGfxDevice() || GetGfxDevice().GetSinglePassStereo() == 0)
    {
        RenderHalos(worldToCamera, cullingMask, replacementShader, passContext);
        return;
    }
    if (m_Halos.empty())
        return;
    // A halo is a camera-facing quad placed in view space: drawn for both eyes at once it
    // would sit where the first eye sees it in the other eye too.
    GfxDevice& device = GetGfxDevice();
    const int activeEyes = device.GetStereoActiveEye();
    for (int eye = 0; eye < 2; ++eye)
    {
        // The eyes are bits: 1 for the first, 2 for the second.
        device.SetStereoActiveEye(1 << eye);
        // Culling runs again with this eye's view, so a halo may show in one eye only.
        RenderHalos(eyeViews[eye], cullingMask, replacementShader, passContext);
    }
    device.SetStereoActiveEye(activeEyes);
}

HaloManager& GetHaloManager()
{
    static HaloManager s_Manager;
    return s_Manager;
}
