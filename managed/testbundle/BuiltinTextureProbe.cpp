/*
 * Records one blit into a command buffer and attaches it to the camera on the same game object, so
 * the copy runs whenever that camera renders and not during Start. Without a camera it logs that
 * and leaves the buffer unset. The field keeps a reference to the buffer after Start returns.
 */
#include "BuiltinTextureProbe.h"

#include "TestLogText.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(TestBundle::BuiltinTextureProbe, "Assembly-CSharp.dll", "", "BuiltinTextureProbe", xk::TA_Public)
    XK_FIELD(depthTextureMode, xk::FA_Public)
    XK_FIELD(texture, xk::FA_Public)
    XK_FIELD(m_Buffer, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    using namespace xk::literals;
    using KolviEngine::Rendering::BuiltinRenderTextureType;
    using KolviEngine::Rendering::CameraEvent;
    using KolviEngine::Rendering::CommandBuffer;
    using KolviEngine::Rendering::RenderTargetIdentifier;

    void BuiltinTextureProbe::Start()
    {
        xk::Ref<KolviEngine::Camera> camera = GetComponent<KolviEngine::Camera>();
        if (!camera)
        {
            LogLine("[BuiltinTexture] no camera").Post();
            return;
        }
        camera->set_depthTextureMode(depthTextureMode);
        m_Buffer = xk::New<CommandBuffer>();
        m_Buffer->set_name(u"Probe Texture"_s);
        // The integer is cast to the enum unchecked, so the field has to hold a valid value of
        // that type.
        m_Buffer->Blit(RenderTargetIdentifier(static_cast<BuiltinRenderTextureType>(texture)),
                       RenderTargetIdentifier(BuiltinRenderTextureType::CameraTarget));
        camera->AddCommandBuffer(CameraEvent::AfterEverything, m_Buffer);
        // The mode is read back from the camera, whereas texture is printed just as it was set.
        LogLine("[BuiltinTexture] depthTextureMode=")
            .Int(camera->get_depthTextureMode())
            .Text(" texture=")
            .Int(texture)
            .Post();
    }
} // namespace TestBundle
