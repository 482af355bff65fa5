/*
 * A small render pipeline that draws the scene's mesh renderers for each camera it is given and
 * logs what the engine hands over. The counter m_Renders decides which extra steps a call takes.
 * The first call reports a new sprite renderer's material and the culling values, then attaches to
 * the first camera a command buffer that clears a 4 by 4 target to green. The second call reads a
 * pixel of that target and detaches the buffer. A call that has cameras ends by rendering the
 * first one from inside the pipeline.
 */
#include "ProbePipeline.h"

#include "KolviEngine/GameObject.h"
#include "KolviEngine/Renderer.h"
#include "KolviEngine/SpriteRenderer.h"
#include "KolviEngine/Texture.h"
#include "KolviEngine/Rendering/CommandBuffer.h"
#include "KolviEngine/Rendering/ScriptableCullingParameters.h"
#include "KolviEngine/Shader.h"
#include "TestLogText.h"
#include "xk/register.h"

using namespace xk::literals;

// clang-format off
XK_BEGIN_CLASS(TestBundle::ProbePipeline, "Assembly-CSharp.dll", "", "ProbePipeline", xk::TA_Public)
    XK_FIELD(m_Renders, xk::FA_Private)
    XK_FIELD(m_AfterEverythingTarget, xk::FA_Private)
    XK_FIELD(m_AfterEverythingBuffer, xk::FA_Private)
    XK_FIELD(m_AfterEverythingCamera, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Render, xk::MA_Family | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(TestBundle::ProbePipelineAsset, "Assembly-CSharp.dll", "", "ProbePipelineAsset", xk::TA_Public)
    XK_FIELD(spriteMaterial, xk::FA_Public)
    XK_METHOD(CreatePipeline, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(get_default2DMaterial, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    using KolviEngine::Rendering::BuiltinRenderTextureType;
    using KolviEngine::Rendering::CommandBuffer;
    using KolviEngine::Rendering::RenderTargetIdentifier;

    void ProbePipeline::Render(KolviEngine::Rendering::ScriptableRenderContext context,
                               xk::Ref<xk::Array<xk::Ref<KolviEngine::Camera>>> cameras)
    {
        // Tested before the counter goes up, so a value of 1 means this is the second call, one
        // after the buffer was attached.
        if (m_Renders == 1 && m_AfterEverythingBuffer)
            LogAfterEverythingPixel();
        // `first` takes the old value, while m_Renders from here on includes this call. It goes up
        // before the nested render at the end, so a call coming back in from there cannot count as
        // the first again.
        const bool first = m_Renders++ == 0;
        if (first)
        {
            LogLine("[Pipeline] render cameras=").Int(cameras->get_Length()).Post();
            // A throwaway object: nothing assigns a material to its renderer, so the name logged
            // is that of the material the engine supplied.
            auto holder = xk::New<KolviEngine::GameObject>(u"Pipeline Sprite"_s);
            xk::Ref<KolviEngine::Material> material =
                holder->AddComponent<KolviEngine::SpriteRenderer>()->get_sharedMaterial();
            LogLine line("[Pipeline] sprite material=");
            if (material)
                line.Str(material->get_name());
            else
                line.Text("null");
            line.Post();
            KolviEngine::Object::Destroy(holder);
        }
        if (m_Renders <= 2)
        {
            LogLine line("[Pipeline] call=");
            line.Int(m_Renders).Text(" cameras=").Int(cameras->get_Length());
            // at_unchecked leaves the range test to the caller, so the length is checked first.
            if (cameras->get_Length() > 0)
                line.Text(" first=").Str(cameras->at_unchecked(0)->get_name());
            line.Post();
        }
        // Looked up once per call, so all cameras draw the same set.
        auto renderers = KolviEngine::Object::FindObjectsOfType<KolviEngine::MeshRenderer>();
        for (int32_t c = 0; c < cameras->get_Length(); ++c)
        {
            xk::Ref<KolviEngine::Camera> camera = cameras->at_unchecked(c);
            KolviEngine::Rendering::ScriptableCullingParameters culling;
            // The order matters: after the first call the parameters are not even asked for. A
            // camera that yields none logs no culling line.
            if (first && camera->TryGetCullingParameters(culling))
            {
                const KolviEngine::Rendering::CameraProperties properties = culling.get_cameraProperties();
                LogLine("[Pipeline] culling planes=")
                    .Int(culling.get_cullingPlaneCount())
                    .Text(" options=")
                    .Int(int32_t(culling.get_cullingOptions()))
                    .Text(" shadowDistance=")
                    .Fixed(culling.get_shadowDistance(), 1)
                    .Text(" thisCamera=")
                    .Bool(culling.get_cameraInstanceID() == camera->GetInstanceID())
                    .Text(" forward=")
                    .Fixed(properties.forward.x, 2)
                    .Text(",")
                    .Fixed(properties.forward.y, 2)
                    .Text(",")
                    .Fixed(properties.forward.z, 2)
                    .Text(" near=")
                    .Fixed(properties.cameraNear, 2)
                    .Text(" farPlane=")
                    .Fixed(culling.GetCullingPlane(5).get_distance(), 1)
                    .Post();
            }
            xk::Ref<CommandBuffer> buffer = xk::New<CommandBuffer>();
            // The target has to be bound before the clear, and the clear has to precede the draws,
            // or it would wipe them.
            buffer->SetRenderTarget(RenderTargetIdentifier(BuiltinRenderTextureType::CameraTarget));
            buffer->ClearRenderTarget(true, true, camera->get_backgroundColor());
            buffer->SetViewProjectionMatrices(camera->get_worldToCameraMatrix(), camera->get_projectionMatrix());
            // The camera's screen size, as a pipeline's camera set-up gives it: the distance-field
            // text shader turns its texel scale into screen pixels with it.
            const KolviEngine::Rect pixels = camera->get_pixelRect();
            const float w = pixels.get_width(), h = pixels.get_height();
            // Guards the divisions below against an empty rectangle. A camera of 800 by 600 pixels
            // gives (800, 600, 1.00125, 1.00167).
            if (w > 0 && h > 0)
                buffer->SetGlobalVector(KolviEngine::Shader::PropertyToID(u"_ScreenParams"_s),
                                        KolviEngine::Vector4(w, h, 1 + 1 / w, 1 + 1 / h));
            // Draws in array order with each renderer's shared material; the culling values logged
            // above do not filter this list.
            for (int32_t r = 0; r < renderers->get_Length(); ++r)
                buffer->DrawRenderer(renderers->at_unchecked(r), renderers->at_unchecked(r)->get_sharedMaterial());
            context.ExecuteCommandBuffer(buffer);
            buffer->Release();
        }
        context.Submit();
        if (first && cameras->get_Length() > 0)
        {
            m_AfterEverythingTarget = xk::New<KolviEngine::RenderTexture>(4, 4, 0);
            m_AfterEverythingBuffer = xk::New<CommandBuffer>();
            m_AfterEverythingBuffer->SetRenderTarget(RenderTargetIdentifier(m_AfterEverythingTarget));
            // Clears colour but not depth. If the buffer runs, the pixel logged later should read
            // 0,255,0,255.
            m_AfterEverythingBuffer->ClearRenderTarget(false, true, KolviEngine::Color(0, 1, 0, 1));
            // Points back to the camera's target, so that drawing after this buffer does not land
            // in the small texture.
            m_AfterEverythingBuffer->SetRenderTarget(RenderTargetIdentifier(BuiltinRenderTextureType::CameraTarget));
            cameras->at_unchecked(0)->AddCommandBuffer(KolviEngine::Rendering::CameraEvent::AfterEverything,
                                                       m_AfterEverythingBuffer);
            // Remembered because the buffer must come off this same camera, and a later call may
            // list others first.
            m_AfterEverythingCamera = cameras->at_unchecked(0);
        }
        if (cameras->get_Length() > 0)
        {
            // The line below appears only if this returns. Its number equals this call's own count
            // unless the nested render came back into Render and raised it.
            cameras->at_unchecked(0)->Render();
            LogLine("[Pipeline] nested render returned render=").Int(m_Renders).Post();
        }
    }

    void ProbePipeline::LogAfterEverythingPixel()
    {
        // ReadPixels takes its data from the active render texture, so the small target is made
        // active for the copy and the previous one is restored afterwards.
        xk::Ref<KolviEngine::RenderTexture> previous = KolviEngine::RenderTexture::get_active();
        KolviEngine::RenderTexture::set_active(m_AfterEverythingTarget);
        xk::Ref<KolviEngine::Texture2D> copy = xk::New<KolviEngine::Texture2D>(4, 4);
        copy->ReadPixels(KolviEngine::Rect(0, 0, 4, 4), 0, 0);
        copy->Apply();
        KolviEngine::RenderTexture::set_active(previous);
        // Index 5 in rows of 4 is row 1, column 1 (1 * 4 + 1), a pixel away from the edges.
        const KolviEngine::Color32 pixel = (*copy->GetPixels32())[5];
        LogLine("[Pipeline] after everything pixel=")
            .Int(pixel.r)
            .Text(",")
            .Int(pixel.g)
            .Text(",")
            .Int(pixel.b)
            .Text(",")
            .Int(pixel.a)
            .Post();
        if (m_AfterEverythingCamera)
            m_AfterEverythingCamera->RemoveCommandBuffers(KolviEngine::Rendering::CameraEvent::AfterEverything);
        // Render tests this reference before calling here, so clearing it marks the check as done.
        m_AfterEverythingBuffer = nullptr;
    }

    // Builds a new pipeline on each call, so a second "created" line means that the engine asked
    // again.
    xk::Ref<KolviEngine::Rendering::RenderPipeline> ProbePipelineAsset::CreatePipeline()
    {
        LogLine("[Pipeline] created").Post();
        return xk::New<ProbePipeline>();
    }
} // namespace TestBundle
