/*
 * Reports in a single log line whether two serialized asset references arrived, building it piece
 * by piece and posting it at the end.
 */
#include "AssetProbe.h"

#include "TestLogText.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(TestBundle::AssetProbe, "Assembly-CSharp.dll", "", "AssetProbe", xk::TA_Public)
    XK_FIELD(texture, xk::FA_Public)
    XK_FIELD(sprite, xk::FA_Public)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    void AssetProbe::Start()
    {
        LogLine line("[Assets] texture=");
        // A null reference prints as "none", so the name is never asked of it.
        if (texture.raw())
            line.Str(texture->get_name());
        else
            line.Text("none");
        line.Text(" sprite=");
        if (sprite.raw())
            line.Str(sprite->get_name());
        else
            line.Text("none");
        line.Post();
    }
} // namespace TestBundle
