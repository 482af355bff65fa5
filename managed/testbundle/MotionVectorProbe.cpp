/*
 * Creates steady motion and puts the resulting motion vectors on screen. Start sets up the camera
 * and records the copy once; the attached buffer then runs with each render of the camera, while
 * Update supplies the movement that the vectors measure.
 */
#include "MotionVectorProbe.h"

#include "TestLogText.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(TestBundle::MotionVectorProbe, "Assembly-CSharp.dll", "", "MotionVectorProbe", xk::TA_Public)
    XK_FIELD(mover, xk::FA_Public)
    XK_FIELD(step, xk::FA_Public)
    XK_FIELD(cameraStep, xk::FA_Public)
    XK_FIELD(m_Buffer, xk::FA_Private)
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

    void MotionVectorProbe::Start()
    {
        xk::Ref<KolviEngine::Camera> camera = GetComponent<KolviEngine::Camera>();
        if (!camera)
        {
            LogLine("[MotionVectors] no camera").Post();
            return;
        }
        // Depth (1) and motion vectors (4).
        camera->set_depthTextureMode(1 | 4);
        // Both ends of the blit are named by built-in type, so they stand for the textures of the
        // camera that runs the buffer. Running it after everything else keeps later drawing from
        // covering the copy.
        m_Buffer = xk::New<CommandBuffer>();
        m_Buffer->set_name(u"Probe Motion"_s);
        m_Buffer->Blit(RenderTargetIdentifier(BuiltinRenderTextureType::MotionVectors),
                       RenderTargetIdentifier(BuiltinRenderTextureType::CameraTarget));
        camera->AddCommandBuffer(CameraEvent::AfterEverything, m_Buffer);
        // Reads the mode back from the camera instead of printing the constant; 1 | 4 shows as 5
        // if the camera keeps both flags.
        LogLine("[MotionVectors] depthTextureMode=").Int(camera->get_depthTextureMode()).Post();
    }

    void MotionVectorProbe::Update()
    {
        xk::Ref<KolviEngine::Transform> own = get_transform();
        // The steps are added per frame and not scaled by time, so the movement between two frames
        // is the same at any frame rate. The object moves even if Start found no camera, while
        // mover is optional.
        own->set_position(own->get_position() + cameraStep);
        if (mover)
            mover->set_position(mover->get_position() + step);
    }
} // namespace TestBundle
