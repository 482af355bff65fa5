#include "SpriteProbe.h"

#include "TestLogText.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(TestBundle::SpriteProbe, "Assembly-CSharp.dll", "", "SpriteProbe", xk::TA_Public)
    XK_FIELD(packed, xk::FA_Public)
    XK_FIELD(waiting, xk::FA_Public)
    XK_FIELD(atlas, xk::FA_Public)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    namespace
    {
        void Describe(const Ref<KolviEngine::Sprite>& sprite, const Ref<KolviEngine::Z2I::SpriteAtlas>& atlas)
        {
            if (!sprite)
            {
                LogLine("[Sprite] none").Post();
                return;
            }
            LogLine line("[Sprite] ");
            line.Str(sprite->get_name()).Text(" texture=");
            if (Ref<KolviEngine::Texture2D> texture = sprite->get_texture())
                line.Str(texture->get_name());
            else
                line.Text("null");
            const KolviEngine::Rect rect = sprite->get_textureRect();
            line.Text(" rect=")
                .Fixed(rect.m_XMin, 0)
                .Text(",")
                .Fixed(rect.m_YMin, 0)
                .Text(",")
                .Fixed(rect.m_Width, 0)
                .Text(",")
                .Fixed(rect.m_Height, 0)
                .Text(" packed=")
                .Bool(sprite->get_packed())
                .Text(" mode=")
                .Int(int32_t(sprite->get_packingMode()))
                .Text(" canBind=")
                .Bool(atlas && atlas->CanBindTo(sprite));
            line.Post();
        }
    } // namespace

    void SpriteProbe::Start()
    {
        Describe(packed, atlas);
        Describe(waiting, atlas);
    }
} // namespace TestBundle
