/*
 * Counts its own late updates and on the chosen one renders the camera into a cubemap, then reads
 * one texel per face back into a single log line.
 */
#include "ParticleCubeProbe.h"

#include "KolviEngine/Cubemap.h"
#include "TestLogText.h"
#include "xk/register.h"

#include <cmath>

// clang-format off
XK_BEGIN_CLASS(TestBundle::ParticleCubeProbe, "Assembly-CSharp.dll", "", "ParticleCubeProbe", xk::TA_Public)
    XK_FIELD(captureCamera, xk::FA_Public)
    XK_FIELD(frame, xk::FA_Public)
    XK_FIELD(m_Updates, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(LateUpdate, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    using KolviEngine::Cubemap;
    using KolviEngine::CubemapFace;

    void ParticleCubeProbe::LateUpdate()
    {
        // The count starts at this component's first late update, not at the engine's frame
        // number. It moves on even without a camera, so a camera set later than the chosen update
        // is not captured.
        if (++m_Updates != frame || !captureCamera)
            return;
        xk::Ref<Cubemap> cube = xk::New<Cubemap>(16, KolviEngine::TextureFormat::RGBA32, false);
        LogLine line("[ParticleCube] rendered=");
        line.Bool(captureCamera->RenderToCubemap(cube));
        static const char* const kFaces[6] = {"+X", "-X", "+Y", "-Y", "+Z", "-Z"};
        for (int32_t face = 0; face < 6; ++face)
        {
            // Of 16 texels, index 8 is the first past the middle. Channels are rounded, so 0.5
            // becomes 128.
            const KolviEngine::Color c = cube->GetPixel(CubemapFace(face), 8, 8);
            line.Text(" ")
                .Text(kFaces[face])
                .Text("=")
                .Int(std::lround(c.r * 255.0f))
                .Text(",")
                .Int(std::lround(c.g * 255.0f))
                .Text(",")
                .Int(std::lround(c.b * 255.0f));
        }
        line.Post();
    }
} // namespace TestBundle
