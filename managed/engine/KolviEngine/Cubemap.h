#pragma once
// KolviEngine.Cubemap: six square faces of one edge length (width and height are the
// edge), created from scripts like Texture2D; made from a TextureFormat it is never sRGB.
// Main thread only.

#include "KolviEngine/Texture.h"

namespace KolviEngine
{
    enum class CubemapFace : int32_t
    {
        Unknown = -1,
        PositiveX = 0,
        NegativeX = 1,
        PositiveY = 2,
        NegativeY = 3,
        PositiveZ = 4,
        NegativeZ = 5,
    };

    class Cubemap : public Texture
    {
        XK_CLASS(Cubemap, Texture)
      public:
        void ctor(int32_t width, Experimental::Rendering::DefaultFormat format,
                  Experimental::Rendering::TextureCreationFlags flags);
        void ctor(int32_t width, Experimental::Rendering::GraphicsFormat format,
                  Experimental::Rendering::TextureCreationFlags flags);
        void ctor(int32_t width, Experimental::Rendering::GraphicsFormat format,
                  Experimental::Rendering::TextureCreationFlags flags, int32_t mipCount);
        void ctor(int32_t width, TextureFormat textureFormat, int32_t mipCount, void* nativeTex);
        void ctor(int32_t width, TextureFormat textureFormat, int32_t mipCount);
        void ctor(int32_t width, TextureFormat textureFormat, bool mipChain, void* nativeTex);
        void ctor(int32_t width, TextureFormat textureFormat, bool mipChain);

        bool get_isReadable() override;
        // A texel of a face's top level (clamped into the face); a texture without a CPU copy
        // throws its KolviException.
        Color GetPixel(CubemapFace face, int32_t x, int32_t y);

      private:
        void Internal_Create(int32_t ext, int32_t mipCount, Experimental::Rendering::GraphicsFormat format,
                             int32_t flags, void* nativeTex);
    };
} // namespace KolviEngine
