#pragma once
// KolviEngine.SpriteRenderer: the managed wrapper of the engine's sprite renderer, the
// renderer component that draws one sprite. Scripts read the sprite it shows; a destroyed
// renderer raises NullReferenceException. Main thread.

#include "KolviEngine/Renderer.h"
#include "KolviEngine/Sprite.h"

namespace KolviEngine
{
    class SpriteRenderer : public Renderer
    {
        XK_CLASS(SpriteRenderer, Renderer)
      public:
        // The sprite the renderer's reference resolves to, or null.
        Ref<Sprite> get_sprite();
    };
} // namespace KolviEngine
