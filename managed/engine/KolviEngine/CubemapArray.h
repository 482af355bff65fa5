#pragma once
// KolviEngine.CubemapArray: cubemapCount cubemaps of one face size and format, created from
// scripts; made from a TextureFormat it is sRGB unless linear. Main thread only.

#include "KolviEngine/Texture.h"

namespace KolviEngine
{
    class CubemapArray : public Texture
    {
        XK_CLASS(CubemapArray, Texture)
      public:
        void ctor(int32_t width, int32_t cubemapCount, Experimental::Rendering::DefaultFormat format,
                  Experimental::Rendering::TextureCreationFlags flags);
        void ctor(int32_t width, int32_t cubemapCount, Experimental::Rendering::GraphicsFormat format,
                  Experimental::Rendering::TextureCreationFlags flags);
        void ctor(int32_t width, int32_t cubemapCount, Experimental::Rendering::GraphicsFormat format,
                  Experimental::Rendering::TextureCreationFlags flags, int32_t mipCount);
        void ctor(int32_t width, int32_t cubemapCount, TextureFormat textureFormat, int32_t mipCount, bool linear);
        void ctor(int32_t width, int32_t cubemapCount, TextureFormat textureFormat, bool mipChain, bool linear);
        void ctor(int32_t width, int32_t cubemapCount, TextureFormat textureFormat, bool mipChain);

        bool get_isReadable() override;

      private:
        void Internal_Create(int32_t ext, int32_t count, int32_t mipCount,
                             Experimental::Rendering::GraphicsFormat format, int32_t flags);
    };
} // namespace KolviEngine
