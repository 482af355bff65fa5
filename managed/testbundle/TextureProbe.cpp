#include "TextureProbe.h"

#include "TestLogText.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(TestBundle::TextureProbe, "Assembly-CSharp.dll", "", "TextureProbe", xk::TA_Public)
    XK_FIELD(texture, xk::FA_Public)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    void TextureProbe::Start()
    {
        if (!texture)
        {
            LogLine("[Texture] none").Post();
            return;
        }
        LogLine line("[Texture] ");
        line.Str(texture->get_name()).Text(" ").Int(texture->get_width()).Text("x").Int(texture->get_height());
        line.Text(" format=").Int(texture->get_format()).Text(" mips=").Int(texture->get_mipmapCount());
        line.Text(" readable=").Bool(texture->get_isReadable());
        const KolviEngine::Color c = texture->GetPixel(1, 0);
        line.Text(" pixel(1,0)=").Fixed(c.r, 2).Text(",").Fixed(c.g, 2).Text(",").Fixed(c.b, 2).Text(",").Fixed(c.a, 2);
        line.Post();
    }
} // namespace TestBundle
