/*
 * Renders the camera once by hand into a small texture, reads a pixel back and logs it with other
 * camera and display state, all within Start. Static delegates count the engine's callbacks during
 * that render through a counter array at file level. The steps depend on their order: the render
 * fills the target, the readback needs it active, and the log still reads the target through the
 * camera before it is detached and destroyed.
 */
#include "CameraProbe.h"

#include "KolviEngine/Camera.h"
#include "KolviEngine/Display.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/RenderTexture.h"
#include "KolviEngine/Texture.h"
#include "TestLogText.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(TestBundle::CameraProbe, "Assembly-CSharp.dll", "", "CameraProbe", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    namespace
    {
        // Callbacks the engine sent for the probe's camera: pre-cull, pre-render, post-render.
        int s_CameraCallbacks[3] = {};
        // Builds a delegate that adds one to a fixed slot. The lambdas capture nothing, so each
        // slot has its own with the index written in; a value other than 0 or 1 counts in slot 2.
        // The counters are shared by all instances and are not reset between them.
        xk::Ref<KolviEngine::CameraCallback> CountingCallback(int which)
        {
            switch (which)
            {
            case 0:
                return xk::MakeDelegate<KolviEngine::CameraCallback>([](xk::Ref<KolviEngine::Camera>)
                                                                     { ++s_CameraCallbacks[0]; });
            case 1:
                return xk::MakeDelegate<KolviEngine::CameraCallback>([](xk::Ref<KolviEngine::Camera>)
                                                                     { ++s_CameraCallbacks[1]; });
            default:
                return xk::MakeDelegate<KolviEngine::CameraCallback>([](xk::Ref<KolviEngine::Camera>)
                                                                     { ++s_CameraCallbacks[2]; });
            }
        }
    } // namespace

    using KolviEngine::Camera;
    using KolviEngine::Color32;
    using KolviEngine::RenderTexture;
    using KolviEngine::Texture2D;
    using xk::Ref;

    void CameraProbe::Start()
    {
        Ref<Camera> camera = GetComponent<Camera>();
        if (!camera)
        {
            LogLine("[Camera] none").Post();
            return;
        }
        Ref<RenderTexture> target = xk::New<RenderTexture>(16, 16, 24);
        camera->set_targetTexture(target);
        camera->set_backgroundColor(KolviEngine::Color(0.25f, 0.5f, 0.75f, 1.0f));
        // The delegates are static and not tied to this camera, so they are installed just before
        // the explicit Render and cleared right after it; otherwise later renders would go on
        // counting.
        Camera::onPreCull = CountingCallback(0);
        Camera::onPreRender = CountingCallback(1);
        Camera::onPostRender = CountingCallback(2);
        camera->Render();
        Camera::onPreCull = nullptr;
        Camera::onPreRender = nullptr;
        Camera::onPostRender = nullptr;

        Ref<RenderTexture> previous = RenderTexture::get_active();
        // ReadPixels copies from the active render target, so the texture must be active until the
        // copy is done. The earlier target is then put back for whatever renders next.
        RenderTexture::set_active(target);
        const bool active = RenderTexture::get_active() == target;
        Ref<Texture2D> copy = xk::New<Texture2D>(16, 16);
        copy->ReadPixels(KolviEngine::Rect(0, 0, 16, 16), 0, 0);
        copy->Apply();
        RenderTexture::set_active(previous);
        // Pixels lie row after row, 16 to a row, so this is index 87: column 7 of row 5.
        const Color32 pixel = (*copy->GetPixels32())[5 * 16 + 7];

        const KolviEngine::Vector3 world(1.5f, -2.0f, 4.0f);
        // The screen point keeps its depth in z, which the way back needs. A matching round trip
        // logs 1.50,-2.00.
        const KolviEngine::Vector3 back = camera->ScreenToWorldPoint(camera->WorldToScreenPoint(world));

        Ref<Camera> main = Camera::get_main();
        LogLine line("[Camera] main=");
        if (main)
            line.Str(main->get_name());
        else
            line.Text("none");
        line.Text(" ortho=").Fixed(camera->get_orthographicSize(), 2);
        // The size is read through the camera, so the target has to stay assigned until this line
        // is built.
        line.Text(" target=").Int(camera->get_targetTexture()->get_width()).Text("x");
        line.Int(camera->get_targetTexture()->get_height());
        line.Text(" pixel=").Int(pixel.r).Text(",").Int(pixel.g).Text(",").Int(pixel.b).Text(",").Int(pixel.a);
        line.Text(" active=").Bool(active);
        line.Text(" back=").Fixed(back.x, 2).Text(",").Fixed(back.y, 2);
        line.Text(" callbacks=").Int(s_CameraCallbacks[0]).Text(",").Int(s_CameraCallbacks[1]).Text(",");
        line.Int(s_CameraCallbacks[2]);
        xk::Ref<KolviEngine::Display> display = KolviEngine::Display::get_main();
        line.Text(" displays=").Int(KolviEngine::Display::get_displays()->get_Length());
        line.Text(" main=").Int(display->get_systemWidth()).Text("x").Int(display->get_systemHeight());
        line.Post();
        // The probe's textures go with it: the engine keeps what scripts make until they destroy it.
        camera->set_targetTexture(nullptr);
        // The camera lets go of the target first, so it is not left rendering into a destroyed
        // texture.
        KolviEngine::Object::DestroyImmediate(target);
        KolviEngine::Object::DestroyImmediate(copy);
    }
} // namespace TestBundle
