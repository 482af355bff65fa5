/*
 * Searches the loaded render textures once for those with a given name, picks the newest, shows it
 * on a renderer and logs its centre colour. Update only waits for the frame; Show does the search,
 * the display and the readback in one go. When nothing matches, it logs that and touches neither
 * the renderer nor the active render target.
 */
#include "CardProbeDisplay.h"

#include "KolviEngine/RenderTexture.h"
#include "KolviEngine/Resources.h"
#include "KolviEngine/Shader.h"
#include "KolviEngine/Texture.h"
#include "KolviEngine/Time.h"
#include "TestLogText.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(TestBundle::CardProbeDisplay, "Assembly-CSharp.dll", "", "CardProbeDisplay", xk::TA_Public)
    XK_FIELD(probeName, xk::FA_Public)
    XK_FIELD(display, xk::FA_Public)
    XK_FIELD(showAt, xk::FA_Public)
    XK_CTOR()
    XK_METHOD(Update, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    using KolviEngine::RenderTexture;
    using KolviEngine::Texture2D;

    void CardProbeDisplay::Update()
    {
        // Tests for equality, so Show runs in that one frame only; if the first Update comes after
        // showAt, it does not run at all.
        if (KolviEngine::Time::get_frameCount() == showAt)
            Show();
    }

    void CardProbeDisplay::Show()
    {
        Ref<xk::Array<Ref<RenderTexture>>> all = KolviEngine::Resources::FindObjectsOfTypeAll<RenderTexture>();
        Ref<RenderTexture> newest;
        int32_t count = 0;
        // A null array is treated like an empty one and ends in the message below.
        for (int32_t i = 0; all.raw() != nullptr && i < all->get_Length(); ++i)
        {
            Ref<RenderTexture> texture = (*all)[i];
            if (!texture || !System::String::op_Equality(texture->get_name(), probeName))
                continue;
            // Counts every match, not just the one shown. With IDs -20 and -34 the count is 2 and
            // -34 is kept.
            ++count;
            // Runtime instance IDs count down: the lowest is the newest.
            if (!newest || texture->GetInstanceID() < newest->GetInstanceID())
                newest = texture;
        }
        if (!newest)
        {
            LogLine("[Card] no texture named ").Str(probeName).Post();
            return;
        }
        // The renderer is optional: without one the texture is still read back and logged.
        if (display)
            display->get_material()->set_mainTexture(newest);
        const int32_t w = newest->get_width(), h = newest->get_height();
        Ref<RenderTexture> previous = RenderTexture::get_active();
        // ReadPixels takes its data from the active target, so the texture is made active for the
        // copy and the previous one restored after it.
        RenderTexture::set_active(newest);
        Ref<Texture2D> copy = xk::New<Texture2D>(w, h);
        copy->ReadPixels(KolviEngine::Rect(0, 0, float(w), float(h)), 0, 0);
        copy->Apply();
        RenderTexture::set_active(previous);
        // Row h / 2, column w / 2: for a 4 x 4 texture that is index 2 * 4 + 2 = 10.
        const KolviEngine::Color32 c = (*copy->GetPixels32())[(h / 2) * w + w / 2];
        LogLine("[Card] textures=")
            .Int(count)
            .Text(" format=")
            .Int(int32_t(newest->get_graphicsFormat()))
            .Text(" shown centre=")
            .Int(c.r)
            .Text(",")
            .Int(c.g)
            .Text(",")
            .Int(c.b)
            .Post();
    }
} // namespace TestBundle
