#pragma once
// KolviEngine.Texture2DArray: an array of depth 2D slices of one size and format, created from
// scripts. Creation follows Texture2D: format validation, then one creation call; a
// refused creation throws KolviException. Made from a TextureFormat it is sRGB unless linear.
// Main thread only.

#include "KolviEngine/Texture.h"

namespace KolviEngine
{
    class Texture2DArray : public Texture
    {
        XK_CLASS(Texture2DArray, Texture)
      public:
        void ctor(int32_t width, int32_t height, int32_t depth, Experimental::Rendering::DefaultFormat format,
                  Experimental::Rendering::TextureCreationFlags flags);
        void ctor(int32_t width, int32_t height, int32_t depth, Experimental::Rendering::GraphicsFormat format,
                  Experimental::Rendering::TextureCreationFlags flags);
        void ctor(int32_t width, int32_t height, int32_t depth, Experimental::Rendering::GraphicsFormat format,
                  Experimental::Rendering::TextureCreationFlags flags, int32_t mipCount);
        void ctor(int32_t width, int32_t height, int32_t depth, TextureFormat textureFormat, int32_t mipCount,
                  bool linear);
        void ctor(int32_t width, int32_t height, int32_t depth, TextureFormat textureFormat, bool mipChain,
                  bool linear);
        void ctor(int32_t width, int32_t height, int32_t depth, TextureFormat textureFormat, bool mipChain);

        bool get_isReadable() override;

      private:
        void Internal_Create(int32_t width, int32_t height, int32_t depth, int32_t mipCount,
                             Experimental::Rendering::GraphicsFormat format, int32_t flags);
    };
} // namespace KolviEngine
