/*
 * Calls the immediate drawing, frustum, gizmo and blit functions once and records each outcome in
 * a log line. Start builds the first line and posts it before handing over to the second method,
 * which builds its own. Calls that may be refused sit in try blocks that log either outcome, so a
 * refusal of the expected type does not stop the steps after it. The material and texture come
 * from the serialized fields, and without a texture the whole second part, camera tests included,
 * is skipped.
 */
#include "DrawingProbe.h"

#include "KolviEngine/Camera.h"
#include "KolviEngine/Graphics.h"
#include "KolviEngine/RenderTexture.h"
#include "KolviEngine/Transform.h"
#include "KolviEngine/Texture.h"
#include "TestLogText.h"
#include "xk/exception.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(TestBundle::DrawingProbe, "Assembly-CSharp.dll", "", "DrawingProbe", xk::TA_Public)
    XK_FIELD(material, xk::FA_Public)
    XK_FIELD(texture, xk::FA_Public)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    void DrawingProbe::Start()
    {
        using namespace KolviEngine;
        LogLine line("[Drawing] pass=");
        // A missing material logs false instead of failing, and the quad is still submitted.
        line.Bool(material && material->SetPass(0));
        // LoadOrtho replaces the current matrices, so they are pushed first and restored by
        // PopMatrix after the quad.
        GL::PushMatrix();
        GL::LoadOrtho();
        GL::Begin(GL::QUADS);
        const float corners[4][2] = {{0.25f, 0.25f}, {0.25f, 0.75f}, {0.75f, 0.75f}, {0.75f, 0.25f}};
        for (const auto& corner : corners)
        {
            // The texture coordinate has to precede its vertex, because Vertex3 emits the vertex
            // with the values current at that moment. Each corner serves as both, so the quad
            // shows the middle half of the texture on each axis.
            GL::TexCoord2(corner[0], corner[1]);
            GL::Vertex3(corner[0], corner[1], 0.0f);
        }
        GL::End();
        GL::PopMatrix();
        line.Text(" quad=done");
        try
        {
            GL::Begin(3);
            line.Text(" begin3=accepted");
        }
        catch (const xk::Thrown<System::ArgumentException>& e)
        {
            line.Text(" begin3=").Str(e.get()->get_Message());
        }

        Ref<xk::Array<Plane>> planes = xk::Array<Plane>::New(6);
        GeometryUtility::CalculateFrustumPlanes(Matrix4x4::get_identity(), planes);
        line.Text(" planes=").Int(planes->get_Length());
        // The unit box around the origin spans -0.5 to 0.5 and lies within the cube. The next one,
        // centred at x = 5, spans 4.5 to 5.5 and lies wholly beyond the plane at x = 1.
        line.Text(" inside=").Bool(GeometryUtility::TestPlanesAABB(planes, Bounds(Vector3(0, 0, 0), Vector3(1, 1, 1))));
        line.Text(" outside=")
            .Bool(GeometryUtility::TestPlanesAABB(planes, Bounds(Vector3(5, 0, 0), Vector3(1, 1, 1))));
        // The same outside box against no planes at all: nothing is there to reject it, so this
        // logs how an empty array is answered.
        line.Text(" empty=").Bool(
            GeometryUtility::TestPlanesAABB(xk::Array<Plane>::New(0), Bounds(Vector3(5, 0, 0), Vector3(1, 1, 1))));
        try
        {
            // One element short of the six planes a frustum has; the name of the refused parameter
            // goes into the log.
            GeometryUtility::CalculateFrustumPlanes(Matrix4x4::get_identity(), xk::Array<Plane>::New(5));
            line.Text(" five=accepted");
        }
        catch (const xk::Thrown<System::ArgumentException>& e)
        {
            line.Text(" five=").Str(e.get()->get_ParamName());
        }
        Gizmos::set_color(Color(1, 0, 0, 1));
        Gizmos::DrawLine(Vector3(0, 0, 0), Vector3(1, 1, 1));
        Gizmos::DrawWireSphere(Vector3(0, 0, 0), 1.0f);
        Gizmos::DrawSphere(Vector3(0, 0, 0), 1.0f);
        line.Text(" gizmos=done");
        line.Post();
        ProbeBlitAndCameraPlanes();
    }

    void DrawingProbe::ProbeBlitAndCameraPlanes()
    {
        using namespace KolviEngine;
        LogLine line("[Blit] pixel=");
        if (!texture)
        {
            line.Text("no texture").Post();
            return;
        }
        const int32_t width = texture->get_width();
        const int32_t height = texture->get_height();
        Ref<RenderTexture> target = xk::New<RenderTexture>(width, height, 0);
        Graphics::Blit(texture, target);
        Ref<RenderTexture> previous = RenderTexture::get_active();
        // ReadPixels copies from the active render texture, so the target must be active before
        // the copy is read.
        RenderTexture::set_active(target);
        Ref<Texture2D> copy = xk::New<Texture2D>(width, height);
        copy->ReadPixels(Rect(0, 0, float(width), float(height)), 0, 0);
        copy->Apply();
        // The second pixel of the array, so the texture needs at least two pixels.
        const Color32 pixel = (*copy->GetPixels32())[1];
        line.Int(pixel.r).Text(",").Int(pixel.g).Text(",").Int(pixel.b).Text(",").Int(pixel.a);
        // The material blit makes the target active itself; the probe puts the previous one back.
        Graphics::Blit(texture, target, material, 0);
        RenderTexture::set_active(previous);
        line.Text(" material=done");

        Ref<Camera> camera = Camera::get_main();
        if (camera)
        {
            Ref<xk::Array<Plane>> planes = GeometryUtility::CalculateFrustumPlanes(camera);
            line.Text(" camera=").Int(planes->get_Length());
            // The main camera looks along +Z: a box ten units ahead is inside, ten behind is not.
            const Vector3 ahead = camera->get_transform()->get_position() + Vector3(0, 0, 10);
            const Vector3 behind = camera->get_transform()->get_position() - Vector3(0, 0, 10);
            line.Text(" front=").Bool(GeometryUtility::TestPlanesAABB(planes, Bounds(ahead, Vector3(1, 1, 1))));
            line.Text(" behind=").Bool(GeometryUtility::TestPlanesAABB(planes, Bounds(behind, Vector3(1, 1, 1))));
        }
        else
        {
            line.Text(" camera=none");
        }
        try
        {
            // An empty reference picks the camera overload; the catch accepts only the null
            // reference exception, and any other would leave this method before the line is
            // posted.
            GeometryUtility::CalculateFrustumPlanes(Ref<Camera>());
            line.Text(" nullCamera=accepted");
        }
        catch (const xk::Thrown<System::NullReferenceException>&)
        {
            line.Text(" nullCamera=NullReferenceException");
        }
        line.Post();
        // Both objects were created in this method and are released once their last use is over,
        // without waiting for the end of the frame.
        Object::DestroyImmediate(target);
        Object::DestroyImmediate(copy);
    }
} // namespace TestBundle
