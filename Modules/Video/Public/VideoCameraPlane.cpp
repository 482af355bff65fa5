/*
 * Places a video quad at a depth in a camera's clip range and queues it for that camera's next
 * render. The layout step is plain arithmetic; its caller projects the screen corners at the
 * returned depth, then submits the finished quad. Submission wraps the quad in an intermediate
 * renderer with world bounds, the composite material and a property sheet for picture, opacity and
 * eye offset. When render nodes are gathered, the renderer copies the quad into the request's
 * allocator and attaches the draw callback, so drawing reads the node's own data and not the
 * renderer.
 */
#include "Modules/Video/Public/VideoCameraPlane.h"

#include "Modules/Video/Public/Base/VideoYUV420Convert.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/PageAllocator.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/IntermediateRenderer.h"
#include "Runtime/Graphics/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/IntermediateRendererManager.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialTextures.h"
#include "Runtime/Shaders/ShaderImpl/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>

namespace Video
{
    namespace
    {
        void DrawPlaneNode(const RenderNode& node, int, uint32_t channelMask)
        {
            // AddAsRenderNode stores the payload under this exact type, so the cast holds only for
            // nodes that it filled.
            const CameraPlaneQuad* quad = static_cast<const CameraPlaneQuad*>(node.rendererTypeData);
            if (quad == nullptr || !HasGfxDevice())
                return;
            GfxDevice& device = GetGfxDevice();
            device.ImmediateBegin(kPrimitiveQuads, channelMask);
            // The vertex colour stays white because opacity travels through _AlphaParam in the
            // property sheet.
            device.ImmediateColor(1, 1, 1, 1);
            for (int i = 0; i < 4; ++i)
            {
                device.ImmediateTexCoordAll(quad->uv[i].x, quad->uv[i].y, 0);
                device.ImmediateVertex(quad->corners[i].x, quad->corners[i].y, quad->corners[i].z);
            }
            device.ImmediateEnd();
        }

        class CameraPlaneRenderer final : public IntermediateRenderer
        {
          public:
            explicit CameraPlaneRenderer(const CameraPlaneQuad& quad) : m_Quad(quad) {}

            int AddAsRenderNode(RenderNodeQueue& queue, const RenderNodePrepareRequest& request) override
            {
                // The base class makes the node; a negative index means none was added, so there
                // is nothing to patch.
                const int index = IntermediateRenderer::AddAsRenderNode(queue, request);
                if (index < 0)
                    return index;
                RenderNode& node = queue.GetNode(uint32_t(index));
                CameraPlaneQuad* payload =
                    static_cast<CameraPlaneQuad*>(request.allocator->Allocate(sizeof(CameraPlaneQuad)));
                *payload = m_Quad;
                node.rendererTypeData = payload;
                node.drawCallback = &DrawPlaneNode;
                return index;
            }

          private:
            CameraPlaneQuad m_Quad;
        };
    } // namespace

    CameraPlaneLayout LayOutCameraPlane(float nearClip, float farClip, bool nearPlane, bool stereoCamera,
                                        CameraPlanePacking packing)
    {
        CameraPlaneLayout layout;
        // With near 0.3 and far 1000 the range is 999.7: the near plane lies at about 0.35, or 0.5
        // in stereo, and the far plane at about 990, or 950 in stereo.
        const float range = farClip - nearClip;
        // A stereo camera's plane sits further in on both sides, clear of the eyes' clipping.
        if (nearPlane)
            layout.depth = stereoCamera ? std::max(nearClip + 0.00005f * range, 0.5f) : nearClip + 0.00005f * range;
        else
            layout.depth = farClip - (stereoCamera ? 0.05f : 0.01f) * range;
        // Corners run lower left, upper left, upper right, lower right. Packed pictures show the
        // left eye's half: top-bottom uses v from 0.5 to 1, and the offset of -0.5 moves the right
        // eye to 0 to 0.5.
        const float umax = packing == CameraPlanePacking::kLeftRight ? 0.5f : 1.0f;
        const float vmin = packing == CameraPlanePacking::kTopBottom ? 0.5f : 0.0f;
        layout.uv[0] = Vector2f(0, vmin);
        layout.uv[1] = Vector2f(0, 1);
        layout.uv[2] = Vector2f(umax, 1);
        layout.uv[3] = Vector2f(umax, vmin);
        if (packing == CameraPlanePacking::kLeftRight)
            layout.rightEyeUVOffset = Vector4f(0.5f, 0, 0, 0);
        else if (packing == CameraPlanePacking::kTopBottom)
            layout.rightEyeUVOffset = Vector4f(0, -0.5f, 0, 0);
        return layout;
    }

    bool SubmitCameraPlane(Camera& camera, Texture& texture, const CameraPlaneQuad& quad)
    {
        const VideoDecodeEntry composite = GetVideoCompositeMaterial();
        IntermediateRendererManager* manager = GetIntermediateRendererManager();
        if (composite.material == nullptr || manager == nullptr)
            return false;
        // Both limits start from a real corner, so the box does not stretch to the world origin.
        Vector3f lo = quad.corners[0], hi = quad.corners[0];
        for (const Vector3f& c : quad.corners)
        {
            lo = Vector3f(std::min(lo.x, c.x), std::min(lo.y, c.y), std::min(lo.z, c.z));
            hi = Vector3f(std::max(hi.x, c.x), std::max(hi.y, c.y), std::max(hi.z, c.z));
        }
        AABB bounds;
        bounds.SetCenterAndExtent((lo + hi) * 0.5f, (hi - lo) * 0.5f);
        CameraPlaneRenderer* renderer = KOLVI_NEW(CameraPlaneRenderer, kMemRenderer)(quad);
        // The corners are already in world space, hence the identity matrix.
        renderer->Initialize(Matrix4x4f::identity, bounds, composite.material->GetInstanceID(), quad.layer, 0, false);
        // Behind every canvas batch of the camera, as the canvases pack their sorting values.
        renderer->SetSortingData((uint64_t(0xFFFFF000u) << 32) | 0u);
        ShaderPropertySheet* sheet = KOLVI_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
        ShaderTextureSource source;
        // A texture that cannot be described leaves _MainTex unset, but the quad is still
        // submitted.
        if (DescribeTextureForSheet(texture.GetInstanceID(), source))
            sheet->SetTexture(TexturePropertyNames(FastPropertyName("_MainTex")), &source);
        sheet->SetFloat(FastPropertyName("_AlphaParam"), quad.alpha);
        sheet->SetVector(FastPropertyName("_RightEyeUVOffset"), quad.rightEyeUVOffset);
        renderer->SetPropertySheet(sheet);
        // The local reference is given up once the renderer has been handed the sheet.
        sheet->Release();
        if (!manager->GetIntermediateRenderers(camera.GetInstanceID()).Add(renderer))
        {
            // A refused renderer still belongs to this function and must be deleted here; an
            // accepted one is the list's.
            KOLVI_DELETE(renderer, kMemRenderer);
            return false;
        }
        return true;
    }
} // namespace Video
