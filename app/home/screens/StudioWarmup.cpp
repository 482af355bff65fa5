#include "StudioWarmup.h"

#include "HomeShared.h"
#include "KolviEngine/Camera.h"
#include "KolviEngine/Canvas.h"
#include "KolviEngine/CanvasRenderer.h"
#include "KolviEngine/ImageConversion.h"
#include "KolviEngine/Input.h"
#include "KolviEngine/LineRenderer.h"
#include "KolviEngine/Mesh.h"
#include "KolviEngine/RectTransform.h"
#include "KolviEngine/Renderer.h"
#include "KolviEngine/Shader.h"
#include "KolviEngine/Transform.h"
#include "textmesh/GLR_CanvasText.h"
#include "xk/register.h"

#include <algorithm>
#include <iterator>

using namespace xk::literals;

// clang-format off
XK_BEGIN_ENUM(studio::WarmupStep, "Assembly-CSharp.dll", "", "WarmupStep", xk::TA_Public)
    XK_ENUM_VALUE(Waiting) XK_ENUM_VALUE(Picture) XK_ENUM_VALUE(Onion) XK_ENUM_VALUE(PixelsPicture)
    XK_ENUM_VALUE(PixelsOnion) XK_ENUM_VALUE(Label) XK_ENUM_VALUE(CapturePicture) XK_ENUM_VALUE(CaptureOnion)
    XK_ENUM_VALUE(CapturePixelsPicture) XK_ENUM_VALUE(CapturePixelsOnion) XK_ENUM_VALUE(CaptureLine) XK_ENUM_VALUE(Finish)
    XK_ENUM_VALUE(Done)
