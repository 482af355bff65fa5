#pragma once
// SpriteRendererProbe: on Start, logs the sprite the sprite renderer on its game object
// shows:
//   [SpriteRenderer] sprite=<name|null>
// or "[SpriteRenderer] none" without a sprite renderer.

#include "KolviEngine/MonoBehaviour.h"

namespace TestBundle
{
    class SpriteRendererProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(SpriteRendererProbe, KolviEngine::MonoBehaviour)
      public:
        void Start();
    };
} // namespace TestBundle
