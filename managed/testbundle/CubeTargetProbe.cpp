/*
 * Reads a render texture back to the CPU at two chosen engine frames and logs its centre colour.
 * Update compares the engine's frame count and leaves the work to ReadFace.
 */
#include "CubeTargetProbe.h"

#include "KolviEngine/Texture.h"
#include "KolviEngine/Time.h"
#include "TestLogText.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(TestBundle::CubeTargetProbe, "Assembly-CSharp.dll", "", "CubeTargetProbe", xk::TA_Public)
    XK_FIELD(target, xk::FA_Public)
    XK_FIELD(firstRead, xk::FA_Public)
    XK_FIELD(secondRead, xk::FA_Public)
    XK_CTOR()
    XK_METHOD(Update, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    using KolviEngine::RenderTexture;
    using KolviEngine::Texture2D;

    void CubeTargetProbe::Update()
    {
        const int64_t frame = KolviEngine::Time::get_frameCount();
        // Equal frame numbers give one read, not two.
        if (frame == firstRead || frame == secondRead)
            ReadFace();
    }

    void CubeTargetProbe::ReadFace()
    {
        if (!target)
        {
            LogLine("[Cube] no target").Post();
            return;
        }
        const int32_t w = target->get_width(), h = target->get_height();
        // ReadPixels copies from the active target, which is global state, so the previous one is
        // saved here and put back once the copy is done.
        Ref<RenderTexture> previous = RenderTexture::get_active();
        RenderTexture::set_active(target);
        Ref<Texture2D> copy = xk::New<Texture2D>(w, h);
        copy->ReadPixels(KolviEngine::Rect(0, 0, float(w), float(h)), 0, 0);
        copy->Apply();
        RenderTexture::set_active(previous);
        // The pixels lie row by row, w to a row: a 16 x 16 face gives 8 * 16 + 8 = 136, the texel
        // at (8, 8).
        const KolviEngine::Color32 c = (*copy->GetPixels32())[(h / 2) * w + w / 2];
        LogLine("[Cube] face 0 at=")
            .Int(KolviEngine::Time::get_frameCount())
            .Text(" size=")
            .Int(w)
            .Text("x")
            .Int(h)
            .Text(" centre=")
            .Int(c.r)
            .Text(",")
            .Int(c.g)
            .Text(",")
            .Int(c.b)
            .Post();
    }
} // namespace TestBundle
