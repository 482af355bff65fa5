/*
 * Looks up the sprite renderer on the same game object once and logs the name of its sprite,
 * keeping a missing renderer and a renderer without a sprite apart in the log.
 */
#include "SpriteRendererProbe.h"

#include "KolviEngine/SpriteRenderer.h"
#include "TestLogText.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(TestBundle::SpriteRendererProbe, "Assembly-CSharp.dll", "", "SpriteRendererProbe", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    void SpriteRendererProbe::Start()
    {
        xk::Ref<KolviEngine::SpriteRenderer> renderer = GetComponent<KolviEngine::SpriteRenderer>();
        if (!renderer)
        {
            LogLine("[SpriteRenderer] none").Post();
            return;
        }
        LogLine line("[SpriteRenderer] sprite=");
        // The renderer exists here, so "null" means that it has no sprite set.
        if (xk::Ref<KolviEngine::Sprite> sprite = renderer->get_sprite())
            line.Str(sprite->get_name());
        else
            line.Text("null");
        line.Post();
    }
} // namespace TestBundle
