#pragma once
// SpriteProbe: on Start, reads two baked sprites whose texture placement lives in a baked
// sprite atlas: `packed` refers to the atlas directly, `waiting` only names the atlas's tag
// (the engine asks scripts for it, nobody answers, and it keeps its own placement). One
// line each:
//   [Sprite] <name> texture=<texture name|null> rect=<x>,<y>,<w>,<h> packed=<True|False> mode=<n> canBind=<True|False>
// canBind asks `atlas` whether it supplies the sprite. Then makes a sprite of the whole
// atlas texture from script and reads its geometry, and tries a rectangle past the texture:
//   [Sprite] created vertices=<n> triangles=<i,...> v0=<x>,<y> uv0=<u>,<v> uv3=<u>,<v> ppu=<n>
//   [Sprite] oversized refused=<True|False>

#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Sprite.h"
#include "KolviEngine/Z2I/SpriteAtlas.h"

namespace TestBundle
{
    using xk::Ref;

    class SpriteProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(SpriteProbe, KolviEngine::MonoBehaviour)
      public:
        Ref<KolviEngine::Sprite> packed;
        Ref<KolviEngine::Sprite> waiting;
        Ref<KolviEngine::Z2I::SpriteAtlas> atlas;
        void Start();

      private:
        void Created(Ref<KolviEngine::Texture2D> texture);
    };
} // namespace TestBundle
