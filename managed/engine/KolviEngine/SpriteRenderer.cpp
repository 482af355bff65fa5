/*
 * Registers the sprite renderer with the runtime and answers its one property through an internal
 * call, so each read asks the engine and no sprite reference is kept here.
 */
#include "KolviEngine/SpriteRenderer.h"

#include "xk/icall.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::SpriteRenderer, "KolviEngine.CoreModule.dll", "KolviEngine", "SpriteRenderer", xk::TA_Public | xk::TA_Sealed)
    XK_CTOR()
    XK_METHOD(get_sprite, xk::MA_Public | xk::MA_SpecialName)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(get_sprite, "KolviEngine.SpriteRenderer::get_sprite()", Ref<KolviEngine::Sprite>(Ref<Self>))
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    Ref<Sprite> SpriteRenderer::get_sprite()
    {
        return XK_CALL(get_sprite)(this);
    }
} // namespace KolviEngine
