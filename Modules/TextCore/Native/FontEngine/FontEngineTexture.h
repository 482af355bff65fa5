#pragma once
// The font engine's atlas over a Texture2D of one byte a texel (Alpha8 or R8): writing
// keeps the texture's CPU copy (a texture that did not keep one is switched to keep it),
// and Apply uploads without touching mipmaps, leaving the texture readable.
// Thread: main thread.

#include "Modules/TextCore/Native/FontEngine/FontEngine.h"

class Texture2D;

namespace TextCore
{
    class Texture2DAtlas : public AtlasTexture
    {
      public:
        explicit Texture2DAtlas(Texture2D* texture) : m_Texture(texture) {}
        // False for no texture, a format of more than one byte a texel, or no CPU copy.
        bool Begin(uint8_t*& texels, int32_t& width, int32_t& height, int32_t& rowBytes) override;
        void Apply() override;

      private:
        Texture2D* m_Texture;
        bool m_Began = false;
    };
} // namespace TextCore
