#pragma once
// KolviEngine.Cubemap: six square faces of one edge length (width and height are the
// edge), created from scripts like Texture2D; made from a TextureFormat it is never sRGB.
// Main thread only.

#include "KolviEngine/Texture.h"

namespace KolviEngine
{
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

      private:
        void Internal_Create(int32_t ext, int32_t mipCount, Experimental::Rendering::GraphicsFormat format,
                             int32_t flags, void* nativeTex);
    };
} // namespace KolviEngine
