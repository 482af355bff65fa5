/*
 * Registers the atlas class and forwards its one query to the engine; no atlas data is kept on the
 * managed side.
 */
#include "KolviEngine/Z2I/SpriteAtlas.h"

#include "KolviEngine/Sprite.h"
#include "xk/icall.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::Z2I::SpriteAtlas, "KolviEngine.CoreModule.dll", "KolviEngine.Z2I", "SpriteAtlas", xk::TA_Public | xk::TA_Sealed)
    XK_METHOD(CanBindTo, xk::MA_Public)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(CanBindTo, "KolviEngine.Z2I.SpriteAtlas::CanBindTo(KolviEngine.Sprite)", int32_t(Ref<Self>, Ref<KolviEngine::Sprite>))
XK_END_CLASS()
// clang-format on

namespace KolviEngine::Z2I
{
    bool SpriteAtlas::CanBindTo(Ref<Sprite> sprite)
    {
        // The engine answers with an integer, which becomes a bool here: zero is false, anything
        // else true.
        return XK_CALL(CanBindTo)(this, sprite) != 0;
    }
} // namespace KolviEngine::Z2I