XK_END_CLASS()
XK_BEGIN_CLASS(studio::StudioWarmup, "Assembly-CSharp.dll", "", "StudioWarmup", xk::TA_Public)
    XK_FIELD(step, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(frames, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(picture, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(pixelsPicture, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(rig, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(pictureView, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(onionView, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(pixelsPictureView, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(pixelsOnionView, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(label, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(made, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(captureCamera, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(captureTarget, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(line, xk::FA_Private | xk::FA_NotSerialized)
    XK_CTOR()
    XK_METHOD(Update, xk::MA_Private)
    XK_METHOD(OnDestroy, xk::MA_Private)
XK_END_CLASS()
    // clang-format on

    namespace studio
{
    using KolviEngine::Color32;
    using KolviEngine::GameObject;
    using KolviEngine::Vector2;
    using KolviEngine::Vector3;

    namespace
    {
        // The picture's side: not a power of two, as the canvas's pictures are not (the
        // rasteriser's programs differ for the two).
        constexpr int32_t kPictureSide = 3;
        // How far in front of the camera the quads stand, in world units.
        constexpr float kQuadDistance = 5.0f;
        // The capture target's side: the rasteriser's programs depend on the target's format
        // and depth, not its size.
        constexpr int32_t kCaptureSide = 16;
        // The line's length and width, in world units: a stroke's line, small.
        constexpr float kLineLength = 0.1f, kLineWidth = 0.02f;
    } // namespace

    void StudioWarmup::Update()
    {
        if (step == WarmupStep::Done)
            return;
        // Only on frames the home has nothing else to do: not its first ones, not under a touch.
        if (step == WarmupStep::Waiting)
        {
            if (++frames < kFramesBeforeWarmup || KolviEngine::Input::get_touchCount() > 0)
                return;
            if (!Build())
            {
                HomeLog("[Home] studio shaders not warmed: no camera or picture");
                warmed = true;
                Release();
                step = WarmupStep::Done;
                return;
            }
            step = WarmupStep::Picture;
        }
        // Each object is on for one frame: the frame's draws (the camera's, the canvases')
        // come after the behaviours' updates.
        switch (step)
        {
        case WarmupStep::Picture:
            Show(pictureView);
            step = WarmupStep::Onion;
            break;
        case WarmupStep::Onion:
            Show(onionView);
            step = WarmupStep::PixelsPicture;
            break;
        case WarmupStep::PixelsPicture:
            Show(pixelsPictureView);
            step = WarmupStep::PixelsOnion;
            break;
        case WarmupStep::PixelsOnion:
            Show(pixelsOnionView);
            step = WarmupStep::Label;
            break;
        case WarmupStep::Label:
            Show(label);
            step = WarmupStep::CapturePicture;
            break;
        case WarmupStep::CapturePicture:
            Show(nullptr);
            Capture(pictureView);
            step = WarmupStep::CaptureOnion;
            break;
        case WarmupStep::CaptureOnion:
            Capture(onionView);
            step = WarmupStep::CapturePixelsPicture;
            break;
        case WarmupStep::CapturePixelsPicture:
            Capture(pixelsPictureView);
            step = WarmupStep::CapturePixelsOnion;
            break;
        case WarmupStep::CapturePixelsOnion:
            Capture(pixelsOnionView);
            step = WarmupStep::CaptureLine;
            break;
        case WarmupStep::CaptureLine:
            Capture(line);
            step = WarmupStep::Finish;
            break;
        case WarmupStep::Finish:
            Release();
            warmed = true;
            HomeLog("[Home] studio shaders warmed");
            step = WarmupStep::Done;
            break;
        default:
            break;
        }
    }

    void StudioWarmup::OnDestroy()
    {
        Release();
    }

    Ref<GameObject> StudioWarmup::MakeView(const char* name, const char* shader, uint8_t alpha,
                                           const Ref<KolviEngine::Texture2D>& texture)
    {
        Ref<KolviEngine::Shader> found = KolviEngine::Shader::Find(Str(shader));
        if (!found)
            return nullptr;
        Ref<GameObject> view = xk::New<GameObject>(Str(name));
        view->get_transform()->SetParent(rig->get_transform(), false);
        // Four corners at one point: the draw is made, and covers nothing.
        Ref<KolviEngine::Mesh> mesh = MakeCanvasQuad(0, 0, 0, alpha);
        Ref<KolviEngine::Material> material = xk::New<KolviEngine::Material>(found);
        material->set_mainTexture(texture);
        view->AddComponent<KolviEngine::MeshFilter>()->set_sharedMesh(mesh);
        view->AddComponent<KolviEngine::MeshRenderer>()->set_sharedMaterial(material);
        view->SetActive(false);
        made->Add(mesh);
        made->Add(material);
        return view;
    }

    bool StudioWarmup::Build()
    {
        // The home's camera draws to the screen as the drawing screen's does.
        Ref<KolviEngine::Camera> camera = KolviEngine::Camera::get_main();
        if (!camera)
            camera = KolviEngine::Object::FindObjectOfType<KolviEngine::Camera>();
        if (!camera)
            return false;
        made = xk::New<xk::List<Ref<KolviEngine::Object>>>();
        // As the canvas shows a picture: decoded from a PNG into a texture without mips, drawn
        // texel for texel (the decode chooses the texture's format).
        Ref<KolviEngine::Texture2D> source =
            xk::New<KolviEngine::Texture2D>(kPictureSide, kPictureSide, KolviEngine::TextureFormat::RGBA32, false);
        Ref<xk::Array<uint8_t>> png = KolviEngine::ImageConversion::EncodeToPNG(source);
        KolviEngine::Object::Destroy(source);
        picture = xk::New<KolviEngine::Texture2D>(2, 2, KolviEngine::TextureFormat::RGBA32, false);
        picture->set_filterMode(0);
        if (!png || !KolviEngine::ImageConversion::LoadImage(picture, png))
            return false;
        // As the canvas shows pixels it holds (a new project's blank, a picture read back or
        // decoded off the main thread): 8-bit RGBA loaded as they are, another texture kind.
        pixelsPicture =
            xk::New<KolviEngine::Texture2D>(kPictureSide, kPictureSide, KolviEngine::TextureFormat::RGBA32, false);
        pixelsPicture->set_filterMode(0);
        uint8_t white[kPictureSide * kPictureSide * 4];
        std::fill(std::begin(white), std::end(white), uint8_t(255));
        pixelsPicture->LoadRawTextureData(white, int32_t(sizeof white));
        pixelsPicture->Apply();
        rig = xk::New<GameObject>(u"Studio Warm-up"_s);
        Ref<KolviEngine::Transform> eye = camera->get_transform();
        rig->get_transform()->set_position(eye->get_position() + eye->get_forward() * kQuadDistance);
        rig->get_transform()->set_rotation(eye->get_rotation());
        pictureView = MakeView("Studio Warm-up Picture", kPictureShader, 255, picture);
        onionView = MakeView("Studio Warm-up Onion", kOnionShader, 80, picture);
        pixelsPictureView = MakeView("Studio Warm-up Pixels Picture", kPictureShader, 255, pixelsPicture);
        pixelsOnionView = MakeView("Studio Warm-up Pixels Onion", kOnionShader, 80, pixelsPicture);
        // A label as the drawing screen's: distance-field text on a canvas over the screen.
        Ref<xk::Array<Ref<System::Type>>> canvasParts = xk::Array<Ref<System::Type>>::New(1);
        (*canvasParts)[0] = xk::TypeOf<KolviEngine::RectTransform>();
        label = xk::New<GameObject>(u"Studio Warm-up Label"_s, canvasParts);
        label->get_transform()->SetParent(rig->get_transform(), false);
        label->AddComponent<KolviEngine::Canvas>()->set_renderMode(KolviEngine::RenderMode::ScreenSpaceOverlay);
        Ref<xk::Array<Ref<System::Type>>> textParts = xk::Array<Ref<System::Type>>::New(2);
        (*textParts)[0] = xk::TypeOf<KolviEngine::RectTransform>();
        (*textParts)[1] = xk::TypeOf<KolviEngine::CanvasRenderer>();
        Ref<GameObject> text = xk::New<GameObject>(u"Text"_s, textParts);
        text->get_transform()->SetParent(label->get_transform(), false);
        Ref<Zavazozizu::GLR_CanvasText> glyphs = text->AddComponent<Zavazozizu::GLR_CanvasText>();
        glyphs->set_text(u"1"_s);
        // Drawn, and seen nowhere.
        glyphs->set_color(KolviEngine::Color(1, 1, 1, 0));
        label->SetActive(false);
        return pictureView && onionView && pixelsPictureView && pixelsOnionView && BuildCapture(camera);
    }

    bool StudioWarmup::BuildCapture(const Ref<KolviEngine::Camera>& camera)
    {
        Ref<KolviEngine::Shader> lineShader = KolviEngine::Shader::Find(Str(kLineShader));
        if (!lineShader)
            return false;
        // As the canvas's capture target: the screen's kind of colour, no depth.
        captureTarget = xk::New<KolviEngine::RenderTexture>(kCaptureSide, kCaptureSide, 0);
        captureTarget->set_name(u"Studio Warm-up Capture Target"_s);
        // Where the home's camera is, looking the same way: the warm-up's objects are in front.
        Ref<GameObject> eye = xk::New<GameObject>(u"Studio Warm-up Capture"_s);
        eye->get_transform()->SetParent(rig->get_transform(), false);
        eye->get_transform()->set_position(camera->get_transform()->get_position());
        eye->get_transform()->set_rotation(camera->get_transform()->get_rotation());
        captureCamera = eye->AddComponent<KolviEngine::Camera>();
        captureCamera->set_enabled(false);
        captureCamera->set_cullingMask(int32_t(1u << uint32_t(kCaptureLayer)));
        captureCamera->set_fieldOfView(camera->get_fieldOfView());
        captureCamera->set_nearClipPlane(camera->get_nearClipPlane());
        captureCamera->set_farClipPlane(camera->get_farClipPlane());
        captureCamera->set_targetTexture(captureTarget);
        // A stroke's line: the line renderer's vertices and the strokes' shader over no texture.
        line = xk::New<GameObject>(u"Studio Warm-up Line"_s);
        line->get_transform()->SetParent(rig->get_transform(), false);
        line->set_layer(kCaptureLayer);
        Ref<KolviEngine::LineRenderer> stroke = line->AddComponent<KolviEngine::LineRenderer>();
        Ref<KolviEngine::Material> material = xk::New<KolviEngine::Material>(lineShader);
        stroke->set_sharedMaterial(material);
        made->Add(material);
        const Vector3 at = rig->get_transform()->get_position();
        stroke->set_positionCount(2);
        stroke->SetPosition(0, at);
        stroke->SetPosition(1, at + rig->get_transform()->get_up() * kLineLength);
        stroke->set_startWidth(kLineWidth);
        stroke->set_endWidth(kLineWidth);
        line->SetActive(false);
        return true;
    }

    void StudioWarmup::Capture(const Ref<GameObject>& drawn)
    {
        if (!drawn || !captureCamera)
            return;
        const int32_t layer = drawn->get_layer();
        drawn->set_layer(kCaptureLayer);
        drawn->SetActive(true);
        captureCamera->Render();
        drawn->SetActive(false);
        drawn->set_layer(layer);
    }

    void StudioWarmup::Show(const Ref<GameObject>& shown)
    {
        for (const Ref<GameObject>& o : {pictureView, onionView, pixelsPictureView, pixelsOnionView, label})
            if (o)
                o->SetActive(o.raw() == shown.raw());
    }

    void StudioWarmup::Release()
    {
        if (rig)
            KolviEngine::Object::Destroy(rig);
        if (made)
            for (int32_t i = 0; i < made->get_Count(); ++i)
                KolviEngine::Object::Destroy(made->get_Item(i));
        for (const Ref<KolviEngine::Texture2D>& t : {picture, pixelsPicture})
            if (t)
                KolviEngine::Object::Destroy(t);
        if (captureTarget)
            KolviEngine::Object::Destroy(captureTarget);
        rig = pictureView = onionView = pixelsPictureView = pixelsOnionView = label = line = nullptr;
        picture = pixelsPicture = nullptr;
        captureCamera = nullptr;
        captureTarget = nullptr;
        made = nullptr;
    }
} // namespace studio
