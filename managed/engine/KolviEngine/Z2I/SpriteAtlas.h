#pragma once
// KolviEngine.Z2I.SpriteAtlas: the managed face of an engine sprite atlas, an asset that
// records where its sprites were packed. Scripts ask whether it supplies a sprite and hand
// it to SpriteAtlasManager.Register when the engine requests its tag. Main thread.

#include "KolviEngine/Object.h"

namespace KolviEngine
{
    class Sprite;
}

namespace KolviEngine::Z2I
{
    class SpriteAtlas : public Object
    {
        XK_CLASS(SpriteAtlas, Object)
      public:
        // Whether the atlas holds the sprite's packed placement; a null sprite answers false.
        bool CanBindTo(Ref<Sprite> sprite);
    };
} // namespace KolviEngine::Z2I
