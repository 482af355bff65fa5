/*
 * Records three command buffers in Start and attaches them to the camera on the same game object:
 * a plain mesh draw, an instanced draw and a blit through a temporary texture. Recording draws
 * nothing by itself; the commands run when the camera reaches the event each buffer is attached
 * to. Update later detaches them at a chosen count, and the logged buffer counts show both
 * changes. The buffers are kept in fields because removal needs the same objects that were added.
 */
#include "CommandBufferProbe.h"

#include "KolviEngine/Color.h"
#include "KolviEngine/Quaternion.h"
#include "KolviEngine/Rect.h"
#include "KolviEngine/RenderTextureDescriptor.h"
#include "TestLogText.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(TestBundle::CommandBufferProbe, "Assembly-CSharp.dll", "", "CommandBufferProbe", xk::TA_Public)
    XK_FIELD(mesh, xk::FA_Public)
    XK_FIELD(material, xk::FA_Public)
    XK_FIELD(meshPosition, xk::FA_Public)
    XK_FIELD(instancedMaterial, xk::FA_Public)
    XK_FIELD(blitSize, xk::FA_Public)
    XK_FIELD(removeAtUpdate, xk::FA_Public)
    XK_FIELD(m_Updates, xk::FA_Private)
    XK_FIELD(m_MeshBuffer, xk::FA_Private)
    XK_FIELD(m_BlitBuffer, xk::FA_Private)
    XK_FIELD(m_InstancedBuffer, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    using namespace xk::literals;
    using KolviEngine::Rendering::BuiltinRenderTextureType;
    using KolviEngine::Rendering::CameraEvent;
    using KolviEngine::Rendering::CommandBuffer;
    using KolviEngine::Rendering::RenderTargetIdentifier;

    void CommandBufferProbe::Start()
    {
        xk::Ref<KolviEngine::Camera> camera = GetComponent<KolviEngine::Camera>();
        if (!camera)
        {
            LogLine("[CommandBuffer] no camera").Post();
            return;
        }
        m_MeshBuffer = xk::New<CommandBuffer>();
        m_MeshBuffer->set_name(u"Probe Mesh"_s);
        // Identity rotation and unit scale make the matrix a pure translation to meshPosition.
        m_MeshBuffer->DrawMesh(mesh,
                               KolviEngine::Matrix4x4::TRS(meshPosition, KolviEngine::Quaternion::get_identity(),
                                                           KolviEngine::Vector3(1, 1, 1)),
                               material);
        camera->AddCommandBuffer(CameraEvent::AfterForwardOpaque, m_MeshBuffer);

        m_InstancedBuffer = xk::New<CommandBuffer>();
        m_InstancedBuffer->set_name(u"Probe Instanced"_s);
        auto placements = xk::Array<KolviEngine::Matrix4x4>::New(2);
        // The instances go on the other side of x = 0 from the plain mesh, the second 5 units
        // below the first. A meshPosition of (2, 1, 6) puts them at (-2, 1, 6) and (-2, -4, 6).
        const KolviEngine::Vector3 mirrored(-meshPosition.x, meshPosition.y, meshPosition.z);
        placements->at_unchecked(0) = KolviEngine::Matrix4x4::TRS(mirrored, KolviEngine::Quaternion::get_identity(),
                                                                  KolviEngine::Vector3(1, 1, 1));
        placements->at_unchecked(1) =
            KolviEngine::Matrix4x4::TRS(KolviEngine::Vector3(mirrored.x, mirrored.y - 5, mirrored.z),
                                        KolviEngine::Quaternion::get_identity(), KolviEngine::Vector3(1, 1, 1));
        m_InstancedBuffer->DrawMeshInstanced(mesh, 0, instancedMaterial, 0, placements);
        camera->AddCommandBuffer(CameraEvent::AfterForwardOpaque, m_InstancedBuffer);

        m_BlitBuffer = xk::New<CommandBuffer>();
        m_BlitBuffer->set_name(u"Probe Blit"_s);
        // This ID stands for the temporary texture in all the commands below, so the request, the
        // clear, the blit and the release must use the same one.
        const int32_t temporary = KolviEngine::Shader::PropertyToID(u"_ProbeBlitSource"_s);
        KolviEngine::RenderTextureDescriptor desc(16, 16, KolviEngine::RenderTextureFormat::RGBA32, 0);
        m_BlitBuffer->GetTemporaryRT(temporary, desc, 0);
        m_BlitBuffer->SetRenderTarget(RenderTargetIdentifier(temporary));
        // Clears colour but not depth, as the texture is requested with no depth buffer. The blit
        // source is thus solid blue.
        m_BlitBuffer->ClearRenderTarget(false, true, KolviEngine::Color(0, 0, 1, 1));
        m_BlitBuffer->SetRenderTarget(RenderTargetIdentifier(BuiltinRenderTextureType::CameraTarget));
        // Setting a render target resets the viewport to the whole target, so the viewport has to
        // come after the switch to the camera target. The blit then names CurrentActive to keep
        // that target and its viewport: a blitSize of 32 fills only a 32 x 32 pixel corner.
        m_BlitBuffer->SetViewport(KolviEngine::Rect(0, 0, float(blitSize), float(blitSize)));
        m_BlitBuffer->Blit(RenderTargetIdentifier(temporary),
                           RenderTargetIdentifier(BuiltinRenderTextureType::CurrentActive));
        // Released only after the blit that reads from it.
        m_BlitBuffer->ReleaseTemporaryRT(temporary);
        camera->AddCommandBuffer(CameraEvent::AfterEverything, m_BlitBuffer);

        // The count covers all buffers on the camera, so it is 3 only if none were attached
        // before.
        LogLine("[CommandBuffer] attached count=")
            .Int(camera->get_commandBufferCount())
            .Text(" bytes=")
            .Int(m_MeshBuffer->get_sizeInBytes())
            .Text(",")
            .Int(m_InstancedBuffer->get_sizeInBytes())
            .Text(",")
            .Int(m_BlitBuffer->get_sizeInBytes())
            .Post();
    }

    void CommandBufferProbe::Update()
    {
        // Counts every call but goes on only at the one that matches; the first call compares 1.
        if (++m_Updates != removeAtUpdate)
            return;
        xk::Ref<KolviEngine::Camera> camera = GetComponent<KolviEngine::Camera>();
        // The mesh buffer stands for all three, since Start creates them together or, without a
        // camera, not at all.
        if (!camera || !m_MeshBuffer)
            return;
        // These two are removed one by one, which leaves other buffers at the same event in place.
        // The call for AfterEverything clears that whole event, including buffers this probe did
        // not attach.
        camera->RemoveCommandBuffer(CameraEvent::AfterForwardOpaque, m_MeshBuffer);
        camera->RemoveCommandBuffer(CameraEvent::AfterForwardOpaque, m_InstancedBuffer);
        camera->RemoveCommandBuffers(CameraEvent::AfterEverything);
        LogLine("[CommandBuffer] removed count=").Int(camera->get_commandBufferCount()).Post();
    }
} // namespace TestBundle
